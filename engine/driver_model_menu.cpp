// The driver-model menu, the input-monitor mode menu and the device slots'
// re-binding by name: a slot keeps its device when the id now names another
// one, as long as a device of the stored name still exists.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "engine/devices.h"
#include "engine/engine_buffers.h"
#include "engine/gain_stages.h"
#include "engine/transport.h"
#include "engine/wave_driver_model.h"
#include "platform/audio/driver_model.h"
#include "platform/audio/wave.h"
#include "platform/ui/cursor.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_layout.h"
#include "platform/ui/menu_track.h"
#include "sync/time_formats.h"

namespace {

// Switches the audio driver model and keeps the preference words, menu check marks and device
// slots in step. The wave choices that turn a mode on go through LeaveAsioModel, which undoes the
// ASIO state; picking a driver in the ASIO popup does the reverse and clears the wave modes.
// Crossing between wave and ASIO empties the slots, because their ids mean different things in
// each. Within the wave models, RebindAudioDeviceNames repairs ids that no longer match their
// stored names.
constexpr std::uint32_t kMenuHiPerformance = 40048;
constexpr std::uint32_t kMenuKesmo = 40049;
constexpr std::uint32_t kMenuStandard = 40219;
constexpr std::uint32_t kMenuAsioProtocol = 40266;
constexpr std::uint32_t kMenuWdm24Bit = 40270;
constexpr std::uint32_t kMenuAsioSetup = 40277;
constexpr std::uint32_t kMenuAsioSkipPreload = 40290;
// Indexed by monitor mode, 0 to 3.
constexpr std::uint32_t kMonitorItems[4] = {40225, 40216, 40331, 40332};

// Any wave variant leaves the ASIO model: its slots held channel pairs.
void LeaveAsioModel() {
    // Slots are emptied only when ASIO was really on, so moving between wave variants keeps the
    // chosen devices. The test has to come before the word is cleared below.
    if (prefs.asioProtocol != 0) {
        ResetDeviceAssignments();
        prefs.asioDriverName[0] = 0;
    }
    prefs.asioProtocol = 0;
    SetMenuCheck(kMenuAsioProtocol, false);
    SetMenuGrey(kMenuAsioSetup, true);
    CloseAsioDriver();
}

void SetWord(std::uint32_t& word, std::uint32_t id, std::uint32_t value) {
    word = value;
    SetMenuCheck(id, value != 0);
}

// Rebinds one direction's slots; bit 0 of the result: re-bound, bit 1: lost.
std::int32_t RebindSlots(std::int32_t* ids, char (*names)[32], bool output) {
    std::int32_t found = 0;
    const std::uint32_t count = output ? plat::waveOutDeviceCount() : plat::waveInDeviceCount();
    const auto caps = [output](std::uint32_t id, plat::WaveCaps* c) {
        return output ? plat::waveOutGetCaps(id, c) : plat::waveInGetCaps(id, c);
    };
    for (std::int32_t s = 0; s < 12; ++s) {
        // -1 marks an empty slot, which is neither re-bound nor reported as lost.
        if (ids[s] == -1) continue;
        plat::WaveCaps c{};
        if (ids[s] >= 0 && caps(static_cast<std::uint32_t>(ids[s]), &c) == plat::kMmOk &&
            std::strncmp(c.productName, names[s], sizeof names[s]) == 0)
            continue;
        std::int32_t at = -1;
        // The lowest id with the stored name wins, so two slots storing the same name can end up
        // on one device. A slot with id 2 whose device now sits at 0 becomes 0 and sets bit 0.
        for (std::uint32_t id = 0; id < count && at < 0; ++id)
            if (caps(id, &c) == plat::kMmOk && std::strncmp(c.productName, names[s], sizeof names[s]) == 0)
                at = static_cast<std::int32_t>(id);
        // A lost slot turns to -1 but keeps its name; later passes skip it as empty.
        ids[s] = at;
        found |= at >= 0 ? 1 : 2;
    }
    return found;
}

}  // namespace

void ResetDeviceAssignments() {
    for (std::int32_t s = 0; s < 12; ++s) {
        prefs.waveOutIds[s] = prefs.waveInIds[s] = -1;
        prefs.waveOutNames[s][0] = prefs.waveInNames[s][0] = 0;
    }
    AllocDeviceBuffers();
}

void SelectStandardMultiMedia() {
    SetWord(prefs.hiPerformanceMultiMedia, kMenuHiPerformance, 0);
    SetWord(prefs.kesmoProtocol, kMenuKesmo, 0);
    LeaveAsioModel();
    SetMenuCheck(kMenuStandard, true);
}

// Turning the mode off falls back to the standard model. Turning it on excludes Kesmo and ASIO but
// leaves the 24-bit word alone.
void ToggleHiPerformanceMultiMedia() {
    if (prefs.hiPerformanceMultiMedia != 0) {
        SetWord(prefs.hiPerformanceMultiMedia, kMenuHiPerformance, 0);
        SetMenuCheck(kMenuStandard, true);
        return;
    }
    SetWord(prefs.hiPerformanceMultiMedia, kMenuHiPerformance, 1);
    SetWord(prefs.kesmoProtocol, kMenuKesmo, 0);
    LeaveAsioModel();
    SetMenuCheck(kMenuStandard, false);
}

