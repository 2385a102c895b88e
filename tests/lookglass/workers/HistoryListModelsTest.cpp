// The folder and file history lists, fed by the fake core server on the private bus.
#include "FakeServer.h"
#include "PrivateBus.h"
#include "TestEnvironment.h"

#include "lookglass/calls/ProcessingIndicator.h"
#include "lookglass/history/DirTreeViewModel.h"
#include "lookglass/history/FileTreeViewModel.h"

#include "zbcommon/StringUtil.h"
#include "zbcommon/TimeUtil.h"

#include <QColor>
#include <QPixmap>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using chxtest::FakeValue;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Handed to core.fail to make one core-server method fail with this code; the failed-reload test
// uses it.
constexpr platform::HRESULT FAILURE = platform::hresult(0x80070005);
// Passed as a revision's message; in the tagged-only tests the revisions carrying it are the ones
// the lists keep (revision 3 in the folder list, revisions 4 and 2 in the file list).
constexpr const char* TAG = "6:property changed";

// One changed item of a revision: its full path and the action the core server sends for it. In
// these tests 2 marks an item's first appearance, 1 a later change and 3 a change that takes the
// item away.
struct WireEntry {
    std::string path;
    int action;
};

// Builds one revision as the core server lists it: number, date, a 0, author, message, an empty
// field and the coded entries, in that order.
FakeValue wireRevision(int number, std::int64_t date, const std::vector<WireEntry>& entries,
                       const std::string& message = "1:modified")
{
    // Each entry becomes "path<>path<>action" and entries are joined by "<>". So a (action 2) and
    // b (action 1) give "a<>a<>2<>b<>b<>1"; an empty vector leaves the field empty.
    std::string coded;
    for (const WireEntry& entry : entries) {
        // The separator goes only between entries, never before the first one.
        if (!coded.empty())
            coded += "<>";
        coded += entry.path + "<>" + entry.path + "<>" + std::to_string(entry.action);
    }
    return FakeValue::list({number, date, 0, "ann", message, "", coded});
}

FakeValue wireRecord(const std::string& path)
{
    return FakeValue::list({path, "file:///repo" + path, FakeValue::list({0, 0, 1, "", "", "", ""})});
}

// Formats a revision date with the same helper the lists use, so date cells can be compared as
// exact strings.
QString dateText(std::int64_t date) { return QString::fromStdWString(TimeUtil::getRevisionDateTimeString(date)); }

class HistoryListModelsTest : public ::testing::Test {
protected:
    // Every test starts with docs/sub on disk. The core server answers that the folder is tracked
    // by job 1, that its tracked object is the folder itself and that it is in sync; single tests
    // override these answers afterwards.
    HistoryListModelsTest()
    {
        fs::create_directories(folder / "sub");
        core.answer("getTrackingForJob",
                    {FakeValue::list({1, folderText, 0, 0, 0, FakeValue::list({0, 0, 0, 0, ""})})});
        core.answer("getTrackedObject", {wireRecord(folderText)});
        core.answer("isInSync", {1, FakeValue::list({"", 0})});
    }

    // Full path of an item in the folder, joined with "/", as the coded entries spell it.
    std::string child(const std::string& name) const { return folderText + "/" + name; }
    // The folder path as the wide string that setPath takes.
    std::wstring folderPath() const { return StringUtil::convertFromUTF8(folderText); }

    // Newest first, as the core server answers.
    void folderHistory(const std::vector<FakeValue>& newestFirst, const std::string& codedTags = "")
    {
        // The trailing 1 in both answers is the call's boolean result beside the data. Tags are
        // coded as "revision<>path<>text".
        core.answer("getAllDirectoryRevisions", {FakeValue::List(newestFirst), 1});
        core.answer("getAllDirectoryTags", {codedTags, 1});
    }

