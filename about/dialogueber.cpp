/*
 * Builds the form once, lets the setters reveal the parts a caller has content for, and redraws
 * the update area when the Kestrup object reports a new status. Control runs in a circle: the
 * button slot asks m_updater for its status and calls the method that fits, and the next
 * statusChanged signal brings updaterStatusChanged, which chooses the button for the step after.
 * No copy of the status is kept here, so both read it anew. The setters that open a tab put the
 * description tab in front. setUpdateInfoFile has to be called before RESTART_REQUIRED arrives for
 * its text to appear.
 */
#include "about/dialogueber.h"
#include "ui_dialogueber.h"

#include "kestrup/kestrup.h"
#include "kestrup/stylehandler.h"
#include "widgets/messagebox.h"

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QSysInfo>
#include <QTextStream>

#include <optional>

namespace {

// The numbers are page positions in tabWidget. Reordering the pages in the form means renumbering
// here, or the wrong tabs are hidden and shown.
enum Tab { TabUeber = 0, TabMitwirkende = 1, TabLicence = 2, TabDebugInfo = 3, TabUpdaterLog = 4 };

// The first attempt can fail on a file that another program holds open for a moment; a second
// one is cheap. Both failing is reported on the console only: the dialog keeps what it shows.
std::optional<QString> readUtf8File(const QString &path)
{
    QFile file(path);
    // The && stops at the first success, so the second open runs only after a failed one, and the
    // error text below belongs to the second attempt.
    if (!file.open(QIODevice::ReadOnly) && !file.open(QIODevice::ReadOnly)) {
        QTextStream(stdout) << "open file failed!" << file.errorString() << Qt::endl;
        return std::nullopt;
    }
    // An empty file gives an empty string, not nullopt, so the callers still take it as their new
    // text.
    return QString::fromUtf8(file.readAll());
}

} // namespace

