// A compressor of the tests' own for the LZ compressed-file format: greedy,
// over the same window the expander keeps, counting what it emitted so a
// test can see its fixture holds every kind of item.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lztest {

using Bytes = std::vector<std::uint8_t>;

struct Emitted {
    int literals = 0;
    int references = 0;
    int shortest = 99;
    int longest = 0;
    int acrossWrap = 0;  // references whose bytes run from 4095 to 0
    int intoSpaces = 0;  // references into the window's first filling
};

// Greedy: the longest match in the window (3 to 18 bytes, overlapping its
// own output as the expander allows), else a literal.
inline Bytes compress(const Bytes& in, Emitted& e, std::uint32_t claimedLength) {
    std::uint8_t window[4096];
    std::memset(window, ' ', sizeof window);
    std::vector<bool> written(4096, false);
    std::uint32_t pos = 4080;
    Bytes out = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33, 'A', 'x'};
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(claimedLength >> (8 * i)));
    std::size_t i = 0;
    while (i < in.size()) {
        const std::size_t flagAt = out.size();
        out.push_back(0);
        std::uint8_t flags = 0;
        for (int bit = 0; bit < 8 && i < in.size(); ++bit) {
            int bestLength = 0;
            std::uint32_t bestFrom = 0;
            for (std::uint32_t p = 0; p < 4096; ++p) {
                if (window[p] != in[i]) continue;
                std::uint8_t run[18];
                int n = 0;
                while (n < 18 && i + std::size_t(n) < in.size()) {
                    const std::uint32_t src = (p + std::uint32_t(n)) & 4095;
                    const std::uint32_t ahead = (src - pos) & 4095;
                    const std::uint8_t b = ahead < std::uint32_t(n) ? run[ahead] : window[src];
                    if (b != in[i + std::size_t(n)]) break;
                    run[n++] = b;
                }
                if (n > bestLength) bestLength = n, bestFrom = p;
            }
            if (bestLength >= 3) {
                out.push_back(std::uint8_t(bestFrom & 0xFF));
                out.push_back(std::uint8_t(((bestFrom >> 4) & 0xF0) | std::uint32_t(bestLength - 3)));
                ++e.references;
                e.shortest = std::min(e.shortest, bestLength);
                e.longest = std::max(e.longest, bestLength);
                if (bestFrom + std::uint32_t(bestLength) > 4096) ++e.acrossWrap;
                if (!written[bestFrom]) ++e.intoSpaces;
                for (int k = 0; k < bestLength; ++k) {
                    window[pos] = in[i + std::size_t(k)];
                    written[pos] = true;
                    pos = (pos + 1) & 4095;
                }
                i += std::size_t(bestLength);
            } else {
                flags |= std::uint8_t(1u << bit);
                out.push_back(in[i]);
                ++e.literals;
                window[pos] = in[i++];
                written[pos] = true;
                pos = (pos + 1) & 4095;
            }
        }
        out[flagAt] = flags;
    }
    return out;
}

inline Bytes compress(const Bytes& in, Emitted& e) { return compress(in, e, std::uint32_t(in.size())); }

inline Bytes compress(const Bytes& in) {
    Emitted e;
    return compress(in, e);
}

}  // namespace lztest
