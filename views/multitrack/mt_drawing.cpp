// Drawing the MultiTrack view: the frame and top bar from the skin, the
// switch states, the track headers, the lanes with their entry boxes, soft
// edges and the hatch of disabled tracks, the hot-track bars, and the copies
// from the back buffer onto the window. Everything but the cursor line is
// drawn into the back buffer first; the layers other files own (ruler,
// waveforms, automation marks, control and video rows, record progress,
// marked area) are called in one fixed order.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/main_window.h"
#include "app/popup_painting.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "app/view_management.h"
#include "app/worker_threads.h"
#include "engine/meters.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "platform/base/time.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/text.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "plugins/module_hosts.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "sync/control_track.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"
#include "views/multitrack/mt_internal.h"

// Turns the track order, layers and entry tables into pixels in one back buffer, then copies parts
// of it to the window. DrawMtTrackRows, DrawMtSoftEdges and BlitMtRows share one code for their
// row argument: a number from 0 means that row, -1 the visible rows, -2 those flagged in
// dirtyRows. Track layers are drawn with blit 0 and shown by one copy at the end. Headers must be
// freshly painted before selected zones are inverted, because inverting twice restores the
// unselected look. The one-row scrolls work between two back buffers and expect topRow to be moved
// already.
char mtTitleText[400] = {};

// The zones of the window, inclusive; row zones from (frameInsetX, row top),
// left-frame zones from (0, title height), top-bar zones from (frameInsetX,
// title height), ruler-header zones from (frameInsetX, rulerTopY).
plat::Rect mtViewRects[53] = {
    {8, 8, 36, 24},      {49, 6, 129, 26},    {162, 1, 172, 29},   {1, 2, 30, 196},     {1, 2, 30, 40},
    {1, 40, 30, 60},     {1, 60, 30, 79},     {1, 79, 30, 101},    {1, 101, 30, 120},   {1, 120, 30, 139},
    {1, 139, 30, 159},   {1, 159, 30, 178},   {1, 178, 30, 196},   {10, 6, 259, 39},    {270, 5, 430, 24},
    {6, 47, 127, 63},    {273, 28, 427, 44},  {495, 8, 530, 27},   {544, 8, 579, 27},   {301, 46, 324, 66},
    {328, 46, 351, 66},  {355, 46, 378, 66},  {382, 46, 405, 66},  {409, 46, 436, 66},  {106, 2, 123, 29},
    {127, 2, 146, 29},   {150, 2, 172, 29},   {649, 4, 671, 20},   {649, 36, 671, 52},  {136, 47, 164, 63},
    {136, 47, 166, 66},  {167, 47, 195, 63},  {167, 47, 197, 66},  {198, 47, 226, 63},  {198, 47, 228, 66},
    {229, 47, 257, 63},  {229, 47, 259, 66},  {266, 47, 294, 63},  {266, 47, 297, 66},  {442, 36, 485, 63},
    {442, 36, 489, 66},  {491, 36, 534, 63},  {491, 36, 538, 66},  {540, 36, 583, 63},  {540, 36, 587, 66},
    {589, 36, 632, 63},  {589, 36, 636, 67},  {140, 3, 160, 19},   {140, 3, 168, 26},   {5, 4, 48, 26},
    {5, 4, 53, 30},      {55, 4, 98, 26},     {55, 4, 101, 30},
};

