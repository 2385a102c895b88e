#pragma once

#include <cstdint>
#include <string>

namespace platform {

// inotify reports the changes made through this machine's kernel only. On a network or FUSE file
// system, changes made on the other side (another machine writing to the share, a FUSE server
// changing what it shows) are never reported.

// The name of such a file system from the statfs type (f_type) and the mount table's type of
// the mount ("fuse.sshfs", "nfs4"); empty for a file system whose changes inotify sees. A FUSE
// file system on a local block device ("fuseblk") is changed through this kernel only.
std::string unseenFileSystemName(std::int64_t statfsType, const std::string& mountType);

// The same for the folder `path` (absolute, UTF-8); empty also when it cannot be examined.
std::string unseenFileSystemOf(const std::string& path);

} // namespace platform
