// The play clock and the display-follow steps of the transport threads: the
// transport-clock thread advances playCursor every millisecond from the tick
// count since the start; the position-display thread shows it every 24 ms,
// ends play past its end and moves the cursor lines, flipping a page when the
// cursor leaves the view.
#include <algorithm>
#include <cstdint>
#include <mutex>

#include "app/locks.h"
#include "app/worker_threads.h"
#include "engine/console_link.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "platform/base/time.h"
#include "platform/ui/send_post.h"
#include "sync/stations.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

std::atomic<std::uint32_t> clockStartMs{0};

namespace {

constexpr std::uint32_t kMsgRedrawTracks = 1028;
constexpr std::uint32_t kMsgRedrawSoundFile = 1029;
constexpr std::uint32_t kNoFollowZoom = 64;

// Columns the follow steps drew their lines at; the position-display thread's own.
std::int32_t mtFollowColumn = -1;
std::int32_t sfFollowColumn = -1;

// Elapsed samples since the start, rounded half up; the tick count wraps, so
// the difference is taken modulo 32 bits.
std::int64_t elapsedSamples() {
    const std::uint32_t ms = plat::tickCount() - clockStartMs.load(std::memory_order_relaxed);
    return std::int64_t((std::uint64_t(ms) * playClockRate + 500) / 1000);
}

std::uint32_t keepPosition(std::int64_t p) { return std::uint32_t(std::clamp<std::int64_t>(p, 0, kLastTimePosition)); }

// The first stop reason wins.
void stopOnce(std::int32_t reason) {
    std::int32_t none = kStopNone;
    engineStopReason.compare_exchange_strong(none, reason);
}

std::uint32_t sfFileEnd() {
    const std::uint32_t align = sfView.info.blockAlign;
    return align == 0 ? 0 : sfView.info.dataBytes / align;
}

// The SoundFile position limited or looped as play shows it; with moveClock
// the clock itself is pulled back to the loop start.
std::uint32_t sfPlayPosition(bool moveClock) {
    std::uint32_t p = playCursor;
    switch (engineState.load()) {
    case kEngineSfPlay: p = std::min(p, sfFileEnd()); break;
    case kEngineSfPlayMarked: p = std::min(p, sfView.rangeEnd); break;
    case kEngineSfLoopMarked: {
        const std::uint32_t begin = sfView.loopBegin, end = sfView.loopEnd;
        if (p >= end && end > begin) {
            if (moveClock) playClockOffset -= std::int32_t(p - begin);
            p = begin + (p - end);
        }
        break;
    }
    default: break;
    }
    return p;
}

// The follow of one view: the cursor line moves by columns; a cursor off the
// view flips the page, which the view-redraw thread draws.
enum class Follow { Stayed, Moved, Flipped };

template <typename View>
Follow followCursor(std::uint32_t c, View& view, std::int32_t& drawnColumn, std::int32_t lanesLeft,
                  std::int32_t clientRight, std::uint32_t redrawMessage, std::atomic<std::int32_t>& suspended,
                  void (*erase)(), void (*draw)(std::int32_t)) {
    const std::uint32_t zoom = std::max<std::uint32_t>(view.samplesPerPixel, 1);
    const std::int64_t column = lanesLeft + std::int64_t(c < view.originSample ? 0 : (c - view.originSample) / zoom);
    if (c < view.originSample || column > clientRight) {
        view.originSample = c;
        drawnColumn = lanesLeft;
        suspended = 1;
        plat::postThreadMessage(workerThreads[kViewRedrawThread].threadId, redrawMessage, 0, 0);
        return Follow::Flipped;
    }
    if (column == drawnColumn) return Follow::Stayed;
    erase();
    drawnColumn = std::int32_t(column);
    draw(drawnColumn);
    return Follow::Moved;
}

void eraseSfCursor() {}
void drawSfCursor(std::int32_t) { MoveSfCursorLine(); }

}  // namespace

void ResetPlayClock() {
    clockStartMs = plat::tickCount();
    playClockOffset = 0;
    playClockCorrection = 0;
    recordClockCorrection = 0;
    mtFollowColumn = sfFollowColumn = -1;
}

void AdvancePlayClock() {
    std::int64_t t = elapsedSamples() - playClockLatency;
    if (t < 0) return;
    if (qdvLinkActive != 0) {
        t -= qdvLinkLatency;
        if (t < 0) return;
    }
    // A video slave shows the host's picture position, not its own clock's.
    if (videoSlave != 0 && slaveSyncStarted.load() != 0) playCursor = hostPlayPosition.load();
    else playCursor = keepPosition(t + clockStartPosition + playClockOffset + playClockCorrection);
    if (stationMode.load() == kStationHost) ServeStationsOnClock(playCursor.load());
}

std::int32_t AdvanceRecordClock() {
    const std::int64_t e = elapsedSamples();
    if (e < playClockLatency) return std::int32_t(std::max<std::int64_t>(e - playClockLatency, INT32_MIN));
    const std::uint32_t p = keepPosition(e + clockStartPosition + playClockOffset + recordClockCorrection -
                                         playClockLatency);
    playCursor = p;
    return std::int32_t(std::min<std::uint32_t>(p, 0x7FFFFFFF));
}

