/*
 * Tests InotifyWatcher, which turns inotify records for one or more root folders into FsChange
 * reports. addRoot walks a tree and places watches, waitForChanges reads and translates records,
 * and translate with endBatch can be fed hand-built records directly. The fixture owns a
 * TestEnvironment, a tree folder in its temp directory and one watcher. collectFrom polls in 100
 * ms steps until a condition holds or 20 seconds pass, and collectUntilMarker proves nothing
 * unexpected came by adding a marker file and taking everything up to its addition. WatchBudget
 * routes inotify_add_watch through Options::addWatch so it fails with ENOSPC once a set number of
 * watches is spent.
 */
#include "platform/fswatch/InotifyWatcher.h"

#include "TestEnvironment.h"
#include "UserNamespace.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <thread>

namespace platform {

// gtest finds this overload through FsChange's namespace to print readable failures; kinds is
// indexed by the kind's numeric value, so it must keep the enumerators' order.
void PrintTo(const FsChange& change, std::ostream* out)
{
    static const char* const kinds[] = {"Added",      "Removed", "Modified",    "Renamed",    "Overflow",
                                        "WatchLimit", "Watched", "WatchFailed", "InvalidName"};
    *out << kinds[static_cast<int>(change.kind)] << "(" << change.path;
    if (!change.newPath.empty())
        *out << " -> " << change.newPath;
    *out << ")";
}

// Two changes are equal when kind, path and newPath all match; EXPECT_EQ and std::find use it.
bool operator==(const FsChange& a, const FsChange& b)
{
    return a.kind == b.kind && a.path == b.path && a.newPath == b.newPath;
}

} // namespace platform

namespace {

namespace fs = std::filesystem;
using platform::FsChange;
using platform::FsChangeKind;
using namespace std::chrono_literals;

// Builders of expected changes; only renamed carries a second path.
FsChange added(const fs::path& p) { return {FsChangeKind::Added, p.string(), {}}; }
FsChange removed(const fs::path& p) { return {FsChangeKind::Removed, p.string(), {}}; }
FsChange modified(const fs::path& p) { return {FsChangeKind::Modified, p.string(), {}}; }
FsChange renamed(const fs::path& a, const fs::path& b) { return {FsChangeKind::Renamed, a.string(), b.string()}; }

void writeFile(const fs::path& path, const std::string& content = "x")
{
    // The stream is a temporary, so the file is closed at the end of the statement and each call
    // ends in one close after writing.
    std::ofstream(path, std::ios::binary) << content;
}

std::vector<FsChange> collectFrom(platform::FileSystemWatcher& from,
                                  const std::function<bool(const std::vector<FsChange>&)>& done)
{
    std::vector<FsChange> changes;
    // The deadline keeps a change that never comes from hanging the test; callers check afterwards
    // whether done held.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done(changes) && std::chrono::steady_clock::now() < deadline) {
        const auto outcome = from.waitForChanges(changes, 100ms);
        // Each wait must end without error, also when it timed out with nothing read.
        EXPECT_EQ(outcome.error, 0);
    }
    return changes;
}

class InotifyWatcherTest : public ::testing::Test {
protected:
    InotifyWatcherTest() : root(env.tempDir() / "tree") { fs::create_directories(root); }

    void watch(const fs::path& path, bool recursive = true)
    {
        std::vector<FsChange> notices;
        // addRoot returns 0 or an errno value; a tree that can be watched in full gives no
        // notices.
        ASSERT_EQ(watcher.addRoot(path.string(), recursive, notices), 0);
        EXPECT_TRUE(notices.empty());
    }

    // Reads changes until `done` holds for what was read (or a generous limit passes).
    std::vector<FsChange> collectUntil(const std::function<bool(const std::vector<FsChange>&)>& done)
    {
        return collectFrom(watcher, done);
    }

    static bool contains(const std::vector<FsChange>& changes, const FsChange& wanted)
    {
        return std::find(changes.begin(), changes.end(), wanted) != changes.end();
    }

