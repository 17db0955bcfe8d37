// Entry source binding. Timeline positions and soft-edge lengths are session
// samples; read starts, frame counts and region bounds are file frames; the
// rate ratio converts between them (100000000 = 1), truncating.
//
// The loaders run on the user-interface thread before the devices start, and
// on the disk-stream thread for a track whose ring the mix side is reading:
// they touch only stream words and the ring's write side.
#include "engine/entry_binding.h"

#include <algorithm>
#include <mutex>

#include "app/locks.h"
#include "engine/engine_preparation.h"
#include "engine/mix_rings.h"
#include "engine/region_cache.h"
#include "engine/strip_block.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "session/sample_formats.h"
#include "session/session_file.h"

namespace {

// The distance in frames that a reposition without a given place works ahead of the mix position;
// the same number of frames already in the ring stays there to be played meanwhile.
constexpr std::uint32_t kRepositionLead = 8192;

// Converts lengths between session samples and file frames. The ratio is not zero, because
// bindFile and LoadTrackEntrySource put kUnitRatio in its place, so toTimeline can divide by it.
// Both directions truncate: a 44100 file at 48000 has ratio 91875000, so 1000 samples become 918
// frames, and 918 frames come back as 999 samples.
struct Binding {
    std::uint32_t ratio;  // 100000000 when the entry needs no conversion
    std::uint32_t toFile(std::uint32_t samples) const {
        return static_cast<std::uint32_t>(std::uint64_t(samples) * ratio / kUnitRatio);
    }
    std::uint32_t toTimeline(std::uint32_t frames) const {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(frames) * kUnitRatio / ratio, kLastPosition));
    }
};

// Returns the region, and its file through the second argument, if both table records can be read
// from; otherwise null, with the file pointer left untouched. The block-align test matters later:
// fileFrames and bindCache divide by that value.
const RegionRecord* usableRegion(std::int32_t region, const SoundFileRecord** file) {
    if (region < 0 || regionTable == nullptr || std::uint32_t(region) >= regionCapacity) return nullptr;
    const RegionRecord& r = regionTable[region];
    if (r.state != kStateRegion || r.file < 0 || soundFileTable == nullptr ||
        std::uint32_t(r.file) >= soundFileCapacity)
        return nullptr;
    const SoundFileRecord& f = soundFileTable[r.file];
    if (f.state != kStateSoundFile || f.streamHandle == kMissingFileHandle || f.dataOffset <= 0 ||
        f.blockAlign == 0)
        return nullptr;
    *file = &f;
    return &r;
}

// Stays on the end marker, so a loop that steps through entries cannot run off the table.
const MtEntry* following(const MtEntry* entry) { return entry->type == kTableEnd ? entry : entry + 1; }

// Slot 0 means that no block is held, so a second call on the same reader does nothing.
void releaseCache(SourceReader& r) {
    if (r.ramSlot != 0) ReleaseRegionCache(r.ramSlot);
    r.ramSlot = 0;
    r.ramCache = nullptr;
    r.ramBytes = 0;
}

// The file words of a reader from its region and file; the ratio with its
// range check. Returns the ratio arithmetic.
Binding bindFile(SourceReader& r, const RegionRecord& region, const SoundFileRecord& file, const MtEntry& e,
                 std::uint8_t* readBuffer) {
    // The old slot has to be given back before the reader is bound again, as bindCache overwrites
    // the slot number and the hold would be lost.
    releaseCache(r);
    r.fileHandle = file.streamHandle;
    r.dataOffset = static_cast<std::uint32_t>(file.dataOffset);
    r.formatCode = file.formatCode;
    r.frameBytes = file.blockAlign;
    r.dataBytes = file.dataBytes;
    r.fileRate = file.sampleRate;
    r.readStart = region.start;
    // Starts as the bare region length in file frames. The callers add the soft-edge material
    // outside the region and subtract what the stream has already passed.
    r.entryFramesLeft = static_cast<std::int32_t>(region.end - region.start);
    r.readBuffer = readBuffer;
    // The buffer still holds whatever the previous entry read, so it is marked stale and its
    // position set to the block's end.
    r.readBufferPos = kReadBlockBytes;
    r.readBufferStale = 1;
    r.reverse = e.reverse == 1 ? 1 : 0;
    r.fadeInActive = r.fadeOutActive = 0;
    r.resampler = ResamplerState{};
    const std::uint32_t ratio =
        EntryRateRatio(file.sampleRate, static_cast<std::uint32_t>(engineSampleRate), e.variSpeed);
    // A ratio out of range comes back as 0 with a stop already requested; unity stands in so that
    // the remaining arithmetic can run without dividing by zero.
    return Binding{ratio != 0 ? ratio : kUnitRatio};
}

