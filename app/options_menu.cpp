// Menu commands that set one preference each (hot channel colour, solo mode,
// solo bus device and level, record loop-back latency, the screen-size
// override), and the item texts that show the value after a tab.
#include "app/options_menu.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/command_line.h"
#include "app/fkey_layouts.h"
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/skin_drawing.h"
#include "app/startup.h"
#include "app/text_helpers.h"
#include "app/view_management.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "platform/ui/cursor.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_layout.h"
#include "platform/ui/menu_track.h"
#include "plugins/fx_modules.h"
#include "session/session_file.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

namespace {

constexpr std::uint32_t kMenuHotChannelColor = 40320;
constexpr std::uint32_t kMenuLoopbackLatency = 40322;
// Indexed by solo mode 0-2, so the order of the ids is the order of the modes.
constexpr std::uint32_t kMenuSoloModes[3] = {40334, 40335, 40336};
constexpr std::uint32_t kMenuSoloBusDevice = 40337;
constexpr std::uint32_t kMenuSoloBusLevel = 40338;
constexpr std::uint32_t kMenuScreenOverride = 40346;
constexpr std::uint32_t kMenuShadesOpen = 40157;
// Popup ids start well above 0 because trackPopupMenu returns 0 when nothing is chosen.
// Subtracting this base then gives -10000, which the range checks after each popup reject.
constexpr std::uint32_t kFirstPopupItem = 10000;
// Smaller desktops cannot hold the views' layouts.
constexpr std::int32_t kMinOverrideWidth = 1024;
constexpr std::int32_t kMinOverrideHeight = 768;

// A 360 x 80 prompt at the mouse; true when accepted with some text in textBuffer.
bool askAtMouse(const char* title, const char* hint, std::int32_t maxLength, std::int32_t numbersOnly) {
    // PromptAtMouse returns 0 when accepted. Cancelling and accepting an empty text both give
    // false, so callers leave the preference as it was. The answer stays in textBuffer for the
    // caller to parse.
    return PromptAtMouse(title, hint, 360, 80, maxLength, numbersOnly) == 0 && textBuffer[0] != '\0';
}

// The level text of an even mixer level 0-400.
const char* levelText(std::int32_t level) {
    // The table has one text for each even level, so level 400 is entry 200 and an odd 161 falls
    // to entry 80. The clamp keeps a level from the preferences inside the table.
    return mixerLevelTexts[std::clamp(level, 0, 400) / 2];
}

// A number of at most 6 digits; the prompt allows digits only.
std::uint32_t typedNumber() {
    // Reading stops at the first character that is not a digit, and a text without leading digits
    // gives 0. Six digits reach 999999 at most, far below the 32-bit limit.
    std::uint32_t value = 0;
    for (const char* p = textBuffer; *p >= '0' && *p <= '9'; ++p) value = value * 10 + std::uint32_t(*p - '0');
    return value;
}

void readFKeySets() {
    // The last argument picks the set, 0 or 1. A file named on the command line takes precedence;
    // otherwise the call passes no path and sets the middle argument to 1.
    if (commandLineFKeyFile[0] != '\0') ReadFKeyFile(commandLineFKeyFile, 0, 0);
    else ReadFKeyFile(nullptr, 1, 0);
    if (commandLineAltFKeyFile[0] != '\0') ReadFKeyFile(commandLineAltFKeyFile, 0, 1);
    else ReadFKeyFile(nullptr, 1, 1);
}

}  // namespace

void FormatHotChannelColor(std::uint32_t color, char* text, std::size_t size, std::int32_t form) {
    // Red is the lowest byte: 65535 (0x00FFFF) reads as red 255, green 255, blue 0.
    const unsigned red = color & 0xFF, green = (color >> 8) & 0xFF, blue = (color >> 16) & 0xFF;
    if (form == 1) std::snprintf(text, size, "%u, %u, %u", red, green, blue);
    else if (form == 0) std::snprintf(text, size, "Mixer Hot Channel Color\t[R: %u, G: %u, B: %u]", red, green, blue);
}

// Skips whatever is not a digit before each number, so commas, spaces or other separators all work
// and a minus sign is ignored. "255, 128, 0" gives 255 + 128 * 256 = 33023, and a part typed as
// 300 becomes 44. At the end of the text p stops on the terminator, which leaves the remaining
// parts at 0.
std::uint32_t ParseHotChannelColor(const char* text) {
    std::uint32_t parts[3] = {0, 0, 0};
    const char* p = text;
    for (std::uint32_t& part : parts) {
        while (*p != '\0' && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
        // Digit by digit modulo 256, so no length of number overflows.
        for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) part = (part * 10 + std::uint32_t(*p - '0')) & 0xFF;
    }
    return parts[0] | parts[1] << 8 | parts[2] << 16;
}

void UpdateHotChannelColorMenuText() {
    char text[96];
    FormatHotChannelColor(prefs.hotChannelColor, text, sizeof text, 0);
    SetMenuItemText(kMenuHotChannelColor, text);
}

