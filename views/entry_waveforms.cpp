// The waveform of one MultiTrack entry: loaded before its box is drawn, then
// drawn column by column from the audio (below 256 samples per pixel) or the
// peak data, from the region's memory caches when it has them, else from the
// sound file and its peak file. Files at another rate than the session are
// rate-converted before drawing.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/locks.h"
#include "app/preferences.h"
#include "app/program_resources.h"
#include "app/skin_drawing.h"
#include "engine/region_cache.h"
#include "engine/sample_rate_converter.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "session/peak_files.h"
#include "session/sample_formats.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "views/entry_waveforms.h"
#include "views/multitrack.h"

// Turns one MultiTrack entry into pixels in two steps that share file-scope state.
// LoadEntryDrawParams must run first: it fills waveformParams, resets the resampler and leaves the
// handle missing when there is nothing to draw. DrawEntryWaveform then needs the box and lane
// geometry set, takes waveformReadLock, points readState at a cache block or a file, and pulls
// frames through Columns, which refills itself with ReadEntryWaveformSamples. Since the
// parameters, the read position and the sample buffers exist once, one entry has to be loaded and
// drawn before the next.
WaveformDrawParams waveformParams{};
std::int32_t waveformConvOutOfRange = 0;

namespace {

// Reset with each loaded entry and kept across the block reads of one drawing. A ratio of 0 means
// the rates match, or no usable ratio was found, and skips the conversion.
ResamplerState waveformResampler;

// Where the frames of the entry being drawn come from, and how far along.
struct ReadState {
    const std::uint8_t* cache = nullptr;  // the cache block, or null for the file
    std::uint64_t cacheSize = 0;
    std::uint64_t offset = 0;  // bytes into the cache, or the file position
    // Counted in source frames, before any rate conversion.
    std::uint64_t remaining = 0;  // frames of the region left
    bool peaks = false;  // peak frames hold magnitudes, read unsigned
    // Must equal the format's own frame size, or ReadEntryWaveformSamples refuses to read.
    std::uint32_t frameBytes = 0;
};
ReadState readState;

bool isMissing(plat::FileH h) { return h == 0 || h == kMissingFileHandle || h == plat::kInvalidFile; }

// A peak frame's magnitude of one channel: peak files store 0x8000 for the
// largest 16-bit magnitude, which a signed read would turn into silence.
std::int32_t peakMagnitude(SampleEncoding e, const std::uint8_t* p) {
    switch (e) {
    // 16-bit values are scaled by 256 to the 24-bit range: 0x8000 becomes 0x800000, or 8388608.
    case SampleEncoding::Int16Le: return std::int32_t(LoadLe16(p)) << 8;
    case SampleEncoding::Int16Be: return std::int32_t(LoadBe16(p)) << 8;
    case SampleEncoding::Int24Le: return std::int32_t(LoadLe24(p));
    case SampleEncoding::Int24Be: return std::int32_t(LoadBe24(p));
    // The cap keeps a magnitude of 0x80000000 from turning negative in the signed result.
    case SampleEncoding::Int32Le: return std::int32_t(std::min<std::uint32_t>(LoadLe32(p), 0x7FFFFFFF));
    case SampleEncoding::Float32Le: {
        const std::int32_t v = LoadSampleOf(e, p);
        return v < 0 ? -v : v;
    }
    // An encoding without a case here reads as silence.
    default: return 0;
    }
}

// A format that is known but not playable counts as unknown, so callers have a single null to
// test.
const SampleFormat* drawableFormat(std::int32_t code) {
    const SampleFormat* f = FindSampleFormat(code);
    return f != nullptr && f->playable ? f : nullptr;
}

std::int32_t convertSample(const SampleFormat& f, const std::uint8_t* p, bool peaks) {
    if (peaks) return peakMagnitude(f.encoding, p);
    const std::int32_t v = LoadSampleOf(f.encoding, p);
    // The shift is done unsigned because the sample may be negative: -1 becomes 0xFFFFFF00, which
    // is -256.
    return f.sampleBytes == 2 ? std::int32_t(std::uint32_t(v) << 8) : v;
}

// A mono sample goes to both sides, so callers can handle frames as stereo. The constant true lets
// ConvertWaveformFrame join this call to its null test.
bool convertFrame(const SampleFormat& f, const std::uint8_t* p, bool peaks, std::int32_t* l, std::int32_t* r) {
    *l = convertSample(f, p, peaks);
    *r = f.channels == 2 ? convertSample(f, p + f.sampleBytes, peaks) : *l;
    return true;
}

// Reads one block and moves the offset past it. Backward, the offset marks the end of the unread
// bytes: from 4096, a 1024-byte block covers 3072 to 4095 and leaves the offset at 3072. The bytes
// keep their stored order; the caller turns the frames round.
bool readBytes(plat::FileH file, std::uint8_t* to, std::uint32_t bytes, bool backward) {
    ReadState& s = readState;
    if (s.cache != nullptr) {
        if (backward) {
            if (s.offset < bytes) return false;
            s.offset -= bytes;
        }
        // A block reaching past the cache is refused whole, not shortened.
        if (s.offset + bytes > s.cacheSize) return false;
        std::memcpy(to, s.cache + s.offset, bytes);
        if (!backward) s.offset += bytes;
        return true;
    }
    if (backward) {
        if (s.offset < bytes) return false;
        s.offset -= bytes;
        // Forward reads rely on the file pointer moving on by itself. A backward read leaves it at
        // the end of the block, so each one has to seek first.
        if (!plat::setFilePointer(file, std::int64_t(s.offset), plat::kFileBegin, nullptr)) return false;
    }
    std::uint32_t done = 0;
    // A short read is a failure too, as the rest of the buffer would hold old bytes.
    if (!plat::readFile(file, to, bytes, &done) || done != bytes) return false;
    if (!backward) s.offset += bytes;
    return true;
}

}  // namespace

