#pragma once

#include "platform/base/FileDescriptor.h"
#include "platform/base/ThreadNotice.h"

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// Follows the lock files of a program (InstanceLockSet) without asking them again and again:
// `changed` runs on a thread of the watch's own whenever a process writes one of them or closes
// one it opened for writing, which is what taking a lock, noting the session and letting it go
// (also by dying) do. The caller then looks again at who holds the lock. The folders of the files
// are watched, so a lock file made later is followed too.
class LockFileWatch {
public:
    // Throws SystemError when no folder of the files can be watched.
    LockFileWatch(const std::vector<std::filesystem::path>& lockFiles, std::function<void()> changed);
    // Returns once `changed` runs no more.
    ~LockFileWatch();
    LockFileWatch(const LockFileWatch&) = delete;
    LockFileWatch& operator=(const LockFileWatch&) = delete;

private:
    void run();
    bool concernsALockFile(int watch, const std::string& name) const;

    struct Folder {
        int watch;
        std::vector<std::string> names;
    };
    FileDescriptor inotify_;
    std::vector<Folder> folders_;
    std::function<void()> changed_;
    ThreadNotice stop_;
    std::thread thread_;
};

} // namespace platform