DialogUeber::DialogUeber(const QString &maintenanceToolPath, const QString &organizationName,
                         const QString &applicationName, const QString &version, const QColor &accentColor,
                         QWidget *parent, bool keepRunningWithoutWindows, bool hideUpdaterWhenNotInstalled,
                         bool enableQDarkStyle, const QStringList &allowedStyles)
    : QDialog(parent)
    , ui(new Ui::DialogUeber)
    , version(version)
    , accentColor(accentColor)
    , hideUpdaterWhenNotInstalled(hideUpdaterWhenNotInstalled)
{
    qDebug().noquote() << QStringLiteral("   DialogUeber()");
    ui->setupUi(this);

    // The program lives on in the tray after its last window has closed.
    if (keepRunningWithoutWindows)
        QApplication::setQuitOnLastWindowClosed(false);

    ui->labelTitel->setText(applicationName + QLatin1Char(' ') + version);
    setWindowTitle(QStringLiteral("Über ") + applicationName);

    // Set for the whole application, not just this dialog: a QSettings made without arguments uses
    // it.
    QCoreApplication::setOrganizationName(organizationName);

    // These parts stay hidden until there is something to show: setDescription reveals the
    // website, and the tabs wait for their setters or, for the log, for an ERROR status. The debug
    // tab is left visible and so is the one in front at first.
    ui->label_website->hide();
    ui->label_website_value->hide();
    for (const int tab : {TabUeber, TabMitwirkende, TabLicence, TabUpdaterLog})
        ui->tabWidget->setTabVisible(tab, false);
    ui->tabWidget->setCurrentIndex(TabDebugInfo);

    const QString colorName = accentColor.name();
    // The #framedebrounder selector keeps the border on this one frame. Labels are QFrames too, so
    // a plain QFrame rule would also draw it around the labels inside.
    ui->framedebrounder->setStyleSheet(QStringLiteral("QFrame#framedebrounder") +
                                       QStringLiteral("{\tborder:  1px solid ") + colorName +
                                       QStringLiteral(" ; \tborder-radius: 10px;\tpadding: 1px;}"));
    ui->lineItemDebLine->setStyleSheet(QStringLiteral("border: 2px solid ") + colorName + QLatin1Char(';'));

    // Neither service gets this dialog as an argument, so the destructor deletes both. The updater
    // has to exist before the menu below, which asks it for the tool path and the saved search
    // setting.
    m_updater = new Kestrup(maintenanceToolPath, organizationName, applicationName, true);
    m_styleHandler = new StyleHandler(organizationName, applicationName, enableQDarkStyle, allowedStyles);

    ui->labelUpdateStatus->setText(m_updater->statusText());

    autoUpdateMenu = new QMenu(this);
    // Decided once, at construction: without the tool there is no entry and
    // startMaintenanceToolAction stays null.
    if (QFileInfo::exists(m_updater->maintenanceToolPath())) {
        startMaintenanceToolAction = autoUpdateMenu->addAction(QStringLiteral("MaintanaceTool starten"));
        connect(startMaintenanceToolAction, &QAction::triggered, this,
                &DialogUeber::onActionStartMaintanaceToolCliecked);
    }
    autoSearchAction = autoUpdateMenu->addAction(QStringLiteral("Automatisch nach Updates suchen"));
    autoSearchAction->setCheckable(true);
    // setChecked does not emit triggered, so showing the saved state does not write it back
    // through onActionAutoUSearchClicked.
    autoSearchAction->setChecked(m_updater->autoSearchForUpdates());
    connect(autoSearchAction, &QAction::triggered, this, &DialogUeber::onActionAutoUSearchClicked);

    // Named after this program, so that a copied line in a bug report says whose version it is.
    ui->label_version->setText(applicationName + QLatin1Char(' ') + version);
    // The Qt this build was compiled against; a fixed number would go stale with the next kit.
    ui->label_qt_version->setText(QStringLiteral("Qt ") + QLatin1String(QT_VERSION_STR));
    // The time at which this source file was compiled; a build that does not recompile it keeps
    // the earlier stamp.
    ui->label_compile_date->setText(QLatin1String(__DATE__) + QStringLiteral(" at ") +
                                    QLatin1String(__TIME__));
    ui->label_os->setText(QSysInfo::productType() + QLatin1Char(' ') + QSysInfo::productVersion());
    // The processor the program runs on, which can differ from the one it was built for.
    ui->label_arch->setText(QSysInfo::currentCpuArchitecture());

    ui->label_5issuetext->hide();
    ui->label_issue_website->hide();
    ui->label_4issue2->hide();

    // Called once by hand, because no signal announces the status the updater starts with. This
    // also writes the first line of the log.
    updaterStatusChanged();
    connect(m_updater, &Kestrup::statusChanged, this, &DialogUeber::updaterStatusChanged);
}

DialogUeber::~DialogUeber()
{
    // Stopping a running check must not report back into a form that is already gone.
    disconnect(m_updater, nullptr, this, nullptr);
    // This frees only the struct of pointers; the widgets are children of the dialog and go with
    // the QDialog base, after the two services.
    delete ui;
    delete m_updater;
    delete m_styleHandler;
    qDebug().noquote() << QStringLiteral("   ~DialogUeber()");
}

void DialogUeber::setDescription(const QString &websiteUrl, const QString &description,
                                 const QString &linkText)
{
    QCoreApplication::setOrganizationDomain(websiteUrl);
    // An empty address leaves the link labels as they are. With an address but no linkText, the
    // address is its own text.
    if (!websiteUrl.isEmpty()) {
        ui->label_website_value->setText(linkHtml(websiteUrl, linkText.isEmpty() ? websiteUrl : linkText));
        ui->label_website_value->show();
        ui->label_website->show();
    }
    ui->label_description->setText(description);
    ui->tabWidget->setTabVisible(TabUeber, true);
    ui->tabWidget->setCurrentIndex(TabUeber);
}

void DialogUeber::setDescriptionFromFile(const QString &websiteUrl, const QString &file,
                                         const QString &linkText)
{
    // When the file cannot be read nothing of the call takes effect: the website and the
    // organization domain are not set either, and the description tab stays as it was.
    if (const std::optional<QString> text = readUtf8File(file))
        setDescription(websiteUrl, *text, linkText);
}

