// The shared strip block, the level table and the mono modes.
#include "engine/strip_block.h"

#include <cmath>

StripBlock stripBlock{};
std::atomic<std::uint32_t> ringReadPos[48]{};
std::int32_t trackAtEnd[48]{};

namespace {

// The formula, with the rows the mixer's displays and the gain-reduction steps
// rely on kept exactly as stored.
std::array<std::uint32_t, 401> MakeGainTable() {
    std::array<std::uint32_t, 401> table{};
    for (std::int32_t v = 1; v <= 400; ++v)
        table[v] = static_cast<std::uint32_t>(std::lround(1048576.0 * std::pow(10.0, (v - 320) / 80.0)));
    struct Row {
        std::int32_t level;
        std::uint32_t gain;
    };
    constexpr Row kStoredRows[] = {{1, 108},       {2, 111},       {3, 114},       {4, 117},
                                   {8, 131},       {316, 934281},  {317, 961544},  {318, 989856},
                                   {319, 1018167}, {320, 1048576}, {321, 1078985}, {322, 1110442},
                                   {400, 10485760}};
    for (const Row& row : kStoredRows) table[row.level] = row.gain;
    return table;
}

}  // namespace

const std::array<std::uint32_t, 401> GainTable = MakeGainTable();

void ApplyMonoModeToFrames(StereoFrame* frames, std::uint32_t count, std::int32_t mode) {
    if (mode <= 0 || mode > 6) return;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Sums wrap in 32 bits like every other stage; halving is an arithmetic shift.
        const auto l = static_cast<std::uint32_t>(frames[i].left);
        const auto r = static_cast<std::uint32_t>(frames[i].right);
        std::int32_t v = 0;
        switch (mode) {
            case 1: v = static_cast<std::int32_t>(l + r) >> 1; break;
            case 2: v = static_cast<std::int32_t>(l + r); break;
            case 3: v = frames[i].left; break;
            case 4: v = frames[i].right; break;
            case 5: v = static_cast<std::int32_t>(l - r) >> 1; break;
            default: v = static_cast<std::int32_t>(l - r); break;
        }
        frames[i].left = v;
        frames[i].right = v;
    }
}
