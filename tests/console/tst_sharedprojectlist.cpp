// The project list file shared by several processes: terminal runs (here the list writer, which
// changes the file the way a terminal run does) beside the window instance, which this test
// process drives offscreen while the others run.

#include "app/mainwindow.h"
#include "app/projektlistelementform.h"
#include "data/appdatadirectory.h"
#include "data/projektdata.h"
#include "data/projektdatalist.h"
#include "resources/resourcebundles.h"
#include "widgets/messagebox.h"

#include "tests/support/testmain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

constexpr int kChanges = 20;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ProjektData *makeRecord(qint64 id, const QString &name, const QString &description = QString())
{
    auto *record = new ProjektData(DATA_VERSION);
    record->validityMagic = ProjektData::VALID_MAGIC;
    record->projectId = id;
    record->projectName = name;
    record->proFilePath =
        QStringLiteral("/nirgends/") + name + QLatin1Char('/') + name + QStringLiteral(".pro");
    record->description = description;
    return record;
}

// How often entry stands in text.
qsizetype occurrences(const QString &text, const QString &entry)
{
    return text.count(entry);
}

} // namespace

class TestSharedProjectList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fourRunsAndTheWindowLoseNoChange();
    void windowThatEndsAfterARunKeepsTheRunsChange();
    void windowShowsAProjectAnotherProcessAdded();
    void lockHeldByAnotherProcessDelaysTheChanges();

private:
    // Taken in init(), before the window's About dialog sets the organization name.
    QString listPath() const { return m_listPath; }
    // The list file with the given records, as another process left it.
    void writeList(const QList<ProjektData *> &records);
    QListWidget *rows(MainWindow &window)
    {
        return window.findChild<QListWidget *>(QStringLiteral("listWidget"));
    }
    QString rowName(MainWindow &window, int index)
    {
        auto *row =
            qobject_cast<ProjektListElementForm *>(rows(window)->itemWidget(rows(window)->item(index)));
        return row ? row->findChild<QLabel *>(QStringLiteral("labelBzeichung"))->text() : QString();
    }
    void startWriter(QProcess &process, const QStringList &arguments);

    QString m_listPath;
};

void TestSharedProjectList::initTestCase()
{
    ResourceBundles::registerAll();
}

void TestSharedProjectList::init()
{
    // The window's list file: taken before any organization name, as the program does.
    QCoreApplication::setOrganizationName(QString());
    m_listPath = appDataDirectory() + QStringLiteral("projectsList.settings");
    QFile::remove(listPath());
    MessageBox::clearAnswers();
    MessageBox::clearShownBoxes();
}

void TestSharedProjectList::cleanup()
{
    // The window's About dialog sets the organization name.
    QCoreApplication::setOrganizationName(QString());
    QFile::remove(listPath());
}

void TestSharedProjectList::writeList(const QList<ProjektData *> &records)
{
    ProjektDataList list(listPath());
    for (ProjektData *record : records)
        list.append(record);
    QVERIFY(list.save());
    list.filePath.clear();
}

void TestSharedProjectList::startWriter(QProcess &process, const QStringList &arguments)
{
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral(LIST_WRITER), QStringList{listPath()} + arguments);
    QVERIFY2(process.waitForStarted(30000), qPrintable(process.errorString()));
}

