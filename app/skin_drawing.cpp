// The drawing primitives every view uses on skin bitmaps: zone copies,
// pressed buttons, entry textures, bevelled boxes, the gradient, the red
// marking lines and the main window's background. Copies into the MultiTrack
// and SoundFile windows and back buffers take that view's lock first, so the
// position-display thread and the interface never draw over each other.
#include <algorithm>

#include "app/locks.h"
#include "app/main_window.h"
#include "app/skin_drawing.h"
#include "platform/base/time.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/blit.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/stock.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/window.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

// There is one record for the whole program, so only one button can be held at a time. A strip
// other than 0 marks a press that ReleasePressedButton still has to undo.
PressedButton pressedButton;
// Both views' window DCs share one lock and both back buffers share another; for other DCs nothing
// is locked. The zero test comes first, as a view whose own DC is still 0 would otherwise match.
ViewDcLock::ViewDcLock(plat::DcH dc) {
    if (dc == 0) return;
    if (dc == mtView.windowDc || dc == sfView.windowDc) lock_ = &mtViewLock;
    else if (dc == mtView.backDc || dc == sfView.backDc) lock_ = &backBufferLock;
    if (lock_ != nullptr) lock_->lock();
}
// Goes by the lock remembered at construction, not by the DC, so the same lock is released even if
// a view's DC has changed in between.
ViewDcLock::~ViewDcLock() {
    if (lock_ != nullptr) lock_->unlock();
}

namespace {

// The calling thread sleeps this long between the two steps of a press.
constexpr std::uint32_t kPressMs = 60;

// A memory DC holding a bitmap for the length of one drawing step.
class BitmapDc {
public:
    explicit BitmapDc(plat::BitmapH bitmap) : dc_(plat::createCompatibleDc(0)) {
        if (dc_ != 0) old_ = plat::selectObject(dc_, bitmap);
    }
    // The old object goes back in before the DC is deleted, which leaves the bitmap free for its
    // owner to use or delete.
    ~BitmapDc() {
        if (dc_ == 0) return;
        plat::selectObject(dc_, old_);
        plat::deleteDc(dc_);
    }
    BitmapDc(const BitmapDc&) = delete;
    BitmapDc& operator=(const BitmapDc&) = delete;
    plat::DcH dc() const { return dc_; }

private:
    plat::DcH dc_ = 0;
    plat::GdiObjectH old_ = 0;
};

// The zone is in the bitmap's coordinates, and dx and dy move only the destination. The added 1
// takes in the right and bottom edges: a zone from 10 to 29 copies 20 columns. No lock is taken
// here; BlitBitmapRect does that first.
void copyZone(const plat::Rect& zone, plat::BitmapH bitmap, plat::DcH dest, std::int32_t dx, std::int32_t dy) {
    BitmapDc from(bitmap);
    BlitLocked(dest, zone.left + dx, zone.top + dy, zone.width() + 1, zone.height() + 1, from.dc(), zone.left,
               zone.top, plat::kSrcCopy);
}

// Needs at least one point. As in GDI, lineTo leaves its end point undrawn, so the last point of a
// list stays blank.
void line(plat::DcH dc, std::initializer_list<plat::Point> points) {
    auto p = points.begin();
    plat::moveTo(dc, *p);
    for (++p; p != points.end(); ++p) plat::lineTo(dc, *p);
}

// Red lines are made, drawn and deleted each time: they are rare.
void redLines(plat::DcH dc, std::initializer_list<std::initializer_list<plat::Point>> strokes) {
    const plat::PenH red = plat::createPen(plat::kPenSolid, 2, plat::rgb(255, 0, 0));
    const plat::GdiObjectH old = plat::selectObject(dc, red);
    for (const auto& s : strokes) line(dc, s);
    plat::selectObject(dc, old);
    plat::deleteObject(red);
}

}  // namespace

void BlitBitmapRect(const plat::Rect& zone, plat::BitmapH bitmap, plat::DcH dest, std::int32_t dx, std::int32_t dy) {
    if (dest == 0) return;
    ViewDcLock hold(dest);
    copyZone(zone, bitmap, dest, dx, dy);
}

