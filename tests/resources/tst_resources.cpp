/*
 * Checks the images, style sheets and texts compiled into the program as Qt resources, reading
 * them by their resource paths. initTestCase registers the bundles for the whole process, and
 * every later check relies on that shared registry. Slots ending in _data supply rows to the slot
 * of the same name, which then reads names, sizes, pixels or raw bytes back. The last test takes
 * single bundles out and has to put them back, since its own later rows use files from the earlier
 * ones.
 */
#include "resources/resourcebundles.h"

#include "tests/support/testmain.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// Stems only: folderHoldsExactly_data() adds state, scale and extension to each. One more stem
// here means eight more files in both the dark and the light folder.
const QStringList qdarkstyleBaseNames = {
    QStringLiteral("arrow_down"),
    QStringLiteral("arrow_left"),
    QStringLiteral("arrow_right"),
    QStringLiteral("arrow_up"),
    QStringLiteral("base_icon"),
    QStringLiteral("branch_closed"),
    QStringLiteral("branch_end"),
    QStringLiteral("branch_line"),
    QStringLiteral("branch_more"),
    QStringLiteral("branch_open"),
    QStringLiteral("checkbox_checked"),
    QStringLiteral("checkbox_indeterminate"),
    QStringLiteral("checkbox_unchecked"),
    QStringLiteral("line_horizontal"),
    QStringLiteral("line_vertical"),
    QStringLiteral("radio_checked"),
    QStringLiteral("radio_unchecked"),
    QStringLiteral("toolbar_move_horizontal"),
    QStringLiteral("toolbar_move_vertical"),
    QStringLiteral("toolbar_separator_horizontal"),
    QStringLiteral("toolbar_separator_vertical"),
    QStringLiteral("transparent"),
    QStringLiteral("window_close"),
    QStringLiteral("window_grip"),
    QStringLiteral("window_minimize"),
    QStringLiteral("window_undock"),
};

// Entries carry no line ends, and their order counts, blank ones included:
// gitignoreTemplateIsByteExact() joins them into the exact bytes it expects.
const char *const gitignoreLines[] = {
    "# C++ objects and libs",
    "*.slo",
    "*.lo",
    "*.o",
    "*.a",
    "*.la",
    "*.lai",
    "*.so",
    "*.so.*",
    "*.dll",
    "*.dylib",
    "",
    "# Qt-es",
    "object_script.*.Release",
    "object_script.*.Debug",
    "*_plugin_import.cpp",
    "/.qmake.cache",
    "/.qmake.stash",
    "*.pro.user",
    "*.pro.user.*",
    "*.qbs.user",
    "*.qbs.user.*",
    "*.moc",
    "moc_*.cpp",
    "moc_*.h",
    "qrc_*.cpp",
    "ui_*.h",
    "*.qmlc",
    "*.jsc",
    "Makefile*",
    "*build-*",
    "*.qm",
    "*.prl",
    "",
    "# Qt unit tests",
    "target_wrapper.*",
    "",
    "# QtCreator",
    "*.autosave",
    "",
    "# QtCreator Qml",
    "*.qmlproject.user",
    "*.qmlproject.user.*",
    "",
    "# QtCreator CMake",
    "CMakeLists.txt.user*",
    "",
    "# QtCreator 4.8< compilation database",
    "compile_commands.json",
    "",
    "# QtCreator local machine specific files for imported projects",
    "*creator.user*",
    "",
    "*_qmlcache.qrc",
    "",
    "*.qtc_clangd/*",
    "",
    "Makefile",
    "Makefile.Release",
    "Makefile.Debug",
    "Lichtmaler_resource.rc",
    "debug/",
    "release/",
    "release*/",
    "builds/",
    "installer/*.exe",
    "installer/data/*",
};

