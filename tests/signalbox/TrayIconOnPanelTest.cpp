// The icon as a panel that speaks the StatusNotifierItem protocol sees it: registered with the
// panel's watcher, its tool tip, menu and pictures read over the bus, clicks sent over the bus.
#include "FakeStatusNotifierWatcher.h"
#include "StatusNotifierPanel.h"
#include "TraySession.h"
#include "WaitServingQt.h"

#include "signalbox/Resources.h"
#include "signalbox/TrayIcon.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using chxtest::FakeStatusNotifierWatcher;
using chxtest::StatusNotifierItemAddress;
using chxtest::StatusNotifierPanel;
using chxtest::whileQtServes;
using chxtest::waitServing;

namespace {

// Flattens the pixmap row by row from the top-left, four bytes per pixel in the order alpha, red,
// green, blue, so it can be compared byte for byte with the pixel data the panel read over the
// bus; a 22 x 22 pixmap gives 22 * 22 * 4 = 1936 bytes.
std::vector<std::uint8_t> argbBigEndian(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Each pixel adds exactly four bytes, so the vector's size is always width * height *
            // 4.
            bytes.insert(bytes.end(), {static_cast<std::uint8_t>(qAlpha(pixel)), static_cast<std::uint8_t>(qRed(pixel)),
                                       static_cast<std::uint8_t>(qGreen(pixel)), static_cast<std::uint8_t>(qBlue(pixel))});
        }
    }
    return bytes;
}

// True when any one of the pictures the panel read has the expected width, height and bytes; an
// empty list gives false.
bool panelShows(const std::vector<chxtest::PanelPixmap>& shown, const QPixmap& expected)
{
    const auto bytes = argbBigEndian(expected);
    return std::any_of(shown.begin(), shown.end(), [&](const chxtest::PanelPixmap& pixmap) {
        return pixmap.width == expected.width() && pixmap.height == expected.height() && pixmap.argb == bytes;
    });
}

// Before each test, builds the still picture, four frames whose last is the still picture again,
// and a six-entry menu, and starts a fake watcher on the test bus; each test then creates its own
// icon through makeIcon.
class TrayIconOnPanel : public testing::Test {
protected:
    void SetUp() override
    {
        // The ":/images" paths below load only after the resources are registered; without it the
        // pixmaps are null, which the check on `still` catches.
        initSignalboxResources();
        still = QPixmap(":/images/tray.png");
        for (const char* name : {":/images/tray2.png", ":/images/tray3.png", ":/images/tray4.png", ":/images/tray.png"})
            frames.append(QPixmap(name));
        ASSERT_FALSE(still.isNull());

        // These entries and states are what the panel test checks: six entries, the separator
        // fourth, "Pause all tracking" enabled and "Resume all tracking" disabled.
        menu.addAction("Open History Browser");
        QAction* manage = menu.addAction("Manage Tracked Folders");
        QFont bold = manage->font();
        bold.setBold(true);
        manage->setFont(bold);
        menu.addAction("Open Configuration");
        menu.addSeparator();
        menu.addAction("Pause all tracking");
        menu.addAction("Resume all tracking")->setEnabled(false);

        // Created before any icon exists; IconRegistersAgainWhenThePanelComesBack replaces it
        // after the icon has registered.
        watcher = std::make_unique<FakeStatusNotifierWatcher>(chxtest::trayTestBusAddress());
    }

    void makeIcon(const QString& toolTip = "Chronodex", TrayIcon::Timing timing = {})
    {
        icon = std::make_unique<TrayIcon>(still, frames, toolTip, &menu, timing);
    }

    // The item the icon published, once the watcher has `count` registrations.
    StatusNotifierItemAddress awaitRegistration(std::size_t count = 1)
    {
        // EXPECT rather than ASSERT, so a missing registration is reported and the test goes on
        // with an empty address.
        EXPECT_TRUE(waitServing([&] { return watcher->registeredItems().size() >= count; }))
            << "the icon never registered with the panel";
        const auto items = watcher->registeredItems();
        // back() on an empty list is undefined, hence the empty address when nothing registered;
        // the newest registration is the one returned.
        return items.empty() ? StatusNotifierItemAddress{} : items.back();
    }