    // Points 0..count-1 at dates 1000, 1010, ...; point p changes item p % items ("n<i>").
    void longFolderHistory(int count, int items)
    {
        // Revision numbers run p + 1. The first `items` points add their item (action 2) and later
        // ones change it (action 1). With count 5 and items 2: point 0 adds n0 at 1000, point 1
        // adds n1 at 1010, and point 4 changes n0 at 1040.
        std::vector<FakeValue> revisions;
        for (int p = count - 1; p >= 0; --p)
            revisions.push_back(wireRevision(p + 1, 1000 + p * 10, {{child("n" + std::to_string(p % items)), p < items ? 2 : 1}}));
        folderHistory(revisions);
    }

    chxtest::TestEnvironment environment;
    chxtest::PrivateBus bus;
    // The fake core server at the address the lists connect to; answers, delays and failures are
    // set on it per method name.
    chxtest::FakeServer core{chxtest::coreServerAddress()};
    fs::path folder = environment.root() / "docs";
    std::string folderText = folder.string();
};

TEST_F(HistoryListModelsTest, FolderListSelectsVersionsAndDatesAtTheBoundaries)
{
    // a.txt is added at revision 1 and changed at 3, and b.txt is added at 2, so the folder has
    // two rows and three points.
    folderHistory({wireRevision(3, 300, {{child("a.txt"), 1}}), wireRevision(2, 200, {{child("b.txt"), 2}}),
                   wireRevision(1, 100, {{child("a.txt"), 2}})});
    DirTreeViewModel list;
    const std::int64_t before = TimeUtil::now();
    list.setPath(folderPath());
    EXPECT_EQ(list.versionCount(), 3);
    EXPECT_EQ(list.rootRowCount(), 2);
    // After setPath the newest point (index 2) is selected, and the selected date is the present
    // time, not revision 3's date.
    EXPECT_EQ(list.selectedIndex(), 2);
    EXPECT_GE(list.selectedDate(), before);

    list.selectVersion(-1);
    EXPECT_EQ(list.selectedIndex(), -1);
    // Before the first point the selected date lies 60 below that point's date: 100 - 60 = 40. The
    // folder did not exist yet.
    EXPECT_EQ(list.selectedDate(), 100 - 60);
    EXPECT_FALSE(list.folderExistsAtSelection());

    struct DateCase {
        std::int64_t date;
        int index;
    };
    // A date selects the last point not after it. 99 lies before all points (-1), 100 and 199
    // select revision 1 (index 0), 250 selects revision 2, and 300 or 5000 select the newest. The
    // selected date stays the date given.
    for (const DateCase c : {DateCase{99, -1}, DateCase{100, 0}, DateCase{199, 0}, DateCase{250, 1},
                             DateCase{300, 2}, DateCase{5000, 2}}) {
        SCOPED_TRACE(c.date);
        list.selectDate(c.date);
        EXPECT_EQ(list.selectedIndex(), c.index);
        EXPECT_EQ(list.selectedDate(), c.date);
    }
    list.selectVersion(1);
    EXPECT_EQ(list.selectedDate(), 200);
    // At revision 2 (date 200), row 0 is a.txt, last changed at revision 1, and row 1 is b.txt,
    // added at revision 2. A row past the end gives a null object.
    EXPECT_EQ(list.revisionOfRow(0)->getRevision(), 1);
    EXPECT_EQ(list.revisionOfRow(1)->getRevision(), 2);
    EXPECT_EQ(list.objectAtRow(1)->getPath().getFileName(), L"b.txt");
    EXPECT_EQ(list.objectAtRow(2), nullptr);
}

TEST_F(HistoryListModelsTest, BeforeTheFirstPointEveryRowIsGreyedAndNotSelectable)
{
    // Out of sync here, so the status column has text even before the first point.
    core.answer("isInSync", {0, FakeValue::list({"", 0})});
    folderHistory({wireRevision(1, 100, {{child("a.txt"), 2}})});
    DirTreeViewModel list;
    list.setPath(folderPath());
    // 50 is before the only point at 100, so nothing is selected.
    list.selectDate(50);
    ASSERT_EQ(list.selectedIndex(), -1);
    const QModelIndex name = list.index(0, 1);
    // Rows before the first point are only enabled. They keep their name, are drawn grey and show
    // an empty string instead of a date.
    EXPECT_EQ(list.flags(name), Qt::ItemIsEnabled);
    EXPECT_EQ(list.data(name).toString(), QStringLiteral("a.txt"));
    EXPECT_EQ(list.data(name, Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128, 255));
    EXPECT_EQ(list.data(list.index(0, 4)), QVariant(QString()));
    // Column 6 holds the sync status as text and as an icon.
    EXPECT_EQ(list.data(list.index(0, 6)).toString(), QStringLiteral("out of sync"));
    EXPECT_FALSE(list.data(list.index(0, 6), Qt::DecorationRole).value<QPixmap>().isNull());
    EXPECT_EQ(list.revisionOfRow(0), nullptr);
}

