// Source sample fetch on the disk-stream thread (or a render's thread), with
// diskReadLock held: one fetch at a time uses the shared work buffers.
//
// Files are read in 524288-byte blocks at 65536-byte-aligned offsets. A file
// that ends before its entry does (truncated after the session was made)
// delivers silence for the missing part, counted in sourceMissingFrames,
// never the stale bytes of an earlier block.
#include "engine/source_fetch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/strip_block.h"
#include "platform/fs/file.h"
#include "session/sound_files.h"

// Produces the next stretch of a track's source audio and appends it to the track's ring.
// FetchSourceFrames takes raw bytes through ReadReaderBytes, decodes them, runs the converter when
// the ratio is not 0, applies the ramps, adds the overlap reader's frames and then appends. The
// main and overlap readers carry their own file position, block buffer, converter and ramp state,
// so they advance separately, while the raw and scratch buffers are shared. Ramps and overlap
// compare their start points with framesQueued as it was before the block, so that count must move
// last.
std::atomic<std::uint64_t> sourceMissingFrames{0};

namespace {

// A signed copy of unity, because the ramp gains it is compared with and stored into are signed.
constexpr std::int32_t kUnity = static_cast<std::int32_t>(kUnityGain);

// The engine's byte buffers viewed as frames. Main and overlap output need separate buffers, since
// both exist at once while they are added together.
StereoFrame* decodeBuffer() { return reinterpret_cast<StereoFrame*>(sourceDecodeBuffer); }
StereoFrame* overlapBuffer() { return reinterpret_cast<StereoFrame*>(overlapDecodeBuffer); }

// One file frame as a stereo frame at 24-bit scale; mono plays on both sides.
// kWide reads each sample in one word, taking in the byte after it: for every
// frame but a buffer's last.
template <SampleEncoding E, std::uint32_t kChannels, bool kWide>
inline StereoFrame decodeFrame(const std::uint8_t* p) {
    constexpr std::uint32_t kSampleBytes = kSampleBytesOf<E>;
    // A 16-bit sample is raised by 8 bits to reach 24-bit scale: -32768 * 256 = -8388608. Other
    // widths are used as the loader returns them.
    constexpr std::int32_t kScale = kSampleBytes == 2 ? 256 : 1;
    const auto load = [](const std::uint8_t* q) { return kWide ? LoadSampleWide<E>(q) : LoadSample<E>(q); };
    const std::int32_t left = load(p) * kScale;
    if constexpr (kChannels == 1) {
        return StereoFrame{left, left};
    } else {
        return StereoFrame{left, load(p + kSampleBytes) * kScale};
    }
}

// The wide load touches one byte beyond a sample, so the last frame in memory takes the exact
// load; otherwise the read could leave the buffer. Which output that is depends on direction: with
// 4 frames it is out[3] forward and out[0] reversed. Frames swap order when reversed, but left and
// right stay in place.
template <SampleEncoding E, std::uint32_t kChannels>
void decodeLoop(const std::uint8_t* raw, std::uint32_t frameBytes, std::uint32_t frames, std::int32_t reverse,
                StereoFrame* out) {
    // Without this exit, frames - 1 would wrap to a huge index.
    if (frames == 0) return;
    const std::uint32_t last = frames - 1;
    if (reverse == 0) {
        for (std::uint32_t i = 0; i < last; ++i) out[i] = decodeFrame<E, kChannels, true>(raw + i * frameBytes);
        out[last] = decodeFrame<E, kChannels, false>(raw + last * frameBytes);
    } else {
        out[0] = decodeFrame<E, kChannels, false>(raw + last * frameBytes);
        for (std::uint32_t i = 1; i < frames; ++i)
            out[i] = decodeFrame<E, kChannels, true>(raw + (frames - 1 - i) * frameBytes);
    }
}

// Turns the run-time channel count into a template argument once per call, so the inner loop has
// no channel test. Any count other than 1 takes the stereo path.
template <SampleEncoding E>
void decodeChannels(const SampleFormat& f, const std::uint8_t* raw, std::uint32_t frames, std::int32_t reverse,
                    StereoFrame* out) {
    if (f.channels == 1) {
        decodeLoop<E, 1>(raw, f.frameBytes, frames, reverse, out);
    } else {
        decodeLoop<E, 2>(raw, f.frameBytes, frames, reverse, out);
    }
}

// The missing part of a delivered range [from, to) of the read buffer.
void countMissing(const SourceReader& r, std::uint64_t from, std::uint64_t to, std::uint64_t validEnd) {
    // Bytes below validEnd came from the file, so only the part above it counts. With 6-byte
    // frames, validEnd 1000 and the range 400 to 1600, 600 bytes are missing, which is 100 frames.
    const std::uint64_t lo = std::max(from, validEnd);
    if (to > lo) sourceMissingFrames.fetch_add((to - lo) / std::max(r.frameBytes, 1u), std::memory_order_relaxed);
}

// Reads the block at the aligned file offset base; the part past the end of
// the file reads as zeros.
bool loadBlock(SourceReader& r, std::int64_t base) {
    std::uint32_t done = 0;
    if (!plat::setFilePointer(r.fileHandle, base, plat::kFileBegin, nullptr) ||
        !plat::readFile(r.fileHandle, r.readBuffer, kReadBlockBytes, &done)) {
        // Marks the buffer as used up, so a forward read loads again next time instead of serving
        // what is left in it. filePos has not moved yet, so the same place is tried.
        r.readBufferPos = kReadBlockBytes;
        return false;
    }
    // A short read is a success here. The zeros replace the earlier block's bytes, and
    // readBufferValid remembers where real data stopped for countMissing.
    if (done < kReadBlockBytes) std::memset(r.readBuffer + done, 0, kReadBlockBytes - done);
    r.readBufferValid = done;
    r.readBufferStale = 0;
    return true;
}

// Serves bytes from the cached block and loads the next one when it runs out. filePos already
// points behind the loaded block, so the next byte to deliver is given by readBufferPos, not by
// filePos.
std::int32_t readForward(SourceReader& r, std::uint8_t* destination, std::uint32_t bytes) {
    std::uint32_t done = 0;
    while (done < bytes) {
        if (r.readBufferStale != 0 || r.readBufferPos >= kReadBlockBytes) {
            const std::int64_t absolute = r.filePos + r.dataOffset;
            // The load starts at the aligned offset below the wanted byte and skips the
            // difference. For absolute 700000 the base is 655360 and the skip 44640; filePos then
            // advances by 479648, to absolute 1179648, which is aligned, so the following block
            // needs no skip.
            r.readBufferPos = static_cast<std::uint32_t>(absolute % kReadAlignBytes);
            if (!loadBlock(r, absolute - r.readBufferPos)) return -1;
            r.filePos += kReadBlockBytes - r.readBufferPos;
        }
        const std::uint32_t n = std::min(kReadBlockBytes - r.readBufferPos, bytes - done);
        std::memcpy(destination + done, r.readBuffer + r.readBufferPos, n);
        countMissing(r, r.readBufferPos, r.readBufferPos + n, r.readBufferValid);
        r.readBufferPos += n;
        done += n;
        // More bytes are wanted only when this piece emptied the buffer, so the next round must
        // load.
        if (done < bytes) r.readBufferStale = 1;
    }
    return static_cast<std::int32_t>(bytes);
}

// Fills the destination from its end backwards.
std::int32_t readReversed(SourceReader& r, std::uint8_t* destination, std::uint32_t bytes) {
    std::uint32_t rest = bytes;
    while (rest > 0) {
        if (r.readBufferStale != 0 || r.readBufferPos == 0) {
            // Places the wanted end position late in the block, so one load serves many backward
            // reads. For an end at 1000000 the start is 541248, aligned down to 524288, and
            // readBufferPos becomes 458752 + 16960 = 475712, which is again byte 1000000.
            std::int64_t lead = kReadBlockBytes - kReadAlignBytes;
            std::int64_t absolute = r.filePos + r.dataOffset - lead;
            if (absolute < 0) {
                // Near the start of the file the block begins at 0 and the lead shrinks to the
                // bytes that really lie before the position.
                absolute = 0;
                lead = std::max<std::int64_t>(r.filePos + r.dataOffset, 0);
            }
            const std::int64_t misalign = absolute % kReadAlignBytes;
            r.readBufferPos = static_cast<std::uint32_t>(lead + misalign);
            if (!loadBlock(r, absolute - misalign)) return -1;
            // filePos now stands for the start of the loaded block, where the next earlier block
            // must end.
            r.filePos -= r.readBufferPos;
            if (r.readBufferPos == 0) {
                // Nothing lies before the start of the file: silence.
                std::memset(destination, 0, rest);
                sourceMissingFrames.fetch_add(rest / std::max(r.frameBytes, 1u), std::memory_order_relaxed);
                return static_cast<std::int32_t>(bytes);
            }
        }
        const std::uint32_t n = std::min(rest, r.readBufferPos);
        // The piece ends at readBufferPos and goes to the end of the unfilled part. Byte order
        // inside it stays as in the file; the frame order is turned later by decodeLoop.
        std::memcpy(destination + rest - n, r.readBuffer + r.readBufferPos - n, n);
        countMissing(r, r.readBufferPos - n, r.readBufferPos, r.readBufferValid);
        r.readBufferPos -= n;
        rest -= n;
        if (rest > 0) r.readBufferStale = 1;
    }
    return static_cast<std::int32_t>(bytes);
}

// Copies [from, from + bytes) of the cached block; outside it, silence.
void copyFromCache(const SourceReader& r, std::int64_t from, std::uint8_t* destination, std::uint32_t bytes) {
    // Both ends are clamped, so a range partly outside the cache copies just its overlap. With
    // 1000 cached bytes, from = -200 and 600 bytes, 0 to 400 is copied to destination + 200 and
    // 200 bytes count as missing.
    const std::int64_t lo = std::clamp<std::int64_t>(from, 0, r.ramBytes);
    const std::int64_t hi = std::clamp<std::int64_t>(from + bytes, 0, r.ramBytes);
    std::memset(destination, 0, bytes);
    if (hi > lo) std::memcpy(destination + (lo - from), r.ramCache + lo, static_cast<std::size_t>(hi - lo));
    const std::int64_t missing = bytes - std::max<std::int64_t>(hi - lo, 0);
    if (missing > 0) sourceMissingFrames.fetch_add(missing / std::max(r.frameBytes, 1u), std::memory_order_relaxed);
}

// Reads and decodes `frames` file frames of the reader into out.
bool readAndDecode(SourceReader& r, std::uint32_t frames, StereoFrame* out) {
    // Callers limit frames to kFetchReadBytes / frameBytes, which keeps the bytes inside
    // sourceReadBuffer.
    const std::uint32_t bytes = frames * r.frameBytes;
    if (ReadReaderBytes(r, sourceReadBuffer, bytes) < 0) return false;
    DecodeSourceFrames(r.formatCode, sourceReadBuffer, frames, r.reverse, out);
    return true;
}

// The tightest of three limits: converter scratch, raw buffer and what is left of the decode
// buffer. For 6-byte frames and nothing produced yet, that is min(32766, 174762, 131072) = 32766.
// frameBytes must not be 0, which both fetch functions check first.
std::uint32_t inputRoom(const SourceReader& r, std::uint32_t produced) {
    return std::min({kFetchScratchFrames - 2, kFetchReadBytes / r.frameBytes, kFetchDecodeFrames - produced});
}

// Converts `inFrames` new input frames in pieces that fit the work buffers;
// the outputs land in out. Returns the outputs, or -1.
std::int64_t convertInput(SourceReader& r, std::uint32_t inFrames, StereoFrame* out) {
    std::uint32_t produced = 0;
    std::uint32_t read = 0;
    while (read < inFrames) {
        const std::uint32_t n = std::min(inFrames - read, inputRoom(r, produced));
        // No room left with input still to convert is a failure, not a short result.
        if (n == 0 || !readAndDecode(r, n, out + produced)) return -1;
        ResamplerState& s = r.resampler;
        // New input is decoded right behind the outputs already made, so those are not
        // overwritten.
        s.inBuffer = out + produced;
        s.outBuffer = resamplerScratch;
        s.inBytes = n * 8;
        ResampleBlock(&s);
        produced += std::min(s.outBytes / 8, kFetchDecodeFrames - produced);
        read += n;
    }
    return produced;
}

// Exactly `outputs` converted frames, asking the converter for each piece's
// input; high ratios take several pieces. The input frames read are added to
// *inputRead. Returns the outputs, or -1.
std::int64_t convertExactly(SourceReader& r, std::uint32_t outputs, StereoFrame* out, std::uint64_t* inputRead) {
    ResamplerState& s = r.resampler;
    std::uint32_t produced = 0;
    while (produced < outputs) {
        std::uint32_t piece = std::min(outputs - produced, kFetchDecodeFrames - produced);
        // The need is asked afresh for each piece, because it depends on what the converter
        // already holds. It may be 0, and then the converter runs without new input.
        std::uint32_t need = InputFramesNeeded(&s, piece);
        const std::uint32_t room = inputRoom(r, produced);
        while (need > room && piece > 1) {
            // Shrinks the piece in proportion to the room, less one as a margin for rounding. For
            // 1000 outputs needing 65532 frames with room for 32766, the next try is 500 - 1 =
            // 499.
            piece = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::uint64_t(piece) * room / need) - 1);
            need = InputFramesNeeded(&s, piece);
        }
        if (need > room) return -1;
        if (need > 0 && !readAndDecode(r, need, out + produced)) return -1;
        s.inBuffer = out + produced;
        s.outBuffer = resamplerScratch;
        s.inBytes = need * 8;
        ResampleBlock(&s);
        const std::uint32_t got = std::min(s.outBytes / 8, kFetchDecodeFrames - produced);
        *inputRead += need;
        produced += got;
        // A round without output would repeat forever, so the result may be shorter than asked.
        if (got == 0) break;
    }
    return produced;
}

