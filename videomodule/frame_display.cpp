// Frame seek and display.
#include "videomodule/frame_display.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/media/media_seeking.h"

#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "videomodule/frame_rings.h"
#include "videomodule/own_filters.h"
#include "videomodule/video_entries.h"
#include "videomodule/video_module.h"
#include "videomodule/video_tables.h"
#include "videomodule/viewer.h"

namespace ocellar {

// Turns a timeline or edit frame number into a picture: it finds the entry under the frame, works
// out the source frame of its file, seeks the stream or takes its next frame, and paints the
// result. SeekTimelineFrameAt and SeekEditFrameAt leave their outcome in seekState or the edit
// flags, and the paint functions read it there, so a seek comes before its paint. All four hold
// moduleLock, while frameRingLock is taken only briefly for ring copies and serial changes.
// ConvertRow, ClearSurface and BlitFrameToSurface work only on the memory or surfaces passed in.
TimelineSeekState seekState;
// Once SeekEditFrameAt has a live edit file it clears both edit flags and sets at most one of
// them; PaintEditFrame then reads editNoFrame.
std::int32_t editNoFrame = 0;
std::int32_t editStill = 0;
std::atomic<std::uint32_t> frameNumberCounter{0};
std::atomic<std::uint32_t> droppedFrames{0};
std::atomic<std::uint32_t> streamSeeks{0};

namespace {

inline constexpr std::uint32_t kNoFrameRefresh = 32788;

// The frame surface of the loaded entry, when its file still has its objects.
FileMediaRecord* LiveFile(FileMediaRecord* f) { return f && f->graph && f->sample ? f : nullptr; }

// Moves the stream of f to source frame v and numbers the result as label, the timeline or edit
// frame it stands for. A graph without a seeking interface is left as it is, and no label is set.
void SeekStream(FileMediaRecord& f, std::int32_t v, std::int32_t label) {
    auto* p = static_cast<void*>(nullptr);
    if (plat::failed(f.graph->queryInterface(plat::MediaSeeking::kIid, &p))) return;
    auto* s = static_cast<plat::MediaSeeking*>(p);
    std::int64_t at = SeekPositionOf(f, v);
    // Only the start moves: the stop is passed as null with no positioning, so the stream's stop
    // position stays as it was.
    s->setPositions(&at, plat::kSeekAbsolute, nullptr, plat::kSeekNoPositioning);
    s->release();
    streamSeeks.fetch_add(1);
    frameNumberCounter.store(std::uint32_t(label));
    // The next frame grabbed into the DV ring carries the frame sought.
    std::lock_guard hold(frameRingLock);
    // WriteRingSlot stamps nextSerial and then adds one, so after a seek labelled 120 the next
    // writes carry 120, 121 and so on.
    dvRing.nextSerial = label;
}

// A frame needing DV encoding goes through its encoder during a render;
// otherwise such a file shows black while its DV frame is wanted.
void HandOnGrabbedFrame(FileMediaRecord& f, std::int32_t& noFrame) {
    if (grabbingEnabled.load() == 0 || !f.encoderSource) return;
    if (dvRenderArmed.load() == 0) {
        noFrame = 1;
        return;
    }
    // The frame is copied under the ring lock and delivered after the lock is freed. WriteRingSlot
    // takes the same non-recursive mutex, so a write reached from the delivery would block if it
    // were still held here.
    std::vector<std::uint8_t> frame;
    {
        std::lock_guard hold(frameRingLock);
        const std::int32_t slot = grabRing.readIndex;
        if (grabRing.slots[slot] && grabRing.lengths[slot] > 0)
            frame.assign(grabRing.slots[slot].get(), grabRing.slots[slot].get() + grabRing.lengths[slot]);
        // The read index moves on even when the slot was empty, one step for each call.
        grabRing.readIndex = (slot + 1) % kRingSlots;
    }
    if (!frame.empty()) DeliverSampleBuffer(f.encoderSource, frame.data(), std::int32_t(frame.size()));
}

// Tells the frame window that there is no frame to show, if the viewer is visible. Posting returns
// at once; sending waits until the window has handled the message.
void NoFrameRefresh(bool post) {
    if (viewerVisible.load() == 0 || frameWindow == plat::kNoHandle) return;
    if (post) {
        plat::postMessage(frameWindow, kNoFrameRefresh, 0, 0);
        return;
    }
    // The frame's thread may be waiting for the module lock.
    const std::int32_t depth = moduleLock.releaseAll();
    plat::sendMessage(frameWindow, kNoFrameRefresh, 0, 0);
    // Takes back as many holds as releaseAll gave up, so that each caller's ModuleHold still has
    // its own hold to release.
    moduleLock.reacquire(depth);
}

// Rounds first, then holds to a byte: 259.3 becomes 255, -4.2 becomes 0 and 99.5 becomes 100.
std::uint8_t Clamp(double v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// Reads one pixel as 8-bit components. A 565 pixel is a little-endian word whose fields are
// shifted up with the low bits left at zero, so 0xFFFF reads as 248, 252, 248. Any other format is
// read as blue, green, red bytes, which fits the RGB24 and RGB32 rows that ConvertRow lets
// through.
void PixelRgb(const std::uint8_t* p, std::int32_t format, int& r, int& g, int& b) {
    if (format == kFormatRgb565) {
        const std::uint16_t v = std::uint16_t(p[0] | p[1] << 8);
        r = (v & 0xF800) >> 8;
        g = (v & 0x07E0) >> 3;
        b = (v & 0x1F) * 8;
        return;
    }
    b = p[0];
    g = p[1];
    r = p[2];
}

// The packed YUV formats spend four bytes on two pixels, hence 2 for each. An unknown code gives
// 0.
std::int32_t BytesOf(std::int32_t format) {
    switch (format) {
    case kFormatRgb32: return 4;
    case kFormatRgb24: return 3;
    case kFormatRgb565:
    case kFormatRgb555:
    case kFormatUyvy:
    case kFormatYuy2: return 2;
    default: return 0;
    }
}

}  // namespace

void BlitToDisplay(plat::DdSurface* surface, std::int32_t width, std::int32_t height) {
    if (!display.primary || !surface) return;
    if (extendedMonitorOn.load() != 0 && display.clipper && extMonitor.hidden != plat::kNoHandle) {
        const plat::Rect src{0, 0, width, height};
        // The clipper follows one window at a time. It is lent to the extended monitor's window
        // for this blit and given back straight after, or the blit to the display window would be
        // clipped to the wrong window.
        display.clipper->setWindow(extMonitor.hidden);
        display.primary->blt(&extMonitor.destination, surface, &src);
        display.clipper->setWindow(displayWindow);
    }
    // A hidden viewer stops only the display window's blit; the extended monitor has been served
    // by now.
    if (displayWindow == plat::kNoHandle || viewerVisible.load() == 0) return;
    plat::Rect client;
    plat::getClientRect(displayWindow, client);
    // The primary surface is addressed in screen coordinates, so the client area is shifted by its
    // screen origin: a 640 by 480 client at 100, 50 gives the rectangle 100, 50, 740, 530. The
    // blit stretches the picture to fill it.
    plat::Point origin{0, 0};
    plat::clientToScreen(displayWindow, origin);
    const plat::Rect dest{origin.x, origin.y, origin.x + client.width(), origin.y + client.height()};
    const plat::Rect src{0, 0, width, height};
    display.primary->blt(&dest, surface, &src);
}

bool ConvertRow(const std::uint8_t* src, std::int32_t from, std::uint8_t* dst, std::int32_t to, std::int32_t width) {
    // Conversion runs one way, from RGB to RGB565 or packed YUV, and from RGB24 to RGB32. Equal
    // formats are refused too, since BlitFrameToSurface handles them with a plain blit.
    const bool supported = (from == kFormatRgb32 && (to == kFormatRgb565 || to == kFormatUyvy || to == kFormatYuy2)) ||
                           (from == kFormatRgb24 && (to == kFormatRgb32 || to == kFormatRgb565 || to == kFormatUyvy ||
                                                     to == kFormatYuy2)) ||
                           (from == kFormatRgb565 && (to == kFormatUyvy || to == kFormatYuy2));
    if (!supported) return false;
    const std::int32_t in = BytesOf(from);
    if (to == kFormatRgb32 || to == kFormatRgb565) {
        for (std::int32_t x = 0; x < width; ++x) {
            int r = 0, g = 0, b = 0;
            PixelRgb(src + x * in, from, r, g, b);
            if (to == kFormatRgb32) {
                std::uint8_t* d = dst + x * 4;
                d[0] = std::uint8_t(b), d[1] = std::uint8_t(g), d[2] = std::uint8_t(r), d[3] = 0;
            } else {
                // Low bits are dropped to fit 5, 6 and 5 bits: 200, 100, 50 becomes 25, 25, 6,
                // packed as 0xCB26 and stored as the bytes 26 CB.
                const std::uint16_t v = std::uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
                dst[x * 2] = std::uint8_t(v), dst[x * 2 + 1] = std::uint8_t(v >> 8);
            }
        }
        return true;
    }
    // Two pixels share four bytes: each keeps its own luma, while U is reckoned from the first
    // pixel and V from the second.
    for (std::int32_t x = 0; x + 1 < width + 1; x += 2) {
        int r0 = 0, g0 = 0, b0 = 0, r1 = 0, g1 = 0, b1 = 0;
        PixelRgb(src + x * in, from, r0, g0, b0);
        if (x + 1 < width)
            PixelRgb(src + (x + 1) * in, from, r1, g1, b1);
        else
            r1 = r0, g1 = g0, b1 = b0;
        const std::uint8_t y0 = Clamp(0.299 * r0 + 0.587 * g0 + 0.114 * b0);
        const std::uint8_t y1 = Clamp(0.299 * r1 + 0.587 * g1 + 0.114 * b1);
        // Strong colours put chroma outside a byte; it is held at the ends.
        const std::uint8_t u = Clamp(-0.127 * r0 - 0.253 * g0 + 0.381 * b0 + 128);
        // Full red gives 0.515 * 255 + 128 = 259.3, which Clamp holds at 255.
        const std::uint8_t v = Clamp(0.515 * r1 - 0.457 * g1 - 0.088 * b1 + 128);
        std::uint8_t* d = dst + x * 2;
        if (x + 1 >= width) break;  // an odd last pixel has no pair to fill
        if (to == kFormatUyvy)
            d[0] = u, d[1] = y0, d[2] = v, d[3] = y1;
        else
            d[0] = y0, d[1] = u, d[2] = y1, d[3] = v;
    }
    return true;
}

// Paints the rows black in the surface's own format. Each row is filled over its whole pitch, so
// the width is not needed. An unknown format leaves the pixels as they were.
void ClearSurface(plat::DdSurface* surface, std::int32_t format, std::int32_t, std::int32_t height) {
    if (!surface) return;
    plat::SurfaceDesc d;
    std::uint8_t* bits = nullptr;
    if (plat::failed(surface->lock(&d, &bits))) return;
    const std::int32_t rows = std::min(height, d.height);
    for (std::int32_t y = 0; y < rows; ++y) {
        std::uint8_t* row = bits + std::size_t(y) * std::size_t(d.pitch);
        if (format >= kFormatRgb32 && format <= kFormatRgb555) {
            std::memset(row, 0, std::size_t(d.pitch));
        } else if (format == kFormatUyvy || format == kFormatYuy2) {
            // Black is luma 0 with chroma at its midpoint, 128. In little-endian memory 0x00800080
            // lies as 80 00 80 00, read as U Y V Y, and 0x80008000 as 00 80 00 80, read as Y U Y
            // V.
            const std::uint32_t black = format == kFormatUyvy ? 0x00800080u : 0x80008000u;
            for (std::int32_t i = 0; i + 4 <= d.pitch; i += 4) std::memcpy(row + i, &black, 4);
        }
    }
    surface->unlock();
}

// Draws sr of the source onto dr of the destination. Equal formats go through one blit, scaling
// included; otherwise both surfaces are locked and ConvertRow does each row, so a pair it refuses
// leaves the destination unchanged.
void BlitFrameToSurface(plat::DdSurface* source, plat::DdSurface* destination, plat::DdSurface* intermediate,
                        std::int32_t sourceFormat, std::int32_t destinationFormat, const plat::Rect& sr,
                        const plat::Rect& dr) {
    if (!source || !destination) return;
    if (sourceFormat == destinationFormat) {
        destination->blt(&dr, source, &sr);
        return;
    }
    plat::DdSurface* from = source;
    plat::Rect fromRect = sr;
    if (sr.width() != dr.width() || sr.height() != dr.height()) {
        // ConvertRow cannot scale, so a change of size goes through the intermediate surface
        // first. It must have the source's format, because its pixels are then read as
        // sourceFormat, and room for dr's size. Without it nothing is drawn.
        if (!intermediate) return;
        const plat::Rect mid{0, 0, dr.width(), dr.height()};
        intermediate->blt(&mid, source, &sr);
        from = intermediate;
        fromRect = mid;
    }
    plat::SurfaceDesc sd, dd;
    std::uint8_t *sbits = nullptr, *dbits = nullptr;
    if (plat::failed(from->lock(&sd, &sbits))) return;
    if (plat::failed(destination->lock(&dd, &dbits))) {
        // The first lock has to be undone on this path too, or that surface would stay locked.
        from->unlock();
        return;
    }
    const std::int32_t sin = BytesOf(sourceFormat), dout = BytesOf(destinationFormat);
    for (std::int32_t y = 0; y < dr.height(); ++y) {
        const std::int32_t syy = fromRect.top + y, dyy = dr.top + y;
        // Conversion writes straight into memory with no clipper, so a row outside either surface
        // is skipped, and the width is cut to what both surfaces hold to the right of their left
        // edges.
        if (syy < 0 || syy >= sd.height || dyy < 0 || dyy >= dd.height) continue;
        const std::int32_t w = std::min({dr.width(), sd.width - fromRect.left, dd.width - dr.left});
        if (w <= 0) continue;
        ConvertRow(sbits + std::size_t(syy) * std::size_t(sd.pitch) + std::size_t(fromRect.left * sin), sourceFormat,
                   dbits + std::size_t(dyy) * std::size_t(dd.pitch) + std::size_t(dr.left * dout), destinationFormat, w);
    }
    destination->unlock();
    from->unlock();
}

// Makes entry k the current one in seekState; an index out of range changes nothing. prevEnd and
// nextStart mark the neighbours, so SeekTimelineFrameAt can tell from the state alone when it must
// look up again. nextStart is -1 for the last entry.
void LoadEntryForSeek(std::int32_t k) {
    TimelineSeekState& s = seekState;
    const std::int32_t count = seqCount();
    if (k < 0 || k >= count) return;
    const VideoSeqEntry& e = seqTable()[std::size_t(k)];
    s.seekEntry = k;
    s.entryStart = e.start;
    s.entryEnd = e.end;
    s.prevEnd = k > 0 ? seqTable()[std::size_t(k - 1)].end : 0;
    s.nextStart = k + 1 < count ? seqTable()[std::size_t(k + 1)].start : -1;
    s.timelineLength = seqTable()[std::size_t(count - 1)].end;
    s.file = nullptr;
    s.clipIn = s.clipOut = 0;
    double rate = 0.0;
    if (e.clip >= 0 && std::size_t(e.clip) < clipTable.size()) {
        const VideoClipRecord& c = clipTable[std::size_t(e.clip)];
        s.clipIn = c.inFrame;
        s.clipOut = c.outFrame;
        s.file = FileMediaOf(c.fileIndex);
        if (c.fileIndex >= 0 && std::size_t(c.fileIndex) < fileTable.size()) rate = fileTable[std::size_t(c.fileIndex)].frameRate;
    }
    const double session = framesPerSecond.load();
    const double entrySpeed = e.speed > 0.0 ? e.speed : 1.0;
    // Source frames per timeline frame: a 30 fps file in a 25 fps session at entry speed 2 gives
    // 1.2 * 2 = 2.4. Where either rate is missing, the ratio counts as 1.
    s.speedFactor = (rate != 0.0 && session > 0.0 ? rate / session : 1.0) * entrySpeed;
    // Forgets the frame last reached, so that an equal number in another entry is not taken for
    // the picture already grabbed.
    s.lastSourceFrame = -1;
}

// Picks the first entry that ends after t, which relies on the table being in timeline order. A
// frame in a gap therefore finds the entry that follows the gap.
void LocateEntryForFrame(std::int32_t t) {
    TimelineSeekState& s = seekState;
    const std::int32_t count = seqCount();
    if (count == 0) {
        s.file = nullptr;
        s.seekEntry = 0;
        return;
    }
    for (std::int32_t k = 0; k < count; ++k)
        if (seqTable()[std::size_t(k)].end > t) {
            LoadEntryForSeek(k);
            return;
        }
    // Past the last entry, the -1 bounds keep SeekTimelineFrameAt from looking up again while t
    // stays beyond the end, and prevEnd makes it look up as soon as t falls back before that end.
    s.prevEnd = s.timelineLength = seqTable()[std::size_t(count - 1)].end;
    s.entryStart = s.entryEnd = s.nextStart = -1;
    s.file = nullptr;
    s.seekEntry = count;
}

std::int32_t SeekTimelineFrameAt(std::int32_t t, bool force) {
    ModuleHold hold(moduleLock);
    TimelineSeekState& s = seekState;
    if (seqCount() == 0) {
        s.noFrame = 1;
        return 0;
    }
    // With a valid adjustEntry that entry is used whatever t is: neither the lookup by time nor
    // the check against the entry's bounds applies.
    if (adjustEntry >= 0 && adjustEntry < seqCount()) {
        if (s.seekEntry != adjustEntry || entryLookupStale != 0) {
            entryLookupStale = 0;
            LoadEntryForSeek(adjustEntry);
            force = true;
        }
        s.noFrame = 0;
    } else {
        if (entryLookupStale != 0) {
            entryLookupStale = 0;
            LocateEntryForFrame(t);
            force = true;
        } else if (t < s.prevEnd || (s.nextStart >= 0 && t >= s.nextStart) ||
                   (s.nextStart < 0 && s.entryEnd >= 0 && t >= s.entryEnd)) {
            LocateEntryForFrame(t);
            force = true;
        }
        s.noFrame = 0;
        // In a gap the entry ahead is made ready. With entries at 0 to 100 and 120 to 200, frame
        // 110 selects the second, marks no frame and, as the lookup forces a seek, grabs the
        // source frame of 120. Later unforced gap frames return here, and frame 120 then finds its
        // source frame already reached.
        if (t < s.entryStart) {
            s.noFrame = 1;
            if (!force) return 0;
            t = s.entryStart;
        }
        if (t >= s.entryEnd) {
            s.noFrame = 1;
            return 0;
        }
    }
    s.stillEntry = 0;
    FileMediaRecord* f = LiveFile(s.file);
    // A frame rate of 0 marks a still: there is no stream to seek, so only the flag for its stored
    // picture, or for no frame, is set.
    if (f && f->framesPerSecond == 0.0) {
        if (!f->stillFrame.empty())
            s.stillEntry = 1;
        else
            s.noFrame = 1;
        return 0;
    }
    // A loaded entry's start and clip may be any words: the source frame is
    // reckoned wide and held to a word.
    const double into = std::trunc(s.speedFactor * (double(t) - double(s.entryStart)));
    // The step into the clip is cut toward zero: clipIn 10, factor 1.2 and 7 frames into the entry
    // give 8.4, so source frame 18.
    const auto v = std::int32_t(std::clamp(double(s.clipIn) + into, -2147483648.0, 2147483647.0));
    if (v == s.lastSourceFrame) {
        // The same source frame serves this timeline frame too.
        std::lock_guard ring(frameRingLock);
        const std::int32_t newest = dvRing.lastWritten;
        // Nothing new is written to the ring for a repeated frame, so the newest slot takes the
        // next serial and a reader asking for this frame can find it: with newest serial 6,
        // nextSerial 7 and t 7, the slot becomes 7. A slot marked -1 is not revived.
        if (dvRing.serials[newest] >= 0 && dvRing.serials[newest] < t) {
            dvRing.serials[newest] = dvRing.nextSerial++;
            frameNumberCounter.store(std::uint32_t(dvRing.nextSerial));
        }
        return 0;
    }
    s.lastSourceFrame = v;
    if (!f) {
        // A released file shows black rather than an object that is gone.
        s.noFrame = 1;
        return 1;
    }
    // Up to factor 1 the source frame advances by at most one per timeline frame, so reading in
    // stream order is enough. Above 1 source frames are skipped, and each new one needs a seek.
    if (s.speedFactor > 1.0 || force) SeekStream(*f, v, t);
    if (UpdateNext(*f) != 0) return 1;
    HandOnGrabbedFrame(*f, s.noFrame);
    return 0;
}

std::int32_t SeekEditFrameAt(std::int32_t frame, bool force) {
    ModuleHold hold(moduleLock);
    FileMediaRecord* f = LiveFile(&editMedia);
    if (!f) return 1;
    editNoFrame = editStill = 0;
    if (editFramesPerSecond == 0.0) {
        if (!editStillFrame.empty())
            editStill = 1;
        else
            editNoFrame = 1;
        return 0;
    }
    // Edit frames are source frames, so position and label are the same number. Without force, or
    // with a negative frame, the stream simply gives its next frame.
    if (force && frame >= 0) SeekStream(*f, frame, frame);
    if (UpdateNext(*f) != 0) return 1;
    HandOnGrabbedFrame(*f, editNoFrame);
    return 0;
}

void PaintTimelineFrame() {
    ModuleHold hold(moduleLock);
    if (seqCount() == 0) return NoFrameRefresh(false);
    if (seekState.noFrame) return NoFrameRefresh(true);
    // With FireWire output on and the engine running, the picture is not drawn here.
    if (fireWireOutputOn.load() != 0 && engineState.load() != 0) return;
    if (FileMediaRecord* f = LiveFile(seekState.file)) BlitToDisplay(f->surface, f->renderedWidth, f->renderedHeight);
}

void PaintEditFrame() {
    ModuleHold hold(moduleLock);
    if (!display.primary) return;
    FileMediaRecord* f = LiveFile(&editMedia);
    if (!f) return NoFrameRefresh(false);
    // FireWire is checked before the missing frame, so during such playback no refresh is posted
    // either; PaintTimelineFrame checks in the opposite order.
    if (fireWireOutputOn.load() != 0 && editPlaybackRunning.load() != 0) return;
    if (editNoFrame) return NoFrameRefresh(true);
    BlitToDisplay(f->surface, editPictureRect.width(), editPictureRect.height());
}

void SeekTimelineFrame(std::uint32_t frame, bool forced) {
    // The result is not needed: the paint goes by the state that the seek left.
    SeekTimelineFrameAt(std::int32_t(frame), forced);
    PaintTimelineFrame();
}

void SeekEditFrame(std::uint32_t frame) {
    SeekEditFrameAt(std::int32_t(frame), true);
    PaintEditFrame();
}

}  // namespace ocellar
