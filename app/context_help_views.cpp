// The zone help of the MultiTrack, Record, record remote, SoundFile and
// sample-info windows and of the plug-in windows: each finds the zone under
// the mouse in the view's own zone rectangles and hands its text on.
#include <algorithm>
#include <cstdint>

#include "app/context_help.h"
#include "app/context_help_zones.h"
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/skin_drawing.h"
#include "app/view_management.h"
#include "engine/recording.h"
#include "plugins/directx/directx_host.h"
#include "plugins/vst/vst_host.h"
#include "session/session_tables.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

namespace {

// --- MultiTrack ---------------------------------------------------------------

constexpr HelpZone kMtClose{HELP_ZONE_TEXT("MultiTrack Close Zone", HELP_CLOSE_BODY), kTopicQuickReference};
// HELP_TITLE_BAR_BODY is joined to the sentence after it as one literal, so any space or line
// break between them has to be part of one of the two.
constexpr HelpZone kMtTitleBar{
    HELP_ZONE_TEXT("MultiTrack TitleBar",
                   HELP_TITLE_BAR_BODY "{Right-Clicking} in the titlebar displays the group menu."),
    kTopicMtEditing};
constexpr HelpZone kMtTrackLocator{
    HELP_ZONE_TEXT("MultiTrack Track Locator Zone",
                   "{Left-Clicking} in this zone displays a popup menu of the tracks. Choosing a track makes it the hot "
                   "track and scrolls it into view."),
    kTopicMtViewWindow};
// One text serves the eight rectangles 5 to 12 in kMtLeftFrame, so its wording has to fit each of
// them and the number it names has to follow the table.
constexpr HelpZone kMtMixerLinks{
    HELP_ZONE_TEXT("MultiTrack Mixer Link Zones",
                   "{Left-Clicking} one of these eight buttons scrolls the mixer views to that section of the console "
                   "channels."),
    kTopicMtViewWindow};
constexpr HelpZone kMtStop{
    HELP_ZONE_TEXT("MultiTrack Transport Stop Button",
                   "{Left-Clicking} this button stops play or recording.\r\n\r\nPressing {Space} toggles between play "
                   "and stop."),
    kTopicMtTopArea};
constexpr HelpZone kMtPlay{
    HELP_ZONE_TEXT("MultiTrack Transport Play Button",
                   "{Left-Clicking} this button starts play from the cursor position. {Right-Clicking} it switches the live "
                   "input mode On and Off.\r\n\r\nPressing {Space} toggles between play and stop."),
    kTopicMtTopArea};
constexpr HelpZone kMtPlayMark{
    HELP_ZONE_TEXT("MultiTrack Transport PlayMark Button",
                   "{Left-Clicking} this button plays the marked area once, from its beginning to its end."),
    kTopicMtTopArea};
constexpr HelpZone kMtPlayLoop{
    HELP_ZONE_TEXT("MultiTrack Transport PlayLoop Button",
                   "{Left-Clicking} this button plays the marked area over and over until play is stopped."),
    kTopicMtTopArea};
constexpr HelpZone kMtAutoRewind{
    HELP_ZONE_TEXT("MultiTrack Transport AutoRewind Button",
                   "{Left-Clicking} this button toggles AutoRewind On and Off. When it is On, the cursor returns to the "
                   "position play started from each time play stops."),
    kTopicMtTopArea};
constexpr HelpZone kMtSelectMode{
    HELP_ZONE_TEXT("MultiTrack Select Mode Switch",
                   "{Left-Clicking} this switch toggles Select Mode On and Off. In Select Mode, {Left-Clicking} entries "
                   "selects them, and the selected entries are moved, copied and deleted together.\r\n\r\n"
                   "{Right-Clicking} turns Select Mode On and displays a popup menu of the select groups."),
    kTopicMtSelectMode};
constexpr HelpZone kMtWaveDisplay{
    HELP_ZONE_TEXT("MultiTrack Wave Display Switch",
                   "{Left-Clicking} this switch toggles the waveforms drawn inside the entries On and Off. With the "
                   "waveforms Off the MultiTrack redraws faster.\r\n\r\n{Right-Clicking} shows or hides the "
                   "automation marks."),
    kTopicMtWaveformArea};
constexpr HelpZone kMtAutomationMode{
    HELP_ZONE_TEXT("MultiTrack Automation Mode Switch",
                   "{Left-Clicking} this switch toggles automation writing On and Off; {Shift-Left-Clicking} disables "
                   "and enables all automation, or pressing {A} and {Shift-A}.\r\n\r\n{Right-Clicking} displays a "
                   "popup menu of the automation types to show and edit."),
    kTopicMtAutomationMode};
constexpr HelpZone kMtOffsetMode{
    HELP_ZONE_TEXT("MultiTrack Offset Mode Switch",
                   "{Left-Clicking} this switch toggles Offset Mode On and Off. In Offset Mode a mixer move while "
                   "automation plays offsets the recorded values instead of replacing them."),
    kTopicMtOffsetMode};
constexpr HelpZone kMtSoloLight{
    HELP_ZONE_TEXT("MultiTrack Solo Mode Light",
                   "This light is lit while any channel is soloed.\r\n\r\n{Left-Clicking} it releases every solo, or "
                   "solos the hot track when nothing is soloed. {Right-Clicking} in Solo Mode chooses the level of "
                   "the solo bus."),
    kTopicMtTopArea};
// Shared by rectangles 19 to 23 in kMtToolbar, which is why the text tells the four numbered
// buttons and the last one apart.
constexpr HelpZone kMtLocatePoints{
    HELP_ZONE_TEXT("MultiTrack Locate Point Zones",
                   "{Left-Clicking} one of the four numbered buttons moves the cursor to that locate point.\r\n\r\n"
                   "{Left-Clicking} the last button displays a popup menu of all locate points, to go to, name and "
                   "store them."),
    kTopicMtTopArea};
// Points at the Smpte/Midi menu page rather than the top-client area page that its toolbar
// neighbours mostly use, because the sync settings are chosen in that menu.
constexpr HelpZone kMtSyncLight{
    HELP_ZONE_TEXT("MultiTrack Sync Light",
                   "This light shows the state of the time code sync.\r\n\r\n{Left-Clicking} it toggles sync On and "
                   "Off, or stops a waiting trigger, with the sync settings chosen in the Smpte/Midi menu."),
    kTopicSmpteMidiMenu};
constexpr HelpZone kMtPositionReadout{
    HELP_ZONE_TEXT("MultiTrack Position Readout Zone",
                   "This zone shows the cursor or play position in the current time format.\r\n\r\n{Left-Clicking} in "
                   "this zone while the time format is SMPTE or measures lets you type a new position for the cursor. "
                   "{Right-Clicking} returns to the previous time format."),
    kTopicMtTopArea};
constexpr HelpZone kMtGrid{
    HELP_ZONE_TEXT("MultiTrack Grid Zone",
                   "{Right-Clicking} this zone or pressing {G} will toggle the Snap-To-Grid mode On and Off. When this "
                   "mode is On, two vertical bars will surround the text in this zone, and the cursor will snap to "
                   "invisible grid points based on the grid size set for each timeline mode. Moving entries will also "
                   "snap to the grid forcing the entries to start on an exact grid point.\r\n\r\n{Left-Clicking} in "
                   "this zone will display a popup menu of grid settings and toggle the grid On if it is currently "
                   "Off."),
    kTopicMtTopArea};
constexpr HelpZone kMtMarkedReadout{
    HELP_ZONE_TEXT("MultiTrack Marked Time / Relative Time Readout Zone",
                   "This zone shows the length of the marked area, or the position relative to the zero locate point "
                   "while play runs."),
    kTopicMtTopArea};
constexpr HelpZone kMtLoad{
    HELP_ZONE_TEXT("MultiTrack MT-Load Display",
                   "This display shows how much of the available processing time the MultiTrack mix takes while the "
                   "session plays."),
    kTopicMtTopArea};
constexpr HelpZone kMtSourceLoad{
    HELP_ZONE_TEXT("MultiTrack Src-Load Display",
                   "This display shows how well the disk keeps the tracks' source buffers filled while the session "
                   "plays."),
    kTopicMtTopArea};
constexpr HelpZone kMtRuler{
    HELP_ZONE_TEXT("MultiTrack TimeLine Ruler",
                   "{Left-Clicking} in the ruler moves the cursor to that position; {Left-Dragging} marks an area.\r\n"
                   "\r\n{Right-Clicking} in the ruler changes the time format it shows."),
    kTopicMtWaveformArea};
// Both zoom buttons, rectangles 49 and 51, share this text, so it explains left and right
// together.
constexpr HelpZone kMtZoom{
    HELP_ZONE_TEXT("MultiTrack Zoom Buttons",
                   "{Left-Clicking} the left button zooms in and the right button zooms out around the cursor."),
    kTopicMtEditing};
constexpr HelpZone kMtSectionJumps{
    HELP_ZONE_TEXT("MultiTrack Section Jump Zones",
                   "{Left-Clicking} In, Rtn or Out scrolls the mixer views to the input, return or output channels."),
    kTopicMtViewWindow};
// The fallback for the lanes: showMtLane frames the whole rows area with it when no entry lies
// under the mouse.
constexpr HelpZone kMtWaveArea{
    HELP_ZONE_TEXT("MultiTrack Wave Display",
                   "{Left-Clicking} in the lanes moves the cursor there and makes the track the hot track; "
                   "{Left-Dragging} marks an area.\r\n\r\n{Right-Clicking} displays the track menu."),
    kTopicMtWaveformArea};
// Has no stored rectangle; showMtLane works out the frame from the entry's start and end samples.
constexpr HelpZone kMtEntry{
    HELP_ZONE_TEXT("MultiTrack Entry",
                   "{Left-Dragging} an entry moves it along its track or onto another track; {Ctrl-Left-Dragging} "
                   "copies it.\r\n\r\n{Left-Dragging} near either edge of an entry adjusts that edge.\r\n\r\n"
                   "{Right-Clicking} an entry displays the entry menu."),
    kTopicMtWaveformArea};
constexpr HelpZone kMtNumber{
    HELP_ZONE_TEXT("MultiTrack Number Zone",
                   "{Left-Clicking} the track number selects the track; {Shift-Left-Clicking} and {Left-Dragging} "
                   "select a range of tracks.\r\n\r\n{Right-Clicking} displays the track menu."),
    kTopicMtEditing};
constexpr HelpZone kMtLabel{
    HELP_ZONE_TEXT("MultiTrack Label Zone",
                   "This zone shows the track's label and its current layer.\r\n\r\n{Left-Clicking} selects the label; "
                   "{Double-Clicking} lets you type a new label."),
    kTopicMtEditing};
// With the quick reference topic this zone gets no see-also text, since that row of the section
// table holds nullptr.
constexpr HelpZone kMtReturnToZero{
    HELP_ZONE_TEXT("MultiTrack Return To Zero (RTZ) Zone",
                   "{Left-Clicking} in this zone moves the cursor to the zero locate point."),
    kTopicQuickReference};
constexpr HelpZone kMtRecord{
    HELP_ZONE_TEXT("MultiTrack Record Button",
                   "{Left-Clicking} this button arms the track for recording and adds its meter to the Record window; "
                   "{Left-Clicking} it again disarms the track."),
    kTopicMtRecordSetup};

// Ties a text to a rectangle by index rather than by address or value, so the tables can be
// constants while the rectangles are read from mtViewRects at the time of the search. The index is
// not checked, so each one must exist in that array.
struct RectZone {
    std::int32_t rect;  // index into mtViewRects
    const HelpZone* zone;
};

// Searched from the top, and the first hit wins, so the order matters wherever rectangles overlap.
// These rectangles are relative to frameInsetX and titleBarHeight.
constexpr RectZone kMtToolbar[] = {
    {29, &kMtStop},         {31, &kMtPlay},           {33, &kMtPlayMark},        {35, &kMtPlayLoop},
    {37, &kMtAutoRewind},   {39, &kMtSelectMode},     {41, &kMtWaveDisplay},     {43, &kMtAutomationMode},
    {45, &kMtOffsetMode},   {27, &kMtSoloLight},      {19, &kMtLocatePoints},    {20, &kMtLocatePoints},
    {21, &kMtLocatePoints}, {22, &kMtLocatePoints},   {23, &kMtLocatePoints},    {28, &kMtSyncLight},
    {13, &kMtPositionReadout}, {15, &kMtGrid},        {14, &kMtMarkedReadout},   {17, &kMtLoad},
    {18, &kMtSourceLoad},
};
// Unlike the toolbar's, these rectangles are measured from the window's left edge, so they are
// searched with a horizontal offset of 0.
constexpr RectZone kMtLeftFrame[] = {
    {4, &kMtTrackLocator},  {5, &kMtMixerLinks},  {6, &kMtMixerLinks},  {7, &kMtMixerLinks}, {8, &kMtMixerLinks},
    {9, &kMtMixerLinks},    {10, &kMtMixerLinks}, {11, &kMtMixerLinks}, {12, &kMtMixerLinks},
};
// Relative to frameInsetX and rulerTopY, and searched when the mouse is below rulerTopY but not on
// the ruler itself.
constexpr RectZone kMtRulerHeader[] = {
    {49, &kMtZoom}, {51, &kMtZoom}, {24, &kMtSectionJumps}, {25, &kMtSectionJumps}, {26, &kMtSectionJumps},
};
// One set of rectangles describes the header of any row; the search moves it down to the top of
// the row under the mouse.
constexpr RectZone kMtTrackHeader[] = {
    {0, &kMtNumber}, {1, &kMtLabel}, {2, &kMtReturnToZero}, {47, &kMtRecord},
};

// The table length is deduced from the array argument, so rows can be added to a table without a
// count to keep in step. All rectangles of one call share the same offset.
template <std::size_t N>
void showMtZones(const HelpView& v, const RectZone (&zones)[N], std::int32_t dx, std::int32_t dy) {
    for (const RectZone& z : zones)
        if (ShowZoneIfHit(v, mtViewRects[z.rect], dx, dy, *z.zone)) return;
    // Reached when no rectangle was hit; without it the help of the last zone would stay up over
    // an empty spot.
    ClearHelpZone();
}

// The lanes of one display row: the entry under the mouse, else the whole lanes area.
void showMtLane(const HelpView& v, std::int32_t row) {
    // The caller has checked that the mouse is right of lanesLeftX and that topRow + row is a
    // valid index into trackOrder; neither is checked again here.
    const MtViewState& m = mtView;
    // Display rows go through trackOrder, so the row number on the screen and the track number can
    // differ.
    const std::int32_t track = trackOrder[m.topRow + row];
    // A track number outside the input tracks has no entries to look up and falls through to the
    // lanes text. The zero check matters because xOf divides by samplesPerPixel.
    if (track >= 0 && track < kInputTracks && m.samplesPerPixel != 0) {
        // Turns the mouse position into a sample, in 64 bits because a wide zoom can pass the
        // 32-bit range. With the origin at 1000, 256 samples per pixel and the mouse 10 pixels
        // into the lanes, the result is 1000 + 2560 = 3560.
        const std::uint64_t at =
            std::uint64_t(m.originSample) + std::uint64_t(mouseX - m.lanesLeftX) * m.samplesPerPixel;
        MtEntryCursor c{};
        // The position is limited to kTimelineEnd before it is narrowed to 32 bits; narrowing
        // first could wrap a far position round to an early sample.
        FindMtEntryAt(-1, track, static_cast<std::uint32_t>(std::min<std::uint64_t>(at, kTimelineEnd)), &c);
        // Keeps the low two bits, so the layer is 0 to 3 whatever else the value holds: 5 gives
        // layer 1.
        const std::int32_t layer = std::int32_t(trackLayer[track] & 3);
        // The cursor counts as a hit when it lies neither before the entry nor past its end and
        // its index is below the layer's entry count. An empty layer fails the last test, since no
        // index is below 0.
        if (c.pastEnd == 0 && c.beforeStart == 0 && c.index < std::uint32_t(mtEntryCount[layer][track])) {
            // The reverse of the mouse calculation, for the edges of the frame. With the lanes at
            // x = 100, the origin at 1000 and 256 samples per pixel, sample 3560 gives 100 + 2560
            // / 256 = 110.
            const auto xOf = [&](std::uint32_t sample) {
                // An entry that starts left of the visible part is framed from the lanes' left
                // edge. This also keeps the unsigned subtraction below from wrapping.
                if (sample <= m.originSample) return m.lanesLeftX;
                const std::uint64_t x = m.lanesLeftX + (std::uint64_t(sample) - m.originSample) / m.samplesPerPixel;
                // Limited to the right edge of the rows while still in 64 bits, so a distant entry
                // end cannot overflow the 32-bit coordinate.
                return static_cast<std::int32_t>(std::min<std::uint64_t>(x, std::uint64_t(m.rowsRect.right)));
            };
            // The frame sits 4 pixels inside the row at top and bottom: a row at y = 100 with
            // height 40 gives 104 to 136. The coordinates are already those of the window, hence
            // the zero offsets in the call below.
            const plat::Rect box{xOf(c.start), m.rowTopY[row] + 4, xOf(c.end), m.rowTopY[row] + m.rowHeight - 4};
            ShowZone(v, box, 0, 0, kMtEntry);
            return;
        }
    }
    // Reached for a row without an input track, for a zero zoom and for a gap between entries
    // alike.
    ShowZone(v, m.rowsRect, 0, 0, kMtWaveArea);
}

// --- Record and record remote -------------------------------------------------

constexpr HelpZone kRecordClose{
    HELP_ZONE_TEXT("Record Close Zone",
                   "{Left-Clicking} in this zone closes the Record window. The tracks stay armed for recording."),
    kTopicMtRecordSetup};
constexpr HelpZone kRecordTitleBar{HELP_ZONE_TEXT("Record TitleBar", HELP_TITLE_BAR_BODY), kTopicMtRecordSetup};
constexpr HelpZone kRecordTrack{
    HELP_ZONE_TEXT("Record Track Zone",
                   "This zone shows the track the meter records to.\r\n\r\n{Left-Clicking} in this zone displays a "
                   "popup menu of the tracks to record to instead."),
    kTopicMtRecordSetup};
// Tested after the track zone and before the meter, against the same column offset.
constexpr HelpZone kRecordInput{
    HELP_ZONE_TEXT("Record Input Zone",
                   "This zone shows the input device the track records from.\r\n\r\n{Left-Clicking} in this zone "
                   "displays a popup menu of the input devices and channels."),
    kTopicMtRecordSetup};
constexpr HelpZone kRecordMeter{
    HELP_ZONE_TEXT("Record Meter Zone",
                   "The meter shows the level of the track's input.\r\n\r\n{Left-Clicking} the meter displays a popup "
                   "menu with options to clear its peaks."),
    kTopicMtRecordSetup};

// Setup leads to the record setup page, while the other remote zones lead to the page on
// activating record.
constexpr HelpZone kRemoteSetup{HELP_ZONE_TEXT("Record Remote Setup Zone", ""), kTopicMtRecordSetup};
constexpr HelpZone kRemoteRetake{HELP_ZONE_TEXT("Record Remote Retake Zone", ""), kTopicActivatingRecord};
constexpr HelpZone kRemoteStop{HELP_ZONE_TEXT("Record Remote Stop Button", ""), kTopicActivatingRecord};
constexpr HelpZone kRemoteSrp{HELP_ZONE_TEXT("Record Remote SRP Button", ""), kTopicActivatingRecord};
constexpr HelpZone kRemoteRecord{HELP_ZONE_TEXT("Record Remote Record Button", ""), kTopicActivatingRecord};
constexpr HelpZone kRemoteRecordReady{HELP_ZONE_TEXT("Record Remote Record/Ready Button", ""),
                                      kTopicActivatingRecord};

// --- SoundFile and its sample-info window ---------------------------------------

constexpr HelpZone kSfClose{HELP_ZONE_TEXT("SoundFile Close Zone", HELP_CLOSE_BODY), kTopicSfTopArea};
constexpr HelpZone kSfTitleBar{
    HELP_ZONE_TEXT("SoundFile TitleBar",
                   HELP_TITLE_BAR_BODY "The titlebar shows the sound file with its sample rate and bits."),
    kTopicSfTopArea};
// Covers the whole panel left of the waveform inside the SoundFile window. The separate
// sample-info window has its own close and title texts further down.
constexpr HelpZone kSfSampleInfoView{HELP_ZONE_TEXT("SoundFile Sample Info View", ""), kTopicSfLeftArea};
constexpr HelpZone kSfWave{HELP_ZONE_TEXT("SoundFile Wave Display", ""), kTopicSfEditing};
constexpr HelpZone kSfRuler{HELP_ZONE_TEXT("SoundFile TimeLine Ruler", ""), kTopicSfEditing};
// In the order of sfButtonBarZones.
constexpr HelpZone kSfButtons[12] = {
    {HELP_ZONE_TEXT("SoundFile Zoom-In Full Button", ""), kTopicSfTopArea},
    {HELP_ZONE_TEXT("SoundFile Zoom-In Button", ""), kTopicSfTopArea},
    {HELP_ZONE_TEXT("SoundFile Zoom-Out Button", ""), kTopicSfTopArea},
    {HELP_ZONE_TEXT("SoundFile Zoom-Out Full Button", ""), kTopicSfTopArea},
    {HELP_ZONE_TEXT("SoundFile Lock Zone", ""), kTopicSfTopArea},
    {HELP_ZONE_TEXT("SoundFile Up Button", ""), kTopicSfTopArea},
    {HELP_ZONE_TEXT("SoundFile 0db Button", ""), kTopicSfTopArea},
    {HELP_ZONE_TEXT("SoundFile Down Button", ""), kTopicSfTopArea},
    {HELP_ZONE_TEXT("SoundFile Mark Begin Button", ""), kTopicSfTopArea},
    {HELP_ZONE_TEXT("SoundFile Mark End Button", ""), kTopicSfTopArea},
    {HELP_ZONE_TEXT("SoundFile Out Zone", ""), kTopicSfTopArea},
    {HELP_ZONE_TEXT("SoundFile Record Button", ""), kTopicSfRecordSetup},
};
// Uses the left-client area topic, the same as the panel in the SoundFile window, so H opens the
// same page from both places.
constexpr HelpZone kSampleInfoClose{HELP_ZONE_TEXT("SoundFile Sample Info Close Zone", HELP_CLOSE_BODY),
                                    kTopicSfLeftArea};
constexpr HelpZone kSampleInfoTitleBar{HELP_ZONE_TEXT("SoundFile Sample Info TitleBar", HELP_TITLE_BAR_BODY),
                                       kTopicSfLeftArea};

// --- plug-in windows --------------------------------------------------------------

constexpr HelpZone kDxBypass{HELP_ZONE_TEXT("DirectX Bypass Zone", ""), kTopicPlugIns};
constexpr HelpZone kDxClose{HELP_ZONE_TEXT("DirectX Close Zone", HELP_CLOSE_BODY), kTopicPlugIns};
// Shown for dxPresetsZone; the rectangle and the text carry different names, so the pairing in
// DirectXPageZoneHelp is the place to look.
constexpr HelpZone kDxOptions{HELP_ZONE_TEXT("DirectX Options Zone", ""), kTopicPlugIns};
constexpr HelpZone kDxPage{HELP_ZONE_TEXT("DirectX Page Zone", ""), kTopicPlugIns};
constexpr HelpZone kVstBypass{HELP_ZONE_TEXT("VST Bypass Zone", ""), kTopicPlugIns};
constexpr HelpZone kVstClose{HELP_ZONE_TEXT("VST Close Zone", HELP_CLOSE_BODY), kTopicPlugIns};
constexpr HelpZone kVstOptions{HELP_ZONE_TEXT("VST Options Zone", ""), kTopicPlugIns};

// Holds the address of a rectangle, so a table of these reads the current values. The tables are
// built inside the function that searches them, and the rectangles they point at must outlive that
// search.
struct StripZone {
    const plat::Rect* rect;
    const HelpZone* zone;
};

// For the strip along the top of a plug-in window: the rectangles move sideways by dx, and the
// vertical offset is fixed at 0. As in showMtZones, the first hit wins and a miss clears the help.
template <std::size_t N>
void showStripZones(const HelpView& v, const StripZone (&zones)[N], std::int32_t dx) {
    for (const StripZone& z : zones)
        if (ShowZoneIfHit(v, *z.rect, dx, 0, *z.zone)) return;
    ClearHelpZone();
}

}  // namespace

