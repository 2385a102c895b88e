/*
 * Converts text between wide strings, UTF-8 and the locale's multibyte form, and trims or rewrites
 * single characters. The converters stop at the first embedded zero character and log their entry
 * and exit through the shared Logger. The small helpers return a new string and leave their input
 * alone.
 */
#include "zbcommon/StringUtil.h"

#include "platform/base/TextEncoding.h"
#include "zbcommon/Logger.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cwchar>

namespace {

// Rebuilding from c_str() stops at the first zero character, so a text of a, b, zero, c, d keeps
// only a and b; text without a zero character is copied whole.
std::wstring upToFirstZero(const std::wstring& text)
{
    return std::wstring(text.c_str());
}

} // namespace

std::string StringUtil::convertToUTF8(const std::wstring& text)
{
    static const wchar_t* const source = L"StringUtil::convertToUTF8(const wstring&)";
    Logger* logger = Logger::getInstance();
    logger->entering(source);
    std::string result = platform::toUtf8(upToFirstZero(text));
    logger->exiting(source);
    return result;
}

std::wstring StringUtil::convertFromUTF8(const std::string& text)
{
    static const wchar_t* const source = L"StringUtil::convertFromUTF8(const string&)";
    Logger* logger = Logger::getInstance();
    logger->entering(source);
    // As on the wide side, the text is cut at its first zero byte before conversion.
    std::wstring result = platform::fromUtf8(std::string(text.c_str()));
    logger->exiting(source);
    return result;
}

std::wstring StringUtil::convertFromUTF8(const char* text)
{
    Logger::getInstance()->entering(L"StringUtil::convertFromUTF8(const char*)");
    // A null pointer converts as an empty text.
    return convertFromUTF8(std::string(text ? text : ""));
}

std::string StringUtil::convertMultiByte(const std::wstring& text)
{
    static const wchar_t* const source = L"StringUtil::convertMultiByte(const wstring&)";
    Logger* logger = Logger::getInstance();
    logger->entering(source);
    std::string result;
    std::mbstate_t state {};
    char bytes[MB_LEN_MAX];
    // wcrtomb follows the current C locale. A character it cannot encode becomes one '?', and the
    // shift state is reset because it is unspecified after a failure, so later characters convert
    // from the initial state.
    for (const wchar_t c : upToFirstZero(text)) {
        const std::size_t length = std::wcrtomb(bytes, c, &state);
        if (length == static_cast<std::size_t>(-1)) {
            result += '?';
            state = std::mbstate_t {};
        } else {
            result.append(bytes, length);
        }
    }
    logger->exiting(source);
    return result;
}

std::string StringUtil::toUpper(const std::string& text)
{
    std::string result = text;
    // The unsigned char cast keeps bytes above 127 from reaching toupper as negative values, which
    // it does not accept. Each byte is mapped on its own, so a multibyte character is never
    // uppercased as a whole.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return result;
}

std::wstring StringUtil::removeLeadingChar(const std::wstring& text, wchar_t c)
{
    // Removes at most one character: L"//a" with '/' gives L"/a". A zero character never matches.
    if (text.empty() || c == L'\0' || text.front() != c)
        return text;
    return text.substr(1);
}

std::wstring StringUtil::removeTrailingChar(const std::wstring& text, wchar_t c)
{
    if (text.empty() || c == L'\0' || text.back() != c)
        return text;
    return text.substr(0, text.size() - 1);
}

std::wstring StringUtil::removeTrailingBackslash(const std::wstring& text)
{
    return removeTrailingChar(text, L'\\');
}

std::wstring StringUtil::removeTrailingSlash(const std::wstring& text)
{
    return removeTrailingChar(text, L'/');
}

std::wstring StringUtil::trim(const std::wstring& text)
{
    // Only spaces count, not tabs or newlines. For L"  a b " first is 2 and last is 4, giving
    // substr(2, 3), which is L"a b". A text that is empty or all spaces gives an empty text.
    const auto first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return {};
    const auto last = text.find_last_not_of(L' ');
    return text.substr(first, last - first + 1);
}

std::wstring StringUtil::toBackslashes(const std::wstring& text)
{
    std::wstring result = text;
    // Every forward slash is replaced, not only leading or trailing ones.
    std::replace(result.begin(), result.end(), L'/', L'\\');
    return result;
}
