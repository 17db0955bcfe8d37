// The commands of the "Tempo Settings" and "TempoMap Settings" menus and the
// tempo-mode cursor jumps. Values are asked for in the one-line prompt; a
// prompt that is cancelled or left empty changes nothing and stores no undo
// state.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/text_helpers.h"
#include "mixer/automation.h"
#include "platform/ui/cursor.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_layout.h"
#include "platform/ui/menu_track.h"
#include "plugins/fx_modules.h"
#include "session/session_file.h"
#include "session/undo.h"
#include "sync/control_track.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

namespace {

// Changes the tempo, time signature and tick resolution, edits the rows of tempoMap, and moves the
// cursor between those rows. tempoMap is the table, and tempoSegment is the stretch now loaded
// from it, together with the pending values of a new entry. To add an entry,
// CheckTempoMapChangePosition records the pending position, the prompt supplies the value, the
// undo state is stored, and InsertTempoMapEntry writes the row. Table writes are made under
// timeDisplayLock, and the redraws here follow once it is released.
constexpr std::uint32_t kFirstTicksItem = 10000;
std::uint32_t lastMarkedMeasureCount = 1;

void warn(const char* text) { ShowMessageBox(mainHwnd, text, "WARNING!", kBoxWarningFlags, kBoxOk, -1, -1); }

bool confirm(const char* text) {
    return ShowMessageBox(mainHwnd, text, "NOTICE!", kBoxQuestionFlags, kBoxOkCancel, -1, -1) == kAnswerOk;
}

// The prompt at the mouse + 10, kept on the screen; true when a text was
// accepted (in textBuffer).
bool askText(const char* title, const char* hint, const char* initial, std::int32_t maxLength,
             std::int32_t height) {
    std::snprintf(textBuffer, sizeof textBuffer, "%s", initial);
    return PromptNearMouse(10, title, hint, 360, height, maxLength, 0) == 0 && textBuffer[0] != '\0';
}

// Digits with saturation; false at any other character.
bool parseDigits(const char* from, const char* to, std::uint32_t* out) {
    std::uint64_t v = 0;
    // An empty stretch is accepted as 0. Capping at every step keeps v * 10 within 64 bits however
    // long the text is; on false, out is not written.
    for (const char* c = from; c < to; ++c) {
        if (*c < '0' || *c > '9') return false;
        v = std::min<std::uint64_t>(v * 10 + std::uint64_t(*c - '0'), 0xFFFFFFFFu);
    }
    *out = std::uint32_t(v);
    return true;
}

void redrawAfterTempoChange() {
    ForceRedrawTimeDisplays();
    RedrawTimeRulers();
    DrawTimeModeCaption();
}

void notifyTempoAndMap() {
    if (tempoNotifySuppressed != 0) return;
    NotifyFxTempo();
    NotifyFxTempoMap();
}

// Sets the current segment's tempo; with forEntry 0 row 0 takes it too.
void applyTempo(std::uint32_t tempo, std::int32_t forEntry) {
    {
        std::lock_guard<plat::Lock> hold(timeDisplayLock);
        tempoSegment.tempo = KeepTempo(tempo);
        ComputeTempoScale(&tempoSegment);
        // With forEntry set, just the segment changes, and InsertTempoMapEntry later copies the
        // tempo from it into the right row. With 0, row 0 takes the tempo at once and the table is
        // retimed.
        if (forEntry == 0) {
            tempoMap.tempo[0] = tempoSegment.tempo;
            RetimeTempoMap(&tempoSegment);
        }
    }
    if (forEntry == 0) {
        ForceRedrawTimeDisplays();
        RedrawTimeRulers();
    }
    notifyTempoAndMap();
}

bool askTempo(std::int32_t forEntry) {
    char initial[32];
    // Tempos are held in thousandths of a beat per minute: 120500 is shown as 120.500.
    std::snprintf(initial, sizeof initial, "%03u.%03u", tempoSegment.tempo / 1000, tempoSegment.tempo % 1000);
    for (;;) {
        if (!askText("Enter Tempo", "(Beats Per Minute)\n(20.000 - 350.000)", initial, 7, 100)) return false;
        std::uint32_t tempo = 0;
        if (ParseTempoText(textBuffer, &tempo) != 0) {
            warn("Incorrect Format... Try Again!");
            continue;
        }
        applyTempo(tempo, forEntry);
        return true;
    }
}

bool askTempoFromMarkedMeasures(std::int32_t forEntry) {
    if (mtMarks.markBegin >= mtMarks.markEnd) {
        warn("No Currently Marked MT Area!");
        return false;
    }
    char initial[16];
    std::snprintf(initial, sizeof initial, "%u", lastMarkedMeasureCount);
    if (!askText("Enter Marked Measure Count", "(1 - 99999)", initial, 5, 80)) return false;
    std::uint32_t count = 0;
    if (!parseDigits(textBuffer, textBuffer + std::strlen(textBuffer), &count)) {
        warn("Incorrect Format... Try Again!");
        return false;
    }
    count = std::clamp<std::uint32_t>(count, 1, 99999);
    lastMarkedMeasureCount = count;
    const std::uint64_t per = std::uint64_t(tempoSegment.numerator) * count;
    // Samples per quarter note: the marked length over its beats, scaled from the signature's beat
    // to a quarter. Two 4/4 measures over 192000 samples give 192000 / 8 = 24000; one 6/8 measure
    // over 72000 gives 72000 / 6 * 8 / 4 = 24000 as well. At 48000 Hz both come to 48000 * 60000 /
    // 24000 = 120000, or 120 beats per minute.
    std::uint64_t q = (std::uint64_t(mtMarks.markEnd - mtMarks.markBegin) / per) * tempoSegment.denominator / 4;
    // A marked area with fewer samples than beats gives 0 here, and q is the divisor below.
    if (q == 0) q = 1;
    const std::uint64_t scaled = std::uint64_t(sessionSampleRate) * 60000;
    std::uint64_t tempo = scaled / q;
    if (scaled % q >= q / 2) ++tempo;
    applyTempo(KeepTempo(std::int64_t(std::min<std::uint64_t>(tempo, kMaxTempo))), forEntry);
    return true;
}

bool askTimeSignature(std::int32_t forEntry) {
    char initial[16];
    std::snprintf(initial, sizeof initial, "%u/%u", tempoSegment.numerator, tempoSegment.denominator);
    if (!askText("Enter Time Signature", "(4/4, 7/8, etc)\n[1-16 Numerator] / [2, 4, 8, 16 Denominator]", initial,
                 5, 100))
        return false;
    std::uint32_t numerator = 0, denominator = 0;
    if (ParseTimeSignatureText(textBuffer, &numerator, &denominator) != 0) {
        warn("Incorrect Input Format!");
        return false;
    }
    {
        std::lock_guard<plat::Lock> hold(timeDisplayLock);
        tempoSegment.numerator = numerator;
        tempoSegment.denominator = denominator;
        ComputeTempoScale(&tempoSegment);
        if (forEntry == 0) {
            tempoMap.numerator[0] = numerator;
            tempoMap.denominator[0] = denominator;
            RetimeTempoMap(&tempoSegment);
        }
    }
    if (forEntry == 0) {
        ForceRedrawTimeDisplays();
        RedrawTimeRulers();
    }
    notifyTempoAndMap();
    return true;
}

// Called before the table is written, since a state stored afterwards would already hold the new
// rows.
void saveUndo(const char* label) {
    std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "%s", label);
    SaveEdlUndoState(0, kUndoMidiModule);
}

