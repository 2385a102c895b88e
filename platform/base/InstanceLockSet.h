#pragma once

#include "platform/base/InstanceLock.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One instance of a program guarded by several lock files at once (the data folder's, and one in
// the runtime folder for a data folder that cannot be written): the holder takes every one it can
// use, so that a process that can use only some of them still meets the holder in one.
class InstanceLockSet {
public:
    // Every usable lock of `lockFiles`, or nothing when another process holds any of them. A file
    // that cannot be opened or locked (a read-only folder) is left out, though a holder of it is
    // still seen. Throws platform::SystemError, with the first file's error, when none can be used.
    static std::optional<InstanceLockSet> tryAcquire(const std::vector<std::filesystem::path>& lockFiles);

    // The note of the first lock file in the list that is held, or nothing when none is.
    static std::optional<std::string> noteOfHolder(const std::vector<std::filesystem::path>& lockFiles);

    // Replaces the note in every lock held. Throws platform::SystemError.
    void setNote(const std::string& note);

    // The lock files held, in the order given.
    std::vector<std::filesystem::path> paths() const;

private:
    explicit InstanceLockSet(std::vector<InstanceLock> locks) : locks_(std::move(locks)) {}

    std::vector<InstanceLock> locks_;
};

} // namespace platform