TEST_F(HistoryListModelsTest, PresentDeletedAndFolderChildrenShowAsTheyWere)
{
    // a.txt is added at 1, changed at 2 and taken away at 3. sub is added at 2 and exists on disk
    // from the fixture. The tag map gives a.txt the text "draft" at revision 2.
    folderHistory({wireRevision(3, 300, {{child("a.txt"), 3}}),
                   wireRevision(2, 200, {{child("sub"), 2}, {child("a.txt"), 1}}),
                   wireRevision(1, 100, {{child("a.txt"), 2}})},
                  "2<>" + child("a.txt") + "<>draft");
    DirTreeViewModel list;
    list.setPath(folderPath());
    // Row 0 is the file a.txt and row 1 is the folder sub.
    ASSERT_EQ(list.rootRowCount(), 2);
    EXPECT_FALSE(list.isDirectoryAtRow(0));
    EXPECT_TRUE(list.isDirectoryAtRow(1));
    EXPECT_EQ(list.headerData(5, Qt::Horizontal).toString(), QStringLiteral("Version"));

    // Index 1 is revision 2 (date 200), where both items are present.
    list.selectVersion(1);
    const Qt::ItemFlags presentFlags = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
    EXPECT_EQ(list.flags(list.index(0, 1)), presentFlags);
    EXPECT_EQ(list.data(list.index(0, 2)).toString().isEmpty(), false); // a type name
    // The file's date cell shows the date of its last change up to the selection and its version
    // column shows 2. The status cell is empty while in sync.
    EXPECT_EQ(list.data(list.index(0, 4)).toString(), dateText(200));
    EXPECT_EQ(list.data(list.index(0, 5)).toInt(), 2);
    EXPECT_EQ(list.data(list.index(0, 6)), QVariant());
    // A folder row shows "File Folder" as its type, the selected date as its date and no version.
    // Column 0 of row 0 is empty.
    EXPECT_EQ(list.data(list.index(1, 2)).toString(), QStringLiteral("File Folder"));
    EXPECT_EQ(list.data(list.index(1, 4)).toString(), dateText(list.selectedDate()));
    EXPECT_EQ(list.data(list.index(1, 5)), QVariant());
    EXPECT_EQ(list.data(list.index(0, 0)), QVariant());

    // At revision 3, a.txt is gone: it is only enabled, keeps its name and shows its version as an
    // empty string. sub stays present.
    list.selectVersion(2);
    EXPECT_EQ(list.flags(list.index(0, 1)), Qt::ItemIsEnabled);
    EXPECT_EQ(list.data(list.index(0, 1)).toString(), QStringLiteral("a.txt"));
    EXPECT_EQ(list.data(list.index(0, 5)), QVariant(QString()));
    EXPECT_EQ(list.flags(list.index(1, 1)), presentFlags);
}

