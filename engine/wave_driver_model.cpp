// The wave-device model: pairs opened in the engine's format (plain PCM with
// a container fallback, or the extensible format), primed with the run's
// headers and kept playing by the service step, which re-points each finished
// header at the next buffer of the ring, plays a zeroed buffer when the mix
// has nothing ready, and keeps the play clock on the master device's count.
// Driver threads only queue what finished; the wave-done thread serves it.
#include "engine/wave_driver_model.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/locks.h"
#include "app/preferences.h"
#include "app/setup_windows.h"
#include "app/threads.h"
#include "app/worker_threads.h"
#include "engine/console_link.h"
#include "engine/devices.h"
#include "engine/engine_buffers.h"
#include "engine/engine_preparation.h"
#include "engine/mix_cycle.h"
#include "engine/mix_rings.h"
#include "engine/transport.h"
#include "platform/audio/wave.h"
#include "platform/base/thread.h"
#include "platform/base/time.h"

// SetEngineBufferSizes writes these sizes, and the opens, priming and the service step read them,
// so it has to run before a device is opened or primed.
std::uint32_t deviceBufferFrames{};
std::uint32_t deviceBufferBytes{};
std::uint32_t captureBufferFrames{};
std::uint32_t inputHeaderCount{};
std::uint32_t playAheadBytes{};
// These two are copies of the preferences taken in SetEngineBufferSizes, so a preference changed
// while the engine plays has no effect here until the sizes are next set.
std::uint32_t hiPerformanceRun{};
std::uint32_t wdm24BitRun{};
std::atomic<std::int32_t> kesmoInputOpen{};
// While this is set, WaveDeviceCallback drops what it is given and ServiceWaveBuffer returns at
// once, so no header is requeued halfway through priming.
std::atomic<std::int32_t> devicePrimeInProgress{};
std::atomic<std::uint32_t> devicePlayedBuffers[12]{};
std::atomic<std::uint32_t> deviceCapturedBuffers[12]{};
// Equal indexes mean empty. The queue counts as full when one more write would make them equal, so
// it holds one entry fewer than kWaveCallbackQueueSize. Both indexes move under waveCallbackLock.
WaveCallbackQueue waveCallbackQueue{};
std::atomic<std::int32_t> kesmoDevicesOpen{};

