#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// The systemd user manager, which runs the system's services for the user: its unit files are
// enabled and disabled, its units started, stopped and reloaded through the manager's own API
// (org.freedesktop.systemd1.Manager) on the user's session bus.
namespace platform::dbus {

inline constexpr const char* SYSTEMD_BUS_NAME = "org.freedesktop.systemd1";
inline constexpr const char* SYSTEMD_OBJECT_PATH = "/org/freedesktop/systemd1";
inline constexpr const char* SYSTEMD_MANAGER_INTERFACE = "org.freedesktop.systemd1.Manager";

// A call the manager refused or that could not reach it. `name` is the D-Bus error name
// ("org.freedesktop.systemd1.NoSuchUnit"), empty when the bus itself failed.
class ServiceManagerError : public std::runtime_error {
public:
    ServiceManagerError(std::string name, const std::string& message);
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

class UserServiceManager {
public:
    // How long stopUnit waits for the stop job by default: systemd's own default time-out for a
    // stop before it kills the service, with room to spare.
    static constexpr std::chrono::milliseconds DEFAULT_STOP_LIMIT{std::chrono::seconds(120)};

    virtual ~UserServiceManager() = default;

    // The units (by name, "chronodex-server.service") start with the user's session from now on
    // (their [Install] section is applied); an already enabled unit stays as it is.
    virtual void enableUnitFiles(const std::vector<std::string>& units) = 0;
    virtual void disableUnitFiles(const std::vector<std::string>& units) = 0;
    // Queues the start of the unit ("replace" mode) and returns without waiting for it.
    virtual void startUnit(const std::string& unit) = 0;
    // Queues the stop of the unit and waits until the manager reports the stop job finished;
    // answers the job's result ("done", "canceled", "failed", ...). Throws ServiceManagerError
    // also when the job has not finished within `limit`.
    virtual std::string stopUnit(const std::string& unit, std::chrono::milliseconds limit = DEFAULT_STOP_LIMIT) = 0;
    // Reads every unit file again (after unit files were written or removed).
    virtual void reload() = 0;
};

// Connects to the manager on the session bus. Throws ServiceManagerError when the bus cannot be
// reached or no manager serves on it.
std::unique_ptr<UserServiceManager> connectUserServiceManager();

} // namespace platform::dbus