TEST_F(HistoryListModelsTest, SelectionMovesUpToFiftyPointsAreRefreshedRowByRow)
{
    // 120 points over six items n0..n5, so any six consecutive points touch all six rows.
    longFolderHistory(120, 6);
    DirTreeViewModel list;
    list.setPath(folderPath());
    list.selectVersion(0);
    std::vector<std::pair<QModelIndex, QModelIndex>> notices;
    int resets = 0;
    QObject::connect(&list, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) { notices.emplace_back(from, to); });
    QObject::connect(&list, &QAbstractItemModel::modelReset, [&] { ++resets; });

    // From point 0 to 50 all six rows changed. Each gets its own dataChanged over columns 1 to 6,
    // and there is no model reset.
    list.selectVersion(50);
    EXPECT_EQ(resets, 0);
    ASSERT_EQ(notices.size(), 6u);
    for (const auto& [from, to] : notices) {
        EXPECT_EQ(from.row(), to.row());
        EXPECT_EQ(from.column(), 1);
        EXPECT_EQ(to.column(), 6);
    }

    notices.clear();
    // A move of 51 points (50 to 101) gets a single dataChanged over the whole block, rows 0 to 5
    // and columns 1 to 6.
    list.selectVersion(50 + 51);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, list.index(0, 1));
    EXPECT_EQ(notices[0].second, list.index(5, 6));

    notices.clear();
    list.selectVersion(100);
    ASSERT_EQ(notices.size(), 1u); // only the item point 101 changed
    // Point 101 changed n5 (101 % 6 = 5), which sits in row 5.
    EXPECT_EQ(notices[0].first.row(), 101 % 6);
}

TEST_F(HistoryListModelsTest, FolderRowsGetTheirDateCellRefreshed)
{
    // Creating n1 on disk makes its row a folder row.
    fs::create_directories(folder / "n1");
    longFolderHistory(10, 3);
    DirTreeViewModel list;
    list.setPath(folderPath());
    list.selectVersion(3);
    std::vector<std::pair<QModelIndex, QModelIndex>> notices;
    QObject::connect(&list, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) { notices.emplace_back(from, to); });
    list.selectVersion(4); // point 4 changes n1, the folder row
    // The changed row is notified first. Being a folder row, it then gets a second notice for its
    // date cell alone, row 1 column 4.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].first, list.index(1, 4));
    EXPECT_EQ(notices[1].second, list.index(1, 4));
}

TEST_F(HistoryListModelsTest, WhileReloadingTheListIsEmptyAndTheOldModelUnread)
{
    longFolderHistory(5, 2);
    DirTreeViewModel list;
    list.setPath(folderPath());
    ASSERT_EQ(list.rootRowCount(), 2);

    // The 500 ms delay keeps the reload running long enough for the 20 ms timer to inspect the
    // list mid-reload.
    core.delay("getAllDirectoryRevisions", 500ms);
    bool sawReloading = false;
    bool emptyWhileReloading = true;
    bool askedAgain = false;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Ticks outside a reload are ignored.
        if (!list.isReloading())
            return;
        sawReloading = true;
        // While reloading, the list shows no rows or points, empty data, only-enabled flags and no
        // object, so a view never reads the old model.
        emptyWhileReloading = emptyWhileReloading && list.rowCount() == 0 && list.versionCount() == 0 &&
                              list.data(list.index(0, 1)) == QVariant() &&
                              list.flags(list.index(0, 1)) == Qt::ItemIsEnabled &&
                              list.objectAtRow(0) == nullptr;
        if (!askedAgain) {
            askedAgain = true;
            list.reload(); // asked again meanwhile: loads once more afterwards
        }
    });
    timer.start();
    // The timer only ticks because reload handles events while it waits.
    list.reload();
    timer.stop();
    EXPECT_TRUE(sawReloading);
    EXPECT_TRUE(emptyWhileReloading);
    EXPECT_EQ(list.rootRowCount(), 2);
    // Three loads in all: one from setPath, one from this reload, and one more for the reload
    // asked for during it.
    EXPECT_EQ(core.callsOf("getAllDirectoryRevisions").size(), 3u);
}

TEST_F(HistoryListModelsTest, AFailedReloadLeavesAnEmptyListWithNothingOfTheFolderBefore)
{
    longFolderHistory(5, 2);
    DirTreeViewModel list;
    list.setPath(folderPath());
    list.selectVersion(1);
    // Index 1 is point 1, at 1000 + 1 * 10 = 1010.
    ASSERT_EQ(list.selectedDate(), 1010);

    core.fail("getAllDirectoryRevisions", FAILURE);
    // The new path's load fails. Nothing of the old folder stays: no rows, no points, selected
    // index 0, date 0, and the folder counts as existing.
    list.setPath(folderPath() + L"/elsewhere");
    EXPECT_EQ(list.rootRowCount(), 0);
    EXPECT_EQ(list.versionCount(), 0);
    EXPECT_TRUE(list.folderExistsAtSelection());
    EXPECT_EQ(list.selectedIndex(), 0);
    EXPECT_EQ(list.selectedDate(), 0);
}

