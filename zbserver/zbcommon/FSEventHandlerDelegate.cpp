#include "zbcommon/FSEventHandlerDelegate.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/ComObject.h"
#include "proxies/IComHubworksProxy.h"
#include "zbcommon/DelegateCall.h"
#include "zbcommon/Logger.h"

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

// An event whose server went away is reported once more on a new connection (getComInterface
// finds the old server dead and connects anew), so a restart of the core server loses no event.
// A failure after that, or a refusal, is an ERROR: the event did not reach the history.
// Reconnecting may throw.
bool FSEventHandlerDelegate::report(const wchar_t* source, const std::function<void(HubworksProxy&)>& notify)
{
    for (int attempt = 0;; ++attempt) {
        auto* p = getComInterface();
        const auto hr = p->call([&] { notify(p->proxy<HubworksProxy>()); });
        if (platform::succeeded(hr))
            return true;
        if (attempt == 0 && serverWentAway(hr)) {
            logFailedCall(logger, hr, source, CallFailureLevel::Debug);
            continue;
        }
        logger->errorf(source, L"Failed to make COM call. HRESULT=%x", static_cast<unsigned>(hr));
        return false;
    }
}

bool FSEventHandlerDelegate::notifyChanged(const std::wstring& path)
{
    return report(L"FSEventHandlerDelegate::notifyChanged()", [&](HubworksProxy& hubworks) {
        hubworks.notifyChanged(toBusText(path));
    });
}

bool FSEventHandlerDelegate::notifyDeleted(const std::wstring& path)
{
    return report(L"FSEventHandlerDelegate::notifyDeleted()", [&](HubworksProxy& hubworks) {
        hubworks.notifyDeleted(toBusText(path));
    });
}

bool FSEventHandlerDelegate::notifyCreated(const std::wstring& path, bool fromRename)
{
    return report(L"FSEventHandlerDelegate::notifyCreated()", [&](HubworksProxy& hubworks) {
        hubworks.notifyCreated(toBusText(path), fromRename ? 1 : 0);
    });
}

bool FSEventHandlerDelegate::notifyRenamed(const std::wstring& firstPath, const std::wstring& secondPath)
{
    return report(L"FSEventHandlerDelegate::notifyRenamed()", [&](HubworksProxy& hubworks) {
        hubworks.notifyRenamed(toBusText(firstPath), toBusText(secondPath));
    });
}
