// Three small automation tools: the type filter that narrows the MultiTrack's
// marks and every automation edit to one parameter, the default ramp lengths
// with the slope prompt, and the arithmetic of offset mode.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_menu.h"
#include "app/view_management.h"
#include "engine/gain_stages.h"
#include "mixer/automation.h"
#include "mixer/automation_internal.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "platform/ui/menu.h"
#include "plugins/fx_modules.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/undo.h"
#include "shared/fx_call_block.h"
#include "sync/stations.h"
#include "views/multitrack.h"

std::int32_t automationTypeFilter{};
// The three default slopes are lengths in samples; the prompts and menu texts convert them to
// milliseconds. At 48000 Hz, 1000 samples show as 20 ms.
std::int32_t defaultMuteSlope = 200;
std::int32_t defaultFaderSlope = 1000;
std::int32_t defaultPanSlope = 1324;

namespace {

constexpr std::int32_t kLongestSlope = 999999;

// Never returns 0, because the slope conversions and the prompt's hint divide by it.
std::uint32_t Rate() { return sessionSampleRate == 0 ? 1u : sessionSampleRate; }

// The filter's word from the last entry the refresh applied on the hot row.
void AdoptHotTrackType(std::int32_t param, std::int32_t kind) {
    // Parameter and kind come from the caller because word 1 means different things in the two
    // arrays: a track number in hotTrackAutomationType, a channel kind in the filter. Words 2 to 6
    // carry over unchanged.
    automationFilterType[0] = param;
    automationFilterType[1] = kind;
    for (std::int32_t i = 2; i < 7; ++i) automationFilterType[i] = hotTrackAutomationType[i];
}

void TellStations(std::int32_t on, std::int32_t redraw) {
    // The parameters have to be in netParams before a message goes out. While netExecuting is set
    // nothing is sent, and a station that is neither remote nor host stays silent too.
    netParams[0] = on;
    netParams[1] = redraw;
    if (stationMode == kStationRemote && netExecuting == 0) SendRemoteMessage(452);
    else if (stationMode == kStationHost && netExecuting == 0) SendHostMessage(10452, 0, kToAllStations);
}

// The id encodes channel kind and parameter as TypeMenuId builds them, so a wrong id would select
// another parameter.
struct TypeItem {
    std::int32_t id;
    const char* text;
};
// 0 starts a new column.
constexpr TypeItem kTypeItems[] = {
    {10000, "All Data Types"}, {10001, "Input Attenuator"}, {10002, "Input Phase Sw"}, {10003, "Input Swap LR"},
    {10004, "Input Mono Sw"}, {10005, "Input Eq-5 Q"}, {10006, "Input Eq-5 Freq"}, {10007, "Input Eq-5 Gain"},
    {10008, "Input Eq-4 Q"}, {10009, "Input Eq-4 Freq"}, {10010, "Input Eq-4 Gain"}, {10011, "Input Eq-3 Q"},
    {10012, "Input Eq-3 Freq"}, {10013, "Input Eq-3 Gain"}, {10014, "Input Eq-2 Q"}, {10015, "Input Eq-2 Freq"},
    {10016, "Input Eq-2 Gain"}, {10017, "Input Eq-1 Q"}, {10018, "Input Eq-1 Freq"}, {10019, "Input Eq-1 Gain"},
    {10020, "Input Eq-HiCut Freq"}, {10022, "Input Eq-HiCut Sw"}, {10021, "Input Eq-LoCut Freq"},
    {10023, "Input Eq-LoCut Sw"}, {10024, "Input Eq-Reset Sw"}, {10025, "Input Eq-In Sw"}, {0, nullptr},
    {10027, "Input Dyn-Key Eq Hi"}, {10028, "Input Dyn-Key Eq Lo"}, {10030, "Input Dyn-Gate Attack"},
    {10031, "Input Dyn-Gate Release"}, {10032, "Input Dyn-Gate Floor"}, {10033, "Input Dyn-Gate Threshold"},
    {10034, "Input Dyn-Gate On Sw"}, {10035, "Input Dyn-Comp Attack"}, {10036, "Input Dyn-Comp Release"},
    {10037, "Input Dyn-Comp Ratio"}, {10038, "Input Dyn-Comp Threshold"}, {10039, "Input Dyn-Comp Gain"},
    {10041, "Input Dyn-Comp On Sw"}, {10042, "Input Fx-Pre Sw"}, {10043, "Input Fx-Pst Sw"}, {10098, "Input XY-Pan"},
    {10099, "Input XY-Pan Sub"}, {10100, "Input XY-Pan Center"}, {10101, "Input XY-Pan In Sw"},
    {10110, "Input XY-Pan LF Sw"}, {10111, "Input XY-Pan CF Sw"}, {10112, "Input XY-Pan RF Sw"},
    {10113, "Input XY-Pan LC Sw"}, {10114, "Input XY-Pan RC Sw"}, {10115, "Input XY-Pan LR Sw"},
    {10116, "Input XY-Pan CR Sw"}, {10117, "Input XY-Pan RR Sw"}, {10103, "Input Mute Sw"}, {10104, "Input Pan"},
    {10106, "Input Fader"}, {0, nullptr}, {10044, "Input Aux-1 Pan"}, {10045, "Input Aux-1 Level"},
    {10046, "Input Aux-1 In Sw"}, {10047, "Input Aux-1 Pst Fader Sw"}, {10048, "Input Aux-1 Pst Fx Sw"},
    {10049, "Input Aux-2 Pan"}, {10050, "Input Aux-2 Level"}, {10051, "Input Aux-2 In Sw"},
    {10052, "Input Aux-2 Pst Fader Sw"}, {10053, "Input Aux-2 Pst Fx Sw"}, {10054, "Input Aux-3 Pan"},
    {10055, "Input Aux-3 Level"}, {10056, "Input Aux-3 In Sw"}, {10057, "Input Aux-3 Pst Fader Sw"},
    {10058, "Input Aux-3 Pst Fx Sw"}, {10059, "Input Aux-4 Pan"}, {10060, "Input Aux-4 Level"},
    {10061, "Input Aux-4 In Sw"}, {10062, "Input Aux-4 Pst Fader Sw"}, {10063, "Input Aux-4 Pst Fx Sw"},
    {10064, "Input Aux-5 Pan"}, {10065, "Input Aux-5 Level"}, {10066, "Input Aux-5 In Sw"},
    {10067, "Input Aux-5 Pst Fader Sw"}, {10068, "Input Aux-5 Pst Fx Sw"}, {10069, "Input Aux-6 Pan"},
    {10070, "Input Aux-6 Level"}, {10071, "Input Aux-6 In Sw"}, {10072, "Input Aux-6 Pst Fader Sw"},
    {10073, "Input Aux-6 Pst Fx Sw"}, {0, nullptr}, {10203, "Return Aux-Master Pan"},
    {10205, "Return Aux-Master Fader"}, {10209, "Return Attenuator"}, {10210, "Return Phase Sw"},
    {10211, "Return Swap LR"}, {10212, "Return Mono Sw"}, {10213, "Return Fx-Pre Sw"}, {10214, "Return Fx-Pst Sw"},
    {10239, "Return XY-Pan"}, {10240, "Return XY-Pan Sub"}, {10241, "Return XY-Pan Center"},
    {10242, "Return XY-Pan In Sw"}, {10250, "Return XY-Pan LF Sw"}, {10251, "Return XY-Pan CF Sw"},
    {10252, "Return XY-Pan RF Sw"}, {10253, "Return XY-Pan LC Sw"}, {10254, "Return XY-Pan RC Sw"},
    {10255, "Return XY-Pan LR Sw"}, {10256, "Return XY-Pan CR Sw"}, {10257, "Return XY-Pan RR Sw"},
    {10244, "Return Mute Sw"}, {10245, "Return Pan"}, {10247, "Return Fader"}, {0, nullptr},
    {10400, "Output Mono Sw"}, {10401, "Output Fx-Pre Sw"}, {10402, "Output Fx-Pst Sw"},
    {10403, "Output Fx-FinalRes Sw"}, {10440, "Output Mute Sw"}, {10434, "Output Pan"}, {10436, "Output Fader"},
    {10119, "Input Fx PlugIn"},
};

// The menu id of a filter: 10000 + param for inputs, 10200 + for returns, 10400 + for outputs.
std::int32_t TypeMenuId(std::int32_t kind, std::int32_t param) {
    // A filter with no known parameter or kind ticks the "All Data Types" item. Otherwise,
    // parameter 47 of a return, kind 1, gives 10000 + 200 + 47 = 10247.
    if (kind < 0 || param < 0) return 10000;
    return 10000 + 200 * kind + param;
}

// With reference capture on, a continuous parameter's offset is how far its live value has moved
// from the captured one. Everything else measures the offset control against the parameter's
// default: a control at 330 with a default of 320 gives +10.
std::int32_t Offset(std::int32_t channel, std::int32_t param) {
    const std::int32_t kind = channelKinds[channel];
    if (offsetReferenceCapture != 0 && kindParamContinuous[kind][param] != 0)
        return mixerParams[channel][param] - mixerOffsetReference[channel][param];
    return mixerOffsetParams[channel][param] - kindParamDefault[kind][param];
}

}  // namespace

