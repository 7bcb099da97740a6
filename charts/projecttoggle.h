#pragma once

class ProjektData;
class QHBoxLayout;
class QLabel;
class QWidget;
class Switch;

// One row of the statistics dialog's switch column: the project's target name and the switch
// that leaves the project out of the charts. The widgets belong to the row widget.
struct ProjectToggle
{
    Switch *toggle = nullptr;
    ProjektData *project = nullptr;
    QHBoxLayout *layout = nullptr;
    QLabel *label = nullptr;
    QWidget *row = nullptr;
};
