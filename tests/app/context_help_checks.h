// What the context help's zone tests share: the help file's sections as the
// texts must name them, checks of the shown zone, and a fixture with help
// mode on and a 20-pixel title strip.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/context_help.h"
#include "app/input_state.h"
#include "app/skin_drawing.h"

namespace help_test {

// A handle no window has: the frame is drawn on DC 0, which draws nothing.
constexpr plat::WindowH kView = 0x7FFF0001u;

// One row of the expected see-also texts. The path is shown as it stands, with CR LF line ends and
// three more spaces of indent for each level; a blank line separates two places in the help.
struct Section {
    const char* topic;
    const char* heading;  // "section" or "sections"
    const char* path;
};
// The help file's sections as the help texts must name them.
constexpr Section kSections[] = {
    {"mixer_menu.htm", "sections", "Menu Reference Guide\r\n   Mixer Menu"},
    {"smpte_midi_menu.htm", "sections", "Menu Reference Guide\r\n   Smpte/Midi Menu"},
    {"multitrack_editing_and_contro1.htm", "section",
     "Using The MultiTrack\r\n   Operation - Normal Mode\r\n      MultiTrack Editing And Control - Track Number / Label "
     "Display Area"},
    {"multitrack_operation_select_mo.htm", "sections",
     "Using The MultiTrack\r\n   Operation - Select Mode\r\n      MultiTrack Operation - Select Mode"},
    {"multitrack_operation_automatio.htm", "sections",
     "Using The MultiTrack\r\n   Operation - Automation Mode\r\n      MultiTrack Operation - Automation Mode"},
    {"multitrack_operation_offset_mo.htm", "sections",
     "Using The MultiTrack\r\n   Operation - Offset Mode\r\n      MultiTrack Operation - Offset Mode"},
    {"multitrack_waveform_display_ar.htm", "sections",
     "Using The MultiTrack\r\n   Interface\r\n      MultiTrack WaveForm Display Area\r\n\r\n   Operation - Normal "
     "Mode\r\n      MultiTrack Editing And Control - WaveForm Display Area\r\n\r\n   Operation - Select Mode\r\n      "
     "MultiTrack Select Mode - WaveForm Display Area"},
    {"multitrack_top_client_area.htm", "sections",
     "Using The MultiTrack\r\n   Interface\r\n      MultiTrack Top-Client Area"},
    {"multitrack_record_setup.htm", "sections",
     "Ready To Record\r\n   Recording In The MultiTrack\r\n      MultiTrack Record Setup"},
    {"activating_record_in_the_multi.htm", "sections",
     "Ready To Record\r\n   Recording In The MultiTrack\r\n      Activating Record In The MultiTrack"},
    {"soundfile_view_record_setup.htm", "sections",
     "Ready To Record\r\n   Recording In SoundFile View\r\n      SoundFile View Record Setup"},
    {"multitrack_view_window.htm", "section", "Navigation\r\n   MultiTrack View Window"},
    {"full_view_mixer_window.htm", "section", "Navigation\r\n   Full View Mixer Window"},
    {"exploded_view_mixer_window.htm", "section", "Navigation\r\n   Exploded View Mixer Window"},
    {"zoom_view_mixer_window.htm", "section", "Navigation\r\n   Zoom View Mixer Window"},
    {"wide_view_mixer_window.htm", "section", "Navigation\r\n   Wide View Mixer Window"},
    {"routing_and_signal_flow.htm", "sections",
     "Navigation\r\n   Operating Console Controls\r\n\r\nUnderstanding The Virtual Console"},
    {"return_aux_master_modules.htm", "sections",
     "Navigation\r\n   Operating Console Controls\r\n\r\nUnderstanding The Virtual Console"},
    {"output_modules.htm", "sections",
     "Navigation\r\n   Operating Console Controls\r\n\r\nUnderstanding The Virtual Console"},
    {"regions_view_overview.htm", "sections",
     "Navigation\r\n   Regions View Window\r\n\r\nUsing The Regions View\r\n   Overview"},
    {"regions_view_top_client_area.htm", "sections",
     "Using The Regions View\r\n   Interface\r\n      Regions View Top-Client Area"},
    {"regions_view_editing_and_contr.htm", "sections",
     "Using The Regions View\r\n   Operation\r\n      Regions View Editing And Control"},
    {"effects_view_overview.htm", "sections", "Using The Effects Views\r\n   Overview\r\n      Effects View Overview"},
    {"effects_view_top_client_area_1.htm", "sections",
     "Using The Effects Views\r\n   Interface\r\n      Effects View Top-Client Area - FX Choices List"},
    {"effects_view_top_client_area_f.htm", "sections",
     "Using The Effects Views\r\n   Interface\r\n      Effects View Top-Client Area - FX Patch Lists"},
    {"effects_view_editing_and_contr.htm", "sections",
     "Using The Effects Views\r\n   Operation\r\n      Effects View Editing And Control"},
    {"soundfile_view_top_client_area.htm", "sections",
     "Using The SoundFile View\r\n   Interface\r\n      SoundFile View Top-Client Area"},
    {"soundfile_view_left_client_are.htm", "sections",
     "Using The SoundFile View\r\n   Interface\r\n      SoundFile View Left-Client Area"},
    {"soundfile_view_editing_and_con.htm", "sections",
     "Using The SoundFile View\r\n   Operation - Normal Mode\r\n      SoundFile View Editing And Control"},
    {"library_view_overview.htm", "sections", "Using Library Views\r\n   Overview\r\n      Library View Overview"},
    {"library_view_top_client_area.htm", "sections",
     "Using Library Views\r\n   Interface\r\n      Library View Top-Client Area"},
    {"library_view_editing_and_contr.htm", "sections",
     "Using Library Views\r\n   Operation\r\n      Library View Editing And Control"},
    {"automation_gallery_view_overvi.htm", "sections",
     "Using The Automation Gallery View\r\n   Overview\r\n      Automation Gallery View Overview"},
    {"automation_gallery_top_client_.htm", "sections",
     "Using The Automation Gallery View\r\n   Interface\r\n      Automation Gallery Top-Client Area"},
    {"automation_gallery_editing_and.htm", "sections",
     "Using The Automation Gallery View\r\n   Operation\r\n      Automation Gallery Editing And Control"},
    {"control_track_view_overview.htm", "sections",
     "Using The Control Track View\r\n   Overview\r\n      Control Track View Overview"},
    {"control_track_top_client_area.htm", "sections",
     "Using The Control Track View\r\n   Interface\r\n      Control Track Top-Client Area"},
    {"control_track_view_editing_and.htm", "sections",
     "Using The Control Track View\r\n   Operation\r\n      Control Track View Editing And Control"},
    {"show_control_view_overview.htm", "sections",
     "Using The Show Control View\r\n   Overview\r\n      Show Control View Overview"},
    {"show_control_top_client_area.htm", "sections",
     "Using The Show Control View\r\n   Interface\r\n      Show Control Top-Client Area"},
    {"show_control_view_operation.htm", "sections",
     "Using The Show Control View\r\n   Operation\r\n      Show Control View Operation"},
    {"directx_vst_plug_ins.htm", "sections", "Using Plug-In Effects\r\n   DirectX & VST Plug-Ins"},
};

// The see-also text of a topic, empty for one without (the quick reference).
inline std::string expectedMore(const std::string& topic) {
    // Takes the first row whose topic has the same characters, since comparing with a std::string
    // compares contents and not addresses. For "mixer_menu.htm" the result is the separator line,
    // "More details can be found in the HelpFile sections: [Press {H}]" and the two path lines.
    for (const Section& s : kSections)
        if (topic == s.topic)
            return std::string("\r\n\r\n---- ---- ---- ----\r\n\r\nMore details can be found in the HelpFile ") +
                   s.heading + ": [Press {H}]\r\n" + s.path;
    return "";
}

// Returns the part of the zone text before the fixed "Press {Esc}" line, so "Mixer Fader - [Press
// {Esc} to continue]..." gives "Mixer Fader". It returns a string in every case, so callers can
// compare it without testing for a zone first.
inline std::string shownTitle() {
    // The state is tested as well as the pointer, because a test that sets helpZoneState to 0
    // leaves the old zoneText in place, and that text must not pass for a new one.
    if (contextHelp.helpZoneState == 0 || contextHelp.zoneText == nullptr) return "(none)";
    const std::string text = contextHelp.zoneText;
    const std::string::size_type end = text.find(" - [Press {Esc} to continue]\r\n---- ---- ---- ----\r\n\r\n");
    // Text without the separator comes back whole behind a mark, so the comparison fails and the
    // message shows what was there.
    return end == std::string::npos ? "(badly formed) " + text : text.substr(0, end);
}

// Checks the zone shown: title, topic and see-also text, and the frame's
// rectangle and offset when given.
inline void expectZone(const char* title, const char* topic) {
    // A wrong title does not end the check, so a failure also reports the topic and the see-also
    // text.
    EXPECT_EQ(shownTitle(), title);
    // Building a std::string from a null pointer is undefined, so a missing topic has to stop the
    // helper here. The caller goes on all the same, because ASSERT returns from this function
    // only.
    ASSERT_NE(contextHelp.zoneTopic, nullptr);
    // The state keeps the topic with a leading "::", as in "::mixer_menu.htm", while the tests
    // pass the bare file name.
    EXPECT_EQ(std::string(contextHelp.zoneTopic), std::string("::") + topic);
    // A null zoneMore counts as empty text, which matches what expectedMore returns for a topic
    // outside the table.
    EXPECT_EQ(contextHelp.zoneMore != nullptr ? std::string(contextHelp.zoneMore) : std::string(),
              expectedMore(topic));
}

// Compares rectangle and offset as stored: dx and dy are not added to r, so the caller must know
// which of the two carries the shift. Each value has its own EXPECT, so a failure shows all the
// edges that differ.
inline void expectFrame(const plat::Rect& r, std::int32_t dx, std::int32_t dy) {
    EXPECT_EQ(contextHelp.zoneRect.left, r.left);
    EXPECT_EQ(contextHelp.zoneRect.top, r.top);
    EXPECT_EQ(contextHelp.zoneRect.right, r.right);
    EXPECT_EQ(contextHelp.zoneRect.bottom, r.bottom);
    EXPECT_EQ(contextHelp.zoneDx, dx);
    EXPECT_EQ(contextHelp.zoneDy, dy);
}

// The zone help takes the pointer from these globals and not from a message, so they must be set
// before the help function is called.
inline void pointAt(std::int32_t x, std::int32_t y) {
    mouseX = x;
    mouseY = y;
}
// The middle of a rectangle moved by (dx, dy).
inline void pointInto(const plat::Rect& r, std::int32_t dx, std::int32_t dy) {
    // Integer division drops the half: for {0, 0, 21, 10} moved by (5, 0) the point is 10 + 5 = 15
    // across and 5 down. The offset is added after halving, so it moves the point by its full
    // amount.
    pointAt((r.left + r.right) / 2 + dx, (r.top + r.bottom) / 2 + dy);
}

// Help mode on with nothing framed, a 20-pixel title strip, no windows.
class ZoneHelp : public ::testing::Test {
protected:
    void SetUp() override {
        // The title height is a global that other tests share, so it is kept here and put back in
        // TearDown.
        savedTitle_ = titleBarHeight;
        titleBarHeight = 20;
        contextHelp = ContextHelpState{};
        // Has to follow the reset above, which would otherwise clear the mode again.
        contextHelp.helpMode = 3;
    }
    void TearDown() override {
        titleBarHeight = savedTitle_;
        // Turns help mode off and drops the zone's text pointers, so a later test does not start
        // with this one's zone.
        contextHelp = ContextHelpState{};
    }
    // Forgets the shown zone, as a move to nothing would.
    static void unframe() { contextHelp.helpZoneState = 0; }

private:
    std::int32_t savedTitle_ = 0;
};

}  // namespace help_test
