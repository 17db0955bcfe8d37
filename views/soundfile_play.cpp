// SoundFile play on the engine's threads: the disk-stream thread reads ahead
// into the source ring, the mix thread moves blocks through the device's sum
// ring into its play ring in the device format, and the meter thread draws the
// two level meters of the view's left panel from meter queue 0.
//
// Each ring offset has one writer: the read-ahead the source write offset,
// the mix the source read offset, both sum-ring offsets and the device write
// offset, the driver the device read offset. Offsets shared across threads are
// stored after their data (release) and loaded before it (acquire).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/locks.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "app/threads.h"
#include "app/worker_threads.h"
#include "engine/console_link.h"
#include "engine/engine_buffers.h"
#include "engine/engine_preparation.h"
#include "engine/meter_collection.h"
#include "engine/meters.h"
#include "engine/mix_rings.h"
#include "engine/recording.h"
#include "engine/source_fetch.h"
#include "engine/transport.h"
#include "engine/wave_driver_model.h"
#include "app/interface_kit.h"
#include "platform/base/time.h"
#include "platform/fs/file.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/ui/window.h"
#include "session/sound_files.h"
#include "views/soundfile.h"

// Plays one sound file through a chain of rings, each step bounded by how full the next ring is. A
// start runs SetupSoundFilePlayBuffers first, which clears the stop reason and the offsets, then
// CheckSfOutputDevice and PrepareSfPlay, whose preload passes through the same read and mix steps
// the threads use later. While playing, the read-ahead step decodes into the source ring, and the
// mix cycle meters each block, converts it to the device format and decides when the play ends or
// has run dry. Meter records carry a file position, so the drawing shows them only once the play
// clock has reached them. A pending stop reason makes the read-ahead step and the mix cycles
// return early.
SfReadState sfRead{};
std::atomic<std::uint32_t> sfSourceWrite{0};
std::atomic<std::uint32_t> sfSourceRead{0};
// Counted in stereo frames, which are 8 bytes inside the engine. The device block depends on the
// file's width: 1024 frames take 4096 bytes at 16 bits and 8192 above that.
std::uint32_t sfBlockFrames = 1024;
std::uint32_t sfDeviceBlockBytes = 4096;
// The output pair being played, 0 to 11, or -1 when none is usable; the mix cycles do nothing
// while it is negative.
std::int32_t sfPlayDevice = -1;
SfMeterState sfMeters{};
std::int32_t sfMetersDrawnAsOne = 0;

