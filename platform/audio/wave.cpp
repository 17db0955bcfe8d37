// The wave devices: handles, formats, the header cycle and the queue a backend
// plays from or records into. Done buffers go back in queue order; one pump
// or reset runs per device at a time, so the program sees them in order even
// when a reset on its thread overlaps the driver thread.

#include "platform/audio/wave.h"

#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "platform/audio/audio_backend.h"
#include "platform/audio/device_settings.h"
#include "platform/base/errors.h"
#include "platform/base/handles.h"

namespace plat::audio {

// Moves bytes between the program's queued buffers and the stream a backend drives. A program call
// finds its device by handle, changes the queue or running state under state, and wakes the
// backend; renderOutput and captureInput then copy from or into the front buffer. Finished headers
// are collected in a DoneList under state and reported after it is released, with pump still held
// so that reports keep queue order. Where both locks are needed, pump is taken before state. A
// header must be prepared before it is queued, and close refuses a device whose queue is not
// empty.
struct WaveDevice : HandleObject {
    Dir dir = Dir::Out;
    std::uint32_t id = 0;
    StreamFormat format;
    Handle handle = kNoHandle;
    std::uint32_t mode = kCallbackNull;
    std::uintptr_t callback = 0;
    std::uintptr_t instance = 0;
    const AudioBackend* backend = nullptr;
    void* stream = nullptr;

