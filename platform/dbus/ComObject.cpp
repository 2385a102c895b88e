#include "platform/dbus/ComObject.h"

#include "platform/dbus/HResultError.h"

#include <sdbus-c++/sdbus-c++.h>

namespace platform::dbus {

namespace {
constexpr const char* PEER_INTERFACE = "org.freedesktop.DBus.Peer";
}

HRESULT ComConnection::open(std::unique_ptr<ComConnection>& connection, std::chrono::microseconds defaultTimeout)
{
    try {
        auto bus = sdbus::createSessionBusConnection();
        bus->setMethodCallTimeout(defaultTimeout);
        connection.reset(new ComConnection(std::move(bus)));
        return S_OK;
    } catch (const sdbus::Error& error) {
        return hresultOfError(error, CallTarget::WellKnownName);
    }
}

HRESULT createComInstance(ComConnection& connection, const ComClassTarget& target, std::unique_ptr<ComObject>& object,
                          int attempts, std::chrono::microseconds timeout)
{
    HRESULT result = E_FAIL;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        try {
            auto factory = sdbus::createProxy(connection.bus(), target.busName, std::string(CLASS_FACTORY_PATH));
            auto call = factory->createMethodCall(std::string(CLASS_FACTORY_INTERFACE), std::string(CREATE_INSTANCE_METHOD));
            call << target.clsid.toString() << target.iid.toString();
            auto reply = factory->callMethod(call, timeout);
            sdbus::ObjectPath path;
            reply >> path;
            object = std::make_unique<ComObject>(connection.bus(), reply.getSender(), path);
            return S_OK;
        } catch (const sdbus::Error& error) {
            result = hresultOfError(error, CallTarget::WellKnownName);
            if (error.getName() != CLASS_OBJECT_USED_ERROR)
                return result;
        }
    }
    return result;
}

ComObject::ComObject(sdbus::IConnection& connection, std::string peer, std::string objectPath)
    : connection_(connection)
    , peer_(std::move(peer))
    , objectPath_(std::move(objectPath))
{
}

ComObject::~ComObject() = default;

bool ComObject::ping()
{
    try {
        if (!peerProxy_)
            peerProxy_ = sdbus::createProxy(connection_, peer_, objectPath_);
        peerProxy_->callMethod("Ping").onInterface(PEER_INTERFACE);
        return true;
    } catch (const sdbus::Error& error) {
        return !isPeerGoneError(error) && hresultOfError(error, CallTarget::UniqueName) != RPC_S_SERVER_UNAVAILABLE;
    }
}

HRESULT ComObject::call(const std::function<void()>& invocation)
{
    try {
        invocation();
        return S_OK;
    } catch (const sdbus::Error& error) {
        return hresultOfError(error, CallTarget::UniqueName);
    }
}

} // namespace platform::dbus
