// The services every graph of the module is assembled with: making graphs,
// choosing their clock, adding filters by class id, by friendly name, as the
// n-th device of a category, or the module's own, joining and re-wiring pins
// by major type, probing what a filter carries, finding filters, naming
// compressions, the device menus and the filter list. Each returns 0 for
// success and 1 for failure and shows nothing (the filter list aside); the
// caller tells the user. Filters and pins handed back are not counted: the
// graph holds them. Own filters are the exception: the caller holds one
// reference and releases it when it tears the graph down.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"
#include "platform/media/filter_interfaces.h"

namespace ocellar {

// An interface of an object, counted, or null when it has none.
template <class T>
T* QueryAs(plat::Unknown* object) {
    void* p = nullptr;
    if (!object || plat::failed(object->queryInterface(T::kIid, &p))) return nullptr;
    return static_cast<T*>(p);
}

struct StreamKinds {
    std::int32_t interleaved = 0;
    std::int32_t dv = 0;
    std::int32_t container = 0;  // 0 none, 1 AVI or plain video, 2 MPEG-1, 3 MPEG-2 program, 4 QuickTime
    std::int32_t audio = 0;      // 0 none, 1 audio, 2 AC-3, 3 MPEG-2 audio
};

std::int32_t CreateFilterGraph(plat::FilterGraph** graph);
std::int32_t UseDeviceClock(plat::FilterGraph* graph, plat::BaseFilter* filter);
std::int32_t ClearSyncSource(plat::FilterGraph* graph);
std::int32_t UseDefaultClock(plat::FilterGraph* graph);

std::int32_t AddFilterByClsid(plat::FilterGraph* graph, const plat::Guid& clsid, const char* name,
                              plat::BaseFilter** filter);
std::int32_t AddFilterByName(plat::FilterGraph* graph, const plat::Guid& category, const std::string& friendlyName,
                             plat::BaseFilter** filter);
// position: the device's 1-based place in its category, as the device menu numbers it.
std::int32_t AddDeviceFilter(plat::FilterGraph* graph, const plat::Guid& category, const std::string& friendlyName,
                             std::int32_t position, plat::BaseFilter** filter);
std::int32_t AddFileSource(plat::FilterGraph* graph, const std::string& path, plat::BaseFilter** filter);
std::int32_t AddAviWriter(plat::FilterGraph* graph, const std::string& path, plat::BaseFilter** mux,
                          plat::BaseFilter** writer);
std::int32_t AddWavWriter(plat::FilterGraph* graph, const std::string& path, plat::BaseFilter** mux,
                          plat::BaseFilter** writer);
// The own filters: *filter holds the caller's reference.
std::int32_t AddScFilter(plat::FilterGraph* graph, plat::BaseFilter** filter);
std::int32_t AddScSrcFilter(plat::FilterGraph* graph, plat::BaseFilter** filter);
std::int32_t AddScSnkFilter(plat::FilterGraph* graph, plat::BaseFilter** filter);
std::int32_t AddScCounterFilter(plat::FilterGraph* graph, plat::BaseFilter** filter);
std::int32_t AddMultFilter(plat::FilterGraph* graph, plat::BaseFilter** filter);
std::int32_t AddWavMuxFilter(plat::FilterGraph* graph, plat::BaseFilter** filter);

// majorType may be plat::kMediaTypeAny.
std::int32_t ConnectPins(plat::FilterGraph* graph, const plat::Guid& majorType, plat::BaseFilter* from,
                         plat::BaseFilter* to, plat::Pin** outPin = nullptr, plat::Pin** inPin = nullptr);
std::int32_t ConnectPinsSmart(plat::FilterGraph* graph, const plat::Guid& majorType, plat::BaseFilter* from,
                              plat::BaseFilter* to, plat::Pin** outPin = nullptr, plat::Pin** inPin = nullptr);
std::int32_t InsertFilterBefore(plat::FilterGraph* graph, const plat::Guid& typeIn, const plat::Guid& typeOut,
                                plat::BaseFilter* filter, plat::BaseFilter* newFilter);
std::int32_t InsertFilterAfter(plat::FilterGraph* graph, const plat::Guid& typeIn, const plat::Guid& typeOut,
                               plat::BaseFilter* filter, plat::BaseFilter* newFilter);
std::int32_t InsertGrabberBeforeStream(plat::FilterGraph* graph, plat::BaseFilter* grabber);
std::int32_t RenderFreeOutput(plat::FilterGraph* graph, const plat::Guid& majorType);
std::int32_t DisconnectOutput(plat::FilterGraph* graph, const plat::Guid& majorType);
std::int32_t DisconnectOutputs(plat::FilterGraph* graph, plat::BaseFilter* filter);

plat::BaseFilter* FindFilterByName(plat::FilterGraph* graph, const std::string& name);
plat::BaseFilter* FindUnnamedFilter(plat::FilterGraph* graph);
// The source of a file graph: "Source", else the makers' source filters.
plat::BaseFilter* FindSourceFilter(plat::FilterGraph* graph);
std::int32_t FindDownstreamFilter(plat::FilterGraph* graph, const plat::Guid& majorType, plat::BaseFilter* filter,
                                  plat::BaseFilter** next);
void ProbeStreamKinds(plat::BaseFilter* filter, StreamKinds& kinds);
std::string GetCompressionName(std::uint32_t code);

// The device menu's items; the command of a choice is 5400 (None) or 5400 + position.
inline constexpr std::uint32_t kDeviceMenuNone = 5400;
inline constexpr std::int32_t kDeviceMenuColumn = 29;
plat::MenuH BuildDeviceMenu(const plat::Guid& category, const std::string& name, const std::int32_t* position);
// Applies a chosen command to the name field and position; false when nothing was chosen.
bool ApplyDeviceChoice(const plat::Guid& category, std::uint32_t command, char* name, std::size_t nameBytes,
                       std::int32_t* position);
// Tracks the menu at the cursor + 4 with the viewer as owner; then repaints and asks the host to update.
void ShowDeviceMenu(const plat::Guid& category, char* name, std::size_t nameBytes, std::int32_t* position);

std::string GraphFilterListText(plat::FilterGraph* graph);
void ShowGraphFilterList(plat::FilterGraph* graph);

}  // namespace ocellar
