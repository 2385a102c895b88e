// The icon in a real embedding (XEmbed) tray: the small panel program `trayer` on the virtual
// display, no StatusNotifierItem watcher on the bus.
#include "BackgroundProgram.h"
#include "WaitServingQt.h"

#include "signalbox/Resources.h"
#include "signalbox/TrayIcon.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using chxtest::waitServing;

namespace {

std::unique_ptr<chxtest::BackgroundProgram> startTray()
{
    // Runs the tray program docked at the bottom right, 120 × 24 pixels, in the background;
    // resetting the returned pointer is how the test restarts the tray.
    return std::make_unique<chxtest::BackgroundProgram>(std::vector<std::string>{
        "trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "120",
        "--heighttype", "pixel", "--height", "24", "--SetDockType", "true"});
}

// The window through which the embedding tray shows the icon.
QWidget* embeddedIconWindow()
{
    // Matches Qt's top-level widget that carries the embedded icon by its class name, and only
    // when visible.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QSystemTrayIconSys") && widget->isVisible())
            return widget;
    }
    return nullptr;
}

TEST(TrayIconInEmbeddingTray, IconIsEmbeddedAnswersRealClicksAndReturnsWhenTheTrayRestarts)
{
    initSignalboxResources();
    auto tray = startTray();
    // The tray counts as available only once the tray program has started and claimed the system
    // tray.
    ASSERT_TRUE(waitServing([] { return QSystemTrayIcon::isSystemTrayAvailable(); })) << "trayer did not start";

    QMenu menu;
    menu.addAction("Manage Tracked Folders");
    TrayIcon icon(QPixmap(":/images/tray.png"), {}, "Chronodex", &menu);
    QSignalSpy clicked(&icon, &TrayIcon::clicked);
    QSignalSpy doubleClicked(&icon, &TrayIcon::doubleClicked);
    icon.show();
    ASSERT_TRUE(waitServing([] { return embeddedIconWindow() != nullptr; }));
    // QPointer becomes null when the window is destroyed; the restart check relies on that to see
    // the old window gone.
    QPointer<QWidget> window = embeddedIconWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    // Clicks go to the embedded window itself, so they take the real input path through the tray
    // instead of calling the icon.
    QTest::mouseClick(window, Qt::LeftButton);
    ASSERT_TRUE(waitServing([&] { return clicked.count() == 1; }));
    EXPECT_EQ(clicked.at(0).at(1).toInt(), int(Qt::LeftButton));
    // A single click must not also count as a double click.
    EXPECT_EQ(doubleClicked.count(), 0) << "an embedding tray reports its own double clicks";

    QTest::mouseClick(window, Qt::MiddleButton);
    ASSERT_TRUE(waitServing([&] { return clicked.count() == 2; }));
    EXPECT_EQ(clicked.at(1).at(1).toInt(), int(Qt::MiddleButton));

    QTest::mouseDClick(window, Qt::LeftButton);
    EXPECT_TRUE(waitServing([&] { return doubleClicked.count() == 1; }));

    // The right button must open the menu handed to the icon.
    QTest::mouseClick(window, Qt::RightButton);
    EXPECT_TRUE(waitServing([&] { return menu.isVisible(); }));
    menu.hide();

    // Ending and restarting the tray must destroy the old window and embed a new one without the
    // test calling show again.
    tray.reset();
    tray = startTray();
    EXPECT_TRUE(waitServing([&] { return window.isNull() && embeddedIconWindow() != nullptr; }))
        << "the icon was not added to the restarted tray";
}

} // namespace
