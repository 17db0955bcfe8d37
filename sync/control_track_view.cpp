// The Control Track view: its list of entries under a title strip and button
// bar, the trigger options, the owner toggle, the entry popup, the note menu
// and the entries' marks in the MultiTrack's control row with their block drag.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/popup_painting.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "app/view_management.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "platform/controls/control_messages.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/font.h"
#include "platform/gfx/text.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/key_state.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_layout.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/undo.h"
#include "sync/control_track.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

// Builds and runs a list window whose buttons, keys and menus act on the control track entries,
// plus a modal popup that edits one entry held in ctrlEntryPopup. CtrlTrackWndProc routes input to
// the menus, the transport and the entry functions, while engine state blocks most edits. The
// popup's window procedure only records an answer and clears a flag, and RunCtrlTrackEntryWindow
// then closes the window and returns that answer. Dragging in the control row moves only the
// marks, through the shared blockDrag. DropMarkedCtrlTrackEntries then shifts the table and
// rebuilds the list and triggers, so a started drag has to end there.
std::atomic<std::int32_t> ctrlLastMidiNote{-1};
// Nonzero only while PickCtrlTrackTriggerNote has its menu on screen; RunTriggerNoteMenu sets and
// clears it through a reference.
std::atomic<std::int32_t> ctrlNoteMenuOpen{0};