// The button's face is drawn one pixel right and down, then back in place, while its outermost
// pixels stay untouched. For a zone from 10 to 29, columns 11 to 27 of the strip first appear at
// 12 to 28; the second copy puts 11 to 28 back where they belong, covering all that was shifted.
void AnimateButtonPress(const plat::Rect& zone, plat::BitmapH strip, plat::DcH dc, std::int32_t dx, std::int32_t dy) {
    if (dc == 0) return;
    BitmapDc from(strip);
    {
        // The block ends the lock before the sleep, so the other thread can draw in the view
        // meanwhile.
        ViewDcLock hold(dc);
        BlitLocked(dc, zone.left + dx + 2, zone.top + dy + 2, zone.width() - 2, zone.height() - 2, from.dc(),
                   zone.left + 1, zone.top + 1, plat::kSrcCopy);
    }
    plat::sleepMs(kPressMs);
    ViewDcLock hold(dc);
    BlitLocked(dc, zone.left + 1 + dx, zone.top + 1 + dy, zone.width() - 1, zone.height() - 1, from.dc(), zone.left + 1,
               zone.top + 1, plat::kSrcCopy);
}

// Inverting the same pixels twice brings them back, so no bitmap is needed and that argument is
// ignored. This relies on nothing else drawing there during the pause.
void AnimateButtonPressRop(const plat::Rect& zone, plat::BitmapH, plat::DcH dc, std::int32_t dx, std::int32_t dy) {
    if (dc == 0) return;
    const auto invert = [&] {
        ViewDcLock hold(dc);
        BlitLocked(dc, zone.left + dx + 1, zone.top + dy + 1, zone.width() - 2, zone.height() - 2, 0, 0, 0,
                   plat::kDstInvert);
    };
    invert();
    plat::sleepMs(kPressMs);
    invert();
}

// The pressed bitmap holds just this button, so it is copied from its origin, whereas strip is
// addressed by the zone's own position. With noCapture set the button is only drawn, and
// ReleasePressedButton will not restore it.
void PressButtonAndCapture(const plat::Rect& zone, plat::BitmapH strip, plat::BitmapH pressed, plat::DcH dc,
                           plat::WindowH window, std::int32_t noCapture, std::int32_t dx, std::int32_t dy) {
    if (dc == 0) return;
    {
        ViewDcLock hold(dc);
        BitmapDc from(pressed);
        BlitLocked(dc, zone.left + dx, zone.top + dy, zone.width() + 1, zone.height() + 1, from.dc(), 0, 0,
                   plat::kSrcCopy);
    }
    if (noCapture != 0) return;
    // The strip and DC must stay valid until the release. A strip of 0 would count as no press,
    // and the capture would then not be given back.
    pressedButton = {zone, dx, dy, strip, dc};
    plat::setCapture(window);
}

// Does nothing when no press is recorded, so it can be called on any button release. Clearing the
// record at the end makes a second call harmless.
void ReleasePressedButton() {
    if (pressedButton.strip == 0) return;
    BlitBitmapRect(pressedButton.zone, pressedButton.strip, pressedButton.dc, pressedButton.dx, pressedButton.dy);
    plat::releaseCapture();
    pressedButton = PressedButton{};
}

