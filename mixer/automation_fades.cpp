// The fade commands: a run of entries from the value in force at the cursor
// (or the marks' start) to the next automation change, spaced along the fader
// curve for levels and evenly for everything else, and the XY pan's
// two-coordinate ramp.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "app/locks.h"
#include "mixer/automation.h"
#include "mixer/automation_internal.h"
#include "mixer/mixer_params.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/undo.h"
#include "views/multitrack.h"

namespace {

// Value units between neighbouring points of a ramp, so a fade from 0 to 320 takes 160 steps.
constexpr std::int32_t kFadeStep = 2;

// Indexed by whole percent from 0 to 100. The curve climbs quickly and then flattens, reaching
// 7450 of 10000 at index 50, so the first half of a falling fade's value steps takes 74.5% of its
// time.
constexpr std::int32_t kFaderCurve[101] = {
    0,    190,  378,  564,  748,  930,  1110, 1280, 1444, 1628, 1810, 1990, 2168, 2344, 2518, 2690, 2860,
    3028, 3194, 3358, 3520, 3680, 3838, 3994, 4148, 4300, 4450, 4598, 4744, 4888, 5030, 5170, 5308, 5444,
    5578, 5710, 5840, 5968, 6094, 6218, 6340, 6460, 6578, 6694, 6808, 6920, 7030, 7138, 7244, 7348, 7450,
    7550, 7648, 7744, 7838, 7930, 8020, 8108, 8194, 8278, 8360, 8440, 8518, 8594, 8668, 8740, 8810, 8878,
    8944, 9008, 9070, 9130, 9188, 9244, 9298, 9350, 9400, 9448, 9494, 9538, 9580, 9620, 9658, 9694, 9728,
    9760, 9790, 9818, 9844, 9868, 9890, 9910, 9928, 9944, 9958, 9970, 9980, 9988, 9994, 9998, 10000};

// A value within 1e-9 below an integer counts as that integer.
std::int64_t FloorNear(double v) {
    // Products such as i * (100.0 / n) can land a hair under a whole number, and a plain floor
    // would then pick the table entry below.
    const double up = std::ceil(v);
    return std::int64_t(up - v < 1e-9 ? up : std::floor(v));
}

// Ten-thousandths of the span at x percent of the ramp.
std::int64_t CurveAt(bool faderCurve, double x) {
    // Interpolates linearly between neighbouring entries. With the fader curve, x = 12.5 gives k =
    // 12 and 2168 + 0.5 * (2344 - 2168) = 2256; the even spacing gives 1250.
    const std::int64_t k = std::clamp<std::int64_t>(FloorNear(x), 0, 100);
    const auto at = [faderCurve](std::int64_t i) { return std::int64_t(faderCurve ? kFaderCurve[i] : 100 * i); };
    // Index 100 is the last entry, so this return has to come before at(k + 1) is read.
    if (k >= 100) return at(100);
    return at(k) + FloorNear((x - double(k)) * double(at(k + 1) - at(k)));
}

// Halves round away from zero because half the divisor is added first: 7 * 5000 / 10000 gives 4,
// not 3. The rounding assumes a positive c, and 64 bits leave ample room for 10000 times a 32-bit
// span.
std::int64_t MulDiv64(std::int64_t a, std::int64_t b, std::int64_t c) {
    if (c == 0) return 0;
    const std::int64_t p = a * b;
    return p >= 0 ? (p + c / 2) / c : (p - c / 2) / c;
}

// Inputs match on 45, 50, 55, 60, 65 and 70 as well as 106. A match selects both the fader slope
// and the curved spacing.
bool IsLevel(std::int32_t kind, std::int32_t param) {
    switch (kind) {
        case kChannelInput: return param == 106 || (param >= 45 && param <= 70 && (param - 45) % 5 == 0);
        case kChannelReturn: return param == 47;
        default: return param == 36;
    }
}

// One parameter per channel kind counts as pan here. The aux pans of the type menu, input
// parameter 44 for instance, do not match and keep a slope of 1.
bool IsPan(std::int32_t kind, std::int32_t param) {
    return (kind == kChannelInput && param == 104) || (kind == kChannelReturn && param == 45) ||
           (kind == kChannelOutput && param == 34);
}

// The last three fields pick out one plug-in control. They stay -1 for mixer parameters, and
// WriteFade copies them into the entries either way.
struct FadeTarget {
    std::int32_t param, defaultValue, minimum, maximum, slope;
    bool faderCurve;
    std::int32_t control = -1, module = -1, instance = -1;
};

// Plug-in controls share a single parameter number, so control, module and instance have to match
// as well.
bool SameTarget(const AutomationEntry& e, const FadeTarget& f) {
    if (e.param != f.param) return false;
    return f.param != kPluginAutomationParam ||
           (e.control == f.control && e.module == f.module && e.instance == f.instance);
}

// The fade runs from vs at start to t at end. leaveOutLast means that end is the position of an
// existing entry, which then serves as the final point.
struct Span {
    std::uint32_t start, end;
    bool leaveOutLast;
    std::int32_t vs, t;
    std::int32_t insertAt;
};

// Steps 4-6: the span, the value in force and the next change.
Span ScanSpan(const AutomationList& list, const FadeTarget& f, std::int32_t vs, std::int32_t t, std::int32_t d,
              bool matchPlugin) {
    // Both callers hold automationLock during the scan. Marks that are equal or reversed count as
    // no marks, and the cursor is used instead.
    const bool marked = mtMarks.markBegin < mtMarks.markEnd;
    Span s{};
    s.start = marked ? mtMarks.markBegin : mtCursor.cursor;
    // Two seconds is the default length. The sum is made in 64 bits so that a start close to the
    // 32-bit limit is cut to kTimelineEnd instead of wrapping round.
    s.end = marked ? mtMarks.markEnd
                   : std::uint32_t(std::min<std::uint64_t>(std::uint64_t{s.start} + 2ull * sessionSampleRate, kTimelineEnd));
    // The caller's values are fallbacks: they stand where no matching entry lies before or after
    // the start.
    s.vs = vs;
    s.t = t;
    if (list.count == 0) return s;
    bool anyOfParam = false, next = false;
    for (std::int32_t i = 0; i < list.count; ++i) {
        const AutomationEntry& e = list.entries[i];
        if (matchPlugin ? !SameTarget(e, f) : e.param != f.param) continue;
        anyOfParam = true;
        // The last match at or before the start wins. An entry exactly at the start is the value
        // in force, not the next change.
        if (e.position <= s.start) {
            s.vs = e.value;
            s.insertAt = i;
        } else {
            // With marks set, the next entry supplies the target value only; the end stays at the
            // mark even if that entry lies beyond it. Stopping at the first later match relies on
            // the list being in position order.
            s.t = e.value;
            next = true;
            if (!marked) {
                s.end = e.position;
                s.leaveOutLast = true;
            }
            break;
        }
    }
    if (!anyOfParam) s.insertAt = list.count;
    // From 0 with no later change there is nothing to fade down to, so the ramp goes up to d
    // instead.
    if (!next && s.vs == 0) s.t = d;
    return s;
}

bool StartsMtEntry(std::int32_t track, std::uint32_t position) {
    MtEntryCursor c{};
    FindMtEntryAt(-1, track, position, &c);
    return c.pastEnd == 0 && c.atStart != 0;
}

void StoreFadeUndo() {
    std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "%s", "_Fade-To-Next-Automation-Entry");
    SaveEdlUndoState(0, kUndoKeepFiles);
}

