// The editor window of a VST patch: the skinned strip the DirectX page window
// has, with the bypass switch, the module's name, the plug-in's input and
// output counts, the track label, the options button and the close box, over
// a child window that holds the plug-in's own editor. Where the display has
// no native windows for a plug-in to draw into, the child shows the host's
// own parameter page instead and the plug-in's editor is not opened.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "app/view_management.h"
#include "engine/transport.h"
#include "platform/display/display.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/stock.h"
#include "platform/gfx/text.h"
#include "platform/midi/midi.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_layout.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"
#include "plugins/module_hosts.h"
#include "plugins/plugin_windows.h"
#include "plugins/vst/vst_host.h"
#include "sync/midi_devices.h"
#include "sync/stations.h"

using namespace plat::vst;

// One record per patch slot, indexed by the slot. It mirrors four fields of the VstPatch and is
// refreshed by syncWindowRecord, so it must not be edited by itself.
PluginPageWindow vstEditorWindows[128]{};

namespace {

constexpr plat::Color kStripText = 0x00BEFFBE;  // red 190, green 255, blue 190
// The zones are left, top, right, bottom in the strip's own coordinates. Drawing and hit tests
// both add stripOffsetX, which keeps them in step when a wide plug-in leaves the strip centred.
constexpr plat::Rect kBypassZone{4, 6, 20, 33};
constexpr plat::Rect kTitleZone{28, 11, 236, 30};
constexpr plat::Rect kCountZone{241, 11, 275, 30};
constexpr plat::Rect kTrackZone{284, 11, 326, 30};
constexpr plat::Rect kOptionsZone{342, 8, 374, 34};
constexpr plat::Rect kCloseZone{376, 4, 398, 16};
// The child's data word holds the slot plus this, the outer window's the slot.
constexpr std::int32_t kChildMark = 0x10000;
// The host's own parameter page: one row per parameter.
constexpr std::int32_t kRowHeight = 18;
// Painting and clicking share these two values, so the place clicked on a bar matches the fill
// drawn there.
constexpr std::int32_t kBarLeft = 280;
constexpr std::int32_t kBarWidth = 110;

// A plug-in may report any parameter count; the page shows the rows that fit
// on the desktop under the strip, so its height and its paint stay bounded.
std::int32_t pageRowsThatFit(const VstPatch& p) {
    // Takes the strip, both borders and the page's 4 pixels of margin off the desktop height. With
    // 700 pixels left, 700 / 18 gives 38 rows, unless the plug-in has fewer parameters.
    const std::int32_t room = desktopHeight - PluginStripHeight() - 2 * dlgBorderHeight - 4;
    return std::clamp(p.effect ? p.effect->numParams : 0, 0, std::max(room / kRowHeight, 0));
}

// Undoes the height sum in ShowVstEditor: a page 184 high gives (184 - 4) / 18 = 10 rows. It reads
// the stored height, not the desktop, so painting and clicking agree with the window as it was
// opened.
std::int32_t pageRowsShown(const VstPatch& p) {
    return std::clamp(p.effect ? p.effect->numParams : 0, 0, std::max((p.editorHeight - 4) / kRowHeight, 0));
}

// Call it after any change to the window, its DC, stripOffsetX or notTopmost, or the mirrored
// record goes stale.
void syncWindowRecord(std::int32_t slot) {
    const VstPatch& p = vstPatches[slot];
    vstEditorWindows[slot].hwnd = p.window;
    vstEditorWindows[slot].dc = p.windowDc;
    vstEditorWindows[slot].zoneOffsetX = p.stripOffsetX;
    vstEditorWindows[slot].onTopCancelled = p.notTopmost;
}

// Works from mouseX and mouseY, which the window procedure stores at button down relative to the
// clicked window; the conversion holds for clicks in the outer window.
plat::Point menuPoint(const VstPatch& p, std::int32_t dx, std::int32_t dy) {
    plat::Point at{mouseX + dx, mouseY + dy};
    plat::clientToScreen(p.window, at);
    return at;
}

std::int32_t track(plat::MenuH menu, plat::Point at, plat::WindowH owner) { return TrackPluginMenu(menu, at, owner); }

// Draws the outer window's strip from the patch's current state. The background comes first, since
// the texts, the switch and the cross lie over it.
void paint(std::int32_t slot, plat::DcH dc) {
    VstPatch& p = vstPatches[slot];
    PaintPluginStrip(p.window, dc, p.stripOffsetX);
    plat::setBkMode(dc, plat::kBkTransparent);
    plat::setTextColor(dc, kStripText);
    plat::selectObject(dc, smallFont);
    // A module of -1 would index before the name table, so such a slot gets an empty title.
    DrawPluginZoneText(dc, p.module >= 0 ? fxModules.displayName[p.module] : "", kTitleZone, p.stripOffsetX,
                       plat::kDtLeft);
    char text[32];
    std::snprintf(text, sizeof text, "%ui/%uo", unsigned(std::max(p.numInputs, 0)), unsigned(std::max(p.numOutputs, 0)));
    DrawPluginZoneText(dc, text, kCountZone, p.stripOffsetX, plat::kDtCenter);
    PluginTrackLabel(p.channel, text, sizeof text);
    DrawPluginZoneText(dc, text, kTrackZone, p.stripOffsetX, plat::kDtCenter);
    if (p.bypassShown) DrawPluginBypass(p.window, dc, p.stripOffsetX, 1);
    // The cross over the options button marks a synth switched off with command 17612.
    if (p.disabled) DrawRedCross(dc, kOptionsZone, p.stripOffsetX, 0);
}

// The host's page: name, display and label of each parameter and its value as a bar.
void paintGenericPage(std::int32_t slot, plat::WindowH window, plat::DcH dc) {
    VstPatch& p = vstPatches[slot];
    plat::Rect client{};
    plat::getClientRect(window, client);
    plat::fillRect(dc, client, static_cast<plat::BrushH>(plat::getStockObject(plat::kBlackBrush)));
    // The black fill is already done, so a slot without an effect still shows a clean page.
    if (!p.effect) return;
    plat::setBkMode(dc, plat::kBkTransparent);
    plat::setTextColor(dc, kStripText);
    plat::selectObject(dc, smallFont);
    for (std::int32_t i = 0, rows = pageRowsShown(p); i < rows; ++i) {
        const std::int32_t top = 2 + i * kRowHeight;
        // Cleared for each row, so a plug-in that leaves a string unwritten shows blank text, not
        // the row before.
        char name[64] = {}, display[64] = {}, label[64] = {};
        VstDispatch(slot, effGetParamName, i, 0, name);
        VstDispatch(slot, effGetParamDisplay, i, 0, display);
        VstDispatch(slot, effGetParamLabel, i, 0, label);
        name[63] = display[63] = label[63] = '\0';
        plat::Rect nameAt{4, top, 130, top + kRowHeight};
        plat::drawText(dc, name, nameAt, plat::kDtLeft | plat::kDtSingleLine | plat::kDtVCenter);
        char value[140];
        std::snprintf(value, sizeof value, "%s %s", display, label);
        plat::Rect valueAt{134, top, kBarLeft - 4, top + kRowHeight};
        plat::drawText(dc, value, valueAt, plat::kDtLeft | plat::kDtSingleLine | plat::kDtVCenter);
        // Clamped because the bar width is computed from it: a value outside 0 to 1 would draw
        // past the frame. Without a getParameter the bar is empty.
        const float v = p.effect->getParameter ? std::clamp(p.effect->getParameter(p.effect, i), 0.0f, 1.0f) : 0.0f;
        const plat::Rect bar{kBarLeft, top + 4, kBarLeft + kBarWidth, top + kRowHeight - 4};
        plat::frameRect(dc, bar, static_cast<plat::BrushH>(plat::getStockObject(plat::kGrayBrush)));
        // The fill stays one pixel inside the frame. At 0.5 it is 108 * 0.5 = 54 wide, from 281 to
        // 335; at 1.0 it ends at 389, just short of the frame's right edge at 390.
        plat::fillRect(dc, plat::Rect{bar.left + 1, bar.top + 1, bar.left + 1 + std::int32_t(v * float(kBarWidth - 2)), bar.bottom - 1},
                       static_cast<plat::BrushH>(plat::getStockObject(plat::kWhiteBrush)));
    }
}

void clickGenericPage(std::int32_t slot, plat::WindowH window, std::int32_t x, std::int32_t y) {
    VstPatch& p = vstPatches[slot];
    // The test on y is needed because integer division rounds towards zero: y = 1 would give -1 /
    // 18 = 0 and so hit the first row from the margin above it.
    if (!p.effect || !p.effect->setParameter || x < kBarLeft || x > kBarLeft + kBarWidth || y < 2) return;
    const std::int32_t row = (y - 2) / kRowHeight;
    if (row >= pageRowsShown(p)) return;
    // Maps the bar linearly to 0 to 1: x = 280 sets 0, 335 sets 0.5 and 390 sets 1.
    p.effect->setParameter(p.effect, row, float(x - kBarLeft) / float(kBarWidth));
    // No erase is asked for, since paintGenericPage fills the whole client area. The repaint reads
    // the value back from the plug-in, so the bar shows what it accepted.
    plat::invalidateRect(window, nullptr, false);
}

// Expects mouseX and mouseY to be set already. A click outside the three zones moves the window.
// After HideVstEditor the window is gone, so nothing may use p.window on that path.
void clickAt(std::int32_t slot) {
    VstPatch& p = vstPatches[slot];
    const std::int32_t dx = p.stripOffsetX;
    if (HitTestRect(kCloseZone, dx, 0)) HideVstEditor(slot);
    else if (HitTestRect(kOptionsZone, dx, 0)) ShowVstOptionsMenu(slot);
    else if (HitTestRect(kBypassZone, dx, 0)) ToggleVstBypass(slot);
    else {
        StartWindowDrag(p.window);
        RememberPluginWindow(p.window, &p.winLeft, &p.winTop);
        plat::setFocus(p.window);
    }
}

// Looks at every slot with a module, the asking one included, so a patch's own port also counts as
// in use.
bool portInUse(std::int32_t port) {
    for (const VstPatch& p : vstPatches)
        if (p.module != -1 && p.midiPort == port) return true;
    return false;
}

// Changes the stacking order alone; the flags make the zero position and size ignored and keep the
// focus where it is.
void setTopmost(plat::WindowH window, bool topmost) {
    plat::setWindowPos(window, topmost ? plat::kInsertTopmost : plat::kInsertNoTopmost, 0, 0, 0, 0,
                       plat::kPosNoMove | plat::kPosNoSize | plat::kPosNoActivate);
}

}  // namespace

