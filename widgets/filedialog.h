#pragma once

#include <QFileDialog>
#include <QList>
#include <QString>

// The one way the program asks for a file or folder name. Filters are written once, as the
// program shows them, and handed to the system's dialog in the form it reads. Tests queue the
// names the next dialogs return (an empty name is a cancelled dialog) and read the captions
// and start folders of the dialogs that were opened; in unattended mode an unanswered dialog
// counts as cancelled.
class FileDialog
{
public:
    // The folder a dialog for a field's current value opens at: the value itself when it is a
    // folder, else the folder that holds it; a relative value counts from base. Empty (the
    // dialog's own choice) when the value is empty or names no existing place.
    static QString startFolder(const QString &value, const QString &base = QString());

    static QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir = QString(),
                                   const QString &filter = QString());
    static QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir = QString(),
                                   const QString &filter = QString());
    static QString getExistingDirectory(QWidget *parent, const QString &caption,
                                        const QString &dir = QString(),
                                        QFileDialog::Options options = QFileDialog::ShowDirsOnly);

    static void setNextFileName(const QString &name);
    static void clearAnswers();
    static void setUnattended(bool unattended);
    static QList<QString> askedCaptions();
    static QList<QString> askedFolders();
    static QList<QString> askedFilters();
    static void clearAsked();

private:
    static bool answerFromSeam(const QString &caption, const QString &dir, const QString &filter,
                               QString *answer);
};
