// The helper program itself on a virtual X display: what the file-manager extension starts is a
// real top-level window titled "Chronodex" that a window manager's close ends without acting,
// and a command line it does not know shows nothing.
#include "ProcessState.h"
#include "TestEnvironment.h"
#include "TopLevelWindows.h"
#include "VirtualDisplay.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The helper started with an argument vector, as the extension starts it.
class HelperProcess {
public:
    explicit HelperProcess(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), CHX_PATHBADGE_HELPER_PROGRAM);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start the helper program");
    }
    ~HelperProcess()
    {
        if (!status_) {
            chxtest::signalProcess(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // The exit code once the program ended within the limit.
    std::optional<int> exitCode(std::chrono::milliseconds limit = 60s)
    {
        chxtest::waitFor(
            [&] {
                int status = 0;
                if (!status_ && ::waitpid(pid_, &status, WNOHANG) == pid_)
                    status_ = status;
                return status_.has_value();
            },
            limit);
        if (!status_ || !WIFEXITED(*status_))
            return std::nullopt;
        return WEXITSTATUS(*status_);
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

class HelperProgramOnADisplay : public testing::Test {
protected:
    HelperProgramOnADisplay()
    {
        // No bus: whatever the program would call fails instead of starting anything.
        environment.setVariable("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (environment.root() / "no-bus").string());
        environment.setVariable("QT_QPA_PLATFORM", "xcb");
    }

    chxtest::TestEnvironment environment;
    chxtest::VirtualDisplay display;
};

TEST_F(HelperProgramOnADisplay, EachRequestShowsAWindowOfItsOwnThatClosingEndsWithoutActing)
{
    const std::vector<std::vector<std::string>> requests{
        {"--information", "Tracking is now paused for this folder."},
        {"--error", "Sorry, but I was unable to complete the operation."},
        {"--view-or-restore", "4", (environment.root() / "docs/a.txt").string(), ""},
    };
    for (const auto& request : requests) {
        HelperProcess helper(request);
        chxtest::TopLevelWindows windows;
        std::vector<chxtest::TopLevelWindow> shown;
        ASSERT_TRUE(chxtest::waitFor([&] { return !(shown = windows.shownWithTitle("Chronodex")).empty(); }, 60s))
            << request[0];
        windows.requestClose(shown.front().id);
        // Cancelling the choice asks nothing of the core server, so nothing fails either.
        EXPECT_EQ(helper.exitCode(), 0) << request[0];
        EXPECT_TRUE(windows.shownWithTitle("Chronodex").empty()) << request[0];
    }
}

TEST_F(HelperProgramOnADisplay, ACommandLineItDoesNotKnowShowsNothing)
{
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{}, {"--open", "/etc/passwd"}, {"--view-or-restore", "x", "/a", ""}}) {
        HelperProcess helper(wrong);
        EXPECT_EQ(helper.exitCode(), 2);
    }
    EXPECT_TRUE(chxtest::TopLevelWindows().shownWithTitle("Chronodex").empty());
}

} // namespace
