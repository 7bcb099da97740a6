/*
 * Draws an on/off switch by hand and animates it when its check state changes. The base class
 * calls applyCheckState(), which sets three animators going: knob position, knob colour and rail
 * colour. paintEvent() reads their current values while the switch is enabled; a disabled one is
 * drawn from fixed colours and isChecked() alone. All geometry derives from the row height and the
 * knob inset in the look, so painting, size hint and slide distance must stay in step. The
 * optional outside label follows the toggled signal instead.
 */
#include "widgets/switch.h"

#include "widgets/animator.h"

#include <QBrush>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

// The widgets module's own blur (used by its drop-shadow effect). It is exported but declared
// only in a private header.
QT_BEGIN_NAMESPACE
Q_WIDGETS_EXPORT void qt_blurImage(QPainter *p, QImage &blurImage, qreal radius, bool quality, bool alphaOnly,
                                   int transposed = 0);
QT_END_NAMESPACE

namespace {

// Half the rail's height of 16, which makes its ends full half circles.
constexpr qreal kRailRadius = 8;
constexpr qreal kKnobRadius = 11.5;
// Half the shadow pixmap's side. Less the elevation of 2, the circle gets a radius of 12.5, one
// more than the knob, so a rim shows around it.
constexpr qreal kShadowRadius = 14.5;
constexpr qreal kShadowElevation = 2;
constexpr int kShadowAlpha = 70;

// A soft round shadow: a filled circle, blurred. Its pixmap is larger than the circle so the
// blur has room to fade out.
QPixmap makeKnobShadow(qreal radius, qreal elevation, const QColor &color)
{
    const int size = int(2 * radius);
    QPixmap circle(size, size);
    circle.fill(Qt::transparent);
    {
        QPainter painter(&circle);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const qreal circleRadius = radius - elevation;
        painter.drawEllipse(QPointF(size / 2.0, size / 2.0), circleRadius, circleRadius);
    }

    QImage source(circle.size(), QImage::Format_ARGB32_Premultiplied);
    source.setDevicePixelRatio(circle.devicePixelRatio());
    source.fill(Qt::transparent);
    {
        QPainter painter(&source);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawPixmap(0, 0, circle);
    }

    QImage blurred(source.size(), QImage::Format_ARGB32_Premultiplied);
    blurred.setDevicePixelRatio(source.devicePixelRatio());
    blurred.fill(Qt::transparent);
    {
        QPainter painter(&blurred);
        qt_blurImage(&painter, source, 4 * elevation, true, false);
    }
    return QPixmap::fromImage(blurred);
}

QColor colorOf(const Animator *animator)
{
    return animator ? animator->currentValue().value<QColor>() : QColor();
}

// An unset value converts to 0 as well, which is the knob's off position.
int intOf(const Animator *animator)
{
    return animator ? animator->currentValue().toInt() : 0;
}

} // namespace

QColor SwitchLook::fade(const FadedColor &color)
{
    QColor faded = color.color;
    // Replaces any alpha the colour had. An opacity of 0.38 gives 96.9, rounded to 97; 0.5 gives
    // 127.5, rounded to 128.
    faded.setAlpha(int(std::lround(color.opacity * 255)));
    return faded;
}

Switch::Switch(QWidget *parent, QLabel *stateLabel)
    : SelectionControl(parent)
{
    initialise();
    if (stateLabel) {
        this->stateLabel = stateLabel;
        // The button starts unchecked and toggled fires only on a change, so the first text has to
        // be written here. The label is not owned and must outlive its use by the switch.
        toggledBtn(false);
        connect(this, &QAbstractButton::toggled, this, &Switch::toggledBtn);
    }
}

Switch::Switch(const QString &text, QWidget *parent)
    : Switch(parent, nullptr)
{
    setText(text);
}

Switch::Switch(const QString &text, const QBrush &brush, QWidget *parent)
    : Switch(text, parent)
{
    // Setting these after initialise() is early enough: it uses only the off colours, and the on
    // colours are read at each change of state.
    look.knobOn.color = brush.color();
    look.railOn.color = brush.color();
}

Switch::~Switch() = default;

void Switch::initialise()
{
    setFont(look.captionFont);
    setObjectName(QStringLiteral("Switch"));

    knobSlideAnimator = new Animator(this, this);
    railColorAnimator = new Animator(this, this);
    knobColorAnimator = new Animator(this, this);
    knobSlideAnimator->setup(look.knobSlideMotion.duration, look.knobSlideMotion.easing);
    railColorAnimator->setup(look.railColorMotion.duration, look.railColorMotion.easing);
    knobColorAnimator->setup(look.knobColorMotion.duration, look.knobColorMotion.easing);

    // Painting takes its colours from the animators, so they need the off colours before the first
    // toggle.
    railColorAnimator->setStartValue(SwitchLook::fade(look.railOff));
    railColorAnimator->setEndValue(SwitchLook::fade(look.railOff));
    knobColorAnimator->setStartValue(SwitchLook::fade(look.knobOff));
    knobColorAnimator->setEndValue(SwitchLook::fade(look.knobOff));

    QPalette pal = palette();
    QColor captionColor = look.caption.color;
    // The caption's opacity is left out here because paintEvent() applies it through the painter,
    // and only when the switch is disabled.
    captionColor.setAlpha(255);
    pal.setColor(QPalette::Active, QPalette::ButtonText, captionColor);
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, captionColor);
    setPalette(pal);

    // The rail keeps to the row height from the top while the caption is centred in the whole
    // widget; a fixed height keeps the two aligned.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void Switch::toggledBtn(bool checked)
{
    if (stateLabel)
        stateLabel->setText(checked ? QStringLiteral("Ein ") : QStringLiteral("Aus "));
}

