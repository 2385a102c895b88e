// The desktop tracked folder, the services, the start of the system, the log level, starting a
// program, the check for a pending removal, and the action data every action reads.
#include "SetupActionsFixture.h"
#include "MachineRestart.h"
#include "FakeServer.h"
#include "RunProgram.h"
#include "WaitFor.h"

#include "platform/base/SettingsFile.h"
#include "rigging/PendingRemovals.h"
#include "zbcommon/Logger.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

using namespace chxtest;
using rigging::ACTION_FAILED;
using rigging::ACTION_SUCCEEDED;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Upper bound for waits on programs started by the bus and on files written by programs started in
// the background.
constexpr auto LIMIT = std::chrono::seconds(60);

// Copies the jobs out of a configuration, since getTrackingJobs fills a vector passed to it.
std::vector<TrackingJob> jobsOf(const ZBConfiguration& configuration)
{
    std::vector<TrackingJob> jobs;
    configuration.getTrackingJobs(jobs);
    return jobs;
}

// ---- CreateDesktopTrackedFolder

class DesktopTrackedFolderTest : public SetupActionsFixture {
protected:
    // The desktop folder is the one named in the user-dirs file written below, so the action has
    // to read that file to find it.
    std::filesystem::path desktop = environment.home() / "Schreibtisch";
    std::filesystem::path folder = desktop / "My Tracked Folder";

    DesktopTrackedFolderTest()
    {
        // The value uses $HOME, so it must be expanded against the temporary environment's home.
        TestEnvironment::writeFile(environment.configHome() / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    }
};

TEST_F(DesktopTrackedFolderTest, TheFolderOnTheUsersDesktopBecomesAJobOnce)
{
    // The configuration and repository must exist before the core server can track a folder.
    installConfigurationAndRepository();
    {
        // A Watchpost that ends when it is told to quit, as the real one does.
        FakeServer watchpost(eventAdapterAddress());
        // The fake never ends on its own; this thread kills it once quit arrives, so it leaves the
        // bus as the real one would.
        std::thread ending([&] {
            if (waitFor([&] { return !watchpost.callsOf("quit").empty(); }, LIMIT))
                watchpost.kill();
        });
        EXPECT_EQ(run(&CreateDesktopTrackedFolder), ACTION_SUCCEEDED);
        ending.join();
        // The quit is sent once, after the job was made.
        EXPECT_EQ(watchpost.callsOf("quit").size(), 1u) << "Watchpost was not told to quit after the job was made";
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // Read back from the saved file, so the job must have been stored and not only held by the
    // server.
    auto jobs = jobsOf(storedConfiguration());
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].getPath().getLocalPath(), wide(folder));
    EXPECT_FALSE(served(COM_CLASS_ComHubworks.busName.data())) << "the core server did not end";

    // Already a job: nothing new, Watchpost left alone, the core server told to quit again.
    FakeServer watchpost(eventAdapterAddress());
    // The second run finds the folder already a job: the stored list keeps a single entry and no
    // quit reaches the fake event adapter.
    EXPECT_EQ(run(&CreateDesktopTrackedFolder), ACTION_SUCCEEDED);
    EXPECT_EQ(jobsOf(storedConfiguration()).size(), 1u);
    EXPECT_TRUE(watchpost.callsOf("quit").empty());
    EXPECT_FALSE(served(COM_CLASS_ComHubworks.busName.data())) << "the core server did not end";
    EXPECT_TRUE(userInterface.boxes().empty());
}

// A folder that is not tracked is a failed step: the installation must not report success.
TEST_F(DesktopTrackedFolderTest, WithoutTheCoreServerItSaysSoAndFails)
{
    // With the service entry removed, the bus cannot start the core server, so the call to it
    // fails.
    bus->uninstallService(std::string(COM_CLASS_ComHubworks.busName));
    EXPECT_EQ(run(&CreateDesktopTrackedFolder), ACTION_FAILED);
    EXPECT_THAT(userInterface.texts(),
                ElementsAre(L"Failed to create desktop tracked folder.\nThe core server could not be reached."));
    // The error line names the exception and the interface that was called.
    EXPECT_THAT(log->errors(), Contains(HasSubstr(L"CreateDesktopTrackedFolder CommunicationException calling AdminServer.")));
}

