#pragma once

#include <chrono>
#include <set>
#include <string>

namespace platform {
class StopSignals;
}
namespace sdbus {
class IConnection;
}
class EventAdapterManager;
class Logger;

// Watchpost's server on the session bus: serves CComEventAdapter and its class object under
// com.quarnel.Chronodex.Watchpost on the calling thread until quit is called, a stop signal
// arrives or the bus connection is lost. A server that does not watch also ends when it has had
// no client for `idleShutdown` (a client is a caller that is still on the bus).
class WatchpostServer {
public:
    struct Options {
        bool startedForWatching = true;
        std::chrono::milliseconds quitWait{1000};
        std::chrono::milliseconds idleShutdown{5000};
    };

    WatchpostServer(EventAdapterManager& manager, Logger* logger, platform::StopSignals& stopSignals, Options options);

    // Returns the process's result: 0 after quit, a stop signal or the idle end; 1 when the bus
    // could not be reached, the name was taken or the connection was lost.
    int run();

private:
    int serve(sdbus::IConnection& connection);
    int pollTimeout(int busTimeout) const;
    bool idleTimeReached() const;
    void clientSeen(const std::string& client);
    void nameOwnerChanged(const std::string& name, const std::string& newOwner);

    EventAdapterManager& manager_;
    Logger* logger_;
    platform::StopSignals& stopSignals_;
    Options options_;
    bool quitRequested_ = false;
    std::set<std::string> clients_;
    std::chrono::steady_clock::time_point idleSince_;
};
