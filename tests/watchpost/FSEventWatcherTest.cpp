#include "watchpost/FSEventWatcher.h"

#include "platform/base/SettingsFile.h"
#include "platform/fswatch/InotifyWatcher.h"
#include "watchpost/Win32Error.h"
#include "zbcommon/FSEvent.h"
#include "zbcommon/Logger.h"
#include "zbcommon/StringUtil.h"

#include "../zbcommon/LogFileReader.h"
#include "RunProgram.h"
#include "EventText.h"
#include "TestEnvironment.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::wstring wideWatchPath(const fs::path& path)
{
    return StringUtil::convertFromUTF8(path.string());
}

void writeWatchedFile(const fs::path& path, const std::string& content = "x")
{
    std::ofstream(path, std::ios::binary) << content;
}

// What the dispatchers of one job id received ("created /a/x", "renamed /a -> /b"). It outlives
// the dispatchers, which go with their job.
class EventLog {
public:
    void add(std::wstring text)
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(text));
    }
    std::vector<std::wstring> events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }
    bool has(const std::wstring& text) const
    {
        const auto all = events();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    bool waitFor(const std::wstring& text) const
    {
        return chxtest::waitFor([&] { return has(text); });
    }
    bool seesAnything(const std::wstring& part) const
    {
        const auto all = events();
        return std::any_of(all.begin(), all.end(), [&](const std::wstring& e) { return e.find(part) != std::wstring::npos; });
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::wstring> events_;
};

class RecordingDispatcher : public IEventDispatcher {
public:
    explicit RecordingDispatcher(EventLog& log) : log_(log) {}
    void registerForDispatching(const FSEvent& event, IEventDispatcher&) override
    {
        static const wchar_t* const names[] = {L"changed ", L"deleted ", L"created ", L"renamed ", L"undefined "};
        std::wstring text = names[event.getType()] + event.getFile();
        if (event.getType() == FSEvent::RENAMED)
            text += L" -> " + event.getNewFile();
        log_.add(std::move(text));
    }

private:
    EventLog& log_;
};

TrackingJob makeJob(std::int32_t id, const fs::path& folder)
{
    TrackingJob job(id);
    job.setPath(FileLocation(wideWatchPath(folder)));
    return job;
}

class FSEventWatcherTest : public ::testing::Test {
protected:
    FSEventWatcherTest() : root(env.tempDir() / "drive")
    {
        fs::create_directories(root);
        chxtest::TestEnvironment::writeFile(platform::settingsFilePath(), "loglevel=1\n");
        logger = std::make_unique<Logger>(wideWatchPath(env.tempDir() / "watchpost.log"));
    }

    std::unique_ptr<FSEventWatcher> makeWatcher(std::chrono::milliseconds unwatchDelay = 50ms)
    {
        return makeWatcher(optionsWith(unwatchDelay));
    }

    FSEventWatcher::Options optionsWith(std::chrono::milliseconds unwatchDelay)
    {
        FSEventWatcher::Options options;
        options.makeDispatcher = [this](const TrackingJob& job) -> std::unique_ptr<IEventDispatcher> {
            std::lock_guard lock(mutex);
            ++made;
            return std::make_unique<RecordingDispatcher>(logs[job.getId()]);
        };
        options.updateDispatcher = [this](IEventDispatcher&, const TrackingJob& job) {
            std::lock_guard lock(mutex);
            updates.push_back(std::to_wstring(job.getId()) + (job.isPaused() ? L" paused" : L" active"));
        };
        options.unwatchDelay = unwatchDelay;
        options.pendingUnwatchLimit = 20s;
        options.preDispatchHold = 50ms;
        options.logger = logger.get();
        return options;
    }

    std::unique_ptr<FSEventWatcher> makeWatcher(FSEventWatcher::Options options)
    {
        return std::make_unique<FSEventWatcher>(wideWatchPath(root), std::move(options));
    }

    EventLog& dispatcherOf(std::int32_t id)
    {
        std::lock_guard lock(mutex);
        return logs[id];
    }

    chxtest::TestEnvironment env;
    fs::path root;
    std::unique_ptr<Logger> logger;
    std::mutex mutex;
    std::map<std::int32_t, EventLog> logs;
    int made = 0;
    std::vector<std::wstring> updates;
};

TEST_F(FSEventWatcherTest, NestedJobsGetTheEventsOfTheirOwnFolders)
{
    fs::create_directories(root / "a/b");
    auto watcher = makeWatcher();
    ASSERT_TRUE(watcher->watchJob(makeJob(1, root / "a")));
    ASSERT_TRUE(watcher->watchJob(makeJob(2, root / "a/b")));

    writeWatchedFile(root / "a/b/x.txt");
    writeWatchedFile(root / "a/y.txt");
    ASSERT_TRUE(dispatcherOf(2).waitFor(L"changed " + wideWatchPath(root / "a/b/x.txt")));
    ASSERT_TRUE(dispatcherOf(1).waitFor(L"changed " + wideWatchPath(root / "a/y.txt")));
    EXPECT_TRUE(dispatcherOf(2).has(L"created " + wideWatchPath(root / "a/b/x.txt")));
    EXPECT_FALSE(dispatcherOf(1).seesAnything(L"x.txt"));
    EXPECT_FALSE(dispatcherOf(2).seesAnything(L"y.txt"));
}

ino_t inodeOf(const fs::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// The inodes of the folders this process's inotify instances watch, from the kernel's own list.
std::set<ino_t> watchedInodes()
{
    std::set<ino_t> inodes;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error).string() != "anon_inode:inotify")
            continue;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        for (std::string line; std::getline(info, line);) {
            const auto at = line.find(" ino:");
            if (line.rfind("inotify wd:", 0) == 0 && at != std::string::npos)
                inodes.insert(std::stoul(line.substr(at + 5), nullptr, 16));
        }
    }
    return inodes;
}

