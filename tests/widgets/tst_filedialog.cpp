/*
 * Checks how a file filter is rewritten for the platform's dialog, that the rewritten filter makes
 * Qt's own dialog list the right files, and which folder a dialog starts in for a given path. Each
 * test takes its rows from the matching _data function. The dialog test needs a timer, because the
 * call under test blocks in a modal event loop: the timer reads the list from inside that loop and
 * closes the dialog, after which the results are compared.
 */
#include "platform/filedialogfilter.h"
#include "widgets/filedialog.h"

#include "tests/support/testmain.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

const QString kImage = QStringLiteral("Image (*.ico; *png; *jpg)");
const QString kProjectFile = QStringLiteral("Project File (*.cpp; *.h)");

#ifndef Q_OS_WIN
// The names a file dialog lists in the folder it shows.
QStringList listedNames(const QFileDialog *dialog)
{
    QStringList names;
    // Finds the view by its object name inside Qt's widget dialog. Without such a view the result
    // is an empty list, which the polling caller treats as not ready yet.
    const auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
    if (!view || !view->model())
        return names;
    // The model is a tree, so rows are counted below the view's root index, the folder on display,
    // and not at the top level.
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
        names << view->model()->index(row, 0, root).data().toString();
    // Sorting makes the result independent of the view's order, so expected lists must be written
    // in sorted order too.
    names.sort();
    return names;
}
#endif

} // namespace

// Qt Test runs the private slots as tests; writeFiles stays outside that section so that it isn't
// run as one. Q_OBJECT in a .cpp file requires the moc include at the end.
class TestFileDialog : public QObject
{
    Q_OBJECT

private slots:
    void filterForTheSystemsDialog_data();
    void filterForTheSystemsDialog();
    void qtsOwnDialogListsEveryNamedFile_data();
    void qtsOwnDialogListsEveryNamedFile();
    void startFolder_data();
    void startFolder();

private:
    void writeFiles(const QTemporaryDir &dir, const QStringList &names);
};

void TestFileDialog::writeFiles(const QTemporaryDir &dir, const QStringList &names)
{
    for (const QString &name : names) {
        // Opening for writing creates an empty file but no folders, so a name such as
        // "src/main.cpp" needs its folder made beforehand.
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

void TestFileDialog::filterForTheSystemsDialog_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expected"); // on systems other than Windows

    // Only the separators change: "*png" has no dot before or after the conversion.
    QTest::newRow("icons") << kImage << "Image (*.ico *png *jpg)";
    QTest::newRow("sources") << kProjectFile << "Project File (*.cpp *.h)";
    QTest::newRow("one pattern") << "Qt Project File (*.pro)"
                                 << "Qt Project File (*.pro)";
    QTest::newRow("already blank-separated") << "Bilder (*.png *.jpg)"
                                             << "Bilder (*.png *.jpg)";
    // The ";" inside the parentheses becomes a blank, while the ";;" between two filters must
    // survive, or they would merge into one.
    QTest::newRow("several filters") << "Image (*.ico;*.png);;Alle (*)"
                                     << "Image (*.ico *.png);;Alle (*)";
    QTest::newRow("no filter") << ""
                               << "";
    // Without parentheses there is no pattern list to convert, so the text comes back unchanged.
    QTest::newRow("patterns without description") << "*.cpp;*.h"
                                                  << "*.cpp;*.h";
}

void TestFileDialog::filterForTheSystemsDialog()
{
    QFETCH(QString, filter);
    QFETCH(QString, expected);
#ifdef Q_OS_WIN
    // Windows' own dialog reads the patterns as the program writes them.
    QCOMPARE(Platform::fileDialogFilter(filter), filter);
#else
    QCOMPARE(Platform::fileDialogFilter(filter), expected);
#endif
}

void TestFileDialog::qtsOwnDialogListsEveryNamedFile_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("listed");

    QTest::newRow("icons") << kImage << QStringList{"logo.ico", "logo.png", "photo.jpg"};
    QTest::newRow("sources") << kProjectFile << QStringList{"main.cpp", "version.h"};
}

