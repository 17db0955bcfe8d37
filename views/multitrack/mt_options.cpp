// The MultiTrack's display and behaviour options: the wave display and
// automation-marks switches, the entry name position, the main menu's check
// items that other parts read, region caching, and the left frame's jumps of
// the Zoom and Exploded mixers to a section of the channel strip.
#include <algorithm>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "app/threads.h"
#include "engine/region_cache.h"
#include "mixer/automation.h"
#include "mixer/mixer_sections.h"
#include "mixer/mixer_view_frame.h"
#include "mixer/mixer_views.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/paint.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "session/session_tables.h"
#include "views/list_views.h"
#include "views/multitrack/mt_internal.h"

// Treated as zero or nonzero. ToggleWaveDisplay sets it before repainting, because drawWvSwitch
// chooses its image from the new value.
std::int32_t waveDisplay = 1;
// Working copy of prefs.regionAudioCaching. toggleCaching changes it with the cache thread paused
// and then stores the same value in the preference, so the two must change together.
std::int32_t regionAudioCaching = 0;
std::int32_t peakDataCaching = 1;

namespace {

constexpr std::int32_t kWvZone = 41, kWvImage = 42;
constexpr std::uint32_t kAutoStereoCenterItem = 40099;
// The menu item of each entry name position 0-3.
constexpr std::uint32_t kNamePositionItems[4] = {40094, 40096, 40095, 40097};

// Zero becomes 1 and any nonzero value becomes 0. The check mark is set from the new value, so
// menu and option agree after each call.
void flip(std::uint32_t& option, std::uint32_t item) {
    option = option != 0 ? 0 : 1;
    SetMenuCheck(item, option != 0);
}

// Rows can be re-ordered, so the hot row has to go through trackOrder to give a track number. The
// clamp keeps the table index valid when hotRow is out of range.
std::int32_t hotTrackNumber() { return trackOrder[std::clamp(hotTrack.hotRow, 0, kMtTrackCount - 1)]; }

void drawWvSwitch() {
    if (mtView.windowDc == 0) return;
    if (waveDisplay != 0)
        PressButtonAndCapture(mtViewRects[kWvImage], SkinBitmap(skin::Audio_MT_Btn_Bar_Y), SkinBitmap(skin::Audio_MT_Sw_Wv),
                              mtView.windowDc, mtView.hwnd, 1, mtView.frameInsetX, titleBarHeight);
    else
        BlitBitmapRect(mtViewRects[kWvImage], SkinBitmap(skin::Audio_MT_Btn_Bar_Y), mtView.windowDc, mtView.frameInsetX,
                       titleBarHeight);
}

// The frame goes over the switch image, so a caller that repaints the switch must draw the frame
// afterwards, as ToggleWaveDisplay does.
void drawAutomationMarksFrame() {
    if (mtView.windowDc == 0) return;
    DrawRedFrame(mtView.windowDc, mtViewRects[kWvZone], mtView.frameInsetX + (IsContemporarySkin() ? 2 : 0),
                 titleBarHeight);
}

// The scroll that puts the section's offset at the bottom of the visible strip.
std::int32_t sectionScroll(std::int32_t offset, std::int32_t clientHeight, std::int32_t originY,
                           std::int32_t stripHeight) {
    // With offset 900, clientHeight 600 and originY 20, 580 pixels of strip are visible and the
    // scroll is 320. An offset that already fits gives 0.
    const std::int32_t scroll = std::max(offset - (clientHeight - originY), 0);
    // A strip of 1000 in that window caps the scroll at 420. A strip of 400 would give -180, which
    // the outer max turns into 0.
    return std::max(std::min(scroll, stripHeight + originY - clientHeight), 0);
}

// A null window or a failed query counts as height 0, so callers need no check of their own.
std::int32_t clientHeightOf(plat::WindowH window) {
    plat::Rect r;
    if (window == 0 || !plat::getClientRect(window, r)) return 0;
    return r.height();
}

bool shown(plat::WindowH window) { return window != 0 && plat::isWindowVisible(window); }

// Caching on or off with the cache thread held: its words change only while it is parked.
void toggleCaching(std::int32_t& option, std::atomic<std::int32_t>& cachedCount, std::uint32_t& saved,
                   std::uint32_t item) {
    // Each path below must reach ResumeRegionCacheThread. A return added in between would leave
    // the thread parked.
    PauseRegionCacheThread();
    if (option != 0) {
        // Switching off frees first, then clears the flag and the count. Switching on only sets
        // the flag; nothing is loaded here.
        FreeRegionCache(-1);
        option = 0;
        cachedCount = 0;
    } else {
        option = 1;
    }
    saved = std::uint32_t(option);
    SetMenuCheck(item, option != 0);
    DrawRegionsTitle();
    ResumeRegionCacheThread();
}

}  // namespace

