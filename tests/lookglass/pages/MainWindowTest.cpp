// The main window: which page shows when, F5, the busy indicator and a start for the tag
// dialog alone, against the fake core server on the private bus.
#include "FakeServer.h"
#include "PrivateBus.h"
#include "TestEnvironment.h"
#include "WidgetDriving.h"

#include "lookglass/browser/HistoryBrowserWidget.h"
#include "lookglass/calls/ProcessingIndicator.h"
#include "lookglass/mainwindow/ZBMainWindow.h"
#include "lookglass/pages/AdminFolderView.h"
#include "lookglass/pages/ConfigWidget.h"
#include "lookglass/pages/InfoView.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace std::chrono_literals;

class MainWindowTest : public ::testing::Test {
protected:
    // The calls counted are the page's own: the window does not ask in the background whether
    // what it shows changed elsewhere.
    MainWindowTest() { window().setFollowInterval(24 * 60 * 60 * 1000); }
    ~MainWindowTest() override { ZBMainWindow::destroyInstance(); }

    ZBMainWindow& window() { return ZBMainWindow::instance(); }
    QWidget* currentPage() { return window().findChild<QStackedWidget*>(QStringLiteral("stackedCentralWidget"))->currentWidget(); }
    QStringList checkedActions()
    {
        QStringList checked;
        for (const char* name : {"actionBrowseHistory", "actionTrackedFolders", "actionConfigure", "actionInfo"})
            if (window().findChild<QAction*>(QString::fromLatin1(name))->isChecked())
                checked.append(QString::fromLatin1(name));
        return checked;
    }
    void trigger(const char* action) { window().findChild<QAction*>(QString::fromLatin1(action))->trigger(); }
    std::size_t calls(const char* method) { return core.callsOf(method).size(); }
    // The start timer has run out (whatever it then did).
    bool startDelayOver()
    {
        for (QTimer* timer : window().findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
            if (timer->isSingleShot() && timer->isActive())
                return false;
        return true;
    }

    chxtest::TestEnvironment environment;
    chxtest::PrivateBus bus;
    chxtest::FakeServer core{chxtest::coreServerAddress()};
};

TEST_F(MainWindowTest, HiddenAtFirstThenTheTrackedFoldersAfterTheStartDelay)
{
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(processingIndicator(), &window());
    EXPECT_EQ(window().statusBar()->currentMessage(), QStringLiteral("Ready"));
    ASSERT_TRUE(chxtest::waitForGui([&] { return window().isVisible(); }));
    EXPECT_EQ(currentPage(), &window().foldersPage());
    EXPECT_EQ(checkedActions(), QStringList{QStringLiteral("actionTrackedFolders")});
    EXPECT_EQ(calls("getAllTrackingJobs"), 1u);
    EXPECT_EQ(window().statusBar()->currentMessage(), QStringLiteral("Ready"));
}

TEST_F(MainWindowTest, APageAskedForDuringStartUpStaysWhileItsRefreshOutlastsTheStartDelay)
{
    // The refresh waits for the core server past the start delay; the start page must not
    // take over meanwhile.
    core.delay("getRepositoryPath", 700ms);
    QTimer::singleShot(100, &window(), &ZBMainWindow::showConfiguration);
    ASSERT_TRUE(chxtest::waitForGui([&] { return window().isVisible(); }));
    ASSERT_TRUE(chxtest::waitForGui([&] { return startDelayOver(); }));
    EXPECT_EQ(currentPage(), &window().configurationPage());
    EXPECT_EQ(checkedActions(), QStringList{QStringLiteral("actionConfigure")});
    EXPECT_EQ(calls("getAllTrackingJobs"), 0u);
}

TEST_F(MainWindowTest, APageAskedForWhileAnotherRefreshesIsTheOneShown)
{
    core.delay("getRepositoryPath", 700ms);
    QTimer::singleShot(0, &window(), &ZBMainWindow::showConfiguration);
    QTimer::singleShot(200, &window(), &ZBMainWindow::showInfo);
    ASSERT_TRUE(chxtest::waitForGui([&] { return calls("getShowSystemTrayIcon") == 1 && window().isVisible(); }));
    ASSERT_TRUE(chxtest::waitForGui([&] { return startDelayOver(); }));
    QTest::qWait(50);
    EXPECT_EQ(currentPage(), &window().infoPage());
    EXPECT_EQ(checkedActions(), QStringList{QStringLiteral("actionInfo")});
}

TEST_F(MainWindowTest, ARefreshAskedForDuringAnotherShowsTheNewerAnswer)
{
    const auto wireJob = [](int id, const char* path) {
        return chxtest::FakeValue::list({id, path, 0, 0, 0, chxtest::FakeValue::list({0, 1, 1, 0, ""})});
    };
    core.answer("getAllTrackingJobs", {chxtest::FakeValue::list({wireJob(1, "/old")})});
    core.delay("getAllTrackingJobs", 600ms);
    QTimer::singleShot(150, &window(), [&] {
        core.answer("getAllTrackingJobs", {chxtest::FakeValue::list({wireJob(2, "/new")})});
        window().showFoldersManagement();
    });
    window().showFoldersManagement();
    auto* list = window().foldersPage().findChild<QTreeWidget*>(QStringLiteral("folderList"));
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("/new"));
    EXPECT_EQ(calls("getAllTrackingJobs"), 2u);
}

