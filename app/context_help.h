// Roll-over context help: while on, the mouse no longer operates the program;
// the zone under it is framed in red, a left click shows its help text in the
// help window, and H opens its topic in the help viewer.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

struct ContextHelpState {
    std::int32_t helpMode = 0;       // 0 off; 1 just on (the next help event is swallowed); 2 and 3 on
    std::int32_t helpZoneState = 0;  // 0 no zone; 1 a zone is framed; 2 its text is shown
    plat::WindowH helpWindow = 0;
    plat::WindowH helpEdit = 0;
    plat::Rect zoneRect;  // client coordinates of zoneView before the offset
    plat::WindowH zoneView = 0;
    plat::DcH zoneDc = 0;
    std::int32_t zoneDx = 0;
    std::int32_t zoneDy = 0;
    const char* zoneText = nullptr;
    const char* zoneMore = nullptr;   // the see-also text, may be null
    const char* zoneTopic = nullptr;  // "::" and a page of the help file
};
extern ContextHelpState contextHelp;  // user-interface thread only

inline constexpr std::int32_t kHelpEditId = 1330;
inline constexpr std::int32_t kHelpWindowWidth = 500;
inline constexpr std::int32_t kHelpWindowHeight = 200;
extern const char* const kGeneralHelpText;

void ToggleContextHelp();
// One help event of the main window (mouse move or left button down), or 0.
void TrackContextHelp(std::uint32_t message, plat::WParam wParam, plat::LParam lParam);
// Esc or a right click with a zone text shown: back to the general text and
// the zone under the mouse.
void ContinueContextHelp();
// H in help mode: the shown zone's topic, else nothing.
void OpenContextHelpTopic();
void SetContextHelpText(const char* text, const char* more);
void ShowHelpZone(const plat::Rect& rect, plat::WindowH view, plat::DcH dc, std::int32_t dx, std::int32_t dy,
                  const char* zoneText, const char* zoneMore, const char* zoneTopic);
void ClearHelpZone();
void FindHelpZone();
// -2 page up, -1 line up, 1 line down, 2 page down.
void ScrollHelpText(std::int32_t step);

// The zone routines of the views; the point is in mouseX, mouseY, client
// coordinates of the window under the mouse.
void MultiTrackZoneHelp();
void RecordZoneHelp();
void RecordRemoteZoneHelp();
void SoundFileZoneHelp();
void SampleInfoZoneHelp();
// listBox 1 when the mouse is over the view's list box, 0 over the view window.
void RegionsZoneHelp(std::int32_t listBox);
void FxChoicesZoneHelp(std::int32_t listBox);
void FxPrePatchZoneHelp(std::int32_t listBox);
void FxPostPatchZoneHelp(std::int32_t listBox);
void FxFinalResPatchZoneHelp(std::int32_t listBox);
void LibraryZoneHelp(std::int32_t listBox, std::int32_t view);
void AutomationGalleryZoneHelp(std::int32_t listBox);
void ControlTrackZoneHelp(std::int32_t listBox);
void ShowControlZoneHelp(std::int32_t listBox);
void DirectXPageZoneHelp(std::int32_t slot);
void VstEditorZoneHelp(std::int32_t slot);
void FullMixerZoneHelp();
void ZoomMixerZoneHelp();
void ExplodedMixerZoneHelp();
void WideMixerZoneHelp();
// The control zones of the Zoom, Exploded and Wide mixers, found in currentZone.
void MixerControlZoneHelp(const plat::Rect& frame, plat::WindowH view, plat::DcH dc);
