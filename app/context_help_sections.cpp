// The help file's sections as the zone texts point at them: the page opened
// by H and the see-also text appended to a shown zone text.
#include "app/context_help.h"
#include "app/context_help_zones.h"
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/skin_drawing.h"
#include "app/view_management.h"

// Maps a zone's topic to its help page and see-also text, and gives the zone help of the views its
// shared steps. The macros build the see-also strings at compile time and kSections holds them by
// topic. ShowZone looks the topic up through SectionOf and passes zone text, see-also text and
// page to ShowHelpZone; ShowZoneIfHit and ShowTitleStripZone decide whether to call it and report
// by their result whether the search is over. Mouse position and title bar height are shared
// state, and callers rule out negative mouse positions before they test the title strip.
#define HELP_SEE_SECTION(path) \
    "\r\n\r\n---- ---- ---- ----\r\n\r\nMore details can be found in the HelpFile section: [Press {H}]\r\n" path
// The path must be a string literal, or several in a row, because it is joined to the heading by
// literal concatenation. Commas inside the quotes are harmless, but a bare comma would split the
// macro argument.
#define HELP_SEE_SECTIONS(path) \
    "\r\n\r\n---- ---- ---- ----\r\n\r\nMore details can be found in the HelpFile sections: [Press {H}]\r\n" path

