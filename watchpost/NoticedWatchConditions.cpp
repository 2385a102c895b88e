/*
 * Passes each condition to a LoggedWatchConditions first, then turns it into the user's recording
 * notices. Raising a condition posts a stop notice with its cause and advice; clearing either
 * tells that recording resumed or drops the notice; untracking drops it. The stop kind follows the
 * condition the same way throughout. UnseenChanges maps to FileSystemUnseen, NoWatchesLeft and
 * WatchFailed map to FolderUnwatched, and AloneUnwatched has no notice.
 */
#include "watchpost/NoticedWatchConditions.h"

#include "zbcommon/RecordingNotices.h"

#include <algorithm>

NoticedWatchConditions::NoticedWatchConditions(Logger* logger, RecordingNotices& notices,
                                               std::chrono::milliseconds refreshPeriod)
    : logged_(logger), notices_(notices), refreshPeriod_(refreshPeriod)
{
}

std::wstring periodText(std::chrono::milliseconds period)
{
    // Rounds up to whole seconds, at least one. For example, 90000 ms gives "90 seconds" (not a
    // whole minute), 120000 ms gives "2 minutes", 7200000 ms gives "2 hours", and 0 or 500 ms
    // gives "1 second".
    const auto seconds = std::max<long long>(1, std::chrono::ceil<std::chrono::seconds>(period).count());
    const auto counted = [](long long count, const wchar_t* unit) {
        return std::to_wstring(count) + L" " + unit + (count == 1 ? L"" : L"s");
    };
    if (seconds % 3600 == 0)
        return counted(seconds / 3600, L"hour");
    if (seconds % 60 == 0)
        return counted(seconds / 60, L"minute");
    return counted(seconds, L"second");
}

RecordingNotices& NoticedWatchConditions::processNotices()
{
    // The language initialises a function-local static once, even across threads; pointing it at
    // the heap means no destructor runs at exit.
    static RecordingNotices* const notices = new RecordingNotices();
    return *notices;
}

void NoticedWatchConditions::raised(Condition condition, const std::wstring& folder, const std::wstring& detail)
{
    logged_.raised(condition, folder, detail);
    switch (condition) {
    case Condition::NoWatchesLeft:
        // A detail naming some other folder than the tracked one points to the subfolder that ran
        // out of watches; an empty detail, or the folder itself, means the whole tree.
        notices_.stopped(RecordingStop::FolderUnwatched, folder,
                         detail.empty() || detail == folder
                             ? L"No inotify watches are left for it and the folders below it."
                             : L"No inotify watches are left for some of the folders in it, such as " + detail + L".",
                         L"Raise the inotify watch limit: \"sudo sysctl fs.inotify.max_user_watches=1048576\", and keep "
                         L"it in a file under /etc/sysctl.d/. The folder is watched again as soon as watches are free.");
        return;
    case Condition::WatchFailed:
        notices_.stopped(RecordingStop::FolderUnwatched, folder, L"It cannot be watched: " + detail + L".",
                         L"Check that the folder can be read, then pause and resume its tracking.");
        return;
    case Condition::UnseenChanges:
        // The refresh period given at construction is shown in its largest exact unit, "1 minute"
        // by default.
        notices_.stopped(RecordingStop::FileSystemUnseen, folder,
                         L"It lies on a file system (" + detail
                             + L") whose changes made elsewhere, on another machine or through another mount, are "
                               L"not seen as they happen. Changes made here through this folder are recorded at once.",
                         L"Nothing is lost: the folder is brought up to date periodically, so such changes reach the "
                         L"history within "
                             + periodText(refreshPeriod_) + L". Track a local folder to record them at once.");
        return;
    case Condition::AloneUnwatched:
        // Every tracked folder in it is recorded: nothing stops, so the log alone tells it.
        return;
    }
}

void NoticedWatchConditions::cleared(Condition condition, const std::wstring& folder)
{
    logged_.cleared(condition, folder);
    switch (condition) {
    case Condition::NoWatchesLeft:
        // Watches are free again, so the notices tell that this folder is recorded again rather
        // than only dropping the stop notice.
        notices_.recordingAgain(RecordingStop::FolderUnwatched, folder);
        return;
    case Condition::WatchFailed:
        // The folder is no longer watched at all (its job went): nothing is recorded again.
        notices_.forget(RecordingStop::FolderUnwatched, folder);
        return;
    case Condition::UnseenChanges:
        notices_.forget(RecordingStop::FileSystemUnseen, folder);
        return;
    case Condition::AloneUnwatched:
        return;
    }
}

void NoticedWatchConditions::untracked(Condition condition, const std::wstring& folder)
{
    logged_.untracked(condition, folder);
    // AloneUnwatched never posted a notice, so there is nothing to forget.
    if (condition == Condition::AloneUnwatched)
        return;
    notices_.forget(condition == Condition::UnseenChanges ? RecordingStop::FileSystemUnseen : RecordingStop::FolderUnwatched,
                    folder);
}