// The product is taken in 64 bits, as a 24-bit sample times a Q20 gain does not fit in 32. Gain
// 524288 halves: 1000 becomes 500, and -3 becomes -2, since the shift rounds down.
inline std::int32_t scaleQ20(std::int32_t sample, std::int32_t gain) {
    return static_cast<std::int32_t>((static_cast<std::int64_t>(sample) * gain) >> 20);
}

// Works on the block in place and carries the gains over to the next call in the reader. It must
// run before framesQueued takes in the n frames.
void applyRamps(SourceReader& r, StereoFrame* f, std::uint32_t n) {
    if (r.fadeInActive != 0 && r.framesQueued + n > r.fadeInStart) {
        std::uint32_t count = r.fadeInInterval;
        for (std::uint32_t i = 0; i < n; ++i) {
            f[i] = {scaleQ20(f[i].left, r.fadeInGain), scaleQ20(f[i].right, r.fadeInGain)};
            // The gain holds for an interval, then steps. From 0 with interval 2 and step 262144,
            // frames 0 and 1 get 0, frames 2 and 3 a quarter, and unity is reached after frame 7.
            if (--count == 0) {
                count = r.fadeInInterval;
                r.fadeInGain += r.fadeInStep;
            }
            // Once at unity the fade-in is over, and the remaining frames pass unscaled.
            if (r.fadeInGain >= kUnity) {
                r.fadeInGain = kUnity;
                r.fadeInActive = 0;
                break;
            }
        }
    }
    if (r.fadeOutActive != 0 && r.framesQueued + n > r.fadeOutStart) {
        // Frames before the fade-out start stay as they are. With 1000 queued and a start at 1200,
        // scaling begins at index 200.
        const std::uint32_t first = r.fadeOutStart > r.framesQueued ? r.fadeOutStart - r.framesQueued : 0;
        std::uint32_t count = r.fadeOutInterval;
        for (std::uint32_t i = first; i < n; ++i) {
            f[i] = {scaleQ20(f[i].left, r.fadeOutGain), scaleQ20(f[i].right, r.fadeOutGain)};
            if (--count == 0) {
                count = r.fadeOutInterval;
                // The floor of 0 keeps a last uneven step from turning the gain negative, which
                // would invert the signal.
                r.fadeOutGain = std::max(0, r.fadeOutGain - r.fadeOutStep);
            }
        }
    }
}

