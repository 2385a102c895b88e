// The main of every desktop program's test executable: a QApplication on the offscreen platform
// in a home of its own (HOME, XDG folders and TMPDIR temporary; TZ and the locale pinned).
#include "TestEnvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char* argv[])
{
    ::testing::InitGoogleTest(&argc, argv);
    chxtest::TestEnvironment environment;
    environment.setVariable("XDG_CACHE_HOME", (environment.home() / ".cache").string());
    environment.setVariable("XDG_STATE_HOME", (environment.home() / ".local/state").string());
    // A test that needs a real window system (drag and drop, the tray) names it here.
    const char* platform = std::getenv("CHX_TEST_QPA_PLATFORM");
    environment.setVariable("QT_QPA_PLATFORM", platform && *platform ? platform : "offscreen");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
