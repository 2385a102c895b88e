/*
 * Runs CIconOverlay against scripted job lookups. A table of paths checks two things for each
 * path: the Membership that membershipOf reports, and the S_OK or S_FALSE that IsMemberOf turns it
 * into. The other tests check three more things: a false configuration callback stops every
 * lookup, a failed lookup is reported as Unknown and is not remembered, and the priority and
 * overlay picture are fixed values.
 */
#include "ScriptedJobs.h"

#include "pathbadge/core/IconOverlay.h"

#include <gtest/gtest.h>

namespace {

using pathbadge::CIconOverlay;
using pathbadge::Membership;

struct Case {
    const wchar_t* path;
    Membership expected;
};

// Lets googletest name a failing case by its path. The wide path is narrowed one character at a
// time, so only ASCII paths print as written.
void PrintTo(const Case& item, std::ostream* out)
{
    *out << std::string(item.path, item.path + wcslen(item.path));
}

class IconOverlayTest : public testing::TestWithParam<Case> {
protected:
    IconOverlayTest()
    {
        jobs.jobHolding = docsJobHolding;
        jobs.checkoutHolding = theirCheckoutHolding;
    }
    ScriptedJobs jobs;
    bool configured = true;
    // Declared after jobs and configured, so both exist when overlay is built. The lambda reads
    // configured each time the overlay calls it.
    CIconOverlay overlay{jobs, [this] { return configured; }};
};

TEST_P(IconOverlayTest, ItemCarriesTheOverlayWhenTheJobHoldingItTracksIt)
{
    const Case& item = GetParam();
    EXPECT_EQ(overlay.membershipOf(item.path), item.expected);
    EXPECT_EQ(overlay.IsMemberOf(item.path, 0), item.expected == Membership::Member ? platform::S_OK : platform::S_FALSE);
}

// Trailing-slash and file URL forms of /docs count as members. Dot names, tilde-prefixed names,
// build and .log items are expected to be left out. /docsmore and /docs/theirsmore show that /docs
// and /docs/theirs match only whole path parts, and the empty path is never a member.
INSTANTIATE_TEST_SUITE_P(
    Items, IconOverlayTest,
    testing::Values(Case{L"/docs", Membership::Member}, Case{L"/docs/", Membership::Member},
                    Case{L"file:///docs/a.txt", Membership::Member}, Case{L"/docs/a.txt", Membership::Member},
                    Case{L"/docs/sub/deep/b.txt", Membership::Member},
                    Case{L"/docs/.svn", Membership::NotMember}, Case{L"/docs/.svn/wc.db", Membership::NotMember},
                    Case{L"/docs/sub/.hidden", Membership::NotMember},
                    Case{L"/docs/~draft.txt", Membership::NotMember},
                    Case{L"/docs/build", Membership::NotMember}, Case{L"/docs/build/out.o", Membership::NotMember},
                    Case{L"/docs/sub/run.log", Membership::NotMember}, Case{L"/docsmore/a.txt", Membership::NotMember},
                    Case{L"/docs/theirs", Membership::NotMember}, Case{L"/docs/theirs/a.txt", Membership::NotMember},
                    Case{L"/docs/theirsmore/a.txt", Membership::Member},
                    Case{L"/elsewhere/a.txt", Membership::NotMember}, Case{L"", Membership::NotMember}));

// With the configuration callback returning false, IsMemberOf answers S_FALSE and the job lookup
// count stays at zero.
TEST(IconOverlay, WithoutAConfigurationFileNothingIsAsked)
{
    ScriptedJobs jobs;
    jobs.jobHolding = docsJobHolding;
    CIconOverlay overlay(jobs, [] { return false; });
    EXPECT_EQ(overlay.IsMemberOf(L"/docs/a.txt", 0), platform::S_FALSE);
    EXPECT_EQ(jobs.calls, 0);
}

TEST(IconOverlay, AFailedCallIsUnknownAndNoOverlay)
{
    ScriptedJobs jobs;
    jobs.jobHolding = docsJobHolding;
    jobs.failing = true;
    CIconOverlay overlay(jobs, [] { return true; });
    EXPECT_EQ(overlay.membershipOf(L"/docs/a.txt"), Membership::Unknown);
    EXPECT_EQ(overlay.IsMemberOf(L"/docs/a.txt", 0), platform::S_FALSE);
    // The next query asks again.
    jobs.failing = false;
    EXPECT_EQ(overlay.IsMemberOf(L"/docs/a.txt", 0), platform::S_OK);
    // Three lookups are counted: membershipOf and IsMemberOf while failing, then IsMemberOf again.
    // The third one shows the failure was not remembered.
    EXPECT_EQ(jobs.calls, 3);
}

TEST(IconOverlay, PriorityAndPictureAreFixed)
{
    ScriptedJobs jobs;
    CIconOverlay overlay(jobs, [] { return true; });
    int priority = 0;
    EXPECT_EQ(overlay.GetPriority(priority), platform::S_OK);
    EXPECT_EQ(priority, 10);
    std::wstring icon;
    int index = -1;
    unsigned flags = 0;
    EXPECT_EQ(overlay.GetOverlayInfo(icon, index, flags), platform::S_OK);
    EXPECT_EQ(icon, L"emblem-chronodex");
    EXPECT_EQ(index, 0);
    EXPECT_EQ(flags, 3u);
}

} // namespace
