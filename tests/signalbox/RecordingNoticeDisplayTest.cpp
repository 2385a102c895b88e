// The notices that recording stopped or resumed, offscreen: they go to the desktop's notification
// service as notices of their own, and where none takes them into a pop-up sized to their text
// that stays until clicked; rows of changes keep their own pop-up.
#include "WaitServingQt.h"

#include "platform/base/TextEncoding.h"
#include "platform/dbus/DesktopNotifications.h"
#include "signalbox/TrayIconManager.h"
#include "signalbox/TrayInfoPopup.h"
#include "signalbox/TrayNoticePopup.h"
#include "signalbox/TrayPopupGeometry.h"
#include "zbcommon/RecordingNoticeText.h"
#include "zbcommon/RecordingNotices.h"

#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>

using namespace std::chrono_literals;
using platform::dbus::DesktopNotice;
using signalbox::TrayPopupGeometry;

namespace {

// Long enough that the pop-up must wrap it to stay inside the available area.
const std::wstring LONG_FOLDER = L"/home/ann/Documents/Projects/2026/Customer-Reports/Quarterly-Figures-And-Forecasts";
const std::wstring PROBLEM = L"Recording its changes keeps failing: No space left on device (the repository's disk is full).";
const std::wstring REMEDY = L"Free space on the disk that holds the repository; what changed meanwhile is recorded then.";

// A notification service as the test wants it: one that takes every notice, or none at all.
class ScriptedNotifications : public platform::dbus::DesktopNotifications {
public:
    // Shared through shared_ptr because the manager builds the notifications object itself; the
    // test keeps the same log and locks it before reading.
    struct Log {
        std::mutex mutex;
        std::vector<DesktopNotice> shown;
    };
    ScriptedNotifications(std::shared_ptr<Log> log, bool serviceRuns) : log_(std::move(log)), serviceRuns_(serviceRuns) {}

    void show(DesktopNotice notice, Outcome outcome) override
    {
        // Without a service nothing is recorded, and outcome(false) reports the notice as not
        // taken, which sends it to the fallback pop-up.
        if (serviceRuns_) {
            std::lock_guard lock(log_->mutex);
            log_->shown.push_back(std::move(notice));
        }
        outcome(serviceRuns_);
    }
    // Withdrawal reports done at once, and dismissals are never reported, so only show affects
    // what the tests see.
    void withdraw(const std::string&, std::function<void()> withdrawn) override { withdrawn(); }
    void followDismissals(std::function<void(const std::string& key)>) override {}

private:
    std::shared_ptr<Log> log_;
    bool serviceRuns_;
};

class RecordingNoticeDisplayTest : public testing::Test {
protected:
    std::unique_ptr<TrayIconManager> makeManager(bool serviceRuns)
    {
        TrayIconManager::Options options;
        // Each object the manager asks for is new, but every one writes to this fixture's log.
        options.desktopNotifications = [this, serviceRuns] {
            return std::make_unique<ScriptedNotifications>(log, serviceRuns);
        };
        return std::make_unique<TrayIconManager>(options);
    }

