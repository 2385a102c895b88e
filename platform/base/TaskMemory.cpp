/*
 * Allocates and frees task-memory blocks with malloc and free, and counts each successful
 * allocation and each non-null free in relaxed atomic counters. taskMemoryCounters reads those
 * counters as two separate loads.
 */
#include "platform/base/TaskMemory.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace platform {

namespace {
std::atomic<std::uint64_t> allocationCount{0};
std::atomic<std::uint64_t> freeCount{0};
} // namespace

void* CoTaskMemAlloc(std::size_t size)
{
    // A zero-byte request becomes one byte, so a successful call never returns null, which would
    // read as running out of memory.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block)
        throw std::bad_alloc();
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void CoTaskMemFree(void* block) noexcept
{
    if (!block)
        return;
    freeCount.fetch_add(1, std::memory_order_relaxed);
    std::free(block);
}

TaskMemoryCounters taskMemoryCounters() noexcept
{
    return {allocationCount.load(std::memory_order_relaxed), freeCount.load(std::memory_order_relaxed)};
}

} // namespace platform
