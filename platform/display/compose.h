// Composition of the desktop: the background, then each top-level window
// bottom to top (frame, caption, menu bar, client pixels, children clipped to
// their parent's client area), then the pointer. Pure over the window views
// it is given, so it serves the live screen and tests alike.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/types.h"
#include "platform/gfx/surface.h"
#include "platform/ui/window_tree.h"

namespace plat {

// Desktop and frame colours, as 0x00RRGGBB pixels.
inline constexpr std::uint32_t kDesktopPixel = 0x2B3A4A;
inline constexpr std::uint32_t kFrameFacePixel = 0xC0C0C0;
inline constexpr std::uint32_t kFrameLightPixel = 0xFFFFFF;
inline constexpr std::uint32_t kFrameShadowPixel = 0x808080;
inline constexpr std::uint32_t kFrameDarkPixel = 0x404040;
inline constexpr std::uint32_t kBorderPixel = 0x000000;
inline constexpr std::uint32_t kActiveCaptionPixel = 0x0A246A;
inline constexpr std::uint32_t kInactiveCaptionPixel = 0x808080;
inline constexpr std::uint32_t kCaptionTextPixel = 0xFFFFFF;
inline constexpr std::uint32_t kMenuBarPixel = 0xF0F0F0;  // the menu painter's bar face

struct PointerView {
    bool shown = false;
    Point at;  // the hot spot, screen coordinates
};

// Draws the whole desktop into screen (which keeps its size).
void composeDesktop(Surface& screen, const std::vector<WindowView>& windows, const PointerView& pointer);
// Draws only area of it, each pixel exactly as composing the whole desktop would.
void composeDesktopArea(Surface& screen, const std::vector<WindowView>& windows, const PointerView& pointer,
                        const Rect& area);

// Width and height of the arrow drawn for the pointer; its hot spot is its top-left.
Size pointerArrowSize();
// The screen area the arrow covers; empty while the pointer is hidden.
Rect pointerArea(const PointerView& pointer);

}  // namespace plat
