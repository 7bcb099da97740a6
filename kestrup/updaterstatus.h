#pragma once

// The states of the updater client. The numbers are fixed: views branch on them and may keep
// them as plain integers.
enum UpdaterStatus : int {
    NOT_CHECKED = 0,
    NOT_INSTALLED_WITH_UPDATER = 1,
    CHECKING = 2,
    UP_TO_DATE = 3,
    UPDATES_AVAILABLE = 4,
    UPDATING = 5,
    ERROR = 6,
    RESTART_REQUIRED = 7,
};