// These references make the zones reachable from outside, as the constants have internal linkage.
// They are unshifted, so a user must still add stripOffsetX.
const plat::Rect& vstBypassZone = kBypassZone;
const plat::Rect& vstCloseZone = kCloseZone;
const plat::Rect& vstOptionsZone = kOptionsZone;

// Loads the plug-in if the slot is free, makes the windows, opens the editor to learn its size,
// and then places and shows them. A window already visible is just brought to the front.
void ShowVstEditor(FxModuleIndex module, std::int32_t slot, plat::WindowH anchor) {
    if (slot < 0 || slot >= kVstPatchSlots || module < 0 || module >= kMaxFxModules) return;
    VstPatch& p = vstPatches[slot];
    if (p.module != module) {
        ShowWarning("Corrupted Data Settings For This PlugIn\nPlease Reset Parameters!");
        if (p.module != -1) return;  // another module's patch is not ours to replace
        // The slot is claimed before the load, so a failure must set both fields back to -1;
        // otherwise portInUse, for one, would treat the slot as occupied. The patch is counted
        // only after the load succeeds.
        p.module = module;
        p.channel = fxCallBlock.cmdArg1;
        if (LoadVstPlugin(module, slot) != 0) {
            p.module = p.channel = -1;
            return;
        }
        ++vstPatchCount;
    }
    // The editor's windows move focus and repaint views under their own locks.
    const FxBlockLetGo letGo;
    if (!p.window) {
        // Made hidden and at a dummy size, because the real size is known only after the editor is
        // open. Messages arriving during the call get default handling, as p.window is not yet
        // assigned.
        p.window = plat::createWindow(p.notTopmost ? 0 : plat::kExStyleTopmost, "Vorkel_VstPropertyPage", "",
                                      plat::kStylePopup | plat::kStyleDialogFrame | plat::kStyleClipChildren, 0, 0,
                                      100, 100, mainHwnd, 0, 0, nullptr);
        if (!p.window) return;
        plat::setWindowLong(p.window, 0, slot);
        // Held for as long as the window lives, so DrawVstBypass can draw the switch without
        // waiting for a paint message. HideVstEditor releases it.
        p.windowDc = plat::getDC(p.window);
        plat::setBkMode(p.windowDc, plat::kBkTransparent);
        plat::setTextColor(p.windowDc, kStripText);
        plat::selectObject(p.windowDc, smallFont);
        p.editorWindow = plat::createWindow(0, "Vorkel_VstPropertyPage", "", plat::kStyleChild | plat::kStyleVisible, 0,
                                            0, 100, 100, p.window, 0, 0, nullptr);
        // The mark tells the two windows apart in their shared procedure: slot 5 gives 5 for the
        // outer window and 0x10005 for the child.
        plat::setWindowLong(p.editorWindow, 0, slot + kChildMark);
        syncWindowRecord(slot);
    } else if (plat::isWindowVisible(p.window)) {
        plat::bringWindowToTop(p.window);
        FocusView(p.window);
        return;
    }
    // Zero selects the host's parameter page; editorOpen then stays 0, which is what makes the
    // child paint it.
    const std::uint64_t native = p.editorWindow ? plat::createNativeChild(p.editorWindow) : 0;
    p.editorWidth = p.editorHeight = 0;
    if (native != 0) {
        // Opened before the size is asked for, as some plug-ins know their rectangle only once
        // open. If r stays null, the editor size is left at 0 by 0 and the strip stands alone.
        VstDispatch(slot, effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(native)));
        p.editorOpen = 1;
        ERect* r = nullptr;
        VstDispatch(slot, effEditGetRect, 0, 0, &r);
        if (r) {
            p.editorWidth = std::max(r->right - r->left, 0);
            p.editorHeight = std::max(r->bottom - r->top, 0);
        }
    } else {
        p.editorWidth = PluginStripWidth();
        // Two pixels of margin above the rows and two below; pageRowsShown relies on this same
        // sum.
        p.editorHeight = 4 + kRowHeight * pageRowsThatFit(p);
    }
    // The window is as wide as the wider of editor and strip, and the narrower one is centred.
    // With a strip of 400, an editor of 600 shifts the strip by 100, while one of 300 puts the
    // child at 50.
    const std::int32_t w = std::max(p.editorWidth, PluginStripWidth());
    p.stripOffsetX = (w - PluginStripWidth()) / 2;
    const std::int32_t width = w + 2 * dlgBorderWidth;
    const std::int32_t height = PluginStripHeight() + p.editorHeight + 2 * dlgBorderHeight;
    std::int32_t x = 0, y = 0;
    PlacePluginWindow(p.winLeft, p.winTop, anchor, width, height, &x, &y);
    plat::moveWindow(p.window, x, y, width, height, false);
    const std::int32_t left = p.editorWidth < PluginStripWidth() ? (PluginStripWidth() - p.editorWidth) / 2 : 0;
    plat::moveWindow(p.editorWindow, left, PluginStripHeight(), p.editorWidth, p.editorHeight, false);
    syncWindowRecord(slot);
    plat::showWindow(p.window, plat::kShowShow);
    plat::updateWindow(p.window);
    // Every 50 ms the window procedure passes the tick on as effEditIdle, which plug-in editors
    // need to refresh themselves. The timer's id is the slot, and HideVstEditor must kill it with
    // the same id.
    plat::setTimer(p.window, std::uintptr_t(slot), 50, nullptr);
}

