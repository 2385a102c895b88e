#pragma once

#include <cstdint>

namespace platform {

// The current moment as the C run time's 64-bit time-buffer call gives it.
struct TimeBuffer {
    std::int64_t seconds = 0;          // since 1970-01-01 00:00 UTC
    std::uint16_t milliseconds = 0;
    std::int16_t minutesWestOfUtc = 0; // of local standard time
    std::int16_t daylightSaving = 0;   // 1 while daylight-saving time is in effect

    friend bool operator==(const TimeBuffer&, const TimeBuffer&) = default;
};

TimeBuffer currentTimeBuffer();

} // namespace platform
