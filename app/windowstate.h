#pragma once

class QWidget;

// Takes a window out of the minimised state, which showing, raising and activating it leave as
// it is; a maximised window stays maximised. Every way of bringing the main window to the front
// calls this first.
void leaveMinimizedState(QWidget *window);
