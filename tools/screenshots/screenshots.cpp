// Takes the screenshots shown in the README: the main window (on the first start, without
// projects, and with three), every page of the project setup
// wizard, the settings dialog in each look this system offers, the About dialog, the release
// dialog (ready, and with the findings of a project that is not), the progress window of a
// release run while it goes on, after it ended and with a log longer than it keeps, and the
// statistics of the sample projects with git histories, and two runs at once, each window named
// after its project.
//
//   fennwerk_screenshots <output folder>
//
// It runs in the test support's throw-away HOME, so the user's own settings and projects are
// neither read nor changed, and fills that world with three sample projects and stand-ins for
// the tools the settings dialog looks for. Run it on a real X server (Xvfb will do): the
// offscreen platform draws with other fonts and metrics than a user's desktop.

#include "about/dialogueber.h"
#include "app/cutoffrunreport.h"
#include "app/mainsettingsdialog.h"
#include "app/mainwindow.h"
#include "app/projektlistelementform.h"
#include "app/qttranslation.h"
#include "data/appdatadirectory.h"
#include "data/identity.h"
#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "data/toolpaths.h"
#include "dialogs/createupdaterdialog.h"
#include "dialogs/newprojektdialog.h"
#include "kestrup/stylehandler.h"
#include "platform/paths.h"
#include "platform/settingsstore.h"
#include "platform/toolplaces.h"
#include "resources/resourcebundles.h"
#include "charts/chart.h"
#include "charts/statisticsdialog.h"
#include "steps/installersteps.h"
#include "steps/releaseoptions.h"
#include "run/runhistory.h"
#include "progress/taskmanager.h"
#include "run/tasktimes.h"
#include "widgets/messagebox.h"

#include "tests/statistics/generatedhistory.h"
#include "tests/support/realinstallerframework.h"
#include "tests/support/standinprogram.h"
#include "tests/support/testenvironment.h"
#include "tests/support/stepharness.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QImageWriter>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

namespace {

int g_failures = 0;
QString g_outputFolder;

void fail(const QString &message)
{
    ++g_failures;
    std::fprintf(stderr, "screenshots: %s\n", qUtf8Printable(message));
}

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        fail(QStringLiteral("cannot write ") + path);
}

// A simple application icon as a project keeps it in icons/appicon.ico: a rounded square in the
// project's colour with its initial.
void writeAppIcon(const QString &path, const QColor &colour, QChar initial)
{
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, 0, 256);
        gradient.setColorAt(0, colour.lighter(130));
        gradient.setColorAt(1, colour.darker(130));
        QPainterPath square;
        square.addRoundedRect(QRectF(12, 12, 232, 232), 48, 48);
        painter.fillPath(square, gradient);
        QFont font = painter.font();
        font.setPixelSize(150);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, 256, 256), Qt::AlignCenter, QString(initial));
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImageWriter writer(path); // the format follows the ".ico" suffix
    if (!writer.write(image))
        fail(QStringLiteral("cannot write the icon ") + path + QStringLiteral(": ") + writer.errorString());
}

struct SampleProject
{
    QString name;
    QString version;
    QString description;
    QColor colour;
    bool releaseBuild = false;
    bool installer = false;
    bool appIcon = false;
};

// A qmake project folder <root>/<name>/ with its .pro file, a main.cpp that defines the
// version and, on request, a built program in release/ and an application icon.
QString createProjectFolder(const QString &root, const SampleProject &sample)
{
    const QString dir = root + QLatin1Char('/') + sample.name + QLatin1Char('/');
    const QByteArray name = sample.name.toUtf8();
    writeFile(dir + sample.name + QStringLiteral(".pro"),
              "QT += core gui widgets\n\nCONFIG += c++17\n\nTARGET = " + name +
                  "\nTEMPLATE = app\n\nSOURCES += \\\n    main.cpp \\\n    mainwindow.cpp\n\n"
                  "HEADERS += \\\n    mainwindow.h\n\nFORMS += \\\n    mainwindow.ui\n");
    writeFile(dir + QStringLiteral("main.cpp"),
              "#include \"mainwindow.h\"\n\n#include <QApplication>\n\n#define PROGRAM_VERSION \"" +
                  sample.version.toUtf8() +
                  "\"\n\nint main(int argc, char *argv[])\n{\n    QApplication a(argc, argv);\n"
                  "    a.setApplicationVersion(PROGRAM_VERSION);\n    MainWindow w;\n    w.show();\n"
                  "    return a.exec();\n}\n");
    writeFile(dir + QStringLiteral("mainwindow.h"), "#pragma once\n\n#include <QMainWindow>\n");
    writeFile(dir + QStringLiteral("mainwindow.cpp"), "#include \"mainwindow.h\"\n");
    if (sample.releaseBuild) {
        const QString program = dir + QStringLiteral("release/") + Platform::executableName(sample.name);
        writeFile(program, "built program\n");
        QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner | QFile::ExeUser);
    }
    if (sample.appIcon)
        writeAppIcon(dir + QStringLiteral("icons/appicon.ico"), sample.colour, sample.name.at(0));
    return dir;
}

