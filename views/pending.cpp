// The timeline views' services as the other subsystems see them, with the least
// behaviour they rely on until each one is built in its own file: the windows
// do not exist yet, so drawing does nothing, and the view state keeps its
// defaults.
#include "engine/transport.h"
#include "views/list_views.h"
#include "views/multitrack.h"
#include "views/soundfile.h"
#include "platform/ui/window.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "sync/time_formats.h"

#include <cstdio>
#include "platform/ui/paint.h"
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/skin_drawing.h"
#include "app/main_window.h"

// --- list views ---

ListViewState fileView{};
LibraryViewsState libraryViews{};

void DrawLibraryTitle(std::int32_t, std::int32_t) {}
void FillLibraryRegionList(std::int32_t) {}
void CollectLibraryGroupMask(std::int32_t) {}
void SelectLibraryGroup(std::int32_t, std::int32_t) {}
void ResetLibraryView(std::int32_t) {}
void ClearLibraryViews() {}
void OpenLibraryFolder(std::int32_t, const char*) {}
void UpdateLibraryWindowRects(std::int32_t) {}
void DestroyLibraryWindows() {}
void ShowFileView() {}
void DrawFileViewTitle(std::int32_t) {}
void DestroyFileView() {}

// --- multitrack ---

std::int32_t entryTextures[4][68]{};
std::int32_t selectMode{};
std::int32_t automationMode{};
EntryDrawState entryDrawState{};
BlockDrag blockDrag{};
std::atomic<std::int32_t> recordProgressShown{};


// --- what callers rely on already ---


std::int32_t GetSingleLibrarySelection(std::int32_t) { return -1; }
std::int32_t ReadSoundFileAsRegion(SoundFileInfo*, RegionInfo*, std::int32_t, std::int32_t) {
    return 1;
}
std::int32_t GetLibraryRegionInfo(RegionInfo*, std::int32_t) { return 1; }
std::int32_t GetLibrarySoundFileInfo(SoundFileInfo*, std::int32_t) { return 1; }

plat::LResult LibraryWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    return plat::defWindowProc(window, message, wParam, lParam);
}
plat::LResult FileViewWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    return plat::defWindowProc(window, message, wParam, lParam);
}

// --- multitrack: the Library items it takes ---

std::int32_t ArmedLibraryInsertSource() { return -1; }
void AddLibraryItemsToMultiTrack(std::int32_t, std::int32_t) {}

