/*
 * Tests the engine that keeps a folder's history in a Subversion repository: the fixture creates a
 * fresh repository, a WorkingCopyRecorder that turns reported events (attach, creation, change,
 * rename, deletion, catch-up, tag, restore) into commits, and a HistoryReader that reads logs,
 * tags, exports and sync state back. Each test writes files into the tracked folder, calls the
 * recorder, then checks the repository through the `svn` command line, the reader and the disk.
 * OnNotification hooks the client's notification callback, and RewriteWhileCommitting and
 * RemoveWhenScheduled build on it to change the disk at exact points of a commit or an addition.
 * Other tests leave the working copy locked, behind the repository or half rebuilt, and check that
 * clean-up, repair or the next start brings it back. The fixture's members are built in
 * declaration order, so the recorder and reader, made last, can hold references to the client,
 * staging list and own-working-copies list.
 */
#include "hubworks/HistoryReader.h"
#include "hubworks/Repository.h"
#include "hubworks/SvnClient.h"
#include "hubworks/WorkingCopyRecorder.h"
#include "platform/svn/SvnError.h"
#include "zbcommon/StringUtil.h"

#include "../zbcommon/ProcessLog.h"
#include "FolderComparison.h"
#include "LockedWorkingCopy.h"
#include "RunProgram.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <svn_client.h>
#include <svn_wc.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using chxtest::TestEnvironment;
using namespace hubworks;

// Keeps the order the revision lists its changes in; the restore test compares this vector with an
// exact expected list, so a different order would fail there.
std::vector<std::string> changedPaths(const LogRevision& revision)
{
    std::vector<std::string> paths;
    for (const ChangedPath& change : revision.changes)
        paths.push_back(change.path);
    return paths;
}

// The size check comes first so that `text.size() - end.size()` can never wrap around for a text
// shorter than the ending; e.g. "a.tmp" against ".tmp": 5 ≥ 4, so the four characters from
// position 1 are compared and match.
bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Hands every notification of the client's operations to `act` while it lives, then to whoever
// listened before.
class OnNotification {
public:
    // context_ is declared first, so it is set before chained_ and chainedBaton_ read the callback
    // and baton already installed; those saved values let notice forward each notification and let
    // the destructor put the old listener back.
    OnNotification(SvnClient& client, std::function<void(const svn_wc_notify_t&)> act)
        : context_(client.context()), act_(std::move(act)), chained_(context_->notify_func2),
          chainedBaton_(context_->notify_baton2)
    {
        context_->notify_func2 = &OnNotification::notice;
        context_->notify_baton2 = this;
    }
    // Restores whatever was installed before this object; nested hooks must therefore end in
    // reverse order of creation, or an outer one would reinstall a callback whose baton points at
    // an object already destroyed.
    ~OnNotification()
    {
        context_->notify_func2 = chained_;
        context_->notify_baton2 = chainedBaton_;
    }
    // The installed baton is `this`, so a copy would leave the client calling into the original;
    // copying is ruled out.
    OnNotification(const OnNotification&) = delete;
    OnNotification& operator=(const OnNotification&) = delete;

private:
    // Static so it matches the C callback type: the baton is cast back to the object, the test's
    // action runs first, then the earlier listener, if any, gets the same notification and pool,
    // so it still sees every event.
    static void notice(void* baton, const svn_wc_notify_t* notification, apr_pool_t* pool)
    {
        auto* self = static_cast<OnNotification*>(baton);
        self->act_(*notification);
        if (self->chained_)
            self->chained_(self->chainedBaton_, notification, pool);
    }

    // Not owned: the client whose context this is must outlive the hook.
    svn_client_ctx_t* context_;
    std::function<void(const svn_wc_notify_t&)> act_;
    // May be null when nobody listened before; notice checks it before calling.
    svn_wc_notify_func2_t chained_;
    void* chainedBaton_;
};

// Rewrites a file with other content of the same size once the commit that sent its content
// is finishing: after the commit read the file, before the working copy notes the size and
// modification time it then finds there.
class RewriteWhileCommitting {
public:
    // hook_ is declared last, so the path, content and both flags are set before the callback that
    // uses them is installed.
    RewriteWhileCommitting(SvnClient& client, std::string path, std::string content)
        : path_(std::move(path)), content_(std::move(content)),
          hook_(client, [this](const svn_wc_notify_t& notification) { notice(notification); })
    {
    }

    // Lets the test assert that the rewrite really happened; without it a commit that never sent
    // this file's content would pass without testing anything.
    bool done() const { return done_; }

private:
    // Two steps: a postfix text-delta notification for this path means its content went out; only
    // a later finalizing notification then rewrites the file, and done_ keeps that to the first
    // one. The `==` compares the notification's C string by content with the std::string.
    void notice(const svn_wc_notify_t& notification)
    {
        if (notification.action == svn_wc_notify_commit_postfix_txdelta && notification.path == path_)
            sent_ = true;
        if (notification.action == svn_wc_notify_commit_finalizing && sent_ && !done_) {
            done_ = true;
            TestEnvironment::writeFile(path_, content_);
        }
    }

    std::string path_;
    std::string content_;
    // Stays true once set, so a finalizing notification after the send still triggers even if
    // other paths' notifications come between them.
    bool sent_ = false;
    bool done_ = false;
    // Declared last, so it is destroyed first and the callback is unhooked before the strings it
    // reads go away.
    OnNotification hook_;
};

// A repository and one tracked folder whose filter leaves out "*.tmp" files.
class SvnEngineTest : public ::testing::Test {
protected:
    // Order matters: the repository is created on disk before it is opened, and the recorder and
    // reader are made only after the objects they take by reference. The tracked folder exists,
    // empty, before any test writes to it.
    SvnEngineTest()
    {
        Repository::create(repositoryFolder.string());
        repository = std::make_unique<Repository>(repositoryFolder.string());
        recorder = std::make_unique<WorkingCopyRecorder>(client, *repository, staging, made);
        reader = std::make_unique<HistoryReader>(client, *repository, staging);
        fs::create_directories(folder);
    }

