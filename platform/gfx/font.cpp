#include "platform/gfx/gfx_internal.h"

namespace plat::gfx_detail {

Handle makeStockFont(int) { return kNoHandle; }
bool isStockFont(FontH) { return false; }

}  // namespace plat::gfx_detail
