// The main menu as one table in menu order: pop-ups open and close around
// their items, separators fall between the groups, and the items the menu
// starts greyed carry their mark here. The states that follow the settings
// are set afterwards by InitMenuStates.
#include "app/main_menu.h"

#include "app/main_window.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_track.h"

// The bar that CacheMainSubmenus and the SetMenu functions work on. LoadMainMenu returns its bar
// instead of storing it here, so this must be assigned before any of them is called.
plat::MenuH mainMenu = 0;
// Slot i holds the pop-up at bar position i + 1, because position 0 is the plain QDV item: slot 0
// is File, slot 1 Edit. The handles belong to the bar and must not be used after it is destroyed.
plat::MenuH mainSubmenus[kMainMenuPopupCount] = {};

namespace {

// kPopup and kEnd work as a pair of brackets: the lines between them form one level, and a kPopup
// without its kEnd would swallow the rest of the table into its own menu.
enum LineKind : std::uint8_t { kItem, kGreyItem, kSeparator, kPopup, kEnd };

// One line of the table. Only the two item kinds carry a command number; pop-ups, separators and
// ends leave id at 0. text points at a string literal, so nothing here has to be freed.
struct MenuLine {
    LineKind kind;
    std::uint32_t id;
    const char* text;
};

constexpr MenuLine item(std::uint32_t id, const char* text) { return {kItem, id, text}; }
// Grey only at the start: SetMenuGrey with false on the same id makes the item available.
constexpr MenuLine grey(std::uint32_t id, const char* text) { return {kGreyItem, id, text}; }
// A pop-up has no command number, so the SetMenu functions, which take an id, cannot address it;
// the bar's own pop-ups are reached by position through CacheMainSubmenus.
constexpr MenuLine popup(const char* text) { return {kPopup, 0, text}; }
constexpr MenuLine sep{kSeparator, 0, ""};
constexpr MenuLine end{kEnd, 0, ""};

// Expands to eight table lines without a closing end, which the place of use adds. The ids are
// passed one by one because they do not run in text order: under Save And Trim, "No Region
// Handles" is 40151 and "500 ms" is 40150.
#define ZV_HANDLES(a, b, c, d, e, f, g, h)                                                  \
    item(a, "No Region Handles"), item(b, "500 ms Region Handles"),                         \
        item(c, "1 sec Region Handles"), item(d, "2 sec Region Handles"),                   \
        item(e, "4 sec Region Handles"), item(f, "10 sec Region Handles"),                  \
        item(g, "20 sec Region Handles"), item(h, "30 sec Region Handles")
// Five table lines with consecutive ids counted up from a, so that whole run must be free: 40279
// takes 40279 to 40283, and 40284 takes 40284 to 40288. Pass a plain number, since a stands
// without parentheses in the sums.
#define ZV_QUALITIES(a)                                                                     \
    item(a, "Lowest\t[Fastest]"), item(a + 1, "Low\t[Fast]"), item(a + 2, "Medium\t[Medium]"), \
        item(a + 3, "High\t[Slow]"), item(a + 4, "Highest\t[Slowest]")

// Order matters at the top level: the QDV item is bar position 0 and the pop-ups follow from File
// at 1 to Info at 12, which CacheMainSubmenus relies on. The ids are the command numbers sent to
// the main window; the keyboard hook posts 40024 by number for an untitled save, so an id cannot
// be changed here alone. In the texts '&' marks the access letter and the tab starts the
// right-hand column; the key named there is only a label and binds nothing.
const MenuLine kMainMenuLines[] = {
    grey(40357, "[QDV - &Link]"),

    popup("&File"),
    item(40002, "&Open Session"), item(40218, "Blend Session"), item(40023, "&Close Session"),
    item(40045, "&Recent Session FileList \t=>>>"), sep,
    item(40024, "&Save And Update Session \t{Ctrl - S}"), item(40003, "Save Session &As..."),
    item(40021, "Save Session Copy As..."),
    popup("Save And Trim Session"), ZV_HANDLES(40151, 40150, 40152, 40153, 40154, 40253, 40254, 40255), end,
    item(40257, "Save And Re-Path Session To New Drive/Folder"),
    popup("Extract Session"), ZV_HANDLES(40312, 40313, 40314, 40315, 40316, 40317, 40318, 40319), end, sep,
    item(40063, "Import EditList File (ZunTibb32 Family, ZunKar)"), sep,
    item(40222, "Add SoundFile To MT"), item(40223, "Add SoundFile As Region"), sep,
    item(40028, "Open SoundFile"), item(40030, "Open SoundFile And Add To MT"),
    item(40029, "Open SoundFile And Create Region"), item(40031, "Open SoundFile And Refresh"),
    item(40364, "Open SoundFile And Fix Header"), item(40032, "Close SoundFile"),
    item(40046, "Recent SoundFile FileList \t=>>>"), sep,
    popup("Mix Template File"), item(40009, "Open"), item(40349, "Open Without Labels"),
    item(40008, "Save"), item(40012, "Save Default"), item(40013, "Clear Default"), end,
    popup("Record Template File"), item(40141, "Open"), item(40142, "Save"), end,
    popup("Midi-Control Template File"), item(40174, "Open"), item(40175, "Save"),
    item(40176, "Clear"), end,
    popup("F-Key File"), item(40026, "Open"), item(40025, "Save"), item(40199, "Open Alternate"),
    item(40200, "Save Alternate"), item(40010, "Save Default"), item(40027, "Clear Default"), end,
    popup("Preferences File"), item(40040, "Open"), item(40041, "Save"), item(40042, "Save Default"),
    item(40043, "Clear Default"), end,
    popup("Shades"), item(40157, "Open"), item(40160, "Reset To Original Vintage"), end, sep,
    item(40001, "E&xit"),
    end,

    popup("&Edit"),
    item(40125, "&Undo EDL\t{Ctrl - <}"), item(40126, "&Redo EDL\t{Ctrl - >}"), sep,
    item(40127, "Recover EDL &Last Undo"), item(40208, "Recover EDL Undo"), sep,
    item(40128, "Display EDL Undo History"), item(40129, "Clear EDL Undo History"),
    item(40130, "Set EDL Undo Levels"),
    end,

    popup("&Regions"),
    item(40123, "Create New Region  (SoundFile View)\t{N}"),
    item(40264, "Import New Region (SoundFile View)\t{I}"),
    item(40124, "Update Region  (SoundFile View)\t{U}"), sep,
    item(40295, "Create Blank Region"), item(40090, "Re-Name Region(s)"), sep,
    item(40328, "Sequential Append Format\t  {001}"), item(40327, "Sequential Append Format\t - 001"), sep,
    item(40155, "Clear Unused Regions"), sep,
    item(40161, "Export Region(s) To SoundFile(s)"),
    end,

    popup("&MultiTrack"),
    popup("SampleRate"), item(40070, "11025"), item(40071, "22050"), item(40072, "32000"),
    item(40073, "44056 PullDn"), item(40074, "44100"), item(40075, "44144 PullUp"),
    item(40076, "47952 PullDn"), item(40077, "48000"), item(40078, "48048 PullUp"),
    item(40079, "88200"), item(40080, "96000"), item(40240, "176400"), item(40241, "192000"), sep,
    item(40081, "Custom:"), end,
    popup("Resolution"), item(40066, "16 Bits"), item(40067, "20 Bits"), item(40068, "24 Bits"), end,
    popup("Dither"), item(40083, "Off"), item(40177, "On - Type 1"),
    item(40178, "On - Type 2 (More Hi Freq Data)"), item(40179, "On - Type 3 (Most Hi Freq Data)"), sep,
    item(40309, "NonCorrelated L/R"), item(40310, "Random"), end,
    popup("Entry Name Position"), item(40094, "Off"), item(40096, "Center"), item(40095, "Top"),
    item(40097, "Bottom"), sep, item(40099, "Auto Stereo Center"), end, sep,
    item(40296, "Split / Keep MT Entry At Cursor\t{K}"),
    item(40297, "Split / Remove Left Side Of MT Entry At Cursor\t{R}"),
    item(40307, "Split / Remove Right Side Of MT Entry At Cursor\t{Alt-R}"),
    item(40298, "Split / Delete Left Side Of MT Entry At Cursor\t{D}"),
    item(40306, "Split / Delete Right Side Of MT Entry At Cursor\t{Alt-D}"),
    item(40299, "Split / Mark Left Side Of MT Entry At Cursor\t{M}"), sep,
    item(40301, "Update MT Entry Nearest Boundary To Cursor\t{U}"),
    item(40300, "Replace MT Entry At Cursor With Selected Region\t{Shft-R}"), sep,
    item(40051, "MultiTrack Soft-Clipping"), item(40098, "SoftEdge Display"),
    item(40308, "Record-Mark Display"), item(40263, "Dbl-Clk Transfer To SoundFile View"),
    item(40271, "L-Btn Edge Vertical Scroll"), item(40365, "Shift MT Center To Quarter Position"), sep,
    item(40323, "Disable Right-Mouse-Btn Engine Toggle"),
    item(40324, "Disable SpaceBar/Return Engine Toggle"), item(40326, "Disable Retake-All Function"), sep,
    popup("MouseWheel"), item(40261, "HotTrack Inc / Dec"), item(40262, "Zoom In / Out"), end,
    popup("RealTime SampleRate Conversion / Vari-Pitch Quality"), ZV_QUALITIES(40279), end,
    end,

    popup("Mi&xer"),
    item(40011, "Clear Mixer To Default"), sep,
    item(40039, "Clear All Mixer Labels"), item(40340, "Clear Selected Mixer Labels"), sep,
    item(40329, "Clear Current Channel "), item(40341, "SnapShot Chan Settings To MT Automation"), sep,
    popup("Meter Active"), item(40060, "Full Mixer View"), item(40061, "Exploded/Zoom/Wide Mixer View"), end,
    popup("Meter PeakHold"), item(40052, "Off"), item(40053, "Infinite"), item(40054, "Slow"),
    item(40055, "Fast"), end,
    popup("Meter Response"), item(40056, "Slow"), item(40057, "Med"), item(40058, "Fast"), end, sep,
    popup("Chan Fader Taper"), item(40192, "Standard Log"), item(40195, "Expanded Log"),
    item(40196, "Condensed Log"), item(40193, "Linear"), item(40194, "Custom"), end,
    popup("Navigation Links"), item(40100, "Full Mixer View To MultiTrack"),
    item(40101, "Zoom Mixer View To MultiTrack"), item(40102, "Full Mixer View To Zoom Mixer View"),
    item(40187, "Full And Zoom Mixer Views To Wide Mixer View"),
    item(40103, "Mixer Channel Order To MultiTrack Track Order"),
    item(40197, "Mixer Views To Hardware Controller"), end,
    popup("Full Mixer Label Position"), item(40181, "Top"), item(40182, "Center"), item(40183, "Bottom"), end,
    item(40305, "Link Mixer V-Offset To F-Keys"), item(40320, "Hot Channel Color"), sep,
    item(40291, "Pre-Fx Patch Signal Flow \t=>>>"), item(40292, "Eq / Dyn Signal Flow \t=>>>"),
    item(40347, "Mixer Chan Record-Tap Routed Before Eq / Dyn"), sep,
    popup("Solo Mode"), item(40334, "Solo In Place - Mutes Other Channels"),
    item(40335, "Solo Bus - Pre Fader"), item(40336, "Solo Bus - Post Fader"), sep,
    item(40337, "Solo Bus Out Device"), item(40338, "Solo Bus Level"), end, sep,
    item(40276, "Live Input Mode\t{L}"),
    end,

    popup("&Process/MixDown"),
    item(40113, "Build Mix To New SoundFile(s)"), item(40114, "Build Mix To Current HotTrack"),
    item(40339, "Build Mix To Current HotTrack / Layer"), item(40226, "Build Mix To Fx Modules"), sep,
    popup("Build-Mix SampleRate Conversion Quality"), ZV_QUALITIES(40284), end, sep,
    item(40342, "Export Track(s) To SoundFile(s) - [No Mixer Processing]"),
    item(40343, "Export Track(s) To SoundFile(s) - [With Mixer Processing]"),
    end,

    popup("&Automation"),
    item(40104, "&Clear All Entries On Track(s)"), sep,
    item(40185, "Fade Dn/Up To Next Automation Change\t{F}"),
    item(40186, "Fade Up To Next Automation Change\t{Shft - F}"), sep,
    item(40105, "Set Default &Mute Slope"), item(40106, "Set Default &Fader Slope"),
    item(40201, "Set Default &Pan Slope"), item(40108, "Change Marked Automation &Slope\t{/}"), sep,
    item(40321, "Disable Automation\t{Shft - A}"),
    end,

    popup("&View"),
    item(40004, "&Full Mixer"), item(40005, "&Zoom Mixer"), item(40014, "&MultiTrack"),
    item(40033, "&Regions"), item(40122, "&SoundFile"),
    popup("&Library"), item(40143, "&1"), item(40144, "&2"), item(40145, "&3"), item(40146, "&4"),
    item(40147, "&5"), item(40148, "&6"), end,
    item(40184, "&Automation Gallery"), item(40131, "&Wide Mixer"), item(40289, "Fil&e"), sep,
    item(40109, "FX &Choices"), item(40110, "FX Pr&e Patches"), item(40111, "FX P&ost Patches"),
    item(40112, "FX &F-Res Patches"), sep,
    item(40198, "&Control Track"), item(40256, "Sho&w Control"), sep,
    item(40239, "&Video Track"), item(40268, "M&idi Kolvetra"),
    end,

    popup("&TimeLine"),
    item(40015, "Time Mode"), item(40016, "Smpte / Mtc Mode"), item(40017, "Tempo Mode"),
    item(40018, "Sample Mode"), sep,
    item(40019, "Set Zero Locate Point \t{Shft - Home}"),
    item(40020, "Clear Zero Locate Point \t{Ctrl - Home}"), sep,
    popup("Tempo Settings"), item(40188, "Set Tempo"), item(40191, "Set Tempo To Marked Measures"),
    item(40189, "Set Time Signature"), item(40190, "Set Tick Resolution"), end,
    popup("TempoMap Settings"), item(40233, "Set Tempo At Position"),
    item(40234, "Set Tempo To Marked Measures At Position"),
    item(40235, "Set Time Signature At Position"), item(40236, "Set New Measure Count At Position"),
    item(40237, "Clear TempoMap Entry At Position"), item(40238, "Clear Entire TempoMap"), end, sep,
    item(40227, "Snap-To-&Grid \t{G}"), item(40228, "Auto Snap-To-Grid In Select Mode"),
    item(40293, "Auto Snap-To-Grid When Shifting Entries"),
    popup("Grid Settings"), item(40229, "Set Time Grid"), item(40231, "Set Smpte Grid"),
    item(40232, "Set Tempo Grid"), item(40230, "Set Samples Grid"), end,
    end,

    popup("&Smpte/Midi"),
    popup("Smpte / Mtc Format"), item(40366, "60 Non-Drop"), item(40367, "59.94 Non-Drop"),
    item(40116, "30 Non-Drop"), item(40117, "30 Drop"), item(40118, "29.97 Non-Drop"),
    item(40119, "29.97 Drop"), item(40120, "25"), item(40121, "24"), item(40325, "23.976 Non-Drop"), end,
    popup("Smpte / Mtc Sync"), item(40167, "Generate Smpte Sync"), item(40168, "Generate Mtc Sync"),
    item(40169, "Generate Smpte And Mtc Sync"), grey(40170, "Trigger From Smpte Sync"),
    item(40171, "Trigger From Mtc Sync"), grey(40172, "Chase Trigger From Smpte Sync"),
    item(40173, "Chase Trigger From Mtc Sync"), end, sep,
    item(40204, "Mtc Trigger Sync Advance"), item(40205, "Mtc Trigger Sync Delay Frame Count"),
    item(40203, "Mtc Trigger Sync Latency Adjust"), sep,
    item(40206, "Sync Trigger Auto Format Detect"), item(40214, "Sync Trigger Auto Stop Detect"),
    item(40207, "Sync Trigger Record = SRP"), sep,
    item(40180, "Smpte / Mtc Start Offset"), sep,
    item(40088, "Midi-Control In Active"),
    popup("Midi-Control In Filter"), item(40137, "Faders Off"), item(40138, "Mutes Off"),
    item(40139, "Solos Off"), end,
    item(40089, "Midi-Control Out Active"),
    popup("Midi-Control Out Filter"), item(40134, "Faders Off"), item(40135, "Mutes Off"),
    item(40136, "Solos Off"), end,
    end,

    popup("&Options"),
    item(40035, "Audio Device Setup"), item(40036, "Midi Device Setup"),
    item(40037, "Sync Device Setup"), item(40038, "File Path Setup"), sep,
    popup("Audio Driver Model"), item(40219, "Standard MultiMedia"),
    item(40048, "Hi Performance MultiMedia"), item(40270, "24 Bit WDM Compatible MultiMedia"),
    item(40049, "Kesmo Protocol"), item(40266, "Asio Protocol"), sep, item(40277, "Asio Driver Setup"),
    item(40290, "Asio Skip First Buffer PreLoad"), end,
    item(40322, "Record LoopBack Latency Adjust"), sep,
    popup("TCP/IP Options"), item(40211, "Activate TCP/IP Host/Master Mode"),
    item(40265, "Activate TCP/IP Slave Mode"), item(40359, "Activate TCP/IP Video Slave Mode"),
    item(40269, "Activate TCP/IP Remote Mode"), end,
    item(40213, "TCP/IP Port"), item(40212, "TCP/IP Host Computer Name/Address"),
    item(40267, "TCP/IP Slave Sync Latency Adjust"),
    item(40362, "TCP/IP Slave To Host Disable Warning Messages"),
    item(40348, "TCP/IP Host-Remote Receive HotTrack Link"), sep,
    item(40350, "Activate QDV Link"),
    popup("QDV Link Options"), grey(40352, "Export Mix Data To QDV"),
    grey(40353, "Import Mix Data From QDV Input Chans (Active/Selected)"),
    grey(40358, "Arm Last Imported Record Template"), sep, item(40354, "Input Chan Play Tap At SRC"),
    item(40355, "Input Chan Play Tap At PRE-PATCH"), item(40356, "Input Chan Play Tap At PST-FDR"), end, sep,
    item(40273, "Control-Track Midi Output To Comm 1"), item(40274, "Control-Track Midi Output To Comm 2"),
    item(40275, "Comm Port Setup"), sep,
    item(40115, "Use Region PeakData Memory Caching"), item(40093, "Use Region Memory Caching"), sep,
    item(40132, "Auto EDL Undo"), item(40221, "Auto Zero Cross"), item(40278, "Auto Record SoftEdge"),
    item(40302, "Auto Record/SRP Latch"), sep,
    popup("Audio-Monitor Switching Protocol"), item(40225, "Off"), item(40216, "RME ZLM Protocol"),
    item(40331, "Tape Style - Playback / Input Switching"), item(40332, "Tape Style - Input Always On"), end,
    item(40202, "SoundFile Fixed Position Scroll Mode"), sep,
    item(40163, "Force Single CPU"), item(40344, "Force High Priority Class"),
    item(40345, "Force RealTime Priority Class"), sep,
    popup("Message/Dialog Box Position"), item(40243, "Top Left"), item(40244, "Top Center"),
    item(40245, "Top Right"), item(40246, "Center Left"), item(40247, "Center"),
    item(40248, "Center Right"), item(40249, "Bottom Left"), item(40250, "Bottom Center"),
    item(40251, "Bottom Right"), item(40252, "Follow Mouse"), end,
    popup("Monitor Configuration"), item(40258, "Single"), item(40259, "Dual Left To Right"),
    item(40260, "Dual Top To Bottom"), end,
    item(40346, "Max Screen Resolution Override"),
    end,

    popup("&Info"),
    item(40007, "Help &Contents"), item(40330, "Roll-Over Context Help \t{Alt-H}"), sep,
    item(40087, "Latest &Release Notes"), sep, item(40006, "&About..."),
    end,
};

#undef ZV_HANDLES
#undef ZV_QUALITIES

// Appends lines to menu until the end of its level; false when the menu
// system refuses an item (the caller destroys what was built).
bool appendLines(plat::MenuH menu, const MenuLine*& line, const MenuLine* last) {
    // line is a reference shared by all levels of the recursion, so whatever a nested call
    // consumes is already passed when its caller goes on. The loop's own step then moves to the
    // next line.
    for (; line != last; ++line) {
        switch (line->kind) {
        // Returns with line still on the kEnd. The level above steps over it with its loop
        // increment; advancing here as well would lose the line after the pop-up.
        case kEnd: return true;
        case kSeparator:
            if (!plat::appendMenu(menu, plat::kMenuSeparator, 0, "")) return false;
            break;
        case kItem:
        case kGreyItem: {
            // Both item kinds differ only in this flag, so a greyed item keeps its id and text and
            // can be enabled later without being rebuilt.
            const std::uint32_t flags = line->kind == kGreyItem ? plat::kMenuGrayed : plat::kMenuEnabled;
            if (!plat::appendMenu(menu, plat::kMenuString | flags, line->id, line->text)) return false;
            break;
        }
        case kPopup: {
            // The pop-up starts empty and unattached. Until the append below succeeds it belongs
            // to this call, which has to destroy it on failure.
            const plat::MenuH sub = plat::createPopupMenu();
            if (sub == 0) return false;
            // Kept now because the recursive call moves line to the pop-up's kEnd, whose text is
            // empty, before the title is needed.
            const char* text = line->text;
            // Steps inside the pop-up. Without it the nested call would meet the same kPopup line
            // again and recurse without end.
            ++line;
            // Fills first, attaches second; a failed fill skips the attach. For "&Info" the nested
            // call appends four items and two separators, stops on the kEnd, and only then is the
            // finished menu hung on the bar under its saved title.
            if (!appendLines(sub, line, last) || !plat::appendMenu(menu, plat::kMenuPopup, sub, text)) {
                // At this point sub hangs on no menu, so destroying the bar would not reach it. As
                // false travels up, each level releases its own unattached pop-up in the same way.
                plat::destroyMenu(sub);
                return false;
            }
            break;
        }
        }
    }
    // The bar's level ends here, by running out of lines, as it has no kEnd of its own. A surplus
    // kEnd at the top level would return true early and silently drop the menus after it.
    return true;
}

}  // namespace

