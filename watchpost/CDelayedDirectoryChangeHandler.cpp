/*
 * Wraps a real CDirectoryChangeHandler so that watcher callbacks become DelayedNotification
 * records, with their paths held as UTF-8, posted to a CDelayedNotificationThread. On the
 * notification thread, deliver converts the paths back, runs passesFilter and calls the matching
 * method of the real handler. Filtering combines semicolon-separated include and exclude wildcard
 * patterns with the handler's own acceptNotification, enabled and ordered by filterFlags_.
 * Barrier, watch-stopped and task records let callers wait for, or schedule work after, everything
 * posted earlier.
 */
#include "watchpost/CDelayedDirectoryChangeHandler.h"

#include "platform/base/TextEncoding.h"
#include "platform/base/Wildcard.h"

#include <algorithm>

namespace {

// Splits on ';' and drops empty pieces: "*.txt;;*.log;" gives {"*.txt", "*.log"}, and an empty
// text gives no patterns. The loop runs while start <= size so the piece after the last ';' is
// taken; find returns npos there, which min clamps to size.
std::vector<std::wstring> splitPatterns(const std::wstring& text)
{
    std::vector<std::wstring> patterns;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find(L';', start), text.size());
        if (end > start)
            patterns.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return patterns;
}

bool matchesAny(const std::vector<std::wstring>& patterns, std::wstring_view text)
{
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::wstring& pattern) {
        return platform::matchesWildcardPattern(text, pattern);
    });
}

} // namespace

CDelayedDirectoryChangeHandler::CDelayedDirectoryChangeHandler(CDirectoryChangeHandler* realHandler, bool appHasGUI,
                                                               const std::wstring& includeText,
                                                               const std::wstring& excludeText,
                                                               std::uint32_t filterFlags)
    : notifier_(std::make_unique<CDelayedNotificationThread>()),
      realHandler_(realHandler),
      pumpWhileWaiting_(appHasGUI),
      filterFlags_(filterFlags)
{
    // Patterns are parsed only when either text is given; otherwise both lists stay empty, which
    // passesPatterns treats as include everything, exclude nothing.
    if (!includeText.empty() || !excludeText.empty()) {
        includePatterns_ = splitPatterns(includeText);
        excludePatterns_ = splitPatterns(excludeText);
    }
}

CDelayedDirectoryChangeHandler::~CDelayedDirectoryChangeHandler() = default;

void CDelayedDirectoryChangeHandler::setPartialPathOffset(const std::wstring& watchedDirectory)
{
    // The offset skips the watched directory and its separator: "/home/a" gives 7 + 1 = 8 and
    // "/home/a/" gives 8 + 0 = 8, so matching starts at the entry's path relative to the
    // directory.
    if (filterFlags_ & FILTERS_CHECK_PARTIAL_PATH) {
        const bool endsWithSeparator = !watchedDirectory.empty() && watchedDirectory.back() == L'/';
        partialPathOffset_ = static_cast<std::uint32_t>(watchedDirectory.size() + (endsWithSeparator ? 0 : 1));
    } else {
        partialPathOffset_ = 0;
    }
}

void CDelayedDirectoryChangeHandler::post(std::uint32_t type, const std::wstring& path, const std::wstring& newPath,
                                          std::uint32_t errorCode, std::shared_ptr<DeliveryBarrier> delivered)
{
    // Each record captures the offset in force at posting time, so a later setPartialPathOffset
    // leaves queued records unchanged.
    auto record = std::make_unique<DelayedNotification>();
    record->handler = this;
    record->type = type;
    record->path = platform::toUtf8(path);
    record->newPath = platform::toUtf8(newPath);
    record->errorCode = errorCode;
    record->partialPathOffset = partialPathOffset_;
    record->delivered = std::move(delivered);
    notifier_->post(std::move(record));
}

void CDelayedDirectoryChangeHandler::fileAdded(const std::wstring& path)
{
    post(DelayedNotification::FILE_ADDED, path);
}

void CDelayedDirectoryChangeHandler::fileRemoved(const std::wstring& path)
{
    post(DelayedNotification::FILE_REMOVED, path);
}

void CDelayedDirectoryChangeHandler::fileRenamed(const std::wstring& oldPath, const std::wstring& newPath)
{
    post(DelayedNotification::FILE_RENAMED, oldPath, newPath);
}

void CDelayedDirectoryChangeHandler::fileModified(const std::wstring& path)
{
    post(DelayedNotification::FILE_MODIFIED, path);
}

void CDelayedDirectoryChangeHandler::readFailed(std::uint32_t errorCode, const std::wstring& directory)
{
    post(DelayedNotification::READ_FAILED, directory, {}, errorCode);
}

void CDelayedDirectoryChangeHandler::watchStarted(std::uint32_t errorCode, const std::wstring& directory)
{
    // With FILTERS_NO_WATCHSTART_NOTIFICATION set, no record is posted at all, unlike
    // watch-stopped, whose record is always posted.
    if (!(filterFlags_ & FILTERS_NO_WATCHSTART_NOTIFICATION))
        post(DelayedNotification::WATCH_STARTED, directory, {}, errorCode);
}

void CDelayedDirectoryChangeHandler::watchStopped(const std::wstring& directory)
{
    // Blocks until the record is delivered; on the notification thread itself, waitFor delivers
    // queued records meanwhile instead of waiting forever.
    CDelayedNotificationThread::waitFor(*postWatchStopped(directory));
}

