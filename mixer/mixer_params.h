// The mixer parameter model: the 66 channels of 120 parameters in their banks,
// labels, groups, order, selection, solos and signal-flow flags, the tables the
// views show values with, and the one parameter-change path.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct SessionFileLayout;
struct PrefsRecord;

// Mixer channels 0-47 inputs, 48-53 aux returns, 54-65 outputs.
enum ChannelKind : std::int32_t {
    kChannelInput = 0,
    kChannelReturn = 1,
    kChannelOutput = 2,
};
inline constexpr std::int32_t kMixerChannels = 66;
inline constexpr std::int32_t kChannelParams = 120;
inline constexpr std::int32_t kChannelLabels = 72;  // the channels, then the six aux masters

// Parameter numbers per kind that other subsystems read.
inline constexpr std::int32_t kInParamSource = 0;
inline constexpr std::int32_t kInParamMode = 4;
inline constexpr std::int32_t kInParamEqFirst = 5;  // Q, frequency, gain of band b at 5 + 3b
inline constexpr std::int32_t kInParamPreFxSwitch = 42;
inline constexpr std::int32_t kInParamPostFxSwitch = 43;
inline constexpr std::int32_t kInParamSolo = 102;
inline constexpr std::int32_t kInParamMute = 103;
inline constexpr std::int32_t kInParamPan = 104;
inline constexpr std::int32_t kInParamFader = 106;
inline constexpr std::int32_t kRetParamSource = 8;
inline constexpr std::int32_t kRetParamSolo = 43;
inline constexpr std::int32_t kOutParamSolo = 39;
inline constexpr std::int32_t kOutParamPan = 34;
inline constexpr std::int32_t kOutParamFader = 36;

// Levels 0-400 in quarter decibels (320 = 0 dB); pan 0-320, 160 centre.
struct MixerChannelRecord {
    std::int32_t params[kChannelParams];
};
static_assert(sizeof(MixerChannelRecord) == 480);

// One bank of values; the session chunk "MIXER TEMPLATE" is one whole bank.
using MixerBank = std::int32_t[kMixerChannels][kChannelParams];
static_assert(sizeof(MixerBank) == 31680);
extern MixerBank mixerParams;  // shown and edited: static values overridden by due automation
extern MixerBank mixerStaticParams;
extern MixerBank mixerAutomationParams;
extern MixerBank mixerDrawnParams;
extern MixerBank mixerOffsetParams;
extern MixerBank mixerOffsetReference;
extern MixerBank mixerGangResidual;
// What the running strips read; also called mixerLiveParams by the views.
extern MixerBank mixerEngineParams;
extern std::int32_t* engineValuePointers[kMixerChannels];
extern std::int32_t channelKinds[kMixerChannels];

extern char channelLabels[kChannelLabels][24];
struct MixerGroups {
    std::int32_t members[32][68];
    char names[32][48];
};
extern MixerGroups mixerGroups;
extern std::int32_t preFxBeforeEqDyn[48];
extern std::int32_t dynBeforeEq[48];
extern std::int32_t recordTapBeforeEqDyn;

// The interface thread orders the strips with SetMixerChannelOrder; other
// threads look them up with ChannelAtStrip and GetMixerViewIndex.
extern std::int32_t mixerChannelOrder[kMixerChannels];
extern std::int32_t mixerChannelOrderInverse[kMixerChannels];
// The interface moves the hot strip; the view-redraw thread sends by it and the
// MIDI-control-in thread acts on it.
extern std::atomic<std::int32_t> hotStrip;
extern std::int32_t mixerSelection[kMixerChannels];
extern std::int32_t selectedChannelCount;
extern std::int32_t mixerBankIndex;
extern std::int32_t mixerFollowPending;
extern std::int32_t directMixerChange;
// Set around a change made by the interface or the MIDI-control-in thread, each
// under mixerViewLock; the control-out conditions read it on the view-redraw thread.
extern std::atomic<std::int32_t> forceStaticWrite;

// The mix thread reads the solo totals while the solo operations change them.
extern std::atomic<std::int32_t> soloCount;
extern std::atomic<std::int32_t> outputSoloCount;
extern std::int32_t soloMode;
// The MIDI-control-in thread reads and clears it as the interface does.
extern std::atomic<std::int32_t> soloFollowsHotTrack;
extern std::int32_t hotSoloPosition;  // strip the hot-track solo holds, -1 none
extern std::atomic<std::int32_t> soloLampLit;
extern std::int32_t soloCtrlClearSuppressed;

extern std::int32_t inputLeftInUse[12];  // 0 free, 1 input channel, 2 aux return, 10 record
extern std::int32_t inputRightInUse[12];

