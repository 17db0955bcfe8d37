// The viewer's popup menu: its tree, greying and checks, and what each item
// does; zoom and the overlay render size.
#include <cstdio>
#include <string>

#include "platform/base/time.h"
#include "platform/media/devices.h"
#include "platform/ui/cursor.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_layout.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "videomodule/capture.h"
#include "videomodule/conversion.h"
#include "videomodule/layback.h"
#include "videomodule/session_render.h"
#include "videomodule/file_graphs.h"
#include "videomodule/frame_display.h"
#include "videomodule/graph_services.h"
#include "videomodule/media_files.h"
#include "videomodule/module_dialogs.h"
#include "videomodule/module_startup.h"
#include "videomodule/video_module.h"
#include "videomodule/video_tables.h"
#include "videomodule/viewer.h"
#include "videomodule/viewer_prefs.h"
#include "videomodule/viewer_windows.h"

namespace ocellar {

namespace {

// Builds the viewer's popup menu afresh each time it is shown, runs the item chosen, and turns
// size items into pixels for the zoom and the overlay output. ShowViewerMenu creates the tree,
// greys and checks it from the current state, tracks it, and passes the returned id to
// RunViewerMenuCommand, which needs nothing but that id. The ids are bare numbers that appear in
// the building, the greying, the checking and the switch, so a changed id has to change in all of
// them. Work that touches clips, files or graphs is done under moduleLock.
struct SizeItem {
    const char* text;
    std::int32_t w, h;  // 0: the video's size divided by -w
};
// The place in the table fixes the id: entry i has first + 2 * i, so only even ids occur. The
// count 11, the last offset 20 and the separators in SizePopup are written out elsewhere and must
// follow a change here.
constexpr SizeItem kSizeItems[11] = {
    {"720 x 480 (NTSC DV Video - Full)", 720, 480}, {"360 x 240 (NTSC DV Video - Half)", 360, 240},
    {"720 x 576 (PAL DV Video - Full)", 720, 576},  {"360 x 288 (PAL DV Video - Half)", 360, 288},
    {"352 x 240 (NTSC MPEG-1 Video)", 352, 240},    {"352 x 288 (PAL MPEG-1 Video)", 352, 288},
    {"320 x 240", 320, 240},                        {"240 x 160", 240, 160},
    {"Actual Size", -1, 0},                          {"1/2 Actual Size", -2, 0},
    {"1/4 Actual Size", -4, 0},
};
// The zoom ids run from 5180 to 5200 and the overlay ids from 5210 to 5230. At two ids per entry
// the table can grow to 15 entries before the zoom range reaches the overlay range.
constexpr std::uint32_t kZoomFirst = 5180, kOverlayFirst = 5210;

void Item(plat::MenuH m, std::uint32_t id, const std::string& text) { plat::appendMenu(m, plat::kMenuString, id, text); }
void Separator(plat::MenuH m) { plat::appendMenu(m, plat::kMenuSeparator, 0, ""); }
// The submenu's handle travels in the id parameter. Once attached, a submenu belongs to its parent
// and is destroyed with it.
void Popup(plat::MenuH m, plat::MenuH sub, const char* text) {
    plat::appendMenu(m, plat::kMenuPopup, std::uintptr_t(sub), text);
}

plat::MenuH SizePopup(std::uint32_t first) {
    const plat::MenuH m = plat::createPopupMenu();
    for (int i = 0; i < 11; ++i) {
        Item(m, first + std::uint32_t(2 * i), kSizeItems[i].text);
        if (i == 1 || i == 3 || i == 5 || i == 7) Separator(m);
    }
    return m;
}

// The tab puts the device into the menu's right column: number 3 gives {03: name}. An empty name
// counts as no device, whatever the number says.
std::string DeviceItem(const char* label, const std::string& name, std::int32_t number) {
    char text[300];
    if (name.empty())
        std::snprintf(text, sizeof text, "%s\t{None}", label);
    else
        std::snprintf(text, sizeof text, "%s\t{%02u: %s}", label, std::uint32_t(number), name.c_str());
    return text;
}

// Only formats 1 to 6 have a suffix; any other value gives an empty text, so the table is never
// read out of range.
const char* OverlayFormatSuffix(std::int32_t format) {
    static const char* const suffixes[] = {"", " - {RGB-32}", " - {RGB-24}", " - {RGB-16-565}",
                                           " - {RGB-16-555}", " - {YUV-UYVY}", " - {YUV-YUY2}"};
    return format >= 1 && format <= 6 ? suffixes[format] : "";
}

// Several items can be checked together: at 720 x 480 with a video of that size, both the NTSC
// full size and Actual Size match. Items that depend on the video are skipped while no video gives
// them a size.
void CheckSizes(plat::MenuH menu, std::uint32_t first, plat::Size size) {
    for (int i = 0; i < 11; ++i) {
        const std::uint32_t id = first + std::uint32_t(2 * i);
        const plat::Size s = SizeOfViewerItem(id);
        if (s.cx > 0 && s.cx == size.cx && s.cy == size.cy) plat::checkMenuItem(menu, id, plat::kMenuChecked);
    }
}

void Toggle(std::int32_t& word) { word = word != 0 ? 0 : 1; }

// Placement is 1 for the Add items and 2 for the Insert items. A cancelled dialog, or a file or
// clip that could not be added, ends the call without a seek.
void OpenAndPlace(bool image, std::int32_t placement) {
    // The filter holds pairs of label and pattern, each ended by a null, and the literal's own
    // null closes the list. It must stay a char array, since a string built from the pointer would
    // stop at the first null.
    static const char kFilter[] =
        "All Files  *.*\0*.*\0Video Files\0*.avi;*.mpg;*.mpeg;*.m2v;*.mov;*.mp4;*.dv\0Image Files\0*.bmp;*.jpg;*.gif;*.tga\0";
    std::string chosen;
    if (OpenModuleFileDialog(image ? "Open Image File" : "Open Video File", kFilter, 1, image ? ".bmp" : ".avi",
                             chosen) == 0)
        return;
    // Taken only after the dialog has closed, so other threads are not kept waiting while the user
    // chooses a file.
    ModuleHold hold(moduleLock);
    const std::int32_t file = FindOrAddFile(chosen);
    if (file < 0) return;
    const std::int32_t total = fileTable[std::size_t(file)].totalFrames;
    std::int32_t clip = -1;
    // The clip covers the whole file, first to last frame inclusive: 300 frames give 0 to 299. A
    // file with no frame count gives 0 to 0 instead of a last frame of -1.
    if (AddClipFromFile(chosen, nullptr, 0, total > 0 ? total - 1 : 0, -1, &clip, placement) != 0) return;
    // The new entry lies under the position: the viewer shows it at once.
    if (viewerEditMode.load() == 0) SeekTimelineFrame(currentFrame.load(), true);
}

}  // namespace

// Edit mode gives the file's native size, the timeline the rendered size of the entry's file, and
// no file gives 0 x 0. The lock spans both the test of seekState.file and its use.
plat::Size ShownVideoSize() {
    ModuleHold hold(moduleLock);
    if (viewerEditMode.load() != 0) return plat::Size{editMedia.nativeWidth, editMedia.nativeHeight};
    if (seekState.file) return plat::Size{seekState.file->renderedWidth, seekState.file->renderedHeight};
    return {};
}

// Works for both id ranges. 5184 is entry 2, 720 x 576; 5198 is entry 9, which halves the shown
// video, so 720 x 480 becomes 360 x 240. Odd ids and ids outside the ranges give 0 x 0, as do the
// Actual Size items without a video, and callers take that as nothing to do.
plat::Size SizeOfViewerItem(std::uint32_t id) {
    const std::uint32_t first = id >= kOverlayFirst ? kOverlayFirst : kZoomFirst;
    if (id < first || id > first + 20 || (id - first) % 2 != 0) return {};
    const SizeItem& item = kSizeItems[(id - first) / 2];
    if (item.w > 0) return plat::Size{item.w, item.h};
    const plat::Size v = ShownVideoSize();
    return plat::Size{v.cx / -item.w, v.cy / -item.w};
}

// The item's size is meant for the picture, so the frame's insets are added around it.
// ShowViewerMenu checks the zoom items against the display window's client area, which has no
// insets, for the same reason.
void ZoomViewer(std::uint32_t id) {
    const plat::Size s = SizeOfViewerItem(id);
    if (frameWindow == plat::kNoHandle || s.cx <= 0 || s.cy <= 0) return;
    plat::setWindowPos(frameWindow, plat::kNoHandle, 0, 0, s.cx + viewerLayout.insetWidth, s.cy + viewerLayout.insetHeight,
                       plat::kPosNoMove | plat::kPosNoZOrder);
    RelayoutViewer();
}

void SetOverlayRenderSize(std::uint32_t id) {
    const plat::Size s = SizeOfViewerItem(id);
    if (s.cx <= 0 || s.cy <= 0) return;
    // An unchanged size returns here, which spares a running output the restart below.
    if (s.cx == viewerSettings.overlayWidth && s.cy == viewerSettings.overlayHeight) return;
    viewerSettings.overlayWidth = s.cx;
    viewerSettings.overlayHeight = s.cy;
    // The new size is stored before the output is switched off and on again. ToggleOverlayRender
    // only reverses the state, so without this test an idle output would be started and stopped.
    // The pause blocks the calling thread for 300 ms.
    if (overlayOutputOn.load() != 0) {
        ToggleOverlayRender();
        plat::sleepMs(300);
        ToggleOverlayRender();
    }
}

// Returns after the menu has closed and the chosen command has run, so the caller's thread is held
// for that whole time.
void ShowViewerMenu() {
    plat::Point at{};
    plat::getCursorPos(at);
    // The menu opens six pixels left of the pointer, or six to the right when the pointer is
    // within seven pixels of the screen's left edge: x 500 gives 494, x 3 gives 9.
    at.x = at.x < 7 ? at.x + 6 : at.x - 6;
    at.y += 6;
    // Read once, so the greying below follows one mode even if the mode changes while the menu is
    // being built.
    const bool edit = viewerEditMode.load() != 0;
    ViewerPrefsRecord& p = viewerPrefs;
    const plat::MenuH file = plat::createPopupMenu();
    Item(file, 5000, "Open Video File");
    Item(file, 5004, "Open Video File And Add To MT");
    Item(file, 5006, "Open Video File And Insert To MT");
    Separator(file);
    Item(file, 5008, "Open Image File");
    Item(file, 5012, "Open Image File And Add To MT");
    Item(file, 5014, "Open Image File And Insert To MT");
    Separator(file);
    Item(file, 5016, "Close Video/Image File");
    Separator(file);
    Item(file, 5018, "Stamp New Avi File FrameRate");
    const plat::MenuH clip = plat::createPopupMenu();
    Item(clip, 5022, "Create New Clip And Add To MT");
    Item(clip, 5024, "Create New Clip And Insert To MT");
    Separator(clip);
    Item(clip, 5026, "Re-Name Clip");
    Separator(clip);
    Item(clip, 5030, "Delete Clip");
    Item(clip, 5032, "Delete All Unused Clips");
    Item(clip, 5034, "Delete All Clips");
    const plat::MenuH convert = plat::createPopupMenu();
    Item(convert, 5040, "Convert To DV Type-1 Avi File");
    Item(convert, 5042, "Convert To DV Type-1 (Mute Audio) Avi File");
    Separator(convert);
    Item(convert, 5044, "Convert To DV Type-2 Avi File");
    Item(convert, 5046, "Convert To DV Type-2 (Mute Audio) Avi File");
    Separator(convert);
    Item(convert, 5048, "Convert To Custom Avi File");
    Separator(convert);
    Item(convert, 5050, "Extract Audio");
    Item(convert, 5052, "Extract Audio To MT");
    Separator(convert);
    Item(convert, 5054, "Stop Convert/Extract");
    const plat::MenuH zoom = SizePopup(kZoomFirst);
    const plat::MenuH special = plat::createPopupMenu();
    Item(special, 5100, "Test Static Seek Time");
    Item(special, 5102, "Test Running Seek Time");
    Separator(special);
    Item(special, 5104, "List Current Graph Filters");
    Item(special, 5106, "Use Audio For Edit Mode Playback");
    Separator(special);
    Item(special, 5108, "Viewer Visible As Default");
    Separator(special);
    Item(special, 5110, "DV Video Decoder Res = Half");
    Item(special, 5112, "DV Video Decoder Res = Full");
    Separator(special);
    Item(special, 5114, "Wait For Vertical Blanking");
    Separator(special);
    Item(special, 5116, "TCP/IP Remote/Slave Mode - Ignore Video");
    const plat::MenuH overlaySize = SizePopup(kOverlayFirst);
    const plat::MenuH fireWireCapture = plat::createPopupMenu();
    Item(fireWireCapture, 5060, "Capture To DV Type-1 Avi File");
    Item(fireWireCapture, 5062, "Capture To DV Type-1 (Mute Audio) Avi File");
    Separator(fireWireCapture);
    Item(fireWireCapture, 5064, "Capture To DV Type-2 Avi File");
    Item(fireWireCapture, 5066, "Capture To DV Type-2 (Mute Audio) Avi File");
    const plat::MenuH analogCapture = plat::createPopupMenu();
    Item(analogCapture, 5080, "Capture To DV Type-1 (Mute Audio) Avi File");
    Item(analogCapture, 5082, "Capture To DV Type-2 (Mute Audio) Avi File");
    Item(analogCapture, 5084, "Capture To Custom Avi File");

    const plat::MenuH top = plat::createPopupMenu();
    Popup(top, file, "File");
    Popup(top, clip, "Clip");
    Separator(top);
    Popup(top, convert, "Convert/Extract");
    Popup(top, zoom, "Zoom");
    Popup(top, special, "Special Options");
    Separator(top);
    Item(top, 5120, "Render RealTime To FireWire");
    char advance[64];
    std::snprintf(advance, sizeof advance, "FireWire Frame Advance\t{%u Frames}", std::uint32_t(fireWireFrameAdvance.load()));
    Item(top, 5122, advance);
    Separator(top);
    // The pixel format is appended only while the overlay output is on.
    Item(top, 5124, std::string("Render RealTime To Overlay Video Out") +
                        (overlayOutputOn.load() != 0 ? OverlayFormatSuffix(display.overlayFormat) : ""));
    Popup(top, overlaySize, "Overlay Render Size");
    Separator(top);
    Item(top, 5130, "Render RealTime To Extended Monitor");
    Item(top, 5132, "Keep Original Video Aspect On Extended Monitor");
    Separator(top);
    Item(top, 5140, "Render Session To DV Type-1 Avi File");
    Item(top, 5142, "Render Session To DV Type-2 Avi File");
    Separator(top);
    Item(top, 5150, "LayBack To FireWire");
    Separator(top);
    Item(top, 5160, "Use NTSC DV Output Format");
    Item(top, 5162, "Use PAL DV Output Format");
    Separator(top);
    Popup(top, fireWireCapture, "Capture From FireWire");
    Item(top, 5170, DeviceItem("Select FireWire Device", viewerSettings.fireWireName, viewerSettings.fireWireDevice));
    Separator(top);
    Popup(top, analogCapture, "Capture From Analog");
    Item(top, 5172, DeviceItem("Select Analog Video Device", viewerSettings.analogVideoName,
                               viewerSettings.analogVideoDevice));
    Separator(top);
    Item(top, 5240, "Save Video Viewer Preferences");
    Separator(top);
    Item(top, 5242, "About");

    // Session rendering and extraction to the MT are greyed in edit mode; clip creation, renaming,
    // single deletion, conversion and plain extraction are greyed on the timeline. Ids are found
    // through the top menu even when the item sits in a submenu, so this has to come after the
    // submenus are attached.
    const std::uint32_t grey[] = {5140, 5142, 5052};
    const std::uint32_t timelineGrey[] = {5022, 5024, 5026, 5030, 5040, 5042, 5044, 5046, 5048, 5050};
    if (edit)
        for (std::uint32_t id : grey) plat::enableMenuItem(top, id, plat::kMenuGrayed);
    else
        for (std::uint32_t id : timelineGrey) plat::enableMenuItem(top, id, plat::kMenuGrayed);
    // Only ever sets a mark. Nothing needs unchecking because the menu is new each time.
    auto check = [top](std::uint32_t id, bool on) {
        if (on) plat::checkMenuItem(top, id, plat::kMenuChecked);
    };
    check(5120, fireWireOutputOn.load() != 0);
    check(5124, overlayOutputOn.load() != 0);
    check(5130, extendedMonitorOn.load() != 0);
    check(5132, viewerSettings.keepSourceAspect != 0);
    // Any format other than 2 counts as NTSC, so exactly one of the two format items is checked.
    check(5160, viewerSettings.dvOutputFormat != 2);
    check(5162, viewerSettings.dvOutputFormat == 2);
    check(5106, p.editModeAudio != 0);
    check(5108, p.viewerVisibleAsDefault != 0);
    check(5114, p.waitForVerticalBlank != 0);
    check(5116, p.ignoreVideoWhenRemote != 0);
    // 1001 is half resolution and 1000 is full, the same values the commands pass to
    // SetDecoderResolution; with any other stored value neither item is checked.
    check(5110, p.dvDecoderResolution == 1001);
    check(5112, p.dvDecoderResolution == 1000);
    if (displayWindow != plat::kNoHandle) {
        plat::Rect c;
        plat::getClientRect(displayWindow, c);
        CheckSizes(zoom, kZoomFirst, plat::Size{c.width(), c.height()});
    }
    CheckSizes(overlaySize, kOverlayFirst, plat::Size{viewerSettings.overlayWidth, viewerSettings.overlayHeight});

    // With the return-command flag the chosen id comes back as the result and no command message
    // is posted; 0 means the menu was left without a choice.
    const std::uint32_t chosen = std::uint32_t(
        plat::trackPopupMenu(top, plat::kPopupReturnCommand | plat::kPopupNoNotify, at.x, at.y, frameWindow));
    // Destroys the submenus too, since each one has been attached to this menu.
    plat::destroyMenu(top);
    plat::Message msg{};
    // Throws away mouse messages still queued for this thread, so a click that closed the menu
    // does not act on the viewer underneath.
    while (plat::peekMessage(msg, plat::kNoHandle, plat::kMsgMouseFirst, plat::kMsgMouseLast, plat::kPeekRemove)) {
    }
    // The area the menu covered is repainted now, before a command that may open a dialog or run
    // for long.
    if (frameWindow != plat::kNoHandle) plat::updateWindow(frameWindow);
    if (displayWindow != plat::kNoHandle) plat::updateWindow(displayWindow);
    SendRequest(kRequestUpdateViews, 0);
    if (chosen != 0) RunViewerMenuCommand(chosen);
}

// The menu's greying is not repeated here for most items, so a caller passing an id directly must
// see to the right mode itself. Unknown ids do nothing.
void RunViewerMenuCommand(std::uint32_t id) {
    ViewerPrefsRecord& p = viewerPrefs;
    // The size ranges are taken out before the switch, which has no cases for them.
    if (id >= kZoomFirst && id <= kZoomFirst + 20) return ZoomViewer(id);
    if (id >= kOverlayFirst && id <= kOverlayFirst + 20) return SetOverlayRenderSize(id);
    switch (id) {
    case 5000:
    case 5008: {
        bool opened = false;
        {
            // The lock covers the opening only and is released before EnterEditMode is called.
            ModuleHold hold(moduleLock);
            opened = OpenVideoOrImageFile(nullptr, id == 5008) == 0;
        }
        if (opened) {
            // The mode is cleared first, so that EnterEditMode starts from outside edit mode even
            // when another file was being edited.
            viewerEditMode.store(0);
            EnterEditMode();
        }
        return;
    }
    case 5004: return OpenAndPlace(false, 1);
    case 5006: return OpenAndPlace(false, 2);
    case 5012: return OpenAndPlace(true, 1);
    case 5014: return OpenAndPlace(true, 2);
    case 5016: {
        ModuleHold hold(moduleLock);
        CloseVideoFile(true);
        return;
    }
    case 5018: StampAviFrameRate(); return;
    case 5022:
    case 5024: {
        ModuleHold hold(moduleLock);
        // The same placement numbers as in OpenAndPlace: 1 adds to the MT, 2 inserts.
        CreateClipFromMarks(id == 5022 ? 1 : 2);
        return;
    }
    case 5026: {
        ModuleHold hold(moduleLock);
        RenameClip(editClip);
        return;
    }
    case 5030: {
        ModuleHold hold(moduleLock);
        DeleteClips(editClip, 0);
        return;
    }
    case 5032: {
        ModuleHold hold(moduleLock);
        DeleteUnusedClips();
        return;
    }
    case 5034: {
        ModuleHold hold(moduleLock);
        // Passes kFileUnknown where Delete Clip passes one clip number; that is how this item asks
        // for all of them.
        DeleteClips(kFileUnknown, 0);
        return;
    }
    case 5100:
    case 5102: TestSeekTime(id == 5102); return;
    case 5104: {
        ModuleHold hold(moduleLock);
        if (viewerEditMode.load() != 0) {
            ShowGraphFilterList(editMedia.graph);
        } else {
            // The entry under the current frame has to be located before seekState.file is read.
            // The lookup is marked stale afterwards, and without a file the list gets a null
            // graph.
            LocateEntryForFrame(std::int32_t(currentFrame.load()));
            ShowGraphFilterList(seekState.file ? seekState.file->graph : nullptr);
            entryLookupStale = 1;
        }
        return;
    }
    case 5106: {
        ModuleHold hold(moduleLock);  // the playback thread reads it when a play starts
        Toggle(p.editModeAudio);
        return;
    }
    case 5108: Toggle(p.viewerVisibleAsDefault); return;
    case 5110: SetDecoderResolution(1001); return;
    case 5112: SetDecoderResolution(1000); return;
    case 5114: Toggle(p.waitForVerticalBlank); return;
    case 5116: {
        Toggle(p.ignoreVideoWhenRemote);
        // Without a call block the station counts as 0, so the preference changes with no warning.
        // The warning comes only in station modes 2 and 3.
        const std::int32_t station = callBlock != nullptr ? callBlock->stationMode : 0;
        if (station == 2 || station == 3)
            ShowWarning("You Must Toggle The TCP/IP Mode Off And On For This Change To Take Effect!");
        return;
    }
    case 5120: ToggleFireWireRender(); return;
    case 5122: SetFireWireFrameAdvance(); return;
    case 5124: ToggleOverlayRender(); return;
    case 5130: ToggleExtendedMonitor(false); return;
    case 5132: ToggleKeepAspect(); return;
    case 5160:
    case 5162:
        SetDvOutputFormat(id == 5160 ? 1 : 2);
        return;
    case 5170:
    case 5172: {
        // References let both device items share the code: the kept name goes into the buffer, and
        // the menu's result comes back from it. The number is handed over by address. Here an
        // emptied name is stored as well, and the menu then shows {None}.
        std::string& kept = id == 5170 ? viewerSettings.fireWireName : viewerSettings.analogVideoName;
        std::int32_t& number = id == 5170 ? viewerSettings.fireWireDevice : viewerSettings.analogVideoDevice;
        char name[128]{};
        CopyText(name, sizeof name, kept);
        ShowDeviceMenu(plat::kCategoryVideoInput, name, sizeof name, &number);
        kept = TextOf(name, sizeof name);
        return;
    }
    case 5060:
    case 5062:
    case 5064:
    // The type follows the id's half and the muting its second item: 5060 gives type 1 with sound,
    // 5066 gives type 2 muted.
    case 5066: StartFireWireCapture(id <= 5062 ? 1 : 2, id == 5062 || id == 5066); return;
    case 5080:
    case 5082: StartAnalogCapture(id == 5080 ? 1 : 2, true); return;
    case 5084: {
        // Muted audio and no audio codec are set before the panel opens, so it shows Mute and
        // None. Purpose 2 is what makes its Start button begin an analog capture instead of a
        // conversion.
        viewerSettings.customMuteAudio = 1;
        viewerSettings.customAudioCodec.clear();
        CustomConvertPanel panel;
        panel.purpose = 2;
        if (!ConvertPanelOpen()) OpenCustomConvertPanel(panel);
        return;
    }
    case 5140:
    case 5142: StartSessionRender(id == 5140 ? 1 : 2); return;
    case 5040:
    case 5042:
    case 5044:
    case 5046:
        // The codecs go into the settings that the custom panel also uses, so the panel shows them
        // when it is next opened. Type and muting are passed as arguments and leave the panel's
        // own choices alone: 5046 gives type 2, muted.
        viewerSettings.customVideoCodec = "DV Video Encoder";
        viewerSettings.customAudioCodec = "PCM";
        if (viewerEditMode.load() != 0) StartConversion(id <= 5042 ? 1 : 2, id == 5042 || id == 5046);
        return;
    case 5048:
        if (!ConvertPanelOpen()) OpenCustomConvertPanel(CustomConvertPanel{});
        return;
    case 5050: ExtractAudio(false, "", 0); return;
    case 5052: ExtractAudioToMt(); return;
    case 5054:
        // One item ends both kinds of work, so both calls are made without asking which of them is
        // running.
        StopConversionIfRunning();
        EndAudioExtraction();
        return;
    case 5150: StartLayback(); return;
    case 5240: WriteViewerPrefs(); return;
    case 5242: ShowViewerAboutBox(); return;
    default: return;
    }
}

}  // namespace ocellar
