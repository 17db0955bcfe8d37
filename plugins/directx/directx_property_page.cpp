// The page window of a DirectX patch: a skinned strip with the bypass switch,
// the page title, the page counter, the track label, the presets button and
// the close box, above the filter's own property page, which a page site
// shows inside the window.
#include <cstdio>
#include <cstring>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "engine/transport.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/text.h"
#include "platform/base/handles.h"
#include "platform/ipc/process.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_layout.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "plugins/directx/directx_host.h"
#include "plugins/directx/directx_linker.h"
#include "plugins/plugin_windows.h"
#include "sync/stations.h"

// Showing a patch's window builds a PropertyPageSite for each page the filter reports, sizes the
// popup round the current page and activates that page below the strip. Hiding releases the sites
// but keeps the window and its DC for the next show; destroying gives those up too.
// DirectXPropertyPageWndProc() finds the slot from the window and passes clicks and menu commands
// on, so a menu choice comes back as a command id. The state lives in dxPatches, and this table
// mirrors the window, DC and strip offset of each slot.
PluginPageWindow dxPropertyPageWindows[128]{};

namespace {

constexpr plat::Color kStripText = 0x00BEBEFF;  // red 255, green 190, blue 190
// Zones are measured from the strip's left edge, not the window's, so drawing and hit tests also
// pass stripOffsetX. With an offset of 50 this one covers x 54 to 70.
constexpr plat::Rect kBypassZone{4, 6, 20, 33};
constexpr plat::Rect kTitleZone{28, 12, 236, 30};
constexpr plat::Rect kCounterZone{241, 11, 275, 30};
constexpr plat::Rect kTrackZone{284, 12, 326, 30};
constexpr plat::Rect kPresetsZone{342, 8, 374, 34};
constexpr plat::Rect kCloseZone{376, 4, 398, 16};
// Set while a page is taken down and put back after a built-in preset. The window procedure then
// swallows background erasing.
std::int32_t pageRefreshing = 0;

plat::Color pageTextColour = kStripText;

// The help viewer a page's Help started, per patch; quit with the page.
plat::ProcessInfo pageHelp[kDxPatchSlots] = {};

// The page's own help file at its context, through the system's help program.
void showPageHelp(std::int32_t slot) {
    const DirectXPatch& p = dxPatches[slot];
    if (p.pageCount == 0 || p.pageHelpFile[p.pageIndex][0] == '\0') return;
    char command[400];
    // The quotes keep a help path with spaces together as one argument.
    std::snprintf(command, sizeof command, "winhlp32.exe -n%u \"%s\"", unsigned(p.pageHelpContext[p.pageIndex]),
                  p.pageHelpFile[p.pageIndex]);
    plat::ProcessInfo info;
    if (plat::createProcess(command, plat::kShowNormal, info)) pageHelp[slot] = info;
}

void quitPageHelp(std::int32_t slot) {
    plat::ProcessInfo& help = pageHelp[slot];
    // A zero handle means no viewer to quit. The record is cleared at the end, so a second call
    // stops here.
    if (help.process == 0) return;
    if (plat::processIsRunning(help.processId)) plat::terminateProcess(help.process, 0);
    plat::closeHandle(help.process);
    help = plat::ProcessInfo{};
}

std::int32_t stripWidth() { return PluginStripWidth(); }
std::int32_t stripHeight() { return PluginStripHeight(); }

// Must follow each change of the window, its DC or stripOffsetX, as after geometry() or when the
// window is destroyed, or the table keeps old values.
void syncWindowRecord(std::int32_t slot) {
    const DirectXPatch& p = dxPatches[slot];
    dxPropertyPageWindows[slot].hwnd = p.window;
    dxPropertyPageWindows[slot].dc = p.windowDc;
    dxPropertyPageWindows[slot].zoneOffsetX = p.stripOffsetX;
}

// Centres a page narrower than the strip and puts a wider one at the left edge. With a strip 400
// wide, a page of 300 gets left 50 and right 350.
plat::Rect pageRect(const DirectXPatch& p, std::int32_t page) {
    const std::int32_t w = p.pageWidth[page], h = p.pageHeight[page];
    const std::int32_t left = w < stripWidth() ? (stripWidth() - w) / 2 : 0;
    return plat::Rect{left, stripHeight(), left + w, stripHeight() + h};
}

// Goes through the whole array, not just pageCount, so a half-built set is cleared as well.
// ReleasePage() comes first because release() may end the site. Cleared entries make a repeated
// call harmless.
void releaseSites(DirectXPatch& p) {
    for (PropertyPageSite*& site : p.pageSites) {
        if (!site) continue;
        site->ReleasePage();
        site->release();
        site = nullptr;
    }
}

void paint(std::int32_t slot, plat::DcH dc) {
    DirectXPatch& p = dxPatches[slot];
    PaintPluginStrip(p.window, dc, p.stripOffsetX);
    plat::setBkMode(dc, plat::kBkTransparent);
    plat::setTextColor(dc, pageTextColour);
    plat::selectObject(dc, smallFont);
    DrawPluginZoneText(dc, p.pageCount > 0 ? p.pageTitle[p.pageIndex] : "", kTitleZone, p.stripOffsetX, plat::kDtLeft);
    char text[32];
    // pageIndex counts from 0 and the label from 1: index 1 of five pages reads [2:5].
    std::snprintf(text, sizeof text, "[%u:%u]", unsigned(p.pageIndex + 1), unsigned(p.pageCount));
    DrawPluginZoneText(dc, text, kCounterZone, p.stripOffsetX, plat::kDtCenter);
    PluginTrackLabel(p.channel, text, sizeof text);
    DrawPluginZoneText(dc, text, kTrackZone, p.stripOffsetX, plat::kDtCenter);
    // Only the switched-on state is drawn; otherwise the strip painted above stands as it is.
    if (p.bypassShown) DrawPluginBypass(p.window, dc, p.stripOffsetX, 1);
}

void activatePage(std::int32_t slot) {
    DirectXPatch& p = dxPatches[slot];
    // The window must exist and the page's size be known. An empty entry, as after hiding, is
    // passed over.
    if (p.pageSites[p.pageIndex]) p.pageSites[p.pageIndex]->ActivatePage(p.window, pageRect(p, p.pageIndex));
}

// Gives the outer window size and, as a side effect, sets stripOffsetX, so callers follow with
// syncWindowRecord(). With a strip 400 wide, a page of 500 gives a client width of 500 and an
// offset of 50; a page of 300 gives 400 and 0.
void geometry(DirectXPatch& p, std::int32_t* width, std::int32_t* height) {
    const std::int32_t w = std::max(p.pageWidth[p.pageIndex], stripWidth());
    p.stripOffsetX = (w - stripWidth()) / 2;
    *width = w + 2 * dlgBorderWidth;
    *height = p.pageHeight[p.pageIndex] + 2 * dlgBorderHeight + stripHeight();
}

// Relies on mouseX and mouseY, which the window procedure stores just before the call. Any spot
// outside the four controls serves as a handle for dragging the window.
void clickAt(std::int32_t slot) {
    DirectXPatch& p = dxPatches[slot];
    const std::int32_t dx = p.stripOffsetX;
    if (HitTestRect(kCloseZone, dx, 0)) HideDirectXPropertyPage(slot);
    else if (HitTestRect(kPresetsZone, dx, 0)) ShowDirectXPresetMenu(slot);
    else if (HitTestRect(kCounterZone, dx, 0)) ShowDirectXPageMenu(slot);
    else if (HitTestRect(kBypassZone, dx, 0)) ToggleDirectXBypass(slot);
    else {
        StartWindowDrag(p.window);
        // Kept so that the next show can place the window where the drag left it.
        RememberPluginWindow(p.window, &p.winLeft, &p.winTop);
        plat::setFocus(p.window);
    }
}

// Starts from the stored click and turns it into screen coordinates, which popup menus are placed
// in.
plat::Point menuPoint(const DirectXPatch& p) {
    plat::Point at{mouseX + 4, mouseY};
    plat::clientToScreen(p.window, at);
    return at;
}

}  // namespace