// The cached block serves the reader only when it holds the whole span the
// reader will deliver: [first, first + frames) in file frames.
void bindCache(SourceReader& r, const RegionRecord& region, std::uint32_t first, std::uint32_t frames) {
    const std::uint32_t slot = LoadCacheWord(region.ramCache);
    if (slot == 0) return;
    const RegionCacheView view = AcquireRegionCache(slot);
    if (view.bytes == nullptr) return;
    const std::uint32_t leadIn = LoadCacheWord(region.cacheLeadIn);
    // The cached block begins a lead-in before the region, or at the file's first frame when the
    // region starts closer to it than that.
    const std::uint64_t cacheStart = region.start >= leadIn ? region.start - leadIn : 0;
    const std::uint64_t cacheFrames = view.size / r.frameBytes;
    // With a region start of 1000, a lead-in of 200 and 5000 cached frames, the block covers 800
    // to 5800: a span of 4900 frames from 900 fits, one of 4901 does not. A span that doesn't fit
    // gives its hold back at once and the reader stays on the file.
    if (first < cacheStart || first + std::uint64_t(frames) > cacheStart + cacheFrames) {
        ReleaseRegionCache(slot);
        return;
    }
    r.ramSlot = slot;
    r.ramCache = view.bytes;
    r.ramBytes = view.size;
    // A byte offset into the block. A reversed reader starts at the end of its span and works
    // down, a forward one at the beginning.
    r.ramPos = static_cast<std::int64_t>((r.reverse != 0 ? first + frames : first) - cacheStart) * r.frameBytes;
}

// Leaves the state zeroed when no conversion is needed, so a resampler ratio of 0 means unity;
// bindMain and LoadTrackEntrySource test for that.
void startResampler(SourceReader& r, const Binding& b, std::uint32_t budget) {
    ResamplerState& s = r.resampler;
    s = ResamplerState{};
    if (b.ratio == kUnitRatio) return;
    s.ratio = b.ratio;
    s.framesToGo = static_cast<std::int32_t>(budget);
    InitResampler(&s, r.fileRate, static_cast<std::uint32_t>(engineSampleRate), 0);
}

// The running state of the overlap's converter continues in the main one.
void takeOverResampler(ResamplerState& to, const ResamplerState& from) {
    // The ratio and framesToGo are left out on purpose: startResampler has just set them for the
    // span the main reader still has to deliver.
    to.outCounter = from.outCounter;
    to.fraction = from.fraction;
    to.consumedBytes = from.consumedBytes;
    to.carryCount = from.carryCount;
    to.carry[0] = from.carry[0];
    to.carry[1] = from.carry[1];
    to.phase = from.phase;
    to.warmUp = from.warmUp;
    to.history = from.history;
    to.lowpassWarmUp = from.lowpassWarmUp;
    to.lowpassHistory = from.lowpassHistory;
}

// A rising ramp from silence and a falling one from unity over length samples.
SoftEdgeRamp armFadeIn(SourceReader& r, std::uint32_t length) {
    const SoftEdgeRamp ramp = SoftEdgeRampFor(length);
    r.fadeInInterval = ramp.interval;
    r.fadeInStep = ramp.step;
    r.fadeInGain = 0;
    r.fadeInActive = 1;
    return ramp;
}

SoftEdgeRamp armFadeOut(SourceReader& r, std::uint32_t length) {
    const SoftEdgeRamp ramp = SoftEdgeRampFor(length);
    r.fadeOutInterval = ramp.interval;
    r.fadeOutStep = ramp.step;
    r.fadeOutGain = static_cast<std::int32_t>(kUnityGain);
    r.fadeOutActive = 1;
    return ramp;
}

