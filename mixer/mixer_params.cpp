// The parameter model: the eight banks, the per-kind parameter tables with their
// ranges, defaults and reset values, the labels, and the start-up of the mixer.
#include "mixer/mixer_params.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "engine/gain_stages.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_views.h"
#include "session/templates.h"
#include "views/multitrack.h"

// Three tables, one per channel kind, are built during static initialisation with each parameter's
// default, range and continuous flag, and a second set adds the reset exceptions. InitMixer copies
// both into plain arrays, fills the banks and then resets the console, in that order, because the
// resets read the copied arrays. Resets and the self-assign flags work on the static bank, while
// AssignOutputToSyncDevice goes through SetMixerParam and posts each change to the control
// surface. The label functions change the text first and then redraw the views that show it.
MixerBank mixerParams{};
MixerBank mixerStaticParams{};
MixerBank mixerAutomationParams{};
MixerBank mixerDrawnParams{};
MixerBank mixerOffsetParams{};
MixerBank mixerOffsetReference{};
MixerBank mixerGangResidual{};
MixerBank mixerEngineParams{};
std::int32_t* engineValuePointers[kMixerChannels]{};
std::int32_t channelKinds[kMixerChannels] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
char channelLabels[kChannelLabels][24]{};
std::int32_t kindParamDefault[3][kChannelParams]{};
std::int32_t kindParamMin[3][kChannelParams]{};
std::int32_t kindParamMax[3][kChannelParams]{};
std::int32_t kindParamContinuous[3][kChannelParams]{};
std::int32_t kindResetDefaults[3][kChannelParams]{};
std::int32_t mixerWordsPerBank{};
std::int32_t mixerBankBytes{};
std::int32_t labelBankBytes{};
std::int32_t mixerFirstReturn{};
std::int32_t mixerFirstOutput{};
std::int32_t mixerChannelCount{};
std::int32_t outputSelfAssigned[12]{};
std::int32_t eqGainTable[61] = {};
char mixerLevelTexts[201][20] = {};

