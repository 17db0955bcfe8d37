// The SoundFile view's drawing: the waveform into the back buffer (from the
// samples below 256 samples per pixel, from the peak file above, magnified
// squares below one sample per pixel), the ruler, the marked-area inversion,
// the cursor line on the window, and the left panel and button bar.
//
// The redraw runs on the user-interface thread and, during play, on the
// view-redraw and position-display threads, so it keeps its own read and
// frame buffers and holds diskReadLock throughout: it moves the file pointer
// the play read-ahead uses. diskReadLock always comes before the view locks.
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "app/locks.h"
#include "app/skin_drawing.h"
#include "engine/recording.h"
#include "engine/source_fetch.h"
#include "engine/transport.h"
#include "session/peak_files.h"
#include "session/sample_formats.h"
#include "platform/fs/file.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/clip.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/text.h"
#include "session/session_file.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"
#include "views/soundfile.h"
#include "views/timeline_axis.h"

namespace {

// ReadSfFrameBlock never asks for more than this many frames, and rawBlock gives each of them 8
// bytes. A format with wider frames would need a larger rawBlock.
constexpr std::uint32_t kBlockFrames = 8192;
// The redraw's own buffers (its callers hold diskReadLock).
std::uint8_t rawBlock[kBlockFrames * 8];
// All three waveform painters decode into this one array, and each refill overwrites it. A painter
// therefore has to finish with a block before it reads the next.
StereoFrame frameBlock[kBlockFrames];

plat::PenH linePen() { return skinPens[1]; }     // 2-pixel black
plat::PenH dividerPen() { return skinPens[32]; }  // black
plat::PenH centrePen() { return skinPens[33]; }   // RGB(200, 0, 0)
plat::PenH wavePen() { return skinPens[31]; }     // RGB(255, 255, 160)
plat::PenH cursorPen() { return skinPens[34]; }   // white

bool hasFile() { return sfView.info.handle != 0; }

// Plain play only: with kEngineSfPlayMarked or kEngineSfLoopMarked this is false, so those states
// keep the normal ruler and a drawn cursor line even when fixed scrolling is switched on.
bool fixedScrollPlaying() {
    return sfView.fixedPositionScroll != 0 && engineRunning.load() != 0 && engineState.load() == kEngineSfPlay;
}

void line(plat::DcH dc, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    plat::moveTo(dc, {x0, y0});
    plat::lineTo(dc, {x1, y1});
}

// A peak frame's value as a magnitude: peaks are stored unsigned in the
// file's layout, so 0x8000 of a 16-bit file is full height, not -32768.
std::uint32_t peakMagnitude(std::int32_t v, const SampleFormat* f) {
    // The negation is done in unsigned arithmetic, so the most negative 32-bit value becomes
    // 0x80000000 instead of overflowing.
    if (f->isFloat()) return v < 0 ? 0u - std::uint32_t(v) : std::uint32_t(v);
    // Drops the sign extension above bit 23: a value held as 0xFF800000 becomes 0x800000, a tall
    // peak rather than a number near the 32-bit maximum.
    if (f->sampleBytes <= 3) return std::uint32_t(v) & 0xFFFFFFu;
    return std::uint32_t(v);
}

// bottomLimit is exclusive. The inner max keeps the upper bound from falling below top in a lane
// with no height, which std::clamp does not allow.
std::int32_t clampY(std::int32_t y, std::int32_t top, std::int32_t bottomLimit) {
    return std::clamp(y, top, std::max(top, bottomLimit - 1));
}

// The upper lane of columns from samples, with its previous point.
struct SampleLane {
    // centre is the unscrolled middle of the lane, since column() adds the vertical offset itself;
    // limit is the first row below the lane.
    std::int32_t centre, top, limit;
    plat::Point previous;
    // Draws from the previous column's end to this column's lowest sample and then to its highest,
    // which joins the columns into one trace. With centre 100, offset 0, pd 1000, lo -3000 and hi
    // 5000 the pen goes to y 103, then 95, and the next column starts from 95.
    void column(plat::DcH dc, std::int32_t x, std::int32_t offset, std::int32_t lo, std::int32_t hi, std::int32_t pd) {
        plat::moveTo(dc, previous);
        previous = {x, centre};
        bool drew = false;
        if (lo != 0 || offset != 0) {
            previous = {x, clampY(centre + offset - lo / pd, top, limit)};
            plat::lineTo(dc, previous);
            drew = true;
        }
        if (hi != 0 || offset != 0) {
            previous = {x, clampY(centre + offset - hi / pd, top, limit)};
            plat::lineTo(dc, previous);
        } else if (!drew) {
            // Reached only when lo, hi and offset are all zero: silence carries the trace along
            // the centre line.
            previous = {x, centre};
            plat::lineTo(dc, previous);
        }
    }
};

// The sound file at the frame of the left edge.
bool seekToOrigin() {
    const SoundFileInfo& info = sfView.info;
    // Widened before multiplying, because a long file passes 32 bits: frame 1200000000 with 4-byte
    // frames lies at byte 4800000000, before the header offset is added.
    const std::int64_t at = std::int64_t(sfView.originSample) * info.blockAlign + info.dataOffset;
    return plat::setFilePointer(info.handle, at, plat::kFileBegin, nullptr);
}

void drawFromSamples(plat::DcH dc, const SfLanes& g, bool stereo) {
    const SoundFileInfo& info = sfView.info;
    if (!seekToOrigin()) return;
    const plat::Rect& r = sfView.waveRect;
    const std::int32_t off = sfView.verticalOffset;
    // For mono, laneDivider equals the bottom of the rectangle, so the upper lane has the full
    // height and the lower one is set up but not drawn.
    SampleLane upper{g.centreLeft, r.top, g.laneDivider, {r.left, g.centreLeft + off}};
    SampleLane lower{g.centreRight, g.laneDivider, r.bottom, {r.left, g.centreRight + off}};
    std::int32_t have = 0, used = 0;
    bool ended = false;
    for (std::int32_t x = r.left; x < r.right && !ended; ++x) {
        // Start values that the first sample replaces. They can't reach column(), since a column
        // that gathered no frames leaves the loop first.
        std::int32_t loL = 0x7FFFFFFF, hiL = -0x7FFFFFFF, loR = 0x7FFFFFFF, hiR = -0x7FFFFFFF;
        std::uint32_t gathered = 0;
        while (gathered < sfView.samplesPerPixel) {
            // have and used live outside the column loop, so a column may straddle two blocks. At
            // 200 samples per pixel, 40 columns take 8000 of the 8192 frames; the next takes the
            // remaining 192 and then 8 from the following block.
            if (used == have) {
                have = ReadSfFrameBlock(info.handle, info.formatCode, frameBlock, kBlockFrames);
                used = 0;
                if (have <= 0) {
                    ended = true;
                    break;
                }
            }
            const std::uint32_t n = std::min<std::uint32_t>(sfView.samplesPerPixel - gathered, std::uint32_t(have - used));
            for (std::uint32_t i = 0; i < n; ++i) {
                const StereoFrame& f = frameBlock[used + std::int32_t(i)];
                loL = std::min(loL, f.left), hiL = std::max(hiL, f.left);
                loR = std::min(loR, f.right), hiR = std::max(hiR, f.right);
            }
            used += std::int32_t(n);
            gathered += n;
        }
        // A last column that got only some of its frames is still drawn from those; one that got
        // none is not.
        if (gathered == 0) break;
        upper.column(dc, x, off, loL, hiL, g.pixelDivisor);
        if (stereo) lower.column(dc, x, off, loR, hiR, g.pixelDivisor);
    }
}

void peakLine(plat::DcH dc, std::int32_t x, std::int32_t centre, std::uint32_t t, std::int32_t top, std::int32_t limit) {
    const std::int64_t c = centre;
    // Computed in 64 bits because the signed centre and the unsigned height would otherwise mix as
    // unsigned and wrap when the line rises above row 0. The extra pixel each way keeps silence
    // visible: centre 100 with height 0 runs from 99 to 101, with height 20 from 79 to 121.
    const auto y0 = std::int32_t(std::clamp<std::int64_t>(c - t - 1, top, std::max(top, limit - 1)));
    const auto y1 = std::int32_t(std::clamp<std::int64_t>(c + t + 1, top, std::max(top, limit - 1)));
    line(dc, x, y0, x, y1);
}

void drawFromPeaks(plat::DcH dc, const SfLanes& g, bool stereo) {
    const SoundFileInfo& info = sfView.info;
    const SampleFormat* f = FindSampleFormat(info.formatCode);
    if (f == nullptr || sfView.peakHandle == 0) return;
    // Peak frames have the sound file's own frame size and start at byte 0, so no data offset is
    // added. The origin rounds down to a whole peak: with 256 frames per peak, sample 1000 starts
    // at peak frame 3.
    const std::int64_t at = std::int64_t(sfView.originSample / kPeakFrames) * info.blockAlign;
    if (!plat::setFilePointer(sfView.peakHandle, at, plat::kFileBegin, nullptr)) return;
    const plat::Rect& r = sfView.waveRect;
    const std::int32_t off = sfView.verticalOffset;
    // At least 1, because the caller comes here only from kPeakFrames samples per pixel upward; at
    // 1024 each column merges 4 peak frames. With 0, the first column would gather nothing and end
    // the drawing.
    const std::uint32_t perColumn = sfView.samplesPerPixel / kPeakFrames;
    const auto pd = std::uint32_t(g.pixelDivisor);
    std::int32_t have = 0, used = 0;
    bool ended = false;
    for (std::int32_t x = r.left; x < r.right && !ended; ++x) {
        std::uint32_t left = 0, right = 0, gathered = 0;
        while (gathered < perColumn) {
            if (used == have) {
                have = ReadSfFrameBlock(sfView.peakHandle, info.formatCode, frameBlock, kBlockFrames);
                used = 0;
                if (have <= 0) {
                    ended = true;
                    break;
                }
            }
            const std::uint32_t n = std::min<std::uint32_t>(perColumn - gathered, std::uint32_t(have - used));
            for (std::uint32_t i = 0; i < n; ++i) {
                // Only the largest magnitude survives, so the sign is lost and peakLine draws the
                // column symmetrically about the centre.
                left = std::max(left, peakMagnitude(frameBlock[used + std::int32_t(i)].left, f));
                right = std::max(right, peakMagnitude(frameBlock[used + std::int32_t(i)].right, f));
            }
            used += std::int32_t(n);
            gathered += n;
        }
        if (gathered == 0) break;
        peakLine(dc, x, g.centreLeft + off, left / pd, r.top, g.laneDivider);
        if (stereo) peakLine(dc, x, g.centreRight + off, right / pd, g.laneDivider, r.bottom);
    }
}

// One frame's point in a lane; false when it was clipped to the lane.
bool magnifiedPoint(std::int32_t centre, std::int32_t value, std::int32_t pd, std::int32_t top, std::int32_t limit,
                    std::int32_t& y) {
    // Positive samples go up the screen, hence the subtraction. pd must not be 0, which
    // DrawSoundFileWaveform checks before any painter runs.
    y = centre - value / pd;
    if (y < top) {
        y = top;
        return false;
    }
    if (y >= limit) {
        y = limit - 1;
        return false;
    }
    return true;
}

// Five rows centred on y, each starting at the sample's own column. Rows outside the lane are left
// out one by one, so a square near an edge is cut off and does not spill into the other channel.
void square(plat::DcH dc, std::int32_t x, std::int32_t y, std::int32_t top, std::int32_t limit) {
    for (std::int32_t row = y - 2; row <= y + 2; ++row)
        if (row >= top && row < limit) line(dc, x, row, x + 5, row);
}

void drawMagnified(plat::DcH dc, const SfLanes& g, bool stereo) {
    const SoundFileInfo& info = sfView.info;
    if (!seekToOrigin()) return;
    const plat::Rect& r = sfView.waveRect;
    const std::int32_t off = sfView.verticalOffset;
    const auto p = std::int32_t(sfView.pixelsPerSample);
    plat::Point prevL{}, prevR{};
    // k counts frames from the origin across all blocks, so the column position does not start
    // again when a new block is read.
    for (std::int64_t k = 0;;) {
        const std::int32_t have = ReadSfFrameBlock(info.handle, info.formatCode, frameBlock, kBlockFrames);
        if (have <= 0) return;
        for (std::int32_t i = 0; i < have; ++i, ++k) {
            const auto x = std::int32_t(r.left + k * p);
            std::int32_t y = 0;
            // A clipped point still takes part in the connecting line but gets no square, so
            // squares mark only values shown at their true height.
            const bool inL = magnifiedPoint(g.centreLeft + off, frameBlock[i].left, g.pixelDivisor, r.top, g.laneDivider, y);
            if (k > 0) line(dc, prevL.x, prevL.y, x, y);
            prevL = {x, y};
            if (inL) square(dc, x, y, r.top, g.laneDivider);
            if (stereo) {
                const bool inR =
                    magnifiedPoint(g.centreRight + off, frameBlock[i].right, g.pixelDivisor, g.laneDivider, r.bottom, y);
                if (k > 0) line(dc, prevR.x, prevR.y, x, y);
                prevR = {x, y};
                if (inR) square(dc, x, y, g.laneDivider, r.bottom);
            }
            // Tested after drawing, so the segment leading to the first sample beyond the right
            // edge is there and the trace does not stop short of the border.
            if (x >= r.right) return;
        }
    }
}

// Lines and text keep to the window's own strip.
std::int32_t columnOf(std::uint32_t frame) {
    const std::uint32_t o = sfView.originSample;
    // A signed difference, so a frame left of the origin gives a negative column. With 8 pixels
    // per sample and origin 100, frame 103 lies 24 columns from the left edge; at 64 samples per
    // pixel and origin 1000, frame 1640 lies 10 columns from it.
    const std::int64_t d = std::int64_t(frame) - std::int64_t(o);
    const std::int64_t c = sfView.pixelsPerSample != 0 ? d * sfView.pixelsPerSample
                                                       : d / std::int64_t(std::max<std::uint32_t>(sfView.samplesPerPixel, 1));
    // Held to half the 32-bit range, so that callers can add small offsets to a far-away column
    // without overflow.
    return std::int32_t(std::clamp<std::int64_t>(sfView.contentRect.left + c, INT32_MIN / 2, INT32_MAX / 2));
}

void blitWithCursor(const plat::Rect& r) {
    // Read before the erase, which resets drawnColumn to -1. The line exists only on the window,
    // so it is taken off, the area copied, and the line put back if there was one.
    const std::int32_t column = sfView.drawnColumn;
    EraseSfPlayCursor();
    BlitSfBackBufferRect(r, 0, 0);
    if (column != -1) DrawSfPlayCursor(column);
}

// Inverting the same rectangle twice restores its pixels; the marked area is drawn, moved and
// removed on that basis alone.
void invert(const plat::Rect& r) {
    if (!r.empty()) plat::invertRect(sfView.backDc, r);
}

// These zones are measured from the button bar's top left corner; waveLeft and titleBarHeight move
// them to window coordinates. Their right and bottom edges are inclusive.
const plat::Rect kDeviceZone{642, 10, 685, 29};
const plat::Rect kLockZone{266, 4, 288, 36};
const plat::Rect kRecordImage{701, 6, 727, 28};

}  // namespace