    // The recorder, reader and repository are all addressed by absolute paths below the folder, so
    // every call goes through this.
    std::string at(const std::string& relative) const { return (folder / relative).string(); }
    // Returns the absolute path it wrote so that a call can be passed straight to the recorder, as
    // in the change-after-restore cases.
    std::string write(const std::string& relative, const std::string& content) const
    {
        TestEnvironment::writeFile(folder / relative, content);
        return at(relative);
    }
    // Always adds `--non-interactive` so the client never waits for an answer; the output is
    // compared as text, e.g. `ls -R` gives one item per line with folders ending in "/".
    std::string svn(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> command{"svn", "--non-interactive"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return chxtest::runProgramOrThrow(command);
    }
    // Uses Subversion's peg syntax URL@REV, e.g. "...a.txt@3", so the content is read as of that
    // revision even after the item was changed, moved or deleted.
    std::string catAt(const std::string& path, long revision) const
    {
        return svn({"cat", repository->urlOf(path) + "@" + std::to_string(revision)});
    }
    // Returns the first change for the path, or null when the revision did not touch it; the
    // pointer points into `revision.changes` and lasts only as long as that LogRevision.
    const ChangedPath* changeOf(const LogRevision& revision, const std::string& path) const
    {
        for (const ChangedPath& change : revision.changes)
            if (change.path == path)
                return &change;
        return nullptr;
    }
    // The message of the newest revision that changed the item (also one deleted since).
    std::string newestMessageOf(const std::string& path) const
    {
        // Reads the folder's whole log (0, as the tests use it, for no limit), newest first, so
        // the first revision that lists the path wins; "none" when no revision ever did.
        for (const LogRevision& revision : reader->log(folder.string(), 0))
            if (changeOf(revision, path))
                return revision.message;
        return "none";
    }

    // The environment comes first because every path below derives from its root.
    TestEnvironment environment;
    fs::path repositoryFolder = environment.root() / "data/repository";
    fs::path folder = environment.root() / "docs";
    StagingRecords staging{environment.root() / "data/staging"};
    OwnWorkingCopies made{environment.root() / "data/own-working-copies"};
    // Keeps any path unless it ends in ".tmp": "scratch.tmp" is left out, "a.txt" and "sub/b.txt"
    // are kept.
    TrackFilter tracks = [](const std::string& path) { return !endsWith(path, ".tmp"); };
    // Declared before repository, recorder and reader, so it is destroyed after them.
    SvnClient client;
    // Held by pointer so a test can tear these down and build them again, as the moved-repository
    // test does.
    std::unique_ptr<Repository> repository;
    std::unique_ptr<WorkingCopyRecorder> recorder;
    std::unique_ptr<HistoryReader> reader;
};

// A freshly created repository holds no revision yet, so youngest is 0; isRepository tells a
// repository folder from an ordinary one.
TEST_F(SvnEngineTest, NewRepositoryHoldsFormatAndHooks)
{
    EXPECT_TRUE(fs::is_regular_file(repositoryFolder / "format"));
    EXPECT_TRUE(fs::is_directory(repositoryFolder / "hooks"));
    EXPECT_TRUE(Repository::isRepository(repositoryFolder.string()));
    EXPECT_FALSE(Repository::isRepository(folder.string()));
    EXPECT_EQ(repository->youngest(), 0);
}

TEST_F(SvnEngineTest, AttachChecksOutInPlaceAndRecordsTrackedFilesOnly)
{
    write("a.txt", "alpha\n");
    write("sub/b.txt", "beta\n");
    write("scratch.tmp", "left out\n");

    // Attaching checks out in place: the `.svn` folder lands in the user's own folder and the
    // first commit's revision is returned.
    const long revision = recorder->attach(folder.string(), tracks);

    EXPECT_GT(revision, 0);
    EXPECT_TRUE(fs::is_directory(folder / ".svn"));
    const std::string listing = svn({"ls", "-R", repository->urlOf(folder.string())});
    // scratch.tmp is missing from the listing because the filter refused it, yet isInSync below
    // still holds: untracked files do not count as unrecorded.
    EXPECT_EQ(listing, "a.txt\nsub/\nsub/b.txt\n");
    EXPECT_EQ(catAt(at("sub/b.txt"), revision), "beta\n");
    EXPECT_TRUE(reader->isInSync(folder.string(), tracks));
}

TEST_F(SvnEngineTest, EachReportedEventBecomesARevisionWithItsAction)
{
    write("a.txt", "one\n");
    write("d/inner.txt", "inner\n");
    recorder->attach(folder.string(), tracks);

    write("a.txt", "two\n");
    const long changed = recorder->recordChanged(at("a.txt"), tracks);
    write("new/c.txt", "new\n");
    const long created = recorder->recordCreated(at("new/c.txt"), tracks);
    // The disk changes first and the recorder is told afterwards, new path first and old path
    // second, as events arrive after the fact.
    fs::rename(at("a.txt"), at("b.txt"));
    const long renamed = recorder->recordRenamed(at("b.txt"), at("a.txt"), tracks);
    write("d/inner.txt", "changed inside\n");
    recorder->recordChanged(at("d/inner.txt"), tracks);
    fs::rename(at("d"), at("e"));
    // The folder holds inner.txt, changed just before, so the move must carry that newer content
    // along.
    const long folderRenamed = recorder->recordRenamed(at("e"), at("d"), tracks);
    fs::remove_all(at("e"));
    const long deleted = recorder->recordDeleted(at("e"), tracks);

    const std::vector<LogRevision> log = reader->log(folder.string(), 0);
    ASSERT_GE(log.size(), 6u);
    // Looks the revision up in the log fetched once; a missing one returns an empty LogRevision
    // after ADD_FAILURE, so the ASSERTs on changeOf below stop the test instead of crashing it.
    auto revision = [&](long number) {
        for (const LogRevision& entry : log)
            if (entry.revision == number)
                return entry;
        ADD_FAILURE() << "no revision " << number;
        return LogRevision{};
    };
    const LogRevision change = revision(changed);
    ASSERT_TRUE(changeOf(change, at("a.txt")));
    EXPECT_EQ(changeOf(change, at("a.txt"))->action, ActionModified);
    EXPECT_EQ(change.message, "1:modified");
    const LogRevision creation = revision(created);
    ASSERT_TRUE(changeOf(creation, at("new")));
    ASSERT_TRUE(changeOf(creation, at("new/c.txt")));
    EXPECT_EQ(changeOf(creation, at("new/c.txt"))->action, ActionAdded);

    const LogRevision rename = revision(renamed);
    const ChangedPath* moved = changeOf(rename, at("b.txt"));
    ASSERT_TRUE(moved);
    // A rename shows as an addition with copy-from data pointing at the old name, paired with a
    // deletion of that old name in the same revision.
    EXPECT_EQ(moved->action, ActionAdded);
    EXPECT_EQ(moved->copyFromPath, at("a.txt"));
    EXPECT_GT(moved->copyFromRevision, 0);
    EXPECT_EQ(changeOf(rename, at("a.txt"))->action, ActionDeleted);

    // A moved folder lists the items it brought along.
    const LogRevision folderMove = revision(folderRenamed);
    ASSERT_TRUE(changeOf(folderMove, at("e/inner.txt")));
    // The item inside the moved folder is listed with its own action, and its content at that
    // revision is the one changed inside before the move.
    EXPECT_EQ(changeOf(folderMove, at("e/inner.txt"))->action, ActionCarriedByCopy);
    EXPECT_EQ(catAt(at("e/inner.txt"), folderRenamed), "changed inside\n");

    const LogRevision deletion = revision(deleted);
    ASSERT_TRUE(changeOf(deletion, at("e")));
    EXPECT_EQ(changeOf(deletion, at("e"))->action, ActionDeleted);
    // Gone at the newest revision, while b.txt, renamed earlier, still holds the content of the
    // last recorded change.
    EXPECT_EQ(repository->kindOf(at("e"), repository->youngest()), NodeKind::None);
    EXPECT_EQ(catAt(at("b.txt"), repository->youngest()), "two\n");
    EXPECT_TRUE(reader->isInSync(folder.string(), tracks));
}

// Every item below the folder with its content ("/" for a folder), the working copy's own
// records left out.
std::map<std::string, std::string> itemsOnDisk(const fs::path& folder)
{
    // Skips `.svn` without descending into it (disable_recursion_pending) and without listing it;
    // keys are relative, e.g. "holiday/album/one.txt" maps to its content and "holiday" to "/",
    // and the map's sort makes comparison independent of walk order.
    std::map<std::string, std::string> items;
    for (auto entry = fs::recursive_directory_iterator(folder); entry != fs::recursive_directory_iterator(); ++entry) {
        if (entry->path().filename() == ".svn") {
            entry.disable_recursion_pending();
            continue;
        }
        const std::string relative = entry->path().lexically_relative(folder).string();
        items[relative] = entry->is_directory() ? "/" : TestEnvironment::readFile(entry->path());
    }
    return items;
}

// The folder is the user's own: what happened on disk after a rename or a deletion, before
// the core server records it, must stay as it is, and the history must follow the disk.
TEST_F(SvnEngineTest, RecordingRenamesAndDeletionsNeverWritesToTheFolder)
{
    write("photos/album/one.txt", "one\n");
    write("photos/album/two.txt", "two\n");
    write("photos/gone/three.txt", "three\n");
    write("photos/kept.txt", "kept\n");
    write("old/inner/deep.txt", "deep\n");
    recorder->attach(folder.string(), tracks);
    // Items committed since their folders' last update leave those folders behind the repository.
    write("photos/album/one.txt", "one, edited\n");
    recorder->recordChanged(at("photos/album/one.txt"), tracks);
    write("old/inner/deep.txt", "deep, edited\n");
    recorder->recordChanged(at("old/inner/deep.txt"), tracks);

    // All the disk changes happen before any event is reported, so each event finds the disk
    // several steps ahead of it.
    fs::rename(at("photos"), at("holiday"));
    fs::remove(at("holiday/album/two.txt"));
    fs::remove_all(at("holiday/gone"));
    write("holiday/kept.txt", "kept, edited after the rename\n");
    write("holiday/arrived.txt", "came with the rename\n");
    fs::remove_all(at("old"));
    // Taken before recording, so the later comparison proves the recorder wrote nothing into the
    // user's folder.
    const std::map<std::string, std::string> before = itemsOnDisk(folder);

    EXPECT_GT(recorder->recordRenamed(at("holiday"), at("photos"), tracks), 0);
    // The deep item's deletion is reported before its folder's; each must still create a revision
    // even though the whole tree is already gone.
    EXPECT_GT(recorder->recordDeleted(at("old/inner/deep.txt"), tracks), 0);
    EXPECT_GT(recorder->recordDeleted(at("old"), tracks), 0);
    // These report items that the reported rename already found missing; their results are not
    // checked, only that the disk and history stay right.
    recorder->recordDeleted(at("holiday/album/two.txt"), tracks);
    recorder->recordDeleted(at("holiday/gone"), tracks);

    EXPECT_EQ(itemsOnDisk(folder), before);
    EXPECT_EQ(svn({"ls", "-R", repository->urlOf(folder.string())}),
              "holiday/\nholiday/album/\nholiday/album/one.txt\nholiday/arrived.txt\nholiday/kept.txt\n");
    EXPECT_EQ(catAt(at("holiday/album/one.txt"), repository->youngest()), "one, edited\n");
    EXPECT_EQ(catAt(at("holiday/kept.txt"), repository->youngest()), "kept, edited after the rename\n");
    const std::vector<LogRevision> log = reader->log(folder.string(), 0);
    const auto move = std::find_if(log.begin(), log.end(), [&](const LogRevision& entry) {
        const ChangedPath* change = changeOf(entry, at("holiday"));
        return change && change->copyFromPath == at("photos");
    });
    ASSERT_NE(move, log.end());
    // Only the part from the first ':' is checked, e.g. a message "4:moved" gives ":moved", so the
    // text before it may be anything.
    EXPECT_EQ(move->message.substr(move->message.find(':')), ":moved");
    EXPECT_TRUE(reader->isInSync(folder.string(), tracks));
}

TEST_F(SvnEngineTest, EventsOnUntrackedOrUnchangedItemsRecordNothing)
{
    write("a.txt", "one\n");
    recorder->attach(folder.string(), tracks);
    // Every call below must return 0 and leave youngest here: unchanged content, a filtered name,
    // a name never tracked, and a creation whose path does not exist.
    const long before = repository->youngest();

    EXPECT_EQ(recorder->recordChanged(at("a.txt"), tracks), 0);
    write("x.tmp", "excluded\n");
    EXPECT_EQ(recorder->recordCreated(at("x.tmp"), tracks), 0);
    EXPECT_EQ(recorder->recordDeleted(at("never-there.txt"), tracks), 0);
    EXPECT_EQ(recorder->recordCreated(at("vanished.txt"), tracks), 0);
    EXPECT_EQ(repository->youngest(), before);
}

// The working copy takes a file whose size and modification time match its note as unchanged:
// a same-size rewrite while the file's commit finishes must still reach the history, whichever
// way the commit came about.
TEST_F(SvnEngineTest, SameSizeRewriteWhileItsCommitFinishesIsRecorded)
{
    struct Case {
        const char* name;
        std::function<void()> record;
    };
    const std::vector<Case> cases{
        {"tracking starts", [this] { recorder->attach(folder.string(), tracks); }},
        {"reported change", [this] { recorder->recordChanged(at("a.txt"), tracks); }},
        {"catch-up", [this] { recorder->recordAllChanges(folder.string(), tracks); }},
    };
    // Each case starts from an empty folder; the cases other than attach first attach and then
    // change a.txt, so the recorder has something to commit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        write("a.txt", "one\n");
        write("b.txt", "bee\n");
        if (std::string(c.name) != "tracking starts") {
            recorder->attach(folder.string(), tracks);
            write("a.txt", "three\n");
        }
        // Builds content of the same byte count, e.g. "three\n" (6 bytes) becomes "*****\n" and
        // "one\n" becomes "***\n", so only the modification time could tell the rewrite apart.
        const std::string sameSize = std::string(TestEnvironment::readFile(at("a.txt")).size() - 1, '*') + "\n";
        {
            // Scoped so the hook is removed before the checks and before detach.
            RewriteWhileCommitting rewrite(client, at("a.txt"), sameSize);
            c.record();
            ASSERT_TRUE(rewrite.done());
        }
        // The repository must hold the rewritten content, i.e. the recorder noticed the rewrite
        // after the commit and committed it too; b.txt shows the rest of the commit was
        // unaffected.
        EXPECT_EQ(catAt(at("a.txt"), repository->youngest()), sameSize);
        EXPECT_EQ(catAt(at("b.txt"), repository->youngest()), "bee\n");
        EXPECT_EQ(TestEnvironment::readFile(at("a.txt")), sameSize);
        EXPECT_TRUE(reader->isInSync(folder.string(), tracks));
        // Stops tracking so the next case starts from an untracked folder.
        recorder->detach(folder.string());
    }
}

