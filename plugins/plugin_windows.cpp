// The pieces the DirectX page window and the VST editor window have in
// common, so that both strips, placements and preset files behave alike.
#include "plugins/plugin_windows.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/program_resources.h"
#include "app/skin_drawing.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_layout.h"
#include "platform/ui/menu_track.h"
#include "session/byte_order.h"
#include "mixer/automation.h"
#include "platform/base/handles.h"
#include "platform/fs/folders.h"
#include "platform/gfx/text.h"
#include "platform/ui/window.h"

// Gives the DirectX and VST plug-in windows their shared pieces: channel labels, the skinned
// strip, window placement, preset files, popup menus and block tags. For a save,
// MakePluginPresetFolder makes the folder, CreatePresetFileFromDialog the file, and
// WritePluginPresetFile writes and closes it. For a load, OpenPresetFileFromDialog opens the file
// and ReadPluginPresetHeader leaves it open on success but closes it when it refuses it. The
// drawing functions take their bitmaps and sizes from skinBitmaps, and the file dialogs hand over
// the chosen path in saveFileName or dialogFilePath.
void PluginTrackLabel(std::int32_t c, char* text, std::size_t size) {
    if (c >= 0 && c < 48) std::snprintf(text, size, "Trk %02u", unsigned(c + 1));
    else if (c >= 48 && c < 54) std::snprintf(text, size, "Rtn %02u", unsigned(c - 48 + 1));
    else if (c >= 54 && c < 66) std::snprintf(text, size, "Out %02u", unsigned(c - 54 + 1));
    else if (size > 0) text[0] = '\0';
}

// A skin without a strip size still gives usable numbers, 400 wide here and 40 high below, so
// layout that depends on them never works with zero.
std::int32_t PluginStripWidth() {
    return skinBitmaps.dirXPropPageBtnBarWidth > 0 ? skinBitmaps.dirXPropPageBtnBarWidth : 400;
}

std::int32_t PluginStripHeight() {
    return skinBitmaps.dirXPropPageBtnBarHeight > 0 ? skinBitmaps.dirXPropPageBtnBarHeight : 40;
}

void PaintPluginStrip(plat::WindowH window, plat::DcH dc, std::int32_t stripOffsetX) {
    plat::Rect client{};
    plat::getClientRect(window, client);
    const std::int32_t tileW = skinBitmaps.dirXPropPageClientWidth;
    // A tile width of 0 must not reach the loop, since x would then never advance. With a client
    // 1000 wide and tiles of 400, tiles go to 0, 400 and 800, the last one running past the edge.
    if (skinBitmaps.dirXPropPageClientY && tileW > 0)
        for (std::int32_t x = 0; x < client.right; x += tileW)
            BlitBitmapRect(plat::Rect{0, 0, tileW - 1, PluginStripHeight() - 1}, skinBitmaps.dirXPropPageClientY, dc, x, 0);
    // Drawn after the tiles, because the strip lies on top of them.
    if (skinBitmaps.dirXPropPageBtnBarY)
        BlitBitmapRect(plat::Rect{0, 0, PluginStripWidth() - 1, PluginStripHeight() - 1}, skinBitmaps.dirXPropPageBtnBarY,
                       dc, stripOffsetX, 0);
}

void DrawPluginZoneText(plat::DcH dc, const char* text, plat::Rect zone, std::int32_t dx, std::uint32_t align) {
    zone.left += dx;
    zone.right += dx;
    plat::drawText(dc, text, zone, align | plat::kDtSingleLine | plat::kDtVCenter);
}

void PlacePluginWindow(std::int32_t winLeft, std::int32_t winTop, plat::WindowH anchor, std::int32_t width,
                       std::int32_t height, std::int32_t* px, std::int32_t* py) {
    std::int32_t x = winLeft, y = winTop;
    // A position of exactly 0, 0 counts as not remembered. With an anchor window at 100, 50 the
    // new window then starts at 140, 90 before the seam check.
    if (x == 0 && y == 0) {
        plat::Rect a{};
        if (anchor != static_cast<plat::WindowH>(-1) && anchor != 0 && plat::getWindowRect(anchor, a)) x = a.left, y = a.top;
        x += 40;
        y += 40;
        plat::Rect r{x, y, x + width, y + height};
        AvoidMonitorSeam(&r, &x, &y, width, height);
    }
    // A remembered position comes from a session file: wide sums, and one that
    // would leave the window wholly left of or above the desktop starts it at
    // the edge, so a damaged position still shows the window.
    const auto inside = [](std::int64_t at, std::int32_t size, std::int32_t desktop) {
        // With a desktop 1920 wide and a window 400 wide, 1700 would end at 2100 and becomes 1520,
        // while -500 would end at -100 and becomes 0. A start of -100 stays, because 300 pixels of
        // the window are still on the desktop.
        if (at + size <= 0) at = 0;
        if (at + size > desktop) at = std::int64_t(desktop) - size;
        return std::int32_t(at);
    };
    *px = inside(x, width, desktopWidth);
    *py = inside(y, height, desktopHeight);
}

