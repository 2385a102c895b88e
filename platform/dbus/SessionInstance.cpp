#include "platform/dbus/SessionInstance.h"

#include "platform/dbus/ComObject.h"
#include "platform/dbus/NameOwner.h"

#include <sdbus-c++/sdbus-c++.h>

#include <stdexcept>
#include <thread>

namespace platform::dbus {

namespace {

constexpr std::chrono::milliseconds POLL_INTERVAL{50};
constexpr std::chrono::seconds BUS_QUESTION_TIMEOUT{5};

// The bus daemon's own identity: the same for every connection to one bus, different for each
// session's bus even where the sessions share their runtime folder.
std::string askBusId()
{
    std::unique_ptr<ComConnection> connection;
    if (failed(ComConnection::open(connection, BUS_QUESTION_TIMEOUT)))
        throw std::runtime_error("the session bus cannot be reached");
    auto daemon = sdbus::createProxy(connection->bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus");
    std::string id;
    daemon->callMethod("GetId").onInterface("org.freedesktop.DBus").storeResultsTo(id);
    return id;
}

// A note is whole once its line has ended: a holder writing it meanwhile is still starting.
std::string noteNaming(const std::string& busId) { return "bus " + busId + "\n"; }

bool namesAnotherBus(const std::optional<std::string>& note, const std::string& ownNote)
{
    return note && !note->empty() && note->back() == '\n' && *note != ownNote;
}

bool isServed(const std::string& busName)
{
    bool owned = false;
    return isNameOwned(busName, owned) == S_OK && owned;
}

} // namespace

std::string sessionBusId() { return askBusId(); }

SessionInstance acquireSessionInstance(const std::vector<std::filesystem::path>& lockFiles,
                                       const std::string& busName, std::chrono::milliseconds patience)
{
    const std::string ownNote = noteNaming(askBusId());
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (std::optional<InstanceLockSet> lock = InstanceLockSet::tryAcquire(lockFiles)) {
            lock->setNote(ownNote);
            return {SessionInstance::Outcome::Acquired, std::move(lock)};
        }
        if (namesAnotherBus(InstanceLockSet::noteOfHolder(lockFiles), ownNote))
            return {SessionInstance::Outcome::RunsInAnotherSession, std::nullopt};
        if (isServed(busName))
            return {SessionInstance::Outcome::ServedInThisSession, std::nullopt};
        if (std::chrono::steady_clock::now() > deadline)
            return {SessionInstance::Outcome::StillHeld, std::nullopt};
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
}

void markEnding(InstanceLockSet& lock) { lock.setNote({}); }

bool runsInAnotherSession(const std::vector<std::filesystem::path>& lockFiles)
{
    try {
        const std::optional<std::string> note = InstanceLockSet::noteOfHolder(lockFiles);
        // The bus is asked only where a holder serves some session.
        return note && !note->empty() && namesAnotherBus(note, noteNaming(askBusId()));
    } catch (const std::exception&) {
        return false;
    }
}

bool heldForAnotherBus(const std::vector<std::filesystem::path>& lockFiles, const std::string& ownBusId)
{
    return namesAnotherBus(InstanceLockSet::noteOfHolder(lockFiles), noteNaming(ownBusId));
}

} // namespace platform::dbus
