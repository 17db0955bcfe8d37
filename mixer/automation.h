// Automation: the entry lists per layer and channel, writing, chasing, editing
// and the Automation Gallery view.
//
// Lists change on the user-interface and MIDI-control-in threads while the mix
// and meter-display threads walk them: every change and every walk holds
// automationLock (taken after engineLock, never around a redraw or a post).
// Growth allocates outside the lock and swaps the block under it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "app/view_management.h"
#include "platform/base/types.h"

// 0-118 a channel parameter, 119 a plug-in parameter.
using AutomationParamId = std::int32_t;
inline constexpr AutomationParamId kPluginAutomationParam = 119;
inline constexpr std::int32_t kAutomationEntryState = 5;
inline constexpr std::int32_t kFreshAutomationEntries = 20;

// The same 64 bytes in memory, in the session file and in preset files.
struct AutomationEntry {
    std::int32_t state;  // 5 in use, -1 end marker
    std::uint32_t position;
    std::int32_t writtenWhileRunning;  // kept, never acted on
    std::int32_t slope;                // samples; 1 (and a stored 0) jumps
    std::int32_t reserved;
    AutomationParamId param;
    std::int32_t value;
    std::int32_t minimum;
    std::int32_t maximum;
    std::int32_t control;  // plug-in words: parameter 119 only, else -1
    std::int32_t module;
    std::int32_t instance;
    std::int32_t spare[4];
};
static_assert(sizeof(AutomationEntry) == 64);
static_assert(offsetof(AutomationEntry, slope) == 12);
static_assert(offsetof(AutomationEntry, param) == 20);
static_assert(offsetof(AutomationEntry, control) == 36);
static_assert(offsetof(AutomationEntry, instance) == 44);

// entries[count] is the end marker; entries are ordered by position.
struct AutomationList {
    AutomationEntry* entries = nullptr;
    std::int32_t capacity = 0;  // initially 20
    std::int32_t count = 0;
};
extern AutomationList automationLists[4][66];

// The last point write, so a write during play continues from its index.
struct AutomationWriteMark {
    std::int32_t param = -1;
    std::int32_t control = -1;
    std::int32_t track = -1;
    std::uint32_t position = 0;
    std::int32_t index = 0;
};
extern AutomationWriteMark lastAutomationWrite;

// A next-due event: position 0xFFFFFFFF when none follows.
struct AutomationNext {
    std::uint32_t position = 0xFFFFFFFF;
    std::uint32_t index = 0;
};
// The display walk's pairs (guarded by automationLock); the engine's own pairs
// live in channelMix and auxMasterAutomationNext.
extern AutomationNext automationDisplayNext[66];
// Tracks whose current list held entries at the last chase, ended by -1.
extern std::int32_t automationActiveTracks[67];
// param, track, control, module, instance, min, max; -1 none.
extern std::int32_t hotTrackAutomationType[7];
extern std::int32_t automationFilterType[7];
// Set while a channel memory is recalled, so its writes redraw once at the end.
extern std::int32_t channelRecallInProgress;

// The write switch and offset mode are flipped by the interface thread; the
// change path reads them on the MIDI-control-in and hover threads as well,
// and the mix thread reads offset mode. Each is one word on its own.
extern std::atomic<std::int32_t> automationWrite;
// Offset mode: control moves become offsets against the automation; with the
// capture variant the next resync takes the shown values as the reference.
extern std::atomic<std::int32_t> automationOffsetMode;
extern std::int32_t offsetReferenceCapture;
extern std::int32_t automationTypeFilter;
extern std::int32_t showAutomationMarks;
extern std::int32_t dimmedAutomationView;
extern std::int32_t defaultMuteSlope;
extern std::int32_t defaultFaderSlope;
extern std::int32_t defaultPanSlope;
extern char galleryFolder[260];
extern char lastMixFolder[260];  // where presets were last saved

// --- lists ---

