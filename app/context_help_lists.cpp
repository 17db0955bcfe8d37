// The zone help of the list views: the list box is one zone, then the title
// strip, then the button bar above the list.
#include <cstdint>

#include "app/context_help.h"
#include "app/context_help_zones.h"
#include "app/input_state.h"
#include "app/skin_drawing.h"
#include "app/view_management.h"
#include "mixer/automation.h"
#include "plugins/fx_modules.h"
#include "sync/control_track.h"
#include "views/list_views.h"

namespace {

// Finds the help zone under the mouse for the list views and hands its text to the context help.
// Each view's routine gathers its current rectangles, pairs its button bar rectangles with
// constant texts and passes them as one ListHelp to showListZone, which holds the search order
// common to them all. The rectangles are read at each call, so a changed layout is picked up by
// the next mouse move. The point comes from mouseX and mouseY, which must be set before a routine
// is called.
struct BarZone {
    plat::Rect rect;
    const HelpZone* zone;
};

// A description of one view for a single search. The rectangles are copies, but the texts are
// references and the bar is a bare pointer, so the caller's bar array must outlive the ListHelp;
// the routines below keep both on the stack of the same call.
struct ListHelp {
    HelpView view;
    std::int32_t clientX, clientY;
    plat::Rect clientRect, closeRect, titleBarRect;
    const HelpZone& listBox;
    const HelpZone& close;
    const HelpZone& titleBar;
    const BarZone* bar;
    std::int32_t barCount;
    std::int32_t barDx, barDy;  // the offset the view tests its bar zones with
};

// Fills the description from the state that the ordinary list views share. The bar's vertical
// offset is set to the title bar height, while the horizontal one is left to the caller because
// the views differ in it.
ListHelp listHelp(const ListViewState& s, const HelpZone& listBox, const HelpZone& close, const HelpZone& titleBar,
                  const BarZone* bar, std::int32_t barCount, std::int32_t barDx) {
    return ListHelp{{s.hwnd, s.windowDc}, s.clientX, s.clientY, s.clientRect, s.closeRect, s.titleBarRect, listBox,
                    close, titleBar, bar, barCount, barDx, titleBarHeight};
}

// The order decides which text wins: list box, title strip, button bar, then nothing. A path that
// finds a zone returns at once, so ClearHelpZone at the end is reached only when no zone was hit.
void showListZone(const ListHelp& h, std::int32_t overListBox) {
    // Returns without clearing, so a zone framed before stays framed.
    if (MouseLeftOrAboveView()) return;
    if (overListBox != 0) {
        // Being over the list box window settles the zone, so the point is not tested. The mouse
        // is then in the list box's coordinates, whereas this rectangle is in those of the view,
        // on which the frame is drawn. With a clientRect ending at 300, 200 the zone ends at 298,
        // 198.
        const plat::Rect list{h.clientX, h.clientY, h.clientRect.right - 2, h.clientRect.bottom - 2};
        return ShowZone(h.view, list, 0, 0, h.listBox);
    }
    if (ShowTitleStripZone(h.view, h.closeRect, h.titleBarRect, h.close, h.titleBar)) return;
    // The bar is the band above the list and not left of it. Below that band the loop is skipped
    // and the zone is cleared.
    if (mouseX >= h.clientX && mouseY < h.clientY) {
        for (std::int32_t i = 0; i < h.barCount; ++i) {
            const BarZone& z = h.bar[i];
            // A zone its view has not laid out matches nothing.
            if (z.rect.right <= z.rect.left || z.rect.bottom <= z.rect.top) continue;
            // The first hit in array order wins, so where zones overlap the earlier entry is
            // shown.
            if (ShowZoneIfHit(h.view, z.rect, h.barDx, h.barDy, *z.zone)) return;
        }
    }
    ClearHelpZone();
}

// --- Regions ----------------------------------------------------------------------

constexpr HelpZone kRegionsList{
    HELP_ZONE_TEXT("Regions ListBox",
                   "This list shows the regions of the session. {Left-Clicking} selects a region; "
                   "{Shift-Left-Clicking} and {Ctrl-Left-Clicking} select several.\r\n\r\n{Left-Dragging} regions onto "
                   "the MultiTrack places them as entries. {Double-Clicking} a region opens it in the SoundFile view."
                   "\r\n\r\nPressing {Insert} adds the selected regions to the hot track at the cursor."),
    kTopicRegionsEditing};
// Close zones and title bars share one body text across the views; only the title in front of it
// names the view. A change to HELP_CLOSE_BODY or HELP_TITLE_BAR_BODY therefore shows in every list
// view here.
constexpr HelpZone kRegionsClose{HELP_ZONE_TEXT("Regions Close Zone", HELP_CLOSE_BODY), kTopicRegionsOverview};
constexpr HelpZone kRegionsTitleBar{HELP_ZONE_TEXT("Regions TitleBar", HELP_TITLE_BAR_BODY), kTopicRegionsOverview};
constexpr HelpZone kRegionsInsert{
    HELP_ZONE_TEXT("Regions Insert To MT Zone",
                   "{Left-Clicking} this zone adds the selected regions to the hot track at the cursor."),
    kTopicRegionsTopArea};
constexpr HelpZone kRegionsGroup{
    HELP_ZONE_TEXT("Regions Group Zone",
                   "{Left-Clicking} this zone displays a popup menu of the region groups; choosing a group lists only "
                   "its regions."),
    kTopicRegionsTopArea};

// --- FX views -----------------------------------------------------------------------

constexpr HelpZone kChoicesList{
    HELP_ZONE_TEXT("FX Choices ListBox",
                   "This list shows the effects that can be patched into the mixer channels: the native effect "
                   "modules, DirectX and VST plug-ins.\r\n\r\n{Left-Clicking} selects the effect that the Add buttons "
                   "of the patch views add."),
    kTopicFxEditing};
constexpr HelpZone kChoicesClose{HELP_ZONE_TEXT("FX Choices Close Zone", HELP_CLOSE_BODY), kTopicFxOverview};
constexpr HelpZone kChoicesTitleBar{HELP_ZONE_TEXT("FX Choices TitleBar", HELP_TITLE_BAR_BODY), kTopicFxOverview};
constexpr HelpZone kChoicesGroup{
    HELP_ZONE_TEXT("FX Choices Group Zone",
                   "{Left-Clicking} this zone displays a popup menu of the effect groups; choosing a group lists only "
                   "its effects."),
    kTopicFxChoicesTopArea};

// The argument must be a string literal, since it is joined to its neighbours at compile time:
// "before the fader" gives "patched before the fader of the hot track's channel". A variable would
// not compile.
#define HELP_PATCH_LIST_BODY(point)                                                                                \
    "This list shows the effects patched " point " of the hot track's channel, in the order they process.\r\n\r\n" \
    "{Left-Clicking} selects an effect; {Double-Clicking} opens its window."
// The bodies from here on take no argument, because the wording is the same for all three patch
// views.
#define HELP_PATCH_ADD_BODY                                                                                          \
    "{Left-Clicking} this zone adds the effect selected in the FX Choices list to the patch and opens its window; " \
    "{Shift-Left-Clicking} adds it without opening the window."
#define HELP_PATCH_REMOVE_BODY "{Left-Clicking} this zone removes the selected effect from the patch."
#define HELP_PATCH_CLEAR_BODY "{Left-Clicking} this zone removes every effect from the patch."
#define HELP_PATCH_FX_BODY "{Left-Clicking} this zone opens the FX Choices list."

// The texts of one patch view; the three differ only in their names.
struct PatchTexts {
    // HELP_PATCH_TEXTS fills these members by position. They all have the same type, so reordering
    // them without the macro would compile and put texts on the wrong zones.
    HelpZone list, close, titleBar, add, remove, clear, fx;
};
// Builds the seven texts of a view from its name, again by joining literals: "FX Pre Patch" yields
// titles such as "FX Pre Patch Add Zone". The second argument only reaches the list box text.
#define HELP_PATCH_TEXTS(name, point)                                                                 \
    PatchTexts {                                                                                      \
        {HELP_ZONE_TEXT(name " ListBox", HELP_PATCH_LIST_BODY(point)), kTopicFxEditing},              \
            {HELP_ZONE_TEXT(name " Close Zone", HELP_CLOSE_BODY), kTopicFxOverview},                  \
            {HELP_ZONE_TEXT(name " TitleBar", HELP_TITLE_BAR_BODY), kTopicFxOverview},                \
            {HELP_ZONE_TEXT(name " Add Zone", HELP_PATCH_ADD_BODY), kTopicFxPatchTopArea},            \
            {HELP_ZONE_TEXT(name " Remove Zone", HELP_PATCH_REMOVE_BODY), kTopicFxPatchTopArea},      \
            {HELP_ZONE_TEXT(name " Clear Zone", HELP_PATCH_CLEAR_BODY), kTopicFxPatchTopArea},        \
            {HELP_ZONE_TEXT(name " FX Zone", HELP_PATCH_FX_BODY), kTopicFxPatchTopArea},              \
    }
// These objects last for the whole run, so the addresses of their members can be put into a bar
// array and their texts can stay stored in the help state after the call.
constexpr PatchTexts kPreTexts = HELP_PATCH_TEXTS("FX Pre Patch", "before the fader");
constexpr PatchTexts kPostTexts = HELP_PATCH_TEXTS("FX Post Patch", "after the fader");
constexpr PatchTexts kFinalResTexts = HELP_PATCH_TEXTS("FX Final Resolution Patch", "at the final resolution");

// Serves all three patch views, which share the rectangles in fxPatchBarZones; only the view state
// and the texts differ.
void showPatchZone(const ListViewState& s, const PatchTexts& t, std::int32_t listBox) {
    // The index ties a rectangle to its text: 0 add, 1 remove, 2 clear, 3 FX. A change in the
    // order of fxPatchBarZones must be followed here.
    const BarZone bar[] = {{fxPatchBarZones[0], &t.add},
                           {fxPatchBarZones[1], &t.remove},
                           {fxPatchBarZones[2], &t.clear},
                           {fxPatchBarZones[3], &t.fx}};
    showListZone(listHelp(s, t.list, t.close, t.titleBar, bar, 4, 0), listBox);
}

// --- Library -------------------------------------------------------------------------

constexpr HelpZone kLibraryList{HELP_ZONE_TEXT("Library ListBox", ""), kTopicLibraryEditing};
// One set of Library texts serves both Library views, so the help does not tell which of the two
// the mouse is over.
constexpr HelpZone kLibraryClose{HELP_ZONE_TEXT("Library Close Zone", HELP_CLOSE_BODY), kTopicLibraryOverview};
constexpr HelpZone kLibraryTitleBar{HELP_ZONE_TEXT("Library TitleBar", HELP_TITLE_BAR_BODY), kTopicLibraryOverview};
constexpr HelpZone kLibraryFile{HELP_ZONE_TEXT("Library File Zone", ""), kTopicLibraryTopArea};
constexpr HelpZone kLibraryLink{HELP_ZONE_TEXT("Library Link Zone", ""), kTopicLibraryTopArea};
constexpr HelpZone kLibraryImport{HELP_ZONE_TEXT("Library Import Zone", ""), kTopicLibraryTopArea};
constexpr HelpZone kLibraryGroup{HELP_ZONE_TEXT("Library Group Zone", ""), kTopicLibraryTopArea};

// --- Automation Gallery, Control Track, Show Control ----------------------------------------

constexpr HelpZone kGalleryList{HELP_ZONE_TEXT("Automation Gallery ListBox", ""), kTopicGalleryEditing};
constexpr HelpZone kGalleryClose{HELP_ZONE_TEXT("Automation Gallery Close Zone", HELP_CLOSE_BODY),
                                 kTopicGalleryOverview};
constexpr HelpZone kGalleryTitleBar{HELP_ZONE_TEXT("Automation Gallery TitleBar", HELP_TITLE_BAR_BODY),
                                    kTopicGalleryOverview};
constexpr HelpZone kGalleryFile{HELP_ZONE_TEXT("Automation Gallery File Zone", ""), kTopicGalleryTopArea};
constexpr HelpZone kGalleryInsert{HELP_ZONE_TEXT("Automation Gallery Insert To MT Zone", ""), kTopicGalleryTopArea};

constexpr HelpZone kCtrlList{HELP_ZONE_TEXT("Control Track ListBox", ""), kTopicCtrlTrackEditing};
constexpr HelpZone kCtrlClose{HELP_ZONE_TEXT("Control Track Close Zone", HELP_CLOSE_BODY), kTopicCtrlTrackOverview};
constexpr HelpZone kCtrlTitleBar{HELP_ZONE_TEXT("Control Track TitleBar", HELP_TITLE_BAR_BODY),
                                 kTopicCtrlTrackOverview};
constexpr HelpZone kCtrlBuiltIn{HELP_ZONE_TEXT("Control Track Built-In Commands Zone", ""), kTopicCtrlTrackTopArea};
constexpr HelpZone kCtrlCustom{HELP_ZONE_TEXT("Control Track Custom Commands Zone", ""), kTopicCtrlTrackTopArea};
constexpr HelpZone kCtrlLink{HELP_ZONE_TEXT("Control Track Link Zone", ""), kTopicCtrlTrackTopArea};
constexpr HelpZone kCtrlOptions{HELP_ZONE_TEXT("Control Track Options Zone", ""), kTopicCtrlTrackEditing};

constexpr HelpZone kShowList{HELP_ZONE_TEXT("Show Control ListBox", ""), kTopicShowCtrlOperation};
constexpr HelpZone kShowClose{HELP_ZONE_TEXT("Show Control Close Zone", HELP_CLOSE_BODY), kTopicShowCtrlOverview};
constexpr HelpZone kShowTitleBar{HELP_ZONE_TEXT("Show Control TitleBar", HELP_TITLE_BAR_BODY),
                                 kTopicShowCtrlOverview};
constexpr HelpZone kShowOptions{HELP_ZONE_TEXT("Show Control Options Zone", ""), kTopicShowCtrlTopArea};
constexpr HelpZone kShowLight{HELP_ZONE_TEXT("Show Control Show Light", ""), kTopicShowCtrlTopArea};

}  // namespace

