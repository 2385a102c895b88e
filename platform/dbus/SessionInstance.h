#pragma once

#include "platform/base/InstanceLockSet.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::dbus {

// One process of a kind per user, whatever number of sessions (session buses) the user has:
// the process holds the locks of its lock files (InstanceLockSet), whose note names the bus of
// the session it serves while it serves (empty while it starts or ends).
struct SessionInstance {
    enum class Outcome {
        Acquired,             // `lock` holds the lock; its note names this session's bus
        ServedInThisSession,  // a process of this session serves the bus name
        RunsInAnotherSession, // the holder serves another session's bus
        StillHeld,            // the holder neither served nor ended within the patience given
    };
    Outcome outcome = Outcome::StillHeld;
    std::optional<InstanceLockSet> lock;
};

// Takes the lock. A holder of another session answers at once; a holder of this session, or one
// that is starting or ending, is awaited up to `patience` until it ends or serves `busName`.
// Throws std::exception when the bus or the lock file cannot be used.
SessionInstance acquireSessionInstance(const std::vector<std::filesystem::path>& lockFiles,
                                       const std::string& busName, std::chrono::milliseconds patience);

// Marks the holder as ending (it serves no more): a process of a new session then waits for it
// instead of giving way. Throws SystemError.
void markEnding(InstanceLockSet& lock);

// Whether the lock is held by a process that serves another session's bus. False when the
// answer cannot be had (no bus, an unreadable file): the caller then goes on as usual.
bool runsInAnotherSession(const std::vector<std::filesystem::path>& lockFiles);

// The same for a caller that knows its bus's identity already: asks no bus, reads only the lock
// files. False when they cannot be read.
bool heldForAnotherBus(const std::vector<std::filesystem::path>& lockFiles, const std::string& ownBusId);

// The identity of the session's bus (org.freedesktop.DBus.GetId), asked on a connection of its
// own. Throws std::exception when the bus cannot be reached.
std::string sessionBusId();

} // namespace platform::dbus
