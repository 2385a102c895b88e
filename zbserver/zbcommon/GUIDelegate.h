#pragma once

#include "zbcommon/AbstractComDelegate.h"

#include <chrono>
#include "zbcommon/IGUI.h"

// Opens pages of Lookglass's main window (starting Lookglass when it is not running). Every
// failure is a CommunicationException.
class GUIDelegate : public AbstractComDelegate, public IGUI {
public:
    GUIDelegate() = default;
    // Calls without a time-out of their own wait `callTimeout` instead of the binding's 25 s.
    explicit GUIDelegate(std::chrono::microseconds callTimeout) : AbstractComDelegate(callTimeout) {}
    ~GUIDelegate() override = default;

    platform::Guid getClsid() const override;
    platform::Guid getIid() const override;

    // An empty location goes as an empty text.
    void showHistoryBrowser(const FileLocation& location) override;
    void showFoldersManagement() override;
    void showConfiguration() override;
    void showTagDialog(const FileLocation& location) override;
};
