// Damage of a saved plug-in block as a broken or hostile file holds it: a
// word set to a value at a field's edge, or the block cut short, so record
// edges, slots, lengths, ports and page numbers all move.
#pragma once

#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "session/byte_order.h"

inline void damageBlock(std::vector<std::uint8_t>& v, std::mt19937& rng) {
    static const std::int32_t values[] = {-1, -2, 0, 1, 2, 3, 15, 16, 47, 48, 99, 100, 127, 128, 160, 224, 264,
                                          65535, 0x7FFFFFFF, std::int32_t(0x80000000), 0x4F4D534B, 0x43505247};
    for (int e = 1 + int(rng() % 4); e > 0 && v.size() >= 4; --e) {
        if (rng() % 5 == 0) {
            v.resize(rng() % v.size());
        } else {
            const std::size_t at = (rng() % (v.size() / 4)) * 4;
            StoreLe32(v.data() + at, std::uint32_t(values[rng() % std::size(values)]));
        }
    }
}
