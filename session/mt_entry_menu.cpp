// The entry popup of the MultiTrack: soft edges, offset, reverse, vari-speed
// and vari-pitch of the entry at the cursor on the hot track.
#include <cstdint>
#include <cstdio>

#include "app/input_state.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "platform/ui/cursor.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_layout.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/messages.h"
#include "session/mt_edit_frame.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "views/multitrack.h"

namespace {

// Offers the edits of one entry as a popup and carries out the chosen one. The builder writes the
// entry's present values into the item texts and gives each command an id; the show function gets
// an id back and calls the matching edit with the cursor record of the entry it found. The ids are
// the only link between the two halves, so a new item needs both an append and a dispatch. Both
// soft edge submenus keep the same item order, which lets the distance from their first id serve
// as the operation number: 16103 and 16203 both give 3, the start splice.
enum : std::uint32_t {
    kSetOffset = 16040,
    kJumpToOffset = 16042,
    kClearOffset = 16044,
    kReverse = 16046,
    kSetVariSpeed = 16050,
    kVariSpeedToMarkEnd = 16052,
    kClearVariSpeed = 16054,
    kSetVariPitch = 16056,
    kSweepVariSpeed = 16058,
    kSweepVariPitch = 16060,
    kFirstSetSoftEdge = 16100,
    kFirstClearSoftEdge = 16200,
};

plat::MenuH softEdgeMenu(const MtEntry& e, std::uint32_t first, bool withMarked) {
    const plat::MenuH menu = plat::createPopupMenu();
    char text[64];
    // A session rate of 0 would divide by zero below, so 1 stands in for it.
    const std::uint32_t rate = sessionSampleRate ? sessionSampleRate : 1;
    // The product is taken in 64 bits because 32 bits overflow above 4,294,967 samples, about 89
    // seconds at 48 kHz. The result rounds down: 2400 samples at 48000 show as 50 ms.
    std::snprintf(text, sizeof text, "Start\t%u ms", std::uint32_t(std::uint64_t(e.startSoftEdge) * 1000 / rate));
    plat::appendMenu(menu, plat::kMenuString, first, text);
    std::snprintf(text, sizeof text, "End\t%u ms", std::uint32_t(std::uint64_t(e.endSoftEdge) * 1000 / rate));
    plat::appendMenu(menu, plat::kMenuString, first + 1, text);
    plat::appendMenu(menu, plat::kMenuString, first + 2, "Both");
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    plat::appendMenu(menu, plat::kMenuString, first + 3, "Start Splice");
    plat::appendMenu(menu, plat::kMenuString, first + 4, "End Splice");
    plat::appendMenu(menu, plat::kMenuString, first + 5, "Both Splices");
    if (withMarked) {
        plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
        // Grayed rather than left out in select mode. Only the Set submenu asks for this seventh
        // item, so its id range is one longer than that of Clear.
        plat::appendMenu(menu, selectMode != 0 ? plat::kMenuGrayed : plat::kMenuString, first + 6, "To Marked Area");
    }
    return menu;
}

}  // namespace

