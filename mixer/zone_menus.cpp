// The popup menus of the mixer zones: value and mode lists, the key source,
// the aux send menu with its bulk operations, device routing and the meter
// peaks. A choice runs the change sequence with the other selected channels
// taking the same value.
#include <cstdio>
#include <mutex>
#include <string>

#include "app/input_state.h"
#include "app/locks.h"
#include "engine/console_link.h"
#include "engine/meter_collection.h"
#include "engine/meters.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_popup.h"
#include "mixer/zone_handlers.h"
#include "app/preferences.h"
#include "platform/ui/cursor.h"
#include "platform/ui/window.h"
#include "session/session_file.h"
#include "session/templates.h"
#include "sync/stations.h"

namespace {

// Builds the popup menus opened from mixer zones and applies the chosen item. In the lists an
// item's id is a base plus its value or index; tracking returns that id, or 0 when nothing is
// chosen, and the handler undoes the sum. List choices go through ApplyChoice to ChangeZoneValue,
// while device routing stores with SetShown and walks the gang list itself. The aux menu hands its
// choice to one bulk function, and the meter menu clears peaks under mixerViewLock. Handlers read
// the hit globals and currentZone again after the menu closes, so these must still describe the
// click.
constexpr std::uint32_t kListId = 12000;

// The stored value is the index into these names, so reordering them would change what existing
// values mean: phase 2 is L Only, mono 2 is L Plus R.
constexpr const char* kPhaseModes[] = {"Off", "Both", "L Only", "R Only"};
constexpr const char* kMonoModes[] = {"Off", "L Plus R (-6db)", "L Plus R", "L Only", "R Only", "L Minus R (-6db)",
                                      "L Minus R"};

// The menu opens where the click was, even if the cursor has moved since.
plat::Point ClickPoint() {
    plat::Point at{mouseX, mouseY};
    plat::clientToScreen(zoneView, at);
    return at;
}

bool FromMixerView() {
    ZoneFrame f;
    return ZoneFrameOfHit(f) && ZoneSlotValid();
}

std::int32_t Track(MixerPopup& popup) { return TrackMixerPopupAt(popup, ClickPoint(), 0, zoneView); }

// A value list over the zone's range with its check and default; the value chosen, or -1.
std::int32_t ChooseFromList(MixerPopup& popup, const char* (*text)(std::int32_t value)) {
    const std::int32_t current = ZoneValue();
    // Ids count from the minimum: over a range of 1 to 3, value 2 gets 12001 and comes back as
    // 12001 - 12000 + 1 = 2.
    for (std::int32_t v = currentZone.minimum; v <= currentZone.maximum; ++v)
        AddMixerPopupItem(popup, kListId + static_cast<std::uint32_t>(v - currentZone.minimum), text(v), v == current);
    if (currentZone.defaultValue >= currentZone.minimum && currentZone.defaultValue <= currentZone.maximum)
        SetMixerPopupDefault(popup, kListId + static_cast<std::uint32_t>(currentZone.defaultValue - currentZone.minimum));
    const std::int32_t chosen = Track(popup);
    // 0 is a menu closed without a choice; ApplyChoice then refuses the -1 as long as the zone's
    // minimum is not negative.
    if (chosen == 0) return -1;
    return chosen - static_cast<std::int32_t>(kListId) + currentZone.minimum;
}

// Choosing the value already set runs no change, so the other selected channels are left alone
// too.
void ApplyChoice(std::int32_t v) {
    if (v < currentZone.minimum || v > currentZone.maximum || v == ZoneValue()) return;
    ChangeZoneValue(v, kGangAbsolute, 0);
}

// Stores and shows one routing value: no automation, routing is static.
void SetShown(std::int32_t channel, std::int32_t param, std::int32_t value, std::int32_t minimum, std::int32_t maximum,
              std::int32_t redraw1, std::int32_t redraw2) {
    if (channel < 0 || channel >= kMixerChannels || param < 0 || param >= kChannelParams) return;
    SetMixerParam(0, channel, param, value, minimum, maximum, 0);
    // Redraws go by strip position, not channel number; a negative redraw parameter means none.
    const std::int32_t position = GetMixerViewIndex(channel);
    RedrawMixerParam(position, param);
    if (redraw1 >= 0) RedrawMixerParam(position, redraw1);
    if (redraw2 >= 0) RedrawMixerParam(position, redraw2);
    PostCtrlOut(0, channel, param, value);
}

const std::int32_t* OutputDeviceIds() { return prefs.waveOutIds; }
const char* OutputDeviceName(std::int32_t i) { return prefs.waveOutNames[i]; }
// Must switch on the same test as InputDeviceName, or the ids of one station would be listed with
// the names of another.
const std::int32_t* InputDeviceIdList() {
    return stationMode == kStationRemote || viewedSlave != 0 ? hostInputDeviceIds : prefs.waveInIds;
}
const char* InputDeviceName(std::int32_t i) {
    return stationMode == kStationRemote || viewedSlave != 0 ? hostInputDeviceNames[i] : prefs.waveInNames[i];
}

// Marks hold kind + 1 so that 0 can stand for unused; a device marked by the same kind does not
// count as taken.
bool MarkOfOtherKind(std::int32_t mark, std::int32_t kind) { return mark != 0 && mark != kind + 1; }

// An output routed to its own device is a direct output with nothing else;
// routing it anywhere else ends that.
void ApplyOwnDeviceRule(std::int32_t channel, std::int32_t param) {
    const std::int32_t output = channel - mixerFirstOutput;
    if (output < 0 || output >= 12) return;
    // The output routing switches start at parameter 4, so the third output (index 2) has its own
    // device at parameter 6.
    const std::int32_t own = output + 4;
    if (param == own) {
        // Clearing comes before the caller stores the new switch; done after that store, it would
        // wipe the switch out.
        ClearOutputAssigns(GetMixerViewIndex(channel));
        outputSelfAssigned[output] = 1;
    } else if (mixerParams[channel][own] != 0) {
        SetShown(channel, own, 0, 0, 1, -1, -1);
        outputSelfAssigned[output] = 0;
    }
}

}  // namespace

