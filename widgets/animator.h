#pragma once

#include <QEasingCurve>
#include <QPointer>
#include <QVariantAnimation>

// Drives one animated quantity of a widget. The animation only holds the value; each step asks
// the target to repaint through a style-animation update, so a target that is hidden (and
// therefore does not accept the update) stops the animation instead of painting for nothing.
class Animator : public QVariantAnimation
{
    Q_OBJECT
    Q_PROPERTY(QObject *targetObject READ targetObject WRITE setTargetObject)

public:
    explicit Animator(QObject *target, QObject *parent = nullptr);
    ~Animator() override;

    QObject *targetObject() const;
    void setTargetObject(QObject *object);

public slots:
    void setup(int duration, QEasingCurve easing = QEasingCurve::Linear);
    void interpolate(const QVariant &start, const QVariant &end);
    void setCurrentValue(const QVariant &value);

protected:
    void updateCurrentValue(const QVariant &value) override;
    void updateState(QAbstractAnimation::State newState, QAbstractAnimation::State oldState) override;

private:
    QPointer<QObject> target;
};
