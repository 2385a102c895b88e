#pragma once

namespace platform::dbus {

// Has the session bus read its configuration and service files again, so that a service file
// written just now is known before its name is first called. Throws sdbus::Error when the bus
// cannot be reached or refuses.
void reloadSessionBusConfiguration();

} // namespace platform::dbus
