#pragma once

#include "proxies/IComTrayAdaptor.h"
#include "signalbox/OtherSessionWait.h"

#include <sdbus-c++/sdbus-c++.h>

#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <vector>

struct ErrorData;
class TrayCallWorker;
class TrayIconManager;

// Serves IComTray at /com/quarnel/Chronodex/ComTray on the Qt main thread. Every method goes to
// the tray icon manager; without one (the icon is switched off) the methods that need widgets
// answer without building any. A notice that recording stopped is held for the connection that
// sent it, until that connection ends; a notification service that starts anew is shown again
// every stop that holds. Starting the system runs on a worker thread, so that Signalbox
// keeps answering while the core server works, also when it calls back.
//
// getAskUserResult answers two flags:
//   pResultAvailable  pCommitAfterTimeout  meaning
//   1                 1                    the user chose to track (or the countdown did)
//   1                 0                    the user cancelled (or the countdown did)
//   0                 0                    the question still counts down
//   0                 1                    no such question: never asked, or already collected
// An answer is handed out once.
class CComTray final : public QObject, public sdbus::AdaptorInterfaces<com::quarnel::Chronodex::IComTray_adaptor> {
public:
    using WireEvent = sdbus::Struct<int16_t, std::string, std::string, int32_t, uint8_t, int32_t>;
    using WireErrorData = sdbus::Struct<std::string, int32_t>;

    // `manager` may be null. `endLoop` ends the server's run loop with the code given; `onCall`
    // hears every call.
    CComTray(sdbus::IConnection& connection, TrayIconManager* manager, TrayCallWorker& worker,
             std::function<void(int)> endLoop, std::function<void()> onCall = {},
             OtherSessionWait::Options otherSession = {});
    ~CComTray() override;

    // A start of the system found Chronodex running in another session of the user: this one
    // waits until that session lets it go, and then starts the system here.
    bool waitsForAnotherSession() const { return otherSession_.waiting(); }

private:
    void showIcon() override;
    void removeIcon() override;
    void startAnimation() override;
    void stopAnimation() override;
    void showInfo(const std::string& pInfo) override;
    void showInfoCreated(const std::string& pInfo) override;
    void showInfoDeleted(const std::string& pInfo) override;
    void showInfoChanged(const std::string& pInfo) override;
    void showInfoRenamed(const std::string& pInfo) override;
    void quit() override;
    int32_t askUser(const std::vector<WireEvent>& pFSEventList, const int32_t& secTimeout,
                    const uint8_t& commitAfterTimeout) override;
    std::tuple<uint8_t, uint8_t> getAskUserResult(const int32_t& askUserId) override;
    void delegateStartSystem(sdbus::Result<WireErrorData>&& result) override;

    void called();
    void withManager(const std::function<void(TrayIconManager&)>& action);
    // Asks the core server to start the system on the worker; `answer`, when given, hears the
    // result on the Qt main thread.
    void startSystem(std::function<void(const ErrorData&)> answer);
    void waitForAnotherSession(const std::string& ownBusId);
    // A message in the desktop's notifications, else in the tray's own pop-up, where the icon is
    // shown.
    void tell(const QString& headline, const QString& text);
    std::string callerName();
    void followBusNames(sdbus::IConnection& connection);

    TrayIconManager* manager_;
    TrayCallWorker& worker_;
    std::function<void(int)> endLoop_;
    std::function<void()> onCall_;
    OtherSessionWait otherSession_;
    // The ends of the notices' tellers and new notification services, heard on the served
    // connection, so on the Qt main thread.
    sdbus::Slot nameOwnerMatch_;
};
