#pragma once

// The systemd user units that run the system's two services for the user.
namespace rigging {

inline constexpr const char* SERVER_UNIT = "chronodex-server.service";               // "Chronodex Server"
inline constexpr const char* EVENT_ADAPTER_UNIT = "chronodex-event-adapter.service"; // "Chronodex Event Adapter"

} // namespace rigging
