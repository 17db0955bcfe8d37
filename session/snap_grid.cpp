// The snap grid: each time display mode's grid size, the snapping arithmetic,
// the size prompts and the tempo note-value menu.
#include "session/snap_grid.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/text_helpers.h"
#include "platform/ui/cursor.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_layout.h"
#include "platform/ui/menu_track.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

// Moves sample positions onto the lines of a grid whose unit follows the time display mode:
// milliseconds, SMPTE frames, samples or note values. Each mode's size is kept in prefs;
// snapGridSize is the working copy taken from the current mode's size, and 0 there turns snapping
// off. The prompts, the note menu and SetSnapGrid write prefs first and then renew that copy
// through takeCurrentModeSize. SnapToGrid reads the copy and picks the arithmetic for the mode; in
// tempo mode it also moves the shared tempoSegment. A separate search at the end finds the
// quietest frame around a position.
std::int32_t snapGridSize{};
std::int32_t gridBeforeAutoSnap{};
// Working copy of the preference of the same name; ToggleAutoSnapWhenShifting sets both together.
std::int32_t autoSnapWhenShifting{};

namespace {

constexpr std::uint32_t kMenuSnapToGrid = 40227;
constexpr std::uint32_t kMenuAutoSnapSelect = 40228;
constexpr std::uint32_t kMenuAutoSnapShift = 40293;
constexpr std::uint32_t kMenuAutoZeroCross = 40221;
constexpr std::uint32_t kFirstNoteItem = 10000;
// A marker, not a length: the ticks in a measure depend on the time signature, so
// PrepareTempoGridStep tests for this value and works the step out from the segment.
constexpr std::uint32_t kMeasureGrid = 20000;
// Shared by the prompts and SetSnapGrid, so a size from either source lands between 1 and these
// limits.
constexpr std::uint32_t kMaxSamplesGrid = 1000000, kMaxTimeGrid = 10000, kMaxSmpteGrid = 1000;

struct NoteValue {
    const char* text;
    std::uint32_t value;
};
// Values count 2400 to the quarter note: a dotted note is 3/2 of the plain one (3600) and a tuplet
// 2/3 (1600). The order matters as well, because SetSnapGrid takes an index into this table and
// ChooseTempoGridSize builds its item ids and separators from it.
constexpr NoteValue kNoteValues[22] = {
    {"Measure", 20000},
    {"Whole Note", 9600},
    {"Half Note", 4800},
    {"Quarter Note", 2400},
    {"Eigth Note", 1200},
    {"Sixteenth Note", 600},
    {"Thirty Second Note", 300},
    {"Sixty Fourth Note", 150},
    {"Dotted Whole Note", 14400},
    {"Dotted Half Note", 7200},
    {"Dotted Quarter Note", 3600},
    {"Dotted Eigth Note", 1800},
    {"Dotted Sixteenth Note", 900},
    {"Dotted Thirty Second Note", 450},
    {"Dotted Sixty Fourth Note", 225},
    {"Whole Note Tuplet", 6400},
    {"Half Note Tuplet", 3200},
    {"Quarter Note Tuplet", 1600},
    {"Eigth Note Tuplet", 800},
    {"Sixteenth Note Tuplet", 400},
    {"Thirty Second Note Tuplet", 200},
    {"Sixty Fourth Note Tuplet", 100},
};

std::uint32_t currentModeSize() {
    switch (timeDisplayMode.load()) {
        case kDisplayTime: return prefs.timeGridSize;
        case kDisplaySmpte: return prefs.smpteGridSize;
        case kDisplayTempo: return prefs.tempoGridSize;
        default: return prefs.samplesGridSize;
    }
}

// Does nothing while snapping is off, so changing a size never switches the grid on. It reads the
// size of the mode on display, so editing another mode's size leaves the active grid as it was.
void takeCurrentModeSize() {
    if (snapGridSize != 0) snapGridSize = std::int32_t(std::min<std::uint32_t>(currentModeSize(), 0x7FFFFFFF));
}

// The 64-bit sums of the snapping arithmetic are cut to kLastPosition here before they are
// narrowed to 32 bits.
std::uint32_t keepPosition(std::uint64_t position) {
    return std::uint32_t(std::min<std::uint64_t>(position, kLastPosition));
}

// Lower point, or the next one when the position lies at least the
// threshold past it; p 50 rounds halves up.
std::uint64_t byThreshold(std::uint64_t offset, std::uint64_t lower, std::uint64_t step, std::uint32_t percent) {
    const std::uint64_t threshold = step * percent / 100;
    return offset - lower >= threshold ? lower + step : lower;
}

// Lines lie at multiples of step, which must not be 0. Percent 0 moves on even from a line, and
// 100 gives the line one step below the one at or under r: with step 100, 250 becomes 300 for 0
// and 100 for 100. Within the first step 100 gives 0.
std::uint64_t snapAnchored(std::uint64_t r, std::uint64_t step, std::uint32_t percent) {
    const std::uint64_t lower = r / step * step;
    if (percent == 0) return lower + step;
    if (percent == 100) return r >= step ? lower - step : 0;
    return byThreshold(r, lower, step, percent);
}

// Percent 0 and 100 move by grid frames from the frame the position is in, without aligning to
// multiples of grid: frame 7 with grid 5 goes to frame 12 or 2. Other percentages choose between
// multiples, here frame 5 and one step beyond it.
std::uint64_t snapSmpte(std::uint32_t position, std::uint32_t grid, std::uint32_t percent) {
    const std::uint32_t rate = sessionSampleRate;
    const std::uint64_t f = SamplesToFrames(position, rate);
    const auto toSamples = [&](std::uint64_t frames) {
        return FramesToSamples(std::uint32_t(std::min<std::uint64_t>(frames, 0xFFFFFFFFu)), rate);
    };
    if (percent == 0) return toSamples(f + grid);
    if (percent == 100) return toSamples(f >= grid ? f - grid : 0);
    const std::uint64_t lower = toSamples(f / grid * grid);
    const std::uint64_t step = toSamples(grid);
    // Rounding between samples and frames can put lower past the position, which would wrap the
    // subtraction in byThreshold; the position is then returned as it came.
    if (step == 0 || lower > position) return position;
    return byThreshold(position, lower, step, percent);
}

// r is the position less the zero locate; the tempo segment follows it.
std::uint64_t snapTempo(std::uint32_t r, std::uint32_t percent, bool& changed) {
    TempoSegment& seg = tempoSegment;
    PrepareTempoGridStep(&seg);
    if (seg.gridStepTickCount <= 0) return r;
    // At or before the segment's first sample the loaded segment may be the wrong one. A step back
    // needs the one before it; otherwise the segment is looked up by position.
    if (r <= seg.spanStartSample) {
        if (percent == 100 && seg.entryIndex > 0) {
            LoadTempoSegment(seg.entryIndex - 1, &seg, 0, 0);
            changed = true;
        } else if (percent != 100 && SeekTempoSegmentByPosition(r, &seg, 0, 0) != 0) {
            changed = true;
        }
    }
    SamplesToTempoPosition(r - std::min(r, seg.spanStartSample), &seg);
    AddTempoSegmentOrigin(&seg);
    const double ticks = TempoPositionToTicks(&seg, 0);
    seg.positionTickCount = double(FloorWithTolerance(ticks / seg.gridStepTickCount)) * seg.gridStepTickCount;
    TicksToTempoPosition(&seg, 0);
    // Seeks the segment that holds the current tempo position before converting, as a step may
    // cross a tempo change. The origin is taken off for the conversion and put back afterwards, so
    // that a following add or subtract starts from the full position again.
    const auto samplesHere = [&]() -> std::uint64_t {
        if (SeekTempoSegmentByTempoPosition(&seg, 0, 0) != 0) changed = true;
        SubtractTempoSegmentOrigin(&seg);
        const std::uint64_t s = std::uint64_t(TempoPositionToSamples(&seg)) + seg.spanStartSample;
        AddTempoSegmentOrigin(&seg);
        return s;
    };
    const std::uint64_t lower = samplesHere();
    const auto next = [&]() {
        AddTempoPosition(&seg, seg.gridStepMeasures, seg.gridStepBeats, seg.gridStepTicks);
        return samplesHere();
    };
    if (percent == 0) return next();
    if (percent == 100) {
        // A position past a line goes back to that line; only one already on it goes a whole step
        // further back.
        if (r > lower) return lower;
        SubtractTempoPosition(&seg, seg.gridStepMeasures, seg.gridStepBeats, seg.gridStepTicks);
        return samplesHere();
    }
    const std::uint64_t upper = next();
    // Guards the division below, where lower equal to upper would divide by zero.
    if (upper <= lower) return lower;
    // How far r lies between the two lines, in whole percent: with lines at 1000 and 3000, 1990
    // gives 49 and stays low at percent 50, while 2000 gives 50 and goes up.
    const std::uint64_t q = (std::uint64_t(r) - std::min<std::uint64_t>(r, lower)) * 100 / (upper - lower);
    return q >= percent ? upper : lower;
}

// Digits up to the first other character; 0 or none gives 1, beyond the
// range or negative the maximum.
std::uint32_t typedGridSize(const char* text, std::uint32_t maximum) {
    const char* p = text;
    while (*p == ' ') ++p;
    if (*p == '-') return (p[1] >= '0' && p[1] <= '9') ? maximum : 1;
    if (*p == '+') ++p;
    std::uint64_t value = 0;
    // Stops growing at maximum + 1, so a long run of digits cannot overflow and still ends as the
    // maximum.
    for (; *p >= '0' && *p <= '9'; ++p) value = std::min<std::uint64_t>(value * 10 + std::uint64_t(*p - '0'), maximum + 1ull);
    if (value == 0) return 1;
    return std::uint32_t(std::min<std::uint64_t>(value, maximum));
}

// textBuffer carries the old size into the prompt and the answer out of it. A nonzero return or an
// empty text leaves size alone. size refers to a field of prefs, so it must be written before
// takeCurrentModeSize reads it.
void askGridSize(const char* title, const char* hint, std::int32_t length, std::uint32_t maximum,
                 std::uint32_t& size) {
    std::snprintf(textBuffer, sizeof textBuffer, "%u", size);
    if (PromptAtMouse(title, hint, 360, 100, length, 0) != 0 || textBuffer[0] == '\0') return;
    size = typedGridSize(textBuffer, maximum);
    takeCurrentModeSize();
}

}  // namespace

