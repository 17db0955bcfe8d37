// The main menu's check marks from the settings, its permanent and
// setting-dependent grey states, and the items that show a value. One list of
// (item, checked) pairs serves both the start-up pass, which only sets marks,
// and the refresh after a preferences file, which sets every listed item so
// each radio group loses its old mark.
#include <cstdint>
#include <vector>

#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/options_menu.h"
#include "app/preferences.h"
#include "app/startup.h"
#include "app/worker_threads.h"
#include "engine/console_link.h"
#include "engine/devices.h"
#include "mixer/automation.h"
#include "platform/ui/menu.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/snap_grid.h"
#include "sync/control_track.h"
#include "sync/stations.h"
#include "sync/time_formats.h"

namespace {

using CheckList = std::vector<std::pair<std::uint32_t, bool>>;

// Turns the current settings into menu marks, greys and item texts. menuCheckStates only builds
// the list, through radio, radioIndex and flag; InitMenuStates and RefreshMenuStates walk it and
// call SetMenuCheck, then apply the greys and rewrite the value texts. InitMenuStates needs the
// menu to be built already, since it caches the pop-ups from mainMenu first. In radio, ids and
// values are paired by position, and a current value found in neither place leaves the whole group
// unmarked.
template <std::size_t N>
void radio(CheckList& out, const std::uint32_t (&ids)[N], const std::int64_t (&values)[N], std::int64_t current) {
    for (std::size_t i = 0; i < N; ++i) out.emplace_back(ids[i], values[i] == current);
}

// Items 0..N-1 of a radio group whose values count from zero.
template <std::size_t N>
void radioIndex(CheckList& out, const std::uint32_t (&ids)[N], std::int64_t current) {
    // The index is compared as a signed number, so a negative or too large setting matches no item
    // and the group stays unmarked.
    for (std::size_t i = 0; i < N; ++i) out.emplace_back(ids[i], static_cast<std::int64_t>(i) == current);
}

// Any nonzero setting counts as on, which lets a size such as snapGridSize be passed as well as a
// plain switch.
void flag(CheckList& out, std::uint32_t id, std::int64_t setting) { out.emplace_back(id, setting != 0); }

// Reads settings and touches no menu. Unchecked items are listed too, because the refresh needs
// them to clear old marks.
CheckList menuCheckStates() {
    CheckList c;
    // The ids stand in the order of the setting's values, not of their numbers: 0 marks 40328 and
    // 1 marks 40327.
    radioIndex(c, {40328, 40327}, prefs.sequentialAppendFormat);

    // Each id belongs to the rate at the same position below, so both arrays must grow together:
    // 44100 is the fifth rate and marks 40074.
    static constexpr std::uint32_t kRateItems[] = {40070, 40071, 40072, 40073, 40074, 40075, 40076,
                                                   40077, 40078, 40079, 40080, 40240, 40241};
    static constexpr std::int64_t kRates[] = {11025, 22050, 32000, 44056, 44100, 44144, 47952,
                                              48000, 48048, 88200, 96000, 176400, 192000};
    radio(c, kRateItems, kRates, sessionSampleRate);
    // Item 40081 stands for a rate outside the list: 48000 marks 40077 and leaves it clear, while
    // 50000 marks 40081 alone.
    bool standardRate = false;
    for (std::int64_t r : kRates) standardRate = standardRate || r == sessionSampleRate;
    c.emplace_back(40081, !standardRate);

    radio(c, {40066, 40067, 40068}, {16, 20, 24}, sessionBits);
    radioIndex(c, {40083, 40177, 40178, 40179}, prefs.ditherType);
    flag(c, 40309, prefs.ditherNonCorrelated);
    flag(c, 40310, prefs.ditherRandom);
    // 10 to 13: the same positions with the stereo pair's name centred.
    const std::int64_t namePosition = prefs.entryNamePosition;
    // A value of 12 becomes 2 and marks 40095, just as a plain 2 does; the line below then adds
    // the mark of 40099 for the 12 only.
    radioIndex(c, {40094, 40096, 40095, 40097}, namePosition >= 10 ? namePosition - 10 : namePosition);
    c.emplace_back(40099, namePosition >= 10 && namePosition <= 13);
    flag(c, 40098, prefs.softEdgeDisplay);
    flag(c, 40308, prefs.recordMarkDisplay);
    radioIndex(c, {40261, 40262}, prefs.wheelMode);
    flag(c, 40263, prefs.dblClickToSoundFileView);
    flag(c, 40271, prefs.edgeVerticalScroll);
    flag(c, 40365, prefs.centerToQuarter);
    flag(c, 40323, prefs.noRightMouseEngineToggle);
    flag(c, 40324, prefs.noSpaceBarEngineToggle);
    flag(c, 40326, prefs.noRetakeAll);
    radioIndex(c, {40279, 40280, 40281, 40282, 40283}, prefs.realtimeResampleQuality);
    radioIndex(c, {40284, 40285, 40286, 40287, 40288}, prefs.buildResampleQuality);
    flag(c, 40060, prefs.fullMixerMetersOn);
    flag(c, 40061, prefs.otherMixerMetersOn);
    // The values are not in rising order: 50 marks 40054 and 20 marks 40055.
    radio(c, {40052, 40053, 40054, 40055}, {1, 2, 50, 20}, prefs.meterPeakHold);
    radio(c, {40056, 40057, 40058}, {1, 2, 3}, prefs.meterResponse);
    flag(c, 40100, prefs.fullMixerToMultiTrack);
    flag(c, 40101, prefs.zoomMixerToMultiTrack);
    flag(c, 40102, prefs.fullMixerToZoomMixer);
    flag(c, 40187, prefs.fullZoomToWideMixer);
    flag(c, 40103, prefs.mixerOrderFromMt);
    flag(c, 40197, prefs.mixerToHardwareController);
    radioIndex(c, {40181, 40182, 40183}, prefs.fullMixerLabelPosition);
    flag(c, 40305, prefs.mixerVOffsetFKeyLink);
    radioIndex(c, {40334, 40335, 40336}, prefs.soloMode);
    radioIndex(c, {40015, 40016, 40017, 40018}, prefs.timeDisplayMode);
    flag(c, 40227, snapGridSize);
    flag(c, 40228, prefs.autoSnapInSelectMode);
    flag(c, 40293, prefs.autoSnapWhenShifting);

    // The driver model: standard unless one of the others is on; the last
    // one on wins, as the settings are applied in this order.
    bool standard = true, kesmo = false, asio = false;
    // The order of these tests decides the result: with kesmoProtocol and asioProtocol both on,
    // the second sets kesmo and the third clears it again, so 40266 is marked and 40049 is not.
    if (prefs.hiPerformanceMultiMedia != 0) standard = false;
    if (prefs.kesmoProtocol != 0) standard = false, kesmo = true;
    if (prefs.asioProtocol != 0) standard = false, kesmo = false, asio = true;
    c.emplace_back(40219, standard);
    flag(c, 40048, prefs.hiPerformanceMultiMedia);
    c.emplace_back(40049, kesmo);
    c.emplace_back(40266, asio);
    flag(c, 40270, prefs.wdm24Bit);
    flag(c, 40290, prefs.asioSkipFirstPreload);

    flag(c, 40093, prefs.regionAudioCaching);
    flag(c, 40115, prefs.peakDataCaching);
    flag(c, 40051, prefs.softClipping);
    flag(c, 40088, prefs.midiControlInActive);
    flag(c, 40137, prefs.ctrlInOff[0]);
    flag(c, 40138, prefs.ctrlInOff[1]);
    flag(c, 40139, prefs.ctrlInOff[2]);
    flag(c, 40089, prefs.midiControlOutActive);
    flag(c, 40134, prefs.ctrlOutOff[0]);
    flag(c, 40135, prefs.ctrlOutOff[1]);
    flag(c, 40136, prefs.ctrlOutOff[2]);
    // The setting is a code, not a rate: 9 marks 40366, 1 marks 40116 and 8 marks 40325. A code
    // not listed, such as 7, marks nothing.
    radio(c, {40366, 40367, 40116, 40117, 40118, 40119, 40120, 40121, 40325}, {9, 10, 1, 2, 3, 4, 5, 6, 8},
          prefs.frameRateCode);
    flag(c, 40206, prefs.syncAutoFormatDetect);
    flag(c, 40214, prefs.syncAutoStopDetect);
    flag(c, 40207, prefs.syncTriggerRecordSrp);
    flag(c, 40132, prefs.autoEdlUndo);
    flag(c, 40221, prefs.autoZeroCross);
    flag(c, 40302, prefs.autoRecordLatch);
    flag(c, 40202, prefs.sfFixedPositionScroll);
    flag(c, 40163, prefs.forceSingleCpu);
    radioIndex(c, {40225, 40216, 40331, 40332}, prefs.monitorSwitching);
    // The four conditions exclude each other, so at most one station item is marked; videoSlave
    // matters only in slave mode.
    const std::int32_t mode = prefs.stationMode;
    c.emplace_back(40211, mode == kStationHost);
    c.emplace_back(40265, mode == kStationSlave && prefs.videoSlave == 0);
    c.emplace_back(40359, mode == kStationSlave && prefs.videoSlave != 0);
    c.emplace_back(40269, mode == kStationRemote);
    flag(c, 40362, prefs.slaveNoWarnings);
    flag(c, 40348, prefs.remoteHotTrackLink);
    flag(c, 40350, qdvLinkActive);
    radioIndex(c, {40354, 40355, 40356}, prefs.qdvInputTapPoint);
    radio(c, {40273, 40274}, {1, 2}, prefs.ctrlTrackCommPort);
    radioIndex(c, {40243, 40244, 40245, 40246, 40247, 40248, 40249, 40250, 40251, 40252}, prefs.dialogPosition);
    radioIndex(c, {40258, 40259, 40260}, prefs.monitorConfiguration);
    flag(c, 40346, prefs.screenOverride);
    return c;
}

// Greys that follow a setting; InitMenuStates and RefreshMenuStates share them.
void applySettingGreys() {
    // These two follow no setting: every call greys both again, whatever state they had.
    SetMenuGrey(kCmdUndo, true);
    SetMenuGrey(kCmdRedo, true);
    // The argument means grey, so the test is for the setting being off.
    SetMenuGrey(kCmdQdvLink, qdvLinkActive == 0);
    SetMenuGrey(kCmdAsioDriverSetup, prefs.asioProtocol == 0);
}

void writeValueMenuTexts() {
    for (std::int32_t slope = 0; slope < 3; ++slope) UpdateSlopeMenuTexts(slope);
    for (std::int32_t which = 0; which < 3; ++which) UpdateMtcTriggerMenuText(which);
    UpdateCustomRateMenuItem();
    UpdateStationPortMenuText();
    UpdateHostNameMenuText();
    UpdateSlaveLatencyMenuText();
    UpdateCommPortMenuText();
    UpdateAutoRecordSoftEdgeMenu();
    UpdateHotChannelColorMenuText();
    UpdateLoopbackLatencyMenuText();
    UpdateAsioProtocolMenuText();
    UpdateSoloBusDeviceMenuText();
    UpdateSoloBusLevelMenuText();
    UpdateScreenResolutionMenuText();
    UpdateShadesMenuText();
}

}  // namespace

