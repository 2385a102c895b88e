// Every deleting action against values that must delete nothing.
#include "rigging/ActionFrame.h"
#include "rigging/DeleteFolderTree.h"
#include "rigging/InstallSession.h"
#include "rigging/PendingRemovals.h"
#include "rigging/RemovalActions.h"
#include "rigging/UninstallDialog.h"

#include "ScriptedUserInterface.h"
#include "TestEnvironment.h"

#include "platform/base/TextEncoding.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/TrackingJob.h"
#include "zbcommon/ZBConfiguration.h"

#include <gtest/gtest.h>

#include "RunProgram.h"

#include "zbcommon/Logger.h"

#include <algorithm>
#include <functional>
#include <unistd.h>

namespace fs = std::filesystem;
using chxtest::TestEnvironment;

namespace {

// Answers every question of the test with `answer`.
class AnsweringUserInterface {
public:
    // Queues the same answer twenty times up front, so one run of an action can ask at most twenty
    // questions before this script has no answer left.
    explicit AnsweringUserInterface(std::size_t answer)
    {
        for (int i = 0; i < 20; ++i)
            script.answerNext(answer);
    }
    // Lets a test pass this object straight to run(), which takes a rigging::UserInterface&; every
    // box and question then lands in `script`, which questions() and boxes() read back.
    operator rigging::UserInterface&() { return script; }

    // A question is a box that offers choices. It is returned as "title: text" so that a test can
    // count the questions asked and search one for the folders it names.
    std::vector<std::wstring> questions() const
    {
        std::vector<std::wstring> texts;
        for (const auto& box : script.boxes())
            if (!box.choices.empty())
                texts.push_back(box.title + L": " + box.text);
        return texts;
    }
    // The plain messages, which offer no choices, returned as their text only. Tests use them to
    // see what was kept or what failed once the deleting was done.
    std::vector<std::wstring> boxes() const
    {
        std::vector<std::wstring> texts;
        for (const auto& box : script.boxes())
            if (box.choices.empty())
                texts.push_back(box.text);
        return texts;
    }

    // Public so that a test can also read each box's icon, as the check for warnings does.
    chxtest::ScriptedUserInterface script;
};

// Answers "delete", after running `hook` while the question is open.
class QuestionHook final : public rigging::UserInterface {
public:
    // The hook runs inside choose(), that is, after the action has built its question and before
    // it deletes anything. This lets a test change the files in the gap between asking and acting.
    explicit QuestionHook(std::function<void()> hook) : hook_(std::move(hook)) {}

    // Keeps only the message text. Title and icon are dropped because the one test using this
    // class checks text alone.
    void showBox(const std::wstring&, const std::wstring& text, rigging::BoxIcon) override { boxes.push_back(text); }
    std::size_t choose(const std::wstring&, const std::wstring&, const std::vector<std::wstring>&, std::size_t) override
    {
        hook_();
        // Ignores the offered choices and the default, and always answers with the delete choice.
        return rigging::DELETE_DATA_CHOICE;
    }

    std::vector<std::wstring> boxes;

private:
    std::function<void()> hook_;
};

// The actions, the configuration and the custom action data take wide strings, while the test
// builds its paths as UTF-8 std::string.
std::wstring wide(const std::string& text)
{
    return platform::fromUtf8(text);
}

// A home with the user's own files around Chronodex's, and the configuration naming `repository`.
class RemovalGuards : public ::testing::Test {
protected:
    // The tracked folder `tracked` laid out as the core server lays a job out: a checkout of its
    // own path in the repository, at `where` (the link's target for a folder that is a link).
    static void checkOutAsTheCoreServerDoes(const fs::path& repository, const fs::path& tracked, const fs::path& where)
    {
        const std::string url = "file://" + repository.string() + tracked.string();
        // --parents creates every missing folder of that path in one commit, so a deep tracked
        // path needs no earlier mkdir.
        chxtest::runProgramOrThrow({"svn", "mkdir", "-q", "--parents", "-m", "job", url});
        // For a tracked folder that is a link, `where` is the link's target. The ".svn" therefore
        // lies in the target and not behind the link.
        chxtest::runProgramOrThrow({"svn", "checkout", "-q", url, where.string()});
    }
    // Builds one fixed layout that every test compares against. It holds user files, a plain
    // shared folder, a folder that looks like a repository and is marked as Chronodex's, and two
    // directory links to the home and to that repository.
    void SetUp() override
    {
        // ERROR lines written, so that a test sees whether there were any.
        TestEnvironment::writeFile(env.configHome() / "Quarnel/Chronodex.conf", "loglevel=1\n");
        // Drops the level read earlier, so that the loglevel=1 just written is the one in force.
        Logger::getInstance()->forgetLogLevel();
        // Drops the paths PathUtil read earlier, so that its lookups resolve inside this test's
        // environment.
        PathUtil::forgetCachedPaths();
        TestEnvironment::writeFile(env.home() / "notes.txt", "mine");
        TestEnvironment::writeFile(env.home() / "work/report.txt", "mine");
        TestEnvironment::writeFile(env.dataHome() / "applications/other.desktop", "mine");
        // An empty log file is enough to make the data folder exist. One test later finds this
        // file again after moving the folder.
        TestEnvironment::writeFile(env.dataHome() / "Chronodex/CHX.log", "");
        TestEnvironment::writeFile(env.root() / "shared/plain/file.txt", "mine");
        // A format file, a hooks folder and the created-by-Chronodex marker make shared/repo a
        // repository Chronodex may delete. This is why tests that keep it prove a guard and not a
        // mere failure to recognise it.
        TestEnvironment::writeFile(env.root() / "shared/repo/format", "5\n");
        fs::create_directories(env.root() / "shared/repo/hooks");
        rigging::markRepositoryAsCreated(env.root() / "shared/repo");
        // Two links: one leading to the whole home and one to the marked repository. No action may
        // delete either target when it is reached through them.
        fs::create_directory_symlink(env.home(), env.root() / "link-to-home");
        fs::create_directory_symlink(env.root() / "shared/repo", env.root() / "link-to-repo");
    }

