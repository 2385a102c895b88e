#pragma once

#include "zbcommon/AbstractComDelegate.h"
#include "zbcommon/ErrorData.h"
#include "zbcommon/ITrayIcon.h"

#include <string>

// Drives Signalbox's tray icon. The icon operations and quit never throw: a missing or dead
// Signalbox only leaves a log line. delegateStartSystem throws CommunicationException.
class TrayIconDelegate : public AbstractComDelegate, public ITrayIcon {
public:
    TrayIconDelegate() = default;
    ~TrayIconDelegate() override = default;

    platform::Guid getClsid() const override;
    platform::Guid getIid() const override;

    void showIcon() override;
    void removeIcon() override;
    void startAnimation() override;
    void stopAnimation() override;
    void showInfo(const std::wstring& text) override;
    // showInfo that answers the unique bus name of the Signalbox the text reached; empty when it
    // reached none.
    std::string tryShowInfo(const std::wstring& text);
    void showInfoCreated(const std::wstring& text) override;
    void showInfoDeleted(const std::wstring& text) override;
    void showInfoChanged(const std::wstring& text) override;
    void showInfoRenamed(const std::wstring& text) override;
    // Does nothing (and says so at DEBUG level) when Signalbox is not running.
    void quit();
    // Asks the user's Signalbox to start the system through the core server.
    ErrorData delegateStartSystem();
};
