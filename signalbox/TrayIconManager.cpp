/*
 * Implements the manager that owns the tray icon, its context menu and the two notice paths, and
 * keeps the bookkeeping for questions about tracking. Text that parses as a recording notice goes
 * to RecordingNoticeDisplay, and any other rich text becomes a row of the icon's notice pop-up.
 * Each question gets an id, a free screen row and a TrayAskPopup. The pop-up's answered signal
 * stores the result in asks_, and getAskUserResult hands that result out once. Menu commands and
 * the menu's enable state run their server calls on worker_, and a callback then applies the
 * query's counts to the pause and resume entries. instance() must first be called after the Qt
 * application exists, and destroyInstance() before it goes.
 */
#include "signalbox/TrayIconManager.h"

#include "signalbox/InfoRow.h"
#include "signalbox/Resources.h"
#include "signalbox/TrayAskPopup.h"
#include "signalbox/TrayPopupGeometry.h"
#include "platform/dbus/DesktopNotifications.h"
#include "zbcommon/CommunicationException.h"
#include "zbcommon/FSEvent.h"
#include "zbcommon/FileLocation.h"
#include "zbcommon/GUIDelegate.h"
#include "zbcommon/Logger.h"
#include "zbcommon/RecordingNoticeText.h"
#include "zbcommon/TrackingJobManagerDelegate.h"

#include <QFont>

#include <atomic>
#include <utility>

namespace {

const QString TRAY_IMAGE = QStringLiteral(":/images/tray.png");
const QString CREATE_IMAGE = QStringLiteral(":/images/info-create.png");
const QString DELETE_IMAGE = QStringLiteral(":/images/info-delete.png");
const QString CHANGE_IMAGE = QStringLiteral(":/images/info-change.png");
const QString RENAME_IMAGE = QStringLiteral(":/images/info-rename.png");

// Without a screen to measure, at most this many questions stand open at once.
constexpr int ROWS_WITHOUT_SCREEN = 8;

// A counter shared by every manager in the process, so question ids only grow; it is
// pre-incremented from zero, so the first id is 1.
std::atomic<int> askCounter{0};

// A function-local static holds the process's manager: instance() fills it on demand, and
// resetting it destroys the manager.
std::unique_ptr<TrayIconManager>& processManager()
{
    static std::unique_ptr<TrayIconManager> manager;
    return manager;
}

// The frames the icon cycles through while animating; the last one is the same image as the still
// icon.
QList<QPixmap> animationFrames()
{
    return {QPixmap(QStringLiteral(":/images/tray2.png")), QPixmap(QStringLiteral(":/images/tray3.png")),
            QPixmap(QStringLiteral(":/images/tray4.png")), QPixmap(TRAY_IMAGE)};
}

// Runs one menu command's call; the delegates log their own failures.
void ignoringFailures(const std::function<void()>& call)
{
    // Catches CommunicationException and anything derived from std::exception, so such a failure
    // cannot escape the worker's task; exceptions of any other type still propagate.
    try {
        call();
    } catch (const CommunicationException&) {
    } catch (const std::exception&) {
    }
}

platform::dbus::SessionNotificationOptions sessionNotificationOptions()
{
    platform::dbus::SessionNotificationOptions options;
    options.appName = "Chronodex";
    // Errors from the session-bus notification backend are written to the application logger under
    // the RecordingNoticeDisplay category.
    options.logError = [](const std::string& message) {
        Logger::getInstance()->errorf(L"RecordingNoticeDisplay", L"%S", message.c_str());
    };
    return options;
}

} // namespace

TrayIconManager& TrayIconManager::instance()
{
    auto& manager = processManager();
    // The first call builds a manager with default Options, and later calls return that same
    // object. After destroyInstance, the next call builds a fresh manager.
    if (!manager)
        manager = std::make_unique<TrayIconManager>(Options{});
    return *manager;
}

void TrayIconManager::destroyInstance()
{
    processManager().reset();
}

