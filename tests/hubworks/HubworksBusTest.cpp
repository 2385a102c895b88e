// The stand-in core server as its clients meet it: the program started by the private bus,
// every call made through the generated proxy of IComHubworks.
#include "HubworksProxyTest.h"
#include "RunProgram.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using chxtest::TestEnvironment;
using namespace hubworks;

class HubworksBusTest : public chxtest::HubworksProxyTest {
protected:
    std::int32_t startTracking(const fs::path& path)
    {
        // EXPECT rather than ASSERT, so a refusal is reported with its message while the id is
        // still returned.
        const auto [id, error] = server().createTrackingJob(path.string(), wire::Options(0, 1, 1, 0, ""));
        EXPECT_EQ(error.get<1>(), 0) << error.get<0>();
        return id;
    }
};

TEST_F(HubworksBusTest, JobsAreKeptInTheConfigurationFile)
{
    ASSERT_EQ(server().createNewRepository(repository.string()), 1);
    EXPECT_EQ(server().getRepositoryPath(), repository.string());
    // An existing folder may be tracked; a missing one is refused with both a nonzero code and a
    // message.
    EXPECT_EQ(server().createTrackingJobPossible(folder.string()).get<1>(), 0);
    const wire::Error refused = server().createTrackingJobPossible((environment.root() / "missing").string());
    EXPECT_NE(refused.get<1>(), 0);
    EXPECT_FALSE(refused.get<0>().empty());

    const std::int32_t id = startTracking(folder);
    EXPECT_EQ(id, 1);
    // storedJobs() is read afresh at each use, so each check sees the state left by the call
    // before it.
    ASSERT_EQ(storedJobs().size(), 1u);
    EXPECT_EQ(storedJobs()[0].getPath().toString(), StringUtil::convertFromUTF8(folder.string()));
    EXPECT_TRUE(storedJobs()[0].getOptions().getFilterList().isTrackRecursively());

    const std::vector<wire::Job> jobs = server().getAllTrackingJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].get<0>(), id);
    EXPECT_EQ(jobs[0].get<1>(), folder.string());
    // A path inside the folder finds the job even if it does not exist, and a path outside finds
    // id 0.
    EXPECT_EQ(server().getTrackingForJob((folder / "x.txt").string()).get<0>(), id);
    EXPECT_EQ(server().getTrackingForJob("/elsewhere").get<0>(), 0);

    // Restored before the pause: a resume or an options change rescans the folder on the worker.
    fs::remove_all(folder);
    // restoreTrackingJob recreates the removed folder together with its .svn working copy, and
    // answers 1.
    EXPECT_EQ(server().restoreTrackingJob(server().getTrackingJob(id)), 1);
    EXPECT_TRUE(fs::is_directory(folder / ".svn"));

    server().pauseTrackingJob(id);
    // While the job is paused, its third field reads 1 and getNumberTrackingJobs gives the pair
    // (0, 1).
    EXPECT_EQ(server().getTrackingJob(id).get<2>(), 1);
    EXPECT_TRUE(storedJobs()[0].isPaused());
    EXPECT_EQ(server().getNumberTrackingJobs(), std::make_tuple(0, 1));
    server().resumeTrackingJob(id);
    EXPECT_TRUE(storedJobs()[0].isActive());
    // Pausing an id that no job has comes back as E_INVALIDARG.
    EXPECT_EQ(object->call([&] { server().pauseTrackingJob(42); }), platform::E_INVALIDARG);

    wire::Job changed = server().getTrackingJob(id);
    // One filter in the `<>`-separated text form; it must come back unchanged and be stored as
    // exactly one filter.
    changed.get<5>() = wire::Options(0, 1, 1, 0, "file-name<>*.tmp<>E");
    EXPECT_EQ(server().setTrackingOptions(changed).get<1>(), 0);
    EXPECT_EQ(server().getTrackingJob(id).get<5>().get<4>(), "file-name<>*.tmp<>E");
    EXPECT_EQ(storedJobs()[0].getOptions().getFilterList().getFilterCount(), 1);

    // The first stop answers 1; the second finds no job and answers 0, and the stored list is then
    // empty.
    EXPECT_EQ(std::get<0>(server().stopDeleteTrackingJob(id)), 1);
    EXPECT_EQ(std::get<0>(server().stopDeleteTrackingJob(id)), 0);
    EXPECT_TRUE(storedJobs().empty());
}