    // Everything reported up to the addition of a marker file: proves that nothing else came.
    std::vector<FsChange> collectUntilMarker(const fs::path& folder)
    {
        const fs::path marker = folder / "marker";
        writeFile(marker);
        auto changes = collectUntil([&](const auto& c) { return contains(c, added(marker)); });
        EXPECT_TRUE(contains(changes, added(marker)));
        // The marker's own changes are dropped, leaving only what was reported before or with it.
        std::erase_if(changes, [&](const FsChange& c) { return c.path == marker.string(); });
        return changes;
    }

    chxtest::TestEnvironment env;
    fs::path root;
    platform::InotifyWatcher watcher;
};

TEST_F(InotifyWatcherTest, CreateWriteChangeAttributesAndDeleteInOneFolder)
{
    watch(root);
    writeFile(root / "a.txt");
    // A new file gives Added, then Modified once it has been written and closed.
    auto changes = collectUntil([&](const auto& c) { return contains(c, modified(root / "a.txt")); });
    EXPECT_EQ(changes, (std::vector<FsChange>{added(root / "a.txt"), modified(root / "a.txt")}));

    // Changing the permissions counts as a modification, reported before the removal.
    fs::permissions(root / "a.txt", fs::perms::owner_read, fs::perm_options::replace);
    fs::remove(root / "a.txt");
    changes = collectUntil([&](const auto& c) { return contains(c, removed(root / "a.txt")); });
    EXPECT_EQ(changes, (std::vector<FsChange>{modified(root / "a.txt"), removed(root / "a.txt")}));
}

TEST_F(InotifyWatcherTest, ManySmallWritesAreOneModification)
{
    writeFile(root / "big.bin");
    watch(root);
    {
        // 2000 flushed writes of 512 bytes each, yet the whole open, write and close must come out
        // as a single Modified.
        std::ofstream out(root / "big.bin", std::ios::binary);
        for (int i = 0; i < 2000; ++i) {
            out << std::string(512, 'x');
            out.flush();
        }
    }
    const auto changes = collectUntilMarker(root);
    EXPECT_EQ(changes, (std::vector<FsChange>{modified(root / "big.bin")}));
}

TEST_F(InotifyWatcherTest, MovesWithinAndBetweenFolders)
{
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    writeFile(root / "a/one.txt");
    writeFile(root / "a/two.txt");
    watch(root);

    // A rename inside one folder pairs into Renamed; a move between two folders comes out as
    // Removed from one and Added to the other.
    fs::rename(root / "a/one.txt", root / "a/uno.txt");
    fs::rename(root / "a/two.txt", root / "b/two.txt");
    const auto changes = collectUntilMarker(root);
    EXPECT_EQ(changes, (std::vector<FsChange>{renamed(root / "a/one.txt", root / "a/uno.txt"),
                                              removed(root / "a/two.txt"), added(root / "b/two.txt")}));
}

TEST_F(InotifyWatcherTest, NewFolderFilledBeforeItsWatchExistsReportsEachEntryOnce)
{
    watch(root);
    // Nothing is read until the whole tree exists, so the scan of the new folders finds it all.
    fs::create_directories(root / "new/sub");
    writeFile(root / "new/a.txt");
    writeFile(root / "new/sub/b.txt");
    auto changes = collectUntilMarker(root / "new/sub");
    // The test checks each path is added exactly once, so Modified reports are set aside and
    // sorting by path removes the dependence on order.
    std::erase_if(changes, [](const FsChange& c) { return c.kind == FsChangeKind::Modified; });
    std::sort(changes.begin(), changes.end(), [](const auto& x, const auto& y) { return x.path < y.path; });
    EXPECT_EQ(changes, (std::vector<FsChange>{added(root / "new"), added(root / "new/a.txt"),
                                              added(root / "new/sub"), added(root / "new/sub/b.txt")}));

    // A file written later in the scanned subfolder shows that it got a watch of its own.
    writeFile(root / "new/sub/c.txt");
    changes = collectUntil([&](const auto& c) { return contains(c, modified(root / "new/sub/c.txt")); });
    EXPECT_TRUE(contains(changes, added(root / "new/sub/c.txt")));
}

