// What the zone routines of the context help share: a zone's text with its
// help-file section, and the tests every view makes the same way.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

// A zone text: its title, the continue prompt, the rule, then the body.
#define HELP_ZONE_TEXT(title, body) title " - [Press {Esc} to continue]\r\n---- ---- ---- ----\r\n\r\n" body
// The bodies most windows' title strips share.
#define HELP_CLOSE_BODY "{Left-Clicking} in this zone closes the window."
#define HELP_TITLE_BAR_BODY "{Left-Dragging} in the titlebar allows you to move the window to a different position. "

// The help file's sections, each with its page and see-also text.
enum HelpTopic : std::int32_t {
    kTopicQuickReference,
    kTopicMixerMenu,
    kTopicSmpteMidiMenu,
    kTopicMtEditing,
    kTopicMtSelectMode,
    kTopicMtAutomationMode,
    kTopicMtOffsetMode,
    kTopicMtWaveformArea,
    kTopicMtTopArea,
    kTopicMtRecordSetup,
    kTopicActivatingRecord,
    kTopicSfRecordSetup,
    kTopicMtViewWindow,
    kTopicFullMixerWindow,
    kTopicExplodedMixerWindow,
    kTopicZoomMixerWindow,
    kTopicWideMixerWindow,
    kTopicRoutingSignalFlow,
    kTopicReturnAuxMaster,
    kTopicOutputModules,
    kTopicRegionsOverview,
    kTopicRegionsTopArea,
    kTopicRegionsEditing,
    kTopicFxOverview,
    kTopicFxChoicesTopArea,
    kTopicFxPatchTopArea,
    kTopicFxEditing,
    kTopicSfTopArea,
    kTopicSfLeftArea,
    kTopicSfEditing,
    kTopicLibraryOverview,
    kTopicLibraryTopArea,
    kTopicLibraryEditing,
    kTopicGalleryOverview,
    kTopicGalleryTopArea,
    kTopicGalleryEditing,
    kTopicCtrlTrackOverview,
    kTopicCtrlTrackTopArea,
    kTopicCtrlTrackEditing,
    kTopicShowCtrlOverview,
    kTopicShowCtrlTopArea,
    kTopicShowCtrlOperation,
    kTopicPlugIns,
    kHelpTopicCount,
};

struct HelpSection {
    const char* topic;  // "::" and the page
    const char* more;   // the see-also text, null for none
};
const HelpSection& SectionOf(HelpTopic topic);

struct HelpZone {
    const char* text;
    HelpTopic topic;
};

// The window a zone is framed on.
struct HelpView {
    plat::WindowH window;
    plat::DcH dc;
};

void ShowZone(const HelpView& view, const plat::Rect& rect, std::int32_t dx, std::int32_t dy, const HelpZone& zone);
// Shows the zone when its rectangle holds the mouse, edges included.
bool ShowZoneIfHit(const HelpView& view, const plat::Rect& rect, std::int32_t dx, std::int32_t dy,
                   const HelpZone& zone);
// Above the title height: the close zone from its left edge on, else the title
// bar, each framed with its own rectangle. False below the strip.
bool ShowTitleStripZone(const HelpView& view, const plat::Rect& closeRect, const plat::Rect& titleBarRect,
                        const HelpZone& close, const HelpZone& titleBar);
// Either mouse coordinate negative: the zone routines change nothing.
bool MouseLeftOrAboveView();
// A rectangle one pixel narrower and shorter, as strips whose edges are drawn are framed.
plat::Rect InsetFrame(const plat::Rect& r);
