/*
 * Clears the minimised bit by mask, keeping the other state flags.
 */
#include "app/windowstate.h"

#include <QWidget>

void leaveMinimizedState(QWidget *window)
{
    if (window->windowState() & Qt::WindowMinimized)
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
}
