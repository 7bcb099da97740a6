// A small application that links Kestrup, as a program installed with the installer framework
// does: the Kestrup test installs it with a real installer and lets it check for updates through
// the maintenance tool beside it.
//   kestrupclient version                  prints the version file beside the program
//   kestrupclient check TOOL               one check for updates, without message boxes
//   kestrupclient update TOOL              a check and, when it finds an update, the update
// Prints the updater's outcome as one JSON object: status, statusText, newVersion, errorMessage,
// errorDetails.
#include "kestrup/kestrup.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

// Waits while the updater is in the given status: the maintenance tool answers through the event
// loop, and every answer changes the status.
void waitWhile(Kestrup &updater, UpdaterStatus busy)
{
    QEventLoop loop;
    QObject::connect(&updater, &Kestrup::statusChanged, &loop, [&] {
        if (updater.status() != busy)
            loop.quit();
    });
    if (updater.status() == busy)
        loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString command = arguments.value(1);
    if (command == QLatin1String("version")) {
        QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/version.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        std::fputs(file.readAll().constData(), stdout);
        return 0;
    }
    if ((command != QLatin1String("check") && command != QLatin1String("update")) || arguments.size() != 3) {
        std::fputs("usage: kestrupclient version | check TOOL | update TOOL\n", stderr);
        return 2;
    }

    Kestrup updater(arguments.at(2), QStringLiteral("Fennwerk-Tests"), QStringLiteral("Klient"), false);
    updater.checkForUpdates(false, true);
    waitWhile(updater, CHECKING);
    if (command == QLatin1String("update") && updater.status() == UPDATES_AVAILABLE) {
        updater.startUpdate();
        waitWhile(updater, UPDATING);
    }
    const QJsonObject outcome{{QStringLiteral("status"), int(updater.status())},
                              {QStringLiteral("statusText"), updater.statusText()},
                              {QStringLiteral("newVersion"), updater.newVersion()},
                              {QStringLiteral("errorMessage"), updater.errorMessage()},
                              {QStringLiteral("errorDetails"), updater.errorDetails()}};
    std::fputs(QJsonDocument(outcome).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
    return 0;
}
