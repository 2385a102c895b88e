#include "zbcommon/FSEventHandlerDelegate.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/ComObject.h"
#include "proxies/IComHubworksProxy.h"
#include "zbcommon/DelegateCall.h"

namespace {

using HubworksProxy = com::quarnel::Chronodex::IComHubworks_proxy;

// The core server went away while the event was on its way (it ended before or during the
// call); a new connection may reach the server that replaced it.
bool serverWentAway(platform::HRESULT hr)
{
    return hr == platform::RPC_S_SERVER_UNAVAILABLE || hr == platform::RPC_S_CALL_FAILED;
}

} // namespace

platform::Guid FSEventHandlerDelegate::getClsid() const { return CLSID_ComHubworks; }
platform::Guid FSEventHandlerDelegate::getIid() const { return IID_IComHubworks; }
std::wstring FSEventHandlerDelegate::getName() const { return L"FSEventHandlerDelegate"; }

// A failed call is logged and the event dropped, except that an event whose server went away is
// reported once more on a new connection (getComInterface finds the old server dead and
// connects anew), so a restart of the core server loses no event. Reconnecting may throw.
void FSEventHandlerDelegate::report(const wchar_t* source, const std::function<void(HubworksProxy&)>& notify)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto* p = getComInterface();
        const auto hr = p->call([&] { notify(p->proxy<HubworksProxy>()); });
        logFailedCall(logger, hr, source, CallFailureLevel::Debug);
        if (!serverWentAway(hr))
            return;
    }
}

void FSEventHandlerDelegate::notifyChanged(const std::wstring& path)
{
    report(L"FSEventHandlerDelegate::notifyChanged()", [&](HubworksProxy& hubworks) {
        hubworks.notifyChanged(toBusText(path));
    });
}

void FSEventHandlerDelegate::notifyDeleted(const std::wstring& path)
{
    report(L"FSEventHandlerDelegate::notifyDeleted()", [&](HubworksProxy& hubworks) {
        hubworks.notifyDeleted(toBusText(path));
    });
}

void FSEventHandlerDelegate::notifyCreated(const std::wstring& path, bool fromRename)
{
    report(L"FSEventHandlerDelegate::notifyCreated()", [&](HubworksProxy& hubworks) {
        hubworks.notifyCreated(toBusText(path), fromRename ? 1 : 0);
    });
}

void FSEventHandlerDelegate::notifyRenamed(const std::wstring& firstPath, const std::wstring& secondPath)
{
    report(L"FSEventHandlerDelegate::notifyRenamed()", [&](HubworksProxy& hubworks) {
        hubworks.notifyRenamed(toBusText(firstPath), toBusText(secondPath));
    });
}
