// A 16-bit stereo 44.1 kHz WAVE file of silence for the session benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "session/session_tables.h"
#include "session/sound_files.h"

inline void WriteBenchWave(const std::string& path, std::uint32_t frames) {
    plat::FileH h = plat::createFile(path, plat::kGenericRead | plat::kGenericWrite, 0, plat::kCreateAlways, 0);
    SoundFileInfo info{};
    info.handle = h;
    info.formatCode = 3;
    info.sampleRate = 44100;
    WriteWaveHeader(&info);
    std::vector<std::uint8_t> silence(std::size_t(frames) * 4);
    plat::setFilePointer(h, 0, plat::kFileEnd, nullptr);
    plat::writeFile(h, silence.data(), std::uint32_t(silence.size()), nullptr);
    FixWaveHeader(h);
    plat::closeHandle(h);
}
