// A checkout of the user's own inside a tracked folder, as the core server answers it to the
// file manager and the main window: what lies in it is left out and named so, the job records
// everything else and says only that a checkout in it is left out, and no rule or new job
// pretends to track what is never recorded.
#include "FakeWatchpost.h"
#include "hubworks/CoreServer.h"

#include "../zbcommon/ProcessLog.h"
#include "RunProgram.h"
#include "TestEnvironment.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using chxtest::TestEnvironment;
using namespace hubworks;

std::wstring pathText(const fs::path& path) { return StringUtil::convertFromUTF8(path.string()); }
std::string messageText(const std::wstring& text) { return StringUtil::convertToUTF8(text); }

class LeftOutCheckoutTest : public ::testing::Test {
protected:
    LeftOutCheckoutTest()
    {
        PathUtil::forgetCachedPaths();
        server = std::make_unique<CoreServer>(pathText(configFile), watchpost);
        EXPECT_TRUE(server->createNewRepository(pathText(repository)));
        TestEnvironment::writeFile(folder / "notes.txt", "notes\n");
        TrackingOptions withSubfolders;
        withSubfolders.getFilterList().setTrackRecursively(true);
        EXPECT_EQ(server->createTrackingJob(pathText(folder), withSubfolders, jobId).code, 0);
        // The user's own checkout of their repository, made in the tracked folder.
        chxtest::runProgramOrThrow({"svnadmin", "create", theirs.string()});
        chxtest::runProgramOrThrow(
            {"svn", "--non-interactive", "checkout", "-q", "file://" + theirs.string(), checkout.string()});
        TestEnvironment::writeFile(checkout / "a.txt", "x\n");
        fs::create_directories(checkout / "deeper");
    }