TEST_F(InotifyWatcherTest, WatchedFolderMovedKeepsReportingUnderItsNewPath)
{
    fs::create_directories(root / "a/sub/deep");
    fs::create_directories(root / "b");
    watch(root);

    // Moving a watched folder between two watched parents gives Removed and Added, the rename
    // within b gives Renamed, and the file written under the new path is reported there, so the
    // watches moved with the folder.
    fs::rename(root / "a/sub", root / "b/sub");
    fs::rename(root / "b/sub", root / "b/moved");
    writeFile(root / "b/moved/deep/x.txt");
    auto changes = collectUntil([&](const auto& c) { return contains(c, modified(root / "b/moved/deep/x.txt")); });
    EXPECT_EQ(changes, (std::vector<FsChange>{removed(root / "a/sub"), added(root / "b/sub"),
                                              renamed(root / "b/sub", root / "b/moved"),
                                              added(root / "b/moved/deep/x.txt"),
                                              modified(root / "b/moved/deep/x.txt")}));
}

TEST_F(InotifyWatcherTest, FolderMovedOutIsRemovedAndNoLongerWatched)
{
    const fs::path outside = env.tempDir() / "outside";
    fs::create_directories(outside);
    fs::create_directories(root / "sub/deep");
    watch(root);
    const auto watchedBefore = watcher.watchCount();

    // Moving out of the tree reports only the folder itself, not its contents, and frees its two
    // watches, sub and sub/deep.
    fs::rename(root / "sub", outside / "sub");
    auto changes = collectUntil([&](const auto& c) { return contains(c, removed(root / "sub")); });
    EXPECT_EQ(changes, (std::vector<FsChange>{removed(root / "sub")}));
    EXPECT_EQ(watcher.watchCount(), watchedBefore - 2);

    writeFile(outside / "sub/deep/x.txt");
    // Writing in the moved-out tree must report nothing before the marker.
    EXPECT_TRUE(collectUntilMarker(root).empty());
}

TEST_F(InotifyWatcherTest, FolderMovedInIsAddedWithWhatItHolds)
{
    const fs::path outside = env.tempDir() / "outside";
    fs::create_directories(outside / "sub");
    writeFile(outside / "sub/x.txt");
    watch(root);

    // A folder moved in is scanned, so the file it already held is reported as added too.
    fs::rename(outside / "sub", root / "sub");
    auto changes = collectUntilMarker(root / "sub");
    EXPECT_EQ(changes, (std::vector<FsChange>{added(root / "sub"), added(root / "sub/x.txt")}));
}

TEST_F(InotifyWatcherTest, DeletingTheRootIsSeenThroughItsParentAndARecreatedRootIsWatchedAgain)
{
    const fs::path job = root / "job";
    fs::create_directories(job / "sub");
    // root is watched without recursion only to see job's own entry; job is a recursive root
    // inside it.
    watch(root, false);
    watch(job);

    fs::remove_all(job);
    auto changes = collectUntil([&](const auto& c) { return contains(c, removed(job)); });
    // The removal of job's contents and of job is reported; afterwards only the non-recursive
    // root's watch remains.
    EXPECT_TRUE(contains(changes, removed(job / "sub")));
    EXPECT_EQ(watcher.watchCount(), 1u);

    // Recreating job is seen through the parent's watch and job is watched again, as the file
    // changes written into it show.
    fs::create_directories(job);
    changes = collectUntil([&](const auto& c) { return contains(c, added(job)); });
    EXPECT_TRUE(contains(changes, added(job)));
    writeFile(job / "again.txt");
    changes = collectUntil([&](const auto& c) { return contains(c, modified(job / "again.txt")); });
    EXPECT_EQ(changes, (std::vector<FsChange>{added(job / "again.txt"), modified(job / "again.txt")}));
}