const plat::Rect& dxBypassZone = kBypassZone;
const plat::Rect& dxCloseZone = kCloseZone;
const plat::Rect& dxPresetsZone = kPresetsZone;
// The page counter doubles as the button that opens the page menu.
const plat::Rect& dxPageMenuZone = kCounterZone;

// An open window takes the colour at its next repaint, since paint() sets it each time.
void SetDirectXPageTextColour() { pageTextColour = kStripText; }

// A visible window is left alone, while a hidden one gets fresh sites because hiding released the
// old ones. When a site cannot be made, those built so far are released and the window is not
// shown, so a later call starts over.
void ShowDirectXPropertyPage(FxModuleIndex module, std::int32_t slot, plat::WindowH anchor) {
    if (slot < 0 || slot >= kDxPatchSlots || module < 0 || module >= kMaxFxModules) return;
    DirectXPatch& p = dxPatches[slot];
    if (p.module != module) {
        ShowWarning("Corrupted Data Settings For This Filter\nPlease Reset Parameters!");
        if (p.module != -1) return;  // another module's patch is not ours to replace
        p.channel = fxCallBlock.cmdArg1;
        // The module is entered and the patch counted only when this returns 0, so a failed
        // attempt does not raise dxPatchCount.
        if (MakeDirectXPatch(module, slot) != 0) return;
        p.module = module;
        ++dxPatchCount;
    }
    // The page's windows move focus and repaint views under their own locks.
    const FxBlockLetGo letGo;
    if (!p.window) {
        // The size is a placeholder; the window is moved to its real place once the page sizes are
        // known.
        p.window = plat::createWindow(plat::kExStyleTopmost, "Vorkel_DirXPropertyPage", "",
                                      plat::kStylePopup | plat::kStyleDialogFrame | plat::kStyleClipChildren, 0, 0,
                                      100, 100, mainHwnd, 0, 0, nullptr);
        if (!p.window) return;
        // This is how the window procedure gets from a window back to its patch.
        plat::setWindowLong(p.window, 0, slot);
        p.windowDc = plat::getDC(p.window);
        plat::setBkMode(p.windowDc, plat::kBkTransparent);
        plat::setTextColor(p.windowDc, pageTextColour);
        plat::selectObject(p.windowDc, smallFont);
        syncWindowRecord(slot);
    } else if (plat::isWindowVisible(p.window)) {
        return;
    }
    void* v = nullptr;
    if (!p.filter || plat::failed(p.filter->queryInterface(plat::SpecifyPropertyPages::kIid, &v))) {
        ShowWarning("This Filter Contains No Property Pages!");
        return;
    }
    auto* specify = static_cast<plat::SpecifyPropertyPages*>(v);
    std::vector<plat::Guid> pages;
    specify->getPages(&pages);
    // The page list is already in our vector, so the reference from queryInterface() can be given
    // back here.
    specify->release();
    // Pages beyond kDxMaxPages are left out, which keeps the index within the per-page arrays.
    p.pageCount = std::int32_t(std::min<std::size_t>(pages.size(), kDxMaxPages));
    if (p.pageCount == 0) {
        ShowWarning("This Filter Contains No Property Pages!");
        return;
    }
    // The index outlives hiding, so the window reopens on the page last used, or on the first if
    // that page no longer exists.
    if (p.pageIndex >= p.pageCount || p.pageIndex < 0) p.pageIndex = 0;
    for (std::int32_t i = 0; i < p.pageCount; ++i) {
        auto* site = new (std::nothrow) PropertyPageSite(pages[std::size_t(i)], p.filter);
        if (!site) {
            ShowWarning("Trouble Creating PropertySite!");
            releaseSites(p);
            return;
        }
        // Stored before the page is created, so that releaseSites() also finds this site if
        // creation fails.
        p.pageSites[i] = site;
        if (plat::failed(site->CreatePropertyPage(slot, i))) {
            ShowWarning("Trouble Accessing PropertyPage!");
            releaseSites(p);
            return;
        }
    }
    std::int32_t width = 0, height = 0;
    geometry(p, &width, &height);
    std::int32_t x = 0, y = 0;
    PlacePluginWindow(p.winLeft, p.winTop, anchor, width, height, &x, &y);
    // Moved and filled while still hidden, so the window appears with its page in place.
    plat::moveWindow(p.window, x, y, width, height, false);
    syncWindowRecord(slot);
    activatePage(slot);
    plat::showWindow(p.window, plat::kShowShow);
    plat::updateWindow(p.window);
}

