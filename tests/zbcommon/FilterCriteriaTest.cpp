/*
 * Tests the filter rules that decide which files of a tracking job are kept.
 * FileNameFilterCriteria splits a pattern into a folder part and a name part and gives folder
 * patterns a leading slash. It rejects wildcards in folders, bare slashes and backslashes, and an
 * invalid pattern leaves the rule unchanged. createFilterCriteria builds a rule from a kind name
 * and falls back to an "empty" kind that keeps its pattern but never matches. Rules also write
 * themselves to and read themselves from TinyXML elements, escaping text and treating anything but
 * "include" as exclude.
 */
#include "zbcommon/FileLocation.h"
#include "zbcommon/FilterCriteria.h"
#include "zbcommon/TrackingJob.h"

#include "ModelTestHelpers.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

namespace {

using chxtest::fileNameRule;
using chxtest::printed;

// The EXPECT marks a bad case as failed without aborting, so the loop over cases goes on.
TiXmlDocument parsed(const char* text)
{
    TiXmlDocument document;
    document.Parse(text);
    EXPECT_FALSE(document.Error()) << text;
    return document;
}


class FileNameFilterCriteriaTest : public ::testing::Test {
protected:
    chxtest::TestEnvironment env; // the classes log through the process's logger
};

class FilterCriteriaTest : public ::testing::Test {
protected:
    chxtest::TestEnvironment env; // the classes log through the process's logger
};

} // namespace

TEST_F(FileNameFilterCriteriaTest, PatternsAreCheckedSplitAndStoredWithALeadingSlash)
{
    struct Case {
        std::wstring pattern;
        bool valid;
        std::wstring stored, folder, name;
    };
    const Case cases[] = {
        {L"*.tmp", true, L"*.tmp", L"", L"*.tmp"},
        {L"Thumbs.db", true, L"Thumbs.db", L"", L"Thumbs.db"},
        {L"sub/*.txt", true, L"/sub/*.txt", L"/sub/", L"*.txt"},
        {L"/build/", true, L"/build/", L"/build/", L""},
        {L"/docs/*.bak", true, L"/docs/*.bak", L"/docs/", L"*.bak"},
        {L"/a/b/c.txt", true, L"/a/b/c.txt", L"/a/b/", L"c.txt"},
        {L"", false, L"", L"", L""},
        {L"/", false, L"", L"", L""},
        {L"/*/x", false, L"", L"", L""},
        {L"a?/b", false, L"", L"", L""},
        {L"\\build\\", false, L"", L"", L""}, // Windows-style separators name no folder here
        {L"a\\b.txt", false, L"", L"", L""},
    };
    // A default rule starts with empty parts, so a rejected pattern shows up as all three getters
    // returning empty.
    for (const Case& c : cases) {
        // Narrowing each wchar_t to char is enough for these ASCII patterns.
        SCOPED_TRACE(std::string(c.pattern.begin(), c.pattern.end()));
        EXPECT_EQ(FileNameFilterCriteria::isValidPattern(c.pattern), c.valid);
        FileNameFilterCriteria rule;
        rule.setPattern(c.pattern);
        EXPECT_EQ(rule.getPattern(), c.stored);
        EXPECT_EQ(rule.getFolderPart(), c.folder);
        EXPECT_EQ(rule.getNamePart(), c.name);
    }
}

TEST_F(FileNameFilterCriteriaTest, InvalidPatternLeavesTheRuleAsItWas)
{
    FileNameFilterCriteria rule;
    rule.setPattern(L"/docs/*.bak");
    // Each kind of rejection (wildcard folder, bare slash, empty text, backslash) leaves the
    // earlier pattern and both of its parts in place.
    for (const wchar_t* invalid : {L"/*/x", L"/", L"", L"\\x"}) {
        rule.setPattern(invalid);
        EXPECT_EQ(rule.getPattern(), L"/docs/*.bak");
        EXPECT_EQ(rule.getFolderPart(), L"/docs/");
        EXPECT_EQ(rule.getNamePart(), L"*.bak");
    }
}