namespace {

using InfoTable = std::array<MixerParamInfo, kChannelParams>;
using DefaultTable = std::array<std::int32_t, kChannelParams>;

// An XY value packs two 16-bit halves in one word: 0x00A0 is 160, the centre of each axis, and
// 0x0140 is 320, its maximum.
constexpr std::int32_t kXyCentre = 0x00A000A0;
constexpr std::int32_t kXyMax = 0x01400140;

// Both ends are inclusive, so Set(t, 22, 25, ...) fills four slots.
void Set(InfoTable& t, std::int32_t from, std::int32_t to, MixerParamInfo info) {
    for (std::int32_t p = from; p <= to; ++p) t[p] = info;
}

// The fields are default, minimum, maximum and the continuous flag, in that order.
constexpr MixerParamInfo kSwitch{0, 0, 1, 0};
constexpr MixerParamInfo kDisplay{0, 0, 0, 0};
constexpr MixerParamInfo kPatch{0, 0, 2, 0};
constexpr MixerParamInfo kPan{160, 0, 320, 1};
constexpr MixerParamInfo kFader{320, 0, 400, 1};
constexpr MixerParamInfo kAttenuator{320, 0, 320, 1};
constexpr MixerParamInfo kMono{0, 0, 6, 0};
constexpr MixerParamInfo kDeviceChoice{0, 0, 12, 0};
constexpr MixerParamInfo kXy{kXyCentre, 0, kXyMax, 1};
constexpr MixerParamInfo kSendLevel{0, 0, 400, 1};
// Closes each kind's table. Its slot must equal kKindParamEnd for that kind, since the loops over
// parameters are bounded by that constant and not by looking for -1.
constexpr MixerParamInfo kEnd{-1, -1, -1, -1};

InfoTable MakeInputInfo() {
    InfoTable t{};
    t[0] = kDeviceChoice;
    t[1] = kAttenuator;
    t[2] = kSwitch;
    t[3] = kSwitch;
    t[4] = kMono;
    const std::int32_t bandFrequency[5] = {193, 133, 103, 33, 13};  // bands 5 down to 1
    // Each band takes three slots: Q, frequency and gain. The last pass, b = 4, fills 17, 18 and
    // 19, right up to the entry at 20.
    for (std::int32_t b = 0; b < 5; ++b) {
        t[5 + 3 * b] = {14, 0, 29, 1};
        t[6 + 3 * b] = {bandFrequency[b], 1, 243, 1};
        t[7 + 3 * b] = {30, 0, 60, 1};
    }
    t[20] = {193, 1, 243, 1};
    t[21] = {13, 1, 243, 1};
    Set(t, 22, 25, kSwitch);
    t[26] = {0, 0, 48, 0};
    t[27] = t[28] = {0, 0, 243, 1};
    t[29] = kSwitch;
    t[30] = {0, 0, 120, 1};
    t[31] = {48, 0, 73, 1};
    t[32] = {0, 0, 320, 1};
    t[33] = kAttenuator;
    t[34] = kSwitch;
    t[35] = {0, 0, 120, 1};
    t[36] = {48, 0, 73, 1};
    t[37] = {2, 0, 20, 1};
    t[38] = kAttenuator;
    t[39] = kFader;
    t[40] = kDisplay;
    t[41] = kSwitch;
    t[42] = t[43] = kPatch;
    // Six sends of five slots each: pan, level and three switches. The last one, n = 5, takes 69
    // to 73, so the switches from 74 follow without a gap.
    for (std::int32_t n = 0; n < 6; ++n) {
        t[44 + 5 * n] = kPan;
        t[45 + 5 * n] = kSendLevel;
        Set(t, 46 + 5 * n, 48 + 5 * n, kSwitch);
    }
    Set(t, 74, 97, kSwitch);
    t[98] = kXy;
    t[99] = t[100] = kSendLevel;
    Set(t, 101, 103, kSwitch);
    t[104] = kPan;
    t[105] = kDisplay;
    t[106] = kFader;
    t[107] = t[108] = kDisplay;
    Set(t, 109, 117, kSwitch);
    t[118] = kEnd;
    return t;
}

InfoTable MakeReturnInfo() {
    InfoTable t{};
    t[0] = kDeviceChoice;
    t[1] = t[2] = kPatch;  // reserved, never set
    t[3] = kPan;
    t[4] = kDisplay;
    t[5] = kFader;
    t[6] = t[7] = kDisplay;
    t[8] = kDeviceChoice;
    t[9] = kAttenuator;
    t[10] = t[11] = kSwitch;
    t[12] = kMono;
    t[13] = t[14] = kPatch;
    Set(t, 15, 38, kSwitch);
    t[39] = kXy;
    t[40] = t[41] = kSendLevel;
    Set(t, 42, 44, kSwitch);
    t[45] = kPan;
    t[46] = kDisplay;
    t[47] = kFader;
    t[48] = t[49] = kDisplay;
    Set(t, 50, 57, kSwitch);
    t[58] = kEnd;
    return t;
}

InfoTable MakeOutputInfo() {
    InfoTable t{};
    t[0] = kMono;
    Set(t, 1, 3, kPatch);
    Set(t, 4, 33, kSwitch);
    t[34] = kPan;
    t[35] = kDisplay;
    t[36] = kFader;
    t[37] = t[38] = kDisplay;
    t[39] = t[40] = kSwitch;
    t[41] = kEnd;
    return t;
}

const InfoTable kInputInfo = MakeInputInfo();
const InfoTable kReturnInfo = MakeReturnInfo();
const InfoTable kOutputInfo = MakeOutputInfo();

// The defaults with their reset exceptions: inputs send post-FX and go to
// output 1; outputs drive their own first switch.
DefaultTable MakeDefaults(const InfoTable& info, std::int32_t kind) {
    DefaultTable d{};
    // The end slot is included on purpose, so the -1 that closes the table is copied too.
    for (std::int32_t p = 0; p <= kKindParamEnd[kind]; ++p) d[p] = info[p].defaultValue;
    if (kind == kChannelInput) {
        // Hits 48, 53, 58, 63, 68 and 73, the last switch of each send. The info table still says
        // 0 there, so a parameter's plain default and its reset value can differ.
        for (std::int32_t n = 0; n < 6; ++n) d[48 + 5 * n] = 1;
        d[74] = 1;
    } else if (kind == kChannelOutput) {
        d[4] = 1;
    }
    return d;
}

// Objects in one source file are initialised in the order they are defined, so these must stay
// below the info tables they copy from.
const DefaultTable kInputDefaults = MakeDefaults(kInputInfo, kChannelInput);
const DefaultTable kReturnDefaults = MakeDefaults(kReturnInfo, kChannelReturn);
const DefaultTable kOutputDefaults = MakeDefaults(kOutputInfo, kChannelOutput);

// Entry i is the text for level 2i, counted in quarter decibels with 320 as 0 dB. Entry 1 gives (2
// - 320) * 25 = -7950, shown as -79.50, and entry 200 gives +20.00. Entry 0 is the bottom of the
// scale and has its own text.
void MakeLevelTexts() {
    std::snprintf(mixerLevelTexts[0], sizeof mixerLevelTexts[0], "-inf");
    for (std::int32_t i = 1; i < 201; ++i) {
        const std::int32_t hundredths = (2 * i - 320) * 25;
        // The sign is kept apart from the digits because the whole part can be zero: entry 159 is
        // -50 hundredths and must read -00.50.
        const char sign = hundredths < 0 ? '-' : (hundredths > 0 ? '+' : ' ');
        const std::int32_t magnitude = hundredths < 0 ? -hundredths : hundredths;
        std::snprintf(mixerLevelTexts[i], sizeof mixerLevelTexts[i], "%c%02d.%02d", sign, magnitude / 100,
                      magnitude % 100);
    }
}

// Labels are shown in the four mixer views and in the MultiTrack, so a change of labels has to
// reach all five.
void RedrawAllLabels() {
    RedrawFullMixerLabels();
    RedrawZoomMixerLabels();
    RedrawExplodedMixerLabels();
    PaintWideMixerNameBar();
    RedrawMultiTrack();
}

}  // namespace

