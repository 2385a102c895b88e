/*
 * Exercises SvnAdapterImpl against a real Subversion repository and working copy that SvnFixture
 * builds inside a throwaway TestEnvironment, and checks both the result code and the status of
 * each answer. Every test gets its adapter from makeAdapter, which also expects init to succeed.
 * It then asks about one path through query, which wraps the path in a TrackedObjectRecord, or
 * about many paths at once through getFileObjectStates. The fixture's Logger writes to a file
 * under the environment's data home. Tests count lines in that file to learn how many library
 * status calls a query made and which errors it logged. SvnQueryRetry lets a test replace the wait
 * between busy attempts with its own callback.
 */
#include "watchpost/SvnAdapterImpl.h"

#include "zbcommon/FileLocation.h"
#include "zbcommon/Logger.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/TrackedObjectRecord.h"

#include "platform/base/SettingsFile.h"

#include "../zbcommon/LogFileReader.h"
#include "SvnFixture.h"
#include "TestEnvironment.h"
#include "WorkingCopyDatabaseLock.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using chxtest::SvnFixture;
using chxtest::TestEnvironment;

namespace {

// Holds the code returned by getFileObjectState together with the status that call left in the
// record, so one case can check both.
struct Answer {
    int result;
    int status;
};

class SvnAdapterImplTest : public ::testing::Test {
protected:
    // svn is built from env.root(), which works only because env is declared before svn and
    // members are initialised in declaration order. The body sets log level 5, which the tests
    // that count DEBUG lines rely on.
    SvnAdapterImplTest() : svn(env.root() / "svn")
    {
        TestEnvironment::writeFile(platform::settingsFilePath(), "loglevel=5\n");
    }

    // An empty SvnQueryRetry keeps the adapter's own retry behaviour. A failed init is only an
    // EXPECT failure, so the adapter is still returned and the test goes on.
    std::unique_ptr<SvnAdapterImpl> makeAdapter(SvnQueryRetry retry = {})
    {
        // The adapter keeps a pointer to the fixture's logger. Each adapter lives inside one test
        // body, so the logger outlives it.
        auto adapter = std::make_unique<SvnAdapterImpl>(FileLocation(svn.repository().wstring()), std::move(retry),
                                                        &logger);
        EXPECT_TRUE(adapter->init());
        return adapter;
    }

    static Answer query(SvnAdapter& adapter, const std::wstring& path)
    {
        TrackedObjectRecord record(path);
        // The status is read back from the record after the call, because getFileObjectState
        // reports it there and not in its return value.
        const int result = adapter.getFileObjectState(record);
        return {result, record.getRevisionInfo().getStatus()};
    }

    // Lets tests pass filesystem paths straight from the fixture without converting them by hand.
    static Answer query(SvnAdapter& adapter, const fs::path& path) { return query(adapter, path.wstring()); }

    std::vector<std::wstring> logLines() const
    {
        // Timestamps are stripped so that lines can be matched on their text alone.
        return chxtest::withoutTimestamps(chxtest::readLogFile(logPath()));
    }

    // Rereads the whole log on every call and counts lines that contain the text anywhere. When
    // earlier lines may already match, tests subtract two counts: 3 before and 4 after means one
    // new call.
    long countLogLines(const std::wstring& text) const
    {
        const auto lines = logLines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::wstring& line) { return line.find(text) != std::wstring::npos; });
    }

    fs::path logPath() const { return env.dataHome() / "CHX-SvnTest.log"; }

    // Declared first because svn and logger are both built from its paths.
    TestEnvironment env;
    SvnFixture svn;
    // Built after env, so logPath() already points into this test's data home.
    Logger logger{logPath().wstring()};
};