    // Recursive because report runs callbacks with it held, and a callback may reset the same
    // device and enter flush again on this thread.
    std::recursive_mutex pump;  // one pump or reset at a time, callbacks included
    std::mutex state;           // guards everything below
    std::deque<WaveHeader*> queue;
    // Belongs to the front header alone, so each pop must set it back to 0.
    std::uint32_t headOffset = 0;  // bytes of queue.front() already moved
    bool paused = false;           // output
    bool recording = false;        // input
    // Counts buffer bytes only, not the silence renderOutput adds. A reset clears it; pause and
    // stop keep it.
    std::uint64_t positionBytes = 0;
};

namespace {

// Open devices by direction and id: a device opens once at a time.
std::mutex gOpenLock;
// An entry appears once the stream has opened and goes after the stream has closed, so the id
// stays taken in between.
std::map<std::pair<Dir, std::uint32_t>, Handle> gOpen;

HandleKind kindOf(Dir dir) { return dir == Dir::Out ? HandleKind::WaveOut : HandleKind::WaveIn; }

// The kind check makes the static cast in lookupAs valid: an input handle given to an output
// routine yields null. The shared reference keeps the device alive through a concurrent close.
std::shared_ptr<WaveDevice> find(Handle h, Dir dir) { return lookupAs<WaveDevice>(h, kindOf(dir)); }

void notify(WaveDevice& d, std::uint32_t message, WaveHeader* header) {
    notifyDeviceOwner(d.mode, d.callback, d.handle, message, d.instance, reinterpret_cast<std::uintptr_t>(header), 0);
}

// Done headers collected under the state lock and reported after it.
struct DoneList {
    // A batch size, not a limit on the queue: callers report a full list and go round again.
    std::array<WaveHeader*, 64> items{};
    std::size_t count = 0;
};

// Needs state held and room in the list, since it does not check count. The prepared flag survives
// so the header can be queued again: 0x12 becomes 0x03.
void finish(DoneList& done, WaveHeader* h) {
    h->flags = (h->flags & ~kHeaderInQueue) | kHeaderDone;
    done.items[done.count++] = h;
}

// Callbacks running on this thread: a device call made from one must not
// wait for the driver thread, which may be waiting for this one.
thread_local int tCallbackDepth = 0;

// Call with pump held and state released: a callback may queue on this device, which locks state
// and would deadlock otherwise. The depth is a counter because a reset inside a callback nests
// another report.
void report(WaveDevice& d, DoneList& done) {
    std::uint32_t message = d.dir == Dir::Out ? kWaveOutDone : kWaveInData;
    ++tCallbackDepth;
    for (std::size_t i = 0; i < done.count; ++i) notify(d, message, done.items[i]);
    --tCallbackDepth;
    done.count = 0;
}

// The depth is per thread, not per device, so a callback of one device skips the wait on another
// too. Callers release state first, because the driver thread needs it to finish a pump.
void settle(WaveDevice& d) {
    if (!tCallbackDepth) d.backend->settle(d.stream);
}

// Writes out only on success. The container size comes from blockAlign: 2 channels with blockAlign
// 8 give 4 bytes a sample, of which 24 bits may be valid.
std::uint32_t parseFormat(const WaveFormat* f, StreamFormat& out) {
    if (!f) return kMmInvalidParam;
    if (f->channels == 0 || f->blockAlign == 0 || f->blockAlign % f->channels) return kWaveBadFormat;
    StreamFormat s;
    s.rate = f->samplesPerSec;
    s.channels = f->channels;
    s.containerBytes = std::uint16_t(f->blockAlign / f->channels);
    s.validBits = f->bitsPerSample;
    if (f->formatTag == kWaveFormatExtensible) {
        // Must precede the cast below, whose fields lie beyond the plain WaveFormat.
        if (f->extraSize < kWaveExtensionSize) return kWaveBadFormat;
        const auto* x = reinterpret_cast<const WaveFormatExtensible*>(f);
        if (std::memcmp(x->subFormat, kSubFormatPcm, sizeof kSubFormatPcm) != 0) return kWaveBadFormat;
        // Here bitsPerSample is the container size and the valid bits have their own field: 32
        // with 24 valid gives validBits 24, and 0 valid leaves 32.
        if (f->bitsPerSample != s.containerBytes * 8) return kWaveBadFormat;
        if (x->validBitsPerSample) s.validBits = x->validBitsPerSample;
        // One mask bit per channel, so 0x3 fits stereo only; a zero mask is accepted as
        // unspecified.
        if (x->channelMask && std::uint32_t(__builtin_popcount(x->channelMask)) != f->channels) return kWaveBadFormat;
        s.extensible = true;
    } else if (f->formatTag != kWaveFormatPcm) {
        return kWaveBadFormat;
    }
    // One-byte containers are refused, so 8 valid bits pass only inside a wider container.
    if (s.containerBytes < 2 || s.containerBytes > 4 || s.validBits < 8 || s.validBits > s.containerBytes * 8)
        return kWaveBadFormat;
    if (s.rate < 8000 || s.rate > 384000) return kWaveBadFormat;
    out = s;
    return kMmOk;
}

std::uint32_t countOf(Dir dir) { return currentAudioBackend().deviceCount(dir); }

std::uint32_t getCaps(Dir dir, std::uint32_t id, WaveCaps* caps) {
    if (!caps) return kMmInvalidParam;
    std::string name;
    std::uint16_t channels = 0;
    const AudioBackend& b = currentAudioBackend();
    // On failure caps keeps its old contents, because it is cleared only after the device has
    // answered.
    if (id >= b.deviceCount(dir) || !b.deviceInfo(dir, id, &name, &channels)) return kMmBadDeviceId;
    *caps = WaveCaps{};
    copyDeviceName(name, caps->productName, sizeof caps->productName);
    caps->channels = channels;
    return kMmOk;
}

std::uint32_t open(Dir dir, Handle* out, std::uint32_t id, const WaveFormat* format, std::uintptr_t callback,
                   std::uintptr_t instance, std::uint32_t flags) {
    bool query = flags & kWaveFormatQuery;
    if (!out && !query) return kMmInvalidParam;
    std::uint32_t mode = flags & kCallbackTypeMask;
    if (mode != kCallbackNull && mode != kCallbackFunction && mode != kCallbackWindow) return kMmInvalidFlag;
    if (flags & ~(kCallbackTypeMask | kWaveFormatQuery)) return kMmInvalidFlag;
    const AudioBackend& b = currentAudioBackend();
    if (id >= b.deviceCount(dir)) return kMmBadDeviceId;
    StreamFormat f;
    if (std::uint32_t r = parseFormat(format, f)) return r;
    if (std::uint32_t r = b.checkFormat(dir, id, f)) return r;
    // A query ends before the open table is consulted, so it succeeds even while the device is
    // open, and out may be null.
    if (query) return kMmOk;

    // Held from the check to the insertion, so two threads cannot both open the same id.
    std::lock_guard lock(gOpenLock);
    if (gOpen.count({dir, id})) return kMmAllocated;
    auto d = std::make_shared<WaveDevice>();
    d->dir = dir;
    d->id = id;
    d->format = f;
    d->mode = mode;
    d->callback = callback;
    d->instance = instance;
    d->backend = &b;
    // The handle comes before the stream because openStream receives the device, and reports made
    // for it carry this handle.
    d->handle = allocHandle(kindOf(dir), d);
    if (!d->handle) return kMmNoMemory;
    // The backend gets a raw pointer; the table's reference keeps the device alive while the
    // stream is open.
    if (std::uint32_t r = b.openStream(dir, id, f, d.get(), &d->stream)) {
        freeHandle(d->handle);
        return r;
    }
    gOpen[{dir, id}] = d->handle;
    *out = d->handle;
    // The handle is already in *out, so a callback that reads it finds the new device.
    notify(*d, dir == Dir::Out ? kWaveOutOpened : kWaveInOpened, nullptr);
    return kMmOk;
}

std::uint32_t close(Dir dir, Handle h) {
    auto d = find(h, dir);
    if (!d) return kMmInvalidHandle;
    {
        std::lock_guard s(d->state);
        if (!d->queue.empty()) return kWaveStillPlaying;
    }
    // The stream goes first, while the handle still keeps the device alive for it.
    d->backend->closeStream(d->stream);
    {
        std::lock_guard lock(gOpenLock);
        gOpen.erase({dir, d->id});
    }
    freeHandle(h);
    // The local reference keeps the device valid here, though its handle is already dead.
    notify(*d, dir == Dir::Out ? kWaveOutClosed : kWaveInClosed, nullptr);
    return kMmOk;
}

std::uint32_t checkHeader(const WaveHeader* header, std::uint32_t size) {
    if (!header || size < sizeof(WaveHeader)) return kMmInvalidParam;
    return kMmOk;
}

std::uint32_t prepare(Dir dir, Handle h, WaveHeader* header, std::uint32_t size) {
    auto d = find(h, dir);
    if (!d) return kMmInvalidHandle;
    if (std::uint32_t r = checkHeader(header, size)) return r;
    // An empty buffer may have null data; once at the front of a playing queue it finishes without
    // moving a byte.
    if (!header->data && header->bufferLength) return kMmInvalidParam;
    std::lock_guard s(d->state);
    header->flags |= kHeaderPrepared;
    return kMmOk;
}

std::uint32_t unprepare(Dir dir, Handle h, WaveHeader* header, std::uint32_t size) {
    auto d = find(h, dir);
    if (!d) return kMmInvalidHandle;
    if (std::uint32_t r = checkHeader(header, size)) return r;
    // finish changes the same flags on another thread, so they are read and written under state.
    std::lock_guard s(d->state);
    if (header->flags & kHeaderInQueue) return kWaveStillPlaying;
    header->flags &= ~kHeaderPrepared;
    return kMmOk;
}

std::uint32_t enqueue(Dir dir, Handle h, WaveHeader* header, std::uint32_t size) {
    auto d = find(h, dir);
    if (!d) return kMmInvalidHandle;
    if (std::uint32_t r = checkHeader(header, size)) return r;
    bool starved;
    {
        std::lock_guard s(d->state);
        // Only an empty queue leads to settle. The lock is dropped before that wait.
        starved = d->queue.empty();
    }
    if (starved) settle(*d);
    {
        std::lock_guard s(d->state);
        if (!(header->flags & kHeaderPrepared)) return kWaveUnprepared;
        // Tested under the same lock as the push, so a header written twice is queued once and the
        // second call gets kWaveStillPlaying.
        if (header->flags & kHeaderInQueue) return kWaveStillPlaying;
        header->flags = (header->flags & ~kHeaderDone) | kHeaderInQueue;
        if (dir == Dir::In) header->bytesRecorded = 0;
        d->queue.push_back(header);
    }
    d->backend->wake(d->stream);
    return kMmOk;
}

// Returns every queued buffer done: all of them (reset), or only the one
// being recorded into (an input's stop).
std::uint32_t flush(Dir dir, Handle h, bool all) {
    auto d = find(h, dir);
    if (!d) return kMmInvalidHandle;
    // Waits for a running pump, so the headers it finished are reported before the ones flushed
    // here.
    std::lock_guard p(d->pump);
    DoneList done;
    // Each pass returns up to 64 headers: 150 queued ones go back as 64, 64 and 22.
    for (bool more = true; more;) {
        more = false;
        {
            std::lock_guard s(d->state);
            d->recording = false;
            if (all) {
                d->paused = false;
                d->positionBytes = 0;
            }
            // For a stop, the loop ends after one header because the pop clears headOffset; an
            // untouched front buffer stays queued for the next start.
            while (!d->queue.empty() && (all || d->headOffset > 0)) {
                if (done.count == done.items.size()) {
                    more = true;
                    break;
                }
                WaveHeader* front = d->queue.front();
                // A 4096-byte buffer stopped after 1000 bytes reports 1000; untouched ones
                // returned by a reset report 0.
                if (dir == Dir::In) front->bytesRecorded = d->headOffset;
                d->queue.pop_front();
                d->headOffset = 0;
                finish(done, front);
            }
        }
        report(*d, done);
    }
    d->backend->wake(d->stream);
    return kMmOk;
}

// Leaves queue, headOffset and position alone, so a restarted output goes on in mid-buffer.
std::uint32_t setRunning(Dir dir, Handle h, bool run) {
    auto d = find(h, dir);
    if (!d) return kMmInvalidHandle;
    settle(*d);
    {
        std::lock_guard s(d->state);
        if (dir == Dir::Out)
            d->paused = !run;
        else
            d->recording = run;
    }
    d->backend->wake(d->stream);
    return kMmOk;
}

std::uint32_t position(Dir dir, Handle h, MmTime* time, std::uint32_t size) {
    auto d = find(h, dir);
    if (!d) return kMmInvalidHandle;
    if (!time || size < sizeof(MmTime)) return kMmInvalidParam;
    std::uint64_t bytes;
    {
        std::lock_guard s(d->state);
        bytes = d->positionBytes;
    }
    // With 4-byte frames at 48000 Hz, 192000 bytes are 48000 frames or 1000 ms. The arithmetic is
    // 64-bit and only the result is cut to 32 bits, so a byte position wraps after about 6.2
    // hours.
    std::uint64_t frames = bytes / d->format.frameBytes();
    switch (time->type) {
        case kTimeSamples: time->value = std::uint32_t(frames); break;
        case kTimeMs: time->value = std::uint32_t(frames * 1000 / d->format.rate); break;
        default:
            time->type = kTimeBytes;
            time->value = std::uint32_t(bytes);
    }
    return kMmOk;
}

std::uint32_t message(Dir dir, Handle h) {
    // No driver here answers private messages: protocols that need a special
    // driver see "not supported" and go their ordinary way.
    return find(h, dir) ? kMmNotSupported : kMmInvalidHandle;
}

}  // namespace

// Fills all of dst and returns how many frames came from buffers. A request for 4096 bytes with
// 3000 left in the front buffer finishes that one and takes 1096 from the next.
std::uint32_t renderOutput(WaveDevice& d, std::uint8_t* dst, std::uint32_t frames) {
    std::lock_guard p(d.pump);
    const std::uint32_t bytes = frames * d.format.frameBytes();
    std::uint32_t filled = 0;
    DoneList done;
    for (;;) {
        {
            std::lock_guard s(d.state);
            while (!d.paused && !d.queue.empty() && done.count < done.items.size()) {
                WaveHeader* h = d.queue.front();
                std::uint32_t n = std::min(h->bufferLength - d.headOffset, bytes - filled);
                std::memcpy(dst + filled, h->data + d.headOffset, n);
                d.headOffset += n;
                filled += n;
                d.positionBytes += n;
                // Bytes left in the buffer mean dst is full; headOffset marks where the next call
                // resumes.
                if (d.headOffset < h->bufferLength) break;
                d.queue.pop_front();
                d.headOffset = 0;
                finish(done, h);
                if (filled == bytes) break;
            }
        }
        // A full list may have cut the copy short, so report empties it and another pass follows.
        bool more = done.count == done.items.size();
        report(d, done);
        if (!more) break;
    }
    // Covers a paused or starved device as well. Zero is silence because parseFormat admits no
    // one-byte containers.
    std::memset(dst + filled, 0, bytes - filled);
    return filled / d.format.frameBytes();
}

// Input that arrives while recording is off or no buffer is queued is dropped and not counted in
// the position.
void captureInput(WaveDevice& d, const std::uint8_t* src, std::uint32_t frames) {
    std::lock_guard p(d.pump);
    const std::uint32_t bytes = frames * d.format.frameBytes();
    std::uint32_t taken = 0;
    DoneList done;
    for (;;) {
        {
            std::lock_guard s(d.state);
            while (d.recording && !d.queue.empty() && taken < bytes && done.count < done.items.size()) {
                WaveHeader* h = d.queue.front();
                std::uint32_t n = std::min(h->bufferLength - d.headOffset, bytes - taken);
                std::memcpy(h->data + d.headOffset, src + taken, n);
                d.headOffset += n;
                taken += n;
                d.positionBytes += n;
                if (d.headOffset < h->bufferLength) break;
                // Only full buffers finish here; a partly filled one gets its count from flush.
                h->bytesRecorded = h->bufferLength;
                d.queue.pop_front();
                d.headOffset = 0;
                finish(done, h);
            }
        }
        bool more = done.count == done.items.size();
        report(d, done);
        if (!more) break;
    }
}

bool waveDevicesOpen() {
    std::lock_guard lock(gOpenLock);
    return !gOpen.empty();
}

bool deviceRecording(WaveDevice& d) {
    std::lock_guard s(d.state);
    return d.recording;
}

// Rounds up, so the buffer is finished by then: 10 bytes left at 4 a frame give 3 frames. A
// paused, stopped or empty device has no deadline.
std::uint32_t framesToNextBuffer(WaveDevice& d) {
    std::lock_guard s(d.state);
    bool running = d.dir == Dir::Out ? !d.paused : d.recording;
    if (!running || d.queue.empty()) return kNoDeadline;
    std::uint32_t left = d.queue.front()->bufferLength - d.headOffset;
    std::uint32_t fb = d.format.frameBytes();
    return (left + fb - 1) / fb;
}

}  // namespace plat::audio

