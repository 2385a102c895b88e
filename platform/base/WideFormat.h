#pragma once

#include <cstdarg>
#include <string>

namespace platform {

// printf-style formatting of wide texts written for Windows wide printf: in those formats "%s"
// is a wide string, "%S" a narrow one and "%c" a wide character (glibc reads them the other way
// round). Formats are taken exactly as written and mapped before glibc sees them; no other code
// hands such formats to vswprintf directly.

// The format rewritten for glibc: %s -> %ls, %S -> %s, %c -> %lc, %C -> %c, %hs -> %s,
// %hc -> %c; %ls, %lc, %% and every other conversion stay as they are.
std::wstring translateWideFormat(const wchar_t* format);

// The whole formatted text, however long. A format or argument that cannot be formatted
// (for example a narrow string that is not valid in the locale's character set) gives an
// empty text.
std::wstring formatWideV(const wchar_t* format, va_list arguments);
std::wstring formatWide(const wchar_t* format, ...);

} // namespace platform