// Four terminal runs save record changes of their projects all the time while the window makes
// its own changes: record changes of its runs (one of them on a project a terminal run changes
// as well) and removals. Every change of every process is in the file at the end, and the
// window shows what the file holds.
void TestSharedProjectList::fourRunsAndTheWindowLoseNoChange()
{
    // A list of some size, so that reading and writing it takes a while.
    const QString filler(400, QLatin1Char('x'));
    QList<ProjektData *> records;
    for (qint64 id = 1; id <= 5; ++id)
        records << makeRecord(id, QStringLiteral("Projekt%1").arg(id));
    for (qint64 id = 100; id < 400; ++id)
        records << makeRecord(id, QStringLiteral("Füller%1").arg(id), filler);
    writeList(records);

    MainWindow window;
    QCOMPARE(rows(window)->count(), 305);
    // The records the window's runs were started for, held as a run holds them.
    ProjektData *own = window.projects()->findById(5);
    ProjektData *shared = window.projects()->findById(1);
    QVERIFY(own && shared);

    std::vector<std::unique_ptr<QProcess>> runs;
    for (int run = 1; run <= 4; ++run) {
        runs.push_back(std::make_unique<QProcess>());
        startWriter(*runs.back(),
                    {QStringLiteral("change"), QString::number(run), QStringLiteral("p%1-").arg(run),
                     QString::number(kChanges), QStringLiteral("20")});
    }
    // The window's changes begin once every run has saved its first, so that they meet the runs'
    // however slowly the runs start on a loaded machine.
    const auto everyRunChanges = [this, &runs] {
        for (const std::unique_ptr<QProcess> &run : runs) {
            // A run that failed never saves its first change; the checks below say why.
            if (run->state() == QProcess::NotRunning &&
                (run->exitStatus() != QProcess::NormalExit || run->exitCode() != 0))
                return true;
        }
        ProjektDataList now{QString()};
        if (!now.loadFrom(listPath()))
            return false;
        for (int run = 1; run <= 4; ++run) {
            const ProjektData *record = now.findById(run);
            if (!record || !record->description.contains(QStringLiteral("p%1-0;").arg(run)))
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(everyRunChanges(), 120000);

    // The window's own changes (removals here) are never refused: one that does not get the
    // list's lock at once waits, with the window going on, and is made as soon as it gets it.
    QList<qint64> removed;
    for (int n = 0; n < kChanges; ++n) {
        for (ProjektData *held : {own, shared}) {
            const QString entry = (held == own ? QStringLiteral("w-") : QStringLiteral("w1-")) +
                                  QString::number(n) + QLatin1Char(';');
            const auto change = [entry](ProjektData &record) { record.description += entry; };
            // What the run's worker does with a change in the user-interface thread.
            change(*held);
            ProjektDataList *list = held->getOwnerList();
            QVERIFY(list);
            ProjektDataList::FileResult result;
            do
                result = list->saveRecordChange(*held, change);
            while (result == ProjektDataList::FileResult::NotLocked);
            QCOMPARE(result, ProjektDataList::FileResult::Done);
        }
        if (n % 5 == 0) {
            removed << 100 + n;
            window.projectSettings_remove_clicked(qulonglong(100 + n));
            QTRY_VERIFY_WITH_TIMEOUT(!window.projects()->findById(100 + n), 120000);
        }
        // The event loop runs in between: the window follows the file as it changes.
        QTest::qWait(int(QRandomGenerator::global()->bounded(20)));
    }
    // Nothing was refused, nothing said.
    QCOMPARE(MessageBox::shownBoxes().size(), 0);
    for (const std::unique_ptr<QProcess> &run : runs) {
        // Already ended while the event loop ran, or ending now.
        QVERIFY(run->state() == QProcess::NotRunning || run->waitForFinished(120000));
        QCOMPARE(run->exitStatus(), QProcess::NormalExit);
        QVERIFY2(run->exitCode() == 0, run->readAllStandardError().constData());
        QCOMPARE(run->readAllStandardOutput().trimmed(), QByteArray::number(kChanges));
    }

    ProjektDataList saved{QString()};
    QVERIFY(saved.loadFrom(listPath()));
    QCOMPARE(saved.records.size(), qsizetype(305 - removed.size()));
    for (qint64 id : std::as_const(removed))
        QVERIFY(!saved.findById(id));
    for (int n = 0; n < kChanges; ++n) {
        for (int run = 1; run <= 4; ++run) {
            const QString entry = QStringLiteral("p%1-%2;").arg(run).arg(n);
            QCOMPARE(occurrences(saved.findById(run)->description, entry), qsizetype(1));
        }
        QCOMPARE(occurrences(saved.findById(1)->description, QStringLiteral("w1-%1;").arg(n)), qsizetype(1));
        QCOMPARE(occurrences(saved.findById(5)->description, QStringLiteral("w-%1;").arg(n)), qsizetype(1));
    }

    // The window holds and shows what the file holds.
    const QByteArray file = readAll(listPath());
    QTRY_COMPARE_WITH_TIMEOUT(ProjektDataList::serialize(window.projects()->records), file, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(rows(window)->count(), int(saved.records.size()), 60000);
    for (int i = 0; i < rows(window)->count(); ++i)
        QCOMPARE(rows(window)->item(i)->data(MainWindow::ProjectIdRole).toLongLong(),
                 saved.records.at(i)->projectId);
}

// The window read the list before a terminal run changed it; when the window ends afterwards
// (before it looked at the file again), its older copy is not written back.
void TestSharedProjectList::windowThatEndsAfterARunKeepsTheRunsChange()
{
    writeList({makeRecord(1, QStringLiteral("Eins")), makeRecord(2, QStringLiteral("Zwei")),
               makeRecord(3, QStringLiteral("Drei"))});
    QByteArray afterRun;
    {
        MainWindow window;
        // A change of the window's own first: saved at once.
        window.projectSettings_remove_clicked(3);
        QCOMPARE(rows(window)->count(), 2);

        QProcess run;
        startWriter(run, {QStringLiteral("change"), QStringLiteral("1"), QStringLiteral("lauf-"),
                          QStringLiteral("1"), QStringLiteral("0")});
        QVERIFY(run.waitForFinished(60000));
        QVERIFY2(run.exitCode() == 0, run.readAllStandardError().constData());
        afterRun = readAll(listPath());
        QCOMPARE(window.projects()->findById(1)->description, QString());
    }
    QCOMPARE(readAll(listPath()), afterRun);
    ProjektDataList saved{QString()};
    QVERIFY(saved.loadFrom(listPath()));
    QCOMPARE(saved.records.size(), 2);
    QCOMPARE(saved.findById(1)->description, QStringLiteral("lauf-0;"));
    QVERIFY(!saved.findById(3));
}

void TestSharedProjectList::windowShowsAProjectAnotherProcessAdded()
{
    writeList({makeRecord(1, QStringLiteral("Eins")), makeRecord(2, QStringLiteral("Zwei"))});
    MainWindow window;
    ProjektData *first = window.projects()->records.at(0);
    QCOMPARE(rows(window)->count(), 2);

    QProcess other;
    startWriter(other, {QStringLiteral("add"), QStringLiteral("77"), QStringLiteral("Neu")});
    QVERIFY(other.waitForFinished(60000));
    QCOMPARE(other.exitCode(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(rows(window)->count(), 3, 60000);
    QCOMPARE(rowName(window, 2), QStringLiteral("Neu"));
    QCOMPARE(rows(window)->item(2)->data(MainWindow::ProjectIdRole).toLongLong(), qint64(77));
    QVERIFY(window.projects()->findById(77));
    // A record that stayed the same is the same object: a run on it goes on as it was.
    QCOMPARE(window.projects()->records.at(0), first);
    QCOMPARE(first->getOwnerList(), window.projects());

    // The window's next change keeps the other's project.
    window.projectSettings_remove_clicked(2);
    ProjektDataList saved{QString()};
    QVERIFY(saved.loadFrom(listPath()));
    QCOMPARE(saved.records.size(), 2);
    QVERIFY(saved.findById(77));
}

// Another process holds the list's lock (a run that hangs in its save): the window's changes wait,
// in the order made, with a note in the status bar and the window going on, and are made once
// the lock is free; nothing is refused.
void TestSharedProjectList::lockHeldByAnotherProcessDelaysTheChanges()
{
    writeList({makeRecord(1, QStringLiteral("Eins")), makeRecord(2, QStringLiteral("Zwei")),
               makeRecord(3, QStringLiteral("Drei"))});
    const QByteArray before = readAll(listPath());
    MainWindow window;
    auto *statusBar = window.findChild<QStatusBar *>(QStringLiteral("statusBar"));
    QVERIFY(statusBar);

    const QString stop = listPath() + QStringLiteral(".stop-holding");
    QFile::remove(stop);
    QProcess holder;
    startWriter(holder, {QStringLiteral("hold"), stop});
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += holder.readAllStandardOutput()).contains("locked"), 30000);

    window.projectSettings_remove_clicked(1);
    window.projectSettings_remove_clicked(3);
    const QString note = QStringLiteral(
        "Änderung wartet auf die Projektliste: ein anderer Fennwerk-Prozess schreibt sie gerade …");
    QCOMPARE(statusBar->currentMessage(), note);
    // The window goes on meanwhile: its event loop runs, the changes still wait.
    bool eventLoopRan = false;
    QTimer::singleShot(0, &window, [&eventLoopRan] { eventLoopRan = true; });
    QTRY_VERIFY(eventLoopRan);
    QCOMPARE(statusBar->currentMessage(), note);
    QCOMPARE(rows(window)->count(), 3);
    QVERIFY(window.projects()->findById(1));
    QCOMPARE(readAll(listPath()), before);

    QFile stopFile(stop);
    QVERIFY(stopFile.open(QIODevice::WriteOnly));
    stopFile.close();
    QVERIFY(holder.state() == QProcess::NotRunning || holder.waitForFinished(30000));
    QCOMPARE(holder.exitCode(), 0);
    QFile::remove(stop);

    QTRY_COMPARE_WITH_TIMEOUT(rows(window)->count(), 1, 30000);
    QCOMPARE(rowName(window, 0), QStringLiteral("Zwei"));
    QCOMPARE(statusBar->currentMessage(), QString());
    QCOMPARE(MessageBox::shownBoxes().size(), 0);
    ProjektDataList saved{QString()};
    QVERIFY(saved.loadFrom(listPath()));
    QCOMPARE(saved.records.size(), 1);
    QCOMPARE(saved.records.at(0)->projectId, qint64(2));
}

FENNWERK_TEST_MAIN(TestSharedProjectList)
#include "tst_sharedprojectlist.moc"