namespace {

constexpr plat::Color kEntryText = plat::rgb(225, 225, 225);
constexpr plat::Color kEntryTextAutomation = plat::rgb(165, 165, 165);
constexpr plat::Color kHeaderText = plat::rgb(225, 225, 225);

// The fixed brushes of start-up, by use.
plat::BrushH laneBrush(MtTrackKind kind) {
    // A kind outside the five falls through to the output brush. The brushes are shared by all
    // lanes, so callers fill with them and must not delete them.
    switch (kind) {
    case kMtKindInput: return solidBrushes[6];   // RGB(90,90,90)
    case kMtKindReturn: return solidBrushes[7];  // RGB(75,75,75)
    case kMtKindOutput: return solidBrushes[8];
    case kMtKindVideo: return videoTrackBrush;
    case kMtKindControl: return solidBrushes[10];
    }
    return solidBrushes[8];
}
plat::BrushH headerBrush() { return solidBrushes[12]; }
plat::BrushH hotBarBrush() { return solidBrushes[11]; }
plat::PenH widePen() { return skinPens[1]; }  // black, 2 pixels

skin::Named headerBitmap(MtTrackKind kind) {
    switch (kind) {
    case kMtKindInput: return skin::Audio_MT_In_Track;
    case kMtKindReturn: return skin::Audio_MT_Rtn_Track;
    case kMtKindOutput: return skin::Audio_MT_Out_Track;
    case kMtKindVideo: return skin::Audio_MT_Video_Track;
    case kMtKindControl: return skin::Audio_MT_Control_Track;
    }
    return skin::Audio_MT_In_Track;
}

plat::DcH back() { return mtView.backDc; }

std::int32_t rowTop(std::int32_t visibleIndex) { return mtView.rowsTopY + visibleIndex * mtView.rowHeight; }

void line(plat::DcH dc, plat::Point a, plat::Point b) {
    plat::moveTo(dc, a);
    plat::lineTo(dc, b);
}

// A whole-bitmap copy into the back buffer: straight between the DIBs when
// both are 24-bit, else through a blit.
void copySkin(skin::Named n, std::int32_t x, std::int32_t y) {
    BitmapDescription& from = skinBitmaps.namedInfo[n];
    // The direct copy needs pixel memory and equal depth on both sides; other cases go through the
    // blit, and a skin bitmap that is missing there draws nothing.
    if (mtView.backInfo != nullptr && from.bits != nullptr && from.bitsPixel == mtView.backInfo->bitsPixel) {
        CopyBitmapRect(mtView.backInfo, x, y, from.width, from.height, &from, 0, 0);
        return;
    }
    if (SkinBitmap(n) != 0) BlitBitmapRect({0, 0, SkinWidth(n) - 1, SkinHeight(n) - 1}, SkinBitmap(n), back(), x, y);
}

// A back-buffer rectangle onto the window; the window context is the
// position thread's too, so it goes under mtViewLock.
void toWindow(const plat::Rect& r, std::int32_t dx = 0, std::int32_t dy = 0) {
    // dx and dy move only the destination, the source stays at r. A missing context or an empty
    // rectangle returns before the lock is taken.
    if (mtView.windowDc == 0 || back() == 0 || r.empty()) return;
    std::lock_guard<plat::Lock> view(mtViewLock);
    BlitLocked(mtView.windowDc, r.left + dx, r.top + dy, r.width(), r.height(), back(), r.left, r.top, plat::kSrcCopy);
}

// The result stays inclusive: zone 0 at x 30 and top 100 gives {38, 108, 66, 124}. Calls that
// treat right and bottom as exclusive miss the last column and row unless the caller adds one.
plat::Rect zoneAt(std::int32_t zone, std::int32_t x, std::int32_t y) {
    const plat::Rect& z = mtViewRects[zone];
    return {z.left + x, z.top + y, z.right + x, z.bottom + y};
}

void drawNumber(std::int32_t track, std::int32_t top) {
    // Sixteen bytes is the limit FormatMtTrackNumber writes up to, so this size must not shrink
    // alone.
    char text[16];
    FormatMtTrackNumber(track, text);
    plat::Rect r = zoneAt(0, mtView.clientRect.left, top);
    plat::setTextColor(back(), kHeaderText);
    plat::drawText(back(), text, r, plat::kDtCenter | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix);
}

// The current layer at the bottom of the label zone, "+" when another layer
// is in use; the small font is selected.
void drawLayerNumber(std::int32_t track, plat::Rect zone) {
    char layer[8];
    // The mask keeps the layer in 0 to 3 and the display counts from 1: a stored 2 shows as "3",
    // or as "3+" when another layer holds something.
    std::snprintf(layer, sizeof layer, CountOtherUsedLayers(track) > 0 ? "%u+" : "%u",
                  unsigned((trackLayer[track] & 3) + 1));
    const std::uint32_t across = MtKindOfTrack(track) == kMtKindVideo ? plat::kDtRight : plat::kDtLeft;
    plat::drawText(back(), layer, zone, across | plat::kDtBottom | plat::kDtSingleLine | plat::kDtNoPrefix);
}

void drawLabel(std::int32_t track, std::int32_t top) {
    // The control track has neither label nor layer number. The video track passes this test but
    // gets only the layer number, at the right of a zone 24 pixels wider.
    if (track >= controlTrack) return;
    const MtTrackKind kind = MtKindOfTrack(track);
    plat::Rect zone = zoneAt(1, mtView.clientRect.left, top);
    if (kind == kMtKindVideo) zone.right += 24;
    const plat::GdiObjectH oldFont = plat::selectObject(back(), smallFont);
    plat::setTextColor(back(), kHeaderText);
    if (track < videoTrack) {
        char label[24];
        std::snprintf(label, sizeof label, "%.23s", channelLabels[track]);
        plat::Rect r = zone;
        // Up to 13 characters are centred; longer labels start at the left edge, so that the end
        // is what runs out of the zone, not the beginning.
        const std::uint32_t across = std::strlen(label) < 14 ? plat::kDtCenter : plat::kDtLeft;
        plat::drawText(back(), label, r, across | plat::kDtTop | plat::kDtSingleLine | plat::kDtNoPrefix);
    }
    drawLayerNumber(track, zone);
    plat::selectObject(back(), oldFont);
}

// The caller must have uiFont selected: the number is drawn in the font it finds, while drawLabel
// selects the small one and puts the old one back. The bitmap goes first, since it would cover the
// texts.
void drawHeader(std::int32_t visibleIndex) {
    const std::int32_t row = mtView.topRow + visibleIndex;
    const std::int32_t track = trackOrder[row];
    const std::int32_t top = rowTop(visibleIndex);
    copySkin(headerBitmap(MtKindOfTrack(track)), mtView.clientRect.left, top);
    drawNumber(track, top);
    drawLabel(track, top);
}

// Works as a toggle, so it belongs after a fresh header. The extra pixel makes up for the
// exclusive bottom of the inverted rectangle.
void invertNumberZone(std::int32_t visibleIndex) {
    plat::Rect r = zoneAt(0, mtView.clientRect.left, rowTop(visibleIndex));
    r.bottom += 1;
    plat::invertRect(back(), r);
}

void invertLabelZone(std::int32_t visibleIndex) {
    plat::invertRect(back(), zoneAt(1, mtView.clientRect.left, rowTop(visibleIndex)));
}

// The bars lie just outside laneRect. With a row of 40 pixels at top 100 they take 101 to 104 and
// 136 to 139, ends exclusive, and the lane takes 104 to 136, so redrawing a lane leaves the bars
// alone.
plat::Rect hotBar(std::int32_t visibleIndex, bool lower) {
    const std::int32_t top = rowTop(visibleIndex);
    const std::int32_t right = mtView.clientRect.right;
    return lower ? plat::Rect{mtView.lanesLeftX, top + mtView.rowHeight - 4, right, top + mtView.rowHeight - 1}
                 : plat::Rect{mtView.lanesLeftX, top + 1, right, top + 4};
}

plat::Rect laneRect(std::int32_t visibleIndex) {
    const std::int32_t top = rowTop(visibleIndex);
    return {mtView.lanesLeftX, top + 4, mtView.rowsRect.right, top + mtView.rowHeight - 4};
}

// The entry name by the preference: 0 none, 1 centred, 2 top, 3 bottom; 11
// to 13 the same, with stereo names centred over their waveforms.
void drawEntryName(plat::Rect text, bool waveform) {
    // Positions 4 to 10 and those above 13 draw nothing, the same as 0, because only 1 to 3 remain
    // valid below.
    std::uint32_t position = prefs.entryNamePosition;
    if (position == 0 || text.right <= text.left) return;
    if (position >= 11 && position <= 13) {
        // For example, 12 becomes 1 for a stereo entry drawn with its waveform and 2 for a mono
        // one; 11 becomes 1 in both cases.
        if (waveform && position != 11 && waveformParams.channels == 2) position = 1;
        else position -= 10;
    }
    std::uint32_t vertical = plat::kDtVCenter;
    if (position == 2) vertical = plat::kDtTop;
    else if (position == 3) vertical = plat::kDtBottom;
    else if (position != 1) return;
    plat::drawText(back(), waveformParams.name, text,
                   plat::kDtCenter | vertical | plat::kDtSingleLine | plat::kDtNoPrefix);
}

// The track's texture for its layer; a number past the last is reset in the table.
std::int32_t textureOf(std::int32_t track, std::uint32_t layer) {
    // This is a reference into the table, so the reset below stays in force for later draws. Valid
    // textures are 0 to 20.
    std::int32_t& t = entryTextures[layer & 3][track];
    if (t > 20 || t < 0) t = 0;
    return t;
}

struct EntryBox {
    plat::Rect box;
    plat::Rect text;
    bool opensLeft = false;
    bool lastOnRow = false;  // reaches past the lanes: later entries are off screen
};

// The box of one entry on a lane, false when it ends at or before the origin
// or starts right of the lanes (lastOnRow then set).
bool placeEntry(const MtEntry& e, const plat::Rect& lane, std::int32_t textTop, std::int32_t textBottom,
                EntryBox& out) {
    out = EntryBox{};
    // lastOnRow stays false here, so the row loop goes on to the entries after this one.
    if (e.end <= mtView.originSample) return false;
    out.opensLeft = e.start < mtView.originSample;
    const std::int32_t left = MtXOfSample(e.start);
    // Stopping at the first entry beyond the lanes relies on the list being in order of start.
    if (left > mtView.rowsRect.right) {
        out.lastOnRow = true;
        return false;
    }
    // The waveform has to begin at the origin and not at the entry's start. The hidden part is
    // counted in session samples and converted when the entry has another rate, so waveformParams
    // must already hold this entry: both callers run LoadEntryDrawParams first.
    if (waveDisplay != 0 && out.opensLeft) {
        const std::uint32_t diff = mtView.originSample - e.start;
        waveformParams.startOffset = waveformParams.effectiveRate != sessionSampleRate
                                         ? RescaleRounded(diff, sessionSampleRate, waveformParams.effectiveRate)
                                         : diff;
    }
    const std::int32_t right = MtXOfSample(e.end);
    out.box = {left, lane.top, right, lane.bottom};
    out.text = {left + 4, textTop, right - 4, textBottom};
    // The box is cut 4 pixels past the lanes, which puts its right edge outside them and shows
    // that the entry continues. The name is kept 4 pixels inside, so it is placed within the
    // visible part.
    if (right > mtView.rowsRect.right) {
        out.box.right = mtView.rowsRect.right + 4;
        out.text.right = mtView.rowsRect.right - 4;
        out.lastOnRow = true;
    }
    return true;
}

// The texture is the background and goes first, then the waveform, then the name on top. A
// disabled track gets no waveform, but keeps its texture and name.
void drawEntryBox(std::int32_t track, const EntryBox& b, std::int32_t texture) {
    DrawEntryTexture(back(), b.box, texture, b.opensLeft ? 1 : 0);
    if (waveDisplay != 0 && trackDisabled[track] == 0) {
        waveformParams.boxLeft = b.box.left;
        waveformParams.boxRight = b.box.right;
        DrawEntryWaveform();
    }
    drawEntryName(b.text, waveDisplay != 0);
}

// Sets what stays the same for the whole lane: text colour, vertical limits, scale and pen. It
// must run before drawEntryBox, which adds only the horizontal limits of each entry.
void prepareLane(std::int32_t track, const plat::Rect& lane) {
    plat::setTextColor(back(), automationMode != 0 ? kEntryTextAutomation : kEntryText);
    waveformParams.laneTop = lane.top;
    waveformParams.laneBottom = lane.bottom;
    waveformParams.scale = mtView.waveformScale[track];
    waveformParams.pen = automationMode != 0 ? skinPens[20] : skinPens[0];
}

// Lanes and entries of one visible row.
void drawRowLane(std::int32_t visibleIndex) {
    const std::int32_t row = mtView.topRow + visibleIndex;
    const std::int32_t track = trackOrder[row];
    const plat::Rect lane = laneRect(visibleIndex);
    plat::fillRect(back(), lane, laneBrush(MtKindOfTrack(track)));
    // Rows other than input tracks hold no entries; their lane is left filled for the control and
    // video drawing that follows in DrawMtTrackRows.
    if (track < 0 || track >= inputTrackCount) return;
    const std::uint32_t layer = trackLayer[track] & 3;
    const std::int32_t texture = textureOf(track, layer);
    prepareLane(track, lane);
    const MtEntry* list = mtEntryLists[layer][track];
    // A layer without a list counts as empty. The loop below also stops at a kTableEnd entry, even
    // when the count is larger.
    const std::int32_t count = list != nullptr ? mtEntryCount[layer][track] : 0;
    for (std::int32_t i = 0; i < count && list[i].type != kTableEnd; ++i) {
        LoadEntryDrawParams(list[i]);
        EntryBox b;
        const bool shown = placeEntry(list[i], lane, lane.top + 2, lane.bottom - 2, b);
        if (shown) drawEntryBox(track, b, texture);
        if (b.lastOnRow) break;
    }
    // The hatch comes after the entries so that it crosses them too.
    if (trackDisabled[track] != 0) DrawDisabledTrackHatch(lane);
}

// Only -2 looks at the dirty flags. For one row or for -1 the caller's loop limits have already
// made the choice.
bool rowWanted(std::int32_t row, std::int32_t which) {
    if (which == -2) return mtView.dirtyRows[row] != 0;
    return true;
}

// Soft edges of one visible input row.
void drawSoftEdgesOfRow(std::int32_t visibleIndex) {
    const std::int32_t row = mtView.topRow + visibleIndex;
    const std::int32_t track = trackOrder[row];
    if (track < 0 || track >= inputTrackCount) return;
    const std::uint32_t layer = trackLayer[track] & 3;
    const MtEntry* list = mtEntryLists[layer][track];
    if (list == nullptr) return;
    const std::int32_t top = rowTop(visibleIndex);
    // H is the distance from yTop to yBottom: (top + rowHeight - 5) - (top + 4) = rowHeight - 9.
    // The 64-bit types keep the sums and differences of sample positions below from wrapping at
    // either end of the 32-bit range.
    const std::int64_t H = mtView.rowHeight - 9;
    const std::int32_t yTop = top + 4, yBottom = top + mtView.rowHeight - 5;
    const std::int64_t origin = mtView.originSample;
    // The first sample right of the lanes: 800 pixels at 64 samples each from origin 1000 give
    // 52200.
    const std::int64_t t = origin + std::int64_t(mtView.rowsRect.right - mtView.rowsRect.left) * mtView.samplesPerPixel;
    const auto xOf = [](std::int64_t s) { return MtXOfSample(std::uint32_t(std::clamp<std::int64_t>(s, 0, 0xFFFFFFFF))); };

    // The edge pen: the texture's colour lifted by 64 a channel.
    const std::int32_t texture = textureOf(track, layer);
    // Must be the look the entries have on screen, as automation mode uses another set of textures
    // and the edge colour is taken from them.
    const std::int32_t look = automationMode != 0 ? 2 : 0;
    const BitmapDescription& info = skinBitmaps.textureInfo[look][texture];
    plat::Color colour = plat::rgb(255, 255, 255);
    if (info.bits != nullptr && info.bitsPixel >= 24) {
        // Only the first pixel is read, stored as blue, green, red. Each channel is capped: 100
        // becomes 164, and 200 becomes 255 instead of wrapping round. Without a readable texture
        // the pen stays white.
        const auto* px = static_cast<const std::uint8_t*>(info.bits);
        const auto lift = [](std::uint8_t v) { return std::uint8_t(std::min(255, v + 64)); };
        colour = plat::rgb(lift(px[2]), lift(px[1]), lift(px[0]));
    }
    const plat::PenH pen = plat::createPen(plat::kPenSolid, 1, colour);
    const plat::GdiObjectH old = plat::selectObject(back(), pen);
    const std::int32_t count = mtEntryCount[layer][track];
    for (std::int32_t i = 0; i < count && list[i].type != kTableEnd; ++i) {
        const std::int64_t s = list[i].start, e = list[i].end;
        std::int64_t m = list[i].startSoftEdge, u = list[i].endSoftEdge;
        // The ramp at the start is centred on s and reaches m samples to each side, so an entry
        // can begin right of the view and still have a visible ramp. The break relies on entries
        // in order of start.
        if (s >= t + m) break;
        if (origin >= e + u) continue;
        if (m > 0) {
            // Keeps s - m from going below zero. For an entry at sample 0 this makes m zero, and
            // the next test then fails, which also keeps the divisions by 2 * m from being reached
            // with zero.
            m = std::min(m, s);
            if (s + m > origin) {
                plat::Point a{xOf(s - m), yBottom}, b{xOf(s + m), yTop};
                // A ramp cut by the left border starts at the height it has reached there, in
                // whole percent. With s 1000, m 200 and origin 900, the hidden part is 100 of 400
                // samples, 25 percent; with H 31 the line starts 7 pixels above yBottom.
                if (s - m < origin) a = {mtView.lanesLeftX, std::int32_t(yBottom - H * ((origin - (s - m)) * 100 / (2 * m)) / 100)};
                if (s + m > t) b = {mtView.rowsRect.right, std::int32_t(yTop + H * (((s + m) - t) * 100 / (2 * m)) / 100)};
                line(back(), a, b);
            }
        }
        if (u > 0) {
            u = std::min(u, e);
            if (e - u >= t) break;
            if (e + u > origin) {
                // The end ramp mirrors the start: it falls from yTop at e - u to yBottom at e + u,
                // with the same percent cut at both borders. With e 5000, u 500 and t 5250, 25
                // percent is hidden, so the line ends a quarter of H above yBottom.
                plat::Point a{xOf(e - u), yTop}, b{xOf(e + u), yBottom};
                if (e - u < origin) a = {mtView.lanesLeftX, std::int32_t(yTop + H * ((origin - (e - u)) * 100 / (2 * u)) / 100)};
                if (e + u > t) b = {mtView.rowsRect.right, std::int32_t(yBottom - H * (((e + u) - t) * 100 / (2 * u)) / 100)};
                line(back(), a, b);
            }
        }
    }
    // The pen must be out of the context before it is deleted, because GDI does not delete a pen
    // that is still selected.
    plat::selectObject(back(), old);
    plat::deleteObject(pen);
}

}  // namespace