namespace {

constexpr std::uint32_t kSourceRingBytes = kSoundFilePlayBufferBytes;
// Read-ahead pauses once less than 1 MiB of the source ring is free.
constexpr std::uint32_t kReadAheadThreshold = kSourceRingBytes - 1048576;
constexpr std::uint32_t kReadAheadBytes = kSfReadAheadFrames * 8;
// The meter rectangles on the plate, edges inclusive.
// Indexes of skin::kMeterNames.
constexpr std::int32_t kMeterZoom = 2;
constexpr std::int32_t kMeterZoomMono = 3;
// The two bars are 6 pixels wide and 269 high, with column 18 between them left to the plate. The
// clip lights share the bars' columns and cover their top ten rows, so they have to be drawn after
// the bars.
constexpr plat::Rect kLeftBar{12, 15, 17, 283};
constexpr plat::Rect kRightBar{19, 15, 24, 283};
constexpr plat::Rect kLeftClip{12, 15, 17, 24};
constexpr plat::Rect kRightClip{19, 15, 24, 24};

// The sum ring's offsets, both the mix thread's, and its used part: whole
// mix blocks, also for block sizes that do not divide the ring.
std::uint32_t sumWrite = 0, sumRead = 0, sumUsed = kDeviceSumRingBytes;

StereoFrame* sourceRing() { return reinterpret_cast<StereoFrame*>(soundFilePlayBuffer); }
StereoFrame* decodeBuffer() { return reinterpret_cast<StereoFrame*>(sourceDecodeBuffer); }

bool stopping() { return engineStopReason.load() != kStopNone; }

// The first reason wins: the exchange succeeds only while no stop is pending, so a later cause
// can't hide the one that really ended the play.
void stopOnce(std::int32_t reason) {
    std::int32_t none = kStopNone;
    engineStopReason.compare_exchange_strong(none, reason);
}

// Both offsets are loaded with acquire because the read-ahead and the mix thread each call this,
// and each of them needs the other's offset together with the data behind it.
std::uint32_t sourceFill() {
    return RingLead(sfSourceWrite.load(std::memory_order_acquire), sfSourceRead.load(std::memory_order_acquire),
                    kSourceRingBytes);
}

// Fills in up to two runs, since a run stops at the ring's end and the rest starts again at offset
// 0. The new write offset is published once, after all the zeros are in place.
void writeSilence(std::uint32_t frames) {
    std::uint32_t at = sfSourceWrite.load(std::memory_order_relaxed);
    for (std::uint32_t left = frames; left > 0;) {
        const std::uint32_t n = std::min(left, (kSourceRingBytes - at) / 8);
        std::memset(soundFilePlayBuffer + at, 0, n * 8);
        at = RingAdvance(at, n * 8, kSourceRingBytes);
        left -= n;
    }
    sfSourceWrite.store(at, std::memory_order_release);
}

// Called from the mix side, which owns the write offset and may load it relaxed; the read offset
// is moved by the driver and needs acquire.
std::uint32_t deviceFill(std::int32_t d) {
    return RingLead(devicePlayWriteOffset[d].load(std::memory_order_relaxed),
                    devicePlayReadOffset[d].load(std::memory_order_acquire), DevicePlayRingUsedBytes());
}

// When the client area below the title bar is shorter than the button plate, the meters are
// neither computed nor drawn.
bool plateFits() {
    const SoundFileViewState& v = sfView;
    return v.clientBottom - titleBarHeight >= SkinHeight(skin::Audio_SF_Btn_Bar_X);
}

std::int32_t plateTop() { return sfView.contentRect.bottom - SkinHeight(skin::Audio_SF_Btn_Bar_X); }

// Gathers the absolute peak of each side until blockFrames frames have been seen, then queues one
// record. Mix blocks and meter blocks are independent, so a partly filled meter block carries over
// to the next call through framesInBlock.
void meterFrames(const StereoFrame* f, std::uint32_t count) {
    SfMeterState& m = sfMeters;
    if (!plateFits()) {
        // The position has to advance even without metering, or the records made after the plate
        // fits again would be stamped too early.
        m.nextPosition += count;
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::int32_t s[2] = {f[i].left, f[i].right};
        for (int side = 0; side < 2; ++side) {
            // Negating in unsigned arithmetic keeps the most negative 32-bit value defined. A
            // sample of -8388608 gives 8388608, which is over the limit, so it sets the clip flag
            // and is cut to 8388607. The flag stays set until the clip lights are cleared or a new
            // play starts.
            std::uint32_t a = s[side] < 0 ? 0u - std::uint32_t(s[side]) : std::uint32_t(s[side]);
            if (a > 8388607) {
                m.clip[side] = 1;
                a = 8388607;
            }
            m.peak[side] = std::max(m.peak[side], a);
        }
        if (++m.framesInBlock < m.blockFrames) continue;
        // The highest peak since the start of the play, over both sides; unlike the peaks below,
        // it is not cleared after each block.
        m.heldPeak = std::max({m.heldPeak, std::int32_t(m.peak[0]), std::int32_t(m.peak[1])});
        for (int side = 0; side < 2; ++side)
            m.step[side] = std::max(LookupMeterScaleStep(std::int32_t(m.peak[side])), m.step[side] - engineMeterFallSteps[1]);
        // Word 0 is the position DrawSfPlayMeters compares with the play clock, words 3 and 4 are
        // the bar steps, and 5 and 6 the clip flags. The steps rise at once but fall by no more
        // than engineMeterFallSteps[1] per record.
        const std::int32_t record[8] = {std::int32_t(m.nextPosition), 0, 0, m.step[0], m.step[1], m.clip[0], m.clip[1],
                                        m.heldPeak};
        MeterBlockQueue& q = SfMeterQueue();
        if (q.blocks != nullptr)
            PublishQueueRecord(reinterpret_cast<std::int32_t*>(q.blocks), kMeterQueueBytes, q.writeOffset, &q.readOffset,
                               record, 8);
        m.peak[0] = m.peak[1] = 0;
        m.framesInBlock = 0;
        m.nextPosition += m.blockFrames;
    }
}

// One mix block into the sum ring; false when the read-ahead has not caught up.
bool mixOneBlock() {
    SfReadState& r = sfRead;
    StereoFrame* work = mixWorkBuffer;
    const std::uint32_t block = sfBlockFrames;
    std::uint32_t take = 0;
    if (r.allTaken == 0) {
        const std::uint32_t avail = sourceFill() / 8;
        if (avail >= block) {
            take = block;
        } else if (r.readDone.load(std::memory_order_acquire) != 0) {
            // The last frames, then silence to the block's end.
            take = avail;
            // With 1000 frames left and a block of 1024, take is 1000 and 24 frames of silence
            // complete the block. From here on, the mix cycle stops mixing and waits for the
            // device to drain.
            r.allTaken = 1;
        } else {
            return false;
        }
    }
    const std::uint32_t read = sfSourceRead.load(std::memory_order_relaxed);
    if (take > 0) CopyFramesFromRing(sourceRing(), kSourceRingBytes, read, work, take);
    if (take < block) std::memset(work + take, 0, (block - take) * 8);
    meterFrames(work, block);
    CopyFramesToRing(deviceSumRings[sfPlayDevice].base, sumUsed, sumWrite, work, block);
    sumWrite = RingAdvance(sumWrite, block * 8, sumUsed);
    // Published only after the frames have been copied out, because the read-ahead may overwrite
    // this space as soon as it sees the new offset.
    sfSourceRead.store(RingAdvance(read, take * 8, kSourceRingBytes), std::memory_order_release);
    r.nextFrame += take;
    return true;
}

// Tops the sum ring up to a single mix block, which writeDeviceBlock then takes out again. It
// gives up without waiting when the source ring is short, and the next cycle tries again.
void mixBlocks() {
    while (!stopping() && RingLead(sumWrite, sumRead, sumUsed) < sfBlockFrames * 8)
        if (!mixOneBlock()) return;
}

// Moves one block from the sum ring to the device ring, converting it on the way. It does nothing
// when a stop is pending, when there is no device ring, or when the sum ring holds less than a
// block.
void writeDeviceBlock() {
    const std::int32_t d = sfPlayDevice;
    if (stopping() || d < 0 || devicePlayRings[d] == nullptr) return;
    if (RingLead(sumWrite, sumRead, sumUsed) < sfBlockFrames * 8) return;
    StereoFrame* work = mixWorkBuffer;
    CopyFramesFromRing(deviceSumRings[d].base, sumUsed, sumRead, work, sfBlockFrames);
    sumRead = RingAdvance(sumRead, sfBlockFrames * 8, sumUsed);
    if (qdvLinkActive.load(std::memory_order_relaxed) != 0) {
        // The console takes the sums as they are and converts them itself.
        WriteQdvDeviceFrames(d, work, sfBlockFrames);
        return;
    }
    const bool softClip = prefs.softClipping != 0;
    const std::uint32_t write = devicePlayWriteOffset[d].load(std::memory_order_relaxed);
    // The block is written in one straight run with no split at the ring's end, so the used part
    // of the device ring has to be a whole number of device blocks.
    std::uint8_t* out = devicePlayRings[d] + write;
    // The block size alone selects the format: 4 bytes per frame means two 16-bit samples,
    // anything else two 32-bit words.
    if (sfDeviceBlockBytes == sfBlockFrames * 4) {
        auto* s = reinterpret_cast<std::int16_t*>(out);
        for (std::uint32_t i = 0; i < 2 * sfBlockFrames; ++i) {
            // The shift drops the low 8 of the 24 bits, so 8388607 becomes 32767. Soft clipping
            // then holds the value within a symmetric range, turning -32768 into -32767.
            std::int32_t v = (&work[i / 2].left)[i % 2] >> 8;
            if (softClip) v = std::clamp(v, -32767, 32767);
            s[i] = std::int16_t(v);
        }
    } else {
        auto* w = reinterpret_cast<std::int32_t*>(out);
        for (std::uint32_t i = 0; i < 2 * sfBlockFrames; ++i) {
            std::int32_t v = (&work[i / 2].left)[i % 2];
            if (softClip) v = std::clamp(v, -8388607, 8388607);
            // The 24-bit sample sits in the upper three bytes of the word, so 0x7FFFFF is stored
            // as 0x7FFFFF00. The shift is done unsigned because of negative samples.
            w[i] = std::int32_t(std::uint32_t(v) << 8);
        }
    }
    devicePlayWriteOffset[d].store(RingAdvance(write, sfDeviceBlockBytes, DevicePlayRingUsedBytes()),
                                   std::memory_order_release);
}

void runMixStep() {
    mixBlocks();
    writeDeviceBlock();
}

// One read-ahead step; priming skips the fill test.
void readAheadStep(bool priming) {
    SfReadState& r = sfRead;
    // Held across the whole step, while ReadSoundFileForPlay takes the same lock again inside it.
    // This depends on plat::Lock allowing the thread that owns it to enter once more.
    std::lock_guard<plat::Lock> disk(diskReadLock);
    if (stopping() || r.readDone.load(std::memory_order_relaxed) != 0) return;
    if (!priming && sourceFill() >= kReadAheadThreshold) return;
    std::uint32_t n = kSfReadAheadFrames;
    for (;;) {
        // Fills one step of n frames, from several pieces if needed. With 100 frames left before a
        // loop end, the first pass reads 100 and the remaining n - 100 come from the loop's start.
        // Since n shrinks by k even after a failed read, the loops always come to an end.
        while (r.framesLeft != 0) {
            const std::uint32_t k = std::min(r.framesLeft, n);
            if (ReadSoundFileForPlay(k) < 0) r.framesLeft = 0;  // a failed read ends the range
            n -= k;
            if (n == 0) return;
        }
        // A loop restarts mid-step, so it joins without a gap; one of no length stops.
        if (engineState.load() == kEngineSfLoopMarked && sfView.loopEnd > sfView.loopBegin) {
            // filePos counts bytes from the start of the sample data, not from the start of the
            // file: frame 1000 at 4 bytes per frame is 4000. ReadSoundFileForPlay adds the header
            // offset.
            r.filePos = sfView.loopBegin * r.blockAlign;
            r.framesLeft = sfView.loopEnd - sfView.loopBegin;
            continue;
        }
        writeSilence(n);
        // Set last, after the silence that completes the step. Every later read-ahead step returns
        // at once until PrepareSfPlay clears it.
        r.readDone.store(1, std::memory_order_release);
        return;
    }
}

// The zone is in plate coordinates with inclusive edges. The bitmap's origin is placed at the
// plate's own corner, so each pixel returns to where it came from.
void restorePlate(const plat::Rect& zone) {
    if (sfView.windowDc == 0) return;
    BlitBitmapRect(zone, SkinBitmap(skin::Audio_SF_Btn_Bar_X), sfView.windowDc, 0, plateTop());
}

// A bar of step s drawn upward from its bottom, the rest of it from the plate.
void drawBar(const plat::Rect& bar, std::int32_t step, std::int32_t bitmap) {
    const SkinBitmaps& b = skinBitmaps;
    const BitmapDescription& info = b.meterInfo[bitmap];
    const std::int32_t height = bar.bottom - bar.top + 1;
    // The step is used directly as a height in pixels, limited by both the bitmap and the bar. For
    // the left bar, a step of 100 restores the plate in rows 15 to 183 and draws the meter in rows
    // 184 to 283. The bitmap's bottom row is aligned with the bar's, so a given colour stays at a
    // fixed height.
    const std::int32_t s = std::clamp(std::min(step, info.height), 0, height);
    if (s < height) restorePlate({bar.left, bar.top, bar.right, bar.bottom - s});
    if (s == 0 || info.width <= 0 || sfView.windowDc == 0) return;
    const std::int32_t w = std::min(bar.right - bar.left, info.width - 1);
    BlitBitmapRect({0, info.height - s, w, info.height - 1}, b.meters[bitmap], sfView.windowDc, bar.left,
                   plateTop() + bar.bottom + 1 - info.height);
}

void drawPeakLine(const plat::Rect& bar, std::int32_t level) {
    if (level <= 0 || sfView.windowDc == 0) return;
    // The line is two pixels high, since the fill leaves out the right and bottom edges of its
    // rectangle. Level 1 covers rows 282 and 283 of the plate, and levels of 268 or more start at
    // row 15.
    const std::int32_t y = plateTop() + bar.bottom - std::min(level, bar.bottom - bar.top);
    plat::Rect r{bar.left, y, bar.right + 1, y + 2};
    plat::fillRect(sfView.windowDc, r, solidBrushes[11]);
}

void drawClip(const plat::Rect& light) {
    const BitmapDescription& info = skinBitmaps.meterInfo[kMeterZoom];
    if (sfView.windowDc == 0 || info.width <= 0) return;
    BlitBitmapRect({0, 0, std::min(light.right - light.left, info.width - 1), light.bottom - light.top},
                   skinBitmaps.meters[kMeterZoom], sfView.windowDc, light.left, plateTop() + light.top);
}

std::int32_t peakHoldValue() { return EffectivePeakHoldMode(); }

// Storage used when meter queue 0 has no blocks of its own, so the view's meters can run without
// it.
MeterBlock ownMeterRecords[kMeterQueueBlocks];

}  // namespace