std::shared_ptr<DeliveryBarrier> CDelayedDirectoryChangeHandler::postWatchStopped(const std::wstring& directory)
{
    // Posted even when the notice is not passed on: the record still marks the end of the watch.
    auto delivered = std::make_shared<DeliveryBarrier>();
    post(DelayedNotification::WATCH_STOPPED, directory, {}, 0, delivered);
    return delivered;
}

std::shared_ptr<DeliveryBarrier> CDelayedDirectoryChangeHandler::postBarrier()
{
    auto delivered = std::make_shared<DeliveryBarrier>();
    // Carries no paths; deliver returns at once for BARRIER, and deliverRecord signals the barrier
    // afterwards.
    post(DelayedNotification::BARRIER, {}, {}, 0, delivered);
    return delivered;
}

void CDelayedDirectoryChangeHandler::postTask(std::function<void()> task)
{
    auto record = std::make_unique<DelayedNotification>();
    record->type = DelayedNotification::TASK;
    // No handler is set on this record, so deliverRecord runs the task instead of calling deliver.
    record->task = std::move(task);
    notifier_->post(std::move(record));
}

bool CDelayedDirectoryChangeHandler::passesPatterns(const std::wstring& text) const
{
    // An empty include list admits everything and an empty exclude list excludes nothing; when
    // both lists match, exclusion wins.
    const bool included = includePatterns_.empty() || matchesAny(includePatterns_, text);
    const bool excluded = !excludePatterns_.empty() && matchesAny(excludePatterns_, text);
    return included && !excluded;
}

bool CDelayedDirectoryChangeHandler::passesFilter(const DelayedNotification& record, const std::wstring& path,
                                                  const std::wstring& newPath) const
{
    // With both kinds of filtering switched off, every record passes.
    if ((filterFlags_ & FILTERS_DONT_USE_FILTERS) && (filterFlags_ & FILTERS_DONT_USE_HANDLER_FILTER))
        return true;
    // Record types whose value is at or above READ_FAILED skip every filter, so such notices are
    // never dropped here.
    if (record.type >= DelayedNotification::READ_FAILED)
        return true;
    const bool askHandler = !(filterFlags_ & FILTERS_DONT_USE_HANDLER_FILTER);
    // With FILTERS_TEST_HANDLER_FIRST set, the handler is asked before the patterns, and its
    // refusal ends the check; otherwise it is asked last.
    if ((filterFlags_ & FILTERS_TEST_HANDLER_FIRST) && askHandler
        && !realHandler_->acceptNotification(record.type, path, newPath))
        return false;

    if (!(filterFlags_ & FILTERS_DONT_USE_FILTERS)) {
        std::size_t offset = 0;
        // File-name-only takes precedence over partial path when both flags are set:
        // "/w/sub/a.txt" has its last slash at 6, so the offset is 7 and the text matched is
        // "a.txt".
        if (filterFlags_ & FILTERS_CHECK_FILE_NAME_ONLY) {
            const auto slash = path.rfind(L'/');
            offset = slash == std::wstring::npos ? 0 : slash + 1;
        } else if (filterFlags_ & FILTERS_CHECK_PARTIAL_PATH) {
            offset = record.partialPathOffset;
        }
        const auto from = [offset](const std::wstring& text) {
            // An offset at or past the end yields an empty string instead of making substr throw.
            return offset < text.size() ? text.substr(offset) : std::wstring();
        };
        if (!passesPatterns(from(path))) {
            // A rename passes when either the old or the new name passes the patterns; the offset
            // computed from the old path is applied to the new one too.
            if (record.type != DelayedNotification::FILE_RENAMED || !passesPatterns(from(newPath)))
                return false;
        }
    }
    // Here the handler was either asked already or is not to be asked at all.
    if (filterFlags_ & (FILTERS_TEST_HANDLER_FIRST | FILTERS_DONT_USE_HANDLER_FILTER))
        return true;
    return realHandler_->acceptNotification(record.type, path, newPath);
}

void CDelayedDirectoryChangeHandler::deliver(DelayedNotification& record)
{
    // Barriers carry nothing to deliver, and without a real handler every record is dropped; in
    // both cases deliverRecord still signals any barrier attached.
    if (record.type == DelayedNotification::BARRIER || !realHandler_)
        return;
    const std::wstring path = platform::fromUtf8(record.path);
    const std::wstring newPath = platform::fromUtf8(record.newPath);
    if (!passesFilter(record, path, newPath))
        return;
    CDirectoryChangeHandler& handler = *realHandler_;
    switch (record.type) {
    case DelayedNotification::FILE_ADDED:
        handler.fileAdded(path);
        break;
    case DelayedNotification::FILE_REMOVED:
        handler.fileRemoved(path);
        break;
    case DelayedNotification::FILE_MODIFIED:
        handler.fileModified(path);
        break;
    case DelayedNotification::FILE_RENAMED:
        handler.fileRenamed(path, newPath);
        break;
    case DelayedNotification::READ_FAILED:
        handler.readFailed(record.errorCode, path);
        break;
    case DelayedNotification::WATCH_STARTED:
        handler.watchStarted(record.errorCode, path);
        break;
    case DelayedNotification::WATCH_STOPPED:
        // The stop notice is suppressed only here, after filtering, so the record still flows
        // through the queue and its barrier is still signalled.
        if (!(filterFlags_ & FILTERS_NO_WATCHSTOP_NOTIFICATION))
            handler.watchStopped(path);
        break;
    default:
        break;
    }
}