TEST_F(HistoryListModelsTest, WithTheCoreServerGoneBothListsAreEmpty)
{
    // With the fake core server killed, every call fails, and both the folder list and the file
    // list stay empty without an exception reaching the test.
    core.kill();
    DirTreeViewModel folderList;
    folderList.setPath(folderPath());
    EXPECT_EQ(folderList.rootRowCount(), 0);
    FileTreeViewModel fileList;
    fileList.setPath(folderPath() + L"/a.txt");
    EXPECT_EQ(fileList.rootRowCount(), 0);
    EXPECT_EQ(fileList.versionCount(), 0);
}

TEST_F(HistoryListModelsTest, TaggedOnlyFolderListShowsTheTagRevisions)
{
    // a.txt changes at revisions 2 to 4, and only revision 3 carries TAG. The tag map also gives
    // "checked" at revision 2.
    folderHistory({wireRevision(4, 400, {{child("a.txt"), 1}}), wireRevision(3, 300, {{child("a.txt"), 1}}, TAG),
                   wireRevision(2, 200, {{child("a.txt"), 1}}), wireRevision(1, 100, {{child("a.txt"), 2}})},
                  "2<>" + child("a.txt") + "<>checked");
    DirTreeViewModel list;
    list.setPath(folderPath());
    list.selectVersion(2);
    // Tagged-only is turned on after selecting index 2 (revision 3). One point remains, selected
    // at index 0; its row shows the tag text "checked" and a.txt's version 3.
    list.setShowTaggedOnly(true);
    EXPECT_TRUE(list.showTaggedOnly());
    EXPECT_EQ(list.versionCount(), 1);
    EXPECT_EQ(list.selectedIndex(), 0);
    EXPECT_EQ(list.data(list.index(0, 3)).toString(), QStringLiteral("checked"));
    EXPECT_EQ(list.data(list.index(0, 5)).toInt(), 3);
}

// Same fixture, but the tracked object the core server reports is a.txt instead of the folder.
class FileHistoryTest : public HistoryListModelsTest {
protected:
    FileHistoryTest() { core.answer("getTrackedObject", {wireRecord(child("a.txt"))}); }
};

TEST_F(FileHistoryTest, RowsRunNewestFirstWithTagsAndVersionsOfAllRevisions)
{
    // Two tags, both for revision 2; the trailing 1 is the call's result.
    core.answer("getTags", {FakeValue::list({FakeValue::list({2, "first"}), FakeValue::list({2, "second"})}), 1});
    core.answer("getRevisionInfo",
                {FakeValue::list({wireRevision(4, 400, {}, TAG), wireRevision(3, 300, {}),
                                  wireRevision(2, 200, {}, TAG), wireRevision(1, 100, {})}),
                 1});
    FileTreeViewModel list;
    list.setPath(StringUtil::convertFromUTF8(child("a.txt")));
    ASSERT_EQ(list.rootRowCount(), 4);
    // The file list passes 9999 as the second argument of getRevisionInfo.
    EXPECT_EQ(core.callsOf("getRevisionInfo")[0].args[1], FakeValue(9999));
    // Rows run newest first, with the revision number in column 0. selectedIndex counts points
    // from the oldest, so the newest revision (row 0) is index 3, with date 400.
    EXPECT_EQ(list.data(list.index(0, 0)).toInt(), 4);
    EXPECT_EQ(list.data(list.index(3, 0)).toInt(), 1);
    EXPECT_EQ(list.data(list.index(0, 1)).toString(), QStringLiteral("a.txt"));
    EXPECT_EQ(list.data(list.index(1, 2)).toString(), QStringLiteral("first"));
    EXPECT_EQ(list.data(list.index(0, 2)), QVariant());
    EXPECT_EQ(list.data(list.index(0, 3)).toString(), dateText(400));
    EXPECT_EQ(list.selectedIndex(), 3);
    EXPECT_EQ(list.selectedDate(), 400);

    // Unlike the folder list, a date before the first point selects the first point and moves the
    // selected date up to it: 50 becomes 100.
    list.selectDate(50);
    EXPECT_EQ(list.selectedIndex(), 0);
    EXPECT_EQ(list.selectedDate(), 100);
    list.selectDate(400);
    EXPECT_EQ(list.selectedIndex(), 3);
    // 250 selects revision 2 (index 1), and the selected date stays 250.
    list.selectDate(250);
    EXPECT_EQ(list.selectedIndex(), 1);
    EXPECT_EQ(list.selectedDate(), 250);

    // With tagged-only on, only revisions 4 and 2, the ones carrying TAG, remain, newest first.
    // Column 4 shows their versions and selectedIndex reads 1.
    list.setShowTaggedOnly(true);
    ASSERT_EQ(list.rootRowCount(), 2);
    EXPECT_EQ(list.data(list.index(0, 4)).toInt(), 4);
    EXPECT_EQ(list.data(list.index(1, 4)).toInt(), 2);
    EXPECT_EQ(list.revisionOfRow(1)->getRevision(), 2);
    EXPECT_EQ(list.selectedIndex(), 1);
}