// Destroys the windows rather than keeping them hidden; the patch itself stays loaded. Calling it
// for a slot with no window does nothing.
void HideVstEditor(std::int32_t slot) {
    if (slot < 0 || slot >= kVstPatchSlots) return;
    VstPatch& p = vstPatches[slot];
    if (!p.window) return;
    const FxBlockLetGo letGo;
    // The position has to be read while the window still exists; ShowVstEditor hands it to
    // PlacePluginWindow next time.
    RememberPluginWindow(p.window, &p.winLeft, &p.winTop);
    plat::showWindow(p.window, plat::kShowHide);
    // The plug-in closes its editor while the native parent still exists, so it can take down its
    // own windows first. On the host's page there is no editor to close.
    if (p.editorOpen) VstDispatch(slot, effEditClose);
    p.editorOpen = 0;
    plat::killTimer(p.window, std::uintptr_t(slot));
    plat::releaseDC(p.window, p.windowDc);
    if (p.editorWindow) {
        plat::destroyNativeChild(p.editorWindow);
        plat::destroyWindow(p.editorWindow);
    }
    plat::destroyWindow(p.window);
    // Zero handles make the next ShowVstEditor build a new pair and turn DrawVstBypass into a
    // no-op.
    p.window = p.editorWindow = 0;
    p.windowDc = 0;
    syncWindowRecord(slot);
}

