/*
 * Converts 32-bit engine samples on a 24-bit scale into little-endian file frames, and keeps the
 * largest magnitude of each 256-frame block as a peak record. StartBlockWriter must prepare a slot
 * before frames go to it; the block count and running peaks then carry over from call to call. The
 * public functions lead to writeFrames or accumulatePeaks, where withLayout picks the template
 * instance for the slot's layout. Peak records wait in the slot's buffer, so the last call for a
 * mix or take must ask for a flush.
 */
#include "engine/sound_file_writer.h"

#include <cstring>

#include "platform/fs/file.h"
#include "session/byte_order.h"
#include "session/sample_formats.h"

// Nothing here locks a slot, so use each from one thread at a time.
BlockWriterSlot blockWriters[kBlockWriterSlots];

namespace {

// The mix writers run on the user-interface thread, the take writer on the
// disk-stream thread: each has its own conversion buffer.
alignas(64) std::uint8_t mixConvertBuffer[kBlockWriterConvertBytes];
alignas(64) std::uint8_t takeConvertBuffer[kBlockWriterConvertBytes];

// The difference matters only for mono layouts: MixedStereo folds two channels into one,
// TakeSamples reads single 32-bit values. Stereo layouts read StereoFrames either way.
enum class Input { MixedStereo, TakeSamples };

// 2 for 16-bit, 3 packed, 4 in four bytes; 0 for a layout never written.
std::uint32_t sampleWidth(std::int32_t format) {
    // A 20-bit layout stores the same bytes as the 24-bit one of its width.
    switch (format) {
        case kFormat16Stereo:
        case kFormat16Mono: return 2;
        case kFormat20In3Stereo:
        case kFormat20In3Mono:
        case kFormat24In3Stereo:
        case kFormat24In3Mono: return 3;
        case kFormat20In4Stereo:
        case kFormat20In4Mono:
        case kFormat24In4Stereo:
        case kFormat24In4Mono: return 4;
        default: return 0;
    }
}
// Relies on stereo format codes being odd and mono ones even, so a new code must keep to that.
bool isStereo(std::int32_t format) { return (format & 1) != 0; }

// Negated as unsigned because the lowest int32 has no positive counterpart: it gives 2147483648
// without signed overflow.
std::uint32_t magnitude(std::int32_t x) { return x >= 0 ? std::uint32_t(x) : 0u - std::uint32_t(x); }

// Two bytes keep the top 16 of 24 bits: 0x123456 is stored as 34 12. Nothing is clipped, so for
// widths 2 and 3 the sample must already fit 24 bits.
template <std::uint32_t W>
inline void storeSample(std::uint8_t* p, std::int32_t v) {
    if constexpr (W == 2) StoreLe16(p, std::uint32_t(v >> 8));
    if constexpr (W == 3) StoreLe24(p, std::uint32_t(v));
    if constexpr (W == 4) StoreLe32(p, std::uint32_t(v));
}
// Peaks are unsigned: a sample of -8388608 has magnitude 0x800000, stored as 0x8000 in two bytes.
// A reader taking it as signed would see a negative number.
template <std::uint32_t W>
inline void storePeak(std::uint8_t* p, std::uint32_t v) {
    if constexpr (W == 2) StoreLe16(p, v >> 8);
    if constexpr (W == 3) StoreLe24(p, v);
    if constexpr (W == 4) StoreLe32(p, v);
}

// Halving before the sum keeps two large channels from overflowing, at the cost of the low bits: 3
// and 5 give 1 + 2 = 3.
inline std::int32_t mixDown(const StereoFrame& f) { return (f.left >> 1) + (f.right >> 1); }

// Returns the bytes made; out must have room for count frames. Layout and input are template
// arguments, so the sample loops do not test them.
template <std::uint32_t W, bool Stereo, Input In>
std::uint32_t convert(const void* data, std::uint32_t count, std::uint8_t* out) {
    std::uint8_t* p = out;
    if constexpr (Stereo) {
        const auto* f = static_cast<const StereoFrame*>(data);
        for (std::uint32_t i = 0; i < count; ++i, p += 2 * W) {
            storeSample<W>(p, f[i].left);
            storeSample<W>(p + W, f[i].right);
        }
    } else if constexpr (In == Input::MixedStereo) {
        const auto* f = static_cast<const StereoFrame*>(data);
        for (std::uint32_t i = 0; i < count; ++i, p += W) storeSample<W>(p, mixDown(f[i]));
    } else {
        const auto* s = static_cast<const std::int32_t*>(data);
        for (std::uint32_t i = 0; i < count; ++i, p += W) storeSample<W>(p, s[i]);
    }
    return std::uint32_t(p - out);
}

// Turns the run-time format into template arguments. For an unknown layout body is not run at all,
// so callers check sampleWidth first.
template <typename Body>
void withLayout(std::int32_t format, Body&& body) {
    const bool stereo = isStereo(format);
    switch (sampleWidth(format)) {
        case 2: stereo ? body.template operator()<2, true>() : body.template operator()<2, false>(); break;
        case 3: stereo ? body.template operator()<3, true>() : body.template operator()<3, false>(); break;
        case 4: stereo ? body.template operator()<4, true>() : body.template operator()<4, false>(); break;
        default: break;
    }
}

// A short write counts as a failure too.
bool writeAll(plat::FileH file, const void* data, std::uint32_t bytes) {
    std::uint32_t done = 0;
    return plat::writeFile(file, data, bytes, &done) && done == bytes;
}

// The buffered records go out; on a failure they stay for the next try.
std::int32_t flushPeaks(BlockWriterSlot& s) {
    const std::uint32_t fill = s.peakBufferFill;
    if (fill == 0) return 0;
    if (!writeAll(s.peakFile, s.peakBuffer, fill)) return -1;
    s.peakBufferFill = 0;
    return std::int32_t(fill);
}

// Blocks run on across calls: 300 frames into a fresh slot make one record and leave 44 frames
// counted, so peakBlockFramesLeft is 212. False means a flush needed on the way failed; the
// remaining frames are still gone through.
template <std::uint32_t W, bool Stereo, Input In>
bool accumulate(BlockWriterSlot& s, const void* data, std::uint32_t count) {
    constexpr std::uint32_t recordBytes = Stereo ? 2 * W : W;
    bool ok = true;
    for (std::uint32_t i = 0; i < count; ++i) {
        if constexpr (Stereo) {
            const StereoFrame& f = static_cast<const StereoFrame*>(data)[i];
            const std::uint32_t l = magnitude(f.left), r = magnitude(f.right);
            if (l > s.peakAccumLeft) s.peakAccumLeft = l;
            if (r > s.peakAccumRight) s.peakAccumRight = r;
        } else if constexpr (In == Input::MixedStereo) {
            const StereoFrame& f = static_cast<const StereoFrame*>(data)[i];
            const std::uint32_t l = magnitude(f.left), r = magnitude(f.right);
            const std::uint32_t m = l > r ? l : r;
            if (m > s.peakAccumLeft) s.peakAccumLeft = m;
        } else {
            const std::uint32_t m = magnitude(static_cast<const std::int32_t*>(data)[i]);
            if (m > s.peakAccumLeft) s.peakAccumLeft = m;
        }
        if (--s.peakBlockFramesLeft != 0) continue;
        // A call larger than the flush margin must not run past the buffer.
        if (s.peakBufferFill + recordBytes > kBlockWriterPeakBufferBytes && flushPeaks(s) < 0) ok = false;
        // Tested again because a failed flush leaves the buffer full. The record is then skipped,
        // and ok already tells the caller.
        if (s.peakBufferFill + recordBytes <= kBlockWriterPeakBufferBytes) {
            storePeak<W>(s.peakBuffer + s.peakBufferFill, s.peakAccumLeft);
            if constexpr (Stereo) storePeak<W>(s.peakBuffer + s.peakBufferFill + W, s.peakAccumRight);
            s.peakBufferFill += recordBytes;
        }
        s.peakAccumLeft = s.peakAccumRight = 0;
        s.peakBlockFramesLeft = 256;
    }
    return ok;
}

std::uint32_t inputBytesPerFrame(std::int32_t format, Input in) {
    return in == Input::TakeSamples && !isStereo(format) ? 4 : 8;
}

std::int32_t accumulatePeaks(std::int32_t slot, const void* data, std::uint32_t bytes, std::int32_t final, Input in) {
    if (slot < 0 || slot >= kBlockWriterSlots) return -1;
    BlockWriterSlot& s = blockWriters[slot];
    // Without this test withLayout would do nothing and the call would report success.
    if (sampleWidth(s.outFormat) == 0) return -1;
    // Leftover bytes short of a frame are ignored: 20 bytes of stereo input count as 2 frames.
    const std::uint32_t count = bytes / inputBytesPerFrame(s.outFormat, in);
    bool ok = true;
    withLayout(s.outFormat, [&]<std::uint32_t W, bool Stereo>() {
        ok = in == Input::MixedStereo ? accumulate<W, Stereo, Input::MixedStereo>(s, data, count)
                                      : accumulate<W, Stereo, Input::TakeSamples>(s, data, count);
    });
    // Flushing at 57344 leaves 8192 bytes for the next call, 1024 of the largest 8-byte records or
    // 262144 frames. Only finished blocks go out; a partial one stays in the slot, even when final
    // is set.
    if (final != 0 || s.peakBufferFill >= kBlockWriterPeakFlushBytes) {
        const std::int32_t flushed = flushPeaks(s);
        return ok ? flushed : -1;
    }
    return ok ? 0 : -1;
}

std::int32_t writeFrames(std::int32_t slot, const void* data, std::uint32_t bytes, std::int32_t final, Input in,
                         bool peaks, std::uint8_t* buffer) {
    if (slot < 0 || slot >= kBlockWriterSlots) return -1;
    BlockWriterSlot& s = blockWriters[slot];
    const std::uint32_t width = sampleWidth(s.outFormat);
    if (width == 0) return -1;
    const std::uint32_t inFrame = inputBytesPerFrame(s.outFormat, in);
    std::int32_t result = 0;
    // A peak failure does not stop the audio: the frames are still written, and -1 is returned at
    // the end.
    if (peaks && accumulatePeaks(slot, data, bytes, final, in) < 0) result = -1;
    const std::uint32_t count = bytes / inFrame;
    // Stored frames are never larger than the input, so one buffer holds a
    // whole call of its size; larger calls go out in buffer-sized pieces.
    const std::uint32_t perPiece = kBlockWriterConvertBytes / inFrame;
    std::uint32_t written = 0;
    for (std::uint32_t first = 0; first < count; first += perPiece) {
        const std::uint32_t n = count - first < perPiece ? count - first : perPiece;
        const auto* from = static_cast<const std::uint8_t*>(data) + std::size_t(first) * inFrame;
        std::uint32_t made = 0;
        withLayout(s.outFormat, [&]<std::uint32_t W, bool Stereo>() {
            made = in == Input::MixedStereo ? convert<W, Stereo, Input::MixedStereo>(from, n, buffer)
                                            : convert<W, Stereo, Input::TakeSamples>(from, n, buffer);
        });
        // Pieces written before a failure stay in the file, and the peaks of the whole call are
        // already counted.
        if (!writeAll(s.outFile, buffer, made)) return -1;
        written += made;
    }
    // Counts stored bytes, not input bytes: 1000 frames of 16-bit stereo take 8000 bytes in and
    // return 4000.
    return result < 0 ? -1 : std::int32_t(written);
}

}  // namespace

