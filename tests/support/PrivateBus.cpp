/*
 * Runs a dbus-daemon for one test from a config template filled in with a socket address and a
 * service folder. For the object's life, DBUS_SESSION_BUS_ADDRESS points at this daemon. The
 * constructor forks the daemon into its own process group and returns only after the daemon prints
 * its address on a pipe. The destructor stops that group, restores the variable and removes both
 * temporary folders. Each change to a service file is followed by a ReloadConfig call, and each
 * query opens its own connection to the address.
 */
#include "PrivateBus.h"

#include "ProcessState.h"

#include "platform/dbus/ServiceFile.h"

#include <sdbus-c++/sdbus-c++.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace chxtest {

namespace fs = std::filesystem;

namespace {

constexpr const char* ADDRESS_VARIABLE = "DBUS_SESSION_BUS_ADDRESS";
constexpr auto START_LIMIT = std::chrono::seconds(30);
constexpr auto STOP_LIMIT = std::chrono::seconds(10);

fs::path makeTemporaryDirectory(const fs::path& parent, const std::string& prefix)
{
    fs::create_directories(parent);
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so the filled-in pattern is the path of the new
    // folder.
    if (!::mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    return pattern;
}

std::string readWholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void replaceAll(std::string& text, const std::string& placeholder, const std::string& value)
{
    // The search resumes after the inserted value, so a value that contains the placeholder is not
    // expanded again; replacing "@LISTEN@" in "a @LISTEN@ b" with "x" leaves "a x b".
    for (auto pos = text.find(placeholder); pos != std::string::npos; pos = text.find(placeholder, pos + value.size()))
        text.replace(pos, placeholder.size(), value);
}

// Waits until the daemon writes its address line, which it does once it listens.
void awaitReadiness(int readEnd, pid_t daemon)
{
    const auto deadline = std::chrono::steady_clock::now() + START_LIMIT;
    std::string line;
    // Reads until a newline arrives, because one read may deliver only part of the line.
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw std::runtime_error("dbus-daemon did not start within 30 s");
        pollfd descriptor{readEnd, POLLIN, 0};
        const int ready = ::poll(&descriptor, 1, static_cast<int>(left.count()));
        // A signal that interrupts poll only restarts the wait with the time that is left.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            throw std::system_error(errno, std::generic_category(), "poll dbus-daemon");
        char buffer[256];
        const ssize_t count = ::read(readEnd, buffer, sizeof buffer);
        // The parent has already closed its write end, so end of file means the daemon's copy
        // closed before any address came.
        if (count <= 0) {
            int status = 0;
            ::waitpid(daemon, &status, WNOHANG);
            throw std::runtime_error("dbus-daemon ended before it was ready");
        }
        line.append(buffer, static_cast<std::size_t>(count));
    }
}

} // namespace

PrivateBus::PrivateBus() : PrivateBus(fs::path()) {}

PrivateBus::PrivateBus(fs::path serviceDirectory)
{
    instanceDir_ = makeTemporaryDirectory(CHX_TEST_BUS_ROOT, "bus-");
    // A short socket path: the build tree may be deeper than a socket address allows.
    socketDir_ = makeTemporaryDirectory("/tmp", "chxbus-");
    // A service folder that is passed in is used as given; otherwise the folder sits inside this
    // instance's folder and is removed with it.
    serviceDir_ = serviceDirectory.empty() ? instanceDir_ / "services" : std::move(serviceDirectory);
    fs::create_directories(serviceDir_);
    address_ = "unix:path=" + (socketDir_ / "bus").string();

    std::string config = readWholeFile(CHX_TEST_BUS_CONFIG_TEMPLATE);
    replaceAll(config, "@LISTEN@", address_);
    replaceAll(config, "@SERVICE_DIR@", serviceDir_.string());
    const auto configPath = instanceDir_ / "bus.conf";
    std::ofstream(configPath) << config;

    // The old value is kept so that the destructor can restore it, or unset the variable when
    // there was none.
    if (const char* old = std::getenv(ADDRESS_VARIABLE))
        savedAddress_ = old;
    // Set before the daemon starts, so that the servers it starts inherit it too.
    ::setenv(ADDRESS_VARIABLE, address_.c_str(), 1);

    int pipeEnds[2];
    // Close-on-exec keeps both ends out of the daemon, except the copy on descriptor 3, which dup2
    // leaves inheritable.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    const std::string configArgument = "--config-file=" + configPath.string();
    const pid_t parent = ::getpid();
    daemon_ = ::fork();
    if (daemon_ < 0)
        throw std::system_error(errno, std::generic_category(), "fork dbus-daemon");
    if (daemon_ == 0) {
        // Own process group: the daemon and every server it starts are stopped together.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before the death signal was set, the daemon would be left running.
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(pipeEnds[1], 3);
        ::execlp("dbus-daemon", "dbus-daemon", "--nofork", "--nopidfile", "--print-address=3",
                 configArgument.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::setpgid(daemon_, daemon_);
    ::close(pipeEnds[1]);
    // When the start fails, the partly started daemon is stopped before the error propagates,
    // since a constructor that throws never runs its destructor.
    try {
        awaitReadiness(pipeEnds[0], daemon_);
    } catch (...) {
        ::close(pipeEnds[0]);
        stop();
        throw;
    }
    ::close(pipeEnds[0]);
}

PrivateBus::~PrivateBus()
{
    stop();
    if (savedAddress_)
        ::setenv(ADDRESS_VARIABLE, savedAddress_->c_str(), 1);
    else
        ::unsetenv(ADDRESS_VARIABLE);
    // Removal errors are ignored so that the destructor never throws.
    std::error_code ignored;
    fs::remove_all(instanceDir_, ignored);
    fs::remove_all(socketDir_, ignored);
}

void PrivateBus::stop()
{
    if (daemon_ <= 0)
        return;
    // Servers the daemon started are in its group: they stop with it.
    stopProcessGroup(daemon_, STOP_LIMIT);
    daemon_ = -1;
}

void PrivateBus::installService(const std::string& busName, const fs::path& executable,
                                const std::vector<std::string>& arguments)
{
    platform::dbus::writeServiceFile({busName, executable, arguments, {}}, serviceDir_);
    reloadServices();
}

void PrivateBus::uninstallService(const std::string& busName)
{
    platform::dbus::removeServiceFile(busName, serviceDir_);
    reloadServices();
}

// The daemon notices changed service files by itself, but only some time later; a test's next
// request must already see the change.
void PrivateBus::reloadServices()
{
    // The reload goes through a connection opened on this bus's own address, not on whatever
    // address the environment names.
    auto connection = sdbus::createSessionBusConnectionWithAddress(address_);
    auto daemon = sdbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    daemon->callMethod("ReloadConfig").onInterface("org.freedesktop.DBus");
}

pid_t PrivateBus::processServing(const std::string& name) const
{
    auto connection = sdbus::createSessionBusConnectionWithAddress(address_);
    auto daemon = sdbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    std::uint32_t pid = 0;
    try {
        // Any sdbus error, not only an unowned name, yields 0.
        daemon->callMethod("GetConnectionUnixProcessID").onInterface("org.freedesktop.DBus").withArguments(name).storeResultsTo(pid);
    } catch (const sdbus::Error&) {
        return 0; // nobody owns the name
    }
    return static_cast<pid_t>(pid);
}

} // namespace chxtest
