// Keys and the mouse of the MultiTrack window, turned into the view's, the
// session's, the engine's and the mixer's operations.
#include "views/multitrack/mt_internal.h"

bool HandleMtInputMessage(plat::WindowH, std::uint32_t, plat::WParam, plat::LParam, plat::LResult&) { return false; }
