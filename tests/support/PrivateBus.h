#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace chxtest {

// A private session bus for one test: a dbus-daemon with the project's test configuration (its
// service folder in the build tree, everything allowed, sane limits). While the object lives,
// DBUS_SESSION_BUS_ADDRESS points at it; its destructor stops the daemon and every process it
// started (activated servers included) and restores the variable.
//
// Servers the bus starts inherit the environment of the moment the bus started, so create the
// bus after a TestEnvironment:
//     chxtest::TestEnvironment env;
//     chxtest::PrivateBus bus;
//     bus.installService("com.quarnel.Chronodex.Lookglass", CHX_TEST_SERVER_PATH, {"-Embedding"});
class PrivateBus {
public:
    PrivateBus();
    // A bus that finds its services where the installation registered them for the user
    // (`$XDG_DATA_HOME/dbus-1/services`), as the session bus of a new log-in does.
    explicit PrivateBus(std::filesystem::path serviceDirectory);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }
    const std::filesystem::path& serviceDirectory() const { return serviceDir_; }
    pid_t daemonPid() const { return daemon_; }

    // Lets the bus start `executable` with `arguments` for `busName` (a D-Bus service file).
    void installService(const std::string& busName, const std::filesystem::path& executable,
                        const std::vector<std::string>& arguments = {"-Embedding"});
    void uninstallService(const std::string& busName);

    // The process that owns `name` on this bus, or 0 when nobody does. Asking starts nothing.
    pid_t processServing(const std::string& name) const;

    // Stops the daemon now (servers on it lose their bus); the destructor then only cleans up.
    void stop();

private:
    void reloadServices();

    std::filesystem::path instanceDir_;
    std::filesystem::path socketDir_;
    std::filesystem::path serviceDir_;
    std::string address_;
    std::optional<std::string> savedAddress_;
    pid_t daemon_ = -1;
};

} // namespace chxtest