void UpdateLoopbackLatencyMenuText() {
    char text[96];
    std::snprintf(text, sizeof text, "Record LoopBack Latency Adjust\t{%u Samples}", prefs.recordLoopbackLatency);
    SetMenuItemText(kMenuLoopbackLatency, text);
}

void UpdateSoloBusDeviceMenuText() {
    // Keeps the index within the twelve device names even when the stored number is out of range;
    // the preference itself is not changed.
    const std::int32_t device = std::clamp(prefs.soloBusOutDevice, 0, 11);
    char text[96];
    std::snprintf(text, sizeof text, "Solo Bus Out Device\t{%s}", prefs.waveOutNames[device]);
    SetMenuItemText(kMenuSoloBusDevice, text);
}

void UpdateSoloBusLevelMenuText() {
    char text[96];
    std::snprintf(text, sizeof text, "Solo Bus Level\t{%s db}", levelText(prefs.soloBusLevel));
    SetMenuItemText(kMenuSoloBusLevel, text);
}

void UpdateScreenResolutionMenuText() {
    char text[96];
    // Shows the size in effect, whether it was read from the system or overridden, so desktopWidth
    // and desktopHeight must be set before this is called.
    std::snprintf(text, sizeof text, "Max Screen Resolution Override\t{%d x %d}", desktopWidth, desktopHeight);
    SetMenuItemText(kMenuScreenOverride, text);
}

void UpdateShadesMenuText() {
    char name[260];
    GetFileNamePart(skinPath, name);
    char text[300];
    std::snprintf(text, sizeof text, "Open\t{%s}", name);
    SetMenuItemText(kMenuShadesOpen, text);
}

void SetHotChannelColor() {
    // The prompt starts with the current colour in the form that ParseHotChannelColor reads back.
    // The limit of 13 characters is exactly the length of "255, 255, 255", and digits-only input
    // is off because the separators are needed.
    FormatHotChannelColor(prefs.hotChannelColor, textBuffer, sizeof textBuffer, 1);
    if (!askAtMouse("Set Mixer Hot Channel Color...", "(0-255 Red), (0-255 Grn), (0-255 Blu)", 13, 0)) return;
    prefs.hotChannelColor = ParseHotChannelColor(textBuffer);
    // The new brush is in place before the hot frames of both mixers are erased and drawn again.
    ReplaceHotChannelBrush(prefs.hotChannelColor);
    UpdateHotChannelColorMenuText();
    EraseFullMixerHotFrame();
    DrawFullMixerHotFrame(hotStrip);
    EraseZoomMixerHotFrame();
    DrawZoomMixerHotFrame(hotStrip);
}

void SetSoloMode(std::int32_t mode) {
    // A mode outside 0-2, or the one already set, changes neither the menu nor the preference.
    if (mode < 0 || mode > 2 || mode == soloMode) return;
    // The old check mark is removed while soloMode still holds the old mode. The clamp protects
    // the table index should soloMode be out of range.
    SetMenuCheck(kMenuSoloModes[std::clamp(soloMode, 0, 2)], false);
    soloMode = mode;
    prefs.soloMode = mode;
    SetMenuCheck(kMenuSoloModes[mode], true);
}

void ChooseSoloBusOutDevice() {
    const plat::MenuH menu = plat::createPopupMenu();
    if (menu == 0) return;
    for (std::uint32_t k = 0; k < 12; ++k) {
        char text[96];
        std::uint32_t flags = plat::kMenuString;
        // An id of -1 marks a slot without a device. It is still listed, greyed, so that item k
        // stays device k and the chosen id can be turned back into an index.
        if (prefs.waveOutIds[k] == -1) {
            // Each device stands for a pair of channels: k = 3 is shown as "[07-08]  (Dev 04)".
            std::snprintf(text, sizeof text, "[%02u-%02u]  (Dev %02u) - - - -", 2 * k + 1, 2 * k + 2, k + 1);
            flags |= plat::kMenuGrayed;
        } else {
            std::snprintf(text, sizeof text, "[%02u-%02u]  (Dev %02u) - %s", 2 * k + 1, 2 * k + 2, k + 1,
                          prefs.waveOutNames[k]);
        }
        if (static_cast<std::int32_t>(k) == prefs.soloBusOutDevice) flags |= plat::kMenuChecked;
        plat::appendMenu(menu, flags, kFirstPopupItem + k, text);
    }
    plat::Point at{};
    plat::getCursorPos(at);
    // Set only while trackPopupMenu runs, which does not return until the menu is closed, so other
    // code can tell that a popup is up.
    popupMenuOpen = 1;
    const int chosen = plat::trackPopupMenu(menu, plat::kPopupReturnCommand, at.x, at.y, mainHwnd);
    popupMenuOpen = 0;
    plat::destroyMenu(menu);
    UpdateAllViews();
    FlushMouseMessages();
    const int k = chosen - static_cast<int>(kFirstPopupItem);
    // A device cannot change under a running mix.
    if (k < 0 || k >= 12 || engineRunning != 0) return;
    prefs.soloBusOutDevice = k;
    UpdateSoloBusDeviceMenuText();
}