// The working copy of a repository deleted earlier refuses the folder: the action fails with the
// core server's reason in its ERROR line.
TEST_F(DesktopTrackedFolderTest, AFolderTheCoreServerRefusesFailsWithItsReason)
{
    installConfigurationAndRepository();
    const std::filesystem::path deleted = environment.root() / "deleted-repository";
    // The desktop folder is made a working copy whose repository is then deleted, so it points at
    // a repository that no longer exists; svnadmin and svn must be on PATH.
    chxtest::runProgramOrThrow({"svnadmin", "create", deleted.string()});
    chxtest::runProgramOrThrow({"svn", "checkout", "-q", "file://" + deleted.string(), folder.string()});
    std::filesystem::remove_all(deleted);
    EXPECT_EQ(run(&CreateDesktopTrackedFolder), ACTION_FAILED);
    // The same reason text is expected both in the box and in the error line.
    const std::wstring reason = L"The core server did not track " + wide(folder) + L": The folder " + wide(folder)
                                + L" is already a working copy of another repository.";
    // The box says why too: a fresh installation shows no ERROR line yet.
    EXPECT_THAT(userInterface.texts(), ElementsAre(L"Failed to create desktop tracked folder.\n" + reason));
    EXPECT_THAT(log->errors(), Contains(HasSubstr(reason)));
    // A refused folder leaves no job in the stored configuration.
    EXPECT_TRUE(jobsOf(storedConfiguration()).empty());
}

// ---- SetServiceConfig

class ServiceConfigTest : public SetupActionsFixture {};

TEST_F(ServiceConfigTest, BothUnitsAreEnabledAndStartedInOrderAndASecondRunChangesNothing)
{
    FakeSystemdManager systemd;
    // Each unit is enabled, reloaded and started before the next one; the server comes first, then
    // the event adapter.
    const std::vector<std::string> expected{
        "Subscribe",
        "EnableUnitFiles chronodex-server.service", "Reload", "StartUnit chronodex-server.service",
        "EnableUnitFiles chronodex-event-adapter.service", "Reload", "StartUnit chronodex-event-adapter.service"};
    EXPECT_EQ(run(&SetServiceConfig), ACTION_SUCCEEDED);
    EXPECT_EQ(systemd.callTexts(), expected);
    const auto enabled = systemd.enabledUnits();
    // The enabled units come back ordered by name, not in the order they were enabled.
    EXPECT_THAT(enabled, ElementsAre("chronodex-event-adapter.service", "chronodex-server.service"));

    systemd.clearCalls();
    // A second run makes the same calls and leaves the same units enabled.
    EXPECT_EQ(run(&SetServiceConfig), ACTION_SUCCEEDED);
    EXPECT_EQ(systemd.callTexts(), expected);
    EXPECT_EQ(systemd.enabledUnits(), enabled);
    EXPECT_TRUE(userInterface.boxes().empty());
}

TEST_F(ServiceConfigTest, AUnitThatCannotBeEnabledStopsTheActionWithItsBox)
{
    // Each case lists the calls made up to and including the failing enable; nothing after it is
    // called.
    const struct {
        const char* unit;
        const wchar_t* box;
        std::vector<std::string> calls;
    } cases[] = {
        {"chronodex-server.service", L"Could not change server Service.",
         {"Subscribe", "EnableUnitFiles chronodex-server.service"}},
        {"chronodex-event-adapter.service", L"Could not change event adapter Service.",
         {"Subscribe", "EnableUnitFiles chronodex-server.service", "Reload", "StartUnit chronodex-server.service",
          "EnableUnitFiles chronodex-event-adapter.service"}},
    };
    for (const auto& failing : cases) {
        SCOPED_TRACE(failing.unit);
        // A fresh manager per case, and the boxes are cleared so that only this case's box is
        // counted.
        FakeSystemdManager systemd;
        systemd.fail("EnableUnitFiles", failing.unit, "org.freedesktop.systemd1.NoSuchUnit");
        userInterface.clear();
        EXPECT_EQ(run(&SetServiceConfig), ACTION_FAILED);
        EXPECT_EQ(systemd.callTexts(), failing.calls);
        ASSERT_EQ(userInterface.boxes().size(), 1u);
        EXPECT_EQ(userInterface.boxes()[0].text, failing.box);
        // The enable failure's box has no icon, unlike the Error box shown when the manager cannot
        // be opened.
        EXPECT_EQ(userInterface.boxes()[0].icon, rigging::BoxIcon::None);
    }
}

