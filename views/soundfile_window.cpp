// The SoundFile view's window and state: creation and layout from the skin,
// the window procedure with its keys and mouse gestures, and the zoom, scale,
// offset, cursor and mark operations. Every command but the device menu, the
// Lock switch and the record button does nothing without an open file.
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "app/fkey_layouts.h"
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/popup_painting.h"
#include "app/preferences.h"
#include "app/program_resources.h"
#include "app/skin_drawing.h"
#include "app/startup.h"
#include "app/text_helpers.h"
#include "app/view_management.h"
#include "engine/console_link.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "platform/base/time.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/text.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/menu.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "session/mt_edits.h"
#include "session/session_tables.h"
#include "session/sound_files.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

// Turns window messages into changes of one shared state, sfView, and redraws what those changes
// touch. The window procedure passes keys and mouse messages to small handlers, which call the
// public zoom, scale, scroll, cursor and mark functions. The origin and the two zoom fields tie
// columns to frames: SfFrameAtColumn goes from a pixel to a frame and columnOf goes back. A zoom
// change invalidates the origin and lets UpdateSoundFileCursor choose a new one around the cursor.
// Painting copies a back buffer to the window and puts the cursor line on top. On creation the
// layout must come before the reset, which reads the rectangles it computes.
SoundFileViewState sfView{};
std::atomic<std::int32_t> sfFollowSuspended{};
// Holds the caption text as last drawn; DrawSoundFileCaption leaves it alone when it returns
// early, for instance while the window is hidden.
char sfCaptionText[400] = {};