// Changes directory for the life of the object, so relative paths can be asked.
class CurrentDirectory {
public:
    // The current directory belongs to the whole process, so the saved one is restored when the
    // object goes out of scope.
    explicit CurrentDirectory(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~CurrentDirectory() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

} // namespace

// Asked path by path, and all at once (a query per folder of the paths), the answers are the same.
TEST_F(SvnAdapterImplTest, WorkingCopyStateOfEachKindOfPath)
{
    svn.addCommittedFile("committed.txt");
    svn.addCommittedFile("d/a.txt");
    svn.addCommittedFile("removed.txt");
    svn.addCommittedFile("gone.txt");
    svn.addCommittedFile("edited.txt");
    svn.addCommittedFolder("props");
    svn.addCommittedFile("olddir/a.txt");
    svn.addCommittedFile("olddir/b.txt");
    // The ignore pattern on the root is committed. The root therefore carries no local change and
    // is expected to report STATUS_NORMAL.
    svn.setIgnore("", "*.tmp");
    svn.commit("ignore");
    svn.writeFile("edited.txt", "changed\n");
    // Only a property changes here, and the case table expects this folder to stay STATUS_NORMAL.
    svn.setIgnore("props", "*.bak"); // a change of properties alone
    svn.writeFile("d/zz.txt"); // the folder's last child, unknown to Subversion
    svn.writeFile("added.txt");
    svn.add("added.txt");
    svn.writeFile("unversioned.txt");
    svn.remove("removed.txt");
    // Deleting behind Subversion's back gives STATUS_MISSING, while removed.txt, scheduled through
    // svn remove, gives STATUS_DELETED.
    fs::remove(svn.path("gone.txt"));
    // With the whole folder gone, its versioned children read as missing and an unknown name
    // beneath it reads as none.
    fs::remove_all(svn.path("olddir"));
    svn.writeFile("x.tmp");
    // newdir is never added, so its children are expected to fail with LIBRARY_ERROR rather than
    // answer STATUS_NONE.
    svn.writeFile("newdir/n.txt");
    svn.writeFile("newdir/m.txt");
    // Two paths share one folder outside the working copy, so the batch run also meets a folder
    // whose every path fails.
    TestEnvironment::writeFile(env.root() / "outside.txt", "x");
    TestEnvironment::writeFile(env.root() / "outside2.txt", "x");

    const std::wstring wc = svn.workingCopy().wstring();
    const struct {
        const char* situation;
        std::wstring path;
        int result;
        int status;
    } cases[] = {
        {"committed file", wc + L"/committed.txt", SvnAdapter::SUCCESS, SvnAdapter::STATUS_NORMAL},
        {"added file", wc + L"/added.txt", SvnAdapter::SUCCESS, SvnAdapter::STATUS_ADDED},
        {"unversioned file", wc + L"/unversioned.txt", SvnAdapter::SUCCESS, SvnAdapter::STATUS_NONE},
        {"deleted file", wc + L"/removed.txt", SvnAdapter::SUCCESS, SvnAdapter::STATUS_DELETED},
        {"missing file", wc + L"/gone.txt", SvnAdapter::SUCCESS, SvnAdapter::STATUS_MISSING},
        {"modified file", wc + L"/edited.txt", SvnAdapter::SUCCESS, SvnAdapter::STATUS_MODIFIED},
        {"folder with changed properties only", wc + L"/props", SvnAdapter::SUCCESS, SvnAdapter::STATUS_NORMAL},
        {"ignored file", wc + L"/x.tmp", SvnAdapter::SUCCESS, SvnAdapter::STATUS_NONE},
        {"path that does not exist", wc + L"/nothing.txt", SvnAdapter::SUCCESS, SvnAdapter::STATUS_NONE},
        {"working-copy root", wc, SvnAdapter::SUCCESS, SvnAdapter::STATUS_NORMAL},
        {"versioned folder, unversioned last child", wc + L"/d", SvnAdapter::SUCCESS, SvnAdapter::STATUS_NORMAL},
        {"child of a versioned folder", wc + L"/d/a.txt", SvnAdapter::SUCCESS, SvnAdapter::STATUS_NORMAL},
        {"unversioned child of a versioned folder", wc + L"/d/zz.txt", SvnAdapter::SUCCESS, SvnAdapter::STATUS_NONE},
        {"unknown child of a versioned folder", wc + L"/d/nothing.txt", SvnAdapter::SUCCESS, SvnAdapter::STATUS_NONE},
        {"child of a folder missing from disk", wc + L"/olddir/a.txt", SvnAdapter::SUCCESS, SvnAdapter::STATUS_MISSING},
        {"other child of a folder missing from disk", wc + L"/olddir/b.txt", SvnAdapter::SUCCESS,
         SvnAdapter::STATUS_MISSING},
        {"unknown child of a folder missing from disk", wc + L"/olddir/c.txt", SvnAdapter::SUCCESS,
         SvnAdapter::STATUS_NONE},
        {"child of an unversioned folder", wc + L"/newdir/n.txt", SvnAdapter::LIBRARY_ERROR, SvnAdapter::STATUS_NONE},
        {"other child of an unversioned folder", wc + L"/newdir/m.txt", SvnAdapter::LIBRARY_ERROR,
         SvnAdapter::STATUS_NONE},
        {"path outside any working copy", env.root().wstring() + L"/outside.txt", SvnAdapter::LIBRARY_ERROR,
         SvnAdapter::STATUS_NONE},
        {"other path outside any working copy", env.root().wstring() + L"/outside2.txt", SvnAdapter::LIBRARY_ERROR,
         SvnAdapter::STATUS_NONE},
        {"trailing slash", wc + L"/d/", SvnAdapter::SUCCESS, SvnAdapter::STATUS_NORMAL},
        {"doubled slashes", wc + L"//d///a.txt", SvnAdapter::SUCCESS, SvnAdapter::STATUS_NORMAL},
        {"dot and parent segments", wc + L"/./d/../committed.txt", SvnAdapter::SUCCESS, SvnAdapter::STATUS_NORMAL},
        {"empty path", L"", SvnAdapter::EMPTY_PATH, SvnAdapter::STATUS_NONE},
    };
    // First pass: every case is asked on its own, one record at a time.
    const auto adapter = makeAdapter();
    for (const auto& c : cases) {
        const Answer answer = query(*adapter, c.path);
        EXPECT_EQ(answer.result, c.result) << "path by path: " << c.situation;
        EXPECT_EQ(answer.status, c.status) << "path by path: " << c.situation;
    }
    // The views point into cases, which outlives both batch calls.
    std::vector<std::wstring_view> paths;
    for (const auto& c : cases)
        paths.emplace_back(c.path);
    // The batch runs twice, with a folder-query minimum of 1 and with the default. Under either
    // setting it must give the same answers as the single queries.
    for (const std::size_t minimum : {std::size_t{1}, SvnAdapterImpl::DEFAULT_FOLDER_QUERY_MINIMUM}) {
        adapter->setFolderQueryMinimum(minimum);
        // Answers are compared by index, so they must come back one per path and in the order of
        // paths.
        const auto answers = adapter->getFileObjectStates(paths);
        ASSERT_EQ(answers.size(), paths.size());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(answers[i].result, cases[i].result) << "by folder, at least " << minimum << ": " << cases[i].situation;
            EXPECT_EQ(answers[i].status, cases[i].status) << "by folder, at least " << minimum << ": " << cases[i].situation;
        }
    }
}

