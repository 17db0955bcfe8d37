// Three tools of the SoundFile view: the "SF Sample Info" window with the
// values at the cursor, the pencil that redraws single samples and keeps the
// peak file in step, and the record button that arms the view as a record
// target.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/popup_painting.h"
#include "app/program_resources.h"
#include "app/skin_drawing.h"
#include "app/view_management.h"
#include "engine/console_link.h"
#include "engine/meters.h"
#include "engine/meter_collection.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "platform/fs/file.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/text.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messages.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "engine/engine_buffers.h"
#include "session/peak_files.h"
#include "session/sample_formats.h"
#include "session/session_tables.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

// Shows and edits single samples of the open sound file while the engine is idle. The frame under
// the cursor is read with the play's own reader and then goes two ways: as a hand-made record to
// the level meters and as numbers to the info window. A pencil edit reopens the sound and peak
// files for writing, stores one sample per edit, recomputes the peak frame around it, and finally
// returns both files to read-only. These tools borrow the play's read state, source offsets and
// meter queue, which PrepareSfPlay sets up anew for the next play.
SampleInfoWindow sampleInfo{};

namespace {

constexpr char kInfoTitle[] = "SF Sample Info";
// In the coordinates of one plate, edges inclusive. The window stacks four such plates, one for
// each row of values.
constexpr plat::Rect kLeftCell{28, 11, 167, 28};
constexpr plat::Rect kRightCell{204, 11, 343, 28};

bool hasFile() { return sfView.info.handle != 0; }

std::int32_t plateHeight() { return SkinHeight(skin::Audio_SF_SampleInfo_BkPlate); }

// Returns 0 instead of the platform's invalid handle, so callers need to test for only one value.
// Sharing both reading and writing lets the file be opened while other handles to it exist.
plat::FileH openPath(const char* path, bool write) {
    const plat::FileH h =
        plat::createFile(path, plat::kGenericRead | (write ? plat::kGenericWrite : 0u), plat::kShareRead | plat::kShareWrite,
                         plat::kOpenExisting, 0);
    return h == plat::kInvalidFile ? 0 : h;
}

// The view's two files open again, for writing or for reading only.
bool reopenFiles(bool write) {
    SoundFileViewState& v = sfView;
    // Held through the whole exchange, so no read under this lock can meet a handle that is closed
    // or half replaced. sfRead keeps its own copy of the sound file's handle, which frameAtCursor
    // and PrepareSfPlay refresh before they read.
    std::lock_guard<plat::Lock> disk(diskReadLock);
    if (v.info.handle != 0) plat::closeHandle(v.info.handle);
    if (v.peakHandle != 0) plat::closeHandle(v.peakHandle);
    v.info.handle = openPath(v.path, write);
    v.peakHandle = v.info.handle != 0 ? openPath(v.peakPath, write) : 0;
    if (v.info.handle != 0 && v.peakHandle != 0) return true;
    // If either file refuses write access, both are opened again read-only, so the view can go on
    // showing them. The result is still false, which tells the caller that no edit may start.
    if (write) {
        if (v.info.handle != 0) plat::closeHandle(v.info.handle);
        if (v.peakHandle != 0) plat::closeHandle(v.peakHandle);
        v.info.handle = openPath(v.path, false);
        v.peakHandle = openPath(v.peakPath, false);
    }
    return false;
}

// Reads the frame at the cursor through the play reader (the engine is idle).
StereoFrame frameAtCursor() {
    SoundFileViewState& v = sfView;
    SfReadState& r = sfRead;
    r.handle = v.info.handle;
    r.blockAlign = v.info.blockAlign;
    r.formatCode = v.info.formatCode;
    r.dataOffset = std::uint32_t(v.info.dataOffset);
    r.filePos = v.cursor * v.info.blockAlign;
    r.framesLeft = 1;
    // With both offsets at 0, the decoded frame lands at the very start of the source ring, where
    // the copy below picks it up.
    sfSourceWrite = 0;
    sfSourceRead = 0;
    StereoFrame f{0, 0};
    // A cursor at or past the end of the file, or a failed read, gives a silent frame.
    if (v.cursor < SfFileFrames() && ReadSoundFileForPlay(1) == 1 && soundFilePlayBuffer != nullptr)
        std::memcpy(&f, soundFilePlayBuffer, sizeof f);
    return f;
}

std::int32_t laneCentre(const SfLanes& g) { return sfView.pencilRightChannel != 0 ? g.centreRight : g.centreLeft; }

// Turns a plate cell into window coordinates for one row. The added 1 makes the right and bottom
// edges exclusive, as text drawing expects. With a title bar of 20 and plates of 40, row 1 starts
// at 60 and its cell runs from 71 to 89.
void cellRect(std::int32_t row, bool right, plat::Rect& r) {
    const plat::Rect& c = right ? kRightCell : kLeftCell;
    const std::int32_t top = titleBarHeight + row * plateHeight();
    r = {c.left, top + c.top, c.right + 1, top + c.bottom + 1};
}

// Whether the file still holds its bytes up to end: a file cut since the
// pencil opened it must not grow again with a run of zeros before a write.
bool holdsUpTo(plat::FileH file, std::uint64_t end) {
    std::uint64_t size = 0;
    return plat::getFileSize(file, size) && size >= end;
}

}  // namespace

