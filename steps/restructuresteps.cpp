#include "steps/restructuresteps.h"

#include "data/generatedsources.h"
#include "data/projektdata.h"
#include "data/toolpaths.h"
#include "steps/filegate.h"
#include "steps/setupjournal.h"
#include "steps/userfiletext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QStringList>

namespace {

const QString kIconFolder = QStringLiteral("icons/");
const QString kIconEntry = QStringLiteral("win32:RC_ICONS += ");
const QString kSourceFolder = QStringLiteral("src/");

// The icon line and the library block are appended: the lines already there keep their bytes,
// their line ends and encoding included.
bool readBytes(const FileGate &files, const QString &path, QByteArray *bytes)
{
    bool ok = false;
    *bytes = files.read(path, &ok);
    return ok;
}

// Adds lines at the end of the .pro file in its own line ends and encoding; false when the file
// cannot take them or cannot be replaced.
bool appendToProFile(FileGate &files, const QString &path, const QByteArray &existing,
                     const QString &addition)
{
    UserFileText text(existing);
    return text.append(addition) && files.writeFile(path, text.bytes());
}

// What may stand before a file name in a qmake value list: the start of the text, a blank or
// line end, an assignment, a quote, a function's parenthesis or a list's comma.
bool isReferenceStart(const QString &text, qsizetype at)
{
    if (at == 0)
        return true;
    const QChar c = text.at(at - 1);
    return c.isSpace() || c == QLatin1Char('=') || c == QLatin1Char('"') || c == QLatin1Char('\'') ||
           c == QLatin1Char('(') || c == QLatin1Char(',') || c == QLatin1Char('{');
}

// What may follow a file name: the end of the text, a blank or line end, a closing quote or
// parenthesis, a comma, a comment, or the backslash that continues a value list.
bool isReferenceEnd(const QString &text, qsizetype at)
{
    if (at >= text.size())
        return true;
    const QChar c = text.at(at);
    if (c == QLatin1Char('\\'))
        return at + 1 >= text.size() || text.at(at + 1).isSpace();
    return c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char(')') ||
           c == QLatin1Char(',') || c == QLatin1Char('}') || c == QLatin1Char('#');
}

// The prefix that names the project folder itself ("$$PWD/", ".\\", ...) and ends at the file
// name's position: its separator, or a null character when the name is not preceded by one.
QChar projectFolderPrefixBefore(const QString &text, qsizetype at)
{
    static const QStringList folders = {
        QStringLiteral("$$PWD"),
        QStringLiteral("$${PWD}"),
        QStringLiteral("$$_PRO_FILE_PWD_"),
        QStringLiteral("$${_PRO_FILE_PWD_}"),
        QStringLiteral("."),
    };
    if (at < 1)
        return QChar();
    const QChar separator = text.at(at - 1);
    if (separator != QLatin1Char('/') && separator != QLatin1Char('\\'))
        return QChar();
    for (const QString &folder : folders) {
        const qsizetype start = at - 1 - folder.size();
        if (start >= 0 && QStringView(text).mid(start, folder.size()) == folder &&
            isReferenceStart(text, start))
            return separator;
    }
    return QChar();
}

// Rewrites the references to a file of the project folder that moved into src/, in the
// separator the reference uses ("$$PWD\\main.cpp" becomes "$$PWD\\src\\main.cpp"). Only whole
// references change: a name that is part of a longer name (mainwindow.cpp for window.cpp) or of
// another path (forms/window.ui, gui\\window.cpp, ../window.cpp) stands for a different file.
void rewriteMovedFileReferences(UserFileText &pro, const QString &fileName)
{
    const QString &text = pro.text();
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(fileName, from, Qt::CaseSensitive);
        if (at < 0)
            return;
        from = at + fileName.size();
        if (!isReferenceEnd(text, from))
            continue;
        if (isReferenceStart(text, at)) {
            pro.insert(at, kSourceFolder);
        } else if (const QChar separator = projectFolderPrefixBefore(text, at); !separator.isNull()) {
            pro.insert(at, QStringLiteral("src") + separator);
        }
    }
}

} // namespace

bool RestructureSteps::restructureProject()
{
    if (m_context.project->addAppIcon && !addAppIcon())
        return false;
    if (m_context.project->addUpdaterLib && !addUpdaterLibrary())
        return false;
    if (m_context.project->moveFilesToSrcDir && !moveSourcesToSrc())
        return false;
    return true;
}

