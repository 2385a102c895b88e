// Whom a working copy belongs to, and that the recording writes only into a tracked folder's own:
// the user's checkouts (of another repository, or of this one elsewhere) in and around a tracked
// folder stay as the user left them, and so does their repository.
#include "hubworks/Repository.h"
#include "hubworks/SvnClient.h"
#include "hubworks/WorkingCopyOwnership.h"
#include "hubworks/WorkingCopyRecorder.h"

#include "../zbcommon/ProcessLog.h"
#include "RunProgram.h"
#include "zbcommon/StringUtil.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using chxtest::TestEnvironment;
using namespace hubworks;

class WorkingCopyOwnershipTest : public ::testing::Test {
protected:
    WorkingCopyOwnershipTest()
    {
        Repository::create(repositoryFolder.string());
        repository = std::make_unique<Repository>(repositoryFolder.string());
        recorder = std::make_unique<WorkingCopyRecorder>(client, *repository, staging, made);
        recorder->setUserCheckoutReporter([this](const std::string& checkout) { told.push_back(checkout); });
        TestEnvironment::writeFile(folder / "own.txt", "own\n");
        recorder->attach(folder.string(), tracks);
        chxtest::runProgramOrThrow({"svnadmin", "create", theirRepository.string()});
    }

    std::string svn(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> command{"svn", "--non-interactive"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return chxtest::runProgramOrThrow(command);
    }
    std::string theirUrl() const { return "file://" + theirRepository.string(); }
    // The user's checkout with one committed file, as a developer keeps one.
    void checkOutTheirs(const fs::path& where)
    {
        svn({"checkout", "-q", theirUrl(), where.string()});
        if (fs::exists(where / "src0.c"))
            return;
        TestEnvironment::writeFile(where / "src0.c", "int v;\n");
        svn({"add", "-q", (where / "src0.c").string()});
        svn({"commit", "-q", "-m", "first", where.string()});
    }
    long theirYoungest() const
    {
        return std::stol(chxtest::runProgramOrThrow({"svnlook", "youngest", theirRepository.string()}));
    }

    TestEnvironment environment;
    fs::path repositoryFolder = environment.root() / "data/repository";
    fs::path theirRepository = environment.root() / "their-repo";
    fs::path folder = environment.root() / "T";
    StagingRecords staging{environment.root() / "data/staging"};
    OwnWorkingCopies made{environment.root() / "data/own-working-copies"};
    TrackFilter tracks = [](const std::string&) { return true; };
    SvnClient client;
    std::unique_ptr<Repository> repository;
    std::unique_ptr<WorkingCopyRecorder> recorder;
    std::vector<std::string> told;
};

TEST_F(WorkingCopyOwnershipTest, OnlyATrackedFoldersOwnWorkingCopyIsOurs)
{
    const fs::path inside = folder / "their-project";
    checkOutTheirs(inside);
    const fs::path around = environment.root() / "TeamWork";
    checkOutTheirs(around);
    fs::create_directories(around / "docs");
    // A checkout of this very repository's folder made elsewhere is the user's too.
    const fs::path elsewhere = environment.root() / "copy-of-T";
    svn({"checkout", "-q", repository->urlOf(folder.string()), elsewhere.string()});
    fs::create_directories(environment.root() / "plain");

    const WorkingCopyOwnership& ownership = recorder->ownership();
    const struct {
        fs::path path;
        bool ours;
        std::optional<fs::path> root;
    } cases[] = {
        {folder, true, folder},
        {folder / "own.txt", true, folder},
        {folder / "gone/deeper.txt", true, folder},
        {inside, false, inside},
        {inside / "src0.c", false, inside},
        {inside / "new/file.c", false, inside},
        {around / "docs", false, around},
        {elsewhere / "own.txt", false, elsewhere},
        {environment.root() / "plain/x.txt", false, std::nullopt},
    };
    for (const auto& example : cases) {
        EXPECT_EQ(ownership.isOurs(example.path.string()), example.ours) << example.path;
        const std::optional<platform::WorkingCopyRoot> root = ownership.rootOf(example.path.string());
        EXPECT_EQ(root.has_value(), example.root.has_value()) << example.path;
        if (root && example.root) {
            EXPECT_EQ(root->folder, example.root->string()) << example.path;
        }
        if (!example.ours) {
            EXPECT_THROW(ownership.requireOurs({folder.string(), example.path.string()}), ForeignWorkingCopyError)
                << example.path;
        }
    }
    EXPECT_NO_THROW(ownership.requireOurs({folder.string(), (folder / "own.txt").string()}));
    EXPECT_EQ(ownership.userCheckoutHolding((inside / "src0.c").string(), folder.string()), inside.string());
    EXPECT_EQ(ownership.userCheckoutHolding((folder / "own.txt").string(), folder.string()), std::nullopt);
    EXPECT_EQ(ownership.userCheckoutAround((around / "docs").string()), around.string());
    EXPECT_EQ(ownership.userCheckoutAround(folder.string()), std::nullopt);
}

// A folder ".svn" that holds no working copy the library opens (a tool's cache, a database that is
// none) leaves its parent the tracked folder's, as it does for the library: the parent's files are
// recorded, the ".svn" folder itself is named once as what no repository can hold.
TEST_F(WorkingCopyOwnershipTest, AFolderNamedSvnWithoutAWorkingCopyIsNoCheckout)
{
    chxtest::ProcessLog log(environment);
    const auto errorLinesNaming = [&log](const fs::path& path) {
        const std::vector<std::wstring> errors = log.errors();
        const std::wstring named = L"Cannot record " + StringUtil::convertFromUTF8(path.string()) + L": ";
        return std::count_if(errors.begin(), errors.end(),
                             [&](const std::wstring& line) { return line.find(named) != std::wstring::npos; });
    };
    const struct {
        const char* folder;
        std::function<void(const fs::path& administration)> make;
    } cases[] = {
        {"notes-app", [](const fs::path& svn) { TestEnvironment::writeFile(svn / "cache", "c\n"); }},
        {"empty-svn", [](const fs::path& svn) { fs::create_directories(svn); }},
        {"garbage-db", [](const fs::path& svn) { TestEnvironment::writeFile(svn / "wc.db", "no database\n"); }},
        {"nested/deeper", [](const fs::path& svn) { TestEnvironment::writeFile(svn / "tmp/x", "x\n"); }},
    };
    for (const auto& example : cases) {
        const fs::path app = folder / example.folder;
        example.make(app / ".svn");
        TestEnvironment::writeFile(app / "todo.txt", "milk\n");
        EXPECT_TRUE(recorder->ownership().isOurs((app / "todo.txt").string())) << app;
        EXPECT_EQ(recorder->ownership().userCheckoutHolding((app / "todo.txt").string(), folder.string()), std::nullopt)
            << app;
    }
    recorder->recordAllChanges(folder.string(), tracks);
    recorder->recordAllChanges(folder.string(), tracks);

    EXPECT_EQ(told, std::vector<std::string>{});
    for (const auto& example : cases) {
        const fs::path app = folder / example.folder;
        EXPECT_EQ(svn({"cat", repository->urlOf((app / "todo.txt").string())}), "milk\n") << app;
        EXPECT_EQ(repository->kindOf((app / ".svn").string(), repository->youngest()), NodeKind::None) << app;
        EXPECT_EQ(errorLinesNaming(app / ".svn"), 1) << app;
    }
    // Their own ".svn" is never named.
    EXPECT_EQ(errorLinesNaming(folder / ".svn"), 0);
}

// A checkout the user is making in the tracked folder: Subversion lays out its ".svn" before it
// writes the database the library reads. Nothing of it is taken for the tracked folder's, or the
// checkout would find its folder already scheduled in the tracked folder's working copy.
TEST_F(WorkingCopyOwnershipTest, ACheckoutBeingMadeIsTheUsers)
{
    const fs::path app = folder / "their-project";
    fs::create_directories(app / ".svn/pristine");
    fs::create_directories(app / ".svn/tmp");
    TestEnvironment::writeFile(app / ".svn/wc.db", "");
    TestEnvironment::writeFile(app / "todo.txt", "milk\n");

    EXPECT_FALSE(recorder->ownership().isOurs((app / "todo.txt").string()));
    EXPECT_EQ(recorder->ownership().userCheckoutHolding((app / "todo.txt").string(), folder.string()), app.string());
    recorder->recordAllChanges(folder.string(), tracks);
    EXPECT_EQ(repository->kindOf(app.string(), repository->youngest()), NodeKind::None);
    EXPECT_EQ(svn({"status", "--depth", "immediates", folder.string()}), "?       " + app.string() + "\n");
}

// A tracked folder whose parent the user makes a checkout of their own: the folder is its own
// working copy's root, so it is recorded into it as before and nothing goes into the user's.
TEST_F(WorkingCopyOwnershipTest, ATrackedFolderBelowAUsersCheckoutIsRecordedIntoItsOwnWorkingCopy)
{
    const fs::path project = environment.root() / "p";
    const fs::path docs = project / "docs";
    TestEnvironment::writeFile(docs / "plan.txt", "plan\n");
    recorder->attach(docs.string(), tracks);
    checkOutTheirs(project);
    EXPECT_EQ(svn({"status", project.string()}), "?       " + docs.string() + "\n");

    const WorkingCopyOwnership& ownership = recorder->ownership();
    EXPECT_EQ(ownership.userCheckoutAround(docs.string()), std::nullopt);
    ASSERT_TRUE(ownership.userCheckoutAbove(docs.string()));
    EXPECT_EQ(ownership.userCheckoutAbove(docs.string())->folder, project.string());
    EXPECT_EQ(ownership.userCheckoutAbove(folder.string()), std::nullopt);
    TestEnvironment::writeFile(docs / "plan.txt", "plan, changed\n");
    TestEnvironment::writeFile(docs / "new.txt", "new\n");
    EXPECT_GT(recorder->recordChanged((docs / "plan.txt").string(), tracks), 0);
    EXPECT_GT(recorder->recordCreated((docs / "new.txt").string(), tracks), 0);

    EXPECT_EQ(svn({"cat", repository->urlOf((docs / "plan.txt").string())}), "plan, changed\n");
    EXPECT_EQ(svn({"cat", repository->urlOf((docs / "new.txt").string())}), "new\n");
    EXPECT_EQ(theirYoungest(), 1);
    EXPECT_EQ(svn({"status", project.string()}), "?       " + docs.string() + "\n");
}

// The answers are remembered, and renewed whenever a ".svn" along the path comes, goes or is
// replaced: each step below is asked of the same ownership that answered the step before.
TEST_F(WorkingCopyOwnershipTest, EveryChangeOfASvnFolderAlongThePathRenewsTheAnswer)
{
    const fs::path sub = folder / "sub";
    const std::string item = (sub / "deep/x.c").string();
    fs::create_directories(sub / "deep");
    const fs::path elsewhere = environment.root() / "copy-of-T";
    svn({"checkout", "-q", repository->urlOf(folder.string()), elsewhere.string()});
    const WorkingCopyOwnership& ownership = recorder->ownership();
    const struct {
        const char* step;
        std::function<void()> make;
        bool ours;
    } steps[] = {
        {"a plain folder", [] {}, true},
        {"a folder .svn that holds a cache", [&] { TestEnvironment::writeFile(sub / ".svn/cache", "c"); }, true},
        {"the user's checkout there", [&] { fs::remove_all(sub / ".svn"); checkOutTheirs(sub); }, false},
        {"its .svn removed", [&] { fs::remove_all(sub / ".svn"); }, true},
        {"a checkout of this repository made elsewhere, moved in",
         [&] { fs::rename(elsewhere / ".svn", sub / ".svn"); }, false},
        {"that one's database swapped for the user's checkout's",
         [&] {
             const fs::path theirs = environment.root() / "theirs";
             checkOutTheirs(theirs);
             fs::rename(theirs / ".svn/wc.db", sub / ".svn/wc.db");
         },
         false},
        {"gone again", [&] { fs::remove_all(sub / ".svn"); }, true},
        {"the user's checkout around the tracked folder's own",
         [&] { svn({"checkout", "-q", "--force", theirUrl(), environment.root().string()}); }, true},
    };
    for (const auto& step : steps) {
        step.make();
        EXPECT_EQ(ownership.isOurs(item), step.ours) << step.step;
        EXPECT_EQ(ownership.userCheckoutHolding(item, folder.string()).has_value(), !step.ours) << step.step;
    }
}

// The recording had looked at the folder before the user made it a checkout: the working copy it
// remembers does not decide.
TEST_F(WorkingCopyOwnershipTest, ACheckoutMadeAfterTheRecordingLookedIsTheUsers)
{
    const fs::path later = folder / "later";
    fs::create_directories(later);
    EXPECT_EQ(recorder->versionedKind((later / "x.c").string()), NodeKind::None);
    EXPECT_TRUE(recorder->ownership().isOurs((later / "x.c").string()));

    checkOutTheirs(later);
    EXPECT_FALSE(recorder->ownership().isOurs((later / "src0.c").string()));
    EXPECT_THROW(recorder->recordChanged((later / "src0.c").string(), tracks), ForeignWorkingCopyError);
    EXPECT_EQ(theirYoungest(), 1);
}

// The first sequence at the recording's own layer: every write the events would lead to
// is refused before it reaches the user's checkout, and the catch-up leaves it out.
TEST_F(WorkingCopyOwnershipTest, RecordingNeverWritesIntoAUsersCheckout)
{
    const fs::path project = folder / "their-project";
    checkOutTheirs(project);
    TestEnvironment::writeFile(project / "src0.c", "int v;\nmore\n");
    TestEnvironment::writeFile(project / "README", "theirs\n");
    TestEnvironment::writeFile(project / "gone.c", "x\n");
    svn({"add", "-q", (project / "README").string(), (project / "gone.c").string()});
    svn({"commit", "-q", "-m", "second", project.string()});
    fs::remove(project / "gone.c");
    const std::string src0 = (project / "src0.c").string();
    const std::string readme = (project / "README").string();
    const std::string gone = (project / "gone.c").string();
    const std::string unsent = (project / "src1.c").string();
    TestEnvironment::writeFile(unsent, "/* not for the team yet */\n");

    EXPECT_THROW(recorder->recordChanged(src0, tracks), ForeignWorkingCopyError);
    EXPECT_THROW(recorder->recordCreated(unsent, tracks), ForeignWorkingCopyError);
    EXPECT_THROW(recorder->recordDeleted(gone, tracks), ForeignWorkingCopyError);
    EXPECT_THROW(recorder->recordRenamed(readme, gone, tracks), ForeignWorkingCopyError);
    EXPECT_EQ(recorder->addTag(src0, "mine"), 0);
    EXPECT_THROW(recorder->cleanUp(project.string()), ForeignWorkingCopyError);
    EXPECT_FALSE(fs::exists(gone));

    const long before = repository->youngest();
    TestEnvironment::writeFile(folder / "own.txt", "changed\n");
    EXPECT_GT(recorder->recordAllChanges(folder.string(), tracks), before);
    EXPECT_EQ(told, std::vector<std::string>{project.string()});
    EXPECT_EQ(repository->kindOf(project.string(), repository->youngest()), NodeKind::None);
    EXPECT_EQ(svn({"cat", repository->urlOf((folder / "own.txt").string())}), "changed\n");

    EXPECT_EQ(theirYoungest(), 2);
    EXPECT_FALSE(fs::exists(gone));
    // The user's own work goes on as without Chronodex.
    svn({"add", "-q", unsent});
    svn({"rm", "-q", gone});
    svn({"commit", "-q", "-m", "third", project.string()});
    EXPECT_EQ(theirYoungest(), 3);
    EXPECT_NE(svn({"log", "-r", "3", theirUrl()}).find("third"), std::string::npos);
}

// A tracked folder that lies in the user's checkout is never made a working copy of its own:
// nothing goes into the repository for it either.
TEST_F(WorkingCopyOwnershipTest, NoFolderInAUsersCheckoutIsAttached)
{
    const fs::path team = environment.root() / "TeamWork";
    checkOutTheirs(team);
    fs::create_directories(team / "docs");
    fs::create_directories(team / "plain");
    svn({"add", "-q", (team / "docs").string()});
    svn({"commit", "-q", "-m", "team docs", team.string()});
    const long before = repository->youngest();
    for (const fs::path& inside : {team / "docs", team / "plain"}) {
        EXPECT_THROW(recorder->attach(inside.string(), tracks), ForeignWorkingCopyError) << inside;
        EXPECT_FALSE(fs::exists(inside / ".svn")) << inside;
    }
    EXPECT_EQ(repository->youngest(), before);
    EXPECT_EQ(theirYoungest(), 2);
}

} // namespace
