/*
 * Formats wide text that follows Windows wide-printf conventions, using glibc. translateWideFormat
 * walks the format once and copies everything unchanged except the modifier and letter of %s, %S,
 * %c and %C, which mapTextConversion rewrites. formatWideV formats into a 512-character buffer
 * first and, when that fails, once more into a memory stream that grows as needed. formatWide is
 * the variadic entry point. Each attempt works on its own va_copy, so the caller's list is still
 * whole for the second attempt.
 */
#include "platform/base/WideFormat.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <wchar.h>
#include <vector>

namespace platform {

namespace {

constexpr bool isFlag(wchar_t c)
{
    return c == L'-' || c == L'+' || c == L' ' || c == L'#' || c == L'0' || c == L'\'';
}

constexpr bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

constexpr bool isLengthModifier(wchar_t c)
{
    return c == L'h' || c == L'l' || c == L'L' || c == L'q' || c == L'j' || c == L'z' || c == L't';
}

// Copies the flags, width and precision of one conversion (after its '%').
const wchar_t* copyFlagsWidthPrecision(const wchar_t* p, std::wstring& out)
{
    // '*' and '$' are accepted so that positional forms such as %1$*2$s pass through intact; the
    // loop stops at the terminating null.
    while (*p && (isFlag(*p) || isDigit(*p) || *p == L'*' || *p == L'$'))
        out += *p++;
    if (*p == L'.') {
        out += *p++;
        while (*p && (isDigit(*p) || *p == L'*' || *p == L'$'))
            out += *p++;
    }
    return p;
}

// Rewrites one string or character conversion after Windows rules; `length` is its modifier.
std::wstring mapTextConversion(const std::wstring& length, wchar_t conversion)
{
    // Lowercase s and c default to wide and uppercase to narrow. An h modifier forces narrow and l
    // or w forces wide; for example %S becomes %s, %hc becomes %c and %ws becomes %ls.
    const bool isString = conversion == L's' || conversion == L'S';
    const wchar_t glibcConversion = isString ? L's' : L'c';
    bool wide = conversion == L's' || conversion == L'c';
    if (length == L"h")
        wide = false;
    else if (length == L"l" || length == L"w")
        wide = true;
    return std::wstring(wide ? L"l" : L"") + glibcConversion;
}

std::wstring formatIntoStream(const std::wstring& translated, va_list arguments)
{
    wchar_t* text = nullptr;
    std::size_t size = 0;
    // open_wmemstream allocates the text itself and sets text and size at fclose; the buffer must
    // then be released with free.
    std::FILE* stream = ::open_wmemstream(&text, &size);
    if (!stream)
        return {};
    va_list attempt;
    va_copy(attempt, arguments);
    const int written = std::vfwprintf(stream, translated.c_str(), attempt);
    va_end(attempt);
    std::fclose(stream);
    std::wstring result;
    // A negative count means formatting failed, and the result stays empty.
    if (written >= 0 && text)
        result.assign(text, size);
    std::free(text);
    return result;
}

} // namespace

std::wstring translateWideFormat(const wchar_t* format)
{
    std::wstring out;
    if (!format)
        return out;
    for (const wchar_t* p = format; *p;) {
        if (*p != L'%') {
            out += *p++;
            continue;
        }
        out += *p++;
        // "%%" is copied whole, so the character after it is not read as a conversion.
        if (*p == L'%') {
            out += *p++;
            continue;
        }
        p = copyFlagsWidthPrecision(p, out);
        std::wstring length;
        // 'w' is gathered with the standard modifiers so that %ws and %wc reach mapTextConversion;
        // for any other conversion it is copied through as it stands.
        while (*p && (isLengthModifier(*p) || *p == L'w'))
            length += *p++;
        // A format that ends inside a conversion keeps the modifiers read so far and stops.
        if (!*p) {
            out += length;
            break;
        }
        const wchar_t conversion = *p++;
        if (conversion == L's' || conversion == L'S' || conversion == L'c' || conversion == L'C')
            out += mapTextConversion(length, conversion);
        else
            out += length + conversion;
    }
    return out;
}

std::wstring formatWideV(const wchar_t* format, va_list arguments)
{
    if (!format)
        return {};
    const std::wstring translated = translateWideFormat(format);
    std::vector<wchar_t> buffer(512);
    va_list attempt;
    va_copy(attempt, arguments);
    // vswprintf writes at most buffer.size() characters including the terminator, so up to 511
    // characters fit in the first attempt.
    const int written = std::vswprintf(buffer.data(), buffer.size(), translated.c_str(), attempt);
    va_end(attempt);
    if (written >= 0)
        return std::wstring(buffer.data(), static_cast<std::size_t>(written));
    // vswprintf answers -1 both for a too small buffer and for a real error; a memory stream
    // grows as needed and fails only for the latter.
    return formatIntoStream(translated, arguments);
}

std::wstring formatWide(const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::wstring text = formatWideV(format, arguments);
    va_end(arguments);
    return text;
}

} // namespace platform
