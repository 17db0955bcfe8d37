// WAVE files of silence for the session benchmarks, 16-bit stereo 44.1 kHz unless asked otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "session/session_tables.h"
#include "session/sound_files.h"

// The same in another sample layout and rate.
inline void WriteBenchWaveAs(const std::string& path, std::uint32_t frames, std::int32_t formatCode,
                             std::uint32_t rate) {
    plat::FileH h = plat::createFile(path, plat::kGenericRead | plat::kGenericWrite, 0, plat::kCreateAlways, 0);
    SoundFileInfo info{};
    info.handle = h;
    info.formatCode = formatCode;
    info.sampleRate = rate;
    WriteWaveHeader(&info);
    std::vector<std::uint8_t> silence(std::size_t(frames) * info.blockAlign);
    plat::setFilePointer(h, 0, plat::kFileEnd, nullptr);
    plat::writeFile(h, silence.data(), std::uint32_t(silence.size()), nullptr);
    FixWaveHeader(h);
    plat::closeHandle(h);
}

inline void WriteBenchWave(const std::string& path, std::uint32_t frames) { WriteBenchWaveAs(path, frames, 3, 44100); }