void ToggleSnapToGrid() {
    if (snapGridSize != 0) {
        snapGridSize = 0;
        SetMenuCheck(kMenuSnapToGrid, false);
    } else {
        snapGridSize = std::int32_t(std::min<std::uint32_t>(currentModeSize(), 0x7FFFFFFF));
        // The check follows the size actually taken: a stored size of 0 leaves snapping off and
        // the item unchecked.
        SetMenuCheck(kMenuSnapToGrid, snapGridSize != 0);
    }
    DrawTimeModeCaption();
}

void ToggleAutoSnapInSelectMode() {
    prefs.autoSnapInSelectMode = prefs.autoSnapInSelectMode != 0 ? 0 : 1;
    SetMenuCheck(kMenuAutoSnapSelect, prefs.autoSnapInSelectMode != 0);
}

void ToggleAutoSnapWhenShifting() {
    prefs.autoSnapWhenShifting = prefs.autoSnapWhenShifting != 0 ? 0 : 1;
    autoSnapWhenShifting = std::int32_t(prefs.autoSnapWhenShifting);
    SetMenuCheck(kMenuAutoSnapShift, prefs.autoSnapWhenShifting != 0);
}

void ToggleAutoZeroCross() {
    prefs.autoZeroCross = prefs.autoZeroCross != 0 ? 0 : 1;
    SetMenuCheck(kMenuAutoZeroCross, prefs.autoZeroCross != 0);
}

