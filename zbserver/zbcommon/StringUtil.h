#pragma once

#include <string>

// Conversions between wide text and UTF-8 or the locale's character set, and small text edits.
class StringUtil {
public:
    // Each converts the text up to its first zero character. Text that cannot be encoded
    // becomes U+FFFD, so these never fail.
    static std::string convertToUTF8(const std::wstring& text);
    static std::wstring convertFromUTF8(const std::string& text);
    // A null pointer gives an empty text.
    static std::wstring convertFromUTF8(const char* text);
    // To the character set of the C library's locale; a character it cannot hold becomes "?".
    static std::string convertMultiByte(const std::wstring& text);

    // Every byte through the C library's upper-casing.
    static std::string toUpper(const std::string& text);

    // Drop at most one character at the start or end when it is `c` (and `c` is not zero).
    static std::wstring removeLeadingChar(const std::wstring& text, wchar_t c);
    static std::wstring removeTrailingChar(const std::wstring& text, wchar_t c);
    static std::wstring removeTrailingBackslash(const std::wstring& text);
    // The path-separator form of the above: drops one trailing "/".
    static std::wstring removeTrailingSlash(const std::wstring& text);
    // Removes blanks (U+0020 only) at both ends; a text of blanks only becomes empty.
    static std::wstring trim(const std::wstring& text);
    // Every "/" becomes "\".
    static std::wstring toBackslashes(const std::wstring& text);
};