// --- values at the cursor ---

void FormatSfSampleValue(std::int32_t value, std::uint32_t bits, char (&rows)[4][32]) {
    std::int32_t shown = value;
    double full = 8388607.0;
    if (bits == 20) shown = value >> 4, full = 524287.0;
    else if (bits == 16) shown = value >> 8, full = 32767.0;
    const double magnitude = std::fabs(double(shown));
    std::snprintf(rows[0], sizeof rows[0], "%i  dec", shown);
    std::snprintf(rows[1], sizeof rows[1], "%08X  hex", unsigned(shown));
    // Zero has no logarithm, so its rows are written out as fixed text. At 16 bits this also
    // covers small positive values such as 200, which the shift reduces to 0.
    if (shown == 0) {
        std::snprintf(rows[2], sizeof rows[2], "-inf  db");
        std::snprintf(rows[3], sizeof rows[3], "0  %%");
    } else {
        std::snprintf(rows[2], sizeof rows[2], "%f  db", 20.0 * std::log10(magnitude / full));
        std::snprintf(rows[3], sizeof rows[3], "%#2.2f  %%", magnitude / full * 100.0);
    }
}

// Puts the cursor's frame on the meters and in the info window. It returns at once while the
// engine runs, because the read state, the ring offsets and the meter queue then belong to the
// play.
void ShowSfCursorSampleLevels() {
    SoundFileViewState& v = sfView;
    if (!hasFile() || engineRunning.load() != 0) return;
    const StereoFrame f = frameAtCursor();
    v.cursorSampleLeft = f.left;
    v.cursorSampleRight = f.right;
    SfMeterState& m = sfMeters;
    // The largest positive sample the file can hold, in 24-bit scale: for 16 bits that is 32767 *
    // 256 = 8388352. Reaching it already counts as a clip here.
    const std::uint32_t limit = v.fileBits > 16 ? 8388607u : 8388352u;
    std::int32_t clip[2] = {0, 0}, steps[2] = {0, 0};
    const std::int32_t s[2] = {f.left, f.right};
    for (int side = 0; side < 2; ++side) {
        std::uint32_t a = s[side] < 0 ? 0u - std::uint32_t(s[side]) : std::uint32_t(s[side]);
        if (a >= limit) clip[side] = 1, a = limit;
        m.heldPeak = std::max(m.heldPeak, std::int32_t(a));
        steps[side] = LookupMeterScaleStep(std::int32_t(a));
    }
    MeterBlockQueue& q = SfMeterQueue();
    if (q.blocks != nullptr) {
        // Builds a queue with a single record whose position is the cursor. Setting the play clock
        // to the same position below makes the record due, so DrawSfPlayMeters takes it like any
        // other.
        q.blocks[0] = MeterBlock{{std::int32_t(v.cursor), 0, 0, steps[0], steps[1], clip[0], clip[1], m.heldPeak}};
        q.blocks[1].words[0] = -1;
        q.readOffset = 0;
        q.writeOffset = sizeof(MeterBlock);
    }
    playCursor = v.cursor;
    playClockOffset = 0;
    if (v.clientBottom - titleBarHeight >= SkinHeight(skin::Audio_SF_Btn_Bar_X)) {
        // The old clip lights are wiped first, since the meter drawing only adds lights and this
        // frame may not clip.
        ClearSfClipLights();
        DrawSfPlayMeters();
    }
    DrawSfSampleInfoValues(1);
}