// The divisor is not zero: usableRegion refuses files with a zero block align.
std::uint32_t fileFrames(const SourceReader& r) { return r.dataBytes / r.frameBytes; }

// Stands in for an entry without a usable region, and for the table's end marker. It has no frames
// to read and is covered by silence from where the stream got to up to the entry's end: previous
// end 1000 and entry end 4000 give 3000 silent frames, whatever the entry's start.
void bindMissing(TrackSource& t, const MtEntry& e, std::uint32_t previousEnd) {
    SourceReader& r = t.main;
    releaseCache(r);
    r.fileHandle = kMissingFileHandle;
    r.dataOffset = r.dataBytes = 0;
    r.formatCode = kFormat16Stereo;
    r.fileRate = static_cast<std::uint32_t>(engineSampleRate);
    r.frameBytes = 4;
    r.entryFramesLeft = 0;
    r.fadeInActive = r.fadeOutActive = 0;
    r.resampler = ResamplerState{};
    t.sourceStart = e.start;
    t.sourceEnd = e.end;
    t.silenceFrames = e.end > previousEnd ? e.end - previousEnd : 0;
}

// Returns false when the entry is skipped (its tail ends before the stream
// already got to): the caller binds the next one.
bool bindMain(std::int32_t track, const MtEntry* entry) {
    TrackSource& t = trackSources[track];
    SourceReader& r = t.main;
    // Taken before they are overwritten below: E is where the previous source ended, tail
    // included, P is where it began, and S is the place the stream was last positioned to.
    const std::uint32_t E = t.sourceEnd, P = t.sourceStart, S = t.sourcePosition;
    const MtEntry& e = *entry;
    const SoundFileRecord* file = nullptr;
    const RegionRecord* region = e.type == kStateMtEntry ? usableRegion(e.region, &file) : nullptr;
    if (region == nullptr) {
        bindMissing(t, e, E);
        return true;
    }
    const std::uint32_t A = e.start, B = e.end;
    std::uint32_t Lin = e.startSoftEdge, Lout = e.endSoftEdge;
    const Binding b = bindFile(r, *region, *file, e, trackSourceRings[track].readBuffer);
    std::uint32_t regionEnd = region->end;
    std::uint32_t r0 = 0;
    // Rising edge.
    if (Lin > 0) {
        const std::uint32_t lead = b.toFile(Lin);
        // Played in reverse, an entry starts at its region's end, so the lead-in comes from the
        // frames behind that end and is limited by the file's length. With unity ratio, 10000 file
        // frames, a region end of 9900 and a lead of 300, the excess is 200 and 100 samples
        // remain.
        if (r.reverse != 0) {
            if (std::uint64_t(regionEnd) + lead > fileFrames(r)) {
                const std::uint32_t excess = static_cast<std::uint32_t>(regionEnd + std::uint64_t(lead) - fileFrames(r));
                Lin -= std::min(Lin, b.toTimeline(excess));
            }
        } else if (lead > r.readStart) {
            r0 = r.readStart;
            Lin = b.toTimeline(r0);
        } else {
            r0 = lead;
        }
        // The lead-in may not reach back before the previous source's start: with P 4800, A 5000
        // and a lead-in of 500, it is cut to 200.
        if (P + std::uint64_t(Lin) > A) Lin = A > P ? A - P : 0;
    }
    if (Lin > 0) {
        const SoftEdgeRamp ramp = armFadeIn(r, Lin);
        // The stream is already past the entry's start, so the lead-in is gone. The ramp passes
        // kSoftEdgeGain at the start and climbs for as long again: with Lin 1000, A 5000 and E
        // 5300 it resumes 300 samples beyond that middle gain. Once d reaches Lin the rise is
        // over.
        if (A < E) {
            const std::uint32_t d = E - A;
            if (d < Lin) {
                r.fadeInGain = static_cast<std::int32_t>((d / ramp.interval) * ramp.step) + kSoftEdgeGain;
                r.fadeInStart = E;
            } else {
                r.fadeInActive = 0;
            }
            Lin = 0;
        } else {
            const std::uint32_t d = A - E;
            // The previous source ends inside the lead-in, so only its last part is played, at the
            // gain the ramp would have reached by then. With Lin 1000, A 5000 and E 4400, the
            // first 400 samples of the rise are dropped and the lead-in becomes 600.
            if (d < Lin) {
                r.fadeInGain = static_cast<std::int32_t>(((Lin - d) / ramp.interval) * ramp.step);
                Lin = d;
            }
            const std::uint32_t leadFrames = b.toFile(Lin);
            // A reversed entry keeps its readStart, as its lead-in lies beyond the region's end;
            // the file position computed further down adds it there.
            if (r.reverse == 0) r.readStart -= std::min(leadFrames, r.readStart);
            r.entryFramesLeft += static_cast<std::int32_t>(leadFrames);
            r0 -= std::min(r0, leadFrames);
            r.fadeInStart = A - Lin;
        }
    }
    // Falling edge.
    if (Lout > 0) {
        std::uint32_t tail = b.toFile(Lout);
        if (r.reverse != 0) {
            // In reverse the tail is the material before the region's start, so it can be no
            // longer than readStart.
            if (tail > r.readStart) {
                tail = r.readStart;
                Lout = b.toTimeline(tail);
            }
        } else if (std::uint64_t(regionEnd) + tail > fileFrames(r)) {
            const std::uint32_t excess = static_cast<std::uint32_t>(regionEnd + std::uint64_t(tail) - fileFrames(r));
            Lout -= std::min(Lout, b.toTimeline(excess));
            // firstEntryAfter chose the entry by its full soft edge. After the cut to the file's
            // length, the tail may end before the stream's place, and then nothing of the entry is
            // left to play.
            if (std::uint64_t(B) + Lout < E) return false;
        }
        // Both edges together have to fit inside the entry, and the falling one gives way: A 1000,
        // Lin 300, B 1500 and Lout 400 leave a tail of 200.
        if (std::uint64_t(A) + Lin + Lout > B) Lout = B > A + Lin ? B - A - Lin : 0;
    }
    if (Lout > 0) {
        const SoftEdgeRamp ramp = armFadeOut(r, Lout);
        r.entryFramesLeft += static_cast<std::int32_t>(b.toFile(Lout));
        // The falling ramp leaves unity at B - Lout, passes kSoftEdgeGain at B and ends at B +
        // Lout. A stream positioned beyond B starts in the lower half, with the gain held at zero
        // or above; one less than Lout before B starts in the upper half.
        if (B < S) {
            r.fadeOutGain = std::max<std::int32_t>(0, kSoftEdgeGain - static_cast<std::int32_t>(((S - B) / ramp.interval) * ramp.step));
            r.fadeOutStart = S;
        } else if (B - S < Lout) {
            r.fadeOutGain = static_cast<std::int32_t>(((B - S) / ramp.interval) * ramp.step) + kSoftEdgeGain;
            r.fadeOutStart = S;
        } else {
            r.fadeOutStart = B - Lout;
        }
    }
    t.sourceStart = A - Lin;
    t.sourceEnd = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(B) + Lout, kLastPosition));
    std::uint32_t span = t.sourceEnd - t.sourceStart;
    std::uint32_t skip = 0;
    // A gap before this source is filled with silence. An overlap means that the stream has
    // already covered its beginning, which is dropped: a source from 1000 to 3000 with E at 1600
    // loses 600 samples and keeps a span of 1400. The dropped part is converted to file frames
    // before it is taken from the reader.
    if (E <= t.sourceStart) {
        t.silenceFrames = t.sourceStart - E;
    } else {
        t.silenceFrames = 0;
        const std::uint32_t cut = std::min(E - t.sourceStart, span);
        span -= cut;
        skip = b.toFile(cut);
        r.entryFramesLeft -= static_cast<std::int32_t>(skip);
        if (r.reverse == 0) r.readStart += skip;
        r0 += skip;
    }
    const bool continued = t.overlapActive != 0;
    // The overlap reader was bound to this entry in advance, so its place and remaining frames
    // replace the ones worked out above.
    if (continued) {
        r.readStart = t.overlap.readStart;
        r.entryFramesLeft = t.overlap.entryFramesLeft;
    }
    const std::uint32_t left = static_cast<std::uint32_t>(std::max(r.entryFramesLeft, 0));
    if (r.reverse == 0) {
        r.filePos = std::int64_t(r.readStart) * r.frameBytes;
        bindCache(r, *region, r.readStart, left);
    } else {
        // The span ends at the region end plus the lead-in, less what was skipped.
        const std::int64_t end = continued ? std::int64_t(r.readStart) + left
                                           : std::int64_t(regionEnd) + b.toFile(Lin) - skip;
        r.filePos = end * r.frameBytes;
        bindCache(r, *region, static_cast<std::uint32_t>(std::max<std::int64_t>(end - left, 0)), left);
    }
    startResampler(r, b, span);
    if (continued && t.overlap.resampler.ratio != 0 && r.resampler.ratio != 0)
        takeOverResampler(r.resampler, t.overlap.resampler);
    return true;
}