// The record the wizard would have made for the project, with the choices of a user who set
// up git and (where asked) the installer.
ProjektData *createRecord(const QString &dir, const SampleProject &sample, qint64 projectId,
                          const QString &user)
{
    auto *record = new ProjektData(DATA_VERSION);
    record->validityMagic = ProjektData::VALID_MAGIC;
    record->projectName = sample.name;
    record->proFilePath = dir + sample.name + QStringLiteral(".pro");
    record->projectId = projectId;
    record->versionIdentifier = QStringLiteral("PROGRAM_VERSION");
    record->versionFile = QStringLiteral("main.cpp");
    record->installerEnabled = sample.installer;
    record->installerName = sample.name + QStringLiteral("Installer");
    record->installerTitle = QStringLiteral("<Name>") + sample.name + QStringLiteral("</Name> Installer");
    record->publisher = user;
    record->startMenuDir = sample.name;
    record->onlineRepo = sample.installer;
    record->onlineRepoUrl = NewProjektDialog::defaultHostingBase() + user + QLatin1Char('/') + sample.name +
                            QStringLiteral("/raw/branch/main/installer/repository");
    record->packageName = QStringLiteral("de.") + sample.name + QStringLiteral(".main");
    record->description = sample.description;
    record->addStartMenuLink = true;
    record->addDesktopLink = true;
    record->addGpl3Licence = sample.installer;
    record->startAfterInstall = sample.installer;
    record->addUpdaterLib = sample.installer;
    record->moveFilesToSrcDir = true;
    record->addAppIcon = sample.appIcon;
    if (sample.appIcon)
        record->appIconPath = dir + QStringLiteral("icons/appicon.ico");
    record->gitInit = true;
    record->gitDailyBackup = true;
    record->gitInitReadme = true;
    record->gitAddGitignore = true;
    record->gitAddRemote = true;
    record->gitRemoteUrl = NewProjektDialog::defaultHostingBase() + user + QLatin1Char('/') + sample.name +
                           QStringLiteral(".git");
    record->readmeInitText = QStringLiteral("# ") + sample.name + QStringLiteral("\n\n") + sample.description;
    return record;
}

// Tools where the settings dialog looks for them, so that every path shows a green border.
void storeToolPaths(const QString &root)
{
    const QString kit = root + QStringLiteral("/Qt/6.6.2/gcc_64/bin/");
    const QString minGw = root + QStringLiteral("/Qt/Tools/mingw1120_64/bin/");
    const QString kestrup = root + QStringLiteral("/Projekte/Kestrup/");
    QDir().mkpath(kit);
    QDir().mkpath(minGw);
    StandInProgram windeployqt(kit, Platform::executableName(QStringLiteral("windeployqt")));
    StandInProgram make(minGw, Platform::executableName(QStringLiteral("mingw32-make")));
    // The build of a release runs the kit's qmake.
    StandInProgram qmake(kit, QFileInfo(Platform::qmakeProgramPath(kit)).fileName());
    writeFile(kestrup + QStringLiteral("Kestrup.pro"), "TEMPLATE = lib\n");

    QString git = QStandardPaths::findExecutable(QStringLiteral("git"));
    if (git.isEmpty()) {
        const QString gitFolder = root + QStringLiteral("/Git/bin/");
        QDir().mkpath(gitFolder);
        git = StandInProgram(gitFolder, Platform::executableName(QStringLiteral("git"))).path();
    }

    QSettings settings = Platform::settingsStore(QStringLiteral("V$LDAR"), QStringLiteral("Fennwerk"));
    settings.setValue(QStringLiteral("QtKitDirPath"), kit);
    settings.setValue(QStringLiteral("QtMinGWDirPath"), minGw);
    settings.setValue(QStringLiteral("KestrupLibPath"), kestrup);
    settings.setValue(QStringLiteral("GitExePath"), git);
    settings.setValue(QStringLiteral("AppAutostart"), false);
    settings.setValue(QStringLiteral("AppGitGui"), true);
}

// Lets the event loop run until pending layouts, polishes and repaints are done.
void settle(int milliseconds = 250)
{
    QTest::qWait(milliseconds);
}

void show(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
    if (!QTest::qWaitForWindowExposed(window, 10000))
        fail(QStringLiteral("window not exposed: ") + window->objectName());
    settle();
}

void shoot(QWidget *window, const QString &name)
{
    settle();
    const QImage image = window->grab().toImage();
    const QString path = g_outputFolder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (image.isNull() || !image.save(path, "PNG"))
        fail(QStringLiteral("cannot save ") + path);
    else
        std::printf("%s (%dx%d)\n", qUtf8Printable(path), image.width(), image.height());
}

// A file name part for a look's display name: "Fusion LightBlue" becomes "fusion-lightblue".
QString slug(const QString &text)
{
    QString result;
    for (const QChar c : text.toLower()) {
        if (c.isLetterOrNumber())
            result += c;
        else if (!result.endsWith(QLatin1Char('-')))
            result += QLatin1Char('-');
    }
    while (result.endsWith(QLatin1Char('-')))
        result.chop(1);
    return result;
}

// The title of the one message box that a shot asks for; the watcher below leaves it alone.
QString g_expectedBox;

// The screenshots must show the program undisturbed: a message, input or file dialog that
// opens is a fault of this tool's data. It is reported, closed and fails the run.
void watchForUnexpectedDialogs()
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, [] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            if (!g_expectedBox.isEmpty() && box->windowTitle() == g_expectedBox)
                return;
            fail(QStringLiteral("a message box opened: ") + box->windowTitle() + QStringLiteral(" / ") +
                 box->text());
            box->reject();
        } else if (qobject_cast<QInputDialog *>(modal) || qobject_cast<QFileDialog *>(modal)) {
            fail(QStringLiteral("a dialog opened: ") + modal->windowTitle());
            static_cast<QDialog *>(modal)->reject();
        }
    });
    timer->start(50);
}

template <typename T> T *child(QObject *parent, const char *objectName)
{
    T *found = parent->findChild<T *>(QLatin1String(objectName));
    if (!found) {
        fail(QStringLiteral("no widget ") + QLatin1String(objectName));
        std::exit(2);
    }
    return found;
}

void shootMainWindow(MainWindow &window)
{
    window.resize(800, 600);
    show(&window);
    shoot(&window, QStringLiteral("mainwindow"));
}

void shootWizard(const QString &proFilePath, const ProjektData &adjusted)
{
    {
        NewProjektDialog wizard;
        // As if the user had picked the file with "Browse": the defaults follow the path.
        child<QLineEdit>(&wizard, "lineEdit_path")->setText(proFilePath);
        show(&wizard);
        shoot(&wizard, QStringLiteral("wizard-page0"));
        auto *next = child<QPushButton>(&wizard, "pushButton_weiter");
        for (int page = 1; page <= 3; ++page) {
            QTest::mouseClick(next, Qt::LeftButton);
            shoot(&wizard, QStringLiteral("wizard-page") + QString::number(page));
        }
        // The fifth page is never reached by navigation; it is shown directly.
        child<QStackedWidget>(&wizard, "stackedWidget")->setCurrentIndex(4);
        shoot(&wizard, QStringLiteral("wizard-page4"));
        wizard.hide();
    }
    {
        NewProjektDialog wizard(adjusted);
        show(&wizard);
        shoot(&wizard, QStringLiteral("wizard-adjust"));
        wizard.hide();
    }
}

