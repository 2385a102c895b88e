/*
 * Maps each tracked folder to the set of its paths waiting for a watch: waiting adds the path to
 * every given folder, watched removes it from all of them and drops each folder whose set becomes
 * empty.
 */
#include "watchpost/FoldersWaitingForWatches.h"

std::vector<std::wstring> FoldersWaitingForWatches::waiting(const std::wstring& path,
                                                            const std::vector<std::wstring>& trackedFolders)
{
    std::vector<std::wstring> began;
    for (const std::wstring& folder : trackedFolders) {
        auto& parts = waitingParts_[folder];
        // watched erases every set it empties, so an empty set here was just made by operator[];
        // this path starts the folder's wait, and a repeated path adds nothing.
        if (parts.empty())
            began.push_back(folder);
        parts.insert(path);
    }
    return began;
}

std::vector<std::wstring> FoldersWaitingForWatches::watched(const std::wstring& path)
{
    std::vector<std::wstring> ended;
    for (auto folder = waitingParts_.begin(); folder != waitingParts_.end();) {
        if (folder->second.erase(path) > 0 && folder->second.empty()) {
            ended.push_back(folder->first);
            folder = waitingParts_.erase(folder);
        } else {
            ++folder;
        }
    }
    return ended;
}