TEST_F(ServiceConfigTest, AFailedStartDoesNotFailTheAction)
{
    FakeSystemdManager systemd;
    // Starting the units fails, yet the action succeeds and both units still end enabled.
    systemd.fail("StartUnit", "", "org.freedesktop.systemd1.JobFailed");
    EXPECT_EQ(run(&SetServiceConfig), ACTION_SUCCEEDED);
    EXPECT_EQ(systemd.enabledUnits().size(), 2u);
}

TEST_F(ServiceConfigTest, WithoutAUserManagerItCannotOpenIt)
{
    // No fake manager is on the bus, so the action cannot open it and shows an error box.
    EXPECT_EQ(run(&SetServiceConfig), ACTION_FAILED);
    EXPECT_THAT(userInterface.texts(), ElementsAre(L"Could not open SCM"));
    EXPECT_EQ(userInterface.boxes()[0].icon, rigging::BoxIcon::Error);
}

// ---- StartSystem

class StartSystemTest : public SetupActionsFixture {
protected:
    // The tray icon setting is saved to the configuration file before the start, so StartSystem
    // reads it from there.
    void startWithTheIcon(bool enabled)
    {
        installConfigurationAndRepository();
        ZBConfiguration configuration = storedConfiguration();
        configuration.setTrayIconEnabled(enabled);
        ASSERT_TRUE(configuration.save(wide(configFile)));

        EXPECT_EQ(run(&StartSystem), ACTION_SUCCEEDED);
        // Only the event adapter is awaited, whether the icon is on or off; no error line may be
        // written.
        EXPECT_TRUE(waitFor([&] { return served(COM_CLASS_ComEventAdapter.busName.data()); }, LIMIT))
            << "the system did not start: Watchpost never came";
        EXPECT_TRUE(log->errors().empty());
    }
};

TEST_F(StartSystemTest, WithTheTrayIconOn) { startWithTheIcon(true); }

TEST_F(StartSystemTest, WithTheTrayIconOff) { startWithTheIcon(false); }

TEST_F(StartSystemTest, WithoutSignalboxTheActionFails)
{
    // With the tray program's service removed, the start fails and the error line names the
    // TrayIcon call.
    bus->uninstallService(std::string(COM_CLASS_ComTray.busName));
    EXPECT_EQ(run(&StartSystem), ACTION_FAILED);
    EXPECT_THAT(log->errors(), Contains(HasSubstr(L"StartSystem CommunicationException calling TrayIcon.")));
}

// ---- SetNormalLogLevel

class LogLevelTest : public SetupActionsFixture {};

TEST_F(LogLevelTest, TheNormalLevelStillWritesErrors)
{
    // Starts from the verbose level 8 stored in the settings.
    platform::writeSettingNumber("loglevel", 8);
    EXPECT_EQ(run(&SetNormalLogLevel), ACTION_SUCCEEDED);
    // The action stores 1 as the normal level.
    EXPECT_EQ(platform::SettingsKey::open()->readNumber("loglevel"), 1);

    // forgetLogLevel is called so that the writes below follow the level now stored, not the one
    // read earlier.
    Logger::getInstance()->forgetLogLevel();
    Logger::getInstance()->error(L"still written", L"LogLevelTest");
    Logger::getInstance()->debug(L"not written", L"LogLevelTest");
    // At level 1 error lines are still written, and debug lines are not.
    EXPECT_TRUE(log->contains(L"ERROR LogLevelTest still written"));
    EXPECT_FALSE(log->contains(L"DEBUG LogLevelTest not written"));
}

TEST_F(LogLevelTest, MissingSettingsAreNotCreated)
{
    // With the settings file gone, the action still succeeds and does not create it again.
    std::filesystem::remove(platform::settingsFilePath());
    EXPECT_EQ(run(&SetNormalLogLevel), ACTION_SUCCEEDED);
    EXPECT_FALSE(std::filesystem::exists(platform::settingsFilePath()));
}

// ---- AsyncExecute and DummyCall

class ExecuteActionsTest : public SetupActionsFixture {
protected:
    // The folder name holds a space, and so does the script's name, so paths with spaces are
    // exercised too.
    std::filesystem::path tools = environment.root() / "my tools";
    std::filesystem::path program = tools / "record args";
    std::filesystem::path recorded = tools / "args.txt";

