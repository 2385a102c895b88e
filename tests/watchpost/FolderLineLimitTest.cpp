/*
 * Exercises FolderLineLimit::allow with time points offset from a default Clock::time_point, so no
 * real time passes. Each folder has a window of its own, lines past linesPerWindow in it are
 * refused, and the first line allowed in a later window reports how many were refused.
 */
#include "watchpost/FolderLineLimit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = FolderLineLimit::Clock;

TEST(FolderLineLimit, EachFolderWritesAFewLinesPerWindowAndTellsHowManyWereLeftOut)
{
    FolderLineLimit limit({.linesPerWindow = 2, .window = 60s, .foldersKept = 256});
    const Clock::time_point start;
    struct Step {
        const char* folder;
        std::chrono::seconds at;
        bool allowed;
        std::size_t leftOut;
    };
    // With two lines per 60 s window, /a is refused at 2 s, 3 s and 59 s; at 60 s its window has
    // ended, so that line is allowed and reports 3, and the new window refuses again at 62 s.
    const std::vector<Step> steps = {
        {"/a", 0s, true, 0},  {"/a", 1s, true, 0},  {"/a", 2s, false, 0}, {"/a", 3s, false, 0},
        {"/b", 4s, true, 0},  // another folder has a window of its own
        {"/a", 59s, false, 0}, {"/a", 60s, true, 3}, {"/a", 61s, true, 0}, {"/a", 62s, false, 0},
    };
    for (const Step& step : steps) {
        std::size_t leftOut = 99;
        EXPECT_EQ(limit.allow(step.folder, start + step.at, leftOut), step.allowed) << step.folder << " " << step.at.count();
        if (step.allowed) {
            EXPECT_EQ(leftOut, step.leftOut) << step.folder << " " << step.at.count();
        }
    }
}

TEST(FolderLineLimit, FoldersWhoseWindowEndedAreForgottenBeyondTheLimit)
{
    FolderLineLimit limit({.linesPerWindow = 1, .window = 60s, .foldersKept = 2});
    const Clock::time_point start;
    std::size_t leftOut = 0;
    ASSERT_TRUE(limit.allow("/a", start, leftOut));
    ASSERT_FALSE(limit.allow("/a", start + 1s, leftOut));
    ASSERT_TRUE(limit.allow("/b", start + 2s, leftOut));
    // A third folder after /a's window ended: /a is forgotten with the count it had.
    ASSERT_TRUE(limit.allow("/c", start + 61s, leftOut));
    ASSERT_TRUE(limit.allow("/a", start + 62s, leftOut));
    // The 1 refused at 1 s is not reported.
    EXPECT_EQ(leftOut, 0u);
}

} // namespace