// Builds the whole bar or nothing: the result is a complete menu that the caller owns, or 0 with
// the partial one destroyed. mainMenu is left alone, so the caller can test the result before
// storing it.
plat::MenuH LoadMainMenu() {
    const plat::MenuH bar = plat::createMenu();
    if (bar == 0) return 0;
    // A variable of its own, not the array name, because appendLines moves it forward through the
    // table.
    const MenuLine* line = kMainMenuLines;
    // One past the last line, computed from the array's size, so lines can be added or removed
    // without a count to maintain.
    const MenuLine* last = kMainMenuLines + sizeof kMainMenuLines / sizeof kMainMenuLines[0];
    // A failure at any depth arrives here as false. Unattached pop-ups are already gone by then,
    // which leaves just the bar and what hangs on it.
    if (!appendLines(bar, line, last)) {
        plat::destroyMenu(bar);
        return 0;
    }
    return bar;
}

// Run it after mainMenu is assigned, and again if the bar is replaced, since the slots keep the
// old handles. The + 1 skips the QDV item: i = 0 reads position 1, File, and i = 11 reads position
// 12, Info. Another plain item placed ahead of File would shift the slots and need a larger
// offset.
void CacheMainSubmenus() {
    for (int i = 0; i < kMainMenuPopupCount; ++i) mainSubmenus[i] = plat::getSubMenu(mainMenu, i + 1);
}

