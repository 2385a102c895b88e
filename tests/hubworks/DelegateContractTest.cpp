// The contract of the core server as the system's own clients meet it: the stand-in started by
// the private bus, every call made through the common library's delegates.
#include "DelegateContract.h"

#include "zbcommon/CommunicationException.h"
#include "zbcommon/FilterCriteria.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using chxtest::TestEnvironment;
using chxtest::location;
using chxtest::wide;

class DelegateContractTest : public chxtest::DelegateContract {};

TEST_F(DelegateContractTest, JobsCreatedPausedResumedStoppedAndRestored)
{
    TestEnvironment::writeFile(folder / "a.txt", "alpha\n");
    EXPECT_NE(jobs.createTrackingJobPossible(location(folder)).code, 0); // no repository yet
    const int id = startTracking();
    // The first job in a new repository gets id 1, and the stored last id follows it.
    EXPECT_EQ(id, 1);
    EXPECT_EQ(admin.getRepositoryPath(), location(repository));
    EXPECT_EQ(stored().getRepositoryPath(), wide(repository));
    ASSERT_EQ(storedJobs().size(), 1u);
    EXPECT_EQ(storedJobs()[0].getPath(), location(folder));
    EXPECT_EQ(stored().getLastId(), 1);

    // The list is preloaded with job 99 to show that getAllTrackingJobs appends: it returns 1 for
    // the one job added, which lands at index 1 after the preloaded entry.
    std::vector<TrackingJob> listed{TrackingJob(99)};
    EXPECT_EQ(jobs.getAllTrackingJobs(listed), 1);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].getId(), id);
    EXPECT_EQ(jobs.getTrackingForJob(location(folder / "a.txt")).getId(), id);
    // The environment root lies above the tracked folder, so no job owns it and the returned job
    // is invalid.
    EXPECT_FALSE(jobs.getTrackingForJob(location(environment.root())).isValid());
    // A subfolder of an already tracked folder is refused as a job of its own.
    EXPECT_NE(jobs.createTrackingJobPossible(location(folder / "sub")).code, 0);

    // Restored before the pause: a resume rescans the folder on the server's worker, and a
    // folder deleted while that runs has its files recorded as deleted.
    fs::remove_all(folder);
    // Restoring the job rebuilds the deleted folder from the repository, so a.txt reappears with
    // its recorded content; an id that was never created cannot be restored.
    EXPECT_TRUE(jobs.restoreTrackingJob(jobs.getTrackingJob(id)));
    EXPECT_EQ(TestEnvironment::readFile(folder / "a.txt"), "alpha\n");
    EXPECT_FALSE(jobs.restoreTrackingJob(TrackingJob(42)));

    jobs.pauseTrackingJob(id);
    EXPECT_TRUE(jobs.getTrackingJob(id).isPaused());
    EXPECT_TRUE(storedJobs()[0].isPaused());
    int active = -1;
    int paused = -1;
    // Both counters start at -1 so that a call which writes nothing fails both checks.
    jobs.getNumberTrackingJobs(active, paused);
    EXPECT_EQ(active, 0);
    EXPECT_EQ(paused, 1);
    jobs.resumeTrackingJob(id);
    EXPECT_TRUE(storedJobs()[0].isActive());
    // An unknown job id surfaces as an exception from the delegate rather than as an error code.
    EXPECT_THROW(jobs.pauseTrackingJob(42), CommunicationException);

    // Deleting removes the job from the stored configuration but leaves the last id at 1, so the
    // next job does not reuse it; a second delete of the same id returns false.
    EXPECT_TRUE(jobs.stopDeleteTrackingJob(id));
    EXPECT_TRUE(storedJobs().empty());
    EXPECT_EQ(stored().getLastId(), 1);
    EXPECT_FALSE(jobs.stopDeleteTrackingJob(id));
}