void RegionsZoneHelp(std::int32_t listBox) {
    // The bar array is local, which is enough because the search ends before this routine returns.
    const BarZone bar[] = {{regionsView.zoneRects[0], &kRegionsInsert}, {regionsView.zoneRects[1], &kRegionsGroup}};
    // The Regions bar is tested with the view's clientX as horizontal offset, where the FX,
    // Control Track and Show Control views pass 0. Passing 0 here would shift the frames away from
    // where the view tests its buttons.
    showListZone(listHelp(regionsView, kRegionsList, kRegionsClose, kRegionsTitleBar, bar, 2, regionsView.clientX),
                 listBox);
}

void FxChoicesZoneHelp(std::int32_t listBox) {
    const BarZone bar[] = {{fxChoicesGroupZone, &kChoicesGroup}};
    showListZone(listHelp(fxChoicesView, kChoicesList, kChoicesClose, kChoicesTitleBar, bar, 1, 0), listBox);
}

void FxPrePatchZoneHelp(std::int32_t listBox) { showPatchZone(fxPrePatchesView, kPreTexts, listBox); }
void FxPostPatchZoneHelp(std::int32_t listBox) { showPatchZone(fxPostPatchesView, kPostTexts, listBox); }
void FxFinalResPatchZoneHelp(std::int32_t listBox) { showPatchZone(fxFinalResPatchesView, kFinalResTexts, listBox); }