TEST_F(MainWindowTest, F5RefreshesTheCurrentPageOnlyAndOtherKeysNothing)
{
    window().showFoldersManagement();
    ASSERT_EQ(calls("getAllTrackingJobs"), 1u);
    QTest::keyClick(&window(), Qt::Key_F5);
    EXPECT_EQ(calls("getAllTrackingJobs"), 2u);
    EXPECT_EQ(calls("getRepositoryPath"), 0u);

    window().showConfiguration();
    ASSERT_EQ(calls("getRepositoryPath"), 1u);
    QTest::keyClick(&window(), Qt::Key_F5);
    QTest::keyClick(&window(), Qt::Key_F6);
    QTest::keyClick(&window(), Qt::Key_A);
    EXPECT_EQ(calls("getRepositoryPath"), 2u);
    EXPECT_EQ(calls("getAllTrackingJobs"), 2u);

    window().showInfo();
    core.clearJournal();
    QTest::keyClick(&window(), Qt::Key_F5);
    EXPECT_TRUE(core.journal().empty());
}

TEST_F(MainWindowTest, TheCheckedActionTriggeredAgainRefreshesItsPageAndStaysChecked)
{
    trigger("actionTrackedFolders");
    trigger("actionTrackedFolders");
    EXPECT_EQ(calls("getAllTrackingJobs"), 2u);
    EXPECT_EQ(checkedActions(), QStringList{QStringLiteral("actionTrackedFolders")});
    trigger("actionInfo");
    EXPECT_EQ(checkedActions(), QStringList{QStringLiteral("actionInfo")});
    trigger("actionBrowseHistory");
    EXPECT_EQ(checkedActions(), QStringList{QStringLiteral("actionBrowseHistory")});
    EXPECT_EQ(currentPage(), &window().historyBrowserPage());
}

TEST_F(MainWindowTest, StartedForTheTagDialogAloneItEndsAfterTheDialogWithoutShowingTheWindow)
{
    int quits = 0;
    window().setQuitAction([&] { ++quits; });
    window().setPath(FileLocation(L"/untracked/a.txt"));
    QTimer::singleShot(0, &window(), &ZBMainWindow::showTagDialog);
    ASSERT_TRUE(chxtest::waitForGui([&] { return quits == 1; }));
    ASSERT_TRUE(chxtest::waitForGui([&] { return startDelayOver(); }));
    QTest::qWait(50);
    EXPECT_FALSE(window().isVisible());
    ASSERT_EQ(core.callsOf("getTrackedObject").size(), 1u);
    EXPECT_EQ(core.callsOf("getTrackedObject")[0].args[0], chxtest::FakeValue("/untracked/a.txt"));
}

