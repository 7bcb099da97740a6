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

#include "console/consoleprogram.h"
#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "platform/processfilelock.h"

#include <QCoreApplication>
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
        int saved = 0;
        for (int n = 0; n < count; ++n) {
            const QString entry = marker + QString::number(n) + QLatin1Char(';');
            if (ConsoleProgram::saveRecordChange(listPath, projectId,
                                                 [&](ProjektData &record) { record.description += entry; }))
                ++saved;
            if (pauseMs > 0)
                QThread::msleep(QRandomGenerator::global()->bounded(pauseMs + 1));
        }
        std::printf("%d\n", saved);
        return saved == count ? 0 : 1;
    }
    if (command == QLatin1String("add") && arguments.size() == 5) {
        ProjektDataList list(listPath);
        const ProjektDataList::FileResult result = list.transact(
            [&](ProjektDataList &onDisk) {
                auto *record = new ProjektData(DATA_VERSION);
                record->validityMagic = ProjektData::VALID_MAGIC;
                record->projectId = arguments.at(3).toLongLong();
                record->projectName = arguments.at(4);
                record->proFilePath = QFileInfo(listPath).absolutePath() + QLatin1Char('/') +
                                      arguments.at(4) + QStringLiteral(".pro");
                onDisk.append(record);
                return true;
            },
            ProjektDataList::kLockWaitMs);
        list.filePath.clear();
        return result == ProjektDataList::FileResult::Done ? 0 : 1;
    }
    if (command == QLatin1String("hold")) {
        ProjektDataList list(listPath);
        ProcessFileLock lock;
        if (!lock.lock(list.lockFilePath(), ProjektDataList::kLockWaitMs))
            return 1;
        std::printf("locked\n");
        std::fflush(stdout);
        while (!QFileInfo::exists(arguments.at(3)))
            QThread::msleep(10);
        list.filePath.clear();
        return 0;
    }
    return 2;
}
