// The context menu's two threads against a fake core server on the private bus: the facts
// worker that keeps what the menu is built from, and the command worker that carries out the
// chosen commands and has the helper program show their outcome.
#include "pathbadge/core/HelperRequest.h"
#include "pathbadge/core/MenuCommandWorker.h"
#include "pathbadge/core/MenuFactsCache.h"
#include "pathbadge/core/MenuFactsWorker.h"

#include "FakeServer.h"
#include "PrivateBus.h"
#include "TestEnvironment.h"
#include "WaitFor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

using namespace pathbadge;
using namespace std::chrono_literals;
using chxtest::FakeValue;

// Keeps the argument lists that helperArguments builds instead of starting a program. The command
// worker launches from its own thread, so access is locked, and the mutex is mutable so the const
// requests() can lock it.
class RecordingHelper : public HelperLauncher {
public:
    void launch(const HelperRequest& request) override
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(helperArguments(request));
    }
    std::vector<std::vector<std::string>> requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::vector<std::string>> requests_;
};

// The core server's answer of a job at /docs (id 7).
FakeValue docsJob()
{
    return FakeValue::list({7, "/docs", 0, 0, 0, FakeValue::list({0, 1, 1, 0, ""})});
}

// The core server fake is built last, after the environment and private bus it depends on, and
// destroyed first.
class MenuWorkers : public testing::Test {
protected:
    chxtest::TestEnvironment environment;
    chxtest::PrivateBus bus;
    chxtest::FakeServer core{chxtest::coreServerAddress()};
};

TEST_F(MenuWorkers, FactsAreKeptAndOnlyAnotherMenuIsNews)
{
    core.answer("getTrackingForJob", {docsJob()});
    // The callback's flag tells whether this answer differs from what the cache held before: true
    // the first time, false for an identical repeat, and true again after forgetAll empties the
    // cache.
    MenuFactsCache cache(0ms);
    std::mutex mutex;
    std::vector<std::pair<std::wstring, bool>> answers;
    MenuFactsWorker worker(cache, [&](const std::wstring& path, bool changed) {
        std::lock_guard lock(mutex);
        answers.emplace_back(path, changed);
    });
    const auto answered = [&](std::size_t count) {
        return chxtest::waitFor([&] {
            std::lock_guard lock(mutex);
            return answers.size() >= count;
        });
    };

    worker.request(L"/docs/a.txt");
    ASSERT_TRUE(answered(1));
    const MenuFactsCache::Found found = cache.find(L"/docs/a.txt");
    ASSERT_TRUE(found.facts);
    EXPECT_EQ(found.facts->job.getId(), 7);
    // reached records that the core server answered, as opposed to the failed read kept below.
    EXPECT_TRUE(found.facts->reached);

    worker.request(L"/docs/a.txt");
    ASSERT_TRUE(answered(2));
    // A job change forgets the facts: the next answer is news again.
    cache.forgetAll();
    worker.request(L"/docs/a.txt");
    ASSERT_TRUE(answered(3));
    std::lock_guard lock(mutex);
    EXPECT_EQ(answers[0], std::make_pair(std::wstring(L"/docs/a.txt"), true));
    EXPECT_EQ(answers[1], std::make_pair(std::wstring(L"/docs/a.txt"), false));
    EXPECT_EQ(answers[2], std::make_pair(std::wstring(L"/docs/a.txt"), true));
}

