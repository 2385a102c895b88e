#include "lookglass/mainwindow/ZBMainWindow.h"

#include "lookglass/mainwindow/ShownStateWatch.h"
#include "lookglass/mainwindow/WindowPlacement.h"

#include "lookglass/browser/HistoryBrowserWidget.h"
#include "lookglass/calls/StatusBarBusyIndicator.h"
#include "lookglass/dialogs/TagDialogWidget.h"
#include "lookglass/pages/AdminFolderView.h"
#include "lookglass/pages/ConfigWidget.h"
#include "lookglass/pages/InfoView.h"

#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"

#include "ui_ZBMainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QScreen>
#include <QTimer>

namespace {

constexpr int START_PAGE_DELAY_MS = 250;
constexpr int SCREEN_SHARE_PERCENT = 75;
// How much of a kept window must fall on a screen for it to open there again.
constexpr int MIN_VISIBLE_PIXELS = 100;

std::unique_ptr<ZBMainWindow>& theInstance()
{
    static std::unique_ptr<ZBMainWindow> window;
    return window;
}

// White behind the status bar's texts, half transparent where it shows the window.
QPalette statusBarPalette(QPalette palette)
{
    const QColor black(0, 0, 0, 255);
    const QColor grey(127, 127, 127, 255);
    const QColor white(255, 255, 255, 255);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(group, role, disabled ? grey : black);
        for (QPalette::ColorRole role :
             {QPalette::Button, QPalette::Light, QPalette::Midlight, QPalette::BrightText, QPalette::AlternateBase})
            palette.setColor(group, role, white);
        palette.setColor(group, QPalette::Base, disabled ? QColor(255, 255, 255, 110) : white);
        palette.setColor(group, QPalette::Window, QColor(255, 255, 255, 110));
        palette.setColor(group, QPalette::Dark, grey);
        palette.setColor(group, QPalette::Mid, QColor(170, 170, 170, 255));
        palette.setColor(group, QPalette::Shadow, black);
    }
    return palette;
}

} // namespace

ZBMainWindow& ZBMainWindow::instance()
{
    auto& window = theInstance();
    if (!window)
        window.reset(new ZBMainWindow());
    return *window;
}

void ZBMainWindow::destroyInstance() { theInstance().reset(); }

ZBMainWindow::ZBMainWindow()
    : QMainWindow(nullptr)
    , form(std::make_unique<Ui::ZBMainWindowClass>())
    , quitAction([] { QCoreApplication::quit(); })
{
    form->setupUi(this);
    resize(size().expandedTo(minimumSizeHint()));
    form->menuBar->hide();
    form->statusBar->setPalette(statusBarPalette(form->statusBar->palette()));
    setUpBusyIndicator();
    startProcessing();
    stopProcessing();
    setProcessingIndicator(this);
    connectPageActions();
    addPages();
    resize(initialSize());
    restorePlacement();
    startTimer = new QTimer(this);
    startTimer->setSingleShot(true);
    connect(startTimer, &QTimer::timeout, this, &ZBMainWindow::defaultToFoldersManagement);
    startTimer->start(START_PAGE_DELAY_MS);
    activationRefresh = new QTimer(this);
    activationRefresh->setObjectName(QStringLiteral("activationRefresh"));
    activationRefresh->setSingleShot(true);
    connect(activationRefresh, &QTimer::timeout, this, &ZBMainWindow::refreshAfterActivation);
    stateWatch = std::make_unique<ShownStateWatch>([this] { return followQuestion(); },
                                                   [this](const ServerState& state) { follow(state); });
}

// A share of the screen, so that the lists show every column, and never less than the pages ask
// for; within the screen.
QSize ZBMainWindow::initialSize() const
{
    const QSize wanted = size().expandedTo(sizeHint()).expandedTo(minimumSizeHint());
    const QScreen* shownOn = screen();
    if (!shownOn)
        return wanted;
    const QSize area = shownOn->availableGeometry().size();
    const QSize share(area.width() * SCREEN_SHARE_PERCENT / 100, area.height() * SCREEN_SHARE_PERCENT / 100);
    return wanted.expandedTo(share).boundedTo(area);
}

