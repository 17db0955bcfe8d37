// Installed LADSPA plug-ins as audio effect filters: the plug-ins found on
// the LADSPA folders, one registered filter each, a transform filter that runs
// a plug-in instance over each sample, and the interface through which the
// generic property page reads and sets the plug-in's input controls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/filter_interfaces.h"

namespace plat {

// CLSIDs of plug-in filters: the plug-in's unique id in data1 and a fixed tail,
// so a plug-in keeps its class id from run to run.
Guid ladspaFilterClsid(std::uint32_t uniqueId);
bool isLadspaFilterClsid(const Guid& clsid);
inline constexpr Guid kClsidLadspaPage{0x5A564D00, 0x0200, 0x4000, {0x80, 0x00, 0x5A, 0x56, 0x50, 0x41, 0x47, 0x45}};

// What the page sees of a filter's input control ports.
class PluginControls : public Unknown {
public:
    static constexpr Guid kIid = media_ids::id(20);
    virtual std::int32_t controlCount() = 0;
    virtual std::string controlName(std::int32_t i) = 0;
    // Bounds at the connected rate; a side without a bound is ±infinity.
    virtual void controlBounds(std::int32_t i, float* low, float* high) = 0;
    virtual float controlValue(std::int32_t i) = 0;
    // Clamped into the bounds; the mix thread sees it from its next sample.
    virtual void setControlValue(std::int32_t i, float value) = 0;
    virtual std::string pluginName() = 0;
};

// Scans the folders, registers a filter and class factory per usable plug-in
// (one audio input and output, or two of each) and removes the keys of
// plug-in filters that are gone. Returns the number registered.
std::int32_t registerLadspaFilters(const std::vector<std::string>& folders);
void revokeLadspaFactories();

// The page's class factory (made by the media layer's start).
ClassFactory* newLadspaPageFactory();

}  // namespace plat
