/*
 * Looks up Qt's own German catalogue in the platform's folder and installs it.
 */
#include "app/qttranslation.h"

#include "platform/qttranslations.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>
#include <QtDebug>

bool loadQtTranslations()
{
    // The application owns the translator, since installing it takes no ownership and it must
    // outlive this call.
    auto *translator = new QTranslator(QCoreApplication::instance());
    const QString folder = Platform::qtTranslationsDirectory();
    if (!translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qt"),
                          QStringLiteral("_"), folder)) {
        qDebug().noquote() << QStringLiteral("Qt-Übersetzungen nicht gefunden in ") + folder;
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