TEST_F(HubworksBusTest, EventsBecomeRevisionsWithTheirEntries)
{
    ASSERT_EQ(server().createNewRepository(repository.string()), 1);
    startTracking(folder);
    // Revisions are counted from the one the new job left, so each event below must add exactly
    // one.
    const std::int32_t start = newestRevision(folder);

    TestEnvironment::writeFile(folder / "a.txt", "one\n");
    server().notifyCreated((folder / "a.txt").string(), 0);
    // Recording happens after notifyCreated returns, so the test polls until the new revision
    // appears.
    ASSERT_TRUE(chxtest::waitFor([&] { return recordingDone() && newestRevision(folder) == start + 1; }));
    fs::rename(folder / "a.txt", folder / "b.txt");
    // The file went from a.txt to b.txt, so the new path comes first and the old one second.
    server().notifyRenamed((folder / "b.txt").string(), (folder / "a.txt").string());
    ASSERT_TRUE(chxtest::waitFor([&] { return newestRevision(folder) == start + 2; }));

    // Newest first: entry 0 is the move and entry 1 the add.
    const std::vector<wire::Revision> revisions = std::get<0>(server().getAllDirectoryRevisions(objectOf(folder)));
    ASSERT_GE(revisions.size(), 2u);
    const std::string a = (folder / "a.txt").string();
    const std::string b = (folder / "b.txt").string();
    EXPECT_EQ(revisions[0].get<4>(), "4:moved");
    // The move's entry joins its fields with `<>` and carries start + 1, the revision that added
    // a.txt.
    EXPECT_EQ(revisions[0].get<6>(), a + "<>" + a + "<>3<>" + b + "<>" + b + "<>" + a + "<>"
                                         + std::to_string(start + 1) + "<>2");
    EXPECT_EQ(revisions[1].get<4>(), "2:added");
    EXPECT_EQ(revisions[1].get<6>(), a + "<>" + a + "<>2");
    EXPECT_GT(revisions[0].get<1>(), 0);

    const wire::Object tracked = server().getTrackedObject(b);
    EXPECT_EQ(tracked.get<0>(), b);
    EXPECT_EQ(tracked.get<1>(), "file://" + repository.string() + b);
    EXPECT_EQ(tracked.get<2>().get<0>(), start + 2);
    EXPECT_EQ(server().getTrackedObject("/not/tracked").get<0>(), "");
}

// Started as a service may be: without LANG, in the C locale, whose codeset is ASCII.
class HubworksInTheCLocaleTest : public chxtest::HubworksProxyTest {
protected:
    // These arguments remove LANG and LC_CTYPE and set LC_ALL=C for the server under test.
    HubworksInTheCLocaleTest() : HubworksProxyTest({"-u", "LANG", "-u", "LC_CTYPE", "LC_ALL=C"}) {}
};

TEST_F(HubworksInTheCLocaleTest, NamesBeyondAsciiAreRecorded)
{
    const fs::path named = folder / "caf\u00e9.txt";
    TestEnvironment::writeFile(named, "one\n");
    ASSERT_EQ(server().createNewRepository(repository.string()), 1);
    const auto [id, error] = server().createTrackingJob(folder.string(), wire::Options(0, 1, 1, 0, ""));
    EXPECT_EQ(error.get<1>(), 0) << error.get<0>();
    // The name beyond ASCII must come back byte for byte as the path given.
    EXPECT_EQ(server().getTrackedObject(named.string()).get<0>(), named.string());

    TestEnvironment::writeFile(folder / "na\u00efve" / "r\u00e9sum\u00e9.txt", "two\n");
    // Only the new folder is reported; the server must find the file inside it on its own.
    server().notifyCreated((folder / "na\u00efve").string(), 0);
    EXPECT_TRUE(chxtest::waitFor([&] {
        return server().getTrackedObject((folder / "na\u00efve" / "r\u00e9sum\u00e9.txt").string()).get<0>() != "";
    }));
}

TEST_F(HubworksBusTest, TagsViewsExportsAndRestores)
{
    ASSERT_EQ(server().createNewRepository(repository.string()), 1);
    // Nine bytes, including a carriage return and bytes outside ASCII; the explicit length keeps
    // all of them, and view, export and restore must each give them back exactly.
    const std::string original("first\r\n\x01\xff", 9);
    TestEnvironment::writeFile(folder / "a.txt", original);
    startTracking(folder);
    const fs::path file = folder / "a.txt";
    const std::int32_t first = newestRevision(file);
    TestEnvironment::writeFile(file, "second\n");
    server().notifyChanged(file.string());
    ASSERT_TRUE(chxtest::waitFor([&] { return newestRevision(file) == first + 1; }));

    // A tag holding the `<>` separator is refused with 0.
    EXPECT_EQ(server().addTag(objectOf(file), "a<>b"), 0);
    ASSERT_EQ(server().addTag(objectOf(file), "release 1"), 1);
    // Adding a tag makes a revision of its own, a property change; the tag is listed against
    // tagRevision - 1, the revision before it.
    const std::int32_t tagRevision = newestRevision(file);
    EXPECT_EQ(revisionsOf(file, 1).front().get<4>(), "6:property changed");
    const auto [tags, tagsFound] = server().getTags(objectOf(file));
    ASSERT_EQ(tagsFound, 1);
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].get<0>(), tagRevision - 1);
    EXPECT_EQ(tags[0].get<1>(), "release 1");
    // The folder's tags come back as revision, path and tag joined by `<>`.
    EXPECT_EQ(std::get<0>(server().getAllDirectoryTags(objectOf(folder))),
              std::to_string(tagRevision - 1) + "<>" + file.string() + "<>release 1");
    // Three revisions in all: the first recording, the change and the tag; a limit of 2 gives two
    // of them.
    EXPECT_EQ(revisionsOf(file, 9999).size(), 3u);
    EXPECT_EQ(revisionsOf(file, 2).size(), 2u);

    const std::string viewed = server().view(objectOf(file), first);
    ASSERT_FALSE(viewed.empty());
    EXPECT_EQ(TestEnvironment::readFile(viewed), original);
    const fs::path exported = environment.tempDir() / "exported.txt";
    EXPECT_EQ(server().exportRevision(objectOf(file), first, exported.string()), 1);
    EXPECT_EQ(TestEnvironment::readFile(exported), original);
    EXPECT_EQ(server().exportRevision(objectOf(folder / "missing.txt"), first, exported.string()), 0);
    // A revision the file never had gives an empty path.
    EXPECT_EQ(server().view(objectOf(file), 9999), "");

    EXPECT_EQ(std::get<0>(server().restore(objectOf(file), first)), 1);
    EXPECT_EQ(TestEnvironment::readFile(file), original);
    // isInSync answers 1 right after the restore and 0 once the file holds text that was never
    // recorded.
    EXPECT_EQ(std::get<0>(server().isInSync(objectOf(file))), 1);
    TestEnvironment::writeFile(file, "unrecorded\n");
    EXPECT_EQ(std::get<0>(server().isInSync(objectOf(file))), 0);
    // At revision first, the folder is a directory and the file is not.
    EXPECT_EQ(server().isDirectory(objectOf(folder), first), 1);
    EXPECT_EQ(server().isDirectory(objectOf(file), first), 0);
}

