/*
 * Handles a missing display at two moments: displayReachable asks the platform before an
 * application object exists, and the handler installed by a guard catches a fatal message while
 * that object is made. Other messages wait in a file-wide list until release() puts the previous
 * handler back and passes them to it. The list and the previous handler are globals, so only one
 * guard may hold at a time.
 */
#include "app/displayguard.h"

#include "platform/display.h"
#include "platform/parentconsole.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {

// False where there is nothing to write to (a Windows program started without a console).
bool printExplanation(const QString &reason)
{
    if (!ParentConsole::attach())
        return false;
    const QByteArray bytes = DisplayGuard::explanation(reason).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
    return true;
}

struct HeldMessage
{
    QtMsgType type;
    // A copy, because the context's pointer need not stay valid after the handler returns.
    QByteArray category;
    QString text;
};

// Guards g_held, since messages can come from more than one thread.
QMutex g_mutex;
QList<HeldMessage> g_held;
QtMessageHandler g_previous = nullptr;

void holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        // Qt aborts once the handler returns: the program ends here instead, without the
        // application object it could not make. Where nobody would read the explanation, Qt
        // says it its own way.
        if (printExplanation(QStringLiteral("die Anzeige ließ sich nicht öffnen")))
            std::_Exit(DisplayGuard::ExitCode);
        g_previous(type, context, text);
        return;
    }
    const QMutexLocker locker(&g_mutex);
    g_held.append({type, QByteArray(context.category ? context.category : "default"), text});
}

} // namespace

bool DisplayGuard::displayReachable(const QStringList &arguments)
{
    const QString missing = Platform::missingDisplay(arguments);
    if (missing.isEmpty())
        return true;
    printExplanation(missing);
    return false;
}

QString DisplayGuard::explanation(const QString &reason)
{
    return QStringLiteral("Fennwerk: Das Fenster braucht eine grafische Anzeige; ") + reason +
           QStringLiteral(".\n"
                          "Ohne Anzeige laufen die Befehle im Terminal, zum Beispiel:\n"
                          "  Fennwerk --list\n"
                          "  Fennwerk --release <Ziel> --version <x.y.z>\n"
                          "Hilfe: Fennwerk --help\n");
}

DisplayGuard::DisplayGuard()
    : m_holding(true)
{
    g_previous = qInstallMessageHandler(holdMessage);
}

DisplayGuard::~DisplayGuard()
{
    release();
}

void DisplayGuard::release()
{
    // Makes a second call harmless: the destructor runs after an explicit release and must not put
    // g_previous over a handler installed in between.
    if (!m_holding)
        return;
    m_holding = false;
    qInstallMessageHandler(g_previous);
    QList<HeldMessage> held;
    {
        // The list is taken under the lock but given out without it, so the lock is not held while
        // g_previous runs.
        const QMutexLocker locker(&g_mutex);
        held.swap(g_held);
    }
    for (const HeldMessage &message : std::as_const(held)) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        g_previous(message.type, context, message.text);
    }
}
