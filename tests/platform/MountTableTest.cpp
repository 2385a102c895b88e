/*
 * Checks MountTable, built here from text in the kernel's mountinfo layout. mountPointOf picks the
 * longest mount point that holds a path as whole path components. fileSystemTypeOf takes its type
 * from the last line mounted at that point. current() reads the running system's own table.
 */
#include "platform/base/MountTable.h"

#include <gtest/gtest.h>

using platform::MountTable;

namespace {

// Five lines in the /proc/self/mountinfo layout: the fifth field is the mount point, \040 stands
// for an escaped space, and the filesystem type follows the lone dash. The last line mounts only
// the /sub part of its device.
const char* const SAMPLE_MOUNT_INFO =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "23 22 0:5 / /home rw,nosuid shared:2 - ext4 /dev/sda2 rw\n"
    "24 23 0:6 / /home/me/My\\040Files rw shared:3 - fuse.x x rw\n"
    "25 22 0:7 / /tmp rw - tmpfs tmpfs rw\n"
    "26 22 0:8 /sub /home/me/bind rw - ext4 /dev/sda3 rw\n";

TEST(MountTableTest, PathBelongsToTheLongestMountPointThatHoldsIt)
{
    const MountTable table = MountTable::fromMountInfo(SAMPLE_MOUNT_INFO);
    // /homework/x falls back to / because /home is only a string prefix of it, not a path prefix;
    // a relative path also lands on /.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/me/docs", "/home"},
        {"/home", "/home"},
        {"/homework/x", "/"},
        {"/home/me/My Files/a.txt", "/home/me/My Files"},
        {"/home/me/bind", "/home/me/bind"},
        {"/tmp/x/y", "/tmp"},
        {"/", "/"},
        {"relative/path", "/"},
    };
    for (const auto& [path, mountPoint] : cases)
        EXPECT_EQ(table.mountPointOf(path), mountPoint) << path;
}

TEST(MountTableTest, FileSystemTypeIsTheOneMountedLastAtThePathsMountPoint)
{
    const MountTable table = MountTable::fromMountInfo(std::string(SAMPLE_MOUNT_INFO)
                                                       + "27 25 0:9 / /tmp rw shared:4 master:1 - nfs4 srv:/x rw\n");
    const std::pair<const char*, const char*> cases[] = {
        {"/home/me/docs", "ext4"},
        {"/home/me/My Files/a.txt", "fuse.x"},
        {"/tmp/x", "nfs4"},
        {"/", "ext4"},
    };
    for (const auto& [path, type] : cases)
        EXPECT_EQ(table.fileSystemTypeOf(path), type) << path;
}

TEST(MountTableTest, CurrentTableHoldsTheRoot)
{
    // Reads the live table of the machine that runs the test, so only the root mount can be relied
    // on.
    const MountTable table = MountTable::current();
    EXPECT_NE(std::find(table.mountPoints().begin(), table.mountPoints().end(), "/"), table.mountPoints().end());
    EXPECT_EQ(table.mountPointOf("/"), "/");
}

} // namespace
