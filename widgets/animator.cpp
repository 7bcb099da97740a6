/*
 * Steps a value from start to end and sends the target an event at each step; whether the target
 * accepts it decides if the motion goes on. setup() sets duration and easing for later runs,
 * interpolate() starts a motion, and setCurrentValue() shows a fixed value without starting one.
 * The target is held by a QPointer, so destroying it leaves null, which the step and state
 * handlers check for.
 */
#include "widgets/animator.h"

#include <QCoreApplication>
#include <QEvent>

Animator::Animator(QObject *target, QObject *parent)
    : QVariantAnimation(parent)
    , target(target)
{}

Animator::~Animator() = default;

QObject *Animator::targetObject() const
{
    return target.data();
}

void Animator::setTargetObject(QObject *object)
{
    if (target == object)
        return;
    if (state() == QAbstractAnimation::Running) {
        qWarning("Animation::setTargetObject: you can't change the target of a running animation");
        return;
    }
    target = object;
}

void Animator::setup(int duration, QEasingCurve easing)
{
    setDuration(duration);
    setEasingCurve(easing);
}

void Animator::interpolate(const QVariant &start, const QVariant &end)
{
    // A running animation would otherwise carry on from its elapsed time with the new values
    // and jump; restarting makes the new motion begin exactly at the start value.
    if (state() != QAbstractAnimation::Stopped)
        stop();
    setStartValue(start);
    setEndValue(end);
    QVariantAnimation::start();
}

void Animator::setCurrentValue(const QVariant &value)
{
    // With start and end equal, interpolation gives this value whatever the progress, so no run is
    // needed to show it.
    setStartValue(value);
    setEndValue(value);
    updateCurrentValue(currentValue());
}

void Animator::updateCurrentValue(const QVariant &value)
{
    Q_UNUSED(value)
    if (!target)
        return;
    QEvent update(QEvent::StyleAnimationUpdate);
    // A new QEvent starts out accepted, so the flag is cleared first; otherwise a target that
    // ignored the event would seem to want more steps.
    update.setAccepted(false);
    QCoreApplication::sendEvent(target, &update);
    if (!update.isAccepted())
        stop();
}

void Animator::updateState(QAbstractAnimation::State newState, QAbstractAnimation::State oldState)
{
    if (!target && oldState == QAbstractAnimation::Stopped) {
        qWarning("Animation::updateState: Changing state of an animation without target");
        return;
    }
    QVariantAnimation::updateState(newState, oldState);
    if (!endValue().isValid() && direction() == QAbstractAnimation::Forward)
        qWarning("Animation::updateState (%s): starting an animation without end value",
                 target ? target->metaObject()->className() : "");
}