void ShowValueListMenu() {
    if (!FromMixerView()) return;
    MixerPopup popup = BeginMixerPopup();
    ApplyChoice(ChooseFromList(popup, [](std::int32_t v) { return MixerValueText(currentZone.valueTexts, v); }));
}

void ShowModeListMenu() {
    if (!FromMixerView()) return;
    MixerPopup popup = BeginMixerPopup();
    // The bounds 4 and 7 below are the lengths of the two name tables; a value outside them gives
    // an empty item.
    const bool phase = currentZone.valueTexts == kTextPhaseMode;
    const std::int32_t v = phase ? ChooseFromList(popup, [](std::int32_t m) {
        return m >= 0 && m < 4 ? kPhaseModes[m] : "";
    })
                                 : ChooseFromList(popup, [](std::int32_t m) { return m >= 0 && m < 7 ? kMonoModes[m] : ""; });
    ApplyChoice(v);
    // The record inputs a channel feeds follow its mono mode, chosen or not.
    const std::int32_t p = currentZone.param;
    RefreshAfterMonoMode(hitKind, p);
}

void ShowKeySourceMenu() {
    if (!FromMixerView()) return;
    MixerPopup popup = BeginMixerPopup(30);
    const std::int32_t current = ZoneValue();
    const char* fixed = MixerValueText(currentZone.valueTexts, 0);
    AddMixerPopupItem(popup, kListId, fixed, current == 0);
    std::uint32_t id = kListId + 1;
    // Value 0 is the fixed entry above and value n means channel n - 1, so the loop stops one
    // short of the maximum. With a minimum of 0, channel 49 shows as Rtn 02, gets id 12050 and
    // comes back as value 50.
    for (std::int32_t v = currentZone.minimum; v < currentZone.maximum; ++v, ++id) {
        const std::int32_t channel = v;  // channel numbers count from 1 on screen
        const char* prefix = channel < 48 ? "Chn" : channel < 54 ? "Rtn" : "Out";
        const std::int32_t number = channel < 48 ? channel + 1 : channel < 54 ? channel - 47 : channel - 53;
        char text[64];
        std::snprintf(text, sizeof text, "[%s %.02u]", prefix, static_cast<unsigned>(number));
        std::string item = text;
        if (channel >= 0 && channel < kChannelLabels && channelLabels[channel][0] != '\0') {
            char label[25];
            std::snprintf(label, sizeof label, "%s", channelLabels[channel]);
            item += " - ";
            item += label;
        }
        AddMixerPopupItem(popup, id, item, current == v + 1);
    }
    if (currentZone.defaultValue >= currentZone.minimum && currentZone.defaultValue <= currentZone.maximum)
        SetMixerPopupDefault(popup, kListId + static_cast<std::uint32_t>(currentZone.defaultValue - currentZone.minimum));
    const std::int32_t chosen = Track(popup);
    if (chosen == 0) return;
    ApplyChoice(chosen - static_cast<std::int32_t>(kListId) + currentZone.minimum);
}

