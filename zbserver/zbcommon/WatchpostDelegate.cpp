/*
 * Sends stop and quit commands to the event adapter over the bus. Both methods check
 * isServerRunning first and only log and return when it is not running; otherwise they make one
 * proxy call and pass its HRESULT to throwIfCallFailed at Debug level.
 */
#include "zbcommon/WatchpostDelegate.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/ComObject.h"
#include "proxies/IComEventAdapterProxy.h"
#include "zbcommon/DelegateCall.h"

namespace {
using EventAdapterProxy = com::quarnel::Chronodex::IComEventAdapter_proxy;
} // namespace

platform::Guid WatchpostDelegate::getClsid() const { return CLSID_ComEventAdapter; }
platform::Guid WatchpostDelegate::getIid() const { return IID_IComEventAdapter; }

void WatchpostDelegate::stopAdapter()
{
    constexpr const wchar_t* source = L"WatchpostDelegate::stopAdapter()";
    if (!isServerRunning(*this)) {
        logServerNotRunning(logger, source);
        return;
    }
    // getComInterface is reached only after the running check, so a stopped adapter is never
    // contacted here.
    auto* p = getComInterface();
    const auto hr = p->call([&] { p->proxy<EventAdapterProxy>().stopAdapter(); });
    throwIfCallFailed(logger, hr,
                      {source, "Failed to make COM call EventAdapter::stopAdapter", CallFailureLevel::Debug});
}

void WatchpostDelegate::quit()
{
    constexpr const wchar_t* source = L"WatchpostDelegate::quit()";
    if (!isServerRunning(*this)) {
        logServerNotRunning(logger, source);
        return;
    }
    auto* p = getComInterface();
    const auto hr = p->call([&] { p->proxy<EventAdapterProxy>().quit(); });
    throwIfCallFailed(logger, hr, {source, "Failed to make COM call EventAdapter::quit", CallFailureLevel::Debug});
}