void DrawVstBypass(std::int32_t slot, std::int32_t on) {
    VstPatch& p = vstPatches[slot];
    if (p.window && p.windowDc) DrawPluginBypass(p.window, p.windowDc, p.stripOffsetX, on);
}

// Draws the flipped switch at once, then sends the new state as control 0, the same path a control
// write takes, so recording automation picks it up.
void ToggleVstBypass(std::int32_t slot) {
    DrawVstBypass(slot, FlipPluginBypass(vstPatches[slot]));
    SetVstControl(slot, 0, vstPatches[slot].bypassShown);
}

void ShowVstOptionsMenu(std::int32_t slot) {
    VstPatch& p = vstPatches[slot];
    const bool running = engineRunning.load() != 0;
    // Items built with this are greyed while the engine runs, so the synth's routing is changed
    // only from a stopped engine.
    const auto state = [&](bool enabled) { return enabled && !running ? plat::kMenuEnabled : plat::kMenuGrayed; };
    const plat::MenuH menu = plat::createPopupMenu();
    plat::appendMenu(menu, state(p.isSynth || p.midiCapable), 17600, "Set SoftSynth Midi-In Port\t=>>>");
    plat::appendMenu(menu, state(p.isSynth != 0), 17602, "Assign SoftSynth Multi-Out Chans\t=>>>");
    // The check mark is added outside the lambda, so a disabled synth still shows as such when the
    // item is grey.
    plat::appendMenu(menu, state(p.isSynth != 0) | (p.disabled ? plat::kMenuChecked : 0), 17612, "Disable SoftSynth");
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    plat::appendMenu(menu, plat::kMenuEnabled, 17604, "Built-In Presets");
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    plat::appendMenu(menu, plat::kMenuEnabled, 17606, "Load ZunVorkel Presets");
    plat::appendMenu(menu, plat::kMenuEnabled, 17608, "Save ZunVorkel Presets");
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    plat::appendMenu(menu, p.notTopmost ? plat::kMenuChecked : plat::kMenuUnchecked, 17610,
                     "Cancel 'Always OnTop' Status");
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    char text[160];
    std::snprintf(text, sizeof text, "Override Auto Latency Compensation \t(Reported: %u Samples)",
                  unsigned(p.effect ? std::max(p.effect->initialDelay, 0) : 0));
    plat::appendMenu(menu, p.latencyOverrideOn ? plat::kMenuChecked : plat::kMenuUnchecked, 17614, text);
    std::snprintf(text, sizeof text, "Override Auto Latency Compensation Value \t(New Value: %u Samples)",
                  unsigned(p.latencyOverride));
    plat::appendMenu(menu, plat::kMenuEnabled, 17616, text);
    const std::int32_t id = track(menu, menuPoint(p, 4, 0), p.window);
    RunVstOptionsCommand(slot, id);
}

