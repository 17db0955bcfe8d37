// The filter registry in the registry, where hosts look for filters:
// HKEY_CLASSES_ROOT\Filter\{CLSID} with the friendly name as its default
// value, and HKEY_CLASSES_ROOT\CLSID\{CLSID} with the "Merit" number and a
// key per pin whose Types subkeys name the major types it takes. Making a
// registered filter needs its class factory in the class table as well.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/media/filter_interfaces.h"

namespace plat {

inline constexpr std::size_t kFilterNameChars = 127;  // friendly names are cut to this

struct FilterPinEntry {
    std::string key;  // the pin's key name under Pins
    std::vector<Guid> majorTypes;
};

struct FilterEntry {
    Guid clsid{};
    std::string friendlyName;
    bool hasMerit = true;
    std::uint32_t merit = 0x200000;
    std::vector<FilterPinEntry> pins;
};

// 0 or the registry's error code.
std::uint32_t registerFilter(const FilterEntry& entry);
// Removes both keys; 0 also when they were not there.
std::uint32_t unregisterFilter(const Guid& clsid);

// A class factory whose objects the function makes (each with one reference),
// entered in the class table under clsid.
HResult registerFilterFactory(const Guid& clsid, std::function<BaseFilter*()> make);

}  // namespace plat
