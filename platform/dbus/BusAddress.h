#pragma once

#include <string>

namespace platform::dbus {

// The address of this process's session bus: DBUS_SESSION_BUS_ADDRESS, or where the bus
// library looks without it ($XDG_RUNTIME_DIR/bus).
std::string sessionBusAddress();

// Whether the bus at `address` has certainly ended: no daemon listens at any of its local
// sockets any more. A bus reached otherwise (TCP, an address that cannot be read) counts as
// still there. Asks no bus: only tries to connect to its socket, which never waits.
bool busHasEnded(const std::string& address);

} // namespace platform::dbus