// Adds as unsigned, because signed overflow is undefined in C++ while unsigned addition wraps.
inline std::int32_t wrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

// The result 0 doubles as the test for an unplayable format, which both fetch functions make
// before they read.
std::uint32_t DecodedFormatFrameBytes(std::int32_t formatCode) {
    const SampleFormat* f = FindSampleFormat(formatCode);
    return f != nullptr && f->playable ? f->frameBytes : 0;
}

// Picks the template for the encoding once per call. For an unknown or unplayable code it returns
// with out untouched.
void DecodeSourceFrames(std::int32_t formatCode, const std::uint8_t* raw, std::uint32_t frames,
                        std::int32_t reverse, StereoFrame* out) {
    const SampleFormat* f = FindSampleFormat(formatCode);
    if (f == nullptr || !f->playable) return;
    using E = SampleEncoding;
    switch (f->encoding) {
        case E::Int16Le: decodeChannels<E::Int16Le>(*f, raw, frames, reverse, out); break;
        case E::Int16Be: decodeChannels<E::Int16Be>(*f, raw, frames, reverse, out); break;
        case E::Int24Le: decodeChannels<E::Int24Le>(*f, raw, frames, reverse, out); break;
        case E::Int24Be: decodeChannels<E::Int24Be>(*f, raw, frames, reverse, out); break;
        case E::Int32Le: decodeChannels<E::Int32Le>(*f, raw, frames, reverse, out); break;
        case E::Float32Le: decodeChannels<E::Float32Le>(*f, raw, frames, reverse, out); break;
        case E::Int8: break;
    }
}