TrayIconManager::TrayIconManager(Options options)
    : options_(options)
    , worker_(options.callTimeout)
{
    // The resources are registered before any pixmap is loaded from them; without this, the image
    // paths here and in animationFrames would load nothing.
    initSignalboxResources();
    icon_ = QPixmap(TRAY_IMAGE);
    connect(&menu_, &QMenu::aboutToShow, this, &TrayIconManager::updateMenuState);

    browseAction_ = addMenuEntry(QT_TR_NOOP("Open History Browser"), &TrayIconManager::menuBrowseHistory);
    manageAction_ = addMenuEntry(QT_TR_NOOP("Manage Tracked Folders"), &TrayIconManager::menuManageFolders);
    // The manage entry is drawn bold because it is the command that a double click on the icon
    // runs, as connected below.
    QFont bold = manageAction_->font();
    bold.setWeight(QFont::Bold);
    manageAction_->setFont(bold);
    configureAction_ = addMenuEntry(QT_TR_NOOP("Open Configuration"), &TrayIconManager::menuConfigure);
    menu_.addSeparator();
    pauseAction_ = addMenuEntry(QT_TR_NOOP("Pause all tracking"), &TrayIconManager::menuPauseAll);
    resumeAction_ = addMenuEntry(QT_TR_NOOP("Resume all tracking"), &TrayIconManager::menuResumeAll);

    // options_.iconTiming sets the animation step and how long the notice pop-up stays open after
    // its last notice.
    trayIcon_ = std::make_unique<TrayIcon>(icon_, animationFrames(), QStringLiteral("Chronodex"), &menu_,
                                           options_.iconTiming);
    connect(trayIcon_.get(), &TrayIcon::doubleClicked, this, &TrayIconManager::menuManageFolders);
    // A factory given in Options supplies the notification backend; without one, the session bus's
    // notification service is used.
    recordingNotices_ = std::make_unique<RecordingNoticeDisplay>(
        options_.desktopNotifications ? options_.desktopNotifications()
                                      : platform::dbus::makeSessionNotifications(sessionNotificationOptions()));
}

TrayIconManager::~TrayIconManager() = default;

QAction* TrayIconManager::addMenuEntry(const char* text, void (TrayIconManager::*slot)())
{
    // QT_TR_NOOP at the call sites only marks the strings for extraction, so the translation
    // itself happens here, in the manager's context.
    auto* action = new QAction(tr(text), this); // owned by the manager, as a child
    connect(action, &QAction::triggered, this, slot);
    menu_.addAction(action);
    return action;
}

void TrayIconManager::showIcon()
{
    trayIcon_->show();
}

void TrayIconManager::removeIcon()
{
    trayIcon_->hide();
}

void TrayIconManager::startAnimation()
{
    trayIcon_->startAnimation();
}

void TrayIconManager::stopAnimation()
{
    trayIcon_->stopAnimation();
}

void TrayIconManager::showInfo(const QString& richText, const std::string& teller)
{
    // Such a notice is long and must be read: the rows' pop-up shows a line and goes by itself.
    if (const auto notice = RecordingNoticeText::parse(richText.toStdWString())) {
        recordingNotices_->show(*notice, richText, teller);
        return;
    }
    trayIcon_->showInfo(richText);
}

void TrayIconManager::showInfoCreated(const QString& name)
{
    showInfo(signalbox::buildInfoRow(CREATE_IMAGE, name));
}

void TrayIconManager::showInfoDeleted(const QString& name)
{
    showInfo(signalbox::buildInfoRow(DELETE_IMAGE, name));
}

void TrayIconManager::showInfoChanged(const QString& name)
{
    showInfo(signalbox::buildInfoRow(CHANGE_IMAGE, name));
}

void TrayIconManager::showInfoRenamed(const QString& name)
{
    showInfo(signalbox::buildInfoRow(RENAME_IMAGE, name));
}

