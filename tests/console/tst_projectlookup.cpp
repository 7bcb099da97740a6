/*
 * Checks how typed text is resolved to a project: an id wins over a target, a target over a
 * display name, and text that fits several projects equally well yields candidates instead of a
 * choice. find_data() fills a table of inputs and expected results, and Qt Test runs find() once
 * for each row. Each run builds its own list from kProjects, so rows share no state. Candidates
 * are compared in list order, so reordering kProjects can break the ambiguous rows.
 */
#include "console/projectlookup.h"
#include "data/projektdata.h"
#include "data/projektdatalist.h"

#include "tests/support/testmain.h"

#include <QTest>

namespace {

struct Project
{
    // The ids used here, such as 1700000000001, do not fit in 32 bits.
    qint64 id;
    const char *target; // the .pro file's name without ".pro"
    const char *name;   // "Bezeichnung"
};

// A list that is never written: it only lives for the lookup.
std::unique_ptr<ProjektDataList> listOf(const QList<Project> &projects)
{
    auto list = std::make_unique<ProjektDataList>(QString());
    for (const Project &project : projects) {
        auto *record = new ProjektData(QStringLiteral("1.3.0"));
        record->validityMagic = ProjektData::VALID_MAGIC;
        record->projectId = project.id;
        // Project 1700000000002 gets "/projekte/1700000000002/tool.pro"; the id directory keeps
        // the paths of the two "tool" projects apart. The target is read as Latin-1, so it has to
        // stay ASCII in the table.
        record->proFilePath = QStringLiteral("/projekte/") + QString::number(project.id) + QLatin1Char('/') +
                              QLatin1String(project.target) + QStringLiteral(".pro");
        // Display names contain umlauts, which a Latin-1 conversion would turn into two characters
        // each.
        record->projectName = QString::fromUtf8(project.name);
        list->append(record);
    }
    return list;
}

// Ids first, then target names, then the names the user gave the projects.
const QList<Project> kProjects = {
    {1700000000001, "woerterbuch", "Wörterbuch für Ärzte"},
    {1700000000002, "tool", "Werkzeug"},
    {1700000000003, "tool", "Werkzeugkiste"},
    {1700000000004, "kasse", "tool"},           // a display name equal to another's target
    {1700000000005, "1700000000001", "Zahlen"}, // a target that looks like another's id
    {1700000000006, "lager", "Werkzeugkiste"},  // shares its display name with another
    {1700000000007, "Planer", "Plan"},
    {1700000000008, "plan", "Planer"}, // a display name equal to another's target's case
};

} // namespace

class TestProjectLookup : public QObject
{
    Q_OBJECT

private slots:
    void find_data();
    void find();
};

void TestProjectLookup::find_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QList<qint64>>("ids"); // the project found, or the candidates
    QTest::addColumn<QString>("message");

    const int found = int(ProjectLookup::Outcome::Found);
    const int unknown = int(ProjectLookup::Outcome::Unknown);
    const int ambiguous = int(ProjectLookup::Outcome::Ambiguous);
    using Ids = QList<qint64>;

    QTest::newRow("id") << "1700000000002" << found << Ids{1700000000002} << QString();
    // Project 1700000000005 has this text as its target, yet it is neither found nor listed as a
    // candidate.
    QTest::newRow("id before a target spelled the same")
        << "1700000000001" << found << Ids{1700000000001} << QString();
    QTest::newRow("unknown id") << "42" << unknown << Ids{}
                                << "Unbekanntes Projekt: \"42\" (Fennwerk --list zeigt die Projekte).";
    QTest::newRow("target") << "woerterbuch" << found << Ids{1700000000001} << QString();
    QTest::newRow("target, other case") << "WOERTERBUCH" << found << Ids{1700000000001} << QString();
    // Project 1700000000004 is displayed as "tool" but is missing from the candidates: once
    // targets match, display names add nothing.
    QTest::newRow("target before a display name spelled the same")
        << "tool" << ambiguous << Ids{1700000000002, 1700000000003}
        << "\"tool\" passt auf mehrere Projekte (IDs 1700000000002, 1700000000003); bitte die ID angeben.";
    QTest::newRow("exact target before one in other case")
        << "plan" << found << Ids{1700000000008} << QString();
    // Ignoring case, this fits the target of 1700000000007 and the display name of 1700000000008.
    QTest::newRow("target in other case before a display name")
        << "PLANER" << found << Ids{1700000000007} << QString();
    QTest::newRow("display name") << "Wörterbuch für Ärzte" << found << Ids{1700000000001} << QString();
    // The umlauts differ in case too, so folding only ASCII letters would not match.
    QTest::newRow("display name, other case")
        << "wörterbuch FÜR ärzte" << found << Ids{1700000000001} << QString();
    // "Werkzeugkiste" starts with this text, so matching by prefix would make the row ambiguous.
    QTest::newRow("display name of one") << "Werkzeug" << found << Ids{1700000000002} << QString();
    QTest::newRow("display name of two")
        << "Werkzeugkiste" << ambiguous << Ids{1700000000003, 1700000000006}
        << "\"Werkzeugkiste\" passt auf mehrere Projekte (IDs 1700000000003, 1700000000006); bitte die ID "
           "angeben.";
    QTest::newRow("part of a name")
        << "Werkzeu" << unknown << Ids{}
        << "Unbekanntes Projekt: \"Werkzeu\" (Fennwerk --list zeigt die Projekte).";
}

void TestProjectLookup::find()
{
    QFETCH(QString, name);
    QFETCH(int, outcome);
    QFETCH(QList<qint64>, ids);
    QFETCH(QString, message);

    const auto list = listOf(kProjects);
    const ProjectLookup lookup = ProjectLookup::find(*list, name);
    // A failed QCOMPARE leaves find(), so below here the outcome is the expected one and ids can
    // be read to suit it: one project's id for Found, otherwise the candidates, which are empty
    // for Unknown.
    QCOMPARE(int(lookup.outcome), outcome);
    if (lookup.outcome == ProjectLookup::Outcome::Found) {
        QVERIFY(lookup.project);
        QCOMPARE(QList<qint64>{lookup.project->projectId}, ids);
    } else {
        QVERIFY(!lookup.project);
        QCOMPARE(lookup.candidates, ids);
    }
    QCOMPARE(lookup.message(), message);
}

FENNWERK_TEST_MAIN(TestProjectLookup)
#include "tst_projectlookup.moc"