// Only the working copy's own folder, ".svn" as a whole name, is left out: it is not watched at
// all (also when it appears later), and the user's names that merely contain the text are
// reported like any other.
TEST_F(FSEventWatcherTest, OnlyTheWorkingCopysOwnFolderIsLeftOut)
{
    for (const char* folder : {"a/.svn/pristine/ab", "a/sub/.svn/tmp"})
        fs::create_directories(root / folder);
    auto watcher = makeWatcher();
    ASSERT_TRUE(watcher->watchJob(makeJob(1, root / "a")));
    fs::create_directories(root / "a/late/.svn/pristine");
    fs::create_directories(root / "a/backup.svnbak");
    for (const char* file : {"a/.svn/entries", "a/.svn/pristine/ab/x.svn-base", "a/sub/.svn/wc.db",
                             "a/late/.svn/pristine/y.svn-base", "a/notes.svn.txt", "a/my.svnfile",
                             "a/backup.svnbak/x.txt", "a/late/z.svn"})
        writeWatchedFile(root / file);
    writeWatchedFile(root / "a/marker");
    ASSERT_TRUE(dispatcherOf(1).waitFor(L"changed " + wideWatchPath(root / "a/marker")));

    // A file in a folder made just now may be told as created only.
    for (const char* file : {"a/notes.svn.txt", "a/my.svnfile", "a/backup.svnbak/x.txt", "a/late/z.svn"}) {
        const std::wstring path = wideWatchPath(root / file);
        EXPECT_TRUE(chxtest::waitFor(
            [&] { return dispatcherOf(1).has(L"changed " + path) || dispatcherOf(1).has(L"created " + path); }))
            << file;
    }
    EXPECT_FALSE(dispatcherOf(1).seesAnything(L"/.svn")) << ::testing::PrintToString(dispatcherOf(1).events());
    const std::set<ino_t> watched = watchedInodes();
    EXPECT_TRUE(watched.contains(inodeOf(root / "a/backup.svnbak")));
    for (const char* folder : {"a/.svn", "a/.svn/pristine", "a/.svn/pristine/ab", "a/sub/.svn", "a/sub/.svn/tmp",
                               "a/late/.svn", "a/late/.svn/pristine"})
        EXPECT_FALSE(watched.contains(inodeOf(root / folder))) << folder;
}

// A checkout the user makes below a job folder, or ends there, changes what the job records:
// the job is asked to catch up (a change of its own folder). Its own working copy does not.
TEST_F(FSEventWatcherTest, AWorkingCopyThatComesOrGoesBelowTheJobFolderBringsTheJobUpToDate)
{
    fs::create_directories(root / "job/project");
    auto watcher = makeWatcher();
    ASSERT_TRUE(watcher->watchJob(makeJob(1, root / "job")));
    EventLog& job = dispatcherOf(1);
    const std::wstring catchUp = L"changed " + wideWatchPath(root / "job");

    fs::create_directories(root / "job/.svn");
    writeWatchedFile(root / "job/marker");
    ASSERT_TRUE(job.waitFor(L"changed " + wideWatchPath(root / "job/marker")));
    EXPECT_FALSE(job.has(catchUp));

    fs::create_directories(root / "job/project/.svn/pristine");
    ASSERT_TRUE(job.waitFor(catchUp));
    EXPECT_FALSE(job.seesAnything(L"/.svn"));

    const auto caughtUp = [&] {
        const auto all = job.events();
        return std::count(all.begin(), all.end(), catchUp);
    };
    fs::remove_all(root / "job/project/.svn");
    EXPECT_TRUE(chxtest::waitFor([&] { return caughtUp() == 2; }));
    EXPECT_FALSE(job.seesAnything(L"/.svn"));
}