// Each flag guards its own counter, so marking a track twice does not count it twice.
void markAtEnd(std::int32_t track) {
    if (trackAtEnd[track] == 0) {
        trackAtEnd[track] = 1;
        ++tracksAtEnd;
    }
    if (sourceEnded[track].exchange(1) == 0) ++endedSourceCount;
}

// The first entry of the track's current layer whose tail lies after position.
const MtEntry* firstEntryAfter(std::int32_t track, std::uint32_t position) {
    // The tail counts as part of the entry: with an end of 5000 and a soft edge of 200, position
    // 5100 still picks it and 5200 goes on to the next. Null means that nothing is left, and the
    // callers then mark the track as ended.
    const MtEntry* e = mtEntryLists[trackLayer[track] & 3][track];
    if (e == nullptr) return nullptr;
    while (e->type != kTableEnd && std::uint64_t(e->end) + e->endSoftEdge <= position) ++e;
    return e->type == kTableEnd ? nullptr : e;
}

// Setting sourceEnd to the position makes the next bindMain treat everything before it as covered,
// and a sourceStart of 0 lets the first lead-in reach back freely. Cache holds are kept here;
// binding the reader releases them.
void resetStream(TrackSource& t, std::uint32_t position) {
    t.main.framesQueued = position;
    t.sourcePosition = position;
    t.sourceEnd = position;
    t.sourceStart = 0;
    t.silenceFrames = 0;
    t.main.ramPos = 0;
    t.overlapActive = 0;
    t.nextEntry = nullptr;
}

}  // namespace

