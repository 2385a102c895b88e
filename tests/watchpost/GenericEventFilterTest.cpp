/*
 * Checks how GenericEventFilter rewrites or drops (undefines) an event according to whether its
 * item is on disk and whether the working copy records it as versioned. The fixture builds a
 * temporary tree and a fake working copy with chosen versioned paths, and points the filter at a
 * recursive job on "w" whose last dispatched serial is 55. Each check goes through filtered(),
 * which makes the event with absolute paths, filters it and returns its description relative to
 * the temporary root. The last test runs the filter's own adapter against a real Subversion
 * working copy named in a saved configuration.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "EventFactory.h"
#include "EventText.h"
#include "FakeSvnAdapter.h"
#include "SvnFixture.h"
#include "TestEnvironment.h"
#include "watchpost/GenericEventFilter.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/TrackingJob.h"
#include "zbcommon/ZBConfiguration.h"

namespace {

namespace fs = std::filesystem;

// A job folder "w" with a few items, some of them versioned in the fake working copy.
class GenericEventFilterTest : public ::testing::Test {
protected:
    GenericEventFilterTest()
    {
        root = environment.tempDir();
        prefix = root.wstring() + L"/";
        // On disk: exists.txt is unversioned, tracked.txt is versioned, and b.txt and .b.txt serve
        // as rename targets; outside/v.txt lies beyond the job folder.
        for (const char* file : {"w/exists.txt", "w/tracked.txt", "w/b.txt", "w/.b.txt", "outside/v.txt"}) {
            chxtest::TestEnvironment::writeFile(root / file, "content");
        }
        fs::create_directories(root / "w/dir");
        fs::create_directories(root / "w2");

        // workingCopy keeps a plain pointer to the fake after it is moved into the filter, so
        // tests can still steer it, as failEveryQuery does.
        auto adapter = std::make_unique<chxtest::FakeSvnAdapter>();
        workingCopy = adapter.get();
        // tracked-gone.txt and w/v.txt are versioned but never written, so they stand for recorded
        // items that have left the disk.
        for (const wchar_t* versioned : {L"w/tracked.txt", L"w/dir", L"w/tracked-gone.txt", L"w/v.txt"}) {
            workingCopy->addVersioned(prefix + versioned);
        }
        filter = std::make_unique<GenericEventFilter>(std::move(adapter));
        TrackingJob job(1);
        job.setPath(FileLocation(prefix + L"w"));
        job.getOptions().getFilterList().setTrackRecursively(true);
        filter->setJob(job);
        // With 55 dispatched, events at serial 60 count as new and those at 40 as older than what
        // the job already reported.
        filter->setLastDispatchedSerial(55);
    }

    std::string filtered(FSEvent::EventType type, int serial, const std::wstring& file,
                         const std::wstring& newfile = L"")
    {
        // An empty newfile stays empty instead of becoming the bare prefix, so one-path events
        // carry no second path.
        FSEvent event = chxtest::makeEvent(type, serial, prefix + file,
                                           newfile.empty() ? L"" : prefix + newfile);
        filter->filter(event);
        // lastEvent lets a test read fields the description leaves out, such as the previous type.
        lastEvent = event;
        return chxtest::withoutPrefix(chxtest::describeEvent(event), prefix);
    }

    chxtest::TestEnvironment environment;
    fs::path root;
    std::wstring prefix;
    chxtest::FakeSvnAdapter* workingCopy = nullptr;
    std::unique_ptr<GenericEventFilter> filter;
    FSEvent lastEvent = FSEvent::createUndefinedEvent();
};

constexpr auto CHANGED = FSEvent::CHANGED;
constexpr auto DELETED = FSEvent::DELETED;
constexpr auto CREATED = FSEvent::CREATED;
constexpr auto RENAMED = FSEvent::RENAMED;

TEST_F(GenericEventFilterTest, ChangesAndCreationsFollowTheDiskAndTheWorkingCopy)
{
    // gone.txt is neither on disk nor versioned, so its change is dropped.
    EXPECT_EQ(filtered(CHANGED, 60, L"w/gone.txt"), "undefined 60");
    // A recorded file changed and gone by now: its deletion or rename is reported on its own.
    EXPECT_EQ(filtered(CHANGED, 60, L"w/tracked-gone.txt"), "undefined 60");
    // An existing file the working copy does not know is reported as created, not changed.
    EXPECT_EQ(filtered(CHANGED, 60, L"w/exists.txt"), "created 60 w/exists.txt");
    // A change to a directory is dropped even though the directory is versioned.
    EXPECT_EQ(filtered(CHANGED, 60, L"w/dir"), "undefined 60");
    EXPECT_EQ(filtered(CHANGED, 60, L"w/tracked.txt"), "changed 60 w/tracked.txt");
    EXPECT_EQ(filtered(CREATED, 60, L"w/gone.txt"), "undefined 60");
    EXPECT_EQ(filtered(CREATED, 60, L"w/exists.txt"), "created 60 w/exists.txt");
}

TEST_F(GenericEventFilterTest, DeletionsOfUnknownItemsVanishAndLateOnesLookAgain)
{
    EXPECT_EQ(filtered(DELETED, 60, L"w/tracked-gone.txt"), "deleted 60 w/tracked-gone.txt");
    EXPECT_EQ(filtered(DELETED, 60, L"w/unknown.txt"), "undefined 60");
    // Older than serial 55, which the job already reported: the item may be back.
    EXPECT_EQ(filtered(DELETED, 40, L"w/tracked.txt"), "changed 40 w/tracked.txt");
    // A late deletion of an item that is back on disk becomes changed when it is versioned and
    // created when it is not. When the item is still gone, the deletion stands.
    EXPECT_EQ(filtered(DELETED, 40, L"w/exists.txt"), "created 40 w/exists.txt");
    EXPECT_EQ(filtered(DELETED, 40, L"w/tracked-gone.txt"), "deleted 40 w/tracked-gone.txt");
}

TEST_F(GenericEventFilterTest, RenamesBecomeWhatTheJobSeesOfThem)
{
    // A rename whose target is not on disk is dropped.
    EXPECT_EQ(filtered(RENAMED, 60, L"w/x.txt", L"w/gone.txt"), "undefined 60");
    EXPECT_EQ(filtered(RENAMED, 60, L"w", L"w2"), "renamed 60 w -> w2");
    // The rename becomes the creation of its target, because the source is unknown and the target
    // exists unversioned; previous type keeps RENAMED.
    EXPECT_EQ(filtered(RENAMED, 60, L"w/new.txt", L"w/b.txt"), "created 60 w/b.txt");
    EXPECT_EQ(lastEvent.getPreviousType(), FSEvent::RENAMED);
    EXPECT_EQ(filtered(RENAMED, 60, L"w/new.txt", L"w/tracked.txt"), "changed 60 w/tracked.txt");
    // The source is versioned and the target lies outside the job, so the event becomes a deletion
    // that still carries both paths.
    EXPECT_EQ(filtered(RENAMED, 60, L"w/v.txt", L"outside/v.txt"), "deleted 60 w/v.txt -> outside/v.txt");
    EXPECT_EQ(filtered(RENAMED, 60, L"w/new.txt", L"outside/v.txt"), "undefined 60");
    EXPECT_EQ(filtered(RENAMED, 60, L"w/v.txt", L"w/b.txt"), "renamed 60 w/v.txt -> w/b.txt");
    // Compared with the line above, only the target's leading dot differs, and it is enough to
    // turn the rename into a deletion of the source.
    EXPECT_EQ(filtered(RENAMED, 60, L"w/v.txt", L"w/.b.txt"), "deleted 60 w/v.txt -> w/.b.txt");
}

// A query that fails says nothing about the item: the event goes on as it came, so that no
// deletion or rename is lost (the core server looks at the item itself).
TEST_F(GenericEventFilterTest, UnknownStatusKeepsTheEventAsItIs)
{
    workingCopy->failEveryQuery(true);
    EXPECT_EQ(filtered(CHANGED, 60, L"w/tracked.txt"), "changed 60 w/tracked.txt");
    // With status unknown, an unversioned file's change is not turned into a creation.
    EXPECT_EQ(filtered(CHANGED, 60, L"w/exists.txt"), "changed 60 w/exists.txt");
    EXPECT_EQ(filtered(CHANGED, 60, L"w/gone.txt"), "undefined 60"); // gone: no question of status
    EXPECT_EQ(filtered(DELETED, 60, L"w/tracked-gone.txt"), "deleted 60 w/tracked-gone.txt");
    EXPECT_EQ(filtered(DELETED, 60, L"w/unknown.txt"), "deleted 60 w/unknown.txt");
    // Even a late deletion of an item now on disk stays a deletion when its status cannot be read.
    EXPECT_EQ(filtered(DELETED, 40, L"w/exists.txt"), "deleted 40 w/exists.txt");
    EXPECT_EQ(filtered(RENAMED, 60, L"w/v.txt", L"w/b.txt"), "renamed 60 w/v.txt -> w/b.txt");
    EXPECT_EQ(filtered(RENAMED, 60, L"w/v.txt", L"outside/v.txt"), "renamed 60 w/v.txt -> outside/v.txt");
}

TEST_F(GenericEventFilterTest, UnreadableFileCountsAsGone)
{
    if (::geteuid() == 0) {
        GTEST_SKIP() << "the superuser reads every file";
    }
    chxtest::TestEnvironment::writeFile(root / "w/secret.txt", "content");
    // With all permissions removed the file cannot be read, so its change is dropped like that of
    // a missing file.
    fs::permissions(root / "w/secret.txt", fs::perms::none);
    EXPECT_EQ(filtered(CHANGED, 60, L"w/secret.txt"), "undefined 60");
    FileLocation missingFolder(prefix + L"w/no-such-folder/x.txt");
    // A path whose parent folder does not exist still counts as accessible.
    EXPECT_TRUE(filter->isAccessible(missingFolder)); // not proof that the item is gone
}

TEST(GenericEventFilterOnARealWorkingCopy, WorkingCopyDecidesWhatTheCoreServerHears)
{
    chxtest::TestEnvironment environment;
    chxtest::SvnFixture svn(environment.tempDir() / "svn");
    // gone.txt is committed and then removed from disk, and new.txt is written but never added.
    // kept.txt stays committed and present.
    svn.addCommittedFile("kept.txt");
    svn.addCommittedFile("gone.txt");
    fs::remove(svn.path("gone.txt"));
    svn.writeFile("new.txt");
    ZBConfiguration configuration;
    configuration.setRepositoryPath(svn.repository().wstring());
    // The saved configuration names the repository, which the default-constructed filter reads to
    // find its adapter.
    ASSERT_TRUE(configuration.save(PathUtil::getConfigFilePath()));

    GenericEventFilter filter; // the working-copy adapter of the configured repository
    TrackingJob job(1);
    job.setPath(FileLocation(svn.workingCopy().wstring()));
    filter.setJob(job);
    const std::wstring prefix = svn.workingCopy().wstring() + L"/";
    auto filtered = [&](FSEvent::EventType type, const std::wstring& file) {
        FSEvent event = chxtest::makeEvent(type, 100, prefix + file);
        filter.filter(event);
        return chxtest::withoutPrefix(chxtest::describeEvent(event), prefix);
    };
    EXPECT_EQ(filtered(CHANGED, L"kept.txt"), "changed 100 kept.txt");
    // new.txt is on disk but unversioned, so its change becomes a creation, as with the fake.
    EXPECT_EQ(filtered(CHANGED, L"new.txt"), "created 100 new.txt");
    EXPECT_EQ(filtered(DELETED, L"gone.txt"), "deleted 100 gone.txt");
    // A deletion of an item the working copy never recorded is dropped.
    EXPECT_EQ(filtered(DELETED, L"never-there.txt"), "undefined 100");
}

} // namespace