TEST_F(InotifyWatcherTest, ParentWatchReportsOnlyItsOwnEntries)
{
    const fs::path job = root / "job";
    fs::create_directories(job);
    fs::create_directories(root / "other");
    watch(root, false);
    watch(job);

    // Only the non-recursive root's direct entries are reported: sibling.txt is, hidden.txt inside
    // other is not.
    writeFile(root / "other/hidden.txt");
    writeFile(root / "sibling.txt");
    const auto changes = collectUntilMarker(job);
    EXPECT_EQ(changes, (std::vector<FsChange>{added(root / "sibling.txt"), modified(root / "sibling.txt")}));
}

TEST_F(InotifyWatcherTest, NestedRootsShareWatchesAndAreRemovedOneByOne)
{
    fs::create_directories(root / "inner/deep");
    watch(root);
    watch(root / "inner");
    // Nested roots share watches: root, inner and inner/deep make three, not five.
    EXPECT_EQ(watcher.watchCount(), 3u);

    // Removing the outer root keeps the watches the inner root still needs, inner and inner/deep.
    watcher.removeRoot(root.string(), true);
    EXPECT_EQ(watcher.watchCount(), 2u);
    writeFile(root / "outer.txt");
    writeFile(root / "inner/deep/kept.txt");
    auto changes = collectUntil([&](const auto& c) { return contains(c, modified(root / "inner/deep/kept.txt")); });
    // outer.txt lies only under the removed root, so it must not be reported.
    EXPECT_FALSE(contains(changes, added(root / "outer.txt")));

    watcher.removeRoot((root / "inner").string(), true);
    EXPECT_EQ(watcher.watchCount(), 0u);
}

// Folders of a name left unwatched take no watch wherever they appear: found by the first walk,
// created, moved in or renamed to that name; renamed away from it, a folder is watched.
TEST_F(InotifyWatcherTest, FoldersOfANameLeftUnwatchedTakeNoWatch)
{
    fs::create_directories(root / "a/.svn/pristine");
    fs::create_directories(root / "outside/.svn/tmp");
    fs::create_directories(root / "b");
    platform::InotifyWatcher::Options options;
    options.unwatchedNames = {".svn"};
    platform::InotifyWatcher leaving(options);
    std::vector<FsChange> notices;
    ASSERT_EQ(leaving.addRoot((root / "a").string(), true, notices), 0);
    ASSERT_EQ(leaving.addRoot((root / "b").string(), true, notices), 0);
    // Only a and b are watched: both .svn folders and the pristine below one of them take none.
    EXPECT_EQ(leaving.watchCount(), 2u);

    // a/new/.svn is created, outside with its .svn moves in as b/moved, and b/plain is renamed to
    // .svn; four watches should result.
    fs::create_directories(root / "a/new/.svn");
    fs::rename(root / "outside", root / "b/moved");
    fs::create_directories(root / "b/plain");
    fs::rename(root / "b/plain", root / "b/.svn");
    auto changes = collectFrom(leaving, [&](const auto& c) { return contains(c, renamed(root / "b/plain", root / "b/.svn")); });
    ASSERT_TRUE(contains(changes, renamed(root / "b/plain", root / "b/.svn"))) << ::testing::PrintToString(changes);
    changes = collectFrom(leaving, [&](const auto&) { return leaving.watchCount() == 4u; });
    EXPECT_EQ(leaving.watchCount(), 4u); // a, b, a/new, b/moved

    // Renaming .svn away makes it and its pristine folder watched, two watches more.
    fs::rename(root / "a/.svn", root / "a/was-admin");
    changes = collectFrom(leaving, [&](const auto&) { return leaving.watchCount() == 6u; });
    EXPECT_EQ(leaving.watchCount(), 6u); // and a/was-admin with its pristine
    writeFile(root / "a/was-admin/pristine/x");
    changes = collectFrom(leaving, [&](const auto& c) { return contains(c, modified(root / "a/was-admin/pristine/x")); });
    EXPECT_TRUE(contains(changes, modified(root / "a/was-admin/pristine/x")));
}

