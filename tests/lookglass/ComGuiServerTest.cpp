// Lookglass's bus server inside the test process: each IComGUI call, made by a client on another
// thread as Signalbox makes it, is answered before the main window's slot runs, and the paths
// reach the window as they should.
#include "PrivateBus.h"
#include "TestEnvironment.h"
#include "WaitServingQt.h"

#include "../zbcommon/LogFileReader.h"

#include "interfaces/ComIdentifiers.h"
#include "lookglass/server/LookglassServer.h"
#include "lookglass/server/MainWindowTarget.h"
#include "zbcommon/FileLocation.h"
#include "zbcommon/GUIDelegate.h"
#include "zbcommon/Logger.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"

#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Stands for the main window: records the path it is given and each slot as it runs.
class RecordingWindow : public QObject, public MainWindowTarget {
    Q_OBJECT

public:
    QObject& window() override { return *this; }
    void setPath(const FileLocation& path) override { paths.push_back(StringUtil::convertToUTF8(path.toString())); }
    void clientConnected() override { slotsRunAtConnections.push_back(slotsRun.size()); }

    std::vector<std::string> paths;
    // How many slots had run as each client connected.
    std::vector<std::size_t> slotsRunAtConnections;
    std::vector<std::string> slotsRun;
    // Runs inside every slot.
    std::function<void()> duringSlot;

public slots:
    void defaultToFoldersManagement() { ran("defaultToFoldersManagement"); }
    void showFoldersManagement() { ran("showFoldersManagement"); }
    void showConfiguration() { ran("showConfiguration"); }
    void showHistoryBrowser() { ran("showHistoryBrowser"); }
    void showInfo() { ran("showInfo"); }
    void showTagDialog() { ran("showTagDialog"); }

private:
    void ran(const char* slot)
    {
        if (duringSlot)
            duringSlot();
        slotsRun.push_back(slot);
    }
};

class ComGuiServerTest : public testing::Test {
protected:
    ComGuiServerTest()
    {
        PathUtil::forgetCachedPaths();
        chxtest::TestEnvironment::writeFile(environment.configHome() / "Quarnel/Chronodex.conf", "loglevel=5\n");
        Logger::getInstance()->setLogFileName(L"CHX-GUI.log");
    }

    // Runs `calls` on a client thread with a delegate of its own while this thread serves the
    // bus, until the client is done and `slotCount` slots have run.
    void callFromClient(const std::function<void(GUIDelegate&)>& calls, std::size_t slotCount)
    {
        auto client = std::async(std::launch::async, [&] {
            GUIDelegate gui;
            calls(gui);
        });
        ASSERT_TRUE(chxtest::waitServing([&] {
            return client.wait_for(0s) == std::future_status::ready && window.slotsRun.size() >= slotCount;
        })) << "slots run: " << window.slotsRun.size();
        client.get();
    }

    std::wstring logText() const
    {
        return chxtest::readLogFile(environment.dataHome() / "Chronodex/CHX-GUI.log");
    }

    chxtest::TestEnvironment environment;
    chxtest::PrivateBus bus;
    RecordingWindow window;
};

struct DeferredCall {
    const char* name;
    std::function<void(GUIDelegate&)> call;
};

TEST_F(ComGuiServerTest, EveryCallIsAnsweredBeforeItsSlotRuns)
{
    const std::vector<DeferredCall> calls{
        {"showHistoryBrowser", [](GUIDelegate& gui) { gui.showHistoryBrowser(FileLocation(L"/docs")); }},
        {"showFoldersManagement", [](GUIDelegate& gui) { gui.showFoldersManagement(); }},
        {"showConfiguration", [](GUIDelegate& gui) { gui.showConfiguration(); }},
        {"showTagDialog", [](GUIDelegate& gui) { gui.showTagDialog(FileLocation(L"/docs/a.txt")); }},
    };
    LookglassServer server(window);
    std::atomic<int> answered{0};
    std::vector<bool> answeredBeforeSlot;
    // A slot that ran inside its call would keep the answer back until it returned: the wait
    // here would then run out.
    window.duringSlot = [&] {
        const int expected = static_cast<int>(window.slotsRun.size()) + 1;
        answeredBeforeSlot.push_back(chxtest::waitFor([&] { return answered.load() >= expected; }, 30s));
    };
    callFromClient(
        [&](GUIDelegate& gui) {
            for (const auto& call : calls) {
                call.call(gui);
                ++answered;
            }
        },
        calls.size());

    ASSERT_EQ(window.slotsRun.size(), calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(window.slotsRun[i], calls[i].name);
        EXPECT_TRUE(answeredBeforeSlot[i]) << calls[i].name << " ran before its call was answered";
    }
}

TEST_F(ComGuiServerTest, PathsReachTheWindowAndAnEmptyTagRequestDoesNothing)
{
    LookglassServer server(window);
    callFromClient(
        [](GUIDelegate& gui) {
            gui.showHistoryBrowser(FileLocation(L"/home/ann/My Files"));
            gui.showTagDialog(FileLocation());             // nothing at all
            gui.showHistoryBrowser(FileLocation());        // keeps the window's path
            gui.showTagDialog(FileLocation(L"/home/ann/Grüße.txt"));
            gui.showFoldersManagement();
        },
        4);

    EXPECT_EQ(window.paths, (std::vector<std::string>{"/home/ann/My Files", "/home/ann/Grüße.txt"}));
    EXPECT_EQ(window.slotsRun, (std::vector<std::string>{"showHistoryBrowser", "showHistoryBrowser", "showTagDialog",
                                                         "showFoldersManagement"}));
    const auto log = logText();
    EXPECT_NE(log.find(L"CComGUI::showHistoryBrowser"), std::wstring::npos) << StringUtil::convertToUTF8(log);
    EXPECT_NE(log.find(L"Entered. path='/home/ann/My Files'"), std::wstring::npos);
    EXPECT_NE(log.find(L"Entered. path=''"), std::wstring::npos);
    EXPECT_NE(log.find(L"Entered. path='/home/ann/Grüße.txt'"), std::wstring::npos);
    EXPECT_NE(log.find(L"CComGUI::showFoldersManagement"), std::wstring::npos);
}

TEST_F(ComGuiServerTest, TheFirstClientTakesTheServerOffTheBus)
{
    LookglassServer server(window);
    EXPECT_EQ(bus.processServing(std::string(COM_CLASS_ComGUI.busName)), ::getpid());
    EXPECT_FALSE(server.used());

    EXPECT_TRUE(window.slotsRunAtConnections.empty());

    callFromClient([](GUIDelegate& gui) { gui.showConfiguration(); }, 1);
    EXPECT_TRUE(server.used());
    // The window hears of the client before its request: its start delay counts from there.
    EXPECT_EQ(window.slotsRunAtConnections, std::vector<std::size_t>{0});
    // The client keeps its server; the next client finds nobody to hand it this one.
    EXPECT_EQ(bus.processServing(std::string(COM_CLASS_ComGUI.busName)), 0);
}

TEST_F(ComGuiServerTest, ALostBusEndsTheEventLoop)
{
    LookglassServer server(window);
    QTimer::singleShot(0, [&] { bus.stop(); });
    QTimer::singleShot(60000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the loop outlived its bus";
}

} // namespace

#include "ComGuiServerTest.moc"
