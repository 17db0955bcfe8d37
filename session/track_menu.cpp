// The popup of a MultiTrack track header: textures, copies to other layers,
// clearing layers and soft edges, the slips, Remove Silence, the track
// switches and the current layer. Items a track of its kind cannot use stay
// listed but greyed, so the menu keeps one shape for every track.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "app/input_state.h"
#include "app/preferences.h"
#include "engine/build_mix.h"
#include "engine/dynamics.h"
#include "mixer/mixer_params.h"
#include "platform/ui/menu.h"
#include "platform/ui/paint.h"
#include "session/mt_edit_frame.h"
#include "session/mt_edits.h"
#include "session/session_tables.h"
#include "views/multitrack.h"

namespace {

// RunTrackMenuCommand gets a layer or texture number back by subtracting the first id of its
// range, so 14302 is layer index 2 of the track copy. A new id must stay clear of the 20 texture
// ids from 14200 and the four ids after each layer start.
enum : std::uint32_t {
    kFirstLayer = 14100,
    kFirstTexture = 14200,
    kFirstCopyTrack = 14300,
    kFirstCopySelected = 14400,
    kFirstCopyTexture = 14500,
    kFirstCopyAutomation = 14600,
    kClearCurrent = 14650,
    kClearBackground = 14652,
    kClearAll = 14654,
    kClearSoftEdgesCurrent = 14656,
    kClearSoftEdgesAll = 14658,
    kSlipCurrent = 14660,
    kSlipAll = 14662,
    kSilenceAutomatic = 14664,
    kSilenceSplitMark = 14666,
    kSilenceGate = 14668,
    kDisable = 14670,
    kFxAutoBypass = 14672,
};

// The position in this array is the texture number that is stored and sent on, so reordering names
// relabels existing entries. A leading bar is not part of the name; it asks textureSubmenu for a
// separator before the item.
constexpr const char* kTextureNames[20] = {
    "Teal Leather",   "Blue Leather",         "Red Leather",          "Green Leather",
    "|Gold Brushed Metal", "Silver Brushed Metal", "Purple Brushed Metal",
    "|Lt Tan Fabric", "Lt Blue Fabric",       "Lt Green Fabric",      "Lt Red Fabric",
    "|Lt Tan Stone",  "Lt Blue Stone",        "Lt Red Stone",         "Lt Green Stone",
    "|Teal Wood",     "Tan Wood",             "Red Wood",             "Green Wood",           "Purple Wood",
};

// Layers are indexed from zero but shown from one, so index 3 in use reads "Layer 4 <>", ten
// characters and well inside the buffer.
void layerLabel(std::int32_t layer, std::int32_t track, char (&text)[16]) {
    std::snprintf(text, sizeof text, TrackLayerInUse(layer, track) ? "Layer %u <>" : "Layer %u", unsigned(layer + 1));
}

// The caller's first id decides which copy command the items belong to; the layer index is added
// to it.
plat::MenuH layerSubmenu(std::uint32_t first, std::int32_t track, std::int32_t current) {
    const plat::MenuH menu = plat::createPopupMenu();
    for (std::int32_t layer = 0; layer < kLayers; ++layer) {
        char text[16];
        layerLabel(layer, track, text);
        // The current layer is the source of the copy, so it is listed but cannot be picked as the
        // destination.
        plat::appendMenu(menu, layer == current ? plat::kMenuGrayed : plat::kMenuString, first + std::uint32_t(layer),
                         text);
    }
    return menu;
}

plat::MenuH textureSubmenu(std::int32_t track, std::int32_t current) {
    const plat::MenuH menu = plat::createPopupMenu();
    // The check mark follows the texture of the current layer only; a value outside 0 to 19 leaves
    // every item unchecked.
    const std::int32_t chosen = TrackTexture(current, track);
    for (std::int32_t t = 0; t < 20; ++t) {
        const char* name = kTextureNames[t];
        if (name[0] == '|') {
            plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
            ++name;
        }
        char text[64];
        std::snprintf(text, sizeof text, "[Texture %02u]\t- %s", unsigned(t), name);
        plat::appendMenu(menu, t == chosen ? plat::kMenuChecked : plat::kMenuString, kFirstTexture + std::uint32_t(t),
                         text);
    }
    return menu;
}

// One gate default as the mixer shows it; the bare step while the mixer has
// no texts, and never a step past its scale.
void gateText(const char (*texts)[10], std::size_t steps, std::uint32_t step, char (&out)[16]) {
    // A step equal to the count is already outside: with 321 threshold steps, 320 is the last one
    // looked up and 321 is printed as a number.
    if (texts == nullptr || step >= steps) {
        std::snprintf(out, sizeof out, "%u", step);
        return;
    }
    // The precision stops the read after nine characters, so an entry that fills all ten bytes
    // cannot run into the next one.
    std::snprintf(out, sizeof out, "%.9s", texts[step]);
}

// The three preference slots hold attack, release and threshold steps in that order. Each text is
// at most ten characters, which with 63 fixed ones gives 93 and leaves room in the buffer.
void silenceGateLabel(char (&text)[128]) {
    char attack[16], release[16], threshold[16];
    constexpr std::size_t kThresholdSteps = 321;  // the level scale up to 0 dB
    gateText(gateDisplayTexts.attack, dynAttackTable.size(), prefs.removeSilenceGate[0], attack);
    gateText(gateDisplayTexts.release, dynReleaseTable.size(), prefs.removeSilenceGate[1], release);
    gateText(gateDisplayTexts.threshold, kThresholdSteps, prefs.removeSilenceGate[2], threshold);
    std::snprintf(text, sizeof text, "Set Defaults From HotChan Gate [-%s sec Att, %s sec Rel, %s db Thrsh]", attack,
                  release, threshold);
}

}  // namespace