// --- type filter ---

void ToggleAutomationTypeFilter(std::int32_t redraw) {
    if (automationMode == 0) return;
    if (automationTypeFilter != 0) {
        automationTypeFilter = 0;
        // -1 marks each word as unset; TypeMenuId treats a negative parameter or kind as no
        // filter.
        for (std::int32_t& w : automationFilterType) w = -1;
        DrawMtAutomationSwitch();
    } else {
        // Refreshing first brings the hot track's last applied entry up to the cursor, since the
        // filter is taken from it just below.
        RefreshAutomationState(mtCursor.cursor, 0);
        automationTypeFilter = 1;
        const std::int32_t track = hotTrackAutomationType[1];
        // The track number is checked before it indexes channelKinds. For anything but a mixer
        // track the kind becomes -1, which matches no channel.
        AdoptHotTrackType(hotTrackAutomationType[0], IsMixerTrack(track) ? channelKinds[track] : -1);
        DrawMtAutomationSwitch();
        ScrollToAutomationParam(automationFilterType[0], automationFilterType[1], track);
    }
    if (redraw != 0) RedrawMtTracks(-1, 0);
    // Stations and control surfaces are told the new state after either direction of the switch,
    // whether or not the tracks were redrawn.
    TellStations(automationTypeFilter, redraw);
    PostCtrlOut(0, 0, 1159, automationTypeFilter);
}