// Tiles the texture, then draws a dark edge at the bottom and right, a light one at the top and
// left, and last the white mark. Right and bottom are exclusive here, unlike in the button zones.
// The caller sets entryDrawState first and holds any view lock needed, as none is taken here.
void DrawEntryTexture(plat::DcH dc, const plat::Rect& rect, std::int32_t texture, std::int32_t withoutLeftEdge) {
    if (dc == 0) return;
    if (texture < 0 || texture >= skin::kTextureCount) texture = 0;
    // A selected entry in select mode takes look 1 even while automation mode is on; otherwise
    // automation gives look 2, and everything else look 0.
    const int look = selectMode != 0 && entryDrawState.selected != 0 ? 1 : automationMode != 0 ? 2 : 0;
    const plat::BitmapH bitmap = skinBitmaps.textures[look][texture];
    const BitmapDescription& info = skinBitmaps.textureInfo[look][texture];
    // Sizes above 0 also guarantee that the loops advance.
    if (bitmap != 0 && info.width > 0 && info.height > 0) {
        BitmapDc from(bitmap);
        for (std::int32_t y = rect.top; y < rect.bottom; y += info.height) {
            // The last row and column are cut to fit: a tile 64 wide across 100 pixels is drawn 64
            // and then 36 wide.
            const std::int32_t h = std::min(info.height, rect.bottom - y);
            for (std::int32_t x = rect.left; x < rect.right; x += info.width)
                BlitLocked(dc, x, y, std::min(info.width, rect.right - x), h, from.dc(), 0, 0, plat::kSrcCopy);
        }
    }

    const plat::GdiObjectH oldPen = plat::selectObject(dc, blackPen);
    // Ending at top - 1 gets the top pixel of the right edge drawn, as the end point itself is
    // left out.
    line(dc, {{rect.left + 1, rect.bottom - 1}, {rect.right - 1, rect.bottom - 1}, {rect.right - 1, rect.top - 1}});

    // The light edge is the texture's own colour lifted by half the range.
    plat::PenH light = 0;
    // Without readable pixels of at least 24 bits the black pen stays selected, and the upper edge
    // is black too.
    if (rect.width() > 1 && info.bits != nullptr && info.bitsPixel >= 24) {
        const auto* px = static_cast<const std::uint8_t*>(info.bits);  // bottom-left pixel, B, G, R
        // Capped so that bright colours do not wrap: 100 becomes 228, but 200 becomes 255.
        const auto lift = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(255, v + 128)); };
        light = plat::createPen(plat::kPenSolid, 1, plat::rgb(lift(px[2]), lift(px[1]), lift(px[0])));
        plat::selectObject(dc, light);
    }
    if (withoutLeftEdge != 0) line(dc, {{rect.left, rect.top}, {rect.right - 1, rect.top}});
    else line(dc, {{rect.left, rect.bottom - 1}, {rect.left, rect.top}, {rect.right - 1, rect.top}});
    plat::selectObject(dc, oldPen);
    if (light != 0) plat::deleteObject(light);

    // A value of -1 in both fields means no mark. Entries narrower than 6 pixels go without it.
    if ((entryDrawState.variSpeed != -1 || entryDrawState.reverse != -1) && rect.width() >= 6) {
        const plat::PenH white = plat::createPen(plat::kPenSolid, 2, plat::rgb(255, 255, 255));
        const plat::GdiObjectH old = plat::selectObject(dc, white);
        line(dc, {{rect.left + 2, rect.top + 1}, {rect.left + 2, rect.top + 7}});
        plat::selectObject(dc, old);
        plat::deleteObject(white);
    }
}

// Dark inner lines at the top and left and white ones at the bottom and right make the box look
// sunken. For a box of 20 by 10 at the origin, the outline runs along columns 0 and 19 and rows 0
// and 9, the dark lines along column 1 and row 1, the white ones along column 18 and row 8.
void DrawBevelBox(plat::DcH dc, const plat::Rect& r, plat::BrushH brush) {
    if (dc == 0) return;
    const plat::GdiObjectH oldBrush = plat::selectObject(dc, brush);
    const plat::GdiObjectH oldPen = plat::selectObject(dc, plat::getStockObject(plat::kBlackPen));
    plat::rectangle(dc, r.left, r.top, r.right, r.bottom);
    line(dc, {{r.left + 1, r.bottom - 3}, {r.left + 1, r.top + 1}, {r.right - 1, r.top + 1}});
    plat::selectObject(dc, plat::getStockObject(plat::kWhitePen));
    line(dc, {{r.left + 2, r.bottom - 2}, {r.right - 2, r.bottom - 2}, {r.right - 2, r.top + 2}});
    plat::selectObject(dc, oldPen);
    plat::selectObject(dc, oldBrush);
}

