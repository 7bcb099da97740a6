/*
 * Runs modal message boxes, or answers them from a queue without showing them. The four
 * convenience functions differ only in their icon and go through show(), which builds the box and
 * hands it to exec(); boxes built by callers enter at exec() directly. There the choice between
 * queue and real run is made, and only boxes answered without a real run are recorded. The state
 * is program-wide and lasts until it is cleared.
 */
#include "widgets/messagebox.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QtGlobal>

#include <variant>

namespace {

using Answer = std::variant<QMessageBox::StandardButton, QString>;

struct SeamState
{
    // The type held in the variant decides how a button is looked up: by its standard role or by
    // its text.
    QList<Answer> answers;
    QList<MessageBox::Shown> shown;
    bool unattended = false;
};

SeamState &state()
{
    static SeamState s;
    return s;
}

// Copies everything into plain values, because the box itself may be gone when a test reads the
// record; the one in show() lives only until that function returns.
MessageBox::Shown describe(const QMessageBox *box)
{
    MessageBox::Shown shown;
    shown.icon = box->icon();
    shown.title = box->windowTitle();
    shown.text = box->text();
    const QList<QAbstractButton *> buttons = box->buttons();
    for (const QAbstractButton *button : buttons)
        shown.buttons << button->text();
    return shown;
}

// The first fitting button wins. Texts must match exactly, including any "&" that marks a shortcut
// letter. Custom buttons have no standard value of their own, so they are picked by text.
QAbstractButton *findAnswer(const QMessageBox *box, const Answer &answer)
{
    const QList<QAbstractButton *> buttons = box->buttons();
    for (QAbstractButton *button : buttons) {
        if (const auto *standard = std::get_if<QMessageBox::StandardButton>(&answer)) {
            if (box->standardButton(button) == *standard)
                return button;
        } else if (button->text() == std::get<QString>(answer)) {
            return button;
        }
    }
    return nullptr;
}

} // namespace

QMessageBox::StandardButton MessageBox::critical(QWidget *parent, const QString &title, const QString &text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton)
{
    return show(QMessageBox::Critical, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton MessageBox::warning(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton)
{
    return show(QMessageBox::Warning, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton MessageBox::information(QWidget *parent, const QString &title,
                                                    const QString &text, QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton)
{
    return show(QMessageBox::Information, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton MessageBox::question(QWidget *parent, const QString &title, const QString &text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton)
{
    return show(QMessageBox::Question, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton MessageBox::show(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                             const QString &text, QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    // Without this call the choice of default button is left to QMessageBox.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    QAbstractButton *clicked = exec(&box);
    // Null means that no button was determined, for instance because a queued answer fits none.
    // The caller then gets NoButton, which it must be ready for.
    if (!clicked)
        return QMessageBox::NoButton;
    const QMessageBox::StandardButton standard = box.standardButton(clicked);
    return standard;
}

QAbstractButton *MessageBox::exec(QMessageBox *box)
{
    SeamState &s = state();
    if (!s.answers.isEmpty() || s.unattended) {
        // Recorded before the answer is looked up, so a box whose answer fits no button still
        // appears in the list.
        s.shown << describe(box);
        if (!s.answers.isEmpty()) {
            const Answer answer = s.answers.takeFirst();
            if (QAbstractButton *button = findAnswer(box, answer))
                return button;
            qWarning("MessageBox: the queued answer fits no button of \"%s\"", qUtf8Printable(box->text()));
            // The unfitting answer is already used up, and unattended mode does not step in for
            // it: the next box gets the next answer.
            return nullptr;
        }
        qWarning("MessageBox: no answer queued for \"%s\"", qUtf8Printable(box->text()));
        return box->escapeButton();
    }
    box->exec();
    return box->clickedButton();
}

void MessageBox::setNextAnswer(QMessageBox::StandardButton answer)
{
    state().answers << Answer(answer);
}

void MessageBox::setNextAnswer(const QString &buttonText)
{
    state().answers << Answer(buttonText);
}

bool MessageBox::hasPendingAnswers()
{
    // Lets a test notice that fewer boxes came up than it queued answers for.
    return !state().answers.isEmpty();
}

void MessageBox::clearAnswers()
{
    state().answers.clear();
}

void MessageBox::setUnattended(bool unattended)
{
    state().unattended = unattended;
}

QList<MessageBox::Shown> MessageBox::shownBoxes()
{
    return state().shown;
}

void MessageBox::clearShownBoxes()
{
    state().shown.clear();
}
