// The built module's context menu, asked for and chosen from by a test host as the file manager
// does: against the real stand-in core server on the private bus for what the menu offers and
// what each command does to the jobs ("zb.xml") and the repository, with a fake Lookglass for
// the pages it opens and a recording helper program for the boxes; and against a fake core
// server that answers late for what the file manager must never wait for.
#include "BackgroundProgram.h"
#include "FakeServer.h"
#include "FolderView.h"
#include "MenuView.h"
#include "ModuleHost.h"
#include "PrivateBus.h"
#include "RunProgram.h"
#include "TestEnvironment.h"
#include "TrackedFolderSetup.h"
#include "WaitFor.h"

#include "interfaces/ComIdentifiers.h"
#include "zbcommon/FSEventHandlerDelegate.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/RepositoryBrowserDelegate.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/SystemAdminDelegate.h"
#include "zbcommon/TimeUtil.h"
#include "zbcommon/TrackedObjectManagerDelegate.h"
#include "zbcommon/TrackingJobManagerDelegate.h"
#include "zbcommon/ZBConfiguration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sdbus-c++/sdbus-c++.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using chxtest::FakeValue;
using chxtest::MenuView;
using chxtest::ModuleHost;
using chxtest::ShownMenuItem;
using chxtest::TestEnvironment;
using testing::ElementsAre;
using testing::IsEmpty;

using Labels = std::vector<std::string>;
using Arguments = std::vector<std::string>;
constexpr auto MENU_LIMIT = 60s;

FileLocation menuLocation(const fs::path& path) { return FileLocation(StringUtil::convertFromUTF8(path.string())); }
std::string utf8(const std::wstring& text) { return StringUtil::convertToUTF8(text); }

// The helper program's stand-in: each start leaves its arguments (NUL-separated) in a file.
class RecordingHelper {
public:
    explicit RecordingHelper(const fs::path& folder)
        : program_(folder / "record-helper")
        , calls_(folder / "calls")
    {
        fs::create_directories(calls_);
        TestEnvironment::writeFile(program_, "#!/bin/sh\n"
                                             "f=\"" + calls_.string() + "/$(date +%s%N).$$\"\n"
                                             "printf '%s\\0' \"$@\" > \"$f.tmp\" && mv \"$f.tmp\" \"$f\"\n");
        fs::permissions(program_, fs::perms::owner_all);
    }

    const fs::path& program() const { return program_; }

    std::vector<Arguments> calls() const
    {
        std::vector<Arguments> calls;
        for (const fs::path& file : recordFiles())
            calls.push_back(argumentsIn(file));
        return calls;
    }

    // Waits for the next start after `seen` starts and gives its arguments. Starts are counted in
    // the order this recorder first found them: a start that records itself later than another
    // (its own clock read earlier) never takes the place of one already handed out.
    std::optional<Arguments> waitForCall(std::size_t seen) const
    {
        const auto found = [&] {
            std::vector<fs::path> files = recordFiles();
            std::erase_if(files, [&](const fs::path& file) {
                return std::find(handedOut_.begin(), handedOut_.end(), file) != handedOut_.end();
            });
            handedOut_.insert(handedOut_.end(), files.begin(), files.end());
            return handedOut_.size() > seen;
        };
        if (!chxtest::waitFor(found, MENU_LIMIT))
            return std::nullopt;
        return argumentsIn(handedOut_[seen]);
    }

private:
    // The finished records, oldest clock first.
    std::vector<fs::path> recordFiles() const
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(calls_)) {
            if (entry.path().extension() != ".tmp")
                files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    static Arguments argumentsIn(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        Arguments arguments;
        for (std::string argument; std::getline(in, argument, '\0');)
            arguments.push_back(argument);
        return arguments;
    }

    fs::path program_;
    fs::path calls_;
    mutable std::vector<fs::path> handedOut_;
};

// Everything on a private bus, as dbus-monitor shows it: the method calls, by whom, to whom.
class BusMonitor {
public:
    struct Call {
        std::string sender;
        std::string destination;
        std::string member;
        std::string firstString; // the first string argument, if any
    };

    BusMonitor(const std::string& busAddress, const fs::path& file)
        : file_(file)
        , program_({"sh", "-c", "exec dbus-monitor --address \"$0\" --monitor > \"$1\"", busAddress, file.string()})
    {
        // Monitoring from the moment the monitor gave up its own name.
        if (!chxtest::waitFor([&] { return text().find("member=NameLost") != std::string::npos; }, MENU_LIMIT))
            throw std::runtime_error("dbus-monitor did not start on " + busAddress);
    }