char sfDeviceLabelText[16] = {};

// A rectangle without height returns all zeros, so a caller must test pixelDivisor before dividing
// by it.
SfLanes SfLaneGeometry() {
    const plat::Rect& r = sfView.waveRect;
    const std::int32_t h = r.bottom - r.top;
    SfLanes g{};
    if (h <= 0) return g;
    const bool stereo = sfView.info.channels == 2;
    // Sample units per pixel, rounded up so that a sample equal to waveformScale stays inside its
    // half lane. With scale 32768 and height 400, mono gives (81 + 1) * 2 = 164 and 199 pixels of
    // the 200 available; stereo gives 328 and 99 of 100.
    g.pixelDivisor = std::int32_t((sfView.waveformScale / std::uint32_t(h) + 1) * (stereo ? 4u : 2u));
    if (stereo) {
        g.centreLeft = r.top + (h >> 2);
        // The mirror image of the left centre: with top 0 and height 400 the centres are 100 and
        // 300, and the divider is at 200.
        g.centreRight = r.bottom + r.top - g.centreLeft;
        g.laneDivider = r.top + h / 2;
    } else {
        g.centreLeft = g.centreRight = r.top + h / 2;
        g.laneDivider = r.bottom;
    }
    return g;
}

// Reads from the file's current position and returns the number of whole frames decoded, 0 at the
// end of the file, or -1 for a format without a decoder or a failed read. The painters stop on
// anything not above 0.
std::int32_t ReadSfFrameBlock(plat::FileH file, std::int32_t formatCode, StereoFrame* frames, std::uint32_t maxFrames) {
    const std::uint32_t bytesPerFrame = DecodedFormatFrameBytes(formatCode);
    if (bytesPerFrame == 0) return -1;
    // DrawSoundFileWaveform already holds this lock when its painters get here, so plat::Lock has
    // to allow the same thread to take it again.
    std::lock_guard<plat::Lock> hold(diskReadLock);
    maxFrames = std::min(maxFrames, kBlockFrames);
    std::uint32_t done = 0;
    if (!plat::readFile(file, rawBlock, maxFrames * bytesPerFrame, &done)) return -1;
    // A frame cut short at the end of the file is dropped by the division.
    const std::uint32_t n = done / bytesPerFrame;
    DecodeSourceFrames(formatCode, rawBlock, n, 0, frames);
    return std::int32_t(n);
}

