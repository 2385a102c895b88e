#include "platform/base/InstanceLock.h"

#include "platform/base/SystemError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using platform::InstanceLock;

class InstanceLockTest : public ::testing::Test {
protected:
    InstanceLockTest()
    {
        std::string pattern = (fs::temp_directory_path() / "chx-instance-lock-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        lockFile = folder / "CHX-Server.lock";
    }
    ~InstanceLockTest() override { fs::remove_all(folder); }

    fs::path folder;
    fs::path lockFile;
};

// One holder at a time, even within one process (each open of the file is a holder of its own);
// the note of a held lock is read without taking the lock, and nothing is read of a free one.
TEST_F(InstanceLockTest, OneHolderWhoseNoteOthersReadWithoutTakingTheLock)
{
    EXPECT_EQ(InstanceLock::noteOfHolder(lockFile), std::nullopt) << "no lock file";
    {
        std::optional<InstanceLock> holder = InstanceLock::tryAcquire(lockFile);
        ASSERT_TRUE(holder);
        EXPECT_EQ(InstanceLock::noteOfHolder(lockFile), std::string());
        holder->setNote("bus one\n");
        EXPECT_EQ(InstanceLock::noteOfHolder(lockFile), "bus one\n");
        holder->setNote("x");
        EXPECT_EQ(InstanceLock::noteOfHolder(lockFile), "x") << "a shorter note replaces the longer one whole";
        EXPECT_FALSE(InstanceLock::tryAcquire(lockFile));
    }
    // Free again once the holder has gone; the note it left is no new holder's.
    EXPECT_EQ(InstanceLock::noteOfHolder(lockFile), std::nullopt);
    std::optional<InstanceLock> next = InstanceLock::tryAcquire(lockFile);
    ASSERT_TRUE(next);
    EXPECT_EQ(InstanceLock::noteOfHolder(lockFile), std::string());
}

TEST_F(InstanceLockTest, ALinkInPlaceOfTheLockFileIsNotFollowed)
{
    const fs::path elsewhere = folder / "elsewhere";
    fs::create_symlink(elsewhere, lockFile);
    EXPECT_THROW(InstanceLock::tryAcquire(lockFile), platform::SystemError);
    EXPECT_THROW(InstanceLock::noteOfHolder(lockFile), platform::SystemError);
    EXPECT_FALSE(fs::exists(elsewhere));
}

} // namespace