// Returns 0 when the popup cannot be created, which the caller must test. The entry is only read
// here.
plat::MenuH BuildMtEntryMenu(const MtEntry& e) {
    const plat::MenuH menu = plat::createPopupMenu();
    if (menu == 0) return 0;
    const std::uint32_t soft = e.startSoftEdge != 0 || e.endSoftEdge != 0 ? plat::kMenuChecked : 0;
    plat::appendMenu(menu, plat::kMenuPopup | soft, softEdgeMenu(e, kFirstSetSoftEdge, true), "Set SoftEdge");
    plat::appendMenu(menu, plat::kMenuPopup, softEdgeMenu(e, kFirstClearSoftEdge, false), "Clear SoftEdge");
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    char text[96];
    // An offset of -1 means none is set, so 0 is a real offset and is shown as a number.
    if (e.offset == -1) std::snprintf(text, sizeof text, "Set Offset To MT Mark-Beg Position\t- - -");
    else std::snprintf(text, sizeof text, "Set Offset To MT Mark-Beg Position\t%u", std::uint32_t(e.offset));
    plat::appendMenu(menu, plat::kMenuString, kSetOffset, text);
    plat::appendMenu(menu, plat::kMenuString, kJumpToOffset, "Jump To Offset\t");
    plat::appendMenu(menu, plat::kMenuString, kClearOffset, "Clear Offset\t");
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    plat::appendMenu(menu, e.reverse == 1 ? plat::kMenuChecked : plat::kMenuString, kReverse, "Reverse Audio");
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    char value[32];
    // Speed and pitch are two readings of the one variSpeed field, which is why a single clear
    // command serves both.
    FormatVariSpeed(e.variSpeed, value, 1);
    std::snprintf(text, sizeof text, "Set Vari-Speed\t%s", value);
    plat::appendMenu(menu, plat::kMenuString, kSetVariSpeed, text);
    plat::appendMenu(menu, plat::kMenuString, kSweepVariSpeed, "Sweep Vari-Speed To Destination Value");
    FormatVariPitch(e.variSpeed, value, 1);
    std::snprintf(text, sizeof text, "Set Vari-Pitch\t%s", value);
    plat::appendMenu(menu, plat::kMenuString, kSetVariPitch, text);
    plat::appendMenu(menu, plat::kMenuString, kSweepVariPitch, "Sweep Vari-Pitch To Destination Value");
    plat::appendMenu(menu, plat::kMenuString, kVariSpeedToMarkEnd, "Set Vari-Speed/Pitch To MT Mark-End Position");
    plat::appendMenu(menu, plat::kMenuString, kClearVariSpeed, "Clear Vari-Speed/Pitch");
    return menu;
}

void ShowMtEntryMenu() {
    const std::int32_t track = HotTrackNumber();
    if (track < 0 || track >= kInputTracks) return;
    MtEntryCursor found{};
    // The entry is looked up at the MultiTrack cursor on the hot row, while the popup itself opens
    // at the mouse.
    if (!FindMtEntryUnder(hotTrack.hotRow, mtCursor.cursor, &found)) return;
    const plat::MenuH menu = BuildMtEntryMenu(*found.entry);
    if (menu == 0) return;
    const int chosen = TrackPopupAtMouse(menu, 0);
    const std::int32_t display = std::int32_t(prefs.softEdgeDisplay);
    // As an unsigned number a result of 0 or below matches no range and no case, so nothing is
    // edited.
    const std::uint32_t id = std::uint32_t(chosen);
    if (id >= kFirstClearSoftEdge && id <= kFirstClearSoftEdge + 5) {
        ClearMtEntrySoftEdge(std::int32_t(id - kFirstClearSoftEdge), &found, display);
    } else if (id >= kFirstSetSoftEdge && id <= kFirstSetSoftEdge + 6) {
        SetMtEntrySoftEdge(std::int32_t(id - kFirstSetSoftEdge), &found, display);
    } else {
        switch (id) {
            case kSetOffset: SetMtEntryOffset(&found); break;
            case kJumpToOffset: JumpToMtEntryOffset(&found); break;
            case kClearOffset: ClearMtEntryOffset(&found); break;
            case kReverse: ToggleMtEntryReverse(&found); break;
            case kSetVariSpeed: AskVariSpeed(&found, 0); break;
            case kSweepVariSpeed: AskVariSpeed(&found, 1); break;
            case kSetVariPitch: AskVariPitch(&found, 0); break;
            case kSweepVariPitch: AskVariPitch(&found, 1); break;
            case kVariSpeedToMarkEnd: SetVariSpeedToMarkEnd(&found); break;
            case kClearVariSpeed: ClearMtEntryVariSpeed(&found); break;
            default: break;
        }
    }
}
