/*
 * Checks the string helpers against fixed inputs. It covers conversion between wide text, UTF-8
 * and the locale's multibyte form, and small edits such as case change, trimming and stripping one
 * separator.
 */
#include "zbcommon/StringUtil.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

using chxtest::TestEnvironment;

TEST(StringUtil, ConvertsBetweenWideTextAndUtf8UpToTheFirstZero)
{
    TestEnvironment env;
    using namespace std::string_literals;
    EXPECT_EQ(StringUtil::convertToUTF8(L""), "");
    EXPECT_EQ(StringUtil::convertToUTF8(L"/d\u00f6cs/\U0001F600"), "/d\xc3\xb6" "cs/\xf0\x9f\x98\x80");
    // The std::string literal keeps the embedded zero, so the result shows that conversion stops
    // at it.
    EXPECT_EQ(StringUtil::convertToUTF8(L"ab\0cd"s), "ab");
    EXPECT_EQ(StringUtil::convertFromUTF8("/d\xc3\xb6" "cs"s), L"/d\u00f6cs");
    EXPECT_EQ(StringUtil::convertFromUTF8("ab\0cd"s), L"ab");
    EXPECT_EQ(StringUtil::convertFromUTF8(static_cast<const char*>(nullptr)), L"");
    // A byte that is not valid UTF-8 becomes the replacement character, and its neighbours
    // survive.
    EXPECT_EQ(StringUtil::convertFromUTF8("x\xffy"), L"x\uFFFDy");
}

TEST(StringUtil, MultiByteUsesTheLocaleAndReplacesWhatItCannotHold)
{
    TestEnvironment env;
    EXPECT_EQ(StringUtil::convertMultiByte(L"\u00e4/x"), "\xc3\xa4/x");
    // Under the plain C locale the letter has no multibyte form and comes out as a question mark.
    // The locale is process-wide, so it is set back to C.UTF-8 right after.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(StringUtil::convertMultiByte(L"a\u00e4b"), "a?b");
    std::setlocale(LC_ALL, "C.UTF-8");
}

TEST(StringUtil, TextEdits)
{
    EXPECT_EQ(StringUtil::toUpper("abc-xyz \xc3\xa4"), "ABC-XYZ \xc3\xa4");

    struct Case {
        std::wstring text;
        wchar_t c;
        std::wstring leading;
        std::wstring trailing;
    };
    const std::vector<Case> cases = {
        {L"\\\\", L'\\', L"\\", L"\\"}, {L"", L'\\', L"", L""},       {L"a", L'\0', L"a", L"a"},
        {L"/a/", L'/', L"a/", L"/a"},   {L"xax", L'y', L"xax", L"xax"},
    };
    for (const auto& [text, c, leading, trailing] : cases) {
        EXPECT_EQ(StringUtil::removeLeadingChar(text, c), leading) << text;
        EXPECT_EQ(StringUtil::removeTrailingChar(text, c), trailing) << text;
    }
    EXPECT_EQ(StringUtil::removeTrailingBackslash(L"a\\\\"), L"a\\");
    EXPECT_EQ(StringUtil::removeTrailingSlash(L"/docs//"), L"/docs/");

    // Only spaces are stripped; the tab in front of the trailing spaces stays.
    EXPECT_EQ(StringUtil::trim(L"  a \tb\t  "), L"a \tb\t");
    EXPECT_EQ(StringUtil::trim(L"   "), L"");
    EXPECT_EQ(StringUtil::toBackslashes(L"/a/b"), L"\\a\\b");
}
