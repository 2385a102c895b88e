// A tracked folder's ".svn" removed through descriptors of what was checked, with real working
// copies: a link or another folder swapped in after the check is never followed, and a working
// copy whose repository is not there is told by the URL the core server gave it.
#include "rigging/WorkingCopyAdministration.h"

#include "RunProgram.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace fs = std::filesystem;
using chxtest::runProgramOrThrow;
using chxtest::TestEnvironment;
using rigging::WorkingCopyCheck;

namespace {

class WorkingCopyRemoval : public testing::Test {
protected:
    WorkingCopyRemoval()
    {
        for (const auto& repository : {ourRepository, theirRepository})
            runProgramOrThrow({"svnadmin", "create", repository.string()});
        // As the core server lays a job out: the tracked folder at its own path in the repository.
        runProgramOrThrow({"svn", "mkdir", "-q", "--parents", "-m", "job", urlOfTracked()});
        runProgramOrThrow({"svn", "checkout", "-q", urlOfTracked(), tracked.string()});
        runProgramOrThrow({"svn", "checkout", "-q", "file://" + theirRepository.string(), theirCheckout.string()});
        TestEnvironment::writeFile(tracked / "letter.txt", "mine");
        TestEnvironment::writeFile(theirCheckout / "src.c", "int v;");
    }

    std::string urlOfTracked() const { return "file://" + ourRepository.string() + tracked.string(); }

    rigging::ConfiguredRepository configured() const
    {
        return {ourRepository, rigging::repositoryUuid(ourRepository).value_or("")};
    }

    std::string theirUuid() const
    {
        return runProgramOrThrow({"svn", "info", "--show-item", "repos-uuid", theirCheckout.string()});
    }