// The list of the track's current layer (layer -1) or of the given layer.
AutomationList& AutomationListOf(std::int32_t layer, std::int32_t track);
// Room for n entries and the end marker; 1 after "Max Automation Entry Limit Reached!".
std::int32_t EnsureAutomationRoom(std::int32_t layer, std::int32_t track, std::int32_t n);
// Whether an entry matches a range operation's filter on a track of the given kind.
bool AutomationFilterMatches(const AutomationEntry& e, std::int32_t trackKind, std::int32_t filterParam,
                             std::int32_t filterKind);
// layer -1 is the channel's current layer; 1 after "Max Automation Entry Limit Reached!".
std::int32_t AppendAutomationEntry(std::int32_t layer, std::int32_t track, std::uint32_t position,
                                   std::int32_t writtenWhileRunning, AutomationParamId param, std::int32_t value,
                                   std::int32_t minimum, std::int32_t maximum, std::int32_t slope);
void ResetAutomationList(std::int32_t track, std::int32_t layer);
void SortAutomationList(std::int32_t track, std::int32_t layer);
void NormalizeAutomationLists();
void RemapPluginAutomationModules();
// Rows are MultiTrack display rows; ranges include their end. 0 when entries
// moved or were copied, 1 otherwise.
std::int32_t CopyAutomationRange(std::int32_t destRow, std::int32_t destLayer, std::int32_t filterParam,
                                 std::int32_t filterKind, std::uint32_t start, std::uint32_t end,
                                 std::int32_t sourceRow, std::int32_t sourceLayer, std::uint32_t offset,
                                 std::int32_t negative, std::int32_t keepSource);
std::int32_t DeleteAutomationRange(std::int32_t row, std::int32_t layer, std::int32_t filterParam,
                                   std::int32_t filterKind, std::uint32_t start, std::uint32_t end);
// Adds delta to the current list's entries of param, each within its own limits.
void OffsetAutomationValues(std::int32_t track, AutomationParamId param, std::int32_t delta);

// --- writing ---

// Point write of a channel parameter at position; 0 written, 1 not.
std::int32_t WriteAutomationEntry(std::int32_t layer, std::int32_t track, std::uint32_t position,
                                  std::int32_t writtenWhileRunning, AutomationParamId param, std::int32_t value,
                                  std::int32_t minimum, std::int32_t maximum);
// The marked-area form: the value from markBegin, the earlier value back at markEnd.
std::int32_t WriteAutomationRange(std::int32_t layer, std::int32_t track, std::int32_t slope, AutomationParamId param,
                                  std::int32_t value, std::int32_t minimum, std::int32_t maximum);
// 0 at once while automationWrite is off.
std::int32_t WritePluginAutomationEntry(std::int32_t module, std::int32_t instance, std::int32_t track,
                                        std::int32_t control, std::int32_t value, std::int32_t minimum,
                                        std::int32_t maximum);
std::int32_t WritePluginAutomationRange(std::int32_t module, std::int32_t instance, std::int32_t track,
                                        std::int32_t control, std::int32_t value, std::int32_t minimum,
                                        std::int32_t maximum);
// Sets the engine's value and live strip state; minimum and maximum -1 are the
// kind's limits, slope -1 the parameter's default ramp, 1 a jump.
void ApplyAutomationValue(std::int32_t bank, std::int32_t track, AutomationParamId param, std::int32_t value,
                          std::int32_t minimum, std::int32_t maximum, std::int32_t slope);

// --- chase, playback, display ---

void ChaseAutomation(std::uint32_t position);
void ChaseAutomationForRender(std::uint32_t position);
// Re-chases one track while the engine runs; called under engineLock.
void ChaseTrackAutomation(std::int32_t track, std::uint32_t position);
// Mix thread: after a step of the track that ended at its due position.
void AdvanceTrackAutomation(std::int32_t track);
void AdvanceAuxMasterAutomation(std::int32_t returnTrack);
// Mix thread, automationLock held: the entries due at a channel's engine
// position (auxMaster: a return's aux-master walk), copied to out when each
// one's param passes playsAhead and room holds them, with the engine pair
// moved past them; -1 leaves the pair for the advance when one does not pass.
// The mix cycle plays them inside a block.
std::int32_t TakeDueAutomation(std::int32_t track, bool auxMaster, bool (*playsAhead)(std::int32_t, AutomationParamId),
                               AutomationEntry* out, std::uint32_t room);
