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

// The name mkdtemp makes of the pattern: the prefix and six letters or digits.
bool isStagingName(const std::string& name)
{
    if (name.size() != namePrefix.size() + uniquePart.size() || !name.starts_with(namePrefix))
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(namePrefix.size()), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

platform::FileDescriptor openFolderBelow(int parent, const std::string& name)
{
    return platform::FileDescriptor(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Removes the staging folder `name` of the open folder when it is one of ours: checked through
// the descriptor it was opened with, so that what is removed is what was checked.
void removeIfStaging(int parent, const std::string& name, const fs::path& shown,
                     std::vector<StagingFolder::LeftBehind>& left)
{
    platform::FileDescriptor staging = openFolderBelow(parent, name);
    struct stat status {};
    if (!staging.valid() || ::fstat(staging.get(), &status) != 0 || status.st_uid != ::geteuid())
        return;
    std::string failure = platform::removeFolderContents(staging.get(), shown);
    if (failure.empty() && ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0)
        failure = "could not remove " + shown.string() + ": " + platform::errnoText(errno);
    left.push_back({shown.string(), failure});
}

void removeLeftBelow(int folder, const fs::path& shown, std::vector<StagingFolder::LeftBehind>& left)
{
    std::string unreadable;
    for (const std::string& name : platform::namesInFolder(folder, shown, unreadable)) {
        struct stat status {};
        if (name == ".svn" || ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISDIR(status.st_mode))
            continue;
        if (isStagingName(name)) {
            removeIfStaging(folder, name, shown / name, left);
            continue;
        }
        const platform::FileDescriptor child = openFolderBelow(folder, name);
        if (child.valid())
            removeLeftBelow(child.get(), shown / name, left);
    }
}

} // namespace

StagingFolder::StagingFolder(const std::string& target) : target_(target)
{
    const fs::path place(target);
    std::string pattern = (place.parent_path() / (std::string(namePrefix) + std::string(uniquePart))).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw platform::SystemError("create a temporary folder beside", target, errno);
    folder_ = pattern;
    item_ = (fs::path(folder_) / place.filename()).string();
}

StagingFolder::~StagingFolder()
{
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

void StagingFolder::moveIntoPlace()
{
    struct stat existing {};
    if (::lstat(target_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)
        && ::chmod(item_.c_str(), existing.st_mode & 07777) != 0)
        throw platform::SystemError("keep the mode of", target_, errno);
    if (::rename(item_.c_str(), target_.c_str()) != 0)
        throw platform::SystemError("replace", target_, errno);
}

std::vector<StagingFolder::LeftBehind> StagingFolder::removeLeftBehind(const std::string& folder)
{
    // The tracked folder itself may be a link (a documents folder kept on another disk).
    std::vector<LeftBehind> left;
    const platform::FileDescriptor top(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top.valid()) {
        // A folder that is gone (a disk not mounted) holds nothing to remove.
        if (errno == ENOENT || errno == ENOTDIR)
            return left;
        throw platform::SystemError("open", folder, errno);
    }
    removeLeftBelow(top.get(), folder, left);
    return left;
}

} // namespace hubworks