// The note can also hide a rewrite after the commit (within one tick of the file system's
// clock): a reported change is then compared by content.
TEST_F(SvnEngineTest, ReportedChangeHiddenBehindTheWorkingCopysNoteIsRecorded)
{
    write("a.txt", "one\n");
    recorder->attach(folder.string(), tracks);
    // The time the working copy noted at attach; "two\n" has the same size as "one\n", and
    // restoring this time makes size and time both match the note.
    const fs::file_time_type noted = fs::last_write_time(at("a.txt"));
    write("a.txt", "two\n");
    fs::last_write_time(at("a.txt"), noted);

    const long revision = recorder->recordChanged(at("a.txt"), tracks);

    EXPECT_GT(revision, 0);
    EXPECT_EQ(catAt(at("a.txt"), revision), "two\n");
    EXPECT_EQ(TestEnvironment::readFile(at("a.txt")), "two\n");
    // A second report finds the repository already holding "two\n" and returns 0.
    EXPECT_EQ(recorder->recordChanged(at("a.txt"), tracks), 0);
}

TEST_F(SvnEngineTest, CatchUpLeavesOutOnlyWhatCannotBeStored)
{
    // Captures the error lines from here on, so only the catch-up's and the later events' errors
    // are counted.
    chxtest::ProcessLog log(environment);
    write("kept.txt", "old\n");
    write("gone.txt", "doomed\n");
    recorder->attach(folder.string(), tracks);

    write("kept.txt", "new\n");
    fs::remove(at("gone.txt"));
    write("added.txt", "added\n");
    // Names with control bytes, and the FIFO made below, cannot be stored, unlike the ordinary
    // items around them, which must all go in.
    write("bad\x01name.txt", "x\n");
    write("new/inner\x02.txt", "y\n");
    write("new/fine.txt", "fine\n");
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
    // Vanishes after it was scheduled for addition, before the commit (the filter is asked about
    // the items in order): it leaves the commit without a word, nothing of it is left to record.
    write("a-first.txt", "short-lived\n");
    // Deletes a-first.txt when the filter is asked about b-second.txt; since items are asked about
    // in name order, a-first.txt was already scheduled by then.
    const TrackFilter removesFirstLater = [&](const std::string& path) {
        if (path == at("b-second.txt"))
            fs::remove(at("a-first.txt"));
        return tracks(path);
    };
    write("b-second.txt", "second\n");

    const long revision = recorder->recordAllChanges(folder.string(), removesFirstLater);

    EXPECT_GT(revision, 0);
    // The listing keeps only the storable items: gone.txt is deleted, and the control-byte names,
    // the FIFO and a-first.txt are all absent.
    EXPECT_EQ(svn({"ls", "-R", repository->urlOf(folder.string())}),
              "added.txt\nb-second.txt\nkept.txt\nnew/\nnew/fine.txt\n");
    EXPECT_EQ(catAt(at("kept.txt"), revision), "new\n");
    const std::vector<std::wstring> errors = log.errors();
    // Counts the error lines that contain "Cannot record <path>: " for one item, so each item can
    // be checked for being named exactly once.
    const auto named = [&](const std::string& relative) {
        const std::wstring shown = StringUtil::convertFromUTF8(at(relative));
        return std::count_if(errors.begin(), errors.end(), [&](const std::wstring& line) {
            return line.find(L"Cannot record " + shown + L": ") != std::wstring::npos;
        });
    };
    // The log shows the control byte escaped, so the expected name is written with a literal
    // backslash sequence, not the byte itself.
    EXPECT_EQ(named("bad\\x01name.txt"), 1);
    EXPECT_EQ(named("new/inner\\x02.txt"), 1);
    EXPECT_EQ(named("pipe"), 1);
    EXPECT_EQ(named("a-first.txt"), 0);
    // Three lines in all: the vanished a-first.txt is never named.
    EXPECT_EQ(errors.size(), 3u);
    // Leaving an item out never touches it on disk.
    EXPECT_TRUE(fs::exists(at("bad\x01name.txt")));
    // Left out, not left half done: nothing stays scheduled to poison the next commit.
    write("added.txt", "changed\n");
    // A later commit succeeding shows no left-out item stayed scheduled in the working copy.
    EXPECT_GT(recorder->recordChanged(at("added.txt"), tracks), revision);

    // A single reported event on such a path: nothing recorded, the rest goes on; a name
    // already named is not named again.
    EXPECT_EQ(recorder->recordCreated(at("bad\x01name.txt"), tracks), 0);
    // The new name cannot be stored, but the rename still records the deletion of b-second.txt,
    // and the new name is named once (the fourth line), while the earlier bad name reported again
    // adds none.
    fs::rename(at("b-second.txt"), at("renamed\x03.txt"));
    EXPECT_GT(recorder->recordRenamed(at("renamed\x03.txt"), at("b-second.txt"), tracks), 0);
    EXPECT_EQ(log.errors().size(), 4u);
    EXPECT_EQ(svn({"ls", repository->urlOf(folder.string())}), "added.txt\nkept.txt\nnew/\n");
}

TEST_F(SvnEngineTest, ItemLogIsNewestFirstLimitedAndFollowsRenames)
{
    write("a.txt", "1\n");
    recorder->attach(folder.string(), tracks);
    for (const char* content : {"2\n", "3\n", "4\n"}) {
        write("a.txt", content);
        recorder->recordChanged(at("a.txt"), tracks);
    }
    fs::rename(at("a.txt"), at("b.txt"));
    recorder->recordRenamed(at("b.txt"), at("a.txt"), tracks);

    // A limit larger than the history returns all five revisions: attach, three changes and the
    // rename.
    const std::vector<LogRevision> all = reader->log(at("b.txt"), 9999);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_GT(all.front().revision, all.back().revision);
    EXPECT_EQ(all.front().message, "4:moved");
    EXPECT_TRUE(changeOf(all.front(), at("b.txt")));
    // The log follows the rename back, so the revision before the move lists the old name.
    EXPECT_TRUE(changeOf(all[1], at("a.txt"))); // the earlier name
    EXPECT_GT(all.front().date, 0);

    const std::vector<LogRevision> newest = reader->log(at("b.txt"), 1);
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_EQ(newest.front().revision, all.front().revision);
    // The old name no longer exists in the newest revision, so asking for its log throws.
    EXPECT_THROW(reader->log(at("a.txt"), 1), platform::SvnError);
}

TEST_F(SvnEngineTest, TagIsItsOwnRevisionNumberedOneBelow)
{
    write("a.txt", "1\n");
    write("sub/b.txt", "2\n");
    recorder->attach(folder.string(), tracks);

    // Tags are revisions of their own; addTag returns the revision it made.
    const long fileTag = recorder->addTag(at("a.txt"), "first");
    const long folderTag = recorder->addTag(folder.string(), "");

    const std::vector<LogRevision> fileLog = reader->log(at("a.txt"), 0);
    // The folder tag counts as a change of the file too, so it is the newest entry of the file's
    // log, above the file's own tag.
    EXPECT_EQ(fileLog.front().revision, folderTag);
    EXPECT_EQ(fileLog.front().message, "6:property changed");
    EXPECT_EQ(fileLog[1].revision, fileTag);

    const std::vector<TagRecord> fileTags = reader->tags(at("a.txt"));
    ASSERT_EQ(fileTags.size(), 2u);
    // A tag's number is one below the revision that made it, e.g. a tag made as r5 reports
    // revision 4.
    EXPECT_EQ(fileTags[0].revision, fileTag - 1);
    EXPECT_EQ(fileTags[0].name, "first");
    EXPECT_EQ(fileTags[1].revision, folderTag - 1);
    EXPECT_EQ(fileTags[1].name, "");

    const std::vector<TagRecord> folderTags = reader->tags(folder.string());
    ASSERT_EQ(folderTags.size(), 2u);
    // A folder tag lists the folder itself and every item below it, in this order.
    EXPECT_EQ(folderTags[1].paths,
              (std::vector<std::string>{folder.string(), at("a.txt"), at("sub"), at("sub/b.txt")}));
    EXPECT_TRUE(reader->isInSync(folder.string(), tracks));

    // A file changed after a folder tag is still committed normally.
    write("sub/b.txt", "3\n");
    // The tag does not block later commits of items it covered.
    EXPECT_GT(recorder->recordChanged(at("sub/b.txt"), tracks), folderTag);
}

TEST_F(SvnEngineTest, PastVersionsExportByteForByte)
{
    // The length argument keeps the leading zero byte, which a plain C-string constructor would
    // stop at, leaving an empty string.
    const std::string binary("\x00\x01\r\n\xff tail", 9);
    write("data.bin", binary);
    write("sub/x.txt", "x1\n");
    const long first = recorder->attach(folder.string(), tracks);
    write("data.bin", "newer\n");
    recorder->recordChanged(at("data.bin"), tracks);

    const fs::path target = environment.tempDir() / "copy.bin";
    // The past revision is written out to a path outside the tracked folder; the content must
    // match byte for byte, carriage return and all.
    reader->exportItem(at("data.bin"), first, target.string());
    EXPECT_EQ(TestEnvironment::readFile(target), binary);

    const fs::path tree = environment.tempDir() / "tree";
    // Exporting a folder writes its items below the target path.
    reader->exportItem(at("sub"), first, tree.string());
    EXPECT_EQ(TestEnvironment::readFile(tree / "x.txt"), "x1\n");

    // An item that never existed cannot be exported and throws.
    EXPECT_THROW(reader->exportItem(at("missing.txt"), first, (environment.tempDir() / "m").string()),
                 platform::SvnError);
}

