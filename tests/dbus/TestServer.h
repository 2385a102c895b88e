#pragma once

#include "PrivateBus.h"
#include "interfaces/ComIdentifiers.h"

#include <sys/types.h>

#include <fstream>
#include <string>

namespace chxtest {

// Installs the test server (tests/dbus/TestComServer.cpp) as the ComGUI class on `bus`.
// By default it serves from a Qt event loop; `plainLoop` uses the binding's own loop.
inline void installTestServer(PrivateBus& bus, bool singleUse = false, bool plainLoop = false)
{
    std::vector<std::string> arguments{"-Embedding"};
    if (singleUse)
        arguments.push_back("--single-use");
    if (plainLoop)
        arguments.push_back("--plain-loop");
    bus.installService(std::string(COM_CLASS_ComGUI.busName), CHX_TEST_COM_SERVER, arguments);
}

// Whether a process still runs (a zombie has ended).
inline bool processRuns(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const auto end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] != 'Z';
}

} // namespace chxtest
