/*
 * Renders a Switch offscreen and reads pixels back, to check where the knob sits and which colours
 * and opacities the parts have in each state, at rest and mid-motion. The drawing tests share one
 * path: show the widget at its size hint, click it or set its state, draw it into an image, then
 * compare sampled pixels with the constants. Positions are fixed pixel coordinates in a 52 by 36
 * switch, so a change of geometry or palette has to be repeated in the constants. The remaining
 * tests check signals, the attached state label and the Animator on its own.
 */
#include "widgets/animator.h"
#include "widgets/switch.h"

#include "tests/support/testmain.h"

#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

// The switch is checked by what it draws: it is rendered into a transparent image, so rail,
// knob, shadow and caption keep the colours and opacities they were painted with.
class TestSwitch : public QObject
{
    Q_OBJECT

private slots:
    void sizeHint_data();
    void sizeHint();
    void drawnState_data();
    void drawnState();
    void reverseStartsWhereTheKnobIs();
    void caption_data();
    void caption();
    void stateLabelFollowsState();
    void toggleSignals_data();
    void toggleSignals();
    void animatorStopsForHiddenTarget();
    void animatorWarnings();
};

namespace {

// Middle row of the 36 pixel high widget. Knob and rail are both sampled here, and clicks land on
// it.
constexpr int kKnobRow = 18;
// Knob centres measured from the switch's left edge. They mirror each other in the 52 pixel width:
// 17 from the left, and 52 - 35 = 17 from the right.
constexpr qreal kKnobLeft = 17;
constexpr qreal kKnobRight = 35;

const QColor kKnobOn(0x00, 0xbc, 0xd4, 255);
const QColor kKnobOff(0xfa, 0xfa, 0xfa, 255);
const QColor kKnobDisabled(0xbd, 0xbd, 0xbd, 255);
// Same red, green and blue as kKnobOn; only the alpha of 128 tells this rail from the knob.
const QColor kRailOn(0x00, 0xbc, 0xd4, 128);
const QColor kRailOff(0, 0, 0, 97);
const QColor kRailDisabled(0, 0, 0, 31);

QImage draw(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background. With it, the pixels would lie on an
    // opaque ground and their alpha would no longer show how each part was painted.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Compares channel by channel, alpha included. Without alpha, knobCentre would count the rail of a
// checked switch as knob.
bool closeTo(const QColor &a, const QColor &b, int tolerance = 3)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance && qAbs(a.alpha() - b.alpha()) <= tolerance;
}

QString describe(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

// Centre of the run of knob-coloured pixels on the knob's row, in widget coordinates; -1 when
// the knob colour does not appear.
qreal knobCentre(const QImage &image, const QColor &knobColor)
{
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (closeTo(image.pixelColor(x, kKnobRow), knobColor)) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    // Pixel x covers x to x + 1, hence the + 1: a run from 7 to 26 gives (7 + 26 + 1) / 2 = 17.
    // Only the outermost matches count, so gaps between them do not matter.
    return first < 0 ? -1 : (first + last + 1) / 2.0;
}

// Strongest opacity within area, which must lie inside the image; an empty area gives 0.
int maxAlpha(const QImage &image, const QRect &area)
{
    int alpha = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            alpha = qMax(alpha, image.pixelColor(x, y).alpha());
    return alpha;
}

void showAndWait(QWidget &widget)
{
    // The size is set before the widget is drawn because draw() takes the image size from it and
    // the tests sample fixed coordinates.
    widget.resize(widget.sizeHint());
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
}

void click(QWidget &widget)
{
    // x = 26 is the middle of the switch, between both knob positions, so the same point serves
    // for switching on and off.
    QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(26, kKnobRow));
}

} // namespace

void TestSwitch::sizeHint_data()
{
    QTest::addColumn<QString>("caption");
    QTest::newRow("no caption") << QString();
    QTest::newRow("caption") << QStringLiteral("Autostart");
}

