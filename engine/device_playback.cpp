// Output pairs on the platform's wave devices, fed from the play rings: every
// finished buffer moves the ring's read offset on; a device that runs out of
// queued buffers plays a silent one and counts it, which the mix reports as an
// overrun. The driver model of the wave devices replaces this stand-in.
#include "engine/device_playback.h"

#include <cstring>
#include <mutex>

#include "app/preferences.h"
#include "app/worker_threads.h"
#include "engine/devices.h"
#include "engine/engine_preparation.h"
#include "engine/mix_rings.h"
#include "engine/transport.h"
#include "platform/audio/wave.h"
#include "platform/base/sync.h"
#include "platform/base/thread.h"

// Each pair's ring is followed by three offsets: the mix moves the write offset, queuing moves
// queuedOffset up to it, and finished buffers move the read offset. Opening leaves a device paused
// with all three at zero; priming queues what the ring already holds and lets it run. From then on
// the mix's writes and the driver's callback keep it supplied, both under queueLock, until a stop
// or close. The input side only checks its settings and opens no device.
std::int32_t outputDevicesOpen{};

namespace {

constexpr std::int32_t kHeaders = 20;

struct OutputPair {
    plat::WaveOutH handle = 0;
    bool started = false;
    plat::WaveHeader headers[kHeaders];
    // Two headers, used in turn, so that the next silent buffer does not reuse the one that has
    // just finished.
    plat::WaveHeader silence[2];
    std::int32_t nextHeader = 0;
    std::int32_t nextSilence = 0;
    std::uint32_t queuedOffset = 0;  // the ring up to here is with the device
    // Counts ring buffers and silent ones alike; zero means the device has nothing left to play.
    std::atomic<std::int32_t> inFlight{0};
    std::uint8_t silentBytes[65536] = {};
};
OutputPair pairs[12];
plat::Lock queueLock;  // a leaf: queueing from the mix and the driver thread

void QueueRing(std::int32_t d) {
    OutputPair& p = pairs[d];
    const std::uint32_t used = DevicePlayRingUsedBytes();
    // Only equality ends the loop, so the write offset must move in the same outputDeviceBytes
    // steps as queuedOffset.
    while (p.queuedOffset != devicePlayWriteOffset[d]) {
        plat::WaveHeader& h = p.headers[p.nextHeader];
        p.nextHeader = (p.nextHeader + 1) % kHeaders;
        // The header points straight into the ring without a copy, so these bytes must stay
        // unchanged until the device has finished with them.
        h.data = reinterpret_cast<char*>(devicePlayRings[d] + p.queuedOffset);
        h.bufferLength = outputDeviceBytes;
        h.user = 0;
        p.queuedOffset = RingAdvance(p.queuedOffset, outputDeviceBytes, used);
        p.inFlight.fetch_add(1, std::memory_order_relaxed);
        // A real buffer resets the count, which therefore gives the silent buffers since the last
        // real one.
        silentBufferCount[d].store(0, std::memory_order_relaxed);
        plat::waveOutWrite(p.handle, &h, sizeof h);
    }
}

void OnDeviceMessage(plat::Handle, std::uint32_t message, std::uintptr_t instance, std::uintptr_t param1, std::uintptr_t) {
    if (message != plat::kWaveOutDone) return;
    const auto d = static_cast<std::int32_t>(instance);
    OutputPair& p = pairs[d];
    const auto* h = reinterpret_cast<const plat::WaveHeader*>(param1);
    std::lock_guard<plat::Lock> hold(queueLock);
    // The user field tells the kinds apart: 0 is ring audio and frees its space, 1 is silence and
    // must leave the read offset alone.
    if (h->user == 0) {
        devicePlayReadOffset[d].store(RingAdvance(devicePlayReadOffset[d].load(std::memory_order_relaxed), h->bufferLength,
                                                  DevicePlayRingUsedBytes()),
                                      std::memory_order_release);
        p.inFlight.fetch_sub(1, std::memory_order_relaxed);
    } else {
        p.inFlight.fetch_sub(1, std::memory_order_relaxed);
    }
    // The started test keeps buffers returned by a stop from queuing silence again.
    if (p.started && p.inFlight.load(std::memory_order_relaxed) == 0) {
        plat::WaveHeader& s = p.silence[p.nextSilence];
        p.nextSilence ^= 1;
        s.data = reinterpret_cast<char*>(p.silentBytes);
        // Silence is cut to the array's size when a device buffer is longer, giving a shorter
        // buffer instead of a read past its end.
        s.bufferLength = outputDeviceBytes <= sizeof p.silentBytes ? outputDeviceBytes : sizeof p.silentBytes;
        s.user = 1;
        p.inFlight.fetch_add(1, std::memory_order_relaxed);
        silentBufferCount[d].fetch_add(1, std::memory_order_relaxed);
        plat::waveOutWrite(p.handle, &s, sizeof s);
    }
    // Woken after the read offset has moved, so the mix can find the freed space.
    const plat::ThreadH mix = workerThreads[kMixThread].handle;
    if (mix != 0) plat::resumeThread(mix);
}

}  // namespace

