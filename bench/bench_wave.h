// WAVE files of silence for the session benchmarks, 16-bit stereo 44.1 kHz unless asked otherwise.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "session/session_tables.h"
#include "session/sound_files.h"

// A file whose data bytes come from fill (buffer, bytes, byte offset), in 1 MB pieces.
template <class Fill>
void WriteBenchWaveFilled(const std::string& path, std::uint32_t frames, std::int32_t formatCode, std::uint32_t rate,
                          Fill fill) {
    plat::FileH h = plat::createFile(path, plat::kGenericRead | plat::kGenericWrite, 0, plat::kCreateAlways, 0);
    SoundFileInfo info{};
    info.handle = h;
    info.formatCode = formatCode;
    info.sampleRate = rate;
    WriteWaveHeader(&info);
    plat::setFilePointer(h, 0, plat::kFileEnd, nullptr);
    const std::uint64_t total = std::uint64_t(frames) * info.blockAlign;
    std::vector<std::uint8_t> piece(std::size_t{1} << 20);
    for (std::uint64_t at = 0; at < total; at += piece.size()) {
        const auto n = static_cast<std::uint32_t>(total - at < piece.size() ? total - at : piece.size());
        fill(piece.data(), n, at);
        plat::writeFile(h, piece.data(), n, nullptr);
    }
    FixWaveHeader(h);
    plat::closeHandle(h);
}

// Silence in another sample layout and rate.
inline void WriteBenchWaveAs(const std::string& path, std::uint32_t frames, std::int32_t formatCode,
                             std::uint32_t rate) {
    WriteBenchWaveFilled(path, frames, formatCode, rate,
                         [](std::uint8_t* b, std::uint32_t n, std::uint64_t) { std::fill(b, b + n, std::uint8_t{0}); });
}

inline void WriteBenchWave(const std::string& path, std::uint32_t frames) { WriteBenchWaveAs(path, frames, 3, 44100); }