void HideDirectXPropertyPage(std::int32_t slot) {
    if (slot < 0 || slot >= kDxPatchSlots) return;
    DirectXPatch& p = dxPatches[slot];
    if (!p.window || !plat::isWindowVisible(p.window)) return;
    const FxBlockLetGo letGo;
    quitPageHelp(slot);
    // The current page is deactivated while its site still exists; releaseSites() then drops them
    // all.
    if (p.pageSites[p.pageIndex]) p.pageSites[p.pageIndex]->DeactivatePage();
    releaseSites(p);
    RememberPluginWindow(p.window, &p.winLeft, &p.winTop);
    plat::showWindow(p.window, plat::kShowHide);
}

// The slot is not range-checked here, so the caller must pass a valid one. The sites go before the
// window, because their pages are shown inside it.
void DestroyDirectXPropertyPage(std::int32_t slot) {
    DirectXPatch& p = dxPatches[slot];
    releaseSites(p);
    if (!p.window) return;
    const FxBlockLetGo letGo;
    // The DC belongs to the window and must be given back while the window still exists.
    plat::releaseDC(p.window, p.windowDc);
    plat::destroyWindow(p.window);
    p.window = 0;
    p.windowDc = 0;
    syncWindowRecord(slot);
}

void SelectDirectXPropertyPage(std::int32_t slot, std::int32_t index) {
    DirectXPatch& p = dxPatches[slot];
    if (!p.window || p.pageCount == 0) return;
    // Done before pageIndex changes, since the index still names the page being left.
    if (p.pageSites[p.pageIndex]) p.pageSites[p.pageIndex]->DeactivatePage();
    // Out-of-range requests are clamped: with three pages, index 7 becomes 2 and -1 becomes 0.
    if (index >= p.pageCount) index = p.pageCount - 1;
    if (index < 0) index = 0;
    p.pageIndex = index;
    plat::invalidateRect(p.window, nullptr, true);
    std::int32_t width = 0, height = 0;
    geometry(p, &width, &height);
    plat::Rect r{};
    plat::getWindowRect(p.window, r);
    std::int32_t x = r.left, y = r.top;
    // A larger page may reach past the right or lower edge, so the window slides back. At x 900
    // with width 400 on a desktop 1200 wide, it moves to 800.
    if (x + width > desktopWidth) x = desktopWidth - width;
    if (y + height > desktopHeight) y = desktopHeight - height;
    plat::moveWindow(p.window, x, y, width, height, true);
    syncWindowRecord(slot);
    activatePage(slot);
    plat::updateWindow(p.window);
}

