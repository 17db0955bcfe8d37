// The refill of the track source rings on the disk-stream thread (or a
// render's thread), with diskReadLock held for each whole pass: silence
// before each entry, the entry's frames, and the move to the next entry.
#include "engine/disk_read_ahead.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/locks.h"
#include "app/skin_drawing.h"
#include "app/worker_threads.h"
#include "engine/engine_preparation.h"
#include "engine/entry_binding.h"
#include "engine/mix_rings.h"
#include "engine/source_fetch.h"
#include "engine/strip_block.h"
#include "engine/meters.h"
#include "engine/mix_cycle.h"
#include "engine/mix_stages.h"
#include "engine/transport.h"
#include "sync/stations.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"
#include "platform/base/thread.h"
#include "platform/base/time.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/dc.h"

TrackSource trackSources[48];
std::atomic<std::int32_t> endedSourceCount{0};
std::atomic<std::int32_t> lastRingFill{-1};
std::int32_t cpuLoadShown = 0;
std::int32_t sourceBufferShown = 0;
char cpuLoadText[3] = "00";
char sourceBufferText[3] = "00";

namespace {

constexpr std::int32_t kTracksPerBreath = 6;
constexpr std::int32_t kCpuCounterDivider = 16;

std::int32_t cpuCounterCountdown = kCpuCounterDivider;
bool cpuFirstRise = true;
std::int32_t sourceBufferDrawn = -1;

// The counters' zones of the MultiTrack top bar.
constexpr std::int32_t kCpuCounterZone = 17;
constexpr std::int32_t kSourceBufferZone = 18;

// Formats the value and draws it as two LED digits centred in its zone. As
// with the time readouts, the position-display thread and the interface
// thread each draw through contexts of their own; on any other thread only
// the text changes and the next paint shows it.
void drawCounter(std::int32_t zoneIndex, char* text, std::int32_t value) {
    std::snprintf(text, 3, "%02u", static_cast<unsigned>(value));
    if (mtView.rowsTopY <= 0) return;
    const std::uint32_t self = plat::currentThreadId();
    plat::DcH window = 0, led = 0;
    if (self == workerThreads[kPositionDisplayThread].threadId.load()) {
        window = mtView.positionDc;
        led = positionLedDc;
    } else if (uiThreadId == 0 || self == uiThreadId) {
        if (ledDigitsDc == 0 && mtView.windowDc != 0) ledDigitsDc = plat::createCompatibleDc(mtView.windowDc);
        window = mtView.windowDc;
        led = ledDigitsDc;
    }
    if (window == 0 || led == 0) return;
    // Zones are inclusive, from the top bar's origin at (frameInsetX, titleBarHeight).
    const plat::Rect& zone = mtViewRects[zoneIndex];
    const plat::Size digit = plat::bitmapSize(skinBitmaps.ledSmall[0]);
    const std::int32_t x = mtView.frameInsetX + zone.left + (zone.width() + 1 - 2 * digit.cx) / 2;
    const std::int32_t y = titleBarHeight + zone.top + (zone.height() + 1 - digit.cy) / 2;
    // Both glyphs are drawn every time: a paint may have laid the plate over them.
    std::int32_t drawn[kLedCacheSlots];
    DrawLedDigits(window, led, text, x, y, 1, drawn);
}

// One display step of both counters, under timeDisplayLock.
void updateCounters() {
    if (--cpuCounterCountdown <= 0) {
        cpuCounterCountdown = kCpuCounterDivider;
        const std::int32_t measured = engineCpuLoad;
        if (measured > cpuLoadShown) {
            cpuLoadShown = cpuFirstRise ? measured : cpuLoadShown + 1;
            cpuFirstRise = false;
        } else if (measured < cpuLoadShown) {
            --cpuLoadShown;
        }
        DrawCpuLoadCounter();
    }
    const std::int32_t state = engineState.load();
    if (state != kEngineLiveInput && state != kEngineRecordReady && state != kEngineRecording) {
        const std::int32_t fill = lastRingFill.load();
        std::int32_t value = 0;
        // -1: no ring examined yet in this pass.
        if (endedSourceCount.load() < activePlayTrackCount && fill >= 0 &&
            fill < static_cast<std::int32_t>(kRefillThreshold))
            value = static_cast<std::int32_t>((std::int64_t(kRefillThreshold) - fill) * 100 / kRefillThreshold);
        sourceBufferShown = std::min(value, 99);
        if (sourceBufferShown != sourceBufferDrawn) DrawSourceBufferCounter();
    }
}

// One track's share of a refill pass.
void refillTrack(std::int32_t track, std::int32_t underrunCheck) {
    TrackSource& t = trackSources[track];
    if (sourceRepositionRequest[track].load(std::memory_order_acquire) != 0) {
        RepositionTrackSource(track, -1);
        underrunCheck = 0;
    }
    if (sourceEnded[track].load(std::memory_order_relaxed) != 0 || trackSourceRings[track].playRing == nullptr) return;
    const std::uint32_t fill = TrackSourceRingFill(track);
    lastRingFill = static_cast<std::int32_t>(fill);
    if (fill >= kRefillThreshold) return;
    if (underrunCheck != 0 && fill < kUnderrunBytes) {
        std::int32_t none = kStopNone;
        engineStopReason.compare_exchange_strong(none, std::int32_t{kStopSourceUnderrun});
        return;
    }
    std::uint32_t wanted = kRefillChunkBytes / 8;
    for (;;) {
        if (t.silenceFrames != 0) {
            const std::uint32_t m = std::min(wanted, t.silenceFrames);
            t.silenceFrames -= m;
            wanted -= m;
            t.main.framesQueued += m;
            AppendToTrackRing(track, nullptr, m);
            if (wanted == 0) return;
        }
        if (t.main.entryFramesLeft > 0) {
            const auto left = static_cast<std::uint32_t>(t.main.entryFramesLeft);
            if (left > wanted) {
                FetchSourceFrames(track, wanted);
                return;
            }
            t.main.resampler.flush = 1;
            if (left == wanted) {
                FetchSourceFrames(track, wanted);
                return;
            }
            const std::int32_t got = FetchSourceFrames(track, left);
            if (got < 0) return;  // the track adds nothing; in play the underrun stop follows
            wanted -= std::min(wanted, static_cast<std::uint32_t>(got));
        }
        if (t.nextEntry == nullptr || t.nextEntry->type == kTableEnd) {
            if (sourceEnded[track].exchange(1, std::memory_order_release) == 0) ++endedSourceCount;
            return;
        }
        LoadTrackEntrySource(track, t.nextEntry);
        if (wanted == 0) return;
    }
}

}  // namespace

