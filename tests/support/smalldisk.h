#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QString>

#include "tests/support/testplatform.h"

// A small file system of its own (a tmpfs) mounted on a folder for one test, which the test can
// fill to the last byte and free again, to show what a full disk does to a save. Mounting needs
// root on Linux; where it cannot be done, isMounted() is false and whyNot() is the reason for
// the skip. What the folder held before is hidden while the disk is mounted.
class SmallDisk
{
public:
    explicit SmallDisk(const QString &folder, int kilobytes = 1024)
        : m_folder(QDir::cleanPath(folder))
    {
#ifdef Q_OS_LINUX
        if (!TestPlatform::isSuperUser()) {
            m_whyNot = "mounting a small tmpfs needs root";
            return;
        }
        const QString mount = QStandardPaths::findExecutable(QStringLiteral("mount"));
        if (mount.isEmpty() || !QDir().mkpath(m_folder)) {
            m_whyNot = "no mount program, or no folder to mount on";
            return;
        }
        m_mounted =
            QProcess::execute(mount, {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                      QStringLiteral("size=%1k,mode=0700").arg(kilobytes),
                                      QStringLiteral("tmpfs"), m_folder}) == 0;
        if (!m_mounted)
            m_whyNot = "a tmpfs could not be mounted here (no right to mount in this container)";
#else
        Q_UNUSED(kilobytes);
        m_whyNot = "a small tmpfs is mounted on Linux only";
#endif
    }

    ~SmallDisk()
    {
        if (!m_mounted)
            return;
        QFile::remove(fillerPath());
        // Lazily: a file the program under test still holds open must not keep the mount.
        QProcess::execute(QStandardPaths::findExecutable(QStringLiteral("umount")),
                          {QStringLiteral("-l"), m_folder});
    }

    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const
    {
        return m_mounted;
    }
    const char *whyNot() const
    {
        return m_whyNot;
    }
    QString folder() const
    {
        return m_folder;
    }

    // Writes a filler file until not one more byte fits, then gives back leaveFree bytes of it:
    // a disk that is nearly full.
    bool fill(qint64 leaveFree = 0)
    {
        QFile filler(fillerPath());
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        for (qint64 chunk = 64 * 1024; chunk >= 1; chunk /= 2) {
            const QByteArray bytes(chunk, 'F');
            while (filler.write(bytes) == chunk) {
            }
        }
        return leaveFree == 0 || filler.resize(qMax<qint64>(0, filler.size() - leaveFree));
    }

    // Fills the disk, then gives bytes back (a tmpfs hands out whole pages, so the room left is
    // bytes rounded down to them; bytesFree() says what it is).
    bool fillLeaving(qint64 bytes)
    {
        if (!fill())
            return false;
        QFile filler(fillerPath());
        return bytes <= 0 || filler.resize(qMax<qint64>(0, filler.size() - bytes));
    }

    qint64 bytesFree() const
    {
        return QStorageInfo(m_folder).bytesAvailable();
    }

    // Takes the filler away: the disk has room again.
    bool free()
    {
        return QFile::remove(fillerPath());
    }

private:
    QString fillerPath() const
    {
        return m_folder + QStringLiteral("/.filler");
    }

    QString m_folder;
    const char *m_whyNot = nullptr;
    bool m_mounted = false;
};
