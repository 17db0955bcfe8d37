// The built-in skin: draws every bitmap the program loads by name, in a dark,
// high-contrast look (bevelled plates, gradients, lit and unlit switches,
// labels in the interface faces), and writes them as a skin container. The
// same drawing with another palette makes the
// "Steel" Shades file. With --dump it writes the bitmaps of any container as
// PNG files for review.
//
//   zv_make_skin BIN_DIR           ZunVorkelGraphics.dll, JUXFonts.dll, Shades/Steel.shd
//   zv_make_skin --dump FILE DIR   every bitmap of FILE as DIR/NAME.png
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/skin_container.h"
#include "app/skin_names.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_sections.h"
#include "mixer/mixer_views.h"
#include "mixer/strip_layouts.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/bmp.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/font.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/png.h"
#include "platform/gfx/text.h"

namespace {

using plat::Color;
using plat::rgb;

// Each bitmap is drawn on an off-screen 24-bit Canvas, encoded as BMP data and kept as a named
// entry until its container is written. Palette holds the colours and title heights, Canvas the
// drawing primitives, and Skin the shared pieces, the groups of bitmaps and the growing entry
// list. writeSkin runs the groups in turn, encodes the list and hands the bytes to writeFile;
// writeModuleGraphics does the same for the video bitmaps with its own drawing code. Draw
// functions run inside Skin::add, so they may refer to the caller's locals. The dump mode goes the
// other way, decoding a container and writing its bitmaps as PNG files.
struct Palette {
    Color plate;    // panel base
    Color edgeHi;   // bevel light
    Color edgeLo;   // bevel shadow
    Color text;     // label text
    Color accent;   // titles, lit amber
    Color input, ret, output;  // strip accents by channel kind
    Color title;    // title strip base
    // Height in rows of the JUX_TitleBar pieces that lack Main in their names. The close, OK and
    // lock buttons are drawn from row 2 to titleHeight - 2, so they grow with it.
    std::int32_t titleHeight;
    // Height of the JUX_TitleBar_Main pieces, and the source of their font sizes: the program name
    // is drawn at mainTitleHeight - 8, which is 14 for 22 rows and 18 for 26. The network mode
    // view is made two rows lower than this.
    std::int32_t mainTitleHeight;
};

// The values are positional: nine colours in the order of Palette's fields, then the two title
// heights. Two colours swapped here still compile, so a new or moved field in Palette needs the
// same change in both palettes.
constexpr Palette kVintage{rgb(46, 48, 54),  rgb(96, 100, 110), rgb(12, 12, 14), rgb(222, 226, 232), rgb(255, 196, 40),
                           rgb(70, 130, 200), rgb(90, 170, 110), rgb(200, 90, 70), rgb(34, 36, 42), 20, 22};
// Besides the colours, the title heights differ: 24 and 26 rows against 20 and 22. Title drawing
// therefore has to work from the heights, or fit the smaller of the two where it uses fixed rows.
constexpr Palette kSteel{rgb(58, 64, 72),   rgb(128, 140, 156), rgb(16, 18, 22), rgb(236, 240, 246), rgb(120, 220, 255),
                         rgb(90, 150, 230), rgb(110, 200, 170), rgb(230, 120, 90), rgb(40, 46, 56), 24, 26};

// Moves each channel linearly from a to b. t is clamped to 0..1, so the result stays between the
// two channel values and fits a byte. The subtraction is done in int, so going down works too. For
// example, 46 toward 255 at 0.10 gives 46 + 20.9, rounded to 67.
Color mix(Color a, Color b, double t) {
    const auto ch = [&](std::uint8_t x, std::uint8_t y) {
        return static_cast<std::uint8_t>(std::lround(x + (y - x) * std::clamp(t, 0.0, 1.0)));
    };
    return rgb(ch(plat::redOf(a), plat::redOf(b)), ch(plat::greenOf(a), plat::greenOf(b)),
               ch(plat::blueOf(a), plat::blueOf(b)));
}
// t is the share of white mixed in: 0 leaves the colour alone and 1 gives plain white.
Color lighten(Color c, double t) { return mix(c, rgb(255, 255, 255), t); }
// t is the share of black, so the channels shrink in proportion and keep the hue. A channel of 200
// darkened by 0.25 becomes 150.
Color darken(Color c, double t) { return mix(c, rgb(0, 0, 0), t); }

// One bitmap being drawn: a 24-bit section in a memory context.
class Canvas {
public:
    // Keeps the object that was selected before the bitmap, because the destructor has to put it
    // back. The transparent background mode leaves the plate or gradient visible between the
    // letters that text() draws later.
    Canvas(std::int32_t w, std::int32_t h) : w_(w), h_(h) {
        plat::DibHeader header{w, h, 24};
        bitmap_ = plat::createDibSection(header);
        dc_ = plat::createCompatibleDc(0);
        old_ = plat::selectObject(dc_, bitmap_);
        plat::setBkMode(dc_, plat::kBkTransparent);
    }
    ~Canvas() {
        // The order matters: the earlier object goes back first, so the bitmap is no longer
        // selected in a context when it is deleted, as GDI-style objects require.
        plat::selectObject(dc_, old_);
        plat::deleteDc(dc_);
        plat::deleteObject(bitmap_);
    }
    // The canvas owns its context and bitmap. A copy would hold the same handles, and the second
    // destructor would release them again.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    plat::DcH dc() const { return dc_; }
    std::int32_t w() const { return w_; }
    std::int32_t h() const { return h_; }
    // The handle still belongs to the canvas and dies with it. Skin::add therefore encodes it
    // before its local canvas goes out of scope.
    plat::BitmapH bitmap() const { return bitmap_; }

    // The right and bottom edges are exclusive, which hline and vline rely on when they pass y + 1
    // or x + 1 for a line one pixel thick. The brush lives only for this call, so thousands of
    // fills leave no objects behind.
    void fill(plat::Rect r, Color c) {
        const plat::BrushH b = plat::createSolidBrush(c);
        plat::fillRect(dc_, r, b);
        plat::deleteObject(b);
    }
    void gradient(plat::Rect r, Color top, Color bottom) {
        // The divisor is the row count, not the count less one, so the last row stops one step
        // short of the bottom colour. With four rows the shares are 0, 0.25, 0.5 and 0.75.
        const std::int32_t n = std::max(1, r.height());
        for (std::int32_t y = r.top; y < r.bottom; ++y)
            fill({r.left, y, r.right, y + 1}, mix(top, bottom, double(y - r.top) / n));
    }
    void hline(std::int32_t x0, std::int32_t x1, std::int32_t y, Color c) { fill({x0, y, x1, y + 1}, c); }
    void vline(std::int32_t x, std::int32_t y0, std::int32_t y1, Color c) { fill({x, y0, x + 1, y1}, c); }
    // Light top-left and dark bottom-right edges; sunken swaps them.
    void bevel(plat::Rect r, Color hi, Color lo, bool sunken = false) {
        // Swapping changes only the local copies of the two colours. The dark pair is drawn after
        // the light pair, so it owns the top-right and bottom-left corners: in a 10 by 10
        // rectangle, pixels (9, 0) and (0, 9) take the second colour.
        if (sunken) std::swap(hi, lo);
        hline(r.left, r.right, r.top, hi);
        vline(r.left, r.top, r.bottom, hi);
        hline(r.left, r.right, r.bottom - 1, lo);
        vline(r.right - 1, r.top, r.bottom, lo);
    }
    // With both colours the same, the bevel becomes a plain outline one pixel wide, drawn inside
    // the rectangle.
    void frame(plat::Rect r, Color c) { bevel(r, c, c); }
    void text(plat::Rect r, const std::string& s, Color c, std::int32_t px, bool bold = true,
              std::uint32_t flags = plat::kDtCenter | plat::kDtVCenter | plat::kDtSingleLine) {
        // A negative height asks for the size of the characters rather than of the whole line
        // cell, as in GDI. The font must be the one textWidth creates, or a label that was
        // measured to fit would not fit when drawn.
        const plat::FontH f = plat::createFont(-px, 0, bold ? plat::kWeightBold : plat::kWeightNormal, false, false,
                                               plat::kFamilySwiss, "DejaVu Sans");
        const plat::GdiObjectH old = plat::selectObject(dc_, f);
        plat::setTextColor(dc_, c);
        // The no-prefix flag is added whatever the caller passes, so an ampersand in a label is
        // drawn as a character and does not underline the next one.
        plat::drawText(dc_, s, r, flags | plat::kDtNoPrefix);
        plat::selectObject(dc_, old);
        plat::deleteObject(f);
    }
    std::int32_t textWidth(const std::string& s, std::int32_t px, bool bold = true) {
        // Measures with the same face, weight and negative size that text() uses. Change the font
        // in both places together, since button and lampButton choose their label sizes from this
        // width.
        const plat::FontH f = plat::createFont(-px, 0, bold ? plat::kWeightBold : plat::kWeightNormal, false, false,
                                               plat::kFamilySwiss, "DejaVu Sans");
        const plat::GdiObjectH old = plat::selectObject(dc_, f);
        plat::Size size{};
        plat::getTextExtent(dc_, s, size);
        plat::selectObject(dc_, old);
        plat::deleteObject(f);
        return size.cx;
    }
    void disc(double cx, double cy, double radius, Color c) {
        // Tests each pixel of the bounding square by its distance from the centre, without
        // smoothing. For centre (4, 4) and radius 3.5 the columns run from 0 to 7. Pixel (1, 4)
        // has squared distance 9, within 12.25, and is painted; pixel (0, 4) has 16 and is not.
        for (std::int32_t y = std::int32_t(cy - radius); y <= std::int32_t(cy + radius); ++y)
            for (std::int32_t x = std::int32_t(cx - radius); x <= std::int32_t(cx + radius); ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) fill({x, y, x + 1, y + 1}, c);
    }

private:
    // Given once in the constructor and used by the draw functions through w() and h(), so a
    // drawing can follow its bitmap's size without being told it again.
    std::int32_t w_, h_;
    plat::BitmapH bitmap_ = 0;
    plat::DcH dc_ = 0;
    plat::GdiObjectH old_ = 0;
};

// Collects the entries of one container; each output file that holds bitmaps uses its own Skin.
// The palette is held by reference and must outlive the object, which holds for the two constant
// palettes passed here.
struct Skin {
    const Palette& p;
    std::vector<SkinContainerEntry> entries;

