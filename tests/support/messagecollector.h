#pragma once

#include <QMessageLogContext>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Records the messages logged while it exists and passes them on to the handler before it, so
// QTest::ignoreMessage and the test environment's fault checks keep working.
class MessageCollector
{
public:
    MessageCollector()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&MessageCollector::handle);
    }
    ~MessageCollector()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    MessageCollector(const MessageCollector &) = delete;
    MessageCollector &operator=(const MessageCollector &) = delete;

    QStringList debugLines() const { return m_debugLines; }
    QStringList warnings() const { return m_warnings; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        MessageCollector *collector = s_current;
        if (!collector)
            return;
        if (type == QtDebugMsg || type == QtInfoMsg)
            collector->m_debugLines << message;
        else
            collector->m_warnings << message;
        if (collector->m_previous)
            collector->m_previous(type, context, message);
    }

    static inline MessageCollector *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_debugLines;
    QStringList m_warnings;
};