// A set-at-position command: the position is checked, the value asked for,
// and only an accepted value stores the undo state and the row.
void setAtPosition(std::int32_t kind, const char* label, bool (*ask)(std::int32_t)) {
    if (CheckTempoMapChangePosition(kind) != 0) return;
    // The ask functions end by notifying the effects, but the new row is not in the table yet.
    // They are kept quiet here, and NotifyFxTempoMap is called after the insert.
    ++tempoNotifySuppressed;
    const bool accepted = ask(1);
    --tempoNotifySuppressed;
    if (!accepted) return;
    saveUndo(label);
    InsertTempoMapEntry();
    NotifyFxTempoMap();
    redrawAfterTempoChange();
}

// Cursor and play start move together; the view, readout, automation and
// Control Track selection follow.
void jumpCursorTo(std::uint64_t position) {
    const std::uint32_t p = std::uint32_t(std::min<std::uint64_t>(position, kLastTimePosition));
    mtCursor.cursor = mtCursor.playStart = p;
    MoveMtCursorLine();
    ShowPosition(p, sessionSampleRate, 0, 0, 0);
    RefreshAutomationState(p, 0);
    SelectCtrlTrackEntriesAt(p, 0);
}

// Map positions count from zeroLocate; a cursor before it counts as 0 rather than wrapping.
std::uint32_t relativeCursor() { return mtCursor.cursor > zeroLocate ? mtCursor.cursor - zeroLocate : 0; }

}  // namespace