// --- the window ---

void ShowSfSampleInfo() {
    // The window is created on the first call and kept until it is closed; later calls only move
    // it to the mouse and show it again.
    SampleInfoWindow& w = sampleInfo;
    if (w.hwnd == 0) {
        const plat::Size frame = kit::dialogFrame();
        const std::int32_t width = SkinWidth(skin::Audio_SF_SampleInfo_BkPlate) + 2 * frame.cx;
        const std::int32_t height = 2 * frame.cy + 4 * plateHeight() + titleBarHeight;
        w.hwnd = plat::createWindow(plat::kExStyleTopmost, "ZUNVORKEL_MESSAGE", kInfoTitle,
                                    plat::kStylePopup | plat::kStyleDialogFrame | plat::kStyleClipSiblings, 100, 100, width,
                                    height, mainHwnd, 0, appInstance, nullptr);
        if (w.hwnd == 0) return;
        // This device context stays with the window until CloseSfSampleInfo releases it. The font,
        // the transparent background and the text colour set here therefore hold for all later
        // drawing.
        w.dc = plat::getDC(w.hwnd);
        plat::selectObject(w.dc, uiFont);
        plat::setBkMode(w.dc, plat::kBkTransparent);
        plat::setTextColor(w.dc, highlightTextColor);
        plat::Rect client;
        plat::getClientRect(w.hwnd, client);
        const std::int32_t closeWidth = SkinWidth(skin::JUX_TitleBar_Close);
        w.titleBarRect = {0, 0, client.right - closeWidth, titleBarHeight};
        w.closeRect = {client.right - closeWidth, 0, client.right, titleBarHeight};
        w.drawnLeft = w.drawnRight = -1;
    }
    MoveWindowToCursor(w.hwnd, 10, 10);
    plat::showWindow(w.hwnd, plat::kShowShow);
    plat::updateWindow(w.hwnd);
}

void CloseSfSampleInfo() {
    SampleInfoWindow& w = sampleInfo;
    if (w.hwnd == 0) return;
    if (w.dc != 0) plat::releaseDC(w.hwnd, w.dc);
    w.dc = 0;
    const plat::WindowH h = w.hwnd;
    // Cleared before the window is destroyed, so a paint or draw call arriving during the
    // destruction finds no window and returns.
    w.hwnd = 0;
    plat::destroyWindow(h);
}

void PaintSfSampleInfo(plat::DcH dc) {
    const SampleInfoWindow& w = sampleInfo;
    if (w.hwnd == 0 || dc == 0) return;
    DrawViewTitleBar(w.hwnd, dc, 1, 0);
    DrawSfSampleInfoCaption(0);
    const std::int32_t pw = SkinWidth(skin::Audio_SF_SampleInfo_BkPlate), ph = plateHeight();
    // The plates go down before the values, whose text has a transparent background and would
    // otherwise be covered.
    for (std::int32_t i = 0; i < 4; ++i)
        BlitBitmapRect({0, 0, pw - 1, ph - 1}, SkinBitmap(skin::Audio_SF_SampleInfo_BkPlate), dc, 0, titleBarHeight + i * ph);
    DrawSfSampleInfoValues(2);
}

