// Runs one setup of a project in a process of its own, as the window runs one, so that the
// cut-off tests can end it at any moment:
//   setuprunner <list> <projectId> [<journal step>]
// Prints "JOURNAL " + the path of the setup's journal, then the run's log, and "STEP <n> <name>"
// each time the journal got a line. With a step number it ends itself at once (SIGKILL, no
// clean-up of any kind) right after the journal's line of that number was written.
// Exit code 0 for a completed run, 1 for any other end, 2 for wrong arguments, 3 when the project
// is not in the list.

#include "data/identity.h"
#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "steps/setupjournal.h"
#include "run/worker.h"

#include "tests/support/testplatform.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(Identity::organizationName);
    QCoreApplication::setApplicationName(Identity::applicationName);
    // The data folder of the test that started it, which runs in the same test mode.
    QStandardPaths::setTestModeEnabled(true);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3 && arguments.size() != 4)
        return 2;
    const qint64 projectId = arguments.at(2).toLongLong();
    const int stopAt = arguments.size() == 4 ? arguments.at(3).toInt() : -1;

    ProjektDataList list(arguments.at(1));
    ProjektData *record = list.load() ? list.findById(projectId) : nullptr;
    if (!record)
        return 3;
    std::printf("JOURNAL %s\n", qUtf8Printable(SetupJournal(projectId).path()));
    std::fflush(stdout);

    SetupJournal::setStepHook([stopAt](int number, const QString &name) {
        std::printf("STEP %d %s\n", number, qUtf8Printable(name));
        std::fflush(stdout);
        if (number == stopAt)
            TestPlatform::killProcess(QCoreApplication::applicationPid());
    });
    Worker worker(record);
    QObject::connect(&worker, &Worker::newOutput, &app, [](const QString &text) {
        std::printf("%s\n", qUtf8Printable(text));
        std::fflush(stdout);
    });
    QObject::connect(&worker, &Worker::runEnded, &app, [](Worker::RunResult result) {
        QCoreApplication::exit(result == Worker::RunResult::Completed ? 0 : 1);
    });
    if (!worker.startRun(5))
        return 1;
    return app.exec();
}
