#pragma once

#include <QLineEdit>
#include <QList>
#include <QString>

// The one way the program asks for a line of text. Tests queue answers (setNextAnswer, or
// setNextCancel for a cancelled dialog) and read the labels of the dialogs that were asked
// (askedLabels); in unattended mode an unanswered dialog counts as cancelled.
class InputDialog
{
public:
    static QString getText(QWidget *parent, const QString &title, const QString &label,
                           QLineEdit::EchoMode echo = QLineEdit::Normal, const QString &text = QString(),
                           bool *ok = nullptr);

    static void setNextAnswer(const QString &text);
    static void setNextCancel();
    static void clearAnswers();
    static void setUnattended(bool unattended);
    static QList<QString> askedTitles();
    static QList<QString> askedLabels();
    static void clearAsked();
};
