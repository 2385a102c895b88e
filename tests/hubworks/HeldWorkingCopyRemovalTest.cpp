// Stopping the tracking of a folder on a FUSE file system while another process still holds a
// file of its working copy open (as Watchpost holds the working copy's database until a moment
// after the folder's watch ended): the file system keeps the removed file under a hidden name,
// so the working copy's folder cannot go until the file is closed. The folder goes once it is
// closed, or at the next start; the answer says what is left meanwhile.
#include "FakeWatchpost.h"
#include "hubworks/CoreServer.h"

#include "RunProgram.h"
#include "TestEnvironment.h"
#include "WaitFor.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using chxtest::TestEnvironment;
using namespace hubworks;
using namespace std::chrono_literals;

std::wstring heldTestText(const fs::path& path) { return StringUtil::convertFromUTF8(path.string()); }

// A process that holds `file` open until it is let go (or the test ends).
class FileHolder {
public:
    explicit FileHolder(const fs::path& file)
    {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            throw std::runtime_error("pipe");
        child_ = ::fork();
        if (child_ == 0) {
            // Only what is safe after a fork of a process with threads.
            ::close(ready[0]);
            ::close(release[1]);
            const int held = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            const char answer = held >= 0 ? 'y' : 'n';
            if (::write(ready[1], &answer, 1) != 1)
                ::_exit(1);
            char ignored = 0;
            while (::read(release[0], &ignored, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char answer = 0;
        holding_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~FileHolder() { letGo(); }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    bool holding() const { return holding_; }

    void letGo()
    {
        if (release_ < 0)
            return;
        ::close(release_);
        release_ = -1;
        int status = 0;
        ::waitpid(child_, &status, 0);
    }

private:
    pid_t child_ = -1;
    int release_ = -1;
    bool holding_ = false;
};

// Whether a removed file that is still open hides in the folder.
bool holdsHiddenFile(const fs::path& folder)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().filename().string().rfind(".fuse_hidden", 0) == 0)
            return true;
    return false;
}

class HeldWorkingCopyRemovalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PathUtil::forgetCachedPaths();
        fs::create_directories(otherSide);
        fs::create_directories(folder);
        const chxtest::ProgramResult mounted = chxtest::runProgram({"bindfs", otherSide.string(), folder.string()});
        if (mounted.exitCode != 0)
            GTEST_SKIP() << "a FUSE folder cannot be mounted here: " << mounted.output;
        mounted_ = true;
        TestEnvironment::writeFile(folder / "a.txt", "a\n");
        startServer();
        ASSERT_TRUE(server->createNewRepository(heldTestText(repository)));
        ASSERT_EQ(server->createTrackingJob(heldTestText(folder), TrackingOptions(), id).code, 0);
        ASSERT_TRUE(fs::exists(folder / ".svn/wc.db"));
    }

    void TearDown() override
    {
        server.reset();
        if (mounted_)
            chxtest::runProgram({"umount", "-l", folder.string()});
    }

    void startServer() { server = std::make_unique<CoreServer>(heldTestText(configFile), watchpost); }

    TestEnvironment environment;
    fs::path configFile = environment.dataHome() / "Chronodex/zb.xml";
    fs::path repository = environment.dataHome() / "Chronodex/repository";
    fs::path otherSide = environment.root() / "other side";
    fs::path folder = environment.root() / "docs";
    chxtest::FakeWatchpost watchpost;
    std::unique_ptr<CoreServer> server;
    std::int32_t id = 0;
    bool mounted_ = false;
};

TEST_F(HeldWorkingCopyRemovalTest, TheWorkingCopyGoesOnceItsFilesAreClosed)
{
    FileHolder holder(folder / ".svn/wc.db");
    ASSERT_TRUE(holder.holding());
    // The holder closes the file once the removal has met it, as Watchpost does a moment after
    // the watch ended.
    std::thread closing([&] {
        chxtest::waitFor([&] { return holdsHiddenFile(folder / ".svn"); }, 60s);
        holder.letGo();
    });
    const auto [removed, why] = server->stopDeleteTrackingJob(id);
    closing.join();

    EXPECT_TRUE(removed) << StringUtil::convertToUTF8(why.message);
    EXPECT_EQ(why.code, 0) << StringUtil::convertToUTF8(why.message);
    EXPECT_FALSE(fs::exists(folder / ".svn"));
    EXPECT_TRUE(fs::exists(folder / "a.txt"));
    EXPECT_EQ(server->getTrackingJob(id).getId(), 0);
}

TEST_F(HeldWorkingCopyRemovalTest, AWorkingCopyStillHeldIsToldAndGoesAtTheNextStart)
{
    server->setUnfinishedRemovals({200ms, 20ms});
    FileHolder holder(folder / ".svn/wc.db");
    ASSERT_TRUE(holder.holding());

    const auto [removed, why] = server->stopDeleteTrackingJob(id);
    EXPECT_TRUE(removed) << "the history is gone: the folder is no longer tracked";
    EXPECT_NE(why.code, 0);
    EXPECT_NE(why.message.find(heldTestText(folder / ".svn") + L" could not be removed yet"), std::wstring::npos)
        << StringUtil::convertToUTF8(why.message);
    EXPECT_EQ(server->getTrackingJob(id).getId(), 0);
    EXPECT_TRUE(fs::exists(folder / ".svn"));

    // Trying again finds no job; what is left is the server's to finish, never the user's.
    holder.letGo();
    server.reset();
    startServer();
    EXPECT_FALSE(fs::exists(folder / ".svn"));
    EXPECT_TRUE(fs::exists(folder / "a.txt"));
    EXPECT_TRUE(fs::is_empty(environment.dataHome() / "Chronodex/unfinished-removals"));
}

} // namespace
