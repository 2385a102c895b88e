#pragma once

#include <filesystem>
#include <vector>

// The lock files that keep the core server and Watchpost to one process each per user, across
// the user's sessions: one in the data folder, which every log-in with that home shares, and one
// in the per-user runtime folder, named after the data folder, which still guards the sessions of
// this machine where the data folder cannot be written. The holder takes each one it can.
inline constexpr const char* SERVER_LOCK_FILE = "CHX-Server.lock";
inline constexpr const char* WATCHPOST_LOCK_FILE = "CHX-EventAdapter.lock";

std::vector<std::filesystem::path> serverLockFiles(const std::filesystem::path& dataFolder);
std::vector<std::filesystem::path> watchpostLockFiles(const std::filesystem::path& dataFolder);
