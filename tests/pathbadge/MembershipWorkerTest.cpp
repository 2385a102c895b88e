/*
 * Drives MembershipWorker: requests go in, the worker asks a delegate it builds on its own thread,
 * stores answers in a shared MembershipCache, and reports each answer through a callback. The
 * fixture records those reports under a mutex because the callback runs on the worker thread.
 * ScriptedJobs counts job and checkout calls and can hold a call back until released. That lets
 * tests queue further requests, forget the cache or stop the worker while one call is in progress.
 * Members are destroyed in reverse order, so worker goes before the cache, script and answer list
 * it uses.
 */
#include "ScriptedJobs.h"
#include "WaitFor.h"

#include "pathbadge/core/MembershipCache.h"
#include "pathbadge/core/MembershipWorker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;
using pathbadge::Membership;
using pathbadge::MembershipCache;
using pathbadge::MembershipWorker;
using testing::ElementsAre;
using testing::Pair;
using testing::UnorderedElementsAre;

// The worker's own delegate (made on its thread) hands every call to the test's script.
class ForwardingJobs : public TrackingJobManagerDelegate {
public:
    using TrackingJobManagerDelegate::getTrackingJob;
    // Holds a reference only, so the fixture's ScriptedJobs must outlive every delegate the worker
    // makes.
    explicit ForwardingJobs(ScriptedJobs& script) : script_(script) {}
    // The using declaration above keeps the base class's other getTrackingJob overloads visible
    // beside this override.
    TrackingJob getTrackingJob(const FileLocation& path) override { return script_.getTrackingJob(path); }
    FileLocation getLeftOutCheckout(const FileLocation& path) override { return script_.getLeftOutCheckout(path); }

private:
    ScriptedJobs& script_;
};

class MembershipWorkerTest : public testing::Test {
protected:
    // Called from worker's member initializer, after scripted exists because it is declared
    // earlier. The holdings set here must be in place before the worker's first call.
    MembershipWorker::Options options()
    {
        scripted.jobHolding = docsJobHolding;
        scripted.checkoutHolding = theirCheckoutHolding;
        MembershipWorker::Options options;
        options.configFileExists = [] { return true; };
        // Each delegate the worker makes forwards to the same script, so call counts add up across
        // delegates.
        options.makeDelegate = [this] { return std::make_unique<ForwardingJobs>(scripted); };
        return options;
    }
    // Runs on the worker thread, so it must lock before appending.
    void record(const std::wstring& path, Membership membership)
    {
        std::lock_guard lock(mutex);
        answers.emplace_back(path, membership);
    }
    // Returns a copy taken under the lock, so callers can inspect it while the worker keeps
    // appending.
    std::vector<std::pair<std::wstring, Membership>> answered()
    {
        std::lock_guard lock(mutex);
        return answers;
    }
    // Polls the recorded count; tests ASSERT on it, so a worker that never answers ends the test
    // instead of reading a short vector.
    bool waitForAnswers(std::size_t count)
    {
        return chxtest::waitFor([&] { return answered().size() >= count; });
    }
    ScriptedJobs& jobs() { return scripted; }

    std::mutex mutex;
    std::vector<std::pair<std::wstring, Membership>> answers;
    ScriptedJobs scripted;
    MembershipCache cache;
    MembershipWorker worker{cache, [this](const std::wstring& path, Membership m) { record(path, m); }, options()};
};

TEST_F(MembershipWorkerTest, AnswersAreKeptAndReportedAndAskedOnlyOnce)
{
    worker.request(L"/docs/a.txt", false);
    worker.request(L"/elsewhere/b.txt", false);
    ASSERT_TRUE(waitForAnswers(2));
    // ElementsAre is ordered: the two answers come back in the order they were requested.
    EXPECT_THAT(answered(), ElementsAre(Pair(L"/docs/a.txt", Membership::Member),
                                        Pair(L"/elsewhere/b.txt", Membership::NotMember)));
    EXPECT_EQ(cache.find(L"/docs/a.txt", false), true);
    EXPECT_EQ(cache.find(L"/elsewhere/b.txt", false), false);

    // Asked again (the file manager had no answer yet when it asked): the kept answer comes back.
    worker.request(L"/docs/a.txt", false);
    // The repeated request is answered from the cache, so the job lookup count stays at two.
    ASSERT_TRUE(waitForAnswers(3));
    EXPECT_EQ(jobs().calls, 2);
}

