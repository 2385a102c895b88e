/*
 * Checks the test fixtures themselves against the svn command-line client. A working copy built
 * with every status kind must show each kind in svn status. A failing fixture command must throw
 * with its output. WorkingCopyDatabaseLock must make the working copy report busy until the lock
 * goes out of scope.
 */
#include "RunProgram.h"
#include "SvnFixture.h"
#include "TestEnvironment.h"
#include "WorkingCopyDatabaseLock.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

// The fixture's working copies must be what the command-line client says they are.
TEST(SvnFixture, MakesWorkingCopiesWithEveryKindOfStatus)
{
    chxtest::TestEnvironment environment;
    const chxtest::SvnFixture svn(environment.root() / "svn");
    // A checked-out working copy has a .svn folder, and the repository has a format file at its
    // root.
    EXPECT_TRUE(fs::is_directory(svn.workingCopy() / ".svn"));
    EXPECT_TRUE(fs::exists(svn.repository() / "format"));

    svn.addCommittedFile("committed.txt");
    svn.addCommittedFile("gone.txt");
    svn.addCommittedFile("removed.txt");
    svn.addCommittedFolder("d");
    svn.writeFile("added.txt");
    svn.add("added.txt");
    svn.writeFile("unversioned.txt");
    svn.remove("removed.txt");
    // gone.txt is deleted without svn knowing, so status shows it as missing ('!') rather than
    // scheduled for deletion.
    fs::remove(svn.path("gone.txt"));
    // The empty relative path sets svn:ignore on the working copy root, which changes the root's
    // properties and gives the ' M' line expected below.
    svn.setIgnore("", "*.tmp");
    svn.writeFile("x.tmp");

    // --no-ignore makes status list the ignored x.tmp as well.
    const std::string status = svn.svn({"status", "--no-ignore", svn.workingCopy().string()});
    // A status line is the one-character code, seven spaces and then the path. Matching the
    // trailing newline stops a path from matching when it is only the start of a longer path.
    const auto line = [&](char code, const std::string& name) {
        return status.find(std::string(1, code) + "       " + svn.path(name).string() + "\n") !=
               std::string::npos;
    };
    EXPECT_TRUE(line('A', "added.txt")) << status;
    EXPECT_TRUE(line('?', "unversioned.txt")) << status;
    EXPECT_TRUE(line('D', "removed.txt")) << status;
    EXPECT_TRUE(line('!', "gone.txt")) << status;
    EXPECT_TRUE(line('I', "x.tmp")) << status;
    EXPECT_NE(status.find(" M      " + svn.workingCopy().string() + "\n"), std::string::npos) << status;
    // Unmodified committed files do not appear in svn status at all.
    EXPECT_EQ(status.find("committed.txt"), std::string::npos) << status;
}

TEST(SvnFixture, FailingCommandThrowsWithItsOutput)
{
    chxtest::TestEnvironment environment;
    const chxtest::SvnFixture svn(environment.root() / "svn");
    try {
        svn.add("no-such-file.txt");
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        // The exception message must include the command's output, which names the file that could
        // not be added.
        EXPECT_NE(std::string(error.what()).find("no-such-file.txt"), std::string::npos) << error.what();
    }
}

TEST(WorkingCopyDatabaseLock, MakesTheWorkingCopyBusyUntilReleased)
{
    chxtest::TestEnvironment environment;
    const chxtest::SvnFixture svn(environment.root() / "svn");
    svn.addCommittedFile("a.txt");
    {
        chxtest::WorkingCopyDatabaseLock lock(svn.workingCopy());
        // runProgram is used because the fixture's svn call throws on failure, and this failure is
        // expected. HOME points the client at the fixture's home folder for its configuration.
        const chxtest::ProgramResult busy =
            chxtest::runProgram({"svn", "--non-interactive", "status", svn.workingCopy().string()},
                                {{"HOME", svn.home().string()}});
        EXPECT_NE(busy.exitCode, 0);
        EXPECT_NE(busy.output.find("E200033"), std::string::npos) << busy.output;
    }
    // Once the lock is released, the same status command succeeds.
    EXPECT_NO_THROW(svn.svn({"status", svn.workingCopy().string()}));
}
