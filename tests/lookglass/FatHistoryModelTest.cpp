// The time line of a folder's children, built from histories given in process.
#include "HistoryDoubles.h"

#include "lookglass/history/EmptyHistoryModel.h"
#include "lookglass/history/FatHistoryModel.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

namespace {

using namespace lookglasstest;

// Each test sets the history, tags and object answers on the doubles first and then calls build,
// because the model reads the browser during construction: its revisionsAskedFor is already set
// after build, and an unreachable browser makes build throw.
class FatHistoryModelTest : public ::testing::Test {
protected:
    // Oldest first, as one writes a story; the browser gets them newest first.
    void history(std::vector<RevisionInfo> oldestFirst)
    {
        // Tests write revisions oldest first; for revisions 1, 2, 3 the browser then holds 3, 2,
        // 1.
        browser.newestFirst.assign(oldestFirst.rbegin(), oldestFirst.rend());
    }
    // Every call makes a new model over the same three doubles, so changes to them must come
    // before it.
    std::unique_ptr<FatHistoryModel> build(const std::wstring& folder = L"/docs", bool taggedOnly = false)
    {
        return std::make_unique<FatHistoryModel>(folder, browser, jobs, objects, taggedOnly);
    }
    // Only file names are compared, in the model's item order.
    static std::vector<std::wstring> names(const HistoryModel& model)
    {
        std::vector<std::wstring> result;
        for (const HistoryItem& item : model.items())
            result.push_back(item.object.getPath().getFileName());
        return result;
    }
    // A default ItemState has action 1 but no revision, so it is not present; a state whose entry
    // has action 3 is not present either.
    static bool present(const ItemState& state) { return state.hasRevision() && state.entryAction() != 3; }
    // One version per item, in item order.
    static std::vector<int> versionsAt(const HistoryModel& model, int point)
    {
        std::vector<int> result;
        for (const ItemState& state : model.itemStatesAt(point))
            result.push_back(state.version);
        return result;
    }

