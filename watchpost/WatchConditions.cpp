/*
 * Reports watch conditions in the log: each raise writes an ERROR line, and each clear or untrack
 * writes an INFO line. A counter of folders lacking watches, guarded by the mutex, is used only
 * for NoWatchesLeft. Only a raise that finds the counter at zero logs, and clears and untracks
 * lower it again. The other conditions log on every call and leave the counter alone.
 */
#include "watchpost/WatchConditions.h"

#include "zbcommon/Logger.h"

namespace {
const wchar_t* const source = L"WatchConditions";
}

LoggedWatchConditions::LoggedWatchConditions(Logger* logger) : logger_(logger) {}

void LoggedWatchConditions::raised(Condition condition, const std::wstring& folder, const std::wstring& detail)
{
    switch (condition) {
    case Condition::NoWatchesLeft: {
        std::lock_guard lock(mutex_);
        // Post-increment: the first raise sees 0, logs and leaves 1, and later raises return
        // silently. Example: three folders raised give one ERROR and a counter of 3; once all
        // three are cleared it is 0 again, and the next raise logs.
        if (foldersWithoutWatch_++ != 0)
            return;
        // The message names the part that waits when detail gives one, and falls back to the
        // folder otherwise.
        logger_->errorf(source,
                        L"Cannot watch %s and the folders below it: no inotify watches are left "
                        L"(limit fs.inotify.max_user_watches). Raise the limit, for example with "
                        L"\"sysctl fs.inotify.max_user_watches=1048576\", and keep it in a file under "
                        L"/etc/sysctl.d/. Changes there are not reported until then: they are watched "
                        L"again as soon as watches are free, and what changed meanwhile is recorded.",
                        (detail.empty() ? folder : detail).c_str());
        return;
    }
    case Condition::WatchFailed:
        logger_->errorf(source, L"Cannot watch %s: %s", folder.c_str(), detail.c_str());
        return;
    case Condition::UnseenChanges:
        logger_->errorf(source,
                        L"%s lies on a file system (%s) whose changes made elsewhere, on another machine "
                        L"or through another mount, are not reported: it is brought up to date periodically.",
                        folder.c_str(), detail.c_str());
        return;
    case Condition::AloneUnwatched:
        logger_->errorf(source,
                        L"Cannot watch %s itself: no inotify watches are left (limit "
                        L"fs.inotify.max_user_watches). The tracked folders in it are watched and recorded; "
                        L"only one that is removed or moved away and then comes back meanwhile is not watched "
                        L"again until Chronodex next starts. Raise the limit, for example with \"sysctl "
                        L"fs.inotify.max_user_watches=1048576\", and keep it in a file under /etc/sysctl.d/.",
                        folder.c_str());
        return;
    }
}

void LoggedWatchConditions::cleared(Condition condition, const std::wstring& folder)
{
    switch (condition) {
    case Condition::NoWatchesLeft: {
        std::lock_guard lock(mutex_);
        // The counter is unsigned, so this check stops a clear that has no matching raise from
        // wrapping it to its maximum, which would silence every later ERROR.
        if (foldersWithoutWatch_ > 0)
            --foldersWithoutWatch_;
        logger_->infof(source, L"%s is watched again; what changed there meanwhile is recorded now", folder.c_str());
        return;
    }
    case Condition::AloneUnwatched:
        logger_->infof(source, L"%s is watched again", folder.c_str());
        return;
    // These two share the wording that untracked uses for any condition.
    case Condition::WatchFailed:
    case Condition::UnseenChanges:
        logger_->infof(source, L"%s is no longer watched", folder.c_str());
        return;
    }
}

void LoggedWatchConditions::untracked(Condition condition, const std::wstring& folder)
{
    // A folder whose tracking ends while it waits for a watch must release its count too;
    // otherwise the lack of watches in other folders would never be logged again.
    if (condition == Condition::NoWatchesLeft) {
        std::lock_guard lock(mutex_);
        if (foldersWithoutWatch_ > 0)
            --foldersWithoutWatch_;
    }
    logger_->infof(source, L"%s is no longer watched", folder.c_str());
}