    StatusNotifierPanel panelFor(const StatusNotifierItemAddress& item)
    {
        // A separate client on the same test bus that reads and drives the given item as a panel
        // would.
        return StatusNotifierPanel(chxtest::trayTestBusAddress(), item);
    }

    QPixmap still;
    QList<QPixmap> frames;
    // Members are destroyed in reverse order, so `icon`, which holds a pointer to `menu`, goes
    // before `menu` and `watcher`.
    QMenu menu;
    std::unique_ptr<FakeStatusNotifierWatcher> watcher;
    std::unique_ptr<TrayIcon> icon;
};

TEST_F(TrayIconOnPanel, ShownIconRegistersOnceWithToolTipPictureAndMenu)
{
    // 80 characters, longer than the 63 that reach the panel in the check below.
    const QString longToolTip = QString(80, QLatin1Char('x'));
    makeIcon(longToolTip);
    icon->show();
    // Showing an icon that is already shown must not register it again; the check at the end
    // counts registrations.
    icon->show();
    const auto item = awaitRegistration();
    auto panel = panelFor(item);

    EXPECT_EQ(whileQtServes([&] { return panel.toolTipTitle(); }), std::string(63, 'x'));
    EXPECT_TRUE(panelShows(whileQtServes([&] { return panel.iconPixmaps(); }), still));

    const auto entries = whileQtServes([&] { return panel.menu(); });
    std::vector<std::string> labels;
    // Separators carry no label, so they are written as "-" to compare the whole menu as one list.
    for (const auto& entry : entries)
        labels.push_back(entry.type == "separator" ? "-" : entry.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Open History Browser", "Manage Tracked Folders", "Open Configuration",
                                                "-", "Pause all tracking", "Resume all tracking"}));
    // ASSERT guards the indexing of entries 4 and 5 below.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_TRUE(entries[4].enabled);
    EXPECT_FALSE(entries[5].enabled);

    EXPECT_EQ(watcher->registeredItems().size(), 1u) << "a second show() must not add a second icon";
}

TEST_F(TrayIconOnPanel, ToolTipIsCutWithoutSplittingACharacter)
{
    // 62 letters and a character that needs two UTF-16 units: the 63rd unit is its first half.
    makeIcon(QString(62, QLatin1Char('a')) + QString::fromUtf8("\U0001F600") + "tail");
    icon->show();
    auto panel = panelFor(awaitRegistration());
    // Only the 62 letters arrive: the unpaired half, the rest of the character and "tail" are all
    // dropped.
    EXPECT_EQ(whileQtServes([&] { return panel.toolTipTitle(); }), std::string(62, 'a'));
}

TEST_F(TrayIconOnPanel, HiddenIconLeavesThePanelAndShowsAgain)
{
    makeIcon();
    icon->show();
    const auto item = awaitRegistration();
    // Asks the bus daemon NameHasOwner over a new connection on each call, so every poll sees the
    // name's current state.
    auto owned = [](const std::string& name) {
        auto connection = sdbus::createSessionBusConnectionWithAddress(chxtest::trayTestBusAddress());
        auto daemon = sdbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
        bool hasOwner = false;
        daemon->callMethod("NameHasOwner").onInterface("org.freedesktop.DBus").withArguments(name).storeResultsTo(hasOwner);
        return hasOwner;
    };
    ASSERT_TRUE(owned(item.service));

    icon->hide();
    // isInstalled turns false at once, while the bus name is released later, hence the wait below.
    EXPECT_FALSE(icon->isInstalled());
    EXPECT_TRUE(waitServing([&] { return !owned(item.service); })) << "the item stayed on the bus";

    icon->show();
    // Waits for two entries, since the first registration is still in the fake watcher's list;
    // back() is the new item.
    const auto again = awaitRegistration(2);
    EXPECT_TRUE(owned(again.service));
    auto panel = panelFor(again);
    // The tool tip given at construction survives the hide and the second show.
    EXPECT_EQ(whileQtServes([&] { return panel.toolTipTitle(); }), "Chronodex");
}

