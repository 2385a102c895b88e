// Moving between the tracked folders, their folders and files: double-clicks, the folder box,
// back, forward and up, and paths other programs ask for.
#include "BrowserOnTheCoreServer.h"

#include "lookglass/widgets/QDateComboBox.h"
#include "lookglass/widgets/QVersionSlider.h"

#include "zbcommon/TrackingJobManagerDelegate.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTreeView>

namespace {

using namespace chxtest;

class HistoryBrowserNavigationTest : public BrowserOnTheCoreServer {
protected:
    QStringList boxItems() const
    {
        QStringList items;
        for (int index = 0; index < folderBox()->count(); ++index)
            items << folderBox()->itemText(index);
        return items;
    }
    QString shownList() const { return stack()->currentWidget()->objectName(); }
    QDateTime shownTime() const { return QDateTime(dateBox()->date(), timeEdit()->time()); }
    // Back, forward and up, each "+" when enabled.
    QString arrows() const
    {
        QString state;
        for (const char* name : {"backButton", "forwardButton", "upButton"})
            state += button(name)->isEnabled() ? QLatin1Char('+') : QLatin1Char('-');
        return state;
    }
    // As a window system delivers a double-click: press and release, then the double-click
    // and its release.
    void doubleClickFolderRow(const QString& name)
    {
        QWidget* viewport = folderList()->viewport();
        const QPoint at = rowCentre(folderRowOf(name));
        click(viewport, at);
        QMouseEvent doubleClick(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton,
                                Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &doubleClick);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    }
    void waitUntilShowing(const std::filesystem::path& path)
    {
        ASSERT_TRUE(waitForGui([&] { return folderBox()->currentText() == text(path); }))
            << "showing " << folderBox()->currentText().toStdString();
    }
};

TEST_F(HistoryBrowserNavigationTest, BackForwardAndUpCarryThePointInTimeBetweenAFolderAndItsChild)
{
    buildHistory();
    writeRecorded("sub/b.txt", "bee two\n");
    openPage();
    showAllVersions();
    EXPECT_EQ(boxItems(), QStringList{text(folder)});
    EXPECT_EQ(arrows(), QStringLiteral("---"));

    // Back in time to the second change (a.txt "two"), then into the subfolder.
    selectVersion(2);
    const QDateTime chosen = shownTime();
    doubleClickFolderRow(QStringLiteral("sub"));
    waitUntilShowing(folder / "sub");
    EXPECT_EQ(boxItems(), (QStringList{text(folder), text(folder / "sub")}));
    EXPECT_EQ(arrows(), QStringLiteral("+-+"));
    // The subfolder at the same point: b.txt's first content, not its newest.
    EXPECT_LE(shownTime(), chosen);
    EXPECT_LT(slider()->value(), slider()->middle()->maximum());
    EXPECT_EQ(presentNames(), std::set<QString>{"b.txt"});
    const QDateTime inSubfolder = shownTime();

    click(button("upButton"));
    waitUntilShowing(folder);
    EXPECT_EQ(shownTime(), inSubfolder);
    EXPECT_EQ(boxItems(), QStringList{text(folder)});
    EXPECT_EQ(arrows(), QStringLiteral("+--"));

    click(button("backButton"));
    waitUntilShowing(folder / "sub");
    EXPECT_EQ(arrows(), QStringLiteral("+++"));
    click(button("backButton"));
    waitUntilShowing(folder);
    EXPECT_EQ(arrows(), QStringLiteral("-+-"));
    click(button("forwardButton"));
    waitUntilShowing(folder / "sub");
    click(button("forwardButton"));
    waitUntilShowing(folder);
    EXPECT_EQ(arrows(), QStringLiteral("+--"));

    // After going back, a new browse drops what lay ahead.
    click(button("backButton"));
    waitUntilShowing(folder / "sub");
    click(button("upButton"));
    waitUntilShowing(folder);
    selectFolderRows({QStringLiteral("a.txt")});
    click(button("historyButton"));
    waitUntilShowing(folder / "a.txt");
    EXPECT_EQ(shownList(), QStringLiteral("fileHistoryPage"));
    EXPECT_EQ(fileList()->model()->rowCount(), 4); // added, "two", the folder's tag, "three"
    EXPECT_EQ(arrows(), QStringLiteral("+-+"));
    click(button("backButton"));
    waitUntilShowing(folder);
    click(button("backButton"));
    waitUntilShowing(folder / "sub");
    click(button("backButton"));
    waitUntilShowing(folder);
    EXPECT_EQ(arrows(), QStringLiteral("-+-")); // docs, sub, docs, a.txt: the old "docs" after "sub" is gone
}

TEST_F(HistoryBrowserNavigationTest, AnotherTrackedFolderStartsAtItsNewestPoint)
{
    buildHistory();
    const std::filesystem::path other = environment.root() / "other";
    TestEnvironment::writeFile(other / "x.txt", "ex\n");
    TrackingOptions options;
    int id = 0;
    ASSERT_EQ(TrackingJobManagerDelegate().createTrackingJob(FileLocation(wide(other)), options, id).code, 0);
    // A tracked folder missing on disk is not offered.
    const std::filesystem::path missing = environment.root() / "missing";
    std::filesystem::create_directories(missing);
    ASSERT_EQ(TrackingJobManagerDelegate().createTrackingJob(FileLocation(wide(missing)), options, id).code, 0);
    std::filesystem::remove_all(missing);

    openPage();
    showAllVersions();
    EXPECT_EQ(boxItems(), (QStringList{text(folder), text(other)}));
    selectVersion(1);
    folderBox()->setCurrentIndex(1); // as the user picks it from the box
    waitUntilShowing(other);
    EXPECT_EQ(slider()->value(), slider()->middle()->maximum());
    EXPECT_EQ(presentNames(), std::set<QString>{"x.txt"});
    EXPECT_EQ(arrows(), QStringLiteral("+--")); // a tracked folder has no up
}

// A path that is gone from disk (and not yet recorded as gone) is a folder or a file as the
// repository's newest state says, also when it has nothing to do with what was shown before.
TEST_F(HistoryBrowserNavigationTest, AGoneFolderAskedForByAnotherProgramOpensAsAFolder)
{
    TestEnvironment::writeFile(folder / "gone/inside.txt", "in\n");
    TestEnvironment::writeFile(folder / "kept.txt", "kept\n");
    track();
    std::filesystem::remove_all(folder / "gone");
    const std::filesystem::path other = environment.root() / "other";
    std::filesystem::create_directories(other);
    TrackingOptions options;
    int id = 0;
    ASSERT_EQ(TrackingJobManagerDelegate().createTrackingJob(FileLocation(wide(other)), options, id).code, 0);

    openPage();
    folderBox()->setCurrentIndex(1);
    waitUntilShowing(other);
    page->showPath(FileLocation(wide(folder / "gone")));
    waitUntilShowing(folder / "gone");
    EXPECT_EQ(shownList(), QStringLiteral("dirHistoryPage"));
    page->showPath(FileLocation(wide(folder / "gone/inside.txt")));
    waitUntilShowing(folder / "gone/inside.txt");
    EXPECT_EQ(shownList(), QStringLiteral("fileHistoryPage"));
}

TEST_F(HistoryBrowserNavigationTest, DoubleClickingAFileViewsItsSelectedVersionAndAFolderOpensIt)
{
    buildHistory();
    openPage();
    showAllVersions();
    QStringList opened;
    page->setFileOpener([&](const QString& file, QWidget*) {
        opened << QString::fromStdString(TestEnvironment::readFile(file.toStdString()));
    });
    selectFolderRows({QStringLiteral("a.txt")});
    doubleClickFolderRow(QStringLiteral("a.txt"));
    EXPECT_EQ(opened, QStringList{QStringLiteral("three\n")});
    EXPECT_EQ(folderBox()->currentText(), text(folder));

    // A folder that is absent at the selected point still opens.
    selectVersion(0);
    doubleClickFolderRow(QStringLiteral("sub"));
    waitUntilShowing(folder / "sub");
    EXPECT_EQ(shownList(), QStringLiteral("dirHistoryPage"));
}

TEST_F(HistoryBrowserNavigationTest, F5InTheFolderBoxReachesTheWindowAroundIt)
{
    openPage();
    bool reached = false;
    struct F5Watcher : QObject {
        bool& reached;
        explicit F5Watcher(bool& flag) : reached(flag) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F5)
                reached = true;
            return false;
        }
    } watcher(reached);
    page->installEventFilter(&watcher);
    folderBox()->setFocus();
    QTest::keyClick(folderBox(), Qt::Key_F5);
    EXPECT_TRUE(reached);
}

} // namespace