void shootAbout(DialogUeber *about)
{
    show(about);
    shoot(about, QStringLiteral("about"));
    auto *tabs = child<QTabWidget>(about, "tabWidget");
    tabs->setCurrentWidget(child<QWidget>(about, "tab_debug_info"));
    shoot(about, QStringLiteral("about-debug"));
    about->hide();
}

void shootSettings(MainSettingsDialog *settings, StyleHandler *styleHandler)
{
    settings->loadSettings();
    show(settings);
    QComboBox *looks = styleHandler->combobox();
    const int initial = looks->currentIndex();
    for (int i = 0; i < looks->count(); ++i) {
        // Picked in the combo box as a user does: the handler applies and saves the look.
        looks->setCurrentIndex(i);
        settle(400);
        shoot(settings, QStringLiteral("settings-") + slug(looks->itemText(i)));
    }
    looks->setCurrentIndex(initial < 0 ? 0 : initial);
    settle();
    settings->hide();
}

// Lets the event loop run until condition holds; false when it did not within milliseconds.
bool waitFor(const std::function<bool()> &condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.hasExpired(milliseconds))
            return false;
        QTest::qWait(50);
    }
    return true;
}

bool runGit(const QStringList &arguments, const QString &workingDirectory)
{
    QProcess git;
    git.setWorkingDirectory(workingDirectory);
    git.start(QStandardPaths::findExecutable(QStringLiteral("git")), arguments);
    const bool ok =
        git.waitForFinished(30000) && git.exitStatus() == QProcess::NormalExit && git.exitCode() == 0;
    if (!ok)
        fail(QStringLiteral("git ") + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") +
             QString::fromLocal8Bit(git.readAllStandardError()));
    return ok;
}

// The project as a git repository with everything committed and a bare "origin" beside it, so
// that the release commits, tags and pushes for real, without a network.
bool prepareRepository(const QString &projectDirectory, const QString &remote)
{
    qputenv("GIT_AUTHOR_NAME", "Anna");
    qputenv("GIT_AUTHOR_EMAIL", "anna@example.org");
    qputenv("GIT_COMMITTER_NAME", "Anna");
    qputenv("GIT_COMMITTER_EMAIL", "anna@example.org");
    QDir().mkpath(remote);
    return runGit({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("--bare"),
                   QStringLiteral("-b"), QStringLiteral("main"), remote},
                  remote) &&
           runGit(
               {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")},
               projectDirectory) &&
           runGit({QStringLiteral("add"), QStringLiteral(".")}, projectDirectory) &&
           runGit({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"),
                   QStringLiteral("Version 2.4.1")},
                  projectDirectory) &&
           runGit({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"), remote},
                  projectDirectory) &&
           runGit({QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("-u"),
                   QStringLiteral("origin"), QStringLiteral("main")},
                  projectDirectory);
}

// Stand-ins for the installer framework's tools that take a while, as the real ones do, and
// leave what the real ones make: the installer file, or the repository's Updates.xml.
void storeInstallerTools(const QString &root)
{
    const QString bin = root + QStringLiteral("/Qt/Tools/QtInstallerFramework/4.8/bin/");
    const QByteArray lastArgument = "for target; do :; done\n";
    const QByteArray binarycreator = "#!/bin/sh\nsleep 5\n" + lastArgument + "echo installer > \"$target\"\n";
    const QByteArray repogen =
        "#!/bin/sh\nsleep 5\n" + lastArgument + "mkdir -p \"$target\" && date > \"$target/Updates.xml\"\n";
    for (const auto &tool : {std::make_pair(QStringLiteral("binarycreator"), binarycreator),
                             std::make_pair(QStringLiteral("repogen"), repogen)}) {
        const QString path = bin + Platform::executableName(tool.first);
        writeFile(path, tool.second);
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
    }
    forgetInstallerFrameworkBinDirectory();
}

TaskManager *findTaskManager()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (auto *manager = qobject_cast<TaskManager *>(window))
            return manager;
    }
    return nullptr;
}

// Opens the release dialog of the row at index through the row's release button, as a user does,
// and hands it to act once it is exposed; act ends it with OK or Abbrechen. False, after a
// failure line, when the row or the dialog is not there.
bool throughReleaseDialog(MainWindow &window, int index,
                          const std::function<void(CreateUpdaterDialog *)> &act)
{
    auto *rows = child<QListWidget>(&window, "listWidget");
    auto *row = qobject_cast<ProjektListElementForm *>(rows->itemWidget(rows->item(index)));
    if (!row) {
        fail(QStringLiteral("no row for project %1").arg(index + 1));
        return false;
    }
    bool opened = false;
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &opened, &act] {
        auto *dialog = qobject_cast<CreateUpdaterDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        if (!QTest::qWaitForWindowExposed(dialog, 10000))
            fail(QStringLiteral("the release dialog was not exposed"));
        opened = true;
        act(dialog);
    });
    poll->start(50);
    child<QToolButton>(row, "toolButton_3")->click();
    if (!opened)
        fail(QStringLiteral("the release dialog did not open"));
    return opened;
}

