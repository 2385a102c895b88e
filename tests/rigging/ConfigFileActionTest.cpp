// CreateConfigFile: a new file, and the upgrade of each older version; a file that does not load
// whole is left as it is.
#include "SetupActionsFixture.h"

#include "zbcommon/FilterCriteria.h"

#include <boost/make_shared.hpp>
#include <gmock/gmock.h>


using namespace chxtest;
using rigging::ACTION_FAILED;
using rigging::ACTION_SUCCEEDED;
using testing::ElementsAre;

namespace {

// Rules exclude unless asked; patterns() shows exclusion as a trailing "-" and inclusion as "+".
FilterCriteriaPtr rule(const std::wstring& pattern, bool include = false)
{
    auto made = boost::make_shared<FileNameFilterCriteria>();
    made->setPattern(pattern);
    made->setInclude(include);
    return made;
}

// Only the first occurrence is replaced; the text comes back unchanged when `from` is absent.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const auto found = text.find(from);
    return found == std::string::npos ? text : text.replace(found, from.size(), to);
}

// The text without the element that begins with `open` and ends with `close`.
std::string withoutElement(std::string text, const std::string& open, const std::string& close)
{
    // If `open` is absent, begin is npos and find(close, npos) is npos too, so the text comes back
    // unchanged. Example: "<a><jobs x></jobs><b>" with "<jobs" and "</jobs>" gives "<a><b>".
    const auto begin = text.find(open);
    const auto end = text.find(close, begin);
    return begin == std::string::npos || end == std::string::npos ? text : text.erase(begin, end + close.size() - begin);
}

// Each filter becomes its pattern plus "+" for include or "-" for exclude, in list order, for
// example L"New*-".
std::vector<std::wstring> patterns(const TrackingOptions& options)
{
    std::vector<std::wstring> found;
    const FilterList& filters = options.getFilterList();
    for (int i = 0; i < filters.getFilterCount(); ++i)
        found.push_back(filters.getFilter(i)->getPattern() + (filters.getFilter(i)->isInclude() ? L"+" : L"-"));
    return found;
}

// Tests run CreateConfigFile through the fixture's run() and read back what it stored.
class ConfigFileActionTest : public SetupActionsFixture {
protected:
    // A configuration of the current version with two jobs whose rules are given, then its
    // version set as an older installation wrote it ("" drops the attribute: version 1).
    void writeOlderConfiguration(const std::string& version, const std::vector<std::wstring>& jobRules)
    {
        ZBConfiguration configuration;
        configuration.setRepositoryPath(L"/srv/history");
        TrackingOptions defaults;
        // The defaults get one exclude rule "*.old", which lets a test tell whether the default
        // options were rewritten.
        defaults.getFilterList().addFilter(rule(L"*.old"));
        configuration.setDefaultOptions(defaults);
        for (int id : {1, 2}) {
            TrackingJob job(id);
            job.setPath(FileLocation(L"/home/ann/docs" + std::to_wstring(id)));
            TrackingOptions options;
            for (const auto& pattern : jobRules)
                options.getFilterList().addFilter(rule(pattern, pattern == L"a?c"));
            job.setOptions(options);
            configuration.addTrackingJob(job);
        }
        // The last id matches the two job ids 1 and 2.
        configuration.setLastId(2);
        std::filesystem::create_directories(configFile.parent_path());
        ASSERT_TRUE(configuration.save(wide(configFile)));
        std::string text = TestEnvironment::readFile(configFile);
        const std::string attribute = version.empty() ? "" : " config-version=\"" + version + "\"";
        // Save writes the current version, config-version="3". That text is swapped for the
        // requested one or, for "", removed. If the text is absent, the file keeps what save
        // wrote.
        text = replaced(text, " config-version=\"3\"", attribute);
        TestEnvironment::writeFile(configFile, text);
    }

    // The action takes one argument string: the configuration file path and the repository, joined
    // by "<>".
    std::uint32_t createConfigFile() { return run(&CreateConfigFile, wide(configFile) + L"<>" + wide(repository)); }
};

TEST_F(ConfigFileActionTest, AFreshInstallationWritesTheRepositoryAndTheTwoExcludeRules)
{
    ASSERT_FALSE(std::filesystem::exists(configFile));
    EXPECT_EQ(createConfigFile(), ACTION_SUCCEEDED);
    const ZBConfiguration stored = storedConfiguration();
    EXPECT_EQ(stored.getRepositoryPath(), wide(repository));
    // ElementsAre checks order as well as content: "New*" comes before "Neu*".
    EXPECT_THAT(patterns(stored.getDefaultOptions()), ElementsAre(L"New*-", L"Neu*-"));
    EXPECT_TRUE(stored.getDefaultOptions().getFilterList().isTrackRecursively());
    EXPECT_EQ(stored.getConfigVersion(), 3);
    // A successful creation shows no message box.
    EXPECT_TRUE(userInterface.boxes().empty());
}