TEST_F(FSEventWatcherTest, RenamesMovesAndTheJobFolderItself)
{
    fs::create_directories(root / "job/sub");
    fs::create_directories(root / "job/other");
    writeWatchedFile(root / "job/a.txt");
    writeWatchedFile(root / "job/sub/moved.txt");
    auto watcher = makeWatcher();
    ASSERT_TRUE(watcher->watchJob(makeJob(1, root / "job")));
    EventLog& job = dispatcherOf(1);

    fs::rename(root / "job/a.txt", root / "job/b.txt");
    ASSERT_TRUE(job.waitFor(L"renamed " + wideWatchPath(root / "job/a.txt") + L" -> " + wideWatchPath(root / "job/b.txt")));

    // A move between folders leaves the watcher as a deletion and a creation; the
    // pre-dispatcher makes them one rename again.
    fs::rename(root / "job/sub/moved.txt", root / "job/other/moved.txt");
    ASSERT_TRUE(job.waitFor(L"renamed " + wideWatchPath(root / "job/sub/moved.txt") + L" -> " + wideWatchPath(root / "job/other/moved.txt")));

    // The watched subfolder moved, then changed: its new path is reported.
    fs::rename(root / "job/sub", root / "job/other/sub");
    writeWatchedFile(root / "job/other/sub/new.txt");
    ASSERT_TRUE(job.waitFor(L"changed " + wideWatchPath(root / "job/other/sub/new.txt")));

    // The job folder's own deletion is seen through its parent.
    fs::remove_all(root / "job");
    EXPECT_TRUE(job.waitFor(L"deleted " + wideWatchPath(root / "job")));
}

TEST_F(FSEventWatcherTest, SubfolderMovedOutOfEveryJobIsNoLongerReported)
{
    fs::create_directories(root / "job/sub");
    fs::create_directories(root / "outside");
    auto watcher = makeWatcher();
    ASSERT_TRUE(watcher->watchJob(makeJob(1, root / "job")));
    EventLog& job = dispatcherOf(1);

    fs::rename(root / "job/sub", root / "outside/sub");
    ASSERT_TRUE(job.waitFor(L"deleted " + wideWatchPath(root / "job/sub")));
    writeWatchedFile(root / "outside/sub/late.txt");
    writeWatchedFile(root / "job/marker");
    ASSERT_TRUE(job.waitFor(L"changed " + wideWatchPath(root / "job/marker")));
    EXPECT_FALSE(job.seesAnything(L"late.txt"));
}

TEST_F(FSEventWatcherTest, WatchingAJobTwiceKeepsTheFirstEntry)
{
    fs::create_directories(root / "a");
    auto watcher = makeWatcher();
    EXPECT_TRUE(watcher->watchJob(makeJob(1, root / "a")));
    EXPECT_TRUE(watcher->watchJob(makeJob(1, root / "a")));
    EXPECT_EQ(made, 1);
}

// Another spelling of a watched folder would share its watches and take them over, so that the
// real job reported nothing any more.
TEST_F(FSEventWatcherTest, JobWithoutADriveOrWithAnotherSpellingIsRefusedAndTheRealJobGoesOn)
{
    fs::create_directories(root / "home/ann/docs/sub");
    auto watcher = makeWatcher();
    ASSERT_TRUE(watcher->watchJob(makeJob(1, root / "home/ann/docs")));
    const std::wstring docs = wideWatchPath(root / "home/ann/docs");
    for (const auto& path : {std::wstring(), std::wstring(L"relative/folder"), docs + L"/../..", docs + L"/sub/..",
                             docs + L"/./sub", wideWatchPath(root / "home") + L"//ann"}) {
        TrackingJob job(7);
        job.setPath(FileLocation(path));
        EXPECT_FALSE(watcher->watchJob(job)) << path;
    }
    EXPECT_EQ(made, 1);
    writeWatchedFile(root / "home/ann/docs/sub/x.txt");
    EXPECT_TRUE(dispatcherOf(1).waitFor(L"changed " + wideWatchPath(root / "home/ann/docs/sub/x.txt")));
    const std::wstring log = chxtest::readLogFile(env.tempDir() / "watchpost.log");
    EXPECT_NE(log.find(L"ERROR FSEventWatcher::watchJob() Job 7 is not watched"), std::wstring::npos);
}

