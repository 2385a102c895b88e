#pragma once

#include "BackgroundProgram.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sdbus {
class IConnection;
class IProxy;
} // namespace sdbus

namespace chxtest {

// A real notification server of the Linux desktops (dunst) on the test's display and session
// bus. Its configuration writes each notice's urgency before its text, so what the server shows
// can be read back through its own bus interface.
class NotificationServer {
public:
    // Whether the server is installed here.
    static bool installed();

    // Starts the server with its configuration in `folder`; throws when it does not take its
    // bus name in time.
    explicit NotificationServer(const std::filesystem::path& folder);
    ~NotificationServer();
    NotificationServer(const NotificationServer&) = delete;
    NotificationServer& operator=(const NotificationServer&) = delete;

    // The notices on screen now.
    std::size_t displayed();

    // Stops the server's process as `kill -STOP` does (it answers nothing meanwhile), and lets it
    // go on again.
    void pause();
    void resume();

    struct Received {
        std::string summary;
        std::string body;
        std::string shown;    // the text on screen: "CRITICAL ", "NORMAL " or "LOW ", summary, body
        std::int64_t timeout; // 0: stays until the user closes it
    };
    // Closes every notice on screen, as the user would, and answers every notice closed so far,
    // the newest first.
    std::vector<Received> closeAllAndRead();
    // Every notice closed so far (by the user, by its time-out or by its sender), the newest first.
    std::vector<Received> history();

private:
    std::unique_ptr<BackgroundProgram> program_;
    bool paused_ = false;
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IProxy> proxy_;
};

// A new empty folder of that name in the temporary folder.
std::filesystem::path emptyTestFolder(const std::string& name);
// The summaries of the notices, sorted.
std::vector<std::string> summariesOf(const std::vector<NotificationServer::Received>& received);

} // namespace chxtest