void (*trackSourcesPositionedHook)() = nullptr;

// Finds a gain step and the number of samples between steps. The interval grows through 1, 6, 11
// and so on until the step is at least 5 before rounding, which keeps the truncation error small
// on long ramps. A length equal to kSoftEdgeGain gives interval 6 and step 7. The length must not
// be zero, which the callers check.
SoftEdgeRamp SoftEdgeRampFor(std::uint32_t length) {
    std::uint32_t interval = 1;
    while (std::uint64_t(kSoftEdgeGain) * interval / length < 5) interval += 5;
    return {interval, static_cast<std::int32_t>(std::uint64_t(kSoftEdgeGain) * interval / length + 1)};
}

// File frames per engine sample, scaled by kUnitRatio: 96000 at 48000 gives 200000000, and a
// variSpeed of 50000000 halves that to 100000000. A variSpeed of -1 means none; zero or another
// negative value yields 0 and is refused below.
std::uint32_t EntryRateRatio(std::uint32_t fileRate, std::uint32_t engineRate, std::int32_t variSpeed) {
    std::uint64_t ratio = engineRate != 0 ? std::uint64_t(fileRate) * kUnitRatio / engineRate : 0;
    if (variSpeed != -1) ratio = variSpeed > 0 ? ratio * std::uint64_t(variSpeed) / kUnitRatio : 0;
    // Besides zero and 32-bit overflow, this refuses ratios so small that one refill chunk would
    // grow beyond 1048576 bytes when converted.
    if (ratio == 0 || ratio > 0xFFFFFFFFu || std::uint64_t(kRefillChunkBytes) * kUnitRatio / ratio > 1048576) {
        std::int32_t none = kStopNone;
        // Stored only if no stop is pending, so an earlier reason is kept.
        engineStopReason.compare_exchange_strong(none, std::int32_t{kStopRateOutOfRange});
        return 0;
    }
    return static_cast<std::uint32_t>(ratio);
}

