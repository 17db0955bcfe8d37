// PNG files of surfaces and bitmaps, for screenshots and test evidence.
#pragma once

#include <string>

#include "platform/base/types.h"
#include "platform/gfx/surface.h"

namespace plat {

// hostPath is a Linux path. The surface is read as it stands: the caller keeps
// other drawers off it (a composed screen is the caller's own copy).
bool writePng(const Surface& surface, const std::string& hostPath);
// A bitmap of any depth, read under its lock.
bool writeBitmapPng(BitmapH bitmap, const std::string& hostPath);

}  // namespace plat
