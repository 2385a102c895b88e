#pragma once

#include "platform/base/HResult.h"

#include <optional>
#include <string>
#include <string_view>

namespace sdbus {
class Error;
}

namespace platform::dbus {

// "com.quarnel.Chronodex.HResult.x80004005" for E_FAIL.
std::string hresultErrorName(HRESULT hr);
// The HRESULT an error name of that form carries; nullopt for any other name.
std::optional<HRESULT> hresultFromErrorName(std::string_view name);

// The error a server method throws to answer with `hr`:  throw hresultError(E_INVALIDARG);
sdbus::Error hresultError(HRESULT hr, const std::string& message = {});

// Whom a failed call was sent to: a missing well-known name means the server is not installed,
// a missing unique name that the server has gone.
enum class CallTarget { WellKnownName, UniqueName };

// The HRESULT of any failed call: a server's own HRESULT error, else the transport-error table
// (ServiceUnknown, Spawn.*, NoReply, time-out, Unknown*, InvalidArgs), else E_FAIL.
HRESULT hresultOfError(const sdbus::Error& error, CallTarget target);

// Whether the error says that the peer is gone (rather than busy or refusing the call).
bool isPeerGoneError(const sdbus::Error& error);

} // namespace platform::dbus
