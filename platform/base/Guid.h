#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// A 128-bit class or interface identifier. It is written as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
// (upper-case hex), which is also how it travels on the bus.
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    friend constexpr bool operator==(const Guid&, const Guid&) = default;

    // Parses the braced form, in either case; throws std::invalid_argument for anything else.
    static constexpr Guid parse(std::string_view text);
    // The same, without throwing: nullopt when the text is not a braced GUID.
    static std::optional<Guid> tryParse(std::string_view text);

    std::string toString() const;
};

inline constexpr Guid GUID_NULL{};

namespace guid_detail {

constexpr int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

constexpr std::uint64_t hexField(std::string_view text, std::size_t pos, std::size_t digits)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int digit = hexDigit(text[pos + i]);
        if (digit < 0)
            throw std::invalid_argument("not a GUID: " + std::string(text));
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    return value;
}

} // namespace guid_detail

constexpr Guid Guid::parse(std::string_view text)
{
    using guid_detail::hexField;
    if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-'
        || text[19] != '-' || text[24] != '-')
        throw std::invalid_argument("not a GUID: " + std::string(text));
    Guid guid;
    guid.data1 = static_cast<std::uint32_t>(hexField(text, 1, 8));
    guid.data2 = static_cast<std::uint16_t>(hexField(text, 10, 4));
    guid.data3 = static_cast<std::uint16_t>(hexField(text, 15, 4));
    guid.data4[0] = static_cast<std::uint8_t>(hexField(text, 20, 2));
    guid.data4[1] = static_cast<std::uint8_t>(hexField(text, 22, 2));
    for (std::size_t i = 0; i < 6; ++i)
        guid.data4[2 + i] = static_cast<std::uint8_t>(hexField(text, 25 + 2 * i, 2));
    return guid;
}

} // namespace platform
