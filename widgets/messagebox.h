#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

// The one way the program shows a modal message box. Tests queue answers beforehand
// (setNextAnswer) and read what would have been shown (shownBoxes); in unattended mode a box
// without a queued answer is answered with its escape button instead of blocking.
class MessageBox
{
public:
    struct Shown
    {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QString text;
        QStringList buttons;
    };

    static QMessageBox::StandardButton
    critical(QWidget *parent, const QString &title, const QString &text,
             QMessageBox::StandardButtons buttons = QMessageBox::Ok,
             QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton
    warning(QWidget *parent, const QString &title, const QString &text,
            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton
    information(QWidget *parent, const QString &title, const QString &text,
                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton
    question(QWidget *parent, const QString &title, const QString &text,
             QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
             QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // Runs a box the caller built (custom buttons, window flags) modally and returns the
    // button that closed it, or null. Callers use the return value, not box->clickedButton().
    static QAbstractButton *exec(QMessageBox *box);

    // Test seam. Answers are used first in, first out; a text answer picks the button with
    // that text.
    static void setNextAnswer(QMessageBox::StandardButton answer);
    static void setNextAnswer(const QString &buttonText);
    static bool hasPendingAnswers();
    static void clearAnswers();
    static void setUnattended(bool unattended);
    static QList<Shown> shownBoxes();
    static void clearShownBoxes();

private:
    static QMessageBox::StandardButton show(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                            const QString &text, QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton);
};