void DialogUeber::setLicence(QString text, bool asHtml)
{
    if (asHtml) {
        // Addresses in angle brackets would otherwise be taken for markup and vanish.
        text.replace(QLatin1Char('<'), QLatin1Char('\'')).replace(QLatin1Char('>'), QLatin1Char('\''));
        // Closes the paragraph opened in the setHtml call and starts the next, so "A\r\nB" becomes
        // two centred paragraphs. It has to be inserted after the angle brackets were replaced, or
        // its own tags would lose theirs.
        const QString paragraphBreak =
            QStringLiteral("</span></p><p align=\"center\"><span style=\" font-size:8.25pt;\">");
        // The bundled licence has CR LF line ends; each pair is one line break.
        text.replace(QStringLiteral("\r\n"), paragraphBreak).replace(QLatin1Char('\n'), paragraphBreak);
        ui->textEdit_licence->setHtml(
            QStringLiteral("<html><head/><body><p align=\"center\"><span style=\" font-size:8.25pt;\">") +
            text + QStringLiteral("</span></p></body></html>"));
    } else {
        ui->textEdit_licence->setPlainText(text);
    }
    ui->tabWidget->setTabVisible(TabLicence, true);
    // The licence becomes reachable, but the description stays the page the dialog opens on.
    ui->tabWidget->setCurrentIndex(TabUeber);
}

void DialogUeber::setLicenceFromFile(const QString &file, bool asHtml)
{
    if (const std::optional<QString> text = readUtf8File(file))
        setLicence(*text, asHtml);
}

void DialogUeber::setIcon(const QString &path)
{
    // A path that cannot be loaded gives a null pixmap, which empties the label.
    ui->label_icon->setPixmap(QPixmap(path));
}

void DialogUeber::setIconPixmap(const QPixmap &pixmap)
{
    ui->label_icon->setPixmap(pixmap);
}

void DialogUeber::showContributors()
{
    ui->tabWidget->setTabVisible(TabMitwirkende, true);
    ui->tabWidget->setCurrentIndex(TabUeber);
}

void DialogUeber::setIssueWebsite(const QString &url)
{
    ui->label_issue_website->setText(linkHtml(url, QStringLiteral("hier")));
    ui->label_5issuetext->show();
    ui->label_issue_website->show();
    ui->label_4issue2->show();
}

void DialogUeber::setUpdateInfoFile(const QString &path)
{
    // Only remembered: the file is opened when RESTART_REQUIRED arrives, so its content at that
    // moment is shown. Left empty, no box appears.
    updateInfoFile = path;
}