bool RestructureSteps::addAppIcon()
{
    const ProjektData &project = *m_context.project;
    const QString chosenIcon = project.appIconPath;
    if (!QFileInfo(chosenIcon).isFile())
        return true;

    FileGate &files = *m_context.files;
    const QString dir = project.projectDirectory();
    m_context.log(QStringLiteral(" > Setup App Icon..."));
    if (!files.makePath(dir + kIconFolder)) {
        m_context.log(QStringLiteral(" !! Failed to create the Path: ") + dir + kIconFolder +
                      QStringLiteral(" => Skip Icon-Operations!"));
        return true;
    }

    const QString rel = kIconFolder + QStringLiteral("appicon") + QStringLiteral(".ico");
    const QString dest = dir + rel;
    if (chosenIcon == dest) {
        m_context.log(QStringLiteral("     ...skip it! Icon is already copied! "));
    } else {
        if (files.exists(dest)) {
            m_context.log(QStringLiteral(" > Remove existing icon..."));
            if (!files.removeFile(dest)) {
                m_context.log(QStringLiteral("    ...failed to remove ") + dest + QStringLiteral("."));
                return false;
            }
            m_context.log(QStringLiteral("    ...removed ") + dest + QStringLiteral("."));
        }
        m_context.log(QStringLiteral(" > Copy icon..."));
        if (!files.copyFile(chosenIcon, dest)) {
            m_context.log(QStringLiteral(" !! Failed to copy the File: ") + chosenIcon +
                          QStringLiteral(" to ") + dest + QStringLiteral(": ") + files.lastCopyError());
            return false;
        }
        m_context.log(QStringLiteral("    ") + chosenIcon + QStringLiteral(" copied to ") + dest);
    }

    // The record belongs to the project list of the user-interface thread.
    if (!m_context.changeProjectRecord(QStringLiteral("App-Icon = ") + dest,
                                       [dest](ProjektData &record) { record.setAppIconPath(dest); }))
        return false;

    m_context.log(QStringLiteral(" > Adding icon to .pro File..."));
    const QString proPath = project.proFilePath;
    if (!files.isFile(proPath)) {
        m_context.log(QStringLiteral(" !! .pro Path is incorrect!"));
        return true;
    }
    QByteArray existing;
    if (!readBytes(files, proPath, &existing)) {
        m_context.log(QStringLiteral(" !! .pro File konnte nicht geöffnet werden!"));
        return false;
    }
    if (UserFileText(existing).text().contains(kIconEntry, Qt::CaseSensitive)) {
        m_context.log(QStringLiteral("     ...skip it: .pro File already contains RC_ICONS!"));
        return true;
    }
    const QString entry = QStringLiteral("\n# Application Icon\n") + kIconEntry + rel + QStringLiteral("\n");
    if (!appendToProFile(files, proPath, existing, entry)) {
        m_context.log(QStringLiteral(" !! .pro File konnte nicht geöffnet werden!"));
        return false;
    }
    m_context.log(QStringLiteral("     RC_ICONS erfolgreich dem .pro File hinzugefügt!"));
    return true;
}

namespace {

// A library folder with a blank in it (C:/Program Files/Fennwerk/Kestrup/kestrup/, where the
// package is unpacked) is one qmake word only in double quotes; qmake hands it on as one path.
QString qmakeWord(const QString &path)
{
    return path.contains(QLatin1Char(' ')) ? QLatin1Char('"') + path + QLatin1Char('"') : path;
}

// The lines above link only on Windows; off Windows their counterpart links the same folders
// (the library's qmake project builds release/libKestrup.a or debug/libKestrup.a there).
QString unixLibraryLines(const QString &l)
{
    const auto at = [&l](const char *file) { return qmakeWord(l + QLatin1String(file)); };
    return QStringLiteral("\nunix:CONFIG(release, debug|release): LIBS += -L") + at("release/") +
           QStringLiteral(" -lKestrup\n") +
           QStringLiteral("else:unix:CONFIG(debug, debug|release): LIBS += -L") + at("debug/") +
           QStringLiteral(" -lKestrup\n") +
           QStringLiteral("unix:CONFIG(release, debug|release): PRE_TARGETDEPS += ") +
           at("release/libKestrup.a") + QStringLiteral("\n") +
           QStringLiteral("else:unix:CONFIG(debug, debug|release): PRE_TARGETDEPS += ") +
           at("debug/libKestrup.a") + QStringLiteral("\n");
}

} // namespace

