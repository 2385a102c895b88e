/*
 * Checks TrackingJob and TrackingOptions: their state and setters, saving to TinyXML elements, and
 * loading from parsed XML. Loading is lenient about ids, states, flags, track types and the
 * fallback action. Loading goes through Parsed, which owns the document, so each helper returns a
 * job or options that must stay usable after the XML is gone. Each fixture holds a TestEnvironment
 * for the process logger, and ProcessLog captures the error and debug lines written by failing or
 * logged calls.
 */
#include "zbcommon/FileLocation.h"
#include "zbcommon/TrackingJob.h"
#include "zbcommon/TrackingOptions.h"

#include "ProcessLog.h"
#include "ModelTestHelpers.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

namespace {

using chxtest::fileNameRule;
using chxtest::printed;

// The element of `xml`, kept alive with its document.
struct Parsed {
    // Parse errors are reported without stopping the test, and the message shows which XML failed.
    explicit Parsed(const std::string& xml)
    {
        document.Parse(xml.c_str());
        EXPECT_FALSE(document.Error()) << xml;
    }
    // The returned element lives only as long as this object's document.
    TiXmlElement* element() { return document.FirstChildElement(); }
    TiXmlDocument document;
};

// Returns the options after the document is destroyed, so they must hold their own copies of what
// was loaded.
TrackingOptions loadedOptions(const std::string& xml)
{
    Parsed parsed(xml);
    TrackingOptions options;
    options.loadFromElement(parsed.element());
    return options;
}

TrackingJob loadedJob(const std::string& xml)
{
    Parsed parsed(xml);
    TrackingJob job;
    job.loadFromElement(parsed.element());
    return job;
}


class TrackingJobTest : public ::testing::Test {
protected:
    chxtest::TestEnvironment env; // the classes log through the process's logger
};

class TrackingOptionsTest : public ::testing::Test {
protected:
    chxtest::TestEnvironment env; // the classes log through the process's logger
};

} // namespace

TEST_F(TrackingJobTest, NewJobsAndTheirState)
{
    // Id 0 makes a job invalid while 4 makes it valid; a new job starts active.
    const TrackingJob none;
    EXPECT_EQ(none.getId(), 0);
    EXPECT_FALSE(none.isValid());
    EXPECT_TRUE(none.isActive());
    EXPECT_TRUE(none.getPath().isEmpty());

    TrackingJob job(4);
    EXPECT_TRUE(job.isValid());
    job.setPaused();
    EXPECT_TRUE(job.isPaused());
    EXPECT_FALSE(job.isActive());
    job.setActive();
    EXPECT_TRUE(job.isActive());
    // Two jobs with the same id and state, neither with a path, compare equal; different ids do
    // not.
    EXPECT_TRUE(job == TrackingJob(4));
    EXPECT_FALSE(job == TrackingJob(5));
    EXPECT_TRUE(job.setPath(FileLocation(L"/docs")));
    EXPECT_EQ(job.getPath().toString(), L"/docs");
}

TEST_F(TrackingJobTest, SavesItsElementWithOptionsAndRules)
{
    TrackingJob job(12);
    job.setPath(FileLocation(L"/home/u/Dokumente ä"));
    job.setPaused();
    FilterList& list = job.getOptions().getFilterList();
    list.setTrackRecursively(true);
    list.addFilter(fileNameRule(L"*.tmp", false));
    list.addFilter(fileNameRule(L"/docs/", true));

    // saveToElement appends one job child to the given parent. The path is written as UTF-8, the
    // state in capitals and rules in the order added. Options not set here come out as fallback
    // include and track type AUTO.
    TiXmlElement jobs("jobs");
    job.saveToElement(&jobs);
    EXPECT_EQ(printed(jobs),
              "<jobs><job id=\"12\" path=\"/home/u/Dokumente \xC3\xA4\" state=\"PAUSED\">"
              "<tracking-options recursive=\"1\" hidden-files=\"0\" fallback-action=\"include\" track-type=\"AUTO\">"
              "<filter-criterias>"
              "<filter-criteria name=\"file-name\" type=\"exclude\">*.tmp</filter-criteria>"
              "<filter-criteria name=\"file-name\" type=\"include\">/docs/</filter-criteria>"
              "</filter-criterias></tracking-options></job></jobs>");
}

TEST_F(TrackingOptionsTest, AskOptionsSaveTrackTypeThenTrackAskThenRules)
{
    // For type ASK the track-ask child is read, giving the timeout and the commit flag.
    TrackingOptions options = loadedOptions(
        "<tracking-options recursive=\"0\" hidden-files=\"1\" fallback-action=\"include\" track-type=\"ASK\">"
        "<track-ask timeout=\"30\" commit-after-timeout=\"1\"/></tracking-options>");
    EXPECT_EQ(options.getTrackType(), TrackingOptions::TRACK_ASK);
    EXPECT_EQ(options.getAskTimeout(), 30);
    EXPECT_TRUE(options.isCommitAfterTimeout());

    TiXmlElement parent("default");
    options.saveToElement(&parent);
    // On saving, track-ask comes before the rule list, and an empty rule list is still written as
    // an empty element.
    EXPECT_EQ(printed(parent),
              "<default><tracking-options recursive=\"0\" hidden-files=\"1\" fallback-action=\"include\" track-type=\"ASK\">"
              "<track-ask timeout=\"30\" commit-after-timeout=\"1\" /><filter-criterias /></tracking-options></default>");

    const TrackingOptions copy = options; // copies carry what has no setter
    EXPECT_EQ(copy.getTrackType(), TrackingOptions::TRACK_ASK);
    EXPECT_EQ(copy.getAskTimeout(), 30);
}