void ShowAutomationTypeMenu() {
    const plat::MenuH menu = plat::createPopupMenu();
    const std::int32_t checked = automationTypeFilter != 0 ? TypeMenuId(automationFilterType[1], automationFilterType[0]) : 10000;
    // A table row with id 0 adds no item of its own. It sets the column break flag for the item
    // after it, and the flag is cleared once used.
    std::uint32_t nextFlags = 0;
    for (const TypeItem& item : kTypeItems) {
        if (item.id == 0) {
            nextFlags = plat::kMenuBarBreak;
            continue;
        }
        plat::appendMenu(menu, plat::kMenuString | nextFlags | (item.id == checked ? plat::kMenuChecked : 0),
                         std::uintptr_t(item.id), item.text);
        nextFlags = 0;
    }
    const std::int32_t chosen = TrackPopupAtMouse(menu, 4);
    // 0 means the menu was closed without a choice. It cannot be confused with an item, as the
    // column rows are never appended.
    if (chosen == 0) return;
    if (chosen == 10000) {
        // "All Data Types" switches an active filter off through the toggle, which also clears the
        // filter words and informs the stations.
        if (automationTypeFilter != 0) ToggleAutomationTypeFilter(1);
        return;
    }
    // The ranges are tested from the highest down. 10247 is at least 10200 but below 10400, so it
    // is a return, and 10247 - 10000 - 200 leaves parameter 47.
    const std::int32_t kind = chosen >= 10400 ? kChannelOutput : chosen >= 10200 ? kChannelReturn : kChannelInput;
    const std::int32_t param = chosen - 10000 - 200 * kind;
    const std::int32_t track = RowTrack(hotTrack.hotRow);
    // Picking a type while automation is off switches on both automation and its writing, with the
    // copy in fxCallBlock kept in step.
    if (automationMode == 0) {
        automationMode = automationWrite = 1;
        fxCallBlock.automationWrite = 1;
        DrawMtAutomationSwitch();
        ResyncMixerValues(0);
    }
    if (automationTypeFilter == 0) {
        automationTypeFilter = 1;
        DrawMtAutomationSwitch();
    }
    // Parameter and kind come from the menu choice, but the remaining filter words still come from
    // the hot track's last applied entry.
    AdoptHotTrackType(param, kind);
    ScrollToAutomationParam(param, kind, track);
    RedrawMtTracks(-1, 0);
}