// Returns 0 and a tempo in thousandths, or 1 with tempo not written. 120 gives 120000, 120.5 gives
// 120500, and a bare point at the end adds nothing.
std::int32_t ParseTempoText(const char* text, std::uint32_t* tempo) {
    const char* point = std::strchr(text, '.');
    const char* end = text + std::strlen(text);
    std::uint32_t whole = 0, fraction = 0;
    if (!parseDigits(text, point != nullptr ? point : end, &whole)) return 1;
    if (point != nullptr) {
        const char* digits = point + 1;
        const std::size_t n = std::size_t(end - digits);
        // The digits after the point are checked in full, even those dropped next: 120.0625 keeps
        // 062 and becomes 120062, without rounding.
        if (!parseDigits(digits, end, &fraction)) return 1;
        if (n > 3) {
            fraction = 0;
            parseDigits(digits, digits + 3, &fraction);
        } else {
            fraction *= n == 1 ? 100 : n == 2 ? 10 : 1;
        }
    }
    *tempo = KeepTempo(std::int64_t(std::min<std::uint64_t>(std::uint64_t(whole) * 1000 + fraction, kMaxTempo)));
    return 0;
}

// Each side of the slash may hold at most two digits, and an empty side reads as 0. The numerator
// is brought into 1 to 16, so 0/4 becomes 1/4 and 20/4 becomes 16/4. On a return of 1 neither
// output is written.
std::int32_t ParseTimeSignatureText(const char* text, std::uint32_t* numerator, std::uint32_t* denominator) {
    const char* slash = std::strchr(text, '/');
    if (slash == nullptr) return 1;
    const char* end = text + std::strlen(text);
    std::uint32_t n = 0, d = 0;
    if (slash - text > 2 || end - slash - 1 > 2) return 1;
    if (!parseDigits(text, slash, &n) || !parseDigits(slash + 1, end, &d)) return 1;
    *numerator = n == 0 ? 1 : std::min<std::uint32_t>(n, 16);
    *denominator = KeepDenominator(d);
    return 0;
}

void AskTempo(std::int32_t forEntry) { askTempo(forEntry); }
void AskTempoFromMarkedMeasures(std::int32_t forEntry) { askTempoFromMarkedMeasures(forEntry); }
void AskTimeSignature(std::int32_t forEntry) { askTimeSignature(forEntry); }

void ShowTicksPerQuarterMenu() {
    const plat::MenuH menu = plat::createPopupMenu();
    if (menu == 0) return;
    for (std::uint32_t i = 0; i < 11; ++i) {
        char text[48];
        std::snprintf(text, sizeof text, "%u Ticks Per Quarter Note", kTickResolutions[i]);
        std::uint32_t flags = plat::kMenuString;
        if (tempoSegment.ticksPerQuarterX10 == kTickResolutions[i] * 10) flags |= plat::kMenuChecked;
        plat::appendMenu(menu, flags, kFirstTicksItem + i, text);
    }
    plat::Point at{};
    plat::getCursorPos(at);
    popupMenuOpen = 1;
    const int chosen = plat::trackPopupMenu(menu, plat::kPopupReturnCommand, at.x + 8, at.y, mainHwnd);
    popupMenuOpen = 0;
    plat::destroyMenu(menu);
    FlushMouseMessages();
    // A menu closed without a choice returns 0, which falls below the first item number.
    if (chosen < int(kFirstTicksItem) || chosen > int(kFirstTicksItem + 10)) return;
    {
        std::lock_guard<plat::Lock> hold(timeDisplayLock);
        tempoSegment.ticksPerQuarterX10 = kTickResolutions[chosen - kFirstTicksItem] * 10;
        ComputeTempoScale(&tempoSegment);
        RetimeTempoMap(&tempoSegment);
    }
    redrawAfterTempoChange();
    if (tempoNotifySuppressed == 0) NotifyFxTempo();
}