void ShowMtPlayPosition() {
    std::uint32_t p = playCursor;
    switch (engineState.load()) {
    case kEngineMtPlay:
        // Play runs a second past its end with the display held there.
        if (p > mtCursor.playEnd) {
            if (std::uint64_t(p - mtCursor.playEnd) > std::uint64_t(engineSampleRate)) stopOnce(kStopEndOfPlay);
            p = mtCursor.playEnd;
        }
        break;
    case kEnginePlayMarked:
        if (p > playMarkEnd) {
            p = playMarkEnd;
            stopOnce(kStopEndOfPlay);
        }
        break;
    case kEngineLoopMarked:
        if (p >= loopEnd) {
            p = loopEnd;
            // Only when no stop is pending: a press's stop keeps its own action.
            ClaimStopThen(kStopEndOfPlay, {kAfterStopLoopMarked});
        }
        break;
    default: break;
    }
    // The mix thread reads it for the end of play.
    std::atomic_ref<std::uint32_t>(mtCursor.playPosition).store(p, std::memory_order_relaxed);
    ShowPosition(p, std::uint32_t(engineSampleRate), 0, 0, 1);
    if (stationMode == 1 && engineStopReason == kStopNone) {
        const std::int32_t words[16] = {std::int32_t(p)};
        SendHostWords(MsgPlayPosition, 0, kToAllStations, words);
    }
}

void FollowMtPlayCursor() {
    // A module's tempo offset moves what the view follows, never the clock.
    const std::uint32_t p = keepPosition(std::int64_t(playCursor.load()) + tempoPositionOffset);
    if (mtView.samplesPerPixel < kNoFollowZoom) return;
    // A redraw in progress holds the back buffer: skip the step rather than wait for it.
    if (mtCursorSuspended != 0) return;
    // The marked length is redrawn inside, so the readouts' lock comes first,
    // as in the MultiTrack paint.
    std::lock_guard<plat::Lock> readouts(timeDisplayLock);
    std::lock_guard<plat::Lock> back(backBufferLock);
    std::lock_guard<plat::Lock> hold(mtViewLock);
    // Stopped devices mean the stop has set the cursor where it rests.
    if (mtCursorSuspended != 0 || engineRunning.load() == 0) return;
    const std::uint32_t c = std::min(p, mtCursor.playEnd);
    mtCursor.cursor = c;
    if (followCursor(c, mtView, mtFollowColumn, mtView.lanesLeftX, mtView.clientRect.right, kMsgRedrawTracks,
                     mtCursorSuspended, EraseMtPlayCursor, DrawMtPlayCursor) != Follow::Moved)
        return;
    if (mtMarks.markEdge == 2) {
        mtMarks.markEnd = playCursor;
        DrawMtMarkedArea(1);
        ShowMarkedLength(std::uint32_t(engineSampleRate), 1, 0, 1);
    }
    if (engineState == kEngineRecordingWithPlay || engineState == kEngineRecording) DrawRecordProgress(1);
}

void ShowSoundFilePlayPosition() {
    const std::uint32_t p = sfPlayPosition(true);
    sfView.cursor = p;
    sfView.lastPlayPosition = p;
    ShowPosition(p, sfView.playRate, 0, 1, 1);
}

void ShowSoundFileRecordPosition() {
    const std::uint32_t p = playCursor;
    sfView.cursor = p;
    ShowPosition(p, sfView.playRate, 0, 1, 1);
}

namespace {

void followSoundFile(std::uint32_t p) {
    if (sfView.samplesPerPixel < kNoFollowZoom) return;
    // The line's move may redraw the waveform, whose lock comes first.
    std::lock_guard<plat::Lock> disk(diskReadLock);
    std::lock_guard<plat::Lock> back(backBufferLock);
    std::lock_guard<plat::Lock> hold(mtViewLock);
    if (sfFollowSuspended != 0) return;
    sfView.cursor = p;
    if (followCursor(p, sfView, sfFollowColumn, sfView.waveRect.left, sfView.waveRect.right, kMsgRedrawSoundFile,
                     sfFollowSuspended, eraseSfCursor, drawSfCursor) == Follow::Moved &&
        sfView.markEdge == 2)
        sfView.markEnd = p;
}

}  // namespace

void FollowSoundFilePlayCursor() { followSoundFile(sfPlayPosition(false)); }
void FollowSoundFileRecordCursor() { followSoundFile(playCursor); }

void ScrollSoundFileWithPlay() {
    std::lock_guard<plat::Lock> disk(diskReadLock);
    std::lock_guard<plat::Lock> back(backBufferLock);
    std::lock_guard<plat::Lock> hold(mtViewLock);
    if (sfFollowSuspended != 0) return;
    const std::uint32_t p = playCursor;
    if (p <= sfView.cursor) return;
    const std::uint32_t d = p - sfView.cursor;
    if (std::uint64_t(d) < 2ull * sfView.samplesPerPixel) return;
    sfView.originSample += d;
    sfView.cursor += d;
    RedrawSoundFileWaveform(1);
}