// The user's checkout /docs/theirs is left out: no emblem in it, and what one answer told of
// a folder decides its neighbours, with as few calls as the answers leave open.
TEST_F(MembershipWorkerTest, ItemsOfALeftOutCheckoutCarryNoEmblemAndTheirNeighboursAreDecidedByThem)
{
    // Each row adds the calls its request needed to the running totals checked after it. For
    // example, /docs/theirs/a.txt costs one job and one checkout call. After that, b.txt, src and
    // run.log under it cost nothing. /docs/theirs costs one checkout call, because its job is
    // already known but a folder may itself be a checkout. /docs/run.log costs nothing, since an
    // excluded item needs no checkout check.
    const struct {
        const wchar_t* path;
        bool isDirectory;
        Membership expected;
        int jobCalls;      // the calls it took, after those of the items above it
        int checkoutCalls;
    } cases[] = {
        {L"/docs/theirs/a.txt", false, Membership::NotMember, 1, 1},
        {L"/docs/theirs/b.txt", false, Membership::NotMember, 0, 0}, // its folder lies in the checkout
        {L"/docs/theirs/src", true, Membership::NotMember, 0, 0},    // and so does every subfolder
        {L"/docs/theirs/run.log", false, Membership::NotMember, 0, 0},
        {L"/docs/a.txt", false, Membership::Member, 1, 1},
        {L"/docs/b.txt", false, Membership::Member, 0, 0},
        {L"/docs/theirs", true, Membership::NotMember, 0, 1}, // the job is known, the checkout is not
        {L"/docs/sub", true, Membership::Member, 0, 1},      // a subfolder may be a checkout itself
        {L"/docs/run.log", false, Membership::NotMember, 0, 0}, // excluded: no checkout to ask
    };
    int jobCalls = 0;
    int checkoutCalls = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& item = cases[i];
        const std::string name(item.path, item.path + wcslen(item.path));
        worker.request(item.path, item.isDirectory);
        // Waiting for i + 1 answers makes sure this row's answer, not an earlier one, is the last
        // recorded before the counts are compared.
        ASSERT_TRUE(waitForAnswers(i + 1)) << name;
        EXPECT_EQ(answered().back().second, item.expected) << name;
        jobCalls += item.jobCalls;
        checkoutCalls += item.checkoutCalls;
        EXPECT_EQ(jobs().calls, jobCalls) << name;
        EXPECT_EQ(jobs().checkoutCalls, checkoutCalls) << name;
    }
    EXPECT_EQ(cache.leftOutCheckoutOf(L"/docs/theirs/b.txt", false), L"/docs/theirs");
    // An empty string means the path was checked and lies in no left-out checkout, unlike nullopt,
    // which means not known.
    EXPECT_EQ(cache.leftOutCheckoutOf(L"/docs/b.txt", false), L"");
}

TEST_F(MembershipWorkerTest, RequestsForAPathAlreadyQueuedAreAskedOnce)
{
    // The held first call keeps the worker busy, so both requests for /other/a.txt are queued
    // together and are asked only once.
    jobs().holdBack();
    worker.request(L"/docs/held.txt", false);
    jobs().waitForHeldCall();
    worker.request(L"/other/a.txt", false);
    worker.request(L"/other/a.txt", false);
    jobs().release();
    ASSERT_TRUE(waitForAnswers(2));
    EXPECT_EQ(jobs().calls, 2);
}

TEST_F(MembershipWorkerTest, AFailedCallAnswersTheWholeQueueUnknownWithoutAskingIt)
{
    jobs().holdBack();
    worker.request(L"/docs/a.txt", false);
    jobs().waitForHeldCall();
    worker.request(L"/docs/b.txt", false);
    worker.request(L"/docs/c.txt", false);
    jobs().failing = true;
    jobs().release();
    ASSERT_TRUE(waitForAnswers(3));
    // Unordered, because the held call's answer and the queued ones need not be reported in
    // request order.
    EXPECT_THAT(answered(), UnorderedElementsAre(Pair(L"/docs/a.txt", Membership::Unknown),
                                                 Pair(L"/docs/b.txt", Membership::Unknown),
                                                 Pair(L"/docs/c.txt", Membership::Unknown)));
    EXPECT_EQ(jobs().calls, 1);
    // Unknown answers are not stored, so the cache still has nothing for b.txt and the next
    // request goes to the script.
    EXPECT_FALSE(cache.find(L"/docs/b.txt", false).has_value());

    // The core server back: the next request asks again.
    jobs().failing = false;
    worker.request(L"/docs/b.txt", false);
    ASSERT_TRUE(waitForAnswers(4));
    EXPECT_EQ(answered().back(), std::make_pair(std::wstring(L"/docs/b.txt"), Membership::Member));
}

TEST_F(MembershipWorkerTest, AnAnswerAskedBeforeAJobChangedIsReportedButNotKept)
{
    jobs().holdBack();
    worker.request(L"/docs/a.txt", false);
    jobs().waitForHeldCall();
    // Forgetting while the call is held means its answer was asked for under an older cache
    // generation, so it is reported but not stored.
    cache.forgetAll();
    jobs().release();
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_FALSE(cache.find(L"/docs/a.txt", false).has_value());
}

TEST_F(MembershipWorkerTest, ACallWaitingLongIsSeen)
{
    jobs().holdBack();
    worker.request(L"/docs/a.txt", false);
    jobs().waitForHeldCall();
    // True once the held call has lasted past 20 ms; after release nothing is waiting, so even a 0
    // ms limit gives false.
    EXPECT_TRUE(chxtest::waitFor([&] { return worker.isWaitingLongerThan(20ms); }));
    jobs().release();
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_FALSE(worker.isWaitingLongerThan(0ms));
}

TEST_F(MembershipWorkerTest, StopWaitsForTheCallInHandAndDropsTheQueue)
{
    jobs().holdBack();
    worker.request(L"/docs/a.txt", false);
    jobs().waitForHeldCall();
    worker.request(L"/docs/b.txt", false);
    std::atomic<bool> stopped{false};
    // stop runs on another thread because it blocks until the held call returns; stopped is atomic
    // so the test thread can read it.
    std::thread stopper([&] {
        worker.stop();
        stopped = true;
    });
    std::this_thread::sleep_for(50ms); // stop must not return while the call is in hand
    EXPECT_FALSE(stopped);
    jobs().release();
    stopper.join();
    // The queued b.txt was dropped, and the request after stop makes no call, so only the held
    // call was ever made.
    EXPECT_EQ(jobs().calls, 1);
    worker.request(L"/docs/c.txt", false); // after stop: ignored
    EXPECT_EQ(jobs().calls, 1);
}

} // namespace
