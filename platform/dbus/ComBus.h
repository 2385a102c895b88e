#pragma once

#include <chrono>
#include <string_view>

// How the system's COM conventions look on the bus.
namespace platform::dbus {

// Every local server serves its class object here, under its well-known name.
inline constexpr std::string_view CLASS_FACTORY_INTERFACE = "com.quarnel.Chronodex.ClassFactory";
inline constexpr std::string_view CLASS_FACTORY_PATH = "/com/quarnel/Chronodex/ClassFactory";
inline constexpr std::string_view CREATE_INSTANCE_METHOD = "CreateInstance";

// A failed method answers with this prefix followed by its HRESULT in 8 hex digits.
inline constexpr std::string_view HRESULT_ERROR_PREFIX = "com.quarnel.Chronodex.HResult.x";
// A single-use server that has already handed out its object refuses further requests so.
inline constexpr std::string_view CLASS_OBJECT_USED_ERROR = "com.quarnel.Chronodex.Error.ClassObjectUsed";

// The binding's default for a method call; long calls carry their own time-out annotation.
inline constexpr std::chrono::microseconds DEFAULT_CALL_TIMEOUT = std::chrono::seconds(25);
// What the time-out annotation of long calls says ("3600s"). Creating an instance waits as long,
// since a server may do much work before it registers its class object; the bus's own limit on
// starting a service still applies.
inline constexpr std::chrono::microseconds LONG_CALL_TIMEOUT = std::chrono::seconds(3600);

} // namespace platform::dbus