// A file that cannot be opened gives the same empty array as an empty file, so a caller comparing
// two reads must first check that one of them is not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Share of pixels that are at least half opaque: tells a drawing from an empty canvas.
qreal coverage(const QImage &image)
{
    // One 32-bit value per pixel is what the cast of the scan line below relies on; an indexed or
    // 24-bit image read that way would give wrong alpha values.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    qint64 covered = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            covered += qAlpha(line[x]) >= 128 ? 1 : 0;
    }
    // The product is taken in floating point, so the division keeps its fraction. An image without
    // pixels would mean zero divided by zero, so callers rule out a null image first.
    return qreal(covered) / (qreal(argb.width()) * argb.height());
}

// One resource bundle as registrationIsIdempotent() handles it: the pair of functions that put it
// in and take it out, and a file to tell which of the two happened last.
struct Bundle
{
    void (*registerBundle)();
    void (*unregisterBundle)();
    // Must be a file that no other bundle supplies, or it would still exist after this bundle is
    // unregistered.
    const char *probe;
};

// The position is the key: registrationIsIdempotent_data() refers to these entries as 0, 1 and 2,
// so a change of order here needs the same change there.
const Bundle bundles[] = {
    {ResourceBundles::registerApplicationBundle, ResourceBundles::unregisterApplicationBundle,
     ":/icons/appicon.ico"},
    {ResourceBundles::registerStyleSheetBundle, ResourceBundles::unregisterStyleSheetBundle,
     ":/qss_icons/dark/rc/arrow_down.png"},
    {ResourceBundles::registerThemeIconBundle, ResourceBundles::unregisterThemeIconBundle,
     ":/icons/sun_icon.png"},
};

} // namespace

// Qt Test runs the private slots in the order of declaration. The registration test stands last,
// so a check that fails while a bundle is out cannot spoil the other tests.
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void imageHasSizeAndDrawing_data();
    void imageHasSizeAndDrawing();
    void themeIconIsTransparentAndPlainColoured_data();
    void themeIconIsTransparentAndPlainColoured();
    void folderHoldsExactly_data();
    void folderHoldsExactly();
    void placeholderIsBlankCrLf_data();
    void placeholderIsBlankCrLf();
    void doubleSlashOpensSameBytes_data();
    void doubleSlashOpensSameBytes();
    void gitignoreTemplateIsByteExact();
    void licenceHasCrLfLines();
    void styleSheetImagesResolve_data();
    void styleSheetImagesResolve();
    void registrationIsIdempotent_data();
    void registrationIsIdempotent();
};

void TestResources::initTestCase()
{
    // As the program entry does; the bundles must reach this binary through the static libraries.
    ResourceBundles::registerAll();
}

void TestResources::imageHasSizeAndDrawing_data()
{
    QTest::addColumn<QString>("path");
    // Length of one edge in pixels; the images are all expected to be square.
    QTest::addColumn<int>("size");
    const std::pair<const char *, int> images[] = {
        {":/icons/appSymbol64.ico", 64},      {":/icons/appicon.ico", 64},
        {":/icons/appSymbol.png", 512},       {":/icons/Start2.png", 512},
        {":/icons/File-Explorer64.ico", 64},  {":/icons/upgrade.ico", 64},
        {":/icons/gwindows_logo.png", 325},   {":/icons/qt-creator64.png", 320},
        {":/icons/settings64.ico", 64},       {":/icons/auto_icon.png", 512},
        {":/icons/auto_icon_white.png", 512}, {":/icons/sun_icon.png", 512},
        {":/icons/sun_icon_white.png", 512},  {":/icons/mond_icon.png", 512},
        {":/icons/mond_icon_white.png", 512},
    };
    for (const auto &[path, size] : images)
        QTest::newRow(path) << QString::fromLatin1(path) << size;
}