namespace {

// The length of each side's header array, and so the upper bound for both preload counts.
constexpr std::uint32_t kMaxHeaders = 20;
constexpr std::uint32_t kKesmoOutOpen = 20000, kKesmoOutPrime = 20001, kKesmoOutStart = 20002, kKesmoOutStop = 20003;
constexpr std::uint32_t kKesmoInOpen = 20100, kKesmoInPrime = 20101, kKesmoInStart = 20102, kKesmoInStop = 20103;

// Indexed by the direction flag: false picks the In text, true the Out text.
constexpr const char* kTroubleText[2] = {
    "Trouble Opening An In Device!\nMake Certain Device Is Capable Of Current Parameters\nAnd Not Being Used By "
    "Another Application.\n\n(Make Certain Selected Driver Model Is Correctly Installed And Available)",
    "Trouble Opening An Out Device!\nMake Certain Device Is Capable Of Current Parameters\nAnd Not Being Used By "
    "Another Application.\n\n(Make Certain Selected Driver Model Is Correctly Installed And Available)"};

// One direction of one device pair; index 1 is output, 0 input.
struct WaveSide {
    // Zero means closed. Close, start, prime and stop all test it before they touch the driver.
    plat::Handle handle = 0;
    // The driver keeps the address of a queued header until it hands the buffer back, so the
    // headers live in this static table and must not move while queued.
    plat::WaveHeader headers[kMaxHeaders];
    std::uint32_t headerCount = 0;
    // Set once the driver accepts the open message. Such a side is primed, started and stopped by
    // driver messages, and its headers are never queued.
    bool kesmo = false;
    std::atomic<bool> running{false};  // the service step re-queues only while set
};
// The first index is the direction flag used as a number, the second the device pair.
WaveSide waveSides[2][12];

bool OutputUsed(std::int32_t d) {
    for (const std::int32_t* o = outputDeviceList; *o >= 0 && o < outputDeviceList + 12; ++o)
        if (*o == d) return true;
    return false;
}
bool InputUsed(std::int32_t d) { return inputDevicesUsed[d] != 0; }

// The part of the capture ring that holds whole buffers, so that none straddles the wrap. A ring
// of 10000 bytes with 4096-byte buffers gives 10000 / 4096 * 4096 = 8192. A buffer size still at
// zero would divide by zero, so the full ring is returned then.
std::uint32_t CaptureRingUsedBytes() {
    return captureBufferBytes == 0 ? deviceCaptureRingBytes : deviceCaptureRingBytes / captureBufferBytes * captureBufferBytes;
}

// The pair's index goes to the driver as the callback instance. It comes back with each finished
// buffer, and ServiceWaveBuffer uses it to find the side.
std::uint32_t OpenRaw(bool output, plat::Handle* h, std::uint32_t id, const plat::WaveFormat* f, std::int32_t d) {
    const auto callback = reinterpret_cast<std::uintptr_t>(&WaveDeviceCallback);
    return output ? plat::waveOutOpen(h, id, f, callback, static_cast<std::uintptr_t>(d), plat::kCallbackFunction)
                  : plat::waveInOpen(h, id, f, callback, static_cast<std::uintptr_t>(d), plat::kCallbackFunction);
}

std::uint32_t SendDriverMessage(bool output, plat::Handle h, std::uint32_t message, std::uintptr_t param) {
    return output ? plat::waveOutMessage(h, message, param, 0) : plat::waveInMessage(h, message, param, 0);
}

void Prepare(bool output, plat::Handle h, plat::WaveHeader* header) {
    if (output) plat::waveOutPrepareHeader(h, header, sizeof *header);
    else plat::waveInPrepareHeader(h, header, sizeof *header);
}
void Unprepare(bool output, plat::Handle h, plat::WaveHeader* header) {
    if (output) plat::waveOutUnprepareHeader(h, header, sizeof *header);
    else plat::waveInUnprepareHeader(h, header, sizeof *header);
}
void Queue(bool output, plat::Handle h, plat::WaveHeader* header) {
    if (output) plat::waveOutWrite(h, header, sizeof *header);
    else plat::waveInAddBuffer(h, header, sizeof *header);
}

// Standard variant: a header goes back to the driver freshly prepared; the
// high-performance variant only re-points it.
void Requeue(bool output, std::int32_t d, plat::WaveHeader* header, char* data) {
    const plat::Handle h = waveSides[output][d].handle;
    // The standard path unprepares first because a header's data and length belong to its
    // preparation. The other path relies on the preparation done by PrimeHeader and the length set
    // by WaveOpen, so neither may be dropped there.
    if (hiPerformanceRun == 0) {
        Unprepare(output, h, header);
        header->data = data;
        header->bufferLength = output ? deviceBufferBytes : captureBufferBytes;
        header->user = static_cast<std::uintptr_t>(d);
        Prepare(output, h, header);
    } else {
        header->data = data;
    }
    Queue(output, h, header);
}

// Moves a correction word by 50 towards the device's own count of frames.
void NudgeClock(std::atomic<std::int32_t>& correction, std::uint32_t frames) {
    // The cast comes first so that the whole sum is 64-bit. With 48000 frames played, a latency of
    // 1000 and the other terms zero, the position is 47000; a play cursor at 47200 is ahead of it,
    // so the correction drops by 50. Equal values leave it alone.
    const std::int64_t position = static_cast<std::int64_t>(frames) + clockStartPosition + playClockOffset - playClockLatency;
    // Until the frames played outweigh the latency there is no position to compare with.
    if (position < 0) return;
    const std::int64_t cursor = playCursor.load(std::memory_order_relaxed);
    if (position < cursor) correction.fetch_sub(50, std::memory_order_relaxed);
    else if (position > cursor) correction.fetch_add(50, std::memory_order_relaxed);
}

// A service pass that found a side still running may yet requeue its header:
// the close after a stop rewrites the handles and headers that pass uses, so
// the stop waits until the wave-done thread parked. A pass begun after the
// sides stopped finds them stopped before it touches a header.
void WaitForWaveService() {
    const WorkerThread& t = workerThreads[kWaveDoneThread];
    // The wave-done thread would otherwise wait for itself until the timeout.
    if (t.threadId == plat::currentThreadId()) return;
    // The unsigned difference of ticks stays right when the tick count wraps through zero. The
    // wait ends after threadStopTimeoutMs even if the thread is still busy.
    const std::uint32_t start = plat::tickCount();
    while (t.handle != 0 && t.busy != 0 && plat::tickCount() - start < threadStopTimeoutMs) plat::sleepMs(1);
}

void ResumeWorker(std::int32_t which) {
    const plat::ThreadH t = workerThreads[which].handle;
    if (t != 0) plat::resumeThread(t);
}

// Queues one header at the ring's current offset and then moves that offset on by a buffer, so
// calling it for each header in turn lays them over consecutive buffers. The output side moves the
// read offset, the input side the write offset.
void PrimeHeader(bool output, std::int32_t d, plat::WaveHeader* header) {
    const plat::Handle h = waveSides[output][d].handle;
    if (output) {
        const std::uint32_t read = devicePlayReadOffset[d].load(std::memory_order_relaxed);
        header->data = reinterpret_cast<char*>(devicePlayRings[d] + read);
        Prepare(true, h, header);
        Queue(true, h, header);
        devicePlayReadOffset[d].store(RingAdvance(read, deviceBufferBytes, DevicePlayRingUsedBytes()),
                                      std::memory_order_release);
    } else {
        const std::uint32_t write = deviceCaptureWriteOffset[d].load(std::memory_order_relaxed);
        header->data = reinterpret_cast<char*>(deviceCaptureRings[d] + write);
        // Clears what an earlier run left in the ring, so bytes the driver does not fill read as
        // silence.
        std::memset(header->data, 0, captureBufferBytes);
        Prepare(false, h, header);
        Queue(false, h, header);
        deviceCaptureWriteOffset[d].store(RingAdvance(write, captureBufferBytes, CaptureRingUsedBytes()),
                                          std::memory_order_release);
    }
}

// Returns 0 when the side is open or the console link makes opening needless, and 1 after a
// warning has been shown. The link is tested before ASIO, and only the remaining case reaches the
// wave driver.
std::int32_t WaveOpen(bool output, std::uint32_t rate, std::uint32_t bits, std::int32_t d) {
    if (qdvLinkActive != 0) return 0;
    if (prefs.asioProtocol != 0) return output ? AsioOpenOutput(rate, bits, d) : AsioOpenInput(rate, bits, d);
    const std::int32_t id = output ? prefs.waveOutIds[d] : prefs.waveInIds[d];
    if (id < 0) {
        ShowEngineWarning(output ? "Attempt To Open An Un-Assigned Out Device!" : "Attempt To Open An Un-Assigned In Device!");
        return 1;
    }
    if ((output ? devicePlayRings[d] : deviceCaptureRings[d]) == nullptr) {
        ShowEngineWarning("Memory Allocation Error!");
        return 1;
    }
    // The open below overwrites the handle, so an earlier open of this side is closed here.
    // WaveClose does nothing while engineRunning is nonzero, so this belongs to a stopped engine.
    if (output) WaveCloseOutput(d);
    else WaveCloseInput(d);
    WaveSide& s = waveSides[output][d];
    // Two channels of 2 bytes up to 16 bits, and two 4-byte words for anything deeper. At 48000 Hz
    // the deeper format makes 384000 bytes a second.
    const std::uint16_t frameBytes = bits <= 16 ? 4 : 8;
    plat::WaveFormatExtensible f{};
    f.format.channels = 2;
    f.format.samplesPerSec = rate;
    f.format.blockAlign = frameBytes;
    f.format.avgBytesPerSec = rate * frameBytes;
    std::uint32_t result = plat::kMmError;
    if (wdm24BitRun != 0) {
        f.format.formatTag = plat::kWaveFormatExtensible;
        // The container width of one channel: 4 bytes a frame give 16 bits, 8 give 32. The true
        // depth goes into validBitsPerSample, for example 24 in a 32-bit container.
        f.format.bitsPerSample = static_cast<std::uint16_t>(frameBytes * 4);
        f.format.extraSize = plat::kWaveExtensionSize;
        f.validBitsPerSample = static_cast<std::uint16_t>(bits <= 16 ? 16 : bits);
        f.channelMask = plat::kSpeakerFrontLeft | plat::kSpeakerFrontRight;
        std::memcpy(f.subFormat, plat::kSubFormatPcm, sizeof f.subFormat);
        result = OpenRaw(output, &s.handle, static_cast<std::uint32_t>(id), &f.format, d);
    } else if (bits <= 16) {
        f.format.bitsPerSample = 16;
        result = OpenRaw(output, &s.handle, static_cast<std::uint32_t>(id), &f.format, d);
    } else {
        // The widest container first; never a depth below the engine's own.
        for (const std::uint16_t tryBits : {32, 24, 20}) {
            // Only the stated depth changes between tries; the frame stays 8 bytes, so the ring's
            // layout is the same whichever one the driver takes.
            f.format.bitsPerSample = tryBits;
            result = OpenRaw(output, &s.handle, static_cast<std::uint32_t>(id), &f.format, d);
            // With an engine depth of 24 the loop tries 32 and 24 and stops there; with 20 it may
            // reach all three. The last result is the one tested below.
            if (result == plat::kMmOk || tryBits <= bits) break;
        }
    }
    if (result != plat::kMmOk) {
        // The rest of the model tells an open side by its handle alone, so a failed open must
        // leave zero here.
        s.handle = 0;
        ShowEngineWarning(kTroubleText[output]);
        return 1;
    }
    // An output begins to play as soon as a buffer is written. Paused, it holds the primed buffers
    // until StartOne restarts it.
    if (output) plat::waveOutPause(s.handle);
    if (prefs.kesmoProtocol == 0) {
        s.kesmo = false;
        s.headerCount = std::min(output ? preloadCount : inputHeaderCount, kMaxHeaders);
        std::uint8_t* ring = output ? devicePlayRings[d] : deviceCaptureRings[d];
        // The whole array is reset, not just the first headerCount, because WaveClose unprepares
        // every entry. The data pointer is provisional: PrimeHeader sets the real one.
        for (plat::WaveHeader& h : s.headers) {
            h = {};
            h.data = reinterpret_cast<char*>(ring);
            h.bufferLength = output ? deviceBufferBytes : captureBufferBytes;
            h.user = static_cast<std::uintptr_t>(d);
        }
        return 0;
    }
    // The record handed to the driver has its ring address and size filled in by
    // SetEngineBufferSizes, another reason for that call to come before the open.
    DeviceRingStatus* status = output ? outDeviceStates[d] : inDeviceStates[d];
    if (SendDriverMessage(output, s.handle, output ? kKesmoOutOpen : kKesmoInOpen, reinterpret_cast<std::uintptr_t>(status)) ==
        plat::kMmOk) {
        s.kesmo = true;
        (output ? kesmoDevicesOpen : kesmoInputOpen).store(1);
        return 0;
    }
    ShowEngineWarning(kTroubleText[output]);
    // The wave handle is already open when the driver refuses the message, so it has to be given
    // back.
    if (output) WaveCloseOutput(d);
    else WaveCloseInput(d);
    return 1;
}

void WaveClose(bool output, std::int32_t d) {
    // Buffers may still be with the driver while the engine runs, so a close has no effect until
    // WaveStop has brought engineRunning to zero.
    if (engineRunning != 0 || qdvLinkActive != 0) return;
    if (prefs.asioProtocol != 0) {
        // The ASIO call takes only the direction; the pair's index plays no part.
        AsioCloseDevices(output);
        return;
    }
    WaveSide& s = waveSides[output][d];
    if (s.handle == 0) return;
    // Cleared before the reset, which hands back every queued buffer: with the flag still set, the
    // service step would queue them again.
    s.running = false;
    if (!s.kesmo) {
        // The order matters: a header still queued cannot be unprepared, and a device with buffers
        // queued refuses to close. Unpreparing a header that was never prepared does nothing.
        if (output) plat::waveOutReset(s.handle);
        else plat::waveInReset(s.handle);
        for (plat::WaveHeader& h : s.headers) Unprepare(output, s.handle, &h);
    }
    if (output) plat::waveOutClose(s.handle);
    else plat::waveInClose(s.handle);
    s.handle = 0;
    s.kesmo = false;
}

void StartOne(bool output, std::int32_t d, std::uintptr_t kesmoArgument) {
    WaveSide& s = waveSides[output][d];
    if (s.handle == 0) return;
    // Set before the driver starts, since a buffer that finished while the flag was clear would
    // not be requeued and would be lost to the run.
    s.running = true;
    if (s.kesmo) SendDriverMessage(output, s.handle, output ? kKesmoOutStart : kKesmoInStart, kesmoArgument);
    else if (output) plat::waveOutRestart(s.handle);
    else plat::waveInStart(s.handle);
}

}  // namespace