// --- default slopes and the slope prompt ---

std::uint32_t SlopeSamplesToMs(std::int32_t samples) {
    // Negative lengths count as 0, the product is made in 64 bits, and the result is rounded down.
    return std::uint32_t(std::uint64_t(std::max(samples, 0)) * 1000 / Rate());
}

std::int32_t SlopeMsToSamples(std::uint32_t ms) {
    // The shortest slope is 1 sample, so a valid answer never equals 0 or the -1 that stands for a
    // cancelled prompt.
    if (ms == 0) return 1;
    // The extra sample makes the value read back as the same number of milliseconds. At 44100 Hz,
    // 1 ms gives 44 + 1 = 45 samples, which converts back to 1; 44 samples would show as 0.
    const std::uint64_t samples = std::uint64_t(ms) * Rate() / 1000 + 1;
    return samples < std::uint64_t(kLongestSlope) ? std::int32_t(samples) : kLongestSlope;
}

namespace {

// The prompt's answer in samples, -1 when cancelled; text that is no number reads as 0 ms.
std::int32_t AskSlope(const char* caption, std::int32_t current) {
    // textBuffer works in both directions: it offers the current length to the prompt and holds
    // the typed text afterwards.
    std::snprintf(textBuffer, sizeof textBuffer, "%u", SlopeSamplesToMs(current));
    char hint[64];
    std::snprintf(hint, sizeof hint, "(0 - %u ms)", std::uint32_t(999999000u / Rate()));
    if (PromptAtMouse(caption, hint, 360, 80, 9, 0) != 0) return -1;
    const unsigned long ms = std::strtoul(textBuffer, nullptr, 10);
    // unsigned long may be wider than 32 bits, so a huge number is capped before the cast;
    // otherwise it could wrap to a short slope.
    return SlopeMsToSamples(std::uint32_t(std::min<unsigned long>(ms, 0xFFFFFFFFul)));
}

// The same index selects captions, menu items and formats in the functions below, so a new slope
// needs a row in each of those tables.
std::int32_t* SlopeOf(std::int32_t which) {
    switch (which) {
        case 0: return &defaultMuteSlope;
        case 1: return &defaultFaderSlope;
        case 2: return &defaultPanSlope;
        default: return nullptr;
    }
}

}  // namespace

void SetDefaultAutomationSlope(std::int32_t which) {
    static constexpr const char* kCaptions[] = {"Set Default Mute Slope Milliseconds...",
                                                "Set Default Fader Slope Milliseconds...",
                                                "Set Default Pan Slope Milliseconds..."};
    std::int32_t* slope = SlopeOf(which);
    // The null test must come before kCaptions is indexed, because it is what rejects numbers
    // outside 0 to 2.
    if (slope == nullptr) return;
    const std::int32_t samples = AskSlope(kCaptions[which], *slope);
    if (samples == -1) return;
    *slope = samples;
    UpdateSlopeMenuTexts(which);
}

std::int32_t AskAutomationSlope(std::int32_t current) {
    // An unset slope of -1 is offered as 1 sample. The answer is only returned, in samples or as
    // -1 after a cancel; storing it is left to the caller.
    const std::int32_t samples = AskSlope("Set Slope Milliseconds...", current == -1 ? 1 : current);
    if (samples != -1) UpdateAllViews();
    return samples;
}