TEST_F(TrayIconOnPanel, ChangedToolTipReachesThePanel)
{
    makeIcon();
    icon->show();
    auto panel = panelFor(awaitRegistration());
    icon->setToolTip("Chronodex: 3 folders tracked");
    // The change reaches the panel later, so each poll reads the title again.
    EXPECT_TRUE(waitServing([&] { return whileQtServes([&] { return panel.toolTipTitle(); }) == "Chronodex: 3 folders tracked"; }));
}

TEST_F(TrayIconOnPanel, ActivationsFromThePanelReachTheirHandlers)
{
    makeIcon();
    QSignalSpy clicked(icon.get(), &TrayIcon::clicked);
    QSignalSpy doubleClicked(icon.get(), &TrayIcon::doubleClicked);
    icon->show();
    auto panel = panelFor(awaitRegistration());

    // The panel's primary click: a click, and (the panel has no double click) the double-click command.
    whileQtServes([&] { panel.activate(10, 10); });
    // Both signals come from the single activate call.
    ASSERT_TRUE(waitServing([&] { return clicked.count() == 1 && doubleClicked.count() == 1; }));
    // The second argument of `clicked` is the button.
    EXPECT_EQ(clicked.at(0).at(1).toInt(), int(Qt::LeftButton));

    whileQtServes([&] { panel.secondaryActivate(10, 10); });
    ASSERT_TRUE(waitServing([&] { return clicked.count() == 2; }));
    // The panel's secondary click is reported as a middle click and leaves the double-click count
    // at 1.
    EXPECT_EQ(clicked.at(1).at(1).toInt(), int(Qt::MiddleButton));
    EXPECT_EQ(doubleClicked.count(), 1);

    whileQtServes([&] { panel.contextMenu(10, 10); });
    EXPECT_TRUE(waitServing([&] { return menu.isVisible(); })) << "the context request opens the menu";
    // Closes the menu the context request opened.
    menu.hide();
}

TEST_F(TrayIconOnPanel, AnimationCyclesThePanelsPictureAndEndsOnTheStillIcon)
{
    // Timing's first value is the time between frames, here 50 ms; the second is the notice
    // duration, not used here.
    makeIcon("Chronodex", TrayIcon::Timing{50ms, 5000ms});
    icon->show();
    auto panel = panelFor(awaitRegistration());
    auto shows = [&](const QPixmap& pixmap) { return panelShows(whileQtServes([&] { return panel.iconPixmaps(); }), pixmap); };

    icon->startAnimation();
    // Only the first three frames are checked, as the fourth is the still picture and cannot be
    // told apart from it.
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_TRUE(waitServing([&] { return shows(frames[frame]); })) << "frame " << frame;
    icon->stopAnimation();
    EXPECT_TRUE(waitServing([&] { return shows(still); }));
    // The still icon is also the last frame: it must stay once the animation ended.
    QTest::qWait(300);
    EXPECT_TRUE(shows(still));
    EXPECT_FALSE(icon->isAnimating());
}

TEST_F(TrayIconOnPanel, IconRegistersAgainWhenThePanelComesBack)
{
    makeIcon();
    icon->show();
    awaitRegistration();

    // Destroying the watcher and starting a new one on the same bus mimics a panel that restarts.
    watcher.reset();
    watcher = std::make_unique<FakeStatusNotifierWatcher>(chxtest::trayTestBusAddress());
    // The new watcher's list starts empty, so one registration is the icon registering again.
    const auto item = awaitRegistration();
    auto panel = panelFor(item);
    EXPECT_EQ(whileQtServes([&] { return panel.toolTipTitle(); }), "Chronodex");
}

} // namespace
