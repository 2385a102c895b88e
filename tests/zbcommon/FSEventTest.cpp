/*
 * Tests file-system change events and the process-wide counter that numbers them. Each factory
 * call draws the next serial from SerialCounter::forEvents(). Copies, assignments and the full
 * constructor carry a serial they are given. Serials are therefore compared relative to each
 * other, except in a child process, where counting starts fresh. The transform methods rewrite an
 * event's type and paths in place, keep its serial and timestamp, and remember the type it had
 * before the first change. accept dispatches to the visitor operation for the event's type, and
 * that operation may itself transform the event.
 */
#include "platform/base/TextEncoding.h"
#include "zbcommon/FSEvent.h"
#include "zbcommon/FSEventVisitor.h"
#include "zbcommon/SerialCounter.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Fixed timestamps with a nonzero millisecond part, so equality checks compare both fields: at(7)
// equals at(7), but not at(8).
FSEvent::Timestamp at(std::int64_t seconds)
{
    FSEvent::Timestamp timestamp;
    timestamp.seconds = seconds;
    timestamp.milliseconds = 250;
    return timestamp;
}

// Records the order of visitor calls. On a rename it also turns the event into a creation at the
// new path, which shows that accept hands over the event itself.
class RecordingVisitor : public FSEventVisitor {
public:
    std::vector<std::string> calls;
    void visitChangedEvent(FSEvent&) override { calls.push_back("changed"); }
    void visitDeletedEvent(FSEvent&) override { calls.push_back("deleted"); }
    void visitCreatedEvent(FSEvent&) override { calls.push_back("created"); }
    void visitRenamedEvent(FSEvent& event) override
    {
        calls.push_back("renamed");
        event.transformToCreated(true);
    }
};

} // namespace

// A fresh counter reads 0 and then hands out 1 and 2. After that, four threads draw 10000 each,
// and 40000 distinct values running from 3 to 40002 mean no number was lost or given out twice
// under contention.
TEST(SerialCounter, StartsAtOneAndNeverRepeatsAcrossThreads)
{
    SerialCounter counter;
    EXPECT_EQ(counter.current(), 0);
    EXPECT_EQ(counter.next(), 1);
    EXPECT_EQ(counter.next(), 2);

    // One vector per thread, so no two threads write the same container; only the counter is
    // shared.
    std::vector<std::vector<std::int32_t>> drawn(4);
    std::vector<std::thread> threads;
    for (auto& numbers : drawn)
        threads.emplace_back([&counter, &numbers] {
            for (int i = 0; i < 10000; ++i)
                numbers.push_back(counter.next());
        });
    for (auto& thread : threads)
        thread.join();
    std::set<std::int32_t> all;
    for (const auto& numbers : drawn)
        all.insert(numbers.begin(), numbers.end());
    EXPECT_EQ(all.size(), 40000u);
    EXPECT_EQ(*all.begin(), 3);
    EXPECT_EQ(*all.rbegin(), 40002);
}

// Three factory calls in a row get consecutive serials, the undefined event included, so creating
// any kind of event advances the shared counter.
TEST(FSEvent, EveryNewEventDrawsTheNextSerialCopiesAndRebuildsDoNot)
{
    const FSEvent first = FSEvent::createChangedEvent(L"/docs/a.txt");
    const FSEvent undefined = FSEvent::createUndefinedEvent();
    const FSEvent third = FSEvent::createDeletedEvent(L"/docs/b.txt");
    EXPECT_EQ(undefined.getSerial(), first.getSerial() + 1);
    EXPECT_EQ(third.getSerial(), first.getSerial() + 2);

    const FSEvent copy = third;
    FSEvent assigned = first;
    assigned = third;
    // The full constructor takes serial 17 and the transformed flag as given and does not draw
    // from the counter. The final check confirms this: the counter still stands at the third
    // event's serial.
    const FSEvent rebuilt(FSEvent::CREATED, L"/docs/c.txt", L"", at(7), 17, true);
    EXPECT_EQ(copy.getSerial(), third.getSerial());
    EXPECT_EQ(assigned.getSerial(), third.getSerial());
    EXPECT_EQ(rebuilt.getSerial(), 17);
    EXPECT_TRUE(rebuilt.isTransformed());
    // With the full constructor, the previous type starts out equal to the type passed in.
    EXPECT_EQ(rebuilt.getPreviousType(), FSEvent::CREATED);
    EXPECT_EQ(SerialCounter::forEvents().current(), third.getSerial());
}

