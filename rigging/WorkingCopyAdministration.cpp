#include "rigging/WorkingCopyAdministration.h"

#include "platform/base/FileDescriptor.h"
#include "platform/base/FolderRemoval.h"
#include "platform/base/SystemError.h"
#include "platform/svn/AprPool.h"
#include "platform/svn/SvnError.h"
#include "platform/svn/SvnLibrary.h"
#include "platform/svn/SvnPath.h"

#include <svn_client.h>
#include <svn_dirent_uri.h>
#include <svn_fs.h>
#include <svn_path.h>
#include <svn_repos.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace rigging {

namespace fs = std::filesystem;

namespace {

constexpr const char* ADMINISTRATION = ".svn";

// What a working copy's administrative data records of its repository.
struct WorkingCopyIdentity {
    std::string rootUrl;
    std::string uuid;
    std::string url; // of the working copy's root folder
};

// Read from the administrative data only (no repository is contacted, nothing is written).
// `path` may be /proc/self/fd/N, so that what is read is what the descriptor names.
std::optional<WorkingCopyIdentity> readIdentity(const std::string& path)
{
    try {
        platform::initialiseSvnLibrary();
        platform::AprPool pool;
        svn_client_ctx_t* context = nullptr;
        platform::checkSvn(svn_client_create_context2(&context, nullptr, pool));
        const std::string folder = platform::canonicalPath(path);
        const char* root = nullptr;
        const char* uuid = nullptr;
        platform::checkSvn(svn_client_get_repos_root(&root, &uuid, folder.c_str(), context, pool, pool));
        const char* url = nullptr;
        platform::checkSvn(svn_client_url_from_path2(&url, folder.c_str(), context, pool, pool));
        if (root == nullptr || uuid == nullptr || url == nullptr)
            return std::nullopt;
        return WorkingCopyIdentity{root, uuid, url};
    } catch (const platform::SvnError&) {
        return std::nullopt;
    }
}

// The URL at which the core server keeps `trackedFolder` in the repository at `repository`.
std::optional<std::pair<std::string, std::string>> expectedUrls(const fs::path& repository, const fs::path& trackedFolder)
{
    try {
        platform::initialiseSvnLibrary();
        platform::AprPool pool;
        const char* root = nullptr;
        platform::checkSvn(
            svn_uri_get_file_url_from_dirent(&root, platform::canonicalPath(repository.string()).c_str(), pool));
        const std::string relative = trackedFolder.relative_path().string();
        return std::pair<std::string, std::string>(root, svn_path_url_add_component2(root, relative.c_str(), pool));
    } catch (const platform::SvnError&) {
        return std::nullopt;
    }
}

bool belongsTo(const WorkingCopyIdentity& workingCopy, const fs::path& trackedFolder, const ConfiguredRepository& repository)
{
    if (!repository.uuid.empty())
        return workingCopy.uuid == repository.uuid;
    const auto expected = expectedUrls(repository.path, trackedFolder);
    return expected && workingCopy.rootUrl == expected->first && workingCopy.url == expected->second;
}

std::string descriptorPath(const platform::FileDescriptor& descriptor)
{
    return "/proc/self/fd/" + std::to_string(descriptor.get());
}

platform::FileDescriptor openWithoutFollowing(int parent, const char* path)
{
    return platform::FileDescriptor(::openat(parent, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::optional<FolderIdentity> identityOf(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return std::nullopt;
    return FolderIdentity{status.st_dev, status.st_ino};
}

// Whether the folder open at `folder` holds a real ".svn" folder of `repository`'s working copy.
bool holdsOurAdministration(const platform::FileDescriptor& folder, const fs::path& trackedFolder,
                            const ConfiguredRepository& repository)
{
    if (!openWithoutFollowing(folder.get(), ADMINISTRATION).valid())
        return false;
    const auto identity = readIdentity(descriptorPath(folder));
    return identity && belongsTo(*identity, trackedFolder, repository);
}

WorkingCopyCheck checkBehindLink(const fs::path& trackedFolder, const ConfiguredRepository& repository)
{
    std::error_code error;
    const fs::path target = fs::canonical(trackedFolder, error);
    if (error)
        return {};
    const platform::FileDescriptor folder(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid() || !holdsOurAdministration(folder, trackedFolder, repository))
        return {};
    const auto identity = identityOf(folder.get());
    if (!identity)
        return {};
    return {WorkingCopyCheck::Verdict::OursBehindLink, *identity, target};
}

} // namespace

std::optional<std::string> repositoryUuid(const fs::path& repository)
{
    try {
        platform::initialiseSvnLibrary();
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
    if (!trackedFolder.is_absolute() || ::lstat(trackedFolder.c_str(), &status) != 0)
        return {};
    if (S_ISLNK(status.st_mode))
        return checkBehindLink(trackedFolder, repository);
    const platform::FileDescriptor folder = openWithoutFollowing(AT_FDCWD, trackedFolder.c_str());
    if (!folder.valid() || !holdsOurAdministration(folder, trackedFolder, repository))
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
    if (identityOf(folder.get()) != checked)
        return trackedFolder.string() + " is no longer the folder that was checked";
    const platform::FileDescriptor administration = openWithoutFollowing(folder.get(), ADMINISTRATION);
    if (!administration.valid())
        return errno == ENOENT ? std::string{} : "it cannot be opened as a folder: " + platform::errnoText(errno);
    const auto identity = readIdentity(descriptorPath(folder));
    if (!identity || !belongsTo(*identity, trackedFolder, repository))
        return "it is no longer a working copy of Chronodex's repository";
    // The ".svn" emptied must be the one whose repository was read.
    struct stat named {};
    if (::fstatat(folder.get(), ADMINISTRATION, &named, AT_SYMLINK_NOFOLLOW) != 0
        || identityOf(administration.get()) != FolderIdentity{named.st_dev, named.st_ino})
        return "it changed while it was checked";
    const fs::path shown = trackedFolder / ADMINISTRATION;
    if (std::string failure = platform::removeFolderContents(administration.get(), shown); !failure.empty())
        return failure;
    if (::unlinkat(folder.get(), ADMINISTRATION, AT_REMOVEDIR) != 0 && errno != ENOENT)
        return "could not remove " + shown.string() + ": " + platform::errnoText(errno);
    return {};
}

} // namespace rigging
