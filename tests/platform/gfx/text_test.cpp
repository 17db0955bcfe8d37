// Fonts measure the same on every run, and draw-text lays out by its flags.
#include <string>

#include "gfx_fixture.h"

namespace plat {
using namespace gfx_test;

namespace {

// The box around every pixel that differs from the background.
Rect inkBox(const MemDc& m, Color background) {
    // Starts empty and relies on unite ignoring an empty box; otherwise the result would always
    // reach back to (0, 0). Each pixel adds a 1 by 1 rectangle, so right and bottom are exclusive.
    // With no ink the box stays empty.
    Rect box;
    for (std::int32_t y = 0; y < m.h; ++y)
        for (std::int32_t x = 0; x < m.w; ++x)
            if (getPixel(m.dc, Point{x, y}) != background) box = unite(box, Rect{x, y, x + 1, y + 1});
    return box;
}

// Measures with whichever font is selected at the moment of the call, so an expected width must be
// taken while the font under test is still in the context.
std::int32_t widthOf(DcH dc, std::string_view s) {
    Size sz;
    getTextExtent(dc, s, sz);
    return sz.cx;
}

}  // namespace

TEST(Text, MeasuresAndDrawsTheSameEveryTime) {
    // The accented letters and the last sign of the third sample are single bytes above 0x7F, so
    // splitting a string at any byte never cuts a character in two.
    const char* samples[] = {"SoundFile", "JUX 0123456789", "Wij zijn \xE9\xE8 \x80", "iiiiWWWW", ""};
    struct Spec { std::int32_t height, weight; const char* face; };
    for (Spec spec : {Spec{16, 700, "JUX Bold Font"}, Spec{12, 700, ""}, Spec{-11, 400, "MS Sans Serif"},
                      Spec{-13, 400, "Courier New"}}) {
        // Two separate fonts from the same request, each used on a different kind of bitmap, so
        // equal results depend neither on a shared font object nor on the pixel format.
        FontH a = createFont(spec.height, 0, spec.weight, false, false, kFamilySwiss, spec.face);
        FontH b = createFont(spec.height, 0, spec.weight, false, false, kFamilySwiss, spec.face);
        ASSERT_NE(a, kNoHandle) << spec.face;
        MemDc ma(Kind::Compatible, 200, 24, 0xFFFFFF), mb(Kind::Dib24, 200, 24, 0xFFFFFF);
        selectObject(ma.dc, a);
        selectObject(mb.dc, b);
        TextMetrics ta, tb;
        ASSERT_TRUE(getTextMetrics(ma.dc, ta));
        ASSERT_TRUE(getTextMetrics(mb.dc, tb));
        EXPECT_EQ(ta.height, tb.height);
        EXPECT_EQ(ta.ascent, tb.ascent);
        EXPECT_EQ(ta.aveCharWidth, tb.aveCharWidth);
        EXPECT_EQ(ta.height, ta.ascent + ta.descent);
        if (spec.height > 0) {
            EXPECT_EQ(ta.height, spec.height) << "a positive height is the cell height";
        } else {
            // A height of -11 asks for an em of 11; the cell is taller by the internal leading.
            EXPECT_EQ(ta.height - ta.internalLeading, -spec.height) << "a negative one the em";
        }
        for (const char* s : samples) {
            Size sa, sb;
            getTextExtent(ma.dc, s, sa);
            getTextExtent(mb.dc, s, sb);
            EXPECT_EQ(sa, sb) << s;
            EXPECT_EQ(sa.cy, ta.height);
            // No kerning: a string measures the sum of its parts.
            std::string str(s);
            // substr(3) throws on a string shorter than three characters, so the empty sample must
            // be skipped; the others have at least eight. "SoundFile" is measured as "Sou" plus
            // "ndFile".
            if (str.size() > 1) {
                EXPECT_EQ(sa.cx, widthOf(ma.dc, str.substr(0, 3)) + widthOf(ma.dc, str.substr(3))) << s;
            }
            setBkMode(ma.dc, kBkTransparent);
            setBkMode(mb.dc, kBkTransparent);
            // Both pictures are wiped for each sample, so the comparison sees this string alone.
            fillRect(ma.dc, Rect{0, 0, 200, 24}, getStockObject(kWhiteBrush));
            fillRect(mb.dc, Rect{0, 0, 200, 24}, getStockObject(kWhiteBrush));
            textOut(ma.dc, 3, 2, s);
            textOut(mb.dc, 3, 2, s);
            EXPECT_EQ(ma.pixels(), mb.pixels()) << s << " in " << spec.face;
        }
        // The fonts are still selected, so their contexts go first. Clearing the handle keeps the
        // fixture's destructor from deleting the same context again; it still deletes the bitmap.
        deleteDc(ma.dc), ma.dc = kNoHandle;
        deleteDc(mb.dc), mb.dc = kNoHandle;
        deleteObject(a);
        deleteObject(b);
    }
}

TEST(Text, InterfaceFontsKeepTheirLayoutFigures) {
    // The figures the views are laid out with (DejaVu 2.37, hinting fixed). A
    // change here moves every title strip and list row: make it on purpose.
    struct Case {
        std::int32_t height, weight;
        const char* face;
        std::uint8_t family;
        // The last two are the expected pixel widths of "SoundFile" and "00:01:23.456".
        std::int32_t cell, ascent, descent, ave, soundFile, time;
    };
    // Each cell is the ascent plus the descent. The Courier row can be checked by hand: at 7
    // pixels a character, 9 characters give 63 and 12 give 84. In the others the width depends on
    // the letters.
    const Case cases[] = {
        {16, 700, "JUX Bold Font", kFamilySwiss, 16, 13, 3, 8, 80, 107},
        {12, 700, "", kFamilySwiss, 12, 10, 2, 6, 55, 75},
        {12, 400, "", kFamilySwiss, 12, 10, 2, 5, 48, 63},
        {-11, 400, "MS Sans Serif", 0, 13, 10, 3, 6, 54, 75},
        {-12, 400, "Courier", kPitchFixed, 14, 11, 3, 7, 63, 84},
    };
    MemDc m(Kind::Compatible, 4, 4);
    for (const Case& c : cases) {
        FontH f = createFont(c.height, 0, c.weight, false, false, c.family, c.face);
        selectObject(m.dc, f);
        TextMetrics tm;
        getTextMetrics(m.dc, tm);
        EXPECT_EQ(tm.height, c.cell) << c.face << " " << c.height;
        EXPECT_EQ(tm.ascent, c.ascent) << c.face << " " << c.height;
        EXPECT_EQ(tm.descent, c.descent) << c.face << " " << c.height;
        EXPECT_EQ(tm.aveCharWidth, c.ave) << c.face << " " << c.height;
        EXPECT_EQ(widthOf(m.dc, "SoundFile"), c.soundFile) << c.face << " " << c.height;
        EXPECT_EQ(widthOf(m.dc, "00:01:23.456"), c.time) << c.face << " " << c.height;
        // The context is reused for the next case, so the font is swapped out before it is
        // deleted.
        selectObject(m.dc, getStockObject(kSystemFont));
        deleteObject(f);
    }
}

TEST(Text, FaceNamesMapOntoTheDejaVuFaces) {
    MemDc m(Kind::Compatible, 4, 4);
    // Boils a font request down to the weight the metrics report and the width of a sample text,
    // so two requests that end at the same face compare equal. The previous font is restored
    // before the new one is deleted, which leaves the context as it was for the next call.
    auto metricsOf = [&](std::int32_t weight, std::string_view face, std::uint8_t pitch) {
        FontH f = createFont(16, 0, weight, false, false, pitch, face);
        FontH old = selectObject(m.dc, f);
        TextMetrics tm;
        getTextMetrics(m.dc, tm);
        std::int32_t w = widthOf(m.dc, "Mixer Wave 1234");
        selectObject(m.dc, old);
        deleteObject(f);
        return std::make_pair(tm.weight, w);
    };
    // The interface face draws as bold sans whatever weight it is asked for.
    EXPECT_EQ(metricsOf(400, "JUX Bold Font", 0), metricsOf(700, "Arial", kFamilySwiss));
    // Requests for 700 and 600 give the same pair, so 600 already counts as bold and the reported
    // weight is that of the face chosen, not the number asked for.
    EXPECT_EQ(metricsOf(700, "MS Sans Serif", 0), metricsOf(600, "", kFamilySwiss));
    EXPECT_NE(metricsOf(400, "Arial", 0), metricsOf(700, "Arial", 0));
    // Fixed pitch: every character as wide as every other.
    FontH mono = createFont(-12, 0, 400, false, false, kPitchFixed, "Courier");
    selectObject(m.dc, mono);
    // The narrowest and widest letters show it best: in a proportional face these two strings
    // would differ clearly.
    EXPECT_EQ(widthOf(m.dc, "iiii"), widthOf(m.dc, "WWWW"));
    selectObject(m.dc, getStockObject(kSystemFont));
    deleteObject(mono);
}

TEST(Text, DrawTextFlagsPlaceTheTextAsExpected) {
    MemDc m(Kind::Dib24, 240, 80, 0xFFFFFF);
    FontH font = createFont(16, 0, 700, false, false, kFamilySwiss, "JUX Bold Font");
    selectObject(m.dc, font);
    setBkMode(m.dc, kBkTransparent);
    TextMetrics tm;
    getTextMetrics(m.dc, tm);
    const std::int32_t lh = tm.height;

    // Measuring: one line, then three broken at spaces, then one that cannot break.
    Rect r{10, 5, 10 + 1000, 5};
    // The rectangle starts 1000 wide and with no height. Measuring pulls the right edge in to the
    // text and sets the bottom one line below the top; the left and top stay.
    EXPECT_EQ(drawText(m.dc, "Undo History", r, kDtSingleLine | kDtCalcRect), lh);
    EXPECT_EQ(r, (Rect{10, 5, 10 + widthOf(m.dc, "Undo History"), 5 + lh}));
    const std::int32_t two = widthOf(m.dc, "take mix");
    r = Rect{0, 0, two + 2, 0};
    // The width has room for "take mix" but not for a third word, so the lines are "take mix",
    // "take mix" and "take". The spaces at a break count for neither line, or the right edge would
    // end up beyond the width of two words.
    EXPECT_EQ(drawText(m.dc, "take mix take mix   take", r, kDtWordBreak | kDtCalcRect), 3 * lh);
    EXPECT_EQ(r.right, two);
    r = Rect{0, 0, 20, 0};
    drawText(m.dc, "Unbreakable", r, kDtWordBreak | kDtCalcRect);
    EXPECT_EQ(r.right, widthOf(m.dc, "Unbreakable")) << "an unbreakable word may exceed the width";
    r = Rect{0, 0, 200, 0};
    // The carriage return and line feed together make one break, and the lone line feed another,
    // which gives three lines.
    drawText(m.dc, "one\r\ntwo\nthree", r, kDtCalcRect);
    EXPECT_EQ(r.bottom, 3 * lh);

    // Centred on one line, vertically too: the ink sits inside the measured box.
    const Rect box{20, 10, 220, 70};
    Rect drawn = box;
    const std::int32_t w = widthOf(m.dc, "Centre");
    // For this 16-pixel font in a box 60 high the text starts (60 - 16) / 2 = 22 below the top.
    // The returned height runs from the top of the box to the bottom of the text: 22 + 16 = 38.
    const std::int32_t top = box.top + (box.height() - lh) / 2;
    EXPECT_EQ(drawText(m.dc, "Centre", drawn, kDtSingleLine | kDtCenter | kDtVCenter), top - box.top + lh);
    Rect ink = inkBox(m, 0xFFFFFF);
    const std::int32_t left = box.left + (box.width() - w) / 2;
    // The pixel of slack on either side allows for glyph ink that reaches slightly past the
    // measured width.
    EXPECT_GE(ink.left, left - 1);
    EXPECT_LE(ink.right, left + w + 1);
    EXPECT_GE(ink.top, top);
    EXPECT_LE(ink.bottom, top + lh);
    EXPECT_NEAR((ink.left + ink.right) / 2, (box.left + box.right) / 2, 2);

    // Right and bottom.
    fillRect(m.dc, Rect{0, 0, 240, 80}, getStockObject(kWhiteBrush));
    // The picture has just been wiped, so the ink box below holds only the new word.
    drawn = box;
    drawText(m.dc, "Right", drawn, kDtSingleLine | kDtRight | kDtBottom);
    ink = inkBox(m, 0xFFFFFF);
    // The right edge of the ink is exclusive, so it may equal that of the box.
    EXPECT_LE(ink.right, box.right);
    EXPECT_GE(ink.left, box.right - widthOf(m.dc, "Right") - 1);
    EXPECT_GE(ink.top, box.bottom - lh);
    EXPECT_LE(ink.bottom, box.bottom);

    deleteDc(m.dc), m.dc = kNoHandle;
    deleteObject(font);
}

TEST(Text, EllipsesFitTheWidthAndKeepWhatTheyPromise) {
    MemDc m(Kind::Compatible, 300, 40, 0xFFFFFF);
    setBkMode(m.dc, kBkTransparent);
    const std::string longText = "A session name far too long for the title strip of the view";
    const std::string path = "Z:\\home\\ann\\sessions\\a very long folder name\\take 12.wav";
    for (std::int32_t width : {40, 90, 150}) {
        for (std::uint32_t kind : {kDtEndEllipsis, kDtPathEllipsis}) {
            const std::string& s = kind == kDtPathEllipsis ? path : longText;
            Rect r{10, 5, 10 + width, 5 + 20};
            // Measuring overwrites its rectangle, so it works on a copy and r keeps the full width
            // for drawing.
            Rect measured = r;
            drawText(m.dc, s, measured, kDtSingleLine | kDtNoPrefix | kind | kDtCalcRect);
            EXPECT_LE(measured.width(), width) << width;
            if (kind == kDtPathEllipsis) {
                // What follows the last backslash stays whole when it fits.
                const std::int32_t tail = widthOf(m.dc, "...\\take 12.wav");
                if (tail <= width) {
                    EXPECT_GE(measured.width(), tail) << width;
                }
            }
            // Drawn without clipping, nothing still lands outside the rectangle.
            fillRect(m.dc, Rect{0, 0, 300, 40}, getStockObject(kWhiteBrush));
            drawText(m.dc, s, r, kDtSingleLine | kDtNoPrefix | kDtNoClip | kind);
            Rect ink = inkBox(m, 0xFFFFFF);
            // Without this, a call that drew nothing would satisfy both limits below.
            EXPECT_FALSE(ink.empty());
            EXPECT_GE(ink.left, r.left - 1);
            EXPECT_LE(ink.right, r.right + 1) << "width " << width << " kind " << kind;
        }
    }
    // A short text is left as it is.
    Rect r{0, 0, 300, 20};
    // The text fits in 300 pixels, so the flag must neither shorten it nor leave the rectangle at
    // its old width.
    drawText(m.dc, "take.wav", r, kDtSingleLine | kDtPathEllipsis | kDtCalcRect);
    EXPECT_EQ(r.width(), widthOf(m.dc, "take.wav"));
}

TEST(Text, PrefixesBackgroundAndClip) {
    MemDc m(Kind::Compatible, 120, 30, rgb(0, 0, 128));
    Rect r{0, 0, 120, 30};
    // Each measuring call narrows the rectangle it is given, so every variant gets its own copy.
    Rect a = r, b = r;
    drawText(m.dc, "&File", a, kDtSingleLine | kDtCalcRect);
    drawText(m.dc, "&File", b, kDtSingleLine | kDtCalcRect | kDtNoPrefix);
    // A single ampersand is a prefix mark and takes no width; with kDtNoPrefix it is measured as a
    // character, and a doubled one counts as one.
    EXPECT_EQ(a.width(), widthOf(m.dc, "File"));
    EXPECT_EQ(b.width(), widthOf(m.dc, "&File"));
    Rect c = r;
    drawText(m.dc, "R&&B", c, kDtSingleLine | kDtCalcRect);
    EXPECT_EQ(c.width(), widthOf(m.dc, "R&B"));

    // Opaque mode paints the cell in the background colour; transparent does not.
    setBkColor(m.dc, rgb(255, 255, 0));
    setTextColor(m.dc, rgb(0, 0, 0));
    textOut(m.dc, 2, 2, "ii");
    // (2, 2) is the top left corner of the text cell, which the letter's ink does not reach, so it
    // shows whether the cell background was painted.
    EXPECT_EQ(getPixel(m.dc, Point{2, 2}), rgb(255, 255, 0));
    setBkMode(m.dc, kBkTransparent);
    textOut(m.dc, 60, 2, "ii");
    EXPECT_EQ(getPixel(m.dc, Point{60, 2}), rgb(0, 0, 128));

    // Clipped to its rectangle unless asked not to be.
    fillRect(m.dc, r, getStockObject(kWhiteBrush));
    Rect small{0, 0, 12, 30};
    drawText(m.dc, "WWWWWW", small, kDtSingleLine);
    // The right edge is exclusive, so 12 means that column 11 is the last one with ink.
    EXPECT_LE(inkBox(m, 0xFFFFFF).right, 12);
    // Drawn over the clipped text without wiping: the same letters start at the same place, so
    // only ink past the rectangle can move the right edge.
    drawText(m.dc, "WWWWWW", small, kDtSingleLine | kDtNoClip);
    EXPECT_GT(inkBox(m, 0xFFFFFF).right, 12);
}

}  // namespace plat
