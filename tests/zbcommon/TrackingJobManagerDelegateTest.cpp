/*
 * Checks TrackingJobManagerDelegate against a fake core server. Each operation must send its
 * arguments in the wire form the interface defines, and must turn answers back into jobs, options,
 * counts and error data. On failure it must throw and log fixed texts. Tests script answers or
 * failures with answer and fail, then inspect what arrived with callsOf. Options travel as a
 * five-field list, and jobs as a six-field list ending in those options.
 */
#include "DelegateFixture.h"

#include "zbcommon/FilterCriteria.h"
#include "zbcommon/TrackingJobManagerDelegate.h"

#include <gtest/gtest.h>

namespace {

using chxtest::FakeValue;
using Case = chxtest::DelegateCallCase<TrackingJobManagerDelegate>;

// Builds recursive options with one include rule followed by one exclude rule, so the coded rule
// text has a fixed order.
TrackingOptions optionsWithTwoRules()
{
    TrackingOptions options;
    options.getFilterList().setTrackRecursively(true);
    auto include = createFilterCriteria(FilterCriteria::FILE_NAME_KIND);
    include->setPattern(L"*.doc");
    include->setInclude(true);
    auto exclude = createFilterCriteria(FilterCriteria::FILE_NAME_KIND);
    exclude->setPattern(L"~*.tmp");
    exclude->setInclude(false);
    options.getFilterList().addFilter(include);
    options.getFilterList().addFilter(exclude);
    return options;
}

// The options as they must travel: hidden-files flag and list size always 0, the user rules coded.
FakeValue wireOf(const TrackingOptions& options)
{
    return FakeValue::list({0, 1, options.getFilterList().isFallbackInclude() ? 1 : 0, 0,
                            "file-name<>*.doc<>I<>file-name<>~*.tmp<>E"});
}

// A paused job with id 7 at /docs carrying the two-rule options; on the wire it matches the job
// list built in everyOperation.
TrackingJob pausedJob()
{
    TrackingJob job(7);
    job.setPath(FileLocation(L"/docs"));
    job.setOptions(optionsWithTwoRules());
    job.setPaused();
    return job;
}

class TrackingJobManagerDelegateTest : public chxtest::DelegateTest {
protected:
    // Each case names the operation, calls it, and gives the arguments expected at the server plus
    // the log line and exception text expected on failure. The texts must match exactly, including
    // whether they end in parentheses.
    std::vector<Case> everyOperation()
    {
        const auto options = optionsWithTwoRules();
        // A job travels as id, path, paused flag, two zero fields and its options list; pausedJob
        // gives paused flag 1.
        const FakeValue job = FakeValue::list({7, "/docs", 1, 0, 0, wireOf(options)});
        // Most failure texts share this prefix. restoreTrackingJob has its own text and is the
        // only case with a trailing true.
        const std::string prefix = "Failed make COM call TrackingJobManagerDelegate::";
        // The createTrackingJob case passes /docs/ yet expects /docs, so the trailing slash is
        // dropped on the way out. The file URL for getTrackingForJob arrives unchanged.
        return {
            {"getTrackingJobByPath", [](auto& d) { d.getTrackingJob(FileLocation(L"/docs/a b.txt")); },
             {"/docs/a b.txt"}, L"TrackingJobManagerDelegate::getTrackingJob()", prefix + "getTrackingJob()"},
            {"getTrackingJob", [](auto& d) { d.getTrackingJob(7); }, {7},
             L"TrackingJobManagerDelegate::getTrackingJob()", prefix + "getTrackingJob()"},
            {"getTrackingForJob", [](auto& d) { d.getTrackingForJob(FileLocation(L"file:///docs/x.txt")); },
             {"file:///docs/x.txt"}, L"TrackingJobManagerDelegate::getTrackingForJob()", prefix + "getTrackingForJob()"},
            {"getAllTrackingJobs", [](auto& d) { std::vector<TrackingJob> jobs; d.getAllTrackingJobs(jobs); }, {},
             L"TrackingJobManagerDelegate::getAllTrackingJobs()", prefix + "getAllTrackingJobs"},
            {"createTrackingJob",
             [options](auto& d) { int id = 0; d.createTrackingJob(FileLocation(L"/docs/"), options, id); },
             {"/docs", wireOf(options)}, L"TrackingJobManagerDelegate::createTrackingJob()", prefix + "createTrackingJob"},
            {"createTrackingJobPossible", [](auto& d) { d.createTrackingJobPossible(FileLocation(L"/new")); }, {"/new"},
             L"TrackingJobManagerDelegate::createTrackingJobPossible()", prefix + "createTrackingJobPossible"},
            {"setTrackingOptions", [](auto& d) { d.setTrackingOptions(pausedJob()); }, {job},
             L"TrackingJobManagerDelegate::setTrackingOptions()", prefix + "setTrackingOptions"},
            {"setDefaultTrackingOptions", [options](auto& d) { d.setDefaultTrackingOptions(options); },
             {wireOf(options)}, L"TrackingJobManagerDelegate::setDefaultTrackingOptions()",
             prefix + "setDefaultTrackingOptions"},
            {"getDefaultTrackingOptions", [](auto& d) { d.getDefaultTrackingOptions(); }, {},
             L"TrackingJobManagerDelegate::getDefaultTrackingOptions()", prefix + "getDefaultTrackingOptions"},
            {"excludeFromTracking", [](auto& d) { d.excludeFromTracking(FileLocation(L"/docs/tmp")); }, {"/docs/tmp"},
             L"TrackingJobManagerDelegate::excludeFromTracking()", prefix + "excludeFromTracking"},
            {"includeToTracking", [](auto& d) { d.includeToTracking(FileLocation(L"/docs/tmp")); }, {"/docs/tmp"},
             L"TrackingJobManagerDelegate::includeToTracking()", prefix + "includeToTracking"},
            {"pauseTrackingJob", [](auto& d) { d.pauseTrackingJob(3); }, {3},
             L"TrackingJobManagerDelegate::pauseTrackingJob()", prefix + "pauseTrackingJob()"},
            {"pauseAllTrackingJobs", [](auto& d) { d.pauseAllTrackingJobs(); }, {},
             L"TrackingJobManagerDelegate::pauseAllTrackingJobs()", prefix + "pauseAllTrackingJobs()"},
            {"resumeTrackingJob", [](auto& d) { d.resumeTrackingJob(3); }, {3},
             L"TrackingJobManagerDelegate::resumeTrackingJob()", prefix + "resumeTrackingJob()"},
            {"resumeAllTrackingJobs", [](auto& d) { d.resumeAllTrackingJobs(); }, {},
             L"TrackingJobManagerDelegate::resumeAllTrackingJobs()", prefix + "resumeAllTrackingJobs()"},
            {"stopDeleteTrackingJob", [](auto& d) { d.stopDeleteTrackingJob(3); }, {3},
             L"TrackingJobManagerDelegate::stopDeleteTrackingJob()", prefix + "stopDeleteTrackingJob()"},
            {"restoreTrackingJob", [](auto& d) { d.restoreTrackingJob(pausedJob()); }, {job},
             L"TrackingJobManagerDelegate::restoreTrackingJob()",
             "Failed COM call TrackingJobManagerDelegate::restoreTrackingJob()", true},
            {"getNumberTrackingJobs", [](auto& d) { int a = 0, b = 0; d.getNumberTrackingJobs(a, b); }, {},
             L"TrackingJobManagerDelegate::getNumberTrackingJobs()", prefix + "getNumberTrackingJobs"},
        };
    }

