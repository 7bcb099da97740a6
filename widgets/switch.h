#pragma once

#include "widgets/selectioncontrol.h"

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QMargins>
#include <QPixmap>
#include <QPointer>

class Animator;
class QBrush;
class QLabel;

// Appearance of a switch: sizes, colours with their opacities, and the three motions.
struct SwitchLook
{
    struct FadedColor
    {
        QColor color;
        qreal opacity = 1.0;
    };

    struct Motion
    {
        QEasingCurve::Type easing = QEasingCurve::Linear;
        int duration = 0;
    };

    int rowHeight = 36;
    QFont captionFont = QFont(QStringLiteral("Roboto medium"), 13);
    QMargins knobInset = QMargins(8, 8, 8, 8);
    FadedColor knobOn = {QColor(QStringLiteral("#00bcd4")), 1.0};
    FadedColor railOn = {QColor(QStringLiteral("#00bcd4")), 0.5};
    FadedColor knobOff = {QColor(QStringLiteral("#fafafa")), 1.0};
    FadedColor railOff = {QColor(QStringLiteral("#000000")), 0.38};
    FadedColor knobDisabled = {QColor(QStringLiteral("#bdbdbd")), 1.0};
    FadedColor railDisabled = {QColor(QStringLiteral("#000000")), 0.12};
    FadedColor caption = {QColor(QStringLiteral("#000000")), 0.26};
    Motion knobColorMotion = {QEasingCurve::Linear, 150};
    Motion railColorMotion = {QEasingCurve::Linear, 150};
    Motion knobSlideMotion = {QEasingCurve::InOutQuad, 150};

    // The colour with its opacity folded into the alpha channel.
    static QColor fade(const FadedColor &color);
};

// Flat on/off switch: a rounded rail with a round, shadowed knob that slides right when checked,
// and an optional caption beside it. An optional state label outside the widget shows
// "Ein " or "Aus ".
class Switch : public SelectionControl
{
    Q_OBJECT

public:
    explicit Switch(QWidget *parent = nullptr, QLabel *stateLabel = nullptr);
    explicit Switch(const QString &text, QWidget *parent = nullptr);
    Switch(const QString &text, const QBrush &brush, QWidget *parent = nullptr);
    ~Switch() override;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void applyCheckState(Qt::CheckState state) override;

private slots:
    void toggledBtn(bool checked);

private:
    void initialise();
    QRect switchArea() const;
    QRect captionArea() const;
    QRectF railRect() const;

    SwitchLook look;
    QPixmap knobShadow;
    QPointer<Animator> knobColorAnimator;
    QPointer<Animator> railColorAnimator;
    QPointer<Animator> knobSlideAnimator;
    QLabel *stateLabel = nullptr;
};
