// The list views: Regions, the two Library views and the File view.
#pragma once

#include <cstdint>

#include "app/skin_names.h"
#include "app/view_management.h"
#include "platform/base/types.h"
#include "session/session_tables.h"

extern ListViewState regionsView;  // zones: Insert To MT, Group
extern ListViewState fileView;

// --- the frame the three list views share ---

struct ListFrameSpec {
    const char* className = "";
    plat::WindowProc proc = nullptr;
    const char* title = "";
    plat::Rect rect;
    std::int32_t listId = 0;
    std::uint32_t listStyle = 0;  // sorting, tab stops
    std::uint32_t exStyle = 0;
};
// The popup window owned by the main window, its kept DC (interface font,
// transparent), and its list: both scroll bars, extended selection, keys
// through the parent, notices. 0, or 2 when the window cannot be made.
std::int32_t CreateListFrame(ListViewState& view, const ListFrameSpec& spec);
void DestroyListFrame(ListViewState& view);
// From the title inset to 2 pixels left of the close box, in the focused or
// the normal title colour; only while the window is visible.
void DrawListFrameTitle(const ListViewState& view, const char* text, std::int32_t redrawBar,
                        std::uint32_t extraFlags);
// The button-bar bitmap under the title strip with the client bitmap tiled
// after it; nothing when the bar has no height.
void DrawListFrameBar(const ListViewState& view, plat::DcH dc, skin::Named bar, skin::Named client);
// Text in a button-bar zone (relative to the bar).
void DrawListFrameBarText(plat::DcH dc, const plat::Rect& zone, const char* text);
// What the three windows answer alike: the focus passed to the list, the
// cursor kept while the wait cursor shows, the minimum tracking size, the
// list's colours, and a press in the list's frame. True when handled, with
// the answer in result; titleClick runs for a left press above the list.
struct ListFrameAnswers {
    std::int32_t minWidth = 0;
    std::int32_t minHeight = 0;
    std::int32_t listColour = 0;
    void (*titleClick)(std::int32_t index) = nullptr;
    std::int32_t index = 0;
};
bool ListFrameStandardMessage(ListViewState& view, const ListFrameAnswers& answers, std::uint32_t message,
                              plat::WParam wParam, plat::LParam lParam, plat::LResult& result);
// Enter, Space and the right button: idle plays the selection; SoundFile
// play (above state 20) stops, with replay after that action; other running
// states toggle play (-1: the list handles the key as well), else -2.
std::int32_t ListFrameEngineToggle(std::int32_t afterStopAction, std::int32_t afterStopArg,
                                   void (*playIdle)(std::int32_t), std::int32_t playArg, bool replay);

// --- Regions view ---

extern char regionsTitleText[96];  // as last drawn
std::int32_t CreateRegionsWindow();
void HideRegionsWindow();
void LayoutRegionsList();
void DrawRegionsButtonBar(plat::DcH dc);
// With redrawBar the strip is repainted first; with recount the list's lines
// are counted again.
void DrawRegionsTitle(std::int32_t redrawBar, std::int32_t recount);
void HandleRegionsTopClick();
// The selected region inserted at the MultiTrack cursor on the hot row, after
// its undo state; splits copy their region, and with Automation Mode on the
// cleared entries keep their automation.
void InsertSelectedRegionAtMtCursor();

struct LibraryViewsState {
    plat::WindowH hwnd[2] = {};
    plat::WindowH libraryListBoxes[2] = {};
    plat::DcH windowDc[2] = {};
    plat::Rect clientRect[2];
    plat::Rect titleBarRect[2];
    plat::Rect closeRect[2];
    std::int32_t clientX = 0;  // the shared button-bar origin
    std::int32_t clientY = 0;
    plat::Rect fileZoneRect;
    plat::Rect linkZoneRect;
    plat::Rect importZoneRect;
    plat::Rect groupZoneRect;
};
extern LibraryViewsState libraryViews;
extern std::int32_t libraryWindowsLocked;  // "Lock All Library Windows"
// 0 none, else the number (1 or 2) of the Library view whose selection the
// MultiTrack's Insert key adds; its title strip shows the lock.
extern std::int32_t libraryInsertSource;
extern char libraryTitleText[2][320];  // as last drawn