    // Tests check this file's existence to see whether the configuration was deleted.
    fs::path configFile() const { return env.dataHome() / "Chronodex/zb.xml"; }

    // Each tracked folder becomes one tracking job, with ids counting up from 1. The default empty
    // list gives a configuration that names only the repository.
    void writeConfiguration(const std::wstring& repository, const std::vector<fs::path>& trackedFolders = {})
    {
        ZBConfiguration configuration;
        configuration.setRepositoryPath(repository);
        int id = 1;
        for (const auto& tracked : trackedFolders) {
            TrackingJob job(id++);
            job.setPath(FileLocation(wide(tracked.string())));
            configuration.addTrackingJob(job);
        }
        // ASSERT inside a void helper only returns from here, and the test goes on. A failed save
        // still fails the test, though.
        ASSERT_TRUE(configuration.save(wide(configFile().string())));
        // Dropped again so that the next action reads this file and not paths cached before it
        // existed.
        PathUtil::forgetCachedPaths();
    }

    // Each call gets a fresh session holding only CUSTOM_ACTION_DATA, so no state carries from one
    // run of an action to the next. The action's return code is passed back unchanged.
    std::uint32_t run(std::uint32_t (*action)(rigging::InstallSession*), const std::wstring& data,
                      rigging::UserInterface& userInterface)
    {
        rigging::InstallSession session(userInterface);
        session.setProperty(rigging::CUSTOM_ACTION_DATA, data);
        return action(&session);
    }

    // The logger is shared, so the level read during this test must not stay in force for the next
    // one.
    void TearDown() override { Logger::getInstance()->forgetLogLevel(); }

    TestEnvironment env;
};

} // namespace

TEST_F(RemovalGuards, RemoveProgramFolderLinksDeletesNothingButOurEntries)
{
    // A link under applications named "Linked" that leads to the home. Passing "Linked" as the
    // name must not delete through it.
    fs::create_directory_symlink(env.home(), env.dataHome() / "applications/Linked");
    // Snapshot of every path under the test's root. Each name must leave the tree exactly like
    // this, whatever the action returns.
    const auto before = TestEnvironment::pathsUnder(env.root());
    const std::vector<std::wstring> hostile = {
        L"", L"/", L"~", L"..", L".", L"../..", L"a/b", L"/tmp", L"Linked", wide(env.home().string()),
    };
    // KEEP_DATA_CHOICE answers any question it might ask, so only the folder name passed as data
    // can cause a deletion.
    AnsweringUserInterface userInterface(rigging::KEEP_DATA_CHOICE);
    for (const auto& name : hostile) {
        run(RemoveProgramFolderLinks, name, userInterface);
        EXPECT_EQ(TestEnvironment::pathsUnder(env.root()), before) << platform::toUtf8(name);
    }
}

