// A scriptable fake server of the system as a program of its own, for end-to-end tests whose
// subject runs in another process. It serves the core server unless told otherwise, together
// with a control interface (FakeServerRemote) through which the test scripts it and reads the
// calls it received, until the test calls Quit or the bus goes away.
//
// Usage: fake_hubworks [core|event-adapter|main-window|tray]

#include "FakeServer.h"

#include <cstring>
#include <iostream>

namespace {
chxtest::FakeServerAddress addressFor(const char* role)
{
    if (std::strcmp(role, "event-adapter") == 0)
        return chxtest::eventAdapterAddress();
    if (std::strcmp(role, "main-window") == 0)
        return chxtest::mainWindowAddress();
    if (std::strcmp(role, "tray") == 0)
        return chxtest::trayAddress();
    if (std::strcmp(role, "core") != 0)
        throw std::invalid_argument(std::string("unknown server role: ") + role);
    return chxtest::coreServerAddress();
}
} // namespace

int main(int argc, char** argv)
{
    try {
        chxtest::FakeServer server(addressFor(argc > 1 ? argv[1] : "core"), chxtest::FakeServer::Control::Served);
        server.waitUntilQuitRequested();
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "fake_hubworks: " << error.what() << '\n';
        return 1;
    }
}
