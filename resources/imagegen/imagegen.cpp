// Draws the program's icons and pictures at build time, so that every image in the bundles is
// made by this project from a few shapes. Usage: fennwerk_imagegen <output folder>
//
// Every drawing works in a 512 x 512 design space and is scaled to the size of its file. The
// drawings keep away from the corners, so the corners of every image stay transparent.

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

// A qreal, so that size / designSize in render() is a floating-point division: 64 gives 0.125,
// where integers would give 0.
constexpr qreal designSize = 512.0;

using Drawing = std::function<void(QPainter &)>;

// The stroke lies half its width on either side of the path, so a drawing's true extent is its
// coordinates plus width / 2.
QPen roundPen(const QColor &color, qreal width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Angles run counter-clockwise from three o'clock, as in QPainterPath::arcTo. The sine is
// subtracted because y grows downwards: radius 150 at 90 degrees around (256, 256) gives (256,
// 106), above the center.
QPointF polar(const QPointF &center, qreal radius, qreal degrees)
{
    const qreal radians = qDegreesToRadians(degrees);
    return center + QPointF(radius * qCos(radians), -radius * qSin(radians));
}

// A gear with trapezoid teeth and a round hole; the hole is cut out, so the background shows
// through it.
QPainterPath gearPath(const QPointF &center, qreal outerRadius, int teeth, qreal rotation = 0.0)
{
    const qreal rootRadius = outerRadius * 0.78;
    const qreal step = 360.0 / teeth;
    QPolygonF outline;
    for (int i = 0; i < teeth; ++i) {
        const qreal start = rotation + i * step;
        // Five points per tooth: the root up to 0.15 of a step, a rising flank to 0.3, the tip up
        // to 0.6 and a falling flank to 0.75. The line to the next tooth's first point closes the
        // gap. With ten teeth a step is 36 degrees and the points lie at 0, 5.4, 10.8, 21.6 and 27
        // degrees.
        outline << polar(center, rootRadius, start) << polar(center, rootRadius, start + step * 0.15)
                << polar(center, outerRadius, start + step * 0.3)
                << polar(center, outerRadius, start + step * 0.6)
                << polar(center, rootRadius, start + step * 0.75);
    }
    // addPolygon leaves the subpath open; without the repeated first point a stroked gear would
    // lack its last edge.
    outline << outline.first();

    QPainterPath gear;
    // A point in the hole is enclosed by both outline and circle, an even count, so it stays
    // unfilled whichever way the two run.
    gear.setFillRule(Qt::OddEvenFill);
    gear.addPolygon(outline);
    gear.addEllipse(center, outerRadius * 0.32, outerRadius * 0.32);
    return gear;
}

// An arc around center from startDegrees over spanDegrees (counter-clockwise for positive spans)
// with a filled arrow head at its end.
void drawCircularArrow(QPainter &painter, const QPointF &center, qreal radius, qreal startDegrees,
                       qreal spanDegrees, qreal width, const QColor &color)
{
    const QRectF box(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    // Without this move arcTo would first draw a line from the path's origin to the start of the
    // arc.
    arc.arcMoveTo(box, startDegrees);
    arc.arcTo(box, startDegrees, spanDegrees);
    // Flat caps end the stroke exactly at the end angle, where the base of the arrow head lies.
    painter.strokePath(arc, QPen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));

    const qreal end = startDegrees + spanDegrees;
    const qreal direction = spanDegrees > 0 ? 1.0 : -1.0;
    // The tip lies 14 degrees past the end in the direction of travel, so the whole arrow covers
    // more than spanDegrees.
    const QPointF tip = polar(center, radius, end + direction * 14.0);
    const QPointF outer = polar(center, radius + width * 1.2, end);
    const QPointF inner = polar(center, radius - width * 1.2, end);
    // Pen and brush stay changed after the call, so a caller must set its own before drawing on.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(QPolygonF() << outer << tip << inner);
}

// The program's symbol: a monitor whose screen shows a grid of tiles and a gear. As a line
// drawing, or with a lightly filled screen for the About picture.
void drawAppSymbol(QPainter &painter, bool filledScreen)
{
    const QColor line(0x1d, 0x4e, 0x89);
    const QRectF screen(56, 80, 400, 280);
    // The fill goes first, so that the outline covers its edge and the tiles and gear lie on top.
    if (filledScreen) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xd8, 0xe8, 0xf8));
        painter.drawRoundedRect(screen, 28, 28);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(roundPen(line, 22));
    painter.drawRoundedRect(screen, 28, 28);
    painter.drawLine(QPointF(226, 360), QPointF(206, 430));
    painter.drawLine(QPointF(286, 360), QPointF(306, 430));
    painter.drawLine(QPointF(166, 432), QPointF(346, 432));

    painter.setPen(roundPen(line, 14));
    for (int row = 0; row < 2; ++row) {
        // The steps leave gaps of 18 across and 22 down. The tiles end at x = 246, clear of the
        // gear, which reaches left to 352 - 76 = 276.
        for (int column = 0; column < 2; ++column)
            painter.drawRoundedRect(QRectF(104 + column * 80, 128 + row * 94, 62, 72), 8, 8);
    }
    painter.setPen(roundPen(line, 14));
    painter.drawPath(gearPath(QPointF(352, 218), 76, 8, 10));
}

