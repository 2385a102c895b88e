/*
 * Tests the ordered rule list held in each tracking job's options, which decides which paths below
 * the job folder are excluded. The first matching rule decides. Where no rule matches, a fallback
 * applies: it is fixed to exclude while only include rules exist, fixed to include with no rules
 * or only exclude rules, and chosen by the user once both kinds are present. Removing and moving
 * up find rules by equality, moving down only by the held object, and positional methods act on a
 * single index when equal rules coexist. Copies of lists and jobs hold cloned rules and filter
 * against their own job's folder.
 */
#include "zbcommon/FileLocation.h"
#include "zbcommon/FilterList.h"
#include "zbcommon/TrackingJob.h"

#include "ModelTestHelpers.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

using chxtest::fileNameRule;

class FilterListTest : public ::testing::Test {
protected:
    // list() reaches the fixture job's own rule list, so changes made through it affect what
    // tracked() reports.
    FilterListTest() : job(7) { job.setPath(FileLocation(L"/home/u/job")); }

    chxtest::TestEnvironment env; // the classes log through the process's logger
    FilterList& list() { return job.getOptions().getFilterList(); }
    bool excluded(const std::wstring& path) { return list().isExcluded(FileLocation(path)); }
    bool tracked(const std::wstring& path) const { return job.isTracked(FileLocation(path)); }

    TrackingJob job;
};

} // namespace

TEST_F(FilterListTest, NewListIncludesTheJobFolderButNotSubFolders)
{
    // An empty list falls back to include and offers no choice. Recursion is off, so only files
    // directly in the job folder pass.
    EXPECT_TRUE(list().isFallbackInclude());
    EXPECT_FALSE(list().isFallbackSelectable());
    EXPECT_FALSE(excluded(L"/home/u/job/a.txt"));
    EXPECT_TRUE(excluded(L"/home/u/job/sub/a.txt"));
    list().setTrackRecursively(true);
    EXPECT_FALSE(excluded(L"/home/u/job/sub/a.txt"));
}

TEST_F(FilterListTest, FallbackFollowsTheKindsOfRules)
{
    // A single include rule turns the fallback to exclude, so files that rule does not name stop
    // being tracked.
    ASSERT_TRUE(list().addFilter(fileNameRule(L"*.doc", true)));
    EXPECT_FALSE(list().isFallbackInclude());
    EXPECT_FALSE(list().isFallbackSelectable());
    EXPECT_TRUE(tracked(L"/home/u/job/a.doc"));
    EXPECT_FALSE(tracked(L"/home/u/job/a.txt"));

    ASSERT_TRUE(list().addFilter(fileNameRule(L"*.tmp", false)));
    EXPECT_TRUE(list().isFallbackSelectable());
    EXPECT_FALSE(list().isFallbackInclude()); // kept until the user chooses
    // A true result means the choice was allowed and taken.
    EXPECT_TRUE(list().setFallbackInclude(true));
    EXPECT_TRUE(tracked(L"/home/u/job/a.txt"));

    ASSERT_TRUE(list().removeFilter(fileNameRule(L"*.doc", false))); // found by equality
    // The copy flagged exclude still finds the include rule, because equality ignores the action.
    // With only the exclude rule left, the fallback switches to include and is locked.
    EXPECT_FALSE(list().isFallbackSelectable());
    EXPECT_TRUE(list().isFallbackInclude());
    EXPECT_FALSE(list().setFallbackInclude(false));
    EXPECT_TRUE(list().isFallbackInclude());
}