    // Declared before the delegate, so the fake server is constructed first and destroyed last.
    chxtest::FakeServer core{chxtest::coreServerAddress()};
    TrackingJobManagerDelegate delegate;
};

TEST_F(TrackingJobManagerDelegateTest, EachOperationSendsItsArgumentsAsTheInterfaceDefinesThem)
{
    expectArgumentsArrive(core, everyOperation());
}

TEST_F(TrackingJobManagerDelegateTest, EachFailedOperationThrowsItsTextAndLogsItsLine)
{
    expectFailuresThrownAndLogged(core, everyOperation());
}

TEST_F(TrackingJobManagerDelegateTest, ReceivedJobsAndOptionsAreConverted)
{
    // The list size of 5 does not decide the rule count: one rule is decoded from the text, and
    // recursive comes from field 1. The two 99 fields carry nothing the checks depend on.
    core.answer("getTrackingJob", {FakeValue::list({7, "/docs", 1, 99, 99, FakeValue::list({1, 1, 0, 5, "file-name<>*.tmp<>E"})})});
    const TrackingJob job = delegate.getTrackingJob(7);
    EXPECT_EQ(job.getId(), 7);
    EXPECT_EQ(job.getPath().toString(), L"/docs");
    EXPECT_TRUE(job.isPaused());
    EXPECT_TRUE(job.getOptions().getFilterList().isTrackRecursively());
    ASSERT_EQ(job.getOptions().getFilterList().getFilterCount(), 1);
    EXPECT_EQ(job.getOptions().getFilterList().getFilter(0)->getPattern(), L"*.tmp");
    EXPECT_FALSE(job.getOptions().getFilterList().getFilter(0)->isInclude());

    // An answer with id 0 converts to a job that is not valid.
    core.answer("getTrackingForJob", {FakeValue::list({0, "/docs", 0, 0, 0, FakeValue::list({0, 0, 0, 0, ""})})});
    EXPECT_FALSE(delegate.getTrackingForJob(FileLocation(L"/elsewhere")).isValid());

    // Recursive 0 and two coded rules give defaults that are not recursive and hold both rules.
    core.answer("getDefaultTrackingOptions", {FakeValue::list({0, 0, 1, 0, "file-name<>*.log<>E<>file-name<>*.txt<>I"})});
    const TrackingOptions defaults = delegate.getDefaultTrackingOptions();
    EXPECT_FALSE(defaults.getFilterList().isTrackRecursively());
    EXPECT_EQ(defaults.getFilterList().getFilterCount(), 2);
}

TEST_F(TrackingJobManagerDelegateTest, AllJobsAreAppendedInTheServersOrder)
{
    const auto wireJob = [](int id, const char* path) {
        return FakeValue::list({id, path, 0, 0, 0, FakeValue::list({0, 1, 1, 0, ""})});
    };
    // The answer is a list of job lists. getAllTrackingJobs appends them after what the vector
    // already holds and returns only the number received: 2, not 3.
    core.answer("getAllTrackingJobs", {FakeValue::list({wireJob(4, "/b"), wireJob(2, "/a")})});
    std::vector<TrackingJob> jobs{TrackingJob(9)};
    EXPECT_EQ(delegate.getAllTrackingJobs(jobs), 2);
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0].getId(), 9);
    EXPECT_EQ(jobs[1].getId(), 4);
    EXPECT_EQ(jobs[2].getPath().toString(), L"/a");
}

