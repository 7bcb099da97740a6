/*
 * Keeps a run's progress as one JSON object per line, so that a later run can tell which steps
 * were completed. begin() replaces the file with a header line holding format, version and the
 * project's paths, record() adds a line per step through append(), and read() checks the header
 * before handing the steps back in file order. finish() deletes the file unless keepForNextSetup()
 * was called after begin(). begin(), record() and read() explain a failure through *error, which
 * must not be null.
 */
#include "steps/setupjournal.h"

#include "data/datafolders.h"
#include "platform/paths.h"
#include "steps/userfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

constexpr char kFormat[] = "Fennwerk-Setup-Journal";
constexpr int kFormatVersion = 1;

// One hook shared by all journals; being local to the function, it is constructed at the first
// call.
SetupJournal::StepHook &stepHook()
{
    static SetupJournal::StepHook hook;
    return hook;
}

// JSON escapes line breaks inside strings, so a compact object stays on one line and read() can
// split at "\n".
QByteArray lineOf(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

void SetupJournal::setStepHook(const StepHook &hook)
{
    stepHook() = hook;
}

QString SetupJournal::folderPath()
{
    return DataFolders::setupJournals();
}

SetupJournal::SetupJournal(qint64 projectId)
    : m_path(folderPath() + QString::number(projectId) + QStringLiteral(".journal"))
{}

bool SetupJournal::exists() const
{
    return QFileInfo::exists(m_path);
}

bool SetupJournal::begin(const QString &projectDirectory, const QString &proFilePath, QString *error)
{
    // A keep request made before this call must not hold back the removal of the new journal.
    m_keep = false;
    m_written = 0;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = QDir::toNativeSeparators(folder) + QStringLiteral(": der Ordner lässt sich nicht anlegen");
        return false;
    }
    QJsonObject first;
    first.insert(QStringLiteral("format"), QLatin1String(kFormat));
    first.insert(QStringLiteral("version"), kFormatVersion);
    first.insert(QStringLiteral("projectDirectory"), projectDirectory);
    first.insert(QStringLiteral("proFilePath"), proFilePath);
    // Whole or not at all: a journal without its first line would name no project.
    if (!replaceUserFile(m_path, lineOf(first), false, error))
        return false;
    if (stepHook())
        stepHook()(m_written, QStringLiteral("begin"));
    ++m_written;
    return true;
}

bool SetupJournal::record(const QString &name, const QJsonObject &values, QString *error)
{
    QJsonObject line = values;
    // Inserted last, so name replaces a "step" key that values may already hold.
    line.insert(QStringLiteral("step"), name);
    if (!append(line, error))
        return false;
    // The hook runs after the write and before the count rises: begin() reports 0, the first step
    // after it 1, the next 2.
    if (stepHook())
        stepHook()(m_written, name);
    ++m_written;
    return true;
}

bool SetupJournal::append(const QJsonObject &line, QString *error)
{
    // Unbuffered: a full disk is met by this write, not by a later flush. A line cut short
    // has no line end and is not read; the run stops at such a failure.
    QFile file(m_path);
    const QByteArray bytes = lineOf(line);
    // Append mode creates a missing file, so the header must have been written before: read()
    // refuses a journal that starts with a step.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered) ||
        file.write(bytes) != bytes.size()) {
        *error = QDir::toNativeSeparators(m_path) + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

bool SetupJournal::read(QString *projectDirectory, QString *proFilePath, QList<Step> *steps,
                        QString *error) const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QDir::toNativeSeparators(m_path) + QStringLiteral(": ") + file.errorString();
        return false;
    }
    // "A\nB\n" splits into A, B and an empty piece, "A\nB\nC" into A, B and C; dropping the last
    // piece leaves A and B both times.
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeLast(); // what follows the last line end: nothing, or a line cut short
    steps->clear();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QJsonParseError parse;
        const QJsonDocument document = QJsonDocument::fromJson(lines.at(i), &parse);
        const QJsonObject object = document.object();
        // An unreadable or blank complete line fails the whole read; the output parameters may be
        // partly filled by then and count only after true.
        if (parse.error != QJsonParseError::NoError || !document.isObject()) {
            *error = QDir::toNativeSeparators(m_path) + QStringLiteral(": Zeile ") + QString::number(i + 1) +
                     QStringLiteral(" ist unlesbar");
            return false;
        }
        if (i == 0) {
            if (object.value(QStringLiteral("format")).toString() != QLatin1String(kFormat) ||
                object.value(QStringLiteral("version")).toInt() != kFormatVersion) {
                *error =
                    QDir::toNativeSeparators(m_path) + QStringLiteral(": kein Setup-Journal dieser Version");
                return false;
            }
            *projectDirectory = object.value(QStringLiteral("projectDirectory")).toString();
            *proFilePath = object.value(QStringLiteral("proFilePath")).toString();
            continue;
        }
        Step step;
        step.name = object.value(QStringLiteral("step")).toString();
        // The values keep the whole line, its "step" key included.
        step.values = object;
        steps->append(step);
    }
    if (lines.isEmpty()) {
        *error = QDir::toNativeSeparators(m_path) + QStringLiteral(": die erste Zeile fehlt");
        return false;
    }
    return true;
}

bool SetupJournal::finish()
{
    if (m_keep)
        return true;
    // A journal that is already gone counts as removed.
    return !exists() || QFile::remove(m_path);
}