// Fills in the step for the segment's own meter and resolution, so it has to run again for a
// segment with another meter. A ticksPerQuarterX10 of 4800 means 480 ticks per quarter, and a grid
// of 1200 then gives 240 ticks.
void PrepareTempoGridStep(TempoSegment* segment) {
    if (std::uint32_t(snapGridSize) == kMeasureGrid) {
        segment->gridStepMeasures = 1;
        segment->gridStepBeats = 0;
        segment->gridStepTicks = 0;
        segment->gridStepTickCount = double(segment->numerator) * segment->ticksPerBeat;
        return;
    }
    segment->gridStepTickCount =
        double(segment->ticksPerQuarterX10 / 10) * (double(std::uint32_t(snapGridSize)) / 2400.0);
    // snapTempo adds and subtracts the step as measures, beats and ticks, so the tick count is
    // split up here too.
    TicksToTempoPosition(segment, 1);
}

// Samples and SMPTE grids count from sample 0, time and tempo grids from zeroLocate. The position
// is changed in place; a null pointer or a grid size of 0 changes nothing.
void SnapToGrid(std::uint32_t* position, std::int32_t percentWord) {
    if (snapGridSize == 0 || position == nullptr) return;
    const std::uint32_t percent = std::uint32_t(percentWord);
    const std::uint32_t grid = std::uint32_t(snapGridSize);
    const std::uint32_t at = std::min(*position, kLastPosition);
    const std::int32_t mode = timeDisplayMode.load();
    if (mode == kDisplaySamples) {
        *position = keepPosition(snapAnchored(at, grid, percent));
        return;
    }
    if (mode == kDisplaySmpte) {
        *position = keepPosition(snapSmpte(at, grid, percent));
        return;
    }
    // Time and tempo grids start at the zero locate.
    if (at < zeroLocate || (at == zeroLocate && percent == 100)) {
        if (percent == 0) *position = zeroLocate;
        else if (percent == 100) *position = 0;
        return;
    }
    const std::uint32_t r = at - zeroLocate;
    if (mode == kDisplayTempo) {
        bool changed = false;
        *position = keepPosition(std::uint64_t(zeroLocate) + snapTempo(r, percent, changed));
        if (changed) DrawTimeModeCaption();
        return;
    }
    // Milliseconds to samples, rounded down: 10 ms at 44100 is 441. A step of 0 would divide by
    // zero, hence the return below.
    const std::uint64_t step = std::uint64_t(grid) * sessionSampleRate / 1000;
    if (step == 0) return;
    std::uint64_t result;
    if (percent == 100) result = r >= step ? r / step * step - step : 0;
    else result = snapAnchored(r, step, percent);
    *position = keepPosition(std::uint64_t(zeroLocate) + result);
}

