#pragma once

#include "watchpost/CDelayedDirectoryChangeHandler.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// One watched directory of a CDirectoryChangeWatcher: the wrapper that carries its callbacks to
// the notification thread, what is watched, and the state of the start/stop handshake with the
// worker thread. Holds one counted reference on the caller's handler for its whole life.
class CDirWatchInfo {
public:
    enum State : std::uint32_t {
        STATE_NEW = 0,
        STATE_START_REQUESTED = 1,
        STATE_STOP_REQUESTED = 2,
        STATE_STOPPED = 3,
        STATE_LISTENING = 5,
    };

    CDirWatchInfo(CDirectoryChangeHandler* realHandler, const std::wstring& directory, std::uint32_t notifyFilter,
                  bool watchSubtree, const std::wstring& includeFilter, const std::wstring& excludeFilter,
                  bool appHasGUI, std::uint32_t filterFlags);
    ~CDirWatchInfo();
    CDirWatchInfo(const CDirWatchInfo&) = delete;
    CDirWatchInfo& operator=(const CDirWatchInfo&) = delete;

    CDelayedDirectoryChangeHandler& handler() { return *handler_; }
    CDirectoryChangeHandler* realHandler() const { return realHandler_; }
    const std::wstring& directory() const { return directory_; }
    const std::string& directoryUtf8() const { return directoryUtf8_; }
    std::uint32_t notifyFilter() const { return notifyFilter_; }
    bool watchSubtree() const { return watchSubtree_; }

    // Whether a change of `path` (UTF-8) lies in what this watch covers: anything below the
    // directory with a subtree watch, else the directory's own entries.
    bool covers(const std::string& path) const;

    // The handshake: the caller requests, the worker completes, the caller waits for it.
    void request(State state);
    State state() const;
    void complete(State state, std::uint32_t error);
    std::uint32_t waitForCompletion();

private:
    CDirectoryChangeHandler* realHandler_;
    std::unique_ptr<CDelayedDirectoryChangeHandler> handler_;
    std::wstring directory_;
    std::string directoryUtf8_;
    std::uint32_t notifyFilter_;
    bool watchSubtree_;

    mutable std::mutex lock_;
    std::condition_variable completed_;
    bool completionSignalled_ = false;
    std::uint32_t lastError_ = 0;
    State state_ = STATE_NEW;
};