std::uint32_t TrackSourceRingFill(std::int32_t track) {
    const std::uint32_t write = ringWritePos[track].load(std::memory_order_acquire);
    const std::uint32_t read = ringReadPos[track].load(std::memory_order_acquire);
    return write >= read ? write - read : write + kTrackSourceRingBytes - read;
}

void AppendToTrackRing(std::int32_t track, const StereoFrame* frames, std::uint32_t count) {
    StereoFrame* ring = trackSourceRings[track].playRing;
    const std::uint32_t ringFrames = kTrackSourceRingBytes / 8;
    std::uint32_t at = ringWritePos[track].load(std::memory_order_relaxed) / 8;
    for (std::uint32_t done = 0; done < count;) {
        const std::uint32_t piece = std::min(count - done, ringFrames - at);
        if (frames != nullptr) {
            std::memcpy(ring + at, frames + done, piece * 8);
        } else {
            std::memset(ring + at, 0, piece * 8);
        }
        done += piece;
        at = (at + piece) % ringFrames;
    }
    ringWritePos[track].store(at * 8, std::memory_order_release);
}

void RefillSourceBuffers(std::int32_t track, std::int32_t underrunCheck) {
    std::lock_guard<plat::Lock> hold(diskReadLock);
    lastRingFill = -1;
    if (track >= 0) {
        if (track < kInputTracks && engineStopReason.load() == kStopNone) refillTrack(track, underrunCheck);
        return;
    }
    for (std::int32_t i = 0; i < 48 && activePlayTracks[i] != -1; ++i) {
        if (engineStopReason.load() != kStopNone) return;
        refillTrack(activePlayTracks[i], underrunCheck);
        if ((i + 1) % kTracksPerBreath == 0) plat::sleepMs(1);
    }
}

void UpdateEngineLoadCounters() {
    std::int32_t words[16] = {};
    {
        std::lock_guard<plat::Lock> hold(timeDisplayLock);
        if (engineStopReason.load() == kStopNone) updateCounters();
        words[0] = cpuLoadShown;
        words[1] = sourceBufferShown;
    }
    // The interface thread's netParams are not this thread's to fill.
    if (remoteCount > 0) SendHostWords(MsgEngineLoad, 0, kToBatch, words);
}

void DrawCpuLoadCounter() {
    std::lock_guard<plat::Lock> hold(timeDisplayLock);
    drawCounter(kCpuCounterZone, cpuLoadText, cpuLoadShown);
}

void DrawSourceBufferCounter() {
    std::lock_guard<plat::Lock> hold(timeDisplayLock);
    drawCounter(kSourceBufferZone, sourceBufferText, sourceBufferShown);
    sourceBufferDrawn = sourceBufferShown;
}

void ResetCpuLoadCounter() {
    std::lock_guard<plat::Lock> hold(timeDisplayLock);
    cpuLoadShown = 0;
    cpuCounterCountdown = kCpuCounterDivider;
    cpuFirstRise = true;
    DrawCpuLoadCounter();
}

void ResetSourceBufferCounter() {
    std::lock_guard<plat::Lock> hold(timeDisplayLock);
    sourceBufferShown = 0;
    DrawSourceBufferCounter();
}
