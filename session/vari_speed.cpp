// The vari-speed factor as the entry popup and the prompts show it: percent
// with four decimals, and semitones through the vari-pitch table.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"

namespace {

// -12 to +12 semitones; not equal-tempered.
constexpr std::uint32_t kVariPitchFactors[25] = {
    50000000,  53000000,  56100000,  59600000,  63000000,  66700000,  70800000,  75000000,  79400000,
    84200000,  89200000,  94500000,  100000000, 106000000, 112000000, 118800000, 126000000, 133400000,
    141200000, 149600000, 158800000, 168000000, 178000000, 188600000, 200000000,
};

}  // namespace

void FormatVariSpeed(std::int32_t factor, char* text, std::int32_t withPercent) {
    const std::uint32_t f = factor == -1 ? kUnitSpeed : std::uint32_t(factor);
    const std::uint32_t whole = f / 1000000, fraction = (f - whole * 1000000) / 100;
    std::snprintf(text, 32, withPercent ? "%u.%04u %%" : "%u.%04u", whole, fraction);
}

void FormatVariPitch(std::int32_t factor, char* text, std::int32_t withUnit) {
    const std::uint32_t f = factor == -1 ? kUnitSpeed : std::uint32_t(factor);
    if (f == kUnitSpeed) {
        std::snprintf(text, 32, "+00.00");
    } else if (f >= kVariPitchFactors[24]) {
        std::snprintf(text, 32, "+12.00");
    } else if (f <= kVariPitchFactors[0]) {
        std::snprintf(text, 32, "-12.00");
    } else if (f < kUnitSpeed) {
        std::uint32_t k = 1;
        while (kVariPitchFactors[k] < f) ++k;  // lo < f <= hi
        const std::uint32_t lo = kVariPitchFactors[k - 1], hi = kVariPitchFactors[k];
        std::snprintf(text, 32, "-%02u.%02u", 12 - k, std::uint32_t(std::uint64_t(hi - f) * 100 / (hi - lo)));
    } else {
        std::uint32_t k = 12;
        while (kVariPitchFactors[k + 1] <= f) ++k;  // lo <= f < hi
        const std::uint32_t lo = kVariPitchFactors[k], hi = kVariPitchFactors[k + 1];
        std::snprintf(text, 32, "+%02u.%02u", k - 12, std::uint32_t(std::uint64_t(f - lo) * 100 / (hi - lo)));
    }
    if (withUnit) std::strcat(text, " SemiTones");
}