TEST_F(RemovalGuards, RemoveProgramFolderLinksKeepsAFolderWithOtherFiles)
{
    const fs::path menu = env.dataHome() / "applications/Chronodex";
    // Chronodex's three menu entries plus one file of the user's.
    for (const char* entry : {"Chronodex.desktop", "UserGuide.desktop", "Uninstall Chronodex.desktop", "mine.desktop"})
        TestEnvironment::writeFile(menu / entry, "x");
    AnsweringUserInterface userInterface(rigging::KEEP_DATA_CHOICE);
    // The first run removes only Chronodex's entries, and the folder stays because mine.desktop is
    // still in it.
    EXPECT_EQ(run(RemoveProgramFolderLinks, L"Chronodex", userInterface), rigging::ACTION_SUCCEEDED);
    EXPECT_EQ(TestEnvironment::pathsUnder(menu), std::vector<fs::path>{menu / "mine.desktop"});

    fs::remove(menu / "mine.desktop");
    TestEnvironment::writeFile(menu / "Chronodex.desktop", "x");
    // With only Chronodex's entry left, the same run now removes the folder itself.
    EXPECT_EQ(run(RemoveProgramFolderLinks, L"Chronodex", userInterface), rigging::ACTION_SUCCEEDED);
    EXPECT_FALSE(fs::exists(menu));
    EXPECT_TRUE(fs::exists(env.dataHome() / "applications/other.desktop"));
}

// Whatever the configuration names as the repository, only a repository is deleted, and never
// one that holds the home folder, the configuration file or a tracked folder.
TEST_F(RemovalGuards, RemoveAllAppDataDeletesNoRepositoryThatIsNotOne)
{
    // Names that are empty, the root, a literal tilde, relative, the home with and without a
    // trailing slash, the home's parent, links to the home and to the marked repository, a plain
    // folder, a ".." path that climbs from the repository into that plain folder, and the data
    // home.
    const std::vector<std::string> hostile = {
        "",
        "/",
        "~",
        "..",
        "relative/repository",
        env.home().string(),
        env.home().string() + "/",
        env.home().parent_path().string(),
        (env.root() / "link-to-home").string(),
        (env.root() / "link-to-repo").string(),
        (env.root() / "shared/plain").string(),
        (env.root() / "shared/repo/../plain").string(),
        env.dataHome().string(),
    };
    for (const auto& repository : hostile) {
        // The configuration is rewritten for each value, and the snapshot is taken after it, so
        // the rewritten zb.xml is part of the expected tree.
        writeConfiguration(wide(repository));
        const auto before = TestEnvironment::pathsUnder(env.root());
        AnsweringUserInterface userInterface(rigging::DELETE_DATA_CHOICE);
        // The data folder named is not Chronodex's, so nothing at all may go.
        EXPECT_EQ(run(RemoveAllAppData, wide((env.home() / "work").string()) + L"<>", userInterface),
                  rigging::ACTION_SUCCEEDED);
        EXPECT_EQ(TestEnvironment::pathsUnder(env.root()), before) << "'" << repository << "'";
    }
}

TEST_F(RemovalGuards, RemoveAllAppDataDeletesNoDataFolderButChronodexs)
{
    // No repository is named, so only the data folder given as action data is being tested.
    writeConfiguration(L"");
    // "Chronodex/.." names the data home itself by way of Chronodex's own folder name, and "work"
    // is a folder of the user's.
    const std::vector<std::string> hostile = {
        "",
        "/",
        "~",
        "..",
        env.home().string(),
        env.home().string() + "/",
        (env.root() / "link-to-home").string(),
        env.dataHome().string(),
        (env.dataHome() / "Chronodex/..").string(),
        (env.home() / "work").string(),
    };
    const auto before = TestEnvironment::pathsUnder(env.root());
    for (const auto& folder : hostile) {
        AnsweringUserInterface userInterface(rigging::DELETE_DATA_CHOICE);
        // Only the unchanged tree is checked. The return code may be a success or a failure for
        // these values.
        run(RemoveAllAppData, wide(folder) + L"<>", userInterface);
        EXPECT_EQ(TestEnvironment::pathsUnder(env.root()), before) << "'" << folder << "'";
    }
}