namespace {

constexpr char kClassName[] = "ZUNVORKEL_SOUNDFILE";
constexpr char kTitle[] = "SoundFile";
constexpr std::uint32_t kMenuItem = 40122;
constexpr std::uint32_t kFixedScrollItem = 40202;
// A power of two (2 to the 21st), so doubling samplesPerPixel from 1 lands on it exactly.
constexpr std::uint32_t kMaxZoom = 2097152;
constexpr std::uint32_t kFullScale = 8388608;
// Width in pixels of the strips at both sides where a press or drag scrolls. The scroll functions
// aim at the column 19 pixels in, which still lies inside the strip, so changing this value means
// changing those too.
constexpr std::int32_t kEdgeZone = 20;

// Button-bar zones, relative to (waveLeft, titleBarHeight), edges inclusive.
enum Zone { kFullDetail, kZoomIn, kZoomOut, kFitFile, kLock, kScaleUp, kScaleReset, kScaleDown, kMarkBegin, kMarkEnd, kDevice, kRecord };
// Indexed by Zone, so the order here must follow the enum. The length of 12 is also part of the
// type of sfButtonBarZones.
constexpr plat::Rect kZones[] = {{5, 10, 84, 30},    {87, 10, 132, 30},  {135, 10, 180, 30}, {183, 10, 262, 30},
                                 {266, 4, 288, 36},  {291, 10, 336, 30}, {339, 10, 384, 30}, {387, 10, 433, 30},
                                 {446, 10, 524, 30}, {528, 10, 607, 30}, {642, 10, 685, 29}, {701, 6, 721, 22}};

bool hasFile() { return sfView.info.handle != 0; }
bool idle() { return engineRunning.load() == 0; }
bool down(std::uint32_t key) { return IsKeyDown(std::int32_t(key)) != 0; }
std::uint32_t fileRate() { return sfView.fileRate; }

// The low and high words are read as signed 16-bit values, because a captured mouse can report
// positions left of or above the window: 0xFFFB becomes -5, not 65531.
void storeMouse(plat::LParam lParam) {
    mouseX = std::int16_t(lParam & 0xFFFF);
    mouseY = std::int16_t((lParam >> 16) & 0xFFFF);
}

// 0xFFFFFFFF in originSample means that no origin has been chosen since the last zoom change.
// Readers get 0 instead, so arithmetic on the origin does not start from the marker value.
std::uint32_t origin() { return sfView.originSample == 0xFFFFFFFFu ? 0 : sfView.originSample; }
std::int32_t waveWidth() { return std::max(sfView.contentRect.right - sfView.contentRect.left, 0); }
// Maps a frame to a client x. With the origin at 1000 and 4 samples per pixel, frame 1400 lands
// 100 pixels right of contentRect.left. The division truncates toward zero, so a frame slightly
// left of the origin also maps to the first column; callers therefore compare the frame with
// origin() as well. The clamp keeps far-off frames within 32 bits.
std::int32_t columnOf(std::uint32_t frame) {
    const std::int64_t d = std::int64_t(frame) - origin();
    const std::int64_t c = sfView.pixelsPerSample != 0 ? d * sfView.pixelsPerSample
                                                       : d / std::int64_t(std::max<std::uint32_t>(sfView.samplesPerPixel, 1));
    return std::int32_t(std::clamp<std::int64_t>(sfView.contentRect.left + c, INT32_MIN / 2, INT32_MAX / 2));
}

void focusHere() { FocusView(sfView.hwnd); }
void focusIfNeeded() {
    if (focusedView != sfView.hwnd) focusHere();
}

void showCursorPosition() { ShowPosition(sfView.cursor, fileRate(), 0, 1, 0); }
void showMarkedLength() { ShowMarkedLength(fileRate(), 1, 0, 0); }
void unlink() { sfView.linkedEntry = SfLinkedEntry{}; }

// The hold and release calls are paired around the drawing, as they are in the zoom functions; a
// path that leaves in between must release too.
void redrawMarks() {
    HoldSoundFileDraw();
    DrawSfMarkedArea(1);
    ReleaseSoundFileDraw();
}

// Scale and offset changes: the waveform again, the line where it was.
void redrawKeepingLine() {
    // Read before the erase, so the line returns to this column even if erasing changes the stored
    // one.
    const std::int32_t column = sfView.cursorColumn;
    EraseSfPlayCursor();
    RedrawSoundFileWaveform(1);
    DrawSfPlayCursor(column);
}

// Zoom changes recentre on the cursor.
void applyZoom() {
    // The marker differs from whatever origin UpdateSoundFileCursor computes, so its comparison
    // with the old origin fails and the waveform is redrawn. Without it, a zoom at the start of
    // the file, where the origin stays 0, would leave the old picture standing.
    sfView.originSample = 0xFFFFFFFFu;
    UpdateSoundFileCursor();
}

void setCursor(std::uint32_t frame) {
    // playStart follows the cursor, so the next playback begins where the user went.
    sfView.cursor = sfView.playStart = frame;
    UpdateSoundFileCursor();
    showCursorPosition();
}

// The edge being dragged takes the cursor; Shift drags the other one along.
void edgeTakesCursor() {
    // The distance moved is taken before the edge is overwritten. With marks 1000 to 5000, the
    // begin edge dragged and the cursor at 1200, Shift moves the end to 5200. The other edge is
    // clamped to the file, so a marked area pushed against a file end gets shorter. Begin and end
    // are not put in order here; code that needs a real range tests markBegin < markEnd.
    SoundFileViewState& v = sfView;
    const std::uint32_t length = SfFileFrames();
    const bool shift = down(plat::kVkShift);
    if (v.markEdge == 1) {
        const std::int64_t d = std::int64_t(v.cursor) - v.markBegin;
        v.markBegin = v.cursor;
        if (shift) v.markEnd = std::uint32_t(std::clamp<std::int64_t>(v.markEnd + d, 0, length));
    } else if (v.markEdge == 2) {
        const std::int64_t d = std::int64_t(v.cursor) - v.markEnd;
        v.markEnd = v.cursor;
        if (shift) v.markBegin = std::uint32_t(std::clamp<std::int64_t>(v.markBegin + d, 0, length));
    }
}

void animate(Zone z) {
    AnimateButtonPress(kZones[z], SkinBitmap(skin::Audio_SF_Btn_Bar_Y), sfView.windowDc, sfView.waveLeft, titleBarHeight);
}

// --- window resources ---

void releaseResources() {
    SoundFileViewState& v = sfView;
    // Same relative order as in the paint handler, back buffer before view; taking them the other
    // way round could deadlock against a paint on another thread.
    std::lock_guard<plat::Lock> back(backBufferLock);
    std::lock_guard<plat::Lock> view(mtViewLock);
    if (v.hwnd != 0 && v.windowDc != 0) plat::releaseDC(v.hwnd, v.windowDc);
    // The DC goes before its bitmap, because GDI does not delete a bitmap that is still selected
    // into a DC.
    if (v.backDc != 0) plat::deleteDc(v.backDc);
    if (v.backBitmap != 0) plat::deleteObject(v.backBitmap);
    // Zeroed handles make a second call harmless. That happens on destruction, where
    // DestroySoundFileWindow releases first and the destroy message releases again.
    v.windowDc = v.backDc = 0;
    v.backBitmap = 0;
    v.backInfo = BitmapDescription{};
    v.drawnColumn = -1;
}

void setUpDc(plat::DcH dc) {
    plat::selectObject(dc, uiFont);
    plat::setBkMode(dc, plat::kBkTransparent);
}

bool hitZone(Zone z) { return HitTestRect(kZones[z], sfView.waveLeft, titleBarHeight) != 0; }

void buttonBarClick() {
    SoundFileViewState& v = sfView;
    // Makes the window procedure treat a following double click as another press, so quick clicks
    // on a zoom button each count.
    lastClickInTitle = 1;
    // Sampled before the button animation, so letting go of Ctrl while it runs does not change the
    // command.
    const bool ctrl = down(plat::kVkControl);
    struct Press {
        Zone zone;
        void (*act)();
    };
    // Buttons that only animate and call one function are handled by this table. The others follow
    // below because they depend on Ctrl, on the engine or on their own drawing.
    static constexpr Press kPresses[] = {{kFullDetail, ZoomSfFullDetail}, {kZoomIn, ZoomSfIn},  {kZoomOut, ZoomSfOut},
                                         {kFitFile, ZoomSfToFitFile},     {kScaleUp, [] { ScaleSfUp(0); }},
                                         {kScaleReset, ResetSfScale},      {kScaleDown, [] { ScaleSfDown(0); }}};
    for (const Press& p : kPresses) {
        if (!hitZone(p.zone)) continue;
        animate(p.zone);
        p.act();
        return;
    }
    if (hitZone(kLock)) return ToggleSfViewLock();
    if (hitZone(kMarkBegin) || hitZone(kMarkEnd)) {
        const Zone z = hitZone(kMarkBegin) ? kMarkBegin : kMarkEnd;
        animate(z);
        if (ctrl) MarkWholeSoundFile();
        else if (z == kMarkBegin) SetSfMarkBegin();
        else SetSfMarkEnd();
        return;
    }
    if (hitZone(kDevice)) return ShowSfDeviceMenu();
    // Arming is possible only while the engine is stopped; the device menu makes the same test
    // itself.
    if (hitZone(kRecord) && idle()) ToggleSfRecordArm();
    (void)v;
}

// The layout puts the waveform above stripTopY and the ruler below it, so one comparison separates
// the two.
bool inRuler() { return mouseY > sfView.stripTopY; }

void clipPointerTo(const plat::Rect& r) { ClipCursorToWindowRect(sfView.hwnd, &r); }

// Undoes both things a press sets up, the pointer clipping and the mouse capture. Capture is
// released only if this window holds it, so another window's capture is not broken.
void endDrag() {
    mouseDragActive = 0;
    ClipCursorRect(nullptr);
    if (plat::getCapture() == sfView.hwnd) plat::releaseCapture();
}

// A press in the ruler or the waveform: an edge zone scrolls once and ends
// the drag (false), elsewhere the cursor goes to the mouse (true).
bool pressAt(const plat::Rect& area, bool rightEdge, bool leftEdge) {
    // Confines the pointer to the part that was pressed, so a drag begun in the ruler does not
    // turn into a waveform drag halfway.
    clipPointerTo(area);
    if (rightEdge || leftEdge) {
        if (rightEdge) ScrollSfRight(0);
        else ScrollSfLeft(0);
        endDrag();
        lastClickInTitle = 1;
        return false;
    }
    SetSfCursorFromMouse();
    ShowSfCursorSampleLevels();
    return true;
}

void leftDown(plat::LParam lParam) {
    storeMouse(lParam);
    SoundFileViewState& v = sfView;
    lastClickInTitle = 0;
    // The tests go from the outside in: left panel, then title and button bar, then ruler and
    // waveform. Each later test relies on the earlier ones having returned.
    if (mouseX < v.waveLeft) {
        ShowSfSampleInfo();
        focusHere();
        return;
    }
    if (mouseY < v.waveTop) {
        focusIfNeeded();
        if (HitTestRect(v.closeRect, 0, 0) != 0) return HideSoundFileWindow();
        if (mouseY < titleBarHeight && HitTestRect(v.titleBarRect, 0, 0) != 0) return StartWindowDrag(v.hwnd);
        buttonBarClick();
        return;
    }
    // A click into an unfocused view only brings the focus, so switching views does not move the
    // cursor or a mark.
    if (focusedView != v.hwnd) {
        focusHere();
        return;
    }
    mouseDragActive = 1;
    plat::setCapture(v.hwnd);
    const bool rightEdge = mouseX >= v.contentRect.right - kEdgeZone;
    // The left strip counts only when something lies to the left of the view. At the start of the
    // file, a press there sets the cursor like any other.
    const bool leftEdge = mouseX < v.contentRect.left + kEdgeZone && origin() > 0;
    if (inRuler()) {
        if (idle()) pressAt(v.stripRect, rightEdge, leftEdge);
        return;
    }
    const std::int32_t state = engineState.load();
    if (!idle()) {
        if (state == kEngineSfPlay) {
            // The mouse column travels with the request, because the follow-up runs after the
            // engine has stopped and mouseX may have changed by then.
            StopEngineThen(kStopEndOfPlay, {kAfterStopSfPlayFromMouse, {mouseX.load()}});
        } else if (state == kEngineSfLoopMarked) {
            // The nearer loop edge moves to the click first, then playback is stopped and started
            // again from there, so the new loop is heard at once.
            MoveSfLoopEdge();
            v.playStart = v.cursor;
            StopEngineThen(kStopEndOfPlay, {kAfterStopRestartSfPlay});
        }
        return;
    }
    if (!pressAt(v.waveRect, rightEdge, leftEdge)) return;
    if (down(plat::kVkShift)) {
        BeginSamplePencilEdit();
    } else if (down(plat::kVkMenu)) {
        altTapPending = 0;
        // Alt inside a non-empty marked area only notes a wish to drag; leftUp starts the drag and
        // drop when the button is released.
        if (v.markBegin < v.markEnd && v.cursor >= v.markBegin && v.cursor <= v.markEnd) v.dragPending = 1;
    } else {
        // Remembers where the press happened; mouse moves then show the time relative to this
        // point until the button goes up.
        relativeTimeOrigin = v.cursor;
        relativeTimeActive = 1;
    }
}

void mouseMove(plat::LParam lParam) {
    SoundFileViewState& v = sfView;
    if (mouseDragActive == 0 || !idle() || !hasFile()) return;
    storeMouse(lParam);
    const bool rightEdge = mouseX >= v.contentRect.right - kEdgeZone;
    const bool leftEdge = mouseX < v.contentRect.left + kEdgeZone && origin() > 0;
    if (inRuler()) {
        // StartSfMarkDrag can return without choosing an edge, for example with Ctrl held, and is
        // then tried again on the next move.
        if (v.markEdge == 0) StartSfMarkDrag();
        if (rightEdge || leftEdge) {
            // The argument 1 moves the pointer along with the scroll. afterEdgeScroll also carries
            // the dragged mark edge, so this branch has only the readouts left to update.
            if (rightEdge) ScrollSfRight(1);
            else ScrollSfLeft(1);
            showMarkedLength();
            ShowSfCursorSampleLevels();
            return;
        }
        SetSfCursorFromMouse();
        ShowSfCursorSampleLevels();
        if (v.markEdge != 0) {
            edgeTakesCursor();
            redrawMarks();
            showMarkedLength();
        } else {
            ShowRelativeTime(v.cursor, fileRate(), 0);
        }
        return;
    }
    // Pencil editing comes before the edge strips, so drawing samples near a border does not
    // scroll the view.
    if (v.pencilActive != 0) {
        SetSfCursorFromMouse();
        PencilEditSample();
        return;
    }
    if (rightEdge) ScrollSfRight(1);
    else if (leftEdge) ScrollSfLeft(1);
    else SetSfCursorFromMouse();
    ShowSfCursorSampleLevels();
    ShowRelativeTime(v.cursor, fileRate(), 0);
}

void leftUp(plat::LParam lParam) {
    storeMouse(lParam);
    SoundFileViewState& v = sfView;
    ReleasePressedButton();
    // endDrag clears mouseDragActive, so its value is saved first; the mark is finished below only
    // if a drag was really running.
    const bool wasDragging = mouseDragActive != 0;
    endDrag();
    if (relativeTimeActive != 0) {
        relativeTimeActive = 0;
        relativeTimeOrigin = 0;
        DrawMarkedTimeCaption();
        ShowMarkedLength(fileRate(), 1, 1, 0);  // the relative text's ends would stay
    }
    // The release position counts too: the edge takes the final mouse position before markEdge
    // goes back to 0 and the next ruler drag can choose again.
    if (wasDragging && inRuler() && v.markEdge != 0 && idle() && hasFile()) {
        SetSfCursorFromMouse();
        edgeTakesCursor();
        v.markEdge = 0;
        redrawMarks();
    }
    if (v.dragPending != 0) {
        v.dragPending = 0;
        StartRegionDragDrop(-3, -1);
    }
    if (v.pencilActive != 0) EndSamplePencilEdit();
}

void rightDown(plat::LParam lParam) {
    if (popupMenuOpen != 0) return;
    storeMouse(lParam);
    SoundFileViewState& v = sfView;
    if (mouseX < v.waveLeft) return;
    focusIfNeeded();
    if (mouseY < v.waveTop) {
        if (hitZone(kZoomIn) || hitZone(kZoomOut)) ShowSfZoomMenu();
        return;
    }
    // A right click cancels a left drag in progress, so no later mouse move acts on marks that
    // have just been cleared.
    endDrag();
    if (inRuler()) {
        ClearSfMarks();
        return;
    }
    if (WaitWithMessages(200, plat::kMsgRButtonUp) != 0 && prefs.noRightMouseEngineToggle == 0) ToggleSoundFilePlay();
}

void wheel(plat::WParam wParam) {
    // Zooming during a drag would shift the origin under the pointer.
    if (mouseDragActive != 0) return;
    // The wheel delta is the signed high word of wParam: 0xFF88 reads as -120 and counts as down.
    const bool up = std::int16_t((wParam >> 16) & 0xFFFF) > 0;
    if (down(plat::kVkControl)) {
        if (up) ScaleSfUp(1);
        else ScaleSfDown(1);
        return;
    }
    if (up) ZoomSfIn();
    else ZoomSfOut();
}

// n is the digit less one. Numpad 5 gives index 4, which is 256 samples per pixel, or a scale of
// 524288 with Ctrl. Zoom grows fourfold per key and scale halves per key.
void numpad(std::int32_t n, bool ctrl) {
    static constexpr std::uint32_t kZoom[9] = {1, 4, 16, 64, 256, 1024, 4096, 16384, 65536};
    static constexpr std::uint32_t kScale[9] = {8388608, 4194304, 2097152, 1048576, 524288, 262144, 131072, 65536, 32768};
    if (ctrl) SetSfScale(kScale[n]);
    else SetSfZoom(kZoom[n]);
}

// Moves by one pixel's worth of samples. Zooms with several pixels per sample keep samplesPerPixel
// at 1, so there the step is a single sample.
void stepCursor(bool back) {
    SoundFileViewState& v = sfView;
    if (back) {
        // The values are unsigned, so a step larger than the cursor would wrap to a huge frame. At
        // 4096 samples per pixel a cursor at 3000 stays put.
        if (v.cursor < v.samplesPerPixel) return;
        v.cursor -= v.samplesPerPixel;
    } else {
        // Limits the step so that the sum stops at 0xF0000000 and does not overflow; the file end
        // is applied by the update below.
        v.cursor += std::min(v.samplesPerPixel, 0xF0000000u - v.cursor);
    }
    v.playStart = v.cursor;
    UpdateSoundFileCursor();
    // Copied a second time because UpdateSoundFileCursor may have pulled the cursor back to the
    // file end; playStart would otherwise lie beyond it.
    v.playStart = v.cursor;
    showCursorPosition();
}

void keyDown(std::uint32_t key) {
    SoundFileViewState& v = sfView;
    const bool ctrl = down(plat::kVkControl), shift = down(plat::kVkShift);
    // The digits 1 to 9 leave here; numpad 0 falls through to the switch, where no case takes it.
    if (key >= plat::kVkNumpad0 + 1 && key <= plat::kVkNumpad9) return numpad(std::int32_t(key - plat::kVkNumpad0 - 1), ctrl);
    switch (key) {
    case plat::kVkBack:
        if (idle() && recordMeterCount != 0) ShowRetakeMenu(ctrl ? 2 : shift ? 1 : 0);
        return;
    case plat::kVkReturn:
        if (prefs.noSpaceBarEngineToggle == 0 && recordMeterCount != 0) ToggleRecord(1);
        return;
    case plat::kVkSpace:
        if (prefs.noSpaceBarEngineToggle != 0) return;
        // Space and Return depend on whether record meters are present. With none, Space toggles
        // file playback and Return does nothing; otherwise both drive the record transport.
        if (recordMeterCount == 0) return ToggleSoundFilePlay();
        if (!idle()) StopRecordTransport();
        else PlayRecordTransport();
        return;
    case plat::kVkPrior:
        if (shift) ScaleSfUp(0);
        return;
    case plat::kVkNext:
        if (shift) ScaleSfDown(0);
        return;
    case plat::kVkEnd:
    case plat::kVkHome:
        if (!idle()) return;
        if (key == plat::kVkEnd) GotoSfFileEnd();
        else GotoSfFileStart();
        ShowSfCursorSampleLevels();
        return;
    case plat::kVkLeft:
    case plat::kVkRight:
        if (!idle() || !hasFile()) return;
        if (ctrl) {
            if (key == plat::kVkLeft) GotoSfMarkBegin();
            else GotoSfMarkEnd();
        } else {
            stepCursor(key == plat::kVkLeft);
        }
        ShowSfCursorSampleLevels();
        return;
    case plat::kVkUp: return OffsetSfUp();
    case plat::kVkDown: return OffsetSfDown();
    case 'B': return ctrl ? MarkWholeSoundFile() : SetSfMarkBegin();
    case 'C': return ClearSfMarks();
    case 'E': return ctrl ? MarkWholeSoundFile() : SetSfMarkEnd();
    case 'I':
        if (idle()) ImportRegion();
        return;
    case 'N':
        if (idle()) CreateRegionFromMark();
        return;
    case 'U':
        if (idle()) UpdateRegion();
        return;
    case 'R':
        if (!idle() || !hasFile()) return;
        {
            char path[260];
            // Works on a local copy, so the refresh does not depend on the view's own path buffer
            // staying unchanged.
            CopyPath(path, v.path);
            RefreshPeakDataFile(path, 0);
        }
        if (peakDataCaching != 0) {
            // Two toggles leave the caching setting as it was, while switching it off and on again
            // after the peak file was refreshed.
            TogglePeakDataMemoryCaching();
            TogglePeakDataMemoryCaching();
        }
        RedrawMtTracks(-1, 0);
        return;
    case 'T':
        if (shift) {
            if (!hasFile()) return;
            v.cursor = v.playStart = v.lastPlayPosition;
            MoveSfCursorLine();
            showCursorPosition();
        } else {
            FocusView(mtView.hwnd);
        }
        return;
    case 'Z':
        if (hasFile()) SnapSfCursorToZeroCross(v.cursor);
        return;
    case plat::kVkAdd: return ctrl ? ZoomSfFullDetail() : ZoomSfIn();
    case plat::kVkSubtract: return ctrl ? ZoomSfToFitFile() : ZoomSfOut();
    default: return;
    }
}

}  // namespace

