// The history browser page moving through a real history: by version, by date and time, and
// between all versions and tagged ones only.
#include "BrowserOnTheCoreServer.h"

#include "lookglass/widgets/QDateComboBox.h"
#include "lookglass/widgets/QVersionSlider.h"

#include "zbcommon/RevisionDate.h"
#include "zbcommon/SystemAdminDelegate.h"
#include "zbcommon/TimeUtil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>

namespace {

using namespace chxtest;

class HistoryBrowserPageTest : public BrowserOnTheCoreServer {
protected:
    // The point the page shows: the revision that was newest at its time.
    int shownRevision() const
    {
        const QDateTime shown(dateBox()->date(), timeEdit()->time());
        return revisionAt(shown.toSecsSinceEpoch());
    }
};

TEST_F(HistoryBrowserPageTest, TheFolderListShowsWhatTheRepositoryHeldAtEveryVersion)
{
    buildHistory();
    openPage();
    showAllVersions();
    ASSERT_EQ(folderBox()->currentText(), text(folder));
    const int versions = slider()->middle()->maximum() + 1;
    EXPECT_EQ(formChild<QLabel>(page.get(), "totalChangesLabel")->text(),
              QStringLiteral("%1 total changes").arg(versions - 1));
    // Every revision of the folder is a point of its list, oldest first.
    const std::vector<RevisionInfo> revisions = folderRevisions();
    ASSERT_EQ(static_cast<int>(revisions.size()), versions);
    for (int version = versions - 1; version >= 0; --version) {
        ASSERT_EQ(slider()->value(), version);
        const int revision = revisions[static_cast<std::size_t>(version)].getRevision();
        EXPECT_EQ(presentNames(), repositoryNames({}, revision)) << "version " << version << ", r" << revision;
        click(button("previousButton"));
    }
    EXPECT_EQ(slider()->value(), 0); // the previous button stops at the first version
}

TEST_F(HistoryBrowserPageTest, ChoosingADateAndTimeShowsTheNewestPointUpToThen)
{
    buildHistory();
    openPage();
    showAllVersions();
    const std::vector<RevisionInfo> revisions = folderRevisions();
    ASSERT_GE(revisions.size(), 4u);
    // The moment the third revision was made, to the second; then a time after it, the same day.
    const RevisionInfo& third = revisions[2];
    const RevisionDate made = TimeUtil::getRevisionDate(third.getDate());
    dateBox()->setDate(QDate(made.getYear(), made.getMonth(), made.getDay()));
    timeEdit()->setTime(QTime(made.getHour(), made.getMinute(), made.getSecond()));
    EXPECT_EQ(shownRevision(), third.getRevision());
    EXPECT_EQ(presentNames(), repositoryNames({}, third.getRevision()));

    // A date in the future with a time later than now: the newest point up to now.
    timeEdit()->setTime(QTime(23, 59, 59));
    dateBox()->setDate(QDate::currentDate().addDays(3));
    EXPECT_EQ(slider()->value(), slider()->middle()->maximum());
    EXPECT_EQ(presentNames(), repositoryNames({}, newestRevision()));
    EXPECT_LE(QDateTime(dateBox()->date(), timeEdit()->time()), QDateTime::currentDateTime());
}

TEST_F(HistoryBrowserPageTest, MovingThroughVersionsKeepsTheUsersSelection)
{
    buildHistory();
    openPage();
    showAllVersions();
    selectFolderRows({QStringLiteral("sub")});
    for (int step = 0; step < 3; ++step)
        click(button("previousButton"));
    const QModelIndexList selected = folderList()->selectionModel()->selectedRows(1);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().data().toString(), QStringLiteral("sub"));
    EXPECT_EQ(enabledCommands(), (QStringList{"viewButton", "restoreButton", "tagButton", "historyButton"}));
}

TEST_F(HistoryBrowserPageTest, TaggedVersionsOnlyShowTheTaggedPointsAndStoreTheChoice)
{
    buildHistory();
    openPage();
    showAllVersions();
    const int allVersions = slider()->middle()->maximum() + 1;
    EXPECT_FALSE(SystemAdminDelegate().getTaggedOnlyDefault());

    showTaggedOnly();
    EXPECT_TRUE(SystemAdminDelegate().getTaggedOnlyDefault());
    const int taggedVersions = slider()->middle()->maximum() + 1;
    EXPECT_LT(taggedVersions, allVersions);
    // The one tag holds the folder as it was when it was tagged: e.txt there, a.txt at "two".
    EXPECT_EQ(presentNames(), (std::set<QString>{"a.txt", "e.txt", "sub"}));

    showAllVersions();
    EXPECT_FALSE(SystemAdminDelegate().getTaggedOnlyDefault());
    EXPECT_EQ(slider()->middle()->maximum() + 1, allVersions);
}

