#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class LockFileWatch;
}

// Watchpost and the core server are one system that runs in one session at a time. A Watchpost
// whose core server's lock is held for another session of the user (that session took over after
// this one's server ended, or this session's start of it ended with "runs in another session")
// reports to nobody: it ends, once, so that the other session can start its own. The lock files
// are followed as they change, and looked at once at the start.
class CoreServerElsewhere {
public:
    // `end` runs at most once, on the watch's thread or the caller's. Throws SystemError when the
    // lock files cannot be followed.
    CoreServerElsewhere(std::vector<std::filesystem::path> serverLockFiles, std::string ownBusId,
                        std::function<void()> end);
    ~CoreServerElsewhere();

    // Whether the end was asked for because the core server serves another session.
    bool ended() const { return ended_.load(); }

private:
    void lookAgain();

    const std::vector<std::filesystem::path> lockFiles_;
    const std::string ownBusId_;
    std::function<void()> end_;
    std::atomic<bool> ended_ = false;
    std::unique_ptr<platform::LockFileWatch> watch_;
};
