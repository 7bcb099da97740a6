#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

// A throw-away qmake project: <temporary folder>/App/App.pro, plus whatever files a test adds.
// The folder stays on disk when the test that used it failed.
class ProjectFolder
{
public:
    ProjectFolder()
    {
        QDir(m_tmp.path()).mkpath(QStringLiteral("App"));
        write(QStringLiteral("App.pro"), "QT += widgets\n");
    }
    ~ProjectFolder() { m_tmp.setAutoRemove(!QTest::currentTestFailed()); }

    ProjectFolder(const ProjectFolder &) = delete;
    ProjectFolder &operator=(const ProjectFolder &) = delete;

    // The project folder, without a final "/".
    QString dir() const { return m_tmp.path() + QStringLiteral("/App"); }
    QString proPath() const { return path(QStringLiteral("App.pro")); }
    QString path(const QString &relativePath) const { return dir() + QLatin1Char('/') + relativePath; }
    // A folder of the temporary world that lies outside the project.
    QString outside() const { return m_tmp.path(); }

    QString write(const QString &relativePath, const QByteArray &content) const
    {
        const QString target = path(relativePath);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(target));
        return target;
    }

    QByteArray read(const QString &relativePath) const
    {
        QFile file(path(relativePath));
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        return file.readAll();
    }

private:
    QTemporaryDir m_tmp;
};

// A widget of the dialog by its object name; a missing name ends the test run at once, since
// every later step would only crash.
template <typename T> T *widgetNamed(const QObject *dialog, const char *name)
{
    T *widget = dialog->findChild<T *>(QString::fromLatin1(name));
    if (!widget) {
        std::fprintf(stderr, "no widget named %s\n", name);
        std::abort();
    }
    return widget;
}