// Every user of the queue goes through here, which guarantees that blocks is set. A first word of
// -1 marks a record as not yet filled, and the drawing stops there.
MeterBlockQueue& SfMeterQueue() {
    MeterBlockQueue& q = meterQueues[0];
    if (q.blocks == nullptr) {
        q.blocks = ownMeterRecords;
        q.blocks[0].words[0] = -1;
    }
    return q;
}

// --- the start ---

void SetupSoundFilePlayBuffers(std::uint32_t blockSamples, std::uint32_t preloadSamples) {
    // Reset for a new play, before CheckSfOutputDevice and PrepareSfPlay. The offsets are stored
    // relaxed, so no worker or driver may be using the rings at this time. With the console link
    // active, both requested sizes give way to the link's own.
    const bool linked = qdvLinkActive.load() != 0;
    if (linked) blockSamples = preloadSamples = kQdvLinkBufferFrames;
    const std::uint32_t block = std::max<std::uint32_t>(blockSamples, 1);
    sfBlockFrames = block;
    sfDeviceBlockBytes = block * (sfView.fileBits <= 16 ? 4u : 8u);
    mixFrames = block;
    mixBytes = block * 8;
    outputDeviceBytes = sfDeviceBlockBytes;
    inputFrames = std::max<std::uint32_t>(preloadSamples, 1);
    inputDeviceBytes = inputFrames * (sfView.fileBits <= 16 ? 4u : 8u);
    // Rounds the ring down to whole mix blocks. With 1000-frame blocks of 8000 bytes, a ring of
    // 65536 bytes would use 64000, so a block never straddles the wrap.
    sumUsed = kDeviceSumRingBytes / (block * 8) * (block * 8);
    // Has to come before the preload, whose read and mix steps do nothing while a stop reason is
    // pending.
    ClearEngineStopReason();
    sfFollowSuspended = 0;
    for (std::int32_t d = 0; d < 12; ++d) {
        devicePlayWriteOffset[d].store(0, std::memory_order_relaxed);
        devicePlayReadOffset[d].store(0, std::memory_order_relaxed);
    }
    sfSourceWrite.store(0, std::memory_order_relaxed);
    sfSourceRead.store(0, std::memory_order_relaxed);
    sumWrite = sumRead = 0;
    if (linked) PublishQdvSoundFileSlot(std::clamp(sfView.outputDevice, 0, 11));
}

