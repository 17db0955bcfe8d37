// Brushes, pens and deleting any drawing object.
#include "platform/base/errors.h"
#include "platform/gfx/gfx_internal.h"

namespace plat {

using namespace gfx_detail;

namespace gfx_detail {

std::shared_ptr<BrushObject> lookupBrush(BrushH h) { return lookupAs<BrushObject>(h, HandleKind::Brush); }
std::shared_ptr<PenObject> lookupPen(PenH h) { return lookupAs<PenObject>(h, HandleKind::Pen); }

// Each create routine here ends in this call, so failures are reported one way: a null object
// gives kErrorInvalidParameter, a full handle table kErrorNotEnoughMemory, both with kNoHandle.
Handle publishObject(HandleKind kind, std::shared_ptr<HandleObject> object) {
    if (!object) {
        setLastError(kErrorInvalidParameter);
        return kNoHandle;
    }
    Handle h = allocHandle(kind, std::move(object));
    if (!h) setLastError(kErrorNotEnoughMemory);
    return h;
}

}  // namespace gfx_detail

BrushH createSolidBrush(Color c) {
    auto b = std::make_shared<BrushObject>();
    // Converted once here, so drawing can use the stored pixel without looking at the Color again.
    b->pixel = pixelFromColor(c);
    return publishObject(HandleKind::Brush, b);
}

BrushH createPatternBrush(BitmapH pattern) {
    auto bm = lookupBitmap(pattern);
    if (!bm || bm->width <= 0 || bm->height <= 0) {
        setLastError(kErrorInvalidHandle);
        return kNoHandle;
    }
    auto b = std::make_shared<BrushObject>();
    b->kind = BrushObject::Kind::Pattern;
    b->patternWidth = bm->width;
    b->patternHeight = bm->height;
    // Rows are packed without padding, so in an 8 by 8 pattern pixel (3, 2) sits at index 2 * 8 +
    // 3 = 19.
    b->pattern.resize(std::size_t(bm->width) * std::size_t(bm->height));
    {
        // Held for the whole copy, so another thread drawing into the bitmap cannot leave the
        // brush with a mix of old and new rows.
        std::lock_guard guard(bm->lock);
        Canvas c = bm->canvas();
        for (std::int32_t y = 0; y < c.height; ++y)
            c.readSpan(y, 0, c.width, b->pattern.data() + std::size_t(y) * std::size_t(c.width));
    }
    return publishObject(HandleKind::Brush, b);
}

PenH createPen(int style, int width, Color c) {
    if (style != kPenSolid && style != kPenDash && style != kPenDot && style != kPenNull) {
        setLastError(kErrorInvalidParameter);
        return kNoHandle;
    }
    auto p = std::make_shared<PenObject>();
    p->style = style;
    // Zero and negative widths become 1, so a published pen is at least one pixel wide.
    p->width = width < 1 ? 1 : width;
    p->pixel = pixelFromColor(c);
    return publishObject(HandleKind::Pen, p);
}

// The handle's kind selects where the stock flag is read, and that must come before freeHandle.
// Contexts fall to the default case and fail; they are freed through deleteDc.
bool deleteObject(GdiObjectH object) {
    bool stock = false;
    switch (handleKind(object)) {
        case HandleKind::Brush: stock = lookupBrush(object)->stock; break;
        case HandleKind::Pen: stock = lookupPen(object)->stock; break;
        case HandleKind::Bitmap: stock = lookupBitmap(object)->stock; break;
        case HandleKind::Font: stock = isStockFont(object); break;
        case HandleKind::Region: break;
        default:
            setLastError(kErrorInvalidHandle);
            return false;
    }
    if (stock) return true;
    return freeHandle(object);
}

}  // namespace plat
