// Text out and draw-text: line breaking, alignment, ellipses and prefixes
// measured in the selected font, then glyphs blended into the target.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/gfx/font_internal.h"
#include "platform/gfx/text.h"

namespace plat {

using namespace gfx_detail;

namespace {

// Turns 8-bit strings into placed lines and paints them through a DrawScope. textOut hands its
// string to drawLine as one line, while drawText splits the text into paragraphs, strips prefixes,
// wraps, shortens and aligns before it calls drawLine for each line. Widths come from lineWidth,
// which advances tabs by the same rule as drawLine, so measured and painted extents agree. A Line
// carries its underline as an index into the stripped text, and each step that cuts the text must
// rebase or clear that index.
struct Line {
    std::string text;
    std::int32_t underline = -1;  // index of the prefixed character, or -1
};

// Mixes coverage a (0..255) of colour t over pixel d.
inline std::uint32_t blend(std::uint32_t d, std::uint32_t t, std::uint32_t a) {
    // Full coverage gives the ink unchanged and skips the arithmetic for the inside of a glyph.
    if (a == 255) return t;
    std::uint32_t r = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        std::uint32_t dc = (d >> shift) & 0xFF, tc = (t >> shift) & 0xFF;
        // Adding 127 rounds the division by 255 to the nearest value: d 0, t 255 and a 128 give
        // (32640 + 127) / 255 = 128. The weights sum to 255, so a channel cannot overflow into its
        // neighbour.
        r |= ((dc * (255 - a) + tc * a + 127) / 255) << shift;
    }
    return r;
}

// Draws one line with the top-left of its cell at store point (x, top), within clip.
void drawLine(const DrawScope& scope, const std::vector<Rect>& clip, const FontObject& font, const Line& line,
              std::int32_t x, std::int32_t top, std::uint32_t tabWidth) {
    const DcState& st = scope.state();
    const Canvas& c = scope.canvas();
    const std::uint32_t ink = pixelFromColor(st.text);
    std::vector<const Glyph*> glyphs;
    glyphsOf(font, line.text, glyphs);
    // One entry more than there are glyphs: the last holds the end of the line, so the underline
    // of the final character can read xs[i + 1].
    std::vector<std::int32_t> xs(glyphs.size() + 1);
    std::int32_t pen = 0;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        xs[i] = pen;
        // Moves to the next multiple of tabWidth, at least one pixel on: with stops of 64, a pen
        // at 70 goes to 128, and so does one exactly at 64. With tabWidth 0 a tab advances like an
        // ordinary glyph.
        if (line.text[i] == '\t' && tabWidth)
            pen = (pen / std::int32_t(tabWidth) + 1) * std::int32_t(tabWidth);
        else
            pen += glyphs[i]->advance;
    }
    xs[glyphs.size()] = pen;
    const std::int32_t baseline = top + font.tm.ascent;
    for (const Rect& cr : clip) {
        // The background goes down before the glyphs, because blending reads the pixel already
        // there. The box spans the advances and the full cell height, even where a glyph has no
        // ink.
        if (st.bkMode == kBkOpaque) {
            Rect box = intersect(Rect{x, top, x + pen, top + font.tm.height}, cr);
            const std::uint32_t back = pixelFromColor(st.back);
            for (std::int32_t y = box.top; y < box.bottom; ++y)
                mapSpan(c, y, box.left, box.right, [&](std::int32_t, std::uint32_t) { return back; });
        }
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            const Glyph& g = *glyphs[i];
            const std::int32_t gx = x + xs[i] + g.left, gy = baseline - g.top;
            Rect area = intersect(Rect{gx, gy, gx + g.width, gy + g.rows}, cr);
            for (std::int32_t y = area.top; y < area.bottom; ++y) {
                // The row pointer is shifted back by gx so that the store column px indexes it
                // directly: with gx 5, column 5 reads the first coverage byte of the row. The
                // intersection above keeps px within the glyph's columns.
                const std::uint8_t* cov = g.coverage.data() + std::size_t(y - gy) * std::size_t(g.width) - gx;
                mapSpan(c, y, area.left, area.right, [&](std::int32_t px, std::uint32_t d) {
                    std::uint32_t a = cov[px];
                    return a ? blend(d, ink, a) : d;
                });
            }
        }
        auto underlineSpan = [&](std::int32_t from, std::int32_t to) {
            // At least one pixel below the baseline, so a font with a small descent still gets a
            // separate line: descent 5 gives 1, descent 9 gives 3.
            const std::int32_t uy = baseline + std::max(1, font.tm.descent / 3);
            Rect u = intersect(Rect{x + from, uy, x + to, uy + 1}, cr);
            for (std::int32_t y = u.top; y < u.bottom; ++y)
                mapSpan(c, y, u.left, u.right, [&](std::int32_t, std::uint32_t) { return ink; });
        };
        if (font.spec.underline) underlineSpan(0, pen);
        // The bound keeps both xs reads valid even if the index lies past the text.
        if (line.underline >= 0 && std::size_t(line.underline) < glyphs.size())
            underlineSpan(xs[std::size_t(line.underline)], xs[std::size_t(line.underline) + 1]);
    }
}

