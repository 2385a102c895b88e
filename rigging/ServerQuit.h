#pragma once

#include <chrono>

// Quitting the system's servers between two actions. A server that was told to quit keeps its
// bus name until its process ends; the next action's call would reach the ending process and
// fail, so each quit waits until the name is free (or the limit passes).
namespace rigging {

inline constexpr std::chrono::seconds SERVER_END_LIMIT{30};

// SystemAdminDelegate::quitHubworks, then the wait. Throws CommunicationException as the call does.
void quitCoreServer(std::chrono::milliseconds limit = SERVER_END_LIMIT);
// WatchpostDelegate::quit, then the wait.
void quitWatchpost(std::chrono::milliseconds limit = SERVER_END_LIMIT);
// TrayIconDelegate::quit (which throws nothing), then the wait.
void quitSignalbox(std::chrono::milliseconds limit = SERVER_END_LIMIT);

} // namespace rigging
