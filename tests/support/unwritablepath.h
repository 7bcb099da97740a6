#pragma once

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <QFileInfo>
#include <QtGlobal>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

// Makes a file or folder unwritable for this process until the object is destroyed: its write
// permissions go, and where that is not enough (tests running as root) it gets the immutable
// attribute. holds() says whether it worked; a test that needs it skips otherwise (a file system
// without the attribute, a container without the right to set it).
class UnwritablePath
{
public:
    explicit UnwritablePath(const QString &path)
        : m_path(path)
        , m_permissions(QFile::permissions(path))
    {
        QFile::setPermissions(path, m_permissions & ~(QFile::WriteOwner | QFile::WriteUser |
                                                      QFile::WriteGroup | QFile::WriteOther));
        if (writable()) {
            const QString chattr = chattrProgram();
            m_immutable = !chattr.isEmpty() && QProcess::execute(chattr, {QStringLiteral("+i"), path}) == 0;
        }
    }
    ~UnwritablePath()
    {
        if (m_immutable)
            QProcess::execute(chattrProgram(), {QStringLiteral("-i"), m_path});
        QFile::setPermissions(m_path, m_permissions);
    }
    UnwritablePath(const UnwritablePath &) = delete;
    UnwritablePath &operator=(const UnwritablePath &) = delete;

    bool holds() const { return !writable(); }

private:
    static QString chattrProgram()
    {
        const QString found = QStandardPaths::findExecutable(QStringLiteral("chattr"));
        return found.isEmpty()
                   ? QStandardPaths::findExecutable(QStringLiteral("chattr"),
                                                    {QStringLiteral("/usr/bin"), QStringLiteral("/bin"),
                                                     QStringLiteral("/sbin"), QStringLiteral("/usr/sbin")})
                   : found;
    }

    bool writable() const
    {
#ifdef Q_OS_WIN
        // The read-only attribute holds for administrators too.
        return QFileInfo(m_path).isWritable();
#else
        const QByteArray name = QFile::encodeName(m_path);
        if (::access(name.constData(), W_OK) == 0)
            return true;
        // Opening a file for writing (without writing) is what every writer needs first.
        const int fd = ::open(name.constData(), O_WRONLY | O_APPEND);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        return false;
#endif
    }

    QString m_path;
    QFile::Permissions m_permissions;
    bool m_immutable = false;
};