struct Point {
    std::uint32_t position;
    std::int32_t value;
};

// Opens the slots, fills them and sorts; false after the growth warning.
bool WriteFade(std::int32_t track, const FadeTarget& f, std::int32_t insertAt, const std::vector<Point>& points,
               bool firstJumps) {
    // The count of new entries is known before locking, so LockWithRoom can be asked for all the
    // slots at once and nothing is half written when it fails.
    const std::int32_t layer = CurrentLayer(-1, track);
    std::unique_lock<plat::Lock> hold(automationLock, std::defer_lock);
    if (!LockWithRoom(hold, layer, track, std::int32_t(points.size()))) return false;
    AutomationList& list = automationLists[layer][track];
    // The lock was released after ScanSpan, so the list may have changed length since the index
    // was found.
    insertAt = std::clamp(insertAt, 0, list.count);
    InsertAutomationSlots(list, insertAt, std::int32_t(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        AutomationEntry& e = list.entries[insertAt + std::int32_t(i)];
        // A slope of 1 sample replaces the ramp on the first point when a MultiTrack entry begins
        // exactly there.
        FillAutomationEntry(e, points[i].position, 1, i == 0 && firstJumps ? 1 : f.slope, f.param, points[i].value,
                            f.minimum, f.maximum);
        e.control = f.control;
        e.module = f.module;
        e.instance = f.instance;
    }
    hold.unlock();
    // The new entries went in as one block, while entries of other parameters may lie between
    // their positions. Sorting restores the position order that ScanSpan depends on.
    SortAutomationList(track, layer);
    return true;
}

void FinishFade(std::int32_t refresh) {
    RedrawMtTracks(hotTrack.hotRow, 0);
    if (refresh != 0) RefreshAutomationState(mtCursor.cursor, 0);
    sessionModified = 1;
}

}  // namespace

