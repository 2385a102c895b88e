// A log-in whose start of the system found Chronodex running in another session of the user
// waits: it starts the system here once that session let the core server go, and not while a
// quit on purpose made there holds, which it does until that session ends.
#include "signalbox/OtherSessionWait.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

using namespace std::chrono_literals;

namespace {

struct Probe {
    bool heldElsewhere = true;
    bool quitHolds = false;
    std::string askedFor;
};

OtherSessionWait::Options probing(Probe& probe)
{
    OtherSessionWait::Options options;
    options.pollInterval = 10ms;
    options.heldElsewhere = [&probe](const std::string& ownBusId) {
        probe.askedFor = ownBusId;
        return probe.heldElsewhere;
    };
    options.quitHolds = [&probe] { return probe.quitHolds; };
    return options;
}

TEST(OtherSessionWait, StartsHereOnceTheOtherSessionLetsGoAndNotWhileTheSystemIsQuit)
{
    Probe probe;
    OtherSessionWait wait(probing(probe));
    QSignalSpy released(&wait, &OtherSessionWait::released);
    wait.begin("bus B");
    EXPECT_TRUE(wait.waiting());
    QTest::qWait(100);
    EXPECT_EQ(released.count(), 0) << "the other session still holds the core server";
    EXPECT_EQ(probe.askedFor, "bus B");

    // The other session's user quit the system; that session goes on.
    probe.quitHolds = true;
    probe.heldElsewhere = false;
    QTest::qWait(100);
    EXPECT_EQ(released.count(), 0) << "a system quit on purpose stays quit";
    EXPECT_TRUE(wait.waiting());

    probe.quitHolds = false; // that session ended, or a start there cleared the quit
    EXPECT_TRUE(QTest::qWaitFor([&] { return released.count() == 1; }, 10000));
    EXPECT_FALSE(wait.waiting());
    QTest::qWait(100);
    EXPECT_EQ(released.count(), 1) << "one start only";

    wait.begin("bus B"); // the start found another session again
    EXPECT_TRUE(QTest::qWaitFor([&] { return released.count() == 2; }, 10000));
}

} // namespace
