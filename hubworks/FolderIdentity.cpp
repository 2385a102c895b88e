/*
 * Reads a folder's device, inode and, where the file system keeps one, birth time through statx on
 * an open descriptor. The named and path forms open the folder without following a final link, so
 * a link or a non-folder yields none, and pass the descriptor on.
 */
#include "hubworks/FolderIdentity.h"

#include "platform/base/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace hubworks {

std::optional<FolderIdentity> folderIdentityAt(int descriptor)
{
    struct statx made {};
    if (::statx(descriptor, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO | STATX_BTIME, &made) != 0
        || !S_ISDIR(made.stx_mode))
        return std::nullopt;
    FolderIdentity identity{::makedev(made.stx_dev_major, made.stx_dev_minor), made.stx_ino, {}};
    // The birth stays empty unless statx reports it in stx_mask, because some file systems keep
    // none.
    if (made.stx_mask & STATX_BTIME)
        identity.birth = std::to_string(made.stx_btime.tv_sec) + "." + std::to_string(made.stx_btime.tv_nsec);
    return identity;
}

std::optional<FolderIdentity> folderIdentityAt(int folder, const char* name)
{
    const platform::FileDescriptor opened(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.valid())
        return std::nullopt;
    return folderIdentityAt(opened.get());
}

std::optional<FolderIdentity> realFolderIdentity(const std::filesystem::path& path)
{
    return folderIdentityAt(AT_FDCWD, path.c_str());
}

} // namespace hubworks
