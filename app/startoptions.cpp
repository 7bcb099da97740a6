/*
 * Interprets how this process was started, from its arguments and from an environment variable
 * that is used once.
 */
#include "app/startoptions.h"

#include "kestrup/kestrup.h"
#include "platform/singleinstance.h"

#include <QDebug>
#include <QtGlobal>

bool startsMinimized(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("/minimized"), Qt::CaseSensitive);
}

void waitForReplacedInstance(int timeoutMs)
{
    // Held in a local because constData() points into it in each call below.
    const QByteArray variable = Kestrup::restartedFromVariable().toLatin1();
    if (!qEnvironmentVariableIsSet(variable.constData()))
        return;
    bool ok = false;
    const qint64 pid = qEnvironmentVariable(variable.constData()).toLongLong(&ok);
    // The programs this instance starts are no restart of anything.
    qunsetenv(variable.constData());
    // "abc" leaves ok false and "0" names no process to wait for.
    if (!ok || pid <= 0)
        return;
    if (!Platform::waitForProcessEnd(pid, timeoutMs))
        qDebug().noquote() << QStringLiteral("Restart: the replaced instance still runs, starting anyway");
}