TEST_F(HubworksBusTest, RepositoryMoveAndQuit)
{
    ASSERT_EQ(server().createNewRepository(repository.string()), 1);
    startTracking(folder);
    TestEnvironment::writeFile(environment.root() / "occupied/x", "x");
    const wire::Error refused = server().migrateRepository((environment.root() / "occupied").string());
    // A destination that already holds a file is refused with code 50 and a message.
    EXPECT_EQ(refused.get<1>(), 50);
    EXPECT_FALSE(refused.get<0>().empty());

    const fs::path moved = environment.root() / "moved/repository";
    EXPECT_EQ(server().migrateRepository(moved.string()).get<1>(), 0);
    EXPECT_EQ(server().getRepositoryPath(), moved.string());
    TestEnvironment::writeFile(folder / "after.txt", "after\n");
    // After the move, new events must be recorded into the moved repository, which is read back
    // with svn cat at its URL.
    server().notifyCreated((folder / "after.txt").string(), 0);
    ASSERT_TRUE(chxtest::waitFor([&] { return newestRevision(folder / "after.txt") > 0; }));
    EXPECT_EQ(chxtest::runProgramOrThrow({"svn", "cat", "file://" + moved.string() + (folder / "after.txt").string()}),
              "after\n");

    const fs::path viewed = server().view(objectOf(folder / "after.txt"), newestRevision(folder / "after.txt"));
    // Views are written two levels under the views folder of the cache home, each inside a folder
    // of its own.
    EXPECT_EQ(viewed.parent_path().parent_path(), environment.cacheHome() / "Chronodex/views");
    EXPECT_TRUE(fs::exists(viewed));

    server().quitHubworks();
    // The server has ended once ping fails, and its views folder must then be gone.
    EXPECT_TRUE(chxtest::waitFor([&] { return !object->ping(); }));
    EXPECT_TRUE(chxtest::waitFor([&] { return !fs::exists(viewed.parent_path()); })) << "copies go at a normal end";
}

// -Service writes a service file that names the user unit, and writes the unit itself. -RegServer
// keeps the service file without that line and removes the unit. -UnregServer removes both.
TEST(HubworksRegistrationTest, ServiceFileAndUserUnitFollowTheRegistrationSwitch)
{
    TestEnvironment environment;
    const fs::path serviceFile = environment.dataHome() / "dbus-1/services/com.quarnel.Chronodex.Hubworks.service";
    const fs::path unit = environment.configHome() / "systemd/user/chronodex-server.service";

    chxtest::runProgramOrThrow({CHX_HUBWORKS_PROGRAM, "-Service"});
    EXPECT_NE(TestEnvironment::readFile(serviceFile).find("SystemdService=chronodex-server.service"), std::string::npos);
    const std::string unitText = TestEnvironment::readFile(unit);
    EXPECT_NE(unitText.find("BusName=com.quarnel.Chronodex.Hubworks"), std::string::npos);
    EXPECT_NE(unitText.find("Description=Chronodex Server"), std::string::npos);

    chxtest::runProgramOrThrow({CHX_HUBWORKS_PROGRAM, "-RegServer"});
    EXPECT_EQ(TestEnvironment::readFile(serviceFile).find("SystemdService="), std::string::npos);
    EXPECT_FALSE(fs::exists(unit));

    chxtest::runProgramOrThrow({CHX_HUBWORKS_PROGRAM, "-Service"});
    chxtest::runProgramOrThrow({CHX_HUBWORKS_PROGRAM, "-UnregServer"});
    EXPECT_FALSE(fs::exists(serviceFile));
    EXPECT_FALSE(fs::exists(unit));
}

} // namespace
