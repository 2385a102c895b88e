#pragma once

#include "platform/base/HResult.h"

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace platform::dbus {

// Whether some process owns the well-known name right now. Asked of the bus itself, so it never
// starts the server behind the name. Answers S_OK and `owned`, or the HRESULT of the failure to
// reach the bus.
HRESULT isNameOwned(const std::string& busName, bool& owned);

// The unique name of the connection that owns the well-known name now, empty when none does.
// Asked of the bus itself.
HRESULT nameOwner(const std::string& busName, std::string& owner);

// The well-known names owned now that begin with `prefix`. Asked of the bus itself.
HRESULT ownedNamesStartingWith(const std::string& prefix, std::vector<std::string>& names);

// The process of the connection that owns `busName`, as the bus knows it (the bus daemon reads it
// from the connection's socket, so it is the owner's, whatever the owner says). Answers
// RPC_S_SERVER_UNAVAILABLE when nobody owns the name.
HRESULT processOwningName(const std::string& busName, pid_t& pid);

// Calls a method without arguments on the owner of `busName`; never starts a server for it (the
// call goes to the owner's unique name, and nothing is sent when nobody owns the name).
HRESULT callOwner(const std::string& busName, const std::string& objectPath, const std::string& interfaceName,
                  const std::string& method, std::chrono::microseconds timeout);

// Ends every process that owns a name beginning with `prefix`: asks each owner to end (the
// method), waits until their names are gone or `limit` passes, then sends SIGTERM to the process
// of each owner still there (known through the bus, not by a process name). Answers how many
// names there were and how many were still owned at the end.
struct OwnersEnded {
    std::size_t found = 0;
    std::size_t terminated = 0; // did not end when asked
    std::size_t left = 0;       // still there after SIGTERM
};
OwnersEnded endOwnersOf(const std::string& prefix, const std::string& objectPath, const std::string& interfaceName,
                        const std::string& method, std::chrono::milliseconds limit);

// Whether the session bus still answers a new connection: false once the session's bus has ended
// (a log-out), which explains every failed call of that moment.
bool isSessionBusThere();

} // namespace platform::dbus
