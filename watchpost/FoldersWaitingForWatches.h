#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

// Which parts of each tracked folder wait for an inotify watch. A tracked folder with thousands
// of subfolders beyond the watch limit is one stop for the user, not thousands: it begins with
// the first part that waits and ends when none waits any more.
class FoldersWaitingForWatches {
public:
    // `path` waits for a watch; `trackedFolders` are the tracked folders that hold it. Answers
    // those of them that had no waiting part before.
    std::vector<std::wstring> waiting(const std::wstring& path, const std::vector<std::wstring>& trackedFolders);

    // `path` no longer waits (it is watched, gone or no longer wanted). Answers the tracked
    // folders none of whose parts wait any more.
    std::vector<std::wstring> watched(const std::wstring& path);

private:
    std::map<std::wstring, std::set<std::wstring>> waitingParts_; // tracked folder -> its waiting paths
};