namespace {

// The three console pages share one path.
#define HELP_CONSOLE_SECTIONS \
    HELP_SEE_SECTIONS("Navigation\r\n   Operating Console Controls\r\n\r\nUnderstanding The Virtual Console")

// HelpTopic values index this table directly, so the rows must stay in the order of the
// enumeration. The array size rejects surplus rows at compile time, but a missing row goes
// unnoticed: the later rows move up and the last entry is left with null pointers. The quick
// reference row has nullptr as its see-also text.
constexpr HelpSection kSections[kHelpTopicCount] = {
    {"::quick_reference_guide.htm", nullptr},
    {"::mixer_menu.htm", HELP_SEE_SECTIONS("Menu Reference Guide\r\n   Mixer Menu")},
    {"::smpte_midi_menu.htm", HELP_SEE_SECTIONS("Menu Reference Guide\r\n   Smpte/Midi Menu")},
    {"::multitrack_editing_and_contro1.htm",
     HELP_SEE_SECTION("Using The MultiTrack\r\n   Operation - Normal Mode\r\n      MultiTrack Editing And Control - "
                      "Track Number / Label Display Area")},
    {"::multitrack_operation_select_mo.htm",
     HELP_SEE_SECTIONS("Using The MultiTrack\r\n   Operation - Select Mode\r\n      MultiTrack Operation - Select Mode")},
    {"::multitrack_operation_automatio.htm",
     HELP_SEE_SECTIONS(
         "Using The MultiTrack\r\n   Operation - Automation Mode\r\n      MultiTrack Operation - Automation Mode")},
    {"::multitrack_operation_offset_mo.htm",
     HELP_SEE_SECTIONS("Using The MultiTrack\r\n   Operation - Offset Mode\r\n      MultiTrack Operation - Offset Mode")},
    {"::multitrack_waveform_display_ar.htm",
     HELP_SEE_SECTIONS("Using The MultiTrack\r\n   Interface\r\n      MultiTrack WaveForm Display Area\r\n\r\n   "
                       "Operation - Normal Mode\r\n      MultiTrack Editing And Control - WaveForm Display Area\r\n\r\n"
                       "   Operation - Select Mode\r\n      MultiTrack Select Mode - WaveForm Display Area")},
    {"::multitrack_top_client_area.htm",
     HELP_SEE_SECTIONS("Using The MultiTrack\r\n   Interface\r\n      MultiTrack Top-Client Area")},
    {"::multitrack_record_setup.htm",
     HELP_SEE_SECTIONS("Ready To Record\r\n   Recording In The MultiTrack\r\n      MultiTrack Record Setup")},
    {"::activating_record_in_the_multi.htm",
     HELP_SEE_SECTIONS("Ready To Record\r\n   Recording In The MultiTrack\r\n      Activating Record In The MultiTrack")},
    {"::soundfile_view_record_setup.htm",
     HELP_SEE_SECTIONS("Ready To Record\r\n   Recording In SoundFile View\r\n      SoundFile View Record Setup")},
    {"::multitrack_view_window.htm", HELP_SEE_SECTION("Navigation\r\n   MultiTrack View Window")},
    {"::full_view_mixer_window.htm", HELP_SEE_SECTION("Navigation\r\n   Full View Mixer Window")},
    {"::exploded_view_mixer_window.htm", HELP_SEE_SECTION("Navigation\r\n   Exploded View Mixer Window")},
    {"::zoom_view_mixer_window.htm", HELP_SEE_SECTION("Navigation\r\n   Zoom View Mixer Window")},
    {"::wide_view_mixer_window.htm", HELP_SEE_SECTION("Navigation\r\n   Wide View Mixer Window")},
    {"::routing_and_signal_flow.htm", HELP_CONSOLE_SECTIONS},
    {"::return_aux_master_modules.htm", HELP_CONSOLE_SECTIONS},
    {"::output_modules.htm", HELP_CONSOLE_SECTIONS},
    {"::regions_view_overview.htm",
     HELP_SEE_SECTIONS("Navigation\r\n   Regions View Window\r\n\r\nUsing The Regions View\r\n   Overview")},
    {"::regions_view_top_client_area.htm",
     HELP_SEE_SECTIONS("Using The Regions View\r\n   Interface\r\n      Regions View Top-Client Area")},
    {"::regions_view_editing_and_contr.htm",
     HELP_SEE_SECTIONS("Using The Regions View\r\n   Operation\r\n      Regions View Editing And Control")},
    {"::effects_view_overview.htm",
     HELP_SEE_SECTIONS("Using The Effects Views\r\n   Overview\r\n      Effects View Overview")},
    {"::effects_view_top_client_area_1.htm",
     HELP_SEE_SECTIONS("Using The Effects Views\r\n   Interface\r\n      Effects View Top-Client Area - FX Choices List")},
    {"::effects_view_top_client_area_f.htm",
     HELP_SEE_SECTIONS("Using The Effects Views\r\n   Interface\r\n      Effects View Top-Client Area - FX Patch Lists")},
    {"::effects_view_editing_and_contr.htm",
     HELP_SEE_SECTIONS("Using The Effects Views\r\n   Operation\r\n      Effects View Editing And Control")},
    {"::soundfile_view_top_client_area.htm",
     HELP_SEE_SECTIONS("Using The SoundFile View\r\n   Interface\r\n      SoundFile View Top-Client Area")},
    {"::soundfile_view_left_client_are.htm",
     HELP_SEE_SECTIONS("Using The SoundFile View\r\n   Interface\r\n      SoundFile View Left-Client Area")},
    {"::soundfile_view_editing_and_con.htm",
     HELP_SEE_SECTIONS("Using The SoundFile View\r\n   Operation - Normal Mode\r\n      SoundFile View Editing And Control")},
    {"::library_view_overview.htm",
     HELP_SEE_SECTIONS("Using Library Views\r\n   Overview\r\n      Library View Overview")},
    {"::library_view_top_client_area.htm",
     HELP_SEE_SECTIONS("Using Library Views\r\n   Interface\r\n      Library View Top-Client Area")},
    {"::library_view_editing_and_contr.htm",
     HELP_SEE_SECTIONS("Using Library Views\r\n   Operation\r\n      Library View Editing And Control")},
    {"::automation_gallery_view_overvi.htm",
     HELP_SEE_SECTIONS("Using The Automation Gallery View\r\n   Overview\r\n      Automation Gallery View Overview")},
    {"::automation_gallery_top_client_.htm",
     HELP_SEE_SECTIONS("Using The Automation Gallery View\r\n   Interface\r\n      Automation Gallery Top-Client Area")},
    {"::automation_gallery_editing_and.htm",
     HELP_SEE_SECTIONS(
         "Using The Automation Gallery View\r\n   Operation\r\n      Automation Gallery Editing And Control")},
    {"::control_track_view_overview.htm",
     HELP_SEE_SECTIONS("Using The Control Track View\r\n   Overview\r\n      Control Track View Overview")},
    {"::control_track_top_client_area.htm",
     HELP_SEE_SECTIONS("Using The Control Track View\r\n   Interface\r\n      Control Track Top-Client Area")},
    {"::control_track_view_editing_and.htm",
     HELP_SEE_SECTIONS("Using The Control Track View\r\n   Operation\r\n      Control Track View Editing And Control")},
    {"::show_control_view_overview.htm",
     HELP_SEE_SECTIONS("Using The Show Control View\r\n   Overview\r\n      Show Control View Overview")},
    {"::show_control_top_client_area.htm",
     HELP_SEE_SECTIONS("Using The Show Control View\r\n   Interface\r\n      Show Control Top-Client Area")},
    {"::show_control_view_operation.htm",
     HELP_SEE_SECTIONS("Using The Show Control View\r\n   Operation\r\n      Show Control View Operation")},
    {"::directx_vst_plug_ins.htm", HELP_SEE_SECTIONS("Using Plug-In Effects\r\n   DirectX & VST Plug-Ins")},
};

}  // namespace