// text must have room for 16 bytes. Each kind counts from 1 and is told apart by its suffix: the
// first input is "1", the third return "3<", the first output "1>", while video and control are
// fixed as "1V" and "1C".
void FormatMtTrackNumber(std::int32_t track, char* text) {
    switch (MtKindOfTrack(track)) {
    case kMtKindInput: std::snprintf(text, 16, "%u", unsigned(track + 1)); break;
    case kMtKindReturn: std::snprintf(text, 16, "%u<", unsigned(track - kFirstReturnTrack + 1)); break;
    case kMtKindOutput: std::snprintf(text, 16, "%u>", unsigned(track - firstOutputTrack + 1)); break;
    case kMtKindVideo: std::snprintf(text, 16, "%uV", 1u); break;
    case kMtKindControl: std::snprintf(text, 16, "%uC", 1u); break;
    }
}

// The kinds are consecutive ranges of track numbers, tested from the lowest limit up, so the four
// limits must stay in ascending order. A negative number counts as input and anything from
// controlTrack on as control; callers that index tables check the range themselves.
MtTrackKind MtKindOfTrack(std::int32_t track) {
    if (track < inputTrackCount) return kMtKindInput;
    if (track < firstOutputTrack) return kMtKindReturn;
    if (track < videoTrack) return kMtKindOutput;
    if (track < controlTrack) return kMtKindVideo;
    return kMtKindControl;
}

