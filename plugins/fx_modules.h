// Effect-module hosting as the workstation sees it: the module list, the
// per-channel patches, module state, broadcasts to the modules, the request
// handler, and the four FX views.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "app/view_management.h"
#include "platform/base/sync.h"
#include "platform/base/types.h"
#include "platform/plugin/library.h"
#include "shared/fx_call_block.h"

// 0-499; 0x80000 + the saved index names a saved module that is not installed.
using FxModuleIndex = std::int32_t;
inline constexpr FxModuleIndex kMissingFxModule = 0x80000;
inline constexpr std::int32_t kMaxFxModules = 500;
enum FxModuleKind : std::int32_t {
    kFxNative = 0,
    kFxDirectX = 1,
    kFxVst = 2,
};

struct FxModuleList {
    char displayName[kMaxFxModules][128];
    std::uint32_t groupMask[kMaxFxModules];  // group k is bit k - 1
    std::int32_t kind[kMaxFxModules];
    char missingName[kMaxFxModules][128];
    std::int32_t sessionRemap[kMaxFxModules];
    char videoModuleName[128];
    char midiModuleName[128];
    // The list-file line of a native module; what the VST host records for a plug-in.
    char fileName[kMaxFxModules][128];
    plat::LibraryH library[kMaxFxModules];
    FxInitFn initEntry[kMaxFxModules];
    FxMainHandlerEntry mainEntry[kMaxFxModules];
    FxProcessBufferFn processEntry[kMaxFxModules];
    FxChangePositionFn positionEntry[kMaxFxModules];
    std::int32_t useCount[kMaxFxModules];  // under activeFxLock
    std::int32_t hostHasModule[kMaxFxModules];
};
extern FxModuleList fxModules;
extern std::int32_t fxModuleCount;
extern FxCallBlock fxCallBlock;
// Held (re-entrant) by whoever writes the block's command words and calls a
// module through the command layer, the broadcasts or the MIDI host: the
// interface thread and the thread that starts or stops the engine. The
// DirectX and VST patch records' module and channel words are written under it
// too, and the automation commands read them under it. The mix thread and the
// meter-display thread only try it, so no wait for it can close a circle with
// theirs. It is taken inside automationLock, engineLock and fxPatchLock; a
// request and the plug-in windows' own work let go of it (FxBlockLetGo).
extern plat::Lock fxCallBlockLock;
// A scope's hold of fxCallBlockLock: waits for it, or with tryOnly takes it
// only when it is free.
class FxBlockHold {
public:
    FxBlockHold();
    explicit FxBlockHold(bool tryOnly);
    ~FxBlockHold();
    FxBlockHold(const FxBlockHold&) = delete;
    FxBlockHold& operator=(const FxBlockHold&) = delete;
    bool held() const { return held_; }

private:
    bool held_;
};
// A request a module sends from inside a command runs on the interface thread
// with every lock the host may take: for that long the thread lets go of its
// holds of fxCallBlockLock and takes them back after. The module has its
// command's words copied by then, and the request's own commands hold the
// lock themselves.
class FxBlockLetGo {
public:
    FxBlockLetGo();
    ~FxBlockLetGo();
    FxBlockLetGo(const FxBlockLetGo&) = delete;
    FxBlockLetGo& operator=(const FxBlockLetGo&) = delete;

private:
    std::int32_t depth_;
};

// The modules with a use, in the order they got their first; under activeFxLock.
extern std::int32_t activeFxList[kMaxFxModules + 1];  // ended by -1
extern std::int32_t activeFxCount;