// Takes the ids given in ShowVstOptionsMenu, so the two must change together. An id without a case
// does nothing, which covers a dismissed menu.
void RunVstOptionsCommand(std::int32_t slot, std::int32_t id) {
    VstPatch& p = vstPatches[slot];
    switch (id) {
    case 17600: ShowSoftSynthMidiInMenu(slot); break;
    case 17602: ShowSoftSynthMultiOutMenu(slot); break;
    case 17604: ShowVstProgramMenu(slot); break;
    case 17606: LoadVstPresetFile(slot); break;
    case 17608: SaveVstPresetFile(slot); break;
    // The flag holds the cancelled state, so 1 means not on top. ShowVstEditor reads it when
    // creating the window, which makes the choice survive closing the editor.
    case 17610:
        if (p.notTopmost) {
            p.notTopmost = 0;
            syncWindowRecord(slot);
            if (p.window) setTopmost(p.window, true);
        } else {
            p.notTopmost = 1;
            syncWindowRecord(slot);
            if (p.window) setTopmost(p.window, false);
            ReleaseTopmostWindows();
            RestoreTopmostWindows();
        }
        break;
    case 17612:
        p.disabled = p.disabled ? 0 : 1;
        if (p.window) plat::invalidateRect(p.window, nullptr, false);
        break;
    case 17614: p.latencyOverrideOn = p.latencyOverrideOn ? 0 : 1; break;
    case 17616: AskVstLatencyCompensation(slot); break;
    default: break;
    }
}

