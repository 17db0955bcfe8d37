// The seeded mutator the damaged-file tests share: flipped and replaced
// bytes, words set to the values readers trip on, cuts, pieces of the file
// repeated elsewhere and pieces taken out.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "session/byte_order.h"

namespace test_support {

inline std::int32_t interestingWord(std::mt19937& rng) {
    static const std::int32_t values[] = {-1, -2, 0, 1, 2, 3, 4, 5, 47, 48, 66, 67, 68, 84, 204, 340,
                                          0x7FFFFFFF, std::int32_t(0x80000000), 0xFFFF, 100000, -100};
    return values[rng() % std::size(values)];
}

inline void mutateBytes(std::vector<std::uint8_t>& bytes, std::mt19937& rng) {
    const int edits = 1 + int(rng() % 6);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
        const std::size_t at = rng() % bytes.size();
        switch (rng() % 6) {
            case 0: bytes[at] ^= std::uint8_t(1u << (rng() % 8)); break;
            case 1: bytes[at] = std::uint8_t(rng()); break;
            case 2:
                if (at / 4 * 4 + 4 <= bytes.size())
                    StoreLe32(bytes.data() + at / 4 * 4, std::uint32_t(interestingWord(rng)));
                break;
            case 3: bytes.resize(at); break;
            case 4: {  // a piece of the file again, elsewhere
                const std::size_t from = rng() % bytes.size();
                const std::size_t n = std::min<std::size_t>(rng() % 512, bytes.size() - from);
                std::vector<std::uint8_t> piece(bytes.begin() + std::ptrdiff_t(from),
                                                bytes.begin() + std::ptrdiff_t(from + n));
                bytes.insert(bytes.begin() + std::ptrdiff_t(at), piece.begin(), piece.end());
                break;
            }
            default: {
                const std::size_t n = std::min<std::size_t>(rng() % 256, bytes.size() - at);
                bytes.erase(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + n));
                break;
            }
        }
    }
}

}  // namespace test_support