void FadeToNextAutomationEntry(std::int32_t upOnly) {
    if (automationMode == 0) return;
    const std::int32_t track = RowTrack(hotTrack.hotRow);
    if (track < 0) return;
    const std::int32_t kind = channelKinds[track];
    FadeTarget f{};
    if (automationTypeFilter == 0) {
        // Indexed by channel kind: inputs, returns, outputs. With the type filter off, the command
        // works on the hot track's fader.
        static constexpr std::int32_t kFaders[3] = {106, 47, 36};
        f = FadeTarget{kFaders[kind], 320, 0, 400, defaultFaderSlope, true};
    } else {
        // A filter set for another channel kind has no meaning on this track, since parameter
        // numbers are counted per kind.
        if (kind != automationFilterType[1]) return;
        const std::int32_t param = automationFilterType[0];
        if (param < 0) return;
        if ((kind == kChannelInput && param == 98) || (kind == kChannelReturn && param == 39)) {
            // The XY pan packs two coordinates into one value and needs its own stepping. That
            // function stores its own undo state, so the branch leaves before StoreFadeUndo.
            FadeXyPanToNextAutomationEntry(upOnly, kind, param);
            return;
        }
        if (param == kPluginAutomationParam) {
            // The filter words hold the whole plug-in target: 2 to 4 are control, module and
            // instance, 5 and 6 the value range.
            f = FadeTarget{param, 0, automationFilterType[5], automationFilterType[6], 1, false,
                           automationFilterType[2], automationFilterType[3], automationFilterType[4]};
        } else {
            const MixerParamInfo& info = mixerParamInfo[kind][param];
            f = FadeTarget{param, info.defaultValue, info.minimum, info.maximum, 1, false};
            if (IsPan(kind, param)) f.slope = defaultPanSlope;
            if (IsLevel(kind, param)) f.slope = defaultFaderSlope, f.faderCurve = true;
        }
    }
    const bool plugin = f.param == kPluginAutomationParam;
    const std::int32_t d = plugin ? f.maximum : f.defaultValue;
    StoreFadeUndo();
    std::int32_t vs = 0, t = 0;
    // Starting assumptions for a track without matching entries: upOnly rises from the minimum to
    // d, otherwise the fade falls from the static value, or a plug-in's maximum, to the minimum.
    if (upOnly != 0) vs = f.minimum, t = d;
    else vs = plugin ? f.maximum : mixerStaticParams[track][f.param], t = f.minimum;
    Span s{};
    {
        std::lock_guard<plat::Lock> hold(automationLock);
        s = ScanSpan(AutomationListOf(-1, track), f, vs, t, d, true);
    }
    bool rising = s.t > s.vs;
    // When upOnly finds a falling or flat span, it starts again from the minimum. With 300 in
    // force and 200 next, a range from 0 gives a rise from 0 to 200.
    if (upOnly != 0 && !rising) {
        s.vs = f.minimum;
        if (s.t == 0) s.t = d;
        if (s.t < f.minimum) return;
        rising = true;
    }
    const std::int32_t n = std::abs(s.t - s.vs) / kFadeStep;
    if (n < 1 || s.end < s.start) return;
    const std::int64_t span = std::int64_t{s.end} - s.start;
    std::vector<Point> points;
    std::int32_t value = s.vs;
    for (std::int32_t i = 0; i <= n; ++i) {
        if (i == n && s.leaveOutLast) break;
        std::int64_t position = s.start;
        if (i == n) {
            position = s.end;
        } else if (i > 0) {
            // A falling fade reads the curve forwards and a rising one reads it mirrored from the
            // end. For 0 to 320 over 96000 samples, n is 160; point 80 sits at x = 50, thus 96000
            // - 71520 = 24480 samples after the start with value 160.
            const double step = 100.0 / double(n);
            position = rising ? s.start + span - MulDiv64(CurveAt(f.faderCurve, double(n - i) * step), span, 10000)
                              : s.start + MulDiv64(CurveAt(f.faderCurve, double(i) * step), span, 10000);
        }
        // A falling value of 2 or less goes straight to the target instead of stepping below zero.
        if (i > 0) value = rising ? std::min(value + kFadeStep, s.t) : (value > kFadeStep ? value - kFadeStep : s.t);
        // Over an odd distance the steps of 2 fall one short: the end point is the target.
        if (i == n) value = s.t;
        points.push_back({std::uint32_t(position), value});
    }
    if (!WriteFade(track, f, s.insertAt, points, StartsMtEntry(track, s.start))) return;
    FinishFade(1);
}

