// Automation: the entry lists per layer and channel, writing, chasing, editing
// and the Automation Gallery view.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/view_management.h"
#include "platform/base/types.h"

// 0-118 a channel parameter, 119 a plug-in parameter.
using AutomationParamId = std::int32_t;
inline constexpr AutomationParamId kPluginAutomationParam = 119;

struct AutomationEntry {
    std::int32_t state;  // 5 in use, -1 end marker
    std::uint32_t position;
    std::int32_t engineRunning;
    std::int32_t slope;  // samples, 0 jump
    std::int32_t zero;
    AutomationParamId param;
    std::int32_t value;
    std::int32_t minimum;
    std::int32_t maximum;
    std::int32_t pluginParam;  // plug-in words: parameter 119 only, else -1
    std::int32_t pluginModule;
    std::int32_t pluginPatch;
    std::int32_t spare[4];
};
static_assert(sizeof(AutomationEntry) == 64);
static_assert(offsetof(AutomationEntry, pluginPatch) == 44);

struct AutomationList {
    AutomationEntry* entries = nullptr;
    std::int32_t capacity = 0;  // initially 20
    std::int32_t count = 0;
};
extern AutomationList automationLists[4][66];

extern std::int32_t automationWrite;
// Offset mode: control moves become offsets against the automation; with the
// capture variant the next resync takes the shown values as the reference.
extern std::int32_t automationOffsetMode;
extern std::int32_t offsetReferenceCapture;
extern std::int32_t automationTypeFilter;
extern std::int32_t showAutomationMarks;
extern std::int32_t dimmedAutomationView;
extern std::int32_t defaultMuteSlope;
extern std::int32_t defaultFaderSlope;
extern std::int32_t defaultPanSlope;
extern char galleryFolder[260];

// layer -1 is the channel's current layer; 1 after "Max Automation Entry Limit Reached!".
std::int32_t AppendAutomationEntry(std::int32_t layer, std::int32_t channel, std::uint32_t position,
                                   std::int32_t third, AutomationParamId param, std::int32_t value,
                                   std::int32_t minimum, std::int32_t maximum, std::int32_t slope);
void ResetAutomationList(std::int32_t track, std::int32_t layer);
void SortAutomationList(std::int32_t channel, std::int32_t layer);
void NormalizeAutomationLists();
// 0 when an entry moved or was copied, 1 otherwise.
std::int32_t CopyAutomationRange(std::int32_t destRow, std::int32_t destLayer,
                                 std::int32_t paramFilter, std::int32_t kindFilter,
                                 std::uint32_t from, std::uint32_t to, std::int32_t sourceRow,
                                 std::int32_t sourceLayer, std::uint32_t amount,
                                 std::int32_t earlier, std::int32_t copy);
std::int32_t DeleteAutomationRange(std::int32_t row, std::int32_t layer, std::int32_t paramFilter,
                                   std::int32_t kindFilter, std::uint32_t from, std::uint32_t to);
void OffsetAutomationValues(std::int32_t channel, AutomationParamId param, std::int32_t delta);
void RemapPluginAutomationModules();
void RefreshAutomationState(std::uint32_t position, std::int32_t flag);
void DispatchAutomationDisplay();
// Sets the engine's value and live strip state; minimum and maximum -1 are the
// kind's limits, slope -1 the parameter's default ramp, 1 a jump.
void ApplyAutomationValue(std::int32_t bank, std::int32_t channel, std::int32_t param, std::int32_t value,
                          std::int32_t minimum, std::int32_t maximum, std::int32_t slope);
void ChaseAutomation(std::uint32_t position);
// Called under engineLock.
void ChaseTrackAutomation(std::int32_t channel, std::uint32_t enginePosition);
void WriteAutomationEntry(std::int32_t layer, std::int32_t channel, std::uint32_t position,
                          std::int32_t running, std::int32_t param, std::int32_t value,
                          std::int32_t a, std::int32_t b);
// 0 at once while automationWrite is off.
std::int32_t WritePluginAutomationEntry(std::int32_t module, std::int32_t instance,
                                        std::int32_t channel, std::int32_t control,
                                        std::int32_t value, std::int32_t minimum,
                                        std::int32_t maximum);

void ClearAllAutomation();
void ChangeMarkedAutomationSlope(std::int32_t flag);
void SetDefaultAutomationSlope(std::int32_t slot);
void UpdateSlopeMenuTexts(std::int32_t slot);
void FadeToNextAutomationEntry(std::int32_t shift);
void SnapshotChannelToAutomation();
void LocateAutomationEntry();
void ClearMarkedAutomation(std::int32_t allTracks);
std::int32_t DragAutomationBlock();
std::int32_t DropAutomationBlock();
void MoveCopyMarkedAutomation(std::int32_t copy, std::int32_t a, std::int32_t keyEnd);
void BeginStretchAutomation(std::int32_t flag);
void EndStretchAutomation();
void ApplyOffsetToAutomation(std::int32_t quiet);
void ToggleAutomationTypeFilter(std::int32_t on);
void ShowAutomationTypeMenu();
void NudgeAutomatedFader(std::int32_t row, std::int32_t up);
void DrawAutomationMarks(std::int32_t row, std::int32_t blit);

// Zones: File, Insert To MT.
extern ListViewState automationGalleryView;
std::int32_t CreateAutomationGallery();
void DestroyAutomationGallery();
void LayoutAutomationGallery();
void DrawAutomationGalleryTitle(std::int32_t redrawBar);
void LoadAutomationGalleryFolder();

// The window procedure of the class the start-up registers for this view.
plat::LResult AutomationGalleryWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                       plat::LParam lParam);