    ExecuteActionsTest()
    {
        // The script writes each argument in brackets, one per line, to a temporary file and then
        // renames it, so a waiting test never reads a half-written file.
        TestEnvironment::writeFile(program, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$(dirname \"$0\")/args.tmp\"\n"
                                            "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n");
        ::chmod(program.c_str(), 0755);
    }
};

TEST_F(ExecuteActionsTest, EachItemIsOneArgumentAndNothingIsReadByAShell)
{
    // Items after the first become arguments one by one; quotes, backquotes and $HOME come back as
    // written, so no shell read them: [$HOME `id` "q"] is one argument.
    EXPECT_EQ(run(&AsyncExecute, wide(program) + L"<>with space<>$HOME `id` \"q\"<>%u;x"), ACTION_SUCCEEDED);
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(recorded); }, LIMIT));
    EXPECT_EQ(TestEnvironment::readFile(recorded), "[with space]\n[$HOME `id` \"q\"]\n[%u;x]\n");
}

TEST_F(ExecuteActionsTest, ASingleItemStartsTheProgramWithoutParameters)
{
    // With only the program's path, the loop writes nothing and the recorded file is empty.
    EXPECT_EQ(run(&AsyncExecute, wide(program)), ACTION_SUCCEEDED);
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(recorded); }, LIMIT));
    EXPECT_EQ(TestEnvironment::readFile(recorded), "");
}

// The desktop's opener, as on a desktop that has one: it writes down what it was asked to open.
class DesktopOpenerTest : public ExecuteActionsTest {
protected:
    std::filesystem::path opened = tools / "opened.txt";

    DesktopOpenerTest()
    {
        // A fake xdg-open that writes its first argument through a temporary file and a rename,
        // like the script above.
        TestEnvironment::writeFile(tools / "bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"" + (tools / "opened.tmp").string()
                                                           + "\"\nmv \"" + (tools / "opened.tmp").string() + "\" \""
                                                           + opened.string() + "\"\n");
        ::chmod((tools / "bin/xdg-open").c_str(), 0755);
        const char* path = std::getenv("PATH");
        // Put first on PATH so it is found before any opener of the system; /usr/bin:/bin is used
        // when PATH is unset.
        environment.setVariable("PATH", (tools / "bin").string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
    }
};

TEST_F(DesktopOpenerTest, AMissingProgramIsAnErrorLineAndNothingStarts)
{
    // A missing program still lets the action succeed; only an error line records it.
    EXPECT_EQ(run(&AsyncExecute, wide(tools / "missing") + L"<>x"), ACTION_SUCCEEDED);
    EXPECT_THAT(log->errors(), Contains(HasSubstr(L"AsyncExecute Cannot open " + wide(tools / "missing"))));
    // A document opens with the opener; had the missing program gone there, its name would be first.
    TestEnvironment::writeFile(tools / "letter.txt", "a document\n");
    // A document, not a program, goes to the opener, which records its full path.
    EXPECT_EQ(run(&AsyncExecute, wide(tools / "letter.txt")), ACTION_SUCCEEDED);
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(opened); }, LIMIT));
    EXPECT_EQ(TestEnvironment::readFile(opened), (tools / "letter.txt").string() + "\n");
}

TEST_F(ExecuteActionsTest, DummyCallDoesNothing)
{
    // DummyCall writes no log line at all.
    EXPECT_EQ(run(&DummyCall), ACTION_SUCCEEDED);
    EXPECT_TRUE(log->lines().empty());
}

// ---- CheckRemovedShellExt and the removals at restart

class RemovedShellExtTest : public SetupActionsFixture {
protected:
    std::filesystem::path extensions = environment.root() / "extensions-4";
    // The extension file at the name the action checks for.
    std::filesystem::path extension = extensions / rigging::FILE_MANAGER_EXTENSION_NAME;

    // What an installation does to a module in place: a new file at the same path.
    static void replace(const std::filesystem::path& file, const std::string& content)
    {
        // Removing first makes a new file at the same path instead of rewriting the old one.
        std::filesystem::remove(file);
        TestEnvironment::writeFile(file, content);
    }

};

