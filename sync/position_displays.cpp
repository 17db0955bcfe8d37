// The time readouts of the MultiTrack tool bar: the position in large LED
// digits, the marked length (or a drag's relative time, or the incoming time
// code) in small ones, their captions, and positions as plain text. The
// user-interface and position-display threads draw through device contexts
// of their own; timeDisplayLock serialises the texts and digit caches.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/fkey_layouts.h"
#include "app/input_state.h"
#include "app/locks.h"
#include "app/popup_painting.h"
#include "app/skin_drawing.h"
#include "app/text_helpers.h"
#include "app/view_management.h"
#include "engine/transport.h"
#include "mixer/ctrl_surfaces.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/text.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "plugins/fx_modules.h"
#include "session/session_file.h"
#include "session/snap_grid.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

// Turns sample positions into text and paints it as LED digits. ShowPosition fills the large
// digits; ShowMarkedLength, ShowRelativeTime and ShowSmpteInTime share the small ones and one text
// buffer, and relativeTimeActive and syncWaitActive decide which of them has the zone. Each
// formats by the current display mode, then draws through the device contexts of the thread named
// by fromPositionThread. The position thread needs FetchPositionDisplayDcs before its draws reach
// a window. Captions are drawn through the user-interface thread's context alone.
char positionDisplayText[32] = {};
char markedLengthText[32] = {};
char timeModeCaptionText[64] = {};
char markedTimeCaptionText[32] = {};
// Memory contexts for the digit drawing, one per thread: targetOf creates this one on first use,
// while FetchPositionDisplayDcs creates positionLedDc.
plat::DcH ledDigitsDc = 0;
plat::DcH positionLedDc = 0;

