#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

// The record of one setup run's changes to its project, kept in the data folder while the run
// goes on ("setups/" + projectId + ".journal"), so that a setup cut off at any point (a kill,
// a power cut, the end of the program) is finished by the next setup of the project.
//
// The run begins it before its first change; each step appends one line once it is done: the
// plan of the source move (which files go into src/, where the version file then lies), each
// file moved, the .pro file written, the record changed, the git stage begun. A run that ends
// in any ordinary way, a failure included, removes it, unless a step had to leave the project
// in a state that only finishing the plan mends (keepForNextSetup()). Lines are whole JSON
// objects; a last line cut short by a full disk is not read.
//
// Used by the worker thread of one setup run; the project's run lock keeps a second run away.
class SetupJournal
{
public:
    struct Step
    {
        QString name; // "plan", "moved", "pro", "record", "git"
        QJsonObject values;
    };

    explicit SetupJournal(qint64 projectId);

    // The folder of the journals.
    static QString folderPath();
    QString path() const { return m_path; }
    bool exists() const;

    // Writes the journal anew with only its first line; false, with *error naming the file and
    // the reason, when it could not be written completely.
    bool begin(const QString &projectDirectory, const QString &proFilePath, QString *error);
    // Appends a step; false as begin().
    bool record(const QString &name, const QJsonObject &values, QString *error);
    // Reads the steps of an unfinished journal; false with *error when it cannot be read.
    bool read(QString *projectDirectory, QString *proFilePath, QList<Step> *steps, QString *error) const;
    // Removes it, unless a step asked to keep it; false when it stays although it should go.
    bool finish();

    void keepForNextSetup() { m_keep = true; }
    bool isKept() const { return m_keep; }

    // Called after every line written (the first line is step 0); the kill tests stop the
    // program at a chosen step through it. Set before any run starts.
    using StepHook = std::function<void(int number, const QString &name)>;
    static void setStepHook(const StepHook &hook);

private:
    bool append(const QJsonObject &line, QString *error);

    QString m_path;
    int m_written = 0;
    bool m_keep = false;
};
