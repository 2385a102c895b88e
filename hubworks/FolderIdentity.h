#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace hubworks {

// What tells a folder from another put at its place later: its device and inode, and when the
// file system made it. A folder removed and made again often gets the same inode number at once
// (ext4), never the same birth time.
struct FolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    // "<seconds>.<nanoseconds>"; empty where the file system keeps no birth time (and in records
    // written before it was kept).
    std::string birth;

    // Whether `now` is the folder this identity was taken of.
    bool isSameFolder(const FolderIdentity& now) const
    {
        return device == now.device && inode == now.inode && (birth.empty() || birth == now.birth);
    }
    bool operator==(const FolderIdentity&) const = default;
};

// The identity of the folder open at `descriptor`; none where it is no folder.
std::optional<FolderIdentity> folderIdentityAt(int descriptor);
// The identity of the folder named `name` in the folder open at `folder` (a link is no folder).
std::optional<FolderIdentity> folderIdentityAt(int folder, const char* name);
// The identity of the folder at `path` itself (a link is no folder).
std::optional<FolderIdentity> realFolderIdentity(const std::filesystem::path& path);

} // namespace hubworks