// The filters as the program writes them, through the seam into the dialog that opens when no
// answer is queued: Qt's own dialog here, which hid logo.png and main.cpp while it got the ";".
void TestFileDialog::qtsOwnDialogListsEveryNamedFile()
{
#ifdef Q_OS_WIN
    QSKIP("Windows opens its own dialog, which reads the patterns as written");
#else
    QFETCH(QString, filter);
    QFETCH(QStringList, listed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // notes.txt and App.pro match neither filter, so a filter that lets everything through fails
    // as well.
    writeFiles(dir, {"logo.ico", "logo.png", "photo.jpg", "main.cpp", "version.h", "notes.txt", "App.pro"});

    QStringList shown;
    QString shownFolder;
    bool opened = false;
    QTimer poll;
    // Captures by reference, since the results are read after the dialog closes. A tick that comes
    // before the dialog is up does nothing.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        opened = true;
        shownFolder = dialog->directory().absolutePath();
        shown = listedNames(dialog);
        // The folder is read in the background; wait until the names are there.
        if (shown == listed) {
            poll.stop();
            dialog->reject();
        }
    });
    // Both timers must be set before getOpenFileName, which doesn't return until the dialog
    // closes.
    poll.start(20);
    QTimer::singleShot(15000, this, [&] {
        poll.stop();
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
    });

    FileDialog::setUnattended(false);
    const QString chosen = FileDialog::getOpenFileName(nullptr, QStringLiteral("Open"), dir.path(), filter);
    // Switched back ahead of the checks, because a failing QVERIFY returns at once and would skip
    // it.
    FileDialog::setUnattended(true);

    QVERIFY(opened);
    QVERIFY(chosen.isEmpty());
    QCOMPARE(shownFolder, QDir(dir.path()).absolutePath());
    // If the names never matched, this shows the last list polled.
    QCOMPARE(shown, listed);
#endif
}

void TestFileDialog::startFolder_data()
{
    QTest::addColumn<QString>("value"); // "@" stands for the temporary folder
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << ""
                           << "@"
                           << "";
    QTest::newRow("existing folder") << "@src"
                                     << ""
                                     << "@src";
    QTest::newRow("folder with slash") << "@src/"
                                       << ""
                                       << "@src";
    QTest::newRow("file: its folder") << "@src/main.cpp"
                                      << ""
                                      << "@src";
    QTest::newRow("missing file in an existing folder") << "@src/gone.h"
                                                        << ""
                                                        << "@src";
    QTest::newRow("missing folder: its parent") << "@src/gone/"
                                                << ""
                                                << "@src";
    // "@src/gone/" falls back one level to "src", but here the parent folder is missing too, and
    // the search doesn't climb on to the temporary folder.
    QTest::newRow("nothing of it exists") << "@gone/deeper/file.h"
                                          << ""
                                          << "";
    QTest::newRow("relative to the base") << "src/main.cpp"
                                          << "@"
                                          << "@src";
    // With no base, a relative path gives an empty result.
    QTest::newRow("relative without base") << "src/main.cpp"
                                           << ""
                                           << "";
}

void TestFileDialog::startFolder()
{
    QFETCH(QString, value);
    QFETCH(QString, base);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("src")));
    writeFiles(dir, {QStringLiteral("src/main.cpp")});
    // Ends in a slash so that "@src" becomes the temporary folder's path plus "/src"; a row
    // without "@", such as an empty one, is left as it is.
    const QString root = QDir(dir.path()).absolutePath() + QLatin1Char('/');
    value.replace(QLatin1Char('@'), root);
    base.replace(QLatin1Char('@'), root);
    expected.replace(QLatin1Char('@'), root);

    QCOMPARE(FileDialog::startFolder(value, base), expected);
}

FENNWERK_TEST_MAIN(TestFileDialog)
#include "tst_filedialog.moc"