TEST_F(FSEventWatcherTest, UnwatchedJobIsIgnoredAtOnceAndRemovedLater)
{
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    auto watcher = makeWatcher(300ms);
    ASSERT_TRUE(watcher->watchJob(makeJob(1, root / "a")));
    ASSERT_TRUE(watcher->watchJob(makeJob(2, root / "b")));
    EventLog& a = dispatcherOf(1);

    // Changes made while the unwatch waits are skipped; the job entry goes afterwards.
    std::thread changer([&] {
        std::this_thread::sleep_for(50ms);
        writeWatchedFile(root / "a/during.txt");
    });
    watcher->unwatchJob(makeJob(1, root / "a"));
    changer.join();

    // Watching again at once waits until the pending removal is done, so the job gets a new
    // entry instead of keeping the one about to go.
    ASSERT_TRUE(watcher->watchJob(makeJob(1, root / "a")));
    EXPECT_EQ(FSEventWatcher::pendingUnwatchers(), 0);
    writeWatchedFile(root / "a/after.txt");
    ASSERT_TRUE(dispatcherOf(1).waitFor(L"changed " + wideWatchPath(root / "a/after.txt")));
    EXPECT_FALSE(a.seesAnything(L"during.txt"));
    EXPECT_EQ(made, 3);
}

// The wait for pending removals is bounded: a job watched again after the bound must keep being
// watched when the late removal of its former entry finally runs.
TEST_F(FSEventWatcherTest, LateRemovalLeavesTheJobWatchedAgainMeanwhile)
{
    fs::create_directories(root / "a");
    FSEventWatcher::Options options = optionsWith(10ms);
    options.pendingUnwatchLimit = 50ms;
    options.removalDelay = 1500ms;
    auto watcher = makeWatcher(std::move(options));
    ASSERT_TRUE(watcher->watchJob(makeJob(1, root / "a")));

    watcher->unwatchJob(makeJob(1, root / "a"));
    ASSERT_TRUE(watcher->watchJob(makeJob(1, root / "a")));
    EXPECT_EQ(FSEventWatcher::pendingUnwatchers(), 1);
    writeWatchedFile(root / "a/meanwhile.txt");
    ASSERT_TRUE(dispatcherOf(1).waitFor(L"changed " + wideWatchPath(root / "a/meanwhile.txt")));

    ASSERT_TRUE(chxtest::waitFor([] { return FSEventWatcher::pendingUnwatchers() == 0; }));
    writeWatchedFile(root / "a/after.txt");
    EXPECT_TRUE(dispatcherOf(1).waitFor(L"changed " + wideWatchPath(root / "a/after.txt")));
}

TEST_F(FSEventWatcherTest, UnwatchDuringABurstLosesNoJobAndCrashesNothing)
{
    fs::create_directories(root / "busy");
    fs::create_directories(root / "calm");
    auto watcher = makeWatcher(20ms);
    ASSERT_TRUE(watcher->watchJob(makeJob(1, root / "busy")));
    ASSERT_TRUE(watcher->watchJob(makeJob(2, root / "calm")));
    std::atomic<bool> writing = true;
    std::thread writer([&] {
        for (int i = 0; writing; ++i)
            writeWatchedFile(root / "busy" / std::to_string(i % 200));
    });
    ASSERT_TRUE(chxtest::waitFor([&] { return dispatcherOf(1).events().size() > 50; }));
    watcher->unwatchJob(makeJob(1, root / "busy"));
    ASSERT_TRUE(chxtest::waitFor([] { return FSEventWatcher::pendingUnwatchers() == 0; }));
    writing = false;
    writer.join();
    writeWatchedFile(root / "calm/still.txt");
    EXPECT_TRUE(dispatcherOf(2).waitFor(L"changed " + wideWatchPath(root / "calm/still.txt")));
}