// Narrows the window down region by region: title strip, left frame, toolbar, ruler, then the
// rows. The order matters, since each test relies on the earlier ones having returned; the row
// arithmetic, for one, needs a mouse that is not above rowsTopY.
void MultiTrackZoneHelp() {
    if (MouseLeftOrAboveView()) return;
    const MtViewState& m = mtView;
    const HelpView v{m.hwnd, m.windowDc};
    if (ShowTitleStripZone(v, m.closeRect, m.titleBarRect, kMtClose, kMtTitleBar)) return;
    // Comes before the vertical tests, so the left frame owns its full height below the title bar,
    // beside the toolbar, rows and ruler.
    if (mouseX < m.frameInsetX) return showMtZones(v, kMtLeftFrame, 0, titleBarHeight);
    if (mouseY < m.rowsTopY) return showMtZones(v, kMtToolbar, m.frameInsetX, titleBarHeight);
    if (mouseY > m.rulerTopY) {
        // The hit test takes the full ruler rectangle, while the frame drawn is one pixel smaller
        // at the right and bottom.
        if (HitTestRect(m.rulerRect, 0, 0) != 0) return ShowZone(v, InsetFrame(m.rulerRect), 0, 0, kMtRuler);
        return showMtZones(v, kMtRulerHeader, m.frameInsetX, m.rulerTopY);
    }
    // A damaged layout (no row height) or a row past the last track frames nothing.
    if (m.rowHeight <= 0 || m.topRow < 0) return ClearHelpZone();
    // The row counts from 0 at the top of the view: with rowsTopY 100, height 40 and the mouse at
    // 185, 85 / 40 gives row 2. The checks above make sure that the divisor is positive and the
    // difference not negative.
    const std::int32_t row = (mouseY - m.rowsTopY) / m.rowHeight;
    // The row alone indexes rowTopY and the sum indexes trackOrder, so both are bounded before
    // either is used. The sum matters when the view is scrolled near the end and fewer tracks
    // remain than there are rows on the screen.
    if (row >= kMtTrackCount || m.topRow + row >= kMtTrackCount) return ClearHelpZone();
    // Strictly greater, so showMtLane works with a distance of at least one pixel from the lanes'
    // left edge.
    if (mouseX > m.lanesLeftX) return showMtLane(v, row);
    showMtZones(v, kMtTrackHeader, m.frameInsetX, m.rowTopY[row]);
}