// Only marks that are on get set, which relies on a freshly built menu with no marks; later
// changes need RefreshMenuStates.
void InitMenuStates() {
    CacheMainSubmenus();
    for (const auto& [id, checked] : menuCheckStates()) {
        if (checked) SetMenuCheck(id, true);
    }
    applySettingGreys();
    // The mask has one bit for each processor. A value of 1 means the first processor alone, so
    // there is nothing to restrict and the item is greyed; 3 means two processors and leaves it
    // usable.
    if (processAffinityMask < 2) {
        SetMenuGrey(kCmdForceSingleCpu, true);
        RedrawMenuBar();
    }
    // Only two Library views exist, and the Wide mixer and named preferences
    // files are not offered.
    for (std::uint32_t id : {40187u, 40131u, 40145u, 40146u, 40147u, 40148u, 40040u, 40041u}) SetMenuGrey(id, true);
    writeValueMenuTexts();
}

// Can be called repeatedly, as it writes both on and off states. The processor grey and the fixed
// greys of InitMenuStates are not repeated, because they follow no preference and nothing here
// lifts them.
void RefreshMenuStates() {
    for (const auto& [id, checked] : menuCheckStates()) SetMenuCheck(id, checked);
    applySettingGreys();
    writeValueMenuTexts();
}
