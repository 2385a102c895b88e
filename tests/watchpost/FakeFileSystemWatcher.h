#pragma once

#include "platform/fswatch/FileSystemWatcher.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace chxtest {

// A file-system watcher whose changes, notices and failures the test scripts: what the kernel
// cannot be made to do on demand (a full watch table, a failing read).
class FakeFileSystemWatcher : public platform::FileSystemWatcher {
public:
    struct Script {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<platform::FsChange> changes;
        int readError = 0;     // the next wait fails with it
        int addRootError = 0;  // addRoot fails with it
        std::vector<platform::FsChange> addRootNotices;
        int instances = 0;

        void push(platform::FsChange change)
        {
            std::lock_guard lock(mutex);
            changes.push_back(std::move(change));
            changed.notify_all();
        }
        // Changes that one wait returns together, as one batch.
        void pushBatch(const std::vector<platform::FsChange>& batch)
        {
            std::lock_guard lock(mutex);
            changes.insert(changes.end(), batch.begin(), batch.end());
            changed.notify_all();
        }
        void failNextRead(int error)
        {
            std::lock_guard lock(mutex);
            readError = error;
            changed.notify_all();
        }
    };

    explicit FakeFileSystemWatcher(Script& script) : script_(script)
    {
        std::lock_guard lock(script_.mutex);
        ++script_.instances;
    }

    int addRoot(const std::string&, bool, std::vector<platform::FsChange>& notices) override
    {
        std::lock_guard lock(script_.mutex);
        notices = script_.addRootNotices;
        return script_.addRootError;
    }
    void removeRoot(const std::string&, bool) override {}
    WaitOutcome waitForChanges(std::vector<platform::FsChange>& changes, std::chrono::milliseconds) override
    {
        std::unique_lock lock(script_.mutex);
        script_.changed.wait(lock, [&] { return woken_ || !script_.changes.empty() || script_.readError != 0; });
        WaitOutcome outcome;
        outcome.woken = std::exchange(woken_, false);
        outcome.error = std::exchange(script_.readError, 0);
        changes.insert(changes.end(), script_.changes.begin(), script_.changes.end());
        script_.changes.clear();
        return outcome;
    }
    void wake() override
    {
        std::lock_guard lock(script_.mutex);
        woken_ = true;
        script_.changed.notify_all();
    }
    std::size_t watchCount() const override { return 0; }

private:
    Script& script_;
    bool woken_ = false;
};

} // namespace chxtest