// A module of -1 ends a channel's slots. The engine reads the key-input
// columns and the running flag on the mix thread under fxPatchLock.
struct FxPatchSlot {
    std::int32_t module;
    std::int32_t instance;
    std::int32_t keyInputTrack = -1;  // pre and post patches only
    void* keyInputBuffer = nullptr;   // the module's own, maxBufferBytes long
    std::int32_t running = 0;         // started at this engine start
};
extern FxPatchSlot prePatchSlots[66][64];
extern FxPatchSlot postPatchSlots[66][64];
extern FxPatchSlot finalResPatchSlots[12][64];
extern std::int32_t prePatchActive[66];
extern std::int32_t postPatchActive[66];
extern std::int32_t finalResPatchActive[12];
extern std::int32_t prePatchBypassed[66];
extern std::int32_t postPatchBypassed[66];
extern std::int32_t finalResPatchBypassed[12];
extern std::int32_t finalResPatchFailed[12];
// Set by the mix thread, read by the title strip's painting.
extern std::atomic<std::int32_t> fxBufferChangeModule;  // -1 none
extern std::atomic<std::int32_t> fxBufferChangeChannel;
// Per input track the soft-synth output whose audio replaces the track's own
// (0 none) and whether it is a pair; set on the user-interface thread, read by the mix.
extern std::atomic<std::int32_t> trackSynthOutputs[48];
extern std::atomic<std::int32_t> trackSynthStereo[48];

struct FxChoicesGroups {
    std::int32_t defaultGroup;
    std::int32_t shownGroup;  // 0 "All PlugIns", 1-30
    char names[31][48];
    std::uint32_t usedMask;
};
extern FxChoicesGroups fxChoicesGroups;

// 0, 5 without memory for the block, 3 when the list file cannot be read.
std::int32_t LoadNativeFxModules();
void UnloadFxModules();
void ResetFxUses();
// Indices of 0x80000 and above are ignored.
void AddFxUse(FxModuleIndex module);
void ReleaseFxUse(FxModuleIndex module);
void UpdateUsedFxGroupMask();
// Deletes every instance and empties every patch (before a session is read or begun).
void ClearAllFxPatches();
void RefreshFxPatchLists(std::int32_t track);
// The patch edits: module -1 takes the FX Choices selection; rows are the
// patch views' rows, the selected one where an edit acts. The new instance, or -1.
std::int32_t AddPreFx(std::int32_t track, FxModuleIndex module, std::int32_t openEditor);
std::int32_t AddPostFx(std::int32_t track, FxModuleIndex module, std::int32_t openEditor);
std::int32_t AddFinalResFx(std::int32_t track, FxModuleIndex module, std::int32_t openEditor);
void RemovePreFx(std::int32_t track);
void RemovePostFx(std::int32_t track);
void RemoveFinalResFx(std::int32_t track);
// Without oneChannel: every channel with Ctrl, else the selection when the channel is in it.
void ClearPreFx(std::int32_t track, std::int32_t oneChannel);
void ClearPostFx(std::int32_t track, std::int32_t oneChannel);
void ClearFinalResFx(std::int32_t track);
void MovePreFx(std::int32_t up);
void MovePostFx(std::int32_t up);
void MoveFinalResFx(std::int32_t up);
void OpenPreFxEditor(std::int32_t row, std::int32_t track);
void OpenPostFxEditor(std::int32_t row, std::int32_t track);
void OpenFinalResFxEditor(std::int32_t row, std::int32_t track);
// The single selected FX Choices row's module, or -1 (with its message unless quiet).
FxModuleIndex GetSelectedFxChoice(std::int32_t quiet);
// kind 0 pre, 1 post, 2 final resolution; on leaves a switch at 1 or 2.
void SetFxPatchSwitch(std::int32_t channel, std::int32_t kind, std::int32_t on);
// 0 for a missing module, else the size written; a module that reports more
// than the buffer's capacity saves nothing, with a warning naming it.
std::int32_t SaveFxState(FxModuleIndex module, std::uint8_t* buffer, std::size_t capacity, std::int32_t instance,
                         const char* sessionPath);
// 1 without calling anything for a missing module, else the module's refusal flag.
std::int32_t RestoreFxState(FxModuleIndex module, const std::uint8_t* data, std::int32_t size,
                            std::int32_t instance);
void StartFxPatchInstances(std::int32_t engineState, std::uint32_t start, std::uint32_t end);
// kind 0 pre, 1 post, 2 final resolution (index is then the output 0-11).
void StartFxPatchInstance(FxModuleIndex module, std::int32_t instance, std::int32_t index, std::int32_t slot,
                          std::int32_t kind);