// Returns 0 when the chosen pair can play, and 1 after a warning otherwise. On failure
// sfPlayDevice goes back to -1, which keeps the mix cycles idle, and the device list is left
// empty. The list ends at its first -1.
std::int32_t CheckSfOutputDevice() {
    const std::int32_t d = std::clamp(sfView.outputDevice, 0, 11);
    outputDeviceList[0] = d;
    outputDeviceList[1] = -1;
    std::fill(std::begin(inputDevicesUsed), std::end(inputDevicesUsed), 0);
    masterOutputDevice = d;
    masterInputDevice = -1;
    sfPlayDevice = d;
    if (qdvLinkActive.load() != 0) {
        // The console plays every pair, with or without a device of ours.
        if (deviceSumRings[d].base != nullptr && AllocDevicePlayRing(d) == 0) return 0;
        sfPlayDevice = -1;
        outputDeviceList[0] = -1;
        ShowWarning("Memory Allocation Error!");
        return 1;
    }
    if (prefs.waveOutIds[d] < 0 || deviceSumRings[d].base == nullptr || devicePlayRings[d] == nullptr) {
        char text[96];
        std::snprintf(text, sizeof text, "One Or More Outputs Are Assigned To InActive Out-Device %u ", unsigned(d + 1));
        sfPlayDevice = -1;
        outputDeviceList[0] = -1;
        ShowWarning(text);
        return 1;
    }
    return 0;
}