QString TrayIconManager::buildEventRow(const FSEvent& event)
{
    // Only the last component of the path is shown, as FileLocation::getFileName gives it.
    const auto nameOf = [](const std::wstring& path) {
        return QString::fromStdWString(FileLocation(path).getFileName());
    };
    switch (event.getType()) {
    case FSEvent::CHANGED:
        return signalbox::buildInfoRow(CHANGE_IMAGE, nameOf(event.getFile()));
    case FSEvent::DELETED:
        return signalbox::buildInfoRow(DELETE_IMAGE, nameOf(event.getFile()));
    case FSEvent::CREATED:
        return signalbox::buildInfoRow(CREATE_IMAGE, nameOf(event.getFile()));
    case FSEvent::RENAMED:
        return signalbox::buildInfoRow(RENAME_IMAGE, nameOf(event.getNewFile()));
    // An undefined event yields an empty string, so askUser's concatenation adds no row for it.
    case FSEvent::UNDEFINED:
        break;
    }
    return {};
}

int TrayIconManager::askUser(const std::vector<FSEvent>& events, int secTimeout, bool commitAfterTimeout)
{
    // Pruning first keeps asks_ bounded even when callers never collect their answers.
    forgetOldAnswers();
    const int askId = ++askCounter;
    Ask& ask = asks_[askId];
    // Rows start at 1 and the lowest free one is taken. For example, with questions open on rows 1
    // and 3, the new question takes row 2.
    ask.row = firstFreeRow();
    // The id is still returned in this case, and getAskUserResult reports the default answer at
    // once. Row 0 means the question holds no slot.
    if (!rowFits(ask.row)) {
        // No room left on the screen: a pop-up there would count down unseen, so the question
        // takes its default answer at once.
        ask.row = 0;
        ask.answer = commitAfterTimeout;
        ask.answeredAt = std::chrono::steady_clock::now();
        return askId;
    }

    QString text;
    for (const auto& event : events)
        text += buildEventRow(event);
    ask.popup = std::make_unique<TrayAskPopup>(options_.askTick);
    // The lambda captures the id rather than the Ask, because answered looks the entry up again
    // and ignores an id that is gone.
    connect(ask.popup.get(), &TrayAskPopup::answered, this, [this, askId](bool track) { answered(askId, track); });
    // A secTimeout of 0 or less falls back to defaultAskSeconds. For example, secTimeout 0 with
    // the default options counts down 15 seconds.
    ask.popup->start(text, secTimeout > 0 ? secTimeout : options_.defaultAskSeconds, commitAfterTimeout, ask.row);
    return askId;
}

void TrayIconManager::answered(int askId, bool track)
{
    const auto found = asks_.find(askId);
    // An id that is no longer in asks_ is ignored.
    if (found == asks_.end())
        return;
    Ask& ask = found->second;
    ask.answer = track;
    ask.answeredAt = std::chrono::steady_clock::now();
    // Setting the row to 0 frees the slot, so the next question can take this row.
    ask.row = 0;
    // The pop-up emitted this signal: it goes once control has left it.
    if (ask.popup)
        ask.popup.release()->deleteLater();
}

TrayIconManager::AskResult TrayIconManager::getAskUserResult(int askId)
{
    // Because of this pruning, an answer older than answerKeepTime reports Unknown rather than
    // Track or Cancel.
    forgetOldAnswers();
    const auto found = asks_.find(askId);
    if (found == asks_.end())
        return AskResult::Unknown;
    // Open means the pop-up is still counting down and has no answer yet.
    if (!found->second.answer)
        return AskResult::Open;
    const bool track = *found->second.answer;
    asks_.erase(found);
    return track ? AskResult::Track : AskResult::Cancel;
}

TrayAskPopup* TrayIconManager::askPopup(int askId) const
{
    const auto found = asks_.find(askId);
    return found == asks_.end() ? nullptr : found->second.popup.get();
}