    TestEnvironment env;
    fs::path ourRepository = env.root() / "history";
    fs::path theirRepository = env.root() / "their-repo";
    fs::path tracked = env.home() / "docs/Tracked";
    fs::path theirCheckout = env.home() / "their-project";
};

TEST_F(WorkingCopyRemoval, OursIsRemovedAndTheUsersFilesStay)
{
    const WorkingCopyCheck check = rigging::checkWorkingCopy(tracked, configured());
    ASSERT_EQ(check.verdict, WorkingCopyCheck::Verdict::Ours);
    EXPECT_EQ(rigging::checkWorkingCopy(theirCheckout, configured()).verdict, WorkingCopyCheck::Verdict::None);

    EXPECT_EQ(rigging::removeWorkingCopyAdministration(tracked, check.folder, configured()), "");
    EXPECT_FALSE(fs::exists(tracked / ".svn"));
    EXPECT_EQ(TestEnvironment::readFile(tracked / "letter.txt"), "mine");
}

// The core server's own rule decides: a tracked folder whose ".svn" is a checkout of the history
// repository made by the user (of another folder's path), or a folder ".svn" that holds no working
// copy, is not Chronodex's, and stays whole.
TEST_F(WorkingCopyRemoval, OnlyWhatTheCoreServerWouldWriteIntoIsRemoved)
{
    const fs::path copy = env.home() / "docs/Copy";
    runProgramOrThrow({"svn", "checkout", "-q", urlOfTracked(), copy.string()});
    const fs::path cache = env.home() / "docs/Cache";
    TestEnvironment::writeFile(cache / ".svn/cache", "kept");
    for (const auto& repository : {configured(), rigging::ConfiguredRepository{ourRepository, ""}}) {
        for (const fs::path& folder : {copy, cache}) {
            SCOPED_TRACE(folder.string() + (repository.uuid.empty() ? " (repository not read)" : ""));
            const WorkingCopyCheck check = rigging::checkWorkingCopy(folder, repository);
            EXPECT_EQ(check.verdict, WorkingCopyCheck::Verdict::None);
            struct stat status {};
            ASSERT_EQ(::stat(folder.c_str(), &status), 0);
            EXPECT_NE(rigging::removeWorkingCopyAdministration(folder, {status.st_dev, status.st_ino}, repository), "");
        }
    }
    EXPECT_TRUE(fs::exists(copy / ".svn/wc.db"));
    EXPECT_EQ(TestEnvironment::readFile(cache / ".svn/cache"), "kept");
}

// The user's checkout put where the tracked folder was, between the check and the removal, in
// each way a path can be made to lead elsewhere: its ".svn" stays whole, and so does ours.
TEST_F(WorkingCopyRemoval, AFolderSwappedInAfterTheCheckIsNeverFollowed)
{
    const fs::path parent = tracked.parent_path();
    const fs::path decoy = env.root() / "decoy";
    const struct {
        const char* what;
        std::function<void()> swap;
    } swaps[] = {
        {"the tracked folder replaced by a link to the user's checkout",
         [&] {
             fs::rename(tracked, parent / "Tracked.moved");
             fs::create_directory_symlink(theirCheckout, tracked);
         }},
        {"a folder above it replaced by a link to a folder holding the user's checkout under the same name",
         [&] {
             fs::create_directories(decoy);
             fs::rename(theirCheckout, decoy / "Tracked");
             fs::rename(parent, env.home() / "docs.moved");
             fs::create_directory_symlink(decoy, parent);
         }},
        {"the user's checkout moved into the tracked folder's place",
         [&] {
             fs::rename(tracked, parent / "Tracked.moved");
             fs::rename(theirCheckout, tracked);
         }},
    };
    for (const auto& swap : swaps) {
        SCOPED_TRACE(swap.what);
        const std::string uuid = theirUuid();
        const WorkingCopyCheck check = rigging::checkWorkingCopy(tracked, configured());
        ASSERT_EQ(check.verdict, WorkingCopyCheck::Verdict::Ours);

        const std::string reason = rigging::removeWorkingCopyAdministration(tracked, check.folder, configured(), swap.swap);

        EXPECT_NE(reason.find("no longer the folder that was checked"), std::string::npos) << reason;
        const fs::path theirs = fs::canonical(tracked);
        EXPECT_TRUE(fs::exists(theirs / ".svn/wc.db"));
        EXPECT_EQ(runProgramOrThrow({"svn", "info", "--show-item", "repos-uuid", theirs.string()}), uuid);
        EXPECT_EQ(TestEnvironment::readFile(theirs / "src.c"), "int v;");

        // Put back for the next swap.
        for (const fs::path& made : {parent, env.home() / "docs.moved", theirCheckout, decoy})
            fs::remove_all(made);
        fs::create_directories(parent);
        runProgramOrThrow({"svn", "checkout", "-q", urlOfTracked(), tracked.string()});
        runProgramOrThrow({"svn", "checkout", "-q", "file://" + theirRepository.string(), theirCheckout.string()});
        TestEnvironment::writeFile(theirCheckout / "src.c", "int v;");
    }
}

// A repository that is not in its place (an unplugged disk): its working copy is the one the
// core server made for the tracked folder when it names the configured repository's URL with
// the tracked folder's path; any other checkout stays.
TEST_F(WorkingCopyRemoval, ARepositoryNotThereLeavesOnlyTheJobsOwnCheckoutToGo)
{
    const fs::path elsewhere = env.home() / "docs/Elsewhere";
    runProgramOrThrow({"svn", "checkout", "-q", "file://" + ourRepository.string(), elsewhere.string()});
    fs::rename(ourRepository, env.root() / "unplugged");
    const rigging::ConfiguredRepository missing{ourRepository, ""};

    EXPECT_EQ(rigging::checkWorkingCopy(elsewhere, missing).verdict, WorkingCopyCheck::Verdict::None)
        << "a checkout of the repository's root is not a job's";
    EXPECT_EQ(rigging::checkWorkingCopy(theirCheckout, missing).verdict, WorkingCopyCheck::Verdict::None);
    const WorkingCopyCheck check = rigging::checkWorkingCopy(tracked, missing);
    ASSERT_EQ(check.verdict, WorkingCopyCheck::Verdict::Ours);
    EXPECT_EQ(rigging::removeWorkingCopyAdministration(tracked, check.folder, missing), "");
    EXPECT_FALSE(fs::exists(tracked / ".svn"));
    EXPECT_TRUE(fs::exists(elsewhere / ".svn"));
}

TEST_F(WorkingCopyRemoval, ATrackedFolderThatIsALinkNamesWhereItsWorkingCopyStays)
{
    const fs::path link = env.home() / "Linked";
    fs::create_directory_symlink(tracked, link);
    // The job was made through the link: the core server checks out the link's path at its
    // target, since Subversion does not check out into a link.
    fs::remove_all(tracked / ".svn");
    const std::string url = "file://" + ourRepository.string() + link.string();
    runProgramOrThrow({"svn", "mkdir", "-q", "--parents", "-m", "job", url});
    runProgramOrThrow({"svn", "checkout", "-q", "--force", url, tracked.string()});

    const WorkingCopyCheck check = rigging::checkWorkingCopy(link, configured());

    EXPECT_EQ(check.verdict, WorkingCopyCheck::Verdict::OursBehindLink);
    EXPECT_EQ(check.linkTarget, tracked);
    EXPECT_TRUE(fs::exists(tracked / ".svn"));
}

} // namespace
