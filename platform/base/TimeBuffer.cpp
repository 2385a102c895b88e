/*
 * Fills a TimeBuffer from the system clock. The zone offset and daylight flag are filled only when
 * localtime_r succeeds; otherwise both stay zero.
 */
#include "platform/base/TimeBuffer.h"

#include <chrono>
#include <ctime>

namespace platform {

TimeBuffer currentTimeBuffer()
{
    using namespace std::chrono;
    const auto now = system_clock::now().time_since_epoch();
    TimeBuffer buffer;
    buffer.seconds = duration_cast<std::chrono::seconds>(now).count();
    buffer.milliseconds = static_cast<std::uint16_t>(duration_cast<std::chrono::milliseconds>(now).count() % 1000);

    const std::time_t seconds = static_cast<std::time_t>(buffer.seconds);
    std::tm local{};
    if (::localtime_r(&seconds, &local) != nullptr) {
        const bool daylight = local.tm_isdst > 0;
        // tm_gmtoff includes the daylight-saving hour; the buffer holds standard time's offset.
        const long standardOffset = local.tm_gmtoff - (daylight ? 3600 : 0);
        buffer.minutesWestOfUtc = static_cast<std::int16_t>(-standardOffset / 60);
        buffer.daylightSaving = daylight ? 1 : 0;
    }
    return buffer;
}

} // namespace platform