TEST(FSEvent, CreatorsFillTypePathsAndTime)
{
    const FSEvent changed = FSEvent::createChangedEvent(L"/a", at(100));
    EXPECT_EQ(changed.getType(), FSEvent::CHANGED);
    EXPECT_EQ(changed.getPreviousType(), FSEvent::CHANGED);
    EXPECT_EQ(changed.getFile(), L"/a");
    EXPECT_EQ(changed.getNewFile(), L"");
    EXPECT_EQ(changed.getTimestamp(), at(100));
    EXPECT_FALSE(changed.isTransformed());

    const FSEvent renamed = FSEvent::createRenamedEvent(L"/a", L"/b");
    EXPECT_EQ(renamed.getType(), FSEvent::RENAMED);
    EXPECT_EQ(renamed.getNewFile(), L"/b");
    EXPECT_GT(renamed.getTimestamp().seconds, 1600000000); // the current time

    const FSEvent undefined = FSEvent::createUndefinedEvent();
    EXPECT_FALSE(undefined.isDefined());
    EXPECT_EQ(undefined.getFile(), L"");
    // An undefined event carries a default timestamp, not the current time.
    EXPECT_EQ(undefined.getTimestamp(), FSEvent::Timestamp());
    EXPECT_TRUE(FSEvent::createCreatedEvent(L"/c").isDefined());
}

// The event keeps its paths in UTF-8; what goes in wide comes out wide, unchanged, whatever the
// script, and the UTF-8 form is what the file system's names are.
TEST(FSEvent, PathsOfEveryScriptComeBackAsTheyWentIn)
{
    // Covers Latin accents, CJK, a character outside the Basic Multilingual Plane (a surrogate
    // pair where wchar_t is 16 bits) and a control character.
    const std::wstring names[] = {L"/w/plain.txt", L"/w/\u00e9t\u00e9/caf\u00e9.txt", L"/w/\u65e5\u672c/\u8a9e.txt",
                                  L"/w/\U0001F600 face", L"/w/tab\there"};
    for (const std::wstring& name : names) {
        const FSEvent renamed = FSEvent::createRenamedEvent(name, name + L".new");
        EXPECT_EQ(renamed.getFile(), name);
        EXPECT_EQ(renamed.getNewFile(), name + L".new");
        EXPECT_EQ(renamed.getFileUtf8(), platform::toUtf8(name));
        // The transform works on a copy, so the renamed original stays as it was. With true, the
        // new path moves into the file slot and the new-file slot is cleared.
        FSEvent created = renamed;
        created.transformToCreated(true);
        EXPECT_EQ(created.getFile(), name + L".new");
        EXPECT_EQ(created.getNewFile(), L"");
    }
    EXPECT_EQ(FSEvent::createChangedEvent(L"/w/\u00e9").getFileUtf8(), "/w/\xc3\xa9");
}