// With redrawBar 0 the caller has just drawn the title bar itself; any other value draws it here
// first, so the new caption does not land on the old one. The text colour follows the focus and is
// put back afterwards.
void DrawSfSampleInfoCaption(std::int32_t redrawBar) {
    SampleInfoWindow& w = sampleInfo;
    if (w.hwnd == 0 || w.dc == 0 || !plat::isWindowVisible(w.hwnd)) return;
    if (redrawBar != 0) DrawViewTitleBar(w.hwnd, w.dc, 1, 0);
    char text[64];
    std::snprintf(text, sizeof text, "%s - [ %u Bits ]", kInfoTitle, unsigned(sfView.fileBits));
    plat::Rect r{kit::kTitleTextInset, 0, w.closeRect.left, titleBarHeight};
    const plat::Color old = plat::setTextColor(w.dc, focusedView == w.hwnd ? activeTitleTextColor : titleTextColor);
    plat::drawText(w.dc, text, r, plat::kDtSingleLine | plat::kDtVCenter | plat::kDtPathEllipsis);
    plat::setTextColor(w.dc, old);
}

void HandleSfSampleInfoClick() {
    SampleInfoWindow& w = sampleInfo;
    if (HitTestRect(w.closeRect, 0, 0) != 0) {
        CloseSfSampleInfo();
        if (sfView.hwnd != 0) plat::setFocus(sfView.hwnd);
    } else if (HitTestRect(w.titleBarRect, 0, 0) != 0) {
        StartWindowDrag(w.hwnd);
    }
}

// Mode 1 redraws only the values that changed, restoring each cell's background first. Mode 2
// draws both sides without that step, on plates the caller has just painted. The last drawn values
// are remembered per side, so moving the cursor over equal samples causes no flicker.
void DrawSfSampleInfoValues(std::int32_t mode) {
    SampleInfoWindow& w = sampleInfo;
    if (w.hwnd == 0 || w.dc == 0) return;
    if (mode == 2) w.drawnLeft = w.drawnRight = -1;
    const std::int32_t values[2] = {sfView.cursorSampleLeft, sfView.cursorSampleRight};
    std::int32_t* drawn[2] = {&w.drawnLeft, &w.drawnRight};
    const plat::Color old = plat::setTextColor(w.dc, highlightTextColor);
    for (int side = 0; side < 2; ++side) {
        if (mode != 2 && values[side] == *drawn[side]) continue;
        char rows[4][32];
        FormatSfSampleValue(values[side], sfView.fileBits, rows);
        for (std::int32_t row = 0; row < 4; ++row) {
            plat::Rect r;
            cellRect(row, side == 1, r);
            if (mode == 1) {
                // Takes the cell back to plate coordinates and inclusive edges, so the piece
                // copied is exactly the background beneath the text. Without it, the new digits
                // would be drawn over the old ones.
                BlitBitmapRect({r.left, r.top - titleBarHeight - row * plateHeight(), r.right - 1,
                                r.bottom - 1 - titleBarHeight - row * plateHeight()},
                               SkinBitmap(skin::Audio_SF_SampleInfo_BkPlate), w.dc, 0, titleBarHeight + row * plateHeight());
            }
            plat::drawText(w.dc, rows[row], r, plat::kDtCenter | plat::kDtVCenter | plat::kDtSingleLine);
        }
        *drawn[side] = values[side];
    }
    plat::setTextColor(w.dc, old);
}

void ResetSfSampleInfo() {
    ResetSfMeterPeaks();
    sfView.cursorSampleLeft = sfView.cursorSampleRight = 0;
    DrawSfSampleInfoValues(1);
}

// --- the pencil ---