// An item in the user's checkout that is left out: what the core server says of its checkout is
// kept with the facts, and its history and tag commands say why instead of opening a page.
TEST_F(MenuWorkers, AnItemOfALeftOutCheckoutIsToldAsSuch)
{
    core.answer("getTrackingForJob", {docsJob()});
    // Any path asked about is answered with the checkout /docs/theirs. The facts keep it and hold
    // no valid tracked object, and getTrackedObject is never called.
    core.answer("getLeftOutCheckout", {FakeValue("/docs/theirs")});
    MenuFactsCache cache(0ms);
    std::atomic<int> answers{0};
    MenuFactsWorker worker(cache, [&](const std::wstring&, bool) { ++answers; });
    worker.request(L"/docs/theirs/a.txt");
    ASSERT_TRUE(chxtest::waitFor([&] { return answers > 0; }));
    const std::optional<MenuFacts> facts = cache.find(L"/docs/theirs/a.txt").facts;
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->leftOutCheckout, L"/docs/theirs");
    EXPECT_FALSE(facts->object.isValid());
    ASSERT_EQ(core.callsOf("getLeftOutCheckout").size(), 1u);
    EXPECT_EQ(core.callsOf("getLeftOutCheckout")[0].args[0].asString(), "/docs/theirs/a.txt");
    EXPECT_TRUE(core.callsOf("getTrackedObject").empty()); // nothing of it is recorded

    auto helper = std::make_shared<RecordingHelper>();
    MenuCommandWorker commands(helper);
    const std::pair<int, const char*> said[] = {
        {COMMAND_HISTORY, "/docs/theirs/a.txt lies in your own Subversion checkout /docs/theirs, which Chronodex "
                          "leaves out: nothing in it is recorded, so it has no history in Chronodex."},
        {COMMAND_TAG, "/docs/theirs/a.txt lies in your own Subversion checkout /docs/theirs, which Chronodex leaves "
                      "out: nothing in it is recorded, so it cannot be tagged."},
    };
    // A command carrying leftOutCheckout makes no core server call. It has the helper show an
    // --information text naming the item and its checkout, worded per command.
    for (const auto& [code, text] : said) {
        MenuCommand command;
        command.code = code;
        command.path = L"/docs/theirs/a.txt";
        command.leftOutCheckout = L"/docs/theirs";
        commands.run(command);
    }
    MenuCommand root;
    root.code = COMMAND_HISTORY;
    root.path = L"/docs/theirs";
    root.leftOutCheckout = L"/docs/theirs";
    // When the path is the checkout itself, the text calls it the checkout, not an item lying in
    // it.
    commands.run(root);
    ASSERT_TRUE(chxtest::waitFor([&] { return helper->requests().size() >= 3; }));
    // Helper requests arrive in the order the commands were run, so index i matches said[i].
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(helper->requests()[i], (std::vector<std::string>{"--information", said[i].second}));
    EXPECT_EQ(helper->requests()[2],
              (std::vector<std::string>{"--information", "/docs/theirs is your own Subversion checkout, which "
                                                         "Chronodex leaves out: nothing in it is recorded, so it "
                                                         "has no history in Chronodex."}));
}

TEST_F(MenuWorkers, AFailedReadIsKeptAsNoMenu)
{
    core.fail("getTrackingForJob", platform::RPC_S_CALL_FAILED);
    MenuFactsCache cache(0ms);
    std::atomic<int> answers{0};
    MenuFactsWorker worker(cache, [&](const std::wstring&, bool) { ++answers; });
    worker.request(L"/docs");
    ASSERT_TRUE(chxtest::waitFor([&] { return answers > 0; }));
    // A failed read is still stored, with reached false, so the path is known to have no menu
    // rather than being unasked.
    ASSERT_TRUE(cache.find(L"/docs").facts);
    EXPECT_FALSE(cache.find(L"/docs").facts->reached);
}