void RememberPluginWindow(plat::WindowH window, std::int32_t* winLeft, std::int32_t* winTop) {
    plat::Rect r{};
    plat::getWindowRect(window, r);
    *winLeft = r.left;
    *winTop = r.top;
}

void SanitizePresetFolderName(const char* name, char* out, std::size_t outSize, std::size_t maxChars) {
    if (outSize == 0) return;
    std::size_t n = 0;
    // Stops at the end of the name, at maxChars, or when one byte of out is left, which the
    // closing NUL needs.
    for (; name[n] != '\0' && n + 1 < outSize && n < maxChars; ++n) {
        const unsigned char c = static_cast<unsigned char>(name[n]);
        // The tests are plain ASCII ranges on an unsigned byte, so accented letters become '_'
        // whatever the locale.
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '\\';
        out[n] = keep ? char(c) : '_';
    }
    out[n] = '\0';
}

std::int32_t MakePluginPresetFolder(const char* base, FxModuleIndex module, std::size_t maxChars, char* folder) {
    char name[513];
    SanitizePresetFolderName(fxModules.displayName[module], name, sizeof name, maxChars);
    // snprintf returns the length the whole path needs, so 260 or more means it was cut off. The
    // caller's folder buffer must hold 260 characters.
    if (std::snprintf(folder, 260, "%s%s\\", base, name) >= 260) return 0;
    if (plat::getFileAttributes(folder) == plat::kInvalidFileAttributes && !plat::createFolder(folder)) {
        ShowWarning("Trouble Creating Folder!");
        return 0;
    }
    return 1;
}

void WarnPresetWriteFailure() {
    ShowWarning("Trouble Creating Or Opening File For Write Operation!\nCheck Track Label For Illegal FileName "
                "Characters.\nMake Sure There Is Enough Disk Space For The Operation.");
}

plat::FileH CreatePresetFileFromDialog(const char* folder, std::int32_t filterIndex, const char* extension,
                                       plat::WindowH owner) {
    std::snprintf(titleBuffer, sizeof titleBuffer, "Save Preset FileName");
    // A cancelled dialog returns kInvalidFile without a message, while a failed creation below has
    // already warned, so callers need no message of their own.
    if (ShowSaveFileDialog("", folder, commonFileFilters, filterIndex, extension, 1, owner, 1, mouseX, mouseY) == 0)
        return plat::kInvalidFile;
    // kCreateAlways empties an existing file of that name at once, before any preset data is
    // written.
    const plat::FileH file = plat::createFile(saveFileName, plat::kGenericWrite, plat::kShareNone, plat::kCreateAlways,
                                              plat::kFileFlagWriteThrough);
    if (file == plat::kInvalidFile) WarnPresetWriteFailure();
    return file;
}

plat::FileH OpenPresetFileFromDialog(const char* folder, std::int32_t filterIndex, const char* extension,
                                     plat::WindowH owner) {
    std::snprintf(titleBuffer, sizeof titleBuffer, "Load Preset FileName");
    if (ShowOpenFileDialog("", folder, commonFileFilters, filterIndex, extension, nullptr, owner, 1) == 0)
        return plat::kInvalidFile;
    const plat::FileH file = plat::createFile(dialogFilePath, plat::kGenericRead, plat::kShareRead, plat::kOpenExisting, 0);
    if (file == plat::kInvalidFile) ShowWarning("Trouble Opening File!\n(File Possibly No Longer Exists)");
    return file;
}

std::int32_t ReadWhole(plat::FileH file, void* data, std::uint32_t count) {
    std::uint32_t got = 0;
    // A short read, as at the end of a truncated file, counts as failure even though the read call
    // itself succeeded.
    return plat::readFile(file, data, count, &got) && got == count ? 1 : 0;
}

