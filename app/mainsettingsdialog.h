#pragma once

#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;
class StyleHandler;
class Switch;

namespace Ui {
class MainSettingsDialog;
}

// The program settings: where the user's tools are, autostart, Git Bash or Git GUI, and the
// look. Every change is stored at once (OK and Cancel only close the dialog), and each tool path
// shows with a green or red border whether the tool is there; the main window refuses to add or
// edit projects while a path is invalid.
class MainSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit MainSettingsDialog(StyleHandler *themeHandler, QWidget *parent = nullptr);
    ~MainSettingsDialog() override;

    // Puts the stored values into the widgets; the path fields are validated again on the way.
    void loadSettings();

    // True when every path that adding or editing a project needs was found (also before any
    // path was validated). The installer framework's folder is not one of them: only a release's
    // installer and repository steps use it, and the check before the release names it.
    bool pathsValid() const;
    // The captions of the path fields whose path was not found and that adding or editing a
    // project needs, in the order of the form ("QT Kit Dir", "Git Exe", "KestrupLibPath",
    // "MinGW Ordner"); empty when pathsValid().
    QStringList invalidPathFields() const;

private slots:
    void on_lineEditQTDir_textChanged(const QString &arg1);
    void on_lineEditGitExe_textChanged(const QString &arg1);
    void on_lineEditKestrupLib_textChanged(const QString &arg1);
    void on_lineEditMinGW_textChanged(const QString &arg1);
    void on_lineEditDleteBuildDirs_textChanged(const QString &arg1);
    void on_lineEditInstallerFramework_textChanged(const QString &arg1);
    void on_radioButtonGitBash_clicked();
    void on_radioButtonGitGUI_clicked();
    void on_pushButtonBrowseQTDir_clicked();
    void on_pushButtonBrowseGitExe_clicked();
    void on_pushButtonKestrupLibPath_clicked();
    void on_pushButtonMinGW_clicked();
    void on_pushButtonAutoDelBuildDirsbrowse_clicked();
    void on_pushButtonInstallerFramework_clicked();
    void on_buttonBox_accepted();
    void autostartBtnToggeld(bool state);

private:
    // programsIn gives, for the stored value, the files any one of which makes the path valid.
    void validatePath(QLineEdit *lineEdit, QStringList (*programsIn)(const QString &value),
                      const QString &key);
    void browseFolder(QLineEdit *lineEdit, const QString &caption);

    Ui::MainSettingsDialog *ui;
    StyleHandler *m_themeHandler;
    Switch *m_autostartSwitch = nullptr;
    // The theme handler owns its selector and may outlive or predecease this dialog.
    QPointer<QComboBox> m_themeSelector;
    QMap<QString, bool> m_pathValidity;
};
