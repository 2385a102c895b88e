#include "platform/dbus/NameOwner.h"

#include "platform/dbus/ComObject.h"
#include "platform/dbus/HResultError.h"

#include <sdbus-c++/sdbus-c++.h>

namespace platform::dbus {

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

} // namespace platform::dbus