TEST_F(ConfigFileActionTest, Version1GetsTheDefaultOptionsForItselfAndEveryJob)
{
    // The job rule "keep-me" does not survive: each job ends with only the two default rules.
    writeOlderConfiguration("", {L"keep-me"});
    EXPECT_EQ(createConfigFile(), ACTION_SUCCEEDED);
    const ZBConfiguration stored = storedConfiguration();
    EXPECT_EQ(stored.getConfigVersion(), 3);
    EXPECT_EQ(stored.getRepositoryPath(), L"/srv/history"); // the repository stays where it was
    EXPECT_THAT(patterns(stored.getDefaultOptions()), ElementsAre(L"New*-", L"Neu*-"));
    std::vector<TrackingJob> jobs;
    ASSERT_EQ(stored.getTrackingJobs(jobs), 2);
    for (const TrackingJob& job : jobs) {
        EXPECT_THAT(patterns(job.getOptions()), ElementsAre(L"New*-", L"Neu*-"));
        EXPECT_TRUE(job.getOptions().getFilterList().isTrackRecursively());
    }
}

TEST_F(ConfigFileActionTest, Version2RulesThatNameAPartOfTheFileNameBecomeWildcards)
{
    // Expected results: "foo" becomes "*foo*", ".tmp" becomes "*.tmp", while "*.doc" and the
    // include rule "a?c" stay as written.
    writeOlderConfiguration("2", {L"foo", L".tmp", L"*.doc", L"a?c"});
    EXPECT_EQ(createConfigFile(), ACTION_SUCCEEDED);
    const ZBConfiguration stored = storedConfiguration();
    EXPECT_EQ(stored.getConfigVersion(), 3);
    std::vector<TrackingJob> jobs;
    ASSERT_EQ(stored.getTrackingJobs(jobs), 2);
    for (const TrackingJob& job : jobs)
        EXPECT_THAT(patterns(job.getOptions()), ElementsAre(L"*foo*-", L"*.tmp-", L"*.doc-", L"a?c+"));
    // The version 2 upgrade rewrites the job rules only; the defaults keep "*.old".
    EXPECT_THAT(patterns(stored.getDefaultOptions()), ElementsAre(L"*.old-"));
}

TEST_F(ConfigFileActionTest, Version3IsLeftAsItIs)
{
    writeOlderConfiguration("3", {L"foo"});
    const std::string before = TestEnvironment::readFile(configFile);
    EXPECT_EQ(createConfigFile(), ACTION_SUCCEEDED);
    // A byte-for-byte comparison shows a version 3 file is not even saved again.
    EXPECT_EQ(TestEnvironment::readFile(configFile), before);
    EXPECT_TRUE(userInterface.boxes().empty());
}

// Saving what was read would drop the jobs, the options or the rule for good.
TEST_F(ConfigFileActionTest, AFileThatDoesNotLoadWholeIsLeftUntouchedAndTheActionFails)
{
    const struct {
        const char* what;
        std::string version;
        std::function<std::string(const std::string&)> damage;
    } cases[] = {
        {"not XML", "", [](const std::string&) { return std::string("<zb config-version=\"1\"><general>"); }},
        {"no jobs section", "", [](const std::string& text) { return withoutElement(text, "<jobs", "</jobs>"); }},
        {"no default options", "",
         [](const std::string& text) { return withoutElement(text, "<default>", "</default>"); }},
        {"a version 2 rule without its text", "2",
         [](const std::string& text) { return replaced(text, ">foo<", "><"); }},
    };
    for (const auto& damaged : cases) {
        // Labels every failure in this iteration with the case it came from.
        SCOPED_TRACE(damaged.what);
        writeOlderConfiguration(damaged.version, {L"foo"});
        TestEnvironment::writeFile(configFile, damaged.damage(TestEnvironment::readFile(configFile)));
        const std::string before = TestEnvironment::readFile(configFile);
        // Cleared so that boxes from the previous case do not count toward the single box
        // expected.
        userInterface.clear();

        EXPECT_EQ(createConfigFile(), ACTION_FAILED);
        EXPECT_EQ(TestEnvironment::readFile(configFile), before);
        ASSERT_EQ(userInterface.boxes().size(), 1u);
        EXPECT_EQ(userInterface.boxes()[0].title, L"Chronodex");
        EXPECT_EQ(userInterface.boxes()[0].icon, rigging::BoxIcon::Error);
        EXPECT_THAT(userInterface.boxes()[0].text, testing::StartsWith(L"Could not upgrade configuration file " + wide(configFile)));
    }
}

TEST_F(ConfigFileActionTest, AFileThatCannotBeWrittenIsReported)
{
    // A regular file takes the place of the folder, so the path below it cannot be created or
    // written.
    TestEnvironment::writeFile(configFile, "a file where a folder should be");
    const std::filesystem::path underAFile = configFile / "zb.xml";
    EXPECT_EQ(run(&CreateConfigFile, wide(underAFile) + L"<>" + wide(repository)), ACTION_FAILED);
    EXPECT_THAT(userInterface.texts(), ElementsAre(L"Could not create configuration file"));
}

} // namespace
