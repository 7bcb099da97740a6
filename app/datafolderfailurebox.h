#pragma once

#include <QString>

// The window program's report of a data folder that cannot be created: a critical box that
// names the folder, shown from the user-interface thread; a worker that ends the program leaves
// the warning only.
void showDataFolderFailureBox(const QString &folder);