void StopFxPatchInstances();

// --- the command layer: one operation per command, routed by the module's kind.
// A missing module (0x80000 and above) is never called and answers the neutral result.
std::int32_t CreateFxInstance(FxModuleIndex module, std::int32_t channel, std::int32_t outputPatch);
void DeleteFxInstance(FxModuleIndex module, std::int32_t instance);
void OpenFxEditor(FxModuleIndex module, std::int32_t instance, std::int32_t channel, plat::WindowH owner,
                  std::int32_t outputPatch);
// The caller has put the instance in cmdArg0 and the slot in cmdArg4.
void StartFxInstance(FxModuleIndex module);
void StopFxInstance(FxModuleIndex module, std::int32_t instance);
void CloseFxModule(FxModuleIndex module);
void FreeFxModuleLibrary(FxModuleIndex module);
void NotifyFxModuleHotTrack(FxModuleIndex module, std::int32_t track);
void NotifyFxModuleSampleRate(FxModuleIndex module, std::int32_t rate);
void NotifyFxModuleBitDepth(FxModuleIndex module, std::int32_t bits);
void NotifyFxModuleSmpte(FxModuleIndex module);
void NotifyFxModuleTempo(FxModuleIndex module);
std::int32_t SendFxModuleTempoMap(FxModuleIndex module);
void DisableFxModuleWindows(FxModuleIndex module);
void EnableFxModuleWindows(FxModuleIndex module);
// The words of one automation command (100-105) as a DirectX or VST patch
// reads them: a caller's own record, so the mix thread's play never reads
// what the interface thread writes into the block meanwhile.
struct FxAutomationCall {
    std::int32_t instance;  // -1 every instance (100, 102)
    std::int32_t channel;
    std::int32_t control;
    std::int32_t value;
};
void SendFxAutoBegin(FxModuleIndex module, std::int32_t instance, std::int32_t channel);
std::int32_t SendFxAutoRefresh(FxModuleIndex module, std::int32_t instance, std::int32_t channel);
void SendFxAutoRefreshPatch(FxModuleIndex module, std::int32_t instance, std::int32_t channel);
void CallFxProcessBuffer(FxModuleIndex module, std::int32_t instance, void* buffer);
void FlagFxBufferChange(FxModuleIndex module, std::int32_t channel);
void ClearFxBufferChangeFlag();
void ShowFxBufferChangeNotice();
// What a play or show does when another thread holds fxCallBlockLock: wait,
// or keep the value on the calling thread, to be delivered by its next play,
// show, native module buffer or DeliverKeptFxAutoValues (the mix thread and the
// meter-display thread never wait).
enum FxBlockWait : std::int32_t {
    kFxWaitForBlock = 0,
    kFxKeepIfBusy = 1,
};
void SendFxAutoPlayValue(FxModuleIndex module, std::int32_t instance, std::int32_t channel,
                         std::int32_t control, std::int32_t value, FxBlockWait wait = kFxWaitForBlock);
void SendFxAutoSetValue(FxModuleIndex module, std::int32_t instance, std::int32_t channel,
                        std::int32_t control, std::int32_t value);
void SendFxAutoShowValue(FxModuleIndex module, std::int32_t instance, std::int32_t channel,
                         std::int32_t control, std::int32_t value, FxBlockWait wait = kFxWaitForBlock);
// The values this thread kept, when the block is free now; true when none is left.
bool DeliverKeptFxAutoValues();
// A chase of channel (-1 every channel) makes the values kept before it stale:
// they are dropped instead of delivered.
void SupersedeKeptFxAutoValues(std::int32_t channel);
void BeginFxAutomation(std::int32_t channel);
// The DirectX host's stored control value at instance + control: where a
// marked-area plug-in write starts from.
std::int32_t DxStoredControlValue(std::int32_t index);
void RefreshFxAutomation(std::int32_t channel);
void RefreshFxAutomationPatches(std::int32_t channel);
// 0, or the type itself when it names no group.
std::int32_t FillFxCallBlock(std::int32_t type);