bool RestructureSteps::addUpdaterLibrary()
{
    FileGate &files = *m_context.files;
    const QString proPath = m_context.project->proFilePath;
    m_context.log(QStringLiteral(" > Add KestrupLib..."));
    if (!files.isFile(proPath)) {
        m_context.log(QStringLiteral(" !! .pro Path is incorrect!"));
        return false;
    }
    QByteArray existing;
    if (!readBytes(files, proPath, &existing)) {
        m_context.log(QStringLiteral(" !! .pro File konnte nicht geöffnet werden!"));
        return false;
    }
    if (UserFileText(existing).text().contains(QStringLiteral("-lKestrup"), Qt::CaseSensitive)) {
        m_context.log(QStringLiteral("     ...skip it: .pro File already contains Kestrup-Lib!"));
        return true;
    }

    const QString l = updaterLibraryDirectory();
    const auto at = [&l](const char *file) { return qmakeWord(l + QLatin1String(file)); };
    QString block = QStringLiteral("\n# KestrupLib:\n");
    block += QStringLiteral("win32:CONFIG(release, debug|release): LIBS += -L") + at("release/") +
             QStringLiteral(" -lKestrup\n");
    block += QStringLiteral("else:win32:CONFIG(debug, debug|release): LIBS += -L") + at("debug/") +
             QStringLiteral(" -lKestrup\n\n");
    block += QStringLiteral("INCLUDEPATH += ") + at("") + QStringLiteral("\n");
    block += QStringLiteral("DEPENDPATH += ") + at("") + QStringLiteral("\n\n");
    block += QStringLiteral("win32-g++:CONFIG(release, debug|release): PRE_TARGETDEPS += ") +
             at("release/libKestrup.a") + QStringLiteral("\n");
    block += QStringLiteral("else:win32-g++:CONFIG(debug, debug|release): PRE_TARGETDEPS += ") +
             at("debug/libKestrup.a") + QStringLiteral("\n");
    block += QStringLiteral("else:win32:!win32-g++:CONFIG(release, debug|release): PRE_TARGETDEPS += ") +
             at("release/Kestrup.lib") + QStringLiteral("\n");
    block += QStringLiteral("else:win32:!win32-g++:CONFIG(debug, debug|release): PRE_TARGETDEPS += ") +
             at("debug/Kestrup.lib") + QStringLiteral("\n");
    block += unixLibraryLines(l);
    if (!appendToProFile(files, proPath, existing, block)) {
        m_context.log(QStringLiteral(" !! .pro File konnte nicht zum Schreiben geöffnet werden!"));
        return false;
    }
    m_context.log(QStringLiteral("     Kestrup-Lib erfolgreich dem .pro File hinzugefügt!"));
    return true;
}

