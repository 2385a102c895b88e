#pragma once

// The removals scheduled so far in the list `list`, as the setup command sees them after the
// machine restarted: every entry marked with a boot id that is not the current one.
#include "TestEnvironment.h"

#include <filesystem>
#include <sstream>
#include <string>

namespace chxtest {

inline void pretendTheMachineRestarted(const std::filesystem::path& list)
{
    std::istringstream lines(TestEnvironment::readFile(list));
    std::string text;
    for (std::string line; std::getline(lines, line);)
        text += "an-earlier-boot" + line.substr(line.find('\t')) + "\n";
    TestEnvironment::writeFile(list, text);
}

} // namespace chxtest
