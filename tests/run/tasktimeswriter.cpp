// Stores durations into the duration store of a test's isolated home, from a process of its
// own: "tasktimeswriter <organization> <count>" stores count entries, "tasktimeswriter
// <organization> until <file>" stores until the file exists. Every entry has the time 7 and
// only the key cleanUpProject set. It prints how many it stored; exit code 1 when a store could
// not write the file or was given up.
//
// Each entry is stored once: a store that does not get the store's lock in time is made by the
// store itself in the background, and the writer waits for those before it says how many it
// stored, so that what it prints is what the file must hold. Stores one right after the other
// would take turns with another process's only by chance: the writer pauses a moment between
// its stores, as runs, which store once at their end, always do.
//
// It runs in QStandardPaths' test mode with the HOME it inherits, so it writes where the test
// process (also in test mode) and a Fennwerk started with XDG_CONFIG_HOME=$HOME/.qttest/config
// read.

#include "run/tasktimes.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<int> g_dropped{0};

// One entry in the file, now or in the background; false when the file could not be written.
bool storeOne(const TaskOptions &options)
{
    return storeTaskTime(options, 7, nullptr, nullptr, [](const QString &) { ++g_dropped; });
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3)
        return 2;
    QCoreApplication::setOrganizationName(arguments.at(1));
    // The store's trace lines would flood the test's output.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));

    TaskOptions options;
    options.cleanUpProject = true;
    int stored = 0;
    bool written = true;
    if (arguments.at(2) == QLatin1String("until") && arguments.size() > 3) {
        const QString stop = arguments.at(3);
        while (written && !QFileInfo::exists(stop) && stored < 100000) {
            written = storeOne(options);
            if (written)
                ++stored;
            QThread::msleep(2);
        }
    } else {
        const int count = arguments.at(2).toInt();
        while (written && stored < count) {
            written = storeOne(options);
            if (written)
                ++stored;
            QThread::msleep(2);
        }
    }
    // As the program's end does.
    QThreadPool::globalInstance()->waitForDone();
    stored -= g_dropped;
    std::printf("%d\n", stored);
    return written && g_dropped == 0 ? 0 : 1;
}