void FillPluginPresetHeader(std::uint8_t* h, const char* tag, FxModuleIndex module, std::uint32_t length) {
    // The whole header is cleared first, so the bytes between the fields are the same in each
    // file. The tag is cut at 30 characters and the name at 127 plus its NUL.
    std::memset(h, 0, kPluginPresetHeaderBytes);
    StoreLe32(h, length);
    std::memset(h + 16, ' ', 30);
    std::memcpy(h + 16, tag, std::min<std::size_t>(std::strlen(tag), 30));
    std::snprintf(reinterpret_cast<char*>(h + 48), 128, "%s", fxModules.displayName[module]);
}

std::int32_t ReadPluginPresetHeader(plat::FileH file, std::uint8_t* header, FxModuleIndex module,
                                    const char* wrongModuleText) {
    if (!ReadWhole(file, header, kPluginPresetHeaderBytes)) {
        plat::closeHandle(file);
        ShowWarning("Trouble Reading File!");
        return 0;
    }
    // One byte more than the 128 in the file, and it stays 0, so strcmp stops even when the stored
    // name has no NUL.
    char name[129] = {};
    std::memcpy(name, header + 48, 128);
    if (std::strcmp(name, fxModules.displayName[module]) != 0) {
        plat::closeHandle(file);
        ShowWarning(wrongModuleText);
        return 0;
    }
    return 1;
}

// The bytes are not cleared when they come from the session buffer. The pointer lasts only until
// own is resized or the session buffer is used again.
std::uint8_t* PluginPresetBlock(std::vector<std::uint8_t>& own, std::uint32_t bytes) {
    if (sessionIoBuffer && sessionIoBufferSize >= bytes) return sessionIoBuffer;
    own.resize(bytes);
    return own.data();
}

void WritePluginPresetFile(plat::FileH file, const std::uint8_t* block, std::uint32_t bytes) {
    std::uint32_t done = 0;
    const bool wrote = plat::writeFile(file, block, bytes, &done) && done == bytes;
    // Closed before the warning, so the file is not held open while the message shows.
    plat::closeHandle(file);
    if (!wrote) WarnPresetWriteFailure();
}

std::int32_t TrackPluginMenu(plat::MenuH menu, plat::Point at, plat::WindowH owner) {
    // The flag covers just the time the menu is tracked. The menu handle is destroyed before
    // returning and must not be used again by the caller.
    popupMenuOpen = 1;
    const std::int32_t id = plat::trackPopupMenu(menu, plat::kPopupReturnCommand | plat::kPopupNoNotify, at.x, at.y, owner);
    popupMenuOpen = 0;
    plat::destroyMenu(menu);
    FlushMouseMessages();
    return id;
}

void DrawPluginBypass(plat::WindowH window, plat::DcH dc, std::int32_t stripOffsetX, std::int32_t on) {
    constexpr plat::Rect kBypassZone{4, 6, 20, 33};
    // Off is the same zone copied back from the plain strip bitmap, which wipes the pressed
    // picture.
    if (on)
        PressButtonAndCapture(kBypassZone, skinBitmaps.dirXPropPageBtnBarY, skinBitmaps.dirXPropPageBypass, dc, window, 1,
                              stripOffsetX, 0);
    else BlitBitmapRect(kBypassZone, skinBitmaps.dirXPropPageBtnBarY, dc, stripOffsetX, 0);
}

// Writes 32 bytes at the given place, and the tag may have at most 31 characters. "ABC" becomes
// three letters, 28 blanks and a NUL.
void PutPluginTag(std::uint8_t* at, const char* tag) {
    std::memset(at, ' ', 31);
    std::memcpy(at, tag, std::strlen(tag));
    at[31] = 0;
}

bool PluginTagIs(const std::uint8_t* at, const char* tag) {
    // The wanted tag is built the same way and all 32 bytes are compared, so "AB" does not match a
    // stored "ABC".
    std::uint8_t want[32];
    PutPluginTag(want, tag);
    return std::memcmp(at, want, 32) == 0;
}

bool PluginAutomationWriting() { return automationWrite != 0; }

void WritePluginBypassAutomation(FxModuleIndex module, std::int32_t slot, std::int32_t channel, std::int32_t value) {
    WritePluginAutomationEntry(module, slot, channel, 0, value, 0, 1);
}