// The window is a row of equally wide meter columns. One set of rectangles describes a column, and
// the function finds the column under the mouse and shifts the set there.
void RecordZoneHelp() {
    if (MouseLeftOrAboveView()) return;
    const RecordViewState& r = recordView;
    const HelpView v{r.hwnd, r.windowDc};
    if (ShowTitleStripZone(v, r.closeRect, r.titleBarRect, kRecordClose, kRecordTitleBar)) return;
    // Leaves the current help as it is, and keeps the subtraction for the column from going
    // negative.
    if (mouseX < r.clientX) return;
    // A damaged layout or a column without a meter frames nothing.
    if (r.meterWidth <= 0) return ClearHelpZone();
    // With clientX 4, meterWidth 60 and the mouse at 130, 126 / 60 gives column 2, and the offset
    // below becomes 4 + 120 = 124.
    const std::int32_t column = (mouseX - r.clientX) / r.meterWidth;
    // The column is a place on the screen; adding firstMeter gives the meter shown there. With 5
    // meters and firstMeter 3, columns 0 and 1 hold meters 3 and 4, and column 2 is empty.
    if (r.firstMeter < 0 || r.firstMeter + column >= recordMeterCount) return ClearHelpZone();
    // firstMeter is left out on purpose, because scrolling changes which meter a column shows but
    // not where the column lies.
    const std::int32_t dx = r.clientX + column * r.meterWidth;
    if (ShowZoneIfHit(v, r.trackZoneRect, dx, r.clientY, kRecordTrack)) return;
    if (ShowZoneIfHit(v, r.inputZoneRect, dx, r.clientY, kRecordInput)) return;
    if (ShowZoneIfHit(v, r.meterZoneRect, dx, r.clientY, kRecordMeter)) return;
    ClearHelpZone();
}

