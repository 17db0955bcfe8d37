// The DirectX filter host: installed audio filters listed as modules of kind
// 1, and per patch a private graph of our own source, the filter and our own
// sink, through which each engine buffer is pushed synchronously. The
// operations the command layer reaches read their arguments from the
// FxCallBlock like a native module; the property page window, preset files
// and saved patch states work on the same patch table.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/base/types.h"
#include "platform/media/filter_interfaces.h"
#include "plugins/fx_modules.h"

class DirXLinkerSource;
class DirXLinkerSink;
class PropertyPageSite;

inline constexpr std::int32_t kDxPatchSlots = 128;
inline constexpr std::uint32_t kDxConversionBytes = 196608;
inline constexpr std::uint32_t kDxOutBufferBytes = 196608;
inline constexpr std::uint32_t kDxGrowthBytes = 65536;
inline constexpr std::uint32_t kDxMeritLimit = 0x200000;
inline constexpr std::int32_t kDxMaxPages = 16;
inline constexpr std::uint32_t kDxMaxStateBytes = 0x80000;

// Beside the common list fields of a module of kind 1.
extern char dxFilterClsidText[kMaxFxModules][64];
extern plat::Guid dxFilterClsid[kMaxFxModules];

struct DirectXPatch {
    std::int32_t module = -1;  // -1: free
    std::int32_t channel = -1;
    std::int32_t bytesPerSample = 4;
    std::int32_t mono = 0;
    std::int32_t pcm16 = 0;
    std::int32_t connected = 0;
    std::atomic<std::int32_t> failed{0};
    std::int32_t bypassRequested = 0;
    std::atomic<std::int32_t> bypassActive{0};  // read by the mix thread
    // Played on the mix thread by automation, worked and painted on the interface thread.
    std::atomic<std::int32_t> bypassShown{0};
    std::int32_t bypassPrevShown = 0;
    plat::FilterGraph* graph = nullptr;
    plat::MediaControl* mediaControl = nullptr;
    plat::BaseFilter* filter = nullptr;
    DirXLinkerSource* source = nullptr;
    plat::BaseFilter* sourceFilter = nullptr;
    DirXLinkerSink* sink = nullptr;
    plat::BaseFilter* sinkFilter = nullptr;
    plat::WaveFormatEx waveFormat{};
    std::uint8_t* outBuffer = nullptr;
    std::uint32_t outBufferBytes = 0;
    std::uint32_t readPos = 0;
    std::uint32_t excess = 0;
    std::uint32_t overflow = 0;
    // The property page window's fields.
    plat::WindowH window = 0;
    plat::DcH windowDc = 0;
    std::int32_t winLeft = 0;
    std::int32_t winTop = 0;
    std::int32_t stripOffsetX = 0;
    std::int32_t pageCount = 0;
    std::int32_t pageIndex = 0;
    PropertyPageSite* pageSites[kDxMaxPages] = {};
    std::int32_t pageWidth[kDxMaxPages] = {};
    std::int32_t pageHeight[kDxMaxPages] = {};
    char pageTitle[kDxMaxPages][128] = {};
    char pageHelpFile[kDxMaxPages][128] = {};
    std::uint32_t pageHelpContext[kDxMaxPages] = {};
};
extern DirectXPatch dxPatches[kDxPatchSlots];
// The page window's strip zones, relative to (stripOffsetX, 0).
extern const plat::Rect& dxBypassZone;
extern const plat::Rect& dxCloseZone;
extern const plat::Rect& dxPresetsZone;
extern const plat::Rect& dxPageMenuZone;

extern std::int32_t dxInitialised;
extern std::int32_t dxPatchCount;
extern std::int32_t dxMaxBufferBytes;
// The block in progress, read by the sink within the delivery.
extern std::int32_t dxCurrentSlot;
extern std::uint32_t dxProduced;

// Start-up and shutdown, from the module-list loader and unloader.
void InitDirectXHost();
void ShutdownDirectXHost();
// Enters the registered audio filters as modules of kind 1 after the ones listed.
void ScanDirectXFilters();

void AddDirectXPatch(FxModuleIndex module);  // answers in newInstance
void RemoveDirectXPatch(std::int32_t instance);
// 0 built and connected; on failure everything made is released again.
std::int32_t BuildDirectXGraph(FxModuleIndex module, std::int32_t slot);
std::int32_t ConnectDirectXPins(std::int32_t slot);
void DisconnectDirectXPins(std::int32_t slot);
void SetDirectXWaveFormat(std::int32_t slot);
// Makes the slot's output buffer and graph for module (page or state loading); 0 when made.
std::int32_t MakeDirectXPatch(FxModuleIndex module, std::int32_t slot);
void StartDirectXPatch();
void StopDirectXPatch(std::int32_t instance);
void ProcessDirectXPatch(std::int32_t instance, void* buffer);
void SetDirectXSampleRate(FxModuleIndex module, std::int32_t rate);
void SetDirectXBitDepth(FxModuleIndex module, std::int32_t bits);
void EnableDirectXWindows(FxModuleIndex module, std::int32_t enable);
// Commands 100-105 of control 0, the bypass switch; 102 answers.
std::int32_t DirectXAutomation(FxModuleIndex module, std::int32_t command, const FxAutomationCall& call);
void SetDirectXControl(std::int32_t slot, std::int32_t control, std::int32_t value);

// The property page window and presets.
void ShowDirectXPropertyPage(FxModuleIndex module, std::int32_t instance, plat::WindowH owner);
void HideDirectXPropertyPage(std::int32_t slot);
void SelectDirectXPropertyPage(std::int32_t slot, std::int32_t index);
void ToggleDirectXBypass(std::int32_t slot);
void DrawDirectXBypass(std::int32_t slot, std::int32_t on);
void DestroyDirectXPropertyPage(std::int32_t slot);
void SetDirectXPageTextColour();
void ShowDirectXPageMenu(std::int32_t slot);
void ShowDirectXPresetMenu(std::int32_t slot);
void ShowDirectXBuiltInPresets(std::int32_t slot);
void SaveDirectXPresetFile(std::int32_t slot);
void LoadDirectXPresetFile(std::int32_t slot);
// The folder of a module's preset files, made when missing; 0 when it could not be.
std::int32_t MakeDirectXPresetFolder(FxModuleIndex module, char* folder /* 260 */);
// 0 accepted.
std::int32_t LoadDirectXPatchState(FxModuleIndex module, std::int32_t instance, std::int32_t size,
                                   const std::uint8_t* data);
std::int32_t SaveDirectXPatchState(FxModuleIndex module, std::int32_t instance, std::uint8_t* buffer);
// The filter's persisted state: bytes written (0 without one), at most capacity.
std::uint32_t SaveFilterStateToBuffer(plat::BaseFilter* filter, std::uint8_t* buffer, std::uint32_t capacity);
// 0 loaded.
std::int32_t LoadFilterStateFromBuffer(plat::BaseFilter* filter, const std::uint8_t* buffer, std::uint32_t length);
