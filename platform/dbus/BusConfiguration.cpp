/*
 * Opens a fresh session-bus connection on every call and calls the bus daemon's ReloadConfig over
 * it, waiting for the reply.
 */
#include "platform/dbus/BusConfiguration.h"

#include <sdbus-c++/sdbus-c++.h>

namespace platform::dbus {

void reloadSessionBusConfiguration()
{
    auto connection = sdbus::createSessionBusConnection();
    auto bus = sdbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    bus->callMethod("ReloadConfig").onInterface("org.freedesktop.DBus");
}

} // namespace platform::dbus
