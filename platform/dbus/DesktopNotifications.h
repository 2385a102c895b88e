#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace platform::dbus {

// One message for the desktop's notification service.
struct DesktopNotice {
    std::string summary;   // UTF-8, one line
    std::string body;      // UTF-8 plain text, lines separated by '\n'
    bool critical = false; // stays until the user dismisses it; otherwise it goes by itself
    std::string key;       // a notice replaces the one shown before under the same key
};

// The desktop's notification service: every desktop serves one on the session bus. Showing a
// notice never waits for the bus; whether it was shown is told later, on another thread.
class DesktopNotifications {
public:
    // `shown` is false when no notification service took the notice.
    using Outcome = std::function<void(bool shown)>;

    virtual ~DesktopNotifications() = default;
    virtual void show(DesktopNotice notice, Outcome outcome) = 0;
};

// The freedesktop notification interface (org.freedesktop.Notifications) on the session bus,
// called in order on a thread and a connection of its own; each call waits at most
// `callTimeout` (a service the bus must start first included).
std::unique_ptr<DesktopNotifications> makeSessionNotifications(
    std::string appName, std::chrono::milliseconds callTimeout = std::chrono::seconds(5));

} // namespace platform::dbus