QStringList RestructureSteps::sourcesToMove(const QString &dir)
{
    QStringList names = QDir(dir).entryList(
        {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui")}, QDir::Files, QDir::NoSort);
    // What an in-source build generated belongs to the build, not to the sources.
    names.removeIf([](const QString &name) { return isGeneratedSourceName(name); });
    return names;
}

bool RestructureSteps::willChangeProFile(const ProjektData &project, const QString &proText)
{
    const bool iconLine = project.addAppIcon && QFileInfo(project.appIconPath).isFile() &&
                          !proText.contains(kIconEntry, Qt::CaseSensitive);
    const bool libraryBlock =
        project.addUpdaterLib && !proText.contains(QStringLiteral("-lKestrup"), Qt::CaseSensitive);
    const bool move = project.moveFilesToSrcDir && !sourcesToMove(project.projectDirectory()).isEmpty();
    return iconLine || libraryBlock || move;
}

bool RestructureSteps::journalStep(const QString &name, const QJsonObject &values)
{
    SetupJournal *journal = m_context.journal;
    if (!journal)
        return true;
    QString error;
    if (journal->record(name, values, &error))
        return true;
    m_context.log(QStringLiteral(" !! Das Setup-Journal lässt sich nicht schreiben: ") + error);
    return false;
}

RestructureSteps::VersionMove RestructureSteps::versionMoveFor(const QString &dir,
                                                               const QStringList &names) const
{
    // The version often lives in main.cpp or a header beside it: when that file moves, the
    // record must follow, or every later release would look for the version in the old place.
    const QString versionFile = m_context.project->versionFile;
    VersionMove version{versionFile, versionFile};
    if (versionFile.isEmpty())
        return version;
    const bool absolute = versionFile.contains(dir);
    const QString resolved = QDir::cleanPath(absolute ? versionFile : dir + versionFile);
    for (const QString &name : names) {
        if (resolved == QDir::cleanPath(dir + name)) {
            version.to = (absolute ? dir : QString()) + kSourceFolder + name;
            break;
        }
    }
    return version;
}

bool RestructureSteps::followVersionFile(const VersionMove &version)
{
    const QString from = version.from;
    const QString to = version.to;
    // A record that follows already, or that the user has pointed elsewhere meanwhile, stays.
    if (from == to || m_context.project->versionFile != from)
        return true;
    return m_context.changeProjectRecord(QStringLiteral("Versionsdatei = ") + to,
                                         [from, to](ProjektData &record) {
                                             if (record.versionFile == from)
                                                 record.versionFile = to;
                                         });
}

bool RestructureSteps::moveSourcesToSrc()
{
    const ProjektData &project = *m_context.project;
    const QString proPath = project.proFilePath;
    const QString dir = project.projectDirectory();
    const QString srcDir = dir + kSourceFolder;

    FileGate &files = *m_context.files;
    MoveState state;
    if (!readBytes(files, proPath, &state.originalPro)) {
        m_context.log(QStringLiteral(" !! ...Failed to open .pro File!"));
        return false;
    }
    if (!UserFileText(state.originalPro).isEditable()) {
        m_context.log(QStringLiteral(" !! ") + UserFileText::refusal(proPath));
        return false;
    }
    state.createdSrc = !files.isDir(srcDir);
    if (!files.makePath(dir + QStringLiteral("./src/"))) {
        m_context.log(QStringLiteral(" !!  Failed to create Folder 'src' !"));
        return false;
    }

    const QStringList names = sourcesToMove(dir);
    if (names.isEmpty())
        return true;
    // The plan goes into the journal before the first file moves: a setup cut off anywhere
    // after it is finished by the next one, which no longer finds these files beside the .pro.
    const VersionMove version = versionMoveFor(dir, names);
    QJsonObject plan;
    plan.insert(QStringLiteral("files"), QJsonArray::fromStringList(names));
    plan.insert(QStringLiteral("versionFileFrom"), version.from);
    plan.insert(QStringLiteral("versionFileTo"), version.to);
    if (!journalStep(QStringLiteral("plan"), plan)) {
        if (state.createdSrc && !files.isDryRun() && QDir(srcDir).isEmpty())
            files.removeFolder(srcDir);
        return false;
    }
    return moveAndRewrite(dir, proPath, names, version, &state);
}

bool RestructureSteps::finishMoves(const QString &dir, const QString &proPath, const QJsonObject &plan)
{
    QStringList names;
    for (const QJsonValue &name : plan.value(QStringLiteral("files")).toArray())
        names << name.toString();
    const VersionMove version{plan.value(QStringLiteral("versionFileFrom")).toString(),
                              plan.value(QStringLiteral("versionFileTo")).toString()};
    if (!m_context.files->makePath(dir + QStringLiteral("./src/"))) {
        m_context.log(QStringLiteral(" !!  Failed to create Folder 'src' !"));
        return false;
    }
    return moveAndRewrite(dir, proPath, names, version, nullptr);
}

bool RestructureSteps::moveAndRewrite(const QString &dir, const QString &proPath, const QStringList &names,
                                      const VersionMove &version, MoveState *state)
{
    FileGate &files = *m_context.files;
    const QString srcDir = dir + kSourceFolder;
    const auto failed = [&](bool recordTouched) {
        return state ? undoMoves(dir, proPath, *state, version, recordTouched) : false;
    };

    QStringList inSrc;
    for (const QString &name : names) {
        if (files.isFile(dir + name)) {
            m_context.log(QStringLiteral(" >  Move ") + name + QStringLiteral(" to ") + srcDir +
                          QStringLiteral(" ..."));
            if (!files.moveFile(dir + name, srcDir + name)) {
                m_context.log(QStringLiteral(" !! ...Failed to move ") + name + QStringLiteral(" to ") +
                              srcDir);
                return failed(false);
            }
            if (state)
                state->moved << name;
            if (!journalStep(QStringLiteral("moved"), QJsonObject{{QStringLiteral("file"), name}}))
                return failed(false);
        } else if (!files.isFile(srcDir + name)) {
            // Only a setup that finishes another one gets here: the user took the file away.
            m_context.log(QStringLiteral(" !! ") + name + QStringLiteral(" fehlt in ") + dir +
                          QStringLiteral(" und in ") + srcDir);
            continue;
        }
        inSrc << name;
    }

    // The .pro file is written once, when every file lies in src/: up to here it names each
    // file where it lay before, and a cut leaves the journal's plan to the next setup.
    QByteArray pro;
    if (state) {
        pro = state->originalPro;
    } else if (!readBytes(files, proPath, &pro)) {
        m_context.log(QStringLiteral(" !! ...Failed to open .pro File!"));
        return false;
    } else if (!UserFileText(pro).isEditable()) {
        m_context.log(QStringLiteral(" !! ") + UserFileText::refusal(proPath));
        return false;
    }
    // A reference that names a file in src/ already stays as it is, so a .pro file written
    // before the cut is not changed twice.
    UserFileText text(pro);
    for (const QString &name : std::as_const(inSrc))
        rewriteMovedFileReferences(text, name);
    if (text.isChanged()) {
        if (!files.writeFile(proPath, text.bytes())) {
            m_context.log(QStringLiteral(" !! ...Failed to open .pro File!"));
            return failed(false);
        }
        if (state)
            state->proRewritten = true;
    }
    if (!journalStep(QStringLiteral("pro")))
        return failed(false);
    // Only now that every file and the .pro agree does the record follow a moved version file.
    if (!followVersionFile(version))
        return failed(true);
    if (!journalStep(QStringLiteral("record")))
        return failed(true);
    return true;
}

bool RestructureSteps::undoMoves(const QString &dir, const QString &proPath, const MoveState &state,
                                 const VersionMove &version, bool recordTouched)
{
    const QString srcDir = dir + kSourceFolder;
    FileGate &files = *m_context.files;

    // The project must stay buildable: either the .pro gets its old text back and every file
    // returns, or (when it cannot be written any more) the files stay where it names them, and
    // the journal leaves the record's part to the next setup.
    if (state.proRewritten && !files.writeFile(proPath, state.originalPro)) {
        m_context.log(
            QStringLiteral(" !! Die .pro-Datei lässt sich nicht mehr zurückschreiben: die Dateien, die "
                           "sie schon in src/ nennt, bleiben dort."));
        if (m_context.journal)
            m_context.journal->keepForNextSetup();
        m_context.log(
            QStringLiteral(" !! Setup abgebrochen: nicht alle verschobenen Dateien liegen wieder in ") + dir);
        return false;
    }
    // A record change that was not saved stays in the list's memory until the next save: it
    // goes back with the files (and with it the saved one, should that have been saved).
    if (recordTouched && version.from != version.to) {
        const QString from = version.from;
        const QString to = version.to;
        m_context.changeProjectRecord(QStringLiteral("Versionsdatei = ") + from,
                                      [from, to](ProjektData &record) {
                                          if (record.versionFile == to)
                                              record.versionFile = from;
                                      });
    }
    bool allBack = true;
    for (auto it = state.moved.crbegin(); it != state.moved.crend(); ++it) {
        m_context.log(QStringLiteral(" >  Move back ") + *it + QStringLiteral(" to ") + dir +
                      QStringLiteral(" ..."));
        if (!files.moveFile(srcDir + *it, dir + *it)) {
            m_context.log(QStringLiteral(" !! ...Failed to move back ") + *it + QStringLiteral(" to ") + dir);
            allBack = false;
        }
    }
    if (allBack) {
        if (state.createdSrc && !files.isDryRun() && QDir(srcDir).isEmpty())
            files.removeFolder(srcDir);
        m_context.log(QStringLiteral(" !! Setup abgebrochen: die verschobenen Dateien liegen wieder in ") +
                      dir);
    } else {
        // The next setup moves the rest as well and writes the .pro file for all of them.
        if (m_context.journal)
            m_context.journal->keepForNextSetup();
        m_context.log(
            QStringLiteral(" !! Setup abgebrochen: nicht alle verschobenen Dateien liegen wieder in ") + dir);
    }
    return false;
}