void ShowSoftSynthMidiInMenu(std::int32_t slot) {
    VstPatch& p = vstPatches[slot];
    const plat::MenuH menu = plat::createPopupMenu();
    const auto flags = [&](std::int32_t port) {
        // The patch's own port comes out both checked and grey, since portInUse counts this slot
        // too.
        return (p.midiPort == port ? plat::kMenuChecked : plat::kMenuUnchecked) |
               (portInUse(port) ? plat::kMenuGrayed : plat::kMenuEnabled);
    };
    plat::appendMenu(menu, p.midiPort == -1 ? plat::kMenuChecked : plat::kMenuUnchecked, 10000, "None");
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    char text[128];
    // The limit keeps device ids at 10016 or below, clear of the virtual ports that start at
    // 10101.
    const std::uint32_t devices = std::min<std::uint32_t>(plat::midiInDeviceCount(), 16);
    for (std::uint32_t d = 0; d < devices; ++d) {
        plat::MidiCaps caps;
        plat::midiInGetCaps(d, &caps);
        caps.productName[sizeof caps.productName - 1] = '\0';
        std::snprintf(text, sizeof text, "%02u: %s", unsigned(d + 1), caps.productName);
        plat::appendMenu(menu, flags(std::int32_t(d)), 10001 + d, text);
    }
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    if (midiModule.library != 0) {
        for (std::int32_t v = 0; v < kMidiModulePorts; ++v) {
            if (midiModulePortNames[v][0] != '\0')
                std::snprintf(text, sizeof text, "%02u: %.63s", unsigned(101 + v), midiModulePortNames[v]);
            else std::snprintf(text, sizeof text, "%02u: MRQ Virtual Port %02u", unsigned(101 + v), unsigned(v + 1));
            plat::appendMenu(menu, flags(kVirtualMidiPortFirst + v), std::uint32_t(10101 + v), text);
        }
    }
    const std::int32_t id = track(menu, menuPoint(p, 10, 10), p.window);
    // A dismissed menu leaves the current port open and unchanged.
    if (id < 10000) return;
    CloseSoftSynthMidiIn(p.midiPort, slot);
    // One subtraction serves both ranges: 10001 gives port 0, and 10103, listed as 103, gives port
    // 102. The check marks need kVirtualMidiPortFirst to agree with this, at 100.
    const std::int32_t port = id == 10000 ? -1 : id - 10001;
    const bool opened = port != -1 && OpenSoftSynthMidiIn(port, slot) == 0;
    // Called even when opening failed or None was chosen; the flag tells the two outcomes apart
    // from a working port.
    SetVstMidiPort(slot, port, opened);
}

