#pragma once

#include "TestEnvironment.h"

#include "platform/base/TextEncoding.h"

#include <filesystem>
#include <string>
#include <vector>

namespace chxtest {

// The text of a log file (UTF-8).
inline std::wstring readLogFile(const std::filesystem::path& path)
{
    return platform::fromUtf8(TestEnvironment::readFile(path));
}

// The lines of a log text, split at LF, each without its 16-character time stamp and the
// blank after it.
inline std::vector<std::wstring> withoutTimestamps(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring line = text.substr(start, end - start);
        lines.push_back(line.size() > 17 ? line.substr(17) : line);
        start = end + 1;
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