namespace {

// Zones of the tool bar, from its origin at (frameInsetX, titleBarHeight).
constexpr plat::Rect kPositionZone{10, 6, 259, 39};
constexpr plat::Rect kLengthZone{270, 5, 430, 24};
constexpr plat::Rect kModeCaptionZone{6, 47, 127, 63};
constexpr plat::Rect kMarkedCaptionZone{273, 28, 427, 44};

constexpr std::int32_t kPositionThreadPeriodMs = 24;
// 72 / 24 = 3, so one position-thread draw in three is echoed to the control surface, about every
// 72 ms.
constexpr std::uint32_t kEchoEvery = 72 / kPositionThreadPeriodMs;

// Both threads draw against these two caches, so they may be passed on only while timeDisplayLock
// is held.
std::int32_t largeDigits[kLedCacheSlots] = {255, 255, 255, 255, 255, 255, 255, 255,
                                            255, 255, 255, 255, 255, 255, 255, 255};
std::int32_t smallDigits[kLedCacheSlots] = {255, 255, 255, 255, 255, 255, 255, 255,
                                            255, 255, 255, 255, 255, 255, 255, 255};
std::uint32_t positionThreadDraws = 0;

// This table and the inset and echo tables below are indexed by mode(); a change to the order of
// the display modes has to be made in all of them.
const char* const kEmptyLength[4] = {"--:--:--.---", "--:--:--:--.--", "----->-->---", "----------"};
constexpr std::int32_t kPositionInset[4] = {16, 1, 3, 24};
constexpr std::int32_t kLengthInset[4] = {15, 7, 7, 20};
// Each inset is smaller than its kLengthInset counterpart, which leaves room on the left for the
// plus or minus sign.
constexpr std::int32_t kRelativeInset[4] = {9, 1, 1, 13};
// The control-out readout command of each mode.
constexpr std::int32_t kEchoCommand[4] = {1010, 1011, 1013, 1012};

// The clamp keeps the result a valid index into the four-entry tables whatever value is stored.
std::int32_t mode() { return std::clamp(timeDisplayMode.load(), 0, 3); }

bool soundFileHasFocus() { return sfView.hwnd != 0 && keyFocusView == sfView.hwnd; }

// Positions before the display zero show as 0, because the unsigned subtraction would wrap to a
// huge number.
std::uint32_t fromDisplayZero(std::uint32_t p) { return p > displayZero ? p - displayZero : 0; }

// The buffer behind out must hold 32 bytes here and in the other format functions, which pass that
// size to snprintf themselves.
void formatTime(std::uint32_t samples, std::uint32_t rate, char* out) {
    ClockTime t{};
    SamplesToTime(samples, rate, &t);
    std::snprintf(out, 32, "%02u:%02u:%02u.%03u", t.hours, t.minutes, t.seconds, t.milliseconds);
}

void formatSmpte(std::uint32_t samples, std::uint32_t rate, std::int32_t isLength, char* out) {
    SmpteTime t{};
    SamplesToSmpte(samples, rate, &t, isLength);
    std::snprintf(out, 32, "%02u:%02u:%02u:%02u.%02u", t.hours, t.minutes, t.seconds, t.frames, t.subframes);
}

// A position shows measures and beats from 1; a length counts them from 0.
void formatTempo(const TempoSegment& s, bool isLength, bool wrapMeasures, char* out) {
    // Signed 64-bit arithmetic lets a measure before the offset go negative instead of wrapping;
    // the next line then shows it as 0. With positionMeasure 4 and measureOffset 0, a position
    // shows measure 5 and a length shows 4.
    const std::int64_t measure = isLength ? std::int64_t(s.positionMeasure)
                                          : std::int64_t(s.positionMeasure) - s.measureOffset + 1;
    const std::uint32_t shown = std::uint32_t(std::max<std::int64_t>(measure, 0));
    const std::uint32_t beat = s.positionBeat + (isLength ? 0 : 1);
    const std::uint32_t tick = std::uint32_t(std::max(FloorWithTolerance(s.positionTick), 0));
    // The field has four digits, so larger measures keep their last four and the first separator
    // turns round as a sign of it: measure 12345, beat 2, tick 30 gives 2345<02>0030. Without
    // wrapMeasures the text simply grows wider.
    if (wrapMeasures && shown > 9999) std::snprintf(out, 32, "%04u<%02u>%04u", shown % 10000, beat, tick);
    else std::snprintf(out, 32, "%04u>%02u>%04u", shown, beat, tick);
}

// The working position of the segment at a session position.
void convertThroughSegment(std::uint32_t rel, TempoSegment* s, std::int32_t redrawCaption) {
    // The seek comes first because the next line measures from the originSample of the segment it
    // selects.
    SeekTempoSegmentByPosition(rel, s, redrawCaption, std::int32_t(mtView.samplesPerPixel));
    // The min turns a position before the segment's origin into offset 0: rel 1000 with origin
    // 1500 gives 1000 - 1000.
    SamplesToTempoPosition(rel - std::min(rel, s->originSample), s);
    AddTempoSegmentOrigin(s);
}

// Needs from <= to, since the difference is unsigned; both callers order the ends beforehand.
void formatLength(std::uint32_t from, std::uint32_t to, std::uint32_t rate, char* out) {
    const std::uint32_t length = to - from;
    switch (mode()) {
    case kDisplayTime: formatTime(length, rate, out); break;
    case kDisplaySmpte: formatSmpte(length, rate, 1, out); break;
    case kDisplaySamples: std::snprintf(out, 32, "%010u", length); break;
    default: {
        // A tempo length depends on where it lies, so both ends are passed on. Working on a copy
        // leaves the shared tempoSegment at the position ShowPosition last gave it.
        TempoSegment copy = tempoSegment;
        ComputeTempoLength(from, to, &copy);
        formatTempo(copy, true, true, out);
    }
    }
}

struct Target {
    plat::DcH window;
    plat::DcH led;
};
Target targetOf(std::int32_t fromPositionThread) {
    if (fromPositionThread != 0) return {mtView.positionDc, positionLedDc};
    // Created only once a window context exists, then kept; until then the handle stays 0 and a
    // later call tries again.
    if (ledDigitsDc == 0 && mtView.windowDc != 0) ledDigitsDc = plat::createCompatibleDc(mtView.windowDc);
    return {mtView.windowDc, ledDigitsDc};
}

plat::Point toolBarOrigin() { return plat::Point{mtView.frameInsetX, titleBarHeight}; }

void clearZone(const plat::Rect& zone, plat::DcH dc) {
    if (dc == 0) return;
    const plat::Point o = toolBarOrigin();
    BlitBitmapRect(zone, SkinBitmap(skin::Audio_MT_Btn_Bar_Y), dc, o.x, o.y);
}

// The caller holds timeDisplayLock, which guards smallDigits.
void drawSmall(const char* text, std::int32_t inset, std::int32_t force, std::int32_t fromPositionThread) {
    const Target t = targetOf(fromPositionThread);
    const plat::Point o = toolBarOrigin();
    DrawLedDigits(t.window, t.led, text, o.x + kLengthZone.left + inset, o.y + kLengthZone.top + 2, force,
                  smallDigits);
}

// Draws through windowDc whichever thread calls, so it belongs to the user-interface thread. The
// zone is cleared first because the ground colour is then sampled from the fresh plate.
void drawCaption(const plat::Rect& zone, const char* text) {
    const plat::DcH dc = mtView.windowDc;
    if (dc == 0) return;
    clearZone(zone, dc);
    const plat::Point o = toolBarOrigin();
    plat::Rect r{o.x + zone.left, o.y + zone.top, o.x + zone.right, o.y + zone.bottom};
    // A skin may print a label of its own in the zone: the caption takes the
    // plate's colour at the zone's corner as its ground.
    const plat::BrushH ground = plat::createSolidBrush(plat::getPixel(dc, plat::Point{r.left, r.top}));
    plat::fillRect(dc, r, ground);
    plat::deleteObject(ground);
    plat::setBkMode(dc, plat::kBkTransparent);
    const plat::Color old = plat::setTextColor(dc, kit::colorOr(activeTitleTextColor, plat::rgb(255, 255, 0)));
    plat::drawText(dc, text, r, plat::kDtSingleLine | plat::kDtCenter | plat::kDtVCenter | plat::kDtNoPrefix);
    plat::setTextColor(dc, old);
}

}  // namespace