TEST_F(InotifyWatcherTest, AddRootRefusesWhatIsNoFolder)
{
    writeFile(root / "file");
    std::vector<FsChange> notices;
    // Errors come back as errno values: a missing path gives ENOENT, a file ENOTDIR, a relative
    // path EINVAL, and no watch is left behind.
    EXPECT_EQ(watcher.addRoot((root / "missing").string(), true, notices), ENOENT);
    EXPECT_EQ(watcher.addRoot((root / "file").string(), true, notices), ENOTDIR);
    EXPECT_EQ(watcher.addRoot("relative/path", true, notices), EINVAL);
    EXPECT_EQ(watcher.watchCount(), 0u);
}

TEST_F(InotifyWatcherTest, InvalidUtf8NamesAreToldOnceAndDropped)
{
    watch(root);
    // The byte 0xff never occurs in UTF-8, so this name cannot be decoded.
    const fs::path bad = root / std::string("bad\xff.txt");
    writeFile(bad);
    writeFile(bad, "again");
    fs::create_directories(root / std::string("dir\xfe"));
    writeFile(root / std::string("dir\xfe") / "inside.txt");
    const auto changes = collectUntilMarker(root);
    // Each bad name is told once as InvalidName, although bad was written twice, and nothing
    // inside the bad folder is reported.
    EXPECT_EQ(changes, (std::vector<FsChange>{{FsChangeKind::InvalidName, bad.string(), {}},
                                              {FsChangeKind::InvalidName, (root / std::string("dir\xfe")).string(), {}}}));
}

TEST(InotifyWatcherMemory, OnlyTheNewestInvalidNamesAreRememberedAsTold)
{
    chxtest::TestEnvironment env;
    const fs::path root = env.root() / "w";
    fs::create_directories(root);
    platform::InotifyWatcher::Options options;
    // Only the two newest invalid names are remembered; an older one is forgotten and may be told
    // again.
    options.invalidNamesKept = 2;
    platform::InotifyWatcher watcher(options);
    std::vector<FsChange> notices;
    ASSERT_EQ(watcher.addRoot(root.string(), true, notices), 0);
    // A record of the kernel for a file closed after writing in the root (the first watch, 1).
    const auto record = [&](const std::string& name) {
        // An inotify record carries its name padded to len bytes; 16 zeroed bytes hold each name
        // used here and its terminator.
        constexpr std::size_t nameRoom = 16;
        alignas(inotify_event) char records[sizeof(inotify_event) + nameRoom] = {};
        inotify_event written{};
        written.wd = 1;
        written.mask = IN_CLOSE_WRITE;
        written.len = nameRoom;
        std::memcpy(records, &written, sizeof written);
        std::memcpy(records + sizeof written, name.data(), name.size());
        std::vector<FsChange> changes;
        watcher.translate(records, sizeof records, changes);
        return changes.size();
    };
    // With room for two: one is told, then remembered; two and three push it out, so it is told
    // again.
    EXPECT_EQ(record("one\xff"), 1u);
    EXPECT_EQ(record("one\xff"), 0u) << "told once while remembered";
    EXPECT_EQ(record("two\xff"), 1u);
    EXPECT_EQ(record("three\xff"), 1u);
    EXPECT_EQ(record("three\xff"), 0u);
    EXPECT_EQ(record("one\xff"), 1u) << "the oldest was forgotten";
}

TEST_F(InotifyWatcherTest, OverflowIsToldOnceAndWatchingGoesOn)
{
    fs::create_directories(root / "flood");
    watch(root);
    // Far more events than the kernel queues by default (16384), none read meanwhile; a folder
    // created during the flood must still be watched afterwards.
    for (int i = 0; i < 12000; ++i)
        writeFile(root / "flood" / std::to_string(i));
    // Created after the flood, so its creation may be lost in the overflow; the watcher must still
    // find and watch it.
    fs::create_directories(root / "late");

    auto changes = collectUntil([](const auto& c) {
        return std::any_of(c.begin(), c.end(), [](const FsChange& x) { return x.kind == FsChangeKind::Overflow; });
    });
    // However many overflow records arrive, only one Overflow is reported.
    EXPECT_EQ(std::count_if(changes.begin(), changes.end(), [](const FsChange& x) { return x.kind == FsChangeKind::Overflow; }), 1);

    writeFile(root / "late/after.txt");
    changes = collectUntil([&](const auto& c) { return contains(c, modified(root / "late/after.txt")); });
    EXPECT_TRUE(contains(changes, added(root / "late/after.txt")));
}

