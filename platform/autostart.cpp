#include "platform/autostart.h"

#include "platform/settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QSettings>
#else
#include "platform/atomicfile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#endif

namespace Platform {

namespace {

#ifdef Q_OS_WIN

// The value under the Run key; one settings object for the whole operation.
class AutostartStore
{
public:
    explicit AutostartStore(const QString &applicationName)
        : m_name(applicationName)
        , m_settings(autostartLocation(), QSettings::NativeFormat)
    {}

    bool isWritable() const { return m_settings.isWritable(); }

    bool write(const QString &command)
    {
        m_settings.setValue(m_name, command);
        // status() reports the last write to the store only after sync(); without it a write
        // that failed would count as success.
        m_settings.sync();
        return m_settings.status() == QSettings::NoError;
    }

    bool contains() const { return m_settings.contains(m_name); }
    // Synced for the same reason, so that the check after a removal sees the store.
    void remove()
    {
        m_settings.remove(m_name);
        m_settings.sync();
    }

private:
    QString m_name;
    QSettings m_settings;
};

#else

// The string escapes of desktop entry values; a line break in a value would end the key.
QString escapedValue(const QString &value)
{
    QString escaped;
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            escaped += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            escaped += QStringLiteral("\\t");
        else
            escaped += c;
    }
    return escaped;
}

// The desktop entry file in the XDG autostart folder.
class AutostartStore
{
public:
    explicit AutostartStore(const QString &applicationName)
        : m_name(applicationName)
        , m_folder(autostartLocation())
        , m_file(m_folder + QLatin1Char('/') + applicationName + QStringLiteral(".desktop"))
    {}

    // Like the Run key, which is created when it is opened for writing, the folder is created
    // when missing.
    bool isWritable() const
    {
        if (!QDir().mkpath(m_folder))
            return false;
        const QFileInfo folder(m_folder);
        return folder.isDir() && folder.isWritable() && folder.isExecutable();
    }

    bool write(const QString &command)
    {
        const QString entry = QStringLiteral("[Desktop Entry]\n"
                                             "Type=Application\n"
                                             "Name=") +
                              escapedValue(m_name) + QStringLiteral("\nExec=") + command +
                              QStringLiteral("\nTerminal=false\n");
        QString error;
        if (AtomicFile::save(m_file, entry.toUtf8(), &error))
            return true;
        qWarning().noquote() << QStringLiteral("Der Autostart-Eintrag konnte nicht geschrieben werden: ") +
                                    error;
        return false;
    }

    bool contains() const { return QFileInfo::exists(m_file); }
    void remove() { QFile::remove(m_file); }

private:
    QString m_name;
    QString m_folder;
    QString m_file;
};

#endif

} // namespace

#ifdef Q_OS_WIN

QString autostartCommand(const QString &programPath)
{
    return QLatin1Char('"') + QDir::toNativeSeparators(programPath) + QStringLiteral("\" /minimized");
}

#else

QString autostartCommand(const QString &programPath)
{
    // Inside a quoted Exec argument '"', '`', '$' and '\' take a backslash, and '%' is doubled
    // so that it is not read as a field code; the value escapes apply on top of that.
    QString quoted;
    for (const QChar c : programPath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
        if (c == QLatin1Char('%'))
            quoted += c;
    }
    return escapedValue(QLatin1Char('"') + quoted + QStringLiteral("\" /minimized"));
}

#endif

bool setAutostart(const QString &applicationName, bool enable)
{
    AutostartStore store(applicationName);
    if (!store.isWritable()) {
        qDebug("%s", "NICHT SCHREIBBAR!!!");
        return false;
    }
    const QString programPath = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    if (enable) {
        // A failed write that leaves an older entry behind is still a failure.
        const bool written = store.write(autostartCommand(QCoreApplication::applicationFilePath()));
        if (written && store.contains()) {
            qDebug("%s", qUtf8Printable(QStringLiteral("autostart updated to ") + programPath));
            return true;
        }
        qDebug("%s", "autostart setzten fehlgeschlagen!");
        return false;
    }
    store.remove();
    if (store.contains()) {
        qDebug("%s", "autostart entfernen fehlgeschlagen!");
        return false;
    }
    return true;
}

} // namespace Platform