TEST(FSEvent, TransformationsOfARename)
{
    struct Case {
        const char* name;
        // A pointer to member lets one loop drive every transform from the same starting rename.
        void (FSEvent::*transform)(bool);
        bool useNewFile;
        FSEvent::EventType type;
        std::wstring file, newfile;
    };
    // With useNewFile true, the new path replaces the file and the new-file slot is cleared. The
    // deletion case passes false and keeps both paths as they were.
    const Case cases[] = {
        {"created from new path", &FSEvent::transformToCreated, true, FSEvent::CREATED, L"/B", L""},
        {"deleted keeping new path", &FSEvent::transformToDeleted, false, FSEvent::DELETED, L"/A", L"/B"},
        {"changed from new path", &FSEvent::transformToChanged, true, FSEvent::CHANGED, L"/B", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FSEvent event = FSEvent::createRenamedEvent(L"/A", L"/B");
        const auto serial = event.getSerial();
        const auto time = event.getTimestamp();
        (event.*c.transform)(c.useNewFile);
        EXPECT_EQ(event.getType(), c.type);
        EXPECT_EQ(event.getPreviousType(), FSEvent::RENAMED);
        EXPECT_TRUE(event.isTransformed());
        EXPECT_EQ(event.getFile(), c.file);
        EXPECT_EQ(event.getNewFile(), c.newfile);
        // Transforms never redraw the serial or restamp the time, so the event keeps its place in
        // the order.
        EXPECT_EQ(event.getSerial(), serial);
        EXPECT_EQ(event.getTimestamp(), time);
    }
}

// Transforming to the current type does nothing: the event is not marked transformed and its
// previous type is unchanged.
TEST(FSEvent, TransformingToTheSameTypeChangesNothing)
{
    FSEvent event = FSEvent::createChangedEvent(L"/a");
    event.transformToChanged(true);
    EXPECT_EQ(event.getType(), FSEvent::CHANGED);
    EXPECT_EQ(event.getPreviousType(), FSEvent::CHANGED);
    EXPECT_FALSE(event.isTransformed());
    EXPECT_EQ(event.getFile(), L"/a");
}

// The previous type is recorded on the first transform only, so a second transform to undefined
// does not overwrite CREATED. Undefining also clears both paths.
TEST(FSEvent, UndefinedTwiceKeepsTheFirstPreviousType)
{
    FSEvent event = FSEvent::createCreatedEvent(L"/a");
    event.transformToUndefined();
    EXPECT_EQ(event.getPreviousType(), FSEvent::CREATED);
    event.transformToUndefined();
    EXPECT_EQ(event.getType(), FSEvent::UNDEFINED);
    EXPECT_EQ(event.getPreviousType(), FSEvent::CREATED);
    EXPECT_TRUE(event.isTransformed());
    EXPECT_EQ(event.getFile(), L"");
    EXPECT_EQ(event.getNewFile(), L"");
}

// The deletion keeps its own serial 5 and time at(5) and takes only the creation's path as its new
// file. The creation's serial 9 and its time are dropped.
TEST(FSEvent, DeletionJoinedWithCreationBecomesRenameOfTheDeletion)
{
    FSEvent deletion(FSEvent::DELETED, L"/x/a.txt", L"", at(5), 5, false);
    const FSEvent creation(FSEvent::CREATED, L"/y/a.txt", L"", at(9), 9, false);
    deletion.transformToRenamed(creation);
    EXPECT_EQ(deletion.getType(), FSEvent::RENAMED);
    EXPECT_EQ(deletion.getPreviousType(), FSEvent::DELETED);
    EXPECT_TRUE(deletion.isTransformed());
    EXPECT_EQ(deletion.getSerial(), 5);
    EXPECT_EQ(deletion.getTimestamp(), at(5));
    EXPECT_EQ(deletion.getFile(), L"/x/a.txt");
    EXPECT_EQ(deletion.getNewFile(), L"/y/a.txt");
}

// The fifth event, the undefined one, adds no entry, so five events give four recorded calls.
TEST(FSEvent, AcceptCallsTheOperationOfTheTypeAndNoneForUndefined)
{
    RecordingVisitor visitor;
    std::vector<FSEvent> events{FSEvent::createChangedEvent(L"/a"), FSEvent::createDeletedEvent(L"/a"),
                                FSEvent::createCreatedEvent(L"/a"), FSEvent::createRenamedEvent(L"/a", L"/b"),
                                FSEvent::createUndefinedEvent()};
    for (FSEvent& event : events)
        event.accept(visitor);
    EXPECT_EQ(visitor.calls, (std::vector<std::string>{"changed", "deleted", "created", "renamed"}));
    EXPECT_EQ(events[3].getType(), FSEvent::CREATED); // the visitor may rewrite the event
    EXPECT_EQ(events[3].getFile(), L"/b");
}

TEST(FSEvent, FirstEventOfAProcessHasSerialOne)
{
    // A fresh process: the child runs this test alone from the start.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code: it exits with 0 only when the two serials are 1 and
    // 2, so any earlier draw in the child fails the check.
    EXPECT_EXIT(
        {
            const bool firstIsOne = FSEvent::createCreatedEvent(L"/a").getSerial() == 1;
            const bool secondIsTwo = FSEvent::createUndefinedEvent().getSerial() == 2;
            std::exit(firstIsOne && secondIsTwo ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