// Where the user last left the window, when that still lies on a screen (a screen may have gone
// since), at least as large as the pages ask for and no larger than that screen.
void ZBMainWindow::restorePlacement()
{
    const std::optional<WindowPlacement> kept = readWindowPlacement();
    if (!kept)
        return;
    for (const QScreen* each : QGuiApplication::screens()) {
        const QRect area = each->availableGeometry();
        const QRect seen = area.intersected(kept->geometry);
        if (seen.width() < MIN_VISIBLE_PIXELS || seen.height() < MIN_VISIBLE_PIXELS || kept->geometry.top() < area.top())
            continue;
        resize(kept->geometry.size().expandedTo(minimumSizeHint()).boundedTo(area.size()));
        move(kept->geometry.topLeft());
        if (kept->maximized)
            setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
}

void ZBMainWindow::closeEvent(QCloseEvent* event)
{
    if (isVisible())
        writeWindowPlacement({isMaximized() ? normalGeometry() : QRect(pos(), size()), isMaximized()});
    QMainWindow::closeEvent(event);
}

void ZBMainWindow::restartStartDelay()
{
    if (startTimer->isActive())
        startTimer->start(START_PAGE_DELAY_MS);
}

ZBMainWindow::~ZBMainWindow()
{
    if (processingIndicator() == this)
        setProcessingIndicator(nullptr);
}

void ZBMainWindow::setUpBusyIndicator()
{
    auto* label = new QLabel(form->statusBar);
    label->setObjectName(QStringLiteral("busyAnimation"));
    label->setFrameStyle(QFrame::NoFrame);
    label->setMargin(0);
    label->setMinimumSize(20, 16);
    label->setAlignment(Qt::AlignLeft);
    const std::wstring animation = PathUtil::getDataFilePath(L"waitanim.mng").toString();
    busyMovie = new QMovie(QString::fromStdWString(animation), QByteArray(), label);
    busyMovie->setCacheMode(QMovie::CacheAll);
    label->setMovie(busyMovie);
    // Out of sight while nothing runs, keeping its room so that the status bar does not move.
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
    form->statusBar->addPermanentWidget(label, 0);
    busyIndicator = std::make_unique<StatusBarBusyIndicator>(*form->statusBar, label);
}

void ZBMainWindow::connectPageActions()
{
    const std::pair<QAction*, void (ZBMainWindow::*)()> actions[] = {
        {form->actionTrackedFolders, &ZBMainWindow::showFoldersManagement},
        {form->actionConfigure, &ZBMainWindow::showConfiguration},
        {form->actionBrowseHistory, &ZBMainWindow::showHistoryBrowser},
        {form->actionInfo, &ZBMainWindow::showInfo},
    };
    for (const auto& [action, slot] : actions) {
        connect(action, &QAction::triggered, this, slot);
        action->setCheckable(true);
    }
}

void ZBMainWindow::addPages()
{
    historyBrowser = new HistoryBrowserWidget;
    folderView = new AdminFolderView;
    configView = new ConfigWidget;
    infoView = new InfoView;
    for (QWidget* page : {static_cast<QWidget*>(historyBrowser), static_cast<QWidget*>(folderView),
                          static_cast<QWidget*>(configView), static_cast<QWidget*>(infoView)})
        form->stackedCentralWidget->addWidget(page);
}

void ZBMainWindow::setPath(const FileLocation& path_) { path = path_; }

const FileLocation& ZBMainWindow::currentPath() const { return path; }

void ZBMainWindow::setQuitAction(std::function<void()> quit) { quitAction = std::move(quit); }

void ZBMainWindow::defaultToFoldersManagement()
{
    if (!pageShown)
        showFoldersManagement();
}

void ZBMainWindow::showFoldersManagement() { showPage(*folderView, *folderView, *form->actionTrackedFolders); }

void ZBMainWindow::showConfiguration() { showPage(*configView, *configView, *form->actionConfigure); }

void ZBMainWindow::showInfo() { showPage(*infoView, *infoView, *form->actionInfo); }

void ZBMainWindow::showHistoryBrowser()
{
    const int request = markPageRequested();
    form->stackedCentralWidget->setCurrentWidget(historyBrowser);
    historyBrowser->refresh();
    if (!path.isEmpty())
        historyBrowser->showPath(path);
    if (request == pageRequests)
        makeCurrent(*historyBrowser, *form->actionBrowseHistory);
}

void ZBMainWindow::showPage(QWidget& page, WidgetPane& pane, QAction& action)
{
    const int request = markPageRequested();
    pane.refresh();
    if (request == pageRequests)
        makeCurrent(page, action);
}

int ZBMainWindow::markPageRequested()
{
    // Marked before the refresh, which waits for the core server while events are handled: the
    // start timer must not take over meanwhile, and a page asked for meanwhile is the one shown.
    pageShown = true;
    return ++pageRequests;
}

void ZBMainWindow::makeCurrent(QWidget& page, QAction& action)
{
    shownStateFresh = true;
    form->stackedCentralWidget->setCurrentWidget(&page);
    for (QAction* each : {form->actionBrowseHistory, form->actionTrackedFolders, form->actionConfigure, form->actionInfo})
        each->setChecked(false);
    action.setChecked(true);
    showWindowOnce();
}

void ZBMainWindow::showWindowOnce()
{
    if (!isVisible())
        show();
}

void ZBMainWindow::showTagDialog()
{
    const bool startedForTheDialog = !pageShown;
    pageShown = true;
    {
        TagDialogWidget dialog(path, this);
        dialog.exec();
    }
    // A Lookglass started only to tag ends with the dialog, unless a page was asked for meanwhile.
    if (startedForTheDialog && !isVisible() && quitAction)
        quitAction();
}

void ZBMainWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F5)
        refreshCurrentPage();
}