// Returns 0 after recording the cursor's position as the pending one, or 1 after a warning. Kind 0
// demands the start of a measure, kind 1 the start of a beat.
std::int32_t CheckTempoMapChangePosition(std::int32_t kind) {
    if (timeDisplayMode != kDisplayTempo) {
        warn("Tempo Map Changes Can Only Be Entered When Tempo Mode Is Active!");
        return 1;
    }
    std::lock_guard<plat::Lock> hold(timeDisplayLock);
    // The cursor's position, converted as the readout converts it.
    TempoSegment& s = tempoSegment;
    const std::uint32_t rel = relativeCursor();
    SeekTempoSegmentByPosition(rel, &s, 0, -1);
    // The conversion works from the segment's own origin, which is added back afterwards. The min
    // turns a cursor before that origin into distance 0 instead of a wrapped number.
    SamplesToTempoPosition(rel - std::min(rel, s.originSample), &s);
    AddTempoSegmentOrigin(&s);
    // The tick has a fraction, and just its whole part is tested: 0.4 of a tick past the beat
    // still counts as on it.
    const std::int32_t wholeTick = FloorWithTolerance(s.positionTick);
    if (kind == 0 && (s.positionBeat != 0 || wholeTick != 0)) {
        warn("This Tempo Map Change Can Only Be Entered On Exact Measure Boundaries!\n(Activate Snap-To-Grid Mode)");
        return 1;
    }
    if (kind == 1 && wholeTick != 0) {
        warn("This Tempo Map Change Can Only Be Entered On Exact Beat Boundaries!\n(Activate Snap-To-Grid Mode)");
        return 1;
    }
    s.pendingMeasureCountChange = -1;
    s.pendingMeasure = s.positionMeasure;
    s.pendingBeat = s.positionBeat;
    s.pendingTick = s.positionTick;
    return 0;
}

// Relies on the segment already being sought to the cursor, as CheckTempoMapChangePosition does,
// so that entryIndex names the row the new entry replaces or follows.
void InsertTempoMapEntry() {
    std::lock_guard<plat::Lock> hold(timeDisplayLock);
    TempoSegment& s = tempoSegment;
    const std::uint32_t rel = relativeCursor();
    const std::int32_t loaded = std::clamp(s.entryIndex, 0, kTempoMapCapacity - 1);
    std::int32_t row = loaded;
    // On the exact start of the loaded row that row is overwritten; elsewhere a new row goes in
    // behind it. With row 2 loaded, the new row is 3 and the old row 3 moves to 4.
    if (rel != std::uint32_t(tempoMap.startSample[loaded])) {
        row = loaded + 1;
        // After the last row of a full map the new row is the one dropped.
        if (row >= kTempoMapCapacity) return;
        // Copied from the end backward, so that a row is moved on before it is overwritten. In a
        // full table the last row is lost.
        for (std::int32_t r = kTempoMapCapacity - 1; r > row; --r) CopyTempoMapRow(r, r - 1);
    }
    // A start of -1 marks the end of the table, so a row written there needs another start to
    // count as an entry.
    tempoMap.startSample[row] = 0;
    tempoMap.measureOffset[row] = 0;
    // Row 0 keeps its place at 0>0>0 and never renumbers.
    tempoMap.measure[row] = row == 0 ? 0 : s.pendingMeasure;
    tempoMap.beat[row] = row == 0 ? 0 : s.pendingBeat;
    tempoMap.tick[row] = row == 0 ? 0 : std::uint32_t(std::max(FloorWithTolerance(s.pendingTick), 0));
    tempoMap.tempo[row] = s.tempo;
    tempoMap.numerator[row] = s.numerator;
    tempoMap.denominator[row] = s.denominator;
    tempoMap.measureCountChange[row] = row == 0 ? -1 : s.pendingMeasureCountChange;
    RetimeTempoMap(&s);
    ComputeMeasureOffsets(&s);
    LoadTempoSegment(row, &s, 1, std::int32_t(mtView.samplesPerPixel));
}

