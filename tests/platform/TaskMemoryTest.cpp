/*
 * Checks the counting allocator behind CoTaskMemAlloc and CoTaskMemFree: each allocation and each
 * non-null free is counted, a zero-size request still returns a block, and freeing null counts
 * nothing.
 */
#include "platform/base/TaskMemory.h"

#include <gtest/gtest.h>

TEST(TaskMemory, CountsEveryBlockAndIgnoresNull)
{
    // Comparing differences from this snapshot keeps the checks independent of allocations made
    // before the test.
    const auto before = platform::taskMemoryCounters();
    void* first = platform::CoTaskMemAlloc(16);
    void* empty = platform::CoTaskMemAlloc(0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(empty, nullptr);
    platform::CoTaskMemFree(nullptr);
    EXPECT_EQ(platform::taskMemoryCounters().allocations - before.allocations, 2u);
    platform::CoTaskMemFree(first);
    platform::CoTaskMemFree(empty);
    const auto after = platform::taskMemoryCounters();
    EXPECT_EQ(after.frees - before.frees, 2u);
    EXPECT_EQ(after.outstanding(), before.outstanding());
}
