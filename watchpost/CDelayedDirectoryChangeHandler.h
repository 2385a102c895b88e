#pragma once

#include "watchpost/CDelayedNotificationThread.h"
#include "watchpost/CDirectoryChangeHandler.h"
#include "watchpost/DelayedNotification.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Stands between a watcher's worker thread and the real handler: every callback becomes a
// record posted to the notification thread, which delivers it to the real handler after the
// filter step. Records of one wrapper are delivered in the order they were posted.
class CDelayedDirectoryChangeHandler : public CDirectoryChangeHandler {
public:
    enum FilterFlags : std::uint32_t {
        FILTERS_DONT_USE_FILTERS = 0x01,
        FILTERS_CHECK_PARTIAL_PATH = 0x04,
        FILTERS_CHECK_FILE_NAME_ONLY = 0x08,
        FILTERS_TEST_HANDLER_FIRST = 0x10,
        FILTERS_DONT_USE_HANDLER_FILTER = 0x20,
        FILTERS_NO_WATCHSTART_NOTIFICATION = 0x40,
        FILTERS_NO_WATCHSTOP_NOTIFICATION = 0x80,
    };

    // `appHasGUI` is kept for the interface; Linux has one carrier, the notification thread.
    CDelayedDirectoryChangeHandler(CDirectoryChangeHandler* realHandler, bool appHasGUI,
                                   const std::wstring& includeText, const std::wstring& excludeText,
                                   std::uint32_t filterFlags);
    ~CDelayedDirectoryChangeHandler() override;

    void fileAdded(const std::wstring& path) override;
    void fileRemoved(const std::wstring& path) override;
    void fileRenamed(const std::wstring& oldPath, const std::wstring& newPath) override;
    void fileModified(const std::wstring& path) override;
    void readFailed(std::uint32_t errorCode, const std::wstring& directory) override;
    void watchStarted(std::uint32_t errorCode, const std::wstring& directory) override;
    // Returns only after the real handler's watchStopped (and every earlier record) ran.
    void watchStopped(const std::wstring& directory) override;

    // Posts the watch-stopped notice without waiting; the barrier is set once it was delivered.
    std::shared_ptr<DeliveryBarrier> postWatchStopped(const std::wstring& directory);
    // Posts a record that delivers nothing; the barrier is set once every earlier one was.
    std::shared_ptr<DeliveryBarrier> postBarrier();
    // Runs `task` on the notification thread after every record posted before it.
    void postTask(std::function<void()> task);

    // Where the patterns start matching when FILTERS_CHECK_PARTIAL_PATH is set.
    void setPartialPathOffset(const std::wstring& watchedDirectory);

    CDirectoryChangeHandler* getRealHandler() const { return realHandler_; }

    // On the notification thread.
    void deliver(DelayedNotification& record);
    bool passesFilter(const DelayedNotification& record, const std::wstring& path, const std::wstring& newPath) const;

private:
    void post(std::uint32_t type, const std::wstring& path, const std::wstring& newPath = {},
              std::uint32_t errorCode = 0, std::shared_ptr<DeliveryBarrier> delivered = nullptr);
    bool passesPatterns(const std::wstring& text) const;

    std::unique_ptr<CDelayedNotifier> notifier_;
    CDirectoryChangeHandler* realHandler_;
    bool pumpWhileWaiting_;
    std::uint32_t filterFlags_;
    std::uint32_t partialPathOffset_ = 0;
    std::vector<std::wstring> includePatterns_;
    std::vector<std::wstring> excludePatterns_;
};
