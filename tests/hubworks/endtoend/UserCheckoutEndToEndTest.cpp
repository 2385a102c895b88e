// The user's own Subversion checkouts with nothing faked: the stand-in core server and Watchpost
// started by the private bus, a tracked folder that holds a developer's checkout of another
// repository, and a folder in such a checkout offered for tracking. The user works with the
// standard svn client meanwhile; their repository holds only their revisions and their commands
// do what they do without Chronodex.
#include "EndToEndTest.h"
#include "RunProgram.h"

#include "interfaces/ComIdentifiers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using chxtest::TestEnvironment;

class UserCheckoutEndToEndTest : public chxtest::EndToEndTest {
protected:
    UserCheckoutEndToEndTest()
    {
        bus.installService(std::string(COM_CLASS_ComEventAdapter.busName), CHX_WATCHPOST_PROGRAM, {"-Embedding"});
    }

    // The user's own svn command in `where`; its exit status and output.
    chxtest::ProgramResult userSvn(const fs::path& where, std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), {"svn", "--non-interactive"});
        const fs::path before = fs::current_path();
        fs::current_path(where);
        chxtest::ProgramResult result = chxtest::runProgram(arguments);
        fs::current_path(before);
        return result;
    }
    void expectUserSvn(const fs::path& where, const std::vector<std::string>& arguments) const
    {
        const chxtest::ProgramResult result = userSvn(where, arguments);
        EXPECT_EQ(result.exitCode, 0) << arguments.at(0) << ": " << result.output;
    }
    // The log messages of a repository, oldest first.
    static std::vector<std::string> messagesOf(const fs::path& repositoryFolder)
    {
        const long youngest = std::stol(chxtest::runProgramOrThrow({"svnlook", "youngest", repositoryFolder.string()}));
        std::vector<std::string> messages;
        for (long revision = 1; revision <= youngest; ++revision) {
            std::string message = chxtest::runProgramOrThrow(
                {"svnlook", "log", "-r", std::to_string(revision), repositoryFolder.string()});
            messages.push_back(message.substr(0, message.find('\n')));
        }
        return messages;
    }
    // Chronodex's own history of the tracked folder, one path a line.
    std::string recordedItems() const
    {
        return chxtest::runProgramOrThrow({"svn", "ls", "-R", "file://" + repository.string() + folder.string()});
    }
    // Waits until a change the user makes now in the tracked folder is recorded: Watchpost and
    // the core server have then dealt with every earlier change.
    bool waitUntilSettled(const std::string& marker)
    {
        TestEnvironment::writeFile(folder / marker, marker + "\n");
        return chxtest::waitFor([&] { return recordedItems().find(marker) != std::string::npos; }, LIMIT);
    }
    std::vector<std::string> errorLines() const
    {
        std::ifstream log(environment.dataHome() / "Chronodex/CHX-Server.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);)
            if (line.find(" ERROR ") != std::string::npos)
                lines.push_back(line);
        return lines;
    }
};

TEST_F(UserCheckoutEndToEndTest, TheUsersCheckoutsGetOnlyTheUsersRevisions)
{
    TestEnvironment::writeFile(folder / "notes.txt", "tracked\n");
    ASSERT_EQ(trackWithSubfolders().code, 0);
    ASSERT_EQ(admin.startSystem().code, 0);
    ASSERT_TRUE(waitUntilSettled("started.txt"));

    // A developer's checkout of their own repository inside the tracked folder.
    const fs::path theirs = environment.root() / "their-repo";
    const fs::path project = folder / "their-project";
    chxtest::runProgramOrThrow({"svnadmin", "create", theirs.string()});
    expectUserSvn(folder, {"checkout", "-q", "file://" + theirs.string(), project.string()});
    TestEnvironment::writeFile(project / "src0.c", "int v;\n");
    expectUserSvn(project, {"add", "-q", "src0.c"});
    expectUserSvn(project, {"commit", "-q", "-m", "first"});
    ASSERT_TRUE(waitUntilSettled("after-first.txt"));
    std::ofstream(project / "src0.c", std::ios::app) << "more\n";
    TestEnvironment::writeFile(project / "README", "theirs\n");
    expectUserSvn(project, {"add", "-q", "README"});
    expectUserSvn(project, {"commit", "-q", "-m", "second"});
    TestEnvironment::writeFile(project / "src1.c", "/* not for the team yet */\n");
    ASSERT_TRUE(waitUntilSettled("after-second.txt"));
    fs::remove(project / "README");
    ASSERT_TRUE(waitUntilSettled("after-delete.txt"));

    EXPECT_FALSE(fs::exists(project / "README"));
    EXPECT_EQ(messagesOf(theirs), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(userSvn(project, {"status"}).output, "!       README\n?       src1.c\n");
    expectUserSvn(project, {"rm", "-q", "README"});
    expectUserSvn(project, {"add", "-q", "src1.c"});
    expectUserSvn(project, {"commit", "-q", "-m", "third"});
    EXPECT_EQ(messagesOf(theirs), (std::vector<std::string>{"first", "second", "third"}));
    // Left out of Chronodex's history, and said so once.
    EXPECT_EQ(recordedItems().find("their-project"), std::string::npos) << recordedItems();
    std::size_t told = 0;
    for (const std::string& line : errorLines())
        told += line.find(project.string() + " is a Subversion working copy that Chronodex did not make") != std::string::npos;
    EXPECT_EQ(told, 1u);

    // A folder in the user's checkout of their team's repository is refused, naming the checkout.
    const fs::path team = environment.root() / "team-repo";
    const fs::path teamWork = environment.root() / "TeamWork";
    chxtest::runProgramOrThrow({"svnadmin", "create", team.string()});
    expectUserSvn(environment.root(), {"checkout", "-q", "file://" + team.string(), teamWork.string()});
    fs::create_directories(teamWork / "docs");
    expectUserSvn(teamWork, {"add", "-q", "docs"});
    expectUserSvn(teamWork, {"commit", "-q", "-m", "team docs"});
    int id = 0;
    TrackingOptions recursive;
    recursive.getFilterList().setTrackRecursively(true);
    const ErrorData refused = jobs.createTrackingJob(FileLocation(wide(teamWork / "docs")), recursive, id);
    EXPECT_NE(refused.code, 0);
    EXPECT_NE(refused.message.find(L"lies in " + wide(teamWork)), std::wstring::npos) << narrow(refused.message);
    TestEnvironment::writeFile(teamWork / "docs/notes.txt", "team notes\n");
    ASSERT_TRUE(waitUntilSettled("after-refusal.txt"));
    expectUserSvn(teamWork, {"add", "-q", "docs/notes.txt"});
    expectUserSvn(teamWork, {"commit", "-q", "-m", "notes"});
    EXPECT_EQ(messagesOf(team), (std::vector<std::string>{"team docs", "notes"}));
    EXPECT_FALSE(fs::exists(teamWork / "docs/.svn"));
    EXPECT_NE(chxtest::runProgram({"svn", "info", "file://" + repository.string() + teamWork.string()}).exitCode, 0);
}

} // namespace