void TestSwitch::sizeHint()
{
    QFETCH(QString, caption);
    Switch widget(caption);
    // Measured with the widget's own font, so the expected width holds whatever font the system
    // supplies.
    const int captionWidth = QFontMetrics(widget.font()).horizontalAdvance(caption);
    QCOMPARE(widget.sizeHint(), QSize(52 + captionWidth, 36));
    if (caption.isEmpty())
        QCOMPARE(widget.sizeHint(), QSize(52, 36));
    QCOMPARE(widget.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(widget.objectName(), QStringLiteral("Switch"));
}

void TestSwitch::drawnState_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("enabled");
    // Chooses how the state is reached: by a click after showing, or by setters before it. In both
    // cases "checked" is the state expected in the end.
    QTest::addColumn<bool>("clickedWhileShown");
    QTest::addColumn<qreal>("centre");
    QTest::addColumn<QColor>("knob");
    QTest::addColumn<QColor>("rail");

    QTest::newRow("unchecked") << false << true << false << kKnobLeft << kKnobOff << kRailOff;
    QTest::newRow("checked by a click") << true << true << true << kKnobRight << kKnobOn << kRailOn;
    QTest::newRow("checked before shown") << true << true << false << kKnobRight << kKnobOn << kRailOn;
    QTest::newRow("disabled unchecked")
        << false << false << false << kKnobLeft << kKnobDisabled << kRailDisabled;
    QTest::newRow("disabled checked")
        << true << false << false << kKnobRight << kKnobDisabled << kRailDisabled;
    QTest::newRow("disabled after a click")
        << true << false << true << kKnobRight << kKnobDisabled << kRailDisabled;
}

void TestSwitch::drawnState()
{
    QFETCH(bool, checked);
    QFETCH(bool, enabled);
    QFETCH(bool, clickedWhileShown);
    QFETCH(qreal, centre);
    QFETCH(QColor, knob);
    QFETCH(QColor, rail);

    Switch widget;
    if (!clickedWhileShown) {
        widget.setChecked(checked);
        widget.setEnabled(enabled);
    }
    showAndWait(widget);
    if (clickedWhileShown) {
        click(widget);
        QCOMPARE(widget.isChecked(), checked);
        // The motion has to end in the enabled colours before the switch is disabled, because a
        // disabled widget would not take the click and the next check looks for the disabled knob
        // colour.
        QTRY_COMPARE_WITH_TIMEOUT(knobCentre(draw(widget), kKnobOn), centre, 5000);
        widget.setEnabled(enabled);
    } else {
        // A state set while hidden is drawn in its final place at once, without animation.
        QCOMPARE(knobCentre(draw(widget), knob), centre);
    }
    QTRY_COMPARE_WITH_TIMEOUT(knobCentre(draw(widget), knob), centre, 5000);

    // All pixel checks below use this one image. The rail is sampled at x = 11 when checked and x
    // = 40 when unchecked, 24 and 23 pixels from the knob's centre.
    const QImage image = draw(widget);
    // A rail pixel that neither knob nor shadow covers.
    const QColor railPixel = image.pixelColor(checked ? 11 : 40, kKnobRow);
    QVERIFY2(closeTo(railPixel, rail), qPrintable(describe(railPixel)));
    const QColor knobPixel = image.pixelColor(qRound(centre), kKnobRow);
    QVERIFY2(closeTo(knobPixel, knob), qPrintable(describe(knobPixel)));

    // Below the knob, outside the rail, only the shadow is drawn: black, and soft, fading out
    // downwards instead of ending at the edge of a sharp circle.
    const int x = qRound(centre);
    const QColor shadowTop = image.pixelColor(x, 30);
    const QColor shadowBottom = image.pixelColor(x, 32);
    // Each reference colour borrows the sampled pixel's own alpha, so only the blackness is tested
    // here; the opacities are compared in the next check.
    QVERIFY2(closeTo(shadowTop, QColor(0, 0, 0, shadowTop.alpha())) &&
                 closeTo(shadowBottom, QColor(0, 0, 0, shadowBottom.alpha())),
             qPrintable(describe(shadowTop) + QLatin1Char(' ') + describe(shadowBottom)));
    QVERIFY2(shadowTop.alpha() < 65 && shadowBottom.alpha() > 0 && shadowBottom.alpha() < shadowTop.alpha(),
             qPrintable(describe(shadowTop) + QLatin1Char(' ') + describe(shadowBottom)));
}

