/*
 * Calls the bus daemon's RequestName and ReleaseName directly, through a proxy made for each call
 * on the caller's connection.
 */
#include "platform/dbus/BusName.h"

#include <sdbus-c++/sdbus-c++.h>

#include <cstdint>

namespace platform::dbus {

namespace {

constexpr std::uint32_t DBUS_NAME_FLAG_DO_NOT_QUEUE = 4;
constexpr const char* BUS_NAME = "org.freedesktop.DBus";
constexpr const char* BUS_PATH = "/org/freedesktop/DBus";
constexpr const char* BUS_INTERFACE = "org.freedesktop.DBus";

std::unique_ptr<sdbus::IProxy> busDaemon(sdbus::IConnection& connection)
{
    return sdbus::createProxy(connection, BUS_NAME, BUS_PATH);
}

} // namespace

NameRequestResult requestName(sdbus::IConnection& connection, const std::string& name, bool queue)
{
    // Flags of 0 let the request wait in the queue; DO_NOT_QUEUE makes a name that is already
    // taken answer Exists at once.
    const std::uint32_t flags = queue ? 0 : DBUS_NAME_FLAG_DO_NOT_QUEUE;
    std::uint32_t result = 0;
    busDaemon(connection)->callMethod("RequestName").onInterface(BUS_INTERFACE).withArguments(name, flags).storeResultsTo(result);
    // The bus answers 1 to 4, and the enum's values mirror these one for one.
    return static_cast<NameRequestResult>(result);
}

void releaseName(sdbus::IConnection& connection, const std::string& name)
{
    // The reply code is read only so that the reply is consumed; whether the name was actually
    // held is not checked.
    std::uint32_t result = 0;
    busDaemon(connection)->callMethod("ReleaseName").onInterface(BUS_INTERFACE).withArguments(name).storeResultsTo(result);
}

} // namespace platform::dbus
