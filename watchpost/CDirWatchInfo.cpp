/*
 * Holds one watched directory: a counted reference on the caller's handler, a
 * CDelayedDirectoryChangeHandler wrapping it with the watch's filters, and the start/stop state
 * guarded by a mutex and condition variable.
 */
#include "watchpost/CDirWatchInfo.h"

#include "zbcommon/StringUtil.h"

CDirWatchInfo::CDirWatchInfo(CDirectoryChangeHandler* realHandler, const std::wstring& directory,
                             std::uint32_t notifyFilter, bool watchSubtree, const std::wstring& includeFilter,
                             const std::wstring& excludeFilter, bool appHasGUI, std::uint32_t filterFlags)
    : realHandler_(realHandler),
      handler_(std::make_unique<CDelayedDirectoryChangeHandler>(realHandler, appHasGUI, includeFilter,
                                                                excludeFilter, filterFlags)),
      directory_(directory),
      directoryUtf8_(StringUtil::convertToUTF8(directory)),
      notifyFilter_(notifyFilter),
      watchSubtree_(watchSubtree)
{
    // The reference taken here is released in the destructor only after the wrapper is destroyed.
    realHandler_->addRef();
    handler_->setPartialPathOffset(directory_);
}

CDirWatchInfo::~CDirWatchInfo()
{
    handler_.reset();
    realHandler_->release();
}

bool CDirWatchInfo::covers(const std::string& path) const
{
    const std::string& folder = directoryUtf8_;
    // For "/w", the path "/w/a" is covered, while "/w" and "/w/" fail the size test and "/wx/a"
    // fails the separator test.
    const std::size_t prefix = folder == "/" ? 0 : folder.size();
    if (path.size() <= prefix + 1 || path.compare(0, prefix, folder) != 0 || path[prefix] != '/')
        return false;
    // Without a subtree watch only direct entries qualify: "/w/a" passes, "/w/a/b" does not.
    return watchSubtree_ || path.find('/', prefix + 1) == std::string::npos;
}

void CDirWatchInfo::request(State state)
{
    std::lock_guard lock(lock_);
    state_ = state;
    // A new request clears any earlier completion, so waitForCompletion waits for the worker's
    // answer to this request.
    completionSignalled_ = false;
}

CDirWatchInfo::State CDirWatchInfo::state() const
{
    std::lock_guard lock(lock_);
    return state_;
}

void CDirWatchInfo::complete(State state, std::uint32_t error)
{
    std::lock_guard lock(lock_);
    state_ = state;
    lastError_ = error;
    completionSignalled_ = true;
    completed_.notify_all();
}

std::uint32_t CDirWatchInfo::waitForCompletion()
{
    std::unique_lock lock(lock_);
    completed_.wait(lock, [this] { return completionSignalled_; });
    // The flag is consumed, so each completion releases one wait; the error the worker reported is
    // returned.
    completionSignalled_ = false;
    return lastError_;
}
