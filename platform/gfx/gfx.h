// Everything of the graphics layer in one include.
#pragma once

#include "platform/gfx/bitmap.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/bmp.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/clip.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/font.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/png.h"
#include "platform/gfx/stock.h"
#include "platform/gfx/surface.h"
#include "platform/gfx/text.h"