TEST_F(TrackingOptionsTest, LoadingTrackTypeAndFlags)
{
    // Track type is matched without regard to case.
    const TrackingOptions lowerAsk = loadedOptions("<tracking-options track-type=\"ask\"/>");
    EXPECT_EQ(lowerAsk.getTrackType(), TrackingOptions::TRACK_ASK);
    EXPECT_EQ(lowerAsk.getAskTimeout(), 0); // no track-ask child: values stay
    EXPECT_FALSE(lowerAsk.isCommitAfterTimeout());

    // An unknown track type falls back to AUTO, and then the track-ask child is not read.
    // Recursive 7 counts as true, while hidden-files x counts as false.
    const TrackingOptions other = loadedOptions(
        "<tracking-options track-type=\"MANUAL\" recursive=\"7\" hidden-files=\"x\"><track-ask timeout=\"9\"/></tracking-options>");
    EXPECT_EQ(other.getTrackType(), TrackingOptions::TRACK_AUTO);
    EXPECT_EQ(other.getAskTimeout(), 0);
    EXPECT_TRUE(other.getFilterList().isTrackRecursively());
    EXPECT_FALSE(other.getFilterList().isTrackHiddenFiles());
}

TEST_F(TrackingOptionsTest, LoadedFallbackIsTheFileOrTheOneTheRulesForce)
{
    struct Case {
        const char* name;
        std::string xml;
        bool fallbackInclude;
        int rules;
    };
    const std::string include = "<filter-criteria name=\"file-name\" type=\"include\">*.doc</filter-criteria>";
    const std::string exclude = "<filter-criteria name=\"file-name\" type=\"exclude\">*.tmp</filter-criteria>";
    // The file's fallback is include only for the exact text include, and the rules can override
    // it. Only include rules force exclude, only exclude rules force include, and mixed or no
    // rules keep the file's value. A comment before the first rule leaves no rules loaded, one
    // between rules does not, and duplicate rules load once.
    const Case cases[] = {
        {"exclude, no rules", "<tracking-options fallback-action=\"exclude\"/>", false, 0},
        {"missing fallback", "<tracking-options/>", false, 0},
        {"odd fallback", "<tracking-options fallback-action=\"INCLUDE\"/>", false, 0},
        {"include, mixed rules", "<tracking-options fallback-action=\"include\"><filter-criterias>" + include + exclude + "</filter-criterias></tracking-options>", true, 2},
        {"exclude, mixed rules", "<tracking-options fallback-action=\"exclude\"><filter-criterias>" + include + exclude + "</filter-criterias></tracking-options>", false, 2},
        {"include, include rules only", "<tracking-options fallback-action=\"include\"><filter-criterias>" + include + "</filter-criterias></tracking-options>", false, 1},
        {"exclude, exclude rules only", "<tracking-options fallback-action=\"exclude\"><filter-criterias>" + exclude + "</filter-criterias></tracking-options>", true, 1},
        {"comment first: no rules", "<tracking-options fallback-action=\"include\"><filter-criterias><!-- x -->" + include + "</filter-criterias></tracking-options>", true, 0},
        {"comment between rules", "<tracking-options fallback-action=\"include\"><filter-criterias>" + include + "<!-- x -->" + exclude + "</filter-criterias></tracking-options>", true, 2},
        {"equal rules load once", "<tracking-options fallback-action=\"exclude\"><filter-criterias>" + exclude + exclude + "</filter-criterias></tracking-options>", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TrackingOptions options = loadedOptions(c.xml);
        EXPECT_EQ(options.getFilterList().isFallbackInclude(), c.fallbackInclude);
        EXPECT_EQ(options.getFilterList().getFilterCount(), c.rules);
    }
}

TEST_F(TrackingJobTest, LoadingIdPathAndState)
{
    struct Case {
        std::string xml;
        int id;
        bool paused;
        std::wstring path;
    };
    const std::string options = "<tracking-options/>";
    // A missing or unreadable id gives 0, leading digits are taken, and an id too large gives 0. A
    // missing state or active leaves the job active, while paused in the cases shown or STOPPED
    // pause it. A trailing slash is removed from the path, and the element's own name is not
    // checked.
    const Case cases[] = {
        {"<job path=\"/a\">" + options + "</job>", 0, false, L"/a"},
        {"<job id=\"12abc\" path=\"/a\" state=\"paused\">" + options + "</job>", 12, true, L"/a"},
        {"<job id=\"3\" state=\"Paused\">" + options + "</job>", 3, true, L""},
        {"<job id=\"3\" state=\"active\">" + options + "</job>", 3, false, L""},
        {"<job id=\"3\" state=\"STOPPED\">" + options + "</job>", 3, true, L""},
        {"<job id=\"x\" path=\"/a/\">" + options + "</job>", 0, false, L"/a"},
        {"<job id=\"99999999999\">" + options + "</job>", 0, false, L""},
        {"<anything id=\"5\" path=\"file:///srv/x\">" + options + "</anything>", 5, false, L"file:///srv/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        const TrackingJob job = loadedJob(c.xml);
        EXPECT_EQ(job.getId(), c.id);
        EXPECT_EQ(job.isPaused(), c.paused);
        EXPECT_EQ(job.getPath().toString(), c.path);
    }
}

TEST_F(TrackingJobTest, UrlFolderSavesAndLoadsAsUrl)
{
    TrackingJob job(2);
    job.setPath(FileLocation(L"file:///srv/share/team"));
    TiXmlElement jobs("jobs");
    job.saveToElement(&jobs);
    // A URL location is saved in URL form, not as a local path, and loads back as a URL.
    EXPECT_EQ(std::string(jobs.FirstChildElement()->Attribute("path")), "file:///srv/share/team");

    TrackingJob loaded;
    loaded.loadFromElement(jobs.FirstChildElement());
    EXPECT_TRUE(loaded.getPath().isUrl());
    EXPECT_EQ(loaded.getPath().toString(), L"file:///srv/share/team");
}

TEST_F(TrackingJobTest, LoadedJobOwnsItsLoadedOptions)
{
    const TrackingJob job = loadedJob(
        "<job id=\"1\" path=\"/job\"><tracking-options fallback-action=\"include\"><filter-criterias>"
        "<filter-criteria name=\"file-name\" type=\"exclude\">*.tmp</filter-criteria></filter-criterias>"
        "</tracking-options></job>");
    // The options were loaded from a document that is already destroyed. With fallback include, a
    // top-level text file is tracked while a temp file is not, and with no recursive attribute a
    // file in a subfolder is not tracked.
    EXPECT_TRUE(job.isTracked(FileLocation(L"/job/a.txt")));
    EXPECT_FALSE(job.isTracked(FileLocation(L"/job/a.tmp")));
    EXPECT_FALSE(job.isTracked(FileLocation(L"/job/sub/a.txt")));
}

TEST_F(TrackingJobTest, ErrorsAreLoggedAndKeepWhatWasRead)
{
    chxtest::ProcessLog log(env);

    // A job element without tracking options logs an error yet keeps the id, path and state it
    // read.
    const TrackingJob job = loadedJob("<job id=\"8\" path=\"/x\" state=\"PAUSED\"/>");
    EXPECT_EQ(job.getId(), 8);
    EXPECT_EQ(job.getPath().toString(), L"/x");
    EXPECT_TRUE(job.isPaused());

    TrackingJob other(3);
    // Null elements only log and leave the object as it was; the expected log lists these errors
    // in call order.
    other.loadFromElement(nullptr);
    other.saveToElement(nullptr);
    TrackingOptions options;
    options.loadFromElement(nullptr);
    options.saveToElement(nullptr);
    EXPECT_EQ(other.getId(), 3);

    EXPECT_EQ(log.errors(), (std::vector<std::wstring>{
                                L"ERROR TrackingJob::loadFromElement Could not load tracking options",
                                L"ERROR TrackingJob::loadFromElement Source element node is NULL",
                                L"ERROR TrackingJob::saveToElement Target parent node is NULL",
                                L"ERROR TrackingOptions::loadFromElement Source element node is NULL",
                                L"ERROR TrackingOptions::saveToElement Parent element node is NULL",
                            }));
}

TEST_F(TrackingJobTest, SavingAndSettingOptionsWriteTheirDebugLines)
{
    chxtest::ProcessLog log(env);

    TrackingJob job(1);
    job.setOptions(TrackingOptions());
    TiXmlElement parent("jobs");
    // The count in the debug line comes from the rules present when saving, here 1.
    job.getOptions().getFilterList().addFilter(fileNameRule(L"*.tmp", false));
    job.getOptions().saveToElement(&parent);
    EXPECT_TRUE(log.contains(L"DEBUG TrackingJob::setOptions ENTERING"));
    EXPECT_TRUE(log.contains(L"DEBUG TrackingJob::setOptions Tracking job options set."));
    EXPECT_TRUE(log.contains(L"DEBUG TrackingOptions::saveToElement About to save filter criteria, count: 1"));
    EXPECT_TRUE(log.contains(L"DEBUG TrackingOptions::saveToElement Saving a filter criteria"));
    EXPECT_TRUE(log.contains(L"DEBUG TrackingOptions::saveToElement EXITING"));
}