// A change to an item on the bar itself, such as the QDV entry, does not show until the bar is
// redrawn; items inside pop-ups are painted when their menu opens. Before the main window exists
// the call does nothing, so start-up code may use it freely.
void RedrawMenuBar() {
    if (mainHwnd != 0) plat::drawMenuBar(mainHwnd);
}

// Touches the one item with this id. In a group where one choice holds, such as the three
// resolutions 40066 to 40068, the caller has to clear the old mark as well as set the new one.
void SetMenuCheck(std::uint32_t id, bool checked) {
    plat::checkMenuItem(mainMenu, id, checked ? plat::kMenuChecked : plat::kMenuUnchecked);
}

// Works both ways, so it also lifts the grey an item got from the table. The parameter hides the
// table helper of the same name inside this function.
void SetMenuGrey(std::uint32_t id, bool grey) {
    plat::enableMenuItem(mainMenu, id, grey ? plat::kMenuGrayed : plat::kMenuEnabled);
}

// Replaces the whole text, including the part after the tab, so a caller that wants to keep the
// key label must pass it again. An unknown id changes nothing.
void SetMenuItemText(std::uint32_t id, const char* text) {
    // Read before the change because modifyMenu sets the flags together with the text: without the
    // old state, a checked or greyed item would come back plain.
    const std::uint32_t state = plat::getMenuState(mainMenu, id, plat::kMenuByCommand);
    // The no-item answer is a marker, not a set of flags, so it has to be sorted out before the
    // bits are used below.
    if (state == plat::kMenuNoItem) return;
    // The first id finds the item and the second becomes its command number; passing the same
    // value keeps the command working. The mask lets only the check, grey and disabled bits
    // through, so a checked and greyed item stays both under its new text.
    plat::modifyMenu(mainMenu, id,
                     plat::kMenuByCommand | (state & (plat::kMenuChecked | plat::kMenuGrayed | plat::kMenuDisabled)), id,
                     text);
}
