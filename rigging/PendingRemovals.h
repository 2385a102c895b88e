#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Files to remove once the machine has started again (what the file manager still has loaded):
// a list in the data folder, one "<boot id><TAB><identity><TAB><absolute path>" line per entry,
// written when the removal is asked for and carried out by the next run of the setup command
// after a restart. The identity (device, inode, size, modification time) is the scheduled file's:
// a file put at the same path since (the new module of an upgrade) is another file and stays.
namespace rigging {

// $XDG_DATA_HOME/Chronodex/pending-removals
std::filesystem::path pendingRemovalListPath();

// Adds `path` (absolute, without a line break) with the identity of the file there now; nothing
// when nothing is there. Throws platform::SystemError when the list cannot be written and
// std::invalid_argument for a path the list cannot hold.
void scheduleRemovalAtRestart(const std::filesystem::path& path);

// The paths still waiting for a restart: those added since the machine last started whose file
// is still the one scheduled.
std::vector<std::filesystem::path> removalsWaitingForRestart();

// Whether an entry, whenever it was added, names a file called `fileName`.
bool removalScheduledOf(const std::string& fileName);

// Drops every entry, whenever it was added, whose file has the name `fileName`: an installation
// that keeps that file cancels its removal. Answers the paths of the entries dropped. Throws
// platform::SystemError when the list cannot be written.
std::vector<std::filesystem::path> cancelRemovalsOf(const std::string& fileName);

struct DueRemovals {
    std::vector<std::filesystem::path> removed; // removed now, or gone already
    std::vector<std::filesystem::path> kept;    // another file is there now (or the entry names none)
};

// Carries out every entry added before the machine last started: the file (or link; a folder only
// when it is empty) is removed only while it is still the one scheduled. Each such entry leaves
// the list, except one whose file cannot be removed, which stays for the next run.
DueRemovals performRemovalsDueAfterRestart();

// The file name of the file-manager extension, as the removal schedules it.
inline constexpr const char* FILE_MANAGER_EXTENSION_NAME = "libchronodex-pathbadge.so";

} // namespace rigging