void RedrawSoundFileWaveform(std::int32_t blit) {
    // Cleared before drawing, so a request that arrives while the drawing runs is not lost.
    sfView.waveformDirty = 0;
    DrawSoundFileWaveform(blit);
}

void RedrawAndBlitSoundFileWaveform() { RedrawSoundFileWaveform(1); }

void DrawSoundFileWaveform(std::int32_t blit) {
    SoundFileViewState& v = sfView;
    if (v.backDc == 0) return;
    std::lock_guard<plat::Lock> disk(diskReadLock);
    // The ruler copies the tempo segment before it takes the back buffer's lock.
    DrawSoundFileTimeline(0);
    {
        std::lock_guard<plat::Lock> back(backBufferLock);
        plat::fillRect(v.backDc, v.waveRect, soundFileBrush);
        const plat::GdiObjectH oldPen = plat::selectObject(v.backDc, linePen());
        line(v.backDc, v.waveRect.left, v.stripTopY, v.waveRect.right, v.stripTopY);
        const SfLanes g = SfLaneGeometry();
        // Without a file, or with no height to draw in, only the background and the strip's top
        // line are painted.
        if (hasFile() && g.pixelDivisor != 0) {
            const bool stereo = v.info.channels == 2;
            const std::int32_t off = v.verticalOffset;
            if (stereo) {
                plat::selectObject(v.backDc, dividerPen());
                line(v.backDc, v.waveRect.right, g.laneDivider, v.waveRect.left, g.laneDivider);
                const std::int32_t c = g.centreRight + off;
                plat::selectObject(v.backDc, centrePen());
                // The vertical offset can move a centre line out of its lane; it is then left out
                // rather than drawn over the other channel.
                if (c >= g.laneDivider && c <= v.waveRect.bottom) line(v.backDc, v.waveRect.left, c, v.waveRect.right, c);
            }
            const std::int32_t c = g.centreLeft + off;
            plat::selectObject(v.backDc, centrePen());
            if (c >= v.waveRect.top && c <= g.laneDivider) line(v.backDc, v.waveRect.left, c, v.waveRect.right, c);
            const int oldRop = plat::setRop2(v.backDc, plat::kRop2CopyPen);
            plat::selectObject(v.backDc, wavePen());
            // pixelsPerSample is tested first because a non-zero value means magnification,
            // whatever samplesPerPixel holds.
            if (v.pixelsPerSample != 0) drawMagnified(v.backDc, g, stereo);
            else if (v.samplesPerPixel < kPeakFrames) drawFromSamples(v.backDc, g, stereo);
            else drawFromPeaks(v.backDc, g, stereo);
            plat::setRop2(v.backDc, oldRop);
        }
        plat::selectObject(v.backDc, oldPen);
        // The fill has wiped out the old inversion, so its record must go too. Otherwise
        // DrawSfMarkedArea would invert only the difference from a mark no longer in the buffer.
        v.drawnMarkRect = plat::Rect{};
        DrawSfMarkedArea(0);
    }
    if (blit != 0) BlitSfBackBufferRect(v.contentRect, 0, 0);
}