const MixerParamInfo* const mixerParamInfo[3] = {kInputInfo.data(), kReturnInfo.data(), kOutputInfo.data()};
const std::int32_t* const ChannelDefaults[3] = {kInputDefaults.data(), kReturnDefaults.data(), kOutputDefaults.data()};

void InitMixer() {
    // Each pointer stays on its channel's row of the engine bank, so later writes to the bank are
    // seen through it.
    for (std::int32_t c = 0; c < kMixerChannels; ++c) engineValuePointers[c] = mixerEngineParams[c];
    // Written out by hand from the layout: 66 * 120 = 7920 words, times 4 is 31680 bytes, and 72
    // labels of 24 bytes make 1728. They must change along with the constants in the header.
    mixerWordsPerBank = 7920;
    mixerBankBytes = 31680;
    labelBankBytes = 1728;
    mixerFirstReturn = 48;
    mixerFirstOutput = 54;
    mixerChannelCount = 66;
    // The custom taper has to be in preset 4 before SetFaderTaper runs, since the preferences may
    // select that very preset.
    for (std::int32_t i = 0; i < 12; ++i) faderTaperPresets[4][i] = prefs.customTaper[i];
    SetFaderTaper(prefs.faderTaper, 0);
    for (auto& count : soloCounts) count.store(0, std::memory_order_relaxed);
    for (MixerBank* bank : {&mixerParams, &mixerStaticParams, &mixerOffsetParams, &mixerGangResidual,
                            &mixerEngineParams, &mixerDrawnParams})
        std::memset(*bank, 0, sizeof(MixerBank));
    // The automation bank is filled with -1, not 0, because 0 is a valid value for most parameters
    // while no parameter has a negative minimum.
    for (auto& record : mixerAutomationParams)
        for (std::int32_t& word : record) word = -1;
    for (std::int32_t kind = 0; kind < 3; ++kind) {
        // Runs through the end slot as well, so the plain arrays carry the closing -1 of each
        // kind.
        for (std::int32_t p = 0; p <= kKindParamEnd[kind]; ++p) {
            kindResetDefaults[kind][p] = ChannelDefaults[kind][p];
            kindParamDefault[kind][p] = mixerParamInfo[kind][p].defaultValue;
            kindParamMin[kind][p] = mixerParamInfo[kind][p].minimum;
            kindParamMax[kind][p] = mixerParamInfo[kind][p].maximum;
            kindParamContinuous[kind][p] = mixerParamInfo[kind][p].continuous;
        }
    }
    // Offsets start from the plain defaults, not the reset values: an input's parameter 74 is 0
    // here but 1 in the static mix after the reset. The loop stops before the end slot, so no -1
    // gets in.
    for (std::int32_t c = 0; c < kMixerChannels; ++c) {
        const std::int32_t kind = channelKinds[c];
        for (std::int32_t p = 0; p < kKindParamEnd[kind]; ++p) mixerOffsetParams[c][p] = kindParamDefault[kind][p];
    }
    // Half-decibel steps in tenths: step 0 is -150, step 30 is 0 and step 60 is 150.
    for (std::int32_t step = 0; step < 61; ++step) eqGainTable[step] = step * 5 - 150;
    MakeLevelTexts();
    // The static mix holds the kind defaults even before the clear below, so a
    // start without the default template never sees an all-zero console.
    ResetMixerToKindDefaults();
    // The clear without a default template, until the session's clear loads one.
    for (std::int32_t c = 0; c < 48; ++c) preFxBeforeEqDyn[c] = dynBeforeEq[c] = 0;
    SetRecordTapBeforeEqDyn(0);
    ResyncMixerValues(1);
    ResetMixerChannelOrder();
    RebuildSolos();
    ClearMixerToDefault(0);
    SetFaderTaper(prefs.faderTaper, 0);
    InitChannelMemoryCells();
    // The mixer windows belong to the program's main window; without one
    // (the mixer's own tests) there is nothing to own them.
    if (mainHwnd != 0) {
        CreateFullMixerWindow();
        CreateZoomMixerWindow();
        CreateExplodedMixerWindow();
        CreateWideMixerWindow();
    }
}

