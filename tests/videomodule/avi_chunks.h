// The chunks of an AVI file the module wrote, read back by the tests.
#pragma once

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vmtest {

struct AviChunk {
    std::string id;
    std::vector<std::uint8_t> data;
};

inline std::uint32_t Le32(const std::uint8_t* p) { return std::uint32_t(p[0]) | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }

// The chunks of an AVI's movi list, in file order, and its stream types.
inline std::vector<AviChunk> MoviChunks(const std::filesystem::path& p, std::vector<std::string>* streamTypes) {
    std::ifstream in(p, std::ios::binary);
    std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<AviChunk> out;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::string id(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + 4));
        const std::uint32_t size = Le32(&b[at + 4]);
        if (id == "LIST") {
            const std::string kind(b.begin() + std::ptrdiff_t(at + 8), b.begin() + std::ptrdiff_t(at + 12));
            if (kind == "hdrl" || kind == "strl" || kind == "movi") {
                at += 12;
                continue;
            }
        } else if (id == "strh" && streamTypes) {
            streamTypes->emplace_back(b.begin() + std::ptrdiff_t(at + 8), b.begin() + std::ptrdiff_t(at + 12));
        } else if (id.size() == 4 && std::isdigit(static_cast<unsigned char>(id[0])) && at + 8 + size <= b.size()) {
            out.push_back({id, std::vector<std::uint8_t>(b.begin() + std::ptrdiff_t(at + 8), b.begin() + std::ptrdiff_t(at + 8 + size))});
        }
        at += 8 + size + (size & 1);
    }
    return out;
}

// What an AVI's main header claims: an index, and how many frames.
struct AviMainHeader {
    bool indexed = false;
    std::uint32_t frames = 0;
};
inline AviMainHeader MainHeaderOf(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 52) return {};
    return {(Le32(&b[44]) & 0x10) != 0, Le32(&b[48])};
}

// The number of chunks of one id in the movi list (pictures are "00dc").
inline std::uint32_t ChunkCount(const std::filesystem::path& p, const std::string& id) {
    std::uint32_t n = 0;
    for (const AviChunk& ch : MoviChunks(p, nullptr)) n += ch.id == id;
    return n;
}

// Whether an AVI file is whole: its RIFF ends the file, its chunks fill the
// movi list exactly, and an index after them (when there is one) ends the
// file with one entry per chunk, as the main header's index flag says.
inline bool AviIsWhole(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr std::size_t kMovi = 2048, kFlags = 44;
    if (b.size() < kMovi + 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" || Le32(&b[4]) + 8 != b.size()) return false;
    if (std::string(b.begin() + kMovi + 8, b.begin() + kMovi + 12) != "movi") return false;
    const std::size_t moviEnd = kMovi + 8 + Le32(&b[kMovi + 4]);
    std::size_t chunks = 0, at = kMovi + 12;
    while (at + 8 <= moviEnd) {
        at += 8 + Le32(&b[at + 4]);
        at += at & 1;
        ++chunks;
    }
    if (at != moviEnd) return false;
    const bool indexed = (Le32(&b[kFlags]) & 0x10) != 0;
    if (!indexed) return moviEnd == b.size();
    return moviEnd + 8 + 16 * chunks == b.size() && std::string(b.begin() + std::ptrdiff_t(moviEnd), b.begin() + std::ptrdiff_t(moviEnd) + 4) == "idx1";
}

}  // namespace vmtest
