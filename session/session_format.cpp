// The session's sample rate, bit depth and dither: the setters that keep the
// engine's, Build Mix's and the modules' copies and the menu checks in step,
// rescaling every position on a rate change, and the custom-rate prompt.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/interface_kit.h"
#include "app/main_menu.h"
#include "app/preferences.h"
#include "engine/build_mix.h"
#include "engine/dither.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "plugins/fx_modules.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

// The setters below compare against these two values and return early on a match. A direct write
// would leave the engine, Build Mix and module copies behind, and a later setter call with the
// same value would not bring them back in step.
std::uint32_t sessionSampleRate = 44100;
std::uint32_t sessionBits = 16;

namespace {

struct RateItem {
    std::uint32_t rate;
    std::uint32_t id;
};
constexpr RateItem kRateItems[] = {{11025, 40070}, {22050, 40071},  {32000, 40072},  {44056, 40073}, {44100, 40074},
                                   {44144, 40075}, {47952, 40076},  {48000, 40077},  {48048, 40078}, {88200, 40079},
                                   {96000, 40080}, {176400, 40240}, {192000, 40241}};
constexpr std::uint32_t kCustomRateItem = 40081;
constexpr std::uint32_t kDitherItems[] = {40083, 40177, 40178, 40179};

// Matches exactly: 48000 gives item 40077, while 50000 has no row and falls to the custom item, so
// some item is checked at whatever rate is set.
std::uint32_t rateItem(std::uint32_t rate) {
    for (const RateItem& r : kRateItems)
        if (r.rate == rate) return r.id;
    return kCustomRateItem;
}

// 0 means the depth has no menu item. The caller then skips the check mark but still stores the
// depth.
std::uint32_t bitsItem(std::uint32_t bits) {
    return bits == 16 ? 40066 : bits == 20 ? 40067 : bits == 24 ? 40068 : 0;
}

}  // namespace

void SetSessionSampleRate(std::uint32_t rate, std::int32_t redraw, std::int32_t refreshTakes) {
    // Every rescale divides by a rate: none may be 0, and none beyond what a file can name.
    rate = std::clamp(rate, kLowestSessionRate, kHighestSessionRate);
    if (rate == sessionSampleRate) return;
    // Kept because the global is overwritten before the rescale, which needs both rates.
    const std::uint32_t old = sessionSampleRate;
    // Unchecking must come before checking: going from 50000 to 60000, both rates map to the
    // custom item, and the reverse order would leave it unchecked.
    SetMenuCheck(rateItem(old), false);
    sessionSampleRate = rate;
    buildMixRate = std::int32_t(rate);
    engineSampleRate = std::int32_t(rate);
    fxCallBlock.sampleRate = std::int32_t(rate);
    SetMenuCheck(rateItem(rate), true);
    DrawMultiTrackTitle(1);
    // Row -1 covers every input track, so at 44100 to 48000 a position of 44100 becomes 48000.
    ChangeSessionSampleRate(-1, old, rate);
    if (timeDisplayMode.load() == kDisplayTempo) {
        ComputeTempoScale(&tempoSegment);
        RetimeTempoMap(&tempoSegment);
        ComputeMeasureOffsets(&tempoSegment);
    }
    if (redraw != 0) {
        RedrawMtTracks(-1, 0);
        ForceRedrawTimeDisplays();
    }
    NotifyFxSampleRate();
    if (refreshTakes != 0) RefreshAllTakeFileNames(0);
    for (std::int32_t slope = 0; slope < 3; ++slope) UpdateSlopeMenuTexts(slope);
    // Reads sessionSampleRate, so it has to follow the assignment above.
    UpdateCustomRateMenuItem();
    sessionModified = 1;
}

void SetSessionBitDepth(std::uint32_t bits, std::int32_t refreshTakes) {
    if (bits == sessionBits) return;
    if (std::uint32_t item = bitsItem(sessionBits)) SetMenuCheck(item, false);
    sessionBits = bits;
    buildMixBits = std::int32_t(bits);
    engineBits = std::int32_t(bits);
    fxCallBlock.bitsPerSample = std::int32_t(bits);
    if (std::uint32_t item = bitsItem(bits)) SetMenuCheck(item, true);
    DrawMultiTrackTitle(1);
    NotifyFxBitDepth();
    if (refreshTakes != 0) RefreshAllTakeFileNames(0);
    sessionModified = 1;
}

void SetDitherType(std::int32_t type) {
    // The preference is unsigned, so a type of -1 is held as 4294967295. It then fails the < 4
    // test on the next change, and no item is unchecked from outside the table.
    if (std::uint32_t(type) == prefs.ditherType) return;
    if (prefs.ditherType < 4) SetMenuCheck(kDitherItems[prefs.ditherType], false);
    prefs.ditherType = std::uint32_t(type);
    engineDitherType = type;
    buildMixDither = type;
    if (type >= 0 && type < 4) SetMenuCheck(kDitherItems[type], true);
    DrawMultiTrackTitle(1);
    sessionModified = 1;
}

void ToggleDitherNonCorrelated() {
    prefs.ditherNonCorrelated ^= 1;
    SetMenuCheck(40309, prefs.ditherNonCorrelated != 0);
}

void ToggleDitherRandom() {
    prefs.ditherRandom ^= 1;
    SetMenuCheck(40310, prefs.ditherRandom != 0);
}

// Shows the current rate even when a listed rate is the one checked.
void UpdateCustomRateMenuItem() {
    char text[64];
    std::snprintf(text, sizeof text, "Custom = %u", sessionSampleRate);
    SetMenuItemText(kCustomRateItem, text);
}

// The shared textBuffer works both ways: it offers the current rate and brings back the typed one.
// The range in the prompt is only text; the clamp in SetSessionSampleRate enforces the limits.
void AskCustomSampleRate() {
    std::snprintf(textBuffer, sizeof textBuffer, "%u", sessionSampleRate);
    if (PromptAtMouse("Set Custom SampleRate...", "(3000 - 400000)", 360, 80, 6, 1) != 0) return;
    // Digits only, at most six: an empty entry is 0, and the setter bounds it.
    const std::uint32_t typed = std::uint32_t(std::strtoul(textBuffer, nullptr, 10));
    SetSessionSampleRate(typed, 1, 1);
}
