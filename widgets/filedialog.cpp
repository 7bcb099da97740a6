#include "widgets/filedialog.h"

#include <QtGlobal>

namespace {

struct SeamState
{
    QList<QString> answers;
    QList<QString> captions;
    bool unattended = false;
};

SeamState &state()
{
    static SeamState s;
    return s;
}

} // namespace

bool FileDialog::answerFromSeam(const QString &caption, QString *answer)
{
    SeamState &s = state();
    if (s.answers.isEmpty() && !s.unattended)
        return false;
    s.captions << caption;
    if (!s.answers.isEmpty()) {
        *answer = s.answers.takeFirst();
    } else {
        qWarning("FileDialog: no answer queued for \"%s\"", qUtf8Printable(caption));
        answer->clear();
    }
    return true;
}

QString FileDialog::getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                                    const QString &filter)
{
    QString answer;
    if (answerFromSeam(caption, &answer))
        return answer;
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString FileDialog::getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                    const QString &filter)
{
    QString answer;
    if (answerFromSeam(caption, &answer))
        return answer;
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString FileDialog::getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir,
                                         QFileDialog::Options options)
{
    QString answer;
    if (answerFromSeam(caption, &answer))
        return answer;
    return QFileDialog::getExistingDirectory(parent, caption, dir, options);
}

void FileDialog::setNextFileName(const QString &name)
{
    state().answers << name;
}

void FileDialog::clearAnswers()
{
    state().answers.clear();
}

void FileDialog::setUnattended(bool unattended)
{
    state().unattended = unattended;
}

QList<QString> FileDialog::askedCaptions()
{
    return state().captions;
}

void FileDialog::clearAsked()
{
    state().captions.clear();
}