TEST_F(SvnEngineTest, RestoreMakesAPastVersionCurrentAndCommitsIt)
{
    write("a.txt", "old\n");
    write("gone.txt", "was here\n");
    write("sub/s.txt", "s-old\n");
    const long first = recorder->attach(folder.string(), tracks);
    write("a.txt", "new\n");
    recorder->recordChanged(at("a.txt"), tracks);
    fs::remove(at("gone.txt"));
    recorder->recordDeleted(at("gone.txt"), tracks);
    write("sub/s.txt", "s-new\n");
    recorder->recordChanged(at("sub/s.txt"), tracks);
    write("sub/extra.txt", "extra\n");
    recorder->recordCreated(at("sub/extra.txt"), tracks);

    // Restoring a file writes the old content to disk and commits it, so the newest revision holds
    // it too.
    EXPECT_TRUE(recorder->restore(at("a.txt"), first));
    EXPECT_EQ(TestEnvironment::readFile(at("a.txt")), "old\n");
    EXPECT_EQ(catAt(at("a.txt"), repository->youngest()), "old\n");

    EXPECT_TRUE(recorder->restore(at("gone.txt"), first));
    EXPECT_EQ(TestEnvironment::readFile(at("gone.txt")), "was here\n");
    const LogRevision restored = reader->log(at("gone.txt"), 1).front();
    // The restored file's revision copies from the revision it was restored from.
    EXPECT_EQ(restored.message, "7:restored");
    EXPECT_EQ(changeOf(restored, at("gone.txt"))->copyFromRevision, first);

    EXPECT_TRUE(recorder->restore(at("sub"), first));
    EXPECT_EQ(TestEnvironment::readFile(at("sub/s.txt")), "s-old\n");
    // A folder restore also removes what was added since, on disk and in the repository.
    EXPECT_FALSE(fs::exists(at("sub/extra.txt")));
    EXPECT_EQ(repository->kindOf(at("sub/extra.txt"), repository->youngest()), NodeKind::None);
    EXPECT_TRUE(reader->isInSync(folder.string(), tracks));

    // Nothing existed at that path in that revision, so the restore reports failure.
    EXPECT_FALSE(recorder->restore(at("never.txt"), first));
}

TEST_F(SvnEngineTest, SyncStateSeesUnrecordedChangesButNotUntrackedFiles)
{
    write("a.txt", "1\n");
    recorder->attach(folder.string(), tracks);
    write("ignored.tmp", "x\n");
    // An untracked .tmp file does not put the folder out of sync.
    EXPECT_TRUE(reader->isInSync(folder.string(), tracks));

    write("a.txt", "2\n");
    EXPECT_FALSE(reader->isInSync(at("a.txt"), tracks));
    EXPECT_FALSE(reader->isInSync(folder.string(), tracks));
    recorder->recordChanged(at("a.txt"), tracks);
    write("unrecorded.txt", "3\n");
    // a.txt is in sync once recorded, but the folder is not, because unrecorded.txt passes the
    // filter and was never recorded.
    EXPECT_TRUE(reader->isInSync(at("a.txt"), tracks));
    EXPECT_FALSE(reader->isInSync(folder.string(), tracks));
}

TEST_F(SvnEngineTest, KindsAndRevisionsByDate)
{
    write("item", "file first\n");
    const long asFile = recorder->attach(folder.string(), tracks);
    fs::remove(at("item"));
    recorder->recordDeleted(at("item"), tracks);
    write("item/inside.txt", "now a folder\n");
    const long asFolder = recorder->recordCreated(at("item"), tracks);

    EXPECT_EQ(repository->kindOf(at("item"), asFile), NodeKind::File);
    EXPECT_EQ(repository->kindOf(at("item"), asFolder), NodeKind::Directory);
    // A revision number beyond the newest has no item at the path.
    EXPECT_EQ(repository->kindOf(at("item"), asFolder + 100), NodeKind::None);
    const LogRevision newest = reader->log(at("item"), 1).front();
    // Looking up the newest revision's own date gives that revision; date 0 gives revision 0.
    EXPECT_EQ(repository->revisionAt(newest.date), repository->youngest());
    EXPECT_EQ(repository->revisionAt(0), 0);
}

TEST_F(SvnEngineTest, StopAndCheckOutAgain)
{
    write("a.txt", "1\n");
    recorder->attach(folder.string(), tracks);

    fs::remove_all(folder);
    // The folder was wiped entirely, working copy included; checking out again brings back the
    // recorded files.
    EXPECT_GT(recorder->checkOutAgain(folder.string()), 0);
    EXPECT_EQ(TestEnvironment::readFile(at("a.txt")), "1\n");

    // Detaching removes the working copy's own folder but keeps the user's files, and removes the
    // folder from the newest revision.
    EXPECT_GT(recorder->detach(folder.string()), 0);
    EXPECT_FALSE(fs::exists(folder / ".svn"));
    EXPECT_EQ(TestEnvironment::readFile(at("a.txt")), "1\n");
    EXPECT_EQ(repository->kindOf(folder.string(), repository->youngest()), NodeKind::None);
}

} // namespace

namespace {

TEST_F(SvnEngineTest, RecordingGoesOnAfterTheRepositoryMoved)
{
    write("a.txt", "1\n");
    recorder->attach(folder.string(), tracks);
    // Saved before the move because relocate needs both the old and the new root.
    const std::string oldUrl = repository->rootUrl();

    const fs::path moved = environment.root() / "elsewhere/repository";
    fs::create_directories(moved.parent_path());
    // Torn down in reverse order: the recorder and reader refer to the repository, so they go
    // first.
    recorder.reset();
    reader.reset();
    repository.reset();
    fs::rename(repositoryFolder, moved);
    repository = std::make_unique<Repository>(moved.string());
    recorder = std::make_unique<WorkingCopyRecorder>(client, *repository, staging, made);
    reader = std::make_unique<HistoryReader>(client, *repository, staging);
    // Rewrites the working copy's record of the repository from the old root to the new one;
    // without it the next commit would address a repository no longer there.
    recorder->relocate(folder.string(), oldUrl, repository->rootUrl());

    write("a.txt", "2\n");
    const long revision = recorder->recordChanged(at("a.txt"), tracks);
    EXPECT_GT(revision, 0);
    EXPECT_EQ(catAt(at("a.txt"), revision), "2\n");
    // Both the attach and the change are in the log: the history moved with the repository.
    EXPECT_EQ(reader->log(at("a.txt"), 0).size(), 2u);
}

} // namespace

namespace {

// The ERROR lines of the log that name the path as the recorder shows it.
long linesNaming(const std::vector<std::wstring>& lines, const std::string& shownPath)
{
    // Same text as the catch-up test's counter: one line per item left out, in this form.
    const std::wstring shown = L"Cannot record " + StringUtil::convertFromUTF8(shownPath) + L": ";
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::wstring& line) { return line.find(shown) != std::wstring::npos; });
}

} // namespace

TEST_F(SvnEngineTest, LegacyNamesAreLeftOutAloneAndNamedOnce)
{
    chxtest::ProcessLog log(environment);
    const std::string latin1 = "caf\xe9.txt"; // "café.txt" as an old disk holds it
    write("root-" + latin1, "root\n");
    write("kept/old.txt", "old\n");
    write("gone.txt", "doomed\n");
    recorder->attach(folder.string(), tracks);
    // The root-level old-encoded name is left out of the first commit too, while the other items
    // go in.
    ASSERT_EQ(svn({"ls", "-R", repository->urlOf(folder.string())}), "gone.txt\nkept/\nkept/old.txt\n");

    // Beside the legacy names, every kind of ordinary change: in a recorded folder, in a new
    // folder, in a new folder's subfolder, and a deletion.
    write("kept/" + latin1, "x\n");
    write("kept/old.txt", "changed\n");
    write("kept/new.txt", "new\n");
    write("fresh/" + latin1, "y\n");
    write("fresh/fine.txt", "fine\n");
    write("fresh/deeper/inner.txt", "inner\n");
    fs::remove(at("gone.txt"));
    // The catch-up must record every ordinary change around the legacy names: a change, a new
    // file, new folders, a nested folder and a deletion.
    const long revision = recorder->recordAllChanges(folder.string(), tracks);

    EXPECT_EQ(svn({"ls", "-R", repository->urlOf(folder.string())}),
              "fresh/\nfresh/deeper/\nfresh/deeper/inner.txt\nfresh/fine.txt\nkept/\nkept/new.txt\nkept/old.txt\n");
    EXPECT_EQ(catAt(at("kept/old.txt"), revision), "changed\n");
    // A second catch-up finds nothing to record and names nothing again.
    EXPECT_EQ(recorder->recordAllChanges(folder.string(), tracks), 0);
    // A reported creation of such a folder records the rest of it too.
    write("reported/" + latin1, "z\n");
    write("reported/fine.txt", "fine\n");
    // Reported as one folder's creation, the storable file inside still goes in while the legacy
    // name is left out.
    EXPECT_GT(recorder->recordCreated(at("reported"), tracks), revision);
    EXPECT_EQ(svn({"ls", repository->urlOf(at("reported"))}), "fine.txt\n");

    const std::vector<std::wstring> errors = log.errors();
    // The expected names carry the byte as the literal text "\xe9", the way the log shows it.
    for (const char* relative : {"root-caf\\xe9.txt", "kept/caf\\xe9.txt", "fresh/caf\\xe9.txt",
                                        "reported/caf\\xe9.txt"})
        EXPECT_EQ(linesNaming(errors, at(relative)), 1) << relative;
    // Four lines in all: the names already named are not named again by the second catch-up.
    EXPECT_EQ(errors.size(), 4u);
}

TEST_F(SvnEngineTest, AFolderThatCannotBeReadKeepsItsHistoryAndTheRestIsRecorded)
{
    // The superuser could read the closed folder anyway, so the test would prove nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every folder";
    chxtest::ProcessLog log(environment);
    write("closed/kept.txt", "kept\n");
    recorder->attach(folder.string(), tracks);
    // Mode 0 removes every permission bit, so the catch-up cannot list the folder.
    ASSERT_EQ(::chmod(at("closed").c_str(), 0), 0);
    write("open.txt", "open\n");

    const long revision = recorder->recordAllChanges(folder.string(), tracks);
    ::chmod(at("closed").c_str(), 0700);

    EXPECT_EQ(catAt(at("open.txt"), revision), "open\n");
    // The unreadable folder's item is still present at the catch-up's revision, so it was not
    // recorded as deleted.
    EXPECT_EQ(catAt(at("closed/kept.txt"), revision), "kept\n");
    EXPECT_EQ(linesNaming(log.errors(), at("closed")), 1);
}

