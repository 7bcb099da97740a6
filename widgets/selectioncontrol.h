#pragma once

#include <QAbstractButton>

class QEnterEvent;

// Checkable button base for animated controls: every change of the check state, whether the
// user clicked or the program set it, ends in exactly one applyCheckState() call, so a subclass
// has one place to start its animations.
class SelectionControl : public QAbstractButton
{
    Q_OBJECT

public:
    explicit SelectionControl(QWidget *parent = nullptr);
    ~SelectionControl() override;

    Qt::CheckState currentCheckState() const;

signals:
    void stateChanged(int state);

protected:
    void enterEvent(QEnterEvent *event) override;
    void checkStateSet() override;
    void nextCheckState() override;
    virtual void applyCheckState(Qt::CheckState state) = 0;
};
