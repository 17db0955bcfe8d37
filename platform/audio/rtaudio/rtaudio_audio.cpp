// The real-device backend on RtAudio (ALSA, PulseAudio or JACK). Every
// stereo pair of a device is one wave device, named after the device (with
// its channel numbers when it has more than one pair), and each open wave
// device is a stream of its own whose callback plays from or records into the
// wave queue. Each device with channels is also a buffer-switch driver,
// served by one non-interleaved 32-bit duplex stream.

#include <RtAudio.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_backend.h"
#include "platform/audio/rtaudio/quiet_libraries.h"
#include "platform/audio/wave.h"

namespace plat::audio {

namespace {

struct Device {
    // The library's own number for the device, which can differ from the position in gDevices
    // because init skips entries. If entry 0 is skipped, gDevices[0] holds index 1.
    unsigned index = 0;
    std::string name;
    unsigned outputs = 0, inputs = 0;
    std::vector<unsigned> rates;
    unsigned preferredRate = 48000;
};

struct Pair {
    unsigned device = 0;  // into gDevices
    unsigned firstChannel = 0;
    unsigned channels = 0;
    std::string name;
};

RtAudio::Api gApi = RtAudio::UNSPECIFIED;
std::vector<Device> gDevices;
// Outputs at 0, inputs at 1. The position in each list is the wave device id.
std::vector<Pair> gPairs[2];

std::vector<Pair>& pairsOf(Dir dir) { return gPairs[dir == Dir::Out ? 0 : 1]; }

// At most 31 characters, keeping the channel numbers when the device name
// has to be shortened.
std::string shortName(const std::string& device, const std::string& suffix) {
    // The suffix is reserved first and the device name gets what is left: with " 3-4" a name keeps
    // 27 of the 31 characters.
    const std::size_t room = kDeviceNameChars - 1 - suffix.size();
    return device.substr(0, room) + suffix;
}

void addPairs(Dir dir, unsigned device, unsigned channels) {
    // An odd count ends in a single-channel entry: 5 channels give " 1-2", " 3-4" and " 5". With
    // one or two channels the suffix stays empty.
    for (unsigned c = 0; c < channels; c += 2) {
        Pair p;
        p.device = device;
        p.firstChannel = c;
        p.channels = std::min(2u, channels - c);
        std::string suffix;
        if (channels > 2) {
            suffix.append(1, ' ').append(std::to_string(c + 1));
            if (p.channels == 2) suffix.append(1, '-').append(std::to_string(c + 2));
        }
        p.name = shortName(gDevices[device].name, suffix);
        pairsOf(dir).push_back(p);
    }
}

RtAudio::Api apiNamed(std::string_view name) {
    if (name == "alsa") return RtAudio::LINUX_ALSA;
    if (name == "pulse") return RtAudio::LINUX_PULSE;
    if (name == "jack") return RtAudio::UNIX_JACK;
    return RtAudio::UNSPECIFIED;
}

bool init(std::string_view arg) {
    RtAudio::Api api = apiNamed(arg);
    // An empty argument lets the library choose the system. An unknown name is refused before the
    // present lists are cleared.
    if (api == RtAudio::UNSPECIFIED && !arg.empty()) return false;
    gDevices.clear();
    gPairs[0].clear();
    gPairs[1].clear();
    gApi = api;
    // A system without sound reports no devices; that is not an error, and
    // the libraries' own words about it stay off the terminal.
    silenceAlsaErrors();
    QuietStandardError quiet;
    try {
        RtAudio probe(api);
        probe.showWarnings(false);
        // Keeps the system the probe settled on, since the device numbers gathered below are only
        // meaningful there and later streams are opened with gApi.
        gApi = probe.getCurrentApi();
        unsigned count = probe.getDeviceCount();
        for (unsigned i = 0; i < count; ++i) {
            RtAudio::DeviceInfo info = probe.getDeviceInfo(i);
            if (!info.probed || (!info.outputChannels && !info.inputChannels)) continue;
            Device d;
            d.index = i;
            d.name = info.name;
            d.outputs = info.outputChannels;
            d.inputs = info.inputChannels;
            d.rates = info.sampleRates;
            if (info.preferredSampleRate) d.preferredRate = info.preferredSampleRate;
            gDevices.push_back(d);
            // The device must already be in gDevices, because addPairs reads its name through this
            // position.
            auto k = unsigned(gDevices.size() - 1);
            addPairs(Dir::Out, k, d.outputs);
            addPairs(Dir::In, k, d.inputs);
        }
    } catch (const std::exception&) {
        // A failure halfway drops the partial lists, so init still succeeds but with no devices.
        gDevices.clear();
        gPairs[0].clear();
        gPairs[1].clear();
    }
    return true;
}

void quit() {}

}  // namespace

std::string rtaudioApiName() { return RtAudio::getApiName(gApi); }

namespace {

std::uint32_t deviceCount(Dir dir) { return std::uint32_t(pairsOf(dir).size()); }

bool deviceInfo(Dir dir, std::uint32_t id, std::string* name, std::uint16_t* channels) {
    if (id >= pairsOf(dir).size()) return false;
    *name = pairsOf(dir)[id].name;
    *channels = std::uint16_t(pairsOf(dir)[id].channels);
    return true;
}

bool rateOffered(const Device& d, std::uint32_t rate) {
    // A device that reports no rates is not restricted here; opening the stream then decides.
    if (d.rates.empty()) return true;
    for (unsigned r : d.rates)
        if (r == rate) return true;
    return false;
}

std::uint32_t checkFormat(Dir dir, std::uint32_t id, const StreamFormat& f) {
    if (id >= pairsOf(dir).size()) return kMmBadDeviceId;
    const Pair& p = pairsOf(dir)[id];
    // Fewer channels than the entry has are accepted, so mono passes on a stereo pair. Containers
    // of 2 and 4 bytes are the two that openStream maps to a library format.
    if (f.channels > p.channels || (f.containerBytes != 2 && f.containerBytes != 4)) return kWaveBadFormat;
    if (!rateOffered(gDevices[p.device], f.rate)) return kWaveBadFormat;
    return kMmOk;
}

// Lives on the heap from openStream to closeStream, because its address is the callback's user
// pointer. It owns the RtAudio object but not the wave device.
struct Stream {
    std::unique_ptr<RtAudio> audio;
    WaveDevice* device = nullptr;
    Dir dir = Dir::Out;
};

int streamCallback(void* out, void* in, unsigned frames, double, RtAudioStreamStatus, void* user) {
    auto* s = static_cast<Stream*>(user);
    if (s->dir == Dir::Out)
        renderOutput(*s->device, static_cast<std::uint8_t*>(out), frames);
    else
        captureInput(*s->device, static_cast<const std::uint8_t*>(in), frames);
    return 0;
}

// Uses id without a range check, so it must be one that checkFormat accepts. On success the caller
// receives the Stream as an opaque pointer and gives it back to closeStream.
std::uint32_t openStream(Dir dir, std::uint32_t id, const StreamFormat& f, WaveDevice* device, void** stream) {
    const Pair& p = pairsOf(dir)[id];
    auto s = std::make_unique<Stream>();
    s->device = device;
    s->dir = dir;
    try {
        QuietStandardError quiet;
        s->audio = std::make_unique<RtAudio>(gApi);
        s->audio->showWarnings(false);
        RtAudio::StreamParameters params;
        params.deviceId = gDevices[p.device].index;
        params.nChannels = f.channels;
        params.firstChannel = p.firstChannel;
        RtAudio::StreamOptions options;
        options.streamName = "ZunVorkel";
        // Only a request: the library may change it, which does no harm because streamCallback
        // works with the frame count it is handed each time.
        unsigned frames = 512;
        RtAudioFormat format = f.containerBytes == 2 ? RTAUDIO_SINT16 : RTAUDIO_SINT32;
        s->audio->openStream(dir == Dir::Out ? &params : nullptr, dir == Dir::In ? &params : nullptr, format, f.rate,
                             &frames, streamCallback, s.get(), &options);
        s->audio->startStream();
    } catch (const std::exception&) {
        // Every library exception ends up as this one result, and the unique_ptr frees the
        // half-built stream.
        return kMmAllocated;
    }
    *stream = s.release();
    return kMmOk;
}

void closeStream(void* stream) {
    // Takes ownership back, so the Stream is freed even if stopping or closing throws. Stopping
    // comes first because the callback uses this object.
    std::unique_ptr<Stream> s(static_cast<Stream*>(stream));
    try {
        if (s->audio->isStreamRunning()) s->audio->stopStream();
        if (s->audio->isStreamOpen()) s->audio->closeStream();
    } catch (const std::exception&) {
    }
}

// Nothing to prompt: the library calls streamCallback by itself for as long as the stream runs.
void wake(void*) {}
// The device's own clock needs no catching up.
void settle(void*) {}

// The buffer-switch driver.
struct Driver {
    std::unique_ptr<RtAudio> audio;
    unsigned device = 0;  // into gDevices
    unsigned frames = 0;
    double rate = 48000;
    DriverRun run;
    // Full periods since driverStart; its parity selects the buffer half.
    std::uint32_t periods = 0;
};
Driver gDriver;

std::uint64_t nowNs() {
    return std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

// Buffers are non-interleaved, one block of frames * 4 bytes per channel, so with 512 frames
// channel 3 starts at byte 6144. The halves alternate 0, 1, 0, and each is exchanged with the
// device before the host is told about it.
int driverCallback(void* out, void* in, unsigned frames, double, RtAudioStreamStatus, void*) {
    Driver& d = gDriver;
    const Device& dev = gDevices[d.device];
    const std::size_t bytes = std::size_t(frames) * 4;
    // Channels the host did not select must play silence, and out is null on a device without
    // outputs.
    if (out) std::memset(out, 0, bytes * dev.outputs);
    // The host's halves hold exactly run.frames, so a period of another size plays silence and is
    // not counted.
    if (frames != unsigned(d.run.frames)) return 0;
    const std::uint32_t half = d.periods % 2;
    for (const DriverChannel& c : d.run.channels) {
        auto* channel = static_cast<std::uint8_t*>(c.input ? in : out) + std::size_t(c.channel) * bytes;
        if (c.input)
            std::memcpy(c.halves[half], channel, bytes);
        else
            std::memcpy(channel, c.halves[half], bytes);
    }
    ++d.periods;
    // Comes after the copies: the host now finds fresh input in this half and may refill its
    // output, which is played two periods later.
    driverSwitch(std::int32_t(half), nowNs());
    return 0;
}

// Replaces any current stream with one at the given rate, left open but not started. On failure
// audio is null, which makes driverStart refuse.
bool openDuplex(double rate) {
    Driver& d = gDriver;
    const Device& dev = gDevices[d.device];
    try {
        if (d.audio && d.audio->isStreamOpen()) d.audio->closeStream();
        QuietStandardError quiet;
        d.audio = std::make_unique<RtAudio>(gApi);
        d.audio->showWarnings(false);
        RtAudio::StreamParameters out, in;
        out.deviceId = in.deviceId = dev.index;
        out.nChannels = dev.outputs;
        in.nChannels = dev.inputs;
        RtAudio::StreamOptions options;
        options.flags = RTAUDIO_NONINTERLEAVED;
        options.streamName = "ZunVorkel";
        unsigned frames = 512;
        // A direction without channels is passed as null, which makes a one-way stream. The
        // library writes the size it really uses back into frames.
        d.audio->openStream(dev.outputs ? &out : nullptr, dev.inputs ? &in : nullptr, RTAUDIO_SINT32, unsigned(rate),
                            &frames, driverCallback, nullptr, &options);
        d.frames = frames;
        d.rate = rate;
        return true;
    } catch (const std::exception&) {
        d.audio.reset();
        return false;
    }
}

std::uint32_t driverCount() { return std::uint32_t(gDevices.size()); }

std::string driverName(std::uint32_t index) { return shortName(gDevices[index].name, ""); }

// Opens the stream at once, because the real buffer size and latency are known only then. The host
// is offered that single size as minimum, maximum and preferred.
bool driverOpen(std::uint32_t index, DriverFacts* facts) {
    if (index >= gDevices.size()) return false;
    gDriver = Driver{};
    gDriver.device = index;
    const Device& dev = gDevices[index];
    if (!openDuplex(dev.preferredRate)) return false;
    facts->name = driverName(index);
    facts->minFrames = facts->maxFrames = facts->preferredFrames = std::int32_t(gDriver.frames);
    facts->granularity = 0;
    facts->rate = gDriver.rate;
    facts->sampleType = 18;
    facts->outputLatency = std::int32_t(gDriver.audio->getStreamLatency());
    facts->inputNames.clear();
    facts->outputNames.clear();
    for (unsigned c = 0; c < dev.inputs; ++c) facts->inputNames.push_back(shortName(dev.name, " In " + std::to_string(c + 1)));
    for (unsigned c = 0; c < dev.outputs; ++c) facts->outputNames.push_back(shortName(dev.name, " Out " + std::to_string(c + 1)));
    return true;
}

void driverClose() {
    try {
        if (gDriver.audio && gDriver.audio->isStreamOpen()) gDriver.audio->closeStream();
    } catch (const std::exception&) {
    }
    // Destroys the RtAudio object even when closing threw, and forgets the run.
    gDriver = Driver{};
}

// The rate is checked first, so one the device does not list leaves the current stream alone. A
// listed one means reopening, as a stream's rate is fixed when it is opened.
bool driverSetRate(double rate) { return rateOffered(gDevices[gDriver.device], std::uint32_t(rate)) && openDuplex(rate); }

bool driverStart(const DriverRun& run) {
    Driver& d = gDriver;
    // The callback copies 4 bytes per sample in periods of the stream's size, so only a run with
    // that size and 32-bit samples can be served.
    if (!d.audio || run.frames != std::int32_t(d.frames) || run.sampleType != 18) return false;
    // Set before the stream starts, since the callback may read the run and the count immediately.
    d.run = run;
    d.periods = 0;
    try {
        d.audio->startStream();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// The stream stays open, so driverStart can run it again without reopening.
void driverStop() {
    try {
        if (gDriver.audio && gDriver.audio->isStreamRunning()) gDriver.audio->stopStream();
    } catch (const std::exception&) {
    }
}

}  // namespace

// The entries are matched to the members of AudioBackend by position, so their order matters.
extern const AudioBackend kRtAudio{"rtaudio",   init,        quit,       deviceCount, deviceInfo,   checkFormat,
                                   openStream,  closeStream, wake,       settle,      driverCount,  driverName,
                                   driverOpen,  driverClose, driverSetRate, driverStart, driverStop};

}  // namespace plat::audio
