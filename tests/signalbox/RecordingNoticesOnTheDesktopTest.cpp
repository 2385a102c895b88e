// Signalbox's notices that recording stopped or resumed with a real notification server that
// comes late, answers late or goes: each folder's notice stands in one place only, the desktop's
// notices or Signalbox's own pop-up.
#include "NotificationServer.h"
#include "WaitFor.h"
#include "WaitServingQt.h"

#include "platform/dbus/DesktopNotifications.h"
#include "signalbox/TrayIconManager.h"
#include "signalbox/TrayNoticePopup.h"
#include "zbcommon/RecordingNotices.h"

#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using chxtest::NotificationServer;

namespace {

constexpr auto NOTICE_LIMIT = 30s;

QString stopNoticeOf(const std::wstring& folder)
{
    return QString::fromStdWString(RecordingNotices::stoppedText(folder, L"Unwatched.", L"Raise the limit."));
}


class RecordingNoticesOnTheDesktop : public testing::Test {
protected:
    void SetUp() override
    {
        if (!NotificationServer::installed())
            GTEST_SKIP() << "no notification server installed (scripts/setup installs dunst)";
        TrayIconManager::Options options;
        options.desktopNotifications = [] {
            platform::dbus::SessionNotificationOptions session;
            session.appName = "Chronodex";
            session.callTimeout = 1s;
            const fs::path ids = chxtest::emptyTestFolder("recording-notices-on-the-desktop-ids");
            session.idFile = [ids](const std::string& busId) { return ids / busId; };
            return platform::dbus::makeSessionNotifications(std::move(session));
        };
        manager = std::make_unique<TrayIconManager>(options);
    }

    TrayNoticePopup& popup() { return manager->recordingNotices().fallbackPopup(); }
    bool popupShows(const QString& text) { return popup().isVisible() && popup().noticeView()->toPlainText().contains(text); }

    std::unique_ptr<TrayIconManager> manager;
};

// No server while two folders stop: both stand in the pop-up. Then a server starts: the end of
// one stop goes to the desktop and takes that folder's stop out of the pop-up; the other folder,
// no longer tracked, takes its own along, and the pop-up goes.
TEST_F(RecordingNoticesOnTheDesktop, AFolderShownOnTheDesktopLeavesThePopup)
{
    manager->showInfo(stopNoticeOf(L"/home/ann/a"));
    manager->showInfo(stopNoticeOf(L"/home/ann/b"));
    ASSERT_TRUE(chxtest::waitServing([&] { return popupShows("/home/ann/a") && popupShows("/home/ann/b"); }, NOTICE_LIMIT));

    NotificationServer server(chxtest::emptyTestFolder("recording-notices-on-the-desktop-server"));
    manager->showInfo(QString::fromStdWString(RecordingNotices::recordingAgainText(L"/home/ann/a")));
    ASSERT_TRUE(chxtest::waitServing([&] { return !popupShows("/home/ann/a"); }, NOTICE_LIMIT))
        << popup().noticeView()->toPlainText().toStdString();
    EXPECT_TRUE(popupShows("/home/ann/b"));
    EXPECT_EQ(server.displayed(), 1u);

    manager->showInfo(QString::fromStdWString(RecordingNotices::noLongerTrackedText(L"/home/ann/b")));
    ASSERT_TRUE(chxtest::waitServing([&] { return !popup().isVisible(); }, NOTICE_LIMIT));
    EXPECT_EQ(chxtest::summariesOf(server.closeAllAndRead()), std::vector<std::string> {"Changes in /home/ann/a are recorded again."});
}

// `kill -STOP` on the server while a folder stops: the pop-up tells it in time; the server's late
// answer puts it on the desktop and takes it out of the pop-up. A folder no longer tracked then
// takes its stop off the desktop.
TEST_F(RecordingNoticesOnTheDesktop, ALateAnswerTakesTheNoticeOutOfThePopup)
{
    NotificationServer server(chxtest::emptyTestFolder("recording-notices-late-server"));
    manager->showInfo(stopNoticeOf(L"/home/ann/other"));
    ASSERT_TRUE(chxtest::waitServing([&] { return server.displayed() == 1; }, NOTICE_LIMIT));

    server.pause();
    manager->showInfo(stopNoticeOf(L"/home/ann/a"));
    ASSERT_TRUE(chxtest::waitServing([&] { return popupShows("/home/ann/a"); }, NOTICE_LIMIT));
    server.resume();
    ASSERT_TRUE(chxtest::waitServing([&] { return !popup().isVisible(); }, NOTICE_LIMIT));
    ASSERT_TRUE(chxtest::waitServing([&] { return server.displayed() == 2; }, NOTICE_LIMIT));

    manager->showInfo(QString::fromStdWString(RecordingNotices::noLongerTrackedText(L"/home/ann/a")));
    ASSERT_TRUE(chxtest::waitServing([&] { return server.displayed() == 1; }, NOTICE_LIMIT));
    EXPECT_FALSE(popup().isVisible());
    EXPECT_EQ(chxtest::summariesOf(server.closeAllAndRead()),
              (std::vector<std::string> {"Changes in /home/ann/a are not being recorded.",
                                         "Changes in /home/ann/other are not being recorded."}));
}

} // namespace