QSize Switch::sizeHint() const
{
    const int width = look.rowHeight + look.knobInset.left() + look.knobInset.right() +
                      fontMetrics().horizontalAdvance(text());
    return QSize(width, look.rowHeight);
}

// With the default look this is 8 + 36 + 8 = 52 wide. In a right-to-left layout it sits at the
// right edge: at x = 148 in a widget 200 wide, leaving 0 to 147 for the caption.
QRect Switch::switchArea() const
{
    const int width = look.knobInset.left() + look.rowHeight + look.knobInset.right();
    const int x = isRightToLeft() ? this->width() - width : 0;
    return QRect(x, 0, width, look.rowHeight);
}

QRect Switch::captionArea() const
{
    const int switchWidth = switchArea().width();
    if (isRightToLeft())
        return QRect(0, 0, width() - switchWidth, height());
    return QRect(switchWidth, 0, width() - switchWidth, height());
}

QRectF Switch::railRect() const
{
    // The default area of 52 by 36 loses 8 on each side and 2 more at top and bottom, giving a
    // rail of 36 by 16 at (8, 10).
    return QRectF(switchArea().marginsRemoved(look.knobInset)).adjusted(0, 2, 0, -2);
}

void Switch::applyCheckState(Qt::CheckState state)
{
    // Twice the offset of inset sum plus 2 that paintEvent() uses: (8 + 8) * 2 + 4 = 36. Change
    // both together, or enabled and disabled knobs rest in different places.
    const int slideEnd = (look.knobInset.left() + look.knobInset.right()) * 2 + 4;
    // A hidden switch jumps to its end values, so it appears in its final state when shown.
    const bool visible = isVisible();
    if (state == Qt::Checked) {
        if (visible) {
            knobSlideAnimator->interpolate(0, slideEnd);
            knobColorAnimator->interpolate(SwitchLook::fade(look.knobOff), SwitchLook::fade(look.knobOn));
            railColorAnimator->interpolate(SwitchLook::fade(look.railOff), SwitchLook::fade(look.railOn));
        } else {
            knobSlideAnimator->setCurrentValue(slideEnd);
            knobColorAnimator->setCurrentValue(SwitchLook::fade(look.knobOn));
            railColorAnimator->setCurrentValue(SwitchLook::fade(look.railOn));
        }
    } else {
        if (visible) {
            // Starts from where the knob is now, so switching off during the slide does not make
            // it jump to the far end first.
            knobSlideAnimator->interpolate(knobSlideAnimator->currentValue().toInt(), 0);
            knobColorAnimator->interpolate(SwitchLook::fade(look.knobOn), SwitchLook::fade(look.knobOff));
            railColorAnimator->interpolate(SwitchLook::fade(look.railOn), SwitchLook::fade(look.railOff));
        } else {
            knobSlideAnimator->setCurrentValue(0);
            knobColorAnimator->setCurrentValue(SwitchLook::fade(look.knobOff));
            railColorAnimator->setCurrentValue(SwitchLook::fade(look.railOff));
        }
    }
}

void Switch::paintEvent(QPaintEvent *)
{
    const QRect captionRect = captionArea();
    const QRectF rail = railRect();
    const int insetSum = look.knobInset.left() + look.knobInset.right();

    QPainter painter(this);
    painter.setPen(Qt::NoPen);

    if (isEnabled()) {
        painter.setOpacity(1.0);
        painter.setBrush(colorOf(railColorAnimator));
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.drawRoundedRect(rail, kRailRadius, kRailRadius);
        painter.setRenderHint(QPainter::Antialiasing, false);
    } else {
        painter.setOpacity(look.railDisabled.opacity);
        painter.setBrush(look.railDisabled.color);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.drawRoundedRect(rail, kRailRadius, kRailRadius);
        painter.setRenderHint(QPainter::Antialiasing, false);
        // The shadow is drawn before the opacity is next set; without this reset it would take on
        // the rail's faintness.
        painter.setOpacity(1.0);
    }

    QRectF knob = rail;
    // Moving only the left edge shifts the centre by half as much. With the rail from 8 to 44, a
    // slide of 0 puts the left edge at -10 and the centre at 17; a slide of 36 gives 26 and 35.
    // The disabled branch reaches the same two places without the animator.
    if (isEnabled())
        knob.setLeft(rail.x() - insetSum - 2 + intOf(knobSlideAnimator));
    else
        knob.setLeft(isChecked() ? rail.x() + insetSum + 2 : rail.x() - insetSum - 2);
    const QPointF knobCentre = knob.center();

    // Drawn one pixel lower than centred, as light from above would cast it.
    if (!knobShadow.isNull())
        painter.drawPixmap(knobCentre - QPointF(kShadowRadius, kShadowRadius - 1), knobShadow);

    painter.setOpacity(1.0);
    painter.setBrush(isEnabled() ? colorOf(knobColorAnimator) : look.knobDisabled.color);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawEllipse(knobCentre, kKnobRadius, kKnobRadius);
    painter.setRenderHint(QPainter::Antialiasing, false);

    if (text().isEmpty())
        return;
    if (isEnabled()) {
        painter.setOpacity(1.0);
        painter.setPen(palette().color(QPalette::Active, QPalette::ButtonText));
    } else {
        painter.setOpacity(look.caption.opacity);
        painter.setPen(palette().color(QPalette::Disabled, QPalette::ButtonText));
    }
    painter.setFont(font());
    painter.drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter, text());
}

void Switch::resizeEvent(QResizeEvent *event)
{
    // Qt sends a resize event before a widget is first shown, so the shadow is ready for the first
    // paint.
    knobShadow = makeKnobShadow(kShadowRadius, kShadowElevation, QColor(0, 0, 0, kShadowAlpha));
    SelectionControl::resizeEvent(event);
}