TEST_F(HistoryBrowserPageTest, AFolderWithoutTrackedFoldersShowsAnEmptyHistory)
{
    openPage();
    EXPECT_EQ(folderList()->model()->rowCount(), 0);
    EXPECT_FALSE(slider()->isEnabled());
    EXPECT_EQ(formChild<QLabel>(page.get(), "totalChangesLabel")->text(), QStringLiteral("0 total changes"));
    EXPECT_EQ(enabledCommands(), QStringList());
}

// Texts are not cut where the list has room ("plain text document" in the Type column), and
// no column takes more than a third of the list.
TEST_F(HistoryBrowserPageTest, ColumnsGrowToTheirTextsUpToAThirdOfTheList)
{
    buildHistory();
    openPage();
    showAllVersions();
    const auto expectColumnsFit = [](QTreeView* list) {
        const int third = list->viewport()->width() / 3;
        for (int column = 1; column < list->header()->count() - 1; ++column) {
            const int content = static_cast<QAbstractItemView*>(list)->sizeHintForColumn(column);
            EXPECT_GE(list->columnWidth(column), std::min(content, third)) << column;
            EXPECT_LE(list->columnWidth(column), std::max({third, content, 150})) << column;
        }
    };
    ASSERT_GT(folderList()->model()->rowCount(), 0);
    expectColumnsFit(folderList());
    page->showPath(FileLocation(wide(folder / "a.txt")));
    ASSERT_GT(fileList()->model()->rowCount(), 1);
    expectColumnsFit(fileList());
}

// The window's first display: the page is filled while its window is not shown yet (the main
// window refreshes it before it shows), then shown; the Type column shows "plain text document"
// whole at once, not only after a reload.
TEST_F(HistoryBrowserPageTest, ColumnsFitTheirTextsOnTheFirstDisplayOfAPageFilledUnseen)
{
    buildHistory();
    SystemAdminDelegate().setTaggedOnlyDefault(false);
    page = std::make_unique<HistoryBrowserWidget>();
    page->refresh();
    ASSERT_GT(folderList()->model()->rowCount(), 0);
    page->resize(900, 600);
    showAndExpose(*page);
    QApplication::processEvents();
    const int typeColumn = 2;
    const QString type = folderList()->model()->index(0, typeColumn).data().toString();
    ASSERT_FALSE(type.isEmpty());
    const int third = folderList()->viewport()->width() / 3;
    const int needed = static_cast<QAbstractItemView*>(folderList())->sizeHintForColumn(typeColumn);
    EXPECT_GE(folderList()->columnWidth(typeColumn), std::min(needed, third)) << type.toStdString();
    EXPECT_GE(folderList()->columnWidth(typeColumn), folderList()->fontMetrics().horizontalAdvance(type));
}

// The list's top-left corner, where the header's "Name" and the first row's name and icon are,
// takes the user's clicks: nothing unseen stands over it before a notice shows.
TEST_F(HistoryBrowserPageTest, TheListsTopLeftCornerTakesClicks)
{
    buildHistory();
    openPage();
    showAllVersions();
    QTreeView* list = folderList();
    ASSERT_GT(list->model()->rowCount(), 1);
    const int nameColumn = 1;
    const auto firstName = [&] { return list->model()->index(0, nameColumn).data().toString(); };
    const QString before = firstName();
    QHeaderView* header = list->header();
    const Qt::SortOrder order = header->sortIndicatorOrder();
    const bool sortedByName = header->sortIndicatorSection() == nameColumn;

    clickThroughWindow(header, QPoint(header->sectionViewportPosition(nameColumn) + 12, header->height() / 2));
    EXPECT_EQ(header->sortIndicatorSection(), nameColumn);
    if (sortedByName) {
        EXPECT_NE(header->sortIndicatorOrder(), order);
        EXPECT_NE(firstName(), before);
    }

    const QRect cell = list->visualRect(list->model()->index(0, nameColumn));
    clickThroughWindow(list->viewport(), QPoint(cell.left() + 12, cell.center().y()));
    const QModelIndexList selected = list->selectionModel()->selectedRows(nameColumn);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().data().toString(), firstName());
}

// A refresh after the last tracked folder went away leaves nothing of it on the screen, the
// file list that was shown included.
TEST_F(HistoryBrowserPageTest, ARefreshWithoutTrackedFoldersClearsWhatWasShown)
{
    buildHistory();
    openPage();
    showAllVersions();
    page->showPath(FileLocation(wide(folder / "a.txt")));
    ASSERT_EQ(stack()->currentWidget()->objectName(), QStringLiteral("fileHistoryPage"));
    ASSERT_GT(fileList()->model()->rowCount(), 1);

    std::filesystem::remove_all(folder);
    page->refresh();
    EXPECT_EQ(stack()->currentWidget()->objectName(), QStringLiteral("dirHistoryPage"));
    EXPECT_EQ(folderList()->model()->rowCount(), 0);
    EXPECT_EQ(folderBox()->count(), 0);
    EXPECT_FALSE(slider()->isEnabled());
    EXPECT_EQ(formChild<QLabel>(page.get(), "totalChangesLabel")->text(), QStringLiteral("0 total changes"));
    EXPECT_EQ(enabledCommands(), QStringList());
}

} // namespace
