/*
 * Checks GlobalPreDispatcher, which stands before the job dispatchers. It holds deletions for a
 * hold period given to its constructor, pairs a held deletion with a later creation of the same
 * file name into a rename, and passes every other event straight on. Each RecordingDispatcher
 * plays a job, and NullDispatcher::instance() marks an event that lies in no job. The tests read
 * what each job received and heldDeletionCount(). They also check that forgetDispatcher keeps a
 * removed job from ever being called, including while another thread keeps registering events.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "EventFactory.h"
#include "EventText.h"
#include "RecordingDispatcher.h"
#include "TestEnvironment.h"
#include "WaitFor.h"
#include "watchpost/GlobalPreDispatcher.h"
#include "watchpost/NullDispatcher.h"

using namespace std::chrono_literals;
using chxtest::changed;
using chxtest::created;
using chxtest::deleted;
using chxtest::makeEvent;
using chxtest::RecordingDispatcher;
using chxtest::renamed;
using chxtest::waitFor;

namespace {

// What a job dispatcher received, one line per event.
std::vector<std::string> describe(const RecordingDispatcher& recorder)
{
    std::vector<std::string> lines;
    for (const auto& registration : recorder.taken()) {
        lines.push_back(chxtest::describeEvent(registration.event));
        // Every delivery a job receives must name the null dispatcher as its further target.
        EXPECT_TRUE(NullDispatcher::isNull(*registration.dispatcher))
            << "events leave the pre-dispatcher with no further target";
    }
    return lines;
}

class GlobalPreDispatcherTest : public ::testing::Test {
protected:
    chxtest::TestEnvironment environment;
    RecordingDispatcher jobA;
    RecordingDispatcher jobB;
    IEventDispatcher& none = NullDispatcher::instance();
};

// One deletion and one creation registered in turn, with what each job should receive and how many
// deletions stay held.
struct PairingCase {
    const char* name;
    FSEvent deletion;
    bool deletionInA; // else in no job
    FSEvent creation;
    // Used as an index into the targets array built in the loop, so its values must stay 0 to 2.
    int creationTarget; // 0 none, 1 job A, 2 job B
    std::vector<std::string> expectedA;
    std::vector<std::string> expectedB;
    std::size_t stillHeld;
};

TEST_F(GlobalPreDispatcherTest, DeletionAndCreationPairing)
{
    // Cases pair by file name across folders. A deletion in no job renamed into job B gives B the
    // rename, and a move from A to B splits into A's deletion and B's creation. When a case leaves
    // stillHeld at 1, the deletion is still waiting.
    const std::vector<PairingCase> cases = {
        {"moved within one job", deleted(1, L"/a/report.doc"), true, created(2, L"/a/sub/report.doc"), 1,
         {"renamed 1 /a/report.doc -> /a/sub/report.doc"}, {}, 0},
        {"moved out of every job", deleted(1, L"/a/report.doc"), true, created(2, L"/x/report.doc"), 0,
         {"renamed 1 /a/report.doc -> /x/report.doc"}, {}, 0},
        {"moved in from outside", deleted(1, L"/x/report.doc"), false, created(2, L"/b/report.doc"), 2,
         {}, {"renamed 1 /x/report.doc -> /b/report.doc"}, 0},
        {"moved between two jobs", deleted(1, L"/a/report.doc"), true, created(2, L"/b/report.doc"), 2,
         {"deleted 1 /a/report.doc"}, {"created 2 /b/report.doc"}, 0},
        // The item was replaced: the job's chunk decides what that amounts to.
        {"deleted and created again", deleted(1, L"/a/report.doc"), true, created(2, L"/a/report.doc"), 1,
         {"deleted 1 /a/report.doc", "created 2 /a/report.doc"}, {}, 0},
        {"names differ in case", deleted(1, L"/a/x.txt"), true, created(2, L"/a/X.txt"), 1,
         {"created 2 /a/X.txt"}, {}, 1},
        {"creation seen first", deleted(9, L"/a/report.doc"), true, created(8, L"/a/sub/report.doc"), 1,
         {"created 8 /a/sub/report.doc"}, {}, 1},
        {"too far apart in time", makeEvent(FSEvent::DELETED, 1, L"/a/r.doc", L"", 1'000'000), true,
         makeEvent(FSEvent::CREATED, 2, L"/b/r.doc", L"", 1'002'000), 1,
         {"created 2 /b/r.doc"}, {}, 1},
    };
    // Each case gets fresh jobs and a fresh dispatcher, so nothing held carries over into the next
    // case.
    for (const PairingCase& pairing : cases) {
        SCOPED_TRACE(pairing.name);
        RecordingDispatcher a;
        RecordingDispatcher b;
        GlobalPreDispatcher dispatcher(1h); // held deletions stay held during the case
        IEventDispatcher* targets[] = {&none, &a, &b};
        dispatcher.registerForDispatching(pairing.deletion, pairing.deletionInA ? a : none);
        // A creation target of 0 registers the creation for no job; the rename then still reaches
        // the deletion's job, as in "moved out of every job".
        dispatcher.registerForDispatching(pairing.creation, *targets[pairing.creationTarget]);

        EXPECT_EQ(describe(a), pairing.expectedA);
        EXPECT_EQ(describe(b), pairing.expectedB);
        EXPECT_EQ(dispatcher.heldDeletionCount(), pairing.stillHeld);
    }
}

TEST_F(GlobalPreDispatcherTest, OtherEventsPassStraightOnAndDeletionsWaitForTheHold)
{
    // The changed event is delivered at once, ahead of the earlier deletion, because deletions
    // wait out the hold.
    GlobalPreDispatcher dispatcher(1s); // far longer than a loaded machine stalls between two calls
    dispatcher.registerForDispatching(deleted(1, L"/a/gone.txt"), jobA);
    dispatcher.registerForDispatching(changed(2, L"/a/app.log"), jobA);
    dispatcher.registerForDispatching(deleted(3, L"/x/outside.txt"), none);
    EXPECT_EQ(describe(jobA), (std::vector<std::string>{"changed 2 /a/app.log"}));

    // Only after the hold does the held deletion reach jobA. The deletion held for no job is
    // released as well, leaving none held.
    ASSERT_TRUE(waitFor([&] { return jobA.count() == 2; }));
    EXPECT_EQ(describe(jobA), (std::vector<std::string>{"changed 2 /a/app.log", "deleted 1 /a/gone.txt"}));
    EXPECT_EQ(dispatcher.heldDeletionCount(), 0u);
}

TEST_F(GlobalPreDispatcherTest, FirstOfTwoHeldDeletionsBecomesTheRename)
{
    GlobalPreDispatcher dispatcher(1s); // far longer than a loaded machine stalls between two calls
    dispatcher.registerForDispatching(deleted(1, L"/a/one/a.txt"), jobA);
    // Two held deletions share the name a.txt, and the creation pairs with the first, serial 1.
    // The second is released on its own when the hold ends.
    dispatcher.registerForDispatching(deleted(2, L"/a/two/a.txt"), jobA);
    dispatcher.registerForDispatching(created(3, L"/a/three/a.txt"), jobA);
    EXPECT_EQ(describe(jobA), (std::vector<std::string>{"renamed 1 /a/one/a.txt -> /a/three/a.txt"}));

    ASSERT_TRUE(waitFor([&] { return jobA.count() == 2; }));
    EXPECT_EQ(describe(jobA).back(), "deleted 2 /a/two/a.txt");
}

TEST_F(GlobalPreDispatcherTest, HeldDeletionReachesItsJobBeforeARenameOntoItsPath)
{
    GlobalPreDispatcher dispatcher(1h);
    dispatcher.registerForDispatching(deleted(1, L"/d/f.txt"), jobA);
    dispatcher.registerForDispatching(deleted(2, L"/x/f.txt"), none);
    // A rename onto /d/f.txt first releases the held deletion of that path, so jobA sees it before
    // the rename.
    dispatcher.registerForDispatching(renamed(3, L"/d/f.tmp", L"/d/f.txt"), jobA);
    // The held deletion of /x/f.txt was in no job, so the rename onto its path releases it with
    // nothing delivered. The rename itself reaches jobA unchanged.
    dispatcher.registerForDispatching(renamed(4, L"/d/g.tmp", L"/x/f.txt"), jobA);

    EXPECT_EQ(describe(jobA), (std::vector<std::string>{"deleted 1 /d/f.txt", "renamed 3 /d/f.tmp -> /d/f.txt",
                                                        "renamed 4 /d/g.tmp -> /x/f.txt"}));
    EXPECT_EQ(dispatcher.heldDeletionCount(), 0u);
}

TEST_F(GlobalPreDispatcherTest, ForgottenDispatcherIsNeverCalledAgain)
{
    // A 50 ms hold lets the held deletions run out quickly.
    GlobalPreDispatcher dispatcher(50ms);
    auto removed = std::make_unique<RecordingDispatcher>();
    dispatcher.registerForDispatching(deleted(1, L"/a/x.txt"), *removed);
    dispatcher.registerForDispatching(deleted(2, L"/b/y.txt"), jobB);
    // forgetDispatcher must come before the job is destroyed; its held deletion is then discarded,
    // while jobB's still arrives.
    dispatcher.forgetDispatcher(*removed);
    removed.reset(); // the job is gone; its held deletion must not reach it

    ASSERT_TRUE(waitFor([&] { return jobB.count() == 1; }));
    EXPECT_EQ(dispatcher.heldDeletionCount(), 0u);

    // A creation that pairs with a forgotten deletion goes to the creation's own job.
    dispatcher.registerForDispatching(deleted(3, L"/a/z.txt"), jobA);
    // jobA is forgotten while its deletion is held, so the rename made from it goes to the
    // creation's job, jobB, and jobA receives nothing.
    dispatcher.forgetDispatcher(jobA);
    dispatcher.registerForDispatching(created(4, L"/b/z.txt"), jobB);
    EXPECT_EQ(describe(jobB).back(), "renamed 3 /a/z.txt -> /b/z.txt");
    EXPECT_EQ(jobA.count(), 0u);
}

TEST_F(GlobalPreDispatcherTest, JobRemovedWhileDeletionsFlowNeverSeesAnotherEvent)
{
    // One thread keeps registering deletions for a job while another removes the job the way
    // the drive watcher does: forget it, then delete it. Under the sanitizers this proves that
    // the dispatch thread never touches the deleted dispatcher.
    GlobalPreDispatcher dispatcher(1ms);
    // Twenty rounds with a 1 ms hold let the forgetting fall at different points of the stream.
    for (int round = 0; round < 20; ++round) {
        auto job = std::make_unique<RecordingDispatcher>();
        std::mutex listLock; // stands for the drive watcher's job-list lock
        std::atomic<bool> removed{false};
        std::thread watcher([&] {
            for (int i = 0; i < 200; ++i) {
                std::lock_guard lock(listLock);
                // Once removed is set, new deletions go to no job, so the forgotten job is never
                // named again in a registration.
                IEventDispatcher& target = removed ? none : static_cast<IEventDispatcher&>(*job);
                dispatcher.registerForDispatching(deleted(i + 1, L"/a/f" + std::to_wstring(i)), target);
            }
        });
        // The pause lets some deletions be registered, and some held, before the job is forgotten.
        std::this_thread::sleep_for(1ms);
        {
            std::lock_guard lock(listLock);
            dispatcher.forgetDispatcher(*job);
            removed = true;
        }
        // The job is destroyed only after it was forgotten under the list lock, the same order the
        // drive watcher keeps.
        job.reset();
        watcher.join();
    }
    dispatcher.stop();
}

} // namespace
