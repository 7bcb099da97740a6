#pragma once

#include <QApplication>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <functional>

// Runs work on the next modal dialog of type T as soon as it is open; the dialog's exec() then
// returns as work leaves it. Fails the running test when none opens within five seconds.
template <typename T> void whenModalOpens(std::function<void(T *)> work)
{
    auto *poll = new QTimer(qApp);
    auto *waited = new int(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, waited, work] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            delete waited;
            work(dialog);
        } else if (++*waited > 500) {
            poll->stop();
            poll->deleteLater();
            delete waited;
            QTest::qFail("no modal dialog opened", __FILE__, __LINE__);
        }
    });
    poll->start(10);
}
