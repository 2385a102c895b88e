/*
 * Turns CoCreateInstance into a call of a server's class factory, and an interface pointer into a
 * ComObject pinned to the replying server's unique name. Each ComObject registers a
 * NameOwnerChanged match whose handler marks a PeerState shared with the connection. isAlive, call
 * and callInOrder read that state, and they also mark it when a failure shows the server is gone.
 * Both call paths drive the connection themselves through processPendingRequest, and callInOrder
 * also blocks in poll.
 */
#include "platform/dbus/ComObject.h"

#include "platform/dbus/HResultError.h"

#include <sdbus-c++/sdbus-c++.h>

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <limits>

namespace platform::dbus {

namespace {
constexpr const char* PEER_INTERFACE = "org.freedesktop.DBus.Peer";

// The bus says so when a call goes to a unique name that no connection holds: the call reached
// no server at all.
bool isUndeliverable(const sdbus::Error& error)
{
    const std::string& name = error.getName();
    return name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner";
}

// Milliseconds until an absolute CLOCK_MONOTONIC time in microseconds, for poll; -1 for never.
int millisecondsUntil(uint64_t monotonicMicroseconds)
{
    // The all-ones time means no time-out, and poll waits forever on -1.
    if (monotonicMicroseconds == std::numeric_limits<uint64_t>::max())
        return -1;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t nowMicroseconds = static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
    if (monotonicMicroseconds <= nowMicroseconds)
        return 0;
    // Rounds up so that poll never wakes before the deadline: 1500 µs left gives (1500 + 999) /
    // 1000 = 2 ms.
    const uint64_t milliseconds = (monotonicMicroseconds - nowMicroseconds + 999u) / 1000u;
    return milliseconds > static_cast<uint64_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                                  : static_cast<int>(milliseconds);
}

// Where the request goes: the well-known name, which the bus starts a server for, or the unique
// name of the server that owns it now, which the bus never starts anything for (the server may
// end between the two questions, and then the request reaches nobody).
HRESULT requestAddress(ComConnection& connection, const ComClassTarget& target, std::string& address,
                       CallTarget& addressKind)
{
    // With startServer the well-known name is used as it is, so the bus can start the service when
    // nobody owns the name.
    if (target.startServer) {
        address = target.busName;
        addressKind = CallTarget::WellKnownName;
        return S_OK;
    }
    try {
        auto bus = sdbus::createProxy(connection.bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus");
        // GetNameOwner fails when no connection owns the name; its error is mapped as for a
        // unique-name target, and nothing is started.
        bus->callMethod("GetNameOwner").onInterface("org.freedesktop.DBus").withArguments(target.busName).storeResultsTo(address);
        addressKind = CallTarget::UniqueName;
        return S_OK;
    } catch (const sdbus::Error& error) {
        return hresultOfError(error, CallTarget::UniqueName);
    }
}

// Asks the class factory for the class's object; answers the server's unique name and path.
HRESULT requestInstance(ComConnection& connection, const ComClassTarget& target, std::string& peer, std::string& path,
                        int attempts, std::chrono::microseconds timeout)
{
    HRESULT result = E_FAIL;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // The address is asked for anew on each attempt, so a queued server that has just taken
        // the name is the one reached.
        std::string address;
        CallTarget addressKind = CallTarget::WellKnownName;
        if (const HRESULT hr = requestAddress(connection, target, address, addressKind); failed(hr))
            return hr;
        try {
            auto factory = sdbus::createProxy(connection.bus(), address, std::string(CLASS_FACTORY_PATH));
            auto call = factory->createMethodCall(std::string(CLASS_FACTORY_INTERFACE), std::string(CREATE_INSTANCE_METHOD));
            call << target.clsid.toString() << target.iid.toString();
            auto reply = factory->callMethod(call, timeout);
            sdbus::ObjectPath objectPath;
            reply >> objectPath;
            // The reply's sender is the answering connection's unique name even when the request
            // went to the well-known name; this pins the object to that one server instance.
            peer = reply.getSender();
            path = objectPath;
            return S_OK;
        } catch (const sdbus::Error& error) {
            result = hresultOfError(error, addressKind);
            // Only the single-use refusal is worth another attempt; every other failure is
            // answered at once.
            if (error.getName() != CLASS_OBJECT_USED_ERROR)
                return result;
        }
    }
    return result;
}

} // namespace

HRESULT ComConnection::open(std::unique_ptr<ComConnection>& connection, std::chrono::microseconds defaultTimeout)
{
    try {
        auto bus = sdbus::createSessionBusConnection();
        bus->setMethodCallTimeout(defaultTimeout);
        // The constructor is private, so make_unique cannot reach it, and new is used inside the
        // class instead.
        connection.reset(new ComConnection(std::move(bus)));
        return S_OK;
    } catch (const sdbus::Error& error) {
        return hresultOfError(error, CallTarget::WellKnownName);
    }
}

HRESULT createComInstance(ComConnection& connection, const ComClassTarget& target, std::unique_ptr<ComObject>& object,
                          int attempts, std::chrono::microseconds timeout)
{
    std::string peer, path;
    const HRESULT result = requestInstance(connection, target, peer, path, attempts, timeout);
    if (failed(result))
        return result;
    try {
        // The constructor's match request can throw; its error is mapped like that of any failed
        // unique-name call.
        object = std::make_unique<ComObject>(connection.bus(), peer, path);
        return S_OK;
    } catch (const sdbus::Error& error) {
        return hresultOfError(error, CallTarget::UniqueName);
    }
}

HRESULT recreateComInstance(ComConnection& connection, const ComClassTarget& target, ComObject& object, int attempts,
                            std::chrono::microseconds timeout)
{
    std::string peer, path;
    const HRESULT result = requestInstance(connection, target, peer, path, attempts, timeout);
    if (failed(result))
        return result;
    try {
        // The object moves only after a server has answered, so a failed request leaves it on its
        // old server.
        object.moveTo(peer, path);
        return S_OK;
    } catch (const sdbus::Error& error) {
        return hresultOfError(error, CallTarget::UniqueName);
    }
}

ComObject::ComObject(sdbus::IConnection& connection, std::string peer, std::string objectPath)
    : connection_(connection)
    , peer_(std::move(peer))
    , objectPath_(std::move(objectPath))
{
    // The match is set up at once, so a server that ends before the first call is already noticed.
    followPeer();
}

ComObject::~ComObject() = default;

// The bus tells every connection that asked when a unique name's connection ends. Asked once per
// server instance; the news is read by isAlive and by every call. The match belongs to the
// connection (the object may be destroyed before or after it), so the news goes to a state both
// share.
void ComObject::followPeer()
{
    // Each server instance gets a new state: a match made for an earlier peer keeps writing to its
    // own old state, never to this one.
    peerState_ = std::make_shared<PeerState>();
    peerState_->peer = peer_;
    const std::string rule = "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                             "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='"
                             + peer_ + "'";
    connection_.addMatch(
        rule,
        [state = peerState_](sdbus::Message& signal) {
            std::string name, oldOwner, newOwner;
            signal >> name >> oldOwner >> newOwner;
            // An empty new owner means the name has ended, since a unique name never passes to
            // another owner.
            if (name == state->peer && newOwner.empty())
                state->gone = true;
        },
        sdbus::floating_slot);
}

void ComObject::moveTo(std::string peer, std::string objectPath)
{
    // Dropping the proxies makes proxy() and rawProxy() build new ones for the new peer on their
    // next use.
    proxies_.clear();
    rawProxy_.reset();
    peer_ = std::move(peer);
    objectPath_ = std::move(objectPath);
    followPeer();
}

void ComObject::readWhatTheBusSent()
{
    try {
        // Dispatches every message already queued, without blocking; a NameOwnerChanged among them
        // runs the match and may set gone.
        while (connection_.processPendingRequest()) {
        }
    } catch (const sdbus::Error&) {
        peerState_->gone = true; // the connection itself is lost
    }
}

bool ComObject::isAlive()
{
    // Once gone is set it never resets for this state, so the queue is not read again.
    if (!gone())
        readWhatTheBusSent();
    return !gone();
}

sdbus::IProxy& ComObject::rawProxy()
{
    if (!rawProxy_)
        rawProxy_ = sdbus::createProxy(connection_, peer_, objectPath_);
    return *rawProxy_;
}

bool ComObject::ping()
{
    try {
        rawProxy().callMethod("Ping").onInterface(PEER_INTERFACE);
        return true;
    } catch (const sdbus::Error& error) {
        // Any other failure counts as the server still living.
        return !isPeerGoneError(error) && hresultOfError(error, CallTarget::UniqueName) != RPC_S_SERVER_UNAVAILABLE;
    }
}

HRESULT ComObject::answerOf(const sdbus::Error& error)
{
    if (isPeerGoneError(error))
        peerState_->gone = true;
    return hresultOfError(error, CallTarget::UniqueName);
}

HRESULT ComObject::callOnce(const std::function<void()>& invocation, bool& undelivered)
{
    try {
        invocation();
        return S_OK;
    } catch (const sdbus::Error& error) {
        undelivered = isUndeliverable(error);
        return answerOf(error);
    }
}

HRESULT ComObject::call(const std::function<void()>& invocation)
{
    bool undelivered = false;
    const HRESULT hr = callOnce(invocation, undelivered);
    // A retry happens only when the call reached no server, a revival is set and that revival
    // found a new instance; an exception from revive_ passes to the caller.
    if (!undelivered || !revive_ || !revive_(*this))
        return hr;
    return callOnce(invocation, undelivered);
}

sdbus::MethodCall ComObject::createMethodCall(const std::string& interfaceName, const std::string& methodName)
{
    return rawProxy().createMethodCall(interfaceName, methodName);
}

// Blocks until the connection has something to read or write, or one of its calls times out.
void ComObject::waitForTheBus()
{
    const auto pollData = connection_.getEventLoopPollData();
    pollfd descriptor{pollData.fd, pollData.events, 0};
    const int result = ::poll(&descriptor, 1, millisecondsUntil(pollData.timeout_usec));
    if (result < 0 && errno != EINTR)
        throw sdbus::Error("org.freedesktop.DBus.Error.Disconnected", "poll on the bus connection failed");
}

std::vector<HRESULT> ComObject::callInOrder(std::size_t count,
                                            const std::function<std::optional<sdbus::MethodCall>(std::size_t)>& next,
                                            std::size_t window)
{
    std::vector<std::optional<HRESULT>> answers;
    std::vector<sdbus::PendingAsyncCall> pending;
    answers.reserve(count);
    pending.reserve(count);
    std::size_t answered = 0;
    bool sending = true;
    // A window of 0 still sends one call at a time instead of none.
    const std::size_t inFlight = std::max<std::size_t>(window, 1);
    try {
        while (true) {
            // Example: with count 5 and window 2, calls 0 and 1 are sent, and call 2 is sent only
            // after one of them is answered.
            while (sending && answers.size() < count && answers.size() - answered < inFlight) {
                std::optional<sdbus::MethodCall> message = next(answers.size());
                if (!message) {
                    sending = false;
                    break;
                }
                const std::size_t index = answers.size();
                answers.emplace_back();
                try {
                    // The reply callbacks run only from processPendingRequest inside this
                    // function, so the references they capture to answers and answered are still
                    // valid.
                    pending.push_back(rawProxy().callMethod(
                        *message, [this, index, &answers, &answered](sdbus::MethodReply&, const sdbus::Error* error) {
                            answers[index] = error ? answerOf(*error) : S_OK;
                            ++answered;
                        }));
                } catch (const sdbus::Error& error) {
                    // An empty placeholder keeps pending aligned with answers when the send itself
                    // fails, and that call's answer is set at once.
                    pending.emplace_back();
                    answers[index] = answerOf(error);
                    ++answered;
                }
            }
            // Done once every sent call is answered and nothing more will be sent; with count 0
            // this holds on the first pass and the result is empty.
            if (answered == answers.size() && (!sending || answers.size() == count))
                break;
            // When nothing is waiting to be dispatched, block until the bus has data or a call's
            // deadline passes.
            if (!connection_.processPendingRequest())
                waitForTheBus();
        }
    } catch (const sdbus::Error&) {
        // The connection is lost: what has no answer yet gets none, and no answer may arrive later.
        const HRESULT lost = RPC_S_SERVER_UNAVAILABLE;
        // Any sdbus::Error thrown in the loop, whether from next or from a failed poll, is taken
        // as loss of the whole connection.
        peerState_->gone = true;
        for (std::size_t index = 0; index < answers.size(); ++index) {
            if (!answers[index]) {
                // Cancelling keeps a late reply from running its callback after answers and
                // answered have gone out of scope.
                pending[index].cancel();
                answers[index] = lost;
            }
        }
    }
    std::vector<HRESULT> results;
    results.reserve(answers.size());
    for (const auto& hr : answers)
        results.push_back(*hr);
    return results;
}

} // namespace platform::dbus