// The release of the first sample as a user makes it: the row's release button, the dialog with
// its defaults, OK, and the progress window during the installer builds and at the end. Earlier
// runs with the same choices are on record, so the progress moves at their pace.
void shootRelease(MainWindow &window, const QString &root)
{
    ProjektData *record = window.projects()->records.first();
    if (!prepareRepository(record->projectDirectory(), root + QStringLiteral("/Remotes/Kassenbuch.git")))
        return;
    storeInstallerTools(root);

    const bool opened = throughReleaseDialog(window, 0, [](CreateUpdaterDialog *dialog) {
        shoot(dialog, QStringLiteral("release-dialog"));
        const TaskOptions options = dialog->taskOptions();
        storeTaskTime(options, 55);
        storeTaskTime(options, 65);
        child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    if (!opened)
        return;

    TaskManager *progress = findTaskManager();
    if (!progress) {
        fail(QStringLiteral("the release did not open its progress window"));
        return;
    }
    auto *log = child<QPlainTextEdit>(progress, "textEdit");
    if (!QTest::qWaitForWindowExposed(progress, 10000))
        fail(QStringLiteral("the progress window was not exposed"));
    if (!waitFor([log] { return log->toPlainText().contains(QLatin1String("Create Repository")); }, 60000)) {
        fail(QStringLiteral("the release did not reach the installer builds:\n") + log->toPlainText());
    } else {
        settle(2500);
        shoot(progress, QStringLiteral("progress-running"));
    }

    auto *close = child<QPushButton>(progress, "pushButton_close");
    if (!waitFor([close] { return !close->isHidden(); }, 60000)) {
        fail(QStringLiteral("the release did not end"));
        return;
    }
    shoot(progress, QStringLiteral("progress-ended"));
    if (!log->toPlainText().contains(QLatin1String(" > Fertig! (")) ||
        child<QLabel>(progress, "label")->text() != QStringLiteral("Alle Aufgaben erfolgreich ausgeführt."))
        fail(QStringLiteral("the release did not complete:\n") + log->toPlainText());
    close->click();
    settle();
}

// Releases version 2.5.0 of the first sample with a make that runs script and fails, hands the
// progress window at the run's end to look (unless the run did not get there), and gives the
// project and the tool chain back what they held, as a user would before the next try.
void releaseWithFailingBuild(MainWindow &window, const QByteArray &script, const QString &what,
                             const std::function<void(TaskManager *)> &look)
{
    const ProjektData *record = window.projects()->records.first();
    const QString make = Platform::makeProgramPath(minGwDirectory());
    writeFile(make, "#!/bin/sh\n[ \"$1\" = clean ] && exit 0\n" + script +
                        "echo 'make: *** [Makefile:412: release/main.o] Fehler 1' >&2\nexit 2\n");
    QFile::setPermissions(make, QFile::permissions(make) | QFile::ExeOwner | QFile::ExeUser);

    const bool opened = throughReleaseDialog(window, 0, [](CreateUpdaterDialog *dialog) {
        auto *version = child<QLineEdit>(dialog, "lineEditVersion");
        version->selectAll();
        QTest::keyClicks(version, QStringLiteral("2.5.0"));
        child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    });
    TaskManager *progress = opened ? findTaskManager() : nullptr;
    if (!progress) {
        fail(what + QStringLiteral(" did not open its progress window"));
    } else {
        auto *close = child<QPushButton>(progress, "pushButton_close");
        if (!waitFor([close] { return !close->isHidden(); }, 120000)) {
            fail(what + QStringLiteral(" did not end"));
        } else {
            look(progress);
            if (child<QLabel>(progress, "label")->text() !=
                QStringLiteral("Fehlgeschlagen – Details im Protokoll."))
                fail(what + QStringLiteral(" did not fail as planned"));
            close->click();
        }
    }
    runGit({QStringLiteral("checkout"), QStringLiteral("--"), QStringLiteral(".")},
           record->projectDirectory());
    StandInProgram(QFileInfo(make).absolutePath(), QFileInfo(make).fileName());
    settle();
}

// The next release of the first sample, whose build fails in the compiler: the progress window
// at the end tells the failure in its label and its progress bar, the log says why.
void shootFailedRelease(MainWindow &window)
{
    releaseWithFailingBuild(window,
                            "echo 'g++ -c -pipe -O2 -std=gnu++1z -Wall -o release/main.o main.cpp'\n"
                            "echo \"main.cpp:14:5: Fehler: 'Buchung' wurde in diesem Gültigkeitsbereich nicht "
                            "definiert\" >&2\n",
                            QStringLiteral("the failing release"),
                            [](TaskManager *progress) { shoot(progress, QStringLiteral("progress-failed")); });
}

// A release whose build prints far more than the window keeps: the top of the log says how many
// older lines were left out of the view.
void shootLongLog(MainWindow &window)
{
    releaseWithFailingBuild(
        window,
        "seq 1 260000 | sed 's|.*|main.cpp:&:5: Warnung: nicht verwendete Variable »zeile&« "
        "[-Wunused-variable]|'\n",
        QStringLiteral("the long release"), [](TaskManager *progress) {
            auto *log = child<QPlainTextEdit>(progress, "textEdit");
            settle(500);
            // As the run's end left it: at the failure, with the summary below it.
            shoot(progress, QStringLiteral("progress-long-log-failure"));
            const QTextCursor top = log->cursorForPosition(QPoint(1, 1));
            if (!top.block().text().startsWith(QLatin1String(" !! ")) &&
                !log->toPlainText().mid(top.position(), 4000).contains(QLatin1String("\n !! ")))
                fail(QStringLiteral("the failed log does not show its failure"));
            log->verticalScrollBar()->setValue(0);
            settle();
            shoot(progress, QStringLiteral("progress-long-log"));
            const QString first = log->document()->firstBlock().text();
            if (!first.contains(QStringLiteral("ältere Zeilen ausgelassen")))
                fail(QStringLiteral("the long log does not say that it left lines out:\n") + first);
        });
}

// The box the window shows at its start for a release that Fennwerk's end cut off while the
// installers were built: its commit and tag are local, the rest could not be confirmed.
void shootCutOffRun(MainWindow &window)
{
    const ProjektData *record = window.projects()->records.first();
    RunHistory::Run run;
    run.mode = 6;
    run.project = record;
    run.options = defaultReleaseOptions(*record);
    run.options.version = QStringLiteral("2.5.0");
    run.options.commitMessage = QStringLiteral("v2.5.0");
    run.options.add_git_tag = true;
    run.started = QDateTime::currentDateTime().addSecs(-3600);
    for (RunSummary::Step step :
         {RunSummary::Step::VersionWritten, RunSummary::Step::Built, RunSummary::Step::PackageCopied,
          RunSummary::Step::Committed, RunSummary::Step::Tagged})
        run.summary.confirm(step);
    const QString folder = RunHistory::folderPath();
    const QString file = RunHistory::begin(run, folder);
    const QStringList log = {QStringLiteral(" > Aktualisere Version in Datei..."),
                             QStringLiteral("    ...'2.4.1' geändert zu '2.5.0'"),
                             QStringLiteral(" > Build Project..."),
                             QStringLiteral("   ...fertig!"),
                             QStringLiteral(" > git tag v2.5.0"),
                             QStringLiteral(" >  Create Installers..."),
                             QStringLiteral("    >  Create Offline Installer...")};
    if (file.isEmpty() || !RunHistory::rewrite(file, run, log)) {
        fail(QStringLiteral("cannot write the run file of the cut-off run"));
        return;
    }
    const QList<RunHistory::CutOffRun> cutOff = RunHistory::markCutOffRuns(folder);
    if (cutOff.size() != 1) {
        fail(QStringLiteral("the cut-off run was not found"));
        return;
    }
    // The box as the window shows it, shown here without waiting for an answer.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Unterbrochener Lauf"),
                    cutOffRunText(cutOff.first()), QMessageBox::Ok, &window);
    box.setWindowModality(Qt::NonModal);
    show(&box);
    shoot(&box, QStringLiteral("cut-off-run"));
    box.close();
    settle();
}

// The release dialog of a project that is not ready for the release the user chose: no built
// program (and the build switched off), and the version the user typed has been tagged already. The findings
// below the options say so before anything starts.
void shootReleasePreflight(MainWindow &window)
{
    const ProjektData *record = window.projects()->records.at(1);
    if (!runGit({QStringLiteral("tag"), QStringLiteral("v1.1.0")}, record->projectDirectory()))
        return;

    throughReleaseDialog(window, 1, [](CreateUpdaterDialog *dialog) {
        // Without the build, which would make the program first.
        child<QCheckBox>(dialog, "checkBox_buildProject")->setChecked(false);
        child<QCheckBox>(dialog, "checkBoxAddGitTag")->setChecked(true);
        auto *version = child<QLineEdit>(dialog, "lineEditVersion");
        version->selectAll();
        QTest::keyClicks(version, QStringLiteral("1.1.0"));
        if (!waitFor([dialog] { return dialog->preflightFindings().size() >= 2; }, 5000))
            fail(QStringLiteral("the release dialog shows too few findings"));
        shoot(dialog, QStringLiteral("release-dialog-preflight"));

        // OK with these findings asks first; the answer offered is no, which the user takes.
        g_expectedBox = QStringLiteral("Fehler vor dem Start");
        bool asked = false;
        auto *poll = new QTimer(dialog);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, &asked] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box->windowTitle() != g_expectedBox)
                return;
            poll->stop();
            if (!QTest::qWaitForWindowExposed(box, 10000))
                fail(QStringLiteral("the question was not exposed"));
            if (box->defaultButton() != box->button(QMessageBox::No))
                fail(QStringLiteral("the question does not offer no"));
            shoot(box, QStringLiteral("release-dialog-question"));
            asked = true;
            box->button(QMessageBox::No)->click();
        });
        poll->start(50);
        // Shown for real, as the user sees it (the test environment answers boxes itself).
        MessageBox::setUnattended(false);
        child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        MessageBox::setUnattended(true);
        poll->stop();
        g_expectedBox.clear();
        if (!asked)
            fail(QStringLiteral("OK with errors did not ask"));
        if (!dialog->isVisible())
            fail(QStringLiteral("the release dialog closed although the user said no"));
        child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
    });
    settle();
}

