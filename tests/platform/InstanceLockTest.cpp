#include "platform/base/InstanceLock.h"
#include "platform/base/InstanceLockSet.h"

#include "platform/base/SystemError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::InstanceLock;
using platform::InstanceLockSet;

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

// The data folder's lock and the runtime folder's: a process that cannot use the first (a
// read-only data folder, here a folder that is not there) still meets a holder of both in the
// second, and one that can use both meets a holder of the second alone; nobody keeps a lock it
// took on the way when another one is held.
TEST_F(InstanceLockTest, ASetIsHeldWhereverOneOfItsUsableFilesIsHeld)
{
    const fs::path dataLock = lockFile;
    const fs::path runtimeLock = folder / "CHX-Server-runtime.lock";
    const fs::path unusable = folder / "not there" / "CHX-Server.lock";

    std::optional<InstanceLockSet> both = InstanceLockSet::tryAcquire({dataLock, runtimeLock});
    ASSERT_TRUE(both);
    EXPECT_EQ(both->paths(), (std::vector<fs::path>{dataLock, runtimeLock}));
    both->setNote("bus one\n");
    EXPECT_FALSE(InstanceLockSet::tryAcquire({unusable, runtimeLock})) << "the runtime lock alone meets the holder";
    EXPECT_EQ(InstanceLockSet::noteOfHolder({unusable, runtimeLock}), "bus one\n");
    both.reset();

    std::optional<InstanceLockSet> runtimeOnly = InstanceLockSet::tryAcquire({unusable, runtimeLock});
    ASSERT_TRUE(runtimeOnly);
    EXPECT_EQ(runtimeOnly->paths(), std::vector<fs::path>{runtimeLock});
    EXPECT_FALSE(InstanceLockSet::tryAcquire({dataLock, runtimeLock})) << "a holder of the runtime lock alone is met";
    EXPECT_TRUE(InstanceLock::tryAcquire(dataLock)) << "the data folder's lock taken on the way was let go";
    runtimeOnly.reset();

    EXPECT_EQ(InstanceLockSet::noteOfHolder({unusable, runtimeLock}), std::nullopt);
    EXPECT_THROW(InstanceLockSet::tryAcquire({unusable}), platform::SystemError) << "nothing guards: told";
}

} // namespace