// --- the frame ---

void DrawMtLeftFrame(plat::DcH dc) {
    if (dc == 0) return;
    const skin::Named bar = skin::Audio_MT_Btn_Bar_X, tile = skin::Audio_MT_Client_X;
    BlitBitmapRect({0, 0, SkinWidth(bar) - 1, SkinHeight(bar) - 1}, SkinBitmap(bar), dc, 0, titleBarHeight);
    // At least 1, since a tile of height 0 would keep the loop below from ever ending.
    const std::int32_t step = std::max(SkinHeight(tile), 1);
    for (std::int32_t y = titleBarHeight + SkinHeight(bar); y < mtView.clientRect.bottom; y += step)
        BlitBitmapRect({0, 0, SkinWidth(tile) - 1, step - 1}, SkinBitmap(tile), dc, 0, y);
}

void DrawMtTopBar(plat::DcH dc) {
    if (dc == 0) return;
    const skin::Named bar = skin::Audio_MT_Btn_Bar_Y, tile = skin::Audio_MT_Client_Y;
    BlitBitmapRect({0, 0, SkinWidth(bar) - 1, SkinHeight(bar) - 1}, SkinBitmap(bar), dc, mtView.frameInsetX,
                   titleBarHeight);
    // The same guard as in the left frame, here for the width, because the tiles run to the right.
    const std::int32_t step = std::max(SkinWidth(tile), 1);
    for (std::int32_t x = mtView.frameInsetX + SkinWidth(bar); x < mtView.clientRect.right; x += step)
        BlitBitmapRect({0, 0, step - 1, SkinHeight(tile) - 1}, SkinBitmap(tile), dc, x, titleBarHeight);
}

