// A core server started while another serves the user's data folder, by hand in the same session
// or by the bus of another session of the same user: it ends at once and touches nothing, not the
// running restore's staging folder nor a working copy the first server may be writing.
#include "HubworksProxyTest.h"
#include "LockedWorkingCopy.h"
#include "RunProgram.h"

#include "hubworks/StagingFolder.h"
#include "zbcommon/ExitStatus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using chxtest::TestEnvironment;

class SecondServerTest : public chxtest::HubworksProxyTest {
protected:
    SecondServerTest() { TestEnvironment::writeFile(environment.configHome() / "Quarnel/Chronodex.conf", "loglevel=2\n"); }

    // The second server as the bus at `address` would start it, with a limit in case it serves.
    chxtest::ProgramResult startSecondServer(const std::string& address) const
    {
        return chxtest::runProgram({"timeout", "60", CHX_HUBWORKS_PROGRAM, "-Embedding", "-configfile", configFile.string()},
                                   {{"DBUS_SESSION_BUS_ADDRESS", address}});
    }

    bool workingCopyLocked() const
    {
        const std::string status = chxtest::runProgramOrThrow({"svn", "status", "--non-interactive", folder.string()});
        return status.find("  L ") != std::string::npos;
    }
};

TEST_F(SecondServerTest, ASecondCoreServerTouchesNothingAndEnds)
{
    ASSERT_EQ(server().createNewRepository(repository.string()), 1);
    TestEnvironment::writeFile(folder / "a.txt", "a\n");
    const auto [id, error] = server().createTrackingJob(folder.string(), hubworks::wire::Options(0, 1, 1, 0, ""));
    ASSERT_EQ(error.get<1>(), 0) << error.get<0>();

    // What a restore in progress holds: its listed staging folder and the working copy's lock.
    const hubworks::StagingRecords records(configFile.parent_path() / "staging");
    hubworks::StagingFolder restoring((folder / "a.txt").string(), records);
    TestEnvironment::writeFile(restoring.item(), "half restored\n");
    chxtest::leaveWorkingCopyLocked(folder.string());
    ASSERT_TRUE(workingCopyLocked());
    const std::vector<fs::path> before = TestEnvironment::pathsUnder(folder);

    // Ending with a status other than 0 in another session makes its bus answer the start at once.
    struct Case {
        const char* session;
        bool otherBus;
        const char* said;
        int exitCode;
    };
    for (const Case& each : {Case{"this session, by hand", false, "another core server already serves this session", 0},
                             Case{"another session of the user", true, "Chronodex runs in another session",
                                  EXIT_RUNS_IN_ANOTHER_SESSION}}) {
        SCOPED_TRACE(each.session);
        std::optional<chxtest::PrivateBus> otherSession;
        if (each.otherBus)
            otherSession.emplace();
        const chxtest::ProgramResult second = startSecondServer(each.otherBus ? otherSession->address() : bus.address());
        EXPECT_EQ(second.exitCode, each.exitCode) << second.output;
        EXPECT_NE(second.output.find(each.said), std::string::npos) << second.output;
        if (otherSession) {
            EXPECT_EQ(otherSession->processServing(std::string(COM_CLASS_ComHubworks.busName)), 0);
        }
        EXPECT_EQ(TestEnvironment::pathsUnder(folder), before);
        EXPECT_TRUE(fs::exists(restoring.item()));
        EXPECT_TRUE(workingCopyLocked());
    }
    // The first server still serves.
    EXPECT_EQ(server().getTrackingJob(id).get<0>(), id);
}

} // namespace
