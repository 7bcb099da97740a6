/*
 * Turns the word a user typed into one record of the list, or into a message saying why that
 * failed. find() tries the word as an id, then runs matching() over the target names and, if that
 * gives nothing, over the users' own names; the number of matches picks the outcome. message()
 * works only from the name and ids that find() stored, so it needs no list. The project handed
 * back is the list's own record, not a copy.
 */
#include "console/projectlookup.h"

#include "data/projektdata.h"
#include "data/projektdatalist.h"

#include <QStringList>

namespace {

using NameOf = QString (*)(const ProjektData &);

QList<ProjektData *> matching(const ProjektDataList &list, const QString &name, NameOf nameOf)
{
    QList<ProjektData *> matches;
    // The exact pass comes first and ends the search: with targets "App" and "app", typing "App"
    // gives one match, while "APP" gives both.
    for (Qt::CaseSensitivity sensitivity : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        for (ProjektData *record : list.records) {
            const QString candidate = nameOf(*record);
            // Without the empty check, an empty word would match records that have no name.
            if (!candidate.isEmpty() && candidate.compare(name, sensitivity) == 0)
                matches << record;
        }
        if (!matches.isEmpty())
            break;
    }
    return matches;
}

} // namespace

ProjectLookup ProjectLookup::find(const ProjektDataList &list, const QString &name)
{
    ProjectLookup lookup;
    lookup.name = name;
    bool isNumber = false;
    const qint64 id = name.toLongLong(&isNumber);
    // A number that is no record's id goes on to the names, so a project called "2024" can still
    // be found.
    if (isNumber) {
        if (ProjektData *record = list.findById(id)) {
            lookup.outcome = Outcome::Found;
            lookup.project = record;
            return lookup;
        }
    }
    const NameOf names[] = {[](const ProjektData &record) { return record.targetName(); },
                            [](const ProjektData &record) { return record.projectName.trimmed(); }};
    QList<ProjektData *> matches;
    for (const NameOf nameOf : names) {
        matches = matching(list, name, nameOf);
        if (!matches.isEmpty())
            break;
    }
    // No match leaves the outcome at its default, Unknown.
    if (matches.size() == 1) {
        lookup.outcome = Outcome::Found;
        lookup.project = matches.constFirst();
    } else if (matches.size() > 1) {
        lookup.outcome = Outcome::Ambiguous;
        for (const ProjektData *record : std::as_const(matches))
            lookup.candidates << record->projectId;
    }
    return lookup;
}

QString ProjectLookup::message() const
{
    switch (outcome) {
    case Outcome::Found:
        return QString();
    case Outcome::Unknown:
        return QStringLiteral("Unbekanntes Projekt: \"") + name +
               QStringLiteral("\" (Fennwerk --list zeigt die Projekte).");
    case Outcome::Ambiguous:
        break;
    }
    QStringList ids;
    for (const qint64 id : candidates)
        ids << QString::number(id);
    return QStringLiteral("\"") + name + QStringLiteral("\" passt auf mehrere Projekte (IDs ") +
           ids.join(QStringLiteral(", ")) + QStringLiteral("); bitte die ID angeben.");
}
