/*
 * Decides whether a tracked folder holds a Subversion working copy of the configured repository,
 * and removes that ".svn" in a separate later step. checkWorkingCopy records the folder's device
 * and inode. It opens the folder without following links, or through its canonical target when the
 * tracked path is itself a link. removeWorkingCopyAdministration reopens the path the same way and
 * removes only if that identity is unchanged. Both steps judge ownership with a
 * WorkingCopyOwnership built from the repository's path and UUID, which repositoryUuid reads
 * through the Subversion repository library.
 */
#include "rigging/WorkingCopyAdministration.h"

#include "platform/base/FileDescriptor.h"
#include "platform/base/FolderRemoval.h"
#include "platform/base/SystemError.h"
#include "platform/svn/AprPool.h"
#include "platform/svn/SvnError.h"
#include "platform/svn/SvnLibrary.h"
#include "platform/svn/SvnPath.h"
#include "platform/svn/WorkingCopyOwnership.h"

#include <svn_fs.h>
#include <svn_repos.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace rigging {

namespace fs = std::filesystem;

namespace {

// The one rule of the core server: a working copy is Chronodex's only where it is a checkout of
// the configured repository at the tracked folder's own path in it.
platform::WorkingCopyOwnership ownershipFor(const ConfiguredRepository& repository)
{
    return platform::WorkingCopyOwnership(platform::historyRepositoryAt(repository.path, repository.uuid));
}

platform::FileDescriptor openWithoutFollowing(int parent, const char* path)
{
    // O_NOFOLLOW makes a link at the last path component fail with ELOOP, and O_DIRECTORY makes a
    // file fail with ENOTDIR; the removal relies on those errno values.
    return platform::FileDescriptor(::openat(parent, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::optional<FolderIdentity> identityOf(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return std::nullopt;
    // Device and inode name the folder independently of its path, so a folder replaced under the
    // same path compares unequal.
    return FolderIdentity{status.st_dev, status.st_ino};
}

// Whether the folder open at `folder` is the root of one of `repository`'s working copies that
// the core server made.
bool holdsOurAdministration(const platform::FileDescriptor& folder, const ConfiguredRepository& repository)
{
    return ownershipFor(repository).isOwnRootAt(folder.get());
}

WorkingCopyCheck checkBehindLink(const fs::path& trackedFolder, const ConfiguredRepository& repository)
{
    std::error_code error;
    // canonical resolves every link in the path, so a dangling link or a loop gives the None
    // verdict.
    const fs::path target = fs::canonical(trackedFolder, error);
    if (error)
        return {};
    const platform::FileDescriptor folder(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid() || !holdsOurAdministration(folder, repository))
        return {};
    const auto identity = identityOf(folder.get());
    if (!identity)
        return {};
    // Only reported: the removal opens the tracked path without following, so it meets ELOOP at a
    // link.
    return {WorkingCopyCheck::Verdict::OursBehindLink, *identity, target};
}

} // namespace

std::optional<std::string> repositoryUuid(const fs::path& repository)
{
    try {
        platform::initialiseSvnLibrary();
        // The pool owns what the open repository allocates, including the UUID string, which is
        // why that string is copied before the pool goes.
        platform::AprPool pool;
        svn_repos_t* repos = nullptr;
        platform::checkSvn(
            svn_repos_open3(&repos, platform::canonicalPath(repository.string()).c_str(), nullptr, pool, pool));
        const char* uuid = nullptr;
        platform::checkSvn(svn_fs_get_uuid(svn_repos_fs(repos), &uuid, pool));
        if (uuid == nullptr)
            return std::nullopt;
        return std::string(uuid);
    } catch (const platform::SvnError&) {
        return std::nullopt;
    }
}

WorkingCopyCheck checkWorkingCopy(const fs::path& trackedFolder, const ConfiguredRepository& repository)
{
    struct stat status {};
    // A relative path is refused, since it would be resolved against the current directory.
    if (!trackedFolder.is_absolute() || ::lstat(trackedFolder.c_str(), &status) != 0)
        return {};
    if (S_ISLNK(status.st_mode))
        return checkBehindLink(trackedFolder, repository);
    const platform::FileDescriptor folder = openWithoutFollowing(AT_FDCWD, trackedFolder.c_str());
    if (!folder.valid() || !holdsOurAdministration(folder, repository))
        return {};
    const auto identity = identityOf(folder.get());
    if (!identity)
        return {};
    return {WorkingCopyCheck::Verdict::Ours, *identity, {}};
}

std::string removeWorkingCopyAdministration(const fs::path& trackedFolder, const FolderIdentity& checked,
                                            const ConfiguredRepository& repository,
                                            const std::function<void()>& afterCheck)
{
    // Runs between the check and the open, the window in which the folder could be swapped.
    if (afterCheck)
        afterCheck();
    const platform::FileDescriptor folder = openWithoutFollowing(AT_FDCWD, trackedFolder.c_str());
    if (!folder.valid()) {
        if (errno == ENOENT)
            return {}; // the tracked folder went, and its ".svn" with it
        if (errno == ELOOP || errno == ENOTDIR)
            return trackedFolder.string() + " is no longer the folder that was checked (it is now a symbolic link "
                                            "or a file)";
        return "could not open " + trackedFolder.string() + ": " + platform::errnoText(errno);
    }
    // Compared with the identity checkWorkingCopy recorded; a failed fstat gives nothing, which
    // also differs.
    if (identityOf(folder.get()) != checked)
        return trackedFolder.string() + " is no longer the folder that was checked";
    using Outcome = platform::AdministrationRemoval::Outcome;
    const platform::AdministrationRemoval removal =
        platform::removeOwnAdministration(ownershipFor(repository), folder.get(), trackedFolder);
    // Missing counts as done just like Removed; any other outcome returns its reason.
    return removal.outcome == Outcome::Removed || removal.outcome == Outcome::Missing ? std::string{} : removal.reason;
}

} // namespace rigging
