#pragma once

#include <QString>

// Where below appDataDirectory() the program keeps what its runs leave: one place for the
// names, so that the run's parts and the clean-up of cut-off saves (LeftoverFiles) agree.
class DataFolders
{
public:
    // The duration store: appDataDirectory() + "tasktimeslist.qt".
    static QString taskTimesFile();

    // The run locks' folder "runlocks", created when missing, ending with the separator.
    static QString runLocks();

    // The run history's folder "logs", ending with the separator (created by its first write).
    static QString runHistory();

    // The setup journals' folder "setups", ending with the separator.
    static QString setupJournals();
};
