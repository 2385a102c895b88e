#include "rigging/WorkingCopyAdministration.h"

#include "platform/svn/AprPool.h"
#include "platform/svn/SvnError.h"
#include "platform/svn/SvnLibrary.h"
#include "platform/svn/SvnPath.h"

#include <svn_client.h>
#include <svn_fs.h>
#include <svn_repos.h>

#include <sys/stat.h>

namespace rigging {

namespace fs = std::filesystem;

namespace {

bool isRealFolder(const fs::path& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The repository UUID the working copy at `folder` records, read from its administrative data
// only (no repository is contacted, nothing is written).
std::optional<std::string> workingCopyUuid(const fs::path& folder)
{
    try {
        platform::initialiseSvnLibrary();
        platform::AprPool pool;
        svn_client_ctx_t* context = nullptr;
        platform::checkSvn(svn_client_create_context2(&context, nullptr, pool));
        const char* root = nullptr;
        const char* uuid = nullptr;
        platform::checkSvn(svn_client_get_repos_root(&root, &uuid, platform::canonicalPath(folder.string()).c_str(),
                                                     context, pool, pool));
        if (uuid == nullptr)
            return std::nullopt;
        return std::string(uuid);
    } catch (const platform::SvnError&) {
        return std::nullopt;
    }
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

std::optional<fs::path> workingCopyAdministrationOf(const fs::path& folder, const std::string& uuid)
{
    const fs::path administration = folder / ".svn";
    if (uuid.empty() || !folder.is_absolute() || !isRealFolder(folder) || !isRealFolder(administration))
        return std::nullopt;
    if (workingCopyUuid(folder) != uuid)
        return std::nullopt;
    return administration;
}

} // namespace rigging