// The first sample's next release with the update text checked: the last release is tagged and
// five commits have come since, which the dialog proposes as the text. Taken last, since the
// commits stay in the sample.
void shootUpdateText(MainWindow &window)
{
    const QString dir = window.projects()->records.first()->projectDirectory();
    bool made = runGit({QStringLiteral("tag"), QStringLiteral("v2.4.1")}, dir);
    const QStringList subjects{QStringLiteral("Kassenbericht als PDF exportieren"),
                               QStringLiteral("Summen im Monatsbericht stimmen wieder"),
                               QStringLiteral("Belege per Drag & Drop anhängen"),
                               QStringLiteral("Absturz beim Öffnen leerer Kassenbücher behoben"),
                               QStringLiteral("Dunkles Farbschema für die Druckvorschau")};
    for (const QString &subject : subjects)
        made = made && runGit({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"),
                               QStringLiteral("-m"), subject},
                              dir);
    if (!made) {
        fail(QStringLiteral("cannot prepare the commits for the update text"));
        return;
    }
    throughReleaseDialog(window, 0, [](CreateUpdaterDialog *dialog) {
        auto *version = child<QLineEdit>(dialog, "lineEditVersion");
        version->selectAll();
        QTest::keyClicks(version, QStringLiteral("2.5.0"));
        child<QCheckBox>(dialog, "checkBoxAddGitTag")->setChecked(true);
        child<QCheckBox>(dialog, "checkBox_updateText")->setChecked(true);
        if (!child<QPlainTextEdit>(dialog, "plainTextEdit_updateText")
                 ->toPlainText()
                 .startsWith(QLatin1String("- Dunkles Farbschema")))
            fail(QStringLiteral("the release dialog proposed no update text"));
        dialog->resize(dialog->width(), dialog->sizeHint().height());
        shoot(dialog, QStringLiteral("release-dialog-notes"));
        child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
    });
    settle();
}