std::uint32_t WaveformFrameBytes(std::int32_t formatCode) {
    const SampleFormat* f = drawableFormat(formatCode);
    return f != nullptr ? f->frameBytes : 0;
}

bool ConvertWaveformFrame(std::int32_t formatCode, const std::uint8_t* bytes, std::int32_t* left, std::int32_t* right) {
    const SampleFormat* f = drawableFormat(formatCode);
    return f != nullptr && convertFrame(*f, bytes, false, left, right);
}

// Resets what an earlier entry left behind, then follows entry to region to sound file. An early
// return at a bad link leaves the file or the handle at its missing value, which DrawEntryWaveform
// takes as nothing to draw.
void LoadEntryDrawParams(const MtEntry& e) {
    WaveformDrawParams& p = waveformParams;
    p.region = e.region;
    p.start = e.start;
    p.end = e.end;
    p.startSoftEdge = e.startSoftEdge;
    p.endSoftEdge = e.endSoftEdge;
    p.variSpeed = e.variSpeed;
    p.reverseStored = e.reverse;
    // Both -1 and 0 mean forward; the stored word itself stays in reverseStored.
    p.reverse = e.reverse != -1 && e.reverse != 0 ? 1 : 0;
    p.selected = selectMode != 0 ? e.selected : 0;
    entryDrawState = EntryDrawState{p.selected, e.variSpeed, e.reverse};
    p.name[0] = '\0';
    p.file = kMissingFile;
    p.effectiveRate = 0;
    p.startOffset = 0;
    p.handle = kMissingFileHandle;
    waveformResampler = ResamplerState{};
    waveformConvOutOfRange = 0;
    // A deleted region frees its slot and leaves the later ones in place: the
    // table's capacity bounds an index, not the count of regions.
    if (e.region < 0 || std::uint32_t(e.region) >= regionCapacity || regionTable == nullptr ||
        regionTable[e.region].state != kStateRegion)
        return;
    const RegionRecord& r = regionTable[e.region];
    // 127 characters and the terminator fill the 128-byte name exactly.
    std::snprintf(p.name, sizeof p.name, "%.127s", r.name);
    if (r.file < 0 || r.file >= soundFileCount || soundFileTable == nullptr ||
        soundFileTable[r.file].state != kStateSoundFile)
        return;
    p.file = r.file;
    const SoundFileRecord& f = soundFileTable[r.file];
    // Only -1 means no vari-speed; a factor of 0 (or a damaged one) gives no rate to draw at.
    p.effectiveRate = e.variSpeed == -1 ? f.sampleRate
                      : e.variSpeed > 0 ? MulDivRounded(f.sampleRate, std::uint32_t(e.variSpeed), kUnitSpeed)
                                        : 0;
    if (p.effectiveRate != sessionSampleRate) {
        // 65536 bytes in (one full read) must come out within the frame buffer.
        const std::uint32_t ratio =
            sessionSampleRate != 0 && p.effectiveRate != 0 ? RescaleRounded(kUnitSpeed, sessionSampleRate, p.effectiveRate) : 0;
        // Output grows as the ratio shrinks: half of kUnitSpeed turns 65536 bytes into 131072, and
        // a twelfth gives 786432, the most that is accepted. A ratio of 0 takes the largest value
        // and so fails the test below.
        const std::uint64_t out = ratio != 0 ? std::uint64_t(kUnitSpeed) * 65536 / ratio : ~0ull;
        if (out > kWaveformBufferBytes) {
            waveformConvOutOfRange = 1;
            std::snprintf(p.name, sizeof p.name, "%s", kWfConvOutOfRange);
        } else {
            waveformResampler.ratio = ratio;
        }
    }
    // With the wave display off the handle stays missing, so the entry keeps its name and rate but
    // gets no waveform.
    if (waveDisplay == 0) return;
    p.regionStart = r.start;
    p.regionEnd = r.end;
    p.ramCache = LoadCacheWord(r.ramCache);
    p.peakCache = LoadCacheWord(r.peakCache);
    p.cacheLeadIn = LoadCacheWord(r.cacheLeadIn);
    std::snprintf(p.path, sizeof p.path, "%s", f.path);
    // The handle is borrowed from the sound file table; the drawing closes just the peak file it
    // opens itself.
    p.handle = f.bufferedHandle;
    p.formatCode = f.formatCode;
    p.dataOffset = f.dataOffset;
    p.blockAlign = f.blockAlign;
    p.channels = f.channels;
}