std::int32_t ReadReaderFile(SourceReader& r, std::uint8_t* destination, std::uint32_t bytes) {
    if (r.readBuffer == nullptr) return -1;
    return r.reverse == 0 ? readForward(r, destination, bytes) : readReversed(r, destination, bytes);
}

// A reader with a memory cache never touches the file here. In reverse, ramPos marks the end of
// the next range, so the copy starts bytes before it. The position moves by the full count even
// where silence was delivered, so it stays in step with the request.
std::int32_t ReadReaderBytes(SourceReader& r, std::uint8_t* destination, std::uint32_t bytes) {
    if (r.ramCache == nullptr) return ReadReaderFile(r, destination, bytes);
    if (r.reverse == 0) {
        copyFromCache(r, r.ramPos, destination, bytes);
        r.ramPos += bytes;
    } else {
        copyFromCache(r, r.ramPos - bytes, destination, bytes);
        r.ramPos -= bytes;
    }
    return static_cast<std::int32_t>(bytes);
}

std::int32_t ReadSourceBytes(std::int32_t track, std::uint8_t* destination, std::uint32_t bytes) {
    return ReadReaderBytes(trackSources[track].main, destination, bytes);
}
std::int32_t ReadSourceFile(std::int32_t track, std::uint8_t* destination, std::uint32_t bytes) {
    return ReadReaderFile(trackSources[track].main, destination, bytes);
}
std::int32_t ReadOverlapBytes(std::int32_t track, std::uint8_t* destination, std::uint32_t bytes) {
    return ReadReaderBytes(trackSources[track].overlap, destination, bytes);
}
std::int32_t ReadOverlapFile(std::int32_t track, std::uint8_t* destination, std::uint32_t bytes) {
    return ReadReaderFile(trackSources[track].overlap, destination, bytes);
}