// The dry run of the first sample's next release, from the release dialog's "Probelauf": the
// progress window lists what the release would change, from its first line on.
void shootDryRun(MainWindow &window)
{
    throughReleaseDialog(window, 0, [](CreateUpdaterDialog *dialog) {
        auto *version = child<QLineEdit>(dialog, "lineEditVersion");
        version->selectAll();
        QTest::keyClicks(version, QStringLiteral("2.5.0"));
        child<QCheckBox>(dialog, "checkBoxAddGitTag")->setChecked(true);
        child<QPushButton>(dialog, "pushButton_probelauf")->click();

        TaskManager *progress = dialog->findChild<TaskManager *>();
        auto *close = progress ? child<QPushButton>(progress, "pushButton_close") : nullptr;
        if (!progress || !QTest::qWaitForWindowExposed(progress, 10000)) {
            fail(QStringLiteral("the dry run did not open its window"));
        } else if (!waitFor([close] { return !close->isHidden(); }, 60000)) {
            fail(QStringLiteral("the dry run did not end"));
        } else {
            progress->resize(1100, 760);
            settle();
            auto *log = child<QPlainTextEdit>(progress, "textEdit");
            log->moveCursor(QTextCursor::Start);
            log->ensureCursorVisible();
            settle();
            if (!log->toPlainText().contains(QLatin1String(" ?> Befehl: ")))
                fail(QStringLiteral("the dry run listed no command:\n") + log->toPlainText());
            shoot(progress, QStringLiteral("dry-run"));
            close->click();
            settle();
        }
        child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
    });
    settle();
}

// For each sample project that has no git history yet: sources of different sizes in src/ and
// a history of some years of commits for the oldest, months for the youngest, with busy and
// quiet months.
void writeSampleHistories(const ProjektDataList *projects)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const int months[] = {124, 26, 10};
    const int perMonth[] = {14, 9, 22};
    const int functions[] = {48, 30, 17};
    for (qsizetype p = 0; p < projects->records.size(); ++p) {
        const ProjektData *record = projects->records.at(p);
        const QString dir = record->projectDirectory();
        if (QFileInfo::exists(dir + QStringLiteral(".git")))
            continue;
        const QByteArray name = record->targetName().toLower().toUtf8();
        QByteArray header = "#pragma once\n\n";
        QByteArray source = "#include \"" + name + "model.h\"\n\n";
        for (int i = 0; i < functions[p % 3]; ++i) {
            const QByteArray function = "value" + QByteArray::number(i);
            header += "int " + function + "(int input);\n";
            source += "// The " + QByteArray::number(i) + ". value of the model.\nint " + function +
                      "(int input)\n{\n" + (i % 3 == 0 ? "    // rounded down on purpose\n" : "") +
                      "    return input * " + QByteArray::number(i + 2) + " / 3;\n}\n\n";
        }
        writeFile(dir + QStringLiteral("src/") + QString::fromUtf8(name) + QStringLiteral("model.h"), header);
        writeFile(dir + QStringLiteral("src/") + QString::fromUtf8(name) + QStringLiteral("model.cpp"),
                  source);
        QRandomGenerator random(quint32(17 + p));
        QList<GeneratedCommit> history;
        const int span = months[p % 3];
        for (int month = span; month >= 0; --month) {
            // Busy weeks before a release, a quiet summer now and then.
            const int busy = perMonth[p % 3] * (month % 7 == 2 ? 3 : 1) / (month % 12 == 5 ? 4 : 1);
            const int count = int(random.bounded(busy + 1));
            for (int i = 0; i < count; ++i) {
                GeneratedCommit commit;
                commit.committed = now - qint64(month) * 30 * 86400 - qint64(random.bounded(30 * 86400));
                commit.authored = commit.committed;
                commit.authorOffset = commit.committerOffset = month % 12 < 5 ? 120 : 60;
                history.append(commit);
            }
        }
        std::sort(history.begin(), history.end(), [](const GeneratedCommit &a, const GeneratedCommit &b) {
            return a.committed < b.committed;
        });
        for (qsizetype i = 1; i < history.size(); ++i)
            history[i].parents = {int(i - 1)};
        if (!GeneratedHistory::write(dir, history))
            fail(QStringLiteral("cannot write the git history of ") + dir);
    }
}

// A window as a desktop shows it, with its title above it. The virtual X server has no window
// manager that would draw the title bar, so it is drawn here, with the window's own title.
QImage withTitleBar(QWidget *window)
{
    const QImage content = window->grab().toImage();
    const int bar = 30;
    QImage framed(content.width() + 2, content.height() + bar + 1, QImage::Format_ARGB32_Premultiplied);
    framed.fill(QColor(72, 72, 76));
    QPainter painter(&framed);
    QFont font = window->font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(12, 0, framed.width() - 24, bar), Qt::AlignVCenter | Qt::AlignLeft,
                     window->windowTitle());
    painter.drawImage(1, bar, content);
    return framed;
}