// A module can be replaced or removed while the file manager has it loaded: nothing waits for a
// restart. The installation keeps the extension, so a removal of it an uninstall scheduled is
// cancelled, whether the machine restarted since or not; other entries stay.
TEST_F(RemovedShellExtTest, AnInstallationCancelsTheExtensionsRemovalAndWaitsForNothing)
{
    // With nothing scheduled, the action shows no box.
    EXPECT_EQ(run(&CheckRemovedShellExt), ACTION_SUCCEEDED);
    EXPECT_TRUE(userInterface.boxes().empty());

    // An unrelated scheduled removal; it must survive the cancellation and still be carried out at
    // the restart.
    TestEnvironment::writeFile(environment.root() / "other.so", "x");
    rigging::scheduleRemovalAtRestart(environment.root() / "other.so");
    for (bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "after a restart" : "before a restart");
        TestEnvironment::writeFile(extension, "module 1");
        rigging::scheduleRemovalAtRestart(extension);
        // In the second pass the list is marked as made before a restart, before the action runs.
        if (restarted)
            pretendTheMachineRestarted(rigging::pendingRemovalListPath());
        userInterface.clear();
        EXPECT_EQ(run(&CheckRemovedShellExt), ACTION_SUCCEEDED);
        ASSERT_EQ(userInterface.boxes().size(), 1u);
        EXPECT_EQ(userInterface.boxes()[0].text, L"The removal of " + wide(extension)
                                                     + L" that the uninstall scheduled is cancelled: the installation "
                                                       L"keeps it.");
        EXPECT_EQ(userInterface.boxes()[0].icon, rigging::BoxIcon::Information);

        // A restart then performs the remaining removals: only other.so goes, and the extension
        // keeps its content.
        pretendTheMachineRestarted(rigging::pendingRemovalListPath());
        EXPECT_THAT(rigging::performRemovalsDueAfterRestart().removed, ElementsAre(environment.root() / "other.so"));
        EXPECT_EQ(TestEnvironment::readFile(extension), "module 1");
        // Recreated and scheduled again, so the next pass starts with the same unrelated entry.
        TestEnvironment::writeFile(environment.root() / "other.so", "x");
        rigging::scheduleRemovalAtRestart(environment.root() / "other.so");
    }
}

TEST_F(RemovedShellExtTest, AfterARestartTheNextRunRemovesOnlyTheFilesScheduled)
{
    const std::filesystem::path replaced = extensions / "replaced.so";
    const std::filesystem::path gone = extensions / "gone.so";
    const std::filesystem::path full = extensions / "full";
    const std::filesystem::path older = extensions / "listed-without-identity.so";
    TestEnvironment::writeFile(extension, "module");
    TestEnvironment::writeFile(replaced, "old module");
    TestEnvironment::writeFile(gone, "x");
    TestEnvironment::writeFile(full / "kept", "x");
    TestEnvironment::writeFile(older, "x");
    for (const auto& path : {extension, replaced, gone, full})
        rigging::scheduleRemovalAtRestart(path);
    pretendTheMachineRestarted(rigging::pendingRemovalListPath());
    // Appends by hand a line holding only a boot tag and a path; this entry is kept, not removed.
    TestEnvironment::writeFile(rigging::pendingRemovalListPath(),
                               TestEnvironment::readFile(rigging::pendingRemovalListPath()) + "an-earlier-boot\t"
                                   + older.string() + "\n");
    // Replaced after being scheduled, so a different file now sits at the path and the removal
    // keeps it.
    replace(replaced, "new module");
    // Already gone before the run, yet it is listed as removed.
    std::filesystem::remove(gone);
    TestEnvironment::writeFile(environment.root() / "waits.so", "x");
    // Scheduled after the restart, so it still waits for the next one.
    rigging::scheduleRemovalAtRestart(environment.root() / "waits.so");

    const rigging::DueRemovals due = rigging::performRemovalsDueAfterRestart();
    EXPECT_THAT(due.removed, ElementsAre(extension, gone));
    EXPECT_THAT(due.kept, ElementsAre(replaced, older));
    EXPECT_FALSE(std::filesystem::exists(extension));
    EXPECT_EQ(TestEnvironment::readFile(replaced), "new module");
    EXPECT_TRUE(std::filesystem::exists(older));
    // full still holds a file, so the folder is neither removed nor listed as removed.
    EXPECT_TRUE(std::filesystem::exists(full / "kept")) << "a folder goes only when empty";
    EXPECT_THAT(rigging::removalsWaitingForRestart(), ElementsAre(environment.root() / "waits.so"));

    // Only the folder that could not go stays for the next run.
    std::filesystem::remove(full / "kept");
    // The folder stayed scheduled; once empty, the next run removes it and keeps nothing.
    const rigging::DueRemovals next = rigging::performRemovalsDueAfterRestart();
    EXPECT_TRUE(next.kept.empty());
    EXPECT_THAT(next.removed, ElementsAre(full));
}