// Fetches from the overlap reader without touching the ring; the caller adds the frames. The
// request is capped at kFetchDecodeFrames, so the result can be smaller than asked.
std::int32_t FetchOverlapFrames(std::int32_t track, std::uint32_t frames) {
    if (frames == 0) return 0;
    SourceReader& r = trackSources[track].overlap;
    if (DecodedFormatFrameBytes(r.formatCode) == 0 || r.frameBytes == 0) return -1;
    StereoFrame* out = overlapBuffer();
    std::uint64_t read = 0;
    std::int64_t n = 0;
    if (r.resampler.ratio != 0) {
        n = convertExactly(r, std::min(frames, kFetchDecodeFrames), out, &read);
    } else {
        // Without a converter, pieces that fit the read buffer.
        const std::uint32_t want = std::min(frames, kFetchDecodeFrames);
        for (std::uint32_t at = 0; at < want;) {
            const std::uint32_t piece = std::min(want - at, kFetchReadBytes / r.frameBytes);
            if (!readAndDecode(r, piece, out + at)) return -1;
            at += piece;
        }
        n = want;
        read = want;
    }
    if (n < 0) return -1;
    // The entry is measured in input frames and framesQueued in outputs; the two differ as soon as
    // a converter runs.
    r.entryFramesLeft -= static_cast<std::int32_t>(read);
    if (r.reverse == 0) r.readStart += static_cast<std::uint32_t>(read);
    applyRamps(r, out, static_cast<std::uint32_t>(n));
    r.framesQueued += static_cast<std::uint32_t>(n);
    return static_cast<std::int32_t>(n);
}