// The search starts at row 1 because row 0 marks a question with no pop-up. It always ends, since
// asks_ holds finitely many rows.
int TrayIconManager::firstFreeRow() const
{
    for (int row = 1;; ++row) {
        bool taken = false;
        for (const auto& [id, ask] : asks_)
            taken = taken || ask.row == row;
        if (!taken)
            return row;
    }
}

bool TrayIconManager::rowFits(int row) const
{
    // Without a measurable screen, only the count of rows is capped. Otherwise a row fits while
    // the pop-up that TrayPopupGeometry places for it does not reach above the top of the
    // available area.
    const QRect available = signalbox::TrayPopupGeometry::primaryAvailableArea();
    if (available.isEmpty())
        return row <= ROWS_WITHOUT_SCREEN;
    return signalbox::TrayPopupGeometry::askPopup(available, row).top() >= available.top();
}

void TrayIconManager::forgetOldAnswers()
{
    const auto now = std::chrono::steady_clock::now();
    std::size_t held = 0;
    for (auto it = asks_.begin(); it != asks_.end();) {
        // The first pass erases answers older than answerKeepTime and counts the answered entries
        // that remain; unanswered questions are never erased here.
        if (it->second.answer && now - it->second.answeredAt >= options_.answerKeepTime) {
            it = asks_.erase(it);
            continue;
        }
        held += it->second.answer ? 1 : 0;
        ++it;
    }
    // Ids only grow, so the first answered entries are the oldest questions.
    for (auto it = asks_.begin(); held > options_.maxHeldAnswers && it != asks_.end();) {
        if (it->second.answer) {
            it = asks_.erase(it);
            --held;
        } else {
            ++it;
        }
    }
}

void TrayIconManager::menuBrowseHistory()
{
    // Each command runs on the worker thread with a GUIDelegate built with the context's call
    // timeout, so the GUI thread does not wait for the call.
    worker_.post([](TrayCallWorker::Context& context) {
        ignoringFailures([&] { GUIDelegate(context.callTimeout()).showHistoryBrowser(FileLocation()); });
    });
}

void TrayIconManager::menuManageFolders()
{
    worker_.post([](TrayCallWorker::Context& context) {
        ignoringFailures([&] { GUIDelegate(context.callTimeout()).showFoldersManagement(); });
    });
}

void TrayIconManager::menuConfigure()
{
    worker_.post([](TrayCallWorker::Context& context) {
        ignoringFailures([&] { GUIDelegate(context.callTimeout()).showConfiguration(); });
    });
}

void TrayIconManager::menuPauseAll()
{
    worker_.post([](TrayCallWorker::Context& context) {
        ignoringFailures([&] { context.jobManager().pauseAllTrackingJobs(); });
    });
}

void TrayIconManager::menuResumeAll()
{
    worker_.post([](TrayCallWorker::Context& context) {
        ignoringFailures([&] { context.jobManager().resumeAllTrackingJobs(); });
    });
}

// This runs on the menu's aboutToShow signal, so the counts are fetched again each time the menu
// opens.
void TrayIconManager::updateMenuState()
{
    // Until the core server answers, neither entry can be chosen.
    pauseAction_->setEnabled(false);
    resumeAction_->setEnabled(false);
    using Counts = std::pair<int, int>;
    worker_.post<Counts>(
        [](TrayCallWorker::Context& context) {
            // Both counts start at zero, so a failed query leaves both entries disabled. The first
            // count enables Pause and the second enables Resume.
            Counts counts{0, 0};
            ignoringFailures([&] { context.jobQuestions().getNumberTrackingJobs(counts.first, counts.second); });
            return counts;
        },
        this,
        [this](Counts counts) {
            pauseAction_->setEnabled(counts.first > 0);
            resumeAction_->setEnabled(counts.second > 0);
            // The signal tells listeners that the entries now reflect the server's counts.
            emit menuStateUpdated();
        });
}
