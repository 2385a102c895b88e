#include "ScriptedJobs.h"

#include "pathbadge/core/MembershipCache.h"

#include <gtest/gtest.h>

namespace {

using pathbadge::MembershipCache;

// What the core server answers for an item the job tracks outside every checkout, for one the job
// does not track (nothing more asked), and for one in the user's checkout.
MembershipCache::Answer tracked(const TrackingJob& job) { return {job, std::wstring()}; }
MembershipCache::Answer notAsked(const TrackingJob& job) { return {job, std::nullopt}; }
MembershipCache::Answer inCheckout(const std::wstring& checkout) { return {docsJob(), checkout}; }

struct Known {
    const wchar_t* path;
    bool isDirectory;
    std::optional<bool> expected;
};

// What one answer of the core server decides about the neighbours of the item asked for.
TEST(MembershipCache, OneAnswerDecidesTheItemsOfItsFolder)
{
    MembershipCache cache;
    EXPECT_TRUE(cache.store(L"/docs/a.txt", false, tracked(docsJob()), cache.generation()));
    EXPECT_FALSE(cache.store(L"/home/x.txt", false, notAsked(TrackingJob()), cache.generation()));
    // The job folder itself says nothing of its own folder's other items.
    EXPECT_TRUE(cache.store(L"/docs", true, tracked(docsJob()), cache.generation()));

    const Known cases[] = {
        {L"/docs/a.txt", false, true},      // asked
        {L"/docs/b.txt", false, true},      // same job, its rules
        {L"/docs/run.log", false, false},   // excluded by the job's rules
        {L"/docs/.svn", true, false},       // administration
        {L"/docs/sub", true, {}},           // a folder of the job may be a checkout of the user's
        {L"/docs/sub/c.txt", false, {}},    // another folder: not known yet
        {L"/home/y.txt", false, false},     // no job holds /home, so none holds its files
        {L"/home/docs", true, {}},          // but a folder there may be a job folder
        {L"/other.txt", false, {}},         // the job folder's own folder is not decided
    };
    for (const Known& item : cases) {
        const std::string name(item.path, item.path + wcslen(item.path));
        EXPECT_EQ(cache.find(item.path, item.isDirectory), item.expected) << name;
    }
}

// A folder's own answer (asked when it was shown in its parent) decides its items before the
// folder is opened.
TEST(MembershipCache, AFoldersAnswerDecidesItsOwnItems)
{
    MembershipCache cache;
    cache.store(L"/docs", true, tracked(docsJob()), cache.generation());
    cache.store(L"/docs/sub", true, tracked(docsJob()), cache.generation());
    cache.store(L"/home", true, notAsked(TrackingJob()), cache.generation());

    const Known cases[] = {
        {L"/docs/b.txt", false, true},        // the job folder's items
        {L"/docs/run.log", false, false},     // excluded by the job's rules
        {L"/docs/sub/c.txt", false, true},    // a folder inside the job
        {L"/docs/sub/deep", true, {}},
        {L"/home/y.txt", false, false},       // no job holds /home, so none holds its files
        {L"/home/docs", true, {}},            // but a folder there may be a job folder
        {L"/other.txt", false, false},        // nor "/", which holds /home
    };
    for (const Known& item : cases) {
        const std::string name(item.path, item.path + wcslen(item.path));
        EXPECT_EQ(cache.find(item.path, item.isDirectory), item.expected) << name;
    }
    EXPECT_EQ(cache.holderOf(L"/docs/sub/c.txt", false)->getId(), docsJob().getId());
}

// Nothing in the user's checkout is recorded: no emblem there, and whatever lies in a folder of
// the checkout lies in it too; the checkout's own folder tells nothing of the folder around it.
TEST(MembershipCache, ItemsOfALeftOutCheckoutCarryNoEmblemAndDecideTheirFolder)
{
    MembershipCache cache;
    EXPECT_FALSE(cache.store(L"/docs/theirs", true, inCheckout(L"/docs/theirs"), cache.generation()));
    EXPECT_FALSE(cache.store(L"/docs/theirs/src/a.c", false, inCheckout(L"/docs/theirs"), cache.generation()));
    // A job folder in a checkout the user made around it.
    TrackingJob workJob = docsJob();
    workJob.setPath(FileLocation(L"/work/docs"));
    EXPECT_FALSE(cache.store(L"/work/docs", true, {workJob, L"/work"}, cache.generation()));

    const struct {
        const wchar_t* path;
        bool isDirectory;
        std::optional<bool> member;
        std::optional<std::wstring> checkout;
    } cases[] = {
        {L"/docs/theirs/b.txt", false, false, L"/docs/theirs"},
        {L"/docs/theirs/lib", true, false, L"/docs/theirs"},
        {L"/docs/theirs/run.log", false, false, L"/docs/theirs"},
        {L"/docs/theirs/src/b.c", false, false, L"/docs/theirs"},
        {L"/docs/b.txt", false, {}, {}}, // beside the checkout: not known
        {L"/work/docs/a.txt", false, false, L"/work"},
        {L"/work/docs/sub", true, false, L"/work"},
    };
    for (const auto& item : cases) {
        const std::string name(item.path, item.path + wcslen(item.path));
        EXPECT_EQ(cache.find(item.path, item.isDirectory), item.member) << name;
        EXPECT_EQ(cache.leftOutCheckoutOf(item.path, item.isDirectory), item.checkout) << name;
    }

    // An answer beside the checkout decides the files there, not the folders.
    cache.store(L"/docs/a.txt", false, tracked(docsJob()), cache.generation());
    EXPECT_EQ(cache.find(L"/docs/b.txt", false), true);
    EXPECT_EQ(cache.leftOutCheckoutOf(L"/docs/b.txt", false), L"");
    EXPECT_EQ(cache.find(L"/docs/new", true), std::nullopt);
    EXPECT_EQ(cache.leftOutCheckoutOf(L"/docs/new", true), std::nullopt);
    EXPECT_EQ(cache.holderOf(L"/docs/new", true)->getId(), docsJob().getId());
}

TEST(MembershipCache, AnswersAskedBeforeAForgetAreNotKept)
{
    MembershipCache cache;
    const auto before = cache.generation();
    cache.store(L"/docs/a.txt", false, tracked(docsJob()), before);
    cache.forgetAll();
    EXPECT_FALSE(cache.find(L"/docs/a.txt", false).has_value());
    EXPECT_FALSE(cache.find(L"/docs/b.txt", false).has_value());
    // Still answered (the caller shows it), but not kept.
    EXPECT_TRUE(cache.store(L"/docs/a.txt", false, tracked(docsJob()), before));
    EXPECT_FALSE(cache.find(L"/docs/a.txt", false).has_value());
}

// What the menu builds on while its own facts are on their way.
TEST(MembershipCache, TheJobHoldingAnItemIsKnownOnceAnAnswerDecidedIt)
{
    MembershipCache cache;
    cache.store(L"/docs", true, tracked(docsJob()), cache.generation());
    cache.store(L"/docs/a.txt", false, tracked(docsJob()), cache.generation());
    cache.store(L"/home/x.txt", false, notAsked(TrackingJob()), cache.generation());

    const auto holder = [&](const wchar_t* path, bool isDirectory) -> std::optional<int> {
        const std::optional<TrackingJob> job = cache.holderOf(path, isDirectory);
        return job ? std::optional<int>(job->getId()) : std::nullopt;
    };
    EXPECT_EQ(holder(L"/docs", true), docsJob().getId());         // the job folder itself
    EXPECT_EQ(holder(L"/docs/run.log", false), docsJob().getId()); // held, though not tracked
    EXPECT_EQ(holder(L"/docs/sub", true), docsJob().getId());
    EXPECT_EQ(holder(L"/home/y.txt", false), 0);                   // held by none
    EXPECT_EQ(holder(L"/home/docs", true), std::nullopt);          // may be a job folder
    EXPECT_EQ(holder(L"/docs/sub/c.txt", false), std::nullopt);    // nothing asked there
}

// Browsing many folders keeps what the most recently used ones told, not everything ever shown.
TEST(MembershipCache, OnlyTheFoldersUsedMostRecentlyAreKept)
{
    MembershipCache cache(3);
    for (const wchar_t* path : {L"/f1/a.txt", L"/f2/a.txt", L"/f3/a.txt"})
        cache.store(path, false, notAsked(TrackingJob()), cache.generation());
    EXPECT_TRUE(cache.find(L"/f1/b.txt", false).has_value()); // f1 used again: now the newest
    cache.store(L"/f4/a.txt", false, notAsked(TrackingJob()), cache.generation());

    EXPECT_EQ(cache.foldersKept(), 3u);
    EXPECT_FALSE(cache.find(L"/f2/a.txt", false).has_value()); // the least recently used went
    for (const wchar_t* path : {L"/f1/a.txt", L"/f3/a.txt", L"/f4/a.txt"})
        EXPECT_TRUE(cache.find(path, false).has_value());
}

} // namespace
