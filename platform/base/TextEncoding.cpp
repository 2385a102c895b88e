/*
 * Converts wide text, one code point per wchar_t, to UTF-8 and UTF-16LE bytes and back, and checks
 * whether bytes are valid UTF-8. Encoding passes every character through encodable, so surrogates
 * and values above U+10FFFF come out as U+FFFD. Decoding goes through decodeUtf8, which reads one
 * sequence at a time and, on a bad one, yields U+FFFD and moves on by a single byte. fromUtf8 and
 * isValidUtf8 share that decoder, so text that isValidUtf8 accepts decodes without substitution.
 */
#include "platform/base/TextEncoding.h"

#include <cstdint>

namespace platform {

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

// A negative wchar_t converts to a huge char32_t and is caught by the same test; for example
// 0xD800 and 0x110000 both become 0xFFFD.
char32_t encodable(wchar_t c)
{
    const auto code = static_cast<char32_t>(c);
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return replacementCharacter;
    return code;
}

// Expects a code point already passed through encodable. Example: U+00E9 is below 0x800, so it
// takes two bytes, 0xC0|0x03 = 0xC3 and 0x80|0x29 = 0xA9.
void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void appendUtf16Unit(std::string& out, std::uint16_t unit)
{
    // The low byte goes first, which makes the output little-endian.
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
}

// Decodes one UTF-8 sequence at text[pos]; returns its code point and advances pos, or returns
// U+FFFD and advances past the first byte when the sequence is not valid.
char32_t decodeUtf8(std::string_view text, std::size_t& pos, bool& valid)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    valid = true;
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    // The lead byte's pattern fixes the length, its payload bits and the smallest value that
    // length may carry. That minimum lets overlong forms be rejected later; for example C0 80
    // decodes to 0, which is below 0x80.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        valid = false;
        ++pos;
        return replacementCharacter;
    }
    // A sequence cut short by the end of the text is invalid; only the lead byte is skipped, so
    // each following byte gets its own decode.
    if (pos + length > text.size()) {
        valid = false;
        ++pos;
        return replacementCharacter;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            valid = false;
            ++pos;
            return replacementCharacter;
        }
        code = (code << 6) | (next & 0x3F);
    }
    // Rejects overlong forms, values past the Unicode range (F4 90 80 80 gives 0x110000) and
    // encoded surrogates (ED A0 80 gives 0xD800).
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        valid = false;
        ++pos;
        return replacementCharacter;
    }
    pos += length;
    return code;
}

} // namespace

std::string toUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const wchar_t c : text)
        appendUtf8(out, encodable(c));
    return out;
}

std::wstring fromUtf8(std::string_view text)
{
    std::wstring out;
    // The byte count bounds the result, because each decode consumes at least one byte and yields
    // exactly one wchar_t.
    out.reserve(text.size());
    bool valid = true;
    // The validity flag is ignored here: each invalid byte simply contributes one U+FFFD.
    for (std::size_t pos = 0; pos < text.size();)
        out += static_cast<wchar_t>(decodeUtf8(text, pos, valid));
    return out;
}

std::string toUtf16Le(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (const wchar_t c : text) {
        const char32_t code = encodable(c);
        if (code < 0x10000) {
            appendUtf16Unit(out, static_cast<std::uint16_t>(code));
        } else {
            // Above U+FFFF a surrogate pair is written. For example U+1F600 gives offset 0xF600, a
            // high unit of 0xD800+0x3D = 0xD83D and a low unit of 0xDC00+0x200 = 0xDE00.
            const char32_t offset = code - 0x10000;
            appendUtf16Unit(out, static_cast<std::uint16_t>(0xD800 + (offset >> 10)));
            appendUtf16Unit(out, static_cast<std::uint16_t>(0xDC00 + (offset & 0x3FF)));
        }
    }
    return out;
}

bool isValidUtf8(std::string_view text)
{
    bool valid = true;
    // The loop stops at the first invalid sequence, so a false flag is never overwritten by later
    // valid bytes.
    for (std::size_t pos = 0; pos < text.size() && valid;)
        decodeUtf8(text, pos, valid);
    return valid;
}

} // namespace platform
