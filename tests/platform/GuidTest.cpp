/*
 * Tests platform::Guid parsing and printing. Lower-case braced text fills the fields and prints
 * back in upper case, and the printed text parses to an equal value. Each malformed text is
 * refused by both tryParse and parse.
 */
#include "platform/base/Guid.h"

#include <gtest/gtest.h>

using platform::Guid;

TEST(Guid, TextRoundTripsInUpperCase)
{
    const auto guid = Guid::parse("{3a6ee41e-601a-4fc3-9cc1-dde1be6a6654}");
    EXPECT_EQ(guid.data1, 0x3A6EE41Eu);
    EXPECT_EQ(guid.data2, 0x601A);
    EXPECT_EQ(guid.data3, 0x4FC3);
    // data4 holds the last two groups as eight bytes, so index 0 is the first byte of the fourth
    // group and index 7 the last byte of the fifth.
    EXPECT_EQ(guid.data4[0], 0x9C);
    EXPECT_EQ(guid.data4[7], 0x54);
    EXPECT_EQ(guid.toString(), "{3A6EE41E-601A-4FC3-9CC1-DDE1BE6A6654}");
    EXPECT_EQ(Guid::parse(guid.toString()), guid);
}

TEST(Guid, MalformedTextsAreRefused)
{
    // Cases: empty text, empty braces, no braces, one digit short, a non-hex digit, a plus in
    // place of a hyphen, and trailing text after the brace.
    for (const char* text : {"", "{}", "3A6EE41E-601A-4FC3-9CC1-DDE1BE6A6654",
                             "{3A6EE41E-601A-4FC3-9CC1-DDE1BE6A665}", "{3A6EE41E-601A-4FC3-9CC1-DDE1BE6A665G}",
                             "{3A6EE41E+601A-4FC3-9CC1-DDE1BE6A6654}", "{3A6EE41E-601A-4FC3-9CC1-DDE1BE6A6654}x"}) {
        EXPECT_FALSE(Guid::tryParse(text)) << text;
        EXPECT_THROW(Guid::parse(text), std::invalid_argument) << text;
    }
    EXPECT_EQ(platform::GUID_NULL.toString(), "{00000000-0000-0000-0000-000000000000}");
}