std::int32_t OpenOutputDevice(std::uint32_t rate, std::uint32_t bits, std::int32_t d) {
    if (d < 0 || d >= 12 || prefs.waveOutIds[d] < 0 || devicePlayRings[d] == nullptr) return 1;
    OutputPair& p = pairs[d];
    // An open pair counts as success and keeps its format, whatever rate and bits are passed; the
    // open count does not rise again.
    if (p.handle != 0) return 0;
    plat::WaveFormatExtensible f{};
    f.format.samplesPerSec = rate;
    f.format.channels = 2;
    if (bits <= 16) {
        f.format.bitsPerSample = 16;
        f.format.blockAlign = 4;
    } else {
        // Above 16 bits, samples are 24 valid bits in 32-bit containers, so a stereo frame takes 8
        // bytes instead of 4: at 48000 Hz, 384000 bytes a second.
        f.format.formatTag = plat::kWaveFormatExtensible;
        f.format.bitsPerSample = 32;
        f.format.blockAlign = 8;
        f.format.extraSize = plat::kWaveExtensionSize;
        f.validBitsPerSample = 24;
        f.channelMask = plat::kSpeakerFrontLeft | plat::kSpeakerFrontRight;
        std::memcpy(f.subFormat, plat::kSubFormatPcm, sizeof f.subFormat);
    }
    f.format.avgBytesPerSec = rate * f.format.blockAlign;
    plat::WaveOutH h = 0;
    if (plat::waveOutOpen(&h, static_cast<std::uint32_t>(prefs.waveOutIds[d]), &f.format,
                          reinterpret_cast<std::uintptr_t>(&OnDeviceMessage), static_cast<std::uintptr_t>(d),
                          plat::kCallbackFunction) != plat::kMmOk)
        return 1;
    // Paused at once, so that buffers queued by priming wait for the restart.
    plat::waveOutPause(h);
    p.handle = h;
    p.started = false;
    p.nextHeader = p.nextSilence = 0;
    p.queuedOffset = 0;
    p.inFlight = 0;
    // Each header is cleared before it is prepared, because preparing records its state in the
    // header.
    for (plat::WaveHeader& hd : p.headers) hd = {}, plat::waveOutPrepareHeader(h, &hd, sizeof hd);
    for (plat::WaveHeader& hd : p.silence) hd = {}, plat::waveOutPrepareHeader(h, &hd, sizeof hd);
    devicePlayWriteOffset[d] = 0;
    devicePlayReadOffset[d] = 0;
    silentBufferCount[d] = 0;
    ++outputDevicesOpen;
    return 0;
}

void CloseOutputDevice(std::int32_t d) {
    if (d < 0 || d >= 12 || pairs[d].handle == 0) return;
    OutputPair& p = pairs[d];
    p.started = false;
    // The reset makes the device give back its queued buffers; headers still queued cannot be
    // unprepared.
    plat::waveOutReset(p.handle);
    for (plat::WaveHeader& hd : p.headers) plat::waveOutUnprepareHeader(p.handle, &hd, sizeof hd);
    for (plat::WaveHeader& hd : p.silence) plat::waveOutUnprepareHeader(p.handle, &hd, sizeof hd);
    plat::waveOutClose(p.handle);
    p.handle = 0;
    --outputDevicesOpen;
}

void PrimeDevices(std::int32_t) {
    std::int32_t started = 0;
    for (std::int32_t d = 0; d < 12; ++d) {
        OutputPair& p = pairs[d];
        if (p.handle == 0) continue;
        {
            std::lock_guard<plat::Lock> hold(queueLock);
            // Queued before the restart, so the device has audio from its first moment. Setting
            // started under the same lock lets later ring writes queue directly.
            QueueRing(d);
            p.started = true;
        }
        plat::waveOutRestart(p.handle);
        ++started;
    }
    // Holds the number of devices started, so it stays zero when no pair is open.
    engineRunning = started;
}

// Empty because priming already restarts the devices.
void StartDevices(std::int32_t) {}

void StopDevices(std::int32_t) {
    for (std::int32_t d = 0; d < 12; ++d) {
        OutputPair& p = pairs[d];
        if (p.handle == 0) continue;
        {
            std::lock_guard<plat::Lock> hold(queueLock);
            p.started = false;
        }
        // Called outside queueLock, since returning the buffers runs the callback, which takes
        // that lock.
        plat::waveOutReset(p.handle);
    }
    engineRunning = 0;
}

void DevicePlayRingWritten(std::int32_t d) {
    std::lock_guard<plat::Lock> hold(queueLock);
    // Writes before the start just gather in the ring; priming queues them.
    if (pairs[d].handle != 0 && pairs[d].started) QueueRing(d);
}

// Zero means only that a device id is set and a capture ring exists.
std::int32_t OpenInputDevice(std::uint32_t, std::uint32_t, std::int32_t d) {
    return d >= 0 && d < 12 && prefs.waveInIds[d] >= 0 && deviceCaptureRings[d] != nullptr ? 0 : 1;
}

void CloseInputDevice(std::int32_t) {}