void ZBMainWindow::refreshCurrentPage()
{
    if (auto* pane = dynamic_cast<WidgetPane*>(form->stackedCentralWidget->currentWidget()))
        pane->refresh();
}

void ZBMainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        noteActivationChange();
    else if (event->type() == QEvent::WindowStateChange)
        watchWhileInSight();
}

// What changed while the user was in another program (the tray's "Resume all", new revisions)
// shows when they come back. Their own boxes and dialogs over the window change nothing.
void ZBMainWindow::noteActivationChange()
{
    if (!isActiveWindow()) {
        if (userWentToAnotherWindow())
            shownStateFresh = false;
        return;
    }
    // Not within the activation: the refresh waits for the core server.
    if (!shownStateFresh && pageShown)
        activationRefresh->start(0);
}

bool ZBMainWindow::userWentToAnotherWindow() const
{
    for (const QWidget* window = QApplication::activeWindow(); window; window = window->parentWidget())
        if (window == this)
            return false;
    return true;
}

void ZBMainWindow::refreshAfterActivation()
{
    // Never inside another call's wait: the page's own command goes on with what it read.
    if (callsRunning > 0) {
        refreshWhenCallsEnd = true;
        return;
    }
    shownStateFresh = true;
    // A past point the user chose in the history stays; the newest point moves on to the newest.
    if (form->stackedCentralWidget->currentWidget() == historyBrowser && !historyBrowser->showsNewestPoint())
        return;
    refreshCurrentPage();
}

void ZBMainWindow::setFollowInterval(int milliseconds) { stateWatch->setInterval(milliseconds); }

void ZBMainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    watchWhileInSight();
}

void ZBMainWindow::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    watchWhileInSight();
}

// A page in sight follows what changes elsewhere (another program pauses a job, the core server
// stops recording one, new revisions come in); a hidden or minimised window asks nothing.
void ZBMainWindow::watchWhileInSight()
{
    if (isVisible() && !isMinimized())
        stateWatch->start();
    else
        stateWatch->stop();
}

// The user's own work goes first: a box or dialog of theirs open, a menu or list popped up, a
// button held down (a drag), or a call of theirs still running.
bool ZBMainWindow::userIsBusyHere() const
{
    return callsRunning > 0 || QApplication::activeModalWidget() || QApplication::activePopupWidget()
        || QGuiApplication::mouseButtons() != Qt::NoButton;
}

// What the page shown needs to know: the jobs' states for the tracked folders, and for the
// history browser at its newest point also the newest revision of what it shows (a past point
// the user chose stays as it is). Nothing for the other pages.
std::optional<FileLocation> ZBMainWindow::followQuestion()
{
    pageAsked = nullptr;
    if (!pageShown || userIsBusyHere())
        return std::nullopt;
    QWidget* page = form->stackedCentralWidget->currentWidget();
    std::optional<FileLocation> revisionPath;
    if (page == folderView)
        revisionPath = FileLocation();
    else if (page == historyBrowser)
        revisionPath = historyBrowser->followedRevisionPath();
    if (revisionPath)
        pageAsked = page;
    return revisionPath;
}

void ZBMainWindow::follow(const ServerState& state)
{
    // The user may have turned to another page, or begun something, while the answer came.
    QWidget* page = form->stackedCentralWidget->currentWidget();
    if (page != pageAsked || userIsBusyHere() || !isVisible())
        return;
    if (page == folderView)
        folderView->followJobs(state.jobs);
    else if (page == historyBrowser)
        historyBrowser->followServerState(state.jobs, state.revisionPath, state.newestRevision);
}

void ZBMainWindow::startProcessing()
{
    ++callsRunning;
    busyIndicator->startProcessing();
}

void ZBMainWindow::stopProcessing()
{
    busyIndicator->stopProcessing();
    if (--callsRunning == 0 && refreshWhenCallsEnd) {
        refreshWhenCallsEnd = false;
        activationRefresh->start(0);
    }
}