    std::shared_ptr<ScriptedNotifications::Log> log = std::make_shared<ScriptedNotifications::Log>();
};

TEST_F(RecordingNoticeDisplayTest, StopsAndTheirEndGoToTheNotificationServiceAndRowsToTheirPopup)
{
    auto manager = makeManager(true);
    // The "&" in the folder checks that the summary keeps it as a plain character.
    manager->showInfo(QString::fromStdWString(RecordingNotices::stoppedText(L"/home/ann/a&b", PROBLEM, REMEDY)));
    manager->showInfo(QString::fromStdWString(RecordingNotices::recordingAgainText(L"/home/ann/a&b")));
    manager->showInfo(QString::fromStdWString(RecordingNotices::stoppedText(L"", L"Watchpost keeps ending.", L"")));
    manager->showInfo(QString::fromStdWString(RecordingNoticeText::dataFolderUnwritable(L"/data", L"No log.", L"Fix it.")));
    manager->showInfo(QString::fromStdWString(RecordingNoticeText::dataFolderWritableAgain(L"/data")));
    // Six calls but five notices expected below: the changed file goes to the rows' pop-up, not to
    // the service.
    manager->showInfoChanged(QStringLiteral("report.txt"));

    std::lock_guard lock(log->mutex);
    ASSERT_EQ(log->shown.size(), 5u);
    EXPECT_EQ(log->shown[0].summary, "Changes in /home/ann/a&b are not being recorded.");
    EXPECT_EQ(log->shown[0].body, platform::toUtf8(PROBLEM + L"\n" + REMEDY));
    EXPECT_TRUE(log->shown[0].critical);
    EXPECT_EQ(log->shown[1].summary, "Changes in /home/ann/a&b are recorded again.");
    EXPECT_EQ(log->shown[1].body, "What changed meanwhile is in the history.");
    EXPECT_FALSE(log->shown[1].critical);
    // Equal keys make the service replace the stop with its end rather than add a second notice.
    EXPECT_EQ(log->shown[1].key, log->shown[0].key) << "the end of a stop replaces the stop";
    EXPECT_EQ(log->shown[2].summary, "Changes in the tracked folders are not being recorded.");
    // The stop of the empty folder, which stands for all tracked folders, gets a key of its own,
    // separate from /home/ann/a&b.
    EXPECT_NE(log->shown[2].key, log->shown[0].key);
    EXPECT_EQ(log->shown[3].summary, "Chronodex cannot write to its data folder /data.");
    EXPECT_EQ(log->shown[3].body, "No log.\nFix it.");
    EXPECT_TRUE(log->shown[3].critical);
    EXPECT_EQ(log->shown[4].summary, "Chronodex can write to its data folder /data again.");
    EXPECT_FALSE(log->shown[4].critical);
    EXPECT_EQ(log->shown[4].key, log->shown[3].key) << "the end of a stop replaces the stop";
    EXPECT_FALSE(manager->recordingNotices().fallbackPopup().isVisible());
    // Exactly one row, so none of the five notices added a row to the info pop-up.
    EXPECT_EQ(manager->trayIcon().infoPopup().rows().size(), 1) << "only the row of the change";
}

// Signalbox's own messages (where the system runs among the user's sessions) are whole sentences:
// in the desktop's notifications, the newer replacing the older, else in the notices' pop-up,
// never in the rows' pop-up, which cuts them to a line.
TEST_F(RecordingNoticeDisplayTest, MessagesOfItsOwnAreShownWholeWhereNoticesAre)
{
    const QString waits = QStringLiteral("Chronodex runs in another session of this user.");
    const QString why = QStringLiteral("That session records the tracked folders. Chronodex starts in this session by "
                                       "itself once that session has ended.");
    const QString now = QStringLiteral("Chronodex runs in this session now.");
    // The same messages are checked with and without a service; the log is cleared and a new
    // manager built each pass.
    for (const bool serviceRuns : {true, false}) {
        SCOPED_TRACE(serviceRuns ? "a notification service runs" : "no notification service");
        log->shown.clear();
        auto manager = makeManager(serviceRuns);
        QSignalSpy inPopup(&manager->recordingNotices(), &RecordingNoticeDisplay::shownInPopup);
        // Both messages use the key "session", so the second replaces the first wherever it is
        // shown.
        manager->recordingNotices().tell(QStringLiteral("session"), waits, why);
        manager->recordingNotices().tell(QStringLiteral("session"), now, QStringLiteral("It records here."));
        EXPECT_FALSE(manager->trayIcon().infoPopup().isVisible());
        if (serviceRuns) {
            ASSERT_EQ(log->shown.size(), 2u);
            EXPECT_EQ(log->shown[0].summary, waits.toStdString());
            EXPECT_EQ(log->shown[0].body, why.toStdString());
            EXPECT_FALSE(log->shown[0].critical) << "it goes by itself";
            EXPECT_EQ(log->shown[1].key, log->shown[0].key) << "the newer replaces the older";
            continue;
        }
        // Without a service both messages reach the pop-up, and only the newer one, summary then
        // body on the next line, remains in the view.
        ASSERT_TRUE(chxtest::waitServing([&] { return inPopup.count() == 2; }, 30s));
        const QTextEdit& view = *manager->recordingNotices().fallbackPopup().noticeView();
        EXPECT_EQ(view.toPlainText(), now + "\nIt records here.");
        // The whole text fits the view's height, so no part of the sentence is hidden behind
        // scrolling.
        EXPECT_LE(view.document()->size().height(), view.viewport()->height()) << "text higher than its view";
    }
}

// Without a notification service: the pop-up holds the whole text inside the screen's available
// area, one notice per folder, until the user clicks it.
TEST_F(RecordingNoticeDisplayTest, WithoutAServiceAPopupShowsTheWholeNoticeUntilClicked)
{
    auto manager = makeManager(false);
    TrayNoticePopup& popup = manager->recordingNotices().fallbackPopup();
    QSignalSpy inPopup(&manager->recordingNotices(), &RecordingNoticeDisplay::shownInPopup);
    manager->showInfo(QString::fromStdWString(RecordingNotices::stoppedText(LONG_FOLDER, PROBLEM, REMEDY)));
    // Two folders, so the pop-up must hold one notice for each.
    manager->showInfo(QString::fromStdWString(RecordingNotices::stoppedText(L"/home/ann/b", L"Unwatched.", L"")));
    ASSERT_TRUE(chxtest::waitServing([&] { return inPopup.count() == 2; }, 30s));
    ASSERT_TRUE(popup.isVisible());
    EXPECT_FALSE(manager->trayIcon().infoPopup().isVisible());

    const QRect available = TrayPopupGeometry::primaryAvailableArea();
    // The pop-up's frame, not just its content, must lie inside the primary screen's available
    // area.
    EXPECT_TRUE(available.contains(popup.frameGeometry())) << "popup outside the available area";
    QTextEdit& view = *popup.noticeView();
    QTextDocument& text = *view.document();
    // The text must fit the viewport both ways: no horizontal cut of the long folder and no
    // vertical scrolling.
    EXPECT_LE(text.idealWidth(), view.viewport()->width()) << "text wider than its view";
    EXPECT_LE(text.size().height(), view.viewport()->height()) << "text higher than its view";
    const QString shown = view.toPlainText();
    EXPECT_TRUE(shown.contains(QString::fromStdWString(LONG_FOLDER))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromStdWString(REMEDY))) << shown.toStdString();