std::int32_t lineWidth(const FontObject& font, std::string_view text, std::uint32_t tabWidth) {
    // Without tabs to expand, the plain sum of textWidth is enough. Otherwise the pen has to be
    // walked, since a tab's width depends on where it starts; glyph i is paired with byte i of the
    // text.
    if (!tabWidth || text.find('\t') == std::string_view::npos) return textWidth(font, text);
    std::vector<const Glyph*> glyphs;
    glyphsOf(font, text, glyphs);
    std::int32_t pen = 0;
    for (std::size_t i = 0; i < glyphs.size(); ++i)
        pen = text[i] == '\t' ? (pen / std::int32_t(tabWidth) + 1) * std::int32_t(tabWidth) : pen + glyphs[i]->advance;
    return pen;
}

// Takes the prefix marks out of text: "&x" underlines x, "&&" is one '&'.
Line stripPrefix(std::string_view text) {
    Line out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "&File" becomes "File" with index 0, and "A&&B" becomes "A&B" with no underline. The
        // index is taken before the character is appended, so it refers to the stripped text; with
        // several marks the first one wins. A lone '&' at the very end is dropped.
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != '&' && out.underline < 0) out.underline = std::int32_t(out.text.size());
        } else if (text[i] == '&') {
            continue;
        }
        out.text.push_back(text[i]);
    }
    return out;
}

// Longest head of s that fits width with "..." after it (and tail after that).
std::string ellipsize(const FontObject& font, std::string_view head, std::string_view tail, std::int32_t width) {
    // The dots and the tail are paid for first, and the head then gives up characters from its end
    // until the sum fits. With width 50, dots 9 and tail 20, the head may keep 21. If nothing of
    // the head fits, the result is still the dots and the tail, which can be wider than width;
    // applyEllipsis checks for that on paths.
    const std::int32_t fixed = textWidth(font, "...") + textWidth(font, tail);
    std::size_t n = head.size();
    std::vector<const Glyph*> glyphs;
    glyphsOf(font, head, glyphs);
    std::int32_t w = 0;
    for (const Glyph* g : glyphs) w += g->advance;
    while (n > 0 && w + fixed > width) w -= glyphs[--n]->advance;
    return std::string(head.substr(0, n)) + "..." + std::string(tail);
}

void applyEllipsis(const FontObject& font, Line& line, std::uint32_t format, std::int32_t width, std::uint32_t tabs) {
    if (!(format & (kDtEndEllipsis | kDtPathEllipsis | kDtWordEllipsis))) return;
    if (lineWidth(font, line.text, tabs) <= width) return;
    std::string_view t = line.text;
    std::size_t slash = t.find_last_of("\\/");
    std::string next;
    if ((format & kDtPathEllipsis) && slash != std::string_view::npos) {
        // The tail keeps its separator: "C:\dir\file.txt" splits into "C:\dir" and "\file.txt", so
        // the file name survives while the folders are cut.
        next = ellipsize(font, t.substr(0, slash), t.substr(slash), width);
        // Even the last part alone is too wide: it loses its end instead.
        if (lineWidth(font, next, tabs) > width) next = ellipsize(font, next, {}, width);
    } else
        next = ellipsize(font, t, {}, width);
    // The underlined character stays marked only while it is still shown in place.
    if (line.underline >= 0 && std::size_t(line.underline) + 3 >= next.size()) line.underline = -1;
    // t is a view into line.text, so the shortened text is built apart and moved in only when t is
    // no longer needed.
    line.text = std::move(next);
}

// Breaks a paragraph into lines no wider than width at spaces; a word wider
// than width stands alone on its line. Spaces at a break are dropped.
void wrap(const FontObject& font, const Line& para, std::int32_t width, std::uint32_t tabs, std::vector<Line>& out) {
    const std::string& s = para.text;
    std::size_t start = 0;
    while (true) {
        // end marks how much of s the current line takes, and lastFit records that at least one
        // word has been accepted. The first word is taken whatever its width, so each pass moves
        // forward and the loop ends.
        std::size_t end = start, lastFit = std::string::npos;
        // Grow word by word while the line fits.
        while (end < s.size()) {
            std::size_t wordEnd = end;
            while (wordEnd < s.size() && s[wordEnd] == ' ') ++wordEnd;
            while (wordEnd < s.size() && s[wordEnd] != ' ') ++wordEnd;
            // The measured piece starts at the line's start and includes the spaces before the new
            // word. If "one two" fits but "one two three" does not, end stays at 7 and the next
            // line starts at 8, past the space.
            if (lineWidth(font, std::string_view(s).substr(start, wordEnd - start), tabs) > width &&
                lastFit != std::string::npos)
                break;
            lastFit = wordEnd;
            end = wordEnd;
        }
        Line line;
        std::size_t stop = end;
        while (stop > start && s[stop - 1] == ' ') --stop;
        line.text = s.substr(start, stop - start);
        // Only the line that shows the marked character gets the underline, rebased to its own
        // start: index 9 in a line starting at 8 becomes 1.
        if (para.underline >= std::int32_t(start) && para.underline < std::int32_t(stop))
            line.underline = para.underline - std::int32_t(start);
        // An empty paragraph also passes here once and yields one empty line, so blank lines keep
        // their height.
        out.push_back(std::move(line));
        start = end;
        while (start < s.size() && s[start] == ' ') ++start;
        if (start >= s.size()) break;
    }
}

}  // namespace

