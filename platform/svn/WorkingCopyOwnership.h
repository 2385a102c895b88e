#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

// The repository whose working copies the system makes: each tracked folder is a checkout of its
// own path in it, made in place.
struct HistoryRepository {
    std::string rootUrl; // the repository's "file://" URL
    std::string uuid;    // empty where the repository cannot be read (a disk that is not mounted)
};

// The history repository in `folder`; `uuid` as read from it (empty where it cannot be read).
HistoryRepository historyRepositoryAt(const std::filesystem::path& folder, std::string uuid);

// What a working copy's administrative data records of its repository.
struct WorkingCopyIdentity {
    std::string uuid;
    std::string rootUrl;
    std::string relpath; // the working copy's root folder in the repository ("" for its root)
    bool operator==(const WorkingCopyIdentity&) const = default;
};

// A working copy as the library finds it: the nearest folder at or above a path whose ".svn"
// holds a working copy that the library opens. A folder ".svn" that holds none (a cache that a
// tool happens to name so, an empty folder) makes no working copy, as it makes none for the
// library.
struct WorkingCopyRoot {
    std::string folder;
    // None for a working copy the library recognises but cannot read now (another format, work
    // left unfinished by a killed writer): it is never taken for the system's own.
    std::optional<WorkingCopyIdentity> identity;
    // The ".svn" folder's device and inode: what tells one checkout from another made in its place.
    dev_t device = 0;
    ino_t inode = 0;
};

// The one answer to "is this working copy ours?", for every part that writes or removes: a
// working copy is the system's own only where its root is a checkout of the history repository
// (its UUID; its URL where the repository cannot be read) whose path in the repository, read as a
// local path, is that very root folder (the same folder on disk). Everything else is the user's.
//
// Roots are found by looking at ".svn" along the path on every question; what the library read of
// a ".svn" is remembered and used again only while that ".svn" is still the same folder, unchanged
// (device, inode, change time) and holds the same database (device, inode): a checkout made,
// removed, moved or replaced changes one of these, and the library is asked again. The
// database itself changes with every commit and is not part of the key: only a command run on
// that working copy itself (a switch) rewrites what it records of its repository in place.
// Safe from any thread.
class WorkingCopyOwnership {
public:
    explicit WorkingCopyOwnership(HistoryRepository repository);

    const HistoryRepository& repository() const { return repository_; }

    // The working copy in which `path` lies (above its nearest existing folder when the path is
    // gone); none outside every working copy.
    std::optional<WorkingCopyRoot> rootOf(const std::string& path) const;
    // Whether `root` is one of the system's own working copies.
    bool isOwn(const WorkingCopyRoot& root) const;
    // Whether `path` lies in one of the system's own working copies.
    bool isOurs(const std::string& path) const;
    // The root of the user's working copy in which `path` lies; none where it lies in one of the
    // system's own or in none.
    std::optional<WorkingCopyRoot> userCheckoutHolding(const std::string& path) const;
    // The user's working copy in which `path` lies, where its root lies strictly below
    // `jobFolder` (a checkout of the user's inside a tracked folder).
    std::optional<WorkingCopyRoot> userCheckoutBelow(const std::string& path, const std::string& jobFolder) const;

    // The same answers for the folder open at `folder` (a descriptor), read through that
    // descriptor: what is checked is what is acted on. Only a ".svn" right in that folder counts.
    std::optional<WorkingCopyIdentity> identityAt(int folder) const;
    bool isOwnRootAt(int folder) const;

    // Forgets what was read (after the system itself replaced or relocated a working copy).
    void forget() const;

private:
    struct AdministrationKey {
        dev_t device = 0;
        ino_t inode = 0;
        long long changedSeconds = 0;
        long changedNanoseconds = 0;
        dev_t databaseDevice = 0;
        ino_t databaseInode = 0;
        // For a ".svn" that is no working copy: its database changed in place may make it one.
        long long databaseSize = -1;
        long long databaseModified = 0;
    };
    struct Known {
        AdministrationKey key;
        std::optional<WorkingCopyRoot> root; // none: no working copy there
        bool stillDescribes(const AdministrationKey& now) const;
    };

    std::optional<WorkingCopyRoot> workingCopyAt(const std::string& folder, const AdministrationKey& key) const;
    bool isOwnIdentity(const WorkingCopyIdentity& identity, dev_t device, ino_t inode) const;

    HistoryRepository repository_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, Known> known_; // by the folder holding ".svn"
};

// Removes the ".svn" folder of the folder open at `folder` where it is one of the system's own
// working copies, through descriptors only: ".svn" is opened without following a link, must be
// the one whose repository was read, and is emptied and removed relative to `folder`. `shown`
// names the folder in the texts. Where `madeBySystem` says of the ".svn" open at its descriptor
// that the system made it (its own record), it goes also when its database cannot be read.
struct AdministrationRemoval {
    enum class Outcome {
        Removed,
        Missing, // there was no ".svn"
        NotOurs, // it is no working copy of the system's own (or changed while it was checked): it stays
        Failed,  // removal began but something could not be removed
    };
    Outcome outcome = Outcome::Missing;
    std::string reason; // for NotOurs and Failed
};
AdministrationRemoval removeOwnAdministration(const WorkingCopyOwnership& ownership, int folder,
                                              const std::filesystem::path& shown,
                                              const std::function<bool(int administration)>& madeBySystem = {});

} // namespace platform