    // The end of LONG_FOLDER's stop replaces that stop in place, while /home/ann/b's notice stays.
    manager->showInfo(QString::fromStdWString(RecordingNotices::recordingAgainText(LONG_FOLDER)));
    ASSERT_TRUE(chxtest::waitServing([&] { return inPopup.count() == 3; }, 30s));
    const QString replaced = view.toPlainText();
    EXPECT_FALSE(replaced.contains(QString::fromStdWString(REMEDY))) << "the stop is replaced by its end";
    EXPECT_TRUE(replaced.contains(QStringLiteral("are recorded again."))) << replaced.toStdString();
    EXPECT_TRUE(replaced.contains(QStringLiteral("/home/ann/b"))) << replaced.toStdString();

    // A click hides the pop-up and drops what it held, so the next notice, for /home/ann/c,
    // appears without /home/ann/b.
    QTest::mouseClick(view.viewport(), Qt::LeftButton);
    EXPECT_FALSE(popup.isVisible());
    manager->showInfo(QString::fromStdWString(RecordingNotices::stoppedText(L"/home/ann/c", L"Unwatched.", L"")));
    ASSERT_TRUE(chxtest::waitServing([&] { return inPopup.count() == 4; }, 30s));
    EXPECT_FALSE(view.toPlainText().contains(QStringLiteral("/home/ann/b"))) << "a click forgets what was read";
}

// The first pop-up of the process is as high as its text, as every later one: it is measured
// before it is shown.
TEST_F(RecordingNoticeDisplayTest, TheFirstPopupOfTheProcessIsAsHighAsItsText)
{
    // Built directly rather than through a manager, so this is the process's first pop-up for this
    // test.
    TrayNoticePopup popup;
    popup.showNotice(QStringLiteral("/home/ann/a"),
                     QString::fromStdWString(RecordingNotices::stoppedText(LONG_FOLDER, PROBLEM, REMEDY)));
    ASSERT_TRUE(chxtest::waitServing([&] { return popup.isVisible(); }, 30s));
    QTextEdit& view = *popup.noticeView();
    // Rounded up so a fractional document height is never counted as fitting a smaller viewport.
    const int textHeight = static_cast<int>(std::ceil(view.document()->size().height()));
    const int lineHeight = view.fontMetrics().lineSpacing();
    EXPECT_LE(textHeight, view.viewport()->height()) << "text higher than its view";
    // The view is taller than its text by less than one line, so the pop-up is sized to the text
    // and not left over-tall.
    EXPECT_LT(view.viewport()->height() - textHeight, lineHeight)
        << "view " << view.viewport()->height() << " px for " << textHeight << " px of text, pop-up "
        << popup.width() << "x" << popup.height();
}

} // namespace