void BeginSamplePencilEdit() {
    SoundFileViewState& v = sfView;
    // A single sample can be grabbed only at a zoom where each has at least one pixel of width; a
    // pixelsPerSample of 0 rules that out.
    if (v.pixelsPerSample == 0 || !hasFile()) return;
    if (!reopenFiles(true)) {
        ShowWarning("Trouble Opening File For Write Operation!");
        return;
    }
    v.pencilActive = 1;
    plat::setCursor(cursors.select != 0 ? cursors.select : plat::getCursor());
    // Loads the sample values that the pointer's starting height is worked out from below.
    ShowSfCursorSampleLevels();
    const SfLanes g = SfLaneGeometry();
    // The right channel is edited only in a stereo file with the mouse at or below the divider; a
    // file with one channel always uses the left.
    v.pencilRightChannel = v.info.channels == 2 && mouseY >= g.laneDivider ? 1 : 0;
    const std::int32_t value = v.pencilRightChannel != 0 ? v.cursorSampleRight : v.cursorSampleLeft;
    const std::int32_t top = v.pencilRightChannel != 0 ? g.laneDivider : v.waveRect.top;
    const std::int32_t limit = v.pencilRightChannel != 0 ? v.waveRect.bottom : g.laneDivider;
    const std::int32_t pd = std::max(g.pixelDivisor, 1);
    // The height of the sample on screen: with the centre at 200, no offset and a divisor of
    // 65536, a value of 4194304 lies 64 pixels above the centre, at 136.
    std::int32_t y = laneCentre(g) + v.verticalOffset - value / pd;
    // If the sample lies outside its lane, the view is scrolled by exactly the sample's own
    // height. This puts it on the centre line, and the waveform is redrawn to match.
    if (y < top || y >= limit) {
        v.verticalOffset = value / pd;
        y = laneCentre(g);
        const std::int32_t column = v.cursorColumn;
        EraseSfPlayCursor();
        RedrawSoundFileWaveform(1);
        DrawSfPlayCursor(column);
    }
    const std::int64_t x = v.waveRect.left + std::int64_t(v.cursor - v.originSample) * v.pixelsPerSample;
    plat::Point p{std::int32_t(x), y};
    // Moves the mouse onto the sample, so the first edit starts from its present value instead of
    // jumping to wherever the button was clicked.
    if (v.hwnd != 0 && plat::clientToScreen(v.hwnd, p)) plat::setCursorPos(p.x, p.y);
}

