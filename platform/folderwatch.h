#pragma once

// Whether the window may watch the projects' folders for changes. On Windows a watch holds the
// folder open: neither it nor a folder above it can then be renamed or moved, which the user
// must always be able to do with a project folder. There the rows are read again at intervals
// instead.
namespace Platform {

bool folderWatchLeavesFoldersFree();

} // namespace Platform
