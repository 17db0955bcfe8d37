// The host side of the buffer-switch driver: which driver is loaded, its
// state from init to running, the double buffers, and the switch that calls
// the host. The backend only moves samples between its device and the halves.

#include "platform/audio/driver_model.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "platform/audio/audio_backend.h"
#include "platform/audio/device_settings.h"

namespace plat::audio {

namespace {

// The state of the one loaded driver. Its stages build on each other: a driver is loaded, then
// initialised, then has buffers, then runs; going back undoes them in reverse order.
struct Host {
    std::mutex lock;  // guards everything but the atomics, which the switch reads
    const AudioBackend* backend = nullptr;
    std::int32_t index = -1;  // loaded driver, -1 none
    std::atomic<bool> initialised{false};
    bool buffersMade = false;
    std::atomic<bool> running{false};
    DriverFacts facts;
    DriverCallbacks callbacks;
    bool timeInfo = false;
    // Its channels point into `memory`, so the two are set and cleared together.
    DriverRun run;
    std::vector<std::uint8_t> memory;
    // Frames of the switches already finished since the last start.
    std::atomic<std::uint64_t> position{0};
    std::atomic<std::uint64_t> lastSwitchNs{0};
};

Host& host() {
    static Host h;
    return h;
}

bool validFrames(const DriverFacts& f, std::int32_t frames) {
    if (frames < f.minFrames || frames > f.maxFrames) return false;
    // With -1 only powers of two pass: 256 & 255 is 0, while 384 & 383 is 256 and is refused.
    if (f.granularity == -1) return (frames & (frames - 1)) == 0;
    // Steps count from the minimum: with minimum 64 and granularity 32, 96 passes and 100 does
    // not. With granularity 0 just the preferred size is left.
    if (f.granularity > 0) return (frames - f.minFrames) % f.granularity == 0;
    return frames == f.preferredFrames;
}

void disposeLocked(Host& h) {
    // The backend uses the halves while it runs, so it must stop before the memory below is
    // cleared. The caller holds the lock here and in exitLocked.
    if (h.running) h.backend->driverStop();
    h.running = false;
    h.buffersMade = false;
    h.run = DriverRun{};
    h.memory.clear();
}

void exitLocked(Host& h) {
    if (!h.initialised) return;
    disposeLocked(h);
    h.backend->driverClose();
    h.initialised = false;
}

}  // namespace

bool driverLoaded() {
    std::lock_guard lock(host().lock);
    return host().index >= 0;
}

void driverSwitch(std::int32_t half, std::uint64_t systemTimeNs) {
    // No lock: start and stop bracket the switches, and the host may call
    // driverOutputReady or driverGetSamplePosition from inside.
    Host& h = host();
    h.lastSwitchNs.store(systemTimeNs);
    // The host gets one of the two callbacks per switch; the one with time is used only if it said
    // it supports it when the buffers were made.
    if (h.timeInfo && h.callbacks.bufferSwitchTimeInfo) {
        DriverTime t;
        t.flags = kTimeSystemTimeValid | kTimeSamplePositionValid;
        t.samplePosition = h.position.load();
        t.systemTimeNs = systemTimeNs;
        t.sampleRate = h.run.rate;
        h.callbacks.bufferSwitchTimeInfo(&t, half, 0);
    } else if (h.callbacks.bufferSwitch) {
        h.callbacks.bufferSwitch(half, 0);
    }
    // Added after the callback, so the host sees the position at which its switch began: with 512
    // frames the first switch reports 0 and the second 512.
    h.position.fetch_add(std::uint64_t(h.run.frames));
}

}  // namespace plat::audio