std::int32_t ReadEntryWaveformSamples(plat::FileH file, std::int32_t* frames, std::uint32_t maxFrames) {
    ReadState& s = readState;
    if (maxFrames == 0) return 0;
    const SampleFormat* f = drawableFormat(waveformParams.formatCode);
    // A block align that disagrees with the format would cut the frames at wrong places.
    if (f == nullptr || f->frameBytes != s.frameBytes || s.frameBytes == 0) return -1;
    const std::uint32_t count = std::uint32_t(std::min<std::uint64_t>(maxFrames, s.remaining));
    if (count == 0) return 0;
    const std::uint32_t bytes = count * s.frameBytes;
    // At the full 8192 frames this allows up to 96 bytes a frame.
    if (bytes > kWaveformBufferBytes) return -1;
    if (!readBytes(file, waveformRawBuffer, bytes, waveformParams.reverse != 0)) return -1;
    const bool reversed = waveformParams.reverse != 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // A reversed block was read from its low end, so its frames are taken last to first: with
        // 4 frames the order is 3, 2, 1, 0.
        const std::uint8_t* at = waveformRawBuffer + std::size_t(reversed ? count - 1 - i : i) * s.frameBytes;
        convertFrame(*f, at, s.peaks, &frames[2 * i], &frames[2 * i + 1]);
    }
    s.remaining -= count;
    if (waveformResampler.ratio == 0) return std::int32_t(count);
    waveformResampler.inBuffer = reinterpret_cast<StereoFrame*>(frames);
    waveformResampler.outBuffer = reinterpret_cast<StereoFrame*>(waveformResampleBuffer);
    waveformResampler.inBytes = count * 8;
    ResampleBlock(&waveformResampler);
    return std::int32_t(std::min<std::uint32_t>(waveformResampler.outBytes / 8, kWaveformBufferBytes / 8));
}

namespace {

// The peak file of the loaded entry, beside the sound file or in the peak folder; 0 when neither opens.
plat::FileH openPeakFile() {
    char peak[260];
    if (!MakePeakPath(waveformParams.path, peak)) return 0;
    const auto open = [](const char* path) -> plat::FileH {
        // An invalid handle is turned into 0, so that a plain truth test tells whether the file
        // opened.
        const plat::FileH h =
            plat::createFile(path, plat::kGenericRead, plat::kShareRead | plat::kShareWrite, plat::kOpenExisting, 0);
        return h == plat::kInvalidFile ? 0 : h;
    };
    if (plat::FileH h = open(peak)) return h;
    char inFolder[260];
    if (prefs.peakFolder[0] == '\0' || !PeakFolderPath(peak, inFolder)) return 0;
    return open(inFolder);
}

// Hands out frames one at a time and reads the next block when the current one is used up, so a
// column may span two blocks. Once a read gives nothing, ended stays set and no further read is
// tried.
struct Columns {
    std::int32_t* frames = nullptr;
    std::int32_t have = 0;
    std::int32_t used = 0;
    plat::FileH file = 0;
    bool ended = false;
    // The next frame, false once the region or a read ends.
    bool next(std::int32_t& l, std::int32_t& r) {
        if (used >= have) {
            if (ended) return false;
            have = ReadEntryWaveformSamples(file, frames, kWaveformMaxFrames);
            used = 0;
            if (have <= 0) {
                ended = true;
                return false;
            }
        }
        l = frames[2 * used];
        r = frames[2 * used + 1];
        ++used;
        return true;
    }
};

}  // namespace