void DrawDirectXBypass(std::int32_t slot, std::int32_t on) {
    DirectXPatch& p = dxPatches[slot];
    // Draws straight into the kept DC without waiting for a paint message, and does nothing before
    // the window exists.
    if (p.window && p.windowDc) DrawPluginBypass(p.window, p.windowDc, p.stripOffsetX, on);
}

void ToggleDirectXBypass(std::int32_t slot) {
    // The flip comes first: its result is drawn at once, and then the new bypassShown goes out as
    // control 0.
    DrawDirectXBypass(slot, FlipPluginBypass(dxPatches[slot]));
    SetDirectXControl(slot, 0, dxPatches[slot].bypassShown);
}

// An item's id is 17000 plus its page index, so choosing the third page sends command 17002, which
// the window procedure turns back into index 2.
void ShowDirectXPageMenu(std::int32_t slot) {
    DirectXPatch& p = dxPatches[slot];
    const plat::MenuH menu = plat::createPopupMenu();
    for (std::int32_t i = 0; i < p.pageCount; ++i)
        plat::appendMenu(menu, i == p.pageIndex ? plat::kMenuChecked : plat::kMenuUnchecked, 17000 + std::uint32_t(i),
                         p.pageTitle[i]);
    const plat::Point at = menuPoint(p);
    plat::trackPopupMenu(menu, plat::kPopupRightButton, at.x, at.y, p.window);
    plat::destroyMenu(menu);
}

void ShowDirectXPresetMenu(std::int32_t slot) {
    DirectXPatch& p = dxPatches[slot];
    std::uint32_t count = 0;
    void* v = nullptr;
    if (p.filter && plat::succeeded(p.filter->queryInterface(plat::FilterPresets::kIid, &v))) {
        static_cast<plat::FilterPresets*>(v)->getPresetCount(&count);
        static_cast<plat::FilterPresets*>(v)->release();
    }
    const plat::MenuH menu = plat::createPopupMenu();
    // The count stays 0 when the filter does not offer the preset interface, and the item is then
    // greyed.
    plat::appendMenu(menu, count ? plat::kMenuEnabled : plat::kMenuGrayed, 17530, "Built-In Presets");
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    plat::appendMenu(menu, plat::kMenuEnabled, 17500, "Load ZunVorkel Presets");
    plat::appendMenu(menu, plat::kMenuEnabled, 17510, "Save ZunVorkel Presets");
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    plat::appendMenu(menu, engineRunning ? plat::kMenuGrayed : plat::kMenuEnabled, 17520, "Help");
    const plat::Point at = menuPoint(p);
    plat::trackPopupMenu(menu, plat::kPopupRightButton, at.x, at.y, p.window);
    plat::destroyMenu(menu);
}