// The meter options: the menu sets them while the meter thread paints by them.
extern std::atomic<std::int32_t> meterPeakHoldMode;  // 1 off, 2 infinite, else the hold count
extern std::atomic<std::int32_t> meterPeakLineHeight;
extern std::atomic<std::int32_t> fullMixerMetersOn;
extern std::atomic<std::int32_t> otherMixerMetersOn;

extern std::int32_t eqGainTable[61];  // tenths of a decibel, -150 to +150; set by InitMixer
extern char mixerLevelTexts[201][20];  // one per even level 0-400; set by InitMixer
struct GateDisplayTexts {
    const char (*attack)[10];
    const char (*release)[10];
    const char (*threshold)[10];
};
extern GateDisplayTexts gateDisplayTexts;

// Per kind: default, minimum, maximum, and 1 for values that may ramp and offset.
struct MixerParamInfo {
    std::int32_t defaultValue;
    std::int32_t minimum;
    std::int32_t maximum;
    std::int32_t continuous;
};
inline constexpr std::int32_t kKindParamEnd[3] = {118, 58, 41};  // the -1 record of each kind
extern const MixerParamInfo* const mixerParamInfo[3];
// The values a cleared channel takes; -1 at the kind's end slot.
extern const std::int32_t* const ChannelDefaults[3];
extern std::int32_t kindParamDefault[3][kChannelParams];
extern std::int32_t kindParamMin[3][kChannelParams];
extern std::int32_t kindParamMax[3][kChannelParams];
extern std::int32_t kindParamContinuous[3][kChannelParams];
extern std::int32_t kindResetDefaults[3][kChannelParams];
extern std::int32_t mixerWordsPerBank;
extern std::int32_t mixerBankBytes;
extern std::int32_t labelBankBytes;
extern std::int32_t mixerFirstReturn;
extern std::int32_t mixerFirstOutput;
extern std::int32_t mixerChannelCount;
// 1 when output n's own out-assign switch is on in the static mix: it drives device pair n.
extern std::int32_t outputSelfAssigned[12];

void InitMixer();
void ResetMixerToKindDefaults();
// One channel's static record to its kind's reset values; words from the
// kind's end slot on carry no parameter and become 0.
void ResetStaticChannelToKindDefaults(std::int32_t channel);
void ClearUnsetMixerValues();
void ResyncMixerValues(std::int32_t flag);
// section 0 whole, 1 EQ, 2 dynamics, 3 effects, 4 aux; mode 100-103.
void CopyChannelSection(std::int32_t channel, std::uint32_t position, MixerChannelRecord* dest,
                        const MixerChannelRecord* src, std::int32_t section, std::int32_t mode);
// Mirrors to the stations and stores in the banks; draws nothing.
void SetMixerParam(std::int32_t bank, std::int32_t channel, std::int32_t param, std::int32_t value,
                   std::int32_t ramp, std::int32_t slope, std::int32_t residual);
// SetMixerParam into the static bank as well, whatever automation does.
void SetStaticMixerParam(std::int32_t channel, std::int32_t param, std::int32_t value, std::int32_t minimum,
                         std::int32_t maximum);
void RedrawMixerParam(std::int32_t channel, std::int32_t param);
std::int32_t GetMixerViewIndex(std::int32_t channel);
void ClearMixerChannel();
void ClearAllMixerLabels(std::int32_t ask);
void ClearSelectedMixerLabels(std::int32_t ask);
void ClearMixerGroups(std::int32_t flag);
void ShowGroupMenu(std::int32_t flag);
void SelectAllChannelsOfKind(std::int32_t kind, std::int32_t forMultiTrack);
void ClearMixerChannelSelection();
void ResetMixerChannelOrder();
void SyncMixerOrderToMultiTrack();
void UpdateOutputSelfAssignFlags();
void AssignOutputToSyncDevice(std::int32_t output);
void SetRecordTapBeforeEqDyn(std::int32_t on);
void ToggleRecordTapBeforeEqDyn();
void ShowEqDynSignalFlowMenu();
void ShowPreFxSignalFlowMenu();

void RebuildSolos();
void ClearAllSolos(std::int32_t flag);
void SoloChannelOn(std::int32_t position);
void SoloChannelOff(std::int32_t position);
void StartHotTrackSolo();
void MoveHotTrackSolo(std::int32_t hotRow, std::int32_t flag);

void ShowCustomTaperEditor();
void SetMeterPeakHold(std::int32_t mode);
void SetMeterResponse(std::int32_t mode);
void ToggleMixerMetersActive(std::int32_t which);
void SetFullMixerLabelPosition(std::int32_t position);
void ToggleMixerNavigationLink(std::int32_t link);
void ToggleMixerVOffsetFKeyLink();
// The preference words the mixer keeps in words of its own: Open applies
// them (moving the checks), Save takes them back.
void ApplyMixerPreferences();
void StoreMixerPreferences(PrefsRecord& record);

