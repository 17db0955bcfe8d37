// GUIDs: the 16-byte ids of classes and interfaces, and their text form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" as the registry names class keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// Field order and widths as stored in records: data1..data3 are little-endian
// in memory, data4 is bytes in text order.
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};
    friend bool operator==(const Guid&, const Guid&) = default;
};
static_assert(sizeof(Guid) == 16);

inline constexpr Guid kGuidNull{};

// Upper-case hexadecimal, with the braces.
std::string guidToString(const Guid& guid);

// Accepts the braced form only, either case; false (guid untouched) otherwise.
bool guidFromString(std::string_view text, Guid& guid);

}  // namespace plat