void TestSwitch::reverseStartsWhereTheKnobIs()
{
    Switch widget;
    showAndWait(widget);
    const QList<Animator *> animators = widget.findChildren<Animator *>();
    QCOMPARE(animators.size(), 3);
    // Time is held halfway through each motion instead of racing the animation timer.
    const auto holdHalfway = [&animators] {
        for (Animator *animator : animators) {
            // Pausing comes first so that the timer cannot move the time on. Setting the time
            // still updates the animated value, and 75 ms is the midpoint only of a 150 ms motion.
            animator->pause();
            animator->setCurrentTime(75);
        }
    };
    // On the way the knob colour is a blend, but the knob is the only opaque thing on its row.
    const auto knobOnTheWay = [&widget] {
        const QImage image = draw(widget);
        int first = -1;
        int last = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, kKnobRow).alpha() == 255) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        // Without any opaque pixel this gives (-1 - 1 + 1) / 2 = -0.5, which fails the range
        // checks below. The rail cannot be mistaken for the knob, as its alpha is at most 128.
        return (first + last + 1) / 2.0;
    };

    click(widget);
    holdHalfway();
    const qreal halfway = knobOnTheWay();
    // The measured position becomes the reference for the later steps. It only has to lie between
    // 19 and 33, clear of both ends, so the exact easing is left open.
    QVERIFY2(halfway > kKnobLeft + 2 && halfway < kKnobRight - 2, qPrintable(QString::number(halfway)));

    click(widget);
    QVERIFY(!widget.isChecked());
    // The way back must begin at the drawn position, not at the right end. The centre moves in
    // steps of 0.5, so one edge pixel of difference is tolerated.
    QVERIFY2(qAbs(knobOnTheWay() - halfway) <= 0.5, qPrintable(QString::number(knobOnTheWay())));

    holdHalfway();
    const qreal wayBack = knobOnTheWay();
    QVERIFY2(wayBack > kKnobLeft && wayBack < halfway, qPrintable(QString::number(wayBack)));
    click(widget);
    QVERIFY(widget.isChecked());
    // Switching on again is expected to begin at the left end, even though the knob was held
    // further right; only the way back starts from the drawn position.
    QCOMPARE(knobOnTheWay(), kKnobLeft);
    QTRY_COMPARE_WITH_TIMEOUT(knobCentre(draw(widget), kKnobOn), kKnobRight, 5000);
}

void TestSwitch::caption_data()
{
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("captionAlpha");

    QTest::newRow("left to right") << Qt::LeftToRight << true << 255;
    QTest::newRow("right to left") << Qt::RightToLeft << true << 255;
    QTest::newRow("disabled") << Qt::LeftToRight << false << 66;
}

void TestSwitch::caption()
{
    QFETCH(Qt::LayoutDirection, direction);
    QFETCH(bool, enabled);
    QFETCH(int, captionAlpha);

    Switch widget(QStringLiteral("Ein"));
    widget.setLayoutDirection(direction);
    widget.setEnabled(enabled);
    showAndWait(widget);
    const int width = widget.width();
    // Guarantees a caption area that is not empty; otherwise the pixel checks on it would have
    // nothing to examine.
    QVERIFY(width > 52);
    const bool rightToLeft = direction == Qt::RightToLeft;
    // Right to left moves the switch as a whole but does not mirror the knob. With a width of 80,
    // the switch starts at 28, the unchecked knob is centred at 28 + 17 = 45 and the caption has
    // columns 0 to 27.
    const int switchLeft = rightToLeft ? width - 52 : 0;
    const QRect captionArea = rightToLeft ? QRect(0, 0, width - 52, 36) : QRect(52, 0, width - 52, 36);

    const QImage image = draw(widget);
    QCOMPARE(knobCentre(image, enabled ? kKnobOff : kKnobDisabled), switchLeft + kKnobLeft);
    // Glyph edges are blended, so only the strongest pixel shows the opacity the text was painted
    // with.
    QVERIFY2(qAbs(maxAlpha(image, captionArea) - captionAlpha) <= 3,
             qPrintable(QString::number(maxAlpha(image, captionArea))));
    // Every pixel here must be black at whatever opacity it has, which rules out coloured text
    // fringes and parts of the knob reaching into the caption.
    for (int y = 0; y < 36; ++y)
        for (int x = captionArea.left(); x <= captionArea.right(); ++x)
            QVERIFY(closeTo(image.pixelColor(x, y), QColor(0, 0, 0, image.pixelColor(x, y).alpha())));
}