const plat::Rect (&sfButtonBarZones)[12] = kZones;

// Data bytes divided by bytes per frame: 1058400 bytes with a blockAlign of 6 are 176400 frames,
// and a partial last frame is dropped. No file or a blockAlign of 0 gives 0, which also avoids
// dividing by zero.
std::uint32_t SfFileFrames() {
    const SoundFileInfo& i = sfView.info;
    return i.handle == 0 || i.blockAlign == 0 ? 0 : i.dataBytes / i.blockAlign;
}

// Takes a distance from the left edge; negative distances count as 0. At 8 pixels per sample and
// origin 0, column 20 is frame 2, or 3 when rounded, since the remainder 4 reaches half a sample.
// At 256 samples per pixel and origin 1000, column 100 is frame 26600, and rounding has no effect.
// The sum is kept in 64 bits and capped, so it cannot wrap to a small frame.
std::uint32_t SfFrameAtColumn(std::int32_t d, bool rounded) {
    d = std::max(d, 0);
    const std::uint32_t p = sfView.pixelsPerSample;
    std::uint64_t f = origin();
    if (p != 0) f += std::uint32_t(d) / p + (rounded && std::uint32_t(d) % p >= p / 2 ? 1 : 0);
    else f += std::uint64_t(std::uint32_t(d)) * sfView.samplesPerPixel;
    return std::uint32_t(std::min<std::uint64_t>(f, 0xFFFFFFFFu));
}