// The point of asking by folder: one query answers all of a folder's paths.
TEST_F(SvnAdapterImplTest, PathsOfOneFolderAreAnsweredByOneQuery)
{
    std::vector<std::wstring> paths;
    // Twenty files in a single folder, so a per-folder query can answer all of them at once.
    for (int i = 0; i < 20; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        svn.addCommittedFile("d/" + name);
        paths.push_back(svn.path("d/" + name).wstring());
    }
    svn.commit("files");
    const auto adapter = makeAdapter();
    // The count is taken after makeAdapter, so only calls made by the batch below are counted.
    const long before = countLogLines(L"Calling svn_client_status2");
    const auto answers = adapter->getFileObjectStates(std::vector<std::wstring_view>(paths.begin(), paths.end()));
    ASSERT_EQ(answers.size(), paths.size());
    for (const auto& answer : answers) {
        EXPECT_EQ(answer.result, SvnAdapter::SUCCESS);
        EXPECT_EQ(answer.status, SvnAdapter::STATUS_NORMAL);
    }
    // Twenty paths, one library status call.
    EXPECT_EQ(countLogLines(L"Calling svn_client_status2") - before, 1);
}

// The library aborts the process on a relative path that is not canonical unless the adapter
// makes it canonical first.
TEST_F(SvnAdapterImplTest, RelativePathsThatAreNotCanonicalAreAnswered)
{
    svn.addCommittedFile("d/a.txt");
    const auto adapter = makeAdapter();
    // The fixture's working copy lies at svn/wc below the environment root, and the relative paths
    // below are written from there.
    const CurrentDirectory inRoot(env.root());
    // Each path breaks canonical form in a different way: a trailing slash, a doubled slash, or a
    // dot segment.
    for (const std::wstring path : {L"svn/wc/d/", L"svn/wc//d/a.txt", L"svn//wc/./d"}) {
        const Answer answer = query(*adapter, path);
        EXPECT_EQ(answer.result, SvnAdapter::SUCCESS) << path;
        EXPECT_EQ(answer.status, SvnAdapter::STATUS_NORMAL) << path;
    }
}

