/*
 * Translates between HRESULT values and D-Bus error names, and turns any failed call's
 * sdbus::Error into an HRESULT. A server's HRESULT travels as HRESULT_ERROR_PREFIX plus eight hex
 * digits, which hresultFromErrorName reads back. Other errors are sorted by their standard
 * freedesktop suffix or, for a local time-out, by the binding's message.
 */
#include "platform/dbus/HResultError.h"

#include "platform/dbus/ComBus.h"

#include <sdbus-c++/Error.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform::dbus {

namespace {

constexpr std::string_view FREEDESKTOP_ERROR = "org.freedesktop.DBus.Error.";
// sdbus-c++ reports failures of its own (a local time-out among them) under this name.
constexpr std::string_view BINDING_ERROR = "org.sdbuscpp.Error";

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr clamps to the text's size, so a text shorter than the prefix compares unequal instead
    // of throwing.
    return text.substr(0, prefix.size()) == prefix;
}

// The part after "org.freedesktop.DBus.Error.", or empty for any other name.
std::string_view standardErrorOf(std::string_view name)
{
    return startsWith(name, FREEDESKTOP_ERROR) ? name.substr(FREEDESKTOP_ERROR.size()) : std::string_view{};
}

bool isTimeout(const sdbus::Error& error)
{
    const auto standard = standardErrorOf(error.getName());
    if (standard == "Timeout" || standard == "TimedOut")
        return true;
    // The binding names a local time-out only in its message, so the system's text for ETIMEDOUT
    // is searched for there.
    return error.getName() == BINDING_ERROR
           && error.getMessage().find(std::strerror(ETIMEDOUT)) != std::string::npos;
}

} // namespace

std::string hresultErrorName(HRESULT hr)
{
    // Eight digits plus the terminating null; the unsigned cast prints a negative HRESULT such as
    // E_FAIL as 80004005, without a sign.
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(hr));
    return std::string(HRESULT_ERROR_PREFIX) + digits;
}

std::optional<HRESULT> hresultFromErrorName(std::string_view name)
{
    if (!startsWith(name, HRESULT_ERROR_PREFIX))
        return std::nullopt;
    const auto digits = name.substr(HRESULT_ERROR_PREFIX.size());
    // Exactly eight digits: a name ending in "1A" or in nine digits is refused.
    if (digits.size() != 8)
        return std::nullopt;
    std::uint32_t bits = 0;
    for (char c : digits) {
        int digit = -1;
        // Either case is read, though hresultErrorName writes upper case only.
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        if (digit < 0)
            return std::nullopt;
        // Eight digits of four bits each fill exactly 32 bits, so this cannot overflow.
        bits = bits * 16 + static_cast<std::uint32_t>(digit);
    }
    return hresult(bits);
}

sdbus::Error hresultError(HRESULT hr, const std::string& message)
{
    char text[40];
    // Used only when no message is given; "HRESULT 0x" plus eight digits fits easily.
    std::snprintf(text, sizeof text, "HRESULT 0x%08X", static_cast<unsigned>(hr));
    return sdbus::Error(hresultErrorName(hr), message.empty() ? text : message);
}

HRESULT hresultOfError(const sdbus::Error& error, CallTarget target)
{
    // A server's own HRESULT wins over the transport-error table.
    if (const auto own = hresultFromErrorName(error.getName()))
        return *own;
    if (isTimeout(error))
        return RPC_E_TIMEOUT;
    const auto standard = standardErrorOf(error.getName());
    if (standard == "ServiceUnknown" || standard == "NameHasNoOwner")
        return target == CallTarget::WellKnownName ? REGDB_E_CLASSNOTREG : RPC_S_SERVER_UNAVAILABLE;
    if (startsWith(standard, "Spawn."))
        return CO_E_SERVER_EXEC_FAILURE;
    if (standard == "NoReply")
        return RPC_S_CALL_FAILED;
    if (standard == "UnknownMethod" || standard == "UnknownInterface" || standard == "UnknownObject")
        return E_NOINTERFACE;
    if (standard == "InvalidArgs")
        return RPC_X_BAD_STUB_DATA;
    return E_FAIL;
}

bool isPeerGoneError(const sdbus::Error& error)
{
    const auto standard = standardErrorOf(error.getName());
    // A time-out is not counted here: a slow peer may still answer.
    return standard == "ServiceUnknown" || standard == "NameHasNoOwner" || standard == "NoReply"
           || standard == "Disconnected";
}

} // namespace platform::dbus