void ToggleWaveDisplay() {
    waveDisplay = waveDisplay != 0 ? 0 : 1;
    drawWvSwitch();
    if (showAutomationMarks != 0) drawAutomationMarksFrame();
    RedrawMtTracks(-1, 1);
}

// Switching off repaints the switch in place of the frame; switching on draws the frame over it.
// The flag is already changed when the tracks are redrawn.
void ToggleShowAutomationMarks() {
    if (showAutomationMarks != 0) {
        showAutomationMarks = 0;
        drawWvSwitch();
    } else {
        drawAutomationMarksFrame();
        showAutomationMarks = 1;
    }
    RedrawMtTracks(-1, 1);
}

// One word holds two settings: the position 0-3, plus 10 when the auto part is on, so 12 is
// position 2 with the auto part. Arguments other than 0-3 and 10 change nothing.
void SetEntryNamePosition(std::int32_t position) {
    std::uint32_t& value = prefs.entryNamePosition;
    if (std::uint32_t(position) == value) return;
    if (position == 10) {
        value = value >= 10 ? value - 10 : value + 10;
        SetMenuCheck(kAutoStereoCenterItem, value >= 10);
    } else if (position >= 0 && position <= 3) {
        const std::uint32_t autoPart = value >= 10 ? 10 : 0;
        // The mask keeps the index inside the four items even for an odd stored value. Unchecking
        // comes first because old and new can be the same item, as when 12 is stored and 2 is
        // chosen.
        SetMenuCheck(kNamePositionItems[(value - autoPart) & 3], false);
        SetMenuCheck(kNamePositionItems[position], true);
        value = std::uint32_t(position) + autoPart;
    } else {
        return;
    }
    RedrawMtTracks(-1, 1);
}

void ToggleMtSoftClipping() { flip(prefs.softClipping, 40051); }

void ToggleSoftEdgeDisplay() {
    flip(prefs.softEdgeDisplay, 40098);
    RedrawMtTracks(-1, 1);
}

void ToggleDblClickToSoundFileView() { flip(prefs.dblClickToSoundFileView, 40263); }
void ToggleEdgeVerticalScroll() { flip(prefs.edgeVerticalScroll, 40271); }
void ToggleCenterToQuarter() { flip(prefs.centerToQuarter, 40365); }
void ToggleRetakeAllDisable() { flip(prefs.noRetakeAll, 40326); }
void ToggleRecordMarkDisplay() { flip(prefs.recordMarkDisplay, 40308); }
void ToggleAutoRecordSrpLatch() { flip(prefs.autoRecordLatch, 40302); }

// Zero picks the right mouse option, any other value the space bar one. Both store a "no", so a
// checked item means the toggle is disabled.
void ToggleEngineToggleDisable(std::int32_t which) {
    if (which == 0) flip(prefs.noRightMouseEngineToggle, 40323);
    else flip(prefs.noSpaceBarEngineToggle, 40324);
}

void ToggleRegionMemoryCaching() {
    toggleCaching(regionAudioCaching, cachedAudioRegionCount, prefs.regionAudioCaching, 40093);
}