// The length passed in each of these three prompts is the digit count of the maximum: 5 here for
// 10000.
void AskTimeGridSize() {
    askGridSize("Enter Time Grid Size", "(MilliSeconds)\n(1 - 10000)", 5, kMaxTimeGrid, prefs.timeGridSize);
}

void AskSmpteGridSize() {
    askGridSize("Enter Smpte Grid Size", "(Frames)\n(1 - 1000)", 4, kMaxSmpteGrid, prefs.smpteGridSize);
}

void AskSamplesGridSize() {
    askGridSize("Enter Samples Grid Size", "(Samples)\n(1 - 1000000)", 7, kMaxSamplesGrid, prefs.samplesGridSize);
}

// Item ids are kFirstNoteItem plus the table index, so a result outside those 22 ids, such as 0,
// maps to no entry and leaves the size unchanged.
void ChooseTempoGridSize() {
    const plat::MenuH menu = plat::createPopupMenu();
    if (menu == 0) return;
    for (std::uint32_t k = 0; k < 22; ++k) {
        std::uint32_t flags = plat::kMenuString;
        if (kNoteValues[k].value == prefs.tempoGridSize) flags |= plat::kMenuChecked;
        plat::appendMenu(menu, flags, kFirstNoteItem + k, kNoteValues[k].text);
        if (k == 0 || k == 7 || k == 14) plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    }
    const int chosen = TrackPopupAtMouse(menu, 8);
    const int k = chosen - int(kFirstNoteItem);
    if (k < 0 || k >= 22) return;
    prefs.tempoGridSize = kNoteValues[k].value;
    takeCurrentModeSize();
}