TEST_F(SvnEngineTest, AWorkingCopyLeftLockedIsCleanedUpAndRecordsAgain)
{
    write("a.txt", "1\n");
    recorder->attach(folder.string(), tracks);
    chxtest::leaveWorkingCopyLocked(folder.string());
    // Makes the client drop what it knows of working copies, so it reads the lock from disk
    // instead of from memory.
    client.forgetWorkingCopies();
    write("a.txt", "2\n");

    EXPECT_TRUE(recorder->isLeftLocked(folder.string()));
    // Recording must throw while the lock is there, and needsCleanUp must classify the error as
    // one that cleanUp resolves.
    try {
        recorder->recordChanged(at("a.txt"), tracks);
        ADD_FAILURE() << "a locked working copy recorded";
    } catch (const std::exception& error) {
        EXPECT_TRUE(WorkingCopyRecorder::needsCleanUp(error)) << error.what();
    }
    recorder->cleanUp(folder.string());
    EXPECT_FALSE(recorder->isLeftLocked(folder.string()));
    const long revision = recorder->recordChanged(at("a.txt"), tracks);
    EXPECT_EQ(catAt(at("a.txt"), revision), "2\n");
}

// A commit cut short at its end (a server killed there) leaves the steps that would set each
// committed file's permissions and note its size and time. Meanwhile the user put a folder in
// place of one file, a link to a folder elsewhere in place of a committed folder, and changed
// another file: the clean-up changes the mode of none of the user's items (nor of what the link
// leads to), and the change is recorded rather than noted as committed.
TEST_F(SvnEngineTest, ACleanUpAfterACommitCutShortLeavesTheUsersItemsAndMissesNoChange)
{
    // Four committed files, each changed once more below so the unfinished commit has something to
    // leave behind for each.
    const std::vector<std::string> files{"became-folder.txt", "changed.txt", "kept.txt", "sub/through-link.txt"};
    for (const std::string& file : files)
        write(file, file + "\n");
    recorder->attach(folder.string(), tracks);
    for (const std::string& file : files)
        write(file, file + " committed\n");
    // After this the repository holds the commit, but the working copy has not finished noting it.
    chxtest::leaveCommitUnfinished({folder.string()});
    const long committed = repository->youngest();
    ASSERT_EQ(catAt(at("changed.txt"), committed), "changed.txt committed\n");

    fs::remove(at("became-folder.txt"));
    write("became-folder.txt/inside.txt", "inside\n");
    const fs::path elsewhere = environment.root() / "elsewhere";
    TestEnvironment::writeFile(elsewhere / "through-link.txt", "elsewhere\n");
    fs::remove_all(at("sub"));
    // The committed folder `sub` becomes a link to a folder outside the tracked one.
    fs::create_directory_symlink(elsewhere, at("sub"));
    write("changed.txt", "changed while nothing recorded\n");
    // Compares the permission bits as a number, e.g. 0750 is 488.
    const auto modeOf = [](const fs::path& path) { return static_cast<unsigned>(fs::status(path).permissions()); };
    const unsigned userMode = 0750;
    // Sets the user's own mode on the new folder, the link's target and the file behind it, so any
    // change by the clean-up shows.
    for (const fs::path& path : {folder / "became-folder.txt", elsewhere, elsewhere / "through-link.txt"})
        fs::permissions(path, static_cast<fs::perms>(userMode));
    // Drops the cached state so the client sees the unfinished commit and the replaced items on
    // disk.
    client.forgetWorkingCopies();

    ASSERT_TRUE(recorder->isLeftLocked(folder.string()));
    recorder->cleanUp(folder.string());
    EXPECT_FALSE(recorder->isLeftLocked(folder.string()));
    for (const fs::path& path : {folder / "became-folder.txt", elsewhere, elsewhere / "through-link.txt"})
        EXPECT_EQ(modeOf(path), userMode) << path;
    // The clean-up did not write to the file the link leads to.
    EXPECT_EQ(TestEnvironment::readFile(elsewhere / "through-link.txt"), "elsewhere\n");

    // A recorded folder replaced by a link is another matter: the user puts a folder back.
    fs::remove(at("sub"));
    write("sub/through-link.txt", "back\n");
    const long revision = recorder->recordAllChanges(folder.string(), tracks);
    EXPECT_EQ(catAt(at("changed.txt"), revision), "changed while nothing recorded\n");
    EXPECT_EQ(catAt(at("became-folder.txt/inside.txt"), revision), "inside\n");
    // kept.txt's committed content stands: the cut-short commit did reach the repository.
    EXPECT_EQ(catAt(at("kept.txt"), revision), "kept.txt committed\n");
    EXPECT_EQ(catAt(at("sub/through-link.txt"), revision), "back\n");
    // The catch-up, like the clean-up, leaves the mode of the user's folder as it was.
    EXPECT_EQ(modeOf(folder / "became-folder.txt"), userMode);
    EXPECT_TRUE(reader->isInSync(folder.string(), tracks));
}

// The user removes or renames what a commit sends the moment the repository holds the revision,
// before the working copy takes note of it (the commit's callback runs just there: the revision
// is in the repository while the working copy still holds the items as additions). The commit
// ends all the same, and what the user did is recorded next, as is every later change.
TEST_F(SvnEngineTest, ItemsRemovedOrRenamedBeforeTheCommitEndsAreRecordedAsSuch)
{
    struct Case {
        const char* name;
        std::vector<std::string> files; // written, then committed as `committed`
        std::string committed;
        std::string renamedTo; // empty: removed
    };
    // Removals and renames of both a single file and a folder of files, so both the file and
    // folder paths of the commit's end are covered.
    const std::vector<Case> cases{
        {"a file removed", {"gone.txt"}, "gone.txt", ""},
        {"a file renamed", {"old.txt"}, "old.txt", "new.txt"},
        {"a folder of files removed", {"big/f0.txt", "big/f1.txt", "big/sub/f2.txt"}, "big", ""},
        {"a folder of files renamed", {"box/f0.txt", "box/f1.txt", "box/sub/f2.txt"}, "box", "box2"},
    };
    write("kept.txt", "kept\n");
    recorder->attach(folder.string(), tracks);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& file : c.files)
            write(file, file + "\n");
        bool raced = false;
        // Runs once the repository holds the new revision; the status letter "A" shows the working
        // copy still lists the item as an addition, proving the user acts in that gap.
        client.setCommittedHook([&](long revision) {
            EXPECT_EQ(repository->youngest(), revision);
            EXPECT_EQ(svn({"status", "--depth", "empty", at(c.committed)}).substr(0, 1), "A")
                << "the working copy has taken note of the commit already";
            if (c.renamedTo.empty())
                fs::remove_all(at(c.committed));
            else
                fs::rename(at(c.committed), at(c.renamedTo));
            raced = true;
        });
        const long added = recorder->recordCreated(at(c.committed), tracks);
        // Cleared right away: the hook captures `c` by reference and must not run on later
        // commits.
        client.setCommittedHook(nullptr);
        ASSERT_TRUE(raced);
        EXPECT_GT(added, 0);
        // The commit still ended, holding the last file with its content.
        EXPECT_EQ(catAt(at(c.files.back()), added), c.files.back() + "\n");
        EXPECT_FALSE(recorder->isLeftLocked(folder.string()));

        const long recorded = c.renamedTo.empty() ? recorder->recordDeleted(at(c.committed), tracks)
                                                  : recorder->recordRenamed(at(c.renamedTo), at(c.committed), tracks);
        EXPECT_GT(recorded, added);
        EXPECT_EQ(repository->kindOf(at(c.committed), recorded), NodeKind::None);
        if (!c.renamedTo.empty()) {
            // Maps the last file to its path under the new name, e.g. "box/sub/f2.txt" with
            // committed "box" gives at("box2/sub/f2.txt"); for a single file the suffix is empty,
            // giving at("new.txt").
            const std::string moved = at(c.renamedTo) + c.files.back().substr(c.committed.size());
            EXPECT_EQ(catAt(moved, recorded), c.files.back() + "\n");
            const auto history = reader->log(folder.string(), 0);
            EXPECT_TRUE(std::any_of(history.begin(), history.end(), [&](const LogRevision& revision) {
                const ChangedPath* change = changeOf(revision, at(c.renamedTo));
                return change && change->copyFromPath == at(c.committed);
            })) << "recorded as a move";
        }
        // A later ordinary change still commits, so nothing from the gap was left pending.
        const std::string after = write("after.txt", std::string("after ") + c.name + "\n");
        EXPECT_EQ(catAt(after, recorder->recordChanged(after, tracks)), std::string("after ") + c.name + "\n");
    }
    EXPECT_TRUE(reader->isInSync(folder.string(), tracks));
}

// A commit whose end the working copy never took note of (a server killed in between), then the
// user's next step: every road that records it finds the working copy behind the repository and
// says so, for a rebuild to mend, instead of leaving the item out of the history; after the
// rebuild a catch-up records what the folder holds.
TEST_F(SvnEngineTest, EveryRoadThatMeetsARevisionTheWorkingCopyDidNotNoteAsksForARebuild)
{
    write("kept.txt", "kept\n");
    recorder->attach(folder.string(), tracks);
    // Started after the attach so only errors from the five cases count; the final check requires
    // none.
    chxtest::ProcessLog log(environment);
    struct Case {
        const char* step;
        std::function<long(const std::string& file)> take;
    };
    const Case cases[] = {
        {"a change",
         [&](const std::string& file) {
             TestEnvironment::writeFile(file, "three\n");
             return recorder->recordChanged(file, tracks);
         }},
        {"a deletion",
         [&](const std::string& file) {
             fs::remove(file);
             return recorder->recordDeleted(file, tracks);
         }},
        {"a rename",
         [&](const std::string& file) {
             fs::rename(file, file + ".renamed");
             return recorder->recordRenamed(file + ".renamed", file, tracks);
         }},
        {"the folder's removal",
         [&](const std::string& file) {
             const std::string kf = fs::path(file).parent_path().string();
             fs::remove_all(kf);
             return recorder->recordDeleted(kf, tracks);
         }},
        {"a catch-up of a deletion",
         [&](const std::string& file) {
             fs::remove(file);
             return recorder->recordAllChanges(folder.string(), tracks);
         }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.step);
        // Each case gets its own folder named after the step, with the file one level down, so the
        // folder-removal case has a folder to remove.
        const std::string file = write(std::string(each.step) + "/kf/one.txt", "one\n");
        recorder->recordCreated(at(each.step), tracks);
        TestEnvironment::writeFile(file, "one\ntwo\n");
        // Snapshots the working copy's records before the commit; putting them back after it makes
        // the working copy forget a revision the repository holds.
        const chxtest::RecordsBeforeCommit notYetNoted(folder.string());
        const long noted = recorder->recordChanged(file, tracks);
        ASSERT_EQ(catAt(file, noted), "one\ntwo\n");
        notYetNoted.putBack();
        client.forgetWorkingCopies();
        // The working copy is now behind the repository, and lacksRevisions must say so before any
        // step is taken.
        EXPECT_TRUE(recorder->lacksRevisions(folder.string()));

        // Each kind of step must throw an error that needsRepair recognises, instead of recording
        // on records behind the repository.
        try {
            each.take(file);
            ADD_FAILURE() << "recorded on records behind the repository";
        } catch (const std::exception& error) {
            EXPECT_TRUE(WorkingCopyRecorder::needsRepair(error)) << error.what();
        }
        recorder->rebuild(folder.string());
        EXPECT_FALSE(recorder->lacksRevisions(folder.string()));
        // After the rebuild, a catch-up records whatever the step did on disk, and the newest
        // revision must match the folder exactly.
        recorder->recordAllChanges(folder.string(), tracks);
        EXPECT_EQ(chxtest::differencesFromNewestRevision(repositoryFolder, folder, environment.root() / "exported"), "");
    }
    EXPECT_TRUE(log.errors().empty()) << ::testing::PrintToString(log.errors());
}