void LibraryZoneHelp(std::int32_t listBox, std::int32_t view) {
    // The index selects from arrays with an entry for each of the two views, so another value
    // returns before any access and leaves the current zone alone.
    if (view < 0 || view > 1) return;
    const LibraryViewsState& l = libraryViews;
    const BarZone bar[] = {{l.fileZoneRect, &kLibraryFile},
                           {l.linkZoneRect, &kLibraryLink},
                           {l.importZoneRect, &kLibraryImport},
                           {l.groupZoneRect, &kLibraryGroup}};
    // Filled by hand because the Library does not keep its state in a ListViewState: windows,
    // device contexts and outer rectangles exist per view, while the client origin and the four
    // bar rectangles are shared by both.
    const ListHelp h{{l.hwnd[view], l.windowDc[view]},
                     l.clientX,
                     l.clientY,
                     l.clientRect[view],
                     l.closeRect[view],
                     l.titleBarRect[view],
                     kLibraryList,
                     kLibraryClose,
                     kLibraryTitleBar,
                     bar,
                     4,
                     l.clientX,
                     titleBarHeight};
    showListZone(h, listBox);
}

void AutomationGalleryZoneHelp(std::int32_t listBox) {
    const BarZone bar[] = {{AutomationGalleryFileZone(), &kGalleryFile},
                           {AutomationGalleryInsertZone(), &kGalleryInsert}};
    // A modifiable copy, since listHelp puts the title bar height into barDy and this view needs
    // another value before the search.
    ListHelp h = listHelp(automationGalleryView, kGalleryList, kGalleryClose, kGalleryTitleBar, bar, 2, 0);
    h.barDy = 0;  // the gallery's zones are in client coordinates
    showListZone(h, listBox);
}

void ControlTrackZoneHelp(std::int32_t listBox) {
    // Paired by index like the patch bar: 0 built-in commands, 1 custom commands, 2 link, 3
    // options.
    const BarZone bar[] = {{ctrlTrackBarZones[0], &kCtrlBuiltIn},
                           {ctrlTrackBarZones[1], &kCtrlCustom},
                           {ctrlTrackBarZones[2], &kCtrlLink},
                           {ctrlTrackBarZones[3], &kCtrlOptions}};
    showListZone(listHelp(ctrlTrackView, kCtrlList, kCtrlClose, kCtrlTitleBar, bar, 4, 0), listBox);
}

void ShowControlZoneHelp(std::int32_t listBox) {
    // The run lamp is handled like a button zone, so it gets a frame and a text too. The same
    // offset, 0 across and the title bar height down, applies to both rectangles.
    const BarZone bar[] = {{showCtrlMenuZone, &kShowOptions}, {showCtrlRunLampRect, &kShowLight}};
    showListZone(listHelp(showCtrlView, kShowList, kShowClose, kShowTitleBar, bar, 2, 0), listBox);
}