TEST_F(MainWindowTest, TheTagDialogAfterAPageLeavesTheWindowRunning)
{
    int quits = 0;
    window().setQuitAction([&] { ++quits; });
    window().showInfo();
    window().showTagDialog();
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(window().isVisible());
}

// Only coming back from another program reloads the page: not the window's first activation after
// the page slot has just read it, nor the return from a box of its own.
TEST_F(MainWindowTest, OnlyComingBackFromAnotherProgramReloadsThePage)
{
    auto* activationRefresh = window().findChild<QTimer*>(QStringLiteral("activationRefresh"));
    const auto settled = [&] {
        return !activationRefresh->isActive() && window().statusBar()->currentMessage() == QStringLiteral("Ready");
    };
    window().showFoldersManagement();
    ASSERT_TRUE(chxtest::turnTo(window()));
    ASSERT_TRUE(chxtest::waitForGui(settled));
    EXPECT_EQ(calls("getAllTrackingJobs"), 1u);

    {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Chronodex"), QStringLiteral("own box"),
                        QMessageBox::Ok, &window());
        box.show();
        ASSERT_TRUE(chxtest::turnTo(box));
    }
    ASSERT_TRUE(chxtest::turnTo(window()));
    ASSERT_TRUE(chxtest::waitForGui(settled));
    EXPECT_EQ(calls("getAllTrackingJobs"), 1u);

    QWidget anotherProgram;
    anotherProgram.show();
    ASSERT_TRUE(chxtest::turnTo(anotherProgram));
    ASSERT_TRUE(chxtest::turnTo(window()));
    ASSERT_TRUE(chxtest::waitForGui([&] { return calls("getAllTrackingJobs") == 2u && settled(); }));

    // A page the user turned to and left without change is read again on each return.
    ASSERT_TRUE(chxtest::turnTo(anotherProgram));
    ASSERT_TRUE(chxtest::turnTo(window()));
    ASSERT_TRUE(chxtest::waitForGui([&] { return calls("getAllTrackingJobs") == 3u && settled(); }));
}

// Opened as a user meets it: a share of the screen, never below what the pages ask for, and the
// history lists' headers whole ("Version", not "Versior").
TEST_F(MainWindowTest, TheWindowOpensAtAShareOfTheScreenWithItsColumnHeadersWhole)
{
    window().showInfo();
    ASSERT_TRUE(chxtest::waitForGui([&] { return window().isVisible(); }));
    const QSize area = window().screen()->availableGeometry().size();
    EXPECT_GE(window().width(), std::min(area.width() * 3 / 4, area.width()));
    EXPECT_GE(window().height(), std::min(area.height() * 3 / 4, area.height()));
    EXPECT_GE(window().width(), window().minimumSizeHint().width());
    EXPECT_LE(window().width(), area.width());
    for (const char* name : {"fileHistoryList", "dirHistoryList"}) {
        auto* list = chxtest::formChild<QTreeView>(&window().historyBrowserPage(), name);
        for (int column = 1; column < list->header()->count() - 1; ++column)
            EXPECT_GE(list->columnWidth(column), list->header()->sectionSizeHint(column)) << name << " " << column;
    }
}

// "Ready" stands alone in the status bar: no frame of the busy animation is left beside it. The
// animation shows while a call runs.
TEST_F(MainWindowTest, TheBusyAnimationShowsOnlyWhileACallRuns)
{
    window().showInfo();
    ASSERT_TRUE(chxtest::waitForGui([&] { return window().isVisible(); }));
    auto* animation = window().statusBar()->findChild<QLabel*>(QStringLiteral("busyAnimation"));
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(window().statusBar()->currentMessage(), QStringLiteral("Ready"));
    EXPECT_FALSE(animation->isVisible());

    startProcessingIndicator();
    EXPECT_TRUE(animation->isVisible());
    EXPECT_EQ(window().statusBar()->currentMessage(), QStringLiteral("Processing..."));
    stopProcessingIndicator();
    EXPECT_FALSE(animation->isVisible());
    EXPECT_EQ(window().statusBar()->currentMessage(), QStringLiteral("Ready"));
}