// --- window life ---

std::int32_t CreateSoundFileWindow() {
    SoundFileViewState& v = sfView;
    if (v.hwnd != 0 && plat::isWindow(v.hwnd)) return 0;
    // Clears handles left over from a window that no longer exists, so they are not overwritten
    // and leaked.
    releaseResources();
    plat::WindowClass known;
    if (!plat::getClassInfo(kClassName, known)) {
        // The edit system can start without the program's window classes (its own tests).
        plat::WindowClass wc;
        wc.style = plat::kClassVRedraw | plat::kClassHRedraw | plat::kClassDoubleClicks | plat::kClassOwnDc;
        wc.proc = SoundFileWndProc;
        wc.instance = appInstance;
        wc.background = soundFileBrush;
        wc.className = kClassName;
        plat::registerClass(wc);
    }
    // Slot 0 of the layouts until one is recalled.
    const FKeyLayoutSet& l = fkeyLayouts[kFKeyNormalSet];
    plat::Rect place = FitLayoutRect(150, 470, 1200, 300);
    if (l.soundFileWidth[0] > 0 && l.soundFileHeight[0] > 0)
        place = FitLayoutRect(l.soundFileX[0], l.soundFileY[0], l.soundFileWidth[0], l.soundFileHeight[0]);
    v.hwnd = plat::createWindow(0, kClassName, kTitle, plat::kStylePopup | plat::kStyleClipSiblings | plat::kStyleThickFrame,
                                place.left, place.top, std::max(place.width(), 200), std::max(place.height(), 130), mainHwnd,
                                0, appInstance, nullptr);
    if (v.hwnd == 0) {
        SetMenuGrey(kMenuItem, true);
        return 2;
    }
    // This DC is kept for the life of the window, so the font and background mode set below stay
    // in force between paints.
    v.windowDc = plat::getDC(v.hwnd);
    v.backDc = plat::createCompatibleDc(v.windowDc);
    setUpDc(v.windowDc);
    setUpDc(v.backDc);
    plat::DibHeader h;
    // The back buffer is as large as the desktop, so the layout can change with the window size
    // without making a new bitmap. At least 1 by 1 is requested because a DIB section needs a
    // nonzero size.
    h.width = std::max(desktopWidth, 1);
    h.height = std::max(desktopHeight, 1);
    h.bitCount = 24;
    void* bits = nullptr;
    v.backBitmap = plat::createDibSection(h, &bits);
    plat::BitmapInfo bi;
    if (v.backBitmap != 0 && plat::getBitmapInfo(v.backBitmap, bi)) {
        v.backInfo = BitmapDescription{bi.type, bi.width, bi.height, bi.widthBytes, bi.planes, bi.bitsPixel, bi.bits};
        plat::selectObject(v.backDc, v.backBitmap);
    }
    LayoutSoundFileWindow(nullptr);
    ResetSoundFileView();
    return 0;
}

void DestroySoundFileWindow() {
    // Runs while the window still exists, since a window DC is released through its window handle.
    releaseResources();
    if (sfView.hwnd != 0 && plat::isWindow(sfView.hwnd)) plat::destroyWindow(sfView.hwnd);
    sfView.hwnd = 0;
}

void HideSoundFileWindow() {
    if (sfView.hwnd != 0) plat::showWindow(sfView.hwnd, plat::kShowHide);
    SetMenuCheck(kMenuItem, false);
    if (sampleInfo.hwnd != 0) plat::showWindow(sampleInfo.hwnd, plat::kShowHide);
}