TEST_F(FilterListTest, EqualRulesAreRefusedWhateverTheirAction)
{
    ASSERT_TRUE(list().addFilter(fileNameRule(L"*.tmp", false)));
    // Equality ignores the action, so "*.tmp" as an include is a duplicate, while "*.TMP" differs
    // by case and is added.
    EXPECT_FALSE(list().addFilter(fileNameRule(L"*.tmp", true)));
    EXPECT_TRUE(list().addFilter(fileNameRule(L"*.TMP", true)));
    // Null pointers are refused both ways, and getFilter returns null outside 0 to count minus
    // one.
    EXPECT_FALSE(list().addFilter(FilterCriteriaPtr()));
    EXPECT_FALSE(list().removeFilter(FilterCriteriaPtr()));
    EXPECT_FALSE(list().removeFilter(fileNameRule(L"*.bak", false)));
    EXPECT_EQ(list().getFilterCount(), 2);
    EXPECT_FALSE(list().getFilter(2));
    EXPECT_FALSE(list().getFilter(-1));
}

TEST_F(FilterListTest, MovesFindEqualRulesUpwardsButOnlyTheHeldObjectDownwards)
{
    list().addFilter(fileNameRule(L"a", false));
    list().addFilter(fileNameRule(L"b", false));
    list().addFilter(fileNameRule(L"c", false));

    // Moving up searches by equality, so a fresh include copy of "c" moves the held "c" from index
    // 2 to index 1.
    EXPECT_TRUE(list().moveFilterUp(fileNameRule(L"c", true)));
    EXPECT_EQ(list().getFilter(1)->getPattern(), L"c");
    EXPECT_FALSE(list().moveFilterUp(fileNameRule(L"a", false))); // first already
    EXPECT_FALSE(list().moveFilterUp(fileNameRule(L"zz", false)));

    EXPECT_FALSE(list().moveFilterDown(fileNameRule(L"a", false))); // an equal copy is not enough
    // Passing the held object swaps index 0, now "a", with index 1, "c".
    EXPECT_TRUE(list().moveFilterDown(list().getFilter(0)));
    EXPECT_EQ(list().getFilter(0)->getPattern(), L"c");
    EXPECT_EQ(list().getFilter(1)->getPattern(), L"a");
    EXPECT_FALSE(list().moveFilterDown(list().getFilter(2))); // last already
}

TEST_F(FilterListTest, PositionalChangesActOnTheRuleAtThatPositionAmongEqualRules)
{
    list().addFilter(fileNameRule(L"*.tmp", false));
    list().addFilter(fileNameRule(L"b", true));
    list().addFilter(fileNameRule(L"c", true));
    // An edited rule can equal another one; only the position tells them apart.
    boost::static_pointer_cast<FileNameFilterCriteria>(list().getFilter(2))->setNamePart(L"*.tmp");
    const FilterCriteriaPtr upper = list().getFilter(0);

    // The list is now exclude "*.tmp", include "b", include "*.tmp". Moving index 2 up moves that
    // include rule, and the equal exclude rule at 0 stays where it is.
    EXPECT_TRUE(list().moveFilterUpAt(2));
    EXPECT_EQ(list().getFilter(0), upper);
    EXPECT_TRUE(list().getFilter(1)->isInclude());
    // The include "*.tmp" now sits at index 1, so removing index 1 drops it and leaves the exclude
    // rule first.
    EXPECT_TRUE(list().removeFilterAt(1));
    EXPECT_EQ(list().getFilter(0), upper);
    EXPECT_FALSE(list().getFilter(0)->isInclude());
    EXPECT_TRUE(list().isFallbackSelectable()); // recomputed: "b" still includes

    // With two rules, index 0 cannot move up, index 1 cannot move down, and indexes 2 and -1 name
    // no rule.
    EXPECT_FALSE(list().moveFilterUpAt(0));
    EXPECT_FALSE(list().moveFilterDownAt(1));
    EXPECT_FALSE(list().removeFilterAt(2));
    EXPECT_FALSE(list().removeFilterAt(-1));
    // After the swap "b" is first; removing it leaves only the exclude rule, which locks the
    // fallback to include.
    EXPECT_TRUE(list().moveFilterDownAt(0));
    EXPECT_EQ(list().getFilter(1), upper);
    EXPECT_TRUE(list().removeFilterAt(0));
    EXPECT_FALSE(list().isFallbackSelectable());
    EXPECT_TRUE(list().isFallbackInclude()); // exclude rules only
}

