// Starting the filter-graph layer: the graph class enters the class table and
// every installed LADSPA plug-in is registered as an audio effect filter. The
// "media" setting (ZV_MEDIA, or media= in the device settings file) set to
// "off" keeps the layer down, as on a machine without it.
#pragma once

#include <string>
#include <vector>

namespace plat {

// Once per run; later calls only answer. False when the setting keeps it off.
bool startMediaLayer();
// Takes the layer's classes out of the class table (the registry keeps its keys).
void stopMediaLayer();
bool mediaLayerStarted();

// The folders searched for LADSPA plug-ins: LADSPA_PATH (colon separated), else
// the usual system folders.
std::vector<std::string> ladspaFolders();

}  // namespace plat