void ShowDirectXBuiltInPresets(std::int32_t slot) {
    DirectXPatch& p = dxPatches[slot];
    void* v = nullptr;
    if (!p.filter || plat::failed(p.filter->queryInterface(plat::FilterPresets::kIid, &v))) return;
    auto* presets = static_cast<plat::FilterPresets*>(v);
    std::uint32_t count = 0;
    presets->getPresetCount(&count);
    if (count > 0) {
        const plat::MenuH menu = plat::createPopupMenu();
        // At most 200 presets are listed, so the ids run from 16300 to 16499, the same range that
        // is accepted after tracking.
        for (std::uint32_t i = 0; i < count && i < 200; ++i) {
            char16_t name[256] = {};
            presets->getPresetName(i, name);
            // Ends the name even if the filter filled the whole array.
            name[255] = 0;
            char text[300];
            std::snprintf(text, sizeof text, "Preset# %02u - %s", unsigned(i + 1), plat::narrow(name).c_str());
            // 32 items a column: the 33rd starts the next.
            plat::appendMenu(menu, i > 0 && i % 32 == 0 ? plat::kMenuBreak : plat::kMenuString, 16300 + i, text);
        }
        // The choice comes back as the return value here, not as a command. An id outside the
        // range, as when nothing was chosen, changes nothing.
        const std::int32_t id = TrackPluginMenu(menu, menuPoint(p), p.window);
        if (id >= 16300 && id < 16300 + 200) {
            presets->selectPreset(std::uint32_t(id - 16300));
            PropertyPageSite* site = p.pageSites[p.pageIndex];
            if (site) {
                // The page is hidden, deactivated and activated again so that it is set up anew
                // with the preset's values. Validating the window drops the repaint this would
                // otherwise cause.
                pageRefreshing = 1;
                site->ShowPage(plat::kShowHide);
                site->DeactivatePage();
                site->ActivatePage(p.window, pageRect(p, p.pageIndex));
                plat::validateRect(p.window, nullptr);
                pageRefreshing = 0;
            }
        }
    }
    // Matches the queryInterface() above and is reached on each path after it, also with no
    // presets or no choice.
    presets->release();
}

plat::LResult DirectXPropertyPageWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                         plat::LParam lParam) {
    const std::int32_t slot = plat::getWindowLong(window, 0);
    // While createWindow() is still running, p.window is not yet set, so early messages do not
    // touch the patch. The comparison also rejects a window whose stored slot names another one's
    // patch.
    const bool ours = slot >= 0 && slot < kDxPatchSlots && dxPatches[slot].window == window;
    switch (message) {
    case plat::kMsgPaint: {
        plat::PaintStruct ps;
        const plat::DcH dc = plat::beginPaint(window, ps);
        if (ours) paint(slot, dc);
        plat::endPaint(window, ps);
        return 0;
    }
    case plat::kMsgClose:
        // Closing only hides. Default handling would destroy the window and leave p.window
        // pointing at nothing.
        if (ours) HideDirectXPropertyPage(slot);
        return 0;
    case plat::kMsgEraseBackground:
        if (pageRefreshing) return 0;
        break;
    case plat::kMsgSetCursor:
        // Returning 1 keeps the wait cursor; default handling would put the window's own back.
        if (waitCursorActive) return 1;
        break;
    case plat::kMsgCommand: {
        if (!ours) return 0;
        const auto id = std::int32_t(wParam & 0xFFFF);
        if (id >= 17000 && id < 17000 + kDxMaxPages) SelectDirectXPropertyPage(slot, id - 17000);
        else if (id == 17500) LoadDirectXPresetFile(slot);
        else if (id == 17510) SaveDirectXPresetFile(slot);
        else if (id == 17520) showPageHelp(slot);
        else if (id == 17530) ShowDirectXBuiltInPresets(slot);
        return 0;
    }
    case plat::kMsgLButtonDown:
        // The cast to 16 bits keeps the sign of the coordinate: 0xFFF6 becomes -10, not 65526.
        mouseX = std::int16_t(lParam & 0xFFFF);
        mouseY = std::int16_t((lParam >> 16) & 0xFFFF);
        if (ours) clickAt(slot);
        return 0;
    case plat::kMsgRButtonDown:
        mouseX = std::int16_t(lParam & 0xFFFF);
        mouseY = std::int16_t((lParam >> 16) & 0xFFFF);
        // The right button works the transport from this window too, unless the preference turns
        // that off.
        if (!prefs.noRightMouseEngineToggle) {
            netTransportOwner = 0;
            TogglePlay(0);
        }
        return 0;
    default: break;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}
