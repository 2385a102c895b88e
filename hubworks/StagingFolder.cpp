/*
 * Makes a uniquely named folder beside the target with mkdtemp, records it in StagingRecords, and
 * offers a path inside it with the target's own name. moveIntoPlace renames that item over the
 * target; the destructor removes the folder with its contents, then its record.
 */
#include "hubworks/StagingFolder.h"

#include "platform/base/FileDescriptor.h"
#include "platform/base/FolderRemoval.h"
#include "platform/base/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace hubworks {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view namePrefix = ".chronodex-";
constexpr std::string_view uniquePart = "XXXXXX";

StagingRecords::Entry listMade(const std::string& folder, const StagingRecords& records)
{
    const std::optional<FolderIdentity> made = realFolderIdentity(folder);
    if (!made)
        throw platform::SystemError("open the temporary folder", folder, errno);
    return records.add(folder, *made);
}

} // namespace

StagingFolder::StagingFolder(const std::string& target, const StagingRecords& records) : target_(target)
{
    const fs::path place(target);
    // For "/docs/a.txt" the pattern is "/docs/.chronodex-XXXXXX"; mkdtemp replaces the X's in
    // place, so pattern then holds the folder made.
    std::string pattern = (place.parent_path() / (std::string(namePrefix) + std::string(uniquePart))).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw platform::SystemError("create a temporary folder beside", target, errno);
    folder_ = pattern;
    item_ = (fs::path(folder_) / place.filename()).string();
    try {
        // When the folder cannot be listed, the still empty folder is removed, so none is left
        // that no record names.
        entry_ = listMade(folder_, records);
    } catch (...) {
        std::error_code ignored;
        fs::remove(folder_, ignored);
        throw;
    }
}

StagingFolder::~StagingFolder()
{
    std::error_code failed;
    fs::remove_all(folder_, failed);
    // One that could not be removed is tried again at the next start.
    if (!failed)
        StagingRecords::remove(entry_);
}

void StagingFolder::moveIntoPlace()
{
    struct stat existing {};
    // lstat does not follow a link, so only a regular file target passes its permission bits to
    // the new item; a missing target is simply renamed into.
    if (::lstat(target_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)
        && ::chmod(item_.c_str(), existing.st_mode & 07777) != 0)
        throw platform::SystemError("keep the mode of", target_, errno);
    if (::rename(item_.c_str(), target_.c_str()) != 0)
        throw platform::SystemError("replace", target_, errno);
}

} // namespace hubworks