// Binds the main reader to the first entry that still has something to play, then prepares the one
// after it as a possible overlap. The skipping ends at the table's end marker at the latest,
// because bindMain accepts that as a missing source.
void LoadTrackEntrySource(std::int32_t track, const MtEntry* entry) {
    TrackSource& t = trackSources[track];
    while (!bindMain(track, entry)) entry = following(entry);
    // A start that lies past the whole entry: the stream moves on to the next.
    while (t.main.entryFramesLeft < 0) {
        const Binding b{t.main.resampler.ratio != 0 ? t.main.resampler.ratio : kUnitRatio};
        // The overshoot moves the source's end forward, so that the next entry is bound from where
        // the stream really stands. The overlap is switched off first, or bindMain would take over
        // a place belonging to another entry.
        t.sourceEnd += b.toTimeline(static_cast<std::uint32_t>(-t.main.entryFramesLeft));
        t.main.entryFramesLeft = 0;
        t.overlapActive = 0;
        if (following(entry)->type == kTableEnd) break;
        entry = following(entry);
        while (!bindMain(track, entry)) entry = following(entry);
    }
    t.nextEntry = following(entry);
    // Has to come last, as the overlap is measured against the sourceStart and sourceEnd that
    // bindMain has just set.
    LoadOverlapEntrySource(track, t.nextEntry);
}

// Prepares the second reader when the next entry's lead-in begins before the current source ends.
// On the early returns overlapActive stays 0, even though the reader's file words may have been
// rewritten by then.
void LoadOverlapEntrySource(std::int32_t track, const MtEntry* entry) {
    TrackSource& t = trackSources[track];
    SourceReader& r = t.overlap;
    t.overlapActive = 0;
    r.framesQueued = 0;
    r.fadeInStart = r.fadeOutStart = 0;
    const SoundFileRecord* file = nullptr;
    const RegionRecord* region =
        entry != nullptr && entry->type == kStateMtEntry ? usableRegion(entry->region, &file) : nullptr;
    if (region == nullptr) return;
    const MtEntry& e = *entry;
    const std::uint32_t A = e.start, B = e.end, S = t.sourcePosition;
    std::uint32_t Lin = e.startSoftEdge, Lout = e.endSoftEdge;
    // Uses the second read buffer, since the main reader is still working from the first.
    const Binding b = bindFile(r, *region, *file, e, trackSourceRings[track].nextReadBuffer);
    // Both edges as for a forward entry.
    if (Lin > 0 && b.toFile(Lin) > r.readStart) Lin = b.toTimeline(r.readStart);
    if (t.sourceStart + std::uint64_t(Lin) > A) Lin = A > t.sourceStart ? A - t.sourceStart : 0;
    if (Lout > 0 && std::uint64_t(region->end) + b.toFile(Lout) > fileFrames(r)) {
        const std::uint32_t excess =
            static_cast<std::uint32_t>(region->end + std::uint64_t(b.toFile(Lout)) - fileFrames(r));
        Lout -= std::min(Lout, b.toTimeline(excess));
    }
    if (std::uint64_t(A) + Lin + Lout > B) Lout = B > A + Lin ? B - A - Lin : 0;
    if (t.sourceEnd <= A - Lin) return;  // no overlap
    const std::uint32_t leadFrames = b.toFile(Lin);
    // For a lead-in cut to the start of the file this cannot wrap below zero, because both
    // conversions truncate.
    r.readStart -= leadFrames;
    r.entryFramesLeft += static_cast<std::int32_t>(leadFrames + b.toFile(Lout));
    std::uint32_t fadeInAt = A - Lin;
    if (Lin > 0) {
        const SoftEdgeRamp ramp = armFadeIn(r, Lin);
        // The ramp spans the lead-in and as much again after the edge.
        if (S > fadeInAt) {
            const std::uint64_t gain = std::uint64_t(S - fadeInAt) / ramp.interval * ramp.step;
            r.fadeInGain = static_cast<std::int32_t>(std::min<std::uint64_t>(gain, kUnityGain));
            if (gain >= kUnityGain) r.fadeInActive = 0;
        }
    }
    if (Lout > 0) {
        armFadeOut(r, Lout);
        r.fadeOutStart = B - Lout;
    }
    t.overlapStart = fadeInAt;
    t.overlapActive = 1;
    std::uint32_t span = B + Lout - fadeInAt;
    std::uint32_t skip = 0;
    // The stream was positioned inside the overlap, so the part before S is dropped from the span
    // and from the frames left.
    if (S > t.overlapStart) {
        const std::uint32_t cut = std::min(S - t.overlapStart, span);
        skip = b.toFile(cut);
        span -= cut;
        t.overlapStart = S;
        r.entryFramesLeft -= static_cast<std::int32_t>(skip);
        if (r.reverse == 0) r.readStart += skip;
    }
    // Its queued count runs from the overlap's start.
    if (r.fadeOutActive != 0) r.fadeOutStart -= std::min(r.fadeOutStart, t.overlapStart);
    r.fadeInStart = 0;
    const std::uint32_t left = static_cast<std::uint32_t>(std::max(r.entryFramesLeft, 0));
    if (r.reverse == 0) {
        r.filePos = std::int64_t(r.readStart) * r.frameBytes;
        bindCache(r, *region, r.readStart, left);
    } else {
        const std::int64_t end = std::int64_t(r.readStart) + left;
        r.filePos = end * r.frameBytes;
        bindCache(r, *region, r.readStart, left);
    }
    startResampler(r, b, span);
}

