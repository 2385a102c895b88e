#pragma once

#include "platform/base/FileDescriptor.h"

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// A per-user named lock that the kernel releases when its holder dies: flock on
// "<runtime directory>/<prefix><user>.lock".
class UserInstanceLock {
public:
    // The lock, or nothing when another process holds it. Throws platform::SystemError when the
    // lock file cannot be opened.
    static std::optional<UserInstanceLock> tryAcquire(const std::string& prefix);
    static std::optional<UserInstanceLock> tryAcquireAt(const std::filesystem::path& lockFile);

    // "<runtime directory>/<prefix><login name>.lock".
    static std::filesystem::path lockFileOf(const std::string& prefix);
    // "<runtime directory>/<prefix><login name>-<scope>.lock": one lock per scope (a session).
    static std::filesystem::path lockFileOf(const std::string& prefix, const std::string& scope);

    const std::filesystem::path& path() const { return path_; }

private:
    UserInstanceLock(std::filesystem::path path, FileDescriptor fd) : path_(std::move(path)), fd_(std::move(fd)) {}

    std::filesystem::path path_;
    FileDescriptor fd_;
};

} // namespace platform