// Draws straight onto the window, and only the switches that are on. One that has gone off is not
// painted back here, so the top bar has to be drawn again first, as PaintMultiTrack does.
void DrawMtSwitchStates() {
    const plat::DcH dc = mtView.windowDc;
    if (dc == 0) return;
    const auto press = [&](std::int32_t imageZone, skin::Named image) {
        PressButtonAndCapture(mtViewRects[imageZone], SkinBitmap(skin::Audio_MT_Btn_Bar_Y), SkinBitmap(image), dc,
                              mtView.hwnd, 1, mtView.frameInsetX, titleBarHeight);
    };
    if (selectMode != 0) press(40, skin::Audio_MT_Sw_Sel);
    if (waveDisplay != 0) press(42, skin::Audio_MT_Sw_Wv);
    if (automationMode != 0) press(44, skin::Audio_MT_Sw_Aut);
    if (automationOffsetMode != 0) press(46, skin::Audio_MT_Sw_Ofst);
    if (prefs.autoRewind != 0) press(38, skin::Audio_MT_Sw_Auto_Rewind);
    if (soloFollowsHotTrack != 0) press(27, skin::Audio_MT_Sw_Solo_Mode);
    DrawMtTransportStates();
    if (showAutomationMarks != 0)
        DrawRedFrame(dc, mtViewRects[41], mtView.frameInsetX + (IsContemporarySkin() ? 2 : 0), titleBarHeight);
    if (automationTypeFilter != 0) DrawRedFrame(dc, mtViewRects[43], mtView.frameInsetX, titleBarHeight);
    if (automationDisabled != 0) DrawRedCross(dc, mtViewRects[43], mtView.frameInsetX, titleBarHeight);
}

// The text is built in mtTitleText even when the window is hidden, so the buffer is current in
// either case; only the drawing depends on visibility.
void DrawMultiTrackTitle(std::int32_t redrawStrip) {
    char* t = mtTitleText;
    const std::size_t size = sizeof mtTitleText;
    std::size_t n = std::size_t(std::snprintf(t, size, "MultiTrack  [ "));
    if (sessionPath[0] != '\0') n += std::size_t(std::snprintf(t + n, size - n, "%s - %u Hz, ", sessionPath, unsigned(sessionSampleRate)));
    else n += std::size_t(std::snprintf(t + n, size - n, "%u Hz, ", unsigned(sessionSampleRate)));
    // snprintf returns the length it would have needed, not what it wrote. With a path too long
    // for the buffer n would pass the size and size - n would wrap to a huge value; held at 399,
    // the next calls have one byte left and write only the terminator.
    n = std::min(n, size - 1);
    n += std::size_t(std::snprintf(t + n, size - n, "%u Bits, ", unsigned(sessionBits)));
    n = std::min(n, size - 1);
    static constexpr const char* kDither[4] = {"Dither Off ]", "Dither Type-1 ]", "Dither Type-2 ]", "Dither Type-3 ]"};
    // Dither types above 3 show the text of type 3 instead of reading past the table.
    std::snprintf(t + n, size - n, "%s", kDither[std::min<std::uint32_t>(prefs.ditherType, 3)]);
    if (mtView.hwnd == 0 || !plat::isWindowVisible(mtView.hwnd) || mtView.windowDc == 0) return;
    const plat::Color color = focusedView == mtView.hwnd ? activeTitleTextColor : titleTextColor;
    // Text drawn over the one shown, even the same, would leave the old glyphs
    // showing through or thicken them: the strip is repainted first.
    if (redrawStrip != 0 || titlesFrozen == 0) DrawViewTitleBar(mtView.hwnd, mtView.windowDc, 1, 0);
    // While titles are frozen a forced strip redraw still takes place above, but this function
    // adds no text.
    if (titlesFrozen != 0) return;
    std::lock_guard<plat::Lock> view(mtViewLock);
    plat::setTextColor(mtView.windowDc, color);
    plat::Rect r = mtView.titleBarRect;
    r.left += kit::kTitleTextInset;
    // The path ellipsis shortens the middle of the text and keeps what follows the last backslash
    // as far as it fits, so the file name, rate and dither stay readable in a narrow window.
    plat::drawText(mtView.windowDc, mtTitleText, r,
                   plat::kDtLeft | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtPathEllipsis | plat::kDtNoPrefix);
}

// Frame, top bar and switches go directly to the screen, while rows and ruler come from the back
// buffer in the copy at the end. The bars must precede the switch states, which are drawn over
// them.
void PaintMultiTrack(plat::DcH paintDc) {
    MtDrawPass pass;
    // The paint covers the cursor line on the window, so the remembered column no longer stands
    // for anything to be erased.
    mtCursor.drawnColumn = -1;
    DrawViewTitleBar(mtView.hwnd, paintDc, 1, 0);
    DrawMultiTrackTitle(0);
    if (mtView.frameInsetX > 0) DrawMtLeftFrame(paintDc);
    if (mtView.rowsTopY > 0) DrawMtTopBar(paintDc);
    DrawMtSwitchStates();
    RedrawTimeDisplays();
    if (engineRunning != 0) {
        DrawCpuLoadCounter();
        DrawSourceBufferCounter();
    } else {
        ResetCpuLoadCounter();
        ResetSourceBufferCounter();
    }
    // The back buffer is rebuilt only after a layout change. Otherwise it still holds the finished
    // view, and the hot-track bars are renewed before the copy.
    if (mtView.layoutChanged != 0) {
        mtMarks.drawnMarkRect = plat::Rect{};
        DrawMultiTrackView(1, 0);
    } else {
        DrawHotTrackBars(0);
    }
    // Starts inside the left frame and below the top bar, so the copy leaves alone what was just
    // drawn there.
    const plat::Rect r{mtView.frameInsetX, mtView.rowsTopY, mtView.clientRect.right, mtView.clientRect.bottom};
    if (back() != 0 && !r.empty())
        BlitLocked(paintDc, r.left, r.top, r.width(), r.height(), back(), r.left, r.top, plat::kSrcCopy);
}

// --- the whole view and its rows ---

