#include "zbcommon/FSEventHandlerDelegate.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/ComObject.h"
#include "proxies/IComHubworksProxy.h"
#include "zbcommon/DelegateCall.h"

namespace {
using HubworksProxy = com::quarnel::Chronodex::IComHubworks_proxy;
} // namespace

platform::Guid FSEventHandlerDelegate::getClsid() const { return CLSID_ComHubworks; }
platform::Guid FSEventHandlerDelegate::getIid() const { return IID_IComHubworks; }
std::wstring FSEventHandlerDelegate::getName() const { return L"FSEventHandlerDelegate"; }

void FSEventHandlerDelegate::notifyChanged(const std::wstring& path)
{
    auto* p = getComInterface();
    const auto hr = p->call([&] { p->proxy<HubworksProxy>().notifyChanged(toBusText(path)); });
    logFailedCall(logger, hr, L"FSEventHandlerDelegate::notifyChanged()", CallFailureLevel::Debug);
}

void FSEventHandlerDelegate::notifyDeleted(const std::wstring& path)
{
    auto* p = getComInterface();
    const auto hr = p->call([&] { p->proxy<HubworksProxy>().notifyDeleted(toBusText(path)); });
    logFailedCall(logger, hr, L"FSEventHandlerDelegate::notifyDeleted()", CallFailureLevel::Debug);
}

void FSEventHandlerDelegate::notifyCreated(const std::wstring& path, bool fromRename)
{
    auto* p = getComInterface();
    const auto hr = p->call([&] { p->proxy<HubworksProxy>().notifyCreated(toBusText(path), fromRename ? 1 : 0); });
    logFailedCall(logger, hr, L"FSEventHandlerDelegate::notifyCreated()", CallFailureLevel::Debug);
}

void FSEventHandlerDelegate::notifyRenamed(const std::wstring& firstPath, const std::wstring& secondPath)
{
    auto* p = getComInterface();
    const auto hr =
        p->call([&] { p->proxy<HubworksProxy>().notifyRenamed(toBusText(firstPath), toBusText(secondPath)); });
    logFailedCall(logger, hr, L"FSEventHandlerDelegate::notifyRenamed()", CallFailureLevel::Debug);
}