std::int32_t CreateLibraryWindows();
void HideLibraryWindow(std::int32_t index);
void LayoutLibraryList(std::int32_t index);
void DrawLibraryButtonBar(plat::DcH dc, std::int32_t index);
void ShowLibraryGroupMenu(std::int32_t index);
// The count of selected items (at most 5000, after the warning), or -1 after
// "No Currently Selected Item(s)!"; outside folder mode each is a region index.
std::int32_t GetLibrarySelections(std::int32_t index);
const std::int32_t* LibrarySelectionItems();
// A line (folder mode) or slot region as a region and its file; false when
// it does not resolve (after its warning, if any).
bool ResolveLibraryItem(std::int32_t index, std::int32_t item, RegionInfo* region, SoundFileInfo* file);
void LinkLibraryRegions(std::int32_t index);
void ImportLibraryRegions(std::int32_t index);
void ClearLibraryView(std::int32_t index);
void ToggleLibraryInsertSource(std::int32_t index);

// The title after a change of the region table or the caches.
void DrawRegionsTitle();
void UpdateRegionsWindowRects();
void DestroyRegionsWindow();

void DrawLibraryTitle(std::int32_t flag, std::int32_t slot);
void FillLibraryRegionList(std::int32_t slot);
void CollectLibraryGroupMask(std::int32_t slot);
void SelectLibraryGroup(std::int32_t group, std::int32_t slot);
void ResetLibraryView(std::int32_t slot);
void ClearLibraryViews();
void OpenLibraryFolder(std::int32_t slot, const char* folder);
void UpdateLibraryWindowRects(std::int32_t slot);
void DestroyLibraryWindows();
// -1 none, after its own warning.
std::int32_t GetSingleLibrarySelection(std::int32_t slot);
std::int32_t ReadSoundFileAsRegion(SoundFileInfo* file, RegionInfo* region, std::int32_t slot,
                                   std::int32_t flag);
std::int32_t GetLibraryRegionInfo(RegionInfo* region, std::int32_t slot);
std::int32_t GetLibrarySoundFileInfo(SoundFileInfo* file, std::int32_t slot);

// --- File view ---

struct FileViewCounts {
    std::int32_t audio = 0;  // lines of the last fill, in this order
    std::int32_t video = 0;
    std::int32_t midi = 0;
    std::int32_t filesAltered = 0;  // moved or renamed while open
};
extern FileViewCounts fileViewCounts;
extern char fileViewTitleText[32];  // as last drawn
std::int32_t CreateFileView();
void ShowFileView();
void HideFileView();
void FillFileView();
void DrawFileViewTitle(std::int32_t redrawBar);
void DestroyFileView();
void UpdateFileViewRects();
void LayoutFileViewList();
void DrawFileViewButtonBar(plat::DcH dc);
void HandleFileViewTopClick();
void ShowFileViewMenu();
// The count of selected lines (at most 5000, after the warning) or -1.
std::int32_t GetFileViewSelections();
void RePathFileEntries(std::int32_t moveFiles);
void ReNameFileEntries(std::int32_t renameFiles);
void RefreshFileViewPeaks();
void DeleteFileViewEntries();
// The Library view armed as the insert source of the MultiTrack's Insert key, -1 none.
std::int32_t ArmedLibraryInsertSource();
void AddLibraryItemsToMultiTrack(std::int32_t slot, std::int32_t loop);

// Window procedures of the classes the start-up registers.
plat::LResult RegionsWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                             plat::LParam lParam);
plat::LResult LibraryWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                             plat::LParam lParam);
plat::LResult FileViewWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                              plat::LParam lParam);