// Two runs at once, a release of one sample and a dry run of another: each window says in its
// title whose run it shows. Shot while the release builds its installers and the dry run ended.
void shootTwoRuns(MainWindow &window, const QString &root)
{
    ProjektData *weather = window.projects()->records.at(1);
    ProjektData *cashbook = window.projects()->records.first();
    if (!prepareRepository(weather->projectDirectory(), root + QStringLiteral("/Remotes/Wetterstation.git")))
        return;
    const QString program = weather->projectDirectory() + QStringLiteral("release/") +
                            Platform::executableName(weather->targetName());
    writeFile(program, "built program\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner | QFile::ExeUser);

    TaskOptions release = defaultReleaseOptions(*weather);
    release.version = QStringLiteral("1.1.1");
    release.commitMessage = QStringLiteral("v1.1.1");
    auto *running = new TaskManager(weather, nullptr);
    running->move(40, 40);
    running->startTasks(6, release);
    TaskOptions next = defaultReleaseOptions(*cashbook);
    next.version = QStringLiteral("2.6.0");
    next.commitMessage = QStringLiteral("v2.6.0");
    auto *dryRun = new TaskManager(cashbook, nullptr);
    dryRun->move(700, 120);
    dryRun->startTasks(6, next, true);

    auto *runningLog = child<QPlainTextEdit>(running, "textEdit");
    auto *runningClose = child<QPushButton>(running, "pushButton_close");
    auto *dryClose = child<QPushButton>(dryRun, "pushButton_close");
    if (!waitFor([&] { return !dryClose->isHidden(); }, 60000) ||
        !waitFor([&] { return runningLog->toPlainText().contains(QLatin1String("Create Repository")); },
                 60000)) {
        fail(QStringLiteral("the two runs did not get far enough:\n") + runningLog->toPlainText());
    } else if (!runningClose->isHidden()) {
        fail(QStringLiteral("the release ended before it was shot"));
    } else {
        settle(1500);
        const QImage left = withTitleBar(running);
        const QImage right = withTitleBar(dryRun);
        const int gap = 24;
        QImage both(left.width() + gap + right.width() + 2 * gap,
                    std::max(left.height(), right.height() + 60) + 2 * gap,
                    QImage::Format_ARGB32_Premultiplied);
        both.fill(QColor(38, 70, 83));
        {
            QPainter painter(&both);
            painter.drawImage(gap, gap, left);
            painter.drawImage(2 * gap + left.width(), gap + 60, right);
        }
        const QString path = g_outputFolder + QStringLiteral("/progress-two-runs.png");
        if (!both.save(path, "PNG"))
            fail(QStringLiteral("cannot save ") + path);
        else
            std::printf("%s (%dx%d)\n", qUtf8Printable(path), both.width(), both.height());
    }
    if (!waitFor([&] { return !runningClose->isHidden(); }, 60000))
        fail(QStringLiteral("the release did not end"));
    runningClose->click();
    dryClose->click();
    settle();
}

// The statistics of the sample projects, opened from the menu as a user does, tall enough for
// all four charts.
void shootStatistics(MainWindow &window)
{
    writeSampleHistories(window.projects());
    StatisticsDialog *dialog = window.statistics();
    child<QAction>(&window, "actionStatistiken")->trigger();
    if (!QTest::qWaitForWindowExposed(dialog, 10000))
        fail(QStringLiteral("the statistics were not exposed"));
    dialog->resize(1280, 1840);
    if (!waitFor([dialog] { return !dialog->isCalculating(); }, 60000))
        fail(QStringLiteral("the statistics were not computed"));
    // The series animations end.
    settle(2000);
    shoot(dialog, QStringLiteral("statistics"));
    dialog->reject();
    settle();
}

// The statistics when git is not where the settings say: the git charts stay empty and say so
// below themselves, for each project.
void shootStatisticsWithoutGit(MainWindow &window)
{
    QSettings settings = Platform::settingsStore(Identity::organizationName, Identity::applicationName);
    const QVariant git = settings.value(QStringLiteral("GitExePath"));
    settings.setValue(QStringLiteral("GitExePath"),
                      TestEnvironment::root() + QStringLiteral("/Programme/Git/bin/") +
                          Platform::executableName(QStringLiteral("git")));
    settings.sync();
    StatisticsDialog *dialog = window.statistics();
    child<QAction>(&window, "actionStatistiken")->trigger();
    if (!QTest::qWaitForWindowExposed(dialog, 10000))
        fail(QStringLiteral("the statistics were not exposed"));
    dialog->resize(1100, 620);
    if (!waitFor([dialog] { return !dialog->isCalculating(); }, 60000))
        fail(QStringLiteral("the statistics were not computed"));
    if (!dialog->chartList().at(0)->emptyNote().contains(QLatin1String("git wurde nicht gefunden")))
        fail(QStringLiteral("the empty chart does not say why: ") + dialog->chartList().at(0)->emptyNote());
    settle(2000);
    shoot(dialog, QStringLiteral("statistics-empty-reason"));
    dialog->reject();
    settings.setValue(QStringLiteral("GitExePath"), git);
    settings.sync();
    settle();
}

} // namespace

