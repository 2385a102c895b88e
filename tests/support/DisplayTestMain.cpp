// Tests where a real window system is the point (a drag between windows): each test process gets
// a virtual X display of its own before the QApplication exists.
#include "VirtualDesktop.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    chxtest::VirtualDesktop desktop;
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}

#if defined(__SANITIZE_ADDRESS__)
// Qt's X11 platform asks the session bus about accessibility and the desktop through libdbus,
// which keeps that allocation for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}
#endif