void DrawMultiTrackView(std::int32_t fullFrame, std::int32_t blit) {
    if (back() == 0) return;
    // A hidden view is drawn whole by its next paint instead.
    if (!plat::isWindowVisible(mtView.hwnd)) {
        mtView.layoutChanged = 1;
        return;
    }
    MtDrawPass pass;
    MtViewState& v = mtView;
    v.layoutChanged = 0;
    // The last allowed top row still fills the window: 40 tracks with 10 rows visible would allow
    // 30. The inner max gives 0 when more rows are visible than there are tracks, since clamp
    // needs an upper limit not below the lower one.
    v.topRow = std::clamp(v.topRow, 0, std::max(kMtTrackCount - v.visibleRows, 0));
    if (fullFrame != 0) {
        plat::fillRect(back(), {v.clientRect.left, v.clientRect.top, v.lanesLeftX, v.clientRect.bottom}, headerBrush());
        const plat::GdiObjectH old = plat::selectObject(back(), widePen());
        line(back(), {v.lanesLeftX - 1, v.clientRect.top}, {v.lanesLeftX - 1, v.clientRect.bottom});
        line(back(), {v.clientRect.left, v.rulerTopY}, {v.clientRect.right, v.rulerTopY});
        for (std::int32_t i = 0; i < v.visibleRows; ++i)
            line(back(), {v.clientRect.left, rowTop(i)}, {v.clientRect.right, rowTop(i)});
        plat::selectObject(back(), old);
    }
    const plat::GdiObjectH oldFont = plat::selectObject(back(), uiFont);
    for (std::int32_t i = 0; i < v.visibleRows && v.topRow + i < kMtTrackCount; ++i) {
        // FillMtLane starts one pixel below the row's top, so the separator lines drawn above
        // survive. It does cover the strips of the hot-track bars, which is why those are drawn
        // again further down.
        FillMtLane(i);
        drawHeader(i);
    }
    plat::selectObject(back(), oldFont);
    copySkin(skin::Audio_MT_Mstr_Track, v.clientRect.left, v.rulerTopY);
    // Both inversions need the headers just painted; over headers already inverted they would
    // remove the selection marks. The record buttons follow, so they keep their own colours.
    InvertNumberSelectedZones();
    InvertLabelSelectedZones();
    DrawMtRecordButtons(-1);
    if (v.redrawRowsAfterLayout != 0) {
        DrawTimelineRuler(blit);
        v.redrawRowsAfterLayout = 0;
        // The redraw thread releases this hold once the rows are drawn.
        HoldMtDraw();
        // Posted only after the hold is taken; in the other order the thread could release a hold
        // that did not exist yet. Until it has drawn the rows, the buffer holds filled lanes
        // without entries.
        plat::postThreadMessage(workerThreads[kViewRedrawThread].threadId, MsgRedrawMtTracks, 1, 0);
    } else {
        DrawMtTrackRows(-1, 0);
        DrawHotTrackBars(0);
    }
    if (blit != 0) BlitMtRect(v.clientRect, 0, 0);
}

// Rebuilds one row from nothing, header included, in the same order of layers as the whole view. A
// row outside the visible range draws nothing.
void DrawMtRow(std::int32_t row, std::int32_t blit) {
    const std::int32_t i = MtVisibleIndex(row);
    if (i < 0 || back() == 0) return;
    MtDrawPass pass;
    MtViewState& v = mtView;
    const std::int32_t top = rowTop(i);
    plat::fillRect(back(), {v.clientRect.left, top, v.lanesLeftX, top + v.rowHeight}, headerBrush());
    const plat::GdiObjectH old = plat::selectObject(back(), widePen());
    line(back(), {v.lanesLeftX - 1, top}, {v.lanesLeftX - 1, top + v.rowHeight});
    line(back(), {v.clientRect.left, top}, {v.clientRect.right, top});
    plat::selectObject(back(), blackPen);
    // FillMtLane ends one pixel above this line, so the row keeps its lower border.
    line(back(), {v.clientRect.left, top + v.rowHeight - 1}, {v.clientRect.right, top + v.rowHeight - 1});
    plat::selectObject(back(), old);
    FillMtLane(i);
    const plat::GdiObjectH oldFont = plat::selectObject(back(), uiFont);
    drawHeader(i);
    plat::selectObject(back(), oldFont);
    const std::int32_t track = trackOrder[row];
    // Tested by track, not by row, so a selection stays with its track when the order changes.
    if (trackSelection.numberSelected[track] != 0) invertNumberZone(i);
    if (trackSelection.labelSelected[track] != 0) invertLabelZone(i);
    DrawMtRecordButtons(row);
    DrawMtTrackRows(row, 0);
    // FillMtLane has wiped the strips the bars lie in, and DrawMtTrackRows does not bring them
    // back when called without a copy.
    if (row == hotTrack.hotRow) DrawHotTrackBars(0);
    if (blit != 0) BlitMtRect({v.clientRect.left, top, v.clientRect.right, top + v.rowHeight}, 0, 0);
}

// Takes the label zone again from the header bitmap, which removes both the old text and an old
// inversion; the text is then drawn and the inversion applied once if the track is selected. The
// number zone is not touched.
void RedrawMtTrackLabel(std::int32_t track, std::int32_t blit) {
    const std::int32_t row = FindTrackRow(track);
    const std::int32_t i = MtVisibleIndex(row);
    if (i < 0 || back() == 0 || track >= kMtTrackCount) return;
    MtDrawPass pass;
    const std::int32_t top = rowTop(i);
    const skin::Named n = headerBitmap(MtKindOfTrack(track));
    const plat::Rect& z = mtViewRects[1];
    const std::int32_t wide = MtKindOfTrack(track) == kMtKindVideo ? 24 : 0;
    if (SkinBitmap(n) != 0)
        BlitBitmapRect({z.left, z.top, z.right + wide, z.bottom}, SkinBitmap(n), back(), mtView.clientRect.left, top);
    drawLabel(track, top);
    if (trackSelection.labelSelected[track] != 0) invertLabelZone(i);
    if (blit != 0) {
        const plat::Rect r = zoneAt(1, mtView.clientRect.left, top);
        // The zone is inclusive and the copied rectangle is not, hence one more pixel to the right
        // and below.
        BlitMtRect({r.left, r.top, r.right + wide + 1, r.bottom + 1}, 0, 0);
    }
}

// Only the lower half of the label zone: the label above stays as drawn.
void DrawTrackLayerIndicator(std::int32_t row) {
    const std::int32_t i = MtVisibleIndex(row);
    if (i < 0 || back() == 0) return;
    const std::int32_t track = trackOrder[row];
    if (track < 0 || track >= controlTrack) return;
    MtDrawPass pass;
    const std::int32_t top = rowTop(i);
    const skin::Named n = headerBitmap(MtKindOfTrack(track));
    const plat::Rect& z = mtViewRects[1];
    // Zone 1 runs from 6 to 26, so the lower half starts at 16, counted from the row's top.
    const std::int32_t half = z.top + (z.bottom - z.top) / 2;
    const std::int32_t wide = MtKindOfTrack(track) == kMtKindVideo ? 24 : 0;
    if (SkinBitmap(n) != 0)
        BlitBitmapRect({z.left, half, z.right + wide, z.bottom}, SkinBitmap(n), back(), mtView.clientRect.left, top);
    plat::Rect zone = zoneAt(1, mtView.clientRect.left, top);
    zone.right += wide;
    const plat::GdiObjectH oldFont = plat::selectObject(back(), smallFont);
    plat::setTextColor(back(), kHeaderText);
    drawLayerNumber(track, zone);
    plat::selectObject(back(), oldFont);
    // Only the repainted half is inverted. The upper half still carries its inversion, and a
    // second one would undo it there.
    if (trackSelection.labelSelected[track] != 0) {
        plat::Rect lower = zoneAt(1, mtView.clientRect.left, top);
        lower.top = half + top;
        plat::invertRect(back(), lower);
    }
    BlitMtRect({zone.left, half + top, zone.right + 1, zone.bottom + 1}, 0, 0);
}

