/*
 * Each function opens a ComConnection of its own for that one call, asks the bus daemon through an
 * sdbus proxy, and turns any sdbus::Error into an HRESULT through hresultOfError; a failed open
 * answers its HRESULT before anything is asked. No state is shared between calls. endOwnersOf
 * chains the others: it lists the names by prefix, calls the given method on each owner, polls
 * until the names are released, sends SIGTERM to the processes still owning one, then polls again.
 * isSessionBusThere reuses isNameOwned only to learn whether the bus answers.
 */
#include "platform/dbus/NameOwner.h"

#include "platform/dbus/ComObject.h"
#include "platform/dbus/HResultError.h"

#include <sdbus-c++/sdbus-c++.h>

#include <csignal>
#include <cstdint>
#include <thread>

namespace platform::dbus {

// `owned` is written only when NameHasOwner answers, so on any failure the caller's value stays as
// it was.
HRESULT isNameOwned(const std::string& busName, bool& owned)
{
    std::unique_ptr<ComConnection> connection;
    if (const HRESULT hr = ComConnection::open(connection); failed(hr))
        return hr;
    try {
        auto bus = sdbus::createProxy(connection->bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus");
        bus->callMethod("NameHasOwner").onInterface("org.freedesktop.DBus").withArguments(busName).storeResultsTo(owned);
        return S_OK;
    } catch (const sdbus::Error& error) {
        return hresultOfError(error, CallTarget::UniqueName);
    }
}

namespace {

constexpr const char* DAEMON_BUS_NAME = "org.freedesktop.DBus";
constexpr const char* DAEMON_OBJECT_PATH = "/org/freedesktop/DBus";

// The unique name of the owner of `busName`; throws sdbus::Error (NameHasNoOwner) when none.
std::string uniqueOwnerOf(sdbus::IConnection& connection, const std::string& busName)
{
    auto bus = sdbus::createProxy(connection, DAEMON_BUS_NAME, DAEMON_OBJECT_PATH);
    std::string owner;
    bus->callMethod("GetNameOwner").onInterface(DAEMON_BUS_NAME).withArguments(busName).storeResultsTo(owner);
    return owner;
}

} // namespace

// Asks NameHasOwner before GetNameOwner because GetNameOwner fails with NameHasNoOwner for an
// unowned name; asking first lets the usual empty answer come without an error.
HRESULT nameOwner(const std::string& busName, std::string& owner)
{
    std::unique_ptr<ComConnection> connection;
    if (const HRESULT hr = ComConnection::open(connection); failed(hr))
        return hr;
    try {
        bool owned = false;
        auto bus = sdbus::createProxy(connection->bus(), DAEMON_BUS_NAME, DAEMON_OBJECT_PATH);
        bus->callMethod("NameHasOwner").onInterface(DAEMON_BUS_NAME).withArguments(busName).storeResultsTo(owned);
        owner = owned ? uniqueOwnerOf(connection->bus(), busName) : std::string();
        return S_OK;
    } catch (const sdbus::Error& error) {
        // The owner ended between the two questions.
        if (error.getName() == "org.freedesktop.DBus.Error.NameHasNoOwner") {
            // A name released between the two calls answers the same as one that was never owned:
            // S_OK and an empty owner.
            owner.clear();
            return S_OK;
        }
        return hresultOfError(error, CallTarget::UniqueName);
    }
}

// `names` is cleared only after ListNames succeeds, so on failure the caller's vector is left
// untouched.
HRESULT ownedNamesStartingWith(const std::string& prefix, std::vector<std::string>& names)
{
    std::unique_ptr<ComConnection> connection;
    if (const HRESULT hr = ComConnection::open(connection); failed(hr))
        return hr;
    try {
        auto bus = sdbus::createProxy(connection->bus(), DAEMON_BUS_NAME, DAEMON_OBJECT_PATH);
        std::vector<std::string> all;
        bus->callMethod("ListNames").onInterface(DAEMON_BUS_NAME).storeResultsTo(all);
        names.clear();
        // compare(0, prefix.size(), prefix) == 0 tests for a prefix: "org.example." keeps
        // "org.example.Server" and drops "org.other.X". An empty prefix keeps every listed name,
        // unique names such as ":1.42" included. Each kept name is moved out of `all`, which is
        // discarded afterwards.
        for (std::string& name : all)
            if (name.compare(0, prefix.size(), prefix) == 0)
                names.push_back(std::move(name));
        return S_OK;
    } catch (const sdbus::Error& error) {
        return hresultOfError(error, CallTarget::UniqueName);
    }
}

HRESULT processOwningName(const std::string& busName, pid_t& pid)
{
    std::unique_ptr<ComConnection> connection;
    if (const HRESULT hr = ComConnection::open(connection); failed(hr))
        return hr;
    try {
        auto bus = sdbus::createProxy(connection->bus(), DAEMON_BUS_NAME, DAEMON_OBJECT_PATH);
        std::uint32_t process = 0;
        bus->callMethod("GetConnectionUnixProcessID").onInterface(DAEMON_BUS_NAME).withArguments(busName).storeResultsTo(process);
        // The daemon answers a uint32; it is cast to pid_t.
        pid = static_cast<pid_t>(process);
        return S_OK;
    } catch (const sdbus::Error& error) {
        return hresultOfError(error, CallTarget::UniqueName);
    }
}

HRESULT callOwner(const std::string& busName, const std::string& objectPath, const std::string& interfaceName,
                  const std::string& method, std::chrono::microseconds timeout)
{
    std::unique_ptr<ComConnection> connection;
    // `timeout` reaches the call only through ComConnection::open; the method call itself is given
    // no time-out of its own.
    if (const HRESULT hr = ComConnection::open(connection, timeout); failed(hr))
        return hr;
    try {
        // The owner's unique name is resolved first; when nobody owns `busName` this throws
        // NameHasNoOwner, the method is never sent, and the error goes through hresultOfError like
        // any other.
        auto owner = sdbus::createProxy(connection->bus(), uniqueOwnerOf(connection->bus(), busName), objectPath);
        // No reply values are read; only whether the call failed counts.
        owner->callMethod(method).onInterface(interfaceName);
        return S_OK;
    } catch (const sdbus::Error& error) {
        return hresultOfError(error, CallTarget::UniqueName);
    }
}

namespace {

// Waits until none of `names` is owned or `limit` passes; answers those still owned.
std::vector<std::string> waitUntilNamesReleased(const std::vector<std::string>& names, std::chrono::milliseconds limit)
{
    // The deadline is fixed once, and the names are checked at least once even when `limit` is
    // zero. With a 200 ms limit and the 50 ms sleep there are about five checks.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<std::string> left = names;
    while (true) {
        // Only a name proven unowned is dropped: `owned` starts true and a failed isNameOwned is
        // not erased, so a name that cannot be asked about counts as still owned.
        std::erase_if(left, [](const std::string& name) {
            bool owned = true;
            return succeeded(isNameOwned(name, owned)) && !owned;
        });
        if (left.empty() || std::chrono::steady_clock::now() >= deadline)
            return left;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace

OwnersEnded endOwnersOf(const std::string& prefix, const std::string& objectPath, const std::string& interfaceName,
                        const std::string& method, std::chrono::milliseconds limit)
{
    OwnersEnded result;
    std::vector<std::string> names;
    // When the names cannot be listed, every count stays zero.
    if (failed(ownedNamesStartingWith(prefix, names)))
        return result;
    result.found = names.size();
    for (const std::string& name : names)
        static_cast<void>(callOwner(name, objectPath, interfaceName, method, limit));
    // Both waits use the same `limit`, so the whole run can last about twice `limit` plus the
    // calls' own time.
    const std::vector<std::string> stayed = waitUntilNamesReleased(names, limit);
    for (const std::string& name : stayed) {
        pid_t pid = 0;
        // While it owns the name the process lives, so the number is still its own.
        if (succeeded(processOwningName(name, pid)) && pid > 0 && ::kill(pid, SIGTERM) == 0)
            ++result.terminated;
    }
    // `left` counts the signalled names still owned after the second wait, together with names
    // whose process could not be found or signalled.
    result.left = waitUntilNamesReleased(stayed, limit).size();
    return result;
}

bool isSessionBusThere()
{
    bool owned = false;
    // Only whether the daemon answered counts; `owned` is ignored.
    return succeeded(isNameOwned("org.freedesktop.DBus", owned));
}

} // namespace platform::dbus