std::int32_t WaveOpenOutput(std::uint32_t rate, std::uint32_t bits, std::int32_t d) { return WaveOpen(true, rate, bits, d); }
std::int32_t WaveOpenInput(std::uint32_t rate, std::uint32_t bits, std::int32_t d) { return WaveOpen(false, rate, bits, d); }
void WaveCloseOutput(std::int32_t d) { WaveClose(true, d); }
void WaveCloseInput(std::int32_t d) { WaveClose(false, d); }

void SetEngineBufferSizes(std::uint32_t mixFrames, std::uint32_t outputBytes, std::uint32_t inputFrames,
                          std::uint32_t inputBytes) {
    hiPerformanceRun = prefs.hiPerformanceMultiMedia;
    wdm24BitRun = prefs.wdm24Bit;
    {
        // Driver threads may be adding entries at this moment, so both indexes are emptied under
        // the queue's lock.
        std::lock_guard<plat::Lock> hold(waveCallbackLock);
        waveCallbackQueue.writeIndex = waveCallbackQueue.readIndex = 0;
    }
    // A device needs one header to play at all, and has no more than it owns.
    preloadCount = std::clamp(prefs.outPreloadBuffers, 1u, kMaxHeaders);
    inputHeaderCount = std::clamp(prefs.inPreloadBuffers, 1u, kMaxHeaders);
    // With 4 buffers of 4096 bytes the play-ahead is 16384 bytes. Under the console link both the
    // count and the bytes of a frame differ, so it is worked out again below.
    playAheadBytes = preloadCount * outputBytes;
    if (qdvLinkActive.load() != 0) {
        // The link's rings carry the sums unconverted, 8 bytes a frame.
        preloadCount = inputHeaderCount = kQdvLinkBufferCount;
        playAheadBytes = preloadCount * mixFrames * 8;
    }
    // As many bytes as the primed input headers cover. The capture write offset runs ahead of the
    // finished sound by this much, because priming moves it past buffers the driver has yet to
    // fill. ASIO has no such lead here.
    captureReadyBytes = prefs.asioProtocol != 0 ? 0 : inputHeaderCount * inputBytes;
    deviceBufferFrames = mixFrames;
    deviceBufferBytes = outputBytes;
    captureBufferFrames = inputFrames;
    captureBufferBytes = inputBytes;
    // A device chosen since start-up gets its rings now, before the driver
    // records below point at them; one that cannot is refused when it opens.
    AllocAssignedDeviceRings();
    // Each accepted open message sets its flag again, so devices are to be opened after this call,
    // not before.
    kesmoDevicesOpen = 0;
    kesmoInputOpen = 0;
    deviceCapturedFrames = 0;
    outputClockCorrection = 0;
    inputClockCorrection = 0;
    for (std::int32_t d = 0; d < 12; ++d) {
        devicePlayedBuffers[d] = 0;
        deviceCapturedBuffers[d] = 0;
        silentBufferCount[d] = 0;
        const struct {
            DeviceRingStatus* status;
            std::uint8_t* ring;
            std::uint32_t bytes;
        } records[2] = {{outDeviceStates[d], devicePlayRings[d], devicePlayRingBytes},
                        {inDeviceStates[d], deviceCaptureRings[d], deviceCaptureRingBytes}};
        for (const auto& r : records) {
            if (r.status == nullptr) continue;
            *r.status = {};
            // The record carries a 32-bit address word; the driver that reads it
            // shares our address space.
            r.status->words[0] = static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(r.ring));
            // The full size of the ring, not the part cut to whole buffers that the wave path
            // uses.
            r.status->words[1] = static_cast<std::int32_t>(r.bytes);
        }
    }
}