// Builds the whole read state for a new play, then preloads the device ring. The state has to be
// complete before the first readAheadStep, which would return at once if readDone were still set
// from the previous play.
std::int32_t PrepareSfPlay() {
    SoundFileViewState& v = sfView;
    SfReadState& r = sfRead;
    PauseRegionCacheThread();
    std::uint32_t start = v.playStart;
    const std::int32_t state = engineState.load();
    // Except in plain play, a start outside the marked range goes back to its beginning and takes
    // the cursor along. For a range of 1000 to 5000, a start at 3000 is kept while 6000 becomes
    // 1000.
    if (state != kEngineSfPlay && !(v.rangeBegin < start && start < v.rangeEnd)) start = v.cursor = v.rangeBegin;
    playClockRate = v.playRate;
    clockStartPosition = start;
    playCursor = start;
    playClockOffset = 0;
    playClockLatency = 0;
    devicePlayedFrames = 0;
    deviceCapturedFrames = 0;
    if (state == kEngineSfLoopMarked) v.loopBegin = v.rangeBegin, v.loopEnd = v.rangeEnd;
    const std::uint32_t length = SfFileFrames();
    // Plain play runs to the end of the file and ignores the range; the other modes stop at the
    // range's end, cut to the file's length. A start at or past the end leaves no frames, and only
    // silence is preloaded.
    const std::uint32_t end = state == kEngineSfPlay ? length : std::min(v.rangeEnd, length);
    r.framesLeft = end > start ? end - start : 0;
    r.blockAlign = v.info.blockAlign;
    r.handle = v.info.handle;
    r.formatCode = v.info.formatCode;
    r.dataOffset = std::uint32_t(v.info.dataOffset);
    r.filePos = start * r.blockAlign;
    r.nextFrame = start;
    r.readDone = 0;
    r.allTaken = 0;
    SfMeterState& m = sfMeters;
    m = SfMeterState{};
    m.blockFrames = std::max<std::uint32_t>(RescaleRounded(1024, 44100, v.playRate), 1);
    // One past the first frame of the meter block, so its record becomes due only when the play
    // clock has moved beyond that frame.
    m.nextPosition = start + 1;
    MeterBlockQueue& q = SfMeterQueue();
    q.writeOffset = 0;
    q.readOffset = 0;
    if (q.blocks != nullptr) q.blocks[0].words[0] = -1;
    ResetSfMeterPeaks();
    // The preload: a read-ahead step and a mix step per device buffer.
    r.priming = 1;
    for (std::uint32_t i = 0; i < preloadCount; ++i) {
        readAheadStep(true);
        // If the range ends during the preload, the remaining device blocks are filled with zeros
        // directly. The device ring then still holds its full preloadCount of blocks.
        if (r.allTaken == 0) {
            runMixStep();
        } else if (sfPlayDevice >= 0 && devicePlayRings[sfPlayDevice] != nullptr) {
            const std::int32_t d = sfPlayDevice;
            const std::uint32_t write = devicePlayWriteOffset[d].load(std::memory_order_relaxed);
            std::memset(devicePlayRings[d] + write, 0, sfDeviceBlockBytes);
            devicePlayWriteOffset[d].store(RingAdvance(write, sfDeviceBlockBytes, DevicePlayRingUsedBytes()),
                                           std::memory_order_release);
        }
    }
    r.priming = 0;
    return 0;
}

