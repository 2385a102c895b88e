#pragma once

#include "platform/base/HResult.h"

#include <string>

namespace platform::dbus {

// Whether some process owns the well-known name right now. Asked of the bus itself, so it never
// starts the server behind the name. Answers S_OK and `owned`, or the HRESULT of the failure to
// reach the bus.
HRESULT isNameOwned(const std::string& busName, bool& owned);

} // namespace platform::dbus