// Places every active track at the position with an empty ring. The track lists end at -1 or after
// 48 entries. The counters are zeroed before the loop because markAtEnd counts up again for tracks
// with nothing left to play.
void PositionTrackSources(std::uint32_t position) {
    PrepareRealtimeResampler();
    tracksAtEnd = 0;
    endedSourceCount = 0;
    for (std::int32_t i = 0; i < 48 && activePlayTracks[i] != -1; ++i) {
        const std::int32_t track = activePlayTracks[i];
        TrackSource& t = trackSources[track];
        sourceEnded[track] = 0;
        trackAtEnd[track] = 0;
        trackMixPosition[track] = position;
        resetStream(t, position);
        ringWritePos[track] = 0;
        ringReadPos[track] = 0;
        const MtEntry* e = firstEntryAfter(track, position);
        if (e != nullptr) {
            LoadTrackEntrySource(track, e);
        } else {
            markAtEnd(track);
        }
    }
    for (std::int32_t i = 0; i < 48 && liveInputTracks[i] != -1; ++i) trackMixPosition[liveInputTracks[i]] = position;
    // The return tracks and the device channels follow one another in channelMix: six returns from
    // kFirstReturnTrack, then twelve devices.
    for (std::int32_t n = 0; n < 6; ++n) auxBusPosition[n] = channelMix[kFirstReturnTrack + n].position = position;
    for (std::int32_t d = 0; d < 12; ++d) devicePosition[d] = channelMix[kFirstReturnTrack + 6 + d].position = position;
    if (trackSourcesPositionedHook != nullptr) trackSourcesPositionedHook();
}