void TogglePeakDataMemoryCaching() {
    toggleCaching(peakDataCaching, cachedPeakRegionCount, prefs.peakDataCaching, 40115);
}

// --- the mixer-section jumps ---

std::int32_t MixerSectionOffset(std::int32_t button, std::int32_t track) {
    // Buttons count from 1, so button 3 reads row 2 of the table. The result -1 tells the caller
    // there is nothing to jump to.
    if (button < 1 || button > 8) return -1;
    const std::int32_t kind = track < kInputTracks ? 0 : track < kFirstOutputTrackNumber ? 1 : track < kVideoTrackNumber ? 2 : -1;
    return kind < 0 ? -1 : kMtSectionOffsets[button - 1][kind];
}

void ScrollMixersToSection(std::int32_t offset) {
    const std::int32_t hot = hotTrackNumber();
    MixerViewState& zoom = zoomMixerView;
    if (shown(zoom.hwnd)) {
        ScrollMixerViewsToChannel(hot, 0);
        if (zoom.lockMode != 2) {
            zoom.scrollY = sectionScroll(offset, clientHeightOf(zoom.hwnd), zoom.stripOriginY, zoomMixerBack.info.height);
            // The window is painted at once, so that the hot frame drawn below lands on top of the
            // new picture.
            plat::invalidateRect(zoom.hwnd, nullptr, false);
            plat::updateWindow(zoom.hwnd);
        }
        DrawZoomMixerHotFrame(zoom.hotPosition);
    }
    MixerViewState& exploded = explodedMixerView;
    if (shown(exploded.hwnd)) {
        exploded.scrollY = sectionScroll(offset, clientHeightOf(exploded.hwnd), exploded.stripOriginY,
                                         explodedMixerBack.info.height);
        ShowExplodedMixerForTrack(hot, 0);
    }
    // A zero result ends the jump here. Otherwise the click counts as a double click and the
    // Exploded mixer is also popped up.
    if (WaitWithMessages(200, plat::kMsgLButtonDblClk) == 0) return;
    explodedMixerHeight = std::max(clientHeightOf(mainHwnd) - mainClientHeight - 4, explodedMixerFullHeight);
    // Worked out again because the pop-up height can differ from the height used above.
    exploded.scrollY = sectionScroll(offset, explodedMixerHeight, exploded.stripOriginY, explodedMixerBack.info.height);
    ShowExplodedMixerForTrack(hot, 1);
    FocusView(exploded.hwnd);
}

void ShowExplodedMixerForTrack(std::int32_t track, std::int32_t popUp) {
    if (track < 0 || track >= kAutomatedChannels) return;  // video and control tracks have no strip
    SetExplodedMixerChannel(track);
    if (popUp == 0 || explodedMixerView.hwnd == 0 || mtView.hwnd == 0) return;
    plat::Point top{0, mainClientHeight};
    plat::clientToScreen(mainHwnd, top);
    plat::Rect own, multitrack;
    plat::getWindowRect(explodedMixerView.hwnd, own);
    plat::getWindowRect(mtView.hwnd, multitrack);
    // With a width of 300 and the MultiTrack's left edge at 400, the mixer goes to x 99. With the
    // edge at 200 there is no room, so it goes over the headers.
    const std::int32_t w = own.width();
    // Beside the MultiTrack when there is room, else over its track headers.
    std::int32_t x = w < multitrack.left - 1 ? multitrack.left - w - 1 : multitrack.left + dlgBorderWidth + mtView.frameInsetX;
    x = std::min(x, desktopWidth - w);
    plat::setWindowPos(explodedMixerView.hwnd, 0, x, top.y, w, explodedMixerHeight, plat::kPosNoZOrder | plat::kPosShowWindow);
    explodedMixerView.ownerHwnd = mtView.hwnd;
    LayoutExplodedMixer();
    // Focus returns to the MultiTrack here; ScrollMixersToSection moves it to the mixer itself
    // afterwards.
    plat::setFocus(mtView.hwnd);
}