// Fills up to 64 bands from the top, each darker by step. With a bottom of 640 a band is 11 high,
// and red 128 gives step 2, so red runs 128, 126 and on down to 2. A largest colour below 64 gives
// step 0 and one flat colour.
void FillVerticalGradient(plat::DcH dc, const plat::Rect& rect, std::int32_t limitY, std::int32_t red,
                          std::int32_t green, std::int32_t blue) {
    if (dc == 0) return;
    const std::int32_t band = rect.bottom / 64 + 1;
    const std::int32_t step = std::max({red, green, blue, 0}) / 64;
    plat::Rect r{rect.left, rect.top, rect.right, rect.top + band};
    // Captures the colours by reference, so each call paints with their current values.
    const auto fill = [&](const plat::Rect& area) {
        const plat::BrushH b = plat::createSolidBrush(
            plat::rgb(static_cast<std::uint8_t>(std::clamp(red, 0, 255)), static_cast<std::uint8_t>(std::clamp(green, 0, 255)),
                      static_cast<std::uint8_t>(std::clamp(blue, 0, 255))));
        plat::fillRect(dc, area, b);
        plat::deleteObject(b);
    };
    for (int i = 0; i < 64; ++i) {
        fill(r);
        r.top += band;
        r.bottom += band;
        // All three lose the same amount, and each stops once it is no greater than step, so none
        // goes below zero.
        for (std::int32_t* c : {&red, &green, &blue})
            if (*c > step) *c -= step;
        // Here r is already the next band. With bands of 11 from 0 and a limit of 300, 27 bands
        // are filled, the next would end at 308, and the rest from 297 to the rectangle's bottom
        // is filled in one colour.
        if (r.bottom > limitY) {
            fill({rect.left, r.top, rect.right, rect.bottom});
            break;
        }
    }
}

// A single stroke around the rectangle. It runs on right and bottom themselves, so the rectangle's
// edges are inclusive like those of the button zones.
void DrawRedFrame(plat::DcH dc, const plat::Rect& rect, std::int32_t dx, std::int32_t dy) {
    if (dc == 0) return;
    const plat::Rect r = plat::offsetRect(rect, dx, dy);
    redLines(dc, {{{r.left, r.top + 1}, {r.right, r.top + 1}, {r.right, r.bottom}, {r.left + 1, r.bottom},
                   {r.left + 1, r.top}}});
}

void DrawRedSideLines(plat::DcH dc, const plat::Rect& rect, std::int32_t dx, std::int32_t dy) {
    if (dc == 0) return;
    const plat::Rect r = plat::offsetRect(rect, dx, dy);
    redLines(dc, {{{r.left, r.top + 1}, {r.left, r.bottom}}, {{r.right, r.top + 1}, {r.right, r.bottom}}});
}

void DrawRedCross(plat::DcH dc, const plat::Rect& rect, std::int32_t dx, std::int32_t dy) {
    if (dc == 0) return;
    const plat::Rect r = plat::offsetRect(rect, dx, dy);
    redLines(dc, {{{r.left, r.top}, {r.right, r.bottom}}, {{r.left, r.bottom}, {r.right, r.top}}});
}

// Paints nothing unless the tile, its size and the window are all there. Tiles at the right and
// bottom are copied whole and may reach past the client area.
void PaintMainBackground(plat::DcH dc) {
    const plat::BitmapH tile = SkinBitmap(skin::JUX_Main_Bkgrnd);
    const std::int32_t w = SkinWidth(skin::JUX_Main_Bkgrnd);
    const std::int32_t h = SkinHeight(skin::JUX_Main_Bkgrnd);
    plat::Rect client;
    if (dc == 0 || tile == 0 || w <= 0 || h <= 0 || mainHwnd == 0 || !plat::getClientRect(mainHwnd, client)) return;
    BitmapDc from(tile);
    for (std::int32_t y = 0; y < client.bottom; y += h)
        for (std::int32_t x = 0; x < client.right; x += w) BlitLocked(dc, x, y, w, h, from.dc(), 0, 0, plat::kSrcCopy);
}
