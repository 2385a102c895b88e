#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Files to remove once the machine has started again (what the file manager still has loaded):
// a list in the data folder, one "<boot id><TAB><absolute path>" line per entry, written when
// the removal is asked for and carried out by the next run of the setup command after a restart.
namespace rigging {

// $XDG_DATA_HOME/Chronodex/pending-removals
std::filesystem::path pendingRemovalListPath();

// Adds `path` (absolute, without a line break) to the list; throws platform::SystemError when
// the list cannot be written and std::invalid_argument for a path the list cannot hold.
void scheduleRemovalAtRestart(const std::filesystem::path& path);

// The paths still waiting for a restart: those added since the machine last started.
std::vector<std::filesystem::path> removalsWaitingForRestart();

// Removes every path added before the machine last started (a file or link; a folder only when
// it is empty) and drops their lines; answers the paths it removed. A path that is gone already
// counts as removed; one that cannot be removed stays on the list.
std::vector<std::filesystem::path> performRemovalsDueAfterRestart();

// The file name of the file-manager extension, as the removal schedules it.
inline constexpr const char* FILE_MANAGER_EXTENSION_NAME = "libchronodex-pathbadge.so";

} // namespace rigging
