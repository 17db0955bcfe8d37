// The list views: Regions, the two Library views and the File view.
#pragma once

#include <cstdint>

#include "app/view_management.h"
#include "platform/base/types.h"
#include "session/session_tables.h"

extern ListViewState regionsView;  // zones: Insert To MT, Group
extern ListViewState fileView;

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
    std::int32_t lockAll = 0;  // "Lock All Library Windows"
    std::int32_t lockedIndex = -1;
};
extern LibraryViewsState libraryViews;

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

void ShowFileView();
void DrawFileViewTitle(std::int32_t redrawBar);
void DestroyFileView();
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
