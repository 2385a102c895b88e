#pragma once

#include <string>

#include "zbcommon/FSEvent.h"

namespace chxtest {

inline std::string narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end()); // test paths are ASCII
}

// An event written compactly for comparisons: "renamed 1 /a/x -> /b/x", "deleted 4 /a/y".
inline std::string describeEvent(const FSEvent& event)
{
    static const char* const names[] = {"changed", "deleted", "created", "renamed", "undefined"};
    std::string line = std::string(names[event.getType()]) + " " + std::to_string(event.getSerial());
    if (!event.getFile().empty()) {
        line += " " + narrow(event.getFile());
    }
    if (!event.getNewFile().empty()) {
        line += " -> " + narrow(event.getNewFile());
    }
    return line;
}

} // namespace chxtest

namespace chxtest {

// The same line with every occurrence of `prefix` taken out, for tests whose paths lie in a
// temporary folder.
inline std::string withoutPrefix(std::string line, const std::wstring& prefix)
{
    const std::string narrowPrefix = narrow(prefix);
    for (auto at = line.find(narrowPrefix); at != std::string::npos; at = line.find(narrowPrefix)) {
        line.erase(at, narrowPrefix.size());
    }
    return line;
}

} // namespace chxtest