// The part of the screen that differs from its top left pixel (the bare desktop), or an empty
// rectangle.
QRect drawnArea(const QImage &screen)
{
    const QRgb background = screen.pixel(0, 0);
    int left = screen.width(), top = screen.height(), right = -1, bottom = -1;
    for (int y = 0; y < screen.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x) {
            if (line[x] != background) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The first page of a real installer of the first sample, built by the installer framework's own
// binarycreator from the files Fennwerk writes, with the sample's icon chosen for the installer:
// the window icon shows in the title bar that a small window manager (jwm) draws. Without the
// framework's archive or jwm the picture is left as it is.
void shootInstaller(MainWindow &window, const QString &root)
{
    const RealInstallerFramework framework = RealInstallerFramework::unpacked();
    const QString jwm = QStandardPaths::findExecutable(QStringLiteral("jwm"));
    if (!framework.isReady() || jwm.isEmpty()) {
        std::fprintf(stderr, "screenshots: installer-first-page.png left as it is: %s\n",
                     framework.isReady() ? "no jwm to draw the title bar"
                                         : qUtf8Printable(framework.skipReason()));
        return;
    }
    ProjektData *record = window.projects()->records.first();
    record->updaterIconPath = record->appIconPath;
    StepHarness h(record);
    if (!InstallerSteps(h.context).createInstallerFiles(record->currentVersion())) {
        fail(QStringLiteral("the installer files were not written:\n") + h.lines.join(QLatin1Char('\n')));
        return;
    }
    const QString installer =
        root + QStringLiteral("/") + record->targetName() + QStringLiteral("OfflineInstaller");
    QProcess creator;
    creator.setWorkingDirectory(record->projectDirectory() + QStringLiteral("installer"));
    creator.setProcessChannelMode(QProcess::MergedChannels);
    creator.start(framework.tool(QStringLiteral("binarycreator")),
                  {QStringLiteral("--offline-only"), QStringLiteral("-c"),
                   QStringLiteral("config/config.xml"), QStringLiteral("-p"), QStringLiteral("packages"),
                   installer});
    if (!creator.waitForFinished(60000) || creator.exitStatus() != QProcess::NormalExit ||
        creator.exitCode() != 0) {
        fail(QStringLiteral("binarycreator failed: ") + QString::fromLocal8Bit(creator.readAll()));
        return;
    }

    // Only the installer on the screen: a window manager without its tray, none of this
    // program's windows.
    const QString jwmConfig = root + QStringLiteral("/jwmrc");
    writeFile(jwmConfig, "<?xml version=\"1.0\"?>\n<JWM>\n<Desktops width=\"1\" height=\"1\"/>\n</JWM>\n");
    const QList<QWidget *> shown = QApplication::topLevelWidgets();
    for (QWidget *widget : shown)
        widget->hide();
    QProcess manager;
    manager.start(jwm, {QStringLiteral("-f"), jwmConfig});
    QProcess wizard;
    wizard.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    wizard.start(installer, {});
    QImage last;
    QRect area;
    const bool drawn = waitFor(
        [&] {
            const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
                QImage::Format_RGB32);
            const QRect now = drawnArea(screen);
            // Drawn in full: as large as the configured size, and the same in two grabs in a row.
            const bool done = now.width() >= 800 && now.height() >= 500 && screen == last;
            last = screen;
            area = now;
            return done;
        },
        30000);
    if (!drawn) {
        fail(QStringLiteral("the installer's first page did not appear"));
    } else {
        const QImage image = last.copy(area);
        const QString path = g_outputFolder + QStringLiteral("/installer-first-page.png");
        if (!image.save(path, "PNG"))
            fail(QStringLiteral("cannot save ") + path);
        else
            std::printf("%s (%dx%d)\n", qUtf8Printable(path), image.width(), image.height());
    }
    for (QProcess *process : {&wizard, &manager}) {
        process->kill();
        process->waitForFinished(-1);
    }
}

int main(int argc, char *argv[])
{
    TestEnvironment environment;
    // The defaults the wizard derives from the user's name stay the same whoever runs this.
    qputenv("USER", "anna");
    ResourceBundles::registerAll();
    QApplication app(argc, argv);
    // As the program does at start-up: Qt's standard buttons in German.
    loadQtTranslations();

    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: fennwerk_screenshots <output folder>\n");
        return 2;
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "screenshots: needs the xcb platform (an X server such as Xvfb), not %s\n",
                     qUtf8Printable(QGuiApplication::platformName()));
        return 2;
    }
    g_outputFolder = QDir(arguments.at(1)).absolutePath();
    if (!QDir().mkpath(g_outputFolder)) {
        std::fprintf(stderr, "screenshots: cannot create %s\n", qUtf8Printable(g_outputFolder));
        return 2;
    }

    watchForUnexpectedDialogs();
    // A run that hangs (a dialog that could not be closed) must not block a script for good.
    QTimer::singleShot(180000, qApp, [] {
        std::fprintf(stderr, "screenshots: timed out\n");
        std::_Exit(3);
    });

    const QString root = TestEnvironment::root();
    const QString user = qEnvironmentVariable("USER");
    {
        // The first start: no projects, no settings yet.
        MainWindow window;
        window.resize(800, 600);
        show(&window);
        shoot(&window, QStringLiteral("mainwindow-empty"));
        window.hide();
    }
    QFile::remove(appDataDirectory() + QStringLiteral("projectsList.settings"));
    storeToolPaths(root);

    const QString projects = root + QStringLiteral("/Projekte");
    const QList<SampleProject> samples = {
        {QStringLiteral("Kassenbuch"), QStringLiteral("2.4.1"),
         QStringLiteral("Einnahmen und Ausgaben eines Vereins übersichtlich verbuchen."), QColor(0, 122, 94),
         true, true, true},
        {QStringLiteral("Wetterstation"), QStringLiteral("1.0.3"),
         QStringLiteral("Messwerte der Wetterstation im Garten aufzeichnen und anzeigen."),
         QColor(30, 110, 200), false, true, false},
        {QStringLiteral("Notenblatt"), QStringLiteral("0.9.12"),
         QStringLiteral("Noten einer Klasse erfassen und Zeugnisse vorbereiten."), QColor(190, 90, 20), false,
         false, false},
    };
    {
        ProjektDataList list(appDataDirectory() + QStringLiteral("projectsList.settings"));
        qint64 projectId = 1709251200000; // some day in early 2024, in milliseconds
        for (const SampleProject &sample : samples) {
            const QString dir = createProjectFolder(projects, sample);
            list.append(createRecord(dir, sample, projectId, user));
            projectId += 86400000;
        }
        if (!list.save())
            fail(QStringLiteral("cannot save the project list"));
    }
    // A project that is not in the list yet, for the wizard's new-project mode.
    const SampleProject newcomer{QStringLiteral("Rezeptbuch"),
                                 QStringLiteral("1.2.0"),
                                 QString(),
                                 QColor(160, 40, 90),
                                 false,
                                 false,
                                 true};
    const QString newcomerDir = createProjectFolder(projects, newcomer);

    {
        MainWindow window;
        shootMainWindow(window);
        if (window.projects()->records.size() != samples.size())
            fail(QStringLiteral("the main window did not load the sample projects"));
        else
            shootWizard(newcomerDir + newcomer.name + QStringLiteral(".pro"),
                        *window.projects()->records.first());
        shootAbout(window.about());
        shootSettings(window.settings(), window.about()->styleHandler());
        shootStatistics(window);
        shootStatisticsWithoutGit(window);
        shootRelease(window, root);
        shootFailedRelease(window);
        shootLongLog(window);
        shootReleasePreflight(window);
        shootDryRun(window);
        shootTwoRuns(window, root);
        shootCutOffRun(window);
        shootInstaller(window, root);
        shootUpdateText(window);
        window.hide();
    }

    for (const MessageBox::Shown &box : MessageBox::shownBoxes())
        fail(QStringLiteral("a message box was asked for: ") + box.title + QStringLiteral(" / ") + box.text);
    if (TestEnvironment::testFaults() != 0)
        fail(QStringLiteral("fault warnings were logged"));
    return g_failures == 0 ? 0 : 1;
}