// With a rectangle, as during sizing, the client size is the proposed window size less the frame;
// with null it is read from the window. For a client height of 300 and a ruler of 20, stripTopY is
// 280, the waveform ends at 279 and the ruler starts at 281. contentRect covers both, and its left
// and right edges are what the column arithmetic uses.
void LayoutSoundFileWindow(const plat::Rect* windowRect) {
    SoundFileViewState& v = sfView;
    plat::Rect client;
    if (windowRect != nullptr) client = {0, 0, windowRect->width() - thickFrameWidth, windowRect->height() - thickFrameHeight};
    else if (v.hwnd != 0) plat::getClientRect(v.hwnd, client);
    v.waveLeft = SkinWidth(skin::Audio_SF_Client_X);
    v.waveTop = titleBarHeight + SkinHeight(skin::Audio_SF_Client_Y);
    v.rulerHeight = sfTimelineHeight;
    v.clientRight = client.right;
    v.clientBottom = client.bottom;
    v.stripTopY = client.bottom - v.rulerHeight;
    v.contentRect = {v.waveLeft, v.waveTop, client.right, client.bottom};
    v.waveRect = {v.waveLeft, v.waveTop, client.right, v.stripTopY - 1};
    v.stripRect = {v.waveLeft, v.stripTopY + 1, client.right, client.bottom};
    const std::int32_t closeWidth = SkinWidth(skin::JUX_TitleBar_Close);
    v.titleBarRect = {0, 0, client.right - closeWidth, titleBarHeight};
    v.closeRect = {client.right - closeWidth, 0, client.right, titleBarHeight};
    // Left panel plus button bar plus frame: any narrower and the buttons would be cut off. The
    // window procedure passes this on as the tracking limit.
    v.minWidth = v.waveLeft + SkinWidth(skin::Audio_SF_Btn_Bar_Y) + thickFrameWidth;
    v.minHeight = 130;
    // The picture in the back buffer no longer fits the new size; the next paint redraws it.
    v.waveformDirty = 1;
}

void ResetSoundFileView() {
    SoundFileViewState& v = sfView;
    // Erased before the fields below are reset, while they still describe the line on screen.
    if (v.hwnd != 0) EraseSfPlayCursor();
    // The view lock keeps zoom, scale and vertical offset across a reset; cursor, origin and marks
    // go back to 0 regardless.
    if (v.viewLock == 0) {
        v.pixelsPerSample = 0;
        v.samplesPerPixel = 4096;
        v.waveformScale = kFullScale;
        v.verticalOffset = 0;
    }
    v.drawnColumn = -1;
    v.cursorColumn = v.waveRect.left;
    v.cursor = v.playStart = v.originSample = 0;
    v.drawnMarkRect = plat::Rect{};
    v.markBegin = v.markEnd = 0;
}

void DrawSoundFileCaption(std::int32_t redrawBar) {
    SoundFileViewState& v = sfView;
    // Nothing is drawn, and sfCaptionText is not updated, while the window is missing or hidden or
    // the titles are frozen.
    if (v.hwnd == 0 || !plat::isWindowVisible(v.hwnd) || v.windowDc == 0 || titlesFrozen != 0) return;
    if (redrawBar != 0) DrawViewTitleBar(v.hwnd, v.windowDc, 1, 0);
    char text[400];
    if (!hasFile()) {
        std::snprintf(text, sizeof text, "%s", kTitle);
    } else {
        char format[64] = {};
        GetSampleFormatName(v.info.formatCode, format, 0);
        const std::uint32_t length = SfFileFrames();
        char when[40];
        // A length of 176400 frames at 44100 Hz reads 0000176400 in samples mode and 00:00:04.000
        // as clock time.
        if (timeDisplayMode == kDisplaySmpte) {
            SmpteTime t{};
            SamplesToSmpte(length, fileRate(), &t, 1);
            std::snprintf(when, sizeof when, "%02u:%02u:%02u:%02u.%02u", t.hours, t.minutes, t.seconds, t.frames, t.subframes);
        } else if (timeDisplayMode == kDisplaySamples) {
            std::snprintf(when, sizeof when, "%010u", length);
        } else {
            // The tempo mode shows the length as clock time too: the grid of a
            // lone file has no measures of its own.
            ClockTime t{};
            SamplesToTime(length, fileRate(), &t);
            std::snprintf(when, sizeof when, "%02u:%02u:%02u.%03u", t.hours, t.minutes, t.seconds, t.milliseconds);
        }
        std::snprintf(text, sizeof text, "%s  [ %.259s - %u Hz, %s, %s ]", kTitle, v.path, fileRate(), format, when);
    }
    {
        std::lock_guard<plat::Lock> view(mtViewLock);
        plat::Rect r{kit::kTitleTextInset, 0, v.closeRect.left, titleBarHeight};
        // The DC lives on after this call, so the old text colour is kept and put back.
        const plat::Color old = plat::setTextColor(v.windowDc, focusedView == v.hwnd ? activeTitleTextColor : titleTextColor);
        plat::drawText(v.windowDc, text, r, plat::kDtSingleLine | plat::kDtVCenter | plat::kDtPathEllipsis);
        plat::setTextColor(v.windowDc, old);
    }
    std::snprintf(sfCaptionText, sizeof sfCaptionText, "%s", text);
    DrawSfSampleInfoCaption(redrawBar);
}

void PaintSoundFileWindow(plat::DcH dc) {
    SoundFileViewState& v = sfView;
    // The paint covers any line already on screen, so there is none left to erase.
    v.drawnColumn = -1;
    DrawViewTitleBar(v.hwnd, dc, 1, 0);
    DrawSoundFileCaption(0);
    DrawSfLeftPanel(dc);
    DrawSfButtonBar(dc);
    DrawSfDeviceLabel(0);
    DrawSfSwitches();
    if (keyFocusView == v.hwnd && fkeyLayoutApplying == 0) RedrawTimeDisplays();
    // The costly waveform drawing happens only when marked dirty; otherwise the existing back
    // buffer is just copied. The cursor line must come after that copy, which would wipe it out.
    if (v.waveformDirty != 0) RedrawSoundFileWaveform(0);
    BlitSfBackBufferRect(v.contentRect, 0, 0);
    DrawSfPlayCursor(-1);
}

// --- zoom, scale and offset ---

void ZoomSfIn() {
    SoundFileViewState& v = sfView;
    if (!hasFile()) return;
    focusHere();
    HoldSoundFileDraw();
    if (v.samplesPerPixel <= 1) {
        v.samplesPerPixel = 1;
        v.pixelsPerSample = v.pixelsPerSample == 0 ? 8 : std::min(v.pixelsPerSample * 2, 128u);
    } else {
        v.samplesPerPixel /= 2;
    }
    applyZoom();
    ReleaseSoundFileDraw();
}

void ZoomSfOut() {
    SoundFileViewState& v = sfView;
    if (!hasFile()) return;
    focusHere();
    HoldSoundFileDraw();
    // The mirror of zooming in: 128 halves down to 8, the step after 8 returns to one sample per
    // pixel, and from there samplesPerPixel doubles up to kMaxZoom.
    if (v.pixelsPerSample != 0) v.pixelsPerSample = v.pixelsPerSample == 8 ? 0 : v.pixelsPerSample / 2;
    else if (v.samplesPerPixel <= kMaxZoom - 1) v.samplesPerPixel *= 2;
    applyZoom();
    ReleaseSoundFileDraw();
}

void ZoomSfFullDetail() {
    SoundFileViewState& v = sfView;
    if (!hasFile() || (v.samplesPerPixel == 1 && v.pixelsPerSample == 0)) return;
    focusHere();
    HoldSoundFileDraw();
    v.samplesPerPixel = 1;
    v.pixelsPerSample = 0;
    applyZoom();
    ReleaseSoundFileDraw();
}

