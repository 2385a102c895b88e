/*
 * Checks conversion between wide strings and UTF-8 or UTF-16LE bytes: invalid UTF-8 turns into
 * U+FFFD replacement characters, a lone surrogate in wide text encodes as the replacement
 * character, and characters beyond the basic plane become surrogate pairs in UTF-16.
 */
#include "platform/base/TextEncoding.h"

#include <gtest/gtest.h>

TEST(TextEncoding, Utf8RoundTripsEveryPlane)
{
    // Holds characters of one, two, three and four UTF-8 bytes, so every encoded length is covered
    // in both directions.
    const std::wstring text = L"a\u00e4\u20ac\U0001F600/";
    EXPECT_EQ(platform::toUtf8(text), "a\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80/");
    EXPECT_EQ(platform::fromUtf8(platform::toUtf8(text)), text);
}

TEST(TextEncoding, InvalidInputBecomesReplacementCharacters)
{
    // Each case names how many replacements it yields: a stray byte or a cut sequence gives one,
    // an overlong form two and an encoded surrogate three, one for each byte.
    const std::vector<std::pair<std::string, std::wstring>> cases = {
        {"a\xff" "b", L"a\uFFFDb"},          // stray byte
        {"\xc3", L"\uFFFD"},                 // cut sequence
        {"\xc0\xaf", L"\uFFFD\uFFFD"},       // overlong
        {"\xed\xa0\x80", L"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(platform::fromUtf8(bytes), expected);
        EXPECT_FALSE(platform::isValidUtf8(bytes));
    }
    EXPECT_TRUE(platform::isValidUtf8("plain \xc3\xa4"));
    EXPECT_EQ(platform::toUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xef\xbf\xbd");
}

TEST(TextEncoding, Utf16LittleEndianWithSurrogatePairs)
{
    using namespace std::string_literals;
    // Each UTF-16 unit is written low byte first, so each character below 256 is followed by a
    // zero byte.
    EXPECT_EQ(platform::toUtf16Le(L"A\u00e4\r\n"), "A\0\xe4\0\r\0\n\0"s);
    EXPECT_EQ(platform::toUtf16Le(L"\U0001F600"), "\x3d\xd8\x00\xde"s);
}