void ShowAuxSendMenu() {
    ZoneFrame f;
    if (!ZoneFrameOfHit(f)) return;
    const std::int32_t aux = currentZone.minimum;
    // Opened from a zone without an aux of its own, the menu serves to show the labels: its
    // commands are grey, and the return after tracking ignores a choice.
    const bool general = aux < 1 || aux > 6;
    MixerPopup popup = BeginMixerPopup();
    AddMixerPopupItem(popup, 19810, "Solo Aux Mix Out-Device", false, general);
    AddMixerPopupSeparator(popup);
    for (std::int32_t n = 1; n <= 6; ++n) {
        char label[25];
        std::snprintf(label, sizeof label, "%s", channelLabels[66 + n - 1]);
        char text[64];
        std::snprintf(text, sizeof text, "[Aux Send %u] - %s", static_cast<unsigned>(n),
                      label[0] != '\0' ? label : "No Label");
        // These ids, 12000 to 12005, match no case and lie below the duplicate range, so picking a
        // name does nothing.
        AddMixerPopupItem(popup, kListId + static_cast<std::uint32_t>(n - 1), text);
    }
    AddMixerPopupSeparator(popup);
    AddMixerPopupItem(popup, 12006, "Duplicate Main Mix", false, general);
    for (std::int32_t n = 1; n <= 6; ++n) {
        char text[32];
        std::snprintf(text, sizeof text, "Duplicate Aux-%u Mix", static_cast<unsigned>(n));
        // Duplicating an aux onto itself would be pointless, so its own entry is grey.
        AddMixerPopupItem(popup, 12006 + static_cast<std::uint32_t>(n), text, false, general || n == aux);
    }
    AddMixerPopupSeparator(popup);
    AddMixerPopupItem(popup, 19802, "Engage Aux Mix", false, general);
    AddMixerPopupItem(popup, 19804, "Disengage Aux Mix", false, general);
    AddMixerPopupItem(popup, 19806, "Set Aux Mix To Pre Fader", false, general);
    AddMixerPopupItem(popup, 19808, "Set Aux Mix To Pst Fader", false, general);
    AddMixerPopupSeparator(popup);
    AddMixerPopupItem(popup, 19800, "Clear Aux Mix", false, general);
    const std::int32_t chosen = Track(popup);
    if (general) return;
    switch (chosen) {
    case 19810: SoloAuxMixOutDevice(aux); break;
    case 19802: EngageAuxMix(aux); break;
    case 19804: DisengageAuxMix(aux); break;
    case 19800: ClearAuxMix(aux); break;
    case 19806: SetAuxMixPreFader(aux); break;
    case 19808: SetAuxMixPostFader(aux); break;
    default:
        // 12006 is the main mix as source 0, so 12009 passes aux 3 as the source and this aux as
        // the target.
        if (chosen >= 12006 && chosen <= 12012) DuplicateAuxMix(chosen - 12006, aux);
        break;
    }
}

