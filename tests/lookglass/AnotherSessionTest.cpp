// The window of a second log-in of the same user: the core server serves the first session's
// bus, so the window says that Chronodex runs in another session; in its own session it says
// nothing.
#include "lookglass/server/AnotherSession.h"

#include "ModalBoxDriver.h"
#include "PrivateBus.h"
#include "TestEnvironment.h"

#include "interfaces/ComIdentifiers.h"
#include "zbcommon/PathUtil.h"

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include <cstdint>
#include <optional>

namespace {

TEST(AnotherSession, OnlyTheWindowOfTheOtherSessionSaysThatChronodexRunsThere)
{
    chxtest::TestEnvironment environment;
    PathUtil::forgetCachedPaths();
    chxtest::PrivateBus firstSession;
    firstSession.installService(std::string(COM_CLASS_ComHubworks.busName), CHX_HUBWORKS_PROGRAM, {"-Embedding"});
    // The first session's core server, started by a call there.
    auto proxy = sdbus::createProxy(sdbus::createSessionBusConnection(), std::string(COM_CLASS_ComHubworks.busName),
                                    std::string(COM_CLASS_ComHubworks.objectPath));
    std::int32_t jobs = 0;
    std::int32_t waiting = 0;
    std::int32_t youngest = 0;
    proxy->callMethod("getSystemState")
        .onInterface("com.quarnel.Chronodex.IComHubworks")
        .storeResultsTo(jobs, waiting, youngest);

    {
        chxtest::ModalBoxDriver boxes; // fails the test on any box
        EXPECT_FALSE(toldChronodexRunsInAnotherSession());
        EXPECT_TRUE(boxes.seen().empty());
    }
    std::optional<chxtest::PrivateBus> secondSession;
    secondSession.emplace();
    chxtest::ModalBoxDriver boxes;
    boxes.press(QStringLiteral("OK"));
    EXPECT_TRUE(toldChronodexRunsInAnotherSession());
    ASSERT_EQ(boxes.seen().size(), 1);
    EXPECT_EQ(boxes.seen()[0].title, QStringLiteral("Chronodex"));
    EXPECT_TRUE(boxes.seen()[0].text.startsWith(QStringLiteral("Chronodex runs in another session of this user.")))
        << boxes.seen()[0].text.toStdString();
    secondSession.reset();
    proxy.reset();
}

} // namespace