TEST_F(FilterListTest, ExclusionByRules)
{
    struct Case {
        const char* name;
        bool recursive;
        std::vector<FilterCriteriaPtr> rules;
        std::wstring path;
        bool excluded;
    };
    // By default, names starting with "~$" or "." are excluded, and so is everything below a
    // hidden folder. A folder rule ending in a slash covers the folder and everything below it. An
    // include folder rule reaches deeper even without recursion and also lets hidden names
    // through.
    const std::vector<Case> cases = {
        {"office lock file", false, {}, L"/home/u/job/~$letter.doc", true},
        {"hidden file", false, {}, L"/home/u/job/.profile", true},
        {"under a hidden folder, recursive", true, {}, L"/home/u/job/.git/objects/ab", true},
        {"under a hidden folder, not recursive", false, {}, L"/home/u/job/.git/objects/ab", true},
        {"job folder", false, {fileNameRule(L"*", false)}, L"/home/u/job", false},
        {"include folder rule ignores recursion", false, {fileNameRule(L"/docs/", true)}, L"/home/u/job/docs/a/b.txt", false},
        {"include folder rule and hidden name below", false, {fileNameRule(L"/docs/", true)}, L"/home/u/job/docs/.x", false},
        {"outside the include folder rule", false, {fileNameRule(L"/docs/", true)}, L"/home/u/job/a.txt", true},
        {"exclude folder rule, the folder", true, {fileNameRule(L"/build/", false)}, L"/home/u/job/build", true},
        {"exclude folder rule, below", true, {fileNameRule(L"/build/", false)}, L"/home/u/job/build/x/y.o", true},
        {"exclude folder rule, sibling", true, {fileNameRule(L"/build/", false)}, L"/home/u/job/builder/y.o", false},
        {"folder wildcard, entry", true, {fileNameRule(L"/docs/*.bak", false)}, L"/home/u/job/docs/a.bak", true},
        {"folder wildcard, below entry", true, {fileNameRule(L"/docs/*.bak", false)}, L"/home/u/job/docs/old.bak/x", true},
        {"folder wildcard, deeper", true, {fileNameRule(L"/docs/*.bak", false)}, L"/home/u/job/docs/sub/a.bak", false},
        {"exact name, other case", false, {fileNameRule(L"Thumbs.db", false)}, L"/home/u/job/thumbs.db", false},
        {"exact name", false, {fileNameRule(L"Thumbs.db", false)}, L"/home/u/job/Thumbs.db", true},
        {"wildcard ignores case", false, {fileNameRule(L"*.TMP", false)}, L"/home/u/job/a.tmp", true},
        {"alternatives", false, {fileNameRule(L"*.tmp;*.bak", false)}, L"/home/u/job/a.bak", true},
        {"exclude catches a folder on the way", true, {fileNameRule(L"node_modules", false)}, L"/home/u/job/a/node_modules/x/y.js", true},
        {"include names the file, not its folders", true, {fileNameRule(L"src", true)}, L"/home/u/job/src/a.c", true},
        {"first matching rule decides", false, {fileNameRule(L"a.*", true), fileNameRule(L"*.txt", false)}, L"/home/u/job/a.txt", false},
        {"plain rules skip sub-folders unless recursive", false, {fileNameRule(L"*.txt", true), fileNameRule(L"*.o", false)}, L"/home/u/job/sub/a.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh job for each case keeps one case's rules and recursion flag from leaking into
        // the next. A plain exclude name is tested against each folder on the way, while an
        // include name matches only the file itself. Exact names compare with case, wildcards
        // without, and ";" separates alternatives.
        TrackingJob fresh(1);
        fresh.setPath(FileLocation(L"/home/u/job"));
        FilterList& rules = fresh.getOptions().getFilterList();
        rules.setTrackRecursively(c.recursive);
        for (const FilterCriteriaPtr& r : c.rules)
            rules.addFilter(r);
        EXPECT_EQ(rules.isExcluded(FileLocation(c.path)), c.excluded);
    }
}

TEST_F(FilterListTest, TrackedMeansTheFolderOrAnIncludedItemBelowItButNeverSvn)
{
    // With recursion on, the folder and files below it are tracked. ".svn" is never tracked, even
    // when a rule includes it, and "/home/u/jobs" shares only a name prefix.
    list().setTrackRecursively(true);
    EXPECT_TRUE(tracked(L"/home/u/job"));
    EXPECT_TRUE(tracked(L"/home/u/job/a.txt"));
    EXPECT_FALSE(tracked(L"/home/u/job/sub/.svn"));
    EXPECT_FALSE(tracked(L"/home/u/jobs/a.txt"));
    EXPECT_FALSE(tracked(L"/home/u"));
    list().addFilter(fileNameRule(L".svn", true));
    EXPECT_FALSE(tracked(L"/home/u/job/.svn"));

    // contains is the plain path test: it accepts ".svn" paths and is case-sensitive.
    EXPECT_TRUE(job.contains(FileLocation(L"/home/u/job")));
    EXPECT_TRUE(job.contains(FileLocation(L"/home/u/job/x/.svn")));
    EXPECT_FALSE(job.contains(FileLocation(L"/home/u/Job/x")));
}

TEST_F(FilterListTest, CopiesHoldClonesWhileGetFilterHandsOutTheHeldRule)
{
    list().addFilter(fileNameRule(L"*.tmp", false));
    list().setTrackRecursively(true);
    // Copying the list clones each rule, so the copy holds different pointers and later edits to
    // the original's rules never reach it.
    const FilterList copy = list();
    EXPECT_TRUE(copy.isTrackRecursively());
    EXPECT_NE(copy.getFilter(0), list().getFilter(0));

    list().getFilter(0)->setInclude(true);
    EXPECT_TRUE(list().getFilter(0)->isInclude());
    EXPECT_FALSE(copy.getFilter(0)->isInclude());

    // getFilters hands out clones while getFilter gives the held rule, so editing the handed-out
    // rule leaves the list at "*.tmp".
    FilterCriteriaList handedOut = list().getFilters();
    handedOut[0]->setPattern(L"*.bak");
    EXPECT_EQ(list().getFilter(0)->getPattern(), L"*.tmp");

    FilterList other;
    other.setFilters(handedOut);
    EXPECT_EQ(other.getFilter(0)->getPattern(), L"*.bak");
    // setFilters stores its own clones, not the pointers it was given.
    EXPECT_NE(other.getFilter(0), handedOut[0]);
    EXPECT_FALSE(other.isFallbackInclude()); // one include rule forces exclude
}

TEST_F(FilterListTest, ACopiedJobFiltersByItsOwnFolder)
{
    // A copied job's rules follow the copy's folder: after moving the copy to "/elsewhere", files
    // there pass and files in the original folder count as outside.
    TrackingJob copy = job;
    copy.setPath(FileLocation(L"/elsewhere"));
    EXPECT_FALSE(copy.getOptions().getFilterList().isExcluded(FileLocation(L"/elsewhere/a.txt")));
    EXPECT_TRUE(copy.getOptions().getFilterList().isExcluded(FileLocation(L"/home/u/job/a.txt")));

    TrackingJob assigned(9);
    assigned = job;
    assigned.setPath(FileLocation(L"/third"));
    EXPECT_FALSE(assigned.getOptions().getFilterList().isExcluded(FileLocation(L"/third/a.txt")));

    // Handing the options over with setOptions also rebinds the list to the receiving job's
    // folder.
    TrackingOptions options = job.getOptions();
    TrackingJob receiver(3);
    receiver.setPath(FileLocation(L"/fourth"));
    receiver.setOptions(options);
    EXPECT_FALSE(receiver.getOptions().getFilterList().isExcluded(FileLocation(L"/fourth/a.txt")));
}