// Moves one track's stream while the others keep theirs. A negative position means from where the
// mix is now. Return and device channels have no source, so only their automation is chased.
void RepositionTrackSource(std::int32_t track, std::int64_t position) {
    if (track >= kFirstReturnTrack && track < kAutomatedChannels) {
        ChaseTrackAutomation(track, position < 0 ? channelMix[track].position : static_cast<std::uint32_t>(position));
        return;
    }
    if (track < 0 || track >= kInputTracks) return;
    std::uint32_t target = 0;
    {
        std::lock_guard<plat::Lock> hold(engineLock);
        TrackSource& t = trackSources[track];
        std::uint32_t keep = 0;
        if (position < 0) {
            // With the mix at 100000 the stream is bound from 108192, and the 8192 frames already
            // queued cover the time until then. A given position keeps none of them.
            target = trackMixPosition[track] + kRepositionLead;
            keep = kRepositionLead;
        } else {
            target = static_cast<std::uint32_t>(position);
            trackMixPosition[track] = target;
        }
        // Takes back the earlier end marks with their counts, so that markAtEnd below can count
        // the track afresh.
        if (trackAtEnd[track] != 0) {
            trackAtEnd[track] = 0;
            --tracksAtEnd;
        }
        if (sourceEnded[track].exchange(0) != 0) --endedSourceCount;
        resetStream(t, target);
        const MtEntry* e = firstEntryAfter(track, target);
        if (e != nullptr) {
            LoadTrackEntrySource(track, e);
        } else {
            markAtEnd(track);
        }
        const std::uint32_t read = ringReadPos[track].load(std::memory_order_acquire);
        // A ring frame is 8 bytes, so the kept lead comes to 65536 bytes past the read position,
        // wrapped at the ring's end.
        const std::uint32_t write = (read + keep * 8) % kTrackSourceRingBytes;
        if (sourceRepositionRequest[track].load() == 2 && trackSourceRings[track].playRing != nullptr) {
            // The frames queued before were of an empty layer: silence them.
            StereoFrame* ring = trackSourceRings[track].playRing;
            for (std::uint32_t at = read; at != write; at = (at + 8) % kTrackSourceRingBytes) ring[at / 8] = {0, 0};
        }
        // Stored with release order after the silencing, so a reader that loads the new write
        // position with acquire order also sees the cleared frames.
        ringWritePos[track].store(write, std::memory_order_release);
        sourceRepositionRequest[track] = 0;
    }
    ChaseTrackAutomation(track, target);
}

// Binds one entry by itself, starting offsetSamples into it, with no soft edges, overlap or
// silence. Returns 0 when the reader is ready and 1 when the entry does not exist, has no usable
// region or is shorter than the offset.
std::int32_t LoadTrackEntrySourceForScan(std::int32_t track, std::int32_t entry, std::uint32_t offsetSamples) {
    if (track < 0 || track >= kInputTracks || entry < 0) return 1;
    const std::int32_t layer = static_cast<std::int32_t>(trackLayer[track] & 3);
    if (mtEntryLists[layer][track] == nullptr || entry >= mtEntryCount[layer][track]) return 1;
    const MtEntry& e = mtEntryLists[layer][track][entry];
    const SoundFileRecord* file = nullptr;
    const RegionRecord* region = usableRegion(e.region, &file);
    if (region == nullptr) return 1;
    TrackSource& t = trackSources[track];
    SourceReader& r = t.main;
    t.silenceFrames = 0;
    // A copy, so that the scan runs forward without changing the entry in the table.
    MtEntry forward = e;
    forward.reverse = 0;
    const std::int32_t engineRate = engineSampleRate;
    // bindFile takes its rate from this global, so the session's rate is put in for that call and
    // the engine's restored straight after. The offset, given in samples, is converted with the
    // resulting ratio.
    engineSampleRate = static_cast<std::int32_t>(sessionSampleRate);
    const Binding b = bindFile(r, *region, *file, forward, trackSourceRings[track].readBuffer);
    engineSampleRate = engineRate;
    const std::uint32_t skip = b.toFile(offsetSamples);
    r.entryFramesLeft -= static_cast<std::int32_t>(skip);
    r.readStart += skip;
    r.filePos = std::int64_t(r.readStart) * r.frameBytes;
    if (r.entryFramesLeft < 0) return 1;
    bindCache(r, *region, r.readStart, static_cast<std::uint32_t>(r.entryFramesLeft));
    startResampler(r, b, static_cast<std::uint32_t>(r.entryFramesLeft));
    return 0;
}

void ReleaseTrackSourceCaches() {
    // A disk pass that began before the stop may still read through them.
    std::lock_guard<plat::Lock> hold(diskReadLock);
    // Main and overlap readers each hold a cache slot of their own, so both are released; readers
    // without one are passed over.
    for (TrackSource& t : trackSources) {
        releaseCache(t.main);
        releaseCache(t.overlap);
    }
}
