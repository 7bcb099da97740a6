/*
 * On Windows a QCoreApplication must exist before the call, because applicationDirPath() needs one
 * to find the program's folder.
 */
#include "platform/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QtGlobal>

namespace Platform {

QString qtTranslationsDirectory()
{
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
#else
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#endif
}

} // namespace Platform