// Ramps the main frames before the overlap is added, so each entry's fade shapes its own sound and
// not the sum.
std::int32_t FetchSourceFrames(std::int32_t track, std::uint32_t frames) {
    if (frames == 0) return 0;
    if (track < 0 || track >= 48) return -1;
    TrackSource& t = trackSources[track];
    SourceReader& r = t.main;
    if (DecodedFormatFrameBytes(r.formatCode) == 0 || r.frameBytes == 0 || trackSourceRings[track].playRing == nullptr)
        return -1;
    StereoFrame* out = decodeBuffer();
    std::int64_t n = 0;
    if (r.resampler.ratio == 0) {
        // One call delivers at most what both the raw and the decode buffer hold, so the return
        // value can be below the request.
        const std::uint32_t want = std::min(frames, std::min(kFetchDecodeFrames, kFetchReadBytes / r.frameBytes));
        if (!readAndDecode(r, want, out)) return -1;
        n = want;
    } else if (r.resampler.flush != 0 && r.resampler.framesToGo > 0) {
        // The entry's last block: exactly the outputs it still owes.
        std::uint64_t read = 0;
        n = convertExactly(r, static_cast<std::uint32_t>(r.resampler.framesToGo), out, &read);
    } else {
        n = convertInput(r, frames, out);
    }
    if (n < 0) return -1;
    const std::uint32_t count = static_cast<std::uint32_t>(n);
    applyRamps(r, out, count);
    // The overlap begins inside or before this block. With 1000 queued, 500 new frames and
    // overlapStart 1200, the first 200 frames stay alone and 300 are fetched to be added from
    // index 200.
    if (t.overlapActive != 0 && r.framesQueued + count > t.overlapStart) {
        const std::uint32_t skip = t.overlapStart > r.framesQueued ? t.overlapStart - r.framesQueued : 0;
        const std::int32_t m = FetchOverlapFrames(track, count - skip);
        if (m < 0) return -1;
        const StereoFrame* o = overlapBuffer();
        for (std::int32_t i = 0; i < m; ++i) {
            out[skip + i].left = wrapAdd(out[skip + i].left, o[i].left);
            out[skip + i].right = wrapAdd(out[skip + i].right, o[i].right);
        }
    }
    AppendToTrackRing(track, out, count);
    r.entryFramesLeft -= static_cast<std::int32_t>(frames);
    r.framesQueued += count;
    return static_cast<std::int32_t>(count);
}