    // As Watchpost reports the checkout's folder made in the tracked folder.
    void checkoutReported()
    {
        server->notifyCreated(pathText(checkout), false);
        server->waitForEvents();
    }
    std::string configuration() const
    {
        std::ifstream file(configFile);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    TestEnvironment environment;
    fs::path configFile = environment.dataHome() / "Chronodex/zb.xml";
    fs::path repository = environment.dataHome() / "Chronodex/repository";
    fs::path folder = environment.root() / "T";
    fs::path theirs = environment.root() / "userrepo";
    fs::path checkout = folder / "docs";
    chxtest::FakeWatchpost watchpost;
    std::unique_ptr<CoreServer> server;
    std::int32_t jobId = 0;
};

TEST_F(LeftOutCheckoutTest, WhatLiesInTheCheckoutIsNamedWithItAndNothingElseIs)
{
    const struct {
        fs::path path;
        fs::path expected;
    } cases[] = {
        {checkout / "a.txt", checkout},
        {checkout, checkout},
        {checkout / "deeper", checkout},
        {checkout / "gone.txt", checkout}, // not on disk (deleted a moment ago)
        {checkout / ".svn/wc.db", checkout},
        {folder / "notes.txt", {}},
        {folder, {}},
        {folder.string() + "docs.txt", {}},
        {environment.root() / "elsewhere.txt", {}},
        {"docs/a.txt", {}},
    };
    // Read from the disk: the same before the recording met the checkout as after.
    for (const bool reported : {false, true}) {
        if (reported)
            checkoutReported();
        for (const auto& item : cases)
            EXPECT_EQ(server->getLeftOutCheckout(pathText(item.path)), pathText(item.expected)) << item.path << reported;
    }
}

TEST_F(LeftOutCheckoutTest, TheJobIsRecordedAndSaysOnlyThatACheckoutInItIsLeftOut)
{
    TestEnvironment::writeFile(folder / "b.txt", "b\n");
    server->notifyCreated(pathText(folder / "b.txt"), false);
    server->waitForEvents();
    EXPECT_FALSE(server->getTrackingJob(jobId).hasCheckoutLeftOut());

    checkoutReported();
    for (const TrackingJob& job : {server->getTrackingJob(jobId), server->getAllTrackingJobs().at(0),
                                   server->getTrackingForJob(pathText(folder / "b.txt"))}) {
        EXPECT_TRUE(job.isActive());
        EXPECT_FALSE(job.isRecordingStopped());
        EXPECT_TRUE(job.hasCheckoutLeftOut());
    }
    // Its other files are in sync; what lies in the checkout is not.
    EXPECT_TRUE(server->isInSync(pathText(folder / "b.txt")).first);
    EXPECT_FALSE(server->isInSync(pathText(checkout / "a.txt")).first);
    EXPECT_FALSE(server->isInSync(pathText(checkout)).first);

    // A paused job is only paused.
    ASSERT_TRUE(server->pauseTrackingJob(jobId));
    EXPECT_FALSE(server->getTrackingJob(jobId).hasCheckoutLeftOut());
    ASSERT_TRUE(server->resumeTrackingJob(jobId));

    // No longer a checkout: nothing is left out.
    fs::remove_all(checkout / ".svn");
    server->notifyChanged(pathText(folder));
    server->waitForEvents();
    EXPECT_FALSE(server->getTrackingJob(jobId).hasCheckoutLeftOut());
    EXPECT_EQ(server->getLeftOutCheckout(pathText(checkout / "a.txt")), L"");
}

TEST_F(LeftOutCheckoutTest, NoRuleAndNoNewJobPretendToTrackWhatIsLeftOut)
{
    checkoutReported();
    const std::string before = configuration();
    for (const fs::path& item : {checkout / "a.txt", checkout}) {
        for (const bool include : {true, false}) {
            const ErrorResult refused =
                include ? server->includeToTracking(pathText(item)) : server->excludeFromTracking(pathText(item));
            EXPECT_EQ(refused.code, ResultNotAllowedThere) << item << include;
            EXPECT_NE(refused.message.find(L"your own Subversion checkout"), std::wstring::npos)
                << messageText(refused.message);
            EXPECT_NE(refused.message.find(pathText(checkout)), std::wstring::npos) << messageText(refused.message);
        }
    }
    EXPECT_EQ(configuration(), before);

    // A folder in the checkout is refused naming the checkout, not as part of the tracked folder.
    const ErrorResult inside = server->createTrackingJobPossible(pathText(checkout / "deeper"));
    EXPECT_EQ(inside.code, ResultNotAllowedThere);
    EXPECT_EQ(messageText(inside.message), "The folder " + (checkout / "deeper").string() + " lies in " + checkout.string()
                                        + ", a working copy of another repository. Chronodex never writes into "
                                          "such a checkout; please choose a folder outside it.");
    EXPECT_EQ(messageText(server->createTrackingJobPossible(pathText(checkout)).message),
              "The folder " + checkout.string() + " is already a working copy of another repository.");
    fs::create_directories(folder / "plain");
    EXPECT_EQ(server->createTrackingJobPossible(pathText(folder / "plain")).code, ResultAlreadyTracked);
}

// The user's checkouts are named for what they are: of another repository, of Chronodex's own
// repository checked out by the user at a place of their own, or not finished yet (laid out
// before its database is written), in the refusals, inside a tracked folder or outside it, and
// in the ERROR line and notice of one found in a tracked folder.
TEST_F(LeftOutCheckoutTest, EachCheckoutOfTheUsersIsNamedForWhatItIs)
{
    const auto makeUnfinished = [](const fs::path& place) { fs::create_directories(place / ".svn/pristine"); };
    const auto makeOfChronodex = [&](const fs::path& place) {
        chxtest::runProgramOrThrow({"svn", "--non-interactive", "checkout", "-q",
                                    "file://" + repository.string() + folder.string(), place.string()});
    };
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string workingCopy;
        std::wstring checkout;
    } kinds[] = {
        {"of Chronodex's repository", makeOfChronodex,
         "a working copy of Chronodex's own repository, made by you",
         L"(a checkout of Chronodex's own repository, made by you)"},
        {"unfinished", makeUnfinished, "a working copy that is not finished, or that cannot be read",
         L"(a checkout that is not finished, or that cannot be read)"},
    };
    chxtest::ProcessLog log(environment);
    for (const auto& kind : kinds) {
        for (const fs::path& place : {folder / kind.name, environment.root() / kind.name}) {
            kind.make(place);
            fs::create_directories(place / "deeper");
            EXPECT_EQ(messageText(server->createTrackingJobPossible(pathText(place)).message),
                      "The folder " + place.string() + " is already " + kind.workingCopy + ".");
            EXPECT_EQ(messageText(server->createTrackingJobPossible(pathText(place / "deeper")).message),
                      "The folder " + (place / "deeper").string() + " lies in " + place.string() + ", "
                          + kind.workingCopy + ". Chronodex never writes into such a checkout; please choose a "
                                               "folder outside it.");
        }
        server->notifyCreated(pathText(folder / kind.name), false);
        server->waitForEvents();
        const std::wstring told = pathText(folder / kind.name) + L" is a Subversion working copy that Chronodex did "
                                                                  L"not make " + kind.checkout + L":";
        const std::vector<std::wstring> errors = log.errors();
        EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                                [&](const std::wstring& line) { return line.find(told) != std::wstring::npos; }),
                  1)
            << kind.name << ::testing::PrintToString(errors);
    }
}

} // namespace
