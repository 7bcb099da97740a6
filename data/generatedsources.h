#pragma once

#include <QString>

// True for a file name that an in-source build writes beside the sources: forms compiled by
// uic ("ui_"), moc's output ("moc_", moc_predefs.h among it) and compiled resources ("qrc_"),
// the names the bundled .gitignore template leaves out. Case-sensitive, as the tools name them.
// Such files belong to the build: they are not moved with the sources and not counted as code.
bool isGeneratedSourceName(const QString &fileName);