// The window opens where the user closed it last, at the size they gave it (kept in a file of
// Lookglass's own); a place no screen shows any more, or a value that cannot be read, is not
// used. Keeping it never creates or changes the settings file, whose presence decides what every
// program logs.
TEST_F(MainWindowTest, TheWindowOpensWhereTheUserLastClosedIt)
{
    const std::filesystem::path settingsFile = environment.configHome() / "Quarnel/Chronodex.conf";
    const std::filesystem::path ownFile = environment.configHome() / "Quarnel/Lookglass.conf";
    const bool quitOnClose = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    window().showInfo();
    ASSERT_TRUE(chxtest::waitForGui([&] { return window().isVisible(); }));
    const QRect area = window().screen()->availableGeometry();
    const QSize chosenSize = (window().minimumSizeHint() + QSize(30, 20)).boundedTo(area.size());
    const QPoint chosenPlace = area.topLeft() + QPoint((area.width() - chosenSize.width()) / 3, (area.height() - chosenSize.height()) / 3);
    const auto chooseAndClose = [&] {
        window().resize(chosenSize);
        window().move(chosenPlace);
        ASSERT_TRUE(chxtest::waitForGui([&] { return window().pos() == chosenPlace && window().size() == chosenSize; }));
        window().close();
    };
    chooseAndClose();
    EXPECT_FALSE(std::filesystem::exists(settingsFile)) << "closing the window created the settings file";
    EXPECT_NE(chxtest::TestEnvironment::readFile(ownFile).find("windowgeometry="), std::string::npos);

    ZBMainWindow::destroyInstance();
    window().showInfo();
    ASSERT_TRUE(chxtest::waitForGui([&] { return window().isVisible(); }));
    EXPECT_EQ(window().pos(), chosenPlace);
    EXPECT_EQ(window().size(), chosenSize);

    // The user's settings stay as they are, byte for byte.
    const std::string userSettings = "loglevel=0\nconfigfile=/somewhere/zb.xml\n";
    chxtest::TestEnvironment::writeFile(settingsFile, userSettings);
    chooseAndClose();
    EXPECT_EQ(chxtest::TestEnvironment::readFile(settingsFile), userSettings);

    const QSize opensAt = [&] {
        ZBMainWindow::destroyInstance();
        chxtest::TestEnvironment::writeFile(ownFile, "");
        window().showInfo();
        return window().size();
    }();

    for (const char* kept : {"windowgeometry=9000,9000,700,500\n", "windowgeometry=40,30,wide,500\n"}) {
        SCOPED_TRACE(kept);
        ZBMainWindow::destroyInstance();
        chxtest::TestEnvironment::writeFile(ownFile, kept);
        window().showInfo();
        ASSERT_TRUE(chxtest::waitForGui([&] { return window().isVisible(); }));
        EXPECT_TRUE(area.intersects(window().geometry()));
        EXPECT_EQ(window().size(), opensAt);
    }

    // A place an earlier version kept in the settings file is used while Lookglass's own file
    // holds none.
    ZBMainWindow::destroyInstance();
    std::filesystem::remove(ownFile);
    chxtest::TestEnvironment::writeFile(settingsFile,
                                        QStringLiteral("windowgeometry=%1,%2,%3,%4\n")
                                            .arg(chosenPlace.x())
                                            .arg(chosenPlace.y())
                                            .arg(chosenSize.width())
                                            .arg(chosenSize.height())
                                            .toStdString());
    window().showInfo();
    ASSERT_TRUE(chxtest::waitForGui([&] { return window().isVisible(); }));
    EXPECT_EQ(window().pos(), chosenPlace);
    window().hide();
    QApplication::setQuitOnLastWindowClosed(quitOnClose);
}

} // namespace
