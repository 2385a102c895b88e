#pragma once

#include "proxies/IComGUIAdaptor.h"

#include <sdbus-c++/sdbus-c++.h>

#include <string>

class Logger;
class MainWindowTarget;

// Serves IComGUI at /com/quarnel/Chronodex/ComGUI on the Qt main thread. Each call only notes
// the path and asks for the main window's slot of the same name from the event loop, so the
// caller has its answer before the page shows, and a modal tag dialog never runs inside the call.
class CComGUI final : public sdbus::AdaptorInterfaces<com::quarnel::Chronodex::IComGUI_adaptor> {
public:
    CComGUI(sdbus::IConnection& connection, MainWindowTarget& mainWindow);
    ~CComGUI();
    CComGUI(const CComGUI&) = delete;
    CComGUI& operator=(const CComGUI&) = delete;

private:
    void showHistoryBrowser(const std::string& pPath) override;
    void showFoldersManagement() override;
    void showConfiguration() override;
    void showTagDialog(const std::string& pPath) override;

    // Runs the window's slot once the event loop next turns, after this call has been answered.
    void deferSlot(const char* slot);

    MainWindowTarget& mainWindow_;
    Logger* logger_;
};
