#include "hubworks/WorkingCopyRebuild.h"

#include "hubworks/StagingFolder.h"
#include "platform/base/FileDescriptor.h"
#include "platform/base/SystemError.h"
#include "platform/svn/SvnError.h"
#include "platform/svn/SvnPath.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <svn_client.h>

namespace hubworks {

namespace fs = std::filesystem;

namespace {

constexpr const char* administration = ".svn";

platform::FileDescriptor openFolder(const std::string& path)
{
    platform::FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid())
        throw platform::SystemError("open the folder", path, errno);
    return folder;
}

// Swaps the administrative folders of the two folders in one step.
void exchangeAdministration(const platform::FileDescriptor& one, const platform::FileDescriptor& other,
                            const std::string& path)
{
    if (::renameat2(one.get(), administration, other.get(), administration, RENAME_EXCHANGE) != 0)
        throw platform::SystemError("put a new working copy in place at", path, errno);
}

} // namespace

WorkingCopyRebuild::WorkingCopyRebuild(SvnClient& client, const Repository& repository,
                                       const WorkingCopyOwnership& ownership, StagingRecords staging)
    : client_(client), repository_(repository), ownership_(ownership), staging_(std::move(staging))
{
}

void WorkingCopyRebuild::rebuild(const std::string& root)
{
    ownership_.requireOurs({root});
    const std::optional<platform::WorkingCopyRoot> found = ownership_.rootOf(root);
    if (!found || found->folder != platform::canonicalPath(root) || !found->identity)
        throw std::runtime_error(root + " holds no working copy to rebuild");
    // The path the old working copy records, not the root's: a tracked folder that is a link
    // lives in the repository under the link's path.
    const std::string url = repository_.urlOf(found->identity->relpath);
    StagingFolder staging((fs::path(root) / "working-copy").string(), staging_);
    checkOutInto(url, staging.item());
    const platform::FileDescriptor fresh = openFolder(staging.item());
    const platform::FileDescriptor folder = openFolder(root);
    exchangeAdministration(fresh, folder, root);
    client_.forgetWorkingCopies();
    try {
        ownership_.requireOurs({root});
        noteUnchangedFiles(root);
    } catch (...) {
        // The old working copy comes back; the staging folder takes the new one away.
        exchangeAdministration(fresh, folder, root);
        client_.forgetWorkingCopies();
        throw;
    }
}

void WorkingCopyRebuild::checkOutInto(const std::string& url, const std::string& folder)
{
    platform::AprPool scratch(client_.pool());
    svn_opt_revision_t head{};
    head.kind = svn_opt_revision_head;
    svn_revnum_t checkedOut = 0;
    platform::checkSvn(svn_client_checkout3(&checkedOut, url.c_str(), platform::canonicalPath(folder).c_str(), &head,
                                            &head, svn_depth_infinity, TRUE, FALSE, client_.context(), scratch));
}

void WorkingCopyRebuild::noteUnchangedFiles(const std::string& root)
{
    platform::AprPool scratch(client_.pool());
    platform::checkSvn(svn_client_cleanup2(platform::canonicalPath(root).c_str(), FALSE, TRUE, FALSE, FALSE, FALSE,
                                           client_.context(), scratch));
}

} // namespace hubworks