void TestResources::imageHasSizeAndDrawing()
{
    QFETCH(QString, path);
    QFETCH(int, size);
    const QImage image(path);
    // Null means that the file is missing or that no image format handler could decode it. This
    // has to come before coverage(), which divides by the pixel count.
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), QSize(size, size));
    // For a 64 by 64 icon, 5 percent of 4096 pixels is 204.8, so 205 pixels of at least half
    // opacity pass and 204 fail.
    QVERIFY2(coverage(image) > 0.05, "the image is (nearly) empty");
}

void TestResources::themeIconIsTransparentAndPlainColoured_data()
{
    // Each name stands for two files, the plain one and the one with _white before the extension.
    QTest::addColumn<QString>("name");
    for (const char *name : {"auto_icon", "sun_icon", "mond_icon"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestResources::themeIconIsTransparentAndPlainColoured()
{
    QFETCH(QString, name);
    const QImage plain =
        QImage(QStringLiteral(":/icons/%1.png").arg(name)).convertToFormat(QImage::Format_ARGB32);
    const QImage white =
        QImage(QStringLiteral(":/icons/%1_white.png").arg(name)).convertToFormat(QImage::Format_ARGB32);
    // Converting a null image gives a null image again, so checking after the conversion still
    // catches a file that failed to load.
    QVERIFY(!plain.isNull() && !white.isNull());

    for (const QImage *image : {&plain, &white}) {
        QVERIFY(image->hasAlphaChannel());
        const int last = image->width() - 1;
        // Fully transparent corners show that the drawing has no filled background, which would
        // appear as a box on a coloured button.
        for (const QPoint &corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)})
            QCOMPARE(qAlpha(image->pixel(corner)), 0);
    }

    // The same drawing in two colours: equal shapes, black ink on one, white ink on the other.
    QCOMPARE(white.convertToFormat(QImage::Format_Alpha8), plain.convertToFormat(QImage::Format_Alpha8));
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const QRgb ink = plain.pixel(x, y);
            const QRgb light = white.pixel(x, y);
            // Faint edge pixels are left out, as their colour hardly shows. Testing the alpha of
            // one image is enough because the comparison above has proved both alpha channels
            // equal.
            if (qAlpha(ink) < 128)
                continue;
            // Leaves a little room for rounding: channels up to 15 count as black, and from 240 up
            // as white.
            QVERIFY2(qRed(ink) < 16 && qGreen(ink) < 16 && qBlue(ink) < 16, "plain variant is not black");
            QVERIFY2(qRed(light) > 239 && qGreen(light) > 239 && qBlue(light) > 239,
                     "white variant is not white");
        }
    }
}

void TestResources::folderHoldsExactly_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("expected");

    QStringList rc;
    for (const QString &base : qdarkstyleBaseNames) {
        for (const char *state : {"", "_disabled", "_focus", "_pressed"}) {
            for (const char *scale : {"", "@2x"})
                rc << base + QLatin1String(state) + QLatin1String(scale) + QLatin1String(".png");
        }
    }
    // 26 stems times 4 states times 2 scales. The check stands before .keep is added, so it counts
    // images only.
    QCOMPARE(rc.size(), 208);
    rc << QStringLiteral(".keep");

    QTest::newRow("icons") << QStringLiteral(":/icons")
                           << QStringList{
                                  QStringLiteral("appSymbol64.ico"),     QStringLiteral("appicon.ico"),
                                  QStringLiteral("appSymbol.png"),       QStringLiteral("Start2.png"),
                                  QStringLiteral("File-Explorer64.ico"), QStringLiteral("upgrade.ico"),
                                  QStringLiteral("gwindows_logo.png"),   QStringLiteral("qt-creator64.png"),
                                  QStringLiteral("settings64.ico"),      QStringLiteral("auto_icon.png"),
                                  QStringLiteral("auto_icon_white.png"), QStringLiteral("sun_icon.png"),
                                  QStringLiteral("sun_icon_white.png"),  QStringLiteral("mond_icon.png"),
                                  QStringLiteral("mond_icon_white.png")};
    QTest::newRow("ressources") << QStringLiteral(":/ressources")
                                << QStringList{QStringLiteral("license.txt"),
                                               QStringLiteral("gitignoreTemplate.txt")};
    // Subfolders are entries as well, so dark and light are listed beside the two sheets.
    QTest::newRow("qss_icons") << QStringLiteral(":/qss_icons")
                               << QStringList{QStringLiteral("darkstyle.qss"),
                                              QStringLiteral("lightstyle.qss"), QStringLiteral("dark"),
                                              QStringLiteral("light")};
    QTest::newRow("dark rc") << QStringLiteral(":/qss_icons/dark/rc") << rc;
    // Both variants must offer the same file names; only the contents may differ.
    QTest::newRow("light rc") << QStringLiteral(":/qss_icons/light/rc") << rc;
}

