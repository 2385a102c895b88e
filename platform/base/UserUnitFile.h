#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The systemd user units that stand in for Windows services: what a program's "Service"
// registration installs and "UnregServer" removes.
namespace platform {

// Where the user's own units live: $XDG_CONFIG_HOME/systemd/user.
std::filesystem::path userUnitDirectory();

struct UserUnit {
    std::string name;        // "chronodex-event-adapter.service"
    std::string description; // the service's display name
    std::filesystem::path executable; // absolute
    std::vector<std::string> arguments;
    std::string busName;     // the unit counts as started once the program owns this name
    std::chrono::seconds stopTimeout{90}; // how long systemd waits after SIGTERM before it kills
    std::optional<int> restartPreventExitStatus; // an end with this status is not restarted
};

// The unit's text: a D-Bus service (Type=dbus) restarted on failure, stopped by SIGTERM, wanted
// by the user's default target.
std::string userUnitText(const UserUnit& unit);

// Writes the unit into `directory` (created when missing), replacing an older one at once.
// Throws platform::SystemError when the file cannot be written.
void writeUserUnit(const UserUnit& unit, const std::filesystem::path& directory = userUnitDirectory());

// Removes the unit's file; answers whether there was one. Throws platform::SystemError when an
// existing file cannot be removed.
bool removeUserUnit(const std::string& name, const std::filesystem::path& directory = userUnitDirectory());

// Whether this process runs as the user unit `name` (the unit's control group holds it), so that
// restarting the unit restarts the process. `cgroupFile` is /proc/self/cgroup but in tests.
bool runsAsUserUnit(const std::string& name, const std::filesystem::path& cgroupFile = "/proc/self/cgroup");

} // namespace platform