void Toggle24BitWdmMultiMedia() {
    if (prefs.wdm24Bit != 0) {
        SetWord(prefs.wdm24Bit, kMenuWdm24Bit, 0);
        return;
    }
    // Turning 24-bit on clears Kesmo and ASIO but not the high-performance mode, so those two can
    // be on together.
    SetWord(prefs.wdm24Bit, kMenuWdm24Bit, 1);
    SetWord(prefs.kesmoProtocol, kMenuKesmo, 0);
    LeaveAsioModel();
}

void ToggleKesmoProtocol() {
    if (prefs.kesmoProtocol != 0) {
        SetWord(prefs.kesmoProtocol, kMenuKesmo, 0);
        SetMenuCheck(kMenuStandard, true);
        return;
    }
    SetWord(prefs.kesmoProtocol, kMenuKesmo, 1);
    SetWord(prefs.hiPerformanceMultiMedia, kMenuHiPerformance, 0);
    LeaveAsioModel();
    SetMenuCheck(kMenuStandard, false);
}

void ShowAsioDriverMenu() {
    // Row ids start at 10000 so that a result of 0, a menu closed without a choice, cannot be
    // taken for the first row.
    constexpr std::uint32_t kFirstRow = 10000, kRows = 12;
    const plat::MenuH menu = plat::createPopupMenu();
    if (menu == 0) return;
    // Kept until after the menu is gone, since the chosen id indexes it: 10002 picks names[2],
    // shown as "03:".
    char names[kRows][32] = {};
    const std::uint32_t drivers = plat::driverCount();
    for (std::uint32_t i = 0; i < kRows; ++i) {
        char text[48];
        std::uint32_t flags = plat::kMenuString;
        if (i < drivers && plat::driverName(i, names[i], sizeof names[i])) {
            std::snprintf(text, sizeof text, "%02u: %.31s", i + 1, names[i]);
            if (strcasecmp(names[i], prefs.asioDriverName) == 0) flags |= plat::kMenuChecked;
        } else {
            // An empty name marks the row as having no driver, which the check after the menu
            // relies on.
            names[i][0] = 0;
            std::snprintf(text, sizeof text, "%02u: - - -", i + 1);
            flags |= plat::kMenuGrayed;
        }
        plat::appendMenu(menu, flags, kFirstRow + i, text);
    }
    plat::Point at{};
    plat::getCursorPos(at);
    const int chosen = plat::trackPopupMenu(menu, plat::kPopupReturnCommand, at.x, at.y, mainHwnd);
    plat::destroyMenu(menu);
    // Leaving here changes no setting, so a cancelled menu keeps the current model and driver.
    if (chosen < static_cast<int>(kFirstRow) || chosen >= static_cast<int>(kFirstRow + kRows) ||
        names[chosen - kFirstRow][0] == 0)
        return;
    std::snprintf(prefs.asioDriverName, sizeof prefs.asioDriverName, "%s", names[chosen - kFirstRow]);
    // Runs even when the driver already in use is picked again, so any choice empties the slots.
    ResetDeviceAssignments();
    CloseAsioDriver();
    prefs.asioProtocol = 1;
    SetMenuCheck(kMenuAsioProtocol, true);
    SetMenuGrey(kMenuAsioSetup, false);
    OpenAsioDriver();
    SetWord(prefs.hiPerformanceMultiMedia, kMenuHiPerformance, 0);
    SetWord(prefs.kesmoProtocol, kMenuKesmo, 0);
    SetMenuCheck(kMenuStandard, false);
    SetSyncMode(0);
}

void ToggleAsioSkipFirstPreload() {
    SetWord(prefs.asioSkipFirstPreload, kMenuAsioSkipPreload, prefs.asioSkipFirstPreload == 0 ? 1 : 0);
}

void SetMonitorSwitchingMode(std::int32_t mode) {
    for (const std::uint32_t id : kMonitorItems) SetMenuCheck(id, false);
    // Choosing the mode already active switches back to 0, as does a value outside 1-3: with mode
    // 2 active, 2 gives 0. This also keeps the index below in range, but means that repeating a
    // call does not keep the mode.
    if (mode <= 0 || mode > 3 || mode == monitorMode) mode = 0;
    monitorMode = mode;
    prefs.monitorSwitching = static_cast<std::uint32_t>(mode);
    SetMenuCheck(kMonitorItems[mode], true);
}

void RebindAudioDeviceNames() {
    if (prefs.asioProtocol != 0) return;
    // Both directions are always checked, and their bits are merged, so one call can show both
    // warnings, each at most once. Only the ids in memory change here, hence the request to save
    // again.
    const std::int32_t found =
        RebindSlots(prefs.waveOutIds, prefs.waveOutNames, true) | RebindSlots(prefs.waveInIds, prefs.waveInNames, false);
    if (found & 1) ShowEngineWarning("Changed Audio Device!\nRe-Save Preferences!");
    if (found & 2) ShowEngineWarning("Missing Audio Device!\nCheck Audio Device Setup Options!");
}

