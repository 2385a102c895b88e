/*
 * Checks the value types of revision history: which commit message marks a tag revision, how
 * `assign` differs from copy assignment, the defaults of empty `RevisionInfo` and
 * `TrackedObjectRecord` values, and that the date text agrees with `TimeUtil`. The helper
 * `withEntries` builds revisions whose numbers and entry count follow from one argument, so the
 * assignment test can tell which side each value came from.
 */
#include "zbcommon/RevisionInfo.h"
#include "zbcommon/TimeUtil.h"
#include "zbcommon/TrackedObjectRecord.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// Revision, date and entry count all follow from count. For example, count 3 gives revision 43,
// date 1700000003 and job paths /job/f0 to /job/f2, each with repository path /repo/f; the status
// is always 2.
RevisionInfo withEntries(int count)
{
    RevisionInfo info(L"info", L"message", 40 + count, 1700000000 + count, 2);
    for (int i = 0; i < count; ++i)
        info.getEntries().emplace_back(FileLocation(L"/job/f" + std::to_wstring(i)), FileLocation(L"/repo/f"), 2);
    return info;
}

} // namespace

TEST(RevisionInfo, OnlyTheExactPropertyChangeMarksATag)
{
    // Only the exact lowercase text counts. A capital letter, a trailing blank or an empty message
    // all give no tag.
    const struct {
        std::wstring message;
        bool tag;
    } cases[] = {
        {L"6:property changed", true},
        {L"6:Property changed", false},
        {L"6:property changed ", false},
        {L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RevisionInfo(L"", c.message, 1, 0, 1).isTagRevision(), c.tag);
}

TEST(RevisionInfo, AssignKeepsTheEntriesWhileAssignmentCopiesThem)
{
    const RevisionInfo three = withEntries(3);
    RevisionInfo partial = withEntries(1);
    // `assign` takes revision, date, status and message from three but keeps partial's own single
    // entry. The copy assignment further down replaces the entry list as well.
    partial.assign(three);
    EXPECT_EQ(partial.getEntries().size(), 1u);
    EXPECT_EQ(partial.getRevision(), 43);
    EXPECT_EQ(partial.getDate(), 1700000003);
    EXPECT_EQ(partial.getStatus(), 2);
    EXPECT_EQ(partial.getMessage(), L"message");

    RevisionInfo full = withEntries(1);
    full = three;
    ASSERT_EQ(full.getEntries().size(), 3u);
    EXPECT_EQ(full.getEntries()[2].getPath().toString(), L"/job/f2");
}

TEST(RevisionInfo, EmptyValues)
{
    const RevisionInfo empty;
    // A default revision has status 1, not 0.
    EXPECT_EQ(empty.getStatus(), 1);
    EXPECT_EQ(empty.getRevision(), 0);
    EXPECT_EQ(empty.getDate(), 0);
    EXPECT_TRUE(empty.getEntries().empty());

    // A default record is invalid and has an empty path, the same as `emptyRecord()`. A record
    // made from a path is valid even without a companion path.
    const TrackedObjectRecord none;
    EXPECT_FALSE(none.isValid());
    EXPECT_TRUE(none.getPath().isEmpty());
    EXPECT_FALSE(TrackedObjectRecord::emptyRecord().isValid());

    const TrackedObjectRecord fromPath(L"/job/a.txt");
    EXPECT_TRUE(fromPath.isValid());
    EXPECT_EQ(fromPath.getPathReference().toString(), L"/job/a.txt");
    EXPECT_TRUE(fromPath.getCompanionPath().isEmpty());
    const TrackedObjectRecord withCompanion(L"/job/a.txt", L"/repo/a.txt");
    EXPECT_EQ(withCompanion.getCompanionPath().toString(), L"/repo/a.txt");
}

TEST(RevisionInfo, DateTextIsTheLocalDate)
{
    chxtest::TestEnvironment env;
    const RevisionInfo info(L"", L"", 1, 1796565900, 1); // 2026-12-13 14:05 UTC
    // The expected text comes from the same `TimeUtil` call rather than a fixed string. The test
    // therefore checks only agreement and non-emptiness, and does not depend on the local time
    // zone.
    EXPECT_EQ(info.getDateString(), TimeUtil::getRevisionDateString(1796565900));
    EXPECT_FALSE(info.getDateString().empty());
}
