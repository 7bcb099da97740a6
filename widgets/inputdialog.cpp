/*
 * Asks for a line of text through Qt's input dialog, or answers from a queue when a test has
 * filled it or set unattended mode. Only requests answered here are recorded; a real dialog leaves
 * no trace in the asked lists.
 */
#include "widgets/inputdialog.h"

#include <QInputDialog>
#include <QtGlobal>

#include <optional>

namespace {

struct SeamState
{
    QList<std::optional<QString>> answers; // nullopt: cancelled
    QList<QString> titles;
    QList<QString> labels;
    bool unattended = false;
};

SeamState &state()
{
    static SeamState s;
    return s;
}

} // namespace

QString InputDialog::getText(QWidget *parent, const QString &title, const QString &label,
                             QLineEdit::EchoMode echo, const QString &text, bool *ok)
{
    SeamState &s = state();
    if (!s.answers.isEmpty() || s.unattended) {
        s.titles << title;
        s.labels << label;
        // Stays empty when the queue has run out, which then reads as a cancel. The preset text
        // plays no part on this path.
        std::optional<QString> answer;
        if (!s.answers.isEmpty())
            answer = s.answers.takeFirst();
        else
            qWarning("InputDialog: no answer queued for \"%s\"", qUtf8Printable(title));
        if (ok)
            *ok = answer.has_value();
        // A cancel and an empty input both return an empty string; only ok tells them apart.
        return answer.value_or(QString());
    }
    return QInputDialog::getText(parent, title, label, echo, text, ok);
}

void InputDialog::setNextAnswer(const QString &text)
{
    state().answers << std::optional<QString>(text);
}

void InputDialog::setNextCancel()
{
    state().answers << std::optional<QString>();
}

void InputDialog::clearAnswers()
{
    state().answers.clear();
}

void InputDialog::setUnattended(bool unattended)
{
    state().unattended = unattended;
}

QList<QString> InputDialog::askedTitles()
{
    return state().titles;
}

QList<QString> InputDialog::askedLabels()
{
    return state().labels;
}

void InputDialog::clearAsked()
{
    state().titles.clear();
    state().labels.clear();
}