// The engine's start: every ring starts empty, so the first buffer each device
// plays is the first one the preload mixed.
void SetEngineBufferSizes() {
    // Only this overload rewinds the rings. The one that takes sizes leaves the offsets where they
    // are.
    for (std::int32_t d = 0; d < 12; ++d) {
        devicePlayWriteOffset[d].store(0, std::memory_order_relaxed);
        devicePlayReadOffset[d].store(0, std::memory_order_relaxed);
        deviceCaptureWriteOffset[d].store(0, std::memory_order_relaxed);
        deviceCaptureReadOffset[d] = 0;
    }
    SetEngineBufferSizes(mixFrames, outputDeviceBytes, inputFrames, inputDeviceBytes);
}

// A negative device primes every pair, any other value just that one. It works only from a stopped
// engine, and the start follows directly unless syncStartDeferred is set.
void WavePrime(std::int32_t device) {
    if (engineRunning != 0) return;
    if (prefs.asioProtocol != 0) {
        AsioPrime();
        return;
    }
    devicePrimeInProgress = 1;
    for (std::int32_t d = 0; d < 12; ++d) {
        if (device >= 0 && d != device) continue;
        WaveSide& in = waveSides[0][d];
        if (InputUsed(d) && in.handle != 0) {
            if (in.kesmo) SendDriverMessage(false, in.handle, kKesmoInPrime, 0);
            else
                for (std::uint32_t i = 0; i < in.headerCount; ++i) PrimeHeader(false, d, &in.headers[i]);
            // engineRunning counts open sides, not pairs: a pair used both ways adds two. WaveStop
            // takes one off for each side it stops.
            ++engineRunning;
        }
        WaveSide& out = waveSides[1][d];
        if (OutputUsed(d) && out.handle != 0) {
            if (out.kesmo) {
                SendDriverMessage(true, out.handle, kKesmoOutPrime, 0);
            } else {
                // Both offsets are taken before the loop, because PrimeHeader moves the read
                // offset with every header.
                const std::uint32_t write = devicePlayWriteOffset[d].load(std::memory_order_acquire);
                const std::uint32_t before = devicePlayReadOffset[d].load(std::memory_order_relaxed);
                for (std::uint32_t i = 0; i < out.headerCount; ++i) PrimeHeader(true, d, &out.headers[i]);
                // Primed past what the mix had written: the next buffer waits at the write offset.
                const std::uint32_t used = DevicePlayRingUsedBytes();
                // Say the mix had written 8192 bytes from offset 0 and four headers of 4096 were
                // primed in a larger ring: the read offset then stands at 16384 and goes back to
                // 8192. Left there, playback would pass over the next two buffers the mix writes.
                if (RingLead(write, before, used) < out.headerCount * deviceBufferBytes)
                    devicePlayReadOffset[d].store(write, std::memory_order_release);
            }
            ++engineRunning;
        }
    }
    devicePrimeInProgress = 0;
    if (syncStartDeferred.load() == 0) WaveStart(device);
}