void ZoomSfToFitFile() {
    SoundFileViewState& v = sfView;
    if (!hasFile()) return;
    focusHere();
    HoldSoundFileDraw();
    // The zoom is the smallest power of two that reaches frames per column. 10000000 frames over
    // 1000 columns need 10000, so c becomes 16384 and the file takes up about 610 columns. The
    // width is at least 1 to avoid dividing by zero.
    const std::uint32_t need = SfFileFrames() / std::uint32_t(std::max(waveWidth(), 1));
    std::uint32_t c = 1;
    while (c < need && c < kMaxZoom) c *= 2;
    // The zoom unchanged leaves the origin and the drawing as they are.
    if (c == v.samplesPerPixel && v.pixelsPerSample == 0) {
        // This early way out must also release the hold taken above.
        ReleaseSoundFileDraw();
        return;
    }
    v.pixelsPerSample = 0;
    v.samplesPerPixel = std::min(c, kMaxZoom);
    applyZoom();
    ReleaseSoundFileDraw();
}

void SetSfZoom(std::uint32_t n) {
    SoundFileViewState& v = sfView;
    if (!hasFile()) return;
    focusHere();
    HoldSoundFileDraw();
    v.pixelsPerSample = 0;
    // The clamp keeps samplesPerPixel at 1 or more, since columns are computed by dividing by it.
    v.samplesPerPixel = std::clamp(n, 1u, kMaxZoom);
    applyZoom();
    ReleaseSoundFileDraw();
}

void ShowSfZoomMenu() {
    const plat::MenuH menu = plat::createPopupMenu();
    // One entry per power of two from 1 to 2097152, 22 in all. The command is 10000 plus the zoom,
    // so a valid choice is above 10000 and a cancelled menu changes nothing.
    for (std::uint32_t z = 1; z <= kMaxZoom; z *= 2) {
        char text[48];
        std::snprintf(text, sizeof text, "Zoom: %u\tSamples/Pixel", z);
        const bool current = z == sfView.samplesPerPixel && sfView.pixelsPerSample == 0;
        plat::appendMenu(menu, current ? plat::kMenuChecked : plat::kMenuString, 10000 + z, text);
    }
    const std::int32_t chosen = TrackPopupAtMouse(menu, 0);
    FlushMouseMessages();
    UpdateAllViews();
    if (chosen > 10000) SetSfZoom(std::uint32_t(chosen - 10000));
}

void ScaleSfUp(std::int32_t fromWheel) {
    SoundFileViewState& v = sfView;
    if (!hasFile() || v.waveformScale <= 128) return;
    focusHere();
    // Ctrl jumps straight to the limit, but not from the wheel: there Ctrl is what selects scaling
    // in the first place, and each notch would hit the limit.
    if (fromWheel == 0 && down(plat::kVkControl)) v.waveformScale = 128;
    else if (v.waveformScale >= 256) v.waveformScale /= 2;
    redrawKeepingLine();
}

void ScaleSfDown(std::int32_t fromWheel) {
    SoundFileViewState& v = sfView;
    if (!hasFile() || v.waveformScale >= kFullScale) return;
    focusHere();
    if (fromWheel == 0 && down(plat::kVkControl)) v.waveformScale = kFullScale;
    else if (v.waveformScale <= kFullScale / 2) v.waveformScale *= 2;
    redrawKeepingLine();
}

void ResetSfScale() { SetSfScale(kFullScale); }

void SetSfScale(std::uint32_t scale) {
    SoundFileViewState& v = sfView;
    // Asking for the current scale returns before taking the focus or redrawing, so pressing reset
    // twice costs nothing.
    if (!hasFile() || scale == v.waveformScale) return;
    focusHere();
    v.waveformScale = std::clamp(scale, 128u, kFullScale);
    redrawKeepingLine();
}

void OffsetSfUp() {
    SoundFileViewState& v = sfView;
    if (!hasFile()) return;
    focusHere();
    if (down(plat::kVkControl)) v.verticalOffset = 0;
    else if (v.verticalOffset - 16 >= -2048) v.verticalOffset -= 16;
    redrawKeepingLine();
}

void OffsetSfDown() {
    SoundFileViewState& v = sfView;
    if (!hasFile()) return;
    focusHere();
    if (down(plat::kVkControl)) v.verticalOffset = 0;
    else if (v.verticalOffset + 16 <= 2048) v.verticalOffset += 16;
    redrawKeepingLine();
}

// --- cursor ---

void UpdateSoundFileCursor() {
    SoundFileViewState& v = sfView;
    if (!hasFile()) return;
    v.cursor = std::min(v.cursor, SfFileFrames());
    const std::uint32_t h = std::uint32_t(waveWidth() / 2);
    const std::uint32_t before = v.originSample;
    std::uint32_t o = 0, line = 0;
    if (const std::uint32_t p = v.pixelsPerSample; p != 0) {
        if (v.cursor < h / p) line = v.cursor * p;
        else o = v.cursor - h / p, line = p * (h / p);
    } else {
        const std::uint64_t span = std::uint64_t(h) * v.samplesPerPixel;
        if (v.cursor < span) line = v.cursor / v.samplesPerPixel;
        else o = std::uint32_t(v.cursor - span), line = h;
    }
    // The old line goes before the origin changes and the waveform is redrawn. If the origin is
    // the same, only the line moves.
    EraseSfPlayCursor();
    v.originSample = o;
    if (o != before) RedrawSoundFileWaveform(1);
    DrawSfPlayCursor(v.contentRect.left + std::int32_t(line));
}

void MoveSfCursorLine() {
    SoundFileViewState& v = sfView;
    if (!hasFile()) return;
    HoldSoundFileDraw();
    const std::int32_t column = columnOf(v.cursor);
    // The line is moved alone only when the cursor is in view and the origin is valid; otherwise
    // the view is recentred. The test against origin() is needed because columnOf gives the first
    // column for frames just left of it.
    if (v.cursor >= origin() && v.originSample != 0xFFFFFFFFu && column <= v.contentRect.right) {
        if (column != v.drawnColumn) {
            EraseSfPlayCursor();
            DrawSfPlayCursor(column);
        }
    } else {
        UpdateSoundFileCursor();
    }
    ReleaseSoundFileDraw();
}

void ScrollSfToCursor() {
    SoundFileViewState& v = sfView;
    if (!hasFile()) return;
    if (v.cursor < origin() || columnOf(v.cursor) > v.contentRect.right) {
        EraseSfPlayCursor();
        // Unlike UpdateSoundFileCursor, this puts the cursor at the left edge, leaving the whole
        // width for what follows it.
        v.originSample = v.playStart = v.cursor;
        RedrawSoundFileWaveform(1);
        DrawSfPlayCursor(v.contentRect.left);
    } else {
        MoveSfCursorLine();
    }
}

// Uses the position last saved by storeMouse, so handlers must store the mouse first. The frame is
// rounded to the nearest sample and limited to the file length.
void SetSfCursorFromMouse() {
    SoundFileViewState& v = sfView;
    if (!idle() || !hasFile()) return;
    const std::uint32_t frame = SfFrameAtColumn(mouseX - v.contentRect.left, true);
    if (frame > 0xF0000000u) return;
    v.cursor = v.playStart = std::min(frame, SfFileFrames());
    ShowPosition(v.cursor, fileRate(), 0, 1, 0);
    HoldSoundFileDraw();
    EraseSfPlayCursor();
    // The line goes where the pointer is, which can be a few pixels off the sample's own column
    // when samples are several pixels wide.
    DrawSfPlayCursor(std::clamp(mouseX.load(), v.contentRect.left, v.contentRect.right));
    ReleaseSoundFileDraw();
}