// What the advance does with each of those entries.
void PlayTakenAutomation(std::int32_t track, const AutomationEntry& entry);
std::int32_t RefreshAutomationState(std::uint32_t position, std::int32_t redraw);
void DispatchAutomationDisplay();
// row 0-65 one display row, 66 or more every visible row, -2 the dirty rows.
std::int32_t DrawAutomationMarks(std::int32_t row, std::int32_t blit);

// --- editing ---

extern std::uint32_t stretchEdge;
extern std::int32_t stretchActive;
std::int32_t StretchAutomationRange(std::int32_t row, std::int32_t filterParam, std::int32_t filterKind,
                                    std::uint32_t start, std::uint32_t end, std::uint32_t newPosition,
                                    std::int32_t endMoves);
// The slope of the first matching entry in the range, or -1.
std::int32_t FindAutomationEntryInRange(std::int32_t row, std::int32_t filterParam, std::int32_t filterKind,
                                        std::uint32_t start, std::uint32_t end);
// slope -1: each entry gets the distance to the next matching one.
std::int32_t SetAutomationSlopeInRange(std::int32_t row, std::int32_t filterParam, std::int32_t filterKind,
                                       std::uint32_t start, std::uint32_t end, std::int32_t slope);
void LocateAutomationEntry();
void ClearAllAutomation(std::int32_t row, std::int32_t skipConfirmation);
void ClearMarkedAutomation(std::int32_t allTracks);
void MoveCopyMarkedAutomation(std::int32_t copy, std::int32_t sourceRow, std::int32_t alignEnd);
std::int32_t DragAutomationBlock();
std::int32_t DropAutomationBlock();
void BeginStretchAutomation(std::int32_t startDrag);
void EndStretchAutomation();
void ChangeMarkedAutomationSlope(std::int32_t skipConfirmation);
void NudgeAutomatedFader(std::int32_t row, std::int32_t down);
void SnapshotChannelToAutomation();

// --- type filter, default slopes, offsets ---

void ToggleAutomationTypeFilter(std::int32_t redraw);
void ShowAutomationTypeMenu();
void ScrollToAutomationParam(AutomationParamId param, std::int32_t kind, std::int32_t track);
void SetDefaultAutomationSlope(std::int32_t which);
// The slope in samples, or -1 when cancelled.
std::int32_t AskAutomationSlope(std::int32_t current);
void UpdateSlopeMenuTexts(std::int32_t which);
// Milliseconds typed or shown for a slope at the session rate.
std::uint32_t SlopeSamplesToMs(std::int32_t samples);
std::int32_t SlopeMsToSamples(std::uint32_t ms);
void UpdateAutomationOffsets(std::int32_t channel);
void ApplyOffsetToAutomation(std::int32_t discard);

// --- fades ---

void FadeToNextAutomationEntry(std::int32_t upOnly);
void FadeXyPanToNextAutomationEntry(std::int32_t upOnly, std::int32_t kind, AutomationParamId param);

// --- presets and the Automation Gallery ---

void SaveAutomationPresetFile();
void InsertAutomationPresetFile();

// Zones: File, Insert To MT.
extern ListViewState automationGalleryView;
// The gallery's File and Insert To MT buttons, in client coordinates.
plat::Rect AutomationGalleryFileZone();
plat::Rect AutomationGalleryInsertZone();
std::int32_t CreateAutomationGallery();
void DestroyAutomationGallery();
void LayoutAutomationGallery();
void DrawAutomationGalleryTitle(std::int32_t redrawBar);
// pattern nullptr asks for a folder first.
void LoadAutomationGalleryFolder(const char* pattern = nullptr);
void DrawAutomationPresetPreview(plat::DcH dc);

// The window procedure of the class the start-up registers for this view.
plat::LResult AutomationGalleryWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                       plat::LParam lParam);
