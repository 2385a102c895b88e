// The tray tests need a real window system and a session bus: each test process gets a virtual
// X display and a private bus of its own before the QApplication exists.
#include "TraySession.h"

#include "PrivateBus.h"
#include "VirtualDesktop.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

const std::string* busAddress = nullptr;

} // namespace

namespace chxtest {

const std::string& trayTestBusAddress()
{
    if (!busAddress)
        throw std::logic_error("the tray test session is not running");
    return *busAddress;
}

} // namespace chxtest

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    chxtest::VirtualDesktop desktop;
    chxtest::PrivateBus bus;
    busAddress = &bus.address();
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int result = RUN_ALL_TESTS();
    busAddress = nullptr;
    return result;
}

#if defined(__SANITIZE_ADDRESS__)
// Qt keeps the meta-objects it builds for bus interfaces (asked while choosing the kind of tray)
// for the life of the process and never frees them.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6DBus.so\n";
}
#endif