    std::vector<Call> calls() const
    {
        std::vector<Call> calls;
        std::istringstream lines(text());
        bool inCall = false;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("method call ", 0) == 0) {
                calls.push_back({field(line, "sender="), field(line, "destination="), field(line, "member="), {}});
                inCall = true;
            } else if (!line.empty() && line[0] != ' ') {
                inCall = false;
            } else if (inCall && calls.back().firstString.empty() && line.find("string \"") != std::string::npos) {
                const std::size_t start = line.find('"') + 1;
                calls.back().firstString = line.substr(start, line.rfind('"') - start);
            }
        }
        return calls;
    }

private:
    static std::string field(const std::string& line, const std::string& name)
    {
        const std::size_t start = line.find(name);
        if (start == std::string::npos)
            return {};
        const std::size_t value = start + name.size();
        return line.substr(value, line.find_first_of(" ;", value) - value);
    }

    std::string text() const
    {
        std::ifstream in(file_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path file_;
    chxtest::BackgroundProgram program_;
};

class ContextMenuTest : public testing::Test {
protected:
    ContextMenuTest()
    {
        PathUtil::forgetCachedPaths();
        environment.setVariable("CHX_PATHBADGE_HELPER", helper.program().string());
        // Facts are asked again at every selection, so the menu follows every change at once.
        environment.setVariable("CHX_PATHBADGE_MENU_FRESHNESS_MS", "1");
    }

    std::unique_ptr<ModuleHost> loadModule()
    {
        auto host = std::make_unique<ModuleHost>(CHX_PATHBADGE_MODULE);
        if (host->menuProvider() == nullptr)
            throw std::runtime_error("the module serves no menu provider");
        return host;
    }

    static std::function<bool(const std::vector<ShownMenuItem>&)> showing(const Labels& expected)
    {
        return [expected](const std::vector<ShownMenuItem>& items) {
            Labels labels;
            for (const ShownMenuItem& top : items) {
                for (const ShownMenuItem& item : top.submenu)
                    labels.push_back(item.sensitive ? item.label : "[" + item.label + "]");
            }
            return labels == expected;
        };
    }

    // Shows the items as the file manager shows a folder before any menu opens on them: each
    // asked of the info provider until every answer is in.
    std::unique_ptr<chxtest::FolderView> show(const ModuleHost& host, const std::vector<fs::path>& paths)
    {
        auto view = std::make_unique<chxtest::FolderView>(host.infoProvider(), paths);
        view->open();
        EXPECT_TRUE(chxtest::runMainLoopUntil([&] { return view->settled(); }, MENU_LIMIT));
        return view;
    }

    TestEnvironment environment;
    RecordingHelper helper{environment.root() / "helper"};
};

// ---- against the real stand-in core server ----

class MenuOfATrackedFolder : public ContextMenuTest {
protected:
    MenuOfATrackedFolder()
    {
        bus.emplace();
        bus->installService(std::string(COM_CLASS_ComHubworks.busName), CHX_HUBWORKS_PROGRAM, {"-Embedding"});
        gui.emplace(chxtest::mainWindowAddress());
        for (const char* name : {"a.txt", "sub/b.txt", "run.log"})
            TestEnvironment::writeFile(folder / name, "text\n");
        TestEnvironment::writeFile(outside / "c.txt", "text\n");

        const fs::path repository = environment.dataHome() / "Chronodex/repository";
        jobId = chxtest::createRepositoryAndTrackLeavingOutLogs(admin, jobs, repository, folder);
    }

    std::vector<TrackingJob> storedJobs() const
    {
        ZBConfiguration configuration;
        EXPECT_TRUE(configuration.load(StringUtil::convertFromUTF8(configFile().string())));
        std::vector<TrackingJob> stored;
        configuration.getTrackingJobs(stored);
        return stored;
    }
    std::optional<TrackingJob> storedJobAt(const fs::path& path) const
    {
        for (const TrackingJob& job : storedJobs()) {
            if (job.getPath() == menuLocation(path))
                return job;
        }
        return std::nullopt;
    }
    fs::path configFile() const { return environment.dataHome() / "Chronodex/zb.xml"; }

    std::vector<RevisionInfo> revisionsOf(const fs::path& path, int maximum = 100)
    {
        std::vector<RevisionInfo> revisions;
        browser.getRevisionInfo(browser.getTrackedObject(menuLocation(path)), maximum, revisions);
        return revisions;
    }
    std::wstring newestMessageOf(const fs::path& path)
    {
        const std::vector<RevisionInfo> newest = revisionsOf(path, 1);
        return newest.empty() ? std::wstring() : newest[0].getMessage();
    }
    void recordChanges(const fs::path& path, int count)
    {
        for (int i = 0; i < count; ++i) {
            const std::size_t before = revisionsOf(path).size();
            TestEnvironment::writeFile(path, "version " + std::to_string(i) + "\n");
            events.notifyChanged(StringUtil::convertFromUTF8(path.string()));
            ASSERT_TRUE(chxtest::waitFor([&] { return revisionsOf(path).size() > before; }, MENU_LIMIT));
        }
    }

    std::optional<chxtest::PrivateBus> bus;
    std::optional<chxtest::FakeServer> gui;
    SystemAdminDelegate admin;
    TrackingJobManagerDelegate jobs;
    RepositoryBrowserDelegate browser;
    TrackedObjectManagerDelegate objects;
    FSEventHandlerDelegate events;
    int jobId = 0;
    fs::path folder = environment.root() / "docs";
    fs::path outside = environment.root() / "outside";
};

TEST_F(MenuOfATrackedFolder, TheMenuFollowsTheTrackingStateOfTheFirstSelectedItem)
{
    const auto host = loadModule();
    MenuView menu(host->menuProvider());
    const Labels commands{"History...", "Tag current...", "Exclude from tracking"};
    struct Case {
        const char* what;
        std::vector<fs::path> selection;
        Labels expected;
    };
    const Case cases[] = {
        {"several items, the first a job folder",
         {folder, outside},
         {"[Pause Tracking...]", "[History...]", "[Tag current...]", "[Exclude from tracking]"}},
        {"an untracked folder", {outside}, {"Start Tracking"}},
        {"a folder that holds a tracked folder", {environment.root()}, {"[Not trackable]"}},
        {"an untracked file", {outside / "c.txt"}, {}},
        {"a subfolder of a job", {folder / "sub"}, commands},
        {"a file the job's rules exclude", {folder / "run.log"}, {"Include into tracking"}},
    };
    for (const Case& item : cases) {
        EXPECT_TRUE(menu.openUntil(item.selection, showing(item.expected), MENU_LIMIT))
            << item.what << ": " << testing::PrintToString(menu.chronodexLabels());
    }
    // The same first item alone: the known facts serve at once.
    menu.open({folder});
    EXPECT_EQ(menu.chronodexLabels(), (Labels{"Pause Tracking...", "History...", "Tag current...", "Exclude from tracking"}));
}

// The file manager asks once per opening and does not rebuild a menu on screen: the first
// opening on an item never asked before must carry the submenu.
TEST_F(MenuOfATrackedFolder, TheFirstOpeningOnAnItemNeverAskedBeforeCarriesTheSubmenu)
{
    const auto host = loadModule();
    const auto shown = show(*host, {folder, folder / "a.txt", folder / "sub", folder / "run.log", outside});
    MenuView menu(host->menuProvider());
    const Labels commands{"History...", "Tag current...", "Exclude from tracking"};
    Labels jobFolder{"Pause Tracking..."};
    jobFolder.insert(jobFolder.end(), commands.begin(), commands.end());

    EXPECT_EQ((menu.open({folder / "sub"}), menu.chronodexLabels()), commands);
    EXPECT_EQ((menu.open({folder}), menu.chronodexLabels()), jobFolder);
    EXPECT_EQ((menu.open({folder / "run.log"}), menu.chronodexLabels()), Labels{"Include into tracking"});
    // A file's revisions come with its own facts; its commands are there in any case.
    menu.open({folder / "a.txt"});
    ASSERT_EQ(menu.items().size(), 1u);
    EXPECT_EQ(menu.items()[0].label, "Chronodex");
    EXPECT_THAT(menu.chronodexLabels(), testing::IsSupersetOf(commands));
}

TEST_F(MenuOfATrackedFolder, ATrackedFileOffersItsFiveNewestRevisionsAndMoreOpensTheHistory)
{
    recordChanges(folder / "a.txt", 7);
    const std::vector<RevisionInfo> revisions = revisionsOf(folder / "a.txt");
    ASSERT_EQ(revisions.size(), 8u);
    // Changes within one minute read alike by date and time: each item then tells more.
    const auto isItemOf = [&](const std::string& label, std::size_t i) {
        std::string dateTime = utf8(TimeUtil::getRevisionDateTimeString(revisions[i].getDate()));
        dateTime.erase(dateTime.find_last_not_of(' ') + 1);
        return label.rfind("Revision " + dateTime, 0) == 0;
    };
    const auto whole = [&](const std::vector<ShownMenuItem>& items) {
        Labels labels;
        for (const ShownMenuItem& top : items) {
            for (const ShownMenuItem& item : top.submenu)
                labels.push_back(item.label);
        }
        if (labels.size() != 9 || std::set<std::string>(labels.begin(), labels.end()).size() != 9)
            return false;
        for (std::size_t i = 0; i < 5; ++i) {
            if (!isItemOf(labels[i], i))
                return false;
        }
        return Labels(labels.begin() + 5, labels.end())
               == Labels{"More...", "History...", "Tag current...", "Exclude from tracking"};
    };

    const auto host = loadModule();
    MenuView menu(host->menuProvider());
    ASSERT_TRUE(menu.openUntil({folder / "a.txt"}, whole, MENU_LIMIT)) << testing::PrintToString(menu.chronodexLabels());

    ASSERT_TRUE(menu.choose("More..."));
    ASSERT_TRUE(gui->waitForCalls(1));
    ASSERT_EQ(gui->journal()[0].method, "showHistoryBrowser");
    EXPECT_EQ(gui->journal()[0].args[0].asString(), (folder / "a.txt").string());

    // The second newest revision, viewed or restored in the helper program.
    ASSERT_TRUE(menu.chooseAt(1));
    const std::optional<Arguments> call = helper.waitForCall(0);
    ASSERT_TRUE(call);
    const TrackedObjectRecord file = objects.getTrackedObject(menuLocation(folder / "a.txt"));
    EXPECT_EQ(*call, (Arguments{"--view-or-restore", std::to_string(revisions[1].getRevision()),
                                (folder / "a.txt").string(), utf8(file.getCompanionPath().toString())}));
}

TEST_F(MenuOfATrackedFolder, TaggedOnlyMenusShowTheTagsLastFirstWithTheirNamesAsWritten)
{
    admin.setTaggedOnlyDefault(true);
    const auto host = loadModule();
    MenuView menu(host->menuProvider());
    const fs::path file = folder / "a.txt";
    EXPECT_TRUE(menu.openUntil({file}, showing({"[No tagged revisions]", "History...", "Tag current...",
                                                "Exclude from tracking"})))
        << testing::PrintToString(menu.chronodexLabels());

    // A name the menu would read as a mnemonic, and one longer than any fixed buffer.
    const std::wstring longName(300, L'x');
    const TrackedObjectRecord object = objects.getTrackedObject(menuLocation(file));
    for (const std::wstring& name : {std::wstring(L"A"), std::wstring(L"B_1 & co"), std::wstring(L"C"), longName})
        ASSERT_TRUE(objects.addTag(object, name));
    std::vector<RevisionTag> tags;
    ASSERT_TRUE(browser.getTags(object, tags));
    ASSERT_EQ(tags.size(), 4u);

    const Labels expected{"Revision " + utf8(longName), "Revision C", "Revision B__1 & co", "Revision A",
                          "History...", "Tag current...", "Exclude from tracking"};
    ASSERT_TRUE(menu.openUntil({file}, showing(expected), MENU_LIMIT)) << testing::PrintToString(menu.chronodexLabels());

    // The tag's item views or restores the revision that set the tag.
    ASSERT_TRUE(menu.choose("Revision C"));
    const std::optional<Arguments> call = helper.waitForCall(0);
    ASSERT_TRUE(call);
    ASSERT_EQ(call->size(), 4u);
    EXPECT_EQ((*call)[0], "--view-or-restore");
    EXPECT_EQ((*call)[1], std::to_string(tags[2].revision + 1));
    EXPECT_EQ((*call)[2], file.string());
}

TEST_F(MenuOfATrackedFolder, PauseAndResumeReachTheCoreServerAndTheNextMenuFollowsTheJob)
{
    const auto host = loadModule();
    MenuView menu(host->menuProvider());
    ASSERT_TRUE(menu.openUntil({folder}, showing({"Pause Tracking...", "History...", "Tag current...",
                                                    "Exclude from tracking"})));
    ASSERT_TRUE(menu.choose("Pause Tracking..."));
    EXPECT_EQ(helper.waitForCall(0), (Arguments{"--information", "Tracking is now paused for this folder."}));
    ASSERT_TRUE(storedJobAt(folder));
    EXPECT_FALSE(storedJobAt(folder)->isActive());

    // Asked again after the job changed, the menu offers resuming, and resuming is what runs.
    ASSERT_TRUE(menu.openUntil({folder}, showing({"Resume Tracking...", "History...", "Tag current...",
                                                    "Exclude from tracking"})));
    ASSERT_TRUE(menu.choose("Resume Tracking..."));
    EXPECT_EQ(helper.waitForCall(1), (Arguments{"--information", "Tracking is now active for this folder."}));
    EXPECT_TRUE(storedJobAt(folder)->isActive());
}

TEST_F(MenuOfATrackedFolder, ExcludeAndIncludeChangeTheJobAndARefusalIsShown)
{
    const auto host = loadModule();
    MenuView menu(host->menuProvider());
    const fs::path file = folder / "sub/b.txt";
    ASSERT_TRUE(menu.openUntil({file}, [](const auto& items) { return !items.empty(); }));
    ASSERT_TRUE(menu.choose("Exclude from tracking"));
    ASSERT_TRUE(chxtest::waitFor([&] { return !storedJobAt(folder)->isTracked(menuLocation(file)); }, MENU_LIMIT));
    // The job's rules are saved before its deletion is committed.
    EXPECT_TRUE(chxtest::waitFor([&] { return newestMessageOf(folder) == L"3:deleted"; }, MENU_LIMIT))
        << "newest: " << StringUtil::convertToUTF8(newestMessageOf(folder));

    ASSERT_TRUE(menu.openUntil({file}, showing({"Include into tracking"})));
    ASSERT_TRUE(menu.choose("Include into tracking"));
    ASSERT_TRUE(chxtest::waitFor([&] { return storedJobAt(folder)->isTracked(menuLocation(file)); }, MENU_LIMIT));
    ASSERT_TRUE(chxtest::waitFor([&] { return newestMessageOf(folder) == L"2:added"; }, MENU_LIMIT));
    EXPECT_THAT(helper.calls(), IsEmpty());

    // The core server refuses to exclude a job's own folder: the user is told why.
    ASSERT_TRUE(menu.openUntil({folder}, [](const auto& items) { return !items.empty(); }));
    ASSERT_TRUE(menu.choose("Exclude from tracking"));
    EXPECT_EQ(helper.waitForCall(0),
              (Arguments{"--error", "Sorry, but I was unable to complete the operation.\n"
                                    "A tracked folder cannot exclude itself; stop tracking it instead."}));
    EXPECT_TRUE(storedJobAt(folder)->isTracked(menuLocation(folder / "a.txt")));
}

TEST_F(MenuOfATrackedFolder, StartTrackingTracksTheFolderAndTellsTheUser)
{
    const auto host = loadModule();
    MenuView menu(host->menuProvider());
    ASSERT_TRUE(menu.openUntil({outside}, showing({"Start Tracking"})));
    ASSERT_TRUE(menu.choose("Start Tracking"));
    EXPECT_EQ(helper.waitForCall(0), (Arguments{"--information", "Started tracking of folder " + outside.string()}));
    const std::optional<TrackingJob> job = storedJobAt(outside);
    ASSERT_TRUE(job);
    EXPECT_TRUE(job->isActive());
    EXPECT_FALSE(revisionsOf(outside / "c.txt").empty());

    // A second start of the same folder is refused, and the core server's reason shown.
    ASSERT_TRUE(menu.choose("Start Tracking"));
    const std::optional<Arguments> refused = helper.waitForCall(1);
    ASSERT_TRUE(refused);
    ASSERT_EQ(refused->size(), 2u);
    EXPECT_EQ((*refused)[0], "--error");
    EXPECT_THAT((*refused)[1], testing::StartsWith("Sorry, but I was unable to complete the operation.\n"));
    EXPECT_THAT((*refused)[1], testing::HasSubstr("already tracked"));
}

TEST_F(MenuOfATrackedFolder, HistoryAndTagOpenLookglassForTheItem)
{
    const auto host = loadModule();
    MenuView menu(host->menuProvider());
    ASSERT_TRUE(menu.openUntil({folder / "sub"}, [](const auto& items) { return !items.empty(); }));
    ASSERT_TRUE(menu.choose("History..."));
    ASSERT_TRUE(menu.choose("Tag current..."));
    ASSERT_TRUE(gui->waitForCalls(2));
    const std::vector<chxtest::FakeCall> calls = gui->journal();
    EXPECT_EQ(calls[0].method, "showHistoryBrowser");
    EXPECT_EQ(calls[0].args[0].asString(), (folder / "sub").string());
    EXPECT_EQ(calls[1].method, "showTagDialog");
    EXPECT_EQ(calls[1].args[0].asString(), (folder / "sub").string());
}

// The user's own checkout in the tracked folder is left out: nothing in it carries the emblem,
// and its menu offers no rule to change and no page to open, but says why there is nothing.
TEST_F(MenuOfATrackedFolder, ItemsOfTheUsersCheckoutCarryNoEmblemAndTheirMenuSaysWhy)
{
    const fs::path checkout = folder / "theirs";
    const fs::path theirRepository = environment.root() / "userrepo";
    chxtest::runProgramOrThrow({"svnadmin", "create", theirRepository.string()});
    chxtest::runProgramOrThrow(
        {"svn", "--non-interactive", "checkout", "-q", "file://" + theirRepository.string(), checkout.string()});
    for (const char* name : {"a.txt", "run.log", "src/b.c"})
        TestEnvironment::writeFile(checkout / name, "x\n");
    const std::string configuration = chxtest::runProgramOrThrow({"cat", configFile().string()});

    environment.setVariable("CHX_PATHBADGE_PATIENCE_MS", "60000");
    const auto host = loadModule();
    const std::vector<fs::path> items{folder / "a.txt", checkout, checkout / "a.txt", checkout / "run.log",
                                      checkout / "src", checkout / "src/b.c", folder / "sub"};
    const auto shown = show(*host, items);
    EXPECT_EQ(shown->emblemsOf(folder / "a.txt"), std::vector<std::string>{"chronodex"});
    EXPECT_EQ(shown->emblemsOf(folder / "sub"), std::vector<std::string>{"chronodex"});
    for (const fs::path& leftOut : {checkout, checkout / "a.txt", checkout / "src", checkout / "src/b.c"})
        EXPECT_THAT(shown->emblemsOf(leftOut), IsEmpty()) << leftOut;

    MenuView menu(host->menuProvider());
    for (const fs::path& leftOut : {checkout / "a.txt", checkout, checkout / "run.log", checkout / "src"}) {
        EXPECT_TRUE(menu.openUntil({leftOut}, showing({"History...", "Tag current..."}), MENU_LIMIT))
            << leftOut << ": " << testing::PrintToString(menu.chronodexLabels());
    }
    // Each choice starts a helper process of its own, which may record itself after the next
    // one's: each is awaited before the next choice.
    menu.open({checkout / "a.txt"});
    const std::string why = (checkout / "a.txt").string() + " lies in your own Subversion checkout " + checkout.string()
                            + ", which Chronodex leaves out: nothing in it is recorded, so ";
    ASSERT_TRUE(menu.choose("History..."));
    EXPECT_EQ(helper.waitForCall(0), (Arguments{"--information", why + "it has no history in Chronodex."}));
    ASSERT_TRUE(menu.choose("Tag current..."));
    EXPECT_EQ(helper.waitForCall(1), (Arguments{"--information", why + "it cannot be tagged."}));
    EXPECT_TRUE(gui->journal().empty());
    EXPECT_EQ(chxtest::runProgramOrThrow({"cat", configFile().string()}), configuration);
}

// A core server quit on purpose stays quit for everything the module asks without the user
// choosing a command: the emblems, a menu's first opening, the facts and emblems asked again
// after a job changed. Each delegate of the module was connected to the server before, and asks
// again after the quit; a bus monitor sees no call to the core server's name (the bus would start
// it for one). Once started by the user's choice the menu comes at the first opening, also while
// the facts asked at the start are still on their way.
TEST_F(MenuOfATrackedFolder, NothingTheModuleAsksStartsACoreServerQuitOnPurpose)
{
    const std::string coreServer(COM_CLASS_ComHubworks.busName);
    const auto host = loadModule();
    MenuView menu(host->menuProvider());
    const auto before = show(*host, {folder / "a.txt"});
    ASSERT_TRUE(menu.openUntil({folder / "a.txt"}, [](const auto& items) {
        return !items.empty() && items[0].submenu.size() > 3 && items[0].submenu[0].label.rfind("Revision ", 0) == 0;
    }, MENU_LIMIT)) << testing::PrintToString(menu.chronodexLabels());

    admin.quitHubworks();
    ASSERT_TRUE(chxtest::waitFor([&] { return bus->processServing(coreServer) == 0; }, MENU_LIMIT));
    const BusMonitor monitor(bus->address(), environment.root() / "monitor.txt");
    // What the module asked for the core server's owner: its questions, refused without a start.
    const auto askedOwner = [&] {
        std::set<std::string> askers;
        std::size_t questions = 0;
        for (const BusMonitor::Call& call : monitor.calls()) {
            if (call.member == "GetNameOwner" && call.firstString == coreServer) {
                askers.insert(call.sender);
                ++questions;
            }
        }
        return std::pair(askers.size(), questions);
    };

    const std::vector<fs::path> later{folder / "sub", folder / "sub/b.txt", outside / "c.txt"};
    const auto shown = show(*host, later);
    menu.open({folder / "sub"});
    // The emblems' worker and the menu's facts, each on a connection of its own.
    ASSERT_TRUE(chxtest::waitFor([&] { return askedOwner().first >= 2; }, MENU_LIMIT));
    // A job changed (the configuration written again): the files shown and the menu are asked again.
    const std::size_t questions = askedOwner().second;
    TestEnvironment::writeFile(configFile(), chxtest::runProgramOrThrow({"cat", configFile().string()}));
    ASSERT_TRUE(chxtest::runMainLoopUntil(
        [&] { return askedOwner().second >= questions + 2 && shown->settled() && before->settled(); }, MENU_LIMIT));

    for (const BusMonitor::Call& call : monitor.calls())
        EXPECT_NE(call.destination, coreServer) << call.member << " from " << call.sender;
    EXPECT_EQ(bus->processServing(coreServer), 0);
    for (const fs::path& path : later)
        EXPECT_THAT(shown->emblemsOf(path), IsEmpty()) << path;

    // The user starts it (any program's command): emblems and the menu follow without a restart.
    EXPECT_FALSE(SystemAdminDelegate().getTaggedOnlyDefault());
    EXPECT_TRUE(chxtest::runMainLoopUntil(
        [&] { return shown->settled() && shown->emblemsOf(folder / "sub") == Labels{"chronodex"}; }, MENU_LIMIT));
    EXPECT_EQ((menu.open({folder / "sub"}), menu.chronodexLabels()),
              (Labels{"History...", "Tag current...", "Exclude from tracking"}));
}

TEST_F(MenuOfATrackedFolder, ACommandLookglassCannotServeIsShownAsFailed)
{
    gui->fail("showTagDialog", platform::E_FAIL);
    const auto host = loadModule();
    MenuView menu(host->menuProvider());
    ASSERT_TRUE(menu.openUntil({folder / "sub"}, [](const auto& items) { return !items.empty(); }));
    ASSERT_TRUE(menu.choose("Tag current..."));
    EXPECT_EQ(helper.waitForCall(0), (Arguments{"--error", "Sorry, but I was unable to complete the operation."}));
}

// The desktop's notification service as the freedesktop interface has it: each notice it is given
// is kept (summary and body) and answered with an id of its own.
class NotificationService {
public:
    NotificationService()
        : connection_(sdbus::createSessionBusConnection("org.freedesktop.Notifications"))
        , object_(sdbus::createObject(*connection_, "/org/freedesktop/Notifications"))
    {
        object_->registerMethod("Notify")
            .onInterface("org.freedesktop.Notifications")
            .implementedAs([this](const std::string&, std::uint32_t, const std::string&, const std::string& summary,
                                  const std::string& body, const std::vector<std::string>&,
                                  const std::map<std::string, sdbus::Variant>&, std::int32_t) {
                std::lock_guard lock(mutex_);
                shown_.push_back(summary + "\n" + body);
                return static_cast<std::uint32_t>(shown_.size());
            });
        object_->finishRegistration();
        connection_->enterEventLoopAsync();
    }

    std::vector<std::string> shown() const
    {
        std::lock_guard lock(mutex_);
        return shown_;
    }

private:
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IObject> object_;
    mutable std::mutex mutex_;
    std::vector<std::string> shown_;
};

// The helper program that shows a command's outcome cannot start (removed, or not executable):
// the command does not end unseen, the desktop says that it cannot be carried out and why.
TEST_F(MenuOfATrackedFolder, ACommandWhoseHelperCannotStartSaysSoOnTheDesktop)
{
    const fs::path missing = environment.root() / "no such helper";
    environment.setVariable("CHX_PATHBADGE_HELPER", missing.string());
    NotificationService desktop;
    gui->fail("showTagDialog", platform::E_FAIL);
    const auto host = loadModule();
    MenuView menu(host->menuProvider());
    ASSERT_TRUE(menu.openUntil({folder / "sub"}, [](const auto& items) { return !items.empty(); }));
    ASSERT_TRUE(menu.choose("Tag current..."));
    ASSERT_TRUE(chxtest::runMainLoopUntil([&] { return !desktop.shown().empty(); }, MENU_LIMIT))
        << "nothing told that the command cannot run";
    const std::string told = desktop.shown().front();
    EXPECT_EQ(told.rfind("Chronodex cannot carry out the command.\n", 0), 0u) << told;
    EXPECT_NE(told.find(missing.string() + ", cannot be started"), std::string::npos) << told;
}

// ---- against a fake core server ----

class MenuFromAFakeCoreServer : public ContextMenuTest {
protected:
    void setUpProduct() { TestEnvironment::writeFile(environment.dataHome() / "Chronodex/zb.xml", "<zb/>\n"); }

    chxtest::PrivateBus bus;
    chxtest::FakeServer core{chxtest::coreServerAddress()};
    fs::path folder = environment.root() / "docs";
};

TEST_F(MenuFromAFakeCoreServer, WithoutAConfigurationFileThereIsNoMenuAndNothingIsAsked)
{
    fs::create_directories(folder);
    const auto host = loadModule();
    MenuView menu(host->menuProvider());
    EXPECT_THAT(menu.open({folder}), IsEmpty());
    chxtest::runMainLoopUntil([] { return false; }, 300ms);
    EXPECT_THAT(menu.open({folder}), IsEmpty());
    EXPECT_EQ(core.instancesCreated(), 0u);
}

// Installed while the file manager runs, then removed keeping the history: the menu comes
// without a restart and goes with the removal, after which a right-click asks nothing.
TEST_F(MenuFromAFakeCoreServer, TheMenuFollowsTheInstallationAndTheRemovalWhileTheFileManagerRuns)
{
    fs::create_directories(folder);
    const auto host = loadModule();
    MenuView menu(host->menuProvider());
    ASSERT_THAT(menu.open({folder}), IsEmpty());

    // The user right-clicks again, as nothing told the file manager to.
    setUpProduct();
    ASSERT_TRUE(chxtest::runMainLoopUntil([&] { return showing({"Start Tracking"})(menu.open({folder})); }, MENU_LIMIT))
        << "no menu once Chronodex was set up";

    TestEnvironment::writeFile(fs::path(StringUtil::convertToUTF8(PathUtil::getRemovalMarkPath())), "removed\n");
    ASSERT_TRUE(chxtest::runMainLoopUntil([&] { return menu.open({folder}).empty(); }, MENU_LIMIT))
        << "the menu stayed after the removal";
    chxtest::runMainLoopUntil([] { return false; }, 300ms);
    const std::size_t asked = core.journal().size();
    for (int click = 0; click < 3; ++click)
        EXPECT_THAT(menu.open({folder}), IsEmpty());
    chxtest::runMainLoopUntil([] { return false; }, 300ms);
    EXPECT_EQ(core.journal().size(), asked);
}

TEST_F(MenuFromAFakeCoreServer, ASlowCoreServerNeverHoldsUpTheFileManager)
{
    setUpProduct();
    fs::create_directories(folder);
    core.delay("getTrackingForJob", 1500ms);
    const auto host = loadModule();
    MenuView menu(host->menuProvider());
    chxtest::StallMeter stalls;

    // The file manager gets its answer at once: nothing is known yet.
    EXPECT_THAT(menu.open({folder}), IsEmpty());
    ASSERT_TRUE(menu.openUntil({folder}, showing({"Start Tracking"}), MENU_LIMIT));
    // A menu built while waiting would have held the main loop for the whole answer (1.5 s).
    EXPECT_LT(stalls.longest(), 500ms);
}

TEST_F(MenuFromAFakeCoreServer, WhileTheMenusFactsAreLateTheFirstOpeningShowsWhatTheEmblemToldAtOnce)
{
    setUpProduct();
    core.answer("getTrackingJobByPath", {FakeValue::list({1, folder.string(), 0, 0, 0, FakeValue::list({0, 1, 1, 0, ""})})});
    core.delay("getTrackingForJob", 1500ms);
    TestEnvironment::writeFile(folder / "a.txt", "text\n");
    fs::create_directories(folder / "sub");
    const auto host = loadModule();
    const auto shown = show(*host, {folder, folder / "a.txt", folder / "sub"});
    MenuView menu(host->menuProvider());
    chxtest::StallMeter stalls;

    const Labels commands{"History...", "Tag current...", "Exclude from tracking"};
    EXPECT_EQ((menu.open({folder / "a.txt"}), menu.chronodexLabels()), commands);
    EXPECT_EQ((menu.open({folder}), menu.chronodexLabels()),
              (Labels{"Pause Tracking...", "History...", "Tag current...", "Exclude from tracking"}));
    // The file manager waited for an answer on its way, never for a whole slow call (1.5 s).
    EXPECT_LT(stalls.longest(), 500ms);
}

TEST_F(MenuFromAFakeCoreServer, AnAnswerThatChangesNothingDoesNotAskTheFileManagerAgain)
{
    setUpProduct();
    fs::create_directories(folder);
    const auto host = loadModule();
    MenuView menu(host->menuProvider());
    ASSERT_TRUE(menu.openUntil({folder}, showing({"Start Tracking"}), MENU_LIMIT));
    const int updates = menu.updatesSignalled();

    // Each selection asks again (the facts are always old here); the same answer is no news,
    // else the file manager would ask, and the module ask, without end.
    for (int round = 0; round < 5; ++round) {
        const std::size_t asked = core.callsOf("getTrackingForJob").size();
        // While the last answer is still on its way (or younger than the freshness, 1 ms here)
        // a selection asks nothing: select again, as the file manager does, until one asks.
        ASSERT_TRUE(chxtest::runMainLoopUntil(
            [&] {
                menu.open({folder});
                return core.callsOf("getTrackingForJob").size() > asked;
            },
            MENU_LIMIT));
    }
    chxtest::runMainLoopUntil([] { return false; }, 500ms);
    EXPECT_EQ(menu.updatesSignalled(), updates);
    EXPECT_EQ(menu.chronodexLabels(), Labels{"Start Tracking"});
}

TEST_F(MenuFromAFakeCoreServer, AnUnreachableCoreServerGivesNoMenu)
{
    setUpProduct();
    fs::create_directories(folder);
    core.fail("getTrackingForJob", platform::RPC_S_CALL_FAILED);
    const auto host = loadModule();
    MenuView menu(host->menuProvider());
    EXPECT_THAT(menu.open({folder}), IsEmpty());
    ASSERT_TRUE(core.waitForCalls(1));
    // Asked again at the next opening: still no menu.
    EXPECT_THAT(menu.open({folder}), IsEmpty());
}

} // namespace
