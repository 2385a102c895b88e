#pragma once

#include "pathbadge/core/RecentFolders.h"

#include "zbcommon/TrackingJob.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace pathbadge {

// What is known about items without asking the core server, shared by the worker that asks and
// the host thread that reads: the answers asked per path, and per folder the job that holds its
// items and the user's checkout they lie in, which that job leaves out. A job holds every item of
// a folder it holds (job folders never lie inside one another), so one answer decides a whole
// folder's files, and the answer about a folder decides its own items before they are shown. A
// folder's subfolders are decided only where its items lie in a checkout (so do theirs): any
// other subfolder may be a job folder or a checkout itself.
//
// Kept per folder for the `folderCapacity` folders used most recently, so a long session of
// browsing keeps a bounded amount. Forgetting (a job changed) starts a new generation: an answer
// asked for before that arrives too late to be kept.
class MembershipCache {
public:
    static constexpr std::size_t DEFAULT_FOLDER_CAPACITY = 64;

    explicit MembershipCache(std::size_t folderCapacity = DEFAULT_FOLDER_CAPACITY);

    // What the core server said of an item: the job that holds it (id 0: none) and, where that
    // job tracks it, the user's checkout it lies in that the job leaves out (empty: none;
    // nothing: not asked).
    struct Answer {
        TrackingJob holder;
        std::optional<std::wstring> leftOutCheckout;
    };

    std::optional<bool> find(const std::wstring& path, bool isDirectory) const;
    // The job that holds the item (id 0: none), when an answer decided it.
    std::optional<TrackingJob> holderOf(const std::wstring& path, bool isDirectory) const;
    // The left-out checkout the item lies in (empty: none), when an answer decided it.
    std::optional<std::wstring> leftOutCheckoutOf(const std::wstring& path, bool isDirectory) const;
    std::uint64_t generation() const;
    // Keeps what the core server said of `path`, when no forget happened since
    // `askedInGeneration`. Returns whether the item carries the emblem.
    bool store(const std::wstring& path, bool isDirectory, const Answer& answer, std::uint64_t askedInGeneration);
    // Whether an item carries the emblem: the job that holds it tracks it, outside every checkout
    // the job leaves out.
    static bool carriesEmblem(const FileLocation& location, const Answer& answer);
    void forgetAll();
    // The number of folders of which something is kept.
    std::size_t foldersKept() const;

private:
    struct Folder {
        struct Item {
            bool member = false;
            std::optional<std::wstring> leftOutCheckout;
        };
        std::unordered_map<std::wstring, Item> answers;
        // The job that holds the folder's items (id 0: none), once an answer told it.
        std::optional<TrackingJob> job;
        // The left-out checkout the folder's items lie in (empty: none), once an answer told it.
        std::optional<std::wstring> leftOutCheckout;
        // Items of the folder that are job folders themselves, with their job.
        std::unordered_map<std::wstring, TrackingJob> jobFolders;
    };

    std::optional<bool> decidedByFolder(const Folder& folder, const std::wstring& path, bool isDirectory) const;
    static void learnCheckoutOfFolder(Folder& folder, const std::wstring& path, bool isDirectory,
                                      const std::optional<std::wstring>& checkout);

    mutable std::mutex mutex_;
    // Used under the lock only: a lookup makes its folder the newest.
    mutable RecentFolders<Folder> folders_;
    std::uint64_t generation_ = 0;
};

} // namespace pathbadge