namespace {

constexpr char kClassName[] = "ZUNVORKEL_CTRLTRACK";
constexpr char kPopupClass[] = "ZUNVORKEL_USERINPUTCTRLTRACK";
constexpr char kTitle[] = "Control Track";
constexpr std::int32_t kListId = 1016;
constexpr std::uint32_t kMenuItem = 40198;
constexpr std::int32_t kDefaultWidth = 640, kDefaultHeight = 300;
// Tab stops count in quarters of the average character width, so drawBar has to scale them by the
// font before it can place a caption above a column.
constexpr std::int32_t kTabStops[4] = {192, 216, 242, 300};
// The bar's four buttons (inclusive), relative to the bar: command, custom, hot track, options.
constexpr plat::Rect kBarButtons[4] = {{6, 6, 69, 29}, {74, 6, 137, 29}, {142, 6, 205, 29}, {210, 6, 273, 29}};
// The values index kBarButtons, so the two must keep the same order.
enum BarButton { kCommandButton, kCustomButton, kHotTrackButton, kOptionsButton };

// The popup's fields in its field bitmap (620 by 130): every command's name,
// caption and hint shows whole in the interface font.
constexpr plat::Rect kFields[7] = {
    {10, 10, 270, 40},   // name
    {10, 50, 270, 80},   // parameters
    {274, 50, 610, 80},  // hint
    {274, 10, 610, 40},  // command
    {10, 90, 200, 120},  // position
    {204, 90, 405, 120}, // trigger note
    {409, 90, 610, 120}, // note-off
};
constexpr std::int32_t kFieldsWidth = 620, kFieldsHeight = 130;

// Filled when the view is destroyed so that the next creation reopens it at the same place. A
// width of zero means nothing has been saved yet and the default size applies.
plat::Rect lastViewRect{};
// Set at creation from the owner handle: true when the window was made without an owner.
bool viewDetached = false;
std::int32_t hotRowBeforeControl[3] = {-1, -1, -1};

// Nonzero while a popup exists; this is also the guard against opening a second one.
plat::WindowH popupWindow = 0;
bool popupRunning = false;
// 0 accepts the edit and 1 cancels it. It starts as cancel, so a popup that ends without an
// explicit answer changes nothing.
std::int32_t popupResult = 1;

plat::WindowH listOf() { return ctrlTrackView.listHwnd; }

bool engineStopped() { return engineRunning.load(std::memory_order_relaxed) == 0; }

std::int32_t barTop() { return titleBarHeight; }

// The list starts at the lower of two edges, the configured client top or the bottom of the button
// bar, so a taller skin bar pushes the list down instead of being covered by it.
void layOut() {
    LayOutListView(ctrlTrackView, std::max(listViewClientTop[7], barTop() + SkinHeight(skin::Audio_CtrlTrack_Btn_Bar_Y)));
}

// Nothing is erased first because the paint handler draws the title and the whole bar over the old
// picture.
void repaint() {
    if (ctrlTrackView.hwnd != 0) plat::invalidateRect(ctrlTrackView.hwnd, nullptr, false);
}

void drawTitle(plat::DcH dc) {
    const ListViewState& s = ctrlTrackView;
    if (s.hwnd == 0 || titlesFrozen != 0 || !plat::isWindowVisible(s.hwnd)) return;
    DrawViewTitleBar(s.hwnd, dc, 1, 0);
    plat::setBkMode(dc, plat::kBkTransparent);
    plat::setTextColor(dc, focusedView == s.hwnd ? activeTitleTextColor : titleTextColor);
    char title[48];
    // A negative count is raised to 0 before the unsigned conversion, since -1 would otherwise
    // print as 4294967295.
    std::snprintf(title, sizeof title, "%s - %u", kTitle, unsigned(std::max(ctrlTrackCount, 0)));
    plat::Rect text = s.titleBarRect;
    text.left += kit::kTitleTextInset;
    plat::drawText(dc, title, text, plat::kDtLeft | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix);
}

// The column captions stand where the list's tab stops put its columns.
void drawBar(plat::DcH dc) {
    const ListViewState& s = ctrlTrackView;
    const std::int32_t top = barTop();
    const skin::Named client = skin::Audio_CtrlTrack_Client_Y, bar = skin::Audio_CtrlTrack_Btn_Bar_Y;
    // The strip width is at least 1 because it is the step of the tiling loop below; a zero width
    // would never reach the right edge.
    const std::int32_t stripWidth = std::max(SkinWidth(client), 1), h = SkinHeight(bar);
    for (std::int32_t x = 0; x < s.clientRect.right; x += stripWidth)
        BlitBitmapRect(plat::Rect{0, 0, stripWidth - 1, SkinHeight(client) - 1}, SkinBitmap(client), dc, x, top);
    // The button bitmap goes over the tiled strip, so it has to be drawn second.
    BlitBitmapRect(plat::Rect{0, 0, SkinWidth(bar) - 1, h - 1}, SkinBitmap(bar), dc, 0, top);
    plat::selectObject(dc, kit::font());
    plat::TextMetrics tm{};
    plat::getTextMetrics(dc, tm);
    // The metrics belong to whichever font is selected in the DC, hence the selectObject call
    // before reading them.
    const std::int32_t unit = std::max(tm.aveCharWidth, 1);
    plat::setBkMode(dc, plat::kBkTransparent);
    plat::setTextColor(dc, std::strcmp(prefs.skinFile, "Contemporary.shd") == 0 ? contemporaryTextColor : panelTextColor);
    static const char* const kCaptions[3] = {"Midi-Trig", "Position", "Param-Data"};
    for (std::int32_t c = 0; c < 3; ++c) {
        // The three captions use stops 0, 2 and 3; stop 1 has none. With an average character
        // width of 6 they start at 4 + 192 * 6 / 4 = 292, 4 + 242 * 6 / 4 = 367 and 4 + 300 * 6 /
        // 4 = 454.
        const std::int32_t x = 4 + kTabStops[c == 0 ? 0 : c + 1] * unit / 4;
        plat::Rect r{x, top, x + 120, top + h - 2};
        plat::drawText(dc, kCaptions[c], r, plat::kDtLeft | plat::kDtBottom | plat::kDtSingleLine | plat::kDtNoPrefix);
    }
}

// The row is clamped because it indexes trackOrder. The group then follows from the track number,
// not the row: 0 below kInputTracks, 1 below kControlTrackNumber - 7, and 2 for the rest.
std::int32_t hotGroupOf(std::int32_t row) {
    const std::int32_t track = trackOrder[std::clamp(row, 0, kMtTrackCount - 1)];
    return track < kInputTracks ? 0 : track < kControlTrackNumber - 7 ? 1 : 2;
}

void makeControlTrackHot() {
    const std::int32_t row = FindTrackRow(kControlTrackNumber);
    // FindTrackRow answers with kMtTrackCount or more when the track has no row, and the hot track
    // then stays as it is.
    if (row >= kMtTrackCount) return;
    if (hotTrack.hotRow != row) hotRowBeforeControl[hotGroupOf(hotTrack.hotRow)] = hotTrack.hotRow;
    SetHotTrack(row, 1);
}

std::uint32_t menuCheck(bool on) { return on ? plat::kMenuChecked : plat::kMenuUnchecked; }

// Despite its name, format is printed as plain text in front of the note, so percent signs in it
// have no effect. The callers end it with a tab, which puts the note in the menu's right-hand
// column.
void noteText(std::int32_t note, char* out, std::size_t size, const char* format) {
    if (note < 0) {
        std::snprintf(out, size, "%s- - -", format);
        return;
    }
    char name[8];
    FormatCtrlNoteName(note, name);
    // Trailing blanks of the note name are cut so that the gap before [On] stays the same for
    // short and long names. The scan stops at the start of the buffer, so a blank name is handled
    // too.
    const char* end = name + std::strlen(name);
    while (end > name && end[-1] == ' ') --end;
    std::snprintf(out, size, "%s%.*s  [On]", format, int(end - name), name);
}

// Turns a menu answer into a stored note: -1 leaves the setting alone, 129 clears it to -1, 128
// takes the last note heard, and 0 to 127 is the note itself. If no note has been heard yet, 128
// yields -1 and so clears the setting as well.
void pickGlobalNote(std::int32_t& note) {
    const std::int32_t chosen = PickCtrlTrackTriggerNote(ctrlTrackView.hwnd, note);
    if (chosen < 0) return;
    if (chosen == 129) note = -1;
    else if (chosen == 128) note = ctrlLastMidiNote.load(std::memory_order_relaxed);
    else note = chosen;
}

// --- the entry popup ---------------------------------------------------------------

std::int32_t popupTitle() { return kit::titleBarHeight(); }

// kFields is relative to the bitmap, which sits below the title strip. With a strip 24 high, the
// name field's top and bottom of 10 and 40 become 34 and 64.
plat::Rect popupField(std::int32_t f) {
    plat::Rect r = kFields[f];
    r.top += popupTitle();
    r.bottom += popupTitle();
    return r;
}

// Right and bottom edges lie outside, so a point at x == r.right does not count as a hit.
bool inside(const plat::Rect& r, std::int32_t x, std::int32_t y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Only the parameter field writes to scratch; the others return pointers into ctrlEntryPopup. The
// caller must keep scratch alive for as long as it uses the result.
const char* fieldText(std::int32_t f, char* scratch) {
    const CtrlEntryPopupState& p = ctrlEntryPopup;
    switch (f) {
        case kCtrlFieldName: return p.name;
        case kCtrlFieldParams: FormatCtrlTrackParams(p.command, p.paramLength, p.params, scratch); return scratch;
        case kCtrlFieldHint: return p.hint;
        case kCtrlFieldCommand: return p.commandCaption;
        case kCtrlFieldPosition: return p.positionText;
        case kCtrlFieldNote: return p.triggerNote < 0 ? "- - -" : p.noteName;
        default: return p.noteOffText;
    }
}

}  // namespace

// An index outside 0 to 6 is pulled to the nearest field. The text box is 4 pixels narrower than
// the field on each side.
plat::Rect CtrlTrackEntryFieldBox(std::int32_t f) {
    const plat::Rect r = popupField(std::clamp(f, 0, 6));
    return plat::Rect{r.left + 4, r.top, r.right - 4, r.bottom};
}

namespace {

// With clearFirst the field's own piece of the skin bitmap is copied back to wipe the old text. A
// full paint passes false because it has just drawn the whole bitmap.
void drawPopupField(plat::DcH dc, std::int32_t f, bool clearFirst) {
    if (clearFirst)
        BlitBitmapRect(kFields[f], SkinBitmap(skin::Audio_UserInput_CtrlTrack), dc, 0, popupTitle());
    char scratch[256];
    const char* text = fieldText(f, scratch);
    if (text[0] == '\0') text = "- - -";
    plat::setBkMode(dc, plat::kBkTransparent);
    plat::selectObject(dc, kit::font());
    // The hint is never treated as disabled; it has its own dim colour and is the only field
    // aligned left.
    const bool disabled = f != kCtrlFieldHint && ctrlEntryPopup.disabled[f] != 0;
    plat::setTextColor(dc, f == kCtrlFieldHint ? dimTextColor
                           : disabled          ? plat::rgb(110, 110, 110)
                                               : kit::colorOr(activeTitleTextColor, plat::rgb(255, 255, 0)));
    plat::Rect box = CtrlTrackEntryFieldBox(f);
    plat::drawText(dc, text, box,
                   (f == kCtrlFieldHint ? plat::kDtLeft : plat::kDtCenter) | plat::kDtVCenter | plat::kDtSingleLine |
                       plat::kDtNoPrefix | plat::kDtEndEllipsis);
}

// Draws straight to the window after an edit, without waiting for a paint message, so the DC
// obtained here has to be released again.
void redrawPopupField(std::int32_t f) {
    if (popupWindow == 0) return;
    const plat::DcH dc = plat::getDC(popupWindow);
    if (dc == 0) return;
    drawPopupField(dc, f, true);
    plat::releaseDC(popupWindow, dc);
}

void paintPopup(plat::DcH dc) {
    plat::Rect c;
    plat::getClientRect(popupWindow, c);
    kit::drawTitleStrip(popupWindow, dc, true, true);
    plat::setBkMode(dc, plat::kBkTransparent);
    plat::setTextColor(dc, kit::colorOr(activeTitleTextColor, plat::rgb(255, 255, 0)));
    // The title text ends where the OK and close buttons begin.
    plat::Rect t{kit::kTitleTextInset, 0, c.right - kit::titleCloseWidth() - kit::titleOkWidth(), popupTitle()};
    plat::drawText(dc, ctrlEntryPopup.title, t, plat::kDtSingleLine | plat::kDtVCenter | plat::kDtNoPrefix);
    BlitBitmapRect(plat::Rect{0, 0, kFieldsWidth - 1, kFieldsHeight - 1}, SkinBitmap(skin::Audio_UserInput_CtrlTrack),
                   dc, 0, popupTitle());
    for (std::int32_t f = 0; f < 7; ++f) drawPopupField(dc, f, false);
}

// Only records the answer and ends the loop. The window lives on until RunCtrlTrackEntryWindow
// closes it, so handlers may call this while they are still using the window.
void finishPopup(std::int32_t answer) {
    popupResult = answer;
    popupRunning = false;
}

// Clicks and keys both end up here. The command, position and hint fields have no editor, so they
// fall through without effect.
void openField(std::int32_t f) {
    if (ctrlEntryPopup.disabled[f] != 0) return;
    if (f == kCtrlFieldName) AskCtrlTrackEntryName();
    else if (f == kCtrlFieldParams) AskCtrlTrackEntryParams();
    else if (f == kCtrlFieldNote) PickCtrlTrackEntryNote();
    else if (f == kCtrlFieldNoteOff) ToggleCtrlTrackEntryNoteOff();
}

void popupClick(std::int32_t x, std::int32_t y) {
    plat::Rect c;
    plat::getClientRect(popupWindow, c);
    // The close button fills the right end of the strip with OK to its left. Close must be tested
    // first, because the OK test has no right limit and would also match a click on close.
    const std::int32_t right = c.right - kit::titleCloseWidth();
    if (y < popupTitle() && x >= right) return finishPopup(1);
    if (y < popupTitle() && x >= right - kit::titleOkWidth()) return finishPopup(0);
    for (std::int32_t f : {kCtrlFieldName, kCtrlFieldParams, kCtrlFieldNote, kCtrlFieldNoteOff})
        if (inside(popupField(f), x, y)) return openField(f);
    // Clicks on the read-only fields are swallowed; a click anywhere else on the popup starts a
    // window drag.
    for (std::int32_t f : {kCtrlFieldHint, kCtrlFieldCommand, kCtrlFieldPosition})
        if (inside(popupField(f), x, y)) return;
    StartWindowDrag(popupWindow);
}

// N, P, T and O act on their field with the pointer moved onto it first.
void popupKey(std::uint32_t key) {
    std::int32_t f = -1;
    if (key == 'N') f = kCtrlFieldName;
    else if (key == 'P') f = kCtrlFieldParams;
    else if (key == 'T') f = kCtrlFieldNote;
    else if (key == 'O') f = kCtrlFieldNoteOff;
    if (f < 0 || ctrlEntryPopup.disabled[f] != 0) return;
    // The note menu opens at the pointer, so the pointer is first moved to the middle of the field
    // to make the menu appear beside what it edits. For the name field that is x = (10 + 270) / 2
    // = 140.
    const plat::Rect r = popupField(f);
    plat::Point at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    plat::clientToScreen(popupWindow, at);
    plat::setCursorPos(at.x, at.y);
    openField(f);
}


// --- the control row -----------------------------------------------------------------

struct RowDrag {
    // Says that the drag in blockDrag was started from the control row, so a drop ignores block
    // drags begun elsewhere.
    bool active = false;
};
RowDrag rowDrag;

}  // namespace

// A reference to the table itself, so coordinates stay relative to the bar and callers must add
// its top.
const plat::Rect (&ctrlTrackBarZones)[4] = kBarButtons;

// --- the view --------------------------------------------------------------------------

std::int32_t CreateCtrlTrackView(plat::WindowH owner) {
    ListViewState& s = ctrlTrackView;
    // An existing window counts as success and is left untouched: the list is not refilled and the
    // owner does not change.
    if (s.hwnd != 0 && plat::isWindow(s.hwnd)) return 0;
    plat::Rect r = lastViewRect;
    if (r.width() <= 0) r = plat::Rect{100, 100, 100 + kDefaultWidth, 100 + kDefaultHeight};
    if (CreateListViewWindow(s, kClassName, CtrlTrackWndProc, kTitle, r, owner, kListId) != 0) {
        // Failure is reported as 2, with the menu item greyed.
        SetMenuGrey(kMenuItem, true);
        return 2;
    }
    viewDetached = owner == 0;
    plat::sendMessage(s.listHwnd, plat::kListSetTabStops, 4, reinterpret_cast<plat::LParam>(kTabStops));
    layOut();
    FillCtrlTrackList(-1);
    BuildCtrlTrackTriggers();
    return 0;
}

void DestroyCtrlTrackView() {
    ListViewState& s = ctrlTrackView;
    if (s.hwnd != 0 && plat::isWindow(s.hwnd)) {
        // The rectangle must be read before the window is gone, since the next creation starts
        // from it.
        plat::getWindowRect(s.hwnd, lastViewRect);
        plat::destroyWindow(s.hwnd);
    }
    // The state is blanked even if the handle was already dead, so the tests for a zero hwnd
    // elsewhere hold.
    s = ListViewState{};
}

void LayoutCtrlTrackView() { layOut(); }

void DrawCtrlTrackTitle() { repaint(); }

void ShowCtrlTrackView() {
    ListViewState& s = ctrlTrackView;
    if (s.hwnd == 0) return;
    // The window is placed before it is shown, so that it does not appear at its old position and
    // then jump.
    PlaceHiddenViewAtMouse(s.hwnd, 40, 20);
    plat::showWindow(s.hwnd, plat::kShowShow);
    SetMenuCheck(kMenuItem, true);
    makeControlTrackHot();
    FocusView(s.hwnd);
    plat::updateWindow(s.hwnd);
}

// The window and its list are kept, so ShowCtrlTrackView can bring them back without a new fill.
void HideCtrlTrackView() {
    if (ctrlTrackView.hwnd != 0) plat::showWindow(ctrlTrackView.hwnd, plat::kShowHide);
    SetMenuCheck(kMenuItem, false);
}

// The owner is fixed when the window is created, so switching means destroying and rebuilding the
// view; lastViewRect carries its position across. A window owned by the main window would be
// hidden when that is minimised, which is why the detached view has no owner.
void ToggleCtrlTrackViewOwner() {
    const bool detach = !viewDetached;
    DestroyCtrlTrackView();
    if (CreateCtrlTrackView(detach ? 0 : mainHwnd) != 0) return;
    if (detach) plat::showWindow(mainHwnd, plat::kShowMinNoActive);
    else plat::showWindow(mainHwnd, plat::kShowRestore);
    plat::showWindow(ctrlTrackView.hwnd, plat::kShowShow);
    SetMenuCheck(kMenuItem, true);
    // The rebuilt list starts without the old selection, so it is set again from the cursor
    // position.
    SelectCtrlTrackEntriesAt(mtCursor.cursor, -1);
    FocusView(ctrlTrackView.hwnd);
}

bool CtrlTrackViewDetached() { return viewDetached; }

void ShowCtrlTrackOptionsMenu() {
    const plat::MenuH menu = plat::createPopupMenu();
    char text[200];
    plat::appendMenu(menu, menuCheck(ctrlOutputBypass.load() != 0), 17710, "Output Bypass");
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    plat::appendMenu(menu, menuCheck(ctrlTrackMidiSettings.triggerActive != 0), 17700, "Midi Receive Trigger Active");
    // The channel is stored as 0 to 15 and shown as 1 to 16.
    std::snprintf(text, sizeof text, "Midi Receive Chan\tChan %u", unsigned(ctrlTrackMidiSettings.receiveChannel + 1));
    plat::appendMenu(menu, plat::kMenuString, 17702, text);
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    noteText(ctrlTrackMidiSettings.playNote, text, sizeof text, "Global Play/SRP Midi-Trigger\t");
    plat::appendMenu(menu, plat::kMenuString, 17704, text);
    noteText(ctrlTrackMidiSettings.stopNote, text, sizeof text, "Global Stop Midi-Trigger\t");
    plat::appendMenu(menu, plat::kMenuString, 17706, text);
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    std::snprintf(text, sizeof text, "Set Cue Base Name\t%s", ctrlCueBaseName);
    plat::appendMenu(menu, plat::kMenuString, 17708, text);
    plat::Point at{};
    plat::getCursorPos(at);
    // The chosen id comes back as the return value instead of a command message. Dismissing the
    // menu gives 0, which matches no case below.
    const auto id = std::int32_t(plat::trackPopupMenu(menu, plat::kPopupReturnCommand, at.x + 10, at.y + 10,
                                                      ctrlTrackView.hwnd != 0 ? ctrlTrackView.hwnd : mainHwnd));
    plat::destroyMenu(menu);
    FlushMouseMessages();
    switch (id) {
        case 17710:
            ctrlOutputBypass.store(ctrlOutputBypass.load() != 0 ? 0 : 1);
            // The list's colours are chosen while it paints, so it has to be repainted with
            // erasing for the bypass look to appear or go.
            if (listOf() != 0) plat::invalidateRect(listOf(), nullptr, true);
            break;
        case 17700: ctrlTrackMidiSettings.triggerActive ^= 1; break;
        case 17702: AskCtrlTriggerChannel(); break;
        case 17704: PickCtrlPlayNote(); break;
        case 17706: PickCtrlStopNote(); break;
        case 17708: AskCueBaseName(); break;
        default: break;
    }
}

void AskCtrlTriggerChannel() {
    std::snprintf(textBuffer, sizeof textBuffer, "%u", unsigned(ctrlTrackMidiSettings.receiveChannel + 1));
    if (PromptAtMouse("Set Midi Receive Chan...", "(1 - 16)", 360, 80, 2, 1) != 0) return;
    // Text without a leading number reads as 0 and becomes channel 1. An entry of 20 is held to 16
    // and stored as 15.
    const std::int32_t channel = std::clamp(std::atoi(textBuffer), 1, 16);
    ctrlTrackMidiSettings.receiveChannel = channel - 1;
}

void PickCtrlPlayNote() { pickGlobalNote(ctrlTrackMidiSettings.playNote); }

void PickCtrlStopNote() { pickGlobalNote(ctrlTrackMidiSettings.stopNote); }

void AskCueBaseName() {
    // textBuffer is both the prompt's initial text and its result, so it must be filled before the
    // call. A nonzero return leaves the old name in place.
    std::snprintf(textBuffer, sizeof textBuffer, "%s", ctrlCueBaseName);
    if (PromptAtMouse("Enter Cue Base Name", "", 400, 80, 127, 0) != 0) return;
    std::snprintf(ctrlCueBaseName, sizeof ctrlCueBaseName, "%.127s", textBuffer);
}

// Returns the note 0 to 127, 128 for the last MIDI input, 129 for none, or -1 if the menu was
// dismissed. The caller has to translate 128 and 129 itself. Ids start at 10000 so that note 0
// cannot be confused with the 0 of a dismissed menu.
std::int32_t RunTriggerNoteMenu(plat::WindowH owner, std::int32_t current, bool (*used)(std::int32_t),
                               std::atomic<std::int32_t>& menuOpen) {
    const plat::MenuH menu = plat::createPopupMenu();
    for (std::int32_t n = 0; n < 128; ++n) {
        char name[8];
        FormatCtrlNoteName(n, name);
        std::uint32_t flags = plat::kMenuString;
        // Each octave opens a new column: breaks fall at 12, 24 and so on up to 120, which gives
        // eleven columns, the last one holding notes 120 to 127.
        if (n > 0 && n % 12 == 0) flags |= plat::kMenuBreak;
        // The entry's present note is in use by definition, but stays selectable so that it can be
        // confirmed.
        if (used(n) && n != current) flags |= plat::kMenuGrayed;
        if (n == current) flags |= plat::kMenuChecked;
        plat::appendMenu(menu, flags, std::uintptr_t(10000 + n), name);
    }
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    plat::appendMenu(menu, plat::kMenuString, 10128, "Last Midi Input");
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    plat::appendMenu(menu, current < 0 ? plat::kMenuChecked : plat::kMenuString, 10129, "None");
    plat::Point at{};
    plat::getCursorPos(at);
    // trackPopupMenu does not return until the menu closes, so the flag spans exactly the time the
    // menu is up.
    menuOpen = 1;
    const auto id = std::int32_t(
        plat::trackPopupMenu(menu, plat::kPopupReturnCommand, at.x + 10, at.y + 10, owner != 0 ? owner : mainHwnd));
    menuOpen = 0;
    plat::destroyMenu(menu);
    FlushMouseMessages();
    return id >= 10000 && id <= 10129 ? id - 10000 : -1;
}

std::int32_t PickCtrlTrackTriggerNote(plat::WindowH owner, std::int32_t current) {
    // A note is greyed if an entry already triggers on it or if it is the global play or stop
    // note. The lambda must stay free of captures, because it is passed as a plain function
    // pointer.
    const std::int32_t chosen = RunTriggerNoteMenu(
        owner, current,
        [](std::int32_t n) {
            return ctrlNoteEntry[n].load(std::memory_order_relaxed) >= 0 || n == ctrlTrackMidiSettings.playNote ||
                   n == ctrlTrackMidiSettings.stopNote;
        },
        ctrlNoteMenuOpen);
    // Notes heard while the menu was open were drawn straight onto the bar; this repaint removes
    // them and restores the caption.
    repaint();
    return chosen;
}

// A note heard while the note menu is open, in the bar's trigger column.
void ShowCtrlTrackNoteInBar(std::int32_t note) {
    const ListViewState& v = ctrlTrackView;
    if (v.hwnd == 0 || v.windowDc == 0 || note < 0 || note > 127) return;
    plat::TextMetrics tm{};
    plat::selectObject(v.windowDc, kit::font());
    plat::getTextMetrics(v.windowDc, tm);
    // Same formula as the first caption in drawBar, so the note name lands in the trigger column,
    // over its caption.
    const std::int32_t x = 4 + kTabStops[0] * std::max(tm.aveCharWidth, 1) / 4;
    const std::int32_t top = barTop() + SkinHeight(skin::Audio_CtrlTrack_Btn_Bar_Y) - 22;
    const plat::Rect r{x, top, x + 60, top + 20};
    // Background is copied over the 60 by 20 patch first, or the previous note name would show
    // through the new one.
    BlitBitmapRect(plat::Rect{0, 0, 59, 19}, SkinBitmap(skin::Audio_CtrlTrack_Client_Y), v.windowDc, r.left, r.top);
    char name[8];
    FormatCtrlNoteName(note, name);
    plat::setBkMode(v.windowDc, plat::kBkTransparent);
    plat::setTextColor(v.windowDc, activeTitleTextColor);
    plat::Rect t = r;
    plat::drawText(v.windowDc, name, t, plat::kDtLeft | plat::kDtVCenter | plat::kDtSingleLine | plat::kDtNoPrefix);
}

plat::LResult CtrlTrackWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    ListViewState& s = ctrlTrackView;
    // Messages sent during creation arrive before s.hwnd holds this window, so they take the
    // default path.
    if (window != s.hwnd || window == 0) return plat::defWindowProc(window, message, wParam, lParam);
    switch (message) {
        case plat::kMsgPaint: {
            plat::PaintStruct ps;
            const plat::DcH dc = plat::beginPaint(window, ps);
            plat::selectObject(dc, kit::font());
            drawTitle(dc);
            drawBar(dc);
            plat::endPaint(window, ps);
            return 0;
        }
        case plat::kMsgSize:
        case plat::kMsgExitSizeMove: layOut(); break;
        case plat::kMsgSetFocus:
            // The frame hands keyboard focus to its list, whose keys then come back through
            // kMsgVKeyToItem.
            if (s.listHwnd != 0) plat::setFocus(s.listHwnd);
            return 0;
        // Closing only hides the view; returning 0 keeps the default handling from destroying the
        // window.
        case plat::kMsgClose: HideCtrlTrackView(); return 0;
        case plat::kMsgSetCursor:
            if (waitCursorActive != 0) return 1;
            break;
        case plat::kMsgLButtonDown:
        case plat::kMsgLButtonDblClk: {
            // The halves are read as signed 16-bit values, so 0xFFFE is -2 and not 65534. They are
            // stored before the hit tests, which are given no point of their own.
            mouseX = std::int16_t(lParam & 0xFFFF);
            mouseY = std::int16_t((lParam >> 16) & 0xFFFF);
            FocusView(window);
            if (mouseY < titleBarHeight) {
                if (HitTestRect(s.closeRect, 0, 0) != 0) HideCtrlTrackView();
                else StartWindowDrag(window);
                return 0;
            }
            for (std::int32_t b = 0; b < 4; ++b) {
                if (HitTestRect(kBarButtons[b], 0, barTop()) == 0) continue;
                // While the engine runs only the hot track button works; a press on the other
                // three is swallowed.
                if (b != kHotTrackButton && !engineStopped()) return 0;
                AnimateButtonPress(kBarButtons[b], SkinBitmap(skin::Audio_CtrlTrack_Btn_Bar_Y), s.windowDc, 0, barTop());
                if (b == kCommandButton) ShowCtrlTrackCommandMenu();
                else if (b == kCustomButton) ShowCustomCtrlMenu();
                else if (b == kHotTrackButton) makeControlTrackHot();
                else ShowCtrlTrackOptionsMenu();
                return 0;
            }
            return 0;
        }
        case plat::kMsgRButtonDown:
            mouseX = std::int16_t(lParam & 0xFFFF);
            mouseY = std::int16_t((lParam >> 16) & 0xFFFF);
            // This destroys the window whose message is being handled, so nothing after the call
            // may use the window or its old state.
            if (HitTestRect(kBarButtons[kOptionsButton], 0, barTop()) != 0) ToggleCtrlTrackViewOwner();
            return 0;
        case plat::kMsgCtlColorListBox: {
            const plat::DcH dc = static_cast<plat::DcH>(wParam);
            // The bypass look is the FX lists' colour: the output goes nowhere.
            const std::int32_t c = ctrlOutputBypass.load() != 0 ? 6 : 3;
            plat::setBkColor(dc, listBackgroundColors[c]);
            // The brush fills the list area without text and the background colour lies behind the
            // text, so both must use the same index.
            return static_cast<plat::LResult>(listBrushes[c]);
        }
        case plat::kMsgVKeyToItem: {
            const std::uint32_t key = std::uint32_t(wParam & 0xFFFF);
            // One armed track is enough to make Return and Space control recording instead of
            // playback.
            const bool armed = std::any_of(std::begin(trackRecordArmed), std::end(trackRecordArmed),
                                           [](std::int32_t a) { return a != 0; });
            if (key == plat::kVkReturn) {
                if (prefs.noSpaceBarEngineToggle == 0) armed ? ToggleRecord(0) : TogglePlayWithPreload(0);
                // -2 tells the list box that the key is fully handled. It is returned even when
                // the preference disables the toggle, so the list does not act on the key either;
                // -1 below leaves other keys to the list.
                return -2;
            }
            if (key == plat::kVkSpace) {
                if (prefs.noSpaceBarEngineToggle == 0) armed ? ToggleRecordPause(0) : TogglePlay(0);
                return -2;
            }
            if (key == plat::kVkDelete) {
                if (engineStopped()) DeleteSelectedCtrlTrackEntries();
                return -2;
            }
            return -1;
        }
        case plat::kMsgCommand: {
            if ((wParam & 0xFFFF) != plat::WParam(kListId)) return 0;
            const auto code = std::uint32_t(wParam >> 16);
            // List notifications carry the control id in the low word and the code in the high
            // word. Focus is taken only if the view does not have it yet, which avoids repeated
            // focusing.
            if (code == plat::kListNotifySetFocus && focusedView != window) FocusView(window);
            else if (code == plat::kListNotifyDblClk && engineStopped()) ChangeCtrlTrackEntry();
            else if (code == plat::kListNotifySelChange) LocateToSelectedCtrlTrackEntry(plat::getKeyState(plat::kVkMenu) < 0);
            return 0;
        }
        default: break;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}

// --- the entry popup -------------------------------------------------------------------

std::int32_t RunCtrlTrackEntryWindow(plat::WindowH parent, std::int32_t x, std::int32_t y) {
    // Opening a second popup while one is up is answered as a cancel.
    if (popupWindow != 0) return 1;
    plat::WindowClass known;
    // The class is registered on first use and found again on later calls.
    if (!plat::getClassInfo(kPopupClass, known)) {
        plat::WindowClass wc;
        wc.style = plat::kClassOwnDc | plat::kClassSaveBits;
        wc.proc = CtrlTrackEntryWndProc;
        wc.instance = appInstance;
        wc.background = darkBackgroundBrush;
        wc.className = kPopupClass;
        plat::registerClass(wc);
    }
    // The frame is added on both sides so that the client area keeps the bitmap's full size; a
    // frame 3 wide gives 620 + 6 = 626.
    const std::int32_t width = kFieldsWidth + 2 * kit::dialogFrame().cx;
    const std::int32_t height = popupTitle() + kFieldsHeight + 2 * kit::dialogFrame().cy;
    // A margin of 4 pixels is kept to the desktop edges. The inner max keeps the upper bound from
    // falling below the lower one on a small desktop, which std::clamp requires.
    x = std::clamp(x, 4, std::max(4, desktopWidth - width - 4));
    y = std::clamp(y, 4, std::max(4, desktopHeight - height - 4));
    popupWindow = plat::createWindow(plat::kExStyleTopmost, kPopupClass, "",
                                     plat::kStylePopup | plat::kStyleVisible | plat::kStyleDialogFrame, x, y, width,
                                     height, parent, 0, 0, nullptr);
    if (popupWindow == 0) return 1;
    // The views are disabled only once the popup exists, so a failed creation leaves them usable.
    DisableAllViews();
    plat::setFocus(popupWindow);
    plat::updateWindow(popupWindow);
    popupRunning = true;
    popupResult = 1;
    // A loop that ends with false counts as a cancel, whatever had been edited.
    if (!RunPopupLoop(popupWindow, popupRunning)) finishPopup(1);
    const std::int32_t answer = popupResult;
    CloseCtrlTrackEntryWindow();
    return answer;
}

void CloseCtrlTrackEntryWindow() {
    popupRunning = false;
    if (popupWindow == 0) return;
    // The views are enabled before the popup is destroyed; with its parent still disabled, the
    // system could activate another program's window instead.
    EnableAllViews();
    if (plat::isWindow(popupWindow)) plat::destroyWindow(popupWindow);
    popupWindow = 0;
}

void AskCtrlTrackEntryName() {
    std::snprintf(textBuffer, sizeof textBuffer, "%s", ctrlEntryPopup.name);
    if (PromptAtMouse("Enter Cmd Name", "", 400, 80, 127, 0) != 0) return;
    std::snprintf(ctrlEntryPopup.name, sizeof ctrlEntryPopup.name, "%.127s", textBuffer);
    redrawPopupField(kCtrlFieldName);
}

void AskCtrlTrackEntryParams() {
    CtrlEntryPopupState& p = ctrlEntryPopup;
    FormatCtrlTrackParams(p.command, p.paramLength, p.params, textBuffer);
    if (PromptAtMouse("Enter Parameter Data", p.hint, 400, 100, 255, 0) != 0) return;
    // The redraw formats the parsed values afresh, so the field shows what was kept and not the
    // text as typed.
    ParseCtrlTrackParams(textBuffer, p.command, p.params, &p.paramLength);
    redrawPopupField(kCtrlFieldParams);
}

void PickCtrlTrackEntryNote() {
    // The popup is the menu's owner, as the list view is disabled at this point. The answer is
    // translated as in pickGlobalNote, with the displayed name kept in step.
    const std::int32_t chosen = PickCtrlTrackTriggerNote(popupWindow, ctrlEntryPopup.triggerNote);
    if (chosen < 0) return;
    std::int32_t note = chosen;
    if (chosen == 129) note = -1;
    else if (chosen == 128) note = ctrlLastMidiNote.load(std::memory_order_relaxed);
    ctrlEntryPopup.triggerNote = note;
    if (note >= 0) FormatCtrlNoteName(note, ctrlEntryPopup.noteName);
    else std::snprintf(ctrlEntryPopup.noteName, sizeof ctrlEntryPopup.noteName, "- - -");
    redrawPopupField(kCtrlFieldNote);
}

void ToggleCtrlTrackEntryNoteOff() {
    CtrlEntryPopupState& p = ctrlEntryPopup;
    p.noteOff = p.noteOff != 0 ? 0 : 1;
    std::snprintf(p.noteOffText, sizeof p.noteOffText, "%s", p.noteOff ? "Note-Off" : "Note-On");
    redrawPopupField(kCtrlFieldNoteOff);
}

plat::LResult CtrlTrackEntryWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                    plat::LParam lParam) {
    if (window != popupWindow || window == 0) return plat::defWindowProc(window, message, wParam, lParam);
    switch (message) {
        case plat::kMsgPaint: {
            plat::PaintStruct ps;
            const plat::DcH dc = plat::beginPaint(window, ps);
            paintPopup(dc);
            plat::endPaint(window, ps);
            return 0;
        }
        case plat::kMsgLButtonDown:
            popupClick(std::int16_t(lParam & 0xFFFF), std::int16_t((lParam >> 16) & 0xFFFF));
            return 0;
        case plat::kMsgKeyDown: {
            const auto key = std::uint32_t(wParam);
            // Return accepts and Escape cancels; other keys may be field shortcuts.
            if (key == plat::kVkReturn) finishPopup(0);
            else if (key == plat::kVkEscape) finishPopup(1);
            else popupKey(key);
            return 0;
        }
        case plat::kMsgClose: finishPopup(1); return 0;
        default: break;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}

// --- the control row -------------------------------------------------------------------

void DrawCtrlTrackRow(std::int32_t blit) {
    const std::int32_t row = FindTrackRow(kControlTrackNumber);
    // Nothing is drawn when the track has no row or its row is scrolled out of sight.
    if (row >= kMtTrackCount || row < mtView.topRow || row >= mtView.topRow + mtView.visibleRows) return;
    if (mtView.backDc == 0 || ctrlTrackTable == nullptr) return;
    const std::int32_t top = MtRowTopY(row), h = mtView.rowHeight;
    // At least 1, because the positions below are divided by it.
    const std::uint32_t zoom = std::max<std::uint32_t>(mtView.samplesPerPixel, 1);
    const std::uint32_t origin = mtView.originSample;
    const std::int32_t left = mtView.lanesLeftX, right = mtView.laneRect.right;
    const std::int32_t room = std::max(h - 24, 1);
    struct Look {
        std::int32_t percent;  // in hundredths of a percent
        std::uint32_t reach;   // samples to the right the line ends
        plat::PenH pen;
    };
    // Indexed by command group: the higher the group, the shorter the mark and the further it
    // leans right. At 100 samples per pixel the reaches of 1, 300 and 600 samples give 0, 3 and 6
    // pixels.
    const Look looks[3] = {{7500, 1, skinPens[5]}, {5000, 300, skinPens[6]}, {3000, 600, skinPens[7]}};
    ViewDcLock hold(mtView.backDc);
    std::int32_t lastX = -1, lastCommand = -1;
    for (std::int32_t i = 0; i < ctrlTrackCount; ++i) {
        const CtrlTrackEntry& e = ctrlTrackTable[i];
        // Skipping earlier entries also keeps the unsigned subtraction below from wrapping.
        if (e.position < origin) continue;
        const std::int64_t x = left + std::int64_t((e.position - origin) / zoom);
        // Stopping at the first entry past the right edge relies on the table being sorted by
        // position.
        if (x > right) break;
        // At a wide zoom many entries share a pixel column; a repeat of the mark just drawn is
        // skipped.
        if (x == lastX && e.command == lastCommand) continue;
        lastX = std::int32_t(x);
        lastCommand = e.command;
        const Look& look = looks[std::min(CtrlTrackCommandGroup(e.command), 2)];
        // Scales the percentage to the free row height. A row 74 high has room 50, so the divisor
        // is 200 and 7500, 5000 and 3000 give 37, 25 and 15 pixels. The line adds 10 more, so a
        // very low row still shows a short mark.
        const std::int32_t height = look.percent / std::max(10000 / room, 1);
        plat::selectObject(mtView.backDc, look.pen);
        plat::moveTo(mtView.backDc, plat::Point{std::int32_t(x), top + h - 6});
        plat::lineTo(mtView.backDc, plat::Point{std::int32_t(x + look.reach / zoom), top + h - 16 - height});
    }
    if (blit != 0) BlitMtRows(row);
}

// Serves both the press and the moves after it: the first call may start a drag, and later calls
// move the marks. It returns 1 when the drag took the mouse and 0 when the caller may use it
// otherwise.
std::int32_t DragMarkedCtrlTrackEntries() {
    MarkedArea& m = mtMarks;
    if (m.markBegin >= m.markEnd) return 0;
    const std::uint32_t zoom = std::max<std::uint32_t>(mtView.samplesPerPixel, 1);
    if (rowDrag.active) {
        plat::Point pointer{};
        plat::getCursorPos(pointer);
        plat::screenToClient(mtView.hwnd, pointer);
        // Finds where the marks' start belongs under the pointer. With origin 1000, a pointer 50
        // pixels into the lanes, zoom 100 and a grab offset of 500 it is 1000 + 5000 - 500 = 5500.
        // The signed 64-bit sum may go negative and is then clamped to 0; the upper limit keeps
        // the whole block on the timeline.
        const std::int64_t at = std::int64_t(mtView.originSample) + std::int64_t(pointer.x - mtView.lanesLeftX) * zoom -
                                blockDrag.grabOffset;
        m.markBegin = std::uint32_t(std::clamp<std::int64_t>(at, 0, kTimelineEnd - blockDrag.length));
        m.markEnd = m.markBegin + blockDrag.length;
        EraseMtMarkedArea();
        DrawMtMarkedArea(1);
        return 1;
    }
    const std::int32_t row = FindTrackRow(kControlTrackNumber);
    // A drag starts only with Shift held and the control track hot; a key state of 0 or more means
    // Shift is up.
    if (hotTrack.hotRow != row || plat::getKeyState(plat::kVkShift) >= 0) return 0;
    const plat::Rect& r = m.drawnMarkRect;
    if (r.left == r.right || mouseX < r.left || mouseX >= r.right || mouseY < r.top || mouseY >= r.bottom) return 0;
    std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "%s", "_Move/Copy-Control Entries");
    // The state is saved before any entry changes, since the entries themselves move only at the
    // drop.
    SaveEdlUndoState(0, 1);
    // Remembers how far into the block the press fell, so the block does not jump to the pointer.
    // Rounding to pixels can place the press just before the start, and that negative offset
    // becomes 0.
    const std::int64_t grab = std::int64_t(mtView.originSample) + std::int64_t(mouseX - mtView.lanesLeftX) * zoom -
                              std::int64_t(m.markBegin);
    blockDrag.grabOffset = std::int32_t(std::max<std::int64_t>(grab, 0));
    blockDrag.copy = 0;
    blockDrag.start = m.markBegin;
    blockDrag.end = m.markEnd;
    blockDrag.length = m.markEnd - m.markBegin;
    blockDrag.active = 1;
    rowDrag.active = true;
    // The press landed in the drawn marks, so the row is on screen.
    const std::int32_t top = MtRowTopY(row);
    plat::Rect clip{mtView.laneRect.left, top, mtView.laneRect.right, top + mtView.rowHeight};
    plat::Point a{clip.left, clip.top}, b{clip.right, clip.bottom};
    plat::clientToScreen(mtView.hwnd, a);
    plat::clientToScreen(mtView.hwnd, b);
    const plat::Rect screenClip{a.x, a.y, b.x, b.y};
    // The pointer is confined to the control row, in screen coordinates, until the drop frees it.
    plat::clipCursor(&screenClip);
    return 1;
}