void DialogUeber::updaterStatusChanged()
{
    // Hidden first and shown again only by the cases that call showButton. While CHECKING or
    // UPDATING there is thus no button to start a second run.
    ui->pushButtonUpdaterButton->hide();

    const QString statusText = m_updater->statusText();
    ui->labelUpdateStatus->setText(statusText);
    ui->plainTextEdit_updaer_error_log->appendPlainText(QStringLiteral("\n --> ") + statusText);

    // Clears the symbol and colour of the previous status; otherwise the red of an ERROR would
    // stay on the "!" of UPDATES_AVAILABLE, which sets no colour.
    ui->labelIi->clear();
    ui->labelIi->setStyleSheet(QString());

    const auto showButton = [this](const QString &text) {
        ui->pushButtonUpdaterButton->setText(text);
        ui->pushButtonUpdaterButton->show();
    };

    switch (m_updater->status()) {
    case NOT_CHECKED:
        showButton(QStringLiteral("Nach Updates suchen"));
        ui->labelIi->setText(QStringLiteral("\u2193"));
        break;
    case NOT_INSTALLED_WITH_UPDATER:
        // Nothing in this class shows the menu button again.
        if (hideUpdaterWhenNotInstalled)
            ui->pushButtonMenueAutoUpdate->hide();
        break;
    case CHECKING:
    case UPDATING:
        // Hides the page but keeps its text; the log is emptied when the user starts a check.
        ui->tabWidget->setTabVisible(TabUpdaterLog, false);
        break;
    case UP_TO_DATE:
        showButton(QStringLiteral("Erneut nach Updates suchen"));
        ui->labelIi->setText(QStringLiteral("\u2713"));
        ui->labelIi->setStyleSheet(QStringLiteral("color: green;"));
        ui->tabWidget->setTabVisible(TabUpdaterLog, false);
        break;
    case UPDATES_AVAILABLE:
        showButton(QStringLiteral("Aktualisieren"));
        ui->labelIi->setText(QStringLiteral("!"));
        ui->tabWidget->setTabVisible(TabUpdaterLog, false);
        break;
    case ERROR:
        showButton(QStringLiteral("Erneut nach Updates suchen"));
        ui->labelIi->setText(QStringLiteral("\u2A2F"));
        ui->labelIi->setStyleSheet(QStringLiteral("color: red;"));
        // The tab becomes visible without coming to the front, so the user is not pulled away from
        // the page being read.
        ui->tabWidget->setTabVisible(TabUpdaterLog, true);
        if (!m_updater->errorDetails().isEmpty())
            ui->plainTextEdit_updaer_error_log->appendPlainText(QStringLiteral("\n Error Info: ") +
                                                                m_updater->errorDetails());
        break;
    case RESTART_REQUIRED:
        showButton(QStringLiteral("Programm neustarten"));
        ui->labelIi->setText(QStringLiteral("\u27F3"));
        // An empty path, a missing file or a folder fails isFile, and a file that cannot be opened
        // is passed over as well; the restart button is offered in any case.
        if (QFileInfo(updateInfoFile).isFile()) {
            QFile file(updateInfoFile);
            if (file.open(QIODevice::ReadOnly))
                MessageBox::information(this, QStringLiteral("Update Info"),
                                        QString::fromUtf8(file.readAll()), QMessageBox::Ok);
        }
        break;
    }
}

void DialogUeber::on_pushButtonUpdaterButton_clicked()
{
    switch (m_updater->status()) {
    case NOT_CHECKED:
    case UP_TO_DATE:
    case ERROR:
        // Cleared before the check starts, so that status lines appended during the call belong to
        // the new log and are kept.
        ui->plainTextEdit_updaer_error_log->clear();
        m_updater->checkForUpdates(false, true);
        break;
    case UPDATES_AVAILABLE:
        m_updater->startUpdate();
        break;
    case RESTART_REQUIRED:
        m_updater->restartApplication();
        break;
    // The remaining statuses show no button, so a click that still arrives does nothing.
    default:
        break;
    }
}

void DialogUeber::on_pushButtonClose_clicked()
{
    // Hides the dialog without deleting it, so the updater and the style handler go on working.
    done(0);
}

void DialogUeber::on_pushButtonMenueAutoUpdate_clicked()
{
    // popup returns at once, unlike exec; the choice arrives through the triggered signals of the
    // actions.
    autoUpdateMenu->popup(QCursor::pos());
}

void DialogUeber::onActionAutoUSearchClicked()
{
    // The action has already switched when triggered arrives, so isChecked is the new state.
    m_updater->setAutoSearchForUpdates(autoSearchAction->isChecked());
}

void DialogUeber::onActionStartMaintanaceToolCliecked()
{
    const QString tool = m_updater->maintenanceToolPath();
    // Checked again because the menu entry dates from construction and the tool may have been
    // removed since.
    if (!QFileInfo::exists(tool))
        return;
    // The tool opens its own window and outlives this program if it has to.
    QProcess::startDetached(tool, QStringList(), QString());
}

QString DialogUeber::linkHtml(const QString &url, const QString &text) const
{
    // The colour is written into the tag because rich text otherwise draws links in the palette's
    // link colour.
    return QStringLiteral("<a style=\"text-decoration:none; color: ") + accentColor.name() +
           QStringLiteral(";\" href=\"") + url + QStringLiteral("\">") + text + QStringLiteral("</a>");
}
