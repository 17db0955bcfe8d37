// The stock objects: made once for the process and never deleted.
#pragma once

#include "platform/base/types.h"

namespace plat {

inline constexpr int kWhiteBrush = 0;
inline constexpr int kLtGrayBrush = 1;
inline constexpr int kGrayBrush = 2;
inline constexpr int kDkGrayBrush = 3;
inline constexpr int kBlackBrush = 4;
inline constexpr int kNullBrush = 5;
inline constexpr int kWhitePen = 6;
inline constexpr int kBlackPen = 7;
inline constexpr int kNullPen = 8;
inline constexpr int kOemFixedFont = 10;
inline constexpr int kAnsiFixedFont = 11;
inline constexpr int kAnsiVarFont = 12;
inline constexpr int kSystemFont = 13;
inline constexpr int kDeviceDefaultFont = 14;
inline constexpr int kSystemFixedFont = 16;
inline constexpr int kDefaultGuiFont = 17;

// 0 for an id that names no stock object.
GdiObjectH getStockObject(int id);

}  // namespace plat