bool textOut(DcH dc, std::int32_t x, std::int32_t y, std::string_view text) {
    if (!saneCoordinates(x, y)) {
        setLastError(kErrorInvalidParameter);
        return false;
    }
    DrawScope scope(dc);
    if (!scope.valid()) return false;
    auto font = fontOf(scope.state());
    if (!font) return false;
    // A target that cannot be drawn on, or an empty string, counts as success; an invalid context
    // or a lacking font has already failed above.
    if (!scope.drawable() || text.empty()) return true;
    Line line;
    line.text = std::string(text);
    // The tab width 0 leaves tabs unexpanded, and the string is used as it is, so '&' is drawn as
    // a character.
    drawLine(scope, scope.clip(), *font, line, x + scope.offset().x, y + scope.offset().y, 0);
    scope.noteDrawn();
    return true;
}

std::int32_t drawText(DcH dc, std::string_view text, Rect& r, std::uint32_t format) {
    if (!saneCoordinates(r.left, r.top, r.right, r.bottom)) {
        setLastError(kErrorInvalidParameter);
        return 0;
    }
    const bool measureOnly = format & kDtCalcRect;
    // Measuring needs the font only; it neither resolves nor locks the target.
    std::shared_ptr<FontObject> font;
    // Held by pointer because it is made only when drawing. It then lives to the end of the
    // function, covering the layout as well as the painting.
    std::unique_ptr<DrawScope> scope;
    if (measureOnly) {
        font = fontOfDc(dc);
    } else {
        scope = std::make_unique<DrawScope>(dc);
        if (!scope->valid()) return 0;
        font = fontOf(scope->state());
    }
    if (!font) return 0;
    // Tab stops stand eight average characters apart; 0 tells lineWidth and drawLine not to
    // expand.
    const std::uint32_t tabs = (format & kDtExpandTabs) ? std::uint32_t(8 * font->tm.aveCharWidth) : 0;
    const std::int32_t width = r.width();

    std::vector<Line> lines;
    auto addParagraph = [&](std::string_view p) {
        Line para = (format & kDtNoPrefix) ? Line{std::string(p), -1} : stripPrefix(p);
        if ((format & kDtWordBreak) && !(format & kDtSingleLine))
            wrap(*font, para, width, tabs, lines);
        else
            lines.push_back(std::move(para));
    };
    if (format & kDtSingleLine) {
        addParagraph(text);
    } else {
        std::size_t start = 0;
        // Running to i == text.size() closes the last paragraph without a line break. In "a\r\nb"
        // the '\r' at 1 ends "a", the '\n' is skipped and the next paragraph starts at 3. Empty
        // text gives one empty line, and a final line break adds one.
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
            addParagraph(text.substr(start, i - start));
            if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    // Shortening comes before measuring, so a calculated rectangle reports the width of the text
    // with its dots.
    for (Line& line : lines) applyEllipsis(*font, line, format, width, tabs);

    const std::int32_t lineHeight = font->tm.height;
    const std::int32_t total = lineHeight * std::int32_t(lines.size());
    std::int32_t top = r.top;
    if (format & kDtSingleLine) {
        if (format & kDtVCenter)
            top = r.top + (r.height() - lineHeight) / 2;
        else if (format & kDtBottom)
            top = r.bottom - lineHeight;
    }
    // Only the extent is written back, and the vertical offset computed above does not enter it or
    // the returned height.
    if (measureOnly) {
        std::int32_t widest = 0;
        for (const Line& line : lines) widest = std::max(widest, lineWidth(*font, line.text, tabs));
        r.right = r.left + widest;
        r.bottom = r.top + total;
        return total;
    }
    if (scope->drawable()) {
        std::vector<Rect> clip = scope->clip();
        // r is in the caller's coordinates and the clip in store coordinates, so r is converted
        // before the two are intersected.
        if (!(format & kDtNoClip)) intersectRegion(clip, scope->toStore(r));
        const Point off = scope->offset();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::int32_t w = lineWidth(*font, lines[i].text, tabs);
            std::int32_t x = r.left;
            if (format & kDtCenter)
                x = r.left + (width - w) / 2;
            else if (format & kDtRight)
                x = r.right - w;
            drawLine(*scope, clip, *font, lines[i], x + off.x, top + std::int32_t(i) * lineHeight + off.y, tabs);
        }
        scope->noteDrawn(regionBox(clip));
    }
    // For the centred 16-high line in a height of 40 this gives 12 + 16 = 28.
    return (format & kDtSingleLine) && (format & (kDtVCenter | kDtBottom)) ? top - r.top + total : total;
}

}  // namespace plat