// What changed while the kernel dropped events is unknown: once the watches stand again, every
// job of the drive is asked to compare itself with its working copy (a change of its folder).
TEST_F(FSEventWatcherTest, OverflowAsksEveryJobOfTheDriveToCatchUp)
{
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    auto watcher = makeWatcher();
    ASSERT_TRUE(watcher->watchJob(makeJob(1, root / "a")));
    ASSERT_TRUE(watcher->watchJob(makeJob(2, root / "b")));

    watcher->readFailed(win32::ERROR_NOTIFY_ENUM_DIR, wideWatchPath(root / "a"));
    EXPECT_TRUE(dispatcherOf(1).waitFor(L"changed " + wideWatchPath(root / "a")));
    EXPECT_TRUE(dispatcherOf(2).waitFor(L"changed " + wideWatchPath(root / "b")));

    // The watches still work.
    writeWatchedFile(root / "a/after.txt");
    EXPECT_TRUE(dispatcherOf(1).waitFor(L"changed " + wideWatchPath(root / "a/after.txt")));
}

// The user's inotify watches run out: the folders beyond the limit are watched once watches are
// free again, and the job is brought up to date, since what changed there meanwhile was unseen.
TEST_F(FSEventWatcherTest, FoldersBeyondTheWatchLimitAreWatchedLaterAndTheirJobCatchesUp)
{
    for (const char* name : {"a", "b", "c"})
        fs::create_directories(root / "docs" / name);
    std::atomic<int> watchesLeft = 3; // the drive's folder, the job folder and one below it
    auto options = optionsWith(50ms);
    options.makeBackend = [&] {
        platform::InotifyWatcher::Options limited;
        limited.retryDelay = 20ms;
        limited.longestRetryDelay = 100ms;
        limited.addWatch = [&](int inotify, const char* path, std::uint32_t mask) {
            if (watchesLeft.fetch_sub(1) <= 0) {
                errno = ENOSPC;
                return -1;
            }
            return ::inotify_add_watch(inotify, path, mask);
        };
        return std::make_unique<platform::InotifyWatcher>(limited);
    };
    auto watcher = makeWatcher(std::move(options));
    ASSERT_TRUE(watcher->watchJob(makeJob(1, root / "docs")));
    EXPECT_FALSE(dispatcherOf(1).has(L"changed " + wideWatchPath(root / "docs")));

    watchesLeft = 1000;
    EXPECT_TRUE(dispatcherOf(1).waitFor(L"changed " + wideWatchPath(root / "docs")));
    for (const char* name : {"a", "b", "c"}) {
        writeWatchedFile(root / "docs" / name / "x.txt");
        EXPECT_TRUE(dispatcherOf(1).waitFor(L"changed " + wideWatchPath(root / "docs" / name / "x.txt"))) << name;
    }
    const std::wstring log = chxtest::readLogFile(env.tempDir() / "watchpost.log");
    EXPECT_NE(log.find(L"no inotify watches are left"), std::wstring::npos);
}

// Changes made on the other side of a network or FUSE file system never reach inotify: such a
// job is named in an ERROR line and brought up to date periodically; a paused one is left alone.
TEST_F(FSEventWatcherTest, JobOnAFileSystemInotifyCannotSeeIsBroughtUpToDatePeriodically)
{
    fs::create_directories(root / "share");
    fs::create_directories(root / "local");
    auto options = optionsWith(50ms);
    options.unseenChangesPeriod = 30ms;
    options.unseenFileSystemOf = [&](const std::string& folder) {
        return folder == (root / "share").string() ? std::string("NFS (nfs4)") : std::string();
    };
    auto watcher = makeWatcher(std::move(options));
    ASSERT_TRUE(watcher->watchJob(makeJob(1, root / "share")));
    ASSERT_TRUE(watcher->watchJob(makeJob(2, root / "local")));
    const std::wstring caughtUp = L"changed " + wideWatchPath(root / "share");
    ASSERT_TRUE(chxtest::waitFor([&] {
        const auto events = dispatcherOf(1).events();
        return std::count(events.begin(), events.end(), caughtUp) >= 3;
    }));
    EXPECT_FALSE(dispatcherOf(2).seesAnything(L"changed " + wideWatchPath(root / "local")));
    const std::wstring log = chxtest::readLogFile(env.tempDir() / "watchpost.log");
    EXPECT_NE(log.find(L"ERROR WatchConditions " + wideWatchPath(root / "share") + L" lies on a file system (NFS (nfs4))"),
              std::wstring::npos);
    EXPECT_EQ(log.find(wideWatchPath(root / "local") + L" lies on"), std::wstring::npos);
}