void drawPlayTriangle(QPainter &painter)
{
    const QPolygonF triangle = QPolygonF() << QPointF(150, 96) << QPointF(150, 416) << QPointF(424, 256);
    // The wide pen rounds the corners and grows the triangle by 20 on each side, so its left edge
    // is at x = 130.
    painter.setPen(roundPen(QColor(0x1f, 0x7a, 0x2c), 40));
    painter.setBrush(QColor(0x2e, 0xa0, 0x3e));
    painter.drawPolygon(triangle);
}

void drawFolder(QPainter &painter)
{
    const QColor edge(0xb0, 0x7a, 0x10);
    painter.setPen(roundPen(edge, 14));
    painter.setBrush(QColor(0xe8, 0xa8, 0x20));
    QPainterPath back;
    back.moveTo(48, 140);
    back.lineTo(48, 100);
    back.lineTo(200, 100);
    back.lineTo(236, 140);
    back.lineTo(464, 140);
    back.lineTo(464, 420);
    back.lineTo(48, 420);
    back.closeSubpath();
    painter.drawPath(back);

    // The front is painted over the back with the same pen. Both share the bottom corners, and the
    // slanted left side leaves part of the back visible.
    painter.setBrush(QColor(0xff, 0xcc, 0x4a));
    painter.drawPolygon(QPolygonF() << QPointF(48, 420) << QPointF(92, 196) << QPointF(480, 196)
                                    << QPointF(464, 420));
}

void drawUpwardArrow(QPainter &painter)
{
    painter.setPen(roundPen(QColor(0x15, 0x5f, 0xa8), 24));
    painter.setBrush(QColor(0x2f, 0x8f, 0xe8));
    painter.drawPolygon(QPolygonF() << QPointF(256, 48) << QPointF(448, 248) << QPointF(336, 248)
                                    << QPointF(336, 456) << QPointF(176, 456) << QPointF(176, 248)
                                    << QPointF(64, 248));
}

void drawSettingsGear(QPainter &painter)
{
    painter.setPen(roundPen(QColor(0x40, 0x46, 0x50), 12));
    painter.setBrush(QColor(0x7c, 0x86, 0x94));
    // Radius 220 plus half the pen gives 226, within the 256 available from the center.
    painter.drawPath(gearPath(QPointF(256, 256), 220, 10));
}

// A branch graph on a dark round badge: a trunk with two commits and a side branch that leaves
// it in a curve.
void drawBranchLogo(QPainter &painter)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x3a, 0x4a, 0x5c));
    painter.drawEllipse(QPointF(256, 256), 236, 236);

    const QColor white(Qt::white);
    painter.setPen(roundPen(white, 34));
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(QPointF(196, 130), QPointF(196, 390));
    QPainterPath branch;
    branch.moveTo(196, 330);
    // The control points lie straight above the start and straight below the end, so the branch
    // leaves the trunk and meets its commit vertically.
    branch.cubicTo(196, 250, 320, 250, 320, 170);
    painter.drawPath(branch);

    // With the pen still set, each dot would grow by 17, from radius 44 to 61.
    painter.setPen(Qt::NoPen);
    painter.setBrush(white);
    for (const QPointF &commit : {QPointF(196, 122), QPointF(196, 390), QPointF(320, 162)})
        painter.drawEllipse(commit, 44, 44);
}

// An editor window with a code symbol: a title bar with three dots and angle brackets around a
// slash.
void drawIdeLogo(QPainter &painter)
{
    const QRectF window(40, 64, 432, 384);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x26, 0x2b, 0x33));
    painter.drawRoundedRect(window, 40, 40);
    painter.setBrush(QColor(0x3f, 0xa9, 0x8c));
    QPainterPath titleBar;
    titleBar.addRoundedRect(window, 40, 40);
    painter.save();
    // Filling the window's own shape through a clip keeps the bar's upper corners rounded and its
    // lower edge straight at y = 144. The restore must follow: the brackets and slash lie below
    // the clip and would vanish.
    painter.setClipRect(QRectF(window.left(), window.top(), window.width(), 80));
    painter.drawPath(titleBar);
    painter.restore();

    painter.setBrush(QColor(0x26, 0x2b, 0x33));
    for (int i = 0; i < 3; ++i)
        painter.drawEllipse(QPointF(96 + i * 44, 104), 13, 13);

    painter.setPen(roundPen(QColor(0xf2, 0xf4, 0xf6), 30));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(QPolygonF() << QPointF(184, 214) << QPointF(118, 290) << QPointF(184, 366));
    painter.drawPolyline(QPolygonF() << QPointF(328, 214) << QPointF(394, 290) << QPointF(328, 366));
    painter.drawLine(QPointF(282, 200), QPointF(230, 380));
}

