/*
 * Forwards the core server's administration requests over the bus binding: the repository path and
 * its migration, the tray icon and tagged-only settings, starting the system, creating a
 * repository, and quitting. Each method gets the interface from getComInterface and runs one proxy
 * call inside p->call, which gives back an HRESULT. It hands that HRESULT to throwIfCallFailed,
 * with texts at Debug level, and reads the captured answer only after that check. Answers are then
 * converted: bus text becomes a FileLocation, a byte becomes a bool, and wire ErrorData goes
 * through receiveErrorData. Only quitHubworks checks first that the server is running.
 */
#include "zbcommon/SystemAdminDelegate.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/ComObject.h"
#include "proxies/IComHubworksProxy.h"
#include "zbcommon/DelegateCall.h"
#include "zbcommon/DelegateRecords.h"

namespace {

using HubworksProxy = com::quarnel::Chronodex::IComHubworks_proxy;

// Every call of this delegate reports its failures at Debug level, unlike the tracked-object
// delegate, which uses Error.
DelegateCallTexts adminCallTexts(const wchar_t* source, const char* exceptionText)
{
    return {source, exceptionText, CallFailureLevel::Debug};
}

} // namespace

platform::Guid SystemAdminDelegate::getClsid() const { return CLSID_ComHubworks; }
platform::Guid SystemAdminDelegate::getIid() const { return IID_IComHubworks; }
std::wstring SystemAdminDelegate::getName() const { return L"SystemAdminDelegate"; }

FileLocation SystemAdminDelegate::getRepositoryPath()
{
    // The path is read only after throwIfCallFailed has checked hr, so the text it holds comes
    // from a completed call.
    auto* p = getComInterface();
    std::string path;
    const auto hr = p->call([&] { path = p->proxy<HubworksProxy>().getRepositoryPath(); });
    throwIfCallFailed(logger, hr, adminCallTexts(L"SystemAdminDelegate::getRepositoryPath()",
                                        "Failed make COM call AdminServer::getRepositoryPath"));
    return FileLocation(fromBusText(path));
}

void SystemAdminDelegate::setShowSystemTrayIcon(bool show, long value)
{
    auto* p = getComInterface();
    const auto hr = p->call([&] {
        // The bus carries booleans as one byte, hence 1 or 0, and the value is narrowed to a
        // 32-bit integer for the wire.
        p->proxy<HubworksProxy>().setShowSystemTrayIcon(show ? 1 : 0, static_cast<std::int32_t>(value));
    });
    throwIfCallFailed(logger, hr, adminCallTexts(L"SystemAdminDelegate::setShowSystemTrayIcon()",
                                        "Failed make COM call AdminServer::setShowSystemTrayIcon"));
}

bool SystemAdminDelegate::getShowSystemTrayIcon(long& value)
{
    auto* p = getComInterface();
    std::tuple<std::uint8_t, std::int32_t> result;
    // The answer tuple holds the shown flag as a byte first and the value second; for example (1,
    // 5) sets value to 5 and returns true.
    const auto hr = p->call([&] { result = p->proxy<HubworksProxy>().getShowSystemTrayIcon(); });
    throwIfCallFailed(logger, hr, adminCallTexts(L"SystemAdminDelegate::getShowSystemTrayIcon()",
                                        "Failed make COM call AdminServer::getShowSystemTrayIcon"));
    value = std::get<1>(result);
    return std::get<0>(result) != 0;
}

void SystemAdminDelegate::setTaggedOnlyDefault(bool taggedOnly)
{
    auto* p = getComInterface();
    // Sent as a byte: 1 for true, 0 for false.
    const auto hr = p->call([&] { p->proxy<HubworksProxy>().setTaggedOnlyDefault(taggedOnly ? 1 : 0); });
    throwIfCallFailed(logger, hr, adminCallTexts(L"SystemAdminDelegate::setTaggedOnlyDefault()",
                                        "Failed make COM call AdminServer::setTaggedOnlyDefault"));
}

bool SystemAdminDelegate::getTaggedOnlyDefault()
{
    auto* p = getComInterface();
    std::uint8_t taggedOnly = 0;
    const auto hr = p->call([&] { taggedOnly = p->proxy<HubworksProxy>().getTaggedOnlyDefault(); });
    throwIfCallFailed(logger, hr, adminCallTexts(L"SystemAdminDelegate::getTaggedOnlyDefault()",
                                        "Failed make COM call AdminServer::getTaggedOnlyDefault"));
    // Any non-zero byte counts as true, not only 1.
    return taggedOnly != 0;
}

ErrorData SystemAdminDelegate::migrateRepository(const FileLocation& newLocation)
{
    auto* p = getComInterface();
    idlwire::ErrorData error;
    // The new location goes out as bus text, and the server's ErrorData comes back converted for
    // the caller to show.
    const auto hr = p->call([&] { error = p->proxy<HubworksProxy>().migrateRepository(toBusText(newLocation.toString())); });
    throwIfCallFailed(logger, hr, adminCallTexts(L"SystemAdminDelegate::migrateRepository()",
                                        "Failed make COM call AdminServer::migrateRepository"));
    return receiveErrorData(error);
}

ErrorData SystemAdminDelegate::startSystem()
{
    auto* p = getComInterface();
    idlwire::ErrorData error;
    // No arguments; the outcome is only the ErrorData that receiveErrorData converts.
    const auto hr = p->call([&] { error = p->proxy<HubworksProxy>().startSystem(); });
    throwIfCallFailed(logger, hr,
                      adminCallTexts(L"SystemAdminDelegate::startSystem()", "Failed make COM call AdminServer::startSystem"));
    return receiveErrorData(error);
}

bool SystemAdminDelegate::createNewRepository(const FileLocation& location)
{
    auto* p = getComInterface();
    std::uint8_t created = 0;
    // The location goes as bus text; a non-zero answer byte means created.
    const auto hr = p->call([&] { created = p->proxy<HubworksProxy>().createNewRepository(toBusText(location.toString())); });
    throwIfCallFailed(logger, hr, adminCallTexts(L"SystemAdminDelegate::createNewRepository()",
                                        "Failed make COM call SystemAdminDelegate::createNewRepository"));
    return created != 0;
}

bool SystemAdminDelegate::createNewRepositoryAtUncPath(const FileLocation& location)
{
    return createNewRepository(location);
}

void SystemAdminDelegate::quitHubworks()
{
    // Kept in one constant because both the not-running log and the call failure use it.
    constexpr const wchar_t* source = L"SystemAdminDelegate::quitHubworks()";
    // Checked before getComInterface, so no bus call is attempted and nothing is thrown when the
    // server is not running; logServerNotRunning only logs.
    if (!isServerRunning(*this)) {
        logServerNotRunning(logger, source);
        return;
    }
    auto* p = getComInterface();
    const auto hr = p->call([&] { p->proxy<HubworksProxy>().quitHubworks(); });
    throwIfCallFailed(logger, hr, adminCallTexts(source, "Failed make COM call AdminServer::quitHubworks"));
}
