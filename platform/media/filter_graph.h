// The filter graph: the class that holds a set of filters, connects their
// pins directly and moves them together between stopped, paused and running.
#pragma once

#include "platform/media/filter_interfaces.h"

namespace plat {

// The graph's class; made through createInstance once the media layer runs.
inline constexpr Guid kClsidFilterGraph{0x5A564D00, 0x0100, 0x4000, {0x80, 0x00, 0x5A, 0x56, 0x47, 0x52, 0x50, 0x48}};

// A graph without the class table (for the layer's own use and its tests).
HResult createFilterGraph(FilterGraph** graph);

}  // namespace plat