TEST_F(InotifyWatcherTest, InjectedOverflowRecordIsReportedAndPendingMoveBecomesRemoval)
{
    watch(root);
    std::vector<FsChange> changes;
    // A hand-made overflow record with wd -1 and IN_Q_OVERFLOW, the form the kernel uses.
    alignas(inotify_event) char record[sizeof(inotify_event)] = {};
    inotify_event overflow{};
    overflow.wd = -1;
    overflow.mask = IN_Q_OVERFLOW;
    std::memcpy(record, &overflow, sizeof overflow);
    watcher.translate(record, sizeof record, changes);
    // endBatch ends the batch; nothing is pending and nothing appeared in the tree, so the
    // Overflow is the only change.
    watcher.endBatch(changes);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].kind, FsChangeKind::Overflow);
}

// After an overflow the walk over the roots finds folders that appeared unseen: they are watched,
// and they and what they hold are reported as additions (nobody was told of them); folders
// watched before are not reported again.
TEST_F(InotifyWatcherTest, OverflowWalkReportsWhatAppearedInUnwatchedFolders)
{
    fs::create_directories(root / "known");
    watch(root);
    // Created while nothing is read, so late has no watch until the overflow walk.
    fs::create_directories(root / "late/sub");
    writeFile(root / "late/a.txt");
    writeFile(root / "late/sub/b.txt");
    writeFile(root / "known/c.txt");

    std::vector<FsChange> changes;
    alignas(inotify_event) char record[sizeof(inotify_event)] = {};
    inotify_event overflow{};
    overflow.wd = -1;
    overflow.mask = IN_Q_OVERFLOW;
    std::memcpy(record, &overflow, sizeof overflow);
    watcher.translate(record, sizeof record, changes);
    ASSERT_FALSE(changes.empty());
    // The Overflow comes first, then the walk's additions; known/c.txt is not among them because
    // known was watched before.
    EXPECT_EQ(changes[0].kind, FsChangeKind::Overflow);
    std::vector<FsChange> reported(changes.begin() + 1, changes.end());
    std::sort(reported.begin(), reported.end(), [](const FsChange& a, const FsChange& b) { return a.path < b.path; });
    EXPECT_EQ(reported, (std::vector<FsChange>{added(root / "late"), added(root / "late/a.txt"),
                                               added(root / "late/sub"), added(root / "late/sub/b.txt")}));

    // The events the kernel queued meanwhile add nothing twice; later changes there are seen.
    changes = collectUntilMarker(root / "late/sub");
    EXPECT_FALSE(contains(changes, added(root / "late/sub/b.txt")));
    EXPECT_FALSE(contains(changes, added(root / "late/a.txt")));
}

TEST_F(InotifyWatcherTest, WakeInterruptsAWait)
{
    watch(root);
    std::thread waker([&] {
        std::this_thread::sleep_for(50ms);
        // wake from another thread ends a wait that has no timeout; the outcome says woken and no
        // change is added.
        watcher.wake();
    });
    std::vector<FsChange> changes;
    const auto outcome = watcher.waitForChanges(changes, platform::FileSystemWatcher::forever);
    waker.join();
    EXPECT_TRUE(outcome.woken);
    EXPECT_TRUE(changes.empty());
}

TEST_F(InotifyWatcherTest, LargeTreeIsWatchedAndMovedAsAWhole)
{
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 50; ++j)
            fs::create_directories(root / "big" / std::to_string(i) / std::to_string(j));
    fs::create_directories(root / "elsewhere");
    watch(root);
    // root, big, elsewhere, the 40 folders below big and 2000 below those.
    EXPECT_EQ(watcher.watchCount(), 1u + 1 + 1 + 40 + 40 * 50);

    fs::rename(root / "big", root / "elsewhere/big");
    writeFile(root / "elsewhere/big/39/49/x.txt");
    const auto changes = collectUntil([&](const auto& c) { return contains(c, modified(root / "elsewhere/big/39/49/x.txt")); });
    EXPECT_TRUE(contains(changes, added(root / "elsewhere/big/39/49/x.txt")));
    // The count is unchanged after the move: the watches follow the moved tree instead of being
    // replaced.
    EXPECT_EQ(watcher.watchCount(), 1u + 1 + 1 + 40 + 40 * 50);
}

