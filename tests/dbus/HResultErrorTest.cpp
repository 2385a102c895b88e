/*
 * Checks the mapping between HRESULTs and D-Bus error names in both directions. It also checks the
 * one table that turns a transport error into an HRESULT, depending on whether the call went to a
 * well-known or a unique name.
 */
#include "platform/dbus/HResultError.h"

#include <gtest/gtest.h>

#include <sdbus-c++/Error.h>

namespace {

using namespace platform;
using namespace platform::dbus;

TEST(HResultError, ErrorNamesCarryTheHResultInEightHexDigits)
{
    // The name is the fixed prefix, an 'x' and the HRESULT in eight upper-case hex digits.
    EXPECT_EQ(hresultErrorName(E_FAIL), "com.quarnel.Chronodex.HResult.x80004005");
    EXPECT_EQ(hresultErrorName(hresult(0x8004000A)), "com.quarnel.Chronodex.HResult.x8004000A");
    const auto error = hresultError(E_INVALIDARG);
    EXPECT_EQ(error.getName(), "com.quarnel.Chronodex.HResult.x80070057");
    EXPECT_FALSE(error.getMessage().empty());

    // Parsing accepts lower-case digits too. The names below fail for seven or nine digits, a
    // non-hex digit, a missing 'x', or a foreign prefix.
    EXPECT_EQ(hresultFromErrorName("com.quarnel.Chronodex.HResult.x8004dead"), hresult(0x8004DEAD));
    for (const char* name : {"com.quarnel.Chronodex.HResult.x8000405", "com.quarnel.Chronodex.HResult.x800040050",
                             "com.quarnel.Chronodex.HResult.x8000400G", "com.quarnel.Chronodex.HResult.80004005",
                             "org.freedesktop.DBus.Error.Failed"})
        EXPECT_FALSE(hresultFromErrorName(name)) << name;
}

TEST(HResultError, TransportErrorsMapThroughOneTable)
{
    // target tells whether the failed call was sent to a well-known name, where the bus may start
    // a server, or to a unique name.
    struct Case {
        const char* name;
        const char* message;
        CallTarget target;
        HRESULT expected;
    };
    // ServiceUnknown depends on the target: for a well-known name the class is not registered, and
    // for a unique name that server is gone. An error name carrying an HRESULT yields that code,
    // and the remaining errors shown here give E_FAIL.
    const Case cases[] = {
        {"com.quarnel.Chronodex.HResult.x80070005", "", CallTarget::UniqueName, hresult(0x80070005)},
        {"org.freedesktop.DBus.Error.ServiceUnknown", "", CallTarget::WellKnownName, REGDB_E_CLASSNOTREG},
        {"org.freedesktop.DBus.Error.ServiceUnknown", "", CallTarget::UniqueName, RPC_S_SERVER_UNAVAILABLE},
        {"org.freedesktop.DBus.Error.NameHasNoOwner", "", CallTarget::UniqueName, RPC_S_SERVER_UNAVAILABLE},
        {"org.freedesktop.DBus.Error.Spawn.ExecFailed", "", CallTarget::WellKnownName, CO_E_SERVER_EXEC_FAILURE},
        {"org.freedesktop.DBus.Error.Spawn.ChildExited", "", CallTarget::WellKnownName, CO_E_SERVER_EXEC_FAILURE},
        {"org.freedesktop.DBus.Error.NoReply", "", CallTarget::UniqueName, RPC_S_CALL_FAILED},
        {"org.freedesktop.DBus.Error.Timeout", "", CallTarget::UniqueName, RPC_E_TIMEOUT},
        {"org.freedesktop.DBus.Error.TimedOut", "", CallTarget::UniqueName, RPC_E_TIMEOUT},
        {"org.freedesktop.DBus.Error.UnknownMethod", "", CallTarget::UniqueName, E_NOINTERFACE},
        {"org.freedesktop.DBus.Error.UnknownInterface", "", CallTarget::UniqueName, E_NOINTERFACE},
        {"org.freedesktop.DBus.Error.UnknownObject", "", CallTarget::UniqueName, E_NOINTERFACE},
        {"org.freedesktop.DBus.Error.InvalidArgs", "", CallTarget::UniqueName, RPC_X_BAD_STUB_DATA},
        {"org.freedesktop.DBus.Error.AccessDenied", "", CallTarget::UniqueName, E_FAIL},
        {"com.quarnel.Chronodex.Error.ClassObjectUsed", "", CallTarget::WellKnownName, E_FAIL},
        {"org.sdbuscpp.Error", "Failed to call method", CallTarget::UniqueName, E_FAIL},
    };
    // c.name in the failure message tells which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(hresultOfError(sdbus::Error(c.name, c.message), c.target), c.expected) << c.name;
}

} // namespace
