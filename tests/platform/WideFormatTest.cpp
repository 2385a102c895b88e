/*
 * Checks translateWideFormat, which rewrites printf conversions from the Windows wide convention
 * (%s and %c wide, %S and %C narrow, h and w size prefixes) into glibc's, where wide needs l.
 * formatWide formats its arguments with the translated format and grows its output to any length.
 */
#include "platform/base/WideFormat.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

TEST(WideFormat, TranslatesWindowsTextConversions)
{
    // Only s and c conversions change; flags, width, precision, * and other conversions pass
    // through, %% stays, and a lone % at the end is left as it is.
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"%s", L"%ls"},           {L"%S", L"%s"},          {L"%c", L"%lc"},
        {L"%C", L"%c"},            {L"%hs", L"%s"},         {L"%ls", L"%ls"},
        {L"%hc", L"%c"},           {L"%lc", L"%lc"},        {L"%ws", L"%ls"},
        {L"%-10.3s|", L"%-10.3ls|"}, {L"%*s", L"%*ls"},     {L"100%% %s", L"100%% %ls"},
        {L"%d %x %hu %lld %5.2f", L"%d %x %hu %lld %5.2f"},
        {L"'%s' %d", L"'%ls' %d"}, {L"trailing %", L"trailing %"},
    };
    for (const auto& [windows, glibc] : cases)
        EXPECT_EQ(platform::translateWideFormat(windows.c_str()), glibc) << windows;
}

TEST(WideFormat, FormatsWideAndNarrowArgumentsAsWindowsWould)
{
    chxtest::TestEnvironment env; // pins the locale for narrow arguments
    EXPECT_EQ(platform::formatWide(L"Job '%s' drive %s", L"/docs", L"/"), L"Job '/docs' drive /");
    EXPECT_EQ(platform::formatWide(L"%S and %c", "narrow \xc3\xa4", L'\u00e9'), L"narrow \u00e4 and \u00e9");
    // A value with its top bit set, passed as int, comes out as unsigned hex.
    EXPECT_EQ(platform::formatWide(L"HRESULT=%x", static_cast<int>(0x80004005)), L"HRESULT=80004005");
    EXPECT_EQ(platform::formatWide(L"%szb%d%hutmp/", L"/tmp/", 417, 250), L"/tmp/zb417250tmp/");
    // A null format gives empty text instead of failing.
    EXPECT_EQ(platform::formatWide(nullptr), L"");
}

TEST(WideFormat, LongTextsAreNotCut)
{
    const std::wstring longText(5000, L'x');
    // 5000 characters, so a fixed-size buffer would cut the output.
    EXPECT_EQ(platform::formatWide(L"<%s>", longText.c_str()), L"<" + longText + L">");
}

TEST(WideFormat, ArgumentThatCannotBeConvertedGivesEmptyText)
{
    chxtest::TestEnvironment env;
    // A narrow argument the pinned locale cannot convert makes the whole result empty, not
    // partial.
    EXPECT_EQ(platform::formatWide(L"%S", "\xff\xfe invalid"), L"");
}
