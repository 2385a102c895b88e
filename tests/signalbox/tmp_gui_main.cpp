/*
 * Runs all tests in an offscreen QApplication created after the TestEnvironment, which outlives
 * it.
 */
#include "TestEnvironment.h"
#include <QApplication>
#include <gtest/gtest.h>
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    chxtest::TestEnvironment environment;
    environment.setVariable("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