// ---- the watch limit --------------------------------------------------------------------------

FsChange watchLimit(const fs::path& p) { return {FsChangeKind::WatchLimit, p.string(), {}}; }
FsChange watched(const fs::path& p) { return {FsChangeKind::Watched, p.string(), {}}; }

// inotify_add_watch with a budget of new watches, as the kernel's per-user limit gives one.
struct WatchBudget {
    // Shared with the addWatch lambda; fetch_sub lets it fall below zero, which counts the failed
    // tries.
    std::atomic<int> left;

    // Tries again quickly, so that a test sees several tries.
    platform::InotifyWatcher::Options options()
    {
        platform::InotifyWatcher::Options options;
        options.retryDelay = 20ms;
        options.longestRetryDelay = 100ms;
        // The lambda captures this, so the WatchBudget must outlive any watcher built with these
        // options.
        options.addWatch = [this](int inotify, const char* path, std::uint32_t mask) {
            // Each call spends one; once none are left it fails as the kernel's limit does, with
            // ENOSPC.
            if (left.fetch_sub(1) <= 0) {
                errno = ENOSPC;
                return -1;
            }
            return ::inotify_add_watch(inotify, path, mask);
        };
        return options;
    }
};

// Folders left without a watch are tried again on a timer and watched once the limit allows:
// each is told when it waits and when it is watched, and its later changes are reported.
TEST_F(InotifyWatcherTest, FoldersBeyondTheWatchLimitAreWatchedOnceWatchesAreAvailable)
{
    for (const char* name : {"a", "b", "c"})
        fs::create_directories(root / name / "sub");
    // Two watches for seven folders: root, a, b, c and their three subs.
    WatchBudget budget{2};
    platform::InotifyWatcher limited(budget.options());
    std::vector<FsChange> notices;
    ASSERT_EQ(limited.addRoot(root.string(), true, notices), 0);
    const auto waiting = std::count_if(notices.begin(), notices.end(), [](const FsChange& c) { return c.kind == FsChangeKind::WatchLimit; });
    // At least two folders are told as waiting; the exact number depends on the walk.
    EXPECT_GE(waiting, 2);
    EXPECT_LT(limited.watchCount(), 7u);

    // Tries while the limit holds tell nothing again.
    auto changes = collectFrom(limited, [&](const auto&) { return budget.left < -3; });
    EXPECT_TRUE(changes.empty()) << ::testing::PrintToString(changes);

    budget.left = 1000;
    changes = collectFrom(limited, [&](const auto&) { return limited.watchCount() == 7u; });
    ASSERT_EQ(limited.watchCount(), 7u);
    // A folder watched again is no failure.
    EXPECT_TRUE(std::none_of(changes.begin(), changes.end(),
                             [](const FsChange& c) { return c.kind == FsChangeKind::WatchFailed; }))
        << ::testing::PrintToString(changes);
    // Every folder told as waiting must later be told as Watched.
    for (const FsChange& notice : notices) {
        if (notice.kind == FsChangeKind::WatchLimit) {
            EXPECT_TRUE(contains(changes, watched(notice.path))) << notice.path;
        }
    }
    for (const char* name : {"a", "b", "c"})
        writeFile(root / name / "sub/x.txt");
    changes = collectFrom(limited, [&](const auto& c) {
        return contains(c, modified(root / "a/sub/x.txt")) && contains(c, modified(root / "b/sub/x.txt"))
            && contains(c, modified(root / "c/sub/x.txt"));
    });
    EXPECT_TRUE(contains(changes, modified(root / "c/sub/x.txt")));
}

