// A biphase-mark reader of linear time code for the tests: it knows nothing
// of the generator but the signal's rules, so it checks what a time-code
// reader would hear.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ltc {

// One decoded frame: its 80 bits, the samples of each cell and of the whole.
struct LtcFrame {
    std::int32_t bits[80];
    std::uint32_t cells[80];
    std::uint32_t samples;
    std::uint32_t frames() const { return field(0, 4) + 10 * field(8, 2); }
    std::uint32_t seconds() const { return field(16, 4) + 10 * field(24, 3); }
    std::uint32_t minutes() const { return field(32, 4) + 10 * field(40, 3); }
    std::uint32_t hours() const { return field(48, 4) + 10 * field(56, 2); }
    std::uint32_t field(std::int32_t first, std::int32_t count) const {
        std::uint32_t v = 0;
        for (std::int32_t i = 0; i < count; ++i) v |= static_cast<std::uint32_t>(bits[first + i]) << i;
        return v;
    }
    std::string text() const {
        char s[32];
        std::snprintf(s, sizeof s, "%02u:%02u:%02u:%02u", hours(), minutes(), seconds(), frames());
        return s;
    }
};

// Runs between level changes: up to 13 samples is half a cell (two make a
// 1), longer a whole cell (a 0). Frames end at the sync word; the signal is
// read from its first sound sample, which starts a frame.
inline std::vector<LtcFrame> decodeLtc(const std::vector<std::int32_t>& samples) {
    std::vector<std::uint32_t> runs;
    std::uint32_t run = 1;
    std::size_t first = 0;
    while (first < samples.size() && samples[first] == 0) ++first;  // silence before the signal
    for (std::size_t i = first + 1; i < samples.size(); ++i) {
        if ((samples[i] > 0) != (samples[i - 1] > 0)) {
            runs.push_back(run);
            run = 0;
        }
        ++run;
    }
    std::vector<LtcFrame> out;
    LtcFrame f{};
    std::int32_t bit = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        std::uint32_t cell = runs[i];
        std::int32_t value = 0;
        if (runs[i] <= 13) {
            if (i + 1 >= runs.size() || runs[i + 1] > 13) break;  // a lone half: not biphase
            cell += runs[++i];
            value = 1;
        }
        f.bits[bit] = value;
        f.cells[bit] = cell;
        f.samples += cell;
        if (++bit == 80) {
            out.push_back(f);
            f = LtcFrame{};
            bit = 0;
        }
    }
    return out;
}


// Frames of a signal picked up anywhere (a recording that began mid-frame, at
// any level): cells as above, a lone half cell skipped, frames found by their
// sync word. halfLimit: the longest run that is half a cell.
inline std::vector<LtcFrame> decodeLtcStream(const std::vector<std::int32_t>& samples, std::uint32_t halfLimit) {
    std::vector<std::uint32_t> runs;
    std::uint32_t run = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        ++run;
        if ((samples[i] >= 0) != (samples[i - 1] >= 0)) {
            runs.push_back(run);
            run = 0;
        }
    }
    std::vector<std::int32_t> bits;
    std::vector<std::uint32_t> cells;
    for (std::size_t i = 1; i < runs.size(); ++i) {  // the first run may be cut short
        if (runs[i] <= halfLimit) {
            if (i + 1 < runs.size() && runs[i + 1] <= halfLimit) {
                bits.push_back(1);
                cells.push_back(runs[i] + runs[i + 1]);
                ++i;
            }
            continue;
        }
        bits.push_back(0);
        cells.push_back(runs[i]);
    }
    static const std::int32_t kSync[16] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1};
    std::vector<LtcFrame> out;
    for (std::size_t end = 80; end <= bits.size(); ++end) {
        bool sync = true;
        for (int k = 0; k < 16 && sync; ++k) sync = bits[end - 16 + k] == kSync[k];
        if (!sync) continue;
        LtcFrame f{};
        for (int b = 0; b < 80; ++b) {
            f.bits[b] = bits[end - 80 + b];
            f.cells[b] = cells[end - 80 + b];
            f.samples += f.cells[b];
        }
        out.push_back(f);
        end += 79;
    }
    return out;
}

// The left channel of a PCM WAVE file the capture device wrote (2- or 4-byte
// samples), empty when it cannot be read.
inline std::vector<std::int32_t> leftChannelOfWave(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int32_t> out;
    std::uint32_t width = 2, channels = 2;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, &b[at + 4], 4);
        if (std::memcmp(&b[at], "fmt ", 4) == 0 && at + 24 <= b.size()) {
            std::uint16_t c = 0, align = 0;
            std::memcpy(&c, &b[at + 10], 2);
            std::memcpy(&align, &b[at + 20], 2);
            channels = c == 0 ? 1 : c;
            width = align / channels;
        } else if (std::memcmp(&b[at], "data", 4) == 0) {
            for (std::size_t i = at + 8; i + width * channels <= b.size() && i < at + 8 + size; i += width * channels) {
                std::int32_t v = 0;
                if (width == 2) {
                    std::int16_t s16 = 0;
                    std::memcpy(&s16, &b[i], 2);
                    v = s16;
                } else {
                    std::memcpy(&v, &b[i], 4);
                }
                out.push_back(v);
            }
            break;
        }
        at += 8 + size + (size & 1);
    }
    return out;
}

}  // namespace ltc
