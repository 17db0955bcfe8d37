// The samples a capture device wrote: a WAVE file's data as interleaved
// integers, 16-bit samples as they stand and wider ones as 32-bit words.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Walks a WAVE file's chunks from the first one after the 12-byte RIFF header, taking the sample
// width from "fmt " and returning the samples of the first "data" chunk, so "fmt " must come
// earlier for 32-bit samples.
inline std::vector<std::int32_t> ReadWavData(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int32_t> out;
    std::size_t at = 12;
    std::uint16_t container = 2;
    while (at + 8 <= bytes.size()) {
        std::uint32_t size = 0;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0) {
            std::uint16_t channels = 0, align = 0;
            std::memcpy(&channels, &bytes[at + 10], 2);
            std::memcpy(&align, &bytes[at + 20], 2);
            container = static_cast<std::uint16_t>(align / channels);
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            // Bounded by the file's real length as well as the stated size, so a cut-off file
            // gives the samples it has.
            for (std::size_t i = at + 8; i + container <= at + 8 + size && i + container <= bytes.size(); i += container) {
                if (container == 2) {
                    std::int16_t s;
                    std::memcpy(&s, &bytes[i], 2);
                    out.push_back(s);
                } else {
                    std::int32_t s;
                    std::memcpy(&s, &bytes[i], 4);
                    out.push_back(s);
                }
            }
            break;
        }
        // Chunks are padded to an even length: a size of 5 advances 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    return out;
}
