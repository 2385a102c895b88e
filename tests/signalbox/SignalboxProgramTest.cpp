// The signalbox program as the bus, Lookglass or the user start it: one instance with the icon
// per user, serving without the icon when the configuration switches it off, and the
// registration switches.
#include "FakeServer.h"
#include "RunProgram.h"
#include "WaitFor.h"

#include "platform/dbus/NameOwner.h"
#include "interfaces/ComIdentifiers.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/TrayIconDelegate.h"
#include "zbcommon/ZBConfiguration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// True only when the bus query succeeds and reports an owner for the tray's bus name; a failed
// query counts as not served instead of failing the test.
bool trayServed()
{
    bool owned = false;
    return platform::dbus::isNameOwned(std::string(COM_CLASS_ComTray.busName), owned) == platform::S_OK && owned;
}

// Prepends the program path and runs the program on its own thread, so the test can poll the bus
// while the program serves; the future becomes ready only when the program exits.
std::future<chxtest::ProgramResult> startSignalbox(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), CHX_SIGNALBOX_PROGRAM);
    return std::async(std::launch::async, [arguments] { return chxtest::runProgram(arguments); });
}

// Waits at most the limit, 30 s by default, for the program to exit; false means it was still
// running.
bool ended(std::future<chxtest::ProgramResult>& program, std::chrono::seconds limit = 30s)
{
    return program.wait_for(limit) == std::future_status::ready;
}

// Removes any leftover folder of that name under the temp directory first, so each run starts
// empty.
fs::path freshFolder(const std::string& name)
{
    const fs::path folder = fs::temp_directory_path() / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Two concurrent starts race for the single-instance lock, and either may win, so the test
// identifies the loser as whichever future finished first.
TEST(SignalboxProgram, TwoStartsAtOnceLeaveOneIconAndQuitFreesTheLock)
{
    auto first = startSignalbox({});
    auto second = startSignalbox({"-Embedding"});
    ASSERT_TRUE(chxtest::waitFor([] { return trayServed(); }, 30s)) << "no Signalbox took its name";
    // The one that lost the lock ends at once with 0; the other serves.
    ASSERT_TRUE(chxtest::waitFor([&] {
        return first.wait_for(0s) == std::future_status::ready || second.wait_for(0s) == std::future_status::ready;
    }, 30s));
    // The winner is then the other future, chosen by comparing addresses, since futures themselves
    // cannot be compared.
    auto& loser = first.wait_for(0s) == std::future_status::ready ? first : second;
    auto& winner = &loser == &first ? second : first;
    EXPECT_EQ(loser.get().exitCode, 0);
    // The winner must still be serving at this point.
    EXPECT_EQ(winner.wait_for(0s), std::future_status::timeout);

    // Quitting over the bus must end the winner with 0 and free its bus name; the third start then
    // proves the lock was released as well.
    TrayIconDelegate().quit();
    ASSERT_TRUE(ended(winner));
    const auto result = winner.get();
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(chxtest::waitFor([] { return !trayServed(); }, 30s));

    auto again = startSignalbox({"-Embedding"});
    ASSERT_TRUE(chxtest::waitFor([] { return trayServed(); }, 30s)) << "the lock was not released";
    TrayIconDelegate().quit();
    ASSERT_TRUE(ended(again));
}

// Writes a configuration with the icon switched off and puts a fake core server on the bus, so the
// icon-less Signalbox can be driven to start the system.
TEST(SignalboxProgram, WithoutTheIconItStartsTheSystemAndEndsWhenIdle)
{
    const fs::path folder = freshFolder("signalbox-tray-off");
    const fs::path configFile = folder / "zb.xml";
    ZBConfiguration configuration;
    configuration.setTrayIconEnabled(false);
    ASSERT_TRUE(configuration.save(StringUtil::convertFromUTF8(configFile.string())));

    chxtest::FakeServer core(chxtest::coreServerAddress());
    // The fake's canned reply for startSystem; the delegate must read it back as code 0.
    core.answer("startSystem", {chxtest::FakeValue::list({"", 0})});
    auto program = startSignalbox({"-Embedding", "-configfile", configFile.string()});
    ASSERT_TRUE(chxtest::waitFor([] { return trayServed(); }, 30s));

    // The call travels over the bus to the Signalbox, which must forward it to the fake core
    // exactly once.
    const ErrorData started = TrayIconDelegate().delegateStartSystem();
    EXPECT_EQ(started.code, 0);
    EXPECT_EQ(core.callsOf("startSystem").size(), 1u);
    // Switching the icon on meanwhile starts a Signalbox with the icon, which takes over the name
    // once the one without it has ended.
    auto withIcon = startSignalbox({"-configfile", (folder / "missing.xml").string()});
    // The icon-less instance must end by itself once idle; only then can the second instance take
    // the name, which is why trayServed is polled again after this.
    ASSERT_TRUE(ended(program)) << "Signalbox without its icon never ended";
    EXPECT_EQ(program.get().exitCode, 0);
    ASSERT_TRUE(chxtest::waitFor([] { return trayServed(); }, 30s));
    EXPECT_EQ(withIcon.wait_for(0s), std::future_status::timeout);
    TrayIconDelegate().quit();
    ASSERT_TRUE(ended(withIcon));
    const auto result = withIcon.get();
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// XDG_DATA_HOME points registration at a fresh folder, so the service file lands under its
// dbus-1/services and no real user file is touched.
TEST(SignalboxProgram, RegistrationWritesAndRemovesTheServiceFile)
{
    const fs::path dataHome = freshFolder("signalbox-registration");
    const fs::path serviceFile = dataHome / "dbus-1/services/com.quarnel.Chronodex.Signalbox.service";

    auto registered = chxtest::runProgram({CHX_SIGNALBOX_PROGRAM, "/RegServer"}, {{"XDG_DATA_HOME", dataHome.string()}});
    EXPECT_EQ(registered.exitCode, 0) << registered.output;
    std::ifstream in(serviceFile);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Name=com.quarnel.Chronodex.Signalbox"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("-Embedding"), std::string::npos) << text.str();
    // Registration only writes the file; no instance claims the bus name.
    EXPECT_FALSE(trayServed()) << "registering never starts the server";

    auto removed = chxtest::runProgram({CHX_SIGNALBOX_PROGRAM, "-unregserver"}, {{"XDG_DATA_HOME", dataHome.string()}});
    EXPECT_EQ(removed.exitCode, 0) << removed.output;
    // Unregistration with the same data home deletes that same file.
    EXPECT_FALSE(fs::exists(serviceFile));
}

} // namespace
