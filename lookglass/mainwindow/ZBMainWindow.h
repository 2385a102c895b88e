#pragma once

#include "lookglass/calls/ProcessingIndicator.h"

#include "zbcommon/FileLocation.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

class AdminFolderView;
class ConfigWidget;
struct ServerState;
class ShownStateWatch;
class HistoryBrowserWidget;
class InfoView;
class QMovie;
class QTimer;
class StatusBarBusyIndicator;
class WidgetPane;

namespace Ui {
class ZBMainWindowClass;
}

// Lookglass's one main window: four pages behind a tool bar, the current path the history
// browser and the tag dialog use, and the busy indicator of the calls that run on workers. It
// stays hidden until the first page is shown: one a caller asked for, or after 250 ms the
// tracked folders.
class ZBMainWindow : public QMainWindow, public ProcessingIndicator {
    Q_OBJECT
public:
    // The process's window, made (hidden) on the first call.
    static ZBMainWindow& instance();
    // Destroys the window instance() made, if any: before the application ends, and between tests.
    static void destroyInstance();

    ~ZBMainWindow() override;

    void setPath(const FileLocation& path);
    const FileLocation& currentPath() const;

    void startProcessing() override;
    void stopProcessing() override;

    // A client has connected: the start delay counts again from now, so that its request, not
    // the tracked folders page, decides what shows however long the process took to be reached.
    void restartStartDelay();

    // What ends a Lookglass that was started only for the tag dialog (the application's quit).
    void setQuitAction(std::function<void()> quit);

    // How often the page shown asks the core server whether what it shows has changed
    // elsewhere (ShownStateWatch::DEFAULT_INTERVAL_MS unless a test gives another).
    void setFollowInterval(int milliseconds);

    HistoryBrowserWidget& historyBrowserPage() { return *historyBrowser; }
    AdminFolderView& foldersPage() { return *folderView; }
    ConfigWidget& configurationPage() { return *configView; }
    InfoView& infoPage() { return *infoView; }

public slots:
    void defaultToFoldersManagement();
    void showFoldersManagement();
    void showConfiguration();
    void showHistoryBrowser();
    void showInfo();
    void showTagDialog();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Keeps the window's place and size for the next start.
    void closeEvent(QCloseEvent* event) override;

private:
    ZBMainWindow();

    void setUpBusyIndicator();
    void connectPageActions();
    void addPages();
    int markPageRequested();
    void showPage(QWidget& page, WidgetPane& pane, QAction& action);
    void makeCurrent(QWidget& page, QAction& action);
    void showWindowOnce();
    QSize initialSize() const;
    void restorePlacement();
    void noteActivationChange();
    bool userWentToAnotherWindow() const;
    void refreshAfterActivation();
    void refreshCurrentPage();
    // Following what changed elsewhere while a page is in sight.
    void watchWhileInSight();
    bool userIsBusyHere() const;
    std::optional<FileLocation> followQuestion();
    void follow(const ServerState& state);

    FileLocation path;
    std::unique_ptr<Ui::ZBMainWindowClass> form;
    bool pageShown = false;
    int pageRequests = 0; // page slots begun; the last one begun decides the page shown
    HistoryBrowserWidget* historyBrowser = nullptr; // the pages are children of the stack
    AdminFolderView* folderView = nullptr;
    ConfigWidget* configView = nullptr;
    InfoView* infoView = nullptr;
    QMovie* busyMovie = nullptr; // a child of its status-bar label
    QTimer* startTimer = nullptr; // a child of the window
    // The page shown has been read since the user last left the window for another program;
    // when not, coming back refreshes it (from the event loop, after the activation).
    bool shownStateFresh = false;
    QTimer* activationRefresh = nullptr; // a child of the window
    int callsRunning = 0; // worker calls the busy indicator shows
    bool refreshWhenCallsEnd = false;
    std::unique_ptr<StatusBarBusyIndicator> busyIndicator;
    std::function<void()> quitAction;
    QWidget* pageAsked = nullptr; // the page the running follow question is for
    std::unique_ptr<ShownStateWatch> stateWatch;
};