void WaveStart(std::int32_t device) {
    if (prefs.asioProtocol != 0) {
        AsioStart();
        return;
    }
    if (device >= 0) {
        if (InputUsed(device)) StartOne(false, device, 0);
        if (OutputUsed(device)) StartOne(true, device, 0);
        ResumeTransportThreads();
        return;
    }
    const bool kesmoOut = kesmoDevicesOpen != 0, kesmoIn = kesmoInputOpen != 0;
    for (std::int32_t d = 0; d < 12; ++d) {
        // If either direction was opened by driver message, no side is started by itself. The open
        // ones are only marked as running, and a single message below does the start.
        if (kesmoOut || kesmoIn) {
            waveSides[0][d].running = waveSides[0][d].handle != 0;
            waveSides[1][d].running = waveSides[1][d].handle != 0;
            continue;
        }
        if (InputUsed(d)) StartOne(false, d, 0);
        if (OutputUsed(d)) StartOne(true, d, 0);
    }
    // The message goes to the master output when outputs were opened this way, otherwise to the
    // master input. Its argument is 2 when inputs take part beside the outputs, and 1 when one
    // direction stands alone.
    if (kesmoOut && masterOutputDevice >= 0)
        SendDriverMessage(true, waveSides[1][masterOutputDevice].handle, kKesmoOutStart, kesmoIn ? 2 : 1);
    else if (kesmoIn && masterInputDevice >= 0)
        SendDriverMessage(false, waveSides[0][masterInputDevice].handle, kKesmoInStart, 1);
    // The mix thread sleeps until the service wakes it; the first wake-up
    // must come before the primed buffers have played.
    ResumeTransportThreads();
}

