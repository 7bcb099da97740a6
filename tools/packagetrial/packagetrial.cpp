// fennwerk_packagetrial <project file>: adds a project to Fennwerk's list the way a user does in
// the window: "Neues Projekt hinzufügen", the wizard with its own proposals, "Anwenden", and the
// setup run to its end. The package check (scripts/package-windows) puts a copy beside the
// unpacked Fennwerk.exe, so that every lookup (the settings, the updater library beside the
// program) is the package's own. Prints the run's summary and exits 0 when the setup completed
// and the project is in the saved list; 1 otherwise, naming what happened.
//
// fennwerk_packagetrial --statistics [--plain-exit]: opens the window's statistics, waits until
// every chart is computed, and ends as the program does (--plain-exit: by returning from main,
// as the program did before it ended itself; bench/windows-exit-hang counts the hangs of both).
//
// fennwerk_packagetrial --start PROGRAM [ARGUMENTS...]: starts the program detached, as Explorer
// or a shortcut does: from a window program without a console, without standard handles.
#include "app/mainwindow.h"
#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "dialogs/newprojektdialog.h"
#include "resources/resourcebundles.h"
#include "platform/processexit.h"
#include "charts/statisticsdialog.h"
#include "progress/taskmanager.h"
#include "run/worker.h"
#include "widgets/messagebox.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#undef MessageBox
#endif

namespace {

void say(const QString &text)
{
    std::fprintf(stderr, "packagetrial: %s\n", qUtf8Printable(text));
}

// Every chart of the window's statistics computed, as a user waits for them.
int showStatistics(MainWindow &window)
{
    window.show();
    window.findChild<QAction *>(QStringLiteral("actionStatistiken"))->trigger();
    auto *statistics = window.findChild<StatisticsDialog *>();
    if (!statistics) {
        say(QStringLiteral("no statistics dialog"));
        return 1;
    }
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (statistics->isVisible() && !statistics->isCalculating())
            loop.quit();
    });
    poll.start(10);
    loop.exec();
    statistics->close();
    say(QStringLiteral("statistics computed: ") + QString::number(statistics->chartList().size()) +
        QStringLiteral(" charts"));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    ResourceBundles::registerAll();
    int code = 1;
    const QStringList arguments = [&] {
        QStringList list;
        for (int i = 1; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
    const bool plainExit = arguments.contains(QStringLiteral("--plain-exit"));
    if (arguments.value(0) == QLatin1String("--start") && arguments.size() >= 2) {
        QCoreApplication app(argc, argv);
        QProcess process;
        process.setProgram(arguments.at(1));
        process.setArguments(arguments.mid(2));
#ifdef Q_OS_WIN
        // No console and no handles: what a program started from Explorer has.
        process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *call) {
            call->flags |= DETACHED_PROCESS;
            call->inheritHandles = false;
            call->startupInfo->dwFlags |= STARTF_USESTDHANDLES;
            call->startupInfo->hStdInput = nullptr;
            call->startupInfo->hStdOutput = nullptr;
            call->startupInfo->hStdError = nullptr;
        });
#endif
        const bool started = process.startDetached();
        if (!started)
            say(QStringLiteral("cannot start ") + arguments.at(1));
        return ProcessExit::end(started ? 0 : 1);
    }
    if (arguments.value(0) == QLatin1String("--statistics")) {
        {
            QApplication app(argc, argv);
            MainWindow window;
            code = showStatistics(window);
        }
        ResourceBundles::unregisterAll();
        return plainExit ? code : ProcessExit::end(code);
    }
    {
        QApplication app(argc, argv);
        if (app.arguments().size() != 2) {
            say(QStringLiteral("usage: fennwerk_packagetrial <project file>"));
            return 2;
        }
        const QString pro = QDir::fromNativeSeparators(app.arguments().at(1));
        // A refusal is answered with its escape button and named below instead of waiting.
        MessageBox::setUnattended(true);

        MainWindow window;
        bool opened = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            auto *dialog = qobject_cast<NewProjektDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            poll.stop();
            opened = true;
            dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_path"))->setText(pro);
            // What a user of the package chooses: the updater library, a git repository with README.
            for (const char *choice : {"groupBox_Add_Kestrup_Lib", "groupBox_git_init", "checkBox_git_init_readme"}) {
                if (auto *box = dialog->findChild<QAbstractButton *>(QLatin1String(choice)))
                    box->setChecked(true);
                else if (auto *group = dialog->findChild<QGroupBox *>(QLatin1String(choice)))
                    group->setChecked(true);
            }
            auto *next = dialog->findChild<QPushButton *>(QStringLiteral("pushButton_weiter"));
            for (int page = 0; page < 3; ++page)
                next->click();
            dialog->findChild<QPushButton *>(QStringLiteral("pushButton_anwenden"))->click();
        });
        poll.start(10);
        window.findChild<QAction *>(QStringLiteral("actionNeues_Projekt_hinzuf_gen"))->trigger();
        poll.stop();
        for (const MessageBox::Shown &box : MessageBox::shownBoxes())
            say(QStringLiteral("message box: ") + box.title + QStringLiteral(": ") + box.text);

        auto *run = window.findChild<TaskManager *>();
        if (!opened || !run) {
            say(opened ? QStringLiteral("no setup run started") : QStringLiteral("the wizard did not open"));
        } else {
            Worker *worker = run->taskWorker();
            Worker::RunResult result = Worker::RunResult::NotEnded;
            QEventLoop loop;
            QObject::connect(worker, &Worker::runEnded, &loop, [&](Worker::RunResult ended) {
                result = ended;
                loop.quit();
            });
            loop.exec();
            QFile log(worker->runLogFile());
            if (result != Worker::RunResult::Completed && log.open(QIODevice::ReadOnly))
                say(QStringLiteral("the run's log:\n") + QString::fromUtf8(log.readAll()));
            for (const QString &line : worker->runSummary())
                say(line);
            ProjektDataList stored{QString()};
            const bool listed = stored.loadFrom(window.projectListFilePath()) &&
                                std::any_of(stored.records.cbegin(), stored.records.cend(),
                                            [&](const ProjektData *r) { return r->proFilePath == pro; });
            say(QStringLiteral("setup run ") +
                (result == Worker::RunResult::Completed ? QStringLiteral("completed") : QStringLiteral("not completed")) +
                QStringLiteral(", project ") + (listed ? QStringLiteral("in the list ") : QStringLiteral("not in the list ")) +
                QDir::toNativeSeparators(window.projectListFilePath()));
            code = result == Worker::RunResult::Completed && listed ? 0 : 1;
        }
    }
    ResourceBundles::unregisterAll();
    return plainExit ? code : ProcessExit::end(code);
}