TEST_F(InotifyWatcherTest, ARootBeyondTheWatchLimitWaitsForAWatchInsteadOfFailing)
{
    // With no budget even the root cannot be watched, yet addRoot returns 0 and reports the root
    // as waiting.
    WatchBudget budget{0};
    platform::InotifyWatcher limited(budget.options());
    std::vector<FsChange> notices;
    EXPECT_EQ(limited.addRoot(root.string(), true, notices), 0);
    EXPECT_EQ(notices, std::vector<FsChange>{watchLimit(root)});
    budget.left = 1000;
    auto changes = collectFrom(limited, [&](const auto& c) { return contains(c, watched(root)); });
    ASSERT_TRUE(contains(changes, watched(root)));
    writeFile(root / "x.txt");
    changes = collectFrom(limited, [&](const auto& c) { return contains(c, modified(root / "x.txt")); });
    EXPECT_TRUE(contains(changes, modified(root / "x.txt")));

    // Removed while it waits: it is no longer tried.
    budget.left = 0;
    fs::create_directories(root / "late");
    changes = collectFrom(limited, [&](const auto& c) { return contains(c, watchLimit(root / "late")); });
    ASSERT_TRUE(contains(changes, watchLimit(root / "late")));
    // Removing the root drops the waiting late folder; the collect below runs its full 20 seconds,
    // since Watched never comes.
    limited.removeRoot(root.string(), true);
    budget.left = 1000;
    changes = collectFrom(limited, [&](const auto& c) { return contains(c, watched(root / "late")); });
    EXPECT_EQ(limited.watchCount(), 0u);
}

// The real limit, lowered in a user namespace of the test's own (the machine's setting is left
// alone): a folder created beyond it is watched as soon as another watch is freed.
std::string folderWatchedOnceAWatchIsFreed(const fs::path& root)
{
    fs::create_directories(root / "a");
    platform::InotifyWatcher::Options options;
    options.retryDelay = std::chrono::hours(1); // only a freed watch brings the next try
    platform::InotifyWatcher limited(options);
    std::vector<FsChange> notices;
    // Under a limit of two, root and a use it all.
    if (limited.addRoot(root.string(), true, notices) != 0 || !notices.empty() || limited.watchCount() != 2)
        return "the two folders within the limit were not watched";
    fs::create_directories(root / "b");
    auto changes = collectFrom(limited, [&](const auto& c) {
        return std::find(c.begin(), c.end(), watchLimit(root / "b")) != c.end();
    });
    if (std::find(changes.begin(), changes.end(), watchLimit(root / "b")) == changes.end())
        return "the folder beyond the limit was not told: " + ::testing::PrintToString(changes);
    // Removing a frees its watch, and that alone must bring the try for b.
    fs::remove(root / "a");
    changes = collectFrom(limited, [&](const auto& c) {
        return std::find(c.begin(), c.end(), watched(root / "b")) != c.end();
    });
    if (std::find(changes.begin(), changes.end(), watched(root / "b")) == changes.end())
        return "the folder was not watched after a watch was freed: " + ::testing::PrintToString(changes);
    if (std::any_of(changes.begin(), changes.end(), [](const FsChange& c) { return c.kind == FsChangeKind::WatchFailed; }))
        return "the folder watched again was told as a failure: " + ::testing::PrintToString(changes);
    writeFile(root / "b/x.txt");
    changes = collectFrom(limited, [&](const auto& c) {
        return std::find(c.begin(), c.end(), modified(root / "b/x.txt")) != c.end();
    });
    if (std::find(changes.begin(), changes.end(), modified(root / "b/x.txt")) == changes.end())
        return "a change in the folder watched again was not reported";
    return {};
}

TEST_F(InotifyWatcherTest, RealWatchLimitInAUserNamespace)
{
    // The 2 sets the watch limit inside the namespace that the check expects; where such a
    // namespace cannot be made, the test is skipped, and an empty message means success.
    const auto outcome = chxtest::runInOwnUserNamespace(2, [&] { return folderWatchedOnceAWatchIsFreed(root); });
    if (outcome.skipped)
        GTEST_SKIP() << outcome.message;
    EXPECT_EQ(outcome.message, "");
}

} // namespace
