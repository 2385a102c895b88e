/*
 * Test handler that records each directory-change callback as a line of text in a mutex-guarded
 * list. It also counts the callbacks that did not run on the notification thread. Tests may
 * install accept to filter notifications and onReadFailed to react to read failures, then read
 * calls(), changes(), has() or waitFor(). HandlerRef holds the reference taken when a handler is
 * made with new and releases it when it goes out of scope.
 */
#pragma once

#include "watchpost/CDelayedNotificationThread.h"
#include "watchpost/CDirectoryChangeHandler.h"

#include "WaitFor.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace chxtest {

// A directory-change handler that writes down every callback as text ("added /x",
// "renamed /a -> /b", "failed 1022 /d", ...) and whether it ran on the notification thread.
class RecordingHandler : public CDirectoryChangeHandler {
public:
    void fileAdded(const std::wstring& path) override { record(L"added " + path); }
    void fileRemoved(const std::wstring& path) override { record(L"removed " + path); }
    void fileModified(const std::wstring& path) override { record(L"modified " + path); }
    void fileRenamed(const std::wstring& oldPath, const std::wstring& newPath) override
    {
        record(L"renamed " + oldPath + L" -> " + newPath);
    }
    void readFailed(std::uint32_t error, const std::wstring& directory) override
    {
        record(L"failed " + std::to_wstring(error) + L" " + directory);
        // The failure is recorded before the hook runs, so the hook can already find it with
        // has().
        if (onReadFailed)
            onReadFailed(error, directory);
    }
    void watchStarted(std::uint32_t error, const std::wstring& directory) override
    {
        record(L"started " + std::to_wstring(error) + L" " + directory);
    }
    void watchStopped(const std::wstring& directory) override { record(L"stopped " + directory); }
    bool acceptNotification(std::uint32_t action, const std::wstring& path, const std::wstring& newPath) override
    {
        // Without an accept function every notification is let through.
        return accept ? accept(action, path, newPath) : true;
    }

    // Returns a copy made under the lock, so callers can go through it while callbacks go on
    // arriving.
    std::vector<std::wstring> calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // The calls that name changes of files (no start, stop or failure notices).
    std::vector<std::wstring> changes() const
    {
        auto all = calls();
        // Drops the lines that begin with started, stopped or failed.
        std::erase_if(all, [](const std::wstring& c) {
            return c.starts_with(L"started") || c.starts_with(L"stopped") || c.starts_with(L"failed");
        });
        return all;
    }
    bool has(const std::wstring& call) const
    {
        const auto all = calls();
        return std::find(all.begin(), all.end(), call) != all.end();
    }
    bool waitFor(const std::wstring& call) const
    {
        // Polls has() until the line shows up or chxtest::waitFor gives up with its default limit.
        return chxtest::waitFor([&] { return has(call); });
    }
    bool allOnNotificationThread() const
    {
        std::lock_guard lock(mutex_);
        // True only if no recorded callback ran off the notification thread.
        return offThread_ == 0;
    }
    // Clears only the recorded lines; the off-thread count is kept.
    void clear()
    {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

    // Set by the test; these hooks are read without taking the mutex.
    std::function<bool(std::uint32_t, const std::wstring&, const std::wstring&)> accept;
    std::function<void(std::uint32_t, const std::wstring&)> onReadFailed;

private:
    void record(const std::wstring& call)
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
        // Counted under the same lock as the line itself, so the count and the list agree.
        if (!CDelayedNotificationThread::isNotificationThread())
            ++offThread_;
    }

    mutable std::mutex mutex_;
    std::vector<std::wstring> calls_;
    int offThread_ = 0;
};

// Holds the reference a test takes by constructing a handler with new.
template <typename Handler>
class HandlerRef {
public:
    HandlerRef() : handler_(new Handler) {}
    // The handler is freed through release rather than delete, which gives back the one reference
    // the new took.
    ~HandlerRef() { handler_->release(); }
    // Copying is deleted so that the reference is released exactly once.
    HandlerRef(const HandlerRef&) = delete;
    HandlerRef& operator=(const HandlerRef&) = delete;
    Handler* get() const { return handler_; }
    Handler* operator->() const { return handler_; }
    Handler& operator*() const { return *handler_; }

private:
    Handler* handler_;
};

} // namespace chxtest
