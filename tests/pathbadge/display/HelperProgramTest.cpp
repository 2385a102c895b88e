// The helper program itself on a virtual X display: what the file-manager extension starts is a
// real top-level window titled "Chronodex" that a window manager's close ends without acting,
// and a command line it does not know shows nothing.
#include "ProcessState.h"
#include "TestEnvironment.h"
#include "VirtualDisplay.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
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

// The display's top-level windows as a window manager sees them.
class DisplayClient {
public:
    DisplayClient()
        : connection_(xcb_connect(nullptr, nullptr), &xcb_disconnect)
    {
        if (xcb_connection_has_error(connection_.get()))
            throw std::runtime_error("no connection to the virtual display");
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data->root;
    }

    // A shown top-level window with this title.
    std::optional<xcb_window_t> shownWindowTitled(const std::string& title)
    {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(connection_.get(), xcb_query_tree(connection_.get(), root_), nullptr), &std::free);
        if (!tree)
            return std::nullopt;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            if (isViewable(children[i]) && titleOf(children[i]) == title)
                return children[i];
        }
        return std::nullopt;
    }

    // What a window manager sends when the user closes the window.
    void close(xcb_window_t window)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_.get(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(connection_.get());
    }

private:
    bool isViewable(xcb_window_t window)
    {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(connection_.get(), xcb_get_window_attributes(connection_.get(), window),
                                            nullptr),
            &std::free);
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    std::string titleOf(xcb_window_t window)
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
            xcb_get_property_reply(connection_.get(),
                                   xcb_get_property(connection_.get(), 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY,
                                                    0, 256),
                                   nullptr),
            &std::free);
        if (!property)
            return {};
        return std::string(static_cast<const char*>(xcb_get_property_value(property.get())),
                           static_cast<std::size_t>(xcb_get_property_value_length(property.get())));
    }

    xcb_atom_t atom(const char* name)
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection_.get(),
                                  xcb_intern_atom(connection_.get(), 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection_;
    xcb_window_t root_ = 0;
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
        DisplayClient client;
        std::optional<xcb_window_t> window;
        ASSERT_TRUE(chxtest::waitFor([&] { return (window = client.shownWindowTitled("Chronodex")).has_value(); }, 60s))
            << request[0];
        client.close(*window);
        // Cancelling the choice asks nothing of the core server, so nothing fails either.
        EXPECT_EQ(helper.exitCode(), 0) << request[0];
        EXPECT_FALSE(client.shownWindowTitled("Chronodex")) << request[0];
    }
}

TEST_F(HelperProgramOnADisplay, ACommandLineItDoesNotKnowShowsNothing)
{
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{}, {"--open", "/etc/passwd"}, {"--view-or-restore", "x", "/a", ""}}) {
        HelperProcess helper(wrong);
        EXPECT_EQ(helper.exitCode(), 2);
    }
    EXPECT_FALSE(DisplayClient().shownWindowTitled("Chronodex"));
}

} // namespace
