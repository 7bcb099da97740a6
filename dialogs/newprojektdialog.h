#pragma once

#include <QDialog>
#include <QPair>
#include <QString>
#include <QtGlobal>

class ProjektData;
class ProjektDataList;
class QLineEdit;

namespace Ui {
class NewProjektDialog;
}

// The wizard in which the user describes one qmake project: the .pro file and a name, the
// source line that holds the program version, the one-time setup steps and the installer
// settings. It serves a new project and the adjustment of an existing one. The dialog only
// edits its widgets; the caller builds the record with createRecord() once it was accepted.
// The only files it writes itself are ICO copies of chosen images and, on request, a version
// definition at the top of the project's main.cpp.
class NewProjektDialog : public QDialog
{
    Q_OBJECT

public:
    // New-project mode.
    explicit NewProjektDialog(QWidget *parent = nullptr);
    // Adjust mode for an existing project: shows the record, offers the removal, and keeps the
    // record's projectId for the record that createRecord() builds.
    explicit NewProjektDialog(const ProjektData &record, QWidget *parent = nullptr);
    ~NewProjektDialog() override;

    void loadRecord(const ProjektData &record);

    // A new record with the values shown, owned by the caller; its ownerList is list.
    ProjektData *createRecord(ProjektDataList *list) const;

    // Looks through main.cpp and the headers beside the .pro file and in its src/ folder for
    // a line that defines the program version. Returns (file relative to the project folder,
    // identifier), or two empty texts when nothing was chosen. Only the interactive search
    // asks the user to pick when several lines qualify.
    QPair<QString, QString> searchVersionIdentifier(bool interactive);

    // The file into which "Search" inserted a version definition while the dialog was open, or
    // an empty text: the setup run that follows names it, since that change is made already.
    QString versionLineInsertedInto() const { return m_versionLineInsertedInto; }

    // The settings key of the git hosting address that the default online repository address
    // starts with, and the address used while the key is absent.
    static QString hostingBaseKey();
    static QString defaultHostingBase();

signals:
    void removeClicked(qulonglong id);

private slots:
    void on_pushButton_browse_clicked();
    void on_lineEdit_path_textChanged(const QString &arg1);
    void on_pushButtonBrowseIcon_clicked();
    void on_lineEdit_qt_updater_icon_path_textChanged(const QString &arg1);
    void on_lineEdit_git_remote_url_textChanged(const QString &arg1);
    void on_lineEditProjektName_textChanged(const QString &arg1);
    void on_pushButton_abbruch_clicked();
    void on_pushButton_zurueck_clicked();
    void on_pushButton_weiter_clicked();
    void on_pushButton_anwenden_clicked();
    void on_pushButton_browseappicon_clicked();
    void on_lineEdit_qt_app_icon_path_textChanged(const QString &arg1);
    void on_pushButton_remove_entry_clicked();
    void on_pushButtonVersionFIle_clicked();
    void on_pushButtonSearch_clicked();

private:
    bool proPathValid() const;
    void fillDefaults();
    void showPage(int page);
    void convertIconToIco(QLineEdit *target, const QString &caption);
    QString startFolderFor(const QString &fieldValue) const;

    Ui::NewProjektDialog *ui;
    qint64 projectId;
    QString m_versionLineInsertedInto;
};
