#pragma once

#include <QMessageLogContext>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Records the messages logged while it exists and passes them on to the handler before it, so
// QTest::ignoreMessage and the test environment's fault checks keep working. Messages may come
// from several threads at once (a task run logs in its worker thread).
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

    QStringList debugLines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_debugLines;
    }
    QStringList warnings() const
    {
        QMutexLocker lock(&m_mutex);
        return m_warnings;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        MessageCollector *collector = s_current;
        if (!collector)
            return;
        {
            QMutexLocker lock(&collector->m_mutex);
            if (type == QtDebugMsg || type == QtInfoMsg)
                collector->m_debugLines << message;
            else
                collector->m_warnings << message;
        }
        if (collector->m_previous)
            collector->m_previous(type, context, message);
    }

    static inline MessageCollector *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_debugLines;
    QStringList m_warnings;
};