TEST_F(FileHistoryTest, OutOfSyncShowsInTheNewestRowOnly)
{
    // The file list's status is column 5, and only row 0, the newest, gets the text and icon.
    core.answer("isInSync", {0, FakeValue::list({"", 0})});
    core.answer("getRevisionInfo", {FakeValue::list({wireRevision(2, 200, {}), wireRevision(1, 100, {})}), 1});
    FileTreeViewModel list;
    list.setPath(StringUtil::convertFromUTF8(child("a.txt")));
    EXPECT_EQ(list.data(list.index(0, 5)).toString(), QStringLiteral("out of sync"));
    EXPECT_FALSE(list.data(list.index(0, 5), Qt::DecorationRole).value<QPixmap>().isNull());
    EXPECT_EQ(list.data(list.index(1, 5)), QVariant());
}

// The parent folder's history, read on a worker, gives the revisions in which any entry names
// the file by its full path and does not remove it.
TEST_F(FileHistoryTest, AFileTheServerCannotListShowsItsRevisionsFromTheParentFolder)
{
    // An empty list with result 0 makes the file list read the parent folder's history instead.
    core.answer("getRevisionInfo", {FakeValue::List{}, 0});
    // Revision 6 takes a.txt away (action 3), revision 4 names sub/a.txt, a different full path,
    // and revision 3 names only other.txt. Only revisions 5 and 2 remain.
    core.answer("getAllDirectoryRevisions",
                {FakeValue::list({wireRevision(6, 600, {{child("a.txt"), 3}}),
                                  wireRevision(5, 500, {{child("other.txt"), 1}, {child("a.txt"), 1}}),
                                  wireRevision(4, 400, {{child("sub/a.txt"), 1}}),
                                  wireRevision(3, 300, {{child("other.txt"), 1}}),
                                  wireRevision(2, 200, {{child("a.txt"), 2}})}),
                 1});
    // Counts indicator starts: the whole setPath, fallback included, starts the indicator once.
    struct Indicator : ProcessingIndicator {
        int started = 0;
        void startProcessing() override { ++started; }
        void stopProcessing() override {}
    } indicator;
    setProcessingIndicator(&indicator);
    FileTreeViewModel list;
    list.setPath(StringUtil::convertFromUTF8(child("a.txt")));
    // Removed before the local indicator goes out of scope.
    setProcessingIndicator(nullptr);
    EXPECT_EQ(indicator.started, 1);
    ASSERT_EQ(list.rootRowCount(), 2);
    EXPECT_EQ(list.data(list.index(0, 0)).toInt(), 5);
    EXPECT_EQ(list.data(list.index(1, 0)).toInt(), 2);
}

} // namespace