// Draws the lanes first and then the layers that lie over them. Headers are not part of it, so a
// change of label or selection needs DrawMtRow or RedrawMtTrackLabel.
void DrawMtTrackRows(std::int32_t row, std::int32_t blit) {
    MtViewState& v = mtView;
    const bool single = row >= 0 && row < kMtTrackCount;
    const std::int32_t first = single ? row : v.topRow;
    if (MtVisibleIndex(first) < 0 || back() == 0) return;
    MtDrawPass pass;
    DrawTimelineRuler(blit);
    // With topRow 5 and 10 visible rows the last is 14; near the end of the table the track count
    // limits it.
    const std::int32_t last = single ? first : std::min(v.topRow + v.visibleRows, kMtTrackCount) - 1;
    for (std::int32_t r = first; r <= last; ++r) {
        if (!rowWanted(r, row)) continue;
        drawRowLane(r - v.topRow);
        // Long redraws leave the audio threads their share of the processor.
        if (engineRunning != 0) plat::sleepMs(1);
    }
    // prepareLane has left the entry text colour in the context; the layers below start from
    // black.
    plat::setTextColor(back(), plat::rgb(0, 0, 0));
    DrawMtSoftEdges(row, 0);
    DrawAutomationMarks(row, 0);
    DrawCtrlTrackRow(0);
    DrawVideoTrack(-1, 0);
    if (recordProgressShown != 0) DrawRecordProgress(0);
    DrawMtMarkedArea(0);
    if (blit != 0) BlitMtRows(row);
    // The flags are cleared last, because the soft edges and BlitMtRows read them too. They are
    // cleared with blit 0 as well, so such a caller has to copy the rows itself.
    if (row == -2) std::fill(std::begin(v.dirtyRows), std::end(v.dirtyRows), 0);
}

// Draws one entry over what is there, without filling the lane first. It suits an entry that keeps
// its place; one that moved or became shorter leaves its old pixels until the row is drawn again.
void DrawMtEntry(std::int32_t row, std::int32_t rowTrack, std::int32_t entry, std::int32_t blit) {
    const std::int32_t i = MtVisibleIndex(row);
    if (i < 0 || back() == 0) return;
    const std::int32_t track = trackOrder[row];
    // rowTrack is the track the caller believes to be on this row. If the order has changed
    // meanwhile, nothing is drawn, since entry would index another track's list.
    if (track != rowTrack || track < 0 || track >= inputTrackCount) return;
    const std::uint32_t layer = trackLayer[track] & 3;
    const MtEntry* list = mtEntryLists[layer][track];
    if (list == nullptr || entry < 0 || entry >= mtEntryCount[layer][track] || list[entry].type == kTableEnd) return;
    MtDrawPass pass;
    const plat::Rect lane = laneRect(i);
    const std::int32_t top = rowTop(i);
    prepareLane(track, lane);
    LoadEntryDrawParams(list[entry]);
    EntryBox b;
    // The text limits equal those of drawRowLane, 2 pixels inside the lane, so the name does not
    // jump between the two ways of drawing.
    if (placeEntry(list[entry], lane, top + 6, top + mtView.rowHeight - 6, b)) {
        drawEntryBox(track, b, textureOf(track, layer));
        if (trackDisabled[track] != 0) DrawDisabledTrackHatch(b.box);
    }
    plat::setTextColor(back(), plat::rgb(0, 0, 0));
    DrawMtSoftEdges(row, 0);
    DrawAutomationMarks(row, 0);
    if (recordProgressShown != 0) DrawRecordProgress(0);
    DrawMtMarkedArea(0);
    // placeEntry clears the box first, so an entry out of view leaves it empty and nothing is
    // copied.
    if (blit != 0 && !b.box.empty()) BlitMtRect(b.box, 0, 0);
}

// A negative row means the visible rows. Only the pressed picture is drawn; the released one is
// part of the header bitmap, so disarming a track needs its header painted again.
void DrawMtRecordButtons(std::int32_t row) {
    if (back() == 0) return;
    const skin::Named pressed = skin::Audio_MT_Sw_Record;
    const plat::Rect& z = mtViewRects[48];
    for (std::int32_t i = 0; i < mtView.visibleRows && mtView.topRow + i < kMtTrackCount; ++i) {
        const std::int32_t r = mtView.topRow + i;
        if (row >= 0 && r != row) continue;
        const std::int32_t track = trackOrder[r];
        if (track < 0 || track >= inputTrackCount || trackRecordArmed[track] == 0) continue;
        BlitBitmapRect({0, 0, SkinWidth(pressed) - 1, SkinHeight(pressed) - 1}, SkinBitmap(pressed), back(),
                       mtView.clientRect.left + z.left, rowTop(i) + z.top);
    }
}

// Toggles pixels rather than setting them, so it may run only once for each fresh drawing of the
// headers.
void InvertNumberSelectedZones() {
    for (std::int32_t i = 0; i < mtView.visibleRows && mtView.topRow + i < kMtTrackCount; ++i)
        if (trackSelection.numberSelected[trackOrder[mtView.topRow + i]] != 0) invertNumberZone(i);
}

void InvertLabelSelectedZones() {
    for (std::int32_t i = 0; i < mtView.visibleRows && mtView.topRow + i < kMtTrackCount; ++i)
        if (trackSelection.labelSelected[trackOrder[mtView.topRow + i]] != 0) invertLabelZone(i);
}

// Covers the row between its border lines, including the bar strips, which makes it taller than
// laneRect. A caller has to draw entries and bars again afterwards.
void FillMtLane(std::int32_t visibleIndex) {
    const std::int32_t row = mtView.topRow + visibleIndex;
    if (row < 0 || row >= kMtTrackCount || back() == 0) return;
    const std::int32_t top = rowTop(visibleIndex);
    plat::fillRect(back(), {mtView.rowsRect.left, top + 1, mtView.rowsRect.right, top + mtView.rowHeight - 1},
                   laneBrush(MtKindOfTrack(trackOrder[row])));
}

