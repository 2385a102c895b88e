// Questions on the offscreen screen: countdown and answer, the pause under the pointer,
// stacking. The tick is shortened; a second of the countdown is one tick.
#include "WaitServingQt.h"

#include "signalbox/Resources.h"
#include "signalbox/TrayAskPopup.h"
#include "signalbox/TrayPopupGeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using signalbox::TrayPopupGeometry;
using chxtest::waitServing;

namespace {

// One countdown second lasts one tick here, so a 15-second question answers after about 15 × 20 ms
// = 300 ms.
constexpr auto TICK = 20ms;
// A one-row table whose plain text, once trimmed, is just "a.txt".
const QString ROWS = "<table><tr><td>&nbsp;a.txt</td></tr></table>";

QRect availableArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

class TrayAskPopupTest : public testing::Test {
protected:
    // Registers the images the pop-up loads before each test.
    void SetUp() override { initSignalboxResources(); }
};

TEST_F(TrayAskPopupTest, LeftAloneItCountsDownOnTheTrackButtonAndAnswersTrack)
{
    TrayAskPopup popup(TICK);
    // The last argument is the stack position; the stacking test compares it with
    // TrayPopupGeometry::askPopup at the same position.
    popup.start(ROWS, 15, true, 1);
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.trackButton()->text(), "Track it! 15");
    EXPECT_EQ(popup.cancelButton()->text(), "Cancel");
    // The result stays false while the question is open; only the countdown's end turns it true
    // here.
    EXPECT_FALSE(popup.getResult());
    EXPECT_EQ(popup.textView()->toPlainText().trimmed(), "a.txt");

    EXPECT_TRUE(waitServing([&] { return popup.trackButton()->text() == "Track it! 14"; }));
    EXPECT_TRUE(waitServing([&] { return !popup.isVisible(); }));
    EXPECT_TRUE(popup.getResult());
    EXPECT_EQ(popup.secondsLeft(), 0);
}

TEST_F(TrayAskPopupTest, WithoutCommitItCountsDownOnCancelAndAnswersCancel)
{
    TrayAskPopup popup(TICK);
    // With commit false the count moves to the cancel button, and expiry answers false.
    popup.start(ROWS, 3, false, 1);
    EXPECT_EQ(popup.cancelButton()->text(), "Cancel 3");
    EXPECT_EQ(popup.trackButton()->text(), "Track it!");
    EXPECT_TRUE(waitServing([&] { return !popup.isVisible(); }));
    EXPECT_FALSE(popup.getResult());
}

TEST_F(TrayAskPopupTest, ClickedButtonAnswersAtOnceAndTheAnswerStays)
{
    struct Case {
        const char* button;
        bool commit;
        bool expected;
    };
    // Each case clicks the button that is not the default, so the click's answer cannot be
    // mistaken for the countdown's own; an hour-long tick keeps the countdown still.
    for (const Case& c : {Case{"cancel", true, false}, Case{"track", false, true}}) {
        TrayAskPopup popup(1h); // no tick during the test
        popup.start(ROWS, 15, c.commit, 1);
        QToolButton* button = std::string(c.button) == "track" ? popup.trackButton() : popup.cancelButton();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(popup.isVisible()) << c.button;
        EXPECT_EQ(popup.getResult(), c.expected) << c.button;
        // After 50 ms of event processing the recorded answer must not have changed.
        QTest::qWait(50);
        EXPECT_EQ(popup.getResult(), c.expected) << c.button;
    }
}