// Has no title strip step: beyond the first check, the help comes from the six button rectangles
// or is cleared.
void RecordRemoteZoneHelp() {
    if (MouseLeftOrAboveView()) return;
    const RecordRemoteViewState& r = recordRemoteView;
    const HelpView v{r.hwnd, r.windowDc};
    const StripZone zones[] = {{&r.setupRect, &kRemoteSetup}, {&r.retakeRect, &kRemoteRetake},
                               {&r.stopRect, &kRemoteStop},   {&r.srpRect, &kRemoteSrp},
                               {&r.recordRect, &kRemoteRecord}, {&r.recordReadyRect, &kRemoteRecordReady}};
    // Searched here rather than through showStripZones, which has no vertical offset; these
    // rectangles also need clientY.
    for (const StripZone& z : zones)
        if (ShowZoneIfHit(v, *z.rect, r.clientX, r.clientY, *z.zone)) return;
    ClearHelpZone();
}

// Splits the window into title strip, left panel, waveform with ruler, and button bar. The button
// bar comes last and is what remains above waveTop and right of waveLeft.
void SoundFileZoneHelp() {
    if (MouseLeftOrAboveView()) return;
    const SoundFileViewState& s = sfView;
    const HelpView v{s.hwnd, s.windowDc};
    if (ShowTitleStripZone(v, s.closeRect, s.titleBarRect, kSfClose, kSfTitleBar)) return;
    if (mouseX < s.waveLeft) {
        // The panel has no rectangle of its own, so its frame is built from its neighbours, ending
        // 2 pixels short of the waveform and of the content bottom. With waveLeft 150 the right
        // edge is 148. No hit test is needed, as the mouse's x has already decided.
        const plat::Rect info{0, titleBarHeight, s.waveLeft - 2, s.contentRect.bottom - 2};
        return ShowZone(v, info, 0, 0, kSfSampleInfoView);
    }
    // This branch returns in every case, so the button bar is not searched from waveTop downwards.
    if (mouseY >= s.waveTop) {
        if (ShowZoneIfHit(v, s.waveRect, 0, 0, kSfWave)) return;
        // Tests the full strip but draws the frame one pixel smaller, as the MultiTrack ruler
        // does.
        if (HitTestRect(s.stripRect, 0, 0) != 0) return ShowZone(v, InsetFrame(s.stripRect), 0, 0, kSfRuler);
        return ClearHelpZone();
    }
    // The same index picks the rectangle and the text, so a button added or moved in one array
    // needs the same change in the other, and the 12 here has to follow.
    for (std::int32_t i = 0; i < 12; ++i)
        if (ShowZoneIfHit(v, sfButtonBarZones[i], s.waveLeft, titleBarHeight, kSfButtons[i])) return;
    ClearHelpZone();
}