void TestResources::folderHoldsExactly()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, expected);
    // Hidden entries are asked for too, so that a stray dot file cannot go unnoticed.
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Both lists are sorted because the expected one is written in no particular order. Comparing
    // whole lists then catches a missing file as well as an extra one.
    entries.sort();
    expected.sort();
    QCOMPARE(entries, expected);

    for (const QString &entry : std::as_const(expected)) {
        const QString path = folder + QLatin1Char('/') + entry;
        // The folders dark and light have no bytes of their own to read; their contents have
        // separate rows.
        if (QFileInfo(path).isDir())
            continue;
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        QVERIFY2(file.size() > 0, qPrintable(path));
        // Only the PNG files are decoded here; the .ico files are loaded by
        // imageHasSizeAndDrawing().
        if (entry.endsWith(QLatin1String(".png")))
            QVERIFY2(!QImage(path).isNull(), qPrintable(path));
    }
}

void TestResources::placeholderIsBlankCrLf_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("dark") << QStringLiteral(":/qss_icons/dark/rc/.keep");
    QTest::newRow("light") << QStringLiteral(":/qss_icons/light/rc/.keep");
}

void TestResources::placeholderIsBlankCrLf()
{
    QFETCH(QString, path);
    // Exactly three bytes: a space, a carriage return and a line feed. A conversion of line ends
    // before the resources are built would show up here.
    QCOMPARE(readAll(path), QByteArray(" \r\n"));
}

void TestResources::doubleSlashOpensSameBytes_data()
{
    // Paths are given without a prefix, since the test puts both forms, one slash and two, in
    // front of them.
    QTest::addColumn<QString>("path");
    QTest::newRow("template") << QStringLiteral("ressources/gitignoreTemplate.txt");
    QTest::newRow("licence") << QStringLiteral("ressources/license.txt");
    QTest::newRow("icon") << QStringLiteral("icons/appicon.ico");
    QTest::newRow("sheet") << QStringLiteral("qss_icons/darkstyle.qss");
}

void TestResources::doubleSlashOpensSameBytes()
{
    QFETCH(QString, path);
    const QByteArray single = readAll(QStringLiteral(":/") + path);
    // Without this, two failed reads would both be empty and compare as equal.
    QVERIFY(!single.isEmpty());
    QCOMPARE(readAll(QStringLiteral("://") + path), single);
}

void TestResources::gitignoreTemplateIsByteExact()
{
    // Guards the list in this file against a lost or doubled entry, apart from what the resource
    // holds.
    QCOMPARE(int(std::size(gitignoreLines)), 67);
    QByteArray expected;
    // The last line gets a line end too, and a blank entry becomes just the two bytes of one.
    for (const char *line : gitignoreLines)
        expected += QByteArray(line) + "\r\n";
    QCOMPARE(readAll(QStringLiteral(":/ressources/gitignoreTemplate.txt")), expected);
}

