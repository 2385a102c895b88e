// The lookglass program as the bus and the user start it: each test process gets a home of its
// own and a virtual X display on which the programs show their windows.
#include "VirtualDesktop.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    chxtest::VirtualDesktop desktop;
    return RUN_ALL_TESTS();
}
