/*
 * Serves the event adapter on the session bus. run opens the connection, builds the adapter and
 * publishes its class object, and serve then handles requests and waits on both the bus and the
 * stop signals. Unless it was started for watching, it records the clients that call the adapter
 * and drops them when their bus name loses its owner. It ends once no client has been left for
 * idleShutdown; the adapter's quit callback also ends the loop through quitRequested_.
 */
#include "watchpost/WatchpostServer.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/base/StopSignals.h"
#include "platform/dbus/ClassObject.h"
#include "watchpost/CComEventAdapter.h"
#include "zbcommon/Logger.h"

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <cerrno>
#include <poll.h>

namespace {
const wchar_t* const SOURCE = L"WatchpostServer::run";
// The bus daemon sends NameOwnerChanged with an empty new owner when a name disappears;
// nameOwnerChanged relies on this.
const std::string NAME_OWNER_CHANGED_MATCH =
    "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged'";
} // namespace

WatchpostServer::WatchpostServer(EventAdapterManager& manager, Logger* logger, platform::StopSignals& stopSignals,
                                 Options options)
    : manager_(manager)
    , logger_(logger)
    , stopSignals_(stopSignals)
    , options_(options)
{
}

int WatchpostServer::run()
{
    try {
        auto connection = sdbus::createSessionBusConnection();
        // The adapter, the match slot and the class object are locals, so they stay registered
        // only while serve runs, and they go once run returns or throws.
        CComEventAdapter adapter(*connection, manager_, logger_, [this] { quitRequested_ = true; }, options_.quitWait);
        sdbus::Slot clientWatch;
        if (!options_.startedForWatching) {
            adapter.setOnCall([this](const std::string& client) { clientSeen(client); });
            clientWatch = connection->addMatch(NAME_OWNER_CHANGED_MATCH, [this](sdbus::Message& signal) {
                std::string name, oldOwner, newOwner;
                // The arguments arrive as name, old owner and new owner; the old owner is read
                // only to reach the new one.
                signal >> name >> oldOwner >> newOwner;
                nameOwnerChanged(name, newOwner);
            });
        }
        platform::dbus::ClassObject classObject(
            *connection, std::string(COM_CLASS_ComEventAdapter.busName),
            {CLSID_ComEventAdapter, IID_IComEventAdapter, std::string(COM_CLASS_ComEventAdapter.objectPath)},
            platform::dbus::ClassUse::MultipleUse);
        return serve(*connection);
    } catch (const std::exception& error) {
        logger_->errorf(SOURCE, L"The event adapter cannot serve on the session bus: %S", error.what());
        return 1;
    }
}

int WatchpostServer::serve(sdbus::IConnection& connection)
{
    // The idle clock starts here, so a program that the bus starts without any client ever calling
    // it still ends after idleShutdown.
    idleSince_ = std::chrono::steady_clock::now();
    for (;;) {
        try {
            // The loop drains every queued request before it waits, but a quit request stops it
            // between two requests.
            while (!quitRequested_ && connection.processPendingRequest()) {
            }
        } catch (const sdbus::Error& error) {
            // The session's bus ends with the session: that is no error, and nothing is lost.
            logger_->infof(SOURCE, L"The session's bus has ended; the event adapter ends (%S)", error.what());
            return 0;
        }
        if (quitRequested_)
            return 0;
        if (!options_.startedForWatching && idleTimeReached()) {
            logger_->infof(SOURCE, L"No client is left; the event adapter ends");
            return 0;
        }
        const auto busPoll = connection.getEventLoopPollData();
        pollfd fds[2] = {{busPoll.fd, busPoll.events, 0}, {stopSignals_.fd(), POLLIN, 0}};
        // EINTR means a signal interrupted the wait, which is not a failure; the stop descriptor
        // is checked next.
        if (::poll(fds, 2, pollTimeout(busPoll.getPollTimeout())) < 0 && errno != EINTR) {
            logger_->errorf(SOURCE, L"Waiting for the session bus failed: %d", errno);
            return 1;
        }
        if (fds[1].revents & POLLIN) {
            logger_->infof(SOURCE, L"Stop requested by signal %d", stopSignals_.take());
            return 0;
        }
    }
}

int WatchpostServer::pollTimeout(int busTimeout) const
{
    if (options_.startedForWatching || !clients_.empty())
        return busTimeout;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        idleSince_ + options_.idleShutdown - std::chrono::steady_clock::now());
    // The idle part never falls below 1 ms, and the extra 1 ms makes poll wake just after the
    // deadline, not before it. Example: idleShutdown 30 s and 12.5 s gone leave 17501; a bus
    // timeout of 5000 gives 5000, and a bus timeout of -1 (none) gives 17501.
    const int idleTimeout = static_cast<int>(std::max<std::int64_t>(left.count(), 0)) + 1;
    return busTimeout < 0 ? idleTimeout : std::min(busTimeout, idleTimeout);
}

bool WatchpostServer::idleTimeReached() const
{
    return clients_.empty() && std::chrono::steady_clock::now() >= idleSince_ + options_.idleShutdown;
}

void WatchpostServer::clientSeen(const std::string& client)
{
    clients_.insert(client);
}

void WatchpostServer::nameOwnerChanged(const std::string& name, const std::string& newOwner)
{
    // Only names recorded as clients count. The idle clock restarts only when the last of them
    // leaves, while clients_ being non-empty already blocks idleTimeReached.
    if (newOwner.empty() && clients_.erase(name) != 0 && clients_.empty())
        idleSince_ = std::chrono::steady_clock::now();
}