// A negative device stops every pair. Stopping one pair of several leaves engineRunning above
// zero, and then WaveClose still refuses to close anything.
void WaveStop(std::int32_t device) {
    if (engineRunning == 0) return;
    if (prefs.asioProtocol != 0) {
        AsioStop();
        return;
    }
    SuspendTransportThreads();
    // A start that was still being held back is cancelled with the stop, so the next priming
    // starts by itself again.
    syncStartDeferred = 0;
    for (std::int32_t d = 0; d < 12; ++d) {
        if (device >= 0 && d != device) continue;
        for (const bool output : {true, false}) {
            WaveSide& s = waveSides[output][d];
            if (!(output ? OutputUsed(d) : InputUsed(d)) || s.handle == 0) continue;
            // Buffers handed back by the reset must not be queued again.
            s.running = false;
            if (s.kesmo) SendDriverMessage(output, s.handle, output ? kKesmoOutStop : kKesmoInStop, 0);
            else if (output) plat::waveOutReset(s.handle);
            else plat::waveInReset(s.handle);
            if (engineRunning > 0) --engineRunning;
        }
    }
    WaitForWaveService();
}

void WaveDeviceCallback(std::uint32_t device, std::uint32_t message, std::uintptr_t instance, std::uintptr_t param1,
                        std::uintptr_t param2) {
    // For a finished buffer param1 is its header's address; the driver's open and close messages
    // carry none and are passed over.
    if (param1 == 0 || devicePrimeInProgress != 0) return;
    {
        std::lock_guard<plat::Lock> hold(waveCallbackLock);
        WaveCallbackQueue& q = waveCallbackQueue;
        const std::uint32_t next = (q.writeIndex + 1) % kWaveCallbackQueueSize;
        if (next == q.readIndex) {
            // Twelve pairs can have more buffers in flight than the queue holds;
            // a stalled service thread must not lose one silently, so the run
            // ends as an overrun and the buffer stays with us.
            std::int32_t none = kStopNone;
            // The exchange succeeds only while no reason is set, so the first cause of a stop is
            // kept.
            engineStopReason.compare_exchange_strong(
                none, message == plat::kWaveInData ? std::int32_t{kStopRecordOverrun} : std::int32_t{kStopPlayOverrun});
        } else {
            q.entries[q.writeIndex] = {device, message, instance, param1, param2};
            q.writeIndex = next;
        }
    }
    // Done after the lock is released, so the woken thread does not run straight into it.
    ResumeWorker(kWaveDoneThread);
}