    void add(const std::string& name, std::int32_t w, std::int32_t h, const std::function<void(Canvas&)>& draw) {
        // The canvas is created, drawn and encoded before add returns. That is why callers can
        // pass lambdas that capture loop variables and locals by reference; keeping the draw
        // functions for later would leave those references dangling.
        Canvas c(w, h);
        draw(c);
        SkinContainerEntry e;
        e.name = name;
        e.kind = kSkinEntryBitmap;
        plat::encodeBmp(c.bitmap(), e.data);
        entries.push_back(std::move(e));
    }

    // --- shared pieces --------------------------------------------------------

    void plate(Canvas& c, plat::Rect r, Color base) const {
        // The gradient covers the whole rectangle, edges included, so the bevel has to follow it.
        // Anything the caller puts on the plate must come after this call.
        c.gradient(r, lighten(base, 0.10), darken(base, 0.25));
        c.bevel(r, p.edgeHi, p.edgeLo);
    }
    // A push button face: lit adds a glow of the colour.
    void button(Canvas& c, plat::Rect r, const std::string& label, bool lit, Color glow, bool pressed = false) const {
        // A lit face is three quarters glow colour and one quarter plate, so it still belongs to
        // the palette. An unlit face ignores glow and is the plate lightened by 12 percent.
        const Color face = lit ? mix(p.plate, glow, 0.75) : lighten(p.plate, 0.12);
        c.fill(r, rgb(0, 0, 0));
        plat::Rect in{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        // A pressed face runs from dark at the top to the plain face colour at the bottom, the
        // reverse of the raised look. The bevel below gets the same flag, so shading and edges
        // agree on where the light comes from.
        if (pressed) c.gradient(in, darken(face, 0.25), face);
        else c.gradient(in, lighten(face, 0.28), darken(face, 0.22));
        c.bevel(in, lit ? lighten(glow, 0.5) : p.edgeHi, darken(face, 0.5), pressed);
        // Guesses that a character is 0.68 of the font size wide. "ZOOM +" on a face 48 wide gives
        // (48 - 4) / (0.68 * 6), cut to 10. The guess is then held to the height less 6 and to
        // 7..11. An empty label takes 11 and so avoids dividing by zero.
        const std::int32_t fit = label.empty() ? 11 : std::int32_t((r.width() - 4) / (0.68 * double(label.size())));
        std::int32_t px = std::clamp(std::min(r.height() - 6, fit), 7, 11);
        bool bold = true;
        // A label wider than the face at the guessed size takes the largest size that holds it.
        const std::int32_t room = in.width() - 4;
        // The guess is checked against the real width, because letters differ: a label of wide
        // capitals can pass the estimate and still overrun the face.
        if (!label.empty() && c.textWidth(label, px) > room) {
            bool found = false;
            // Sizes go down one at a time, and at each size bold is tried before normal. A larger
            // normal label therefore wins over a smaller bold one.
            for (std::int32_t size = px; size >= 6 && !found; --size)
                for (bool b : {true, false})
                    if (!found && c.textWidth(label, size, b) <= room) px = size, bold = b, found = true;
            // When no size down to 6 fits, the label is drawn at 6 in normal weight all the same,
            // so it can still be wider than the face.
            if (!found) px = 6, bold = false;
        }
        if (!label.empty()) {
            plat::Rect t = in;
            // The label moves one pixel right and down with a pressed face, which adds to the
            // impression of depth.
            if (pressed) t = plat::offsetRect(t, 1, 1);
            c.text(t, label, lit ? rgb(255, 255, 255) : p.text, px, bold);
        }
    }
    // A small lamp beside a label.
    void lamp(Canvas& c, double cx, double cy, double radius, bool on, Color color) const {
        // Three discs, each on top of the last: a black rim one pixel wider, the lamp itself, and
        // for a lit lamp a small highlight up and to the left. An unlit lamp keeps 28 percent of
        // its colour, so one can still tell which colour it would show.
        c.disc(cx, cy, radius + 1, rgb(0, 0, 0));
        c.disc(cx, cy, radius, on ? color : darken(color, 0.72));
        if (on) c.disc(cx - radius / 3, cy - radius / 3, radius / 3, lighten(color, 0.7));
    }
    void display(Canvas& c, plat::Rect r) const {
        c.fill(r, rgb(4, 10, 6));
        // The edge colours are passed the other way round from plate(), dark at top left and light
        // at bottom right, which makes the well look sunk into its plate.
        c.bevel(r, p.edgeLo, p.edgeHi);
    }
    // A tile for backgrounds: a fine brushed texture.
    void texture(Canvas& c, Color base, std::uint32_t seed) const {
        std::uint32_t s = seed;
        for (std::int32_t y = 0; y < c.h(); ++y) {
            // One step of a linear congruential generator per row, with unsigned wrap-around as
            // part of the arithmetic. The same seed gives the same texture on each run. The top
            // byte is used because the low bits of such a generator repeat after short periods.
            s = s * 1664525u + 1013904223u;
            const double n = ((s >> 24) & 0xFF) / 255.0;
            // The whole row takes one shade, between 6 percent darker and 6 percent lighter than
            // the base, which gives horizontal brush lines. Nothing changes along x, so tiles
            // placed side by side join without a seam.
            c.fill({0, y, c.w(), y + 1}, mix(darken(base, 0.06), lighten(base, 0.06), n));
        }
    }
    // A toolbar: plate with buttons, labels left to right.
    void toolbar(Canvas& c, const std::vector<std::string>& labels, std::int32_t buttonWidth) const {
        plate(c, {0, 0, c.w(), c.h()}, p.plate);
        // Buttons start at column 6 with gaps of 4. At a width of 64 they begin at 6, 74, 142 and
        // 210, and the fourth ends at 274, inside a bar 280 wide. Nothing here checks the bar's
        // width, so a longer label list needs a wider bitmap.
        std::int32_t x = 6;
        for (const std::string& l : labels) {
            button(c, {x, 6, x + buttonWidth, c.h() - 6}, l, false, p.accent);
            x += buttonWidth + 4;
        }
    }
    void strip(Canvas& c, std::int32_t w, std::int32_t h) const {
        // Has edge lines at the top and bottom only, so copies set side by side run on without a
        // break. A caller that wants a side edge draws it itself, as Audio_MT_Client_X does in its
        // last column.
        c.gradient({0, 0, w, h}, lighten(p.plate, 0.08), darken(p.plate, 0.2));
        c.hline(0, w, 0, p.edgeHi);
        c.hline(0, w, h - 1, p.edgeLo);
    }

    // --- groups --------------------------------------------------------------

    void titleStrips() {
        const std::int32_t th = p.titleHeight;
        const std::int32_t mh = p.mainTitleHeight;
        // The common ground of the title pieces. Each row has a single colour that depends only on
        // the row and the height, so the start piece, the tile and the button pieces of one height
        // meet without a visible step.
        const auto titleBase = [&](Canvas& c) {
            c.gradient({0, 0, c.w(), c.h()}, lighten(p.title, 0.22), darken(p.title, 0.35));
            c.hline(0, c.w(), 0, lighten(p.title, 0.45));
            c.hline(0, c.w(), c.h() - 1, rgb(0, 0, 0));
        };
        add("JUX_TitleBar_Beg", 240, th, [&](Canvas& c) {
            titleBase(c);
            c.fill({4, 4, 8, th - 4}, p.accent);
        });
        add("JUX_TitleBar_Tile", 16, th, titleBase);
        const auto sysButton = [&](Canvas& c, plat::Rect r, const char* glyph) {
            button(c, r, glyph, false, p.accent);
        };
        add("JUX_TitleBar_Close", 22, th, [&](Canvas& c) {
            titleBase(c);
            sysButton(c, {2, 2, 20, th - 2}, "x");
        });
        add("JUX_TitleBar_Ok", 32, th, [&](Canvas& c) {
            titleBase(c);
            button(c, {2, 2, 30, th - 2}, "OK", true, p.input);
        });
        add("JUX_TitleBar_Lock", 22, th, [&](Canvas& c) {
            titleBase(c);
            button(c, {2, 2, 20, th - 2}, "", true, p.accent);
            // The padlock is drawn over an empty lit button. At a title height of 20 the body
            // covers rows 9 to 13 and the shackle's outline rows 4 to 9; the shared row joins the
            // two.
            c.fill({8, th / 2 - 1, 14, th - 6}, rgb(30, 20, 0));
            c.frame({9, 4, 13, th / 2}, rgb(30, 20, 0));
        });
        add("JUX_TitleBar_Main_Beg", 360, mh, [&](Canvas& c) {
            titleBase(c);
            // The name and the words after it are separate texts with fixed left edges, 10 and
            // 112. The font grows with the palette's title height while the second edge stays put,
            // so a taller title has to leave the name enough room before column 112.
            c.text({10, 0, 200, mh}, "ZunVorkel", p.accent, mh - 8, true, plat::kDtLeft | plat::kDtVCenter | plat::kDtSingleLine);
            c.text({112, 0, 350, mh}, "Multitrack Workstation", p.text, mh - 12, false,
                   plat::kDtLeft | plat::kDtVCenter | plat::kDtSingleLine);
        });
        add("JUX_TitleBar_Main_Tile", 16, mh, titleBase);
        add("JUX_TitleBar_Main_Sys", 200, mh, [&](Canvas& c) {
            titleBase(c);
            // The three system buttons keep rows 1 to 17 whatever the title height. With a taller
            // palette the extra rows show below them as plain title strip.
            sysButton(c, {99, 1, 130, 18}, "_");
            sysButton(c, {131, 1, 162, 18}, "[ ]");
            button(c, {163, 1, 194, 18}, "x", true, p.output);
        });
        add("JUX_TitleBar_Main_Net_On", 44, mh, [&](Canvas& c) {
            titleBase(c);
            lamp(c, 9, mh / 2.0, 4, true, rgb(60, 240, 90));
            c.text({16, 0, 44, mh}, "NET", p.text, 9);
        });
        add("JUX_TitleBar_Main_Net_Off", 44, mh, [&](Canvas& c) {
            titleBase(c);
            // This state is a lamp lit in red, not a dark one: the on argument is true in both
            // network bitmaps and only the colour differs.
            lamp(c, 9, mh / 2.0, 4, true, rgb(230, 50, 40));
            c.text({16, 0, 44, mh}, "NET", p.text, 9);
        });
        add("JUX_TitleBar_Main_Net_Mode_View", 124, mh - 2, [&](Canvas& c) {
            c.fill({0, 0, c.w(), c.h()}, rgb(0, 0, 0));
            display(c, {1, 1, c.w() - 1, c.h() - 1});
        });
        add("JUX_TitleBar_Main_Live_Input_Mode", 360, mh, [&](Canvas& c) {
            // The reds are fixed and not taken from the palette, so this strip looks the same in
            // each skin apart from its height and font size.
            c.gradient({0, 0, c.w(), c.h()}, rgb(150, 20, 16), rgb(70, 6, 4));
            c.hline(0, c.w(), c.h() - 1, rgb(0, 0, 0));
            lamp(c, 14, mh / 2.0, 5, true, rgb(255, 60, 40));
            c.text({26, 0, 360, mh}, "LIVE INPUT MODE", rgb(255, 230, 200), mh - 8, true,
                   plat::kDtLeft | plat::kDtVCenter | plat::kDtSingleLine);
        });
    }

    void backgrounds() {
        // The tiles of this group differ in shade and in seed. The seeds give each its own row
        // pattern, so they do not look like one tile recoloured.
        add("JUX_Main_Bkgrnd", 64, 64, [&](Canvas& c) { texture(c, darken(p.plate, 0.45), 7); });
        add("JUX_Bkgrnd_01", 64, 64, [&](Canvas& c) { texture(c, darken(p.plate, 0.2), 11); });
        add("JUX_Bkgrnd_02", 64, 64, [&](Canvas& c) { texture(c, p.plate, 13); });
        add("JUX_Bkgrnd_03", 64, 64, [&](Canvas& c) { texture(c, darken(p.plate, 0.3), 17); });
        // The label plate of the setup windows' rows, which carry black text.
        add("JUX_BkPlate_01", 320, 24, [&](Canvas& c) {
            // The face borrows the label colour, which is near white in both palettes, and so
            // suits the black text. A palette with dark labels would need another source for this
            // face.
            const Color face = p.text;
            c.gradient({0, 0, c.w(), c.h()}, face, darken(face, 0.18));
            c.bevel({0, 0, c.w(), c.h()}, lighten(face, 0.5), darken(face, 0.45));
        });
        add("JUX_Btn_01", 80, 22, [&](Canvas& c) { button(c, {0, 0, 80, 22}, "", false, p.accent); });
    }

    void multiTrack() {
        add("Audio_MT_Client_X", 32, 64, [&](Canvas& c) { strip(c, 32, 64); c.vline(31, 0, 64, p.edgeLo); });
        add("Audio_MT_Btn_Bar_X", 32, 200, [&](Canvas& c) {
            plate(c, {0, 0, 32, 200}, p.plate);
            button(c, {1, 2, 31, 40}, "TRK", false, p.accent);
            // Nine edges make eight buttons that touch: button i runs from tops[i] to tops[i + 1],
            // so the first covers 40 to 60 and the last 178 to 196. The section names are asked
            // for from 1, hence i + 1.
            const std::int32_t tops[9] = {40, 60, 79, 101, 120, 139, 159, 178, 196};
            for (int i = 0; i < 8; ++i) button(c, {1, tops[i], 31, tops[i + 1]}, MtSectionButtonName(i + 1), false, p.input);
        });
        add("Audio_MT_Client_Y", 64, 70, [&](Canvas& c) { plate(c, {0, 0, 64, 70}, p.plate); });
        add("Audio_MT_Btn_Bar_Y", 680, 70, [&](Canvas& c) { mtTopBar(c, false); });
        struct Press {
            const char* name;
            plat::Rect image;
            const char* label;
            Color glow;
        };
        const Press presses[] = {
            {"Audio_MT_Sw_Stop", {136, 47, 166, 66}, "STOP", p.accent},
            {"Audio_MT_Sw_Play", {167, 47, 197, 66}, "PLAY", rgb(60, 220, 90)},
            {"Audio_MT_Sw_Play_Mark", {198, 47, 228, 66}, "MARK", rgb(60, 220, 90)},
            {"Audio_MT_Sw_Play_Loop", {229, 47, 259, 66}, "LOOP", rgb(60, 220, 90)},
            {"Audio_MT_Sw_Auto_Rewind", {266, 47, 297, 66}, "RTZ", p.accent},
            {"Audio_MT_Sw_Sel", {442, 36, 489, 66}, "SEL", p.accent},
            {"Audio_MT_Sw_Wv", {491, 36, 538, 66}, "WV", p.input},
            {"Audio_MT_Sw_Aut", {540, 36, 587, 66}, "AUT", p.output},
            {"Audio_MT_Sw_Ofst", {589, 36, 636, 67}, "OFST", p.output},
            {"Audio_MT_Sw_Solo_Mode", {649, 4, 671, 20}, "S", p.accent},
            {"Audio_MT_Sw_Sync_Wait", {649, 36, 671, 52}, "W", p.accent},
            {"Audio_MT_Sw_Sync_Lock", {649, 36, 671, 52}, "L", rgb(60, 220, 90)},
            {"Audio_MT_Sw_Record", {140, 3, 168, 26}, "R", rgb(240, 40, 30)},
            {"Audio_MT_Sw_Zoom_In", {5, 4, 53, 30}, "ZOOM +", p.input},
            {"Audio_MT_Sw_Zoom_Out", {55, 4, 101, 30}, "ZOOM -", p.input},
        };
        for (const Press& pr : presses) {
            // The image edges count as inclusive, so {136, 47, 166, 66} gives a bitmap of 31 by
            // 20. The button is drawn one pixel smaller each way, 30 by 19, and the rectangle's
            // position plays no part in the drawing.
            const std::int32_t w = pr.image.right - pr.image.left + 1;
            const std::int32_t h = pr.image.bottom - pr.image.top + 1;
            add(pr.name, w, h, [&](Canvas& c) { button(c, {0, 0, w - 1, h - 1}, pr.label, true, pr.glow, true); });
        }
        struct Header {
            const char* name;
            Color accent;
        };
        for (const Header& hd : {Header{"Audio_MT_In_Track", p.input}, Header{"Audio_MT_Rtn_Track", p.ret},
                                 Header{"Audio_MT_Out_Track", p.output}, Header{"Audio_MT_Video_Track", rgb(170, 110, 210)},
                                 Header{"Audio_MT_Control_Track", rgb(200, 180, 80)}}) {
            // Only the input track's header carries a record button. Its place, column 140 and row
            // 3, is the top-left corner given for the pressed record image above.
            const bool input = std::strcmp(hd.name, "Audio_MT_In_Track") == 0;
            add(hd.name, 180, 32, [&](Canvas& c) {
                strip(c, 180, 32);
                c.fill({0, 0, 4, 32}, hd.accent);
                display(c, {8, 8, 37, 25});
                display(c, {49, 6, 130, 27});
                if (input) button(c, {140, 3, 161, 20}, "R", false, rgb(240, 40, 30));
                button(c, {162, 1, 173, 30}, "0", false, p.accent);
            });
        }
        add("Audio_MT_Mstr_Track", 180, 32, [&](Canvas& c) {
            strip(c, 180, 32);
            // The two zoom buttons start at (5, 4) and (55, 4), the corners listed for the pressed
            // zoom images. Moving one means moving the other.
            button(c, {5, 4, 49, 27}, "ZOOM +", false, p.input);
            button(c, {55, 4, 99, 27}, "ZOOM -", false, p.input);
            button(c, {106, 2, 124, 30}, "IN", false, p.input);
            button(c, {127, 2, 147, 30}, "RT", false, p.ret);
            button(c, {150, 2, 173, 30}, "OUT", false, p.output);
        });
    }

    void mtTopBar(Canvas& c, bool) const {
        plate(c, {0, 0, c.w(), c.h()}, p.plate);
        display(c, {10, 6, 260, 40});
        display(c, {270, 5, 431, 25});
        c.text({273, 28, 428, 45}, "MARKED TIME", p.text, 9);
        display(c, {6, 47, 128, 64});
        display(c, {495, 8, 531, 28});
        display(c, {544, 8, 580, 28});
        c.text({495, 27, 531, 36}, "CPU", p.text, 8);
        c.text({544, 27, 580, 36}, "BUF", p.text, 8);
        // The unlit faces of the transport and edit buttons. Those that have a pressed image share
        // its left and top edge in multiTrack's list, for example STOP at (136, 47), so the two
        // tables must be changed together.
        const struct {
            plat::Rect r;
            const char* l;
        } buttons[] = {{{136, 47, 165, 64}, "STOP"}, {{167, 47, 196, 64}, "PLAY"}, {{198, 47, 227, 64}, "MARK"},
                       {{229, 47, 258, 64}, "LOOP"}, {{266, 47, 295, 64}, "RTZ"},  {{301, 46, 325, 67}, "1"},
                       {{328, 46, 352, 67}, "2"},    {{355, 46, 379, 67}, "3"},    {{382, 46, 406, 67}, "4"},
                       {{409, 46, 437, 67}, "LOC"},  {{442, 36, 486, 64}, "SEL"},  {{491, 36, 535, 64}, "WV"},
                       {{540, 36, 584, 64}, "AUT"},  {{589, 36, 633, 64}, "OFST"}, {{649, 4, 672, 21}, "S"},
                       {{649, 36, 672, 53}, "SY"}};
        for (const auto& b : buttons) button(c, b.r, b.l, false, p.accent);
    }

    void mixer() {
        // Module strips by view and kind, drawn from the zone and display-item
        // tables so that every control lies where the views act on it.
        const char* kinds[3] = {"IN", "RTN", "OUT"};
        // Indexed by channel kind in the order input, return, output, as is the list of names
        // above it. The sizes below go by view: Full, Zoom, Wide. Both orders must agree with
        // kModuleStripNames[view][kind].
        const Color accents[3] = {p.input, p.ret, p.output};
        const strip_layouts::Point sizes[3] = {strip_layouts::kFullStrip, strip_layouts::kZoomStrip,
                                               strip_layouts::kWideStrip};
        for (int view = 0; view < 3; ++view) {
            for (int kind = 0; kind < 3; ++kind) {
                add(skin::kModuleStripNames[view][kind], sizes[view].x, sizes[view].y,
                    [&](Canvas& c) { moduleStrip(c, view, kind, kinds[kind], accents[kind]); });
            }
        }
        const Color knobColors[5] = {rgb(240, 210, 40), rgb(70, 130, 240), rgb(60, 210, 210), rgb(220, 40, 40),
                                     rgb(255, 120, 110)};
        for (int i = 0; i < skin::kSpriteCount; ++i) {
            const std::string name = skin::kSpriteNames[i];
            const auto colorOf = [&]() {
                if (name.find("Yellow") != std::string::npos) return knobColors[0];
                if (name.find("Blue") != std::string::npos) return knobColors[1];
                if (name.find("Aqua") != std::string::npos) return knobColors[2];
                // Tested before "Red", because a name with "LtRed" also contains "Red" and would
                // otherwise get the darker colour.
                if (name.find("LtRed") != std::string::npos) return knobColors[4];
                if (name.find("Red") != std::string::npos) return knobColors[3];
                return p.accent;
            };
            const strip_layouts::Point size = spriteSize(i);
            // The drawing is chosen by parts of the name, and the first match wins. The width test
            // comes after these, so it only sorts the sprites left over into narrow lamps and
            // labelled switches.
            if (name.find("Knob") != std::string::npos) {
                add(name, size.x, size.y, [&](Canvas& c) { faderKnob(c, colorOf()); });
            } else if (name.find("XYPan_Pointer") != std::string::npos) {
                add(name, size.x, size.y, [&](Canvas& c) {
                    c.fill({0, 0, size.x, size.y}, rgb(0, 0, 0));
                    c.disc(4, 4, 3.5, p.accent);
                });
            } else if (name.find("Node_Cancel") != std::string::npos) {
                add(name, size.x, size.y, [&](Canvas& c) {
                    c.fill({0, 0, size.x, size.y}, rgb(0, 0, 0));
                    // At step k, row k gets two pixels, in columns k and size.x - 1 - k. At a
                    // width of 8, row 2 is marked in columns 2 and 5, so the two diagonals cross
                    // in the middle.
                    for (int k = 0; k < size.x; ++k) {
                        c.fill({k, k, k + 1, k + 1}, rgb(240, 60, 50));
                        c.fill({size.x - 1 - k, k, size.x - k, k + 1}, rgb(240, 60, 50));
                    }
                });
            } else if (size.x < 10) {
                // The Full mixer's narrow lamps.
                add(name, size.x, size.y, [&](Canvas& c) {
                    c.fill({0, 0, size.x, size.y}, rgb(0, 0, 0));
                    c.gradient({1, 1, size.x - 1, size.y - 1}, lighten(switchColor(name), 0.4), switchColor(name));
                });
            } else {
                add(name, size.x, size.y, [&](Canvas& c) {
                    button(c, {0, 0, c.w(), c.h()}, switchLabel(name), true, switchColor(name), true);
                });
            }
        }
        const struct {
            const char* name;
            std::int32_t w, h;
            bool stereo, gr;
        } meters[skin::kMeterCount] = {{"Mixer_F_Meter", 12, 200, true, false},
                                       {"Mixer_F_Meter_Mono", 6, 200, false, false},
                                       {"Mixer_Z_Meter", 14, 257, true, false},
                                       {"Mixer_Z_Meter_Mono", 7, 257, false, false},
                                       {"Mixer_Z_Meter_Dyn_GR", 8, 120, false, true}};
        for (const auto& m : meters) add(m.name, m.w, m.h, [&](Canvas& c) { meter(c, m.stereo, m.gr); });
        // The channel-number bars tile from the first strip: a tile a strip wide
        // keeps each channel's number inside its own box.
        const std::int32_t fullW = strip_layouts::kFullStrip.x, zoomW = strip_layouts::kZoomStrip.x;
        add("Mixer_F_Client_Y", fullW, 24, [&](Canvas& c) { plate(c, {0, 0, fullW, 24}, darken(p.plate, 0.15)); });
        add("Mixer_Z_Client_Y", zoomW, 40, [&](Canvas& c) { plate(c, {0, 0, zoomW, 40}, darken(p.plate, 0.15)); });
        // The popup fader holds the longest travel (401 values) and its margins.
        add("Mixer_Popup_Fader", 60, 440, [&](Canvas& c) {
            plate(c, {0, 0, 60, 440}, p.plate);
            c.fill({28, 14, 32, 422}, rgb(0, 0, 0));
            // A tick each 25 rows, starting at the top of the slot: 14, 39 and so on to 414,
            // seventeen in all. The slot itself is 408 rows, from 14 up to but not including 422.
            for (int y = 14; y <= 422; y += 25) c.hline(14, 24, y, p.text);
        });
        add("Mixer_Popup_Fader_Knob", 40, 20, [&](Canvas& c) { faderKnob(c, rgb(200, 200, 205)); });
    }

    // Every sprite fits the draw rectangles the tables paint it in.
    static strip_layouts::Point spriteSize(int index) {
        using strip_layouts::Point;
        // The index is the position in kSpriteNames, so adding or moving a name there shifts these
        // ranges. Each test starts where the one before it ended: indexes 5 to 13 give 7 by 22.
        // From 31 on everything is a switch sprite except 45 and 46.
        if (index <= 4) return strip_layouts::kFullFaderKnob;
        if (index <= 13) return Point{7, 22};
        if (index == 14) return Point{4, 20};
        if (index == 15) return Point{32, 24};
        if (index == 16) return Point{32, 23};
        if (index <= 21) return strip_layouts::kZoomFaderKnob;
        if (index <= 26) return strip_layouts::kZoomHorzKnob;
        if (index == 27) return strip_layouts::kZoomSmallHorzKnob;
        if (index == 28) return strip_layouts::kZoomVertKnob;
        if (index <= 30) return strip_layouts::kZoomPointer;
        if (index == 45 || index == 46) return strip_layouts::kZoomSoloSprite;
        return strip_layouts::kZoomSwitchSprite;
    }

    static std::string switchLabel(const std::string& name) {
        // The first key found in the name decides, so a longer key has to stand before a shorter
        // one it contains. "Gate_Rvrs" gives REV only because it precedes "Gate", and
        // "FinalRes_Bypass" has to precede "Bypass".
        const std::pair<const char*, const char*> labels[] = {
            {"Eq_Cut", "CUT"},      {"Eq_Reset", "RST"},      {"Eq_In", "EQ"},       {"Eq", "EQ"},
            {"KeyListen", "KEY"},   {"Gate_Rvrs", "REV"},     {"Gate", "GATE"},      {"Comp", "COMP"},
            {"FinalRes_On", "FR"},  {"FinalRes_Bypass", "BYP"}, {"FRes_On", "FR"},   {"FRes_Bypass", "BYP"},
            {"Bypass", "BYP"},      {"Pre_On", "PRE"},        {"Post_On", "PST"},    {"Fx_On", "FX"},
            {"Aux_On", "AUX"},      {"Aux_In", "AUX"},        {"Pst_Fdr", "PF"},     {"Pst_Fx", "PX"},
            {"Asgn_Odd", "1"},      {"Asgn_Even", "2"},       {"XYPan_Asgn", "XY"},  {"XYPan_In", "XY"},
            {"Phs_Swap_Mono", "PH"}, {"Solo", "S"},           {"Mute", "M"}};
        for (const auto& [key, label] : labels)
            if (name.find(key) != std::string::npos) return label;
        // A name with no known key gets an empty label, which button() draws as a bare face.
        return "";
    }
    Color switchColor(const std::string& name) const {
        // Mute and bypass are tested first, so a bypass switch whose name also contains "Eq" or
        // "Dyn" comes out red and not green.
        if (name.find("Mute") != std::string::npos || name.find("Bypass") != std::string::npos) return rgb(230, 60, 40);
        if (name.find("Solo") != std::string::npos) return rgb(250, 200, 40);
        if (name.find("Eq") != std::string::npos || name.find("Dyn") != std::string::npos) return rgb(60, 200, 110);
        return p.input;
    }

    void faderKnob(Canvas& c, Color color) const {
        c.fill({0, 0, c.w(), c.h()}, rgb(0, 0, 0));
        c.gradient({1, 1, c.w() - 1, c.h() - 1}, lighten(color, 0.45), darken(color, 0.35));
        c.bevel({1, 1, c.w() - 1, c.h() - 1}, lighten(color, 0.7), darken(color, 0.6));
        // The mark runs across the direction that is longer: a tall or square knob gets a vertical
        // line, a wide one a horizontal line. The popup fader's knob, 40 by 20, gets a horizontal
        // line at row 10.
        if (c.h() >= c.w()) c.vline(c.w() / 2, 2, c.h() - 2, rgb(0, 0, 0));
        else c.hline(2, c.w() - 2, c.h() / 2, rgb(0, 0, 0));
    }

    void meter(Canvas& c, bool stereo, bool gainReduction) const {
        c.fill({0, 0, c.w(), c.h()}, rgb(0, 0, 0));
        const std::int32_t sides = stereo ? 2 : 1;
        // Each side gets an equal share of the width. At 12 columns in stereo the bars fill
        // columns 1 to 5 and 7 to 11, with a black column before each. A mono bar also leaves its
        // last column black, so 6 columns give a bar in 1 to 4.
        const std::int32_t sw = c.w() / sides;
        for (std::int32_t s = 0; s < sides; ++s) {
            // Two coloured rows and one black row make a segment, so the bar reads as a ladder of
            // lamps.
            for (std::int32_t y = 0; y < c.h(); y += 3) {
                const double t = 1.0 - double(y) / c.h();  // 1 at the top
                Color lit = gainReduction ? rgb(240, 160, 40)
                                          : (t > 0.9 ? rgb(255, 50, 40) : t > 0.7 ? rgb(250, 210, 40) : rgb(60, 230, 80));
                c.fill({s * sw + 1, y, s * sw + sw - (stereo ? 0 : 1), y + 2}, lit);
            }
        }
    }

    static plat::Rect Inclusive(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
        // The mixer tables give the last column and row that belong to an area, while Canvas
        // excludes them. A span of 4 to 20 becomes 4 to 21, which is 17 columns wide. Without the
        // added one each control would be a pixel short of its zone.
        return {l, t, r + 1, b + 1};
    }

    // A strip background: a plate with every control's place from the tables.
    void moduleStrip(Canvas& c, int view, int kind, const char* kindName, Color accent) const {
        const std::int32_t w = c.w(), h = c.h();
        c.gradient({0, 0, w, h}, lighten(p.plate, 0.06), darken(p.plate, 0.18));
        c.vline(0, 0, h, p.edgeHi);
        c.vline(w - 1, 0, h, p.edgeLo);
        // The same view number selects the zone table, the item table and their capacities. The
        // Wide view has its own tables but uses the Zoom capacities.
        const MixerZone* zones = view == 0 ? FullMixerClickZones : view == 1 ? ZoomMixerClickZones : WideMixerClickZones;
        const MixerDisplayItem* items =
            view == 0 ? FullMixerDisplayItems : view == 1 ? ZoomMixerDisplayItems : WideMixerDisplayItems;
        const std::int32_t zoneCapacity = view == 0 ? kFullZoneCapacity : kZoomZoneCapacity;
        const std::int32_t itemCapacity = view == 0 ? kFullItemCapacity : kZoomItemCapacity;
        if (view != 0) c.text({0, 0, w, 14}, kindName, mix(p.text, accent, 0.4), 9);
        // A kind of -1 ends the list early, and the capacity stops the loop when a table is full
        // and has no such mark. The index is tested first, so no element beyond the capacity is
        // read.
        for (std::int32_t i = 0; i < zoneCapacity && zones[i].kind != -1; ++i) {
            const MixerZone& z = zones[i];
            if (z.kind != kind) continue;
            const plat::Rect hit = Inclusive(z.left, z.top, z.right, z.bottom);
            switch (z.handler) {
            case kJumpMixersToSection:
                // A zone of 12 rows or fewer is too low for a label and becomes a plain bar.
                // Taller ones get the section's name, looked up through z.maximum. In the Full
                // view the button also holds lamps, so lampButton has to find room for the name.
                if (hit.height() <= 12) c.fill(hit, darken(accent, 0.4));
                else if (view == 0) lampButton(c, hit, MixerSectionName(kind, z.maximum), kind, items, itemCapacity, accent);
                else button(c, hit, MixerSectionName(kind, z.maximum), false, accent);
                break;
            case kStartFaderDrag: {
                // The slot is centred on the knob's travel, not on the clickable zone, and is
                // three columns wide. Its ends are the travel's ends.
                const std::int32_t cx = (z.travelLeft + z.travelRight) / 2;
                c.fill(Inclusive(cx - 1, z.travelTop, cx + 1, z.travelBottom), rgb(0, 0, 0));
                // Divides the travel into tenths: 100 rows give ticks 10 apart. The minimum of 4
                // keeps the scale readable and is also what ends the loop, since a travel under 10
                // rows would give a step of 0 and y would not advance.
                const std::int32_t step = std::max(4, (z.travelBottom - z.travelTop) / 10);
                for (std::int32_t y = z.travelTop; y <= z.travelBottom; y += step)
                    c.hline(z.left, cx - 2, y, darken(p.text, 0.3));
                break;
            }
            case kStartSliderDrag: {
                const std::int32_t cy = (z.top + z.bottom) / 2;
                c.fill(Inclusive(z.left, cy - 1, z.right, cy + 1), rgb(0, 0, 0));
                break;
            }
            case kStartXyPanDrag:
                display(c, hit);
                c.hline(hit.left, hit.right, (hit.top + hit.bottom) / 2, darken(p.text, 0.5));
                c.vline((hit.left + hit.right) / 2, hit.top, hit.bottom, darken(p.text, 0.5));
                break;
            case kShowMeterPeakMenu: c.fill(hit, rgb(0, 0, 0)); break;
            // A positive z.minimum is the number printed on the button; zero or less gives the
            // general label "AUX".
            case kShowAuxSendMenu: button(c, hit, z.minimum > 0 ? std::to_string(z.minimum) : "AUX", false, accent); break;
            case kShowDeviceRouteMenu:
                // Only zones taller than 40 rows get a sunken frame, and the input source is left
                // out whatever its height. The others stay bare plate.
                if (z.param != kInParamSource && hit.height() > 40) c.bevel(hit, p.edgeLo, p.edgeHi);
                break;
            case kShowFxPrePatchesWindow:
            case kShowFxPostPatchesWindow:
            case kShowFxFinalResPatchesWindow:
                c.text({hit.left + 24, hit.top, hit.right, hit.bottom},
                       z.handler == kShowFxPrePatchesWindow ? "FX PRE" : z.handler == kShowFxPostPatchesWindow ? "FX PST" : "FX FR",
                       p.text, 8);
                break;
            case kShowModeListMenu:
                // The same handler serves two lists, and the upper limit tells them apart: 3 means
                // the phase list, anything else the mono list.
                c.text(hit, z.maximum == 3 ? "PHASE" : "MONO", p.text, 8);
                break;
            default: break;
            }
        }
        // Runs after the zones on purpose. Value wells, label plates and unlit switch places lie
        // over the buttons and slots drawn above; in the other order a button face would cover
        // them.
        for (std::int32_t i = 0; i < itemCapacity && items[i].kind != -1; ++i) {
            const MixerDisplayItem& d = items[i];
            if (d.kind != kind) continue;
            const plat::Rect area = Inclusive(d.left, d.top, d.right, d.bottom);
            switch (d.painter) {
            case kDrawValueTextItem:
            case kDrawXyPanTextItem: display(c, area); break;
            case kDrawSwitchItem:
                // Uses the draw rectangle and not the item's area, because the lit sprite is
                // painted there. What remains visible while the switch is off is this dark patch.
                c.fill(Inclusive(d.drawLeft, d.drawTop, d.drawRight, d.drawBottom), darken(p.plate, 0.55));
                break;
            case kDrawChannelLabelText:
            case kDrawFullMixerLabelText:
                c.fill(area, darken(p.plate, 0.3));
                c.bevel(area, p.edgeLo, p.edgeHi);
                break;
            case kDrawEqGainBarItem:
                c.fill(area, darken(p.plate, 0.4));
                c.hline(area.left, area.right, (area.top + area.bottom) / 2, darken(p.text, 0.4));
                break;
            default: break;
            }
        }
    }

    // The Full strip's section buttons carry their lamps: the label takes the
    // widest span between them, or is left out where no span holds it.
    void lampButton(Canvas& c, plat::Rect hit, const std::string& label, int kind, const MixerDisplayItem* items,
                    std::int32_t itemCapacity, Color accent) const {
        // The face is drawn without a label first. Where the name can go depends on the lamps that
        // share its rows, and those are gathered next from the display items of this channel kind.
        button(c, hit, "", false, accent);
        std::vector<std::pair<std::int32_t, std::int32_t>> lamps;  // columns, inclusive
        for (std::int32_t i = 0; i < itemCapacity && items[i].kind != -1; ++i) {
            const MixerDisplayItem& d = items[i];
            // An item counts when its rows overlap the button's. hit.bottom is exclusive and
            // drawBottom inclusive, hence < in one test and >= in the other.
            if (d.kind == kind && d.painter == kDrawSwitchItem && d.drawTop < hit.bottom && d.drawBottom >= hit.top)
                lamps.push_back({d.drawLeft, d.drawRight});
        }
        // The sweep below moves from left to right and takes each gap as the space before the next
        // lamp, so the lamps must be in column order.
        std::sort(lamps.begin(), lamps.end());
        plat::Rect best{}, span{hit.left + 2, hit.top + 1, hit.left + 2, hit.bottom - 1};
        // The extra round after the last lamp measures the gap up to the button's right edge. With
        // a button from 0 to 60 and lamps at 5-11 and 48-54, the gaps are 2-4, 13-47 and 56-58,
        // and the middle one wins. The max keeps the left edge from moving back when lamps
        // overlap.
        for (std::size_t i = 0; i <= lamps.size(); ++i) {
            span.right = i < lamps.size() ? lamps[i].first - 1 : hit.right - 2;
            if (span.width() > best.width()) best = span;
            if (i < lamps.size()) span.left = std::max(span.left, lamps[i].second + 2);
        }
        // Goes from the largest size down and tries bold first, stopping at the first fit. The
        // caller sends only buttons taller than 12 rows, so the first size tried is at least 7. If
        // nothing fits by 7, the loop ends without drawing.
        for (std::int32_t px = std::min(11, hit.height() - 6); px >= 7; --px)
            for (bool bold : {true, false}) {
                if (c.textWidth(label, px, bold) > best.width()) continue;
                c.text(best, label, p.text, px, bold);
                return;
            }
    }

    void leds() {
        const Color on = rgb(70, 255, 110), off = rgb(10, 34, 16);
        for (int medium = 0; medium < 2; ++medium) {
            // The two digit sizes, 9 by 14 and 16 by 26. The colon is narrower, 5 or 8 columns, so
            // it takes less room between digit groups.
            const std::int32_t w = medium ? 16 : 9, h = medium ? 26 : 14, colonW = medium ? 8 : 5;
            for (unsigned g = 0; g < skin::kLedGlyphCount; ++g) {
                char name[32];
                std::snprintf(name, sizeof name, medium ? skin::kLedMediumFormat : skin::kLedSmallFormat, g);
                add(name, g == 10 ? colonW : w, h, [&](Canvas& c) { ledGlyph(c, g, on, off); });
            }
        }
    }

    // Seven segments a..g; the unlit ones stay faintly visible as on a real display.
    void ledGlyph(Canvas& c, unsigned glyph, Color on, Color off) const {
        const std::int32_t w = c.w(), h = c.h();
        c.fill({0, 0, w, h}, rgb(4, 10, 6));
        // The segments are a tenth of the height thick and at least one pixel: 1 for the small
        // digits at 14 rows, 2 for the medium ones at 26. The edges below leave one pixel of
        // background around the glyph.
        const std::int32_t t = std::max(1, h / 10);
        const std::int32_t l = 1, r = w - 2, top = 1, mid = h / 2, bot = h - 2;
        const plat::Rect seg[7] = {{l + t, top, r - t + 1, top + t},     {r - t + 1, top + t, r + 1, mid},
                                   {r - t + 1, mid + 1, r + 1, bot - t + 1}, {l + t, bot - t + 1, r - t + 1, bot + 1},
                                   {l, mid + 1, l + t, bot - t + 1},     {l, top + t, l + t, mid},
                                   {l + t, mid - t / 2, r - t + 1, mid - t / 2 + t}};
        static constexpr std::uint8_t kDigits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
        std::uint8_t lit = 0;
        if (glyph < 10) lit = kDigits[glyph];
        else if (glyph == 14) lit = 0x40;
        // Bit s of the pattern lights seg[s], so the order of the rectangles and the patterns
        // belong together. Glyph 14 sets bit 6 alone, the middle bar. These glyphs paint all seven
        // segments, lit or faint; the ones after this return have no faint segments.
        if (glyph < 10 || glyph == 14) {
            for (int s = 0; s < 7; ++s) c.fill(seg[s], (lit >> s) & 1 ? on : off);
            return;
        }
        switch (glyph) {
        case 10:  // ':'
            c.fill({w / 2 - t / 2 - 1, h / 3 - t / 2, w / 2 - t / 2 + t, h / 3 - t / 2 + t + 1}, on);
            c.fill({w / 2 - t / 2 - 1, 2 * h / 3 - t / 2, w / 2 - t / 2 + t, 2 * h / 3 - t / 2 + t + 1}, on);
            break;
        case 11: c.fill({w / 2 - t, bot - t, w / 2 + 1, bot + 1}, on); break;  // '.'
        case 12:  // '<'
        case 13:  // '>'
            for (std::int32_t y = top + t; y <= bot - t; ++y) {
                // The offset grows with the distance from the middle row. In the 9 by 14 glyph '<'
                // starts at column 2 in row 7 and reaches column 5 in row 2, since 5 * 4 / 6 is
                // cut to 3. For '>' the same offset is taken from the right side.
                const std::int32_t d = std::abs(y - mid) * (r - l - 2) / std::max(1, mid - top);
                const std::int32_t x = glyph == 12 ? l + 1 + d : r - 1 - d;
                c.fill({x - t / 2, y, x - t / 2 + t + 1, y + 1}, on);
            }
            break;
        case 15:  // '+'
            c.fill(seg[6], on);
            c.fill({w / 2 - t / 2 - 1, mid - h / 4, w / 2 - t / 2 + t, mid + h / 4}, on);
            break;
        default: break;
        }
    }

    void textures() {
        for (unsigned i = 1; i <= skin::kTextureCount; ++i) {
            // Spreads the hues evenly round the colour circle. i starts at 1, so the first hue is
            // 0 and the last stays below 1, which would be the first again.
            const double hue = (i - 1) / double(skin::kTextureCount);
            const auto hueColor = [&](double sat, double val) {
                // Converts hue, saturation and value to RGB by sixths of the circle. A hue of 0.25
                // gives 1.5, so sector 1 with f at 0.5; with saturation 0.55 and value 0.85 the
                // result is (157, 216, 97). Fractions are cut, not rounded.
                const double hh = hue * 6.0;
                const int sector = int(hh) % 6;
                const double f = hh - int(hh);
                const double pp = val * (1 - sat), q = val * (1 - sat * f), tt = val * (1 - sat * (1 - f));
                double rr = 0, gg = 0, bb = 0;
                switch (sector) {
                case 0: rr = val, gg = tt, bb = pp; break;
                case 1: rr = q, gg = val, bb = pp; break;
                case 2: rr = pp, gg = val, bb = tt; break;
                case 3: rr = pp, gg = q, bb = val; break;
                case 4: rr = tt, gg = pp, bb = val; break;
                default: rr = val, gg = pp, bb = q; break;
                }
                return rgb(std::uint8_t(rr * 255), std::uint8_t(gg * 255), std::uint8_t(bb * 255));
            };
            // The order has to match kTextureFormats, which names the bitmap for each look. All
            // three share the hue: a medium one, a brighter and stronger one, and a dark one with
            // little colour.
            const Color looks[3] = {hueColor(0.45, 0.55), hueColor(0.55, 0.85), hueColor(0.15, 0.32)};
            for (int look = 0; look < 3; ++look) {
                char name[40];
                std::snprintf(name, sizeof name, skin::kTextureFormats[look], i);
                add(name, 32, 32, [&](Canvas& c) {
                    c.gradient({0, 0, 32, 32}, lighten(looks[look], 0.12), darken(looks[look], 0.12));
                    // Lines fall on rows 3, 7 and so on to 31. As 32 is a multiple of 4, the
                    // spacing carries on unbroken when tiles are stacked.
                    for (int y = 3; y < 32; y += 4) c.hline(0, 32, y, darken(looks[look], 0.08));
                });
            }
        }
    }

    void views() {
        struct Bar {
            const char* client;
            const char* bar;
            std::int32_t width, height;
            std::vector<std::string> labels;
        };
        const Bar bars[] = {
            {"Audio_FXChoices_Client_Y", "Audio_FXChoices_Btn_Bar_Y", 320, 36, {"GROUPS", "INFO"}},
            {"Audio_FXPrePatches_Client_Y", "Audio_FXPrePatches_Btn_Bar_Y", 280, 36, {"ADD", "REMOVE", "CLEAR", "FX"}},
            {"Audio_FXPstPatches_Client_Y", "Audio_FXPstPatches_Btn_Bar_Y", 280, 36, {"ADD", "REMOVE", "CLEAR", "FX"}},
            {"Audio_FXFResPatches_Client_Y", "Audio_FXFResPatches_Btn_Bar_Y", 280, 36, {"ADD", "REMOVE", "CLEAR", "FX"}},
            {"Audio_AutoGallery_Client_Y", "Audio_AutoGallery_Btn_Bar_Y", 420, 36, {"LOAD", "SAVE", "APPLY"}},
            {"Audio_CtrlTrack_Client_Y", "Audio_CtrlTrack_Btn_Bar_Y", 420, 36, {"CMD", "CUSTOM", "HOT", "OPTIONS"}},
        };
        for (const Bar& b : bars) {
            // The client piece has the same height and plate as its bar, so the strip beside the
            // bar continues it in the same shading.
            add(b.client, 64, b.height, [&](Canvas& c) { plate(c, {0, 0, 64, b.height}, p.plate); });
            add(b.bar, b.width, b.height, [&](Canvas& c) { toolbar(c, b.labels, 64); });
        }
        struct Placed {
            plat::Rect zone;
            const char* label;
        };
        // The Regions, Library and File views hit-test fixed zones (inclusive
        // edges): their buttons are drawn there, and the bars are tall enough
        // that the group name under the buttons clears the list.
        struct ListBar {
            const char* client;
            const char* bar;
            std::int32_t height;
            std::vector<Placed> buttons;
        };
        const ListBar listBars[] = {
            {"Audio_Reg_Client_Y", "Audio_Reg_Btn_Bar_Y", 44, {{{2, 2, 85, 20}, "TO MT"}, {{89, 2, 134, 20}, "GROUP"}}},
            {"Audio_Library_Client_Y", "Audio_Library_Btn_Bar_Y", 44,
             {{{2, 2, 48, 20}, "FILE"}, {{59, 2, 105, 20}, "LINK"}, {{107, 2, 153, 20}, "IMPORT"},
              {{164, 2, 210, 20}, "GROUP"}}},
            {"Audio_FileV_Client_Y", "Audio_FileV_Btn_Bar_Y", 36, {{{2, 5, 29, 27}, "FILE"}}},
        };
        for (const ListBar& b : listBars) {
            add(b.client, 64, b.height, [&](Canvas& c) { plate(c, {0, 0, 64, b.height}, p.plate); });
            add(b.bar, 420, b.height, [&](Canvas& c) {
                plate(c, {0, 0, c.w(), c.h()}, p.plate);
                for (const Placed& z : b.buttons)
                    button(c, {z.zone.left, z.zone.top, z.zone.right + 1, z.zone.bottom + 1}, z.label, false,
                           p.accent);
            });
        }
        // The setup windows hit-test fixed rectangles (inclusive edges), so
        // their buttons are drawn exactly there.
        const auto placedBar = [&](const char* name, std::int32_t width, std::vector<Placed> buttons) {
            // The bars made here are 30 rows high, and their zones end at row 27, so the plate's
            // lower edge stays clear of the buttons.
            add(name, width, 30, [&, buttons](Canvas& c) {
                plate(c, {0, 0, c.w(), c.h()}, p.plate);
                for (const Placed& b : buttons)
                    button(c, {b.zone.left, b.zone.top, b.zone.right + 1, b.zone.bottom + 1}, b.label, false, p.accent);
            });
        };
        placedBar("Audio_AS_Btn_Bar_Y", 494,
                  {{{1, 1, 33, 27}, "1/7"}, {{37, 1, 97, 27}, "OUT/IN"}, {{322, 1, 381, 27}, "CLEAR"},
                   {{385, 1, 452, 27}, "CLOSE"}, {{456, 1, 490, 27}, "OK"}});
        placedBar("Audio_MS_Btn_Bar_Y", 494,
                  {{{322, 1, 381, 27}, "CLEAR"}, {{385, 1, 452, 27}, "CLOSE"}, {{456, 1, 490, 27}, "OK"}});
        placedBar("Audio_PS_Btn_Bar_Y", 694,
                  {{{3, 1, 84, 27}, "BROWSE"}, {{88, 1, 212, 27}, "LAST USED"}, {{521, 1, 581, 27}, "DEFAULTS"},
                   {{584, 1, 652, 27}, "CLOSE"}, {{656, 1, 690, 27}, "OK"}});
        // The Record Setup bar: the title well (its drag zone) and the page,
        // Cancel and OK buttons where the window hit-tests them.
        add("Audio_BMS_Btn_Bar_Y", 420, 40, [&](Canvas& c) {
            plate(c, {0, 0, c.w(), c.h()}, p.plate);
            display(c, {4, 6, 194, 34});
            button(c, {200, 8, 232, 32}, "<", false, p.accent);
            button(c, {236, 8, 268, 32}, ">", false, p.accent);
            button(c, {272, 8, 340, 32}, "CANCEL", false, p.accent);
            button(c, {344, 8, 410, 32}, "OK", false, p.accent);
        });
        // The SoundFile bar hit-tests fixed zones (inclusive edges), so its
        // buttons, device well and switches are drawn exactly there.
        add("Audio_SF_Client_Y", 64, 40, [&](Canvas& c) { plate(c, {0, 0, 64, 40}, p.plate); });
        add("Audio_SF_Btn_Bar_Y", 740, 40, [&](Canvas& c) {
            plate(c, {0, 0, c.w(), c.h()}, p.plate);
            const struct {
                plat::Rect zone;
                const char* label;
            } buttons[] = {{{5, 10, 84, 30}, "DETAIL"}, {{87, 10, 132, 30}, "IN"},     {{135, 10, 180, 30}, "OUT"},
                           {{183, 10, 262, 30}, "FIT"},   {{266, 4, 288, 36}, "L"},     {{291, 10, 336, 30}, "UP"},
                           {{339, 10, 384, 30}, "0DB"},   {{387, 10, 433, 30}, "DOWN"}, {{446, 10, 524, 30}, "BEGIN"},
                           {{528, 10, 607, 30}, "END"},   {{701, 6, 727, 28}, "R"}};
            for (const auto& b : buttons)
                button(c, {b.zone.left, b.zone.top, b.zone.right + 1, b.zone.bottom + 1}, b.label, false, p.accent);
            display(c, {642, 10, 686, 30});
        });
        add("Audio_SF_SampleInfo_BkPlate", 350, 40, [&](Canvas& c) {
            plate(c, {0, 0, c.w(), c.h()}, p.plate);
            display(c, {28, 11, 168, 29});
            display(c, {204, 11, 344, 29});
        });
        for (const char* name : {"Audio_BMS_BkPlate_01", "Audio_BMS_BkPlate_02"})
            add(name, 420, 200, [&](Canvas& c) {
                plate(c, {0, 0, c.w(), c.h()}, p.plate);
                c.bevel({8, 8, c.w() - 8, c.h() - 8}, p.edgeLo, p.edgeHi);
            });
        // The DirectX page strip hit-tests fixed zones (inclusive edges): the
        // bypass switch 4-20 x 6-33, wells for the title (28-236), the page
        // counter (241-275) and the track (284-326), the presets button
        // 342-374 x 8-34 and the close box 376-398 x 4-16. The lit switch is
        // the switch zone's size, drawn at the zone.
        add("Audio_DirX_PropPage_Client_Y", 64, 40, [&](Canvas& c) { plate(c, {0, 0, 64, 40}, p.plate); });
        add("Audio_DirX_PropPage_Btn_Bar_Y", 402, 40, [&](Canvas& c) {
            plate(c, {0, 0, c.w(), c.h()}, p.plate);
            button(c, {4, 6, 21, 34}, "", false, p.accent);
            for (const plat::Rect& well : {plat::Rect{28, 10, 237, 32}, plat::Rect{241, 10, 276, 32}, plat::Rect{284, 10, 327, 32}})
                display(c, well);
            button(c, {342, 8, 375, 35}, "PRE", false, p.accent);
            button(c, {376, 4, 399, 17}, "X", false, p.accent);
        });
        // The size follows from the inclusive zone 4-20 by 6-33: 20 - 4 + 1 is 17 and 33 - 6 + 1
        // is 28. It therefore covers the unlit button drawn at {4, 6, 21, 34} exactly.
        add("Audio_DirX_PropPage_Bypass", 17, 28, [&](Canvas& c) { button(c, {0, 0, 17, 28}, "", true, rgb(230, 60, 40), true); });
        add("Audio_Progress_BkPlate_01", 320, 64, [&](Canvas& c) {
            plate(c, {0, 0, 320, 64}, p.plate);
            display(c, {10, 36, 310, 54});
        });
        add("Audio_Progress_Bar_01", 8, 16, [&](Canvas& c) { c.gradient({0, 0, 8, 16}, lighten(p.accent, 0.4), darken(p.accent, 0.3)); });
        // One Record window column: wells for the track label (12-55 x 12-28),
        // the input label (12-55 x 58-73) and the vertical name (9-20 x
        // 108-369), and the two bars with their clip lamps (30-42 x 104-372).
        add("Audio_Record_Meter", 64, 380, [&](Canvas& c) {
            plate(c, {0, 0, 64, 380}, p.plate);
            display(c, {12, 12, 56, 29});
            display(c, {12, 58, 56, 74});
            display(c, {8, 106, 22, 371});
            // The black area is one pixel larger on each side than the bars and clip lamps,
            // columns 29 to 43 and rows 103 to 373, so a thin dark rim stays visible around them.
            c.fill({29, 103, 44, 374}, rgb(0, 0, 0));
        });
        // The Record-Remote strip: stand-alone, setup and ReTake buttons on
        // top, the four transport switches below, each where it is hit-tested.
        add("Audio_Record_Remote", 316, 88, [&](Canvas& c) {
            plate(c, {0, 0, 316, 88}, p.plate);
            button(c, {10, 8, 50, 29}, "ALONE", false, p.accent);
            button(c, {53, 8, 102, 29}, "SETUP", false, p.accent);
            button(c, {105, 11, 201, 26}, "RETAKE", false, p.accent);
            const char* labels[4] = {"STOP", "SRP", "REC", "READY"};
            // The switches are 74 apart and 69 by 39 in size, starting at columns 15, 89, 163 and
            // 237. The lit images below are made in the same size, so a change here must be
            // repeated there.
            for (int i = 0; i < 4; ++i) button(c, {15 + i * 74, 41, 84 + i * 74, 80}, labels[i], false, p.accent);
        });
        const struct {
            const char* name;
            const char* label;
            Color glow;
        } remote[] = {{"Audio_Record_Remote_Sw_Stop", "STOP", p.accent},
                      {"Audio_Record_Remote_Sw_SRP", "SRP", rgb(60, 220, 90)},
                      {"Audio_Record_Remote_Sw_Rec", "REC", rgb(240, 40, 30)},
                      {"Audio_Record_Remote_Sw_RecRdy", "READY", rgb(250, 140, 40)}};
        for (const auto& r : remote) add(r.name, 69, 39, [&](Canvas& c) { button(c, {0, 0, 69, 39}, r.label, true, r.glow, true); });
        add("Audio_SF_Client_X", 32, 64, [&](Canvas& c) { strip(c, 32, 64); });
        // The meter plate: two bars 12-17 and 19-24 from row 15 to 283.
        add("Audio_SF_Btn_Bar_X", 32, 292, [&](Canvas& c) {
            plate(c, {0, 0, 32, 292}, p.plate);
            c.fill({12, 15, 25, 284}, rgb(0, 0, 0));
        });
        add("Audio_SF_Sw_Record", 27, 23, [&](Canvas& c) { button(c, {0, 0, 27, 23}, "R", true, rgb(240, 40, 30), true); });
        add("Audio_SF_Sw_Lock", 23, 33, [&](Canvas& c) { button(c, {0, 0, 23, 33}, "L", true, p.accent, true); });
        add("Audio_UserInput_Smpte", 330, 90, [&](Canvas& c) {
            plate(c, {0, 0, 330, 90}, p.plate);
            display(c, {10, 10, 320, 50});
            c.text({10, 56, 320, 80}, "HRS   MIN   SEC   FRM   SUB", p.text, 10);
        });
        add("Audio_UserInput_Smpte_Sw_DefKey", 50, 20, [&](Canvas& c) { button(c, {0, 0, 50, 20}, "DEF", true, p.accent, true); });
        for (const char* name : {"Audio_UserInput_Smpte_Lock_Hrs", "Audio_UserInput_Smpte_Lock_Mins",
                                 "Audio_UserInput_Smpte_Lock_Secs", "Audio_UserInput_Smpte_Lock_Frames",
                                 "Audio_UserInput_Smpte_Lock_SFrames"})
            add(name, 30, 20, [&](Canvas& c) { button(c, {0, 0, 30, 20}, "LK", true, p.output, true); });
        // The control track's popup is wide enough for its commands' names and hints.
        add("Audio_UserInput_CtrlTrack", 620, 130, [&](Canvas& c) {
            plate(c, {0, 0, 620, 130}, p.plate);
            display(c, {10, 10, 610, 40});
            display(c, {10, 50, 610, 80});
            display(c, {10, 90, 610, 120});
        });
        // Show control's popup hit-tests its fields at fixed zones down to the OK
        // button at 162-188: each row of fields sits on its own plate.
        add("Audio_UserInput_ShowCtrl", 420, 196, [&](Canvas& c) {
            plate(c, {0, 0, 420, 196}, p.plate);
            display(c, {10, 8, 410, 38});
            display(c, {10, 56, 410, 86});
            display(c, {10, 107, 410, 135});
        });
        // Show control's bar hit-tests the menu button and the running lamp at fixed zones.
        // The column headers are drawn in the black panel text over the lower band.
        add("Audio_ShowCtrl_Client_Y", 64, 38, [&](Canvas& c) {
            plate(c, {0, 0, 64, 38}, p.plate);
            // Lightened by more than half, because the headers' black text would hardly show on
            // the dark plate.
            c.fill({0, 16, 64, 37}, lighten(p.plate, 0.55));
        });
        add("Audio_ShowCtrl_Btn_Bar_Y", 96, 38, [&](Canvas& c) {
            plate(c, {0, 0, 96, 38}, p.plate);
            button(c, {5, 4, 49, 34}, "MENU", false, p.accent);
            // This dark box is 24 by 18, the size of the Audio_ShowCtrl_Show_Btn bitmap. The unlit
            // lamp sits at (73, 14), which is the box's corner plus (12, 9), the lit lamp's centre
            // in that bitmap, so the two line up.
            c.fill({61, 5, 85, 23}, rgb(0, 0, 0));
            lamp(c, 73, 14, 6, false, rgb(220, 40, 30));
        });
        add("Audio_ShowCtrl_Show_Btn", 24, 18, [&](Canvas& c) {
            c.fill({0, 0, 24, 18}, rgb(0, 0, 0));
            lamp(c, 12, 9, 6, true, rgb(220, 40, 30));
        });
    }
};

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // A temporary beside the target, renamed over it: a failed run never
    // leaves a damaged skin where a good one was.
    const std::string temp = path + ".tmp";
    {
        // The inner block ends the stream's life, which flushes and closes the temporary before it
        // is renamed. The extra scope is needed for that order.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out.good()) return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

bool writeSkin(const Palette& palette, const std::string& path) {
    // Each group appends to the same entry list, so the order of the calls is the order of the
    // entries given to the encoder.
    Skin s{palette, {}};
    s.titleStrips();
    s.backgrounds();
    s.multiTrack();
    s.mixer();
    s.leds();
    s.textures();
    s.views();
    std::vector<std::uint8_t> file;
    // The short circuit matters: if encoding fails, nothing is written and a container already at
    // the path stays as it was.
    return EncodeSkinContainer(s.entries, file) && writeFile(path, file);
}

bool writeFontFile(const std::string& path) {
    SkinContainerEntry face;
    face.name = "JUX Bold Font";
    face.kind = kSkinEntryFace;
    const std::string drawnWith = "DejaVu Sans Bold";
    // The entry's data is only the name of the face to draw with, stored as plain characters
    // without a terminating zero. It is not font data.
    face.data.assign(drawnWith.begin(), drawnWith.end());
    std::vector<std::uint8_t> file;
    return EncodeSkinContainer({face}, file) && writeFile(path, file);
}

int dump(const std::string& container, const std::string& folder) {
    std::ifstream in(container, std::ios::binary);
    // The extra parentheses around the first iterator are needed; without them the line would
    // declare a function instead of reading the file.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<SkinContainerEntry> entries;
    if (!DecodeSkinContainer(bytes.data(), bytes.size(), entries)) {
        std::fprintf(stderr, "%s: not a skin container\n", container.c_str());
        return 1;
    }
    int written = 0;
    for (const SkinContainerEntry& e : entries) {
        // Entries of other kinds, such as a font face, are passed over and do not count toward the
        // total printed.
        if (e.kind != kSkinEntryBitmap) continue;
        const plat::BitmapH b = plat::readBmp(e.data.data(), e.data.size());
        // The first bitmap that cannot be read or written ends the dump with exit code 1, and PNG
        // files written before it remain. The handle is released on this path too, unless reading
        // produced none.
        if (b == 0 || !plat::writeBitmapPng(b, folder + "/" + e.name + ".png")) {
            std::fprintf(stderr, "%s: cannot write\n", e.name.c_str());
            if (b != 0) plat::deleteObject(b);
            return 1;
        }
        plat::deleteObject(b);
        ++written;
    }
    std::printf("%d bitmaps written to %s\n", written, folder.c_str());
    return 0;
}

}  // namespace

// The video module's own bitmaps: the viewer's frame pieces, button bars,
// client strips, the entry textures of the video track and the LED digits.
bool writeModuleGraphics(const std::string& path) {
    // This container is drawn with the Vintage palette only. Skin is used for its entry list and
    // shared pieces; none of its groups is called.
    const Palette& p = kVintage;
    Skin s{p, {}};
    auto plate = [&s, &p](const char* name, std::int32_t w, std::int32_t h) {
        s.add(name, w, h, [&](Canvas& c) { s.plate(c, {0, 0, w, h}, p.plate); });
    };
    // Sizes follow the viewer's hit rectangles: the top strip holds the menu
    // and track buttons on the left, close and edit on the right and the
    // status panel with its LED in the middle; the button bars are the frame's
    // top and bottom edges.
    for (const char* name : {"Viewer_Top_Left_Bit", "Viewer_Top_Right_Bit"}) plate(name, 12, 28);
    for (const char* name : {"Viewer_Bottom_Left_Bit", "Viewer_Bottom_Right_Bit"}) plate(name, 12, 34);
    // Pieces that lie on one edge must have the same height: 28 for the top, 34 for the bottom and
    // 66 for the client strip, button bars included. A different height in one piece would show as
    // a step in the frame.
    plate("Viewer_Top_Bit", 256, 28);
    plate("Viewer_Bottom_Bit", 16, 34);
    plate("Viewer_Left_Bit", 12, 16);
    plate("Viewer_Right_Bit", 12, 16);
    s.add("Viewer_Top_Btn_Bar_Bit", 216, 28, [&](Canvas& c) {
        s.plate(c, {0, 0, 216, 28}, p.plate);
        // The labels and left edges are parallel lists, and the loop's 6 must match them. Each
        // button is 28 wide, so the last one, from 184, ends at 212 inside the 216 columns.
        const char* labels[] = {"[]", ">", "<", ">", "IN", "OUT"};
        const std::int32_t lefts[] = {5, 37, 69, 101, 152, 184};
        for (int i = 0; i < 6; ++i) s.button(c, {lefts[i], 7, lefts[i] + 28, 22}, labels[i], false, p.accent);
    });
    s.add("Viewer_Bottom_Btn_Bar_Bit", 216, 34, [&](Canvas& c) {
        s.plate(c, {0, 0, 216, 34}, p.plate);
        c.bevel({7, 9, 209, 24}, p.edgeLo, p.edgeHi, true);
        c.fill({8, 10, 208, 23}, rgb(150, 154, 162));
    });
    s.add("Viewer_Left_Client_Y_Bit", 32, 66, [&](Canvas& c) {
        s.plate(c, {0, 0, 32, 66}, p.plate);
        s.button(c, {1, 0, 31, 28}, "M", false, p.accent);
        s.button(c, {2, 36, 30, 63}, "T", false, p.accent);
    });
    plate("Viewer_Center_Client_Y_Bit", 16, 66);
    s.add("Viewer_Right_Client_Y_Bit", 32, 66, [&](Canvas& c) {
        s.plate(c, {0, 0, 32, 66}, p.plate);
        s.button(c, {0, 0, 30, 25}, "X", false, p.accent);
        s.button(c, {3, 32, 27, 50}, "E", false, p.accent);
    });
    s.add("Viewer_C_Status_Client_Y_Bit", 216, 66, [&](Canvas& c) {
        s.plate(c, {0, 0, 216, 66}, p.plate);
        c.fill({9, 25, 207, 65}, rgb(14, 16, 20));
        c.fill({48, 24, 150, 41}, rgb(0, 0, 0));
    });
    s.add("Viewer_Texture_Bit", 16, 16, [&](Canvas& c) { c.gradient({0, 0, 16, 16}, rgb(70, 90, 140), rgb(40, 52, 90)); });
    s.add("Viewer_Sel_Texture_Bit", 16, 16,
          [&](Canvas& c) { c.gradient({0, 0, 16, 16}, rgb(210, 150, 40), rgb(150, 96, 20)); });
    s.add("Viewer_Edit_On_Bit", 24, 18, [&](Canvas& c) {
        c.fill({0, 0, 24, 18}, rgb(160, 24, 20));
        c.text({0, 0, 24, 18}, "E", p.accent, 11);
    });
    // The custom-convert panel: its four fields and the two buttons.
    s.add("Viewer_Custom_Convert_Bit", 400, 172, [&](Canvas& c) {
        s.plate(c, {0, 0, 400, 172}, p.plate);
        // The four fields share two row ranges, and each caption further down sits in the 16 rows
        // that end one pixel above its field: rows 2 to 18 over a field that starts at 19.
        for (plat::Rect r : {plat::Rect{113, 19, 382, 42}, plat::Rect{113, 84, 382, 106}, plat::Rect{15, 19, 91, 42},
                             plat::Rect{15, 84, 91, 106}}) {
            c.bevel(r, p.edgeLo, p.edgeHi, true);
            c.fill({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, rgb(236, 236, 236));
        }
        c.text({113, 2, 382, 18}, "Video Codec", p.text, 10);
        c.text({113, 67, 382, 83}, "Audio Codec", p.text, 10);
        c.text({15, 2, 91, 18}, "DV Type", p.text, 10);
        c.text({15, 67, 91, 83}, "Audio", p.text, 10);
        s.button(c, {12, 144, 82, 166}, "Cancel", false, p.accent);
        s.button(c, {325, 144, 394, 166}, "Start", false, p.accent);
    });
    // The position is the number in the bitmap's name, and it follows the numbering in ledGlyph:
    // digits first, then colon, point, '<', '>', minus and plus. These are drawn as red text, not
    // as segments.
    static const char* const glyphs[16] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ".", "<", ">", "-", "+"};
    for (int i = 0; i < 16; ++i)
        s.add("LED_S_" + std::to_string(i), i == 10 ? 5 : 9, 13, [&](Canvas& c) {
            const std::int32_t w = i == 10 ? 5 : 9;
            c.fill({0, 0, w, 13}, rgb(0, 0, 0));
            c.text({0, 0, w, 13}, glyphs[i], rgb(255, 40, 30), 11);
        });
    std::vector<std::uint8_t> file;
    return EncodeSkinContainer(s.entries, file) && writeFile(path, file);
}

int main(int argc, char** argv) {
    // Tested before the count check below, since a dump has four arguments and would be refused
    // there. The count is tested first, so argv[1] exists when it is compared.
    if (argc == 4 && std::strcmp(argv[1], "--dump") == 0) return dump(argv[2], argv[3]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zv_make_skin BIN_DIR | zv_make_skin --dump FILE DIR\n");
        return 2;
    }
    const std::string bin = argv[1];
    // The files are written in turn and the first failure stops the rest, leaving those already
    // written in place. The Shades and Native_PlugIns folders must exist, because opening an
    // output stream does not create folders. The .dll and .res files written here are skin
    // containers in spite of their extensions.
    if (!writeSkin(kVintage, bin + "/ZunVorkelGraphics.dll") || !writeSkin(kSteel, bin + "/Shades/Steel.shd") ||
        !writeFontFile(bin + "/JUXFonts.dll") || !writeModuleGraphics(bin + "/Native_PlugIns/ZunVorkelFx_Ocellar.res")) {
        std::fprintf(stderr, "zv_make_skin: cannot write the skin files into %s\n", bin.c_str());
        return 1;
    }
    return 0;
}