TEST_F(DelegateContractTest, OptionsAndPreferencesAreWhatWasStored)
{
    TrackingOptions defaults;
    // The defaults track recursively and exclude every *.tmp name, which the job created below
    // inherits.
    defaults.getFilterList().setTrackRecursively(true);
    FilterCriteriaPtr rule = createFilterCriteria(FilterCriteria::FILE_NAME_KIND);
    rule->setPattern(L"*.tmp");
    rule->setInclude(false);
    defaults.getFilterList().addFilter(rule);
    jobs.setDefaultTrackingOptions(defaults);
    admin.setShowSystemTrayIcon(false, 1);
    admin.setTaggedOnlyDefault(true);

    const TrackingOptions read = jobs.getDefaultTrackingOptions();
    EXPECT_TRUE(read.getFilterList().isTrackRecursively());
    ASSERT_EQ(read.getFilterList().getFilterCount(), 1);
    EXPECT_EQ(read.getFilterList().getFilter(0)->getPattern(), L"*.tmp");
    long value = 0;
    // The return value is the enabled flag, false here, while the out parameter receives the
    // number stored with it, 1.
    EXPECT_FALSE(admin.getShowSystemTrayIcon(value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(admin.getTaggedOnlyDefault());
    EXPECT_FALSE(stored().isTrayIconEnabled());
    EXPECT_TRUE(stored().isShowTaggedOnly());

    TestEnvironment::writeFile(folder / "keep.txt", "k\n");
    TestEnvironment::writeFile(folder / "scratch.tmp", "s\n");
    const int id = startTracking();
    EXPECT_EQ(chxtest::runProgramOrThrow({"svn", "ls", "file://" + repository.string() + folder.string()}), "keep.txt\n");
    // Exclusion and inclusion are checked both on the live job and in the stored configuration.
    EXPECT_EQ(jobs.excludeFromTracking(location(folder / "keep.txt")).code, 0);
    EXPECT_FALSE(jobs.getTrackingJob(id).isTracked(location(folder / "keep.txt")));
    EXPECT_EQ(jobs.includeToTracking(location(folder / "keep.txt")).code, 0);
    EXPECT_TRUE(storedJobs()[0].isTracked(location(folder / "keep.txt")));
}

TEST_F(DelegateContractTest, ReportedEventsAreFoundAsRevisionsWithTheirEntries)
{
    // start is the folder's newest revision after the initial import; each event below must add
    // exactly one.
    startTracking();
    const int start = newestRevision(folder);
    TestEnvironment::writeFile(folder / "a.txt", "1\n");
    events.notifyCreated(wide(folder / "a.txt"), false);
    // Each wait also requires recording to be finished, so the next file change cannot merge into
    // the revision still being recorded.
    ASSERT_TRUE(chxtest::waitFor([&] { return recordingDone() && newestRevision(folder) == start + 1; }));
    TestEnvironment::writeFile(folder / "a.txt", "2\n");
    events.notifyChanged(wide(folder / "a.txt"));
    ASSERT_TRUE(chxtest::waitFor([&] { return recordingDone() && newestRevision(folder) == start + 2; }));
    fs::rename(folder / "a.txt", folder / "b.txt");
    events.notifyRenamed(wide(folder / "b.txt"), wide(folder / "a.txt"));
    ASSERT_TRUE(chxtest::waitFor([&] { return recordingDone() && newestRevision(folder) == start + 3; }));
    fs::remove(folder / "b.txt");
    events.notifyDeleted(wide(folder / "b.txt"));
    ASSERT_TRUE(chxtest::waitFor([&] { return newestRevision(folder) == start + 4; }));

    std::vector<RevisionInfo> revisions;
    ASSERT_TRUE(browser.getAllDirectoryRevisions(TrackedObjectRecord(wide(folder)), revisions));
    ASSERT_GE(revisions.size(), 4u);
    struct Expected {
        const char* message;
        fs::path path;
        int action;
    };
    // Revisions come newest first. With start at 5, the delete is 9, the move 8, the change 7 and
    // the creation 6. The move's entry for b.txt carries the same action value as the original
    // creation.
    const Expected expected[] = {
        {"3:deleted", folder / "b.txt", 3},
        {"4:moved", folder / "b.txt", 2},
        {"1:modified", folder / "a.txt", 1},
        {"2:added", folder / "a.txt", 2},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(revisions[i].getMessage(), StringUtil::convertFromUTF8(expected[i].message));
        const auto& entries = revisions[i].getEntries();
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const RevisionEntry& e) { return e.getPath() == location(expected[i].path); });
        ASSERT_NE(entry, entries.end()) << expected[i].message;
        EXPECT_EQ(entry->getAction(), expected[i].action);
        EXPECT_EQ(entry->getRepositoryPath(), location(expected[i].path));
    }
    // Index 1 is the move; one of its entries records a.txt as its copy source.
    const auto& moved = revisions[1].getEntries();
    const auto copy = std::find_if(moved.begin(), moved.end(), [](const RevisionEntry& e) { return e.getCopyFromRevision() > 0; });
    ASSERT_NE(copy, moved.end());
    EXPECT_EQ(copy->getCopyFromPath(), location(folder / "a.txt"));

    // The removed file's own history is gone from the newest revision: the answer is false.
    std::vector<RevisionInfo> fileRevisions;
    // 9999 is only an upper bound on how many revisions to return.
    EXPECT_FALSE(browser.getRevisionInfo(TrackedObjectRecord(wide(folder / "b.txt")), 9999, fileRevisions));
}

