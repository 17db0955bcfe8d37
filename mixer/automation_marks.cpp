// Automation marks over the MultiTrack lanes: one line per entry from the
// row's baseline, its height from the value or a fixed share of the row, its
// width from the slope, its colour from the parameter's class. The gallery's
// preview draws presets with the same shapes.
#include <algorithm>
#include <mutex>
#include <vector>

#include "app/locks.h"
#include "mixer/automation.h"
#include "mixer/automation_internal.h"
#include "mixer/automation_marks.h"
#include "mixer/mixer_params.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "session/session_tables.h"
#include "views/multitrack.h"

namespace {

// Draws one line per automation entry into the MultiTrack's back DC. For each requested row,
// DrawAutomationMarks copies the entries in view out of the track's list under automationLock,
// then, with the lock released, turns each into a MarkShape and has DrawAutomationMark stroke it.
// The shape depends only on channel kind, parameter, value and usable height, so it can be
// computed without a MultiTrack row. Pens are made on first use and kept in one table for all
// later drawing.
constexpr plat::Color kNormal[kMarkClasses] = {
    plat::rgb(255, 255, 64), plat::rgb(255, 64, 64),  plat::rgb(64, 64, 255),  plat::rgb(64, 255, 64),
    plat::rgb(64, 255, 255), plat::rgb(255, 64, 255), plat::rgb(255, 160, 64), plat::rgb(255, 255, 255)};
constexpr plat::Color kPale[kMarkClasses] = {
    plat::rgb(192, 192, 160), plat::rgb(192, 160, 160), plat::rgb(160, 160, 192), plat::rgb(160, 192, 160),
    plat::rgb(160, 192, 192), plat::rgb(192, 160, 192), plat::rgb(192, 160, 64),  plat::rgb(160, 160, 160)};

// Indexed by pale, then by mark class; 0 means not created yet. The handles are reused by later
// calls, so a caller must not delete a pen it was given.
plat::PenH markPens[2][kMarkClasses]{};

bool InRange(std::int32_t p, std::int32_t low, std::int32_t high) { return p >= low && p <= high; }

}  // namespace

plat::PenH AutomationMarkPen(std::int32_t markClass, bool pale) {
    plat::PenH& pen = markPens[pale ? 1 : 0][markClass];
    if (pen == 0) pen = plat::createPen(plat::kPenSolid, 1, (pale ? kPale : kNormal)[markClass]);
    return pen;
}

// Sorts the parameter by channel kind first, since the same number falls into different classes on
// inputs, returns and outputs. Fader-like values are scaled so that 400 fills the height: with h =
// 30, 40000 / 30 is 1333, and a value of 200 gives 20000 / 1333 = 15 pixels. The 64-bit product
// keeps a large value from overflowing before the division.
MarkShape AutomationMarkShape(std::int32_t kind, const AutomationEntry& e, std::int32_t usableHeight) {
    const std::int32_t h = usableHeight;
    // Integer division in this order, as the marks have always been drawn.
    const auto of400 = [h](std::int32_t v) { return std::int32_t(std::int64_t{v} * 100 / std::max(40000 / h, 1)); };
    // k is a percentage of the height: with h = 30 the divisor is 333, so share(50) is 15 and
    // share(25) is 7.
    const auto share = [h](std::int32_t k) { return k * 100 / std::max(10000 / h, 1); };
    const std::int32_t p = e.param, v = e.value;
    switch (kind) {
        case kChannelInput:
            if (p == 106) return {kMarkFaders, of400(v), true, true};
            if (InRange(p, 5, 25)) {
                // These five are scaled so that 66 fills the height instead of 400: with h = 30
                // the divisor is 220, and a value of 33 gives 15 pixels.
                const bool gain = p == 7 || p == 10 || p == 13 || p == 16 || p == 19;
                return {kMarkEqualiser,
                        gain ? std::int32_t(std::int64_t{v} * 100 / std::max(6600 / h, 1)) : share(75), false, true};
            }
            if (InRange(p, 26, 41))
                return {kMarkDynamics, p == 33 || p == 38 || p == 39 ? of400(v) : share(25), false, true};
            if (p == 103) return {kMarkMutes, share(50), true, true};
            // One parameter in each group of five takes its height from the value: 45, 50, 55, 60,
            // 65 and 70. The rest stand at 40 percent.
            if (InRange(p, 44, 73)) return {kMarkAux, (p - 45) % 5 == 0 ? of400(v) : share(40), false, true};
            if (InRange(p, 98, 101)) return {kMarkXy, p == 99 || p == 100 ? of400(v) : share(60), true, true};
            break;
        case kChannelReturn:
            if (p == 5) return {kMarkAux, of400(v), true, true};
            if (InRange(p, 39, 42)) return {kMarkXy, p == 40 || p == 41 ? of400(v) : share(60), true, true};
            if (p == 44) return {kMarkMutes, share(50), true, true};
            if (p == 47) return {kMarkFaders, of400(v), true, true};
            break;
        default:
            if (p == 36) return {kMarkFaders, of400(v), true, true};
            if (p != 34 && p != kPluginAutomationParam) return {kMarkMutes, share(50), true, true};
            break;
    }
    const bool pan = (kind == kChannelInput && p == 104) || (kind == kChannelReturn && (p == 3 || p == 45)) ||
                     (kind == kChannelOutput && p == 34);
    // What matched no case above ends here. Only pan entries keep their slope; the others are
    // drawn one sample wide, which is 0 pixels unless samplesPerPixel is 1, so they stand upright
    // although sloped is true.
    return {p == kPluginAutomationParam ? kMarkPlugin : kMarkOthers, share(15), true, pan};
}

