// How the setup command reports a failed action: it names only what the action wrote.
#include "rigging/ActionFrame.h"
#include "rigging/setup/ActionSequence.h"

#include "ScriptedUserInterface.h"
#include "TestEnvironment.h"

#include "zbcommon/Logger.h"
#include "zbcommon/PathUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

using testing::HasSubstr;
using testing::Not;

namespace {

std::uint32_t failsWithABox(rigging::InstallSession* session)
{
    // This action reports through failWithBox, so the report must say that its message is above.
    return rigging::failWithBox(*session, L"Failed to create repository");
}

std::uint32_t failsWithAnErrorLine(rigging::InstallSession*)
{
    // This action writes an ERROR line to the log, so the report must point at the log file.
    rigging::logError(L"Test", L"what went wrong");
    return rigging::ACTION_FAILED;
}

std::uint32_t failsSilently(rigging::InstallSession*)
{
    // This action fails without a message or a log line, so the report must say it gave no reason.
    return rigging::ACTION_FAILED;
}

class ActionSequenceTest : public testing::Test {
protected:
    ActionSequenceTest()
    {
        // Writes a log level into the test's config and creates the data folder that will hold the
        // log. The cached paths and log level are then forgotten, so PathUtil and Logger read this
        // environment rather than values cached by an earlier test.
        chxtest::TestEnvironment::writeFile(environment.configHome() / "Quarnel/Chronodex.conf", "loglevel=1\n");
        std::filesystem::create_directories(environment.dataHome() / "Chronodex");
        PathUtil::forgetCachedPaths();
        Logger::getInstance()->forgetLogLevel();
    }
    // The log level is forgotten again so that later tests do not inherit this test's setting.
    ~ActionSequenceTest() override { Logger::getInstance()->forgetLogLevel(); }

    // What the report says of the one action, failed.
    std::string failureOf(rigging::setup::ActionFunction action)
    {
        rigging::setup::SetupReport report;
        testing::internal::CaptureStderr();
        // The action's name, "create the repository", starts the report line. runActions must
        // return false, and stderr is captured so the report can be read back.
        EXPECT_FALSE(rigging::setup::runActions(userInterface, {{"create the repository", action, L""}}, report));
        return testing::internal::GetCapturedStderr();
    }

    chxtest::TestEnvironment environment;
    chxtest::ScriptedUserInterface userInterface;
};

TEST_F(ActionSequenceTest, AFailureNamesOnlyWhatTheActionWrote)
{
    EXPECT_THAT(failureOf(&failsWithABox),
                HasSubstr("chronodex-setup: create the repository: failed: the action failed (its message is above)"));
    EXPECT_THAT(failureOf(&failsSilently), HasSubstr("the action failed (it gave no reason)"));
    const std::string withErrors = failureOf(&failsWithAnErrorLine);
    // The expected log path is built from the test's data home, so the report must name the log
    // file in the redirected folder.
    EXPECT_THAT(withErrors, HasSubstr("(its ERROR lines are above and in "
                                      + (environment.dataHome() / "Chronodex/CHX.log").string() + ")"));
    // Because a log file exists, the report must not say that there is none.
    EXPECT_THAT(withErrors, Not(HasSubstr("no log file")));
}

} // namespace
