/*
 * Checks that IDL records survive the trip to the bus wire form and back, and that each side frees
 * exactly what it allocated. Each test builds a record with the IDL conversion helpers and turns
 * it into a wire value. It then releases the sender's strings, rebuilds a record from the wire
 * value, converts it back and releases the receiver's copy. The fixture compares task memory
 * allocation and free counts around every test, so a leaked or extra-freed copy fails in TearDown.
 */
#include "platform/base/TaskMemory.h"
#include "proxies/IdlWire.h"
#include "zbcommon/FilterCriteria.h"
#include "zbcommon/IdlConversions.h"

#include <gtest/gtest.h>

namespace {

class IdlWireTest : public ::testing::Test {
protected:
    // Runs after the test body, so every allocation and free the test made is counted; any
    // difference between new allocations and new frees since the snapshot fails the test.
    void TearDown() override
    {
        const auto now = platform::taskMemoryCounters();
        EXPECT_EQ(now.allocations - before.allocations, now.frees - before.frees) << "task memory not balanced";
    }

    // Taken when the fixture is constructed, which gtest does before the test body runs, so the
    // counters start from the state just before each test.
    const platform::TaskMemoryCounters before = platform::taskMemoryCounters();
};

// A client sends a job; the server's stub copies it, the server reads it, the stub frees it.
TEST_F(IdlWireTest, InRecordCrossesTheBusAndTheStubFreesItsCopy)
{
    TrackingJob job(9);
    // The path mixes a non-ASCII letter and a character outside the Basic Multilingual Plane, so
    // the wide-string conversion on both sides is exercised by the comparison at the end.
    job.setPath(FileLocation(L"/home/\u00fcser/\U0001F4C1"));
    TrackingOptions options;
    auto rule = createFilterCriteria(FilterCriteria::FILE_NAME_KIND);
    rule->setPattern(L"*.tmp");
    options.getFilterList().setFilters({rule});
    job.setOptions(options);

    tagIdlTrackingJob sent{};
    toIdlTrackingJob(job, sent, false);
    const idlwire::TrackingJob wire = idlwire::toWire(sent);
    // The sender's strings are released right after toWire; the asserts below only pass if the
    // wire value does not depend on them.
    freeIdlTrackingJobPath(sent);
    freeIdlTrackingOptionsStrings(sent.options);

    tagIdlTrackingJob received{};
    idlwire::fromWire(wire, received);
    const TrackingJob served = fromIdlTrackingJob(received, false);
    // The receiver's copy is freed before the asserts, so `served` must not refer to any string
    // inside `received`.
    idlwire::freeWireCopy(received);

    EXPECT_EQ(served.getId(), 9);
    EXPECT_EQ(served.getPath().toString(), L"/home/\u00fcser/\U0001F4C1");
    ASSERT_EQ(served.getOptions().getFilterList().getFilterCount(), 1);
    EXPECT_EQ(served.getOptions().getFilterList().getFilter(0)->getPattern(), L"*.tmp");
}

// A server answers with an array of objects; the client converts and releases everything.
TEST_F(IdlWireTest, OutArrayCrossesTheBusAndTheClientFreesIt)
{
    tagIdlTrackedObject answer[2]{};
    toIdlTrackedObject(TrackedObjectRecord(L"/d/a", L"/c/a"), answer[0], true);
    // A default record is sent as well; the check below expects it to come back invalid rather
    // than failing the conversion.
    toIdlTrackedObject(TrackedObjectRecord(), answer[1], true);
    const auto wire = idlwire::toWireArray(answer, 2);
    for (auto& record : answer)
        idlwire::freeWireCopy(record);

    tagIdlTrackedObject* received = nullptr;
    long count = 0;
    idlwire::fromWireArray(wire, received, count);
    ASSERT_EQ(count, 2);
    std::vector<TrackedObjectRecord> objects;
    for (long i = 0; i < count; ++i)
        objects.push_back(fromIdlTrackedObject(received[i], true));
    // Only the array block is released here, after every element has been converted; TearDown's
    // balance check covers the element strings too.
    platform::CoTaskMemFree(received);

    EXPECT_TRUE(objects[0].isValid());
    EXPECT_EQ(objects[0].getCompanionPath().toString(), L"/c/a");
    EXPECT_FALSE(objects[1].isValid());
}

TEST_F(IdlWireTest, NullStringsTravelAsEmptyTexts)
{
    // A null message with code 3: toWire sends it as an empty text, and the round trip yields an
    // empty wide string with the code unchanged.
    tagIdlErrorData error{nullptr, 3};
    const auto wire = idlwire::toWire(error);
    EXPECT_EQ(wire.get<0>(), "");
    tagIdlErrorData back{};
    idlwire::fromWire(wire, back);
    const ErrorData data = fromIdlErrorData(back, true);
    EXPECT_EQ(data.code, 3);
    EXPECT_EQ(data.message, L"");
}

} // namespace