TEST_F(FileNameFilterCriteriaTest, BuildingPatternsAndValidatingRules)
{
    // Given a folder, ".bak" becomes "*.bak" while "a.txt" and "x" stay as they are; without a
    // folder, ".bak" is kept unchanged. The folder gets slashes on both sides, and an empty name
    // leaves a folder-only pattern.
    EXPECT_EQ(FileNameFilterCriteria::buildPattern(L"docs", L".bak"), L"/docs/*.bak");
    EXPECT_EQ(FileNameFilterCriteria::buildPattern(L"", L".bak"), L".bak");
    EXPECT_EQ(FileNameFilterCriteria::buildPattern(L"/docs/", L"a.txt"), L"/docs/a.txt");
    EXPECT_EQ(FileNameFilterCriteria::buildPattern(L"docs/sub", L"x"), L"/docs/sub/x");
    EXPECT_EQ(FileNameFilterCriteria::buildPattern(L"build", L""), L"/build/");

    // isValidRule rejects a slash in the name, a wildcard or backslash in the folder, and a rule
    // whose parts are both empty.
    EXPECT_TRUE(FileNameFilterCriteria::isValidRule(L"docs", L"*.bak"));
    EXPECT_TRUE(FileNameFilterCriteria::isValidRule(L"", L"*.tmp"));
    EXPECT_FALSE(FileNameFilterCriteria::isValidRule(L"", L"a/b"));
    EXPECT_FALSE(FileNameFilterCriteria::isValidRule(L"d*cs", L"x"));
    EXPECT_FALSE(FileNameFilterCriteria::isValidRule(L"", L""));
    EXPECT_FALSE(FileNameFilterCriteria::isValidRule(L"docs\\sub", L"x"));

    // Setting one part rebuilds the pattern from both parts, so the other part survives.
    FileNameFilterCriteria rule;
    rule.setParts(L"docs", L"*.txt");
    EXPECT_EQ(rule.getPattern(), L"/docs/*.txt");
    rule.setNamePart(L"a.doc");
    EXPECT_EQ(rule.getPattern(), L"/docs/a.doc");
    rule.setFolderPart(L"other");
    EXPECT_EQ(rule.getPattern(), L"/other/a.doc");
    EXPECT_EQ(rule.getNamePart(), L"a.doc");
}

TEST_F(FileNameFilterCriteriaTest, RelativeFirstComponent)
{
    const FileLocation folder(L"/job/docs");
    // Gives the first path component below the folder, whether a file or a subfolder name, and an
    // empty string for the folder itself.
    EXPECT_EQ(FileNameFilterCriteria::relativeFirstComponent(FileLocation(L"/job/docs/a/b.txt"), folder), L"a");
    EXPECT_EQ(FileNameFilterCriteria::relativeFirstComponent(FileLocation(L"/job/docs/a.txt"), folder), L"a.txt");
    EXPECT_EQ(FileNameFilterCriteria::relativeFirstComponent(FileLocation(L"/job/docs"), folder), L"");
}

TEST_F(FilterCriteriaTest, FactoriesMakeTheKindAndUnknownKindsNeverMatch)
{
    // The file sits directly in the job's folder "/job".
    TrackingJob job(1);
    job.setPath(FileLocation(L"/job"));
    const FileLocation file(L"/job/a.tmp");

    const FilterCriteriaPtr fileName = createFilterCriteria(L"file-name");
    const FilterCriteriaPtr system = createFilterCriteria(L"system-file-name");
    const FilterCriteriaPtr other = createFilterCriteria(L"regex");
    EXPECT_EQ(fileName->getName(), L"file-name");
    EXPECT_EQ(system->getName(), L"system-file-name");
    // An unknown kind name yields the "empty" kind rather than a null pointer.
    EXPECT_EQ(other->getName(), L"empty");

    for (const FilterCriteriaPtr& rule : {fileName, system, other})
        rule->setPattern(L"*.tmp");
    EXPECT_TRUE(fileName->matches(file, &job, false, false));
    EXPECT_TRUE(system->matches(file, &job, false, false));
    EXPECT_FALSE(other->matches(file, &job, false, false));
    // The empty kind stores the pattern yet never matches it, and its clone keeps both that kind
    // and that behaviour.
    EXPECT_EQ(other->getPattern(), L"*.tmp");

    const FilterCriteriaPtr otherClone = other->clone();
    EXPECT_EQ(otherClone->getName(), L"empty");
    EXPECT_FALSE(otherClone->matches(file, &job, false, false));
    const FilterCriteriaPtr systemClone = system->clone();
    EXPECT_EQ(systemClone->getName(), L"system-file-name");
    // The system kind matches "*.tmp" just as the plain kind does, and its clone keeps the kind.
    EXPECT_TRUE(systemClone->matches(file, &job, false, false));
}