// ---- The action data

TEST(CustomActionData, IsCutAtEverySeparator)
{
    // An empty text gives one empty item, "a<>" gives a trailing empty item, and a single < or >
    // inside an item is kept.
    const struct {
        std::wstring text;
        std::vector<std::wstring> items;
    } cases[] = {
        {L"", {L""}},
        {L"a", {L"a"}},
        {L"a<>", {L"a", L""}},
        {L"a<><>b", {L"a", L"", L"b"}},
        {L"<>b", {L"", L"b"}},
        {L"/x<y>z<>/w", {L"/x<y>z", L"/w"}},
    };
    for (const auto& data : cases)
        EXPECT_EQ(rigging::splitCustomActionData(data.text), data.items) << StringUtil::convertToUTF8(data.text);
}

class ActionDataTest : public SetupActionsFixture {};

TEST_F(ActionDataTest, MissingEmptyRelativeAndOverlongItemsDoNothingButAnErrorLine)
{
    const std::wstring config = wide(configFile);
    const std::wstring repo = wide(repository);
    // The leading slash makes overlong one byte longer than MAX_ITEM_BYTES; the expected errors
    // below give its length as 4096 bytes.
    const std::wstring overlong = L"/" + std::wstring(rigging::MAX_ITEM_BYTES, L'x');
    const struct {
        const char* what;
        Action action;
        std::wstring data;
        const wchar_t* error;
    } cases[] = {
        {"config: item 1 missing", &CreateConfigFile, config, L"has no item 1"},
        {"config: nothing", &CreateConfigFile, L"", L"has no item 1"},
        {"config: empty path", &CreateConfigFile, L"<>" + repo, L"Item 0 of the action data is not an absolute path"},
        {"config: empty repository", &CreateConfigFile, config + L"<>", L"Item 1 of the action data is not an absolute path"},
        {"config: overlong repository", &CreateConfigFile, config + L"<>" + overlong, L"item 1 is 4096 bytes long"},
        {"repository: empty", &CreateRepository, L"", L"Item 0 of the action data is not an absolute path"},
        {"repository: relative", &CreateRepository, L"repository", L"Item 0 of the action data is not an absolute path"},
        {"repository: overlong", &CreateRepository, overlong, L"item 0 is 4096 bytes long"},
        {"execute: empty", &AsyncExecute, L"", L"Item 0 of the action data is not an absolute path"},
    };
    for (const auto& data : cases) {
        SCOPED_TRACE(data.what);
        // Each case fails with an error line instead of acting on bad data.
        EXPECT_EQ(run(data.action, data.data), ACTION_FAILED);
        EXPECT_THAT(log->errors(), Contains(HasSubstr(data.error)));
    }
    EXPECT_FALSE(std::filesystem::exists(configFile.parent_path() / "zb.xml"));
    EXPECT_FALSE(std::filesystem::exists(repository));
    // The relative "repository" case must not create a folder under the current directory either.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "repository"));
    // Bad action data gives error lines only, never a box.
    EXPECT_TRUE(userInterface.boxes().empty());
}

TEST_F(ActionDataTest, TheLongestItemIsTakenWhole)
{
    std::wstring longest = wide(repository) + L"/";
    // Padded with x until its UTF-8 form is exactly MAX_ITEM_BYTES bytes, one byte fewer than the
    // overlong item above.
    longest += std::wstring(rigging::MAX_ITEM_BYTES - StringUtil::convertToUTF8(longest).size(), L'x');
    // The comma expression stores the action data and then passes the session; two items are read
    // from it.
    const auto items = rigging::readActionItems((session.setProperty(rigging::CUSTOM_ACTION_DATA, longest + L"<>b"), session),
                                                L"Test", 2, {0});
    ASSERT_TRUE(items.has_value());
    // An item exactly at the limit is returned whole, neither refused nor cut.
    EXPECT_EQ((*items)[0], longest);
}

} // namespace
