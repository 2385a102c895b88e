#include "zbcommon/SystemQuitMark.h"

#include "platform/base/FileDescriptor.h"
#include "platform/base/XdgDirectories.h"
#include "zbcommon/InstanceLockFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SystemQuitMark {

std::filesystem::path fileOf(const std::filesystem::path& dataFolder)
{
    return platform::runtimeDirectory() / ("CHX-Quit-" + runtimeNameOf(dataFolder));
}

void set(const std::filesystem::path& dataFolder)
{
    const std::filesystem::path mark = fileOf(dataFolder);
    platform::FileDescriptor fd(::open(mark.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
}

void clear(const std::filesystem::path& dataFolder)
{
    ::unlink(fileOf(dataFolder).c_str());
}

// Only this user's own file counts: a runtime folder that falls back to /tmp is shared.
bool isSet(const std::filesystem::path& dataFolder)
{
    struct stat status {};
    return ::lstat(fileOf(dataFolder).c_str(), &status) == 0 && S_ISREG(status.st_mode)
        && status.st_uid == ::getuid();
}

} // namespace SystemQuitMark
