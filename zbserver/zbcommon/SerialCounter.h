#pragma once

#include <atomic>
#include <cstdint>

// A counter that hands out increasing numbers to any thread; the first number is 1.
class SerialCounter {
public:
    std::int32_t next() { return ++value_; }
    std::int32_t current() const { return value_.load(); }

    // The one counter of the process that numbers file events.
    static SerialCounter& forEvents();

private:
    std::atomic<std::int32_t> value_{0};
};
