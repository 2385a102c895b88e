#pragma once

// The lock files in the data folder that keep the core server and Watchpost to one process each
// per user, across the user's sessions.
inline constexpr const char* SERVER_LOCK_FILE = "CHX-Server.lock";
inline constexpr const char* WATCHPOST_LOCK_FILE = "CHX-EventAdapter.lock";