// Formats p by mode, draws it, then echoes it to the control surface if that mode's readout is
// mapped. A zero rate returns before anything is touched, as there is nothing to convert with.
void ShowPosition(std::uint32_t p, std::uint32_t rate, std::int32_t force, std::int32_t isSoundFile,
                  std::int32_t fromPositionThread) {
    if (rate == 0) return;
    std::lock_guard<plat::Lock> hold(timeDisplayLock);
    if (isSoundFile == 0) {
        // At rest the play cursor stands where the last play left it: the
        // modules hear the position shown, so a locate reaches them too.
        std::lock_guard<plat::Lock> notices(activeFxLock);
        // Stopped, the modules are told the position; in live input or record ready only the video
        // and MIDI side is. In other running states nothing is sent from here.
        const std::int32_t state = engineState.load();
        if (engineRunning == 0) NotifyFxPosition(p);
        else if (state == kEngineLiveInput || state == kEngineRecordReady) NotifyVideoAndMidiPosition(p);
    }
    const std::int32_t m = mode();
    char* text = positionDisplayText;
    switch (m) {
    case kDisplayTime: formatTime(fromDisplayZero(p), rate, text); break;
    // The SoundFile flag goes in as isLength, so a SoundFile position is converted the way a
    // length is.
    case kDisplaySmpte: formatSmpte(p, rate, isSoundFile, text); break;
    case kDisplaySamples: std::snprintf(text, 32, "%010u", fromDisplayZero(p)); break;
    default:
        if (soundFileHasFocus()) {
            // The SoundFile view knows no tempo map: row 0 throughout.
            TempoSegment copy = tempoSegment;
            // A private copy is loaded with row 0, so showing a SoundFile position does not move
            // the session's tempoSegment.
            LoadTempoSegment(0, &copy, 0, std::int32_t(sfView.samplesPerPixel));
            SamplesToTempoPosition(p, &copy);
            AddTempoSegmentOrigin(&copy);
            formatTempo(copy, false, true, text);
        } else {
            // A module may shift the tempo position while the engine runs.
            std::int64_t rel = fromDisplayZero(p);
            // The sum is kept in 64 signed bits and clamped below, so an offset reaching before
            // the start gives 0 rather than a wrapped position.
            if (engineRunning != 0) rel += tempoPositionOffset;
            // This moves the shared tempoSegment itself. The caption redraw is asked for only on
            // the user-interface thread, whose context captions use.
            convertThroughSegment(std::uint32_t(std::clamp<std::int64_t>(rel, 0, kLastTimePosition)), &tempoSegment,
                                  fromPositionThread == 0);
            formatTempo(tempoSegment, false, true, text);
        }
    }
    const Target t = targetOf(fromPositionThread);
    const plat::Point o = toolBarOrigin();
    DrawLargeLedDigits(t.window, t.led, text, o.x + kPositionZone.left + kPositionInset[m], o.y + kPositionZone.top + 2,
                       force, largeDigits);
    // The counter advances only for position-thread draws, so draws 3, 6, 9 go on to the echo.
    // Draws from the user-interface thread are not thinned out.
    if (fromPositionThread != 0 && ++positionThreadDraws % kEchoEvery != 0) return;
    const std::int32_t command = kEchoCommand[m];
    // Commands 1010 to 1013 map to flags 0 to 3: mode 2 has command 1013 and so tests flag 3, not
    // flag 2.
    if (ctrlOutTimeDisplayMapped[command - 1010] != 0) PostCtrlOut(0, 0, command, 0);
}

