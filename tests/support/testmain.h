#pragma once

#include "tests/support/testenvironment.h"

#include <QApplication>
#include <QTest>
#include <QThreadPool>

// Replaces QTEST_MAIN: the isolated environment exists before the application object, and a
// run that saw a fault warning fails even if every check passed.
#define FENNWERK_TEST_MAIN(TestObject)                                                                       \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        TestEnvironment environment;                                                                         \
        QApplication app(argc, argv);                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        int result = 0;                                                                                      \
        {                                                                                                    \
            TestObject tc;                                                                                   \
            QTEST_SET_MAIN_SOURCE_PATH                                                                       \
            result = QTest::qExec(&tc, argc, argv);                                                          \
        }                                                                                                    \
        /* No pool thread may be left to the libraries' unloading (it can hang on Windows). */               \
        QThreadPool::globalInstance()->waitForDone();                                                        \
        return result != 0 ? result : (TestEnvironment::testFaults() != 0 ? 1 : 0);                          \
    }