namespace plat {

using audio::host;

std::uint32_t driverCount() { return audio::currentAudioBackend().driverCount(); }

bool driverName(std::uint32_t index, char* name, std::uint32_t size) {
    const audio::AudioBackend& b = audio::currentAudioBackend();
    if (!name || size == 0 || index >= b.driverCount()) return false;
    copyDeviceName(b.driverName(index), name, size);
    return true;
}

bool loadDriver(const char* name) {
    // Runs before the lock is taken, because it locks the same non-recursive mutex. The old driver
    // goes even when name is null or matches nothing.
    removeCurrentDriver();
    if (!name) return false;
    const audio::AudioBackend& b = audio::currentAudioBackend();
    for (std::uint32_t i = 0; i < b.driverCount(); ++i) {
        if (strcasecmp(b.driverName(i).c_str(), name) != 0) continue;
        std::lock_guard lock(host().lock);
        // Only the choice is stored; the device itself is opened in driverInit.
        host().backend = &b;
        host().index = std::int32_t(i);
        return true;
    }
    return false;
}

void removeCurrentDriver() {
    auto& h = host();
    std::lock_guard lock(h.lock);
    if (h.index < 0) return;
    // Needs the backend pointer to stop and close the driver, so it comes before the pointer is
    // cleared.
    audio::exitLocked(h);
    h.index = -1;
    h.backend = nullptr;
}

std::int32_t driverInit(DriverInfo* info) {
    auto& h = host();
    std::lock_guard lock(h.lock);
    if (h.index < 0) return kDriverNotPresent;
    // A repeated init does not open the driver again and only fills in info.
    if (!h.initialised) {
        // Filled locally first, so a failed open leaves the host's facts as they were.
        audio::DriverFacts facts;
        if (!h.backend->driverOpen(std::uint32_t(h.index), &facts)) {
            if (info) copyDeviceName("The device could not be opened.", info->errorMessage, sizeof info->errorMessage);
            return kDriverNotPresent;
        }
        h.facts = facts;
        h.initialised = true;
    }
    if (info) {
        copyDeviceName(h.facts.name, info->name, sizeof info->name);
        info->driverVersion = 1;
        info->errorMessage[0] = 0;
    }
    return kDriverOk;
}

std::int32_t driverExit() {
    auto& h = host();
    std::lock_guard lock(h.lock);
    if (!h.initialised) return kDriverNotPresent;
    audio::exitLocked(h);
    return kDriverOk;
}

std::int32_t driverGetChannels(std::int32_t* inputs, std::int32_t* outputs) {
    auto& h = host();
    std::lock_guard lock(h.lock);
    if (!h.initialised) return kDriverNotPresent;
    if (inputs) *inputs = std::int32_t(h.facts.inputNames.size());
    if (outputs) *outputs = std::int32_t(h.facts.outputNames.size());
    return kDriverOk;
}

std::int32_t driverGetBufferSize(std::int32_t* minFrames, std::int32_t* maxFrames, std::int32_t* preferredFrames,
                                 std::int32_t* granularity) {
    auto& h = host();
    std::lock_guard lock(h.lock);
    if (!h.initialised) return kDriverNotPresent;
    if (minFrames) *minFrames = h.facts.minFrames;
    if (maxFrames) *maxFrames = h.facts.maxFrames;
    if (preferredFrames) *preferredFrames = h.facts.preferredFrames;
    if (granularity) *granularity = h.facts.granularity;
    return kDriverOk;
}

std::int32_t driverCanSampleRate(double rate) {
    auto& h = host();
    std::lock_guard lock(h.lock);
    if (!h.initialised) return kDriverNotPresent;
    // While running, only the current rate passes. Otherwise this is a range test alone, and
    // driverSetSampleRate may still fail: 44100.5 passes here, but a backend may take whole rates
    // only.
    return rate == h.facts.rate || (rate >= 8000 && rate <= 192000 && !h.running) ? kDriverOk : kDriverNoClock;
}

std::int32_t driverGetSampleRate(double* rate) {
    auto& h = host();
    std::lock_guard lock(h.lock);
    if (!h.initialised) return kDriverNotPresent;
    if (!rate) return kDriverInvalidParameter;
    *rate = h.facts.rate;
    return kDriverOk;
}

std::int32_t driverSetSampleRate(double rate) {
    auto& h = host();
    std::lock_guard lock(h.lock);
    if (!h.initialised) return kDriverNotPresent;
    // Tested before the running state, so setting the current rate again succeeds even during
    // playback.
    if (rate == h.facts.rate) return kDriverOk;
    if (h.running) return kDriverInvalidMode;
    if (!h.backend->driverSetRate(rate)) return kDriverNoClock;
    h.facts.rate = rate;
    // driverStart passes run to the backend, so buffers made earlier must learn the new rate too.
    h.run.rate = rate;
    return kDriverOk;
}

std::int32_t driverOutputReady() {
    // The drivers here take the halves at the period's end and do not gain
    // from being told early, so the call is not supported.
    return kDriverNotPresent;
}

std::int32_t driverCreateBuffers(DriverBufferInfo* infos, std::int32_t count, std::int32_t frames,
                                 const DriverCallbacks* callbacks) {
    auto& h = host();
    std::lock_guard lock(h.lock);
    if (!h.initialised) return kDriverNotPresent;
    if (h.buffersMade) return kDriverInvalidMode;
    if (!infos || count <= 0 || !callbacks || !audio::validFrames(h.facts, frames)) return kDriverInvalidParameter;
    const std::uint32_t sampleBytes = audio::sampleTypeBytes(h.facts.sampleType);
    const auto ins = std::int32_t(h.facts.inputNames.size()), outs = std::int32_t(h.facts.outputNames.size());
    // All entries are checked before anything is changed, so a refused call leaves the host
    // without buffers and infos untouched.
    for (std::int32_t i = 0; i < count; ++i) {
        const auto& b = infos[i];
        if (b.channel < 0 || b.channel >= (b.isInput ? ins : outs)) return kDriverInvalidParameter;
        // A channel listed twice in one direction would get two separate sets of halves, so it is
        // refused.
        for (std::int32_t j = 0; j < i; ++j)
            if (infos[j].isInput == b.isInput && infos[j].channel == b.channel) return kDriverInvalidParameter;
    }
    const std::size_t half = std::size_t(frames) * sampleBytes;
    // One zeroed block for all channels, so outputs are silent until the host writes to them. Two
    // channels of 512 frames at 4 bytes have halves of 2048 bytes and need 8192 in all.
    h.memory.assign(half * 2 * std::size_t(count), 0);
    h.run = audio::DriverRun{};
    h.run.frames = frames;
    h.run.sampleType = h.facts.sampleType;
    h.run.rate = h.facts.rate;
    for (std::int32_t i = 0; i < count; ++i) {
        audio::DriverChannel c;
        c.input = infos[i].isInput != 0;
        c.channel = infos[i].channel;
        for (int k = 0; k < 2; ++k) {
            // Half 0 and half 1 of a channel lie next to each other: with halves of 2048 bytes,
            // half 1 of the second entry starts at (1 * 2 + 1) * 2048 = 6144. The host and the
            // backend get the same pointers.
            c.halves[k] = h.memory.data() + (std::size_t(i) * 2 + std::size_t(k)) * half;
            infos[i].buffers[k] = c.halves[k];
        }
        h.run.channels.push_back(c);
    }
    h.callbacks = *callbacks;
    // Asks the host whether it wants the callback with time; only the answer 1 counts. The lock is
    // held, so the host must not call functions that take it from inside this message.
    h.timeInfo = callbacks->message && callbacks->message(kDriverSupportsTimeInfo, 0, nullptr, nullptr) == 1;
    h.buffersMade = true;
    return kDriverOk;
}

std::int32_t driverDisposeBuffers() {
    auto& h = host();
    std::lock_guard lock(h.lock);
    if (!h.initialised) return kDriverNotPresent;
    if (!h.buffersMade) return kDriverInvalidMode;
    // Also stops a running driver, and the halves given to the host are invalid from here on.
    audio::disposeLocked(h);
    return kDriverOk;
}

std::int32_t driverGetChannelInfo(DriverChannelInfo* info) {
    auto& h = host();
    std::lock_guard lock(h.lock);
    if (!h.initialised) return kDriverNotPresent;
    if (!info) return kDriverInvalidParameter;
    const auto& names = info->isInput ? h.facts.inputNames : h.facts.outputNames;
    if (info->channel < 0 || std::size_t(info->channel) >= names.size()) return kDriverInvalidParameter;
    info->isActive = 0;
    // A channel is active when buffers were made for it, running or not. Without buffers the list
    // is empty and the answer stays 0.
    for (const auto& c : h.run.channels)
        if (c.input == (info->isInput != 0) && c.channel == info->channel) info->isActive = 1;
    info->group = 0;
    info->sampleType = h.facts.sampleType;
    copyDeviceName(names[std::size_t(info->channel)], info->name, sizeof info->name);
    return kDriverOk;
}

std::int32_t driverGetLatencies(std::int32_t* inputFrames, std::int32_t* outputFrames) {
    auto& h = host();
    std::lock_guard lock(h.lock);
    if (!h.initialised) return kDriverNotPresent;
    // Before buffers exist the preferred size stands in, so the figures can change once another
    // size is chosen.
    std::int32_t frames = h.buffersMade ? h.run.frames : h.facts.preferredFrames;
    if (inputFrames) *inputFrames = frames + h.facts.inputLatency;
    if (outputFrames) *outputFrames = frames + h.facts.outputLatency;
    return kDriverOk;
}

std::int32_t driverStart() {
    auto& h = host();
    std::lock_guard lock(h.lock);
    if (!h.initialised) return kDriverNotPresent;
    if (!h.buffersMade) return kDriverInvalidMode;
    if (h.running) return kDriverOk;
    // Reset before the backend starts, as the first switch may come before its driverStart
    // returns.
    h.position.store(0);
    if (!h.backend->driverStart(h.run)) return kDriverHardwareFault;
    h.running = true;
    return kDriverOk;
}

std::int32_t driverStop() {
    auto& h = host();
    std::lock_guard lock(h.lock);
    if (!h.initialised) return kDriverNotPresent;
    if (h.running) h.backend->driverStop();
    // The buffers stay, so driverStart can follow without making them again.
    h.running = false;
    return kDriverOk;
}

std::int32_t driverGetSamplePosition(std::uint64_t* frames, std::uint64_t* systemTimeNs) {
    // No lock: the host asks from inside its switch while a stop may wait.
    auto& h = host();
    // The state is read from atomics alone, so this can be called on any thread, also while
    // another one holds the lock.
    if (!h.initialised) return kDriverNotPresent;
    if (!h.running) return kDriverInvalidMode;
    if (frames) *frames = h.position.load();
    if (systemTimeNs) *systemTimeNs = h.lastSwitchNs.load();
    return kDriverOk;
}

std::int32_t driverControlPanel() {
    // Nothing to set up: the devices are chosen by the audio configuration.
    return host().initialised ? kDriverOk : kDriverNotPresent;
}

}  // namespace plat
