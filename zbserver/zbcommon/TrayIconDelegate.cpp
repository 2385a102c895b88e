/*
 * Sends tray icon commands to Signalbox over the bus through its tray proxy. Every icon and info
 * method goes through callSwallowingFailures, which connects, makes one call, logs a failed
 * HRESULT at Error level and catches CommunicationException, so these methods return normally
 * whether or not Signalbox answered. quit adds a running check before that, and
 * delegateStartSystem alone lets failures reach its caller through throwIfCallFailed.
 */
#include "zbcommon/TrayIconDelegate.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/ComObject.h"
#include "proxies/IComTrayProxy.h"
#include "zbcommon/CommunicationException.h"
#include "zbcommon/DelegateCall.h"
#include "zbcommon/DelegateRecords.h"

#include <functional>
#include <string>

namespace {

using TrayProxy = com::quarnel::Chronodex::IComTray_proxy;

// Runs one tray call with every failure, connecting included, logged and dropped. Answers the
// unique bus name of the Signalbox the call reached (a call that found its Signalbox gone goes to
// the one that took its place), empty when it reached none.
std::string callSwallowingFailures(AbstractComDelegate& delegate, Logger* logger, const wchar_t* source,
                                   const std::function<void(TrayProxy&)>& invocation)
{
    // The try also covers getComInterface, so failing to reach Signalbox at all is caught like a
    // failed call.
    try {
        auto* p = delegate.getComInterface();
        const auto hr = p->call([&] { invocation(p->proxy<TrayProxy>()); });
        // A failed HRESULT is only logged here; the caller learns of it through the empty answer.
        logFailedCall(logger, hr, source, CallFailureLevel::Error);
        // peer() is read only after success, so a failed call answers empty even when a Signalbox
        // was reached.
        return platform::succeeded(hr) ? p->peer() : std::string();
    } catch (const CommunicationException&) {
        // Signalbox is optional: its absence must never disturb the caller.
        return {};
    }
}

} // namespace

platform::Guid TrayIconDelegate::getClsid() const { return CLSID_ComTray; }
platform::Guid TrayIconDelegate::getIid() const { return IID_IComTray; }

void TrayIconDelegate::showIcon()
{
    callSwallowingFailures(*this, logger, L"TrayIconDelegate::showIcon()", [](TrayProxy& tray) { tray.showIcon(); });
}

void TrayIconDelegate::removeIcon()
{
    callSwallowingFailures(*this, logger, L"TrayIconDelegate::removeIcon()", [](TrayProxy& tray) { tray.removeIcon(); });
}

void TrayIconDelegate::startAnimation()
{
    callSwallowingFailures(*this, logger, L"TrayIconDelegate::startAnimation()",
                           [](TrayProxy& tray) { tray.startAnimation(); });
}

void TrayIconDelegate::stopAnimation()
{
    callSwallowingFailures(*this, logger, L"TrayIconDelegate::stopAnimation()",
                           [](TrayProxy& tray) { tray.stopAnimation(); });
}

// Drops the answer of tryShowInfo; both log under the showInfo() source.
void TrayIconDelegate::showInfo(const std::wstring& text)
{
    tryShowInfo(text);
}

// The lambda captures text by reference, which holds because it runs within this call.
std::string TrayIconDelegate::tryShowInfo(const std::wstring& text)
{
    return callSwallowingFailures(*this, logger, L"TrayIconDelegate::showInfo()",
                                  [&](TrayProxy& tray) { tray.showInfo(toBusText(text)); });
}

void TrayIconDelegate::showInfoCreated(const std::wstring& text)
{
    callSwallowingFailures(*this, logger, L"TrayIconDelegate::showInfoCreated()",
                           [&](TrayProxy& tray) { tray.showInfoCreated(toBusText(text)); });
}

void TrayIconDelegate::showInfoDeleted(const std::wstring& text)
{
    callSwallowingFailures(*this, logger, L"TrayIconDelegate::showInfoDeleted()",
                           [&](TrayProxy& tray) { tray.showInfoDeleted(toBusText(text)); });
}

void TrayIconDelegate::showInfoChanged(const std::wstring& text)
{
    callSwallowingFailures(*this, logger, L"TrayIconDelegate::showInfoChanged()",
                           [&](TrayProxy& tray) { tray.showInfoChanged(toBusText(text)); });
}

void TrayIconDelegate::showInfoRenamed(const std::wstring& text)
{
    callSwallowingFailures(*this, logger, L"TrayIconDelegate::showInfoRenamed()",
                           [&](TrayProxy& tray) { tray.showInfoRenamed(toBusText(text)); });
}

void TrayIconDelegate::quit()
{
    constexpr const wchar_t* source = L"TrayIconDelegate::quit()";
    // The running check comes first, so with no Signalbox the method logs and returns before
    // getComInterface is reached.
    if (!isServerRunning(*this)) {
        logServerNotRunning(logger, source);
        return;
    }
    callSwallowingFailures(*this, logger, source, [](TrayProxy& tray) { tray.quit(); });
}

// The one tray call that may throw: both the connection step and the HRESULT check let failures
// reach the caller, logged at Debug level.
ErrorData TrayIconDelegate::delegateStartSystem()
{
    auto* p = getComInterface();
    idlwire::ErrorData error;
    const auto hr = p->call([&] { error = p->proxy<TrayProxy>().delegateStartSystem(); });
    throwIfCallFailed(logger, hr,
                      {L"TrayIconDelegate::delegateStartSystem()", "Failed make COM call TrayIcon::delegateStartSystem",
                       CallFailureLevel::Debug});
    return receiveErrorData(error);
}
