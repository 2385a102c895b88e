/*
 * Checks the filters an event passes when it is registered. TrackingOptionsFileEventFilter applies
 * the job's name rules, and RepositoryFileEventFilter drops events on the repository, given or
 * read from the configuration. UserCheckoutFileEventFilter drops events inside a Subversion
 * checkout the user made within the job folder. outcome() describes an event before filtering and
 * then says whether it is still defined, and expected() builds the same line from a case for
 * comparison.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <filesystem>
#include <string>
#include <vector>

#include "EventFactory.h"
#include "EventText.h"
#include "RunProgram.h"
#include "TestEnvironment.h"
#include "watchpost/RepositoryFileEventFilter.h"
#include "watchpost/TrackingOptionsFileEventFilter.h"
#include "watchpost/UserCheckoutFileEventFilter.h"
#include "zbcommon/FilterCriteria.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/TrackingJob.h"
#include "zbcommon/ZBConfiguration.h"

using chxtest::changed;
using chxtest::created;
using chxtest::deleted;
using chxtest::describeEvent;
using chxtest::renamed;

namespace {

struct FilterCase {
    FSEvent event;
    bool kept;
};

std::string outcome(FSEventFilter& filter, FSEvent event)
{
    // The description is taken before filtering, because a dropped event would afterwards describe
    // itself as undefined.
    const std::string before = describeEvent(event);
    filter.filter(event);
    return before + (event.isDefined() ? " kept" : " dropped");
}

std::string expected(const FilterCase& filterCase)
{
    return describeEvent(filterCase.event) + (filterCase.kept ? " kept" : " dropped");
}

// A recursive job on /w whose one rule excludes names matching *.bak.
TrackingJob jobExcludingBackups()
{
    TrackingJob job(1);
    job.setPath(FileLocation(L"/w"));
    FilterList& rules = job.getOptions().getFilterList();
    rules.setTrackRecursively(true);
    auto backups = boost::make_shared<FileNameFilterCriteria>();
    backups->setPattern(L"*.bak");
    backups->setInclude(false);
    rules.addFilter(backups);
    return job;
}

class RegistrationFiltersTest : public ::testing::Test {
protected:
    chxtest::TestEnvironment environment;
};

TEST_F(RegistrationFiltersTest, OptionsFilterDropsExcludedHiddenAndTemporaryNames)
{
    TrackingOptionsFileEventFilter filter;
    filter.setJob(jobExcludingBackups());
    // Names starting with a tilde or a dot are dropped along with *.bak. A rename is dropped only
    // when both of its names would be dropped (cases 10 and 11); one kept name keeps it (cases 7
    // to 9).
    const std::vector<FilterCase> cases = {
        {created(1, L"/w/report.doc"), true},
        {changed(2, L"/w/sub/report.doc"), true},
        {created(3, L"/w/~WRL0003.tmp"), false},
        {created(4, L"/w/.hidden"), false},
        {deleted(5, L"/w/old.bak"), false},
        {changed(6, L"/w/sub/x.BAK"), false}, // rule patterns ignore case
        {renamed(7, L"/w/a.doc", L"/w/~a.doc"), true},
        {renamed(8, L"/w/a.bak", L"/w/a.doc"), true},
        {renamed(9, L"/w/a.doc", L"/w/a.bak"), true},
        {renamed(10, L"/w/a.bak", L"/w/b.bak"), false},
        {renamed(11, L"/w/a.bak", L"/w/~b"), false},
    };
    for (const FilterCase& filterCase : cases) {
        EXPECT_EQ(outcome(filter, filterCase.event), expected(filterCase));
    }
}

TEST_F(RegistrationFiltersTest, OptionsFilterFollowsTheJobItIsGiven)
{
    TrackingOptionsFileEventFilter filter;
    filter.setJob(jobExcludingBackups());
    EXPECT_EQ(outcome(filter, created(1, L"/w/x.bak")), "created 1 /w/x.bak dropped");

    TrackingJob plain(1);
    plain.setPath(FileLocation(L"/w"));
    // Once the filter is given a job without the rule, the same .bak file is kept again.
    filter.setJob(plain);
    EXPECT_EQ(outcome(filter, created(1, L"/w/x.bak")), "created 1 /w/x.bak kept");
}

TEST_F(RegistrationFiltersTest, RepositoryFilterDropsEverythingOnOrBelowTheRepository)
{
    RepositoryFileEventFilter filter(FileLocation(L"/data/Repo"));
    // /data/Repo2 is kept, so a name that merely begins with the repository path does not count as
    // lying below it. A rename counts if either side touches the repository.
    const std::vector<FilterCase> cases = {
        {created(1, L"/data/Repo/db/x"), false},
        {changed(2, L"/data/Repo"), false},
        {renamed(3, L"/c/a", L"/data/Repo/a"), false},
        {renamed(4, L"/data/Repo/a", L"/c/a"), false},
        {created(5, L"/data/Repo2/x"), true},
        {deleted(6, L"/c/a"), true},
        {renamed(7, L"/c/a", L"/c/b"), true},
    };
    for (const FilterCase& filterCase : cases) {
        EXPECT_EQ(outcome(filter, filterCase.event), expected(filterCase));
    }
}

TEST_F(RegistrationFiltersTest, RepositoryFilterWithoutConfigurationDropsNothing)
{
    RepositoryFileEventFilter fromMissingConfiguration; // the test's home holds no zb.xml
    EXPECT_EQ(outcome(fromMissingConfiguration, created(1, L"/data/Repo/db/x")),
              "created 1 /data/Repo/db/x kept");
}

TEST_F(RegistrationFiltersTest, RepositoryFilterReadsTheConfiguredRepository)
{
    ZBConfiguration configuration;
    configuration.setRepositoryPath(L"/data/Repo");
    // The configuration is saved where the default-constructed filter reads it.
    ASSERT_TRUE(configuration.save(PathUtil::getConfigFilePath()));
    RepositoryFileEventFilter configured;
    EXPECT_EQ(outcome(configured, created(1, L"/data/Repo/db/x")), "created 1 /data/Repo/db/x dropped");
}

// What lies in a checkout the user made in the job folder (a folder below it whose ".svn" holds a
// working copy) is never reported; the checkout folder itself is, and a move across its edge is
// what it is on the job's side. The job folder's own working copy makes no checkout, and neither
// does a folder ".svn" that holds none (a tool's cache) or a link named ".svn".
TEST_F(RegistrationFiltersTest, UserCheckoutFilterDropsWhatLiesInACheckoutInsideTheJob)
{
    namespace fs = std::filesystem;
    const fs::path job = environment.root() / "w";
    for (const char* repository : {"ours", "theirs"})
        chxtest::runProgramOrThrow({"svnadmin", "create", (environment.root() / repository).string()});
    // The job folder is itself a working copy of "ours", and "their" below it is a separate
    // checkout of "theirs".
    chxtest::runProgramOrThrow({"svn", "checkout", "-q", "file://" + (environment.root() / "ours").string(), job.string()});
    chxtest::runProgramOrThrow(
        {"svn", "checkout", "-q", "file://" + (environment.root() / "theirs").string(), (job / "their").string()});
    // their.svn only has .svn in its name, and cache/.svn holds a file that is no working copy;
    // neither of them may make a checkout.
    for (const char* folder : {"w/their/src", "w/plain", "w/their.svn/x", "w/link-target/.svn", "w/cache/.svn"})
        fs::create_directories(environment.root() / folder);
    chxtest::TestEnvironment::writeFile(job / "cache/.svn/wc.db", "not a database");
    // plain/.svn is a link to a real working copy's .svn, which still must not make plain a
    // checkout.
    fs::create_symlink(job / "their/.svn", job / "plain/.svn");
    TrackingJob tracked(1);
    tracked.setPath(FileLocation(StringUtil::convertFromUTF8(job.string())));
    UserCheckoutFileEventFilter filter;
    filter.setJob(tracked);
    const std::wstring w = StringUtil::convertFromUTF8(job.string());
    const struct {
        FSEvent event;
        const char* becomes; // with "W" for the job folder
    } cases[] = {
        {changed(1, w + L"/a.txt"), "changed 1 W/a.txt"},
        {created(2, w + L"/their"), "created 2 W/their"},
        {changed(3, w + L"/their/src0.c"), "undefined 3"},
        {created(4, w + L"/their/src/deep.c"), "undefined 4"},
        {deleted(5, w + L"/their/gone.c"), "undefined 5"},
        {renamed(6, w + L"/a.txt", w + L"/their/a.txt"), "deleted 6 W/a.txt -> W/their/a.txt"},
        {renamed(7, w + L"/their/b.c", w + L"/b.c"), "created 7 W/b.c"},
        {renamed(8, w + L"/their/x.c", w + L"/their/src/x.c"), "undefined 8"},
        {created(9, w + L"/plain/x"), "created 9 W/plain/x"},
        {created(10, w + L"/their.svn/x/y"), "created 10 W/their.svn/x/y"},
        {changed(11, w + L"/cache/todo.txt"), "changed 11 W/cache/todo.txt"},
    };
    for (const auto& example : cases) {
        FSEvent event = example.event;
        filter.filter(event);
        std::string line = describeEvent(event);
        // Every occurrence of the job folder's path is replaced by W, so the expected lines do not
        // depend on the temporary root.
        for (std::size_t at; (at = line.find(job.string())) != std::string::npos;)
            line.replace(at, job.string().size(), "W");
        EXPECT_EQ(line, example.becomes);
    }
}

} // namespace