// Snapping goes on first, since takeCurrentModeSize ignores a new size while it is off. It stays
// on even if the prompt is then abandoned.
void EditGridSize() {
    if (snapGridSize == 0) ToggleSnapToGrid();
    switch (timeDisplayMode.load()) {
        case kDisplayTime: AskTimeGridSize(); break;
        case kDisplaySmpte: AskSmpteGridSize(); break;
        case kDisplayTempo: ChooseTempoGridSize(); break;
        default: AskSamplesGridSize(); break;
    }
}

// -1 leaves the mode or the size as it is. The mode is set first because both the toggle and the
// size work on the mode on display.
void SetSnapGrid(std::int32_t enable, std::int32_t timeMode, std::int32_t size) {
    if (timeMode != -1) SetTimeDisplayMode(timeMode);
    if ((enable != 0) != (snapGridSize != 0)) ToggleSnapToGrid();
    if (size != -1) {
        // A plug-in's size keeps to the prompts' ranges.
        const auto within = [&](std::uint32_t maximum) {
            return std::uint32_t(std::clamp<std::int64_t>(size, 1, maximum));
        };
        switch (timeDisplayMode.load()) {
            case kDisplayTime: prefs.timeGridSize = within(kMaxTimeGrid); break;
            case kDisplaySmpte: prefs.smpteGridSize = within(kMaxSmpteGrid); break;
            case kDisplayTempo:
                // In tempo mode size is an index into kNoteValues, so 3 selects the quarter note;
                // an index outside the table is ignored, not clamped.
                if (size >= 0 && size < 22) prefs.tempoGridSize = kNoteValues[size].value;
                break;
            default: prefs.samplesGridSize = within(kMaxSamplesGrid); break;
        }
    }
    takeCurrentModeSize();
}

// The quietest frame near the centre; ties go to the nearer, then the later.
std::int32_t FindNearestZeroCross(const StereoFrame* frames, std::uint32_t count, std::uint32_t centre) {
    if (frames == nullptr) return 0;
    const auto level = [&](std::uint32_t k) {
        // Widened to 64 bits before abs, so the most negative 32-bit sample does not overflow.
        const std::uint64_t sum = std::uint64_t(std::abs(std::int64_t(frames[k].left))) +
                                  std::uint64_t(std::abs(std::int64_t(frames[k].right)));
        return sum / 2;
    };
    bool haveBack = false, haveFore = false;
    std::uint64_t backLevel = 0, foreLevel = 0;
    std::uint32_t backDistance = 0, foreDistance = 0;
    // Walks back from centre, or from the last frame if centre lies beyond it, and stops at frame
    // 1. The strict comparison keeps the nearer of two equal frames, as it does in the forward
    // loop.
    for (std::uint32_t k = std::min(centre, count == 0 ? 0 : count - 1); k >= 1 && k <= centre; --k) {
        const std::uint64_t l = level(k);
        if (!haveBack || l < backLevel) {
            haveBack = true;
            backLevel = l;
            backDistance = centre - k;
        }
    }
    for (std::uint32_t k = centre; k < count; ++k) {
        const std::uint64_t l = level(k);
        if (!haveFore || l < foreLevel) {
            haveFore = true;
            foreLevel = l;
            foreDistance = k - centre;
        }
    }
    if (!haveBack) return haveFore ? std::int32_t(foreDistance) : 0;
    if (!haveFore) return -std::int32_t(backDistance);
    if (backLevel < foreLevel || (backLevel == foreLevel && backDistance < foreDistance))
        return -std::int32_t(backDistance);
    return std::int32_t(foreDistance);
}