// Removes files once the working copy schedules `trigger` for addition: after they were
// scheduled themselves, before the commit reads them (a burst that deletes what it just made).
class RemoveWhenScheduled {
public:
    // hook_ is declared last, so the trigger and the list are set before the callback is
    // installed.
    RemoveWhenScheduled(SvnClient& client, std::string trigger, std::vector<std::string> removed)
        : trigger_(std::move(trigger)), removed_(std::move(removed)),
          hook_(client, [this](const svn_wc_notify_t& notification) { notice(notification); })
    {
    }

    bool done() const { return done_; }

private:
    // Acts only on the first addition notice for the trigger; done_ keeps later notices, including
    // one for the same path, from removing anything again.
    void notice(const svn_wc_notify_t& notification)
    {
        if (notification.action != svn_wc_notify_add || notification.path != trigger_ || done_)
            return;
        done_ = true;
        for (const std::string& path : removed_)
            fs::remove_all(path);
    }

    std::string trigger_;
    std::vector<std::string> removed_;
    bool done_ = false;
    OnNotification hook_;
};

// Items removed between their scheduling and the commit (a burst of new files, some deleted at
// once) leave that commit, and the rest is committed at once, in one revision, with no ERROR
// line: by the event of the new folder and by a catch-up alike.
TEST_F(SvnEngineTest, ItemsRemovedBeforeTheirAdditionIsCommittedLeaveItAndTheRestIsRecordedAtOnce)
{
    write("kept.txt", "kept\n");
    recorder->attach(folder.string(), tracks);
    chxtest::ProcessLog log(environment);
    struct Case {
        const char* road;
        std::function<long(const std::string& burst)> record;
    };
    const Case cases[] = {
        {"the folder's creation", [&](const std::string& burst) { return recorder->recordCreated(burst, tracks); }},
        {"a catch-up", [&](const std::string&) { return recorder->recordAllChanges(folder.string(), tracks); }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.road);
        // Names the burst after the case's index, "burst 0" or "burst 1", from the pointer
        // difference into the array, so each case uses a fresh folder.
        const std::string burst = at(std::string("burst ") + std::to_string(&each - cases));
        std::vector<std::string> removed;
        for (int i = 1; i <= 9; ++i) {
            write(fs::path(burst).filename().string() + "/b" + std::to_string(i), std::to_string(i) + "\n");
            // Removes every third file, from 1: b1, b4 and b7, leaving b2, b3, b5, b6, b8 and b9.
            if (i % 3 == 1)
                removed.push_back(burst + "/b" + std::to_string(i));
        }
        // A subfolder with a file is removed too, so a removed folder must leave the commit as
        // well.
        write(fs::path(burst).filename().string() + "/a folder/gone", "gone\n");
        removed.push_back(burst + "/a folder");
        const long before = repository->youngest();
        // b9 is scheduled after the removed items, so they are already scheduled when they vanish.
        const RemoveWhenScheduled burstEnds(client, burst + "/b9", removed);

        const long revision = each.record(burst);

        ASSERT_TRUE(burstEnds.done());
        // Exactly one revision, with the removed items out and no error line.
        EXPECT_EQ(revision, before + 1);
        EXPECT_EQ(repository->youngest(), before + 1) << "one revision";
        EXPECT_EQ(svn({"ls", repository->urlOf(burst)}), "b2\nb3\nb5\nb6\nb8\nb9\n");
        EXPECT_TRUE(reader->isInSync(folder.string(), tracks));
    }
    EXPECT_TRUE(log.errors().empty()) << ::testing::PrintToString(log.errors());
}

// A server killed while it rebuilds a working copy (here in the middle of the new checkout)
// leaves the old working copy in place and a listed staging folder: the next start removes that
// folder, and the rebuild done again works. The user's files stay as they were throughout.
TEST_F(SvnEngineTest, ARebuildKilledHalfWayLeavesTheOldWorkingCopyAndIsDoneAgain)
{
    for (int i = 0; i < 20; ++i)
        write("many/f" + std::to_string(i) + ".txt", std::to_string(i) + "\n");
    recorder->attach(folder.string(), tracks);
    // Leaves a pending step in the working copy, which the rebuild below must handle.
    chxtest::leaveStepThatNeverCompletes(folder.string());
    write("many/f3.txt", "changed meanwhile\n");
    fs::remove(at("many/f4.txt"));
    // Like itemsOnDisk but keyed by absolute path, with "(folder)" standing for each folder.
    const auto listing = [&] {
        std::map<std::string, std::string> files;
        for (auto entry = fs::recursive_directory_iterator(folder); entry != fs::recursive_directory_iterator();
             ++entry) {
            if (entry->path().filename() == ".svn")
                entry.disable_recursion_pending();
            else if (entry->is_regular_file())
                files[entry->path().string()] = TestEnvironment::readFile(entry->path());
            else
                files[entry->path().string()] = "(folder)";
        }
        return files;
    };
    const std::map<std::string, std::string> before = listing();

    // The rebuild runs in a child process killed half way, so the parent sees what a dead server
    // leaves behind.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SvnClient killedClient;
        Repository killedRepository(repositoryFolder.string());
        WorkingCopyRecorder killed(killedClient, killedRepository, staging, made);
        // Static because a lambda without captures is needed to convert to the C callback type;
        // the count lives in the child only, and the tenth addition ends the process.
        static int added = 0;
        killedClient.context()->notify_func2 = [](void*, const svn_wc_notify_t* notification, apr_pool_t*) {
            if (notification->action == svn_wc_notify_update_add && ++added == 10)
                ::_exit(9);
        };
        // Any exception is swallowed so the child exits 0, which tells a rebuild that ended on its
        // own from one killed with 9.
        try {
            killed.rebuild(folder.string());
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << "killed in the middle of the checkout";
    // The killed rebuild left exactly one listed staging folder, still on disk.
    const std::vector<StagingRecords::Entry> left = staging.entries();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(fs::exists(left.front().staging));
    // The old working copy is still in place, so clean-up finds nothing it can resolve and throws.
    EXPECT_THROW(recorder->cleanUp(folder.string()), platform::SvnError) << "the old working copy is in place";

    StagingRecords::removeLeftBehind(left); // as the next start does
    EXPECT_EQ(listing(), before);
    client.forgetWorkingCopies();
    recorder->rebuild(folder.string());
    // Neither the killed rebuild, the removal of its leftovers nor the repeat changed the user's
    // files.
    EXPECT_EQ(listing(), before);
    EXPECT_TRUE(staging.entries().empty());
    EXPECT_FALSE(recorder->isLeftLocked(folder.string()));
    // The changes made before the rebuild (an edit and a deletion) are still recorded after it.
    const long revision = recorder->recordAllChanges(folder.string(), tracks);
    EXPECT_EQ(catAt(at("many/f3.txt"), revision), "changed meanwhile\n");
    EXPECT_EQ(repository->kindOf(at("many/f4.txt"), revision), NodeKind::None);
    EXPECT_EQ(listing(), before);
    EXPECT_TRUE(reader->isInSync(folder.string(), tracks));
}

TEST_F(SvnEngineTest, AKindChangeIsADeletionAndAnAdditionAndNoRestoreRevertsOverIt)
{
    chxtest::ProcessLog log(environment);
    write("sub/item", "a file\n");
    write("sub/box/inner.txt", "inner\n");
    recorder->attach(folder.string(), tracks);
    const long before = repository->youngest();

    // A file replaced by a folder, whose item is reported before the folder itself.
    fs::remove(at("sub/item"));
    write("sub/item/inside.txt", "inside\n");
    // The inner file's event comes before the folder's own; it must already record the kind
    // change.
    EXPECT_GT(recorder->recordCreated(at("sub/item/inside.txt"), tracks), before);
    recorder->recordCreated(at("sub/item"), tracks);
    // A folder replaced by a file.
    fs::remove_all(at("sub/box"));
    write("sub/box", "now a file\n");
    // A folder replaced by a file is reported as a change and recorded as two revisions: the
    // deletion, then the addition.
    const long replaced = recorder->recordChanged(at("sub/box"), tracks);
    EXPECT_EQ(svn({"ls", "-R", repository->urlOf(at("sub"))}), "box\nitem/\nitem/inside.txt\n");
    EXPECT_EQ(catAt(at("sub/box"), replaced), "now a file\n");
    EXPECT_EQ(repository->messageOf(replaced), message::added);
    EXPECT_EQ(repository->messageOf(replaced - 1), message::deleted);

    // The catch-up sees a kind change no event reported.
    fs::remove(at("sub/box"));
    write("sub/box/again.txt", "again\n");
    // No event reports this kind change; the catch-up finds it itself.
    recorder->recordAllChanges(folder.string(), tracks);
    EXPECT_EQ(svn({"ls", "-R", repository->urlOf(at("sub"))}), "box/\nbox/again.txt\nitem/\nitem/inside.txt\n");

    // A kind change that lands after the restore recorded the folder is never reverted over.
    fs::remove_all(at("sub/item"));
    write("sub/item", "never recorded\n");
    // sub/item is a file on disk now that was never recorded, so the restore of its parent must
    // refuse rather than revert over it, with one error line.
    EXPECT_FALSE(recorder->restore(at("sub"), before));
    EXPECT_EQ(TestEnvironment::readFile(at("sub/item")), "never recorded\n");
    EXPECT_EQ(log.errors().size(), 1u);
}

TEST_F(SvnEngineTest, AFolderMovedOutChangedAndMovedBackLosesItsDeletedItems)
{
    write("box/kept.txt", "kept\n");
    write("box/dropped.txt", "dropped\n");
    recorder->attach(folder.string(), tracks);

    const fs::path outside = environment.root() / "elsewhere";
    fs::rename(at("box"), outside);
    fs::remove(outside / "dropped.txt");
    TestEnvironment::writeFile(outside / "added.txt", "added\n");
    // The folder comes back under its old name without its deleted file and with a new one, and is
    // reported only as a creation.
    fs::rename(outside, at("box"));
    EXPECT_GT(recorder->recordCreated(at("box"), tracks), 0);

    // The creation compares the folder with its history, so dropped.txt is gone from it and
    // added.txt is in.
    EXPECT_EQ(svn({"ls", repository->urlOf(at("box"))}), "added.txt\nkept.txt\n");
}

// Each item's newest revision carries the message of its own change.
TEST_F(SvnEngineTest, ACatchUpNamesEachItemsOwnChange)
{
    write("kept.txt", "old\n");
    write("gone.txt", "doomed\n");
    recorder->attach(folder.string(), tracks);

    // Created while the repository refused every commit: left scheduled for addition.
    const fs::path hook = repositoryFolder / "hooks/pre-commit";
    TestEnvironment::writeFile(hook, "#!/bin/sh\nexit 1\n");
    fs::permissions(hook, fs::perms::owner_all);
    write("away.txt", "made meanwhile\n");
    // The refused commit leaves away.txt scheduled for addition; the hook is removed afterwards so
    // the catch-up can commit.
    EXPECT_THROW(recorder->recordCreated(at("away.txt"), tracks), std::exception);
    fs::remove(hook);

    write("kept.txt", "new\n");
    fs::remove(at("gone.txt"));
    write("new/inner.txt", "inner\n");
    EXPECT_GT(recorder->recordAllChanges(folder.string(), tracks), 0);

    // Each item's newest revision must carry its own kind of change, even though one catch-up
    // recorded them all.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"away.txt", message::added}, {"new/inner.txt", message::added},
        {"kept.txt", message::modified}, {"gone.txt", message::deleted}};
    for (const auto& [item, message] : expected)
        EXPECT_EQ(newestMessageOf(at(item)), message) << item;
    EXPECT_EQ(catAt(at("kept.txt"), repository->youngest()), "new\n");
    EXPECT_TRUE(reader->isInSync(folder.string(), tracks));
}