void DrawAutomationMark(plat::DcH dc, const MarkShape& shape, std::int32_t x, std::int32_t baseline,
                        std::int32_t reference, std::int32_t slopeWidth, bool pale) {
    plat::selectObject(dc, AutomationMarkPen(shape.markClass, pale));
    plat::moveTo(dc, {x, baseline});
    plat::lineTo(dc, {shape.sloped ? x + slopeWidth : x, reference - shape.height});
}

std::int32_t DrawAutomationMarks(std::int32_t row, std::int32_t blit) {
    if (automationMode == 0 && dimmedAutomationView == 0) return 0;
    const bool pale = automationMode == 0;
    const plat::DcH dc = mtView.backDc;
    if (dc == 0) return 0;
    const MtViewState& v = mtView;
    const std::int32_t usable = v.rowHeight - 24;
    // A row too low for a mark draws none rather than dividing by its height.
    if (usable < 1 || v.samplesPerPixel == 0) return 0;
    const std::int32_t right = v.rowsRect.right;
    // Selected here mainly to obtain the DC's previous pen. DrawAutomationMark selects its own pen
    // and restores nothing, so the old one is put back once, after the last row.
    const plat::GdiObjectH oldPen = plat::selectObject(dc, AutomationMarkPen(kMarkOthers, pale));
    struct Seen {
        std::uint32_t position;
        std::int32_t slope, param, value;
    };
    std::vector<Seen> seen;
    for (std::int32_t i = 0; i < v.visibleRows && v.topRow + i < kMtTrackCount; ++i) {
        const std::int32_t r = v.topRow + i;
        // One row, the dirty rows (-2), or every visible row (66 and above, and -1).
        if (row >= 0 && row < kAutomatedChannels && r != row) continue;
        if (row == -2 && v.dirtyRows[r] == 0) continue;
        const std::int32_t track = RowTrack(r);
        if (track < 0) continue;
        const std::int32_t kind = channelKinds[track];
        // The type filter thins out only tracks of its own channel kind; tracks of other kinds
        // show every entry.
        const bool filtered = automationTypeFilter != 0 && kind == automationFilterType[1];
        seen.clear();
        {
            // Copied out, so the mix thread never waits on the drawing.
            std::lock_guard<plat::Lock> hold(automationLock);
            const AutomationList& list = AutomationListOf(-1, track);
            for (std::int32_t k = 0; list.entries != nullptr && k < list.count; ++k) {
                const AutomationEntry& e = list.entries[k];
                // Must come before the subtraction below: positions are unsigned, so an earlier
                // one would wrap to a huge offset.
                if (e.position < v.originSample) continue;
                // Stopping here relies on the list being in ascending position order.
                if (v.lanesLeftX + std::int64_t{(e.position - v.originSample) / v.samplesPerPixel} >= right) break;
                if (filtered && !AutomationFilterMatches(e, kind, automationFilterType[0], automationFilterType[1]))
                    continue;
                seen.push_back({e.position, e.slope, e.param, e.value});
            }
        }
        const std::int32_t top = v.rowTopY[i];
        // In a row 54 high, usable is 30, the baseline lies at top + 48 and the reference at top +
        // 38. A full-height mark ends at top + 8, and one of height 0 still rises 10 pixels.
        const std::int32_t baseline = top + v.rowHeight - 6, reference = top + v.rowHeight - 16;
        std::int32_t lastX = -1, lastParam = -1;
        for (const Seen& s : seen) {
            const std::int32_t x = v.lanesLeftX + std::int32_t((s.position - v.originSample) / v.samplesPerPixel);
            // Neighbouring entries of one parameter on the same pixel column collapse into the
            // first; an entry of another parameter between them breaks the run.
            const bool repeat = x == lastX && s.param == lastParam;
            lastX = x;
            lastParam = s.param;
            if (repeat) continue;
            AutomationEntry e{};
            e.param = s.param;
            e.value = s.value;
            const MarkShape shape = AutomationMarkShape(kind, e, usable);
            const std::uint32_t slope = s.slope <= 0 ? 1u : std::uint32_t(s.slope);
            const std::int32_t width = std::int32_t((shape.keepsSlope ? slope : 1u) / v.samplesPerPixel);
            DrawAutomationMark(dc, shape, x, baseline, reference, width, pale);
        }
    }
    plat::selectObject(dc, oldPen);
    if (blit != 0) BlitMtRows(row);
    return 0;
}