void FadeXyPanToNextAutomationEntry(std::int32_t upOnly, std::int32_t kind, AutomationParamId param) {
    const std::int32_t track = RowTrack(hotTrack.hotRow);
    if (track < 0 || channelKinds[track] != kind) return;
    const MixerParamInfo& info = mixerParamInfo[kind][param];
    const FadeTarget f{param, info.defaultValue, info.minimum, info.maximum, defaultPanSlope, false};
    StoreFadeUndo();
    // The word carries x in its upper 16 bits and y in its lower 16. It passes through ScanSpan
    // whole and is split afterwards, so a value in force of 0 there means both coordinates are 0.
    std::int32_t vs = upOnly != 0 ? f.minimum : mixerStaticParams[track][param];
    std::int32_t t = upOnly != 0 ? f.defaultValue : f.minimum;
    Span s{};
    {
        std::lock_guard<plat::Lock> hold(automationLock);
        s = ScanSpan(AutomationListOf(-1, track), f, vs, t, f.defaultValue, false);
    }
    // The unsigned shift keeps an x of 0x8000 or more from coming out negative.
    const auto xOf = [](std::int32_t w) { return std::int32_t(std::uint32_t(w) >> 16); };
    const auto yOf = [](std::int32_t w) { return w & 0xFFFF; };
    std::int32_t from[2] = {xOf(s.vs), yOf(s.vs)}, to[2] = {xOf(s.t), yOf(s.t)};
    const std::int32_t centre[2] = {xOf(f.defaultValue), yOf(f.defaultValue)};
    // Each coordinate is judged by itself: one that would not rise restarts from 0, and a target
    // of 0 becomes the centre, while the other coordinate keeps its path.
    if (upOnly != 0)
        for (std::int32_t c = 0; c < 2; ++c)
            if (to[c] <= from[c]) {
                from[c] = 0;
                if (to[c] == 0) to[c] = centre[c];
            }
    const std::int32_t steps[2] = {std::abs(to[0] - from[0]) / kFadeStep, std::abs(to[1] - from[1]) / kFadeStep};
    const std::int32_t n = std::max(steps[0], steps[1]);
    // This check also protects the divisions by n below.
    if (n < 1 || s.end < s.start) return;
    // The coordinate with fewer steps moves in thousandths, its remainder carried.
    std::int32_t at[2] = {from[0], from[1]};
    std::int64_t per[2], carry[2] = {0, 0};
    // If x moves 200 and y moves 50, n is 100. x then moves 2000 thousandths per point and y 500,
    // so y changes by 1 at every second point.
    for (std::int32_t c = 0; c < 2; ++c)
        per[c] = steps[c] == n ? std::int64_t{kFadeStep} * 1000 : std::int64_t{std::abs(to[c] - from[c])} * 1000 / n;
    const std::int64_t span = std::int64_t{s.end} - s.start;
    std::vector<Point> points;
    for (std::int32_t i = 0; i <= n; ++i) {
        if (i > 0)
            for (std::int32_t c = 0; c < 2; ++c) {
                carry[c] += per[c];
                const std::int32_t move = std::int32_t(carry[c] / 1000);
                carry[c] %= 1000;
                // The limits stop a coordinate at its target, and a move as large as the value
                // left goes directly there, so neither half of the packed word can turn negative.
                if (to[c] > from[c]) at[c] = std::min(at[c] + move, to[c]);
                else if (to[c] < from[c]) at[c] = move >= at[c] ? to[c] : std::max(at[c] - move, to[c]);
            }
        const std::int64_t position = i == n ? s.end : s.start + MulDiv64(i, span, n);
        points.push_back({std::uint32_t(position), std::int32_t(std::uint32_t(at[0]) << 16 | std::uint32_t(at[1]))});
    }
    if (!WriteFade(track, f, s.insertAt, points, StartsMtEntry(track, s.start))) return;
    // Unlike the other fades, this one passes 0 and skips RefreshAutomationState.
    FinishFade(0);
}