// --- the threads' steps ---

void ReadAheadSoundFilePlay() { readAheadStep(false); }

// Reads, decodes and appends up to the given number of frames, returning how many went into the
// source ring or -1 on failure. Frames missing from the file are made up with zeros and counted:
// asked for 1024 with 300 left in the file, it appends 300 real and 724 silent frames, sets
// framesLeft to 0 and returns 1024.
std::int32_t ReadSoundFileForPlay(std::uint32_t frames) {
    SfReadState& r = sfRead;
    if (frames == 0) return 0;
    const std::uint32_t bytesPerFrame = DecodedFormatFrameBytes(r.formatCode);
    if (bytesPerFrame == 0 || r.blockAlign == 0 || sourceReadBuffer == nullptr || soundFilePlayBuffer == nullptr) return -1;
    // The limit uses the larger of the file's frame size and the 8 bytes of a decoded frame, so
    // neither form exceeds kFetchReadBytes.
    frames = std::min(frames, kFetchReadBytes / std::max(bytesPerFrame, 8u));
    // The seek and the read belong together, as another reader of the same handle could otherwise
    // move the file position between them.
    std::lock_guard<plat::Lock> disk(diskReadLock);
    std::uint32_t done = 0;
    if (!plat::setFilePointer(r.handle, std::int64_t(r.dataOffset) + r.filePos, plat::kFileBegin, nullptr) ||
        !plat::readFile(r.handle, sourceReadBuffer, frames * bytesPerFrame, &done))
        return -1;
    r.filePos += done;
    const std::uint32_t got = done / bytesPerFrame;
    DecodeSourceFrames(r.formatCode, sourceReadBuffer, got, 0, decodeBuffer());
    // A file shorter than its header says plays silence there, and its range ends.
    if (got < frames) {
        std::memset(decodeBuffer() + got, 0, std::size_t(frames - got) * 8);
        r.framesLeft = 0;
    } else {
        r.framesLeft -= std::min(r.framesLeft, frames);
    }
    const std::uint32_t at = sfSourceWrite.load(std::memory_order_relaxed);
    CopyFramesToRing(sourceRing(), kSourceRingBytes, at, decodeBuffer(), frames);
    sfSourceWrite.store(RingAdvance(at, frames * 8, kSourceRingBytes), std::memory_order_release);
    return std::int32_t(frames);
}