// A slot out of range is ignored without a report. The format is not checked here; the writing
// calls answer -1 for one they cannot store.
void StartBlockWriter(std::int32_t slot, plat::FileH outFile, plat::FileH peakFile, std::int32_t outFormat,
                      std::uint32_t framesDone, std::uint32_t seedLeft, std::uint32_t seedRight) {
    if (slot < 0 || slot >= kBlockWriterSlots) return;
    BlockWriterSlot& s = blockWriters[slot];
    s.outFormat = outFormat;
    s.outFile = outFile;
    s.peakFile = peakFile;
    s.peakBufferFill = 0;
    // Only the position inside the block matters: 600 frames done leave 88 in the current block
    // and 168 to go. At a multiple of 256 the seeds are ignored, since their block is complete.
    framesDone %= 256;
    s.peakBlockFramesLeft = 256 - framesDone;
    s.peakAccumLeft = framesDone != 0 ? seedLeft : 0;
    s.peakAccumRight = framesDone != 0 ? seedRight : 0;
}

// Three-byte stereo gives 6. Check for 0 before dividing by the result.
std::uint32_t BlockWriterFrameBytes(std::int32_t outFormat) {
    return sampleWidth(outFormat) * (isStereo(outFormat) ? 2 : 1);
}

// WriteBuildMixFrames already does this, so calling both for the same frames would count them
// twice in the blocks.
std::int32_t AccumulateBuildMixPeaks(std::int32_t slot, const StereoFrame* frames, std::uint32_t bytes,
                                     std::int32_t final) {
    return accumulatePeaks(slot, frames, bytes, final, Input::MixedStereo);
}

// Shares mixConvertBuffer with WriteExportFrames, so the two must not run at the same time.
std::int32_t WriteBuildMixFrames(std::int32_t slot, const StereoFrame* frames, std::uint32_t bytes,
                                 std::int32_t final) {
    return writeFrames(slot, frames, bytes, final, Input::MixedStereo, true, mixConvertBuffer);
}

std::int32_t AccumulateTakePeaks(std::int32_t slot, const void* data, std::uint32_t bytes, std::int32_t flush) {
    return accumulatePeaks(slot, data, bytes, flush, Input::TakeSamples);
}

// Has its own conversion buffer, so it can run beside a mix or export call on another slot.
std::int32_t WriteTakeFrames(std::int32_t slot, const void* data, std::uint32_t bytes, std::int32_t flush) {
    return writeFrames(slot, data, bytes, flush, Input::TakeSamples, true, takeConvertBuffer);
}

// With peaks off, the slot's peak file and block state are left alone.
std::int32_t WriteExportFrames(std::int32_t slot, const StereoFrame* frames, std::uint32_t bytes) {
    return writeFrames(slot, frames, bytes, 0, Input::MixedStereo, false, mixConvertBuffer);
}