TEST_F(RemovalGuards, RemoveAllAppDataKeepsARepositoryThatHoldsTheConfiguration)
{
    // The configuration file inside the repository folder.
    TestEnvironment::writeFile(env.root() / "shared/repo/zb.xml", "");
    // Chronodex.conf points the configuration at a file inside the marked repository, so the
    // repository is what holds the configuration.
    TestEnvironment::writeFile(env.configHome() / "Quarnel/Chronodex.conf",
                               "configfile=" + (env.root() / "shared/repo/zb.xml").string() + "\n");
    // Needed before getConfigFilePath() below, so that it returns the path just set and not the
    // default.
    PathUtil::forgetCachedPaths();
    ZBConfiguration configuration;
    configuration.setRepositoryPath(wide((env.root() / "shared/repo").string()));
    // The repository is marked (see SetUp). Holding the configuration is the only reason it may
    // stay here.
    ASSERT_TRUE(configuration.save(PathUtil::getConfigFilePath()));

    AnsweringUserInterface userInterface(rigging::DELETE_DATA_CHOICE);
    run(RemoveAllAppData, wide((env.dataHome() / "Chronodex").string()) + L"<>", userInterface);
    for (const char* kept : {"shared/repo/format", "shared/repo/hooks", "shared/repo/zb.xml", "shared/plain/file.txt"})
        EXPECT_TRUE(fs::exists(env.root() / kept)) << kept;
    // The data folder still goes even though the repository was kept.
    EXPECT_FALSE(fs::exists(env.dataHome() / "Chronodex"));
    ASSERT_EQ(userInterface.questions().size(), 1u);
    EXPECT_NE(userInterface.questions()[0].find(L"These stay in any case:\n  " + wide((env.root() / "shared/repo").string())),
              std::wstring::npos)
        << platform::toUtf8(userInterface.questions()[0]);
}

// Only the extension module waits for the restart, never the folder that holds it; and only
// where this user may remove it, or every later installation would wait for a restart.
TEST_F(RemovalGuards, DelayedRemoveShellExtSchedulesTheModuleOnly)
{
    const fs::path extensions = env.root() / "extensions";
    // One module where this user may delete it, and one in a folder whose write permission is
    // removed below.
    TestEnvironment::writeFile(extensions / "libchronodex-pathbadge.so", "x");
    TestEnvironment::writeFile(env.root() / "locked/libchronodex-pathbadge.so", "x");
    fs::permissions(env.root() / "locked", fs::perms::owner_write, fs::perm_options::remove);
    AnsweringUserInterface userInterface(rigging::KEEP_DATA_CHOICE);
    // The root, the home, a link to the home, the locked folder and the extensions folder are each
    // passed as the folder that holds the module. Every run must succeed, whatever it finds there.
    for (const auto& folder : {fs::path("/"), env.home(), env.root() / "link-to-home", env.root() / "locked", extensions})
        EXPECT_EQ(run(DelayedRemoveShellExt, wide(folder.string()) + L"<>", userInterface), rigging::ACTION_SUCCEEDED);
    // Restores the permission so the test environment can remove the folder afterwards.
    fs::permissions(env.root() / "locked", fs::perms::owner_write, fs::perm_options::add);
    const bool privileged = ::geteuid() == 0; // root may write anywhere
    // Only module files are scheduled, never a folder, and in the order the runs were made:
    // locked, then extensions.
    std::vector<fs::path> expected;
    if (privileged)
        expected.push_back(env.root() / "locked/libchronodex-pathbadge.so");
    expected.push_back(extensions / "libchronodex-pathbadge.so");
    EXPECT_EQ(rigging::removalsWaitingForRestart(), expected);

    // The same folder again, with "upgrade" after the separator.
    EXPECT_EQ(run(DelayedRemoveShellExt, wide(extensions.string()) + L"<>upgrade", userInterface),
              rigging::ACTION_SUCCEEDED);
    // A box for each module found, and none asks for a reboot: nothing on Linux needs one.
    const auto boxes = userInterface.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    // Only the locked module depends on the user's rights. Its box says the module stays exactly
    // when the test does not run as root.
    EXPECT_EQ(boxes[0].find(L"stays") != std::wstring::npos, !privileged) << platform::toUtf8(boxes[0]);
    EXPECT_NE(boxes[1].find(L"is removed by the first chronodex-setup run after the machine next starts"),
              std::wstring::npos)
        << platform::toUtf8(boxes[1]);
    for (const auto& box : boxes)
        EXPECT_EQ(box.find(L"reboot"), std::wstring::npos) << platform::toUtf8(box);
}