// Returns 0 for a row that has no track menu or when no popup could be created; ShowTrackMenu then
// does nothing.
plat::MenuH BuildTrackMenu(std::int32_t row) {
    const std::int32_t track = MtRowTrack(row);
    if (track < 0 || track >= kVideoTrackNumber) return 0;
    const plat::MenuH menu = plat::createPopupMenu();
    if (menu == 0) return 0;
    // Only the low two bits select the layer, giving 0 to 3; the mask drops whatever else the
    // value carries.
    const std::int32_t current = std::int32_t(trackLayer[track] & 3);
    const bool input = track < kInputTracks;
    // These masks are combined with OR, so an item is greyed as soon as one of its conditions
    // fails and zero leaves it usable.
    const std::uint32_t inputOnly = input ? 0 : plat::kMenuGrayed;
    // Refused edits grey the clears, slips, Remove Silence and Disable Track; textures, copies, FX
    // bypass and layer choice do not depend on this.
    const std::uint32_t editing = MtEditsRefused() ? plat::kMenuGrayed : 0;
    const auto item = [menu](std::uint32_t flags, std::uint32_t id, const char* text) {
        plat::appendMenu(menu, flags, id, text);
    };
    const auto separator = [menu] { plat::appendMenu(menu, plat::kMenuSeparator, 0, ""); };
    // For a popup item the id argument carries the submenu's handle instead of a command id.
    const auto submenu = [menu](std::uint32_t flags, plat::MenuH sub, const char* text) {
        plat::appendMenu(menu, plat::kMenuPopup | flags, plat::MenuH(sub), text);
    };

    submenu(inputOnly, textureSubmenu(track, current), "Set MT-Entry Texture");
    separator();
    submenu(inputOnly, layerSubmenu(kFirstCopyTrack, track, current), "Copy Track (Or Marked Area) To");
    submenu(inputOnly, layerSubmenu(kFirstCopySelected, track, current), "Copy Selected MT-Entries To");
    submenu(inputOnly, layerSubmenu(kFirstCopyTexture, track, current), "Copy Texture To");
    separator();
    // Automation is not limited to input tracks, so this copy stays open where the entry copies
    // above are greyed.
    submenu(0, layerSubmenu(kFirstCopyAutomation, track, current), "Copy All (Or Marked) Automation To");
    separator();
    item(editing | inputOnly, kClearCurrent, "Clear All Entries On Current Layer");
    item(editing | inputOnly, kClearBackground, "Clear All Entries On All Background Layers");
    item(editing | inputOnly, kClearAll, "Clear All Entries On All Layers");
    separator();
    item(editing | inputOnly, kClearSoftEdgesCurrent, "Clear All (Or Marked) SoftEdges On Current Layer");
    item(editing | inputOnly, kClearSoftEdgesAll, "Clear All (Or Marked) SoftEdges On All Layers");
    separator();
    // The slips skip the input-only mask because SlipTrackRange can also move automation and
    // control track entries.
    item(editing, kSlipCurrent, "Slip Track To Cursor On Current Layer (Marked Area)");
    item(editing, kSlipAll, "Slip Track To Cursor On All Layers (Marked Area)");
    separator();
    item(editing | inputOnly, kSilenceAutomatic, "Remove Silence From Track (Or Marked Area) - Automatic");
    item(editing | inputOnly, kSilenceSplitMark, "Remove Silence From Track (Or Marked Area) - Split/Mark");
    char gate[128];
    silenceGateLabel(gate);
    item(editing | inputOnly, kSilenceGate, gate);
    separator();
    // The input test comes first so that the two switch arrays are read only for input tracks.
    const bool disabled = input && trackDisabled[track] != 0, bypass = input && trackFxAutoBypass[track] != 0;
    item(editing | inputOnly | (disabled ? plat::kMenuChecked : 0), kDisable, "Disable Track");
    separator();
    item(inputOnly | (bypass ? plat::kMenuChecked : 0), kFxAutoBypass, "Enable Track FX Auto Bypass");
    separator();
    // Here the current layer is checked and stays selectable, unlike in the copy submenus, where
    // it is greyed.
    for (std::int32_t layer = 0; layer < kLayers; ++layer) {
        char text[16];
        layerLabel(layer, track, text);
        item(layer == current ? plat::kMenuChecked : plat::kMenuString, kFirstLayer + std::uint32_t(layer), text);
    }
    return menu;
}

