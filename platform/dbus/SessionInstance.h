#pragma once

#include "platform/base/InstanceLock.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace platform::dbus {

// One process of a kind per user, whatever number of sessions (session buses) the user has:
// the process holds an InstanceLock on a file of the data folder, whose note names the bus of
// the session it serves while it serves (empty while it starts or ends).
struct SessionInstance {
    enum class Outcome {
        Acquired,             // `lock` holds the lock; its note names this session's bus
        ServedInThisSession,  // a process of this session serves the bus name
        RunsInAnotherSession, // the holder serves another session's bus
        StillHeld,            // the holder neither served nor ended within the patience given
    };
    Outcome outcome = Outcome::StillHeld;
    std::optional<InstanceLock> lock;
};

// Takes the lock. A holder of another session answers at once; a holder of this session, or one
// that is starting or ending, is awaited up to `patience` until it ends or serves `busName`.
// Throws std::exception when the bus or the lock file cannot be used.
SessionInstance acquireSessionInstance(const std::filesystem::path& lockFile, const std::string& busName,
                                       std::chrono::milliseconds patience);

// Marks the holder as ending (it serves no more): a process of a new session then waits for it
// instead of giving way. Throws SystemError.
void markEnding(InstanceLock& lock);

// Whether the lock is held by a process that serves another session's bus. False when the
// answer cannot be had (no bus, an unreadable file): the caller then goes on as usual.
bool runsInAnotherSession(const std::filesystem::path& lockFile);

} // namespace platform::dbus