void ServiceWaveBuffer(std::uint32_t, std::uint32_t message, std::uintptr_t instance, std::uintptr_t param1,
                       std::uintptr_t) {
    // Entries can still be queued when the engine has stopped, and the instance is used as an
    // index into tables of 12.
    if (devicePrimeInProgress != 0 || engineRunning == 0 || instance >= 12) return;
    const auto d = static_cast<std::int32_t>(instance);
    auto* header = reinterpret_cast<plat::WaveHeader*>(param1);
    if (message == plat::kWaveOutDone) {
        // After a stop the header is left alone here; WaveClose unprepares it.
        if (!OutputUsed(d) || !waveSides[1][d].running) return;
        const std::uint32_t read = devicePlayReadOffset[d].load(std::memory_order_relaxed);
        devicePlayedBuffers[d].fetch_add(1, std::memory_order_relaxed);
        // Equal offsets mean that nothing mixed is waiting. The acquire makes the samples behind a
        // new write offset visible before they are handed to the driver.
        if (read == devicePlayWriteOffset[d].load(std::memory_order_acquire)) {
            // The mix is behind: the buffer just played, now behind the read
            // offset, plays again as silence; the clock waits for real audio.
            std::memset(header->data, 0, deviceBufferBytes);
            // Counts silent buffers in a row: the next buffer of real audio sets it back to zero.
            silentBufferCount[d].fetch_add(1, std::memory_order_relaxed);
            Requeue(true, d, header, header->data);
            return;
        }
        silentBufferCount[d].store(0, std::memory_order_relaxed);
        Requeue(true, d, header, reinterpret_cast<char*>(devicePlayRings[d] + read));
        devicePlayReadOffset[d].store(RingAdvance(read, deviceBufferBytes, DevicePlayRingUsedBytes()), std::memory_order_release);
        // Only the master output wakes the mix and counts played frames, so several devices do not
        // advance the clock more than once for each buffer.
        if (d == masterOutputDevice) {
            ResumeWorker(kMixThread);
            // fetch_add returns the count before the addition, so the buffer is added again to get
            // the new total: 48000 before and 480 added makes 48480.
            NudgeClock(outputClockCorrection, devicePlayedFrames.fetch_add(deviceBufferFrames) + deviceBufferFrames);
        }
    } else if (message == plat::kWaveInData) {
        if (!InputUsed(d) || !waveSides[0][d].running) return;
        deviceCapturedBuffers[d].fetch_add(1, std::memory_order_relaxed);
        // This offset is the next buffer to queue, not the end of the recorded sound. With 4
        // headers of 4096 bytes in flight, the finished sound ends 16384 bytes behind it.
        const std::uint32_t write = deviceCaptureWriteOffset[d].load(std::memory_order_relaxed);
        Requeue(false, d, header, reinterpret_cast<char*>(deviceCaptureRings[d] + write));
        deviceCaptureWriteOffset[d].store(RingAdvance(write, captureBufferBytes, CaptureRingUsedBytes()),
                                          std::memory_order_release);
        if (d == masterInputDevice)
            NudgeClock(inputClockCorrection, deviceCapturedFrames.fetch_add(captureBufferFrames) + captureBufferFrames);
    }
}

