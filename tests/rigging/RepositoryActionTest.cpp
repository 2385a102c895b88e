// CreateRepository with the real core server, and with a fake one where the server's quit is
// what fails.
#include "SetupActionsFixture.h"
#include "FakeServer.h"
#include "WaitFor.h"

#include "rigging/DeleteFolderTree.h"

#include <gmock/gmock.h>

using namespace chxtest;
using rigging::ACTION_FAILED;
using rigging::ACTION_SUCCEEDED;
using testing::ElementsAre;

namespace {

// A folder counts as a repository here when both a "format" and a "hooks" entry exist in it; what
// either one contains is not checked.
bool isRepository(const std::filesystem::path& folder)
{
    return std::filesystem::exists(folder / "format") && std::filesystem::exists(folder / "hooks");
}

// Adds the path of the core server's log to the shared fixture, so tests can tell whether the
// server was started and read what it wrote.
class RepositoryActionTest : public SetupActionsFixture {
protected:
    // The log lies under the temporary environment's data home, so it exists only if a core server
    // ran during this test.
    std::filesystem::path serverLog() const { return environment.dataHome() / "Chronodex/CHX-Server.log"; }
};

TEST_F(RepositoryActionTest, TheCoreServerCreatesTheRepositoryAndQuits)
{
    // The action data is a single item, the repository's absolute path; with no folder there yet,
    // the core server has to create it.
    EXPECT_EQ(run(&CreateRepository, wide(repository)), ACTION_SUCCEEDED);
    EXPECT_TRUE(isRepository(repository));
    // The mark is what lets a later removal of the data delete the repository; without it the
    // folder would be left behind.
    EXPECT_TRUE(rigging::isRepositoryCreatedByChronodex(repository)) << "removing the data could not delete it";
    EXPECT_TRUE(userInterface.boxes().empty());
    // The action returns once the core server has left the bus, so the next one reaches a new one.
    EXPECT_FALSE(served(COM_CLASS_ComHubworks.busName.data())) << "the core server did not end";
}

TEST_F(RepositoryActionTest, AFolderWithTheMarkersIsUsedWithoutAskingTheCoreServer)
{
    // Both markers are made by hand, so the action must take the folder as an existing repository;
    // db/current is checked afterwards to show its content was not rewritten.
    std::filesystem::create_directories(repository / "hooks");
    TestEnvironment::writeFile(repository / "format", "5\n");
    TestEnvironment::writeFile(repository / "db/current", "12\n");

    EXPECT_EQ(run(&CreateRepository, wide(repository)), ACTION_SUCCEEDED);
    // Exactly one box is shown, and it is an information box rather than an error.
    ASSERT_EQ(userInterface.boxes().size(), 1u);
    EXPECT_EQ(userInterface.boxes()[0].text, L"Using existing repository at " + wide(repository));
    EXPECT_EQ(userInterface.boxes()[0].icon, rigging::BoxIcon::Information);
    EXPECT_EQ(TestEnvironment::readFile(repository / "db/current"), "12\n");
    EXPECT_FALSE(rigging::isRepositoryCreatedByChronodex(repository)) << "the user's repository was marked as ours";
    // No log file under the data home means no core server was started for this folder.
    EXPECT_FALSE(std::filesystem::exists(serverLog())) << "the core server was started";
}

TEST_F(RepositoryActionTest, AFolderWithoutTheMarkersIsNeitherUsedNorEmptied)
{
    // A folder with a user's file but no markers: the action must fail and must not clear the
    // folder to make room for a repository.
    TestEnvironment::writeFile(repository / "notes.txt", "the user's own");
    EXPECT_EQ(run(&CreateRepository, wide(repository)), ACTION_FAILED);
    EXPECT_THAT(userInterface.texts(), ElementsAre(L"Failed to create repository"));
    EXPECT_EQ(TestEnvironment::readFile(repository / "notes.txt"), "the user's own");
    EXPECT_FALSE(isRepository(repository));
}

TEST_F(RepositoryActionTest, AnEmptyFolderWithoutTheMarkersBecomesTheRepository)
{
    // An existing but empty folder is accepted and filled, unlike the non-empty one in the
    // previous test.
    std::filesystem::create_directories(repository);
    EXPECT_EQ(run(&CreateRepository, wide(repository)), ACTION_SUCCEEDED);
    EXPECT_TRUE(isRepository(repository));
}

// A configuration left with tracked folders (its repository gone) makes the core server refuse:
// the folder made for the repository goes again, and the ERROR line names the log that holds
// the core server's reason.
TEST_F(RepositoryActionTest, ARefusalLeavesNoFolderAndNamesTheServersLog)
{
    // The stored configuration names a repository that does not exist while still holding one
    // tracking job; that state is what the core server refuses.
    ZBConfiguration configuration;
    configuration.setRepositoryPath(wide(environment.root() / "gone"));
    std::filesystem::create_directories(environment.root() / "tracked");
    TrackingJob job(1);
    job.setPath(FileLocation(wide(environment.root() / "tracked")));
    configuration.addTrackingJob(job);
    // Saved to the fixture's configuration file, which the core server started by the bus reads.
    ASSERT_TRUE(configuration.save(wide(configFile)));

    EXPECT_EQ(run(&CreateRepository, wide(repository)), ACTION_FAILED);
    EXPECT_THAT(userInterface.texts(), ElementsAre(L"Failed to create repository"));
    // The action made the repository folder before asking the server, so it has to remove it again
    // once the server refuses.
    EXPECT_FALSE(std::filesystem::exists(repository)) << "an empty repository folder was left";
    EXPECT_THAT(log->errors(), testing::Contains(testing::HasSubstr(
                                   L"The core server did not create the repository at " + wide(repository)
                                   + L"; its reason is in " + wide(serverLog()) + L".")));
    // The server's own refusal text ends up in its log, the file the error line points to.
    EXPECT_THAT(TestEnvironment::readFile(serverLog()),
                testing::HasSubstr("A new repository cannot be created while folders are tracked."));
}

TEST_F(RepositoryActionTest, AFolderThatCannotBeMadeIsReported)
{
    // A plain file in the middle of the path makes creating the folders fail, which gives a
    // different box text from a refusal by the server.
    TestEnvironment::writeFile(environment.root() / "plain-file", "x");
    EXPECT_EQ(run(&CreateRepository, wide(environment.root() / "plain-file/repository")), ACTION_FAILED);
    EXPECT_THAT(userInterface.texts(), ElementsAre(L"Failed to create path to repository"));
}

// A core server that quits may end before it answers: the repository decides.
TEST_F(RepositoryActionTest, AFailedQuitDoesNotFailACreatedRepository)
{
    // The fake takes the core server's address, so the action reaches it and not the real program.
    FakeServer core(coreServerAddress());
    core.answer("createNewRepository", {true});
    // The answer is held back 3 seconds, which gives the thread below time to create the markers
    // before the action looks for them.
    core.delay("createNewRepository", std::chrono::seconds(3));
    core.fail("quitHubworks", platform::E_FAIL);
    std::thread server([&] {
        // The server makes the repository while the action waits for its answer.
        if (waitFor([&] { return !core.callsOf("createNewRepository").empty(); })) {
            std::filesystem::create_directories(repository / "hooks");
            TestEnvironment::writeFile(repository / "format", "5\n");
        }
    });
    // Success follows the markers on disk, even though the quit call fails.
    EXPECT_EQ(run(&CreateRepository, wide(repository)), ACTION_SUCCEEDED);
    server.join();
    // The quit is still asked for exactly once, despite its failure.
    EXPECT_EQ(core.callsOf("quitHubworks").size(), 1u);
    EXPECT_TRUE(userInterface.boxes().empty());
}

TEST_F(RepositoryActionTest, AnAnswerWithoutARepositoryIsAFailure)
{
    FakeServer core(coreServerAddress());
    // The fake answers true but makes no folder, so the action finds no markers and fails despite
    // the answer.
    core.answer("createNewRepository", {true});
    core.fail("quitHubworks", platform::E_FAIL);
    EXPECT_EQ(run(&CreateRepository, wide(repository)), ACTION_FAILED);
    EXPECT_THAT(userInterface.texts(), ElementsAre(L"Failed to create repository"));
}

} // namespace
