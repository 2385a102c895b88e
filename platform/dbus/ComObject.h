#pragma once

#include "platform/base/Guid.h"
#include "platform/base/HResult.h"
#include "platform/dbus/ComBus.h"

#include <sdbus-c++/IConnection.h>
#include <sdbus-c++/IProxy.h>
#include <sdbus-c++/ProxyInterfaces.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

// The client side of a local server: what CoInitialize, CoCreateInstance and an interface
// pointer are on the bus.
namespace platform::dbus {

// A session-bus connection of one delegate's own (never shared, used by one thread): the
// counterpart of the delegate's apartment. Calls without a time-out annotation of their own wait
// `defaultTimeout`.
class ComConnection {
public:
    // Answers S_OK and the connection, or the HRESULT of the failure to reach the bus.
    static HRESULT open(std::unique_ptr<ComConnection>& connection,
                        std::chrono::microseconds defaultTimeout = DEFAULT_CALL_TIMEOUT);

    sdbus::IConnection& bus() { return *bus_; }

private:
    explicit ComConnection(std::unique_ptr<sdbus::IConnection> bus) : bus_(std::move(bus)) {}
    std::unique_ptr<sdbus::IConnection> bus_;
};

// Where CoCreateInstance sends its request.
struct ComClassTarget {
    std::string busName;
    Guid clsid;
    Guid iid;
    // False: only a server that runs now is asked; nobody owning the name answers
    // RPC_S_SERVER_UNAVAILABLE and the bus starts nothing.
    bool startServer = true;
};

class ComObject;

// Asks the class factory under the well-known name for the class's object (the bus starts the
// server when nobody owns the name, unless the target says not to). A single-use server that has already handed out its object
// refuses, and the request is repeated up to `attempts` times. Answers S_OK and the object, pinned
// to the answering server's unique name, or the HRESULT of the failure (REGDB_E_CLASSNOTREG for a
// server the bus cannot start because it is not installed). Each request waits `timeout`.
HRESULT createComInstance(ComConnection& connection, const ComClassTarget& target, std::unique_ptr<ComObject>& object,
                          int attempts = 10, std::chrono::microseconds timeout = LONG_CALL_TIMEOUT);

// The same request for an object that already exists: on success the object is moved to the
// server instance that answered (see ComObject::moveTo).
HRESULT recreateComInstance(ComConnection& connection, const ComClassTarget& target, ComObject& object,
                            int attempts = 10, std::chrono::microseconds timeout = LONG_CALL_TIMEOUT);

// An interface pointer: one server object reached through the owning delegate's connection at
// the server's unique name, so a restarted server is never mistaken for the old one.
//
// The object follows its server's unique name on the bus (the bus's NameOwnerChanged signal),
// so whether the server still lives is known without asking it. A call that finds the name gone
// was never delivered (unique names are never reused); with a revival set, the object is then
// moved to a new server instance and the call is made once more.
class ComObject {
public:
    // Throws sdbus::Error when the bus refuses to report the name's end.
    ComObject(sdbus::IConnection& connection, std::string peer, std::string objectPath);
    ~ComObject();
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    const std::string& peer() const { return peer_; }
    const std::string& objectPath() const { return objectPath_; }

    // False once the bus has said that the server's unique name is gone, or a call found it
    // gone. No message leaves: it only reads what the bus has already sent.
    bool isAlive();

    // org.freedesktop.DBus.Peer.Ping: false only when the server is gone. A server too busy to
    // answer in time is alive: its calls are merely slow.
    bool ping();

    // Makes a call that found the server gone before delivery (it never reached a server) try
    // once more: `revive` moves the object to a new server instance (moveTo) and answers true,
    // or answers false (or throws) when there is none.
    using Revival = std::function<bool(ComObject&)>;
    void setRevival(Revival revive) { revive_ = std::move(revive); }

    // The same object of another server instance: the proxies are made anew for it.
    void moveTo(std::string peer, std::string objectPath);

    // The generated proxy of one interface of the object, for example
    // object.proxy<com::quarnel::Chronodex::IComGUI_proxy>().showConfiguration().
    template <typename GeneratedProxy>
    GeneratedProxy& proxy();

    // Runs calls made through proxy(); answers S_OK, or the HRESULT of the failure (the server's
    // own HRESULT error, else the transport-error table).
    HRESULT call(const std::function<void()>& invocation);

    // A call of the object's method, to be filled with its arguments and given to callInOrder.
    sdbus::MethodCall createMethodCall(const std::string& interfaceName, const std::string& methodName);

    // Sends calls in order without waiting for each answer (the bus keeps the order of one
    // connection), at most `window` unanswered at a time, and collects the answers. `next(i)`
    // gives call i, or nothing to send no more. Answers one HRESULT per call sent, in order.
    // Calls are not repeated on another server instance.
    std::vector<HRESULT> callInOrder(std::size_t count,
                                     const std::function<std::optional<sdbus::MethodCall>(std::size_t)>& next,
                                     std::size_t window = DEFAULT_CALL_WINDOW);
    static constexpr std::size_t DEFAULT_CALL_WINDOW = 64;

private:
    struct ProxyHolder {
        virtual ~ProxyHolder() = default;
    };
    template <typename GeneratedProxy>
    struct TypedProxyHolder : ProxyHolder, sdbus::ProxyInterfaces<GeneratedProxy> {
        TypedProxyHolder(sdbus::IConnection& connection, const std::string& peer, const std::string& path)
            : sdbus::ProxyInterfaces<GeneratedProxy>(connection, peer, path)
        {
        }
    };

    void followPeer();
    sdbus::IProxy& rawProxy();
    HRESULT callOnce(const std::function<void()>& invocation, bool& undelivered);
    HRESULT answerOf(const sdbus::Error& error);
    void readWhatTheBusSent();
    void waitForTheBus();

    // What the bus said of the server's name; shared with the connection's match, which may
    // outlive the object.
    struct PeerState {
        std::string peer;
        bool gone = false;
    };
    bool gone() const { return peerState_->gone; }

    sdbus::IConnection& connection_;
    std::string peer_;
    std::string objectPath_;
    std::shared_ptr<PeerState> peerState_;
    Revival revive_;
    std::unique_ptr<sdbus::IProxy> rawProxy_;
    std::map<std::type_index, std::unique_ptr<ProxyHolder>> proxies_;
};

template <typename GeneratedProxy>
GeneratedProxy& ComObject::proxy()
{
    auto& holder = proxies_[std::type_index(typeid(GeneratedProxy))];
    if (!holder)
        holder = std::make_unique<TypedProxyHolder<GeneratedProxy>>(connection_, peer_, objectPath_);
    return static_cast<TypedProxyHolder<GeneratedProxy>&>(*holder);
}

} // namespace platform::dbus
