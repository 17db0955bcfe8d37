// Shared by the dialog windows: their look, drawn with the graphics layer.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/base/types.h"

namespace plat {

// The face-coloured brush dialog classes erase with.
BrushH dialogBackgroundBrush();
// Registers a window class of the dialogs, erased in the face colour unless
// plain (a class that draws nothing of its own, as the hook window).
bool registerDialogClass(const char* name, WindowProc proc, std::int32_t windowExtra, bool plain = false);
// Width and line height of text in the controls' font.
std::int32_t measureDialogText(std::string_view text);
std::int32_t dialogTextLineHeight();
// A 32 x 32 icon for a message-box icon style (stop, question, warning, information).
void paintMessageBoxIcon(DcH dc, std::uint32_t iconStyle);

}  // namespace plat
