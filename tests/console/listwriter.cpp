// Changes a project list file from a process of its own, the way a terminal run does
// (ConsoleProgram::saveRecordChange: one transaction on the file per change), so that tests
// can run several of them beside a window instance:
//   listwriter <list> change <projectId> <marker> <count> <pauseMs>
//       appends "<marker><n>;" to the project's description, for n = 0 .. count-1, with a
//       pause of up to pauseMs between two changes; prints how many were saved
//   listwriter <list> add <projectId> <name>
//       appends a new project
//   listwriter <list> hold <stopFile>
//       holds the list's lock until stopFile exists; prints "locked" once it holds it
// Exit code 0 when every change was saved.
//
// A change that did not get the list's lock within the wait of a terminal run changed nothing
// and said so; the writer makes it again, as a user would run it again, so that a loaded machine
// that keeps the lock from it longer than the wait does not make a test's count fall short. Any
// other failure ends the change as not saved. The pauses vary how the writers' changes
// interleave with each other's and the window's; no result depends on them.

#include "console/consoleprogram.h"
#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "platform/processfilelock.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The list's trace lines would flood the test's output.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4)
        return 2;
    const QString listPath = arguments.at(1);
    const QString command = arguments.at(2);

    if (command == QLatin1String("change") && arguments.size() == 7) {
        const qint64 projectId = arguments.at(3).toLongLong();
        const QString marker = arguments.at(4);
        const int count = arguments.at(5).toInt();
        const int pauseMs = arguments.at(6).toInt();
        QString notLocked;
        {
            ProjektDataList list(listPath);
            notLocked = list.problemText(ProjektDataList::FileResult::NotLocked);
            list.filePath.clear();
        }
        int saved = 0;
        for (int n = 0; n < count; ++n) {
            const QString entry = marker + QString::number(n) + QLatin1Char(';');
            bool done = false;
            for (;;) {
                QString error;
                done = ConsoleProgram::saveRecordChange(
                    listPath, projectId, [&](ProjektData &record) { record.description += entry; }, &error);
                if (done || error != notLocked)
                    break;
            }
            if (done)
                ++saved;
            if (pauseMs > 0)
                QThread::msleep(QRandomGenerator::global()->bounded(pauseMs + 1));
        }
        std::printf("%d\n", saved);
        return saved == count ? 0 : 1;
    }
    if (command == QLatin1String("add") && arguments.size() == 5) {
        ProjektDataList list(listPath);
        const auto add = [&](ProjektDataList &onDisk) {
            auto *record = new ProjektData(DATA_VERSION);
            record->validityMagic = ProjektData::VALID_MAGIC;
            record->projectId = arguments.at(3).toLongLong();
            record->projectName = arguments.at(4);
            record->proFilePath = QFileInfo(listPath).absolutePath() + QLatin1Char('/') + arguments.at(4) +
                                  QStringLiteral(".pro");
            onDisk.append(record);
            return true;
        };
        ProjektDataList::FileResult result;
        do
            result = list.transact(add, ProjektDataList::kLockWaitMs);
        while (result == ProjektDataList::FileResult::NotLocked);
        list.filePath.clear();
        return result == ProjektDataList::FileResult::Done ? 0 : 1;
    }
    if (command == QLatin1String("hold")) {
        ProjektDataList list(listPath);
        ProcessFileLock lock;
        while (!lock.lock(list.lockFilePath(), ProjektDataList::kLockWaitMs)) {
            // A lock file that cannot be opened is no lock another process holds.
            QFile probe(list.lockFilePath());
            if (!probe.open(QIODevice::ReadWrite))
                return 1;
        }
        std::printf("locked\n");
        std::fflush(stdout);
        while (!QFileInfo::exists(arguments.at(3)))
            QThread::msleep(10);
        list.filePath.clear();
        return 0;
    }
    return 2;
}
