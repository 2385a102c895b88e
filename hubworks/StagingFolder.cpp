#include "hubworks/StagingFolder.h"

#include "platform/base/SystemError.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace hubworks {

namespace fs = std::filesystem;

StagingFolder::StagingFolder(const std::string& target) : target_(target)
{
    const fs::path place(target);
    std::string pattern = (place.parent_path() / ".chronodex-XXXXXX").string();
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

} // namespace hubworks