TEST_F(FilterCriteriaTest, EqualityIgnoresTheIncludeFlagButNotCaseOrKind)
{
    const FilterCriteriaPtr rule = fileNameRule(L"*.tmp", false);
    // equals compares kind and pattern with case. Include versus exclude does not matter, but
    // "*.TMP" or a different kind does.
    EXPECT_TRUE(rule->equals(*rule));
    EXPECT_TRUE(rule->equals(*fileNameRule(L"*.tmp", true)));
    EXPECT_FALSE(rule->equals(*fileNameRule(L"*.TMP", false)));
    const FilterCriteriaPtr system = createFilterCriteria(L"system-file-name");
    system->setPattern(L"*.tmp");
    EXPECT_FALSE(rule->equals(*system));

    const FilterCriteriaPtr copy = createFilterCriteria(L"file-name");
    // assign copies the pattern, the action and the derived folder part. The cast holds because
    // the factory built a file-name rule.
    copy->assign(*fileNameRule(L"/docs/*.bak", true));
    EXPECT_EQ(copy->getPattern(), L"/docs/*.bak");
    EXPECT_TRUE(copy->isInclude());
    EXPECT_EQ(static_cast<FileNameFilterCriteria&>(*copy).getFolderPart(), L"/docs/");
    // Assigning a rule to itself leaves it intact.
    copy->assign(*copy);
    EXPECT_EQ(copy->getPattern(), L"/docs/*.bak");
}

TEST_F(FilterCriteriaTest, XmlFormAndItsReading)
{
    TiXmlElement parent("filter-criterias");
    fileNameRule(L"*.tmp", false)->saveToElement(&parent);
    fileNameRule(L"/docs/ä & <b>", true)->saveToElement(&parent);
    createFilterCriteria(L"other")->saveToElement(&parent);
    // A null parent is accepted and nothing is written.
    fileNameRule(L"x", true)->saveToElement(nullptr);
    // Non-ASCII text is written as UTF-8 and markup characters are escaped. The unknown kind is
    // saved under the name "empty" with an empty body.
    EXPECT_EQ(printed(parent),
              "<filter-criterias>"
              "<filter-criteria name=\"file-name\" type=\"exclude\">*.tmp</filter-criteria>"
              "<filter-criteria name=\"file-name\" type=\"include\">/docs/\xC3\xA4 &amp; &lt;b&gt;</filter-criteria>"
              "<filter-criteria name=\"empty\" type=\"include\"></filter-criteria>"
              "</filter-criterias>");

    // Reads the second child, the include rule with escapes, back to the same wide text.
    const FilterCriteriaPtr read = createFilterCriteriaFromElement(parent.FirstChildElement()->NextSiblingElement());
    EXPECT_EQ(read->getName(), L"file-name");
    EXPECT_EQ(read->getPattern(), L"/docs/ä & <b>");
    EXPECT_TRUE(read->isInclude());

    struct Case {
        const char* xml;
        std::wstring kind, pattern;
        bool include;
    };
    // A missing or upper-case type reads as exclude, and a missing name gives the empty kind. A
    // self-closing element reads as an empty pattern, and an invalid body leaves the pattern
    // empty.
    const Case cases[] = {
        {"<filter-criteria name=\"file-name\">*.tmp</filter-criteria>", L"file-name", L"*.tmp", false},
        {"<filter-criteria name=\"file-name\" type=\"INCLUDE\">*.tmp</filter-criteria>", L"file-name", L"*.tmp", false},
        {"<filter-criteria type=\"include\">*.tmp</filter-criteria>", L"empty", L"*.tmp", true},
        {"<filter-criteria name=\"file-name\" type=\"include\"/>", L"file-name", L"", true},
        {"<filter-criteria name=\"file-name\" type=\"exclude\">/*/x</filter-criteria>", L"file-name", L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        TiXmlDocument document = parsed(c.xml);
        const FilterCriteriaPtr rule = createFilterCriteriaFromElement(document.FirstChildElement());
        EXPECT_EQ(rule->getName(), c.kind);
        EXPECT_EQ(rule->getPattern(), c.pattern);
        EXPECT_EQ(rule->isInclude(), c.include);
    }

    // Loading into a file-name object takes the kind name from the element, so it reports
    // system-file-name, and the pattern gains its leading slash. A later null element changes
    // nothing.
    FileNameFilterCriteria loaded;
    TiXmlDocument document = parsed("<filter-criteria name=\"system-file-name\" type=\"include\">a/b.txt</filter-criteria>");
    loaded.loadFromElement(document.FirstChildElement());
    EXPECT_EQ(loaded.getName(), L"system-file-name");
    EXPECT_EQ(loaded.getPattern(), L"/a/b.txt");
    EXPECT_TRUE(loaded.isInclude());
    loaded.loadFromElement(nullptr);
    EXPECT_EQ(loaded.getPattern(), L"/a/b.txt");
}
