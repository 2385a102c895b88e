/*
 * Checks that CoreServerEventSink, used through its FSEventSink interface, passes file events to a
 * FakeServer at the core server address in the order they were reported, with their arguments. It
 * also checks that the sink throws CommunicationException when no server answers.
 */
#include "FakeServer.h"
#include "PrivateBus.h"
#include "TestEnvironment.h"

#include "watchpost/CoreServerEventSink.h"
#include "zbcommon/CommunicationException.h"

#include <gtest/gtest.h>

namespace {

using chxtest::FakeValue;

class CoreServerEventSinkTest : public ::testing::Test {
protected:
    chxtest::TestEnvironment environment;
    chxtest::PrivateBus bus;
};

TEST_F(CoreServerEventSinkTest, EventsReachTheCoreServerInOrder)
{
    chxtest::FakeServer core(chxtest::coreServerAddress());
    CoreServerEventSink sink;
    // Calls go through the FSEventSink base reference, so the test covers the overrides that a
    // caller holding only the interface reaches.
    FSEventSink& seam = sink;
    seam.notifyCreated(L"/work/b.txt", true);
    seam.notifyRenamed(L"/work/c.txt", L"/work/b.txt");
    seam.notifyChanged(L"/work/c.txt");
    seam.notifyDeleted(L"/work/c.txt");

    const auto calls = core.journal();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].method, "notifyCreated");
    EXPECT_EQ(calls[0].args, (std::vector<FakeValue>{"/work/b.txt", 1}));
    EXPECT_EQ(calls[1].args, (std::vector<FakeValue>{"/work/c.txt", "/work/b.txt"})) << "new path first";
    EXPECT_EQ(calls[2].method, "notifyChanged");
    EXPECT_EQ(calls[3].method, "notifyDeleted");
}

TEST_F(CoreServerEventSinkTest, UnreachableCoreServerThrowsForTheDispatcherToDropTheEvent)
{
    // No FakeServer exists in this test, so nothing answers at the core server address and the
    // notification throws instead of returning.
    CoreServerEventSink sink;
    EXPECT_THROW(sink.notifyChanged(L"/work/a.txt"), CommunicationException);
}

} // namespace