void BlitSfBackBufferRect(const plat::Rect& rect, std::int32_t dx, std::int32_t dy) {
    if (sfView.windowDc == 0 || sfView.backDc == 0) return;
    // The shift applies to source and destination alike: the copy always goes between equal
    // positions in the two surfaces.
    const plat::Rect r{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
    if (r.empty()) return;
    // The back buffer's lock is taken before the view lock, as in EraseSfPlayCursor. Code holding
    // only mtViewLock must not call either of them, or two threads could wait for each other.
    std::lock_guard<plat::Lock> back(backBufferLock);
    std::lock_guard<plat::Lock> view(mtViewLock);
    BlitLocked(sfView.windowDc, r.left, r.top, r.width(), r.height(), sfView.backDc, r.left, r.top, plat::kSrcCopy);
}

void DrawSoundFileTimeline(std::int32_t blit) {
    SoundFileViewState& v = sfView;
    if (v.backDc == 0) return;
    // While the wave scrolls under a fixed cursor, the time scale gives way to a marker at the
    // cursor's column.
    if (fixedScrollPlaying()) {
        DrawSfFixedScrollRuler(0);
        return;
    }
    const plat::Rect strip{v.contentRect.left, v.clientBottom - v.rulerHeight + 1, v.contentRect.right, v.clientBottom};
    if (strip.empty()) return;
    // The SoundFile grid keeps to the default tempo and metre.
    TempoSegment seg;
    if (timeDisplayMode == kDisplayTempo) {
        CopyTempoSegment(&seg);
        LoadTempoSegment(0, &seg, 0, std::int32_t(v.samplesPerPixel));
    }
    std::lock_guard<plat::Lock> back(backBufferLock);
    plat::fillRect(v.backDc, strip, panelBrushes[1] != 0 ? panelBrushes[1] : solidBrushes[5]);
    TimelineAxis ax;
    ax.dc = v.backDc;
    ax.strip = strip;
    ax.height = v.rulerHeight;
    ax.leftX = v.contentRect.left;
    // 0xFFFFFFFF stands for an origin not yet set and is drawn as 0.
    ax.originSample = v.originSample == 0xFFFFFFFFu ? 0 : v.originSample;
    ax.samplesPerPixel = v.samplesPerPixel;
    ax.pixelsPerSample = v.pixelsPerSample;
    ax.rate = v.fileRate != 0 ? v.fileRate : sessionSampleRate;
    DrawTimelineAxis(ax, timeDisplayMode, seg);
    if (blit != 0) BlitSfBackBufferRect(strip, 0, 0);
}

void DrawSfFixedScrollRuler(std::int32_t blit) {
    SoundFileViewState& v = sfView;
    if (v.fixedPositionScroll == 0 || v.backDc == 0) return;
    const plat::Rect strip{v.contentRect.left, v.clientBottom - v.rulerHeight + 1, v.contentRect.right, v.clientBottom};
    {
        std::lock_guard<plat::Lock> back(backBufferLock);
        plat::fillRect(v.backDc, strip, panelBrushes[1] != 0 ? panelBrushes[1] : solidBrushes[5]);
        const plat::GdiObjectH old = plat::selectObject(v.backDc, blackPen);
        const std::int32_t c = v.cursorColumn;
        line(v.backDc, c, v.stripTopY, c, v.clientBottom);
        // A triangle with its tip at the top of the strip: each row below reaches one column
        // further to both sides, up to 8.
        for (std::int32_t i = 1; i <= 8; ++i) line(v.backDc, c - i, v.stripTopY + i, c + i, v.stripTopY + i);
        plat::selectObject(v.backDc, old);
    }
    if (blit != 0) BlitSfBackBufferRect(strip, 0, 0);
}

void DrawSfPlayCursor(std::int32_t column) {
    SoundFileViewState& v = sfView;
    std::lock_guard<plat::Lock> view(mtViewLock);
    // drawnColumn is -1 when no line is shown. A line already shown must be erased first, or its
    // column would be forgotten and the line would stay on the window.
    if (v.drawnColumn != -1 || !hasFile()) return;
    // A column of -1 means redraw at the present cursorColumn.
    if (column != -1) v.cursorColumn = column;
    if (fixedScrollPlaying()) {
        // Nothing is painted here, since the ruler's marker shows the position, but the column is
        // recorded as if it were.
        v.drawnColumn = v.cursorColumn;
        return;
    }
    if (v.windowDc == 0) return;
    const plat::GdiObjectH old = plat::selectObject(v.windowDc, cursorPen());
    line(v.windowDc, v.cursorColumn, v.contentRect.top + 1, v.cursorColumn, v.contentRect.bottom);
    plat::selectObject(v.windowDc, old);
    v.drawnColumn = v.cursorColumn;
}

void EraseSfPlayCursor() {
    SoundFileViewState& v = sfView;
    std::lock_guard<plat::Lock> back(backBufferLock);
    std::lock_guard<plat::Lock> view(mtViewLock);
    if (v.drawnColumn == -1 || !hasFile()) return;
    // Restores the line's column and the two before it from the back buffer, which never holds the
    // line: for column 300 that is 298 to 300. The lower bound keeps the copy out of the left
    // panel.
    const std::int32_t from = std::max(v.waveLeft, v.drawnColumn - 2);
    const plat::Rect r{from, v.contentRect.top + 1, v.drawnColumn + 1, v.contentRect.bottom - 1};
    v.drawnColumn = -1;
    if (v.windowDc == 0 || r.empty()) return;
    BlitLocked(v.windowDc, r.left, r.top, r.width(), r.height(), v.backDc, r.left, r.top, plat::kSrcCopy);
}

void DrawSfMarkedArea(std::int32_t blit) {
    SoundFileViewState& v = sfView;
    if (!hasFile() || v.backDc == 0) return;
    if (v.markBegin >= v.markEnd) {
        EraseSfMarkedArea(blit);
        // Makes a crossed mark empty. With begin 900 and end 500, markEdge 1 leaves both at 900
        // and markEdge 2 leaves both at 500; with other values the marks stay as they are.
        if (v.markEdge == 1) v.markEnd = v.markBegin;
        else if (v.markEdge == 2) v.markBegin = v.markEnd;
        return;
    }
    const std::uint32_t o = v.originSample == 0xFFFFFFFFu ? 0 : v.originSample;
    // A mark that begins before the visible part is inverted from the left edge.
    const std::int32_t left = o >= v.markBegin ? v.contentRect.left : columnOf(v.markBegin);
    // The mark lies wholly to the right of the view or ends at or before its origin, so nothing of
    // it may stay inverted.
    if (left > v.contentRect.right || o >= v.markEnd) {
        EraseSfMarkedArea(blit);
        return;
    }
    const std::int32_t right = std::min(columnOf(v.markEnd), v.contentRect.right);
    const plat::Rect old = v.drawnMarkRect;
    plat::Rect now{left, v.waveRect.top + 1, right, v.waveRect.bottom - 1};
    {
        std::lock_guard<plat::Lock> back(backBufferLock);
        if (old.left == old.right) {
            invert(now);
        } else {
            // Only the strips between the old and new edges change.
            invert({std::min(old.right, now.right), now.top, std::max(old.right, now.right), now.bottom});
            // Also right when the two areas don't overlap: from 100-200 to 300-400 the calls
            // invert 200-400 and 100-300, so 200-300 is inverted twice and unchanged, the old area
            // is cleared and the new one inverted.
            invert({std::min(old.left, now.left), now.top, std::max(old.left, now.left), now.bottom});
        }
        // Stored under the same lock as the inversion, since the next call computes its strips
        // from this record and it must match the pixels.
        v.drawnMarkRect = now;
    }
    if (blit != 0) {
        // The window needs the old and the new area together, or the part the mark has just left
        // would stay inverted on screen.
        const plat::Rect both = old.left == old.right ? now
                                                       : plat::Rect{std::min(old.left, now.left), now.top,
                                                                    std::max(old.right, now.right), now.bottom};
        blitWithCursor(both);
    }
}

void EraseSfMarkedArea(std::int32_t blit) {
    SoundFileViewState& v = sfView;
    const plat::Rect r = v.drawnMarkRect;
    if (r.left == r.right) return;
    {
        std::lock_guard<plat::Lock> back(backBufferLock);
        // A second inversion removes the mark, so the rectangle must be exactly the one recorded
        // when it was drawn.
        invert(r);
        v.drawnMarkRect = plat::Rect{};
    }
    if (blit != 0) blitWithCursor(r);
}

void DrawSfLeftPanel(plat::DcH dc) {
    const SoundFileViewState& v = sfView;
    if (v.waveLeft == 0 || dc == 0) return;
    const std::int32_t plateH = SkinHeight(skin::Audio_SF_Btn_Bar_X);
    const std::int32_t tileH = SkinHeight(skin::Audio_SF_Client_X);
    const std::int32_t top = titleBarHeight;
    std::int32_t bottom = v.contentRect.bottom;
    // The plate sits at the bottom only if it leaves some room above it; the tiles then fill what
    // remains.
    if (bottom - top > plateH) {
        BlitBitmapRect({0, 0, SkinWidth(skin::Audio_SF_Btn_Bar_X) - 1, plateH - 1}, SkinBitmap(skin::Audio_SF_Btn_Bar_X), dc,
                       0, bottom - plateH);
        bottom -= plateH;
    }
    if (tileH <= 0) return;
    // Tiles go upward; the last, partial one takes the lower part of the bitmap.
    for (std::int32_t y = bottom - tileH; bottom > top; y -= tileH) {
        // With top 20, bottom 300 and 100-pixel tiles, y runs 200, 100, 0. The last tile starts at
        // its own row 20, so it does not cover the title bar.
        const std::int32_t from = std::max(y, top);
        BlitBitmapRect({0, from - y, v.waveLeft - 1, tileH - 1}, SkinBitmap(skin::Audio_SF_Client_X), dc, 0, y);
        bottom = y;
    }
}

void DrawSfButtonBar(plat::DcH dc) {
    const SoundFileViewState& v = sfView;
    const std::int32_t h = SkinHeight(skin::Audio_SF_Btn_Bar_Y);
    if (h == 0 || dc == 0) return;
    const std::int32_t w = SkinWidth(skin::Audio_SF_Btn_Bar_Y);
    BlitBitmapRect({0, 0, w - 1, h - 1}, SkinBitmap(skin::Audio_SF_Btn_Bar_Y), dc, v.waveLeft, titleBarHeight);
    const std::int32_t tileW = SkinWidth(skin::Audio_SF_Client_Y);
    // A width of 0 would keep the loop below from ever reaching the right edge.
    if (tileW <= 0) return;
    for (std::int32_t x = v.waveLeft + w; x < v.contentRect.right; x += tileW)
        BlitBitmapRect({0, 0, tileW - 1, SkinHeight(skin::Audio_SF_Client_Y) - 1}, SkinBitmap(skin::Audio_SF_Client_Y), dc,
                       x, titleBarHeight);
}

void DrawSfDeviceLabel(std::int32_t redrawPlate) {
    SoundFileViewState& v = sfView;
    if (v.windowDc == 0) return;
    // The text is drawn straight onto the window, so this part of the plate is put back first to
    // remove the previous label.
    if (redrawPlate != 0) BlitBitmapRect(kDeviceZone, SkinBitmap(skin::Audio_SF_Btn_Bar_Y), v.windowDc, v.waveLeft, titleBarHeight);
    char* text = sfDeviceLabelText;
    // Devices count from 0 but are shown from 1: device 0 reads D-01S.
    std::snprintf(text, sizeof sfDeviceLabelText, "D-%02uS", unsigned(v.outputDevice + 1));
    std::lock_guard<plat::Lock> view(mtViewLock);
    plat::Rect r{kDeviceZone.left + v.waveLeft, kDeviceZone.top + titleBarHeight, kDeviceZone.right + v.waveLeft + 1,
                 kDeviceZone.bottom + titleBarHeight + 1};
    const plat::Color old = plat::setTextColor(v.windowDc, highlightTextColor);
    plat::drawText(v.windowDc, text, r, plat::kDtCenter | plat::kDtVCenter | plat::kDtSingleLine);
    plat::setTextColor(v.windowDc, old);
}

// Paints only switches that are on. To show one as off, the button bar beneath it has to be
// repainted.
void DrawSfSwitches() {
    SoundFileViewState& v = sfView;
    if (v.windowDc == 0) return;
    if (v.viewLock != 0)
        BlitBitmapRect({0, 0, kLockZone.right - kLockZone.left, kLockZone.bottom - kLockZone.top},
                       SkinBitmap(skin::Audio_SF_Sw_Lock), v.windowDc, v.waveLeft + kLockZone.left,
                       titleBarHeight + kLockZone.top);
    if (sfRecordArmed != 0)
        BlitBitmapRect({0, 0, kRecordImage.right - kRecordImage.left, kRecordImage.bottom - kRecordImage.top},
                       SkinBitmap(skin::Audio_SF_Sw_Record), v.windowDc, v.waveLeft + kRecordImage.left,
                       titleBarHeight + kRecordImage.top);
}