// Just the title strip carries zones in this window, so any position below it clears the help.
void SampleInfoZoneHelp() {
    if (MouseLeftOrAboveView()) return;
    const HelpView v{sampleInfo.hwnd, sampleInfo.dc};
    if (ShowTitleStripZone(v, sampleInfo.closeRect, sampleInfo.titleBarRect, kSampleInfoClose, kSampleInfoTitleBar))
        return;
    ClearHelpZone();
}

// The zone rectangles are shared by all slots; the slot supplies the window, the device context
// and the sideways offset of its strip.
void DirectXPageZoneHelp(std::int32_t slot) {
    if (MouseLeftOrAboveView()) return;
    // Checked before the slot is used as an index; a slot outside 0 to kDxPatchSlots - 1 clears
    // the help instead of reading past the array.
    if (slot < 0 || slot >= kDxPatchSlots) return ClearHelpZone();
    const DirectXPatch& p = dxPatches[slot];
    const StripZone zones[] = {{&dxBypassZone, &kDxBypass},
                               {&dxCloseZone, &kDxClose},
                               {&dxPresetsZone, &kDxOptions},
                               {&dxPageMenuZone, &kDxPage}};
    showStripZones(HelpView{p.window, p.windowDc}, zones, p.stripOffsetX);
}

// Works like DirectXPageZoneHelp on the VST tables, but with three zones, as there is no page zone
// here.
void VstEditorZoneHelp(std::int32_t slot) {
    if (MouseLeftOrAboveView()) return;
    if (slot < 0 || slot >= kVstPatchSlots) return ClearHelpZone();
    const VstPatch& p = vstPatches[slot];
    const StripZone zones[] = {{&vstBypassZone, &kVstBypass}, {&vstCloseZone, &kVstClose},
                               {&vstOptionsZone, &kVstOptions}};
    // stripOffsetX moves the hit areas and the frames together, so the help follows the strip
    // wherever this window places it.
    showStripZones(HelpView{p.window, p.windowDc}, zones, p.stripOffsetX);
}