void PencilEditSample() {
    SoundFileViewState& v = sfView;
    if (v.pencilActive == 0 || !hasFile()) return;
    sfSourceWrite = 0;
    sfSourceRead = 0;
    const SampleFormat* f = FindSampleFormat(v.info.formatCode);
    const SfLanes g = SfLaneGeometry();
    // The reverse of the placement in BeginSamplePencilEdit: 200 - 136 = 64 pixels times 65536
    // gives 4194304 again. The product is formed in 64 bits and then limited to the 24-bit range,
    // so a mouse far outside the lane gives full scale.
    const std::int64_t raw = std::int64_t(laneCentre(g) + v.verticalOffset - mouseY) * std::max(g.pixelDivisor, 1);
    const auto value = std::int32_t(std::clamp<std::int64_t>(raw, -8388607, 8388607));
    // The sample's own bytes, past the header: data offset + frame x block align, plus one sample on the right.
    const std::int64_t at = std::int64_t(v.info.dataOffset) + std::int64_t(v.cursor) * v.info.blockAlign +
                            (v.pencilRightChannel != 0 ? v.info.blockAlign / 2 : 0);
    // Formats without a description, 8-bit integer samples and cursors past the end are not
    // written.
    if (f != nullptr && f->encoding != SampleEncoding::Int8 && v.cursor < SfFileFrames()) {
        std::uint8_t bytes[4] = {};
        const bool narrow = f->sampleBytes == 2;
        // Two-byte formats take the upper 16 of the 24 bits, so 4194304 is stored as 16384.
        StoreSampleOf(f->encoding, bytes, std::uint32_t(narrow ? value >> 8 : value));
        std::uint32_t done = 0;
        bool written = false;
        {
            // The box below waits for the user: the engine's reads go on meanwhile.
            std::lock_guard<plat::Lock> disk(diskReadLock);
            written = holdsUpTo(v.info.handle, std::uint64_t(at) + f->sampleBytes) &&
                      plat::setFilePointer(v.info.handle, at, plat::kFileBegin, nullptr) &&
                      plat::writeFile(v.info.handle, bytes, f->sampleBytes, &done) && done == f->sampleBytes;
        }
        if (!written) {
            ShowWarning("Trouble Writing File!");
            EndSamplePencilEdit();
            return;
        }
    }
    // The peak frame of the cursor's 256-frame block again; the last, partial
    // block has no peak frame, so the peak file keeps its length.
    const std::uint32_t block = v.cursor / kPeakFrames;
    // A cursor at frame 700 is in block 2, frames 512 to 767. In a file of 1000 frames only blocks
    // 0 to 2 are complete, so an edit at frame 900 in block 3 leaves the peak file alone.
    if (block < SfFileFrames() / kPeakFrames && PeakFrameBytes(v.info.formatCode) != 0) {
        bool written = true;
        {
            std::lock_guard<plat::Lock> disk(diskReadLock);
            // The reducer is started on the peak file first, and both file positions are set after
            // that. With 4 bytes per frame, block 2 has its peak frame at byte 8 of the peak file
            // and its samples 2048 bytes into the sound data.
            StartPeakReducer(0, v.peakHandle, v.info.formatCode, 0);
            static std::uint8_t frames[kPeakFrames * 8];
            std::uint32_t done = 0;
            const std::uint32_t bytes = kPeakFrames * v.info.blockAlign;
            const std::int64_t peakAt = std::int64_t(v.info.blockAlign) * block;
            // The peak file must already reach past this frame, so that the edit replaces a frame
            // and never lengthens the file.
            if (!holdsUpTo(v.peakHandle, std::uint64_t(peakAt) + v.info.blockAlign))
                written = false;
            else if (bytes <= sizeof frames && plat::setFilePointer(v.peakHandle, peakAt, plat::kFileBegin, nullptr) &&
                     plat::setFilePointer(v.info.handle, std::int64_t(v.info.dataOffset) + std::int64_t(block) * bytes,
                                          plat::kFileBegin, nullptr) &&
                     plat::readFile(v.info.handle, frames, bytes, &done) && done == bytes)
                written = ReducePeakBlock(0, frames, bytes, 1) == 0;
        }
        if (!written) {
            ShowWarning("Trouble Writing File!");
            EndSamplePencilEdit();
            return;
        }
    }
    const std::int32_t column = v.cursorColumn;
    // The cursor is taken off before the waveform is redrawn and put back at the same column
    // afterwards, so that it is not left behind in the new picture.
    EraseSfPlayCursor();
    RedrawSoundFileWaveform(1);
    DrawSfPlayCursor(column);
}

void EndSamplePencilEdit() {
    SoundFileViewState& v = sfView;
    if (v.pencilActive == 0) return;
    // Cleared first, so a second call does nothing. PencilEditSample also ends the edit this way
    // after a failed write.
    v.pencilActive = 0;
    plat::setCursor(plat::loadCursor(plat::kCursorArrow));
    reopenFiles(false);
    // Cached regions of this file still hold the samples from before the edit, so they are dropped
    // before the multitrack view redraws its tracks.
    FreeRegionCachesOfFile(v.path);
    RedrawMtTracks(-1, 0);
}

// --- the record button ---

void ToggleSfRecordArm() {
    // Recording into the view is refused while the console link is active, before any arming state
    // changes.
    if (qdvLinkActive.load() != 0) {
        ShowWarning("QDV Link Is Active And SF Recording Is Disabled!");
        return;
    }
    if (sfRecordArmed.load() != 0) {
        // The value -2 stands for the SoundFile view wherever these record calls take a track
        // number.
        DisarmRecordTrack(-2);
    } else if (recordMeterCount == 0) {
        if (IsKeyDown(std::int32_t(plat::kVkShift)) != 0) ResetRecordInputMemory();
        if (IsKeyDown(std::int32_t(plat::kVkControl)) != 0) ArmTrackForRecord(-2);
        else ArmRecordTrack(-2, -1, -1);
    }
    DrawSfSwitches();
}
