#include "platform/display/caption_text.h"

namespace plat {

void drawCaptionText(Surface&, WindowH, const Rect&, const Rect&) {}

}  // namespace plat
