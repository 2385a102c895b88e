// A page in sight follows what changes elsewhere, without the user doing anything: the tracked
// folders page a job's state (stopped and back, paused by the tray, a folder tracked by another
// program), the history browser at its newest point the new revisions. A past point the user
// chose stays; a hidden or minimised window asks the core server nothing.
#include "ModalSteps.h"
#include "PageFixtures.h"

#include "lookglass/browser/HistoryBrowserWidget.h"
#include "lookglass/pages/AdminFolderView.h"
#include "lookglass/widgets/QVersionSlider.h"

#include "zbcommon/FSEventHandlerDelegate.h"
#include "zbcommon/RepositoryBrowserDelegate.h"

#include <QItemSelectionModel>
#include <QMessageBox>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <chrono>

namespace {

namespace fs = std::filesystem;
using chxtest::FakeValue;

// Quick, so that the tests are short; the window's own interval is a few seconds.
constexpr int FOLLOW_INTERVAL_MS = 150;

QStringList rowsOf(ZBMainWindow& window)
{
    QStringList rows;
    auto* list = window.foldersPage().findChild<QTreeWidget*>(QStringLiteral("folderList"));
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(1) + QLatin1Char('|') + list->topLevelItem(i)->text(3);
    return rows;
}

class FollowingOnTheCoreServer : public chxtest::OnTheCoreServer {
protected:
    FollowingOnTheCoreServer() { window().setFollowInterval(FOLLOW_INTERVAL_MS); }

    QVersionSlider* slider()
    {
        return chxtest::formChild<QVersionSlider>(&window().historyBrowserPage(), "versionSlider");
    }
    int versionsShown() { return slider()->middle()->maximum() + 1; }
    QTreeView* folderList() { return chxtest::formChild<QTreeView>(&window().historyBrowserPage(), "dirHistoryList"); }
    QStringList selectedNames()
    {
        QStringList names;
        for (const QModelIndex& index : folderList()->selectionModel()->selectedRows(1))
            names << index.data().toString();
        return names;
    }
};

// The tray's "Pause all" and "Resume all", and a folder tracked from the file manager, while the
// tracked folders page is open.
TEST_F(FollowingOnTheCoreServer, TheTrackedFoldersPageFollowsJobsChangedElsewhere)
{
    const int docs = track("docs");
    window().showFoldersManagement();
    ASSERT_EQ(rowsOf(window()), QStringList{"docs|active"});

    jobs.pauseAllTrackingJobs();
    EXPECT_TRUE(chxtest::waitForGui([&] { return rowsOf(window()) == QStringList{"docs|paused"}; }))
        << rowsOf(window()).join(' ').toStdString();
    jobs.resumeTrackingJob(docs);
    EXPECT_TRUE(chxtest::waitForGui([&] { return rowsOf(window()) == QStringList{"docs|active"}; }))
        << rowsOf(window()).join(' ').toStdString();
    track("letters");
    EXPECT_TRUE(chxtest::waitForGui([&] { return rowsOf(window()) == QStringList({"docs|active", "letters|active"}); }))
        << rowsOf(window()).join(' ').toStdString();
    fs::remove_all(folderOf("letters"));
    EXPECT_TRUE(
        chxtest::waitForGui([&] { return rowsOf(window()) == QStringList({"docs|active", "letters|missing path!"}); }))
        << rowsOf(window()).join(' ').toStdString();
}

TEST_F(FollowingOnTheCoreServer, TheHistoryAtItsNewestPointShowsNewRevisionsAndAPastPointStays)
{
    track("docs");
    const fs::path folder = folderOf("docs");
    changeRecorded(folder, "two\n");
    window().setPath(FileLocation(chxtest::wide(folder)));
    window().showHistoryBrowser();
    const int versions = versionsShown();
    ASSERT_EQ(static_cast<std::size_t>(versions), folderRevisionCount(folder));
    chxtest::clickCell(folderList(), 0, 1);
    ASSERT_EQ(selectedNames(), QStringList{"a.txt"});

    changeRecorded(folder, "three\n");
    ASSERT_TRUE(chxtest::waitForGui([&] { return versionsShown() == versions + 1; }));
    EXPECT_EQ(slider()->value(), slider()->middle()->maximum());
    EXPECT_EQ(selectedNames(), QStringList{"a.txt"}); // what the user selected stays selected

    // A past point stays what it is while new revisions come.
    chxtest::click(chxtest::formChild<QToolButton>(&window().historyBrowserPage(), "previousButton"));
    const int chosen = slider()->value();
    ASSERT_LT(chosen, slider()->middle()->maximum());
    changeRecorded(folder, "four\n");
    QTest::qWait(10 * FOLLOW_INTERVAL_MS);
    EXPECT_EQ(slider()->value(), chosen);
    EXPECT_EQ(versionsShown(), versions + 1);

    // Back at the newest point, the page follows again.
    chxtest::click(chxtest::formChild<QToolButton>(&window().historyBrowserPage(), "nextButton"));
    EXPECT_TRUE(chxtest::waitForGui([&] { return versionsShown() == versions + 2; }));
    EXPECT_EQ(slider()->value(), slider()->middle()->maximum());
}

// A window left open follows only a core server that runs: once the core server was quit (as
// the removal or the end of a run quits it), its questions start nothing; a core server started
// again by something else is followed again.
TEST_F(FollowingOnTheCoreServer, AQuitCoreServerStaysQuitWhileTheWindowIsOpen)
{
    track("docs");
    window().showFoldersManagement();
    ASSERT_EQ(rowsOf(window()), QStringList{"docs|active"});
    const std::string coreServer(COM_CLASS_ComHubworks.busName);
    ASSERT_NE(bus.processServing(coreServer), 0);

    admin.quitHubworks();
    ASSERT_TRUE(chxtest::waitForGui([&] { return bus.processServing(coreServer) == 0; }));
    for (int question = 0; question < 20; ++question) {
        QTest::qWait(FOLLOW_INTERVAL_MS);
        ASSERT_EQ(bus.processServing(coreServer), 0) << "the window started the core server again";
    }
    EXPECT_EQ(rowsOf(window()), QStringList{"docs|active"}); // what it showed stays

    // Started again by another program, the core server is followed again.
    jobs.pauseAllTrackingJobs();
    EXPECT_TRUE(chxtest::waitForGui([&] { return rowsOf(window()) == QStringList{"docs|paused"}; }))
        << rowsOf(window()).join(' ').toStdString();
}

// The core server stops recording a folder (the tray's notice says why) and records it again
// later: the row says so within moments, both ways.
class FollowingOnTheFake : public chxtest::OnTheFakeCoreServer {
protected:
    FollowingOnTheFake()
    {
        window().setFollowInterval(FOLLOW_INTERVAL_MS);
        jobsAre(ACTIVE_STATE);
    }