// The file manager's thread waits only for a call already on its way, and only so long.
TEST_F(MenuWorkers, AWaitForAnAnswerEndsWithTheAnswerOrAtTheLimit)
{
    core.answer("getTrackingForJob", {docsJob()});
    // The 1500 ms delay outlasts the 100 ms wait below, and the later wait of up to 60 s receives
    // the answer.
    core.delay("getTrackingForJob", 1500ms);
    MenuFactsCache cache(0ms);
    MenuFactsWorker worker(cache, {});
    // No request is in flight for this path, so the wait returns false without an answer to wait
    // for.
    EXPECT_FALSE(worker.waitForAnswer(L"/docs/a.txt", 60s)); // nothing asked: nothing to wait for

    worker.request(L"/docs/a.txt");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(worker.waitForAnswer(L"/docs/a.txt", 100ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
    EXPECT_TRUE(worker.waitForAnswer(L"/docs/a.txt", 60s));
    ASSERT_TRUE(cache.find(L"/docs/a.txt").facts);
    EXPECT_EQ(cache.find(L"/docs/a.txt").facts->job.getId(), 7);

    // A stop ends every wait at once, though a call is in hand.
    worker.request(L"/docs/b.txt");
    // Waits until the server has the second call, so the stop below comes while that call is
    // delayed in hand.
    ASSERT_TRUE(chxtest::waitFor([&] { return core.callsOf("getTrackingForJob").size() >= 2; }));
    const auto stopped = std::chrono::steady_clock::now();
    std::thread stopper([&] { worker.stop(); });
    // The stop on the other thread ends this wait within a second, though the delayed call has not
    // returned.
    EXPECT_FALSE(worker.waitForAnswer(L"/docs/b.txt", 60s));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 1000ms);
    stopper.join();
}

TEST_F(MenuWorkers, CommandsReachTheCoreServerInOrderAndTheirOutcomeIsShown)
{
    // Only excludeFromTracking has a scripted answer, whose message text the helper later shows
    // after the generic error line.
    core.answer("excludeFromTracking", {FakeValue::list({"There is no file or folder /docs/gone.", 7})});
    auto helper = std::make_shared<RecordingHelper>();
    MenuCommandWorker commands(helper);
    MenuCommand pause;
    pause.code = COMMAND_PAUSE;
    pause.path = L"/docs";
    pause.job = TrackingJob(7);
    MenuCommand exclude;
    exclude.code = COMMAND_EXCLUDE;
    exclude.path = L"/docs/gone";
    MenuCommand revision;
    revision.code = COMMAND_FIRST_REVISION;
    revision.object = TrackedObjectRecord(L"/docs/a.txt", L"file:///repo/docs/a.txt");
    revision.revision = 12;
    // Run in this order; the helper requests and core server calls checked below follow the same
    // order.
    for (const MenuCommand& command : {pause, exclude, revision})
        commands.run(command);

    ASSERT_TRUE(chxtest::waitFor([&] { return helper->requests().size() >= 3; }));
    // Pause succeeds and shows a fixed information text.
    EXPECT_EQ(helper->requests()[0], (std::vector<std::string>{"--information", "Tracking is now paused for this folder."}));
    EXPECT_EQ(helper->requests()[1],
              (std::vector<std::string>{"--error", "Sorry, but I was unable to complete the operation.\n"
                                                   "There is no file or folder /docs/gone."}));
    // The revision command reaches the helper as the revision number, path and URL, under
    // --view-or-restore.
    EXPECT_EQ(helper->requests()[2],
              (std::vector<std::string>{"--view-or-restore", "12", "/docs/a.txt", "file:///repo/docs/a.txt"}));
    ASSERT_EQ(core.callsOf("pauseTrackingJob").size(), 1u);
    // The pause command sends the job's id, 7, taken from command.job.
    EXPECT_EQ(core.callsOf("pauseTrackingJob")[0].args[0].asNumber(), 7);
    ASSERT_EQ(core.callsOf("excludeFromTracking").size(), 1u);
    EXPECT_EQ(core.callsOf("excludeFromTracking")[0].args[0].asString(), "/docs/gone");
}

TEST_F(MenuWorkers, AFailedCommandIsShownAndCommandsAfterAStopAreIgnored)
{
    core.fail("resumeTrackingJob", platform::RPC_S_CALL_FAILED);
    auto helper = std::make_shared<RecordingHelper>();
    MenuCommandWorker commands(helper);
    MenuCommand resume;
    resume.code = COMMAND_RESUME;
    resume.job = TrackingJob(7);
    commands.run(resume);
    ASSERT_TRUE(chxtest::waitFor([&] { return !helper->requests().empty(); }));
    // A call that fails outright shows the generic error without a second line, unlike the
    // scripted message above.
    EXPECT_EQ(helper->requests()[0], (std::vector<std::string>{"--error", "Sorry, but I was unable to complete the operation."}));

    commands.stop();
    MenuCommand start;
    start.code = COMMAND_START_TRACKING;
    start.path = L"/docs";
    // After stop, neither run reaches the helper or the core server, so both counts stay at one.
    commands.run(start);
    commands.run(resume);
    EXPECT_EQ(helper->requests().size(), 1u);
    EXPECT_EQ(core.callsOf("resumeTrackingJob").size(), 1u);
}

} // namespace