void ShowMarkedLength(std::uint32_t rate, std::int32_t force, std::int32_t clearFirst,
                      std::int32_t fromPositionThread) {
    // While a relative time is active it owns the small digits, so the marked length leaves them
    // alone.
    if (relativeTimeActive != 0) return;
    std::lock_guard<plat::Lock> hold(timeDisplayLock);
    // ShowSmpteInTime takes timeDisplayLock again on the same thread, so this path relies on the
    // lock being re-entrant. A mouse drag keeps the marked length visible even during a sync wait.
    if (syncWaitActive != 0 && mouseDragActive == 0) {
        ShowSmpteInTime(std::uint32_t(engineSampleRate), 1, clearFirst);
        return;
    }
    if (clearFirst != 0) {
        clearZone(kLengthZone, targetOf(fromPositionThread).window);
        // Wiping the zone removes digits the cache still holds, so all of them have to be drawn
        // again.
        force = 1;
    }
    const bool sf = soundFileHasFocus();
    std::uint32_t begin = 0, end = 0;
    {
        // The position display moves the end with play under this lock.
        std::lock_guard<plat::Lock> view(mtViewLock);
        // Both ends are read under one hold of mtViewLock so they belong together. It is taken
        // after timeDisplayLock, the order FollowMtPlayCursor also uses; that function calls here
        // already holding both.
        begin = sf ? sfView.markBegin : mtMarks.markBegin;
        end = sf ? sfView.markEnd : mtMarks.markEnd;
    }
    const std::int32_t m = mode();
    // An empty or reversed range shows dashes, which also keeps formatLength's subtraction from
    // wrapping.
    if (end <= begin) std::snprintf(markedLengthText, sizeof markedLengthText, "%s", kEmptyLength[m]);
    else formatLength(begin, end, rate, markedLengthText);
    drawSmall(markedLengthText, kLengthInset[m], force, fromPositionThread);
}

void ShowRelativeTime(std::uint32_t p, std::uint32_t rate, std::int32_t force) {
    if (relativeTimeActive == 0) return;
    // 1 marks the first draw of a relative time: the caption is switched and the digits forced
    // once, and 2 keeps later calls from repeating it.
    if (relativeTimeActive == 1) {
        relativeTimeActive = 2;
        DrawMarkedTimeCaption();
        force = 1;
    }
    std::lock_guard<plat::Lock> hold(timeDisplayLock);
    const bool before = p < relativeTimeOrigin;
    // The ends are swapped when p lies before the origin, and the sign carries the direction. In
    // samples mode, origin 48000 and p 47000 give -0000001000; p equal to the origin shows a plus.
    const std::uint32_t from = before ? p : relativeTimeOrigin, to = before ? relativeTimeOrigin : p;
    char length[32];
    formatLength(from, to, rate, length);
    markedLengthText[0] = before ? '-' : '+';
    // Copies 31 bytes, because the sign takes the first of the 32; the last byte is then set to
    // zero so the text always ends.
    std::memcpy(markedLengthText + 1, length, sizeof markedLengthText - 1);
    markedLengthText[sizeof markedLengthText - 1] = '\0';
    drawSmall(markedLengthText, kRelativeInset[mode()], force, 0);
}

