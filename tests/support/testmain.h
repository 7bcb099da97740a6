#pragma once

#include "tests/support/testenvironment.h"
#include "tests/support/testplatform.h"

#include <QApplication>
#include <QTest>
#include <QThreadPool>

// Replaces QTEST_MAIN: the isolated environment exists before the application object, and a
// run that saw a fault warning fails even if every check passed.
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
        return TestPlatform::endTestProcess(result);                                                         \
    }
