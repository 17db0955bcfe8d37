// Text form of GUIDs: 8-4-4-4-12 hexadecimal digits in braces; the fourth
// group is the first two bytes of data4.
#include "platform/com/guid.h"

#include <cstdio>

namespace plat {

// Turns a Guid into braced text and back. Both directions treat data1 to data3 as numbers written
// most significant digit first and data4 as bytes in order, so text written by guidToString parses
// back to an equal value.
std::string guidToString(const Guid& g) {
    // Holds 38 characters and the terminating zero.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.data1),
                  unsigned(g.data2), unsigned(g.data3), g.data4[0], g.data4[1], g.data4[2], g.data4[3],
                  g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

bool guidFromString(std::string_view text, Guid& guid) {
    constexpr std::string_view kShape = "{hhhhhhhh-hhhh-hhhh-hhhh-hhhhhhhhhhhh}";
    if (text.size() != kShape.size()) return false;
    std::uint8_t bytes[16];
    std::size_t nibbles = 0;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        char c = text[i];
        if (kShape[i] != 'h') {
            if (c != kShape[i]) return false;
            continue;
        }
        int v = (c >= '0' && c <= '9') ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
        if (v < 0) return false;
        // Two digits make a byte, high half first: for "5A" the first stores 0x50, the second ors
        // in 0x0A. The high digit assigns the whole byte, so bytes needs no clearing.
        std::uint8_t& b = bytes[nibbles / 2];
        b = (nibbles % 2) ? std::uint8_t(b | v) : std::uint8_t(v << 4);
        ++nibbles;
    }
    // The shape holds 32 digits, so all 16 bytes are set by now.
    Guid g;
    g.data1 = std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
    g.data2 = std::uint16_t(bytes[4] << 8 | bytes[5]);
    g.data3 = std::uint16_t(bytes[6] << 8 | bytes[7]);
    for (int i = 0; i < 8; ++i) g.data4[i] = bytes[8 + i];
    guid = g;
    return true;
}

}  // namespace plat