void ShowSmpteInTime(std::uint32_t, std::int32_t force, std::int32_t clear) {
    std::lock_guard<plat::Lock> hold(timeDisplayLock);
    if (clear != 0) {
        std::snprintf(markedLengthText, sizeof markedLengthText, "%s", kEmptyLength[kDisplaySmpte]);
    } else {
        // Read once, so all four fields come from the same time. 0x01020304 shows as
        // 01:02:03:04.00; the packed word has no subframes, hence the fixed .00.
        const std::uint32_t t = incomingMtcTime;
        std::snprintf(markedLengthText, sizeof markedLengthText, "%02u:%02u:%02u:%02u.00", t >> 24 & 0xFF,
                      t >> 16 & 0xFF, t >> 8 & 0xFF, t & 0xFF);
    }
    drawSmall(markedLengthText, kLengthInset[kDisplaySmpte], force, 0);
}

void RedrawTimeDisplays() {
    if (soundFileHasFocus()) {
        // With the engine running and no editing allowed, the flag is set instead of drawing the
        // resting cursor over the moving position.
        if (engineRunning == 0 || editWhileRunning != 0) ShowPosition(sfView.cursor, sfView.fileRate, 1, 1, 0);
        else timeDisplayFullRedraw = 1;
        ShowMarkedLength(sfView.fileRate, 1, 1, 0);
    } else {
        const std::int32_t s = engineState;
        // Live input and record ready count as standing still here, so the cursor position is
        // drawn directly for them.
        if (engineRunning != 0 && s != kEngineLiveInput && s != kEngineRecordReady) {
            std::lock_guard<plat::Lock> hold(timeDisplayLock);
            timeDisplayFullRedraw = 1;
        } else {
            ShowPosition(mtCursor.cursor, sessionSampleRate, 1, 0, 0);
        }
        ShowMarkedLength(sessionSampleRate, 1, 1, 0);
    }
    DrawTimeModeCaption();
    DrawMarkedTimeCaption();
}

void ForceRedrawTimeDisplays() {
    {
        // The lock covers only the flag and is released before the redraw, which takes it again
        // where needed. The flag is set even when the engine is stopped.
        std::lock_guard<plat::Lock> hold(timeDisplayLock);
        timeDisplayFullRedraw = 1;
    }
    RedrawTimeDisplays();
}

void DrawTimeModeCaption() {
    char caption[48];
    switch (mode()) {
    case kDisplayTime: std::snprintf(caption, sizeof caption, "Current Time"); break;
    case kDisplaySamples: std::snprintf(caption, sizeof caption, "Samples"); break;
    case kDisplayTempo: {
        TempoSegment s{};
        CopyTempoSegment(&s);
        // The tempo is held in thousandths: 120500 in 4/4 reads 120.500 - 4/4.
        std::snprintf(caption, sizeof caption, "%u.%03u - %u/%u", s.tempo / 1000, s.tempo % 1000, s.numerator,
                      s.denominator);
        break;
    }
    default: {
        static const char* const kRates[11] = {"",     " 30N", " 30D", " 29N", " 29D", " 25",
                                               " 24",  " xx",  " 23N", " 60N", " 59N"};
        const std::int32_t sync = syncMode;
        // The source, rate and role are joined from syncMode and the rate code: mode 5 with code 5
        // gives Mtc 25 Trig, mode 2 with the same code Mtc 25 Gen. Codes outside 1 to 10 are
        // clamped, so 0 shows as 30N.
        const char* source = (sync == 2 || sync == 5 || sync == 7) ? "Mtc" : sync == 3 ? "S/M" : "Smpte";
        std::snprintf(caption, sizeof caption, "%s%s%s%s%s", source, kRates[std::clamp(frameRateCode.load(), 1, 10)],
                      sync >= 1 && sync <= 3 ? " Gen" : "", sync == 4 || sync == 5 ? " Trig" : "",
                      sync == 6 || sync == 7 ? " Chse" : "");
    }
    }
    // Bars around the caption show that a snap grid is on.
    if (snapGridSize != 0) std::snprintf(timeModeCaptionText, sizeof timeModeCaptionText, "|%s|", caption);
    else std::snprintf(timeModeCaptionText, sizeof timeModeCaptionText, "%s", caption);
    drawCaption(kModeCaptionZone, timeModeCaptionText);
}