// 1 on failure.
std::int32_t AllocChannelMemoryBuffers();
void FreeChannelMemoryBuffers();
void InitChannelMemoryCells();

// The fader taper: six level nodes, then the travel percent at each. Read by
// the value mappings on the control-in and hover threads, hence atomic.
extern std::atomic<std::int32_t> FaderTaper[12];
extern std::int32_t faderTaperCode;  // 0 Standard Log, 1 Expanded, 2 Condensed, 3 Linear, 4 Custom
extern std::int32_t faderTaperPresets[5][12];  // preset 4 is the custom one the preferences keep
extern std::atomic<std::int32_t> customTaperEditing;
// The menus' taper choice: preset code 0-4; refresh recomputes and resends
// every fader at its new travel.
void SetFaderTaper(std::int32_t code, std::int32_t refresh);

// The session chunks "MIXER LABELS   " and "MIXER TEMPLATE ": tag, byte count
// and block, little-endian, as this layout holds them.
inline constexpr std::size_t kMixerLabelsChunkBytes = 16 + 4 + kChannelLabels * 24;
inline constexpr std::size_t kMixerTemplateChunkBytes = 16 + 4 + sizeof(MixerBank);
void PutMixerLabelsChunk(std::uint8_t* chunk);
void PutMixerTemplateChunk(std::uint8_t* chunk);
// A stored block of bytes length. A block of this layout's size from a file of
// the current channel layout is taken straight; any other is distributed per
// kind in the file's order, and what it does not reach keeps the defaults
// (empty labels, the kinds' reset values). Only whole labels and records are
// taken. The template block ends with ClearUnsetMixerValues.
void TakeMixerLabelsBlock(const std::uint8_t* block, std::size_t bytes, const SessionFileLayout& layout);
void TakeMixerTemplateBlock(const std::uint8_t* block, std::size_t bytes, const SessionFileLayout& layout);

// Strip positions of the channels that follow the current change, -1 ended.
extern std::int32_t groupGangList[kMixerChannels + 1];
extern std::int32_t groupGangCount;

// The solo switch of a kind: input 102, return 43, output 39.
std::int32_t SoloParamOfKind(std::int32_t kind);

// How the followers of a gang take the change: the same value (switches and
// lists), the leader's move with each follower's residual, or that move per
// half of an XY word.
enum MixerGangStep : std::int32_t {
    kGangAbsolute = 0,
    kGangRelative = 1,
    kGangXy = 2,
    kGangNone = 3,  // the clicked channel alone
};
// One control change with what the sequence needs besides the value: the
// control's range, the zone's extra redraws, the gang step and the running
// flag that automation entries carry.
struct MixerChange {
    std::int32_t channel;
    std::int32_t param;
    std::int32_t value;
    std::int32_t minimum;
    std::int32_t maximum;
    std::int32_t redraw1 = -1;
    std::int32_t redraw2 = -1;
    MixerGangStep gang = kGangAbsolute;
    std::int32_t running = 0;
    std::int32_t gangUnchanged = 0;  // a step arrow moves the followers even when the leader stays
};
// The change sequence every control source runs: the model, the four views,
// the control surface, automation, the modified mark and the gang.
void ChangeMixerParam(const MixerChange& change);
// The station message a change is mirrored with (0 none), sent already.
std::int32_t MirrorMixerChange(std::int32_t channel, std::int32_t param, std::int32_t value);

// View coordination.
extern std::int32_t mixerLoadHold;  // while non-zero an order reset rebuilds nothing
std::int32_t ChannelAtStrip(std::int32_t position);
void SetMixerChannelOrder(const std::int32_t* order);
void RedrawAllMixerStrips(std::int32_t full);
void RedrawMixerNameBars();
void SetMixerHotPosition(std::int32_t position);
void ClearOutputAssigns(std::int32_t position);

// Solo.
void ApplySoloState();

// Groups and selection.
extern std::int32_t selectionLastStrip;
extern std::int32_t selectionAnchor;
extern std::int32_t selectionDragActive;
void CollectSelectedChannels(std::int32_t channel);
void InvertSelectionMark(std::int32_t position);
void ToggleChannelSelection(std::int32_t position);
void SelectMixerChannelsByMouse(std::int32_t dragging);
void EndMixerSelectionDrag();
void SelectMixerGroup(std::int32_t group, std::int32_t forMultiTrack);

// Aux-send bulk operations on aux n (1-6) of every input.
void DuplicateAuxMix(std::int32_t source, std::int32_t n);
void EngageAuxMix(std::int32_t n);
void DisengageAuxMix(std::int32_t n);
void SetAuxMixPreFader(std::int32_t n);
void SetAuxMixPostFader(std::int32_t n);
void ClearAuxMix(std::int32_t n);
void SoloAuxMixOutDevice(std::int32_t n);
