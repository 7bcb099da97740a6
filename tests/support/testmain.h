#pragma once

#include "tests/support/testenvironment.h"
#include "tests/support/testplatform.h"

#include <QApplication>
#include <QTest>
#include <QThreadPool>

#include <cstdio>

// Replaces QTEST_MAIN: the isolated environment exists before the application object, and a
// run that saw a fault warning, or that leaves a thread of its own running at its end, fails
// even if every check passed.
#define FENNWERK_TEST_MAIN(TestObject)                                                                       \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        int result = 0;                                                                                      \
        {                                                                                                    \
            TestEnvironment environment;                                                                     \
            QApplication app(argc, argv);                                                                    \
            app.setAttribute(Qt::AA_Use96Dpi, true);                                                         \
            {                                                                                                \
                TestObject tc;                                                                               \
                QTEST_SET_MAIN_SOURCE_PATH                                                                   \
                result = QTest::qExec(&tc, argc, argv);                                                      \
            }                                                                                                \
            /* No pool thread may be left to the libraries' unloading (it can hang on Windows). */           \
            QThreadPool::globalInstance()->waitForDone();                                                    \
            if (result == 0 && TestEnvironment::testFaults() != 0)                                           \
                result = 1;                                                                                  \
        }                                                                                                    \
        /* Nor any other thread of the program's own to the sanitizer's check at the exit. */               \
        const QStringList threads = TestPlatform::threadsLeftAfter(60000);                                   \
        if (!threads.isEmpty()) {                                                                            \
            std::fprintf(stderr, "FAULT: threads still running at the end: %s\n",                           \
                         qUtf8Printable(threads.join(QStringLiteral(", "))));                               \
            result = result == 0 ? 1 : result;                                                               \
        }                                                                                                    \
        return TestPlatform::endTestProcess(result);                                                         \
    }