TEST_F(TrayAskPopupTest, CountdownRestsWhileThePointerIsOverThePopup)
{
    TrayAskPopup popup(TICK);
    // 100000 seconds far outlasts the test, so only the pause can keep secondsLeft still.
    popup.start(ROWS, 100000, true, 1); // never ends during the test
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    // Waits for at least one tick first, so a count that stays put later is due to the pointer and
    // not to a countdown that never started.
    ASSERT_TRUE(waitServing([&] { return popup.secondsLeft() < 100000; })) << "the countdown never ran";

    QTest::mouseMove(popup.textView()->viewport(), QPoint(20, 10));
    ASSERT_TRUE(waitServing([&] { return popup.underMouse(); })) << "the pointer never entered";
    const int restingAt = popup.secondsLeft();
    // Thirty ticks, 600 ms, during which a running countdown would have dropped by about 30.
    QTest::qWait(30 * TICK.count());
    EXPECT_EQ(popup.secondsLeft(), restingAt);
    EXPECT_EQ(popup.trackButton()->text(), QString("Track it! %1").arg(restingAt));

    // The pointer goes on to another window, and the countdown goes on.
    QWidget elsewhere;
    elsewhere.setGeometry(10, 10, 100, 100);
    elsewhere.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&elsewhere));
    // Moving the pointer into another window takes it off the pop-up, which must restart the
    // countdown.
    QTest::mouseMove(&elsewhere, QPoint(50, 50));
    EXPECT_TRUE(waitServing([&] { return popup.secondsLeft() < restingAt; }));
    EXPECT_FALSE(popup.getResult());
}

TEST_F(TrayAskPopupTest, PointerThatRestedLengthensTheCountdownAndTheAnswerStillFalls)
{
    // With 100 ms ticks the 20-second countdown lasts about 2 s; resting 25 ticks, 2.5 s, outlasts
    // it, so a pop-up still shown proves the pause lengthened it.
    constexpr auto tick = 100ms;
    TrayAskPopup popup(tick);
    popup.start(ROWS, 20, true, 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    QTest::mouseMove(popup.textView()->viewport(), QPoint(20, 10));
    // On a slow machine the pop-up may answer before the pointer arrives; the test then skips
    // instead of failing.
    if (!waitServing([&] { return popup.underMouse() || !popup.isVisible(); }) || !popup.isVisible())
        GTEST_SKIP() << "the machine was too slow to reach the pop-up within its countdown";
    QTest::qWait(25 * tick.count());
    EXPECT_TRUE(popup.isVisible()) << "answered while the pointer rested on it";

    QWidget elsewhere;
    elsewhere.setGeometry(10, 10, 100, 100);
    elsewhere.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&elsewhere));
    QTest::mouseMove(&elsewhere, QPoint(50, 50));
    // After the pointer leaves, the countdown must still run out and give the commit default,
    // true.
    EXPECT_TRUE(waitServing([&] { return !popup.isVisible(); }));
    EXPECT_TRUE(popup.getResult());
}

TEST_F(TrayAskPopupTest, OpenQuestionsStackAboveEachOther)
{
    std::vector<std::unique_ptr<TrayAskPopup>> popups;
    for (int count = 1; count <= 3; ++count) {
        // Hour-long ticks keep all three questions open while their geometry is read.
        popups.push_back(std::make_unique<TrayAskPopup>(1h));
        popups.back()->start(ROWS, 15, true, count);
    }
    const QRect area = availableArea();
    for (int index = 0; index < 3; ++index) {
        const QRect shown = popups[index]->geometry();
        // Each pop-up sits where askPopup puts position index + 1: 200 × 95, right edge one pixel
        // inside the area, each one 95 pixels, one pop-up's height, above the one before.
        EXPECT_EQ(shown, TrayPopupGeometry::askPopup(area, index + 1)) << index;
        EXPECT_EQ(shown.size(), QSize(200, 95));
        EXPECT_EQ(shown.right(), area.right() - 1);
    }
    EXPECT_EQ(popups[0]->geometry().top() - popups[1]->geometry().top(), 95);
    EXPECT_EQ(popups[1]->geometry().top() - popups[2]->geometry().top(), 95);
}

TEST_F(TrayAskPopupTest, CountdownStartedAtZeroAnswersAtTheFirstTick)
{
    TrayAskPopup popup(TICK);
    // A count of zero still ends the question: the pop-up closes with the commit default, true.
    popup.start(ROWS, 0, true, 1);
    EXPECT_TRUE(waitServing([&] { return !popup.isVisible(); }));
    EXPECT_TRUE(popup.getResult());
}

} // namespace
