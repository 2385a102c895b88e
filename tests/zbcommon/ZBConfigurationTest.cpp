/*
 * Tests for ZBConfiguration, the XML preferences and tracking-job list. A reference file is
 * loaded, checked value by value and saved again, and the saved copy must match it byte for byte.
 * Further tests cover the defaults a new object saves, the remembered default path, lenient
 * reading of optional parts, and the single logged error each failing load produces. They also
 * check job replacement, appending on repeated loads, saves that replace the file in one step or
 * leave it untouched, and a corpus of broken inputs. The fixture writes each input into a per-test
 * folder and hands its path back as the wide string that load takes.
 */
#include "zbcommon/FileLocation.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/TrackingJob.h"
#include "zbcommon/ZBConfiguration.h"

#include "platform/base/TextEncoding.h"

#include "ProcessLog.h"
#include "TestEnvironment.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>

namespace fs = std::filesystem;
using chxtest::TestEnvironment;

namespace {

// What the system writes, byte for byte: TinyXML's layout, attributes in their order.
const std::string golden = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>
<zb config-version="3">
    <!-- General Preferences -->
    <general>
        <repository path="/home/u/.local/share/Chronodex/repository" />
        <tray-icon enabled="0" />
        <show-tagged-only enabled="1" />
        <default>
            <tracking-options recursive="1" hidden-files="0" fallback-action="include" track-type="AUTO">
                <filter-criterias>
                    <filter-criteria name="file-name" type="exclude">*.tmp</filter-criteria>
                    <filter-criteria name="file-name" type="exclude">/build/</filter-criteria>
                </filter-criterias>
            </tracking-options>
        </default>
    </general>
    <!-- Tracking Jobs -->
    <jobs lastid="4">
        <job id="1" path="/home/u/Dokumente" state="ACTIVE">
            <tracking-options recursive="1" hidden-files="0" fallback-action="include" track-type="AUTO">
                <filter-criterias />
            </tracking-options>
        </job>
        <job id="4" path="file:///srv/team &amp; räume" state="PAUSED">
            <tracking-options recursive="0" hidden-files="1" fallback-action="exclude" track-type="ASK">
                <track-ask timeout="30" commit-after-timeout="1" />
                <filter-criterias>
                    <filter-criteria name="file-name" type="include">/docs/*.bak</filter-criteria>
                    <filter-criteria name="system-file-name" type="include">~*</filter-criteria>
                </filter-criterias>
            </tracking-options>
        </job>
    </jobs>
</zb>
)";

// Every test gets a fresh TestEnvironment, and all files it writes go into the "cfg" folder under
// that environment's root.
class ZBConfigurationTest : public ::testing::Test {
protected:
    fs::path folder() const { return env.root() / "cfg"; }
    // Writes the content and returns the file's path in the wide form that load and save take.
    // Tests reuse one name across cases, so each write replaces the previous case's file.
    std::wstring write(const std::string& name, const std::string& content) const
    {
        TestEnvironment::writeFile(folder() / name, content);
        return wide(folder() / name);
    }
    // Converts through the UTF-8 form of the path, so non-ASCII names reach the configuration as
    // the same characters.
    static std::wstring wide(const fs::path& path) { return platform::fromUtf8(path.string()); }

    TestEnvironment env;
};

// Seeds the vector with a job of id 99 before asking for the jobs. The tests expect exactly the
// held ids, for example {1, 4} for the golden file, so this only passes if getTrackingJobs
// replaces the vector's contents instead of appending to them.
std::vector<TrackingJob> jobsOf(const ZBConfiguration& config)
{
    std::vector<TrackingJob> jobs{TrackingJob(99)};
    config.getTrackingJobs(jobs);
    return jobs;
}

// Replaces only the first occurrence of the pattern. A pattern that is not found is reported as a
// non-fatal failure naming it, and the text comes back unchanged, so a stale pattern cannot
// quietly turn a case into a copy of the golden file.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

// The round trip covers the XML comments, the attribute order, the four-space indentation and
// escaping: "&amp;" is read as '&' and written back as "&amp;".
TEST_F(ZBConfigurationTest, GoldenFileLoadsAndSavesByteForByte)
{
    const std::wstring source = write("golden.xml", golden);
    ZBConfiguration config;
    ASSERT_TRUE(config.load(source));
    EXPECT_EQ(config.getConfigFile(), source);
    EXPECT_EQ(config.getConfigVersion(), 3);
    EXPECT_EQ(config.getRepositoryPath(), L"/home/u/.local/share/Chronodex/repository");
    EXPECT_FALSE(config.isTrayIconEnabled());
    EXPECT_TRUE(config.isShowTaggedOnly());
    EXPECT_EQ(config.getDefaultOptions().getFilterList().getFilterCount(), 2);

    const auto jobs = jobsOf(config);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].getId(), 1);
    EXPECT_EQ(jobs[1].getId(), 4);
    EXPECT_EQ(jobs[1].getPath().toString(), L"file:///srv/team & räume");
    EXPECT_TRUE(jobs[1].isPaused());
    EXPECT_EQ(jobs[1].getOptions().getTrackType(), TrackingOptions::TRACK_ASK);

    // A successful save also moves the remembered file to the new path, as the last check shows.
    const fs::path copy = folder() / "copy.xml";
    ASSERT_TRUE(config.save(wide(copy)));
    EXPECT_EQ(TestEnvironment::readFile(copy), golden);
    EXPECT_EQ(config.getConfigFile(), wide(copy));
}

// A fresh object has the tray icon on and show-tagged-only off. With no jobs it writes lastid="0"
// and an empty, self-closing jobs element.
TEST_F(ZBConfigurationTest, NewConfigurationSavesDefaultsAndAnEmptyJobsSection)
{
    ZBConfiguration config;
    config.setRepositoryPath(L"/repo");
    TrackingJob owner(1);
    owner.getOptions().getFilterList().setTrackRecursively(true);
    config.setDefaultOptions(owner.getOptions());
    const fs::path file = folder() / "zb.xml";
    // Nothing has written into the folder yet, so it has to be created before saving.
    fs::create_directories(folder());
    ASSERT_TRUE(config.save(wide(file)));
    EXPECT_EQ(TestEnvironment::readFile(file), R"(<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>
<zb config-version="3">
    <!-- General Preferences -->
    <general>
        <repository path="/repo" />
        <tray-icon enabled="1" />
        <show-tagged-only enabled="0" />
        <default>
            <tracking-options recursive="1" hidden-files="0" fallback-action="include" track-type="AUTO">
                <filter-criterias />
            </tracking-options>
        </default>
    </general>
    <!-- Tracking Jobs -->
    <jobs lastid="0" />
</zb>
)");
}

TEST_F(ZBConfigurationTest, DefaultFileIsTheConfiguredPath)
{
    // PathUtil caches the data home. The cache is cleared before the test so that this
    // environment's folder is used, and cleared again after it so the path does not carry over
    // into later tests.
    PathUtil::forgetCachedPaths();
    const ZBConfiguration config;
    EXPECT_EQ(config.getConfigFile(), wide(env.dataHome() / "Chronodex/zb.xml"));
    EXPECT_EQ(ZBConfiguration::defaultConfigFile(), config.getConfigFile());
    PathUtil::forgetCachedPaths();
}

TEST_F(ZBConfigurationTest, LoadWithoutAPathUsesTheRememberedOne)
{
    PathUtil::forgetCachedPaths();
    TestEnvironment::writeFile(env.dataHome() / "Chronodex/zb.xml", golden);
    ZBConfiguration config;
    // With no argument, load reads the file at the default path, here the golden file written
    // under the data home.
    EXPECT_TRUE(config.load());
    EXPECT_EQ(jobsOf(config).size(), 2u);
    PathUtil::forgetCachedPaths();
}

// Each row changes one thing in the golden file. A missing version reads as 1, and missing flags
// read as tray icon on and tagged-only off. A job with no id, id 0 or id 4294967297 (2^32 + 1) is
// left out while the other job stays. A comment right after the jobs opening tag gives no jobs at
// all, whereas a comment between jobs keeps both. The jobs section is found by its name, even when
// another element takes its old place.
TEST_F(ZBConfigurationTest, LenientReadingOfOptionalParts)
{
    struct Case {
        const char* name;
        std::string content;
        int version;
        bool trayIcon, taggedOnly;
        std::vector<int> jobIds;
    };
    const Case cases[] = {
        {"no config-version", replaced(golden, "<zb config-version=\"3\">", "<zb>"), 1, false, true, {1, 4}},
        {"comments before the root", replaced(golden, "<zb ", "<!-- a --><!-- b --><zb "), 3, false, true, {1, 4}},
        {"no flags", replaced(replaced(golden, "<tray-icon enabled=\"0\" />", ""), "<show-tagged-only enabled=\"1\" />", ""), 3, true, false, {1, 4}},
        {"flags without enabled", replaced(replaced(golden, "<tray-icon enabled=\"0\" />", "<tray-icon/>"), "<show-tagged-only enabled=\"1\" />", "<show-tagged-only/>"), 3, true, false, {1, 4}},
        {"job without id", replaced(golden, "<job id=\"1\" ", "<job "), 3, false, true, {4}},
        {"job with id 0", replaced(golden, "<job id=\"1\" ", "<job id=\"0\" "), 3, false, true, {4}},
        {"job with a huge id", replaced(golden, "<job id=\"1\" ", "<job id=\"4294967297\" "), 3, false, true, {4}},
        {"comment first in jobs", replaced(golden, "<jobs lastid=\"4\">", "<jobs lastid=\"4\"><!-- none -->"), 3, false, true, {}},
        {"comment between jobs", replaced(golden, "        </job>\n        <job id=\"4\"", "</job><!-- x --><job id=\"4\""), 3, false, true, {1, 4}},
        {"sections in another order", replaced(replaced(replaced(golden, "<jobs lastid=\"4\">", "<other>"), "</jobs>", "</other>"), "<!-- General Preferences -->", "<jobs><job id=\"9\"><tracking-options/></job></jobs>"), 3, false, true, {9}},
    };
    for (const Case& c : cases) {
        // Names the failing row in gtest's output, since all rows run inside one test.
        SCOPED_TRACE(c.name);
        ZBConfiguration config;
        ASSERT_TRUE(config.load(write("lenient.xml", c.content)));
        EXPECT_EQ(config.getConfigVersion(), c.version);
        EXPECT_EQ(config.isTrayIconEnabled(), c.trayIcon);
        EXPECT_EQ(config.isShowTaggedOnly(), c.taggedOnly);
        std::vector<int> ids;
        for (const TrackingJob& job : jobsOf(config))
            ids.push_back(job.getId());
        EXPECT_EQ(ids, c.jobIds);
    }
}

// A file without a version that carries a system/fsevent-handler element loads as version 1.
// Saving it writes version 3 and leaves the handler out.
TEST_F(ZBConfigurationTest, SavingAlwaysWritesVersionThreeAndDropsTheEventHandler)
{
    const std::string withHandler = replaced(replaced(golden, "<zb config-version=\"3\">", "<zb>"),
                                             "<!-- Tracking Jobs -->",
                                             "<system><fsevent-handler class=\"Some.Handler\" /></system>");
    ZBConfiguration config;
    ASSERT_TRUE(config.load(write("old.xml", withHandler)));
    EXPECT_EQ(config.getConfigVersion(), 1);
    const fs::path saved = folder() / "saved.xml";
    ASSERT_TRUE(config.save(wide(saved)));
    const std::string content = TestEnvironment::readFile(saved);
    EXPECT_NE(content.find("<zb config-version=\"3\">"), std::string::npos);
    EXPECT_EQ(content.find("fsevent-handler"), std::string::npos);
}

// Each failing load adds exactly one error line of the form "ERROR <source> <message>", and the
// remembered file stays what it was before the call.
TEST_F(ZBConfigurationTest, FailuresNameTheirCauseAndKeepWhatWasRead)
{
    chxtest::ProcessLog log(env);
    const std::string source = "ZBConfiguration::load(wstring&)";
    struct Case {
        const char* name;
        std::string content;
        std::wstring error;
    };
    const Case cases[] = {
        {"malformed", "<zb><general>", L"Could not open config file "},
        {"not UTF-8", replaced(golden, "Dokumente", "Dok\xFF\xFEumente"), L"Could not open config file "},
        {"no element", "<?xml version=\"1.0\" ?><!-- nothing -->", L"Could not obtain first element"},
        {"root ZB", "<ZB><general/></ZB>", L"Root element has wrong name"},
        {"root zbconfig", "<zbconfig/>", L"Root element has wrong name"},
        {"no repository", replaced(golden, "<repository ", "<repositories "), L"Could not obtain repository element"},
        {"no default options", replaced(replaced(golden, "<default>", "<defaults>"), "</default>", "</defaults>"), L"Could not read default tracking options"},
        {"no jobs", replaced(replaced(golden, "<jobs lastid=\"4\">", "<jobz>"), "</jobs>", "</jobz>"), L"Could not read jobs section"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = write("bad.xml", c.content);
        ZBConfiguration config;
        const std::wstring before = config.getConfigFile();
        // Counts are compared against the count before the call, because the log keeps the lines
        // of earlier rows.
        const auto errorsBefore = log.errors().size();
        EXPECT_FALSE(config.load(path));
        EXPECT_EQ(config.getConfigFile(), before);
        const auto errors = log.errors();
        ASSERT_EQ(errors.size(), errorsBefore + 1);
        std::wstring expected = L"ERROR " + platform::fromUtf8(source) + L" " + c.error;
        // Messages ending in a space are completed with the file's path, for example "Could not
        // open config file " followed by the full path of bad.xml.
        if (c.error.back() == L' ')
            expected += path;
        EXPECT_EQ(errors.back(), expected);
    }

    // A file without jobs fails after its preferences have been read.
    ZBConfiguration config;
    // Cuts the golden text just before the jobs comment and closes the root. Loading fails on the
    // missing jobs section, but the general preferences read before that point are kept.
    const std::string noJobs = golden.substr(0, golden.find("    <!-- Tracking Jobs -->")) + "</zb>\n";
    EXPECT_FALSE(config.load(write("nojobs.xml", noJobs)));
    EXPECT_EQ(config.getRepositoryPath(), L"/home/u/.local/share/Chronodex/repository");
    EXPECT_FALSE(config.isTrayIconEnabled());
    EXPECT_EQ(config.getDefaultOptions().getFilterList().getFilterCount(), 2);

    // Both a file that does not exist and a path naming a folder are refused.
    EXPECT_FALSE(config.load(wide(folder() / "missing.xml")));
    EXPECT_FALSE(config.load(wide(folder())));
}

// setTrackingJob returns false for an id the configuration does not hold (7) and leaves the job
// count alone. For a held id it replaces that job.
TEST_F(ZBConfigurationTest, SetTrackingJobReplacesOnlyAHeldJob)
{
    ZBConfiguration config;
    ASSERT_TRUE(config.load(write("zb.xml", golden)));
    TrackingJob stranger(7);
    EXPECT_FALSE(config.setTrackingJob(stranger));
    EXPECT_EQ(jobsOf(config).size(), 2u);

    // jobsOf hands back copies, so the paused state and the new path reach the configuration only
    // through setTrackingJob.
    TrackingJob changed = jobsOf(config)[0];
    changed.setPaused();
    changed.setPath(FileLocation(L"/moved"));
    EXPECT_TRUE(config.setTrackingJob(changed));
    const auto jobs = jobsOf(config);
    EXPECT_TRUE(jobs[0].isPaused());
    EXPECT_EQ(jobs[0].getPath().toString(), L"/moved");
    // Job 1 tracks recursively, so a file directly under the new path counts as tracked. This
    // shows the replaced path is the one in use.
    EXPECT_TRUE(jobs[0].isTracked(FileLocation(L"/moved/a.txt")));
}

// Loading the golden file twice gives 4 jobs, so load adds to the held jobs. A truncated file
// loaded in between fails and changes neither the jobs, the repository path nor the remembered
// file.
TEST_F(ZBConfigurationTest, LoadAppendsJobsAndABrokenFileLosesNothingHeld)
{
    ZBConfiguration config;
    ASSERT_TRUE(config.load(write("zb.xml", golden)));
    EXPECT_FALSE(config.load(write("broken.xml", golden.substr(0, golden.size() / 2))));
    EXPECT_EQ(jobsOf(config).size(), 2u);
    EXPECT_EQ(config.getRepositoryPath(), L"/home/u/.local/share/Chronodex/repository");
    EXPECT_EQ(config.getConfigFile(), wide(folder() / "zb.xml"));
    ASSERT_TRUE(config.load(write("again.xml", golden)));
    EXPECT_EQ(jobsOf(config).size(), 4u);
}

// Saving over an existing file with unrelated content must leave exactly one entry in the folder,
// the saved file, with no temporary file beside it.
TEST_F(ZBConfigurationTest, SaveReplacesTheFileInOneStepAndLeavesNoTemporaryFiles)
{
    const std::wstring path = write("zb.xml", "old content");
    ZBConfiguration config;
    config.setRepositoryPath(L"/repo");
    ASSERT_TRUE(config.save(path));
    ZBConfiguration reread;
    ASSERT_TRUE(reread.load(path));
    EXPECT_EQ(reread.getRepositoryPath(), L"/repo");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"zb.xml"});
}

// A save that cannot complete must leave an existing target unchanged, create no new target, keep
// the remembered path and leave no temporary file.
TEST_F(ZBConfigurationTest, FailedSaveLeavesTheOldFileAndThePath)
{
    const std::wstring path = write("zb.xml", golden);
    ZBConfiguration config;
    ASSERT_TRUE(config.load(path));
    // At one byte per character in UTF-8, 4096 characters alone exceed the 2048-byte limit set
    // below.
    config.setRepositoryPath(std::wstring(4096, L'r')); // well beyond the size limit below

    // Writes beyond the limit fail (EFBIG instead of the signal), as on a full disk.
    struct rlimit previous {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Ignoring SIGXFSZ keeps the process alive when a write crosses RLIMIT_FSIZE. The old handler
    // is saved so it can be put back.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    // Only the soft limit is lowered and the hard limit stays as it was, which is what lets
    // setrlimit raise the limit again afterwards.
    small.rlim_cur = 2048;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = config.save(wide(folder() / "other.xml"));
    const bool overwritten = config.save(path);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved);
    EXPECT_FALSE(overwritten);
    EXPECT_EQ(TestEnvironment::readFile(folder() / "zb.xml"), golden);
    EXPECT_FALSE(fs::exists(folder() / "other.xml"));
    EXPECT_EQ(config.getConfigFile(), path);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder()))
        ++entries;
    EXPECT_EQ(entries, 1u); // no temporary file left behind

    // A missing parent folder is not created. A target that is a folder is refused, and its
    // contents are left in place.
    EXPECT_FALSE(config.save(wide(folder() / "no-such-folder/zb.xml")));
    EXPECT_FALSE(fs::exists(folder() / "no-such-folder"));
    fs::create_directories(folder() / "a-folder.xml/inside");
    EXPECT_FALSE(config.save(wide(folder() / "a-folder.xml")));
    EXPECT_TRUE(fs::is_directory(folder() / "a-folder.xml/inside"));
}

TEST_F(ZBConfigurationTest, BrokenFilesNeverCrashTheLoader)
{
    // Inputs include empty and NUL-only text, invalid bytes, unknown and out-of-range entities, a
    // DOCTYPE, CDATA, numbers beyond int range, a 1 MiB attribute and markup nested inside a
    // filter.
    std::vector<std::string> corpus = {
        "",
        std::string("\0\0\0", 3),
        "garbage \xFF\xFE",
        "\xEF\xBB\xBF" + golden, // with a byte-order mark: still fine
        "<zb",
        "<zb config-version>",
        "<zb config-version=\"1\" config-version=\"2\"><general/></zb>",
        "<zb><general><repository path=\"&foo;\"/></general></zb>",
        "<zb><general><repository path=\"&#0;&#xFFFFFFFF;&#99999999999;\"/></general></zb>",
        "<!DOCTYPE zb [<!ENTITY a \"b\">]><zb/>",
        "<zb><![CDATA[<general>]]></zb>",
        "<zb config-version=\"-2147483649\"><jobs lastid=\"99999999999999999999\"/></zb>",
        "<zb><general><repository path=\"" + std::string(1 << 20, 'x') + "\"/></general></zb>",
        replaced(golden, "timeout=\"30\"", "timeout=\"-99999999999\""),
        replaced(golden, "<filter-criteria name=\"file-name\" type=\"include\">/docs/*.bak</filter-criteria>",
                 "<filter-criteria name=\"file-name\" type=\"include\"><x><y/></x></filter-criteria>"),
    };
    std::string deep;
    // 100000 nested elements, once inside a zb root and once followed by a long run of spaces,
    // test whether deep nesting is handled without running out of stack.
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    corpus.push_back("<zb>" + deep);
    corpus.push_back(deep + std::string(100000 * 4, ' '));
    // Golden prefixes at every 13th length, from the empty string up to just short of the full
    // file.
    for (std::size_t length = 0; length < golden.size(); length += 13)
        corpus.push_back(golden.substr(0, length)); // truncated anywhere
    // The fixed seed makes the same 200 damaged copies, each with 4 random bytes overwritten, on
    // every run.
    std::mt19937 random(20261214);
    for (int i = 0; i < 200; ++i) {
        std::string damaged = golden;
        for (int flips = 0; flips < 4; ++flips)
            damaged[random() % damaged.size()] = static_cast<char>(random() % 256);
        corpus.push_back(damaged);
    }

    int loaded = 0;
    for (const std::string& content : corpus) {
        ZBConfiguration config;
        if (config.load(write("fuzz.xml", content)))
            ++loaded;
        // The jobs are read even after a failed load, and any job held must have a positive id.
        std::vector<TrackingJob> jobs;
        config.getTrackingJobs(jobs);
        for (const TrackingJob& job : jobs)
            EXPECT_GT(job.getId(), 0);
    }
    // Only the golden file with a byte-order mark is certain to load, so at least one load must
    // succeed.
    EXPECT_GE(loaded, 1); // the one with a byte-order mark at least
}
