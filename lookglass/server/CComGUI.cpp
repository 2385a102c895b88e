/*
 * Implements the bus calls by converting UTF-8 paths to wide strings, logging, giving any path to
 * the main window target and queueing the slot of the same name on its window object. Calls arrive
 * only between registration in the constructor and unregistration in the destructor.
 */
#include "lookglass/server/CComGUI.h"

#include "interfaces/ComIdentifiers.h"
#include "lookglass/server/MainWindowTarget.h"
#include "zbcommon/FileLocation.h"
#include "zbcommon/Logger.h"
#include "zbcommon/StringUtil.h"

#include <QMetaObject>
#include <QObject>

CComGUI::CComGUI(sdbus::IConnection& connection, MainWindowTarget& mainWindow)
    : AdaptorInterfaces(connection, std::string(COM_CLASS_ComGUI.objectPath))
    , mainWindow_(mainWindow)
    , logger_(Logger::getInstance())
{
    registerAdaptor();
}

CComGUI::~CComGUI()
{
    unregisterAdaptor();
}

void CComGUI::showHistoryBrowser(const std::string& pPath)
{
    const auto path = StringUtil::convertFromUTF8(pPath);
    logger_->debugf(L"CComGUI::showHistoryBrowser", L"Entered. path='%s'", path.c_str());
    // An empty path keeps the window's previous path; the history browser still opens.
    if (!path.empty())
        mainWindow_.setPath(FileLocation(path));
    deferSlot("showHistoryBrowser");
}

void CComGUI::showFoldersManagement()
{
    logger_->debugf(L"CComGUI::showFoldersManagement", L"Entered");
    deferSlot("showFoldersManagement");
}

void CComGUI::showConfiguration()
{
    logger_->debugf(L"CComGUI::showConfiguration", L"Entered");
    deferSlot("showConfiguration");
}

void CComGUI::showTagDialog(const std::string& pPath)
{
    const auto path = StringUtil::convertFromUTF8(pPath);
    logger_->debugf(L"CComGUI::showTagDialog", L"Entered. path='%s'", path.c_str());
    // The tag dialog needs a path, so an empty one queues nothing.
    if (path.empty())
        return;
    mainWindow_.setPath(FileLocation(path));
    deferSlot("showTagDialog");
}

// The slot name must match a slot of the window object exactly, because invokeMethod looks it up
// by name.
void CComGUI::deferSlot(const char* slot)
{
    // A queued call goes when the window does, as a zero-delay timer owned by it would.
    QMetaObject::invokeMethod(&mainWindow_.window(), slot, Qt::QueuedConnection);
}