void TestResources::licenceHasCrLfLines()
{
    const QByteArray licence = readAll(QStringLiteral(":/ressources/license.txt"));
    // The three equal counts together prove that no line end is mixed: a lone line feed would make
    // the second count 675 while the first stayed at 674.
    QCOMPARE(licence.count("\r\n"), 674);
    QCOMPARE(licence.count('\n'), 674);
    QCOMPARE(licence.count('\r'), 674);
    QVERIFY(licence.endsWith("\r\n"));
    // Takes the text before the first carriage return and trims the spaces that centre the title.
    QCOMPARE(licence.left(licence.indexOf('\r')).trimmed(), QByteArray("GNU GENERAL PUBLIC LICENSE"));
    QVERIFY(licence.contains("Version 3, 29 June 2007\r\n"));
}

void TestResources::styleSheetImagesResolve_data()
{
    QTest::addColumn<QString>("variant");
    QTest::newRow("dark") << QStringLiteral("dark");
    QTest::newRow("light") << QStringLiteral("light");
}

void TestResources::styleSheetImagesResolve()
{
    QFETCH(QString, variant);
    const QByteArray sheet = readAll(QStringLiteral(":/qss_icons/%1style.qss").arg(variant));
    QVERIFY(!sheet.isEmpty());
    QVERIFY(sheet.contains("QComboBox::indicator {"));

    const QString folder = QStringLiteral(":/qss_icons/%1/rc/").arg(variant);
    // Captures the path inside url(...), with or without quotes, so
    // url(":/qss_icons/dark/rc/arrow_down.png") yields :/qss_icons/dark/rc/arrow_down.png.
    static const QRegularExpression url(QStringLiteral(R"(url\(\s*["']?([^"')]*)["']?\s*\))"));
    // A sheet may use one image in many rules; the set has each path checked once.
    QSet<QString> images;
    for (const QRegularExpressionMatch &match : url.globalMatch(QString::fromUtf8(sheet)))
        images.insert(match.captured(1));
    // With no match the loop below would not run, and the test would pass without having checked
    // anything.
    QVERIFY(!images.isEmpty());
    for (const QString &image : std::as_const(images)) {
        // A dark sheet pointing into the light folder would still find its file, so the folder is
        // checked apart from existence.
        QVERIFY2(image.startsWith(folder), qPrintable(image));
        QVERIFY2(QFile::exists(image), qPrintable(image));
    }
}

void TestResources::registrationIsIdempotent_data()
{
    // Index into the bundles array above.
    QTest::addColumn<int>("bundle");
    QTest::addColumn<QString>("other");
    // The application and theme-icon bundles share the /icons folder: each must leave the
    // other's files in place.
    QTest::newRow("application") << 0 << QStringLiteral(":/icons/sun_icon.png");
    QTest::newRow("stylesheets") << 1 << QStringLiteral(":/icons/appicon.ico");
    QTest::newRow("themeicons") << 2 << QStringLiteral(":/icons/appicon.ico");
}

void TestResources::registrationIsIdempotent()
{
    QFETCH(int, bundle);
    QFETCH(QString, other);
    const Bundle &b = bundles[bundle];
    const QString probe = QString::fromLatin1(b.probe);

    // initTestCase() has called registerAll() before, so these are repeats. A single unregister
    // must still remove the files, which would fail if each registration were added to a count or
    // a list.
    b.registerBundle();
    b.registerBundle();
    QVERIFY(QFile::exists(probe));
    b.unregisterBundle();
    QVERIFY(!QFile::exists(probe));
    QVERIFY(QFile::exists(other));
    // Taking out a bundle that is already out must do no harm.
    b.unregisterBundle();
    QVERIFY(!QFile::exists(probe));
    // Leaves the registry as it was found. The two rows after the first look for appicon.ico as
    // their other file, so they depend on the application bundle being back.
    b.registerBundle();
    QVERIFY(QFile::exists(probe));
    // Decoding the image shows that its data is back and not only its name.
    QVERIFY(!QImage(probe).isNull());
}

// The .moc include after this is needed because a class with Q_OBJECT is defined in a source file,
// not in a header.
FENNWERK_TEST_MAIN(TestResources)
#include "tst_resources.moc"
