#pragma once

#include "TestEnvironment.h"

#include <filesystem>
#include <string>
#include <vector>

namespace chxtest {

// Decodes a UTF-16LE log file (BMP characters only) into its text.
inline std::wstring readUtf16LeFile(const std::filesystem::path& path)
{
    const std::string bytes = TestEnvironment::readFile(path);
    std::wstring text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i])
                                     | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return text;
}

// The lines of a log text, split at CR LF, each without its 16-character time stamp and the
// blank after it.
inline std::vector<std::wstring> withoutTimestamps(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find(L"\r\n", start);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring line = text.substr(start, end - start);
        lines.push_back(line.size() > 17 ? line.substr(17) : line);
        start = end + 2;
    }
    return lines;
}

// Whether `text` has the shape of `pattern`, where "d" stands for any digit.
inline bool matchesDigitPattern(const std::wstring& text, const std::wstring& pattern)
{
    if (text.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool ok = pattern[i] == L'd' ? (text[i] >= L'0' && text[i] <= L'9') : text[i] == pattern[i];
        if (!ok)
            return false;
    }
    return true;
}

} // namespace chxtest