void ChooseSoloBusLevel() {
    constexpr int kPerColumn = 32;
    constexpr std::uint32_t kZeroDbPosition = 160;
    const plat::MenuH menu = plat::createPopupMenu();
    if (menu == 0) return;
    // Makes 201 items for the even levels 0 to 400. The id carries the level, not the item's
    // position: 10160 comes back as level 160.
    for (int i = 0; i <= 200; ++i) {
        const std::int32_t level = 2 * i;
        char text[32];
        std::snprintf(text, sizeof text, "%s db", levelText(level));
        std::uint32_t flags = plat::kMenuString;
        // Starts a new column at items 32, 64 and so on up to 192, which gives seven columns, the
        // last with 9 items.
        if (i > 0 && i % kPerColumn == 0) flags |= plat::kMenuBreak;
        if (level == prefs.soloBusLevel) flags |= plat::kMenuChecked;
        plat::appendMenu(menu, flags, kFirstPopupItem + std::uint32_t(level), text);
    }
    // This counts positions, not levels or ids: position 160 is the item for level 320.
    plat::setMenuDefaultItem(menu, kZeroDbPosition, true);
    plat::Point at{};
    plat::getCursorPos(at);
    const int chosen = plat::trackPopupMenu(menu, plat::kPopupReturnCommand, at.x, at.y, mainHwnd);
    plat::destroyMenu(menu);
    FlushMouseMessages();
    const int level = chosen - static_cast<int>(kFirstPopupItem);
    if (level < 0 || level > 400 || level == prefs.soloBusLevel) return;
    prefs.soloBusLevel = level;
    UpdateSoloBusLevelMenuText();
}

void SetRecordLoopbackLatency() {
    std::snprintf(textBuffer, sizeof textBuffer, "%u", prefs.recordLoopbackLatency);
    // The six-digit limit and digits-only input are what typedNumber relies on.
    if (!askAtMouse("Set Record LoopBack Latency...", "(0 - 999999 Samples)", 6, 1)) return;
    prefs.recordLoopbackLatency = typedNumber();
    UpdateLoopbackLatencyMenuText();
}

void SetMaxScreenResolution() {
    // The session has to be closed first because ApplyScreenResolution destroys and recreates the
    // mixer, multitrack and sound file windows. A nonzero result stops the command before any
    // preference changes.
    if (CloseSession(0, 1, 1) != 0) return;
    // The command is a toggle: an override that is on is switched off without a prompt, and
    // ApplyScreenResolution reads the system's size again.
    if (prefs.screenOverride != 0) {
        prefs.screenOverride = 0;
        SetMenuCheck(kMenuScreenOverride, false);
    } else {
        std::snprintf(textBuffer, sizeof textBuffer, "%d", desktopWidth);
        if (!askAtMouse("Set Horizontal Resolution...", "", 4, 1)) return;
        // The width must be parsed now, since textBuffer is reused for the height prompt. No
        // preference is written until both prompts have been accepted.
        const std::int32_t width = static_cast<std::int32_t>(typedNumber());
        std::snprintf(textBuffer, sizeof textBuffer, "%d", desktopHeight);
        if (!askAtMouse("Set Vertical Resolution...", "", 4, 1)) return;
        const std::int32_t height = static_cast<std::int32_t>(typedNumber());
        prefs.screenOverride = 1;
        // Small entries are raised, not refused: 800 x 600 becomes 1024 x 768.
        prefs.screenOverrideWidth = std::max(width, kMinOverrideWidth);
        prefs.screenOverrideHeight = std::max(height, kMinOverrideHeight);
        SetMenuCheck(kMenuScreenOverride, true);
    }
    ApplyScreenResolution();
}

void ApplyScreenResolution() {
    if (prefs.screenOverride != 0) {
        // The minimum is applied again here because the stored size need not have come through
        // SetMaxScreenResolution in this run.
        desktopWidth = std::max(prefs.screenOverrideWidth, kMinOverrideWidth);
        desktopHeight = std::max(prefs.screenOverrideHeight, kMinOverrideHeight);
    } else {
        ReadSystemDesktopSize();
    }
    // The desktop size is settled above before anything is rebuilt. Windows are destroyed and
    // created again rather than resized, so any handle to them kept from before this call is no
    // longer valid.
    UnloadFxModules();
    LoadNativeFxModules();
    DestroyFullMixerWindow();
    DestroyZoomMixerWindow();
    DestroyExplodedMixerWindow();
    DestroyWideMixerWindow();
    CreateFullMixerWindow();
    CreateZoomMixerWindow();
    CreateExplodedMixerWindow();
    CreateWideMixerWindow();
    DestroyMultiTrackWindow();
    CreateMultiTrackWindow();
    DestroySoundFileWindow();
    CreateSoundFileWindow();
    // Both key sets are read again only after the new windows exist, and before the layout is
    // applied.
    readFKeySets();
    ApplyFKeyLayout(0, 1);
    UpdateScreenResolutionMenuText();
}
