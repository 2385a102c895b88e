#include "platform/fswatch/UnseenFileSystem.h"

#include "platform/base/MountTable.h"

#include <stdexcept>
#include <strings.h>
#include <sys/vfs.h>

namespace platform {

namespace {

struct Kind {
    std::int64_t statfsType;
    const char* name;
};

// The kernel's magic numbers (linux/magic.h and the file systems' own sources).
constexpr Kind unseenKinds[] = {
    {0x65735546, "FUSE"},
    {0x6969, "NFS"},
    {0x517B, "SMB"},
    {static_cast<std::int64_t>(0xFF534D42u), "CIFS"},
    {static_cast<std::int64_t>(0xFE534D42u), "SMB2"},
    {0x01021997, "9p"},
    {0x00C36400, "Ceph"},
    {0x6B414653, "AFS"},
};

} // namespace

std::string unseenFileSystemName(std::int64_t statfsType, const std::string& mountType)
{
    // f_type is a signed word: a magic number with its top bit set may come back negative.
    const std::int64_t type = statfsType & 0xFFFFFFFF;
    for (const Kind& kind : unseenKinds) {
        if (kind.statfsType != type)
            continue;
        if (mountType == "fuseblk")
            return {};
        const bool sameName = strcasecmp(mountType.c_str(), kind.name) == 0;
        return mountType.empty() || sameName ? kind.name : std::string(kind.name) + " (" + mountType + ")";
    }
    return {};
}

std::string unseenFileSystemOf(const std::string& path)
{
    struct statfs status {};
    if (::statfs(path.c_str(), &status) != 0)
        return {};
    std::string mountType;
    try {
        mountType = MountTable::current().fileSystemTypeOf(path);
    } catch (const std::runtime_error&) {
        // Without the mount table the statfs type alone decides.
    }
    return unseenFileSystemName(static_cast<std::int64_t>(status.f_type), mountType);
}

} // namespace platform