void GotoSfFileStart() {
    if (hasFile()) setCursor(0);
}
void GotoSfFileEnd() {
    if (hasFile()) setCursor(SfFileFrames());
}
void GotoSfMarkBegin() {
    const SoundFileViewState& v = sfView;
    // An empty mark has no ends to go to, and a cursor already there needs no redraw.
    if (!hasFile() || !idle() || v.markBegin >= v.markEnd || v.cursor == v.markBegin) return;
    setCursor(v.markBegin);
}
void GotoSfMarkEnd() {
    const SoundFileViewState& v = sfView;
    if (!hasFile() || !idle() || v.markBegin >= v.markEnd || v.cursor == v.markEnd) return;
    setCursor(v.markEnd);
}

// --- marks ---

void SetSfMarkBegin() {
    SoundFileViewState& v = sfView;
    if (!hasFile()) return;
    // Snapping comes first, so the mark takes the corrected cursor position.
    if (prefs.autoZeroCross != 0) SnapSfCursorToZeroCross(v.cursor);
    const std::int64_t d = std::int64_t(v.cursor) - v.markBegin;
    v.markBegin = v.cursor;
    if (down(plat::kVkShift)) v.markEnd = std::uint32_t(std::clamp<std::int64_t>(v.markEnd + d, 0, SfFileFrames()));
    // Without Shift, a begin set beyond the end drags the end up to it: marks 1000 to 5000 with
    // the cursor at 6000 become 6000 to 6000. With Shift the end moves by the same 5000, to 10000
    // if the file is that long.
    if (v.markEnd < v.markBegin) v.markEnd = v.markBegin;
    if (engineState.load() == kEngineSfPlay) {
        // During playback the mark opens with a length of one sample and the end as the moving
        // edge, until SetSfMarkEnd clears markEdge.
        v.markEnd = v.markBegin + 1;
        v.markEdge = 2;
    }
    redrawMarks();
    showMarkedLength();
    unlink();
}

void SetSfMarkEnd() {
    SoundFileViewState& v = sfView;
    if (!hasFile()) return;
    if (prefs.autoZeroCross != 0) SnapSfCursorToZeroCross(v.cursor);
    if (engineState.load() == kEngineSfPlay) v.markEdge = 0;
    const std::int64_t d = std::int64_t(v.cursor) - v.markEnd;
    v.markEnd = v.cursor;
    // Only the lower limit is needed here, because a begin beyond the new end is pulled back by
    // the next test.
    if (down(plat::kVkShift)) v.markBegin = std::uint32_t(std::max<std::int64_t>(v.markBegin + d, 0));
    if (v.markBegin > v.markEnd) v.markBegin = v.markEnd;
    redrawMarks();
    showMarkedLength();
    unlink();
}

void MarkWholeSoundFile() {
    SoundFileViewState& v = sfView;
    if (!hasFile()) return;
    // The old marked area is erased while markBegin and markEnd still describe it.
    EraseSfMarkedArea(1);
    v.markBegin = 0;
    v.markEnd = SfFileFrames();
    redrawMarks();
    showMarkedLength();
    unlink();
}

void ClearSfMarks() {
    SoundFileViewState& v = sfView;
    if (!hasFile()) return;
    EraseSfMarkedArea(1);
    // An empty mark is begin equal to end, not zero; both stay at the former end.
    v.markBegin = v.markEnd;
    showMarkedLength();
}

void StartSfMarkDrag() {
    SoundFileViewState& v = sfView;
    if (!hasFile()) return;
    if (down(plat::kVkControl)) return MarkWholeSoundFile();
    // An empty rectangle means no marked area is drawn, so a new one starts at the cursor with its
    // end being dragged.
    if (v.drawnMarkRect.left == v.drawnMarkRect.right) {
        v.markBegin = v.markEnd = v.cursor;
        v.markEdge = 2;
        return;
    }
    const std::uint32_t toBegin = v.cursor > v.markBegin ? v.cursor - v.markBegin : v.markBegin - v.cursor;
    const std::uint32_t toEnd = v.cursor > v.markEnd ? v.cursor - v.markEnd : v.markEnd - v.cursor;
    // The nearer edge is taken, and a tie goes to the end.
    const std::int32_t edge = toEnd <= toBegin ? 2 : 1;
    // Can only be true when both marks sit on the cursor. No edge is chosen then, and the next
    // mouse move tries again.
    if (v.cursor == (edge == 2 ? v.markBegin : v.markEnd)) return;
    v.markEdge = edge;
    edgeTakesCursor();
    redrawMarks();
}

// With a loop from 1000 to 5000, a click at 2500 is nearer the begin and moves it; a click at 3000
// is equally far from both and moves the end. The frame is limited to the file length.
void MoveSfLoopEdge() {
    SoundFileViewState& v = sfView;
    if (!hasFile()) return;
    const std::uint32_t frame = std::min(SfFrameAtColumn(mouseX - v.contentRect.left, false), SfFileFrames());
    const std::uint32_t toBegin = frame > v.markBegin ? frame - v.markBegin : v.markBegin - frame;
    const std::uint32_t toEnd = frame > v.markEnd ? frame - v.markEnd : v.markEnd - frame;
    if (toEnd <= toBegin) {
        if (frame == v.markBegin) return;
        v.markEnd = frame;
    } else {
        if (frame == v.markEnd) return;
        v.markBegin = frame;
    }
    v.cursor = frame;
    redrawMarks();
    showMarkedLength();
}

namespace {

// Expects originSample to be set already. A dragged mark edge follows the cursor before the
// redraw, so the new picture shows the new mark.
void afterEdgeScroll(std::uint32_t frame, std::int32_t column, std::int32_t warp) {
    SoundFileViewState& v = sfView;
    v.cursor = v.playStart = frame;
    if (v.markEdge != 0) edgeTakesCursor();
    if (warp != 0) {
        plat::Point p{column, mouseY};
        plat::clientToScreen(v.hwnd, p);
        plat::setCursorPos(p.x, p.y);
    }
    EraseSfPlayCursor();
    RedrawSoundFileWaveform(1);
    DrawSfPlayCursor(column);
    showCursorPosition();
    // Paces repeated scrolling to at most about 50 steps a second while the pointer rests in the
    // edge strip.
    plat::sleepMs(20);
}

// A fraction of the visible span: 256000 visible frames with a divisor of 8 give 32000, and 8000
// while a mark edge is dragged, for finer control. The result is at least 1, so scrolling still
// advances at the closest zooms, and a divisor of 0 counts as 1.
std::uint32_t edgeStep() {
    const std::uint32_t span = SfFrameAtColumn(waveWidth(), false) - origin();
    std::uint32_t divisor = std::max<std::uint32_t>(prefs.edgeScrollDivisor, 1);
    if (sfView.markEdge != 0) divisor *= 4;
    return std::max<std::uint32_t>(span / divisor, 1);
}

}  // namespace

