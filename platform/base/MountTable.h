#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The mount points of this process's mount namespace, as /proc/self/mountinfo lists them.
class MountTable {
public:
    // Reads /proc/self/mountinfo; throws SystemError when it cannot be read.
    static MountTable current();
    // From the text of a mountinfo file (field 5 of each line is the mount point, with blanks,
    // tabs, new lines and backslashes written as octal escapes; the field after the "-" is the
    // file system's type).
    static MountTable fromMountInfo(std::string_view text);

    // The mount point that holds `path` (absolute, UTF-8): the longest mount point that is the
    // path itself or one of its ancestors, by whole path components. "/" when nothing else
    // matches (a relative path gets "/" too).
    std::string mountPointOf(const std::string& path) const;

    // The type of the file system mounted last at mountPointOf(path) ("ext4", "fuse.sshfs").
    std::string fileSystemTypeOf(const std::string& path) const;

    const std::vector<std::string>& mountPoints() const { return mountPoints_; }

private:
    std::vector<std::string> mountPoints_;
    std::vector<std::string> types_; // of mountPoints_, index by index
};

} // namespace platform
