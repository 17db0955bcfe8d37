// View numbers and the routines that focus, repaint, disable and hide the views
// as a whole (around modal windows, layouts and shutdown).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/base/types.h"

// Focus, redraw and the F-key layouts know views by these numbers; the File
// view has none.
enum ViewId : std::int32_t {
    kViewMain = 0,  // also "no view"
    kViewFullMixer = 1,
    kViewZoomMixer = 2,
    kViewExplodedMixer = 3,
    kViewMultiTrack = 4,
    kViewRegions = 5,
    kViewFxChoices = 6,
    kViewFxPrePatches = 7,
    kViewFxPostPatches = 8,
    kViewFxFinalResPatches = 9,
    kViewRecord = 10,
    kViewWideMixer = 11,
    kViewSoundFile = 12,
    kViewAutomationGallery = 13,
    kViewCtrlTrack = 14,
    kViewRecordRemote = 15,
    kViewShowCtrl = 16,
    kViewLibrary1 = 20,
    kViewLibrary2 = 21,
};

// The state every list-style view keeps: its window and list box, its DC, the
// button-bar origin (left edge and top of the list box) and its zones.
struct ListViewState {
    plat::WindowH hwnd = 0;
    plat::WindowH listHwnd = 0;
    plat::DcH windowDc = 0;
    std::int32_t clientX = 0;
    std::int32_t clientY = 0;
    plat::Rect clientRect;
    plat::Rect titleBarRect;
    plat::Rect closeRect;
    plat::Rect zoneRects[4];  // button-bar zones, relative to the origin and title height
    std::int32_t lock = 0;    // a locked view's title strip shows the lock bitmap
};

// A list view's title-strip zones from its client size, and its list filling
// the client below clientTop with a 2-pixel margin.
void LayOutListView(ListViewState& view, std::int32_t clientTop);

// A list view's window (its class registered when the program's start did not)
// and its list child: extended selection, keyboard notices and tab stops.
// Topmost when it has no owner; extraListStyle adds list styles. 0 made, 2 when
// the window cannot be made.
std::int32_t CreateListViewWindow(ListViewState& view, const char* className, plat::WindowProc proc,
                                  const char* title, const plat::Rect& rect, plat::WindowH owner,
                                  std::int32_t listId, std::uint32_t extraListStyle = 0);

// A hidden view moves beside the mouse (dx, dy from it, kept on the desktop)
// before it is shown; a visible one stays where it is.
void PlaceHiddenViewAtMouse(plat::WindowH view, std::int32_t dx, std::int32_t dy);

// The view last brought to the front; the MIDI control-in thread reads it to
// know which view a control acts on.
extern std::atomic<plat::WindowH> focusedView;
extern plat::WindowH keyFocusView;  // the view that last got the keyboard focus

// Returns what the system's focus call returned; callers ignore it.
std::int32_t FocusView(plat::WindowH window);
void UpdateAllViews();
void UpdateOtherViews(std::int32_t viewId);
void DisableAllViews();
void EnableAllViews();
void HideAllViews();
// Deactivation drops the tool and plug-in windows out of the topmost band;
// activation and every FocusView put them back.
void ReleaseTopmostWindows();
void RestoreTopmostWindows();
extern std::int32_t windowsReleased;
// Every view's title strip in its focused or unfocused colour.
void RedrawAllViewTitles();
extern plat::WindowH previousFocusedView;   // the view that had the focus before the main window
extern plat::WindowH lastWorkView;          // refocused after a maximise or restore
extern plat::WindowH activationFocusView;   // refocused when the program is activated again
