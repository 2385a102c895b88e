#include "platform/base/Guid.h"

#include <cstdio>

namespace platform {

std::optional<Guid> Guid::tryParse(std::string_view text)
{
    // parse signals malformed text with std::invalid_argument, which becomes nullopt; other
    // exceptions pass through.
    try {
        return parse(text);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

std::string Guid::toString() const
{
    // 38 characters of the braced form plus the terminating null.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(data1), static_cast<unsigned>(data2),
                  static_cast<unsigned>(data3), data4[0], data4[1], data4[2], data4[3], data4[4],
                  data4[5], data4[6], data4[7]);
    return text;
}

} // namespace platform
