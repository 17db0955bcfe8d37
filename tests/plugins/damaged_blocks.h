// Damage of a saved plug-in block as a broken or hostile file holds it: a
// word set to a value at a field's edge, or the block cut short, so record
// edges, slots, lengths, ports and page numbers all move; and the rounds
// that load such copies for a fixed time.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <iterator>
#include <random>
#include <vector>

#include "platform/dialogs/dialog_answers.h"
#include "plugins/fx_modules.h"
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

// A module's saved block, of all its patches (instance -1) or of one.
struct SavedBlock {
    FxModuleIndex module;
    std::int32_t instance;
    std::vector<std::uint8_t> block;
};

// Hands a damaged copy of one of the blocks to round, for a second and at
// least 150 rounds, until a round fails; the number of rounds run.
template <class Round>
std::uint64_t LoadDamagedCopies(const std::vector<SavedBlock>& saved, std::uint32_t seed, Round round) {
    std::mt19937 rng(seed);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    std::uint64_t n = 0;
    for (; n < 150 || std::chrono::steady_clock::now() < until; ++n) {
        const SavedBlock& s = saved[rng() % saved.size()];
        std::vector<std::uint8_t> v = s.block;
        damageBlock(v, rng);
        SCOPED_TRACE(n);
        round(s, v, rng);
        if (::testing::Test::HasFatalFailure()) break;
        plat::takeDialogRequests();
    }
    return n;
}
