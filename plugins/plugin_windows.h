// What the DirectX page window and the VST editor window share: the track
// label of the strip, its zone texts, the window's placement, the per-module
// preset folders and files, the tags of their saved blocks, and the bypass
// words that automation drives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/types.h"
#include "platform/fs/file.h"
#include "plugins/fx_modules.h"

// "Trk %02u", "Rtn %02u" or "Out %02u": the channel numbered from 1 within its kind.
void PluginTrackLabel(std::int32_t channel, char* text, std::size_t size);
// The skinned title strip both windows share: its size, and the background
// tile across the top with the strip at stripOffsetX.
std::int32_t PluginStripWidth();
std::int32_t PluginStripHeight();
void PaintPluginStrip(plat::WindowH window, plat::DcH dc, std::int32_t stripOffsetX);
void DrawPluginZoneText(plat::DcH dc, const char* text, plat::Rect zone, std::int32_t dx, std::uint32_t align);
// Where a plug-in window of the given size opens: the remembered place, else
// 40 pixels right of and below the anchor's corner (0, 0 without one) off a
// monitor seam; then kept inside the desktop.
void PlacePluginWindow(std::int32_t winLeft, std::int32_t winTop, plat::WindowH anchor, std::int32_t width,
                       std::int32_t height, std::int32_t* x, std::int32_t* y);
// The window's left and top, for placing it again.
void RememberPluginWindow(plat::WindowH window, std::int32_t* winLeft, std::int32_t* winTop);

// Letters, digits, blanks and backslashes stay; every other character becomes '_'.
void SanitizePresetFolderName(const char* name, char* out, std::size_t outSize, std::size_t maxChars);
// base (absolute, ending with a backslash) + the module's sanitised name + "\",
// made when missing; 0 when it could not be (with its message) or does not fit 260.
std::int32_t MakePluginPresetFolder(const char* base, FxModuleIndex module, std::size_t maxChars, char* folder);
// The Save dialog in folder for a preset file, then the file created; kInvalidFile when none.
plat::FileH CreatePresetFileFromDialog(const char* folder, std::int32_t filterIndex, const char* extension,
                                       plat::WindowH owner);
// The Open dialog in folder, then the file opened for reading; kInvalidFile when none.
plat::FileH OpenPresetFileFromDialog(const char* folder, std::int32_t filterIndex, const char* extension,
                                     plat::WindowH owner);
void WarnPresetWriteFailure();
// 1 when count bytes were read whole.
std::int32_t ReadWhole(plat::FileH file, void* data, std::uint32_t count);

// The 512-byte header of a ".dxp" or ".vsp" file: the state's length, the
// tag padded with blanks to 30 characters at 16, the module's name at 48.
inline constexpr std::uint32_t kPluginPresetHeaderBytes = 512;
void FillPluginPresetHeader(std::uint8_t* header, const char* tag, FxModuleIndex module, std::uint32_t length);
// Reads the header and checks it names the module; 0 (with its message, the
// file closed) when it cannot be read or names another.
std::int32_t ReadPluginPresetHeader(plat::FileH file, std::uint8_t* header, FxModuleIndex module,
                                    const char* wrongModuleText);
// Where a preset's header and state are put together: the session buffer when
// it holds bytes, else own.
std::uint8_t* PluginPresetBlock(std::vector<std::uint8_t>& own, std::uint32_t bytes);
// Writes the whole block and closes the file, with the message when it fails.
void WritePluginPresetFile(plat::FileH file, const std::uint8_t* block, std::uint32_t bytes);
// Tracks a popup that returns its command, with the popup flag set, then
// flushes the mouse; the menu is destroyed.
std::int32_t TrackPluginMenu(plat::MenuH menu, plat::Point at, plat::WindowH owner);
// The strip's bypass switch drawn on or off.
void DrawPluginBypass(plat::WindowH window, plat::DcH dc, std::int32_t stripOffsetX, std::int32_t on);

// A block's tag: the text padded with blanks to 31 characters and its NUL.
void PutPluginTag(std::uint8_t* at, const char* tag);
bool PluginTagIs(const std::uint8_t* at, const char* tag);

// Control 0 of a DirectX or VST patch, its bypass, as automation drives it
// with the words of call. Patch has the four bypass words, module, channel and
// window; draw(slot, on) redraws its switch.
template <class Patch, class Visible, class Draw>
std::int32_t PluginBypassAutomation(Patch* patches, std::int32_t count, FxModuleIndex module, std::int32_t command,
                                    const FxAutomationCall& call, Visible visible, Draw draw) {
    const std::int32_t slot = call.instance;
    const bool control0 = call.control == 0;
    const std::int32_t value = call.value;
    const auto matches = [&](std::int32_t s) {
        return s >= 0 && s < count && patches[s].module == module && patches[s].channel == call.channel;
    };
    // The given slot when it matches the channel, or every slot of the module for -1.
    const auto forSlots = [&](auto fn) {
        if (slot == -1) {
            for (std::int32_t s = 0; s < count; ++s)
                if (patches[s].module == module) fn(s, patches[s]);
        } else if (matches(slot)) {
            fn(slot, patches[slot]);
        }
    };
    switch (command) {
    case kFxAutoBegin:
        forSlots([](std::int32_t, Patch& p) {
            p.bypassPrevShown = p.bypassShown.load();
            p.bypassShown.store(p.bypassRequested);
        });
        break;
    case kFxAutoSetValue:
        if (matches(slot) && control0) patches[slot].bypassShown = value;
        break;
    case kFxAutoRefresh:
        forSlots([&](std::int32_t s, Patch& p) {
            const std::int32_t shown = p.bypassShown.load();
            if (visible(p) && shown != p.bypassPrevShown) draw(s, shown);
        });
        break;
    case kFxAutoRefreshPatch:
        if (matches(slot)) {
            Patch& p = patches[slot];
            const std::int32_t shown = p.bypassShown.load();
            if (shown != p.bypassPrevShown) {
                p.bypassActive.store(shown);
                if (visible(p)) draw(slot, shown);
            }
        }
        break;
    case kFxAutoPlayValue:
        if (matches(slot) && control0) {
            patches[slot].bypassShown = value;
            patches[slot].bypassActive = value;
        }
        break;
    case kFxAutoShowValue:
        if (matches(slot) && control0 && visible(patches[slot])) draw(slot, value);
        break;
    default: break;
    }
    return 0;
}

// The strip's switch flipped: shown and active together; the new value.
template <class Patch>
std::int32_t FlipPluginBypass(Patch& p) {
    const std::int32_t on = p.bypassShown.load() ? 0 : 1;
    p.bypassShown.store(on);
    p.bypassActive.store(on);
    return on;
}

// The user's switch: written as automation while automation records, else kept as requested.
void WritePluginBypassAutomation(FxModuleIndex module, std::int32_t slot, std::int32_t channel, std::int32_t value);
bool PluginAutomationWriting();
template <class Patch>
void SetPluginBypassControl(Patch& p, std::int32_t slot, std::int32_t control, std::int32_t value) {
    if (control != 0) return;
    if (PluginAutomationWriting()) {
        WritePluginBypassAutomation(p.module, slot, p.channel, value);
        return;
    }
    p.bypassRequested = value;
}