namespace plat {

using audio::Dir;

// These routines only fix the direction; a handle of the other direction fails in find.
std::uint32_t waveOutDeviceCount() { return audio::countOf(Dir::Out); }
std::uint32_t waveInDeviceCount() { return audio::countOf(Dir::In); }
std::uint32_t waveOutGetCaps(std::uint32_t id, WaveCaps* caps) { return audio::getCaps(Dir::Out, id, caps); }
std::uint32_t waveInGetCaps(std::uint32_t id, WaveCaps* caps) { return audio::getCaps(Dir::In, id, caps); }

std::uint32_t waveOutOpen(WaveOutH* device, std::uint32_t id, const WaveFormat* format, std::uintptr_t callback,
                          std::uintptr_t instance, std::uint32_t flags) {
    return audio::open(Dir::Out, device, id, format, callback, instance, flags);
}
std::uint32_t waveInOpen(WaveInH* device, std::uint32_t id, const WaveFormat* format, std::uintptr_t callback,
                         std::uintptr_t instance, std::uint32_t flags) {
    return audio::open(Dir::In, device, id, format, callback, instance, flags);
}
std::uint32_t waveOutClose(WaveOutH h) { return audio::close(Dir::Out, h); }
std::uint32_t waveInClose(WaveInH h) { return audio::close(Dir::In, h); }

std::uint32_t waveOutPrepareHeader(WaveOutH h, WaveHeader* header, std::uint32_t size) {
    return audio::prepare(Dir::Out, h, header, size);
}
std::uint32_t waveInPrepareHeader(WaveInH h, WaveHeader* header, std::uint32_t size) {
    return audio::prepare(Dir::In, h, header, size);
}
std::uint32_t waveOutUnprepareHeader(WaveOutH h, WaveHeader* header, std::uint32_t size) {
    return audio::unprepare(Dir::Out, h, header, size);
}
std::uint32_t waveInUnprepareHeader(WaveInH h, WaveHeader* header, std::uint32_t size) {
    return audio::unprepare(Dir::In, h, header, size);
}
std::uint32_t waveOutWrite(WaveOutH h, WaveHeader* header, std::uint32_t size) {
    return audio::enqueue(Dir::Out, h, header, size);
}
std::uint32_t waveInAddBuffer(WaveInH h, WaveHeader* header, std::uint32_t size) {
    return audio::enqueue(Dir::In, h, header, size);
}

std::uint32_t waveOutPause(WaveOutH h) { return audio::setRunning(Dir::Out, h, false); }
std::uint32_t waveOutRestart(WaveOutH h) { return audio::setRunning(Dir::Out, h, true); }
std::uint32_t waveOutReset(WaveOutH h) { return audio::flush(Dir::Out, h, true); }
std::uint32_t waveInStart(WaveInH h) { return audio::setRunning(Dir::In, h, true); }
// Goes through flush rather than setRunning, so that the partly recorded buffer is returned to the
// program.
std::uint32_t waveInStop(WaveInH h) { return audio::flush(Dir::In, h, false); }
std::uint32_t waveInReset(WaveInH h) { return audio::flush(Dir::In, h, true); }

std::uint32_t waveOutGetPosition(WaveOutH h, MmTime* time, std::uint32_t size) {
    return audio::position(Dir::Out, h, time, size);
}
std::uint32_t waveInGetPosition(WaveInH h, MmTime* time, std::uint32_t size) {
    return audio::position(Dir::In, h, time, size);
}
std::uint32_t waveOutMessage(WaveOutH h, std::uint32_t, std::uintptr_t, std::uintptr_t) {
    return audio::message(Dir::Out, h);
}
std::uint32_t waveInMessage(WaveInH h, std::uint32_t, std::uintptr_t, std::uintptr_t) {
    return audio::message(Dir::In, h);
}

}  // namespace plat