// A pass that finds a stop pending touches nothing: the teardown may be
// closing the device on the user-interface thread meanwhile, and only the
// reason's reset tells this thread it is done.
void RunSfPlayMixCycle() {
    if (stopping()) return;
    const std::int32_t d = sfPlayDevice;
    if (d < 0) return;
    if (qdvLinkActive.load(std::memory_order_relaxed) != 0) {
        // Over the link, the console's fill level takes the place of the device ring and the
        // silent-buffer count: the end is reached once everything is taken and the fill has
        // dropped to 0.
        const std::uint32_t fill = QdvPlayFill();
        if (fill >= playAheadBytes) workerThreads[kMixThread].userCount = 1;
        else if (sfRead.allTaken == 0) runMixStep();
        else if (fill < 1) stopOnce(kStopEndReached);
        return;
    }
    // Enough is queued when preloadCount device blocks are waiting; the pass then mixes nothing.
    if (deviceFill(d) >= preloadCount * sfDeviceBlockBytes) {
        workerThreads[kMixThread].userCount = 1;
        return;
    }
    // The source is used up, but the device still holds sound. The end is declared only after the
    // device has counted preloadCount silent buffers, so the tail is heard in full.
    if (sfRead.allTaken != 0) {
        plat::sleepMs(1);
        if (silentBufferCount[d].load(std::memory_order_relaxed) >= preloadCount) stopOnce(kStopEndReached);
        return;
    }
    runMixStep();
    // A silent buffer while frames are still to come means the device ran dry, which ends the play
    // with the overrun reason.
    if (silentBufferCount[d].load(std::memory_order_relaxed) != 0) stopOnce(kStopPlayOverrun);
}

// Uses the same sum ring and device conversion as the play, but takes its frames from the recorder
// instead of the source ring. Each call puts one block in and normally takes one out, so the sum
// ring does not build up.
void MixSfRecordMonitorBlock() {
    const std::int32_t d = sfPlayDevice;
    if (d < 0 || deviceSumRings[d].base == nullptr) return;
    // The recorded input as it comes; silence until it does.
    TakeSfRecordMonitorFrames(mixWorkBuffer, sfBlockFrames);
    CopyFramesToRing(deviceSumRings[d].base, sumUsed, sumWrite, mixWorkBuffer, sfBlockFrames);
    sumWrite = RingAdvance(sumWrite, sfBlockFrames * 8, sumUsed);
    writeDeviceBlock();
}

// The counterpart of RunSfPlayMixCycle for monitoring. There is no source that can end, so any
// silent buffer counts as an overrun.
void RunSfRecordMonitorCycle() {
    if (stopping()) return;
    const std::int32_t d = sfPlayDevice;
    if (d < 0) return;
    if (deviceFill(d) >= preloadCount * sfDeviceBlockBytes) {
        workerThreads[kMixThread].userCount = 1;
        return;
    }
    MixSfRecordMonitorBlock();
    if (silentBufferCount[d].load(std::memory_order_relaxed) != 0) stopOnce(kStopPlayOverrun);
}