// The same on a real FUSE mount (a bind mount through bindfs): a file written to the mounted
// folder's source, the other side, is not seen by inotify, but the job is caught up.
TEST_F(FSEventWatcherTest, JobOnARealFuseMountIsBroughtUpToDatePeriodically)
{
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "/dev/fuse is not usable here: no FUSE mount can be made";
    fs::create_directories(root / "source");
    fs::create_directories(root / "mounted");
    chxtest::ProgramResult mounted;
    try {
        mounted = chxtest::runProgram({"bindfs", (root / "source").string(), (root / "mounted").string()});
    } catch (const std::exception& error) {
        GTEST_SKIP() << "bindfs (Debian package bindfs) cannot be started: " << error.what();
    }
    if (mounted.exitCode != 0)
        GTEST_SKIP() << "bindfs could not mount a folder here: " << mounted.output;
    struct Unmount {
        fs::path folder;
        ~Unmount() { chxtest::runProgram({"fusermount3", "-u", folder.string()}); }
    } unmount{root / "mounted"};

    auto options = optionsWith(50ms);
    options.unseenChangesPeriod = 100ms;
    auto watcher = makeWatcher(std::move(options));
    ASSERT_TRUE(watcher->watchJob(makeJob(1, root / "mounted")));
    writeWatchedFile(root / "source/other-side.txt");
    EXPECT_TRUE(dispatcherOf(1).waitFor(L"changed " + wideWatchPath(root / "mounted")));
    const std::wstring log = chxtest::readLogFile(env.tempDir() / "watchpost.log");
    EXPECT_NE(log.find(wideWatchPath(root / "mounted") + L" lies on a file system (FUSE)"), std::wstring::npos);
    watcher.reset();
}

// A tracked folder that is a symbolic link (a documents folder kept on another disk) is watched
// through its target, and its changes are reported under the job's own path.
TEST_F(FSEventWatcherTest, SymlinkedJobFolderIsWatchedThroughItsTarget)
{
    fs::create_directories(root / "disk/docs/sub");
    fs::create_directory_symlink(root / "disk/docs", root / "Documents");
    auto watcher = makeWatcher();
    ASSERT_TRUE(watcher->watchJob(makeJob(1, root / "Documents")));
    EventLog& job = dispatcherOf(1);

    writeWatchedFile(root / "Documents/a.txt");
    ASSERT_TRUE(job.waitFor(L"changed " + wideWatchPath(root / "Documents/a.txt")));
    writeWatchedFile(root / "disk/docs/sub/b.txt");
    ASSERT_TRUE(job.waitFor(L"changed " + wideWatchPath(root / "Documents/sub/b.txt")));
    fs::create_directories(root / "Documents/new");
    writeWatchedFile(root / "Documents/new/c.txt");
    ASSERT_TRUE(job.waitFor(L"created " + wideWatchPath(root / "Documents/new/c.txt")));
    EXPECT_FALSE(job.seesAnything(wideWatchPath(root / "disk")));

    // Ignoring works on the paths the user tracks, too.
    watcher->startIgnoring(wideWatchPath(root / "Documents/sub"));
    writeWatchedFile(root / "Documents/sub/skipped.txt");
    writeWatchedFile(root / "Documents/marker");
    ASSERT_TRUE(job.waitFor(L"changed " + wideWatchPath(root / "Documents/marker")));
    EXPECT_FALSE(job.seesAnything(L"skipped.txt"));

    // The link itself is seen through the folder that holds it.
    fs::remove(root / "Documents");
    EXPECT_TRUE(job.waitFor(L"deleted " + wideWatchPath(root / "Documents")));
    const std::wstring log = chxtest::readLogFile(env.tempDir() / "watchpost.log");
    EXPECT_EQ(log.find(L"ERROR"), std::wstring::npos) << chxtest::narrow(log);
}

TEST_F(FSEventWatcherTest, PauseAndResumeGiveTheDispatcherTheJobAndDropIgnoredPathsBelowIt)
{
    fs::create_directories(root / "a");
    auto watcher = makeWatcher();
    ASSERT_TRUE(watcher->watchJob(makeJob(1, root / "a")));
    watcher->startIgnoring(wideWatchPath(root / "a/skip"));
    watcher->pauseJob(1);
    watcher->resumeJob(1);
    watcher->pauseJob(99);
    EXPECT_EQ(updates, (std::vector<std::wstring>{L"1 paused", L"1 active"}));

    fs::create_directories(root / "a/skip");
    EXPECT_TRUE(dispatcherOf(1).waitFor(L"created " + wideWatchPath(root / "a/skip")));
}

} // namespace