// The installation's own layout: the repository inside the data folder, the configuration
// beside it. Once the repository is gone nothing in the data folder is to be kept, so all of it goes.
TEST_F(RemovalGuards, DeletingTheDefaultLayoutTakesTheDataFolderWithTheRepositoryInIt)
{
    // The installation's layout: a marked repository inside the data folder.
    const fs::path repository = env.dataHome() / "Chronodex/repository";
    TestEnvironment::writeFile(repository / "format", "5\n");
    fs::create_directories(repository / "hooks");
    rigging::markRepositoryAsCreated(repository);
    // A file beside the repository, so the data folder holds more than the repository when it is
    // deleted.
    TestEnvironment::writeFile(env.dataHome() / "Chronodex/pending-removals", "");
    writeConfiguration(wide(repository.string()));

    AnsweringUserInterface userInterface(rigging::DELETE_DATA_CHOICE);
    // The logger counts ERROR lines across the whole process, so tests compare the count before
    // and after instead of checking for zero.
    const auto errorsBefore = Logger::getInstance()->errorLinesShown();
    EXPECT_EQ(run(RemoveAllAppData, wide((env.dataHome() / "Chronodex").string()) + L"<>", userInterface),
              rigging::ACTION_SUCCEEDED);
    EXPECT_FALSE(fs::exists(env.dataHome() / "Chronodex"));
    EXPECT_EQ(Logger::getInstance()->errorLinesShown(), errorsBefore);
    EXPECT_TRUE(userInterface.boxes().empty());
    // shared/repo is marked too, but the configuration does not name it, so it stays.
    EXPECT_TRUE(fs::exists(env.root() / "shared/repo/format"));
}

// What should go and cannot is a failure of the action, said in an ERROR line and a warning.
// Here the data folder becomes a link while the question waits, which the checks just before
// deleting refuse (as they would any change that made the folder unsafe to delete).
TEST_F(RemovalGuards, AFolderThatCannotBeDeletedFailsTheAction)
{
    writeConfiguration(L"");
    const fs::path dataFolder = env.dataHome() / "Chronodex";
    const fs::path moved = env.root() / "moved-data";
    // Runs while the question is open: the data folder moves away and a link to its new place
    // takes its name. The action's last checks then see a link.
    QuestionHook userInterface([&] {
        fs::rename(dataFolder, moved);
        fs::create_directory_symlink(moved, dataFolder);
    });
    const auto errorsBefore = Logger::getInstance()->errorLinesShown();
    // A folder that should have gone and did not makes the action fail, and at least one ERROR
    // line is written.
    EXPECT_EQ(run(RemoveAllAppData, wide(dataFolder.string()) + L"<>", userInterface), rigging::ACTION_FAILED);
    EXPECT_GT(Logger::getInstance()->errorLinesShown(), errorsBefore);
    // The link was refused and not followed, so the moved folder's contents are still there.
    EXPECT_TRUE(fs::exists(moved / "CHX.log"));
    ASSERT_EQ(userInterface.boxes.size(), 1u);
    // rfind with position 0 can only match at the start, so this checks that the box begins with
    // the message.
    EXPECT_EQ(userInterface.boxes[0].rfind(L"These folders could not be deleted:\n  " + wide(dataFolder.string())
                                               + L" (it is a symbolic link)",
                                           0),
              0u)
        << platform::toUtf8(userInterface.boxes[0]);
}

// The working copies the deleted repository left in the tracked folders go with it, and only
// they: a working copy of another repository, one reached through a link, and every file of
// the user's stay.
TEST_F(RemovalGuards, DeletingTheHistoryTakesItsWorkingCopiesOnly)
{
    const fs::path repository = env.dataHome() / "Chronodex/repository";
    const fs::path other = env.root() / "other-repository";
    // Two real repositories: Chronodex's, which is marked, and one that is not.
    for (const auto& made : {repository, other})
        chxtest::runProgramOrThrow({"svnadmin", "create", made.string()});
    rigging::markRepositoryAsCreated(repository);
    const fs::path ours = env.home() / "Desktop/My Tracked Folder";
    const fs::path theirs = env.home() / "work";
    const fs::path linked = env.root() / "link-to-ours";
    const fs::path nested = ours / "checkout";
    // Our tracked folder gets a checkout of its own path, as the core server makes one.
    checkOutAsTheCoreServerDoes(repository, ours, ours);
    // --force lets the checkout go into "work", which already holds the user's report.txt.
    chxtest::runProgramOrThrow({"svn", "checkout", "-q", "--force", "file://" + other.string(), theirs.string()});
    // A working copy of the other repository nested inside our tracked folder.
    chxtest::runProgramOrThrow({"svn", "checkout", "-q", "file://" + other.string(), nested.string()});
    TestEnvironment::writeFile(ours / "letter.txt", "mine");
    // A link to our tracked folder, which is tracked too, so that the same folder is also reached
    // by way of a link.
    fs::create_directory_symlink(ours, linked);

    // Three jobs: our folder, the other repository's working copy, and the link.
    writeConfiguration(wide(repository.string()), {ours, theirs, linked});

    AnsweringUserInterface userInterface(rigging::DELETE_DATA_CHOICE);
    EXPECT_EQ(run(RemoveAllAppData, wide((env.dataHome() / "Chronodex").string()) + L"<>", userInterface),
              rigging::ACTION_SUCCEEDED);
    ASSERT_EQ(userInterface.questions().size(), 1u);
    // The question lists, in order, the repository, our folder's .svn and the data folder. It
    // names neither the other working copies nor anything reached through the link.
    EXPECT_NE(userInterface.questions()[0].find(L"Deleting removes these folders:\n  " + wide(repository.string())
                                                + L"\n  " + wide((ours / ".svn").string()) + L"\n  "
                                                + wide((env.dataHome() / "Chronodex").string())),
              std::wstring::npos)
        << platform::toUtf8(userInterface.questions()[0]);
    EXPECT_FALSE(fs::exists(ours / ".svn"));
    EXPECT_FALSE(fs::exists(env.dataHome() / "Chronodex"));
    // Only .svn leaves the tracked folder. The user's file in it stays.
    EXPECT_EQ(TestEnvironment::readFile(ours / "letter.txt"), "mine");
    EXPECT_TRUE(fs::is_directory(nested / ".svn")) << "a working copy of another repository inside";
    EXPECT_TRUE(fs::is_directory(theirs / ".svn")) << "a working copy of another repository";
    EXPECT_TRUE(fs::exists(env.home() / "work/report.txt"));
    // The link itself is untouched. Its target's .svn went by way of the job for "ours".
    EXPECT_TRUE(fs::is_symlink(linked));
}