void ShowSoftSynthMultiOutMenu(std::int32_t slot) {
    VstPatch& p = vstPatches[slot];
    const std::int32_t outs = std::min(std::max(p.numOutputs, 0), kVstMaxOutputs);
    // The menu is rebuilt and shown again after each toggle, so several groups can be set in one
    // visit. None or a dismissal ends it.
    for (;;) {
        const plat::MenuH menu = plat::createPopupMenu();
        plat::appendMenu(menu, plat::kMenuEnabled, 10000, "None");
        plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
        std::int32_t group = 0;
        std::int32_t outputOf[kVstMaxOutputs] = {};
        // A pair uses up two outputs, a single one. With five outputs, pairs at 0 and 3 and
        // channel 4, the groups start at outputs 0, 2 and 3 and are listed for tracks 5, 6 and 7.
        for (std::int32_t i = 0; i < outs; i += p.outPair[i] ? 2 : 1, ++group) {
            char text[96];
            const unsigned trackNo = unsigned(p.channel + 1 + group);
            if (p.outPair[i]) std::snprintf(text, sizeof text, "Out %u/%u: \tTo MT Track %u", unsigned(i + 1), unsigned(i + 2), trackNo);
            else std::snprintf(text, sizeof text, "Out %u: \tTo MT Track %u", unsigned(i + 1), trackNo);
            // The first group belongs to the patch's own track, so it is shown as on and cannot be
            // switched.
            const std::uint32_t state = group == 0 ? (plat::kMenuChecked | plat::kMenuGrayed)
                                                   : (p.outEnabled[i] ? plat::kMenuChecked : plat::kMenuUnchecked);
            outputOf[group] = i;
            plat::appendMenu(menu, state, std::uint32_t(10001 + group), text);
        }
        const std::int32_t id = track(menu, menuPoint(p, 10, 10), p.window);
        if (id == 10000) {
            for (std::int32_t g = 1; g < group; ++g) SetVstOutputGroup(slot, outputOf[g], 0);
            return;
        }
        // The lower bound drops both a dismissal and the fixed first group; the upper one keeps
        // the index within the filled part of outputOf.
        if (id <= 10001 || id > 10000 + group) return;
        const std::int32_t output = outputOf[id - 10001];
        SetVstOutputGroup(slot, output, p.outEnabled[output] ? 0 : 1);
    }
}

void ShowVstProgramMenu(std::int32_t slot) {
    VstPatch& p = vstPatches[slot];
    if (!p.effect || p.effect->numPrograms <= 0) return;
    // Programs past the 270th are not listed; the same count bounds the ids accepted below.
    const std::int32_t count = std::min(p.effect->numPrograms, 270);
    const std::int32_t current = std::int32_t(VstDispatch(slot, effGetProgram));
    const plat::MenuH menu = plat::createPopupMenu();
    for (std::int32_t i = 0; i < count; ++i) {
        char name[256] = {};
        VstDispatch(slot, effGetProgramNameIndexed, i, -1, name);
        name[255] = '\0';
        char text[300];
        std::snprintf(text, sizeof text, "Preset# %02u - %s", unsigned(i + 1), name[0] ? name : "Init");
        // Starts a new column after every 32 entries, first at preset 33.
        std::uint32_t flags = i > 0 && i % 32 == 0 ? plat::kMenuBreak : plat::kMenuString;
        if (i == current) flags |= plat::kMenuChecked;
        plat::appendMenu(menu, flags, std::uint32_t(17720 + i), text);
    }
    const std::int32_t id = track(menu, menuPoint(p, 4, 0), p.window);
    if (id >= 17720 && id < 17720 + count) VstDispatch(slot, effSetProgram, 0, id - 17720);
}

