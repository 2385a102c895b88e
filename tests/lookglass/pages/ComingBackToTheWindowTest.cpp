// The user comes back to the window from another program after something changed meanwhile on the
// real stand-in core server: the page shows the change as F5 would, the history browser only when
// it stood at the newest point.
#include "PageFixtures.h"

#include "lookglass/browser/HistoryBrowserWidget.h"
#include "lookglass/pages/AdminFolderView.h"
#include "lookglass/widgets/QVersionSlider.h"

#include "zbcommon/FSEventHandlerDelegate.h"
#include "zbcommon/RepositoryBrowserDelegate.h"

#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <chrono>

namespace {

namespace fs = std::filesystem;

class ComingBackToTheWindowTest : public chxtest::OnTheCoreServer {
protected:
    ComingBackToTheWindowTest() { anotherProgram.resize(200, 100); }

    void leaveForAnotherProgram()
    {
        anotherProgram.show();
        ASSERT_TRUE(chxtest::turnTo(anotherProgram));
        ASSERT_FALSE(window().isActiveWindow());
    }
    // Back in the window, once what its activation started has ended.
    void comeBack()
    {
        ASSERT_TRUE(chxtest::turnTo(window()));
        auto* refresh = window().findChild<QTimer*>(QStringLiteral("activationRefresh"));
        ASSERT_TRUE(chxtest::waitForGui([&] {
            return !refresh->isActive() && window().statusBar()->currentMessage() == QStringLiteral("Ready");
        }));
    }

    QString folderState()
    {
        auto* list = window().foldersPage().findChild<QTreeWidget*>(QStringLiteral("folderList"));
        return list->topLevelItemCount() == 1 ? list->topLevelItem(0)->text(3) : QStringLiteral("(rows: %1)").arg(list->topLevelItemCount());
    }

    QVersionSlider* slider()
    {
        return chxtest::formChild<QVersionSlider>(&window().historyBrowserPage(), "versionSlider");
    }

    QWidget anotherProgram;
};

// The tray's "Resume all" while the tracked folders page is open behind another program.
TEST_F(ComingBackToTheWindowTest, TheTrackedFoldersPageShowsAJobResumedMeanwhile)
{
    jobs.pauseTrackingJob(track("docs"));
    window().showFoldersManagement();
    ASSERT_TRUE(chxtest::turnTo(window()));
    ASSERT_EQ(folderState(), QStringLiteral("paused"));

    leaveForAnotherProgram();
    jobs.resumeAllTrackingJobs();
    comeBack();
    EXPECT_EQ(folderState(), QStringLiteral("active"));
}

TEST_F(ComingBackToTheWindowTest, TheHistoryMovesOnFromTheNewestPointAndKeepsAPastOneTheUserChose)
{
    track("docs");
    const fs::path folder = folderOf("docs");
    changeRecorded(folder, "two\n");
    window().setPath(FileLocation(chxtest::wide(folder)));
    window().showHistoryBrowser();
    ASSERT_TRUE(chxtest::turnTo(window()));
    const int versions = slider()->middle()->maximum() + 1;
    ASSERT_EQ(static_cast<std::size_t>(versions), folderRevisionCount(folder));
    ASSERT_EQ(slider()->value(), slider()->middle()->maximum());

    leaveForAnotherProgram();
    changeRecorded(folder, "three\n");
    comeBack();
    EXPECT_EQ(slider()->middle()->maximum() + 1, versions + 1);
    EXPECT_EQ(slider()->value(), slider()->middle()->maximum());

    // A past point stays what it is: the user came back to go on with it.
    chxtest::click(chxtest::formChild<QToolButton>(&window().historyBrowserPage(), "previousButton"));
    const int chosen = slider()->value();
    ASSERT_LT(chosen, slider()->middle()->maximum());
    leaveForAnotherProgram();
    changeRecorded(folder, "four\n");
    comeBack();
    EXPECT_EQ(slider()->value(), chosen);
    EXPECT_EQ(slider()->middle()->maximum() + 1, versions + 1);

    // The tray's "Open History Browser" (no path) asks for the page: it shows the newest point.
    window().showHistoryBrowser();
    EXPECT_EQ(slider()->middle()->maximum() + 1, versions + 2);
    EXPECT_EQ(slider()->value(), slider()->middle()->maximum());
}

} // namespace