void SetTempoMapTempo() { setAtPosition(1, "_Set-TempoMap-Tempo", askTempo); }
void SetTempoMapToMarkedMeasures() {
    setAtPosition(1, "_Set-TempoMap-To-Marked-Measures", askTempoFromMarkedMeasures);
}
// Kind 0, as a new signature may begin only with a measure, while the tempo commands pass 1 and
// may start on any beat.
void SetTempoMapTimeSignature() { setAtPosition(0, "_Set-TempoMap-Time-Signature", askTimeSignature); }

void SetTempoMapMeasureCount() {
    if (CheckTempoMapChangePosition(0) != 0) return;
    char initial[16];
    std::snprintf(initial, sizeof initial, "%u", tempoSegment.pendingMeasure + 1);
    if (!askText("Enter New Measure Count", "(1 - 99999)\n(New Value Must Move Backward", initial, 5, 100)) return;
    std::uint32_t value = 0;
    if (!parseDigits(textBuffer, textBuffer + std::strlen(textBuffer), &value)) {
        warn("Incorrect Format... Try Again!");
        return;
    }
    value = std::clamp<std::uint32_t>(value, 1, 99999);
    // Measures are counted from 0 inside and from 1 in the prompt. At pending measure 8 the prompt
    // shows 9: typing 10 is refused, 9 stores -1 for no change, and 5 stores 4.
    if (value - 1 > tempoSegment.pendingMeasure) {
        warn("Measure Count Changes May Not Step Forward!");
        return;
    }
    saveUndo("_Set-TempoMap-Measure-Count");
    tempoSegment.pendingMeasureCountChange =
        value - 1 == tempoSegment.pendingMeasure ? -1 : std::int32_t(value - 1);
    InsertTempoMapEntry();
    notifyTempoAndMap();
    redrawAfterTempoChange();
}

void ClearTempoMapEntry() {
    if (mtCursor.cursor <= zeroLocate) {
        warn("The Default Tempo Map Entry Can Not Be Cleared!");
        return;
    }
    const std::int32_t row = std::clamp(tempoSegment.entryIndex, 0, kTempoMapCapacity - 1);
    // Row 0 is the default entry, and a later row is hit just at its exact first sample. Refusing
    // row 0 also keeps row - 1 below from going negative.
    if (row == 0 || relativeCursor() != tempoSegment.spanStartSample) {
        warn("Current Position Is Not An Active Tempo Map Entry!\n"
             "Press The Shift-Right Arrow Key To Locate The Next Entry.");
        return;
    }
    if (!confirm("Clear Current Tempo Map Entry!\nAre You Sure?")) return;
    saveUndo("_Clear-TempoMap-Entry");
    {
        std::lock_guard<plat::Lock> hold(timeDisplayLock);
        // Copied forward this time: a row takes the contents of the one after it, so the cleared
        // row vanishes and nothing is overwritten before it is read.
        for (std::int32_t r = row; r + 1 < kTempoMapCapacity; ++r) CopyTempoMapRow(r, r + 1);
        // A full table's last row becomes the end row.
        EndTempoMapAt(kTempoMapCapacity - 1);
        RetimeTempoMap(&tempoSegment);
        ComputeMeasureOffsets(&tempoSegment);
        ++tempoNotifySuppressed;
        // If the cleared row was the last entry, row now holds the end mark, and the entry before
        // it is loaded instead.
        LoadTempoSegment(tempoMap.startSample[row] == -1 ? row - 1 : row, &tempoSegment, 1,
                         std::int32_t(mtView.samplesPerPixel));
        --tempoNotifySuppressed;
    }
    notifyTempoAndMap();
    redrawAfterTempoChange();
}