void DrainWaveCallbackQueue() {
    WaveCallbackQueue& q = waveCallbackQueue;
    for (;;) {
        // Taken off the ring before it is served: an engine start that empties
        // the ring meanwhile leaves no stale read index behind.
        WaveCallbackEntry e;
        {
            // The lock covers only the copy. Serving calls into the driver, and a callback that
            // arrives meanwhile can take the lock without waiting for that.
            std::lock_guard<plat::Lock> hold(waveCallbackLock);
            if (q.readIndex == q.writeIndex) return;
            e = q.entries[q.readIndex];
            q.readIndex = (q.readIndex + 1) % kWaveCallbackQueueSize;
        }
        // The entry's header field holds the instance, which is the pair's index; the header's
        // address travels in param1.
        ServiceWaveBuffer(e.device, e.message, e.header, e.param1, e.param2);
    }
}

// Counts sides, so a pair open for both input and output counts as two.
std::int32_t OpenWaveDeviceCount() {
    std::int32_t open = 0;
    for (const auto& side : waveSides)
        for (const WaveSide& s : side) open += s.handle != 0 ? 1 : 0;
    return open;
}

std::int32_t OpenOutputDevice(std::uint32_t rate, std::uint32_t bits, std::int32_t d) { return WaveOpenOutput(rate, bits, d); }
std::int32_t OpenInputDevice(std::uint32_t rate, std::uint32_t bits, std::int32_t d) { return WaveOpenInput(rate, bits, d); }
void CloseOutputDevice(std::int32_t d) { WaveCloseOutput(d); }
void CloseInputDevice(std::int32_t d) { WaveCloseInput(d); }
// Nonzero makes WavePrime leave the devices primed but not started, until WaveStart is called
// separately. WaveStop clears it.
std::atomic<std::int32_t> syncStartDeferred{0};
// While linked the console is the device.
void PrimeDevices(std::int32_t device) {
    if (qdvLinkActive.load() != 0) QdvPrime();
    else WavePrime(device);
}
void StartDevices(std::int32_t device) {
    if (qdvLinkActive.load() != 0) QdvStart();
    else WaveStart(device);
}
void StopDevices(std::int32_t device) {
    if (qdvLinkActive.load() != 0) QdvStop();
    else WaveStop(device);
}

// Has an effect only with the engine stopped and no console link, as WaveClose returns early
// otherwise.
void CloseAllAudioDevices() {
    for (std::int32_t d = 0; d < 12; ++d) {
        CloseInputDevice(d);
        CloseOutputDevice(d);
    }
}

// The caller's name is left as it was if the driver cannot describe the device. Taking the array
// by reference keeps its size of 32 known, so a longer product name is cut and still terminated.
void WaveDeviceName(bool input, std::int32_t id, char (&name)[32]) {
    plat::WaveCaps caps{};
    const std::uint32_t result = input ? plat::waveInGetCaps(static_cast<std::uint32_t>(id), &caps)
                                       : plat::waveOutGetCaps(static_cast<std::uint32_t>(id), &caps);
    if (result == plat::kMmOk) std::snprintf(name, sizeof name, "%s", caps.productName);
}

void FillAudioDeviceCombos() {
    if (prefs.asioProtocol != 0) {
        FillAsioDeviceCombos();
        return;
    }
    const bool input = audioSetup.inputPage != 0;
    const std::int32_t count =
        static_cast<std::int32_t>(input ? plat::waveInDeviceCount() : plat::waveOutDeviceCount());
    const auto nameOf = [input](std::int32_t id, char (&name)[32]) { WaveDeviceName(input, id, name); };
    // The rows are a window on this list: with firstShown at 4, row 0 shows device 4.
    const SetupDevice* devices = input ? audioSetup.inputs : audioSetup.outputs;
    for (std::int32_t row = 0; row < kSetupDeviceRows; ++row)
        FillSetupDeviceBox(audioSetup.deviceBoxes[row], count, nameOf, devices[audioSetup.firstShown + row]);
}
