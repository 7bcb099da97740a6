#include "widgets/selectioncontrol.h"

#include <QEnterEvent>

SelectionControl::SelectionControl(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("SelectionControl"));
    setCheckable(true);
}

SelectionControl::~SelectionControl() = default;

Qt::CheckState SelectionControl::currentCheckState() const
{
    return isChecked() ? Qt::Checked : Qt::Unchecked;
}

void SelectionControl::enterEvent(QEnterEvent *event)
{
    setCursor(Qt::PointingHandCursor);
    QAbstractButton::enterEvent(event);
}

void SelectionControl::checkStateSet()
{
    emit stateChanged(currentCheckState());
    applyCheckState(currentCheckState());
}

void SelectionControl::nextCheckState()
{
    // A click toggles with the button's refresh blocked, so checkStateSet() is not called on
    // this path and the state change is reported here instead.
    QAbstractButton::nextCheckState();
    emit stateChanged(currentCheckState());
    applyCheckState(currentCheckState());
}