// `rm -rf G; mkdir G; echo other > G/f1.txt`: the folder's deletion and creation arrive, and
// the file it held before is changed, not added again.
TEST_F(SvnEngineTest, AFolderDeletedAndMadeAgainRecordsWhatHappenedToEachItem)
{
    write("G/f1.txt", "one\n");
    write("G/f2.txt", "two\n");
    recorder->attach(folder.string(), tracks);

    fs::remove_all(at("G"));
    write("G/f1.txt", "other\n");
    write("G/f3.txt", "three\n");
    // The events arrive in this order: the folder's deletion, its creation, then the file already
    // back inside it.
    recorder->recordDeleted(at("G"), tracks);
    recorder->recordCreated(at("G"), tracks);
    recorder->recordCreated(at("G/f1.txt"), tracks);

    const auto messages = [&](const std::string& item) {
        std::vector<std::string> all;
        for (const LogRevision& revision : reader->log(at(item), 0))
            all.push_back(revision.message);
        return all;
    };
    // Newest first: f1.txt was changed, not deleted and added again, and its first revision is the
    // original addition.
    EXPECT_EQ(messages("G/f1.txt"), (std::vector<std::string>{message::modified, message::added}));
    EXPECT_EQ(messages("G/f3.txt"), (std::vector<std::string>{message::added}));
    EXPECT_EQ(newestMessageOf(at("G/f2.txt")), message::deleted);
    EXPECT_EQ(catAt(at("G/f1.txt"), repository->youngest()), "other\n");
    EXPECT_EQ(svn({"ls", repository->urlOf(at("G"))}), "f1.txt\nf3.txt\n");
}

// Deleted while nothing ran (and one deletion an earlier failure left scheduled): one revision.
TEST_F(SvnEngineTest, ACatchUpRecordsAllItsDeletionsInOneRevision)
{
    for (const char* item : {"a.txt", "b.txt", "refused.txt", "kept.txt", "sub/x.txt", "sub/deep/y.txt",
                             "box/inner.txt", "box/stays.txt"})
        write(item, "x\n");
    recorder->attach(folder.string(), tracks);
    const fs::path hook = repositoryFolder / "hooks/pre-commit";
    TestEnvironment::writeFile(hook, "#!/bin/sh\nexit 1\n");
    fs::permissions(hook, fs::perms::owner_all);
    fs::remove(at("refused.txt"));
    // The refused deletion stays scheduled; the catch-up below must carry it along.
    EXPECT_THROW(recorder->recordDeleted(at("refused.txt"), tracks), std::exception);
    fs::remove(hook);
    // Recorded since the folder's own last update: the folder is out of date when it goes.
    write("sub/deep/y.txt", "changed\n");
    recorder->recordChanged(at("sub/deep/y.txt"), tracks);
    const long before = repository->youngest();

    for (const char* item : {"a.txt", "b.txt", "box/inner.txt"})
        fs::remove(at(item));
    fs::remove_all(at("sub"));
    // Every deletion, the scheduled one included, lands in exactly one new revision.
    EXPECT_EQ(recorder->recordAllChanges(folder.string(), tracks), before + 1);

    EXPECT_EQ(repository->youngest(), before + 1);
    const LogRevision newest = reader->log(folder.string(), 0).front();
    EXPECT_EQ(newest.message, message::deleted);
    std::vector<std::string> deleted;
    for (const ChangedPath& change : newest.changes) {
        EXPECT_EQ(change.action, ActionDeleted) << change.path;
        deleted.push_back(change.path);
    }
    std::sort(deleted.begin(), deleted.end());
    // The deleted folder sub shows as one change, not item by item, while box stays, so its
    // removed file is listed on its own.
    EXPECT_EQ(deleted, (std::vector<std::string>{at("a.txt"), at("b.txt"), at("box/inner.txt"), at("refused.txt"),
                                                 at("sub")}));
    EXPECT_TRUE(reader->isInSync(folder.string(), tracks));
}

// `rm -rf G; mkdir G` with new files: whichever of the folder's deletion and creation comes
// first compares it, in one revision per kind of change; the other finds nothing left.
TEST_F(SvnEngineTest, AFolderMadeAgainIsComparedByWhicheverOfItsEventsComesFirst)
{
    // Attaches an empty folder; each case makes and records G itself.
    recorder->attach(folder.string(), tracks);
    const std::vector<std::pair<const char*, bool>> cases{{"its deletion first", true}, {"its creation first", false}};
    for (const auto& [name, deletionFirst] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(at("G"));
        for (const char* item : {"G/kept.txt", "G/a.txt", "G/b.txt", "G/sub/c.txt"})
            write(item, "old\n");
        recorder->recordCreated(at("G"), tracks);
        const long before = repository->youngest();

        fs::remove_all(at("G"));
        write("G/kept.txt", "rebuilt\n");
        write("G/new1.txt", "new\n");
        write("G/new2.txt", "new\n");
        const auto deletion = [&] { return recorder->recordDeleted(at("G"), tracks); };
        const auto creation = [&] { return recorder->recordCreated(at("G"), tracks); };
        // Whichever event comes first compares the whole folder and makes three revisions, one
        // each for deletions, additions and changes; the other event then finds nothing and
        // returns 0.
        EXPECT_EQ(deletionFirst ? deletion() : creation(), before + 3);
        EXPECT_EQ(deletionFirst ? creation() : deletion(), 0);

        std::vector<std::string> messages;
        // The three newest revisions of G, newest first: the change, then the additions, then the
        // deletions.
        for (const LogRevision& revision : reader->log(at("G"), 3))
            messages.push_back(revision.message);
        EXPECT_EQ(messages, (std::vector<std::string>{message::modified, message::added, message::deleted}));
        EXPECT_EQ(svn({"ls", repository->urlOf(at("G"))}), "kept.txt\nnew1.txt\nnew2.txt\n");
        EXPECT_TRUE(reader->isInSync(folder.string(), tracks));
    }
}

// A program that rebuilds a folder renames a new one over it: the recorded folder then holds
// what the new one holds, whether or not the new one was recorded before.
TEST_F(SvnEngineTest, AFolderRenamedOverARecordedFolderReplacesIt)
{
    recorder->attach(folder.string(), tracks);
    for (const bool sourceRecorded : {true, false}) {
        SCOPED_TRACE(sourceRecorded ? "recorded source" : "new source");
        const std::string box = sourceRecorded ? "box1" : "box2";
        write(box + "/kept.txt", "old\n");
        write(box + "/dropped.txt", "dropped\n");
        // In the recorded-source case the new folder exists in the history before it is renamed
        // over the old one.
        if (sourceRecorded)
            write(box + ".new/kept.txt", "older\n");
        recorder->recordAllChanges(folder.string(), tracks);
        write(box + ".new/kept.txt", "new\n");
        write(box + ".new/added.txt", "added\n");

        fs::remove_all(at(box));
        fs::rename(at(box + ".new"), at(box));
        // The deletion's report already finds the folder back and compares it.
        const long deletion = recorder->recordDeleted(at(box), tracks);
        // Either event may already have done the work, so the larger of the two results is the
        // revision to check.
        const long revision = std::max(deletion, recorder->recordRenamed(at(box), at(box + ".new"), tracks));
        EXPECT_GT(revision, 0);
        EXPECT_EQ(svn({"ls", repository->urlOf(at(box))}), "added.txt\nkept.txt\n");
        EXPECT_EQ(catAt(at(box + "/kept.txt"), repository->youngest()), "new\n");
        // The name the new folder had before the rename is gone from the repository.
        EXPECT_EQ(repository->kindOf(at(box + ".new"), repository->youngest()), NodeKind::None);
    }
}

