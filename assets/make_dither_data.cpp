// Writes the dither data file "ZunVorkelData.dat": a 512-byte directory of 64
// entries {int32 offset, int32 length} (entry k for dither type k + 1, offset -1
// for none) followed by the int16 noise tables of types 1 to 3, little-endian.
// The noise is in steps of the output's last bit (the engine shifts it to the
// run's resolution) and comes from a fixed seed, so every build writes the
// same bytes.
//
//   type 1  rectangular: -1, 0 and +1 equally likely
//   type 2  triangular: the sum of two rectangular values, white
//   type 3  high-pass shaped: the difference of consecutive rectangular values,
//           so the noise power rises toward half the sample rate
//
// Usage: zv_make_dither_data OUTPUT_FILE
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kDirectoryEntries = 64;
constexpr std::uint32_t kDirectoryBytes = kDirectoryEntries * 8;
constexpr std::uint32_t kTableSamples = 65536;  // the engine's whole noise buffer

// splitmix64: small, fast and the same everywhere.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // -1, 0 or +1, each with probability one third.
    std::int32_t rectangular() {
        for (;;) {
            const auto v = static_cast<std::uint32_t>(next() >> 62);
            if (v < 3) return static_cast<std::int32_t>(v) - 1;
        }
    }
};

std::vector<std::int16_t> Rectangular(Random& random) {
    std::vector<std::int16_t> table(kTableSamples);
    for (auto& v : table) v = static_cast<std::int16_t>(random.rectangular());
    return table;
}

std::vector<std::int16_t> Triangular(Random& random) {
    std::vector<std::int16_t> table(kTableSamples);
    for (auto& v : table) v = static_cast<std::int16_t>(random.rectangular() + random.rectangular());
    return table;
}

// Taken around the end of the table too, so the wrap from the last value to
// the first is shaped like every other step.
std::vector<std::int16_t> HighPassShaped(Random& random) {
    std::vector<std::int32_t> white(kTableSamples);
    for (auto& v : white) v = random.rectangular();
    std::vector<std::int16_t> table(kTableSamples);
    for (std::uint32_t i = 0; i < kTableSamples; ++i)
        table[i] = static_cast<std::int16_t>(white[i] - white[(i + kTableSamples - 1) % kTableSamples]);
    return table;
}

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t at, std::uint32_t v) {
    for (std::uint32_t b = 0; b < 4; ++b) out[at + b] = static_cast<std::uint8_t>(v >> (8 * b));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zv_make_dither_data OUTPUT_FILE\n");
        return 2;
    }
    Random random{0x5A56444954484552ull};
    const std::vector<std::int16_t> tables[] = {Rectangular(random), Triangular(random), HighPassShaped(random)};

    std::vector<std::uint8_t> file(kDirectoryBytes, 0);
    for (std::uint32_t k = 0; k < kDirectoryEntries; ++k) {
        PutLe32(file, k * 8, 0xFFFFFFFFu);
        PutLe32(file, k * 8 + 4, 0);
    }
    std::uint32_t k = 0;
    for (const auto& table : tables) {
        const auto offset = static_cast<std::uint32_t>(file.size());
        const auto length = static_cast<std::uint32_t>(table.size() * 2);
        PutLe32(file, k * 8, offset);
        PutLe32(file, k * 8 + 4, length);
        for (const std::int16_t v : table) {
            const auto u = static_cast<std::uint16_t>(v);
            file.push_back(static_cast<std::uint8_t>(u & 0xFF));
            file.push_back(static_cast<std::uint8_t>(u >> 8));
        }
        ++k;
    }

    // Written beside the target and renamed, so a failed run never leaves a short file.
    const std::string target = argv[1];
    const std::string partial = target + ".part";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (out == nullptr) {
        std::perror(partial.c_str());
        return 1;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if (std::fclose(out) != 0 || !written || std::rename(partial.c_str(), target.c_str()) != 0) {
        std::perror(target.c_str());
        std::remove(partial.c_str());
        return 1;
    }
    return 0;
}