TEST_F(SvnAdapterImplTest, EmptyPathIsRefusedWithoutAQuery)
{
    const auto adapter = makeAdapter();
    // A default record has an empty path.
    TrackedObjectRecord record;
    EXPECT_EQ(adapter->getFileObjectState(record), SvnAdapter::EMPTY_PATH);
    EXPECT_EQ(record.getRevisionInfo().getStatus(), SvnAdapter::STATUS_NONE);
    EXPECT_EQ(countLogLines(L"ERROR SvnAdapterImpl::getFileObjectState Could not obtain status - file path of object is empty"), 1);
    // The refusal happens before any library call is made.
    EXPECT_EQ(countLogLines(L"Calling svn_client_status2"), 0);
}

TEST_F(SvnAdapterImplTest, FailedQueryIsLoggedAndRemembered)
{
    const auto adapter = makeAdapter();
    const fs::path outside = env.root() / "outside.txt";
    // The environment root holds no working copy, so this path fails inside the library.
    EXPECT_EQ(query(*adapter, outside).result, SvnAdapter::LIBRARY_ERROR);
    EXPECT_TRUE(adapter->hasErrorState());
    EXPECT_EQ(adapter->getErrorText(), L"svn status operation failed");
    // The library's own message is kept apart from the adapter's fixed error text.
    EXPECT_NE(adapter->getSvnMessage().find(L"is not a working copy"), std::wstring::npos) << adapter->getSvnMessage();
    EXPECT_EQ(countLogLines(L"ERROR SvnAdapterImpl::getFileObjectState svn status operation failed"), 1);
    // One error line names the path that failed.
    EXPECT_EQ(countLogLines(L"ERROR SvnAdapterImpl::getFileObjectState Status of " + outside.wstring()), 1);

    svn.addCommittedFile("a.txt");
    // A later successful query clears both the error state and the stored library message.
    EXPECT_EQ(query(*adapter, svn.path("a.txt")).result, SvnAdapter::SUCCESS);
    EXPECT_FALSE(adapter->hasErrorState());
    EXPECT_TRUE(adapter->getSvnMessage().empty());
}

TEST_F(SvnAdapterImplTest, QueryBeforeInitFailsInsteadOfCrashing)
{
    svn.addCommittedFile("a.txt");
    // init is never called here.
    SvnAdapterImpl adapter(FileLocation(svn.repository().wstring()), {}, &logger);
    EXPECT_EQ(query(adapter, svn.path("a.txt")).result, SvnAdapter::LIBRARY_ERROR);
}

TEST_F(SvnAdapterImplTest, RepositoryUrlIsKeptAsAFileUrl)
{
    const SvnAdapterImpl adapter(FileLocation(L"/srv/repo"), {}, &logger);
    EXPECT_EQ(adapter.getRepositoryUrl().toString(), L"file:///srv/repo");
}

// Status queries do not need the per-user configuration: a home folder where it cannot be
// made costs one log line and nothing else.
TEST_F(SvnAdapterImplTest, UnusableHomeStillAnswersAndSaysSoOnce)
{
    svn.addCommittedFile("a.txt");
    const fs::path notAFolder = env.root() / "home-is-a-file";
    TestEnvironment::writeFile(notAFolder, "");
    // HOME names a regular file, so no per-user configuration folder can be made beneath it.
    env.setVariable("HOME", notAFolder.string());

    const auto adapter = makeAdapter();
    EXPECT_EQ(query(*adapter, svn.path("a.txt")).status, SvnAdapter::STATUS_NORMAL);
    EXPECT_EQ(query(*adapter, svn.path("a.txt")).status, SvnAdapter::STATUS_NORMAL);
    // Two queries produce one log line about the configuration, and the context itself still
    // initialises.
    EXPECT_EQ(countLogLines(L"user configuration"), 1);
    EXPECT_EQ(countLogLines(L"Initialisation of svn client context failed"), 0);
}

