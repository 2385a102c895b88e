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

    struct Received {
        std::string summary;
        std::string body;
        std::string shown;    // the text on screen: "CRITICAL ", "NORMAL " or "LOW ", summary, body
        std::int64_t timeout; // 0: stays until the user closes it
    };
    // Closes every notice on screen, as the user would, and answers every notice closed so far,
    // the newest first.
    std::vector<Received> closeAllAndRead();

private:
    std::unique_ptr<BackgroundProgram> program_;
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IProxy> proxy_;
};

} // namespace chxtest
