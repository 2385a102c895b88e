#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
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
    // `shown` false: no notification service took the notice in time. A service that answers
    // later, when the notice is still the newest of its key, calls it once more with true: the
    // notice is on the desktop after all. A notice overtaken by a newer one of its key before it
    // was told may never be told.
    using Outcome = std::function<void(bool shown)>;

    virtual ~DesktopNotifications() = default;
    virtual void show(DesktopNotice notice, Outcome outcome) = 0;
    // Takes the notice of `key` off the desktop; `withdrawn` runs on the other thread once it is
    // done, after the outcomes of the key's earlier notices.
    virtual void withdraw(const std::string& key, std::function<void()> withdrawn) = 0;
    // From now on `dismissed` runs on the other thread with the key of each notice the user
    // closes (not one that expired or was withdrawn).
    virtual void followDismissals(std::function<void(const std::string& key)> dismissed) = 0;
};

struct SessionNotificationOptions {
    std::string appName;
    // Each notice is told not shown when the service has not answered within this time (a
    // service the bus must start first included); a later answer is still heard.
    std::chrono::milliseconds callTimeout = std::chrono::seconds(5);
    // Where the ids of the notices on screen are kept for the next process, given the bus's id;
    // by default ShownNoticeIdFile::forBus.
    std::function<std::filesystem::path(const std::string& busId)> idFile;
    // A failure worth a log line (the ids cannot be kept); by default standard error.
    std::function<void(const std::string& message)> logError;
};

// The freedesktop notification interface (org.freedesktop.Notifications) on the session bus,
// served on a thread and a connection of its own. A notice replaces its key's notice only on the
// service instance that showed it (its unique bus name), also one an earlier process showed:
// one that was closed or whose service ended is shown anew.
std::unique_ptr<DesktopNotifications> makeSessionNotifications(SessionNotificationOptions options);

// Closes the notices that processes of this user left on the session bus's notification service,
// as their kept ids name them (those of a Signalbox that has ended), and forgets the ids. Answers
// how many were still there. Throws sdbus::Error when the bus cannot be reached and
// platform::SystemError when the ids cannot be forgotten.
std::size_t closeKeptNotices(const SessionNotificationOptions& options = {});

} // namespace platform::dbus