void DrawSfPlayMeters() {
    MeterBlockQueue& q = SfMeterQueue();
    SfMeterState& m = sfMeters;
    if (q.blocks == nullptr) return;
    // Computed in 64 bits because the offset can exceed the cursor near the start, and a negative
    // result has to stay below every record's position.
    const std::int64_t now = std::int64_t(playCursor.load()) - playClockOffset.load();
    std::int32_t steps[2] = {-1, -1}, clips[2] = {0, 0};
    bool any = false;
    std::uint32_t read = q.readOffset.load(std::memory_order_relaxed);
    // Takes every record that is due by now. The steps keep the maximum over all of them, so a
    // short peak survives a late redraw, while the clip flags come from the newest. The guard ends
    // the loop after one trip round the queue even if the writer keeps adding.
    for (std::uint32_t guard = 0; guard < kMeterQueueBlocks; ++guard) {
        if (read == q.writeOffset.load(std::memory_order_acquire)) break;
        const MeterBlock& b = q.blocks[read / sizeof(MeterBlock)];
        if (b.words[0] == -1 || std::int64_t(std::uint32_t(b.words[0])) > now) break;
        steps[0] = std::max(steps[0], b.words[3]);
        steps[1] = std::max(steps[1], b.words[4]);
        clips[0] = b.words[5];
        clips[1] = b.words[6];
        any = true;
        read = RingAdvance(read, sizeof(MeterBlock), kMeterQueueBytes);
    }
    // Stored before the visibility tests, so the queue keeps draining while the window is hidden.
    q.readOffset.store(read, std::memory_order_release);
    if (!any) return;
    const SoundFileViewState& v = sfView;
    if (v.hwnd == 0 || !plat::isWindowVisible(v.hwnd) || !plateFits()) return;
    const std::int32_t hold = peakHoldValue();
    for (int side = 0; side < 2; ++side) {
        // A step at or above the peak line lifts it and restarts the hold. Otherwise mode 1 drops
        // the line at once, mode 2 keeps it, and any other value counts draws: with a hold of 3,
        // three draws leave it alone and the fourth lowers it by one step.
        if (steps[side] >= m.level[side]) {
            m.level[side] = steps[side];
            m.hold[side] = hold;
        } else if (hold == 1) {
            m.level[side] = 0;
        } else if (hold != 2) {
            if (m.hold[side] > 0) --m.hold[side];
            else if (m.level[side] > 0) --m.level[side];
        }
    }
    // When both sides and both peak lines agree, a single wide bar spans columns 12 to 24,
    // including the gap between the two.
    const bool oneBar = steps[0] == steps[1] && m.level[0] == m.level[1];
    m.drawnClip[0] = clips[0], m.drawnClip[1] = clips[1];
    sfMetersDrawnAsOne = oneBar ? 1 : 0;
    if (oneBar) {
        drawBar({kLeftBar.left, kLeftBar.top, kRightBar.right, kLeftBar.bottom}, steps[0], kMeterZoomMono);
    } else {
        drawBar(kLeftBar, steps[0], kMeterZoom);
        drawBar(kRightBar, steps[1], kMeterZoom);
    }
    drawPeakLine(kLeftBar, m.level[0]);
    drawPeakLine(kRightBar, m.level[1]);
    if (clips[0] != 0) drawClip(kLeftClip);
    if (clips[1] != 0) drawClip(kRightClip);
}

// Clears the peak lines and restores the plate behind both bars, but leaves the clip flags as they
// are. PrepareSfPlay calls it after renewing the meter state, since the hold counts start from the
// current hold mode rather than from zero.
void ResetSfMeterPeaks() {
    SfMeterState& m = sfMeters;
    m.level[0] = m.level[1] = 0;
    m.hold[0] = m.hold[1] = peakHoldValue();
    if (sfView.hwnd != 0 && plat::isWindowVisible(sfView.hwnd) && plateFits())
        restorePlate({kLeftBar.left, kLeftBar.top, kRightBar.right, kLeftBar.bottom});
}

// Zeroes the flags that meterFrames copies into each new record, then restores only the top ten
// rows where the lights are drawn.
void ClearSfClipLights() {
    sfMeters.clip[0] = sfMeters.clip[1] = 0;
    if (sfView.hwnd != 0 && plat::isWindowVisible(sfView.hwnd) && plateFits())
        restorePlate({kLeftClip.left, kLeftClip.top, kRightClip.right, kLeftClip.bottom});
}
