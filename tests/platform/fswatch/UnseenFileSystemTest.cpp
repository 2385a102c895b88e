/*
 * Checks that unseenFileSystemName turns a statfs type and mount type into a display name, and
 * gives an empty name for local disks such as ext4, xfs, btrfs and tmpfs. It also checks that
 * unseenFileSystemOf gives the empty name for a path it cannot examine.
 */
#include "platform/fswatch/UnseenFileSystem.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

TEST(UnseenFileSystemTest, NetworkAndFuseFileSystemsAreRecognisedByTheirStatfsType)
{
    struct Case {
        std::int64_t statfsType;
        const char* mountType;
        const char* expected;
    };
    // In these rows the mount type is added in parentheses unless it is empty or is the family
    // name in some letter case. fuseblk shares FUSE's statfs type but must give no name. The
    // second CIFS row checks that a 32-bit f_type that was sign-extended to a negative value still
    // matches.
    const Case cases[] = {
        {0x65735546, "fuse.sshfs", "FUSE (fuse.sshfs)"},
        {0x65735546, "fuse", "FUSE"},
        {0x65735546, "fuseblk", ""}, // a local disk through FUSE: changed through this kernel only
        {0x6969, "nfs4", "NFS (nfs4)"},
        {0x6969, "", "NFS"},
        {0xFF534D42, "cifs", "CIFS"},
        {static_cast<std::int32_t>(0xFF534D42u), "cifs", "CIFS"}, // f_type read back as a negative word
        {0xFE534D42, "smb3", "SMB2 (smb3)"},
        {0x517B, "smbfs", "SMB (smbfs)"},
        {0x01021997, "9p", "9p"},
        {0x00C36400, "ceph", "Ceph"},
        {0xEF53, "ext4", ""},
        {0x58465342, "xfs", ""},
        {0x9123683E, "btrfs", ""},
        {0x01021994, "tmpfs", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::unseenFileSystemName(c.statfsType, c.mountType), c.expected) << c.mountType;
}

TEST(UnseenFileSystemTest, AFolderThatCannotBeExaminedCountsAsSeen)
{
    chxtest::TestEnvironment env;
    // A path that does not exist gives the empty name, not an error.
    EXPECT_EQ(platform::unseenFileSystemOf((env.tempDir() / "missing").string()), "");
}

} // namespace
