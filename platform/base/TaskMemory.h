#pragma once

#include <cstddef>
#include <cstdint>

// The counterpart of the COM task allocator: blocks that travel between a callee that allocates
// them and a caller that frees them. The counters let tests prove that every record conversion
// frees exactly what it must.
namespace platform {

// Allocates `size` bytes (at least one); throws std::bad_alloc when memory is exhausted.
void* CoTaskMemAlloc(std::size_t size);
// Frees a block of CoTaskMemAlloc; null is ignored (and not counted).
void CoTaskMemFree(void* block) noexcept;

struct TaskMemoryCounters {
    std::uint64_t allocations = 0;
    std::uint64_t frees = 0;

    std::int64_t outstanding() const
    {
        return static_cast<std::int64_t>(allocations) - static_cast<std::int64_t>(frees);
    }
};

// Process-wide totals since start.
TaskMemoryCounters taskMemoryCounters() noexcept;

} // namespace platform