void TestSwitch::stateLabelFollowsState()
{
    QWidget window;
    // Starts with the text of the other state, so the next check proves that constructing the
    // switch already sets the label. Being declared after window, the label is destroyed first and
    // leaves its parent's child list before window deletes its children.
    QLabel label(QStringLiteral("Ein"), &window);
    Switch *widget = new Switch(&window, &label);
    QCOMPARE(label.text(), QStringLiteral("Aus "));
    QCOMPARE(widget->parent(), &window);

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // No layout sizes the switch, so it gets its size here; the click position has to lie inside
    // it.
    widget->resize(widget->sizeHint());
    click(*widget);
    QCOMPARE(label.text(), QStringLiteral("Ein "));
    click(*widget);
    QCOMPARE(label.text(), QStringLiteral("Aus "));
    widget->setChecked(true);
    QCOMPARE(label.text(), QStringLiteral("Ein "));
}

void TestSwitch::toggleSignals_data()
{
    QTest::addColumn<bool>("initial");
    QTest::addColumn<bool>("byClick");

    QTest::newRow("click on") << false << true;
    QTest::newRow("click off") << true << true;
    QTest::newRow("set on") << false << false;
    QTest::newRow("set off") << true << false;
}

void TestSwitch::toggleSignals()
{
    QFETCH(bool, initial);
    QFETCH(bool, byClick);

    Switch widget;
    // Set before the spies are attached, so that they count just the one change under test.
    widget.setChecked(initial);
    showAndWait(widget);
    QSignalSpy toggled(&widget, &QAbstractButton::toggled);
    QSignalSpy stateChanged(&widget, &SelectionControl::stateChanged);
    if (byClick)
        click(widget);
    else
        widget.setChecked(!initial);

    QCOMPARE(toggled.count(), 1);
    QCOMPARE(toggled.at(0).at(0).toBool(), !initial);
    QCOMPARE(stateChanged.count(), 1);
    // The signal carries the Qt::CheckState as a number: 0 for Unchecked, 2 for Checked. Starting
    // unchecked, the toggle must report 2.
    QCOMPARE(stateChanged.at(0).at(0).toInt(), initial ? 0 : 2);
    QCOMPARE(widget.currentCheckState(), initial ? Qt::Unchecked : Qt::Checked);
}

void TestSwitch::animatorStopsForHiddenTarget()
{
    QWidget target;
    Animator animator(&target);
    animator.setup(150);
    animator.interpolate(0, 10);
    // Nobody repaints a hidden widget, so there is nothing to animate.
    QCOMPARE(animator.state(), QAbstractAnimation::Stopped);

    target.show();
    QVERIFY(QTest::qWaitForWindowExposed(&target));
    // The same call as before; only the target's visibility has changed, so that alone decides
    // whether the animation runs.
    animator.interpolate(0, 10);
    QCOMPARE(animator.state(), QAbstractAnimation::Running);
    QTRY_COMPARE_WITH_TIMEOUT(animator.state(), QAbstractAnimation::Stopped, 5000);
    QCOMPARE(animator.currentValue().toInt(), 10);

    // Setting a value directly must take effect without starting the animation again.
    animator.setCurrentValue(4);
    QCOMPARE(animator.currentValue().toInt(), 4);
    QCOMPARE(animator.state(), QAbstractAnimation::Stopped);
}

void TestSwitch::animatorWarnings()
{
    QWidget target;
    QWidget other;
    target.show();
    QVERIFY(QTest::qWaitForWindowExposed(&target));

    Animator animator(&target);
    // Long enough that the animation is still running when the target change is tried below.
    animator.setup(10000);
    animator.interpolate(0, 10);
    // The expected warning is announced before the call that logs it. A message announced but
    // never logged fails the test, so this also proves that the warning appears.
    QTest::ignoreMessage(QtWarningMsg,
                         "Animation::setTargetObject: you can't change the target of a running animation");
    animator.setProperty("targetObject", QVariant::fromValue<QObject *>(&other));
    QCOMPARE(animator.targetObject(), &target);
    // Once stopped, the animation accepts the new target that it refused while running.
    animator.stop();
    animator.setTargetObject(&other);
    QCOMPARE(animator.targetObject(), &other);

    Animator orphan(nullptr);
    QTest::ignoreMessage(QtWarningMsg,
                         "Animation::updateState: Changing state of an animation without target");
    orphan.setup(10000);
    orphan.interpolate(0, 10);
    orphan.stop();
}

FENNWERK_TEST_MAIN(TestSwitch)
#include "tst_switch.moc"
