#pragma once

#include <cstddef>
#include <mutex>
#include <string>

class Logger;

// Conditions under which changes in a folder are not recorded as they happen. Each is told here
// when it begins (`raised`) and, where it can end, when it ends (`cleared`), for one folder at a
// time: "folder X is not watched because Y", "folder X is watched again". This is the one place
// that tells the user of them.
class WatchConditions {
public:
    enum class Condition {
        NoWatchesLeft, // parts of the watched folder have no inotify watch: none are left
                       // (`detail` names the first part that waits)
        WatchFailed,   // the folder has no watch for another reason (`detail`), not tried again
        UnseenChanges, // the folder lies on a file system whose changes made elsewhere inotify
                       // does not see (`detail` names it); it is brought up to date periodically
        AloneUnwatched, // a folder watched alone (the folder that holds a tracked folder) has no
                        // inotify watch: none are left. The tracked folders in it have watches of
                        // their own; only the changes of their own entries there go unseen
    };

    virtual ~WatchConditions() = default;
    virtual void raised(Condition condition, const std::wstring& folder, const std::wstring& detail) = 0;
    virtual void cleared(Condition condition, const std::wstring& folder) = 0;
    // The condition ends since the folder is no longer watched at all (its tracking ended).
    virtual void untracked(Condition condition, const std::wstring& folder) = 0;
};

// Tells the conditions in the log: an ERROR line when one begins (for the lack of watches only
// while no other folder lacks one, not once for every folder of a burst), an INFO line when it ends.
class LoggedWatchConditions : public WatchConditions {
public:
    explicit LoggedWatchConditions(Logger* logger);

    void raised(Condition condition, const std::wstring& folder, const std::wstring& detail) override;
    void cleared(Condition condition, const std::wstring& folder) override;
    void untracked(Condition condition, const std::wstring& folder) override;

private:
    Logger* logger_;
    std::mutex mutex_;
    std::size_t foldersWithoutWatch_ = 0;
};