TEST_F(TrackingJobManagerDelegateTest, FlagsCountsIdsAndErrorDataComeBack)
{
    // Answers are scripted per operation: a flag plus error data, a bare flag, two counts, an id
    // plus error data, and error data alone.
    core.answer("stopDeleteTrackingJob", {2, FakeValue::list({"", 0})});
    core.answer("restoreTrackingJob", {0});
    core.answer("getNumberTrackingJobs", {3, 1});
    // A refusal comes as new id 0 with a message and code 4, which reach the out parameter and the
    // returned ErrorData.
    core.answer("createTrackingJob", {0, FakeValue::list({"Folder is already tracked", 4})});
    core.answer("includeToTracking", {FakeValue::list({"", 0})});

    EXPECT_TRUE(delegate.stopDeleteTrackingJob(1)) << "any non-zero byte is true";
    EXPECT_FALSE(delegate.restoreTrackingJob(pausedJob()));
    int active = -1, paused = -1;
    delegate.getNumberTrackingJobs(active, paused);
    EXPECT_EQ(active, 3);
    EXPECT_EQ(paused, 1);
    int newId = -1;
    const ErrorData refused = delegate.createTrackingJob(FileLocation(L"/docs"), TrackingOptions(), newId);
    EXPECT_EQ(newId, 0);
    EXPECT_EQ(refused.code, 4);
    EXPECT_EQ(refused.message, L"Folder is already tracked");
    EXPECT_EQ(delegate.includeToTracking(FileLocation(L"/docs/a")).code, 0);
}

TEST_F(TrackingJobManagerDelegateTest, FailedCallLeavesOutValuesUntouched)
{
    // Out values are written only after a successful answer, so each keeps its starting value when
    // the call throws.
    core.fail("getNumberTrackingJobs", FAILURE);
    core.fail("createTrackingJob", FAILURE);
    int active = 0, paused = 0, newId = 5;
    EXPECT_THROW(delegate.getNumberTrackingJobs(active, paused), CommunicationException);
    EXPECT_THROW(delegate.createTrackingJob(FileLocation(L"/docs"), TrackingOptions(), newId), CommunicationException);
    EXPECT_EQ(active, 0);
    EXPECT_EQ(paused, 0);
    EXPECT_EQ(newId, 5);
}

TEST_F(TrackingJobManagerDelegateTest, CreatingWithDefaultsSendsTheServersDefaultOptions)
{
    // The defaults answered here must be what the create call then sends: field 1 of its second
    // argument is recursive and field 4 the rule text.
    core.answer("getDefaultTrackingOptions", {FakeValue::list({0, 0, 1, 0, "file-name<>*.log<>E"})});
    core.answer("createTrackingJob", {12, FakeValue::list({"", 0})});
    int newId = 0;
    EXPECT_EQ(delegate.createTrackingJobWithDefaults(FileLocation(L"/docs"), newId).code, 0);
    EXPECT_EQ(newId, 12);
    const auto created = core.callsOf("createTrackingJob");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].args[1][1].asNumber(), 0) << "not recursive, as the defaults say";
    EXPECT_EQ(created[0].args[1][4].asString(), "file-name<>*.log<>E");
}

TEST_F(TrackingJobManagerDelegateTest, CreatingWithDefaultsMakesNoCreateCallWhenTheDefaultsFail)
{
    // The defaults are fetched first, and their failure propagates before any create request is
    // sent.
    core.fail("getDefaultTrackingOptions", FAILURE);
    int newId = 5;
    EXPECT_THROW(delegate.createTrackingJobWithDefaults(FileLocation(L"/docs"), newId), CommunicationException);
    EXPECT_EQ(newId, 5);
    EXPECT_TRUE(core.callsOf("createTrackingJob").empty());
}

} // namespace
