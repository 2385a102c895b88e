#pragma once

#include "platform/base/Guid.h"
#include "platform/base/HResult.h"
#include "platform/dbus/ComBus.h"

#include <chrono>
#include <memory>
#include <string>

class Logger;

namespace platform::dbus {
class ComConnection;
class ComObject;
struct ComClassTarget;
} // namespace platform::dbus

// The base of every client delegate: owns one connection to one server object, creates the
// object on first use (the bus starts the server when needed), checks before each call that the
// server still lives, and reconnects to a new server when it does not. Failures become a
// CommunicationException. The check asks the server nothing: the bus tells the connection when
// the server's connection ends, and a call that still finds it gone (the news on its way)
// reaches no server, so the object is created anew and the call made once more.
//
// A delegate method follows one pattern:
//     platform::dbus::ComObject* p = getComInterface();           // may throw
//     ... convert the arguments (IdlConversions) ...
//     const HRESULT hr = p->call([&] { result = p->proxy<IComHubworks_proxy>().getTrackingJob(id); });
//     ... release what the conversion allocated ...
//     if (platform::failed(hr)) { log; throw CommunicationException("...", hr); }
//     ... convert the results (owned) and return them ...
//
// A delegate belongs to the thread that uses it: its connection is its own and never shared.
class AbstractComDelegate {
public:
    AbstractComDelegate();
    virtual ~AbstractComDelegate();
    AbstractComDelegate(const AbstractComDelegate&) = delete;
    AbstractComDelegate& operator=(const AbstractComDelegate&) = delete;

    virtual platform::Guid getClsid() const = 0;
    virtual platform::Guid getIid() const = 0;
    // The delegate's name for log texts; the base has none.
    virtual std::wstring getName() const;

    // The server object, connected when needed; throws CommunicationException when that fails.
    // The object stays the delegate's.
    platform::dbus::ComObject* getComInterface();

    // Whether the connected server object still lives, as far as the bus has told; no round trip.
    bool isAlive();

    // Whether creating the server object may have the bus start the server. Questions that no
    // user asked (a window following what changes elsewhere) reach only a server that runs, so
    // that what was quit stays quit; they then fail with RPC_S_SERVER_UNAVAILABLE. What follows
    // the system (Watchpost's reports) starts the server again after a crash, but not once it
    // was quit on purpose (SystemQuitMark).
    enum class ServerStart { WhenNeeded, OnlyWhenRunning, UnlessQuitOnPurpose };
    void setServerStart(ServerStart start) { serverStart_ = start; }

protected:
    // Calls without a time-out of their own wait `callTimeout` (the binding's 25 s by default).
    explicit AbstractComDelegate(std::chrono::microseconds callTimeout);
    // Also bounds creating the server object (by default as long as a long call), for callers
    // that must never wait long, whatever the server does.
    AbstractComDelegate(std::chrono::microseconds callTimeout, std::chrono::microseconds createTimeout);

    Logger* logger;

private:
    void disconnect();
    [[noreturn]] void creationFailed(platform::HRESULT hr);
    void logCreationFailure(platform::HRESULT hr);
    bool revive(platform::dbus::ComObject& object);

    platform::dbus::ComClassTarget comClassTarget() const;
    bool mayStartServer() const;

    bool connected = false;
    ServerStart serverStart_ = ServerStart::WhenNeeded;
    std::chrono::microseconds callTimeout_;
    std::chrono::microseconds createTimeout_;
    std::unique_ptr<platform::dbus::ComConnection> connection_;
    std::unique_ptr<platform::dbus::ComObject> comInterface_;
};
