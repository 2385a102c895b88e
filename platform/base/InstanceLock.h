#pragma once

#include "platform/base/FileDescriptor.h"

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// A lock that one process holds on a file (a program's lock file in the data folder), released
// by the kernel when the holder dies. The holder keeps a short note in the file (which session
// it serves); other processes can read the note of a held lock without taking it.
class InstanceLock {
public:
    // The lock with an empty note, or nothing when another process holds it. Throws platform::SystemError when the
    // lock file cannot be opened or locked.
    static std::optional<InstanceLock> tryAcquire(const std::filesystem::path& lockFile);

    // The holder's note, or nothing when no process holds the lock (or there is no lock file).
    // Takes nothing: a holder starting meanwhile is not disturbed.
    static std::optional<std::string> noteOfHolder(const std::filesystem::path& lockFile);

    // Replaces the note. Throws platform::SystemError.
    void setNote(const std::string& note);

    const std::filesystem::path& path() const { return path_; }

private:
    InstanceLock(std::filesystem::path path, FileDescriptor fd) : path_(std::move(path)), fd_(std::move(fd)) {}

    std::filesystem::path path_;
    FileDescriptor fd_;
};

} // namespace platform
