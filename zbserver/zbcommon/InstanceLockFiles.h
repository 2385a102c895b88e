#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The lock files that keep the core server and Watchpost to one process each per user, across
// the user's sessions: one in the data folder, which every log-in with that home shares, and one
// in the per-user runtime folder, named after the data folder, which still guards the sessions of
// this machine where the data folder cannot be written. The holder takes each one it can.
inline constexpr const char* SERVER_LOCK_FILE = "CHX-Server.lock";
inline constexpr const char* WATCHPOST_LOCK_FILE = "CHX-EventAdapter.lock";

// What a core server or Watchpost ends with when Chronodex runs in another session of the user:
// not 0, so that the bus answers the start at once instead of at its time-out, and a status the
// units do not restart for (RestartPreventExitStatus=75).
inline constexpr int EXIT_RUNS_IN_ANOTHER_SESSION = 75;

std::vector<std::filesystem::path> serverLockFiles(const std::filesystem::path& dataFolder);
std::vector<std::filesystem::path> watchpostLockFiles(const std::filesystem::path& dataFolder);

// The data folder's name among the files of the runtime folder: its device and inode (so that two
// paths to one folder agree and two homes do not), or, while it cannot be read, its path's hash.
std::string runtimeNameOf(const std::filesystem::path& dataFolder);

// The data folder of the configuration in use (PathUtil), as a path.
std::filesystem::path currentDataFolder();