void FillMtLaneRect(std::int32_t track, const plat::Rect& rect) {
    if (back() != 0) plat::fillRect(back(), rect, laneBrush(MtKindOfTrack(track)));
}

void DrawHotTrackBars(std::int32_t blit) {
    const std::int32_t i = MtVisibleIndex(hotTrack.hotRow);
    // Remembers where the bars are, or a negative index when the hot row is out of view, so that
    // EraseHotTrackBars finds them after hotRow has changed.
    hotTrack.barsIndex = i;
    if (i < 0 || back() == 0) return;
    for (bool lower : {false, true}) {
        const plat::Rect r = hotBar(i, lower);
        plat::fillRect(back(), r, hotBarBrush());
        if (blit != 0) toWindow(r);
    }
}

// Goes by the remembered index and not by hotRow, so it works before or after the hot row is
// changed, but must run before DrawHotTrackBars replaces that index. A second call does nothing.
void EraseHotTrackBars(std::int32_t blit) {
    const std::int32_t i = hotTrack.barsIndex;
    if (i == -1) return;
    hotTrack.barsIndex = -1;
    const std::int32_t row = mtView.topRow + i;
    if (back() == 0 || row < 0 || row >= kMtTrackCount) return;
    for (bool lower : {false, true}) {
        const plat::Rect r = hotBar(i, lower);
        plat::fillRect(back(), r, laneBrush(MtKindOfTrack(trackOrder[row])));
        if (blit != 0) toWindow(r);
    }
}

// Adds lines over the lanes and removes none, so old edges vanish only when the lane below is
// filled again first.
void DrawMtSoftEdges(std::int32_t row, std::int32_t blit) {
    if (prefs.softEdgeDisplay == 0 || back() == 0) return;
    for (std::int32_t i = 0; i < mtView.visibleRows && mtView.topRow + i < kMtTrackCount; ++i) {
        const std::int32_t r = mtView.topRow + i;
        if (row >= 0 && r != row) continue;
        if (row == -2 && mtView.dirtyRows[r] == 0) continue;
        drawSoftEdgesOfRow(i);
        if (blit != 0) toWindow(laneRect(i));
    }
}

void DrawDisabledTrackHatch(const plat::Rect& r) {
    if (back() == 0) return;
    const plat::GdiObjectH old = plat::selectObject(back(), blackPen);
    // Each step of 20 pixels draws one cross from two diagonals, kept one pixel inside the
    // rectangle at top and bottom.
    for (std::int32_t x = r.left; x < r.right; x += 20) {
        line(back(), {x, r.top + 1}, {x + 20, r.bottom - 1});
        line(back(), {x, r.bottom - 1}, {x + 20, r.top + 1});
    }
    plat::selectObject(back(), old);
}

void BlitMtRows(std::int32_t row) {
    MtViewState& v = mtView;
    // Copying the whole rows area includes the bar strips, so the bars are brought up to date
    // first. The other cases copy only the lanes and need no such step.
    if (row == -1) {
        DrawHotTrackBars(0);
        toWindow(v.rowsRect);
        return;
    }
    for (std::int32_t i = 0; i < v.visibleRows && v.topRow + i < kMtTrackCount; ++i) {
        const std::int32_t r = v.topRow + i;
        if (row >= 0 && r != row) continue;
        if (row == -2 && v.dirtyRows[r] == 0) continue;
        const std::int32_t top = rowTop(i);
        // The same height as laneRect, leaving out bars and separators.
        toWindow({v.rowsRect.left, top + 4, v.rowsRect.right, top + v.rowHeight - 4});
    }
}

void BlitMtRect(const plat::Rect& rect, std::int32_t dx, std::int32_t dy) { toWindow(rect, dx, dy); }

// --- the one-row scrolls ---

namespace {

// topRow must already have its new value. The rows that stay visible are copied one row height up
// or down into the other back buffer, which then becomes the current one, and only the newly
// exposed row is drawn.
void shiftRows(bool down) {
    MtViewState& v = mtView;
    // With a single visible row nothing is left to shift, so it is drawn and copied whole.
    if (v.visibleRows <= 1) {
        DrawMtRow(down ? v.topRow + v.visibleRows - 1 : v.topRow, 1);
        return;
    }
    MtDrawPass pass;
    EraseMtPlayCursor();
    const bool onA = v.backDc == v.backDcA;
    BitmapDescription* from = v.backInfo;
    // The target is the buffer not in use, so source and target never overlap, as they would when
    // shifting within one bitmap.
    BitmapDescription* to = onA ? MtBackBufferInfo(1) : MtBackBufferInfo(0);
    const std::int32_t width = v.clientRect.right - v.clientRect.left;
    // All rows but one, and 2 pixels more: rows from 100 to 500 with a row height of 40 give 502 -
    // 40 - 100 = 362, nine rows and 2 pixels.
    const std::int32_t height = v.rowsRect.bottom + 2 - v.rowHeight - v.rowsRect.top;
    const std::int32_t lowerY = v.rowsTopY + v.rowHeight;
    if (down) CopyBitmapRect(to, v.frameInsetX, v.rowsTopY, width, height, from, v.frameInsetX, lowerY);
    else CopyBitmapRect(to, v.frameInsetX, lowerY, width, height, from, v.frameInsetX, v.rowsTopY);
    v.backDc = onA ? v.backDcB : v.backDcA;
    v.backInfo = to;
    // The new buffer received only the shifted rows, so the header beside the ruler is painted
    // again. The ruler itself follows through DrawMtRow, which reaches it by way of
    // DrawMtTrackRows.
    copySkin(skin::Audio_MT_Mstr_Track, v.clientRect.left, v.rulerTopY);
    // Moving down exposes the bottom row, moving up the top one: with topRow 5 and 10 visible rows
    // these are 14 and 5.
    const std::int32_t exposed = down ? v.topRow + v.visibleRows - 1 : v.topRow;
    DrawMtRow(exposed, 0);
    // DrawMtRow draws the bars itself when the exposed row is the hot one. Otherwise their pixels
    // moved with the copy, and this call brings the remembered index in line with the new place.
    if (exposed != hotTrack.hotRow) DrawHotTrackBars(0);
    toWindow({v.clientRect.left, v.rowsRect.top, v.clientRect.right, v.rowsRect.bottom});
}

}  // namespace

// The cursor line is erased before the shift and returns only now, after the rows are on the
// window, since the copy would cover it.
void ShiftMtRowsDown() {
    shiftRows(true);
    DrawMtPlayCursor(-1);
}

void ShiftMtRowsUp() {
    shiftRows(false);
    DrawMtPlayCursor(-1);
}
