// A Watchpost follows the core server's lock: it ends once the lock names another session's bus
// (at its start or later, when that session's server takes the lock), and only then.
#include "watchpost/CoreServerElsewhere.h"

#include "TestEnvironment.h"
#include "WaitFor.h"

#include "platform/base/InstanceLockSet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class CoreServerElsewhereTest : public ::testing::Test {
protected:
    CoreServerElsewhereTest() { fs::create_directories(lockFiles.front().parent_path()); }

    void holdFor(const std::string& bus)
    {
        if (!server)
            server = platform::InstanceLockSet::tryAcquire(lockFiles);
        ASSERT_TRUE(server);
        server->setNote(bus.empty() ? std::string() : "bus " + bus + "\n");
    }
    std::unique_ptr<CoreServerElsewhere> follow()
    {
        return std::make_unique<CoreServerElsewhere>(lockFiles, "ours", [this] { ++ends; });
    }

    chxtest::TestEnvironment environment;
    const std::vector<fs::path> lockFiles{environment.dataHome() / "Chronodex/CHX-Server.lock",
                                          environment.runtimeDir() / "CHX-Server-x.lock"};
    std::optional<platform::InstanceLockSet> server;
    std::atomic<int> ends = 0;
};

TEST_F(CoreServerElsewhereTest, EndsOnlyWhereAnotherSessionsServerHoldsTheLock)
{
    struct Case {
        const char* holder;
        std::optional<std::string> noted; // nothing: no server holds the lock
        bool ends;
    };
    for (const Case& each : {Case{"no server", std::nullopt, false}, Case{"this session's", "ours", false},
                             Case{"one starting or ending", "", false}, Case{"another session's", "theirs", true}}) {
        SCOPED_TRACE(each.holder);
        server.reset();
        if (each.noted)
            holdFor(*each.noted);
        ends = 0;
        const auto watch = follow();
        EXPECT_EQ(watch->ended(), each.ends);
        EXPECT_EQ(ends.load(), each.ends ? 1 : 0);
    }
}

// This session's server ended and another session's took the lock while this Watchpost ran.
TEST_F(CoreServerElsewhereTest, EndsOnceWhenAnotherSessionsServerTakesTheLockLater)
{
    holdFor("ours");
    auto watch = follow();
    server.reset();
    holdFor("theirs");
    EXPECT_TRUE(chxtest::waitFor([&] { return ends.load() == 1; }, 60s));
    EXPECT_TRUE(watch->ended());
    holdFor("");
    holdFor("theirs");
    watch.reset();
    EXPECT_EQ(ends.load(), 1) << "ended once";
}

} // namespace