// The core server may be writing the working copy at the moment Watchpost asks.
TEST_F(SvnAdapterImplTest, BusyWorkingCopyIsAskedAgain)
{
    svn.addCommittedFile("a.txt");
    // Holds the working copy's database lock, so the first status attempt finds it busy.
    chxtest::WorkingCopyDatabaseLock lock(svn.workingCopy());
    int pauses = 0;
    SvnQueryRetry retry;
    // A short busy timeout makes the first attempt give up quickly.
    retry.busyTimeout = std::chrono::milliseconds(200);
    retry.waitBeforeRetry = [&] {
        ++pauses;
        // Releasing the lock inside the wait means the second attempt finds the working copy free.
        lock.release();
    };
    const auto adapter = makeAdapter(std::move(retry));
    const Answer answer = query(*adapter, svn.path("a.txt"));
    EXPECT_EQ(answer.result, SvnAdapter::SUCCESS);
    EXPECT_EQ(answer.status, SvnAdapter::STATUS_NORMAL);
    EXPECT_EQ(pauses, 1);
    // A busy attempt followed by a successful retry logs no ERROR line.
    EXPECT_EQ(countLogLines(L"ERROR"), 0);
}

TEST_F(SvnAdapterImplTest, WorkingCopyBusyThroughEveryAttemptFailsWithAnErrorLine)
{
    svn.addCommittedFile("a.txt");
    chxtest::WorkingCopyDatabaseLock lock(svn.workingCopy());
    int pauses = 0;
    SvnQueryRetry retry;
    // Two attempts allow one pause between them. The DEBUG line reads "attempt 1 of 2", and then
    // one ERROR follows.
    retry.attempts = 2;
    retry.busyTimeout = std::chrono::milliseconds(200);
    retry.waitBeforeRetry = [&] { ++pauses; };
    const auto adapter = makeAdapter(std::move(retry));
    EXPECT_EQ(query(*adapter, svn.path("a.txt")).result, SvnAdapter::LIBRARY_ERROR);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(countLogLines(L"ERROR SvnAdapterImpl::getFileObjectState svn status operation failed"), 1);
    EXPECT_EQ(countLogLines(L"DEBUG SvnAdapterImpl::getFileObjectState Working copy busy, attempt 1 of 2"), 1);
    EXPECT_EQ(countLogLines(L"ERROR SvnAdapterImpl::getFileObjectState Status of " + svn.path("a.txt").wstring()), 1);
}

// Each watched job has its own adapter, queried on that job's dispatcher thread.
TEST_F(SvnAdapterImplTest, AdaptersOfTwoJobsAnswerAtTheSameTime)
{
    svn.addCommittedFile("a.txt");
    // A second checkout gives each thread its own working copy.
    const fs::path second = env.root() / "wc2";
    svn.checkout(second);
    auto first = makeAdapter();
    auto other = makeAdapter();
    // Each thread adds only to its own counter, so no counter is shared between threads.
    auto run = [](SvnAdapter* adapter, fs::path path, int* normal) {
        for (int i = 0; i < 40; ++i)
            *normal += query(*adapter, path).status == SvnAdapter::STATUS_NORMAL;
    };
    int firstNormal = 0;
    int otherNormal = 0;
    std::thread a(run, first.get(), svn.path("a.txt"), &firstNormal);
    std::thread b(run, other.get(), second / "a.txt", &otherNormal);
    a.join();
    b.join();
    EXPECT_EQ(firstNormal, 40);
    EXPECT_EQ(otherNormal, 40);
}

// Queries read the working copy alone: they answer even when the repository has gone.
TEST_F(SvnAdapterImplTest, QueriesNeverReachTheRepository)
{
    svn.addCommittedFile("a.txt");
    svn.writeFile("new.txt");
    // The repository is deleted before the adapter is even made.
    fs::remove_all(svn.repository());
    const auto adapter = makeAdapter();
    EXPECT_EQ(query(*adapter, svn.path("a.txt")).status, SvnAdapter::STATUS_NORMAL);
    EXPECT_EQ(query(*adapter, svn.path("new.txt")).status, SvnAdapter::STATUS_NONE);
}
