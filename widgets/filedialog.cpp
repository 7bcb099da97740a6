/*
 * Works out where a file dialog should start and gets a name either from the system's dialog or
 * from a test's queue. The three get functions ask answerFromSeam() first and open a real dialog
 * only when it returns false. Queue, records and the unattended flag sit in one program-wide
 * state, so they carry over from one test to the next until they are reset.
 */
#include "widgets/filedialog.h"

#include "platform/filedialogfilter.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

namespace {

struct SeamState
{
    QList<QString> answers;
    QList<QString> captions;
    QList<QString> folders;
    QList<QString> filters;
    bool unattended = false;
};

SeamState &state()
{
    static SeamState s;
    return s;
}

} // namespace

QString FileDialog::startFolder(const QString &value, const QString &base)
{
    // A relative value without a base would count from the program's working folder, which is
    // none of the user's.
    if (value.isEmpty() || (base.isEmpty() && QFileInfo(value).isRelative()))
        return QString();
    // filePath() returns an absolute value unchanged, so base counts only for relative ones. With
    // base "/p", the value "sub/../a.txt" becomes "/p/a.txt"; if that is no folder, "/p" is tried,
    // and nothing further up.
    const QFileInfo info(QDir::cleanPath(QDir(base).filePath(value)));
    if (info.isDir())
        return info.absoluteFilePath();
    const QFileInfo folder(info.absolutePath());
    return folder.isDir() ? folder.absoluteFilePath() : QString();
}

bool FileDialog::answerFromSeam(const QString &caption, const QString &dir, const QString &filter,
                                QString *answer)
{
    SeamState &s = state();
    if (s.answers.isEmpty() && !s.unattended)
        return false;
    // The three lists grow together, so one index describes one dialog in all of them. The filter
    // is kept as the caller wrote it, before the platform's conversion.
    s.captions << caption;
    s.folders << dir;
    s.filters << filter;
    if (!s.answers.isEmpty()) {
        *answer = s.answers.takeFirst();
    } else {
        qWarning("FileDialog: no answer queued for \"%s\"", qUtf8Printable(caption));
        answer->clear();
    }
    // True even for an empty answer: it means the request is settled and no dialog may open.
    return true;
}

QString FileDialog::getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                                    const QString &filter)
{
    QString answer;
    if (answerFromSeam(caption, dir, filter, &answer))
        return answer;
    return QFileDialog::getOpenFileName(parent, caption, dir, Platform::fileDialogFilter(filter));
}

QString FileDialog::getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                    const QString &filter)
{
    QString answer;
    if (answerFromSeam(caption, dir, filter, &answer))
        return answer;
    return QFileDialog::getSaveFileName(parent, caption, dir, Platform::fileDialogFilter(filter));
}

QString FileDialog::getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir,
                                         QFileDialog::Options options)
{
    QString answer;
    if (answerFromSeam(caption, dir, QString(), &answer))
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

QList<QString> FileDialog::askedFolders()
{
    return state().folders;
}

QList<QString> FileDialog::askedFilters()
{
    return state().filters;
}

void FileDialog::clearAsked()
{
    SeamState &s = state();
    s.captions.clear();
    s.folders.clear();
    s.filters.clear();
}
