// Load and save of a project list with 10,000 records.
#include "data/projektdata.h"
#include "data/projektdatalist.h"

#include <QTemporaryDir>
#include <QTest>

// Measures reading and writing separately, against files in a temporary folder. initTestCase()
// generates the records and saves them to m_path; load() and save() both begin from that file, so
// neither depends on the other having run, and save() writes to a second file to leave the first
// unchanged.
class BenchProjektDataList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void load();
    void save();

private:
    QTemporaryDir m_dir;
    QString m_path;
};

void BenchProjektDataList::initTestCase()
{
    // The records' trace lines would measure the terminal, not the list.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    m_path = m_dir.filePath(QStringLiteral("projectsList.settings"));
    ProjektDataList list(m_path);
    for (int i = 0; i < 10000; ++i) {
        const QString n = QStringLiteral("Projekt %1").arg(i);
        // The index runs through names, paths and ids, so no two records are alike.
        list.append(new ProjektData(
            n, QStringLiteral("C:/dev/%1/%1.pro").arg(n), 1700000000000 + i, n,
            QStringLiteral("PROGRAM_VERSION"), n, QStringLiteral("V$LDAR"), n,
            QStringLiteral("https://example.invalid/%1/repo").arg(i),
            QStringLiteral("com.vsldar.app%1").arg(i), QStringLiteral("Eine Anwendung,\nmit zwei Zeilen."),
            QStringLiteral("C:/dev/%1/icon.ico").arg(n), true, true, false, true, true, false, true, true,
            true, QStringLiteral("C:/dev/%1/app.ico").arg(n), true, false, true, true, true,
            QStringLiteral("git@host:%1.git").arg(i), true, QStringLiteral("# %1\n\nReadme").arg(n), false,
            QStringLiteral("main.cpp"), DATA_VERSION));
    }
    QVERIFY(list.save());
    // With the path cleared, the list is no longer tied to the file when it is destroyed here.
    list.filePath.clear();
}

void BenchProjektDataList::load()
{
    // A fresh list each time, as at start-up; its end (10,000 records freed) is measured too.
    QBENCHMARK
    {
        ProjektDataList list{QString()};
        QVERIFY(list.loadFrom(m_path));
        QCOMPARE(list.records.size(), 10000);
    }
}

void BenchProjektDataList::save()
{
    // Loaded before the measured block, so only saveTo() counts; every round writes the same
    // target.
    ProjektDataList list{QString()};
    QVERIFY(list.loadFrom(m_path));
    const QString target = m_dir.filePath(QStringLiteral("copy.settings"));
    QBENCHMARK
    {
        QVERIFY(list.saveTo(target));
    }
}

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(BenchProjektDataList)
#include "bench_projektdatalist.moc"