// A tracked folder that is a symbolic link: its ".svn" is Chronodex's but lies behind a link the
// removal does not follow. It stays, named before and after with where it is and what to do,
// and the removal fails, since the folder cannot be tracked again until it goes.
TEST_F(RemovalGuards, AWorkingCopyBehindALinkStaysNamedAndFailsTheRemoval)
{
    const fs::path repository = env.dataHome() / "Chronodex/repository";
    chxtest::runProgramOrThrow({"svnadmin", "create", repository.string()});
    rigging::markRepositoryAsCreated(repository);
    // The tracked folder is a link in the home that leads to a folder elsewhere.
    const fs::path target = env.root() / "other-disk/Documents";
    const fs::path link = env.home() / "Documents";
    fs::create_directories(target);
    fs::create_directory_symlink(target, link);
    // The checkout goes into the target, so its .svn is reached only through the link.
    checkOutAsTheCoreServerDoes(repository, link, target);
    writeConfiguration(wide(repository.string()), {link});

    AnsweringUserInterface userInterface(rigging::DELETE_DATA_CHOICE);
    // The repository is still deleted, yet the action fails because a .svn of Chronodex's stays
    // behind.
    EXPECT_EQ(run(RemoveAllAppData, wide((env.dataHome() / "Chronodex").string()) + L"<>", userInterface),
              rigging::ACTION_FAILED);

    EXPECT_TRUE(fs::is_directory(target / ".svn"));
    EXPECT_FALSE(fs::exists(repository));
    // The same text names the folder in the question and again in the failure box. It says where
    // the .svn really lies and which path the user has to delete.
    const std::wstring named = wide((link / ".svn").string()) + L" (the tracked folder is a symbolic link to "
                               + wide(target.string()) + L", which the removal does not follow; to track that folder "
                               + L"again, delete " + wide((target / ".svn").string()) + L" yourself)";
    ASSERT_EQ(userInterface.questions().size(), 1u);
    EXPECT_NE(userInterface.questions()[0].find(L"These stay in any case:\n  " + named), std::wstring::npos)
        << platform::toUtf8(userInterface.questions()[0]);
    ASSERT_EQ(userInterface.boxes().size(), 1u);
    EXPECT_EQ(userInterface.boxes()[0], L"These folders could not be deleted:\n  " + named)
        << platform::toUtf8(userInterface.boxes()[0]);
}