void ScrollSfRight(std::int32_t warp) {
    SoundFileViewState& v = sfView;
    if (!hasFile()) return;
    const std::uint32_t o = origin();
    const std::uint64_t span = SfFrameAtColumn(waveWidth(), false) - o;
    // Scrolling stops once the file end would lie left of the middle of the view. With 256000
    // visible frames from origin 900000 the middle is 1028000, so a file of 1000000 frames scrolls
    // no further. The first test keeps the arithmetic clear of the 32-bit limit.
    if (o + span > 0xF0000000u || SfFileFrames() < o + span / 2) return;
    v.originSample = o + edgeStep();
    const std::int32_t column = v.contentRect.right - 19;
    const std::uint32_t frame = std::min(SfFrameAtColumn(column - v.contentRect.left, false), SfFileFrames());
    afterEdgeScroll(frame, columnOf(frame), warp);
}

void ScrollSfLeft(std::int32_t warp) {
    SoundFileViewState& v = sfView;
    if (!hasFile() || origin() == 0) return;
    const std::uint32_t step = edgeStep();
    // Compared before subtracting, so a step larger than the origin ends at 0 and does not wrap.
    v.originSample = origin() > step ? origin() - step : 0;
    const std::int32_t column = v.contentRect.left + 19;
    const std::uint32_t frame = std::min(SfFrameAtColumn(19, false), SfFileFrames());
    afterEdgeScroll(frame, column, warp);
}

void ToggleSfViewLock() {
    SoundFileViewState& v = sfView;
    v.viewLock = v.viewLock != 0 ? 0 : 1;
    if (v.windowDc == 0) return;
    if (v.viewLock != 0) DrawSfSwitches();
    else BlitBitmapRect(kZones[kLock], SkinBitmap(skin::Audio_SF_Btn_Bar_Y), v.windowDc, v.waveLeft, titleBarHeight);
}

void ToggleSfFixedPositionScroll() {
    sfView.fixedPositionScroll = sfView.fixedPositionScroll != 0 ? 0 : 1;
    // The setting lives in the view, the preferences and the menu check, and the three are changed
    // together here.
    prefs.sfFixedPositionScroll = std::uint32_t(sfView.fixedPositionScroll);
    SetMenuCheck(kFixedScrollItem, sfView.fixedPositionScroll != 0);
}

// Numbers are shown from 1, two channels to a pair: pair 0 gives [01-02] and Dev 01, pair 11 gives
// [23-24] and Dev 12. A negative device id shows dashes, and names are cut to 32 characters.
void FormatSfDeviceItem(std::int32_t pair, char (&text)[96]) {
    char name[33] = {};
    std::snprintf(name, sizeof name, "%.32s", prefs.waveOutNames[pair]);
    std::snprintf(text, sizeof text, "[%02u-%02u]  (Dev %02u) - %s", unsigned(2 * pair + 1), unsigned(2 * pair + 2),
                  unsigned(pair + 1), prefs.waveOutIds[pair] >= 0 ? name : "- - -");
}

void ShowSfDeviceMenu() {
    if (!idle()) return;
    const plat::MenuH menu = plat::createPopupMenu();
    for (std::int32_t pair = 0; pair < 12; ++pair) {
        char text[96];
        const bool assigned = prefs.waveOutIds[pair] >= 0;
        FormatSfDeviceItem(pair, text);
        std::uint32_t flags = pair == sfView.outputDevice ? plat::kMenuChecked : plat::kMenuString;
        // A pair without a device can still be chosen while qdvLinkActive is set.
        if (!assigned && qdvLinkActive.load() == 0) flags |= plat::kMenuGrayed;
        plat::appendMenu(menu, flags, std::uintptr_t(10000 + pair), text);
    }
    const std::int32_t chosen = TrackPopupAtMouse(menu, 4);
    FlushMouseMessages();
    // Drops a cancelled menu, an id outside the 12 pairs and the pair already in use, so the label
    // is redrawn only for a real change.
    if (chosen < 10000 || chosen > 10011 || chosen - 10000 == sfView.outputDevice) return;
    sfView.outputDevice = chosen - 10000;
    DrawSfDeviceLabel(1);
}

// --- the window procedure ---

plat::LResult SoundFileWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    SoundFileViewState& v = sfView;
    if (window != v.hwnd || v.hwnd == 0) return plat::defWindowProc(window, message, wParam, lParam);
    switch (message) {
    case plat::kMsgSetFocus:
        keyFocusView = window;
        if (idle() && fkeyLayoutApplying == 0) {
            ShowPosition(v.cursor, fileRate(), 1, 1, 0);
            showMarkedLength();
        }
        break;
    case plat::kMsgPaint: {
        // The paint may redraw the waveform, whose lock comes first.
        std::lock_guard<plat::Lock> disk(diskReadLock);
        std::lock_guard<plat::Lock> readouts(timeDisplayLock);
        std::lock_guard<plat::Lock> back(backBufferLock);
        std::lock_guard<plat::Lock> view(mtViewLock);
        plat::PaintStruct ps;
        const plat::DcH dc = plat::beginPaint(window, ps);
        // beginPaint and endPaint are needed to mark the window as painted, even though the
        // drawing goes to the long-lived window DC when there is one.
        if (dc != 0) PaintSoundFileWindow(v.windowDc != 0 ? v.windowDc : dc);
        plat::endPaint(window, ps);
        return 0;
    }
    case plat::kMsgClose: HideSoundFileWindow(); return 0;
    case plat::kMsgDestroy:
        // Before v.hwnd is cleared, because releasing the window DC needs it.
        releaseResources();
        v.hwnd = 0;
        break;
    // Claims the background as erased; the paint fills the window itself, and a separate erase
    // would flicker.
    case plat::kMsgEraseBackground: return 1;
    case plat::kMsgSetCursor:
        if (v.pencilActive != 0 || waitCursorActive.load() != 0) return 0;
        break;
    case plat::kMsgGetMinMaxInfo: {
        auto* info = reinterpret_cast<plat::MinMaxInfo*>(lParam);
        if (info != nullptr) info->minTrackSize = {v.minWidth, v.minHeight};
        return 0;
    }
    case plat::kMsgNcLButtonDown: FocusView(window); break;
    case plat::kMsgSizing: {
        auto* r = reinterpret_cast<plat::Rect*>(lParam);
        // lParam is the window rectangle proposed while the frame is dragged, so the layout
        // follows before the window has that size. The end of sizing lays out again from the real
        // client area.
        if (r != nullptr) LayoutSoundFileWindow(r);
        return 1;
    }
    case plat::kMsgExitSizeMove:
        LayoutSoundFileWindow(nullptr);
        UpdateAllViews();
        break;
    case plat::kMsgKeyUp:
    case plat::kMsgRButtonUp: return 0;
    case plat::kMsgChar:
        if (wParam == '=') UpdateSoundFileCursor();
        return 0;
    case plat::kMsgKeyDown: keyDown(std::uint32_t(wParam)); return 0;
    case plat::kMsgLButtonDown: leftDown(lParam); return 0;
    case plat::kMsgLButtonDblClk:
        // In the waveform, the first click has already set the cursor and the second centres the
        // view on it. After a click in the button bar, the double click is a second press.
        if (lastClickInTitle == 0) {
            storeMouse(lParam);
            UpdateSoundFileCursor();
        } else {
            leftDown(lParam);
        }
        return 0;
    case plat::kMsgMouseMove: mouseMove(lParam); return 0;
    case plat::kMsgLButtonUp: leftUp(lParam); return 0;
    case plat::kMsgRButtonDown:
    case plat::kMsgRButtonDblClk: rightDown(lParam); return 0;
    case plat::kMsgMouseWheel: wheel(wParam); return 0;
    default: break;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}