// A non-zero silent skips both the question and the undo state. Row 0 stays, as the table is ended
// at row 1.
void ClearTempoMap(std::int32_t silent) {
    if (silent == 0) {
        if (!confirm("Clear Entire Tempo Map!\nAre You Sure?")) return;
        saveUndo("_Clear-TempoMap");
    }
    {
        std::lock_guard<plat::Lock> hold(timeDisplayLock);
        EndTempoMapAt(1);
        ++tempoNotifySuppressed;
        LoadTempoSegment(0, &tempoSegment, 1, std::int32_t(mtView.samplesPerPixel));
        --tempoNotifySuppressed;
    }
    notifyTempoAndMap();
    redrawAfterTempoChange();
}

// Returns 0 outside tempo mode, and 1 inside it even when there is no next entry and the cursor
// stays.
std::int32_t GotoNextTempoMapEntry() {
    if (timeDisplayMode != kDisplayTempo) return 0;
    if (tempoSegment.nextStartSample == -1) return 1;
    jumpCursorTo(std::uint64_t(std::uint32_t(tempoSegment.nextStartSample)) + zeroLocate);
    return 1;
}

std::int32_t GotoPrevTempoMapEntry() {
    if (timeDisplayMode != kDisplayTempo) return 0;
    {
        std::lock_guard<plat::Lock> hold(timeDisplayLock);
        // Exactly on an entry's start the one before it is loaded; elsewhere in the span the
        // cursor just goes back to the start of the current entry.
        if (relativeCursor() == tempoSegment.spanStartSample && tempoSegment.entryIndex > 0)
            LoadTempoSegment(tempoSegment.entryIndex - 1, &tempoSegment, 1, std::int32_t(mtView.samplesPerPixel));
    }
    jumpCursorTo(std::uint64_t(tempoSegment.spanStartSample) + zeroLocate);
    return 1;
}

void GotoTempoPosition() {
    TempoSegment copy{};
    CopyTempoSegment(&copy);
    char initial[40];
    // Shown numbers count from 1 and leave out the measure offset; the reading below reverses
    // this. Measure 8 with offset 3 is shown as 6, and 6 typed gives 6 - 1 + 3 = 8 again.
    std::snprintf(initial, sizeof initial, "%05u>%02u>%03u",
                  unsigned(std::int64_t(copy.positionMeasure) - copy.measureOffset + 1), copy.positionBeat + 1,
                  unsigned(std::max(FloorWithTolerance(copy.positionTick), 0)));
    std::uint32_t measure = 0, beat = 0, tick = 0;
    for (;;) {
        if (!askText("Enter Tempo Position", "(mmmmm>bb>ttt)", initial, 12, 100)) return;
        const char* first = std::strchr(textBuffer, '>');
        const char* second = first != nullptr ? std::strchr(first + 1, '>') : nullptr;
        const char* end = textBuffer + std::strlen(textBuffer);
        const bool ok = first != nullptr && second != nullptr && parseDigits(textBuffer, first, &measure) &&
                        parseDigits(first + 1, second, &beat) && parseDigits(second + 1, end, &tick);
        if (ok) break;
        warn("Incorrect Format... Try Again!");
    }
    const std::int64_t absolute = std::int64_t(std::max<std::uint32_t>(measure, 1)) - 1 + copy.measureOffset;
    copy.positionMeasure = std::uint32_t(std::clamp<std::int64_t>(absolute, 0, kMaxTempoMeasure));
    copy.positionBeat = std::min(std::max<std::uint32_t>(beat, 1) - 1, copy.numerator);
    copy.positionTick = std::min(double(tick), copy.ticksPerBeat - 1);
    // The segment of the typed position has to be found first, since its origin is what makes the
    // position relative. The samples are counted from that origin, which the jump adds back.
    SeekTempoSegmentForGoto(&copy, 0, -1);
    SubtractTempoSegmentOrigin(&copy);
    jumpCursorTo(std::uint64_t(TempoPositionToSamples(&copy)) + copy.originSample + zeroLocate);
}
