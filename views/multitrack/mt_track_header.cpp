// The MultiTrack's track headers and ruler header: number and label
// selections, re-ordering a track by dragging its header, the label prompt,
// the track-select popup, record arming and the section buttons.
#include "views/multitrack/mt_internal.h"

std::int32_t trackDragRow = 0;
std::int32_t trackDragScroll = 0;
