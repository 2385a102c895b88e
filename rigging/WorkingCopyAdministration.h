#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <sys/types.h>

// The working copies a repository leaves in the tracked folders: each tracked folder holds the
// administrative folder ".svn" of its checkout. Once the repository is deleted they belong to
// nothing, and a folder that holds one can never be tracked again.
namespace rigging {

// The UUID of the repository in `repository`, or nothing when it is no readable repository.
std::optional<std::string> repositoryUuid(const std::filesystem::path& repository);

// The repository the configuration names, as its working copies tell it.
struct ConfiguredRepository {
    std::filesystem::path path;
    // Empty when the repository cannot be read (not there: a disk that is not mounted). Its
    // working copies are then those the core server made for the tracked folders: checkouts of
    // the repository's URL, each at the tracked folder's own path in it.
    std::string uuid;
};

// A folder as it was checked, opened without following a link.
struct FolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FolderIdentity&) const = default;
};

// What a tracked folder holds of the configured repository.
struct WorkingCopyCheck {
    enum class Verdict {
        None,           // no working copy of it (none, another repository's, or unreadable)
        Ours,           // ".svn" at the folder is a working copy of it
        OursBehindLink, // the same, but the tracked folder is a symbolic link
    };
    Verdict verdict = Verdict::None;
    FolderIdentity folder;            // the folder checked (for OursBehindLink, the link's target)
    std::filesystem::path linkTarget; // OursBehindLink: where the link leads
};

// Looks at ".svn" of the tracked folder `trackedFolder`; reads only, follows a link only to
// name what stays behind it.
WorkingCopyCheck checkWorkingCopy(const std::filesystem::path& trackedFolder, const ConfiguredRepository& repository);

// Removes ".svn" of `trackedFolder` through descriptors of what was checked: the folder is opened
// without following a link and must be `checked`; the repository is read through that descriptor
// and must still be `repository`'s; ".svn" is opened and removed relative to it, so a link swapped
// in meanwhile is never followed. `afterCheck` runs before the folder is opened (where tests swap
// a link in). Answers why ".svn" is still there, or empty when it is gone (or the folder was).
std::string removeWorkingCopyAdministration(const std::filesystem::path& trackedFolder, const FolderIdentity& checked,
                                            const ConfiguredRepository& repository,
                                            const std::function<void()>& afterCheck = {});

} // namespace rigging