void ResetStaticChannelToKindDefaults(std::int32_t channel) {
    const std::int32_t kind = channelKinds[channel];
    // The end slot of kindResetDefaults holds -1, so copying a full record would put that into the
    // static mix. For an output, words 41 to 119 become 0 instead.
    for (std::int32_t p = 0; p < kChannelParams; ++p)
        mixerStaticParams[channel][p] = p < kKindParamEnd[kind] ? kindResetDefaults[kind][p] : 0;
}

// Writes the static bank, the gang residuals and the labels, but not mixerParams, which InitMixer
// brings in line afterwards with ResyncMixerValues.
void ResetMixerToKindDefaults() {
    for (std::int32_t c = 0; c < kMixerChannels; ++c) {
        ResetStaticChannelToKindDefaults(c);
        for (std::int32_t p = 0; p < kKindParamEnd[channelKinds[c]]; ++p) mixerGangResidual[c][p] = 0;
    }
    std::memset(channelLabels, 0, sizeof channelLabels);
    // Must follow the channel resets, as it reads the static records. Each output resets with
    // parameter 4 on, so only the flag of output 0 ends up 1.
    UpdateOutputSelfAssignFlags();
}

// Replacing -1 loses no real setting, because the parameter ranges start at 0 or 1.
void ClearUnsetMixerValues() {
    for (auto& record : mixerStaticParams)
        for (std::int32_t& word : record)
            if (word == -1) word = 0;
}

void UpdateOutputSelfAssignFlags() {
    // Output k sits at channel 54 + k and its own switch at parameter 4 + k, so k = 2 reads
    // channel 56, parameter 6.
    for (std::int32_t k = 0; k < 12; ++k) outputSelfAssigned[k] = mixerStaticParams[54 + k][4 + k] != 0 ? 1 : 0;
}

// Leaves the output with a single assign switch on, its own: for output 3, channel 57, parameter
// 7. Numbers outside 0 to 11 are ignored.
void AssignOutputToSyncDevice(std::int32_t output) {
    if (output < 0 || output >= 12) return;
    const std::int32_t channel = 54 + output;
    for (std::int32_t p = 4; p <= 27; ++p) {
        // Switches that are off already are passed over, so the control surface only hears about
        // real changes.
        if (mixerParams[channel][p] == 0) continue;
        SetMixerParam(0, channel, p, 0, 0, 1, 0);
        PostCtrlOut(0, channel, p, 0);
    }
    outputSelfAssigned[output] = 1;
    SetMixerParam(0, channel, 4 + output, 1, 0, 1, 0);
    PostCtrlOut(0, channel, 4 + output, 1);
    // SetMixerParam draws nothing, so the strip is redrawn here, with the pan at 34 and the fader
    // at 36 as well as the switch.
    for (std::int32_t p : {4 + output, 34, 36}) RedrawMixerParam(GetMixerViewIndex(channel), p);
}

// With ask at 0 the labels go without a question. All 72 are emptied, the aux masters' included.
void ClearAllMixerLabels(std::int32_t ask) {
    if (ask != 0 && ShowMessageBox(mainHwnd, "Clear All Mixer Labels!\nAre You Sure?", "WARNING!", kBoxWarningFlags,
                                   kBoxOkCancel, -1, -1) != kAnswerOk)
        return;
    std::memset(channelLabels, 0, sizeof channelLabels);
    RedrawAllLabels();
}

void ClearSelectedMixerLabels(std::int32_t ask) {
    if (ask != 0 && ShowMessageBox(mainHwnd, "Clear Selected Mixer Labels!\nAre You Sure?", "WARNING!",
                                   kBoxWarningFlags, kBoxOkCancel, -1, -1) != kAnswerOk)
        return;
    // The selection covers only the 66 channels, so the aux masters' labels at 66 to 71 stay. A
    // zero in the first byte is enough to end the text.
    for (std::int32_t c = 0; c < kMixerChannels; ++c)
        if (mixerSelection[c] != 0) channelLabels[c][0] = '\0';
    RedrawAllLabels();
}