    static constexpr int ACTIVE_STATE = 0;
    static constexpr int STOPPED_STATE = 2;
    void jobsAre(int state)
    {
        const std::string folder = environment.root().string();
        core.answer("getAllTrackingJobs",
                    {FakeValue::list({FakeValue::list({4, folder, state, 0, 0, FakeValue::list({0, 1, 1, 0, ""})})})});
    }
    std::size_t questions() const { return core.callsOf("getAllTrackingJobs").size(); }
    std::string name() const { return environment.root().filename().string(); }
};

TEST_F(FollowingOnTheFake, TheRowSaysNotRecordedWhileRecordingStoppedAndActiveAgainAfter)
{
    window().showFoldersManagement();
    ASSERT_TRUE(chxtest::waitForGui([&] { return window().isVisible(); }));
    const QString row = QString::fromStdString(name());
    ASSERT_EQ(rowsOf(window()), QStringList{row + "|active"});
    jobsAre(STOPPED_STATE);
    EXPECT_TRUE(chxtest::waitForGui([&] { return rowsOf(window()) == QStringList{row + "|not recorded!"}; }));
    jobsAre(ACTIVE_STATE);
    EXPECT_TRUE(chxtest::waitForGui([&] { return rowsOf(window()) == QStringList{row + "|active"}; }));
}

// Nothing is asked while nobody can see the page, nor while the user has a box of the window open.
TEST_F(FollowingOnTheFake, AHiddenOrMinimisedWindowOrAnOpenBoxAsksNothing)
{
    window().showFoldersManagement();
    ASSERT_TRUE(chxtest::waitForGui([&] { return window().isVisible(); }));
    std::size_t before = questions();
    ASSERT_TRUE(chxtest::waitForGui([&] { return questions() >= before + 2; })) << "the page in sight asks nothing";

    const auto asksNothingWhile = [&](const char* situation) {
        SCOPED_TRACE(situation);
        QTest::qWait(3 * FOLLOW_INTERVAL_MS); // a question already under way ends
        before = questions();
        QTest::qWait(10 * FOLLOW_INTERVAL_MS);
        EXPECT_EQ(questions(), before);
    };
    window().showMinimized();
    ASSERT_TRUE(chxtest::waitForGui([&] { return window().isMinimized(); }));
    asksNothingWhile("minimised");
    window().hide();
    asksNothingWhile("hidden");
    window().showNormal();
    before = questions();
    ASSERT_TRUE(chxtest::waitForGui([&] { return questions() >= before + 2; })) << "shown again, it asks nothing";

    QMessageBox box(QMessageBox::Question, QStringLiteral("Chronodex"), QStringLiteral("own box"), QMessageBox::Ok,
                    &window());
    box.open();
    ASSERT_TRUE(chxtest::waitForGui([&] { return QApplication::activeModalWidget() == &box; }));
    asksNothingWhile("a box open");
    box.close();
}

} // namespace
