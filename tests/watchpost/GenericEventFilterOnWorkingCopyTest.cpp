#include "watchpost/GenericEventFilter.h"
#include "watchpost/SvnAdapterImpl.h"

#include "zbcommon/TrackingJob.h"
#include "zbcommon/ZBConfiguration.h"

#include "EventFactory.h"
#include "EventText.h"
#include "SvnFixture.h"
#include "TestEnvironment.h"
#include "WorkingCopyDatabaseLock.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

constexpr auto CHG = FSEvent::CHANGED;
constexpr auto DEL = FSEvent::DELETED;
constexpr auto NEW = FSEvent::CREATED;
constexpr auto REN = FSEvent::RENAMED;

struct Case {
    const char* situation;
    FSEvent::EventType type;
    int serial;
    const wchar_t* file;
    const wchar_t* newfile;
    const char* expected; // the event after the filter, paths relative to the test's root
};

// The generic filter on a real working copy: the job's folder "wc" is a checkout whose items
// are in every state the filter tells apart. The job has reported serial 55 already.
class GenericEventFilterOnWorkingCopyTest : public ::testing::Test {
protected:
    GenericEventFilterOnWorkingCopyTest() : svn(env.root() / "svn")
    {
        prefix = env.root().wstring() + L"/svn/";
        svn.addCommittedFile("v.txt");
        svn.addCommittedFile("back.txt");
        svn.addCommittedFile("gone.txt");
        svn.addCommittedFile("moved.txt");
        svn.addCommittedFile("removed.txt");
        svn.addCommittedFile("dir/a.txt");
        svn.addCommittedFile("olddir/a.txt");
        svn.setIgnore("", "*.tmp");
        svn.commit("ignore");

        svn.writeFile("dir/zz.txt"); // a versioned folder whose last child is unversioned
        svn.writeFile("new.txt");
        svn.writeFile("newback.txt");
        svn.writeFile("b.txt");
        svn.writeFile("x.tmp");
        svn.makeFolder("newdir");
        svn.writeFile("added.txt");
        svn.add("added.txt");
        svn.remove("removed.txt");
        fs::remove(svn.path("gone.txt"));
        fs::remove_all(svn.path("olddir"));
        fs::rename(svn.path("moved.txt"), svn.path("moved-here.txt"));
        TestEnvironment::writeFile(svn.root() / "outside/o.txt", "x");
        fs::create_directories(svn.root() / "wc-renamed");

        auto adapter = std::make_unique<SvnAdapterImpl>(FileLocation(svn.repository().wstring()));
        adapter->setFolderQueryMinimum(1); // when learnt by folder, every path is
        filter = std::make_unique<GenericEventFilter>(std::move(adapter));
        TrackingJob job(1);
        job.setPath(FileLocation(svn.workingCopy().wstring()));
        job.getOptions().getFilterList().setTrackRecursively(true);
        filter->setJob(job);
        filter->setLastDispatchedSerial(55);
    }

    void useFilterOfTheConfiguredRepository()
    {
        ZBConfiguration configuration;
        configuration.setRepositoryPath(svn.repository().wstring());
        ASSERT_TRUE(configuration.save(ZBConfiguration::defaultConfigFile()));
        filter = std::make_unique<GenericEventFilter>();
        TrackingJob job(1);
        job.setPath(FileLocation(svn.workingCopy().wstring()));
        job.getOptions().getFilterList().setTrackRecursively(true);
        filter->setJob(job);
    }

    // Each case is filtered twice: asking the working copy path by path, and with the states of
    // every case's paths learnt first, a folder at a time, as for one chunk.
    void expectCases(const std::vector<Case>& cases)
    {
        for (const bool learntByFolder : {false, true}) {
            std::vector<FSEvent> events;
            for (const Case& c : cases) {
                events.push_back(chxtest::makeEvent(c.type, c.serial, prefix + c.file,
                                                    c.newfile ? prefix + c.newfile : L""));
            }
            if (learntByFolder) {
                std::vector<const FSEvent*> chunk;
                for (const FSEvent& event : events) {
                    chunk.push_back(&event);
                }
                filter->learnWorkingCopyStates(chunk);
            }
            for (std::size_t i = 0; i < cases.size(); ++i) {
                filter->filter(events[i]);
                EXPECT_EQ(chxtest::withoutPrefix(chxtest::describeEvent(events[i]), prefix), cases[i].expected)
                    << cases[i].situation << (learntByFolder ? " (learnt by folder)" : " (path by path)");
            }
            filter->forgetWorkingCopyStates();
        }
    }

