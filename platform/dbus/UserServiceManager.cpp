/*
 * Implements UserServiceManager on a session-bus connection and a proxy of its own, with no
 * event-loop thread: every method goes through call(), which adds the arguments, waits up to 120 s
 * and turns sdbus::Error into ServiceManagerError carrying the D-Bus error name. stopUnit reads
 * the job path from the reply, then pumps the connection itself until the JobRemoved match
 * callback has stored that job's result in finishedJobs_. The constructor's order of steps
 * matters: connect, confirm the manager owns its name, create the proxy, add the match, then
 * Subscribe.
 */
#include "platform/dbus/UserServiceManager.h"

#include <sdbus-c++/sdbus-c++.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <map>

namespace platform::dbus {

ServiceManagerError::ServiceManagerError(std::string name, const std::string& message)
    : std::runtime_error(message), name_(std::move(name))
{
}

namespace {

constexpr const char* UNIT_MODE = "replace";

// The message reads "<what>: <D-Bus message>".
ServiceManagerError managerError(const std::string& what, const sdbus::Error& error)
{
    return ServiceManagerError(error.getName(), what + ": " + error.getMessage());
}

// Talks to the manager synchronously on a connection of its own; signals that arrive meanwhile
// wait in the connection's queue until the wait for a job processes them.
class SystemdUserManager final : public UserServiceManager {
public:
    SystemdUserManager()
    {
        try {
            connection_ = sdbus::createSessionBusConnection();
        } catch (const sdbus::Error& error) {
            throw managerError("Cannot reach the session bus", error);
        }
        // Checked before any manager call, so a bus with no manager fails here with ServiceUnknown
        // and a message of its own.
        if (!managerServes())
            throw ServiceManagerError("org.freedesktop.DBus.Error.ServiceUnknown",
                                      "No systemd user manager serves on the session bus");
        manager_ = sdbus::createProxy(*connection_, SYSTEMD_BUS_NAME, SYSTEMD_OBJECT_PATH);
        // Before any job is queued, so that no JobRemoved can slip past.
        jobRemovedMatch_ = connection_->addMatch(
            std::string("type='signal',sender='") + SYSTEMD_BUS_NAME + "',path='" + SYSTEMD_OBJECT_PATH
                + "',interface='" + SYSTEMD_MANAGER_INTERFACE + "',member='JobRemoved'",
            [this](sdbus::Message& signal) { noteJobRemoved(signal); });
        // The manager sends its job signals only while some client is subscribed.
        call("Subscribe", [](sdbus::MethodCall&) {});
    }

    void enableUnitFiles(const std::vector<std::string>& units) override
    {
        // The two false flags are EnableUnitFiles's runtime and force arguments; the reply's
        // contents are ignored.
        call("EnableUnitFiles", [&](sdbus::MethodCall& message) { message << units << false << false; });
    }

    void disableUnitFiles(const std::vector<std::string>& units) override
    {
        call("DisableUnitFiles", [&](sdbus::MethodCall& message) { message << units << false; });
    }

    void startUnit(const std::string& unit) override
    {
        // The job path StartUnit answers is not read, so nothing waits for the start.
        call("StartUnit", [&](sdbus::MethodCall& message) { message << unit << UNIT_MODE; });
    }

    std::string stopUnit(const std::string& unit, std::chrono::milliseconds limit) override
    {
        // The job path comes back before the job can end; a JobRemoved that arrives meanwhile
        // waits in the connection's queue and is matched in waitForJob.
        sdbus::MethodReply reply = call("StopUnit", [&](sdbus::MethodCall& message) { message << unit << UNIT_MODE; });
        sdbus::ObjectPath job;
        reply >> job;
        return waitForJob(job, unit, limit);
    }

    void reload() override
    {
        call("Reload", [](sdbus::MethodCall&) {});
    }

private:
    // A failed question throws instead of answering false, so "unreachable" and "no manager" stay
    // apart.
    bool managerServes()
    {
        try {
            auto bus = sdbus::createProxy(*connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
            bool owned = false;
            bus->callMethod("NameHasOwner")
                .onInterface("org.freedesktop.DBus")
                .withArguments(std::string(SYSTEMD_BUS_NAME))
                .storeResultsTo(owned);
            return owned;
        } catch (const sdbus::Error& error) {
            throw managerError("Cannot ask the session bus for the systemd user manager", error);
        }
    }

    // `addArguments` is any callable that streams arguments into the message; an empty lambda
    // sends none.
    template <typename Arguments>
    sdbus::MethodReply call(const std::string& method, Arguments&& addArguments)
    {
        try {
            sdbus::MethodCall message = manager_->createMethodCall(SYSTEMD_MANAGER_INTERFACE, method);
            addArguments(message);
            // Reloading and queueing jobs may take the manager a while on a loaded machine.
            return manager_->callMethod(message, std::chrono::seconds(120));
        } catch (const sdbus::Error& error) {
            throw managerError("The systemd user manager refused " + method, error);
        }
    }

    // JobRemoved carries id, job path, unit and result; the result is stored by job path for any
    // job of the manager, not only stop jobs. Only waitForJob removes an entry.
    void noteJobRemoved(sdbus::Message& signal)
    {
        std::uint32_t id = 0;
        sdbus::ObjectPath job;
        std::string unit, result;
        signal >> id >> job >> unit >> result;
        finishedJobs_[job] = result;
    }

    std::string waitForJob(const std::string& job, const std::string& unit, std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // Drains every queued message first; this runs noteJobRemoved on this thread before
            // the map is looked up.
            while (connection_->processPendingRequest()) {
            }
            if (auto found = finishedJobs_.find(job); found != finishedJobs_.end()) {
                std::string result = found->second;
                finishedJobs_.erase(found);
                return result;
            }
            // The time left is recomputed on each pass; once it reaches zero the error has an
            // empty name, since the bus itself did not fail.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                throw ServiceManagerError("", "The stop job of " + unit + " did not finish in time");
            waitForMessages(left);
        }
    }

    // Polls the connection's descriptor for the shorter of the time left and the library's own
    // pending timeout, rounded up. With 900 ms left and 0.3 ms pending, it waits 1 ms; the wait is
    // never under 1 ms, so a zero does not spin. EINTR only returns to the loop.
    void waitForMessages(std::chrono::milliseconds left)
    {
        const auto pollData = connection_->getEventLoopPollData();
        std::chrono::milliseconds wait = left;
        if (const auto pending = pollData.getRelativeTimeout())
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*pending));
        pollfd descriptor{pollData.fd, pollData.events, 0};
        if (::poll(&descriptor, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 1))) < 0
            && errno != EINTR)
            throw ServiceManagerError("", "Cannot wait for the systemd user manager");
    }

    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IProxy> manager_;
    sdbus::Slot jobRemovedMatch_;
    // Job object path to its JobRemoved result, filled by noteJobRemoved.
    std::map<std::string, std::string> finishedJobs_;
};

} // namespace

std::unique_ptr<UserServiceManager> connectUserServiceManager()
{
    // Throws ServiceManagerError from the constructor when the bus or the manager cannot be
    // reached.
    return std::make_unique<SystemdUserManager>();
}

} // namespace platform::dbus