// A repository the user made stays; its working copies go with the configuration, whose jobs
// they served, so the folders can be tracked again (also with that repository). Where the
// configuration stays (a kept repository in the data folder keeps the folder), they stay too.
TEST_F(RemovalGuards, AKeptRepositorysWorkingCopiesGoWithTheConfiguration)
{
    // The repository carries no marker in either case. Only where it lies decides whether the
    // configuration and the working copies go.
    const struct {
        const char* what;
        fs::path repository;
        bool configurationGoes;
    } cases[] = {
        {"beside the data", env.root() / "shared/theirs", true},
        {"in the data folder", env.dataHome() / "Chronodex/repository", false},
    };
    for (const auto& theirs : cases) {
        SCOPED_TRACE(theirs.what);
        const fs::path tracked = env.home() / "Desktop/My Tracked Folder";
        chxtest::runProgramOrThrow({"svnadmin", "create", theirs.repository.string()});
        checkOutAsTheCoreServerDoes(theirs.repository, tracked, tracked);
        // The repository's uuid before the run. The same uuid after the run shows that the
        // repository was neither replaced nor recreated.
        const std::string uuid = chxtest::runProgramOrThrow({"svnlook", "uuid", theirs.repository.string()});
        writeConfiguration(wide(theirs.repository.string()), {tracked});

        AnsweringUserInterface userInterface(rigging::DELETE_DATA_CHOICE);
        EXPECT_EQ(run(RemoveAllAppData, wide((env.dataHome() / "Chronodex").string()) + L"<>", userInterface),
                  rigging::ACTION_SUCCEEDED);
        EXPECT_EQ(chxtest::runProgramOrThrow({"svnlook", "uuid", theirs.repository.string()}), uuid);
        // The working copy goes exactly when the configuration goes.
        EXPECT_EQ(fs::exists(tracked / ".svn"), !theirs.configurationGoes);
        EXPECT_EQ(fs::exists(configFile()), !theirs.configurationGoes);
        // Cleared for the next case. CHX.log recreates the data folder that the first case
        // deleted.
        fs::remove_all(tracked);
        fs::remove_all(theirs.repository);
        TestEnvironment::writeFile(env.dataHome() / "Chronodex/CHX.log", "");
    }
}

TEST_F(RemovalGuards, RemoveAllAppDataKeepsARepositoryThatHoldsATrackedFolder)
{
    // The tracked folder lies inside the marked repository, so deleting the repository would take
    // the user's files with it.
    TestEnvironment::writeFile(env.root() / "shared/repo/mine/letter.txt", "mine");
    writeConfiguration(wide((env.root() / "shared/repo").string()), {env.root() / "shared/repo/mine"});

    AnsweringUserInterface userInterface(rigging::DELETE_DATA_CHOICE);
    EXPECT_EQ(run(RemoveAllAppData, wide((env.dataHome() / "Chronodex").string()) + L"<>", userInterface),
              rigging::ACTION_SUCCEEDED);
    EXPECT_TRUE(fs::exists(env.root() / "shared/repo/mine/letter.txt"));
    EXPECT_TRUE(fs::exists(env.root() / "shared/repo/format"));
    ASSERT_EQ(userInterface.boxes().size(), 1u);
    // Keeping it is reported after the deletion, pointing back to the list shown in the question.
    EXPECT_NE(userInterface.boxes()[0].find(L"Kept, as listed before:\n  " + wide((env.root() / "shared/repo").string())),
              std::wstring::npos);
}

// A repository the user had before (chosen as Chronodex's, "Using existing repository") holds
// no marker: deleting keeps it whole and names it, also where it lies in the data folder.
TEST_F(RemovalGuards, ARepositoryChronodexDidNotCreateIsKeptAndNamed)
{
    const struct {
        const char* what;
        fs::path repository;
        bool dataFolderGoes;
    } cases[] = {
        {"beside the data", env.root() / "shared/theirs", true},
        {"in the data folder", env.dataHome() / "Chronodex/repository", false},
    };
    for (const auto& theirs : cases) {
        SCOPED_TRACE(theirs.what);
        // Recreates the data folder, because the first case deletes it.
        TestEnvironment::writeFile(env.dataHome() / "Chronodex/CHX.log", "");
        // Looks like a repository (format file, db, hooks) but has no marker, so Chronodex did not
        // create it.
        TestEnvironment::writeFile(theirs.repository / "format", "5\n");
        TestEnvironment::writeFile(theirs.repository / "db/current", "other project\n");
        fs::create_directories(theirs.repository / "hooks");
        writeConfiguration(wide(theirs.repository.string()));

        AnsweringUserInterface userInterface(rigging::DELETE_DATA_CHOICE);
        const auto errorsBefore = Logger::getInstance()->errorLinesShown();
        EXPECT_EQ(run(RemoveAllAppData, wide((env.dataHome() / "Chronodex").string()) + L"<>", userInterface),
                  rigging::ACTION_SUCCEEDED);
        // Kept by choice, so said as such: no ERROR line, no warning.
        EXPECT_EQ(Logger::getInstance()->errorLinesShown(), errorsBefore);
        // No box may carry a warning icon.
        for (const auto& box : userInterface.script.boxes())
            EXPECT_NE(box.icon, rigging::BoxIcon::Warning) << platform::toUtf8(box.text);
        ASSERT_EQ(userInterface.boxes().size(), 1u);
        EXPECT_EQ(userInterface.boxes()[0].rfind(L"Kept, as listed before:\n  " + wide(theirs.repository.string()), 0), 0u)
            << platform::toUtf8(userInterface.boxes()[0]);
        // The repository's contents are byte-for-byte unchanged.
        EXPECT_EQ(TestEnvironment::readFile(theirs.repository / "db/current"), "other project\n");
        // In the data folder, the kept repository keeps the whole folder, log included.
        EXPECT_EQ(fs::exists(env.dataHome() / "Chronodex/CHX.log"), !theirs.dataFolderGoes);
        ASSERT_EQ(userInterface.questions().size(), 1u);
        const std::wstring named = L"These stay in any case:\n  " + wide(theirs.repository.string())
                                   + L" (Chronodex did not create it";
        EXPECT_NE(userInterface.questions()[0].find(named), std::wstring::npos)
            << platform::toUtf8(userInterface.questions()[0]);
        // shared/repo is marked but not named by the configuration, so it stays.
        EXPECT_TRUE(fs::exists(env.root() / "shared/repo/format")) << "a repository the configuration does not name";
    }
}