    using TestEnvironment = chxtest::TestEnvironment;
    TestEnvironment env;
    chxtest::SvnFixture svn;
    std::wstring prefix;
    std::unique_ptr<GenericEventFilter> filter;
};

} // namespace

TEST_F(GenericEventFilterOnWorkingCopyTest, Changes)
{
    expectCases({
        {"committed file", CHG, 60, L"wc/v.txt", nullptr, "changed 60 wc/v.txt"},
        {"added file", CHG, 60, L"wc/added.txt", nullptr, "changed 60 wc/added.txt"},
        {"unversioned file", CHG, 60, L"wc/new.txt", nullptr, "created 60 wc/new.txt"},
        {"ignored file", CHG, 60, L"wc/x.tmp", nullptr, "created 60 wc/x.tmp"},
        {"file that has vanished", CHG, 60, L"wc/never.txt", nullptr, "undefined 60"},
        // Renamed away or deleted since: that event reports it (a deletion reported here would
        // lose the history of a file changed and then renamed).
        {"versioned file missing from disk", CHG, 60, L"wc/gone.txt", nullptr, "undefined 60"},
        {"versioned folder, unversioned last child", CHG, 60, L"wc/dir", nullptr, "undefined 60"},
        {"unversioned folder", CHG, 60, L"wc/newdir", nullptr, "created 60 wc/newdir"},
        {"file of a versioned folder", CHG, 60, L"wc/dir/a.txt", nullptr, "changed 60 wc/dir/a.txt"},
        {"unversioned file of a versioned folder", CHG, 60, L"wc/dir/zz.txt", nullptr, "created 60 wc/dir/zz.txt"},
        // A change of the job's own folder asks the core server to compare the whole job.
        {"the job's own folder", CHG, 60, L"wc", nullptr, "changed 60 wc"},
    });
}

TEST_F(GenericEventFilterOnWorkingCopyTest, Deletions)
{
    expectCases({
        {"versioned file deleted from disk", DEL, 60, L"wc/gone.txt", nullptr, "deleted 60 wc/gone.txt"},
        {"versioned folder deleted from disk", DEL, 60, L"wc/olddir", nullptr, "deleted 60 wc/olddir"},
        {"file of a deleted folder", DEL, 60, L"wc/olddir/a.txt", nullptr, "deleted 60 wc/olddir/a.txt"},
        {"file never known", DEL, 60, L"wc/never.txt", nullptr, "undefined 60"},
        {"file already scheduled for deletion", DEL, 60, L"wc/removed.txt", nullptr, "undefined 60"},
        {"deletion as new as the last report", DEL, 55, L"wc/never.txt", nullptr, "undefined 55"},
        // Older than what the job reported last: the item may have come back meanwhile.
        {"late: versioned file back on disk", DEL, 40, L"wc/back.txt", nullptr, "changed 40 wc/back.txt"},
        {"late: unversioned file back on disk", DEL, 40, L"wc/newback.txt", nullptr, "created 40 wc/newback.txt"},
        {"late: versioned file still gone", DEL, 40, L"wc/gone.txt", nullptr, "deleted 40 wc/gone.txt"},
        {"late: unknown file still gone", DEL, 40, L"wc/never.txt", nullptr, "deleted 40 wc/never.txt"},
    });
}

TEST_F(GenericEventFilterOnWorkingCopyTest, Creations)
{
    expectCases({
        {"unversioned file", NEW, 60, L"wc/new.txt", nullptr, "created 60 wc/new.txt"},
        {"versioned file", NEW, 60, L"wc/v.txt", nullptr, "created 60 wc/v.txt"},
        {"folder", NEW, 60, L"wc/newdir", nullptr, "created 60 wc/newdir"},
        {"file that has vanished", NEW, 60, L"wc/never.txt", nullptr, "undefined 60"},
    });
}

