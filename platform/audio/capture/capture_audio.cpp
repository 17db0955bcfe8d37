// The capture backend: output k writes every frame it plays from buffers to
// FOLDER/out_KK.wav in the format it was opened with (a starved or paused
// output writes nothing, as its position stands still); input k plays
// FOLDER/in_KK.wav from its start when recording begins, silence without one
// or after its end. A file is made at open and completed at close.

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/audio/capture/wav_file.h"
#include "platform/audio/clocked/clocked.h"
#include "platform/audio/wave.h"

namespace plat::audio {

namespace {

constexpr std::uint32_t kPairs = 12;

std::string gFolder;
// Touched on the driver thread, or by open and close under its step lock.
std::unique_ptr<WavWriter> gWriters[kPairs];
std::unique_ptr<WavReader> gReaders[kPairs];

std::string fileFor(Dir dir, std::uint32_t pair) {
    char name[32];
    std::snprintf(name, sizeof name, "/%s_%02u.wav", dir == Dir::Out ? "out" : "in", pair + 1);
    return gFolder + name;
}

std::uint32_t opened(Dir dir, std::uint32_t pair, const StreamFormat& format) {
    if (dir == Dir::Out) {
        auto w = std::make_unique<WavWriter>();
        if (!w->open(fileFor(dir, pair), format)) return kMmError;
        gWriters[pair] = std::move(w);
    } else {
        auto r = std::make_unique<WavReader>();
        r->open(fileFor(dir, pair));  // no file: silence
        gReaders[pair] = std::move(r);
    }
    return kMmOk;
}

// A capture file that cannot be written is said so once and given up; the
// device plays on, as a device whose recorder failed would.
void giveUp(std::uint32_t pair) {
    std::fprintf(stderr, "capture: writing %s failed; the rest is not recorded\n", fileFor(Dir::Out, pair).c_str());
    gWriters[pair].reset();
}

void closed(Dir dir, std::uint32_t pair) {
    if (dir == Dir::In) {
        gReaders[pair].reset();
    } else if (gWriters[pair] && !gWriters[pair]->close()) {
        giveUp(pair);
    } else {
        gWriters[pair].reset();
    }
}

void played(std::uint32_t pair, const std::int32_t* samples, std::uint32_t, std::uint32_t fromBuffers,
            std::uint64_t) {
    if (gWriters[pair] && !gWriters[pair]->write(samples, fromBuffers)) giveUp(pair);
}

void record(std::uint32_t pair, std::int32_t* samples, std::uint32_t frames, std::uint64_t) {
    if (gReaders[pair]) gReaders[pair]->read(samples, frames);
}

const VirtualFlavour kFlavour{"Capture", opened, closed, played, record};

// "capture:FOLDER", an existing folder.
bool init(std::string_view arg) {
    struct stat st {};
    std::string folder(arg);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty() || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    clockedStop();
    gFolder = folder;
    clockedStart(&kFlavour, kPairs);
    return true;
}

}  // namespace

extern const AudioBackend kCaptureAudio = clockedBackend("capture", init);

}  // namespace plat::audio
