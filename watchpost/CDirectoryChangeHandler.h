#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class CDirectoryChangeWatcher;

// Receives the changes of the directories a CDirectoryChangeWatcher watches. Every callback
// runs on the process's one notification thread, one at a time. Reference-counted: 1 after
// construction, one more for each watch that uses the handler; release() at 0 deletes it.
// A handler that is deleted directly must not be watched any more (unwatch it first).
class CDirectoryChangeHandler {
public:
    // Record types as acceptNotification sees them.
    enum Action : std::uint32_t { ACTION_ADDED = 1, ACTION_REMOVED = 2, ACTION_MODIFIED = 3, ACTION_RENAMED = 4 };

    CDirectoryChangeHandler() = default;
    virtual ~CDirectoryChangeHandler();
    CDirectoryChangeHandler(const CDirectoryChangeHandler&) = delete;
    CDirectoryChangeHandler& operator=(const CDirectoryChangeHandler&) = delete;

    long addRef();
    long release();

    virtual void fileAdded(const std::wstring& path);
    virtual void fileRemoved(const std::wstring& path);
    virtual void fileRenamed(const std::wstring& oldPath, const std::wstring& newPath);
    virtual void fileModified(const std::wstring& path);
    virtual void readFailed(std::uint32_t errorCode, const std::wstring& directory);
    virtual void watchStarted(std::uint32_t errorCode, const std::wstring& directory);
    virtual void watchStopped(const std::wstring& directory);
    virtual bool acceptNotification(std::uint32_t action, const std::wstring& path, const std::wstring& newPath);

    // The watched directory of the batch being delivered.
    std::wstring getChangedDirectoryName() const;
    void setChangedDirectoryName(const std::wstring& directory);

    // Bookkeeping of the one watcher whose watches use this handler.
    void attachWatcher(CDirectoryChangeWatcher* watcher);
    bool detachFromWatcher();
    void releaseWatcher();

private:
    std::atomic<long> referenceCount_{1};
    std::wstring directoryName_;
    CDirectoryChangeWatcher* attachedWatcher_ = nullptr;
    std::atomic<long> watchCount_{0};
    mutable std::recursive_mutex lock_;
};
