/*
 * Checks matchesWildcardSpec, which tests a text against a list of patterns split at semicolons,
 * with * and ? and without regard to letter case. matchesWildcardPattern takes its pattern whole,
 * so a semicolon in it is literal.
 */
#include "platform/base/Wildcard.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

TEST(Wildcard, MatchesStarsQuestionMarksAndAlternativesRegardlessOfCase)
{
    chxtest::TestEnvironment env; // pins the locale that decides letter case
    struct Case {
        const wchar_t* text;
        const wchar_t* spec;
        bool matches;
    };
    // Traced rules: * also crosses /, *.* needs a dot, *abd must skip a partial match, brackets
    // and backslashes are literal, a list matches if any part does, the empty part of a; matches
    // empty text, and an empty spec does not match x.
    const std::vector<Case> cases = {
        {L"a.bak", L"*.bak", true},
        {L"A.BAK", L"*.bak", true},
        {L"\u00c4rger.txt", L"\u00e4rger.*", true},
        {L"a.bak.txt", L"*.bak", false},
        {L"~tmp", L"~*", true},
        {L".hidden", L".*", true},
        {L"visible", L".*", false},
        {L"noext", L"*.*", false},
        {L"a", L"?", true},
        {L"", L"?", false},
        {L"ab", L"?", false},
        {L"", L"*", true},
        {L"/docs/sub/x.bak", L"/docs/*.bak", true},
        {L"/docs/x.bak", L"/DOCS/*", true},
        {L"/build/", L"/build/", true},
        {L"abcabd", L"*abd", true},
        {L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", L"*a*a*a*a*a*a*a*a*a*c", false},
        {L"x.doc", L"*.txt;*.doc", true},
        {L"x.pdf", L"*.txt;*.doc", false},
        {L"", L"a;", true},
        {L"a;b", L"a;b", false},
        {L"[a]", L"[a]", true},
        {L"a", L"[a]", false},
        {L"a\\b", L"a\\b", true},
        {L"x", L"", false},
    };
    for (const auto& [text, spec, matches] : cases)
        EXPECT_EQ(platform::matchesWildcardSpec(text, spec), matches) << text << L" vs " << spec;

    EXPECT_TRUE(platform::matchesWildcardPattern(L"a;b", L"a;b"));
}
