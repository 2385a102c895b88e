#pragma once

#include "signalbox/RecordingNoticeDisplay.h"
#include "signalbox/TrayCallWorker.h"
#include "signalbox/TrayIcon.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QPixmap>
#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FSEvent;

namespace platform::dbus {
class DesktopNotifications;
}
class TrayAskPopup;

// The one object behind Signalbox's server: owns the icon with its context menu, turns notices
// into rows of the notice pop-up, asks the user whether changes are to be tracked, and carries
// out the menu commands by calling Lookglass and the core server on a worker thread.
class TrayIconManager : public QObject {
    Q_OBJECT

public:
    struct Options {
        // Calls to Lookglass and the core server wait at most this long for their answer.
        std::chrono::microseconds callTimeout = std::chrono::seconds(10);
        // One step of a question's countdown.
        std::chrono::milliseconds askTick = std::chrono::seconds(1);
        // The countdown of a question whose caller gives none (0 or less).
        int defaultAskSeconds = 15;
        // Answers nobody collects are forgotten after this time, the oldest first beyond the
        // bound.
        std::chrono::milliseconds answerKeepTime = std::chrono::minutes(10);
        std::size_t maxHeldAnswers = 64;
        TrayIcon::Timing iconTiming;
        // Where the notices that recording stopped or resumed go; by default the session bus's
        // notification service.
        std::function<std::unique_ptr<platform::dbus::DesktopNotifications>()> desktopNotifications;
    };

    // The state of a question, as getAskUserResult tells it.
    enum class AskResult { Unknown, Open, Track, Cancel };

    // The process's manager, built on first use (after the Qt application exists).
    static TrayIconManager& instance();
    // Destroys the process's manager, before the Qt application goes.
    static void destroyInstance();

    explicit TrayIconManager(Options options);
    ~TrayIconManager() override;

    void showIcon();
    void removeIcon();
    void startAnimation();
    void stopAnimation();

    // `richText` is appended to the notice pop-up as it is; a notice that recording stopped or
    // resumed goes to the desktop's notifications instead (RecordingNoticeDisplay). `teller` is
    // the bus connection that sent it.
    void showInfo(const QString& richText, const std::string& teller = {});
    // One row with the matching image; `name` is shown as plain text.
    void showInfoCreated(const QString& name);
    void showInfoDeleted(const QString& name);
    void showInfoChanged(const QString& name);
    void showInfoRenamed(const QString& name);

    // The row of one event: the item's name (the new name of a rename) with its image; an
    // undefined event gives an empty text.
    static QString buildEventRow(const FSEvent& event);

    // Asks whether the events are to be tracked; after `secTimeout` seconds without an answer
    // the answer is `commitAfterTimeout`. Answers the question's id (the first is 1).
    int askUser(const std::vector<FSEvent>& events, int secTimeout, bool commitAfterTimeout);
    // A Track or Cancel answer is handed out once: the question is forgotten then.
    AskResult getAskUserResult(int askId);

    TrayIcon& trayIcon() { return *trayIcon_; }
    QMenu& menu() { return menu_; }
    QAction& browseAction() { return *browseAction_; }
    QAction& manageAction() { return *manageAction_; }
    QAction& configureAction() { return *configureAction_; }
    QAction& pauseAction() { return *pauseAction_; }
    QAction& resumeAction() { return *resumeAction_; }
    // The pop-up of an open question, or null.
    TrayAskPopup* askPopup(int askId) const;
    RecordingNoticeDisplay& recordingNotices() { return *recordingNotices_; }
    // Whether a menu command or a menu update still waits for its server.
    bool callsPending() const { return worker_.busy(); }

signals:
    // The pause and resume entries show the core server's counts.
    void menuStateUpdated();

public slots:
    void menuBrowseHistory();
    void menuManageFolders();
    void menuConfigure();
    void menuPauseAll();
    void menuResumeAll();
    void updateMenuState();

private:
    struct Ask {
        std::unique_ptr<TrayAskPopup> popup; // null once answered
        int row = 0;
        std::optional<bool> answer;
        std::chrono::steady_clock::time_point answeredAt;
    };

    QAction* addMenuEntry(const char* text, void (TrayIconManager::*slot)());
    void answered(int askId, bool track);
    int firstFreeRow() const;
    bool rowFits(int row) const;
    void forgetOldAnswers();

    Options options_;
    QMenu menu_;
    QAction* browseAction_ = nullptr;
    QAction* manageAction_ = nullptr;
    QAction* configureAction_ = nullptr;
    QAction* pauseAction_ = nullptr;
    QAction* resumeAction_ = nullptr;
    QPixmap icon_;
    std::unique_ptr<TrayIcon> trayIcon_;
    std::unique_ptr<RecordingNoticeDisplay> recordingNotices_;
    std::map<int, Ask> asks_;
    // Last, so that its calls end before the objects that receive their results go.
    TrayCallWorker worker_;
};
