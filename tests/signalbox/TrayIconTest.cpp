// The icon's own behaviour, offscreen and without a panel: what mouse events do, the animation,
// and the notice pop-up.
#include "WaitServingQt.h"

#include "signalbox/InfoRow.h"
#include "signalbox/Resources.h"
#include "signalbox/TrayIcon.h"
#include "signalbox/TrayInfoPopup.h"
#include "signalbox/TrayPopupGeometry.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using signalbox::TrayPopupGeometry;
using chxtest::waitServing;

namespace {

// A 22 x 22 picture of one colour; distinct colours make frames tell-apart in sameImage.
QPixmap filled(Qt::GlobalColor colour)
{
    QPixmap pixmap(22, 22);
    pixmap.fill(colour);
    return pixmap;
}

bool sameImage(const QPixmap& a, const QPixmap& b)
{
    // QPixmap has no equality, so the pixels are compared as images; two separately filled blue
    // pixmaps count as the same.
    return a.toImage() == b.toImage();
}

class TrayIconTest : public testing::Test {
protected:
    void SetUp() override { initSignalboxResources(); }

    std::unique_ptr<TrayIcon> makeIcon(TrayIcon::Timing timing = {})
    {
        return std::make_unique<TrayIcon>(still, frames, "Chronodex", &menu, timing);
    }