void AskVstLatencyCompensation(std::int32_t slot) {
    VstPatch& p = vstPatches[slot];
    std::snprintf(textBuffer, sizeof textBuffer, "%u", unsigned(p.latencyOverride));
    // textBuffer carries the old value in and the answer out. A nonzero result keeps the old
    // override.
    if (PromptAtMouse("Set Auto Latency Compensation Samples...", "(0 To 999999 Samples)", 360, 80, 6, 0) != 0) return;
    const long v = std::strtol(textBuffer, nullptr, 10);
    // Text that is no number reads as 0, negatives become 0, and large values stop at
    // kVstLatencyLimit.
    p.latencyOverride = v < 0 ? 0 : std::uint32_t(std::min<long>(v, kVstLatencyLimit));
}

plat::LResult VstEditorWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    const std::int32_t word = plat::getWindowLong(window, 0);
    const bool child = word >= kChildMark;
    const std::int32_t slot = child ? word - kChildMark : word;
    // The handle must match the one stored in the slot, so a window still being created or already
    // forgotten never acts on a patch.
    const bool ours = slot >= 0 && slot < kVstPatchSlots &&
                      (child ? vstPatches[slot].editorWindow == window : vstPatches[slot].window == window);
    if (!ours) return plat::defWindowProc(window, message, wParam, lParam);
    VstPatch& p = vstPatches[slot];
    switch (message) {
    case plat::kMsgPaint: {
        plat::PaintStruct ps;
        const plat::DcH dc = plat::beginPaint(window, ps);
        if (!child) paint(slot, dc);
        else if (!p.editorOpen) paintGenericPage(slot, window, dc);
        // Runs even when the plug-in's editor covers the child and nothing is drawn, since an
        // unvalidated region would bring the paint message back without end.
        plat::endPaint(window, ps);
        return 0;
    }
    case plat::kMsgClose:
        HideVstEditor(slot);
        return 0;
    case plat::kMsgSetCursor: {
        if (waitCursorActive) return 1;
        plat::Point at{};
        plat::getCursorPos(at);
        plat::screenToClient(p.window, at);
        if (liveInputMode.load() != 0 && !child && at.y < PluginStripHeight()) {
            plat::setCursor(cursors.liveMode);
            return 0;
        }
        break;
    }
    case plat::kMsgTimer:
        VstDispatch(slot, effEditIdle);
        return 0;
    case plat::kMsgLButtonDown:
        // The cast keeps the sign, so 0xFFFE becomes -2 rather than 65534. Both values must be
        // stored before the click is handled, as the hit tests and menuPoint read them.
        mouseX = std::int16_t(lParam & 0xFFFF);
        mouseY = std::int16_t((lParam >> 16) & 0xFFFF);
        if (child) clickGenericPage(slot, window, mouseX, mouseY);
        else clickAt(slot);
        return 0;
    case plat::kMsgRButtonDown:
        mouseX = std::int16_t(lParam & 0xFFFF);
        mouseY = std::int16_t((lParam >> 16) & 0xFFFF);
        // A right click on the options button switches live input; anywhere else, the child
        // included, it toggles playback unless the preference forbids it.
        if (!child && HitTestRect(kOptionsZone, p.stripOffsetX, 0)) {
            ToggleLiveInputMode();
        } else if (!prefs.noRightMouseEngineToggle) {
            netTransportOwner = 0;
            TogglePlay(0);
        }
        return 0;
    case plat::kMsgCommand: return 0;
    default: break;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}