TEST_F(GenericEventFilterOnWorkingCopyTest, Renames)
{
    expectCases({
        {"new name already gone", REN, 60, L"wc/v.txt", L"wc/never.txt", "undefined 60"},
        {"job folder renamed", REN, 60, L"wc", L"wc-renamed", "renamed 60 wc -> wc-renamed"},
        {"versioned file renamed in the job", REN, 60, L"wc/moved.txt", L"wc/moved-here.txt",
         "renamed 60 wc/moved.txt -> wc/moved-here.txt"},
        {"versioned file moved out of the job", REN, 60, L"wc/gone.txt", L"outside/o.txt",
         "deleted 60 wc/gone.txt -> outside/o.txt"},
        {"versioned file renamed to an ignored name", REN, 60, L"wc/gone.txt", L"wc/x.tmp",
         "renamed 60 wc/gone.txt -> wc/x.tmp"},
        {"unversioned file renamed onto an unversioned name", REN, 60, L"wc/old.txt", L"wc/b.txt",
         "created 60 wc/b.txt"},
        {"unversioned file saved over a versioned one", REN, 60, L"wc/v.txt.tmp", L"wc/v.txt",
         "changed 60 wc/v.txt"},
        {"unversioned file moved out of the job", REN, 60, L"wc/old.txt", L"outside/o.txt", "undefined 60"},
        // The core server's restore writes an item in a hidden staging folder and moves it into
        // place; the folder is gone by the time the event is filtered.
        {"restored file moved into place", REN, 60, L"wc/.chronodex-Ab12Cd/v.txt", L"wc/v.txt", "changed 60 wc/v.txt"},
        {"restored file moved into a new place", REN, 60, L"wc/dir/.chronodex-Ab12Cd/b.txt", L"wc/b.txt",
         "created 60 wc/b.txt"},
    });
}

TEST_F(GenericEventFilterOnWorkingCopyTest, RenameOfAnUnknownFileBecomesACreationMarkedAsRename)
{
    FSEvent event = chxtest::renamed(60, prefix + L"wc/old.txt", prefix + L"wc/b.txt");
    filter->filter(event);
    EXPECT_EQ(event.getType(), FSEvent::CREATED);
    EXPECT_EQ(event.getPreviousType(), FSEvent::RENAMED);
}

// What the running service builds: the filter finds its adapter through the configuration file.
TEST_F(GenericEventFilterOnWorkingCopyTest, FilterOfTheConfiguredRepositoryAsksTheWorkingCopy)
{
    useFilterOfTheConfiguredRepository();
    expectCases({
        {"committed file", CHG, 60, L"wc/v.txt", nullptr, "changed 60 wc/v.txt"},
        {"unversioned file", CHG, 60, L"wc/new.txt", nullptr, "created 60 wc/new.txt"},
        {"versioned folder, unversioned last child", CHG, 60, L"wc/dir", nullptr, "undefined 60"},
        {"versioned file deleted from disk", DEL, 60, L"wc/gone.txt", nullptr, "deleted 60 wc/gone.txt"},
    });
}

// The core server may hold the working copy longer than the status query waits: the deletion of
// a versioned file must still reach it, and a rename must stay one.
TEST_F(GenericEventFilterOnWorkingCopyTest, BusyWorkingCopyKeepsDeletionsAndRenames)
{
    SvnQueryRetry once;
    once.attempts = 1;
    once.busyTimeout = std::chrono::milliseconds(200);
    filter = std::make_unique<GenericEventFilter>(
        std::make_unique<SvnAdapterImpl>(FileLocation(svn.repository().wstring()), once));
    TrackingJob job(1);
    job.setPath(FileLocation(svn.workingCopy().wstring()));
    job.getOptions().getFilterList().setTrackRecursively(true);
    filter->setJob(job);
    filter->setLastDispatchedSerial(55);

    chxtest::WorkingCopyDatabaseLock busy(svn.workingCopy());
    expectCases({
        {"versioned file deleted while the working copy is busy", DEL, 60, L"wc/gone.txt", nullptr,
         "deleted 60 wc/gone.txt"},
        {"versioned file renamed while the working copy is busy", REN, 60, L"wc/moved.txt", L"wc/moved-here.txt",
         "renamed 60 wc/moved.txt -> wc/moved-here.txt"},
    });
}
