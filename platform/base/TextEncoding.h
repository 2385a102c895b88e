#pragma once

#include <string>
#include <string_view>

namespace platform {

// Conversions between wide text (UTF-32 code points in wchar_t) and byte encodings. Nothing
// fails: a code point that cannot be encoded (a surrogate, a value above U+10FFFF) and a byte
// sequence that is not valid UTF-8 become U+FFFD.
std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view text);
// UTF-16 little-endian bytes without a byte-order mark, surrogate pairs above U+FFFF.
std::string toUtf16Le(std::wstring_view text);
// Whether `text` is valid UTF-8 (a file name that is not cannot travel as a wide string).
bool isValidUtf8(std::string_view text);

} // namespace platform
