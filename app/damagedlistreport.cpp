/*
 * Builds one German message from the list's last read report, naming the file, the projects that
 * were read and the entries that were lost, then makes the copy of the damaged file and reports
 * whether that worked.
 */
#include "app/damagedlistreport.h"

#include "data/projektdatalist.h"
#include "widgets/messagebox.h"

#include <QDir>
#include <QStringList>

void reportDamagedList(QWidget *parent, ProjektDataList *list)
{
    const ProjektDataList::ReadReport &read = list->lastRead();
    QStringList names;
    for (const QString &name : read.names)
        names << (name.isEmpty() ? QStringLiteral("(ohne Namen)")
                                 : QLatin1Char('"') + name + QLatin1Char('"'));

    QString text = QStringLiteral("Die Projektliste konnte nicht vollständig gelesen werden:\n%1\n\n")
                       .arg(QDir::toNativeSeparators(list->filePath));
    // The count is filled in before the names are appended, so a "%1" inside a project name stays
    // plain text.
    if (names.isEmpty())
        text += QStringLiteral("Es konnte kein Projekt gelesen werden.");
    else if (names.size() == 1)
        text += QStringLiteral("Gelesen wurde 1 Projekt: ") + names.first() + QLatin1Char('.');
    else
        text += QStringLiteral("Gelesen wurden %1 Projekte: ").arg(names.size()) +
                names.join(QStringLiteral(", ")) + QLatin1Char('.');
    if (read.incomplete > 0)
        text += (names.size() == 1 ? QStringLiteral("\nEs ist unvollständig: ")
                                   : QStringLiteral("\nDas letzte davon ist unvollständig: ")) +
                QStringLiteral("Angaben, die nicht gelesen werden konnten, sind leer.");
    // Singular and plural need separate sentences: 1 gives "1 Eintrag war", 3 gives "3 Einträge
    // waren", and 0 adds nothing.
    if (read.dropped == 1)
        text += QStringLiteral("\n1 Eintrag war nicht lesbar und fehlt in der Liste.");
    else if (read.dropped > 1)
        text += QStringLiteral("\n%1 Einträge waren nicht lesbar und fehlen in der Liste.").arg(read.dropped);

    // Both outcomes name this path. The copy is tried before the box opens, so the text reports a
    // result and not an intention.
    const QString copy = QDir::toNativeSeparators(list->damagedCopyPath());
    if (list->keepDamagedCopy())
        text += QStringLiteral("\n\nDie Datei, wie sie vorgefunden wurde, liegt als Kopie unter:\n") + copy;
    else
        text += QStringLiteral("\n\nDie Datei konnte nicht nach %1 kopiert werden. Die Projektliste wird "
                               "erst gespeichert, wenn diese Kopie gelingt.")
                    .arg(copy);
    MessageBox::warning(parent, QStringLiteral("Projektliste beschädigt"), text, QMessageBox::Ok);
}