void ShowDeviceRouteMenu() {
    if (!FromMixerView()) return;
    // The zone's range serves as a selector here: minimum 1 means input devices, and maximum 3
    // means one parameter holding a device number from 0 to 12. Otherwise twelve parameters in a
    // row, starting at the zone's, are on/off switches, one for each device.
    const bool inputSide = currentZone.minimum == 1;
    const bool valueStyle = currentZone.maximum == 3;
    const std::int32_t kind = hitKind;
    const std::int32_t param = currentZone.param;
    const bool running = engineRunning.load() != 0;
    const std::int32_t* ids = inputSide ? InputDeviceIdList() : OutputDeviceIds();
    MixerPopup popup = BeginMixerPopup();
    const std::int32_t current = ZoneValue();
    if (valueStyle && currentZone.valueTexts != kTextNone) {
        std::string first = "[- - -]\t";
        first += MixerValueText(currentZone.valueTexts, 0);
        AddMixerPopupItem(popup, kListId, first, current == 0);
        SetMixerPopupDefault(popup, kListId);
    }
    for (std::int32_t i = 1; i <= 12; ++i) {
        const bool assigned = ids[i - 1] != -1;
        char name[33];
        std::snprintf(name, sizeof name, "%.32s", inputSide ? InputDeviceName(i - 1) : OutputDeviceName(i - 1));
        char text[96];
        std::snprintf(text, sizeof text, "[%u-%u]\t(Dev %02u) - %s", static_cast<unsigned>(2 * i - 1),
                      static_cast<unsigned>(2 * i), static_cast<unsigned>(i), assigned ? name : "- - -");
        // Value style leaves id 12000 for no device, so the offset is the device number; switch
        // style counts from 0, so the offset is the distance to the switch parameter.
        const std::uint32_t id = kListId + static_cast<std::uint32_t>(valueStyle ? i : i - 1);
        const std::int32_t switchParam = param + i - 1;
        const bool checked = valueStyle ? current == i
                                        : switchParam < kChannelParams &&
                                              mixerParams[hitChannel][switchParam] == currentZone.defaultValue;
        // A running engine greys the whole device list. When it is stopped, inputs need an
        // assigned device that no other kind holds, while outputs need one just for parameter 0 of
        // a return without the qdv link.
        bool grey = running;
        if (inputSide)
            grey = grey || !assigned || MarkOfOtherKind(inputLeftInUse[i - 1], kind) ||
                   MarkOfOtherKind(inputRightInUse[i - 1], kind);
        else if (kind == kChannelReturn && param == 0 && qdvLinkActive.load() == 0)
            grey = grey || !assigned;
        AddMixerPopupItem(popup, id, text, checked, grey);
    }
    const std::int32_t chosen = Track(popup);
    if (chosen == 0) return;
    const std::int32_t item = chosen - static_cast<std::int32_t>(kListId);
    std::int32_t target = param, value = 0;
    if (valueStyle) {
        if (item < 0 || item > 12 || item == current) return;
        // Frees the device read before the menu opened and claims the new one for this channel's
        // kind.
        if (inputSide) SetInputSourceMarks(kind, current, item);
        value = item;
    } else {
        target = param + item;
        if (item < 0 || item > 11 || target >= kChannelParams) return;
        // A switch that is already on is left on: choosing an item does not toggle it, and routes
        // are turned off here just through the own-device rule.
        if (mixerParams[hitChannel][target] == currentZone.defaultValue) return;
        value = currentZone.defaultValue;
    }
    const bool outputAssign = kind == kChannelOutput && param == 4 && !valueStyle;
    const std::int32_t lo = valueStyle ? currentZone.minimum : 0, hi = valueStyle ? currentZone.maximum : 1;
    // A value style's range is the device numbers; the zone's own words only pick the menu.
    const std::int32_t vlo = valueStyle ? 0 : lo, vhi = valueStyle ? 12 : hi;
    if (outputAssign) ApplyOwnDeviceRule(hitChannel, target);
    SetShown(hitChannel, target, value, vlo, vhi, currentZone.redraw1, currentZone.redraw2);
    MarkUsedInputSources();
    sessionModified = 1;
    const std::int32_t own = GetMixerViewIndex(hitChannel);
    // The gang list holds strip positions and ends at -1 or when full; the clicked strip is
    // skipped because it was handled above.
    for (std::int32_t i = 0; i < kMixerChannels && groupGangList[i] != -1; ++i) {
        if (groupGangCount == 0 || groupGangList[i] == own) continue;
        const std::int32_t m = ChannelAtStrip(groupGangList[i]);
        if (m < 0) continue;
        // Needs the member's old source, so it has to come before SetShown overwrites that value.
        if (inputSide && valueStyle) SetInputSourceMarks(channelKinds[m], mixerParams[m][target], value);
        if (outputAssign) ApplyOwnDeviceRule(m, target);
        SetShown(m, target, value, vlo, vhi, currentZone.redraw1, currentZone.redraw2);
        MarkUsedInputSources();
    }
}

void ShowMeterPeakMenu() {
    ZoneFrame f;
    if (!ZoneFrameOfHit(f) || hitChannel < 0 || hitChannel >= kMixerChannels) return;
    MixerPopup popup = BeginMixerPopup();
    AddMixerPopupItem(popup, 10000, "Clear Current Meter Peaks");
    AddMixerPopupItem(popup, 10001, "Clear All Meter Peaks");
    plat::Point at{};
    plat::getCursorPos(at);
    const std::int32_t chosen = TrackMixerPopupAt(popup, at, 0, zoneView);
    // Taken after the menu closes, so the lock is not held while the user is choosing.
    std::lock_guard<plat::Lock> hold(mixerViewLock);
    if (chosen == 10000) {
        const std::int32_t p = currentZone.param;
        // Parameters 6 and 7 of a return use the aux master meters, which follow the 66 channel
        // meters: the third return clears meter 68.
        if (hitKind == kChannelReturn && (p == 6 || p == 7)) {
            const std::int32_t meter = 66 + (hitChannel - mixerFirstReturn);
            ClearQueuedMeterPeaks(meter);
            ClearAuxMasterMeterPeaks(meter);
        } else {
            ClearQueuedMeterPeaks(hitChannel);
            ClearChannelMeterPeaks(hitChannel);
        }
    } else if (chosen == 10001) {
        // 72 is the 66 channel meters plus six aux masters; the two groups have separate clearing
        // calls.
        for (std::int32_t m = 0; m < 72; ++m) {
            ClearQueuedMeterPeaks(m);
            if (m < kMixerChannels) ClearChannelMeterPeaks(m);
            else ClearAuxMasterMeterPeaks(m);
        }
    }
}
