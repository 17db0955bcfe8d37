// Shared pieces of the audio tests: a callback that records what it is told,
// formats, temporary folders and a reader for the WAV files the capture
// backend writes.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/audio_config.h"
#include "platform/audio/manual_clock.h"
#include "platform/audio/wave.h"

namespace audiotest {

struct Event {
    plat::Handle device;
    std::uint32_t message;
    std::uintptr_t instance;
    std::uintptr_t param1;
};

// Everything the device callback was told, in order.
struct Recorder {
    std::mutex lock;
    std::vector<Event> events;

    static void callback(plat::Handle device, std::uint32_t message, std::uintptr_t instance, std::uintptr_t p1,
                         std::uintptr_t) {
        auto* self = reinterpret_cast<Recorder*>(instance);
        std::lock_guard l(self->lock);
        self->events.push_back({device, message, instance, p1});
    }
    std::uintptr_t fn() const { return reinterpret_cast<std::uintptr_t>(&Recorder::callback); }
    std::uintptr_t me() { return reinterpret_cast<std::uintptr_t>(this); }

    // The headers of the done or data messages, in order.
    std::vector<plat::WaveHeader*> done(std::uint32_t message) {
        std::lock_guard l(lock);
        std::vector<plat::WaveHeader*> out;
        for (const Event& e : events)
            if (e.message == message) out.push_back(reinterpret_cast<plat::WaveHeader*>(e.param1));
        return out;
    }
};

inline plat::WaveFormat pcm(std::uint16_t bits, std::uint16_t containerBytes, std::uint32_t rate = 48000) {
    plat::WaveFormat f;
    f.formatTag = plat::kWaveFormatPcm;
    f.channels = 2;
    f.samplesPerSec = rate;
    f.blockAlign = std::uint16_t(2 * containerBytes);
    f.avgBytesPerSec = rate * f.blockAlign;
    f.bitsPerSample = bits;
    return f;
}

inline plat::WaveFormatExtensible extensible(std::uint16_t validBits, std::uint16_t containerBytes) {
    plat::WaveFormatExtensible x;
    x.format = pcm(std::uint16_t(containerBytes * 8), containerBytes);
    x.format.formatTag = plat::kWaveFormatExtensible;
    x.format.extraSize = plat::kWaveExtensionSize;
    x.validBitsPerSample = validBits;
    x.channelMask = plat::kSpeakerFrontLeft | plat::kSpeakerFrontRight;
    std::memcpy(x.subFormat, plat::kSubFormatPcm, sizeof x.subFormat);
    return x;
}

// A fresh folder under the temporary folder, removed at the end.
struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        char name[] = "/tmp/zvaudioXXXXXX";
        path = mkdtemp(name);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
};

inline std::vector<std::uint8_t> readFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint32_t(b[at + std::size_t(i)]) << (8 * i);
    return v;
}

// The data chunk's bytes of a WAV file, and its format fields.
struct Wav {
    std::uint32_t tag = 0, channels = 0, rate = 0, blockAlign = 0, bits = 0, validBits = 0;
    std::vector<std::uint8_t> data;
};

inline Wav readWav(const std::filesystem::path& p) {
    Wav w;
    std::vector<std::uint8_t> b = readFile(p);
    for (std::size_t at = 12; at + 8 <= b.size();) {
        std::uint32_t size = le(b, at + 4, 4);
        if (!std::memcmp(&b[at], "fmt ", 4)) {
            w.tag = le(b, at + 8, 2);
            w.channels = le(b, at + 10, 2);
            w.rate = le(b, at + 12, 4);
            w.blockAlign = le(b, at + 20, 2);
            w.bits = w.validBits = le(b, at + 22, 2);
            if (w.tag == plat::kWaveFormatExtensible) w.validBits = le(b, at + 26, 2);
        } else if (!std::memcmp(&b[at], "data", 4)) {
            w.data.assign(b.begin() + long(at + 8), b.begin() + long(std::min<std::size_t>(at + 8 + size, b.size())));
        }
        at += 8 + size + (size & 1);
    }
    return w;
}

// Runs a test on a backend with the manual clock, and puts the null backend
// and the real clock back afterwards.
struct ManualBackend {
    explicit ManualBackend(const std::string& configuration) {
        ok = plat::setManualAudioClock(true) && plat::setAudioConfiguration(configuration);
    }
    ~ManualBackend() {
        plat::setAudioConfiguration("null");
        plat::setManualAudioClock(false);
    }
    bool ok = false;
};

// Buffers of a test: n headers of the given bytes, filled with a pattern that
// differs at every byte position.
struct Buffers {
    std::vector<std::vector<char>> data;
    std::vector<plat::WaveHeader> headers;
    Buffers(std::size_t n, std::size_t bytes, std::uint32_t seed = 1) : data(n), headers(n) {
        std::uint32_t x = seed;
        for (std::size_t i = 0; i < n; ++i) {
            data[i].resize(bytes);
            for (char& c : data[i]) {
                x = x * 1664525u + 1013904223u;
                c = char(x >> 24);
            }
            headers[i].data = data[i].data();
            headers[i].bufferLength = std::uint32_t(bytes);
            headers[i].user = i;
        }
    }
};

}  // namespace audiotest