TEST_F(SvnEngineTest, AFolderRestoreBringsBackEveryKindOfChange)
{
    write("sub/edited.txt", "old\n");
    write("sub/gone.txt", "gone\n");
    write("sub/gonebox/inner.txt", "inner\n");
    write("sub/became-folder", "a file\n");
    write("sub/became-file/x.txt", "x\n");
    recorder->attach(folder.string(), tracks);
    const long before = repository->youngest();
    write("sub/edited.txt", "new\n");
    fs::remove(at("sub/gone.txt"));
    fs::remove_all(at("sub/gonebox"));
    fs::remove(at("sub/became-folder"));
    write("sub/became-folder/y.txt", "y\n");
    fs::remove_all(at("sub/became-file"));
    write("sub/became-file", "now a file\n");
    write("sub/later/deep.txt", "later\n");
    // Every kind of change is recorded before the restore: an edit, deleted file and folder, both
    // kind changes and a new subfolder.
    recorder->recordAllChanges(folder.string(), tracks);

    EXPECT_TRUE(recorder->restore(at("sub"), before));
    const long restored = repository->youngest();
    EXPECT_EQ(repository->messageOf(restored), message::restored);
    // The restored folder's listing matches the listing at the old revision exactly.
    EXPECT_EQ(svn({"ls", "-R", repository->urlOf(at("sub")) + "@" + std::to_string(restored)}),
              svn({"ls", "-R", repository->urlOf(at("sub")) + "@" + std::to_string(before)}));
    for (const char* item : {"sub/edited.txt", "sub/gone.txt", "sub/gonebox/inner.txt", "sub/became-folder",
                             "sub/became-file/x.txt"})
        EXPECT_EQ(TestEnvironment::readFile(at(item)), catAt(at(item), before)) << item;
    // The subfolder added since is removed on disk.
    EXPECT_FALSE(fs::exists(at("sub/later")));
    EXPECT_TRUE(reader->isInSync(folder.string(), tracks));
}

// A write that lands after the restore's check must neither be replaced nor be taken back: the
// restore stops with an ERROR line naming the item, records what it replaced before (never the
// write), and the write ends up recorded as a change of its own.
TEST_F(SvnEngineTest, AWriteThatLandsWhileAFolderIsRestoredIsNeverReplaced)
{
    using Result = RestoreOutcome::Result;
    // The restore goes through the items in name order: edited.txt, gone.txt, later.txt.
    struct Case {
        const char* situation;
        const char* item;
        Result result;
    };
    const std::vector<Case> cases{
        {"a file the restore would delete", "later.txt", Result::RestoredInPart},
        {"a file the restore would change back", "edited.txt", Result::Refused},
        {"a new file where the restore would bring one back", "gone.txt", Result::RestoredInPart},
    };
    // One folder per case, each with an edited file and a file to be deleted, so the cases do not
    // touch each other.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string box = "case" + std::to_string(i);
        write(box + "/edited.txt", "old\n");
        write(box + "/gone.txt", "gone\n");
    }
    recorder->attach(folder.string(), tracks);
    const long before = repository->youngest();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string box = "case" + std::to_string(i);
        write(box + "/edited.txt", "new\n");
        write(box + "/later.txt", "later\n");
        fs::remove(at(box + "/gone.txt"));
    }
    recorder->recordAllChanges(folder.string(), tracks);

    chxtest::ProcessLog log(environment);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].situation);
        const std::size_t earlierErrors = log.errors().size();
        const std::string item = at("case" + std::to_string(i) + "/" + cases[i].item);
        const long newestBefore = repository->youngest();
        // Writes the case's item just after the restore checked it, so the write lands between the
        // check and the replacement.
        recorder->setRestoreCheckedHook([&](const std::string&) { TestEnvironment::writeFile(item, "written meanwhile\n"); });
        const RestoreOutcome outcome = recorder->restore(at("case" + std::to_string(i)), before);
        recorder->setRestoreCheckedHook({});
        EXPECT_EQ(outcome.result, cases[i].result);
        EXPECT_EQ(outcome.reason, item + " was left as it is: it was changed while the restore ran");
        // A new revision appears only when the restore went through in part; a refused restore
        // commits nothing.
        EXPECT_EQ(repository->youngest() > newestBefore, cases[i].result == Result::RestoredInPart);

        EXPECT_EQ(TestEnvironment::readFile(item), "written meanwhile\n");
        // The number of revisions the restore made, 0 or more, so its log can be checked for the
        // written item.
        const long made = repository->youngest() - newestBefore;
        for (const LogRevision& revision : made > 0 ? reader->log(folder.string(), static_cast<int>(made)) : std::vector<LogRevision>{}) {
            EXPECT_EQ(revision.message, message::restored);
            const std::vector<std::string> paths = changedPaths(revision);
            EXPECT_EQ(std::find(paths.begin(), paths.end(), item), paths.end()) << "the write went into r"
                                                                                 << revision.revision;
        }
        const std::vector<std::wstring> errors = log.errors();
        ASSERT_EQ(errors.size(), earlierErrors + 1);
        // The error line names the item as left alone, and must not say it is missing from the
        // history.
        EXPECT_NE(errors.back().find(StringUtil::convertFromUTF8(item) + L" was left as it is"), std::wstring::npos)
            << StringUtil::convertToUTF8(errors.back());
        EXPECT_EQ(errors.back().find(L"not in the history"), std::wstring::npos);
        // Nothing is left half done: the next catch-up records the write.
        const long recorded = recorder->recordAllChanges(folder.string(), tracks);
        // Falls back to the newest revision if the catch-up returns 0, so the check reads
        // whichever revision holds the write.
        EXPECT_EQ(catAt(item, std::max(recorded, repository->youngest())), "written meanwhile\n");
        EXPECT_TRUE(reader->isInSync(folder.string(), tracks));
    }
}

// A file, a deleted file and a folder each come back as one revision that says "restored" and
// holds exactly the items the restore replaced: an edit the user makes meanwhile to a file the
// restore never touches stays out of it and is recorded as a change of its own.
TEST_F(SvnEngineTest, EveryRestoreIsOneRestoredRevisionOfExactlyTheItemsItReplaced)
{
    write("a.txt", "old\n");
    write("gone.txt", "was here\n");
    write("box/b.txt", "old\n");
    write("box/other.txt", "untouched\n");
    const long first = recorder->attach(folder.string(), tracks);
    write("a.txt", "new\n");
    recorder->recordChanged(at("a.txt"), tracks);
    fs::remove(at("gone.txt"));
    recorder->recordDeleted(at("gone.txt"), tracks);
    write("box/b.txt", "new\n");
    recorder->recordChanged(at("box/b.txt"), tracks);

    struct Case {
        const char* situation;
        const char* item;
        std::vector<std::string> replaced;
    };
    const std::vector<Case> cases{
        {"a file", "a.txt", {at("a.txt")}},
        {"a deleted file", "gone.txt", {at("gone.txt")}},
        {"a folder, while the user edits a file in it that the restore does not touch", "box", {at("box/b.txt")}},
    };
    // Edits box/other.txt at every restore's check, including the file and deleted-file cases,
    // where it lies outside the restored item.
    recorder->setRestoreCheckedHook([&](const std::string&) { write("box/other.txt", "edited meanwhile\n"); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        const long before = repository->youngest();
        EXPECT_TRUE(recorder->restore(at(c.item), first));
        const long restored = repository->youngest();
        // Each restore makes exactly one revision.
        ASSERT_EQ(restored, before + 1);
        const LogRevision revision = reader->log(folder.string(), 1).front();
        EXPECT_EQ(revision.message, message::restored);
        // The revision lists exactly the replaced items, so the meanwhile edit to other.txt is not
        // among them.
        EXPECT_EQ(changedPaths(revision), c.replaced);
        for (const std::string& item : c.replaced)
            EXPECT_EQ(TestEnvironment::readFile(item), catAt(item, restored));
    }
    recorder->setRestoreCheckedHook({});

    // other.txt still holds its old content in the repository: the edit stayed out of every
    // restore.
    EXPECT_EQ(catAt(at("box/other.txt"), repository->youngest()), "untouched\n");
    const long edit = recorder->recordChanged(at("box/other.txt"), tracks);
    EXPECT_EQ(repository->messageOf(edit), message::modified);
    EXPECT_EQ(catAt(at("box/other.txt"), edit), "edited meanwhile\n");
    EXPECT_TRUE(reader->isInSync(folder.string(), tracks));
}

// An item that is a folder now and was a file then, or the other way round, is not restored
// across the change: the ERROR line and the answer say why and what to do instead.
TEST_F(SvnEngineTest, AnItemWhoseKindChangedIsRefusedWithAReason)
{
    write("became-folder", "a file\n");
    write("became-file/x.txt", "x\n");
    write("deleted-then-folder", "a file\n");
    const long first = recorder->attach(folder.string(), tracks);
    fs::remove(at("became-folder"));
    write("became-folder/y.txt", "y\n");
    fs::remove_all(at("became-file"));
    write("became-file", "now a file\n");
    fs::remove(at("deleted-then-folder"));
    // These kind changes are recorded before deleted-then-folder becomes a folder that is never
    // recorded.
    recorder->recordAllChanges(folder.string(), tracks);
    // A folder that is not recorded stands where a deleted file was.
    write("deleted-then-folder/z.txt", "z\n");

    struct Case {
        const char* item;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"became-folder", "it is a folder now; restore its parent folder"},
        {"became-file", "it is a file now; restore its parent folder"},
        {"deleted-then-folder", "it is a folder now; restore its parent folder"},
    };
    chxtest::ProcessLog log(environment);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const std::size_t earlierErrors = log.errors().size();
        const long before = repository->youngest();
        const RestoreOutcome outcome = recorder->restore(at(c.item), first);
        EXPECT_EQ(outcome.result, RestoreOutcome::Result::Refused);
        EXPECT_EQ(outcome.reason, c.reason);
        // A refused restore commits nothing, and exactly one error line carrying the reason is
        // logged.
        EXPECT_EQ(repository->youngest(), before);
        const std::vector<std::wstring> errors = log.errors();
        ASSERT_EQ(errors.size(), earlierErrors + 1);
        EXPECT_NE(errors.back().find(StringUtil::convertFromUTF8(c.reason)), std::wstring::npos);
    }
    // Nothing on disk changed: each item still holds what the user put there.
    EXPECT_EQ(TestEnvironment::readFile(at("became-folder/y.txt")), "y\n");
    EXPECT_EQ(TestEnvironment::readFile(at("became-file")), "now a file\n");
    EXPECT_EQ(TestEnvironment::readFile(at("deleted-then-folder/z.txt")), "z\n");
}