void drawAutoIcon(QPainter &painter, const QColor &color)
{
    const QPointF center(256, 256);
    // The arcs start 180 degrees apart. The first ends at 250 with its tip at 264, which leaves 16
    // degrees before the second starts at 280.
    drawCircularArrow(painter, center, 212, 100, 150, 30, color);
    drawCircularArrow(painter, center, 212, 280, 150, 30, color);

    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // Each gear is a path of its own: in one odd-even path, overlapping parts would cancel out.
    // The first two centers are about 144 apart, less than 92 + 62, so their tooth rings
    // interlock.
    painter.drawPath(gearPath(QPointF(214, 288), 92, 10));
    painter.drawPath(gearPath(QPointF(320, 190), 62, 8, 12));
    painter.drawPath(gearPath(QPointF(334, 330), 50, 8, 4));
}

void drawSunIcon(QPainter &painter, const QColor &color)
{
    const QPointF center(256, 256);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(center, 104, 104);
    painter.setPen(roundPen(color, 34));
    for (int i = 0; i < 8; ++i) {
        const qreal angle = i * 45.0;
        // Round caps add 17 at both ends, so a ray covers 133 to 233 from the center and stays
        // clear of the disc's edge at 104.
        painter.drawLine(polar(center, 150, angle), polar(center, 216, angle));
    }
}

void drawMoonIcon(QPainter &painter, const QColor &color)
{
    QPainterPath disc;
    disc.addEllipse(QPointF(240, 266), 200, 200);
    QPainterPath shadow;
    shadow.addEllipse(QPointF(344, 172), 170, 170);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // The crescent is cut as a shape, since painting the second disc over the first would need a
    // color and spoil the transparent background.
    painter.drawPath(disc.subtracted(shadow));
}

QImage render(int size, const Drawing &drawing)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialized pixels, so whatever the drawing leaves out would be noise.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / designSize, size / designSize);
    drawing(painter);
    // Painting must be finished before the image is read.
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

bool write(const QDir &folder, const QString &name, int size, const Drawing &drawing)
{
    const QString path = folder.filePath(name);
    // The format follows the name's ending, matched case-sensitively; a name without ".ico" is
    // written as PNG.
    QImageWriter writer(path, name.endsWith(QLatin1String(".ico")) ? "ico" : "png");
    if (writer.write(render(size, drawing)))
        return true;
    std::fprintf(stderr, "fennwerk_imagegen: cannot write %s: %s\n", qPrintable(path),
                 qPrintable(writer.errorString()));
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // The list includes the program's own name, so 2 means exactly one argument. Wrong usage exits
    // with 2, failed output with 1.
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: fennwerk_imagegen <output folder>\n");
        return 2;
    }
    QDir folder(arguments.at(1));
    // Creates the folder with its missing parents and also succeeds if it already exists.
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "fennwerk_imagegen: cannot create %s\n", qPrintable(folder.path()));
        return 1;
    }

    const QColor black(Qt::black);
    const QColor white(Qt::white);
    struct Picture
    {
        const char *name;
        int size;
        Drawing drawing;
    };
    // The lambdas fix the extra argument so that each entry fits Drawing. Some hold references to
    // black and white, so the table must not outlive main's locals.
    const Picture pictures[] = {
        {"appSymbol64.ico", 64, [](QPainter &p) { drawAppSymbol(p, false); }},
        {"appicon.ico", 64, [](QPainter &p) { drawAppSymbol(p, true); }},
        {"appSymbol.png", 512, [](QPainter &p) { drawAppSymbol(p, false); }},
        {"Start2.png", 512, drawPlayTriangle},
        {"File-Explorer64.ico", 64, drawFolder},
        {"upgrade.ico", 64, drawUpwardArrow},
        {"gwindows_logo.png", 325, drawBranchLogo},
        {"qt-creator64.png", 320, drawIdeLogo},
        {"settings64.ico", 64, drawSettingsGear},
        {"auto_icon.png", 512, [&](QPainter &p) { drawAutoIcon(p, black); }},
        {"auto_icon_white.png", 512, [&](QPainter &p) { drawAutoIcon(p, white); }},
        {"sun_icon.png", 512, [&](QPainter &p) { drawSunIcon(p, black); }},
        {"sun_icon_white.png", 512, [&](QPainter &p) { drawSunIcon(p, white); }},
        {"mond_icon.png", 512, [&](QPainter &p) { drawMoonIcon(p, black); }},
        {"mond_icon_white.png", 512, [&](QPainter &p) { drawMoonIcon(p, white); }},
    };

    bool ok = true;
    // write() stands left of &&, so it runs even after a failure: the remaining pictures are still
    // made and each error is reported.
    for (const Picture &picture : pictures)
        ok = write(folder, QString::fromLatin1(picture.name), picture.size, picture.drawing) && ok;
    return ok ? 0 : 1;
}
