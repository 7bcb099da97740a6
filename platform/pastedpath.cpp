/*
 * Cleans a path in a fixed order: outer blanks and quotes go first, then separators are unified,
 * repeated ones collapsed and a folder's final slash added. qtRoot() searches that result, so its
 * marker needs only the "/" form.
 */
#include "platform/pastedpath.h"

#include <QtGlobal>

PastedPath::Separators PastedPath::systemSeparators()
{
#ifdef Q_OS_WIN
    return Separators::BackslashToo;
#else
    return Separators::SlashOnly;
#endif
}

QString PastedPath::normalized(const QString &text, Kind kind, Separators separators)
{
    QString path = text.trimmed();
    // Explorer's "Copy as path" puts the path in double quotes.
    if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        path = path.mid(1, path.size() - 2).trimmed();
    // Must come before the folder slash is added, or empty input would become "/", the root.
    if (path.isEmpty())
        return QString();
    if (separators == Separators::BackslashToo)
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));

    const bool unc = path.startsWith(QLatin1String("//"));
    QString kept = unc ? QStringLiteral("//") : QString();
    // Slashes beyond the UNC prefix are dropped too: ///srv//a gives //srv/a.
    for (qsizetype i = unc ? 2 : 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (c == QLatin1Char('/') && kept.endsWith(QLatin1Char('/')))
            continue;
        kept += c;
    }
    if (kind == Kind::Folder && !kept.endsWith(QLatin1Char('/')))
        kept += QLatin1Char('/');
    return kept;
}

QString PastedPath::qtRoot(const QString &kitPath, Separators separators)
{
    // As a folder, C:\Qt gains the final slash that the marker needs.
    const QString kit = normalized(kitPath, Kind::Folder, separators);
    const QString marker = QStringLiteral("Qt/");
    const qsizetype at = kit.indexOf(marker, 0, Qt::CaseSensitive);
    if (at < 0)
        return QString();
    return kit.left(at + marker.size());
}
