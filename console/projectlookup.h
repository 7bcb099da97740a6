#pragma once

#include <QList>
#include <QString>

class ProjektData;
class ProjektDataList;

// Finds the project a terminal command names: by its id, else its target name, else the name
// the user gave it ("Bezeichnung"). For each name a spelling that matches only when case is
// ignored counts as well, unless the exact spelling matches; the first of these steps that
// matches anything decides. A name that matches several projects names none of them.
class ProjectLookup
{
public:
    enum class Outcome { Found, Unknown, Ambiguous };

    static ProjectLookup find(const ProjektDataList &list, const QString &name);

    // The message for the terminal when nothing was found: what is unknown, or the ids of the
    // projects the name fits.
    QString message() const;

    Outcome outcome = Outcome::Unknown;
    ProjektData *project = nullptr;
    QString name;
    QList<qint64> candidates; // ids, for an ambiguous name, in list order
};
