// Stock objects, made on first use and kept for the process's life.
#include <array>
#include <mutex>

#include "platform/gfx/gfx_internal.h"

namespace plat {

using namespace gfx_detail;

namespace {

// Makes a new object on every call; getStockObject is what keeps it to one per id.
Handle makeStock(int id) {
    auto brush = [](std::uint32_t pixel, BrushObject::Kind kind = BrushObject::Kind::Solid) {
        auto b = std::make_shared<BrushObject>();
        b->kind = kind;
        b->pixel = pixel;
        // The mark is set before the handle exists, so nobody can look up the object without it.
        b->stock = true;
        return allocHandle(HandleKind::Brush, b);
    };
    auto pen = [](std::uint32_t pixel, int style = kPenSolid) {
        auto p = std::make_shared<PenObject>();
        p->pixel = pixel;
        p->style = style;
        p->stock = true;
        return allocHandle(HandleKind::Pen, p);
    };
    switch (id) {
        case kWhiteBrush: return brush(0xFFFFFF);
        case kLtGrayBrush: return brush(0xC0C0C0);
        case kGrayBrush: return brush(0x808080);
        case kDkGrayBrush: return brush(0x404040);
        case kBlackBrush: return brush(0x000000);
        // The pixel value plays no part: brush fills and rectangle skip this kind before painting.
        case kNullBrush: return brush(0, BrushObject::Kind::Null);
        case kWhitePen: return pen(0xFFFFFF);
        case kBlackPen: return pen(0x000000);
        case kNullPen: return pen(0, kPenNull);
        case kOemFixedFont:
        case kAnsiFixedFont:
        case kSystemFixedFont:
        case kAnsiVarFont:
        case kSystemFont:
        case kDeviceDefaultFont:
        case kDefaultGuiFont: return makeStockFont(id);
        default: return kNoHandle;
    }
}

}  // namespace

GdiObjectH getStockObject(int id) {
    // Held across both test and creation, so two threads asking for the same id get one handle.
    // The mutex is not recursive: nothing reached from makeStock may call getStockObject or
    // defaultFont.
    static std::mutex lock;
    static std::array<Handle, 18> made{};
    if (id < 0 || id >= int(made.size())) return kNoHandle;
    std::lock_guard guard(lock);
    // Zero means not made yet, so an id whose creation gave no handle is tried again on the next
    // call.
    if (!made[std::size_t(id)]) made[std::size_t(id)] = makeStock(id);
    return made[std::size_t(id)];
}

namespace gfx_detail {

BitmapH defaultBitmap() {
    // The language runs a local static's initialiser once even with several threads, so no lock is
    // needed.
    static const BitmapH h = [] {
        auto b = makeBitmap(1, 1, 32, false, false);
        b->stock = true;
        return allocHandle(HandleKind::Bitmap, b);
    }();
    return h;
}

// Shares the cached handle that getStockObject gives for kSystemFont.
FontH defaultFont() { return getStockObject(kSystemFont); }

}  // namespace gfx_detail

}  // namespace plat
