#pragma once

#include "PrivateBus.h"
#include "interfaces/ComIdentifiers.h"

#include <string>
#include <vector>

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

} // namespace chxtest