TEST_F(DelegateContractTest, TagsViewsExportsAndRestoresOfAPastVersion)
{
    // Passing the length keeps all 15 bytes of the literal, including those after a zero byte, so
    // every later comparison checks a byte-exact round trip.
    const std::string original("version one\r\n\x00\xfe", 15);
    TestEnvironment::writeFile(folder / "a.txt", original);
    startTracking();
    const TrackedObjectRecord file = objects.getTrackedObject(location(folder / "a.txt"));
    ASSERT_TRUE(file.isValid());
    // The server must have assigned a companion path when the job imported the file.
    EXPECT_FALSE(file.getCompanionPath().isEmpty());
    const int first = newestRevision(folder / "a.txt");
    TestEnvironment::writeFile(folder / "a.txt", "version two\n");
    events.notifyChanged(wide(folder / "a.txt"));
    ASSERT_TRUE(chxtest::waitFor([&] { return newestRevision(folder / "a.txt") == first + 1; }));

    // A tag is committed as its own revision. If the content change is revision 7, the tag
    // revision is 8, and the tag records 7, the revision it labels.
    ASSERT_TRUE(objects.addTag(file, L"sent to Rowan"));
    const int tagRevision = newestRevision(folder / "a.txt");
    std::vector<RevisionInfo> newest;
    browser.getRevisionInfo(file, 1, newest);
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_TRUE(newest[0].isTagRevision());
    std::vector<RevisionTag> tags;
    EXPECT_TRUE(browser.getTags(file, tags));
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].revision + 1, tagRevision);
    EXPECT_EQ(tags[0].name, L"sent to Rowan");
    DirectoryTagMap directoryTags;
    EXPECT_TRUE(browser.getAllDirectoryTags(TrackedObjectRecord(wide(folder)), directoryTags));
    // Directory tags are keyed by the labelled revision and then by file location; the pair's
    // second member holds the tag name.
    ASSERT_EQ(directoryTags.count(tagRevision - 1), 1u);
    EXPECT_EQ(directoryTags[tagRevision - 1][location(folder / "a.txt")].second, L"sent to Rowan");

    // view writes the first revision to a local file whose path it returns; a revision beyond the
    // newest gives an empty location.
    const FileLocation viewed = objects.view(file, first);
    ASSERT_FALSE(viewed.isEmpty());
    EXPECT_EQ(TestEnvironment::readFile(StringUtil::convertToUTF8(viewed.getLocalPath())), original);
    const fs::path target = environment.tempDir() / "drag/a.txt";
    fs::create_directories(target.parent_path());
    EXPECT_TRUE(objects.exportRevision(file, first, location(target)));
    EXPECT_EQ(TestEnvironment::readFile(target), original);
    EXPECT_TRUE(objects.view(file, tagRevision + 50).isEmpty());

    EXPECT_TRUE(browser.isDirectory(TrackedObjectRecord(wide(folder)), first));
    EXPECT_FALSE(browser.isDirectory(file, first));
    // The newest revision's date, passed where a revision number is expected, is not answered as a
    // directory.
    EXPECT_FALSE(browser.isDirectory(file, static_cast<std::uint32_t>(newest[0].getDate())));

    bool inSync = false;
    // The working file matches the newest content, so it reports in sync before the restore.
    EXPECT_EQ(objects.isInSync(file, inSync).code, 0);
    EXPECT_TRUE(inSync);
    // Restore writes the first version back to disk and commits it, so the repository's head
    // content matches the original bytes again.
    EXPECT_TRUE(objects.restore(file, first));
    EXPECT_EQ(TestEnvironment::readFile(folder / "a.txt"), original);
    EXPECT_EQ(chxtest::runProgramOrThrow({"svn", "cat", "file://" + repository.string() + (folder / "a.txt").string()}),
              original);
}

TEST_F(DelegateContractTest, RepositoryMovesAndTheConfigurationFollows)
{
    startTracking();
    TestEnvironment::writeFile(environment.root() / "occupied/x", "x");
    // The occupied directory already holds a file, so migration is refused with code 50 and a
    // message, and the repository stays where it was.
    const ErrorData refused = admin.migrateRepository(location(environment.root() / "occupied"));
    EXPECT_EQ(refused.code, 50);
    EXPECT_FALSE(refused.message.empty());

    const fs::path moved = environment.root() / "moved/repository";
    // A successful move updates the delegate's answer and the stored configuration, leaves a
    // repository format file at the new path and removes the old one.
    EXPECT_EQ(admin.migrateRepository(location(moved)).code, 0);
    EXPECT_EQ(admin.getRepositoryPath(), location(moved));
    EXPECT_EQ(stored().getRepositoryPath(), wide(moved));
    EXPECT_TRUE(fs::exists(moved / "format"));
    EXPECT_FALSE(fs::exists(repository));

    TestEnvironment::writeFile(folder / "after.txt", "after\n");
    events.notifyCreated(wide(folder / "after.txt"), false);
    // A new event is recorded into the moved repository, showing the server switched to it without
    // a restart.
    EXPECT_TRUE(chxtest::waitFor([&] { return newestRevision(folder / "after.txt") > 0; }));
    EXPECT_EQ(admin.startSystem().code, 0);
}

} // namespace
