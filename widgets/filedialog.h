#pragma once

#include <QFileDialog>
#include <QList>
#include <QString>

// The one way the program asks for a file or folder name. Tests queue the names the next
// dialogs return (an empty name is a cancelled dialog) and read the captions of the dialogs
// that were opened; in unattended mode an unanswered dialog counts as cancelled.
class FileDialog
{
public:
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
    static void clearAsked();

private:
    static bool answerFromSeam(const QString &caption, QString *answer);
};