// The reference points into the constant table, so it stays valid for the whole run and the caller
// owns nothing.
const HelpSection& SectionOf(HelpTopic topic) {
    // Both ends are checked because a topic is a plain index here; a value outside the table gets
    // the quick reference row instead of reading past the array.
    return kSections[topic >= 0 && topic < kHelpTopicCount ? topic : kTopicQuickReference];
}

// The rectangle is relative to (dx, dy), and both are handed on separately, so a caller can use
// one stored rectangle for several rows or columns. No hit test is made here: the caller has
// already settled that this zone applies.
void ShowZone(const HelpView& view, const plat::Rect& rect, std::int32_t dx, std::int32_t dy, const HelpZone& zone) {
    const HelpSection& s = SectionOf(zone.topic);
    // The see-also text goes before the page name, and both are strings, so swapping them would
    // still compile. For the quick reference topic the see-also argument is nullptr.
    ShowHelpZone(rect, view.window, view.dc, dx, dy, zone.text, s.more, s.topic);
}

// Returns true once the zone has been shown, so callers can try zones in turn and stop at the
// first hit. On false nothing was shown or cleared, and clearing is left to the caller after its
// last try.
bool ShowZoneIfHit(const HelpView& view, const plat::Rect& rect, std::int32_t dx, std::int32_t dy,
                   const HelpZone& zone) {
    // The test uses the same offset as the drawing below, which keeps the framed area and the
    // sensitive area together.
    if (HitTestRect(rect, dx, dy) == 0) return false;
    ShowZone(view, rect, dx, dy, zone);
    return true;
}

// Splits the whole strip above titleBarHeight into two zones by the mouse's x alone, so no gap is
// left between them. Returns false below the strip, and the caller then goes on to its own zones.
bool ShowTitleStripZone(const HelpView& view, const plat::Rect& closeRect, const plat::Rect& titleBarRect,
                        const HelpZone& close, const HelpZone& titleBar) {
    // The strip ends before titleBarHeight: with a height of 20, y = 19 is still in it and y = 20
    // is not.
    if (mouseY >= titleBarHeight) return false;
    // Everything from the left edge of the close box rightwards counts as close, even beyond the
    // box's right edge.
    if (mouseX >= closeRect.left) ShowZone(view, closeRect, 0, 0, close);
    else ShowZone(view, titleBarRect, 0, 0, titleBar);
    return true;
}

// Zero counts as inside, and the right and bottom edges are not tested. The zone help functions
// return at once on true, without showing or clearing anything.
bool MouseLeftOrAboveView() { return mouseX < 0 || mouseY < 0; }

// Takes the right and bottom edges in by one pixel and keeps the left and top: {10, 20, 110, 40}
// becomes {10, 20, 109, 39}. It is meant for the frame that is drawn; hit tests use the full
// rectangle.
plat::Rect InsetFrame(const plat::Rect& r) { return plat::Rect{r.left, r.top, r.right - 1, r.bottom - 1}; }