TEST_F(RemovalGuards, KeepingTheDataOrAnUpgradeDeletesNothing)
{
    writeConfiguration(wide((env.root() / "shared/repo").string()));
    const auto before = TestEnvironment::pathsUnder(env.root());
    const std::wstring dataFolder = wide((env.dataHome() / "Chronodex").string());

    // Answering "keep" still asks the one question, and deletes nothing.
    AnsweringUserInterface keep(rigging::KEEP_DATA_CHOICE);
    EXPECT_EQ(run(RemoveAllAppData, dataFolder + L"<>", keep), rigging::ACTION_SUCCEEDED);
    EXPECT_EQ(keep.questions().size(), 1u);

    AnsweringUserInterface upgrade(rigging::DELETE_DATA_CHOICE);
    // "1" after the separator makes this an upgrade run: it asks nothing and deletes nothing, even
    // though the answer given would be delete.
    EXPECT_EQ(run(RemoveAllAppData, dataFolder + L"<>1", upgrade), rigging::ACTION_SUCCEEDED);
    EXPECT_TRUE(upgrade.questions().empty());

    AnsweringUserInterface missingItem(rigging::DELETE_DATA_CHOICE);
    // Without the "<>" separator the data is incomplete. The action fails before asking anything.
    EXPECT_EQ(run(RemoveAllAppData, dataFolder, missingItem), rigging::ACTION_FAILED);
    EXPECT_TRUE(missingItem.questions().empty());
    // One snapshot covers all three runs, so none of them may have changed anything.
    EXPECT_EQ(TestEnvironment::pathsUnder(env.root()), before);
}

// The dialog names what goes; deleting takes exactly the repository and the data folder.
TEST_F(RemovalGuards, DeletingTakesTheRepositoryAndTheDataFolderOnly)
{
    // The trailing slash must still resolve to shared/repo, which the question names without the
    // slash.
    writeConfiguration(wide((env.root() / "shared/repo").string() + "/"));
    AnsweringUserInterface userInterface(rigging::DELETE_DATA_CHOICE);
    EXPECT_EQ(run(RemoveAllAppData, wide((env.dataHome() / "Chronodex").string()) + L"<>", userInterface),
              rigging::ACTION_SUCCEEDED);
    ASSERT_EQ(userInterface.questions().size(), 1u);
    // The question lists exactly two folders, the repository first and then the data folder.
    EXPECT_NE(userInterface.questions()[0].find(L"Deleting removes these folders:\n  "
                                              + wide((env.root() / "shared/repo").string()) + L"\n  "
                                              + wide((env.dataHome() / "Chronodex").string())),
              std::wstring::npos)
        << platform::toUtf8(userInterface.questions()[0]);
    // No box: everything the question named went, and nothing was kept.
    EXPECT_TRUE(userInterface.boxes().empty());
    EXPECT_FALSE(fs::exists(env.root() / "shared/repo"));
    EXPECT_FALSE(fs::exists(env.dataHome() / "Chronodex"));
    // Everything of the user's laid out in SetUp outside those two folders stays.
    EXPECT_TRUE(fs::exists(env.root() / "shared/plain/file.txt"));
    EXPECT_TRUE(fs::exists(env.home() / "notes.txt"));
    EXPECT_TRUE(fs::exists(env.dataHome() / "applications/other.desktop"));
}
