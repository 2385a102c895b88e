#include "hubworks/WorkingCopyRebuild.h"

#include "hubworks/StagingFolder.h"
#include "platform/base/FileDescriptor.h"
#include "platform/base/SystemError.h"
#include "platform/svn/SvnError.h"
#include "platform/svn/SvnPath.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <svn_client.h>
#include <system_error>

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

std::uintmax_t freeSpaceAt(const std::string& path)
{
    std::error_code error;
    const fs::space_info space = fs::space(path, error);
    return error ? UINTMAX_MAX : space.available;
}

bool isLackOfSpace(const std::exception& failure)
{
    if (const auto* failed = dynamic_cast<const platform::SvnError*>(&failure)) {
        if (failed->hasCause(APR_FROM_OS_ERROR(ENOSPC)) || failed->hasCause(APR_FROM_OS_ERROR(EDQUOT)))
            return true;
        // The working copy's database says so in its own code (SQLITE_FULL).
        const std::vector<std::string>& messages = failed->messages();
        return std::any_of(messages.begin(), messages.end(),
                           [](const std::string& message) { return message.find("[S13]") != std::string::npos; });
    }
    if (const auto* failed = dynamic_cast<const std::system_error*>(&failure))
        return failed->code() == std::errc::no_space_on_device;
    return std::string(failure.what()).find(std::strerror(ENOSPC)) != std::string::npos;
}

std::string megabytes(std::uintmax_t bytes)
{
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

} // namespace

std::uintmax_t WorkingCopyRebuild::spaceNeeded(const std::string& root)
{
    // The old records hold the recorded text of every file once.
    std::uintmax_t recorded = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(fs::path(root) / administration / "pristine", error), end;
         !error && entry != end; entry.increment(error)) {
        std::error_code unreadable;
        if (entry->is_regular_file(unreadable))
            recorded += entry->file_size(unreadable);
    }
    // The new database and the folders beside the texts.
    constexpr std::uintmax_t records = std::uintmax_t{1} << 20;
    return 2 * recorded + records;
}

WorkingCopyRebuild::WorkingCopyRebuild(SvnClient& client, const Repository& repository,
                                       const WorkingCopyOwnership& ownership, StagingRecords staging,
                                       OwnWorkingCopies& made)
    : client_(client), repository_(repository), ownership_(ownership), staging_(std::move(staging)), made_(made)
{
}

std::string WorkingCopyRebuild::pathToRebuild(const std::string& root) const
{
    // A tracked folder that is a link lives in the repository under the link's path: the path
    // made, or the one the old working copy records, never the root's.
    if (const std::optional<OwnWorkingCopies::Made> made = ownership_.madeHere(root))
        return made->relpath;
    ownership_.requireOurs({root});
    const std::optional<platform::WorkingCopyRoot> found = ownership_.rootOf(root);
    if (!found || found->folder != platform::canonicalPath(root) || !found->identity)
        throw std::runtime_error(root + " holds no working copy to rebuild");
    return found->identity->relpath;
}

void WorkingCopyRebuild::rebuild(const std::string& root)
{
    const std::string relpath = pathToRebuild(root);
    const std::string url = repository_.urlOf(relpath);
    const std::uintmax_t needed = spaceNeeded(root);
    const std::uintmax_t available = freeSpaceAt(root);
    if (available < needed)
        throw RebuildNeedsSpaceError("a new working copy of " + root + " needs about " + megabytes(needed)
                                         + " free on its disk, which has " + megabytes(available),
                                     needed);
    StagingFolder staging((fs::path(root) / "working-copy").string(), staging_);
    try {
        checkOutBeside(url, root, staging.item());
    } catch (const std::exception& error) {
        if (isLackOfSpace(error))
            throw RebuildNeedsSpaceError("the disk filled up while a new working copy of " + root + " was made (it needs about "
                                             + megabytes(needed) + "): " + error.what(),
                                         needed);
        throw;
    }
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
    made_.made(platform::canonicalPath(root), repository_.uuid(), relpath);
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

void WorkingCopyRebuild::checkOutBeside(const std::string& url, const std::string& root, const std::string& staged)
{
    try {
        checkOutInto(url, staged);
        return;
    } catch (const platform::SvnError&) {
        // The staging folder lies in the old working copy, whose database the library opens when
        // it looks for the working copy holding the new one; where that database can be read,
        // the reason is another.
        if (!setUnreadableDatabaseAside(root))
            throw;
    }
    fs::remove_all(staged);
    checkOutInto(url, staged);
}

bool WorkingCopyRebuild::setUnreadableDatabaseAside(const std::string& root)
{
    ownership_.forget();
    const std::optional<platform::WorkingCopyRoot> found = ownership_.rootOf(root);
    if (found && found->folder == platform::canonicalPath(root) && found->identity)
        return false;
    const platform::FileDescriptor folder = openFolder(root);
    const platform::FileDescriptor old(
        ::openat(folder.get(), administration, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Only in the ".svn" the server made, checked on the descriptor acted on. Killed after this,
    // the old working copy is still the server's, unreadable, and is rebuilt again.
    if (!old.valid() || !ownership_.madeHere(old.get(), root)
        || ::renameat(old.get(), "wc.db", old.get(), "wc.db-unreadable") != 0)
        return false;
    client_.forgetWorkingCopies();
    return true;
}

void WorkingCopyRebuild::noteUnchangedFiles(const std::string& root)
{
    platform::AprPool scratch(client_.pool());
    platform::checkSvn(svn_client_cleanup2(platform::canonicalPath(root).c_str(), FALSE, TRUE, FALSE, FALSE, FALSE,
                                           client_.context(), scratch));
}

} // namespace hubworks
