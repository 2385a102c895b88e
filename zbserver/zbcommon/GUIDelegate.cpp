/*
 * Forwards each GUI request to a remote object through a COM-style proxy. Each method fetches the
 * interface, runs the proxy call inside p->call, and hands the returned result to
 * throwIfCallFailed with texts that name the method.
 */
#include "zbcommon/GUIDelegate.h"

#include "interfaces/ComIdentifiers.h"
#include "platform/dbus/ComObject.h"
#include "proxies/IComGUIProxy.h"
#include "zbcommon/DelegateCall.h"

namespace {

using GuiProxy = com::quarnel::Chronodex::IComGUI_proxy;

DelegateCallTexts guiCallTexts(const wchar_t* source, const char* exceptionText)
{
    // Every GUI call reports its failures at the Error level.
    return {source, exceptionText, CallFailureLevel::Error};
}

} // namespace

platform::Guid GUIDelegate::getClsid() const { return CLSID_ComGUI; }
platform::Guid GUIDelegate::getIid() const { return IID_IComGUI; }

void GUIDelegate::showHistoryBrowser(const FileLocation& location)
{
    auto* p = getComInterface();
    // The location travels as its string form converted by toBusText.
    const auto hr = p->call([&] { p->proxy<GuiProxy>().showHistoryBrowser(toBusText(location.toString())); });
    throwIfCallFailed(logger, hr, guiCallTexts(L"GUIDelegate::showHistoryBrowser()", "Failed COM call showHistoryBrowser()"));
}

void GUIDelegate::showFoldersManagement()
{
    auto* p = getComInterface();
    const auto hr = p->call([&] { p->proxy<GuiProxy>().showFoldersManagement(); });
    throwIfCallFailed(logger, hr,
                      guiCallTexts(L"GUIDelegate::showFoldersManagement()", "Failed COM call showFoldersManagement()"));
}

void GUIDelegate::showConfiguration()
{
    auto* p = getComInterface();
    const auto hr = p->call([&] { p->proxy<GuiProxy>().showConfiguration(); });
    throwIfCallFailed(logger, hr, guiCallTexts(L"GUIDelegate::showConfiguration()", "Failed COM call showConfiguration()"));
}

void GUIDelegate::showTagDialog(const FileLocation& location)
{
    auto* p = getComInterface();
    const auto hr = p->call([&] { p->proxy<GuiProxy>().showTagDialog(toBusText(location.toString())); });
    throwIfCallFailed(logger, hr, guiCallTexts(L"GUIDelegate::showTagDialog()", "Failed COM call showTagDialog()"));
}