void NotifyFxHotTrack();
void NotifyFxSampleRate();
void NotifyFxBitDepth();
void NotifyFxSmpteFormat();
// With onlyIfChanged nothing goes out when the block already holds the tempo.
void NotifyFxTempo(std::int32_t onlyIfChanged = 0);
void NotifyFxTempoMap();
void SendFxTempoMap(FxModuleIndex module);
// The play cursor to the modules that follow the position.
void NotifyFxPosition();
void NotifyFxPosition(std::uint32_t position);
void NotifyVideoAndMidiPosition(std::uint32_t position);
void NotifyMidiFunctionKey(std::int32_t key, std::int32_t alt, std::int32_t shift,
                           std::int32_t ctrl);
void DisableFxWindows();
void EnableFxWindows();
// The handler of "ZunFxExecuteFunction".
plat::LResult ExecuteFxFunction(plat::WParam request, plat::LParam value);

// Zones: FX Choices Group; each patch view Add, Remove, Clear, FX.
extern ListViewState fxChoicesView;
extern ListViewState fxPrePatchesView;
extern ListViewState fxPostPatchesView;
extern ListViewState fxFinalResPatchesView;
// The button-bar zones, relative to (0, titleBarHeight): the FX Choices Group
// button, and the patch views' Add, Remove, Clear and FX buttons.
extern const plat::Rect& fxChoicesGroupZone;
extern const plat::Rect (&fxPatchBarZones)[4];

std::int32_t CreateFxChoicesWindow();
std::int32_t CreateFxPrePatchesWindow();
std::int32_t CreateFxPostPatchesWindow();
std::int32_t CreateFxFinalResPatchesWindow();
void DestroyFxChoicesWindow();
void DestroyFxPrePatchesWindow();
void DestroyFxPostPatchesWindow();
void DestroyFxFinalResPatchesWindow();
void LayoutFxChoicesCaption();
void LayoutFxPrePatchesCaption();
void LayoutFxPostPatchesCaption();
void LayoutFxFinalResPatchesCaption();
void DrawFxChoicesTitle(std::int32_t repaintStrip);
void DrawFxPrePatchesTitle();
void DrawFxPostPatchesTitle();
void DrawFxFinalResPatchesTitle();
void ShowFxChoicesWindow();
void ShowFxPrePatchesWindow();
void ShowFxPostPatchesWindow();
void ShowFxFinalResPatchesWindow();
void HideFxChoicesWindow();
// The rows of the shown group's modules, the first selected.
void FillFxChoices();
void ShowFxChoicesGroupMenu();
// group 1-30; 0 is every module (ClearFxGroup: every group).
void SelectFxGroup(std::int32_t group);
void AddSelectedToFxGroup(std::int32_t group);
void RemoveSelectedFromFxGroup(std::int32_t group);
void ClearFxGroup(std::int32_t group);
void RenameFxGroup(std::int32_t group);
std::int32_t IsFxGroupUsed(std::int32_t group);

struct PluginPageWindow {
    plat::WindowH hwnd = 0;
    plat::DcH dc = 0;
    std::int32_t zoneOffsetX = 0;
    std::int32_t onTopCancelled = 0;
};
extern PluginPageWindow dxPropertyPageWindows[128];
extern PluginPageWindow vstEditorWindows[128];
plat::LResult DirectXPropertyPageWndProc(plat::WindowH window, std::uint32_t message,
                                         plat::WParam wParam, plat::LParam lParam);
plat::LResult VstEditorWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                               plat::LParam lParam);

// Window procedures of the classes the start-up registers.
plat::LResult FxChoicesWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                               plat::LParam lParam);
plat::LResult FxPrePatchesWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                  plat::LParam lParam);
plat::LResult FxPostPatchesWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                   plat::LParam lParam);
plat::LResult FxFinalResPatchesWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                       plat::LParam lParam);