// A zero or negative choice means there is no command to run. The ranges are tried first, then the
// single ids, and an unknown id is ignored.
void RunTrackMenuCommand(std::int32_t row, std::int32_t chosen) {
    const std::int32_t track = MtRowTrack(row);
    if (track < 0 || chosen <= 0) return;
    const std::uint32_t id = std::uint32_t(chosen);
    const std::int32_t current = std::int32_t(trackLayer[track] & 3);
    // The range is half open: 14200 with a count of 20 accepts 14219 and rejects 14220. The counts
    // used below must match what BuildTrackMenu appends.
    const auto in = [id](std::uint32_t first, std::uint32_t count) { return id >= first && id < first + count; };
    if (in(kFirstLayer, 4)) return SelectTrackLayer(std::int32_t(id - kFirstLayer), -1);
    if (in(kFirstTexture, 20)) return SetTrackEntryTexture(current, row, std::int32_t(id - kFirstTexture));
    // The copy commands receive only the destination layer, not the row, so the row passed in here
    // does not steer them.
    if (in(kFirstCopyTrack, 4)) return CopyTrackToLayer(std::int32_t(id - kFirstCopyTrack));
    if (in(kFirstCopySelected, 4)) return CopySelectedMtEntriesToLayer(std::int32_t(id - kFirstCopySelected));
    if (in(kFirstCopyTexture, 4)) return CopyTrackTextureToLayer(std::int32_t(id - kFirstCopyTexture));
    if (in(kFirstCopyAutomation, 4)) return CopyAutomationToLayer(std::int32_t(id - kFirstCopyAutomation));
    switch (id) {
        // The layer argument is a real layer number, -2 for the background layers or -1 for all of
        // them.
        case kClearCurrent: ClearTrackEntries(row, current, 1); break;
        case kClearBackground: ClearTrackEntries(row, -2, 1); break;
        case kClearAll: ClearTrackEntries(row, -1, 1); break;
        case kClearSoftEdgesCurrent: ClearTrackSoftEdges(row, current); break;
        case kClearSoftEdgesAll: ClearTrackSoftEdges(row, -1); break;
        // The slips take no row either; they choose their rows from the Ctrl key, the track
        // selection or the hot row.
        case kSlipCurrent: SlipTrack(); break;
        case kSlipAll: SlipTrackAllLayers(); break;
        case kSilenceAutomatic: RemoveSilence(0); break;
        case kSilenceSplitMark: RemoveSilence(1); break;
        case kSilenceGate: SetSilenceGateFromHotChannel(); break;
        case kDisable: ToggleTrackDisable(row); break;
        case kFxAutoBypass: ToggleTrackFxAutoBypass(row); break;
        default: break;
    }
}

void ShowTrackMenu(std::int32_t row) {
    const plat::MenuH menu = BuildTrackMenu(row);
    if (menu == 0) return;
    // The popup's answer goes straight to the dispatcher, which drops a result of zero or less, so
    // a dismissed menu needs no test here.
    RunTrackMenuCommand(row, TrackPopupAtMouse(menu, 0));
    if (mtView.hwnd != 0) plat::updateWindow(mtView.hwnd);
}