    ScriptedBrowser browser;
    // The job root defaults to the folder build uses by default; tests with another folder move it
    // with setRoot.
    ScriptedJobs jobs{L"/docs"};
    ScriptedObjects objects;
};

// With no revisions, point 0 is out of range and yields date 0, a missing folder and no states.
TEST_F(FatHistoryModelTest, NoRevisionsGiveNoItemsAndNoPoints)
{
    const auto model = build();
    EXPECT_EQ(model->count(), 0);
    EXPECT_TRUE(model->items().empty());
    EXPECT_EQ(model->dateAt(0), 0);
    EXPECT_FALSE(model->folderExistsAt(0));
    EXPECT_TRUE(model->itemStatesAt(0).empty());
    EXPECT_TRUE(model->changedItems(-1, 0).empty());
}

// The revisions are asked for at the job root, not at the folder. Revision 1 keeps only a.txt,
// since deep.txt lies below a child and x lies outside; revisions 2 and 3 have no direct child and
// are dropped; revision 4 keeps both of its entries. At point 1, a.txt's state points at kept
// revision 4 with entry index 1, because it is that revision's second entry.
TEST_F(FatHistoryModelTest, KeepsOnlyRevisionsOfDirectChildrenAndAsksForTheWholeJob)
{
    jobs.setRoot(L"/home/ann");
    history({
        revision(1, 100, {{L"/home/ann/docs/a.txt", 2}, {L"/home/ann/docs/sub/deep.txt", 2}, {L"/home/ann/x", 2}}),
        revision(2, 200, {{L"/home/ann/docs/sub/deep.txt", 1}}),
        revision(3, 300, {{L"/home/ann/other/b.txt", 2}}),
        revision(4, 400, {{L"/home/ann/docs/sub", 1}, {L"/home/ann/docs/a.txt", 1}}),
    });
    const auto model = build(L"/home/ann/docs");
    EXPECT_EQ(browser.revisionsAskedFor, L"/home/ann");
    ASSERT_EQ(model->keptRevisions().size(), 2u);
    EXPECT_EQ(model->keptRevisions()[0].getRevision(), 1);
    ASSERT_EQ(model->keptRevisions()[0].getEntries().size(), 1u);
    EXPECT_EQ(model->keptRevisions()[1].getRevision(), 4);
    EXPECT_EQ(names(*model), (std::vector<std::wstring>{L"a.txt", L"sub"}));
    ASSERT_EQ(model->count(), 2);
    EXPECT_EQ(model->dateAt(1), 400);
    EXPECT_EQ(versionsAt(*model, 0), (std::vector<int>{1, 0}));
    EXPECT_EQ(versionsAt(*model, 1), (std::vector<int>{2, 1}));
    EXPECT_EQ(model->itemStatesAt(1)[0].revision, &model->keptRevisions()[1]);
    EXPECT_EQ(model->itemStatesAt(1)[0].entryIndex, 1);
}

// Points 0 to 5 are revisions 1 to 6. Deleting the folder at point 2 sets both versions to 0 and
// changes both items. Adding it again at point 3 changes them once more, still without revisions.
// Revision 5 then counts a.txt from 1 again. Revision 6 copies /docs from /old, which has no
// children in the history, so nothing changes at point 5.
TEST_F(FatHistoryModelTest, FolderDeletedAndAddedAgainResetsEveryItem)
{
    history({
        revision(1, 100, {{L"/docs/a.txt", 2}, {L"/docs/b.txt", 2}}),
        revision(2, 200, {{L"/docs/a.txt", 1}}),
        revision(3, 300, {{L"/docs", 3}}, L"3:deleted"),
        revision(4, 400, {{L"/docs", 2}}, L"2:added"),
        revision(5, 500, {{L"/docs/a.txt", 2}}),
        revision(6, 600, {{L"/docs", 2, L"/old", 2}}, L"4:moved"),
    });
    const auto model = build();
    ASSERT_EQ(model->count(), 6);
    EXPECT_EQ(versionsAt(*model, 1), (std::vector<int>{2, 1}));
    EXPECT_FALSE(model->folderExistsAt(2));
    EXPECT_EQ(versionsAt(*model, 2), (std::vector<int>{0, 0}));
    EXPECT_EQ(model->changedItems(1, 2), (std::set<int>{0, 1}));
    EXPECT_TRUE(model->folderExistsAt(3));
    EXPECT_EQ(model->changedItems(2, 3), (std::set<int>{0, 1}));
    EXPECT_FALSE(model->itemStatesAt(3)[0].hasRevision());
    EXPECT_EQ(versionsAt(*model, 4), (std::vector<int>{1, 0}));
    // A folder entry with a copy source and no children is a point without changes.
    EXPECT_TRUE(model->changedItems(4, 5).empty());
    EXPECT_TRUE(model->folderExistsAt(5));
    EXPECT_EQ(versionsAt(*model, 5), (std::vector<int>{1, 0}));
}

// pointOfCopy is the point whose states are checked; presentAtCopy holds indexes into
// expectedItems.
struct CopyCase {
    const char* name;
    std::vector<RevisionInfo> oldestFirst;
    std::vector<std::wstring> expectedItems;
    int pointOfCopy;
    std::set<int> presentAtCopy;
};

class FatHistoryModelCopies : public FatHistoryModelTest, public ::testing::WithParamInterface<CopyCase> {};

// Present items are collected by their index in the model, so item order matters here as well.
TEST_P(FatHistoryModelCopies, CarriesTheCopiedEntriesOver)
{
    history(GetParam().oldestFirst);
    const auto model = build();
    EXPECT_EQ(names(*model), GetParam().expectedItems);
    std::set<int> presentItems;
    const auto& states = model->itemStatesAt(GetParam().pointOfCopy);
    for (std::size_t i = 0; i < states.size(); ++i)
        if (present(states[i]))
            presentItems.insert(static_cast<int>(i));
    EXPECT_EQ(presentItems, GetParam().presentAtCopy);
}

// In the first row only x.txt arrives: deep/y.txt lies below a child and gone.txt has action 3. In
// the second, revision 3 of the source brings x.txt but not y.txt, and old.txt from revision 2 is
// not taken. In the third, the source path is matched against the repository path /repo/src/x.txt,
// not /wc/x.txt. In the fourth, copying to /docs/sub makes sub the only item. The lambda names
// each case after its row.
INSTANTIATE_TEST_SUITE_P(
    Table, FatHistoryModelCopies,
    ::testing::Values(
        CopyCase{"FolderCopiedHereBringsItsDirectChildren",
                 {revision(3, 30, {{L"/src/x.txt", 2}, {L"/src/deep/y.txt", 2}, {L"/src/gone.txt", 3}}),
                  revision(7, 70, {{L"/docs", 2, L"/src", 3}})},
                 {L"x.txt"}, 0, {0}},
        CopyCase{"CarriedEntriesOfTheSourceComeAlongAndOnlyOfTheNamedRevision",
                 {revision(2, 20, {{L"/src/old.txt", 2}}),
                  revision(3, 30, {{L"/src/x.txt", 5}, {L"/src/y.txt", 1}}),
                  revision(7, 70, {{L"/docs", 2, L"/src", 3}})},
                 {L"x.txt"}, 0, {0}},
        CopyCase{"TheSourceRootsUnderItsRepositoryPath",
                 {revision(3, 30, {{L"/wc/x.txt", 2, L"", 0, L"/repo/src/x.txt"}}),
                  revision(7, 70, {{L"/docs", 2, L"/repo/src", 3}})},
                 {L"x.txt"}, 0, {0}},
        CopyCase{"ASubfolderCopiedHereIsAChildWhoseContentStaysBelow",
                 {revision(3, 30, {{L"/src/x.txt", 2}}),
                  revision(7, 70, {{L"/docs/sub", 2, L"/src", 3}})},
                 {L"sub"}, 0, {0}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// With all revisions, point 1 gives version 2 although revision 2 lists a.txt twice, and point 2
// gives 3 with the tag text of revision 2. After the deletion at point 3, revisions 5 and 6 count
// 1 and 2. In tagged-only mode each entry counts: 1 in revision 1, 2 more in revision 2 and 1 in
// revision 3 give 4, and revisions 5 and 6 add 1 each to reach 6.
TEST_F(FatHistoryModelTest, VersionsCountDifferentlyInBothModes)
{
    history({
        revision(1, 100, {{L"/docs/a.txt", 2}}),
        revision(2, 200, {{L"/docs/a.txt", 1}, {L"/docs/a.txt", 1}}),
        revision(3, 300, {{L"/docs/a.txt", 1}}, TAG_MESSAGE),
        revision(4, 400, {{L"/docs", 3}}, L"3:deleted"),
        revision(5, 500, {{L"/docs/a.txt", 2}}),
        revision(6, 600, {{L"/docs/a.txt", 1}}, TAG_MESSAGE),
    });
    browser.addTag(2, L"/docs/a.txt", L"first");
    const auto model = build();
    ASSERT_EQ(model->count(), 6);
    // All revisions: one version per revision, counted again after the folder was reset.
    EXPECT_EQ(versionsAt(*model, 1), std::vector<int>{2});
    EXPECT_EQ(versionsAt(*model, 2), std::vector<int>{3});
    EXPECT_EQ(model->itemStatesAt(2)[0].tagText, L"first");
    EXPECT_EQ(versionsAt(*model, 5), std::vector<int>{2});

    // Tagged only: one version per entry, never reset; only tag revisions are points.
    model->setTaggedOnly(true);
    ASSERT_EQ(model->count(), 2);
    EXPECT_EQ(model->dateAt(0), 300);
    EXPECT_EQ(versionsAt(*model, 0), std::vector<int>{4});
    EXPECT_EQ(versionsAt(*model, 1), std::vector<int>{6});
    EXPECT_TRUE(model->folderExistsAt(1));
    EXPECT_EQ(model->changedItems(0, 1), std::set<int>{0});
}

// Only revision 2 carries TAG_MESSAGE, so tagged-only mode has one point; going back must give the
// same versions at all three points.
TEST_F(FatHistoryModelTest, SwitchingModesBackRebuildsTheSamePoints)
{
    history({
        revision(1, 100, {{L"/docs/a.txt", 2}, {L"/docs/b.txt", 2}}),
        revision(2, 200, {{L"/docs/b.txt", 1}}, TAG_MESSAGE),
        revision(3, 300, {{L"/docs/a.txt", 3}}),
    });
    const auto model = build();
    std::vector<std::vector<int>> before;
    for (int p = 0; p < model->count(); ++p)
        before.push_back(versionsAt(*model, p));
    model->setTaggedOnly(true);
    EXPECT_EQ(model->count(), 1);
    model->setTaggedOnly(false);
    ASSERT_EQ(model->count(), 3);
    for (int p = 0; p < model->count(); ++p)
        EXPECT_EQ(versionsAt(*model, p), before[static_cast<std::size_t>(p)]);
}

TEST_F(FatHistoryModelTest, WithoutTagRevisionsTaggedOnlyHasNoPoints)
{
    history({revision(1, 100, {{L"/docs/a.txt", 2}})});
    EXPECT_EQ(build(L"/docs", true)->count(), 0);
}

// The text comes from the tag on the same path at the greatest revision strictly below the one
// asked: for 10 it is "seven", not "ten", for 5 it is "four", and for 4 and below there is none.
// Tags on other paths never count.
TEST_F(FatHistoryModelTest, TagTextIsTheNearestTagBelowTheRevision)
{
    history({revision(1, 100, {{L"/docs/a.txt", 2}})});
    browser.addTag(7, L"/docs/a.txt", L"seven");
    browser.addTag(4, L"/docs/a.txt", L"four");
    browser.addTag(9, L"/docs/b.txt", L"other file");
    browser.addTag(10, L"/docs/a.txt", L"ten");
    const auto model = build();
    const FileLocation a(L"/docs/a.txt");
    EXPECT_EQ(model->tagText(10, a), L"seven");
    EXPECT_EQ(model->tagText(7, a), L"four");
    EXPECT_EQ(model->tagText(5, a), L"four");
    EXPECT_EQ(model->tagText(4, a), L"");
    EXPECT_EQ(model->tagText(1, a), L"");
    EXPECT_EQ(model->tagText(-3, a), L"");
    EXPECT_EQ(model->tagText(1000, FileLocation(L"/docs/none.txt")), L"");
}

// Point p is revision p+1, and item n is the name "nk" with k = n. The cases show the range taken
// in either order, excluding the lower point and including the upper: (2, 5] covers points 3 to 5,
// whose revisions touch n3 and n0, then n4, then n5. A lower bound of -7 acts like -1, while an
// upper bound of 6, past the last point, gives nothing.
TEST_F(FatHistoryModelTest, ChangedItemsIsTheUnionOverTheRange)
{
    history({
        revision(1, 10, {{L"/docs/n0", 2}}),
        revision(2, 20, {{L"/docs/n1", 2}}),
        revision(3, 30, {{L"/docs/n2", 2}}),
        revision(4, 40, {{L"/docs/n3", 2}, {L"/docs/n0", 1}}),
        revision(5, 50, {{L"/docs/n4", 2}}),
        revision(6, 60, {{L"/docs/n5", 2}}),
    });
    const auto model = build();
    struct Case {
        int from;
        int to;
        std::set<int> expected;
    };
    const Case cases[] = {
        {3, 3, {}},          {5, 2, {0, 3, 4, 5}}, {2, 5, {0, 3, 4, 5}}, {-1, 0, {0}},
        {0, 6, {}},          {-1, 6, {}},          {4, -7, {0, 1, 2, 3, 4}}, {0, 1, {1}},
    };
    // The trace names the pair that failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " " << c.to);
        EXPECT_EQ(model->changedItems(c.from, c.to), c.expected);
    }
}

// Read.me and read.me are two items. The sync question is asked once per item; a failing question
// still leaves Read.me IN_SYNC. Deleting Read.me at point 1 does not reset its count, so re-adding
// it at point 2 gives version 3.
TEST_F(FatHistoryModelTest, ItemsAreNamesCaseSensitiveAndKeepTheirCountAcrossDeletion)
{
    history({
        revision(1, 100, {{L"/docs/Read.me", 2}, {L"/docs/read.me", 2}}),
        revision(2, 200, {{L"/docs/Read.me", 3}}),
        revision(3, 300, {{L"/docs/Read.me", 2}}),
    });
    objects.outOfSync = {L"read.me"};
    objects.failing = {L"Read.me"};
    const auto model = build();
    EXPECT_EQ(names(*model), (std::vector<std::wstring>{L"Read.me", L"read.me"}));
    EXPECT_EQ(objects.questions, 2);
    EXPECT_EQ(model->items()[0].syncState, HistoryItem::IN_SYNC);
    EXPECT_EQ(model->items()[1].syncState, HistoryItem::OUT_OF_SYNC);
    EXPECT_FALSE(present(model->itemStatesAt(1)[0]));
    EXPECT_EQ(model->itemStatesAt(1)[0].entryAction(), 3);
    EXPECT_EQ(versionsAt(*model, 2), (std::vector<int>{3, 1}));
    EXPECT_TRUE(present(model->itemStatesAt(2)[0]));
}

TEST_F(FatHistoryModelTest, ServerFailureEndsTheConstruction)
{
    browser.unreachable = true;
    EXPECT_THROW(build(), CommunicationException);
}

// The empty model has no points, yet reports that the folder exists at every point, even -1 and
// points past the end.
TEST(EmptyHistoryModel, HasNothingAndTheFolderExists)
{
    EmptyHistoryModel model;
    EXPECT_EQ(model.count(), 0);
    EXPECT_TRUE(model.folderExistsAt(-1));
    EXPECT_TRUE(model.folderExistsAt(7));
    EXPECT_TRUE(model.itemStatesAt(0).empty());
    EXPECT_TRUE(model.path().isEmpty());
}

// The action comes from the entry at entryIndex in the revision: index 0 finds the only entry's 3,
// while index 1 and -1 lie outside the entries and, like a missing revision, give 1.
TEST(ItemState, EntryActionIsOneWithoutAnEntry)
{
    const RevisionInfo info = revision(1, 1, {{L"/docs/a", 3}});
    EXPECT_EQ(ItemState{}.entryAction(), 1);
    EXPECT_EQ((ItemState{1, 0, L"", &info}).entryAction(), 3);
    EXPECT_EQ((ItemState{1, 1, L"", &info}).entryAction(), 1);
    EXPECT_EQ((ItemState{1, -1, L"", &info}).entryAction(), 1);
}

// An independent check: random histories of adding, changing, deleting and copying files and of
// removing and re-adding the folder, replayed as the set of names that exist after each
// revision, against what the model says is present at each point.
class RandomHistory {
public:
    // A fixed seed makes each history, and so each failure, repeat exactly.
    explicit RandomHistory(unsigned seed) : random_(seed) {}

    // Revision numbers run from 1 with dates 1000 + 10 × number. After a deletion the next
    // revision always adds the folder again. Otherwise there is a 1 in 40 chance of deleting it,
    // or else 1 to 3 change attempts on its children. Each revision is recorded by add together
    // with the expected names and counts after it, so index p of each list matches point p.
    void generate(int revisions)
    {
        for (int number = 1; number <= revisions; ++number) {
            const std::int64_t date = 1000 + number * 10;
            if (folderGone_) {
                folderGone_ = false;
                existing_.clear();
                versions_.clear();
                add(revision(number, date, {{L"/docs", 2}}, L"2:added"));
                continue;
            }
            // Deletion clears the names and the counts, because the model resets every item there.
            if (pick(40) == 0) {
                folderGone_ = true;
                existing_.clear();
                versions_.clear();
                add(revision(number, date, {{L"/docs", 3}}, L"3:deleted"));
                continue;
            }
            RevisionInfo info(L"ann", L"1:modified", number, date, 0);
            std::set<std::wstring> touched;
            // Repeated picks are skipped in change, so a revision can have fewer entries than
            // operations, but the first pick always adds one; every revision therefore has a
            // direct-child entry or a folder entry and becomes a point.
            const int operations = 1 + pick(3);
            for (int i = 0; i < operations; ++i)
                change(info, touched, number);
            // Changes outside the folder's children never count.
            info.getEntries().push_back(RevisionEntry(FileLocation(L"/docs/sub/deep.txt"), FileLocation(L"/docs/sub/deep.txt"), 1));
            info.getEntries().push_back(RevisionEntry(FileLocation(L"/elsewhere/n1"), FileLocation(L"/elsewhere/n1"), 2));
            add(info);
        }
    }

    std::vector<RevisionInfo> oldestFirst;
    std::vector<std::set<std::wstring>> existingAfter;
    std::vector<std::map<std::wstring, int>> versionsAfter;

private:
    // Uniform in 0 to n-1; n must be at least 1, which is why the copy revision is drawn only when
    // number > 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    // Names come from n0 to n7, and the touched set keeps each name to one entry per revision. A
    // name that does not exist gets action 2 and sometimes a copy source under /archive at an
    // earlier revision, a path the history never contains. An existing name gets action 3 one time
    // in three, otherwise action 1. Each entry raises the name's count, a deletion included.
    void change(RevisionInfo& info, std::set<std::wstring>& touched, int number)
    {
        const std::wstring name = L"n" + std::to_wstring(pick(8));
        if (touched.contains(name))
            return;
        touched.insert(name);
        const std::wstring path = L"/docs/" + name;
        RevisionEntry entry{FileLocation(path), FileLocation(path), 1};
        if (!existing_.contains(name)) {
            entry = RevisionEntry(FileLocation(path), FileLocation(path), 2);
            if (pick(2) == 0 && number > 1)
                entry.setCopyFrom(FileLocation(L"/archive/" + name), 1 + pick(number - 1));
            existing_.insert(name);
        } else if (pick(3) == 0) {
            entry = RevisionEntry(FileLocation(path), FileLocation(path), 3);
            existing_.erase(name);
        }
        ++versions_[name];
        info.getEntries().push_back(entry);
    }

    void add(const RevisionInfo& info)
    {
        oldestFirst.push_back(info);
        existingAfter.push_back(existing_);
        versionsAfter.push_back(versions_);
    }

    std::mt19937 random_;
    bool folderGone_ = false;
    std::set<std::wstring> existing_;
    std::map<std::wstring, int> versions_;
};

// 40 seeds of 300 revisions each; every generated revision must be its own point.
TEST_F(FatHistoryModelTest, RandomHistoriesAgreeWithTheNamesThatExist)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        RandomHistory story(seed);
        story.generate(300);
        history(story.oldestFirst);
        const auto model = build();
        ASSERT_EQ(model->count(), static_cast<int>(story.oldestFirst.size()));
        const auto itemNames = names(*model);
        // Visit the points out of order too, so that the states are rebuilt from checkpoints.
        std::vector<int> order;
        for (int p = 0; p < model->count(); ++p)
            order.push_back(p);
        // Seeding the shuffle with the same seed keeps the visiting order reproducible.
        std::shuffle(order.begin(), order.end(), std::mt19937(seed));
        for (const int p : order) {
            const auto& states = model->itemStatesAt(p);
            ASSERT_EQ(states.size(), itemNames.size());
            for (std::size_t i = 0; i < states.size(); ++i) {
                const auto& exists = story.existingAfter[static_cast<std::size_t>(p)];
                ASSERT_EQ(present(states[i]), exists.contains(itemNames[i])) << "point " << p << " item " << i;
                const auto& versions = story.versionsAfter[static_cast<std::size_t>(p)];
                const auto counted = versions.find(itemNames[i]);
                // A name never counted since the last reset is expected at version 0.
                ASSERT_EQ(states[i].version, counted == versions.end() ? 0 : counted->second)
                    << "point " << p << " item " << i;
            }
        }
    }
}

} // namespace
