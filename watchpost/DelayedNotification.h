#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CDelayedDirectoryChangeHandler;

// Set once a record has been delivered; whoever must not go on before that waits on it.
class DeliveryBarrier {
public:
    void signal();
    bool isDone() const;
    void wait() const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable done_;
    bool signalled_ = false;
};

// One callback on its way from a watcher's worker thread to the notification thread.
struct DelayedNotification {
    enum Type : std::uint32_t {
        BARRIER = 0, // delivers nothing; marks that every earlier record was delivered
        FILE_ADDED = 1,
        FILE_REMOVED = 2,
        FILE_MODIFIED = 3,
        FILE_RENAMED = 4,
        READ_FAILED = 5,
        WATCH_STARTED = 6,
        WATCH_STOPPED = 7,
        TASK = 8, // runs `task` on the notification thread after every earlier record
    };

    CDelayedDirectoryChangeHandler* handler = nullptr;
    std::uint32_t type = BARRIER;
    // UTF-8: a burst can leave many thousands of records waiting.
    std::string path;    // the path, the old path of a rename, or the directory for types 5 to 7
    std::string newPath; // the new path of a rename
    std::uint32_t errorCode = 0;
    std::uint32_t partialPathOffset = 0;
    std::shared_ptr<DeliveryBarrier> delivered; // signalled after delivery, when set
    std::function<void()> task;
};