void DrawMarkedTimeCaption() {
    // Relative time wins over a sync wait, matching the order in which ShowMarkedLength gives up
    // the digits.
    const char* text = relativeTimeActive != 0 ? "Relative Time"
                       : syncWaitActive != 0   ? "Waiting For Sync"
                                               : "Marked Time";
    std::snprintf(markedTimeCaptionText, sizeof markedTimeCaptionText, "%s", text);
    drawCaption(kMarkedCaptionZone, markedTimeCaptionText);
}

// Shares its buffer and zone with DrawMarkedTimeCaption, so whichever ran last is what stands.
void DrawSyncWaitCaption() {
    std::snprintf(markedTimeCaptionText, sizeof markedTimeCaptionText, "%s",
                  syncTriggerLocked != 0 ? "Waiting For Trigger" : "Waiting For Sync");
    drawCaption(kMarkedCaptionZone, markedTimeCaptionText);
}

void RedrawTimeRulers() {
    if (mtView.hwnd != 0 && plat::isWindowVisible(mtView.hwnd)) {
        // The cursor line is erased before the ruler is drawn and put back after it, all inside
        // one hold; every HoldMtDraw needs its ReleaseMtDraw.
        HoldMtDraw();
        EraseMtPlayCursor();
        DrawTimelineRuler(1);
        DrawMtPlayCursor(-1);
        ReleaseMtDraw();
    }
    if (sfView.hwnd != 0 && plat::isWindowVisible(sfView.hwnd)) MoveSfCursorLine();
}

void FormatPositionText(std::uint32_t p, char* out) {
    const std::uint32_t rate = sessionSampleRate;
    switch (mode()) {
    case kDisplayTime: formatTime(fromDisplayZero(p), rate, out); break;
    case kDisplaySmpte: formatSmpte(p, rate, 0, out); break;
    case kDisplaySamples: std::snprintf(out, 32, "%010u", fromDisplayZero(p)); break;
    default: {
        // Converting through a copy, with no caption redraw, leaves the tool bar's own segment
        // where it is. Tempo counts from zeroLocate here, not displayZero, and long measure
        // numbers are written in full.
        TempoSegment copy{};
        CopyTempoSegment(&copy);
        convertThroughSegment(p > zeroLocate ? p - zeroLocate : 0, &copy, 0);
        formatTempo(copy, false, false, out);
    }
    }
}

void FetchPositionDisplayDcs() {
    // The window context comes first because the LED context is made compatible with it. Each is
    // fetched only while 0, so repeated calls are harmless.
    if (mtView.positionDc == 0 && mtView.hwnd != 0) mtView.positionDc = plat::getDC(mtView.hwnd);
    if (positionLedDc == 0 && mtView.positionDc != 0) positionLedDc = plat::createCompatibleDc(mtView.positionDc);
}

void ReleasePositionDisplayDcs() {
    if (positionLedDc != 0) plat::deleteDc(positionLedDc);
    // Needs the hwnd the context was fetched from, so it has to run before mtView.hwnd is cleared.
    // Zeroing both handles afterwards lets a later fetch start again.
    if (mtView.positionDc != 0) plat::releaseDC(mtView.hwnd, mtView.positionDc);
    positionLedDc = 0;
    mtView.positionDc = 0;
}