void DrawEntryWaveform() {
    if (waveformConvOutOfRange != 0) return;
    WaveformDrawParams& p = waveformParams;
    const plat::DcH dc = mtView.backDc;
    std::lock_guard<plat::Lock> hold(waveformReadLock);
    // Boxes narrower than 4 pixels are left without a waveform.
    if (dc == 0 || p.file == kMissingFile || isMissing(p.handle) || p.boxRight < p.boxLeft + 4) return;
    if (waveformFrames == nullptr || waveformRawBuffer == nullptr || p.blockAlign == 0) return;

    const bool peaks = mtView.samplesPerPixel >= kWaveformPeakFrames;
    // In peak mode the unit is one record per 256 frames: 1024 samples per pixel make 4 records a
    // column. The division rounds down, so 300 makes 1.
    std::uint64_t n = peaks ? mtView.samplesPerPixel / kWaveformPeakFrames : mtView.samplesPerPixel;
    std::uint64_t regionStart = p.regionStart, regionEnd = std::max(p.regionEnd, p.regionStart),
                  startOffset = p.startOffset;
    // Region bounds go to the same unit, rounded down: frames 1000 to 5000 become records 3 to 19,
    // a span of 16.
    if (peaks) regionStart /= kWaveformPeakFrames, regionEnd /= kWaveformPeakFrames, startOffset /= kWaveformPeakFrames;
    const std::uint64_t span = regionEnd - regionStart;
    if (startOffset >= span || n == 0) return;

    ReadState& s = readState;
    s = ReadState{};
    s.peaks = peaks;
    s.frameBytes = p.blockAlign;
    s.remaining = span - startOffset;
    // The start within the region, in frames or records; reversed playback counts back from the
    // region's end.
    const std::uint64_t p0 = p.reverse != 0 ? span - startOffset : startOffset;
    const std::uint32_t slot = peaks ? p.peakCache : p.ramCache;
    const RegionCacheView cache = AcquireRegionCache(slot);
    // Gives the cache slot back on each way out, the early returns included. It is declared after
    // the lock, so the release happens while the lock is still held.
    struct Release {
        std::uint32_t slot;
        ~Release() {
            if (slot != 0) ReleaseRegionCache(slot);
        }
    } release{slot};
    plat::FileH file = p.handle;
    plat::FileH peakFile = 0;
    if (cache.bytes != nullptr) {
        // The RAM cache may begin before the region, and the lead-in is skipped so that offset 0
        // is the region start. The peak cache has none.
        const std::uint64_t lead = peaks ? 0 : std::uint64_t(p.cacheLeadIn) * p.blockAlign;
        if (lead > cache.size) return;
        s.cache = cache.bytes + lead;
        s.cacheSize = cache.size - lead;
        s.offset = p0 * p.blockAlign;
    } else {
        if (peaks) {
            peakFile = openPeakFile();
            if (peakFile == 0) return;
            file = peakFile;
        }
        const std::uint64_t frame = p.reverse != 0 ? regionEnd - startOffset : regionStart + startOffset;
        // Audio positions count from the start of the sound data; peak records are counted from
        // the start of their file.
        s.offset = frame * p.blockAlign + (peaks ? 0 : std::uint64_t(std::max(p.dataOffset, 0)));
        // After a failed seek the first read finds no frames left, so just the centre lines are
        // drawn.
        if (!plat::setFilePointer(file, std::int64_t(s.offset), plat::kFileBegin, nullptr)) s.remaining = 0;
    }

    const std::int32_t top = p.laneTop, bottom = p.laneBottom, h = bottom - top;
    if (h > 0) {
        // The sample units per pixel, rounded up so that a peak stays within its half of the lane.
        // With scale 0x800000 and a mono lane of 100 pixels, u is 83887 * 2 = 167774, and a sample
        // of 8388607 reaches 49 pixels.
        std::uint32_t u = p.scale / std::uint32_t(h) + 1;
        const bool stereo = p.channels == 2;
        std::int32_t yL, yR = 0, limit, split = 0;
        if (stereo) {
            u *= 4;
            // Stereo centres lie a quarter in from each edge: a lane from 0 to 100 has them at 25
            // and 75, split at 50.
            yL = top + (h >> 2);
            split = top + (h >> 1);
            limit = split;
            yR = bottom - (yL - top);
        } else {
            u *= 2;
            yL = top + (h >> 1);
            limit = bottom;
        }
        const int oldRop = plat::setRop2(dc, plat::kRop2CopyPen);
        const plat::GdiObjectH oldPen = plat::selectObject(dc, stereo ? skinPens[12] : blackPen);
        const auto hline = [&](std::int32_t y) {
            plat::moveTo(dc, {p.boxRight, y});
            plat::lineTo(dc, {p.boxLeft, y});
        };
        // The centre lines come first so that the waveform is drawn over them.
        if (stereo) hline(yR);
        hline(yL);
        plat::selectObject(dc, p.pen != 0 ? p.pen : blackPen);

        Columns c;
        c.frames = reinterpret_cast<std::int32_t*>(waveformFrames);
        c.file = file;
        const std::int64_t du = u;
        plat::Point prevL{p.boxLeft, yL}, prevR{p.boxLeft, yR};
        for (std::int32_t x = p.boxLeft; x < p.boxRight; ++x) {
            if (peaks) {
                std::uint32_t maxL = 0, maxR = 0;
                bool any = false;
                for (std::uint64_t k = 0; k < n; ++k) {
                    std::int32_t l, r;
                    if (!c.next(l, r)) break;
                    any = true;
                    maxL = std::max(maxL, std::uint32_t(l));
                    maxR = std::max(maxR, std::uint32_t(r));
                }
                // A column that got some frames before the end is still drawn from those; one that
                // got none ends the waveform.
                if (!any) break;
                const std::int32_t dl = std::int32_t(maxL / u), dr = std::int32_t(maxR / u);
                // The extra pixel on both sides keeps silence visible, and the clamps keep each
                // channel inside its own part of the lane.
                plat::moveTo(dc, {x, std::max(yL - dl - 1, top)});
                plat::lineTo(dc, {x, std::min(yL + dl + 1, limit - 1)});
                if (stereo) {
                    plat::moveTo(dc, {x, std::max(yR - dr - 1, split)});
                    plat::lineTo(dc, {x, std::min(yR + dr + 1, bottom - 1)});
                }
                if (c.ended && c.used >= c.have) break;
                continue;
            }
            std::int32_t minL = 2147483647, maxL = -2147483647, minR = 2147483647, maxR = -2147483647;
            bool any = false;
            for (std::uint64_t k = 0; k < n; ++k) {
                std::int32_t l, r;
                if (!c.next(l, r)) break;
                any = true;
                minL = std::min(minL, l), maxL = std::max(maxL, l);
                minR = std::min(minR, r), maxR = std::max(maxR, r);
            }
            if (!any) break;
            const bool first = x == p.boxLeft;
            const auto channel = [&](std::int32_t mn, std::int32_t mx, std::int32_t y0, std::int32_t lo, std::int32_t hi,
                                     plat::Point& prev) {
                const auto at = [&](std::int32_t v) {
                    // Screen y grows downward, so positive samples are subtracted from the centre.
                    return std::int32_t(std::clamp<std::int64_t>(y0 - std::int64_t(v) / du, lo, hi - 1));
                };
                const auto to = [&](std::int32_t y) {
                    // The first column has nothing to join to and just sets the starting point.
                    if (!first) {
                        plat::moveTo(dc, prev);
                        plat::lineTo(dc, {x, y});
                    }
                    prev = {x, y};
                };
                // A silent column joins the last point to the centre line.
                if (mn == 0 && mx == 0) {
                    plat::moveTo(dc, prev);
                    plat::lineTo(dc, {x, y0});
                    prev = {x, y0};
                    return;
                }
                // The line runs from the previous column to the minimum, then up to the maximum.
                // An extreme of 0 is skipped, so a column on one side of the centre is not pulled
                // back to it.
                if (mn != 0) to(at(mn));
                if (mx != 0) to(at(mx));
            };
            channel(minL, maxL, yL, top, limit, prevL);
            if (stereo) channel(minR, maxR, yR, split, bottom, prevR);
        }
        // The device context outlives this call, so it gets its old pen and mix mode back.
        plat::selectObject(dc, oldPen);
        plat::setRop2(dc, oldRop);
    }
    if (peakFile != 0) plat::closeHandle(peakFile);
}