    // `still` and frames[3] are both blue, so the last frame looks like the still icon, as in the
    // panel test.
    QPixmap still = filled(Qt::blue);
    QList<QPixmap> frames{filled(Qt::red), filled(Qt::green), filled(Qt::yellow), filled(Qt::blue)};
    QMenu menu;
};

// --- mouse ------------------------------------------------------------------------------------

struct MouseCase {
    const char* what;
    QEvent::Type type;
    Qt::MouseButton button;
    int clickedButton;    // the button `clicked` reports, 0 for none
    // Whether `doubleClicked` fires once.
    bool doubleClicked;
    // Whether the context menu is visible afterwards.
    bool menuOpens;
};

// Runs EventDoesWhatItsButtonMeans once for each MouseCase row below.
class TrayIconMouse : public TrayIconTest, public testing::WithParamInterface<MouseCase> {};

TEST_P(TrayIconMouse, EventDoesWhatItsButtonMeans)
{
    const MouseCase& c = GetParam();
    menu.addAction("Manage Tracked Folders");
    auto icon = makeIcon();
    QSignalSpy clicked(icon.get(), &TrayIcon::clicked);
    QSignalSpy doubleClicked(icon.get(), &TrayIcon::doubleClicked);

    // The same point is given as local, scene and global position, so the point checks hold
    // whichever one the icon reports.
    const QPointF at(700, 580);
    QMouseEvent event(c.type, at, at, at, c.button, c.button, Qt::NoModifier);
    // sendEvent delivers synchronously, so the checks right after see the outcome without waiting.
    QCoreApplication::sendEvent(icon.get(), &event);

    // ASSERT keeps at(0) below from reading an empty spy.
    ASSERT_EQ(clicked.count(), c.clickedButton ? 1 : 0);
    if (c.clickedButton) {
        EXPECT_EQ(clicked.at(0).at(0).toPoint(), QPoint(700, 580));
        EXPECT_EQ(clicked.at(0).at(1).toInt(), c.clickedButton);
    }
    ASSERT_EQ(doubleClicked.count(), c.doubleClicked ? 1 : 0);
    if (c.doubleClicked) {
        EXPECT_EQ(doubleClicked.at(0).at(0).toPoint(), QPoint(700, 580));
    }
    EXPECT_EQ(menu.isVisible(), c.menuOpens);
    menu.hide();
}

// Only left and middle releases report a click, only a left double click fires doubleClicked and
// only a right release opens the menu; presses and moves do nothing; each case is named by its
// `what`.
INSTANTIATE_TEST_SUITE_P(Buttons, TrayIconMouse, testing::Values(
    MouseCase{"LeftRelease", QEvent::MouseButtonRelease, Qt::LeftButton, Qt::LeftButton, false, false},
    MouseCase{"MiddleRelease", QEvent::MouseButtonRelease, Qt::MiddleButton, Qt::MiddleButton, false, false},
    MouseCase{"RightRelease", QEvent::MouseButtonRelease, Qt::RightButton, 0, false, true},
    MouseCase{"LeftDoubleClick", QEvent::MouseButtonDblClick, Qt::LeftButton, 0, true, false},
    MouseCase{"RightDoubleClick", QEvent::MouseButtonDblClick, Qt::RightButton, 0, false, false},
    MouseCase{"LeftPress", QEvent::MouseButtonPress, Qt::LeftButton, 0, false, false},
    MouseCase{"RightPress", QEvent::MouseButtonPress, Qt::RightButton, 0, false, false},
    MouseCase{"Move", QEvent::MouseMove, Qt::NoButton, 0, false, false}),
    [](const testing::TestParamInfo<MouseCase>& param) { return std::string(param.param.what); });

TEST_F(TrayIconTest, RightReleaseOpensTheMenuAtThePointer)
{
    menu.addAction("Manage Tracked Folders");
    auto icon = makeIcon();
    const QPointF at(300, 200);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, at, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(icon.get(), &release);
    ASSERT_TRUE(menu.isVisible());
    // The menu opens at the event's global position.
    EXPECT_EQ(menu.pos(), QPoint(300, 200));
    menu.hide();
}

TEST_F(TrayIconTest, RightReleaseWithoutAMenuDoesNothing)
{
    TrayIcon icon(still, frames, "Chronodex", nullptr);
    const QPointF at(300, 200);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, at, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    // With a null menu the right release opens nothing; the test passes as long as sending the
    // event returns.
    QCoreApplication::sendEvent(&icon, &release);
    SUCCEED();
}

// --- icon and animation -----------------------------------------------------------------------

TEST_F(TrayIconTest, AnimationCyclesTheFramesAndEndsOnTheStillIconAtTheNextTick)
{
    // A frame every 20 ms.
    auto icon = makeIcon({20ms, 5000ms});
    // Before the animation starts the icon shows the still picture.
    EXPECT_TRUE(sameImage(icon->icon(), still));
    icon->startAnimation();
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_TRUE(waitServing([&] { return sameImage(icon->icon(), frames[frame]); })) << "frame " << frame;
    icon->stopAnimation();
    // Waited for, since the still picture may arrive only at a later tick.
    EXPECT_TRUE(waitServing([&] { return sameImage(icon->icon(), still); }));
    // The frames no longer come once the animation stopped.
    QTest::qWait(100);
    EXPECT_TRUE(sameImage(icon->icon(), still));
}

TEST_F(TrayIconTest, StartingARunningAnimationKeepsItsPlace)
{
    auto icon = makeIcon({1h, 5000ms}); // ticks only when the test asks
    icon->startAnimation();
    // The first tick shows frames[0], the second frames[1].
    icon->timerDoAnimation();
    icon->timerDoAnimation();
    EXPECT_TRUE(sameImage(icon->icon(), frames[1]));
    // A second start does not rewind: the next tick shows frames[2], not frames[0].
    icon->startAnimation();
    icon->timerDoAnimation();
    EXPECT_TRUE(sameImage(icon->icon(), frames[2]));
    icon->stopAnimation();
    // After stop, the next tick brings back the still picture.
    icon->timerDoAnimation();
    EXPECT_TRUE(sameImage(icon->icon(), still));
}

TEST_F(TrayIconTest, SettingTheIconLeavesTheFramesUntouched)
{
    auto icon = makeIcon({1h, 5000ms});
    icon->startAnimation();
    icon->timerDoAnimation();
    const QPixmap other = filled(Qt::black);
    // Shown at once, until the next tick replaces it.
    icon->setIcon(other);
    EXPECT_TRUE(sameImage(icon->icon(), other));
    icon->timerDoAnimation();
    // The animation goes on from where it was, with frames[1].
    EXPECT_TRUE(sameImage(icon->icon(), frames[1]));
    EXPECT_TRUE(sameImage(frames[0], filled(Qt::red)));
    icon->stopAnimation();
    icon->timerDoAnimation();
    // After stop, the tick shows `other`, so setIcon replaced the still picture while the frames
    // stayed as they were.
    EXPECT_TRUE(sameImage(icon->icon(), other));
}

TEST_F(TrayIconTest, EmptyIconBecomesA16PixelSquare)
{
    TrayIcon icon(QPixmap(), {}, "Chronodex", nullptr);
    // A null pixmap is replaced by a 16 x 16 picture.
    EXPECT_EQ(icon.icon().size(), QSize(16, 16));
}

TEST_F(TrayIconTest, HideWithoutIconDoesNothing)
{
    auto icon = makeIcon();
    // Hiding an icon that was never shown leaves it uninstalled without error.
    icon->hide();
    EXPECT_FALSE(icon->isInstalled());
}

// --- notices ----------------------------------------------------------------------------------

QString rowText(const QString& name)
{
    // One row with the change picture and the name, as the icon's notices carry them.
    return signalbox::buildInfoRow(":/images/info-change.png", name);
}

TEST_F(TrayIconTest, NoticesKeepThePopupOpenUntilTheDurationAfterTheLastAndTheNextStartsAfresh)
{
    constexpr auto duration = 1500ms;
    auto icon = makeIcon({500ms, duration});
    TrayInfoPopup& popup = icon->infoPopup();
    QElapsedTimer sinceLast;
    // Notices come at about 0, 600 and 1200 ms, each before the 1500 ms since the last runs out,
    // so the popup should close near 2700 ms.
    icon->showInfo(rowText("a.txt"));
    sinceLast.start();
    EXPECT_TRUE(popup.isVisible());
    for (const char* name : {"b.txt", "c.txt"}) {
        QTest::qWait(600);
        // A machine that stalled longer than the duration may close it meanwhile, as it should.
        if (sinceLast.elapsed() < duration.count() * 9 / 10) {
            ASSERT_TRUE(popup.isVisible()) << "closed before the duration after the last notice";
        }
        icon->showInfo(rowText(name));
        sinceLast.restart();
    }
    ASSERT_TRUE(waitServing([&] { return !popup.isVisible(); }));
    // Qt's coarse timers may fire up to 5 % early.
    EXPECT_GE(sinceLast.elapsed(), duration.count() * 9 / 10);
    // All three notices were collected in the one popup.
    EXPECT_EQ(popup.rows().size(), 3);

    icon->showInfo(rowText("d.txt"));
    EXPECT_TRUE(popup.isVisible());
    // After the popup closed, a new notice starts a list of one row.
    ASSERT_EQ(popup.rows().size(), 1);
    EXPECT_TRUE(popup.textView()->toPlainText().contains("d.txt"));
    EXPECT_FALSE(popup.textView()->toPlainText().contains("a.txt"));
}

TEST_F(TrayIconTest, EndlessNoticesKeepOnlyTheNewestRows)
{
    // A 1 h duration keeps the popup open for the whole test.
    auto icon = makeIcon({500ms, 1h});
    TrayInfoPopup& popup = icon->infoPopup();
    // 15 notices more than the popup can hold, so the first 15 (indices 0 to 14) must be dropped.
    const int total = TrayInfoPopup::MaxRows + 15;
    for (int index = 0; index < total; ++index)
        icon->showInfo(rowText(QString("file%1.txt").arg(index)));
    ASSERT_EQ(popup.rows().size(), TrayInfoPopup::MaxRows);
    EXPECT_TRUE(popup.rows().back().contains(QString("file%1.txt").arg(total - 1)));
    // The oldest row kept is index total - MaxRows, which is 15.
    EXPECT_TRUE(popup.rows().front().contains(QString("file%1.txt").arg(total - TrayInfoPopup::MaxRows)));
    const QString shown = popup.textView()->toPlainText();
    // file14 was the newest dropped row, so the text view lost it too.
    EXPECT_FALSE(shown.contains("file14.txt"));
    EXPECT_TRUE(shown.contains(QString("file%1.txt").arg(total - 1)));
}

TEST_F(TrayIconTest, NoticePopupIsPlacedInTheCornerEachTimeItIsShown)
{
    auto icon = makeIcon({500ms, 1h});
    TrayInfoPopup& popup = icon->infoPopup();
    // The expected place, computed from the primary screen's available area.
    const QRect corner = TrayPopupGeometry::infoPopup(QGuiApplication::primaryScreen()->availableGeometry());
    icon->showInfo(rowText("a.txt"));
    EXPECT_EQ(popup.geometry(), corner);
    EXPECT_EQ(popup.geometry().size(), QSize(200, 70));

    // Moved away and closed, so the next showInfo must place it again rather than reuse where it
    // was.
    popup.move(10, 10);
    icon->timerCloseInfoPopup();
    icon->showInfo(rowText("b.txt"));
    EXPECT_EQ(popup.geometry(), corner);
}

TEST_F(TrayIconTest, FileNamesShowAsWrittenAndLoadNothing)
{
    // Names with markup, an ampersand, an image tag, non-ASCII letters and table closers.
    const std::vector<QString> names = {"a<b>.txt", "Tom & Jerry.txt", "<img src=\"/etc/hostname\">x.txt",
                                        "K\u00f6ln \u00e4\u00f6\u00fc.txt", "</td></tr></table>y.txt"};
    auto icon = makeIcon({500ms, 1h});
    for (const QString& name : names)
        icon->showInfo(rowText(name));
    const QTextDocument& shown = *icon->infoPopup().textView()->document();
    for (const QString& name : names)
        EXPECT_TRUE(shown.toPlainText().contains(name)) << name.toStdString();
    // Each row brings exactly one image, so any image beyond the row count would have come from a
    // name.
    EXPECT_EQ(shown.toHtml().count("<img"), int(names.size())) << "only the row images are images";
    EXPECT_FALSE(shown.toHtml().contains("<img src=\"/etc/hostname\""));
}

} // namespace