void DropMarkedCtrlTrackEntries() {
    if (!rowDrag.active) return;
    // The flags are cleared and the pointer freed before any early return below; otherwise the
    // pointer would stay locked to the row.
    rowDrag.active = false;
    blockDrag.active = 0;
    plat::clipCursor(nullptr);
    const std::uint32_t begin = mtMarks.markBegin, old = blockDrag.start;
    if (begin == old) return;
    const bool backwards = begin < old;
    // Positions are unsigned, so distance and direction are kept apart. From 48000 to 12000 is a
    // distance of 36000 backwards.
    const std::uint32_t distance = backwards ? old - begin : begin - old;
    // A nonzero result means the shift was not done, so the redraw, the rebuilds and the modified
    // flag are skipped.
    if (ShiftCtrlTrackEntries(-1, old, blockDrag.end, distance, backwards ? 1 : 0, blockDrag.copy) != 0) return;
    const std::int32_t row = FindTrackRow(kControlTrackNumber);
    if (row < kMtTrackCount) RedrawMtTracks(row, 0);
    RefreshAutomationState(mtCursor.cursor, 0);
    FillCtrlTrackList(-1);
    BuildCtrlTrackTriggers();
    DrawCtrlTrackTitle();
    // Selection comes after the refill, because filling the list replaces the rows it refers to.
    SelectCtrlTrackEntriesAt(mtCursor.cursor, -1);
    sessionModified = 1;
}