void UpdateSlopeMenuTexts(std::int32_t which) {
    static constexpr std::uint32_t kItems[] = {40105, 40106, 40201};
    static constexpr const char* kFormats[] = {"Set Default &Mute Slope \t%u ms", "Set Default &Fader Slope \t%u ms",
                                               "Set Default &Pan Slope \t%u ms"};
    const std::int32_t* slope = SlopeOf(which);
    if (slope == nullptr) return;
    char text[96];
    // The text shows the length after conversion, so any part of a millisecond is dropped.
    std::snprintf(text, sizeof text, kFormats[which], SlopeSamplesToMs(*slope));
    SetMenuItemText(kItems[which], text);
}

// --- offsets ---

void UpdateAutomationOffsets(std::int32_t channel) {
    if (automationOffsetMode == 0) return;
    for (std::int32_t c = 0; c < kMixerChannels; ++c) {
        if (channel != -1 && c != channel) continue;
        const std::int32_t kind = channelKinds[c];
        for (std::int32_t p = 0; p < kChannelParams; ++p) {
            // The sum is made in 64 bits and limited to the parameter's range before it is
            // narrowed, so a large offset stops at the limit instead of overflowing.
            const std::int64_t v = std::int64_t{EngineValue(c, p)} + Offset(c, p);
            // The relaxed atomic store keeps a reader on another thread from seeing a torn value,
            // but promises no order between parameters.
            std::atomic_ref<std::int32_t>(mixerEngineParams[c][p])
                .store(std::int32_t(std::clamp<std::int64_t>(v, kindParamMin[kind][p], kindParamMax[kind][p])),
                       std::memory_order_relaxed);
        }
    }
}

void ApplyOffsetToAutomation(std::int32_t discard) {
    // A nonzero discard drops the offsets and puts the old values back without touching the
    // automation entries, so it stores no undo state and does not mark the session modified.
    if (discard == 0) {
        std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "%s", "_Apply-Offset-To-Automation");
        SaveEdlUndoState(0, kUndoKeepFiles);
    }
    const bool marked = mtMarks.markBegin < mtMarks.markEnd;
    for (std::int32_t c = 0; c < kMixerChannels; ++c) {
        const std::int32_t kind = channelKinds[c];
        for (std::int32_t p = 0; p < kChannelParams; ++p) {
            const bool capture = offsetReferenceCapture != 0;
            // Both values are read before the offset control is reset below, as without capture
            // that control is itself the source of now.
            const std::int32_t now = capture ? mixerParams[c][p] : mixerOffsetParams[c][p];
            const std::int32_t old = capture ? mixerOffsetReference[c][p] : kindParamDefault[kind][p];
            if (now == old) continue;
            // The control goes back to its default in both modes, so an offset that has been
            // applied is not added a second time.
            mixerOffsetParams[c][p] = kindParamDefault[kind][p];
            if (discard != 0) {
                ApplyAutomationValue(0, c, p, old, -1, -1, -1);
                continue;
            }
            const std::int64_t delta = std::int64_t{now} - old;
            // The static value is in force before the first automation entry. It therefore shifts
            // when the whole timeline is meant or when the marks start at 0, but not for a range
            // further on.
            if (!marked || mtMarks.markBegin == 0)
                mixerStaticParams[c][p] = std::int32_t(
                    std::clamp<std::int64_t>(mixerStaticParams[c][p] + delta, kindParamMin[kind][p], kindParamMax[kind][p]));
            // Entries of parameters that are not continuous, such as switches, are left as they
            // are, since adding a difference to them has no meaning.
            if (kindParamContinuous[kind][p] == 0) continue;
            std::lock_guard<plat::Lock> hold(automationLock);
            AutomationList& list = AutomationListOf(-1, c);
            for (std::int32_t i = 0; list.entries != nullptr && i < list.count; ++i) {
                AutomationEntry& e = list.entries[i];
                if (e.param != p) continue;
                // Entries exactly on either mark are included.
                if (marked && (e.position < mtMarks.markBegin || e.position > mtMarks.markEnd)) continue;
                // Each entry is limited by its own stored range: with a fader moved from 320 to
                // 340, an entry of 390 with a maximum of 400 ends at 400. The std::max keeps the
                // upper bound from falling below the lower one, which std::clamp does not allow.
                e.value = std::int32_t(std::clamp<std::int64_t>(e.value + delta, e.minimum, std::max(e.minimum, e.maximum)));
            }
        }
    }
    if (discard == 0) sessionModified = 1;
}
