// Fonts through FreeType: the face names the program uses mapped onto the
// DejaVu files, one face per file and pixel size shared by every font of that
// size, and the metrics taken from the faces' own Windows ascent and descent so
// line heights match what the program's layouts were made for.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <mutex>

#include "platform/base/errors.h"
#include "platform/gfx/font_internal.h"
#include "platform/gfx/stock.h"

namespace plat {

using namespace gfx_detail;

namespace gfx_detail {

// One open face at one pixel size, shared by the fonts that use it. The lock guards both the face
// and the glyph table, whose slots are filled on first use and not changed afterwards.
struct FaceSize {
    std::mutex lock;  // FreeType faces are not safe across threads
    FT_Face face = nullptr;
    std::int32_t ppem = 0;
    // Indexed by the text's byte value, not by Unicode code point.
    std::array<std::unique_ptr<Glyph>, 256> glyphs;
    ~FaceSize() {
        if (face) FT_Done_Face(face);
    }
};

}  // namespace gfx_detail

namespace {

constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";
// Text without a size of its own: a 12-pixel cell, the desktop's usual.
constexpr std::int32_t kDefaultHeight = -12;
// Beyond this nothing on a screen is readable; it also bounds glyph memory.
constexpr std::int32_t kMaxPixels = 512;

std::mutex& libraryLock() {
    static std::mutex m;
    return m;
}

// Called with libraryLock held. Initialisation is tried once; if it fails, the null result is kept
// and every later openFace that needs the library fails too.
FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l)) return FT_Library(nullptr);
        return l;
    }();
    return lib;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast matters: std::tolower is undefined for negative values, which plain char can give
    // for bytes from 0x80 up.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool has(const std::string& s, std::string_view word) { return s.find(word) != std::string::npos; }

// Chooses the file by words in the face name; pitch and family count only when the name is empty.
// The monospaced test comes first and wins over serif. "Courier" gives DejaVuSansMono, while "MS
// Sans Serif" gives DejaVuSans because "sans" cancels the match on "serif".
std::string fileFor(const LogFont& spec) {
    const std::string face = lower(spec.faceName);
    const std::uint8_t family = spec.pitchAndFamily & 0xF0;
    // The whole name must match, apart from case; it then selects the bold file whatever weight
    // was asked for.
    const bool juxBold = face == "jux bold font";
    const bool bold = spec.weight >= 600 || juxBold;
    const bool italic = spec.italic;
    const bool mono = has(face, "courier") || has(face, "mono") || has(face, "fixed") || has(face, "terminal") ||
                      has(face, "console") || (face.empty() && ((spec.pitchAndFamily & 3) == kPitchFixed ||
                                                                family == kFamilyModern));
    const bool serif = !mono && ((has(face, "times") || has(face, "roman") ||
                                  (has(face, "serif") && !has(face, "sans"))) ||
                                 (face.empty() && family == kFamilyRoman));
    std::string name;
    if (mono) {
        name = "DejaVuSansMono";
        if (bold || italic) name += std::string("-") + (bold ? "Bold" : "") + (italic ? "Oblique" : "");
    } else if (serif) {
        name = "DejaVuSerif";
        // The serif files say Italic where the other two families say Oblique, so the suffix
        // cannot be shared.
        if (bold || italic) name += std::string("-") + (bold ? "Bold" : "") + (italic ? "Italic" : "");
    } else {
        name = "DejaVuSans";
        if (bold || italic) name += std::string("-") + (bold ? "Bold" : "") + (italic ? "Oblique" : "");
    }
    return kFontDir + name + ".ttf";
}

// Computes units * num / den rounded to nearest for values that are not negative: 1901 * 12 / 2048
// is 11.14 and gives 11. den must not be 0.
std::int32_t scaleRound(std::int64_t units, std::int64_t num, std::int64_t den) {
    return std::int32_t((units * num + den / 2) / den);
}

// Returns the shared face for a file and size, opening it if no font holds it now. The library
// lock is held throughout, so two threads asking for the same face cannot both open it.
std::shared_ptr<FaceSize> openFace(const std::string& file, std::int32_t ppem) {
    // Weak pointers, so the cache does not keep faces open: a face closes with its last user, and
    // the stale entry is replaced at the next open.
    static std::map<std::pair<std::string, std::int32_t>, std::weak_ptr<FaceSize>> cache;
    std::lock_guard guard(libraryLock());
    auto key = std::make_pair(file, ppem);
    if (auto it = cache.find(key); it != cache.end())
        if (auto f = it->second.lock()) return f;
    FT_Library lib = library();
    if (!lib) return nullptr;
    auto f = std::make_shared<FaceSize>();
    if (FT_New_Face(lib, file.c_str(), 0, &f->face)) {
        f->face = nullptr;
        return nullptr;
    }
    // On failure f goes out of scope and its destructor closes the face; nothing has been cached
    // yet.
    if (FT_Set_Pixel_Sizes(f->face, 0, FT_UInt(ppem))) return nullptr;
    f->ppem = ppem;
    cache[key] = f;
    return f;
}

// Windows-1252 for the program's 8-bit strings.
std::uint32_t codePointOf(unsigned char c) {
    static constexpr std::uint16_t k80[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // Only these 32 bytes differ from their code points; all others map to themselves.
    if (c >= 0x80 && c < 0xA0) return k80[c - 0x80];
    return c;
}

// Returns the glyph for a byte, rendering it on first use. The caller must hold f.lock, because
// loading overwrites the face's single glyph slot. The pointer stays good as long as the FaceSize
// lives.
const Glyph* glyphLocked(FaceSize& f, unsigned char c) {
    auto& slot = f.glyphs[c];
    if (slot) return slot.get();
    // Stored before loading, so a character that fails to load or render keeps an empty glyph of
    // no width and is not tried again.
    slot = std::make_unique<Glyph>();
    // Control characters take no room and draw nothing.
    if (c < 0x20 || c == 0x7F) return slot.get();
    FT_UInt index = FT_Get_Char_Index(f.face, codePointOf(c));
    if (FT_Load_Glyph(f.face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) ||
        FT_Render_Glyph(f.face->glyph, FT_RENDER_MODE_NORMAL))
        return slot.get();
    FT_GlyphSlot g = f.face->glyph;
    Glyph& out = *slot;
    // FreeType gives advances in 64ths of a pixel; adding 32 rounds to nearest. 470 (7.34 pixels)
    // gives 7 and 480 (7.5) gives 8.
    out.advance = std::int32_t((g->advance.x + 32) >> 6);
    out.left = g->bitmap_left;
    out.top = g->bitmap_top;
    out.width = std::int32_t(g->bitmap.width);
    out.rows = std::int32_t(g->bitmap.rows);
    out.coverage.resize(std::size_t(out.width) * std::size_t(out.rows));
    for (std::int32_t y = 0; y < out.rows; ++y) {
        // FreeType's rows lie pitch bytes apart, which can differ from the width, so they are
        // copied one by one into tightly packed coverage.
        const unsigned char* src = g->bitmap.buffer + std::ptrdiff_t(y) * g->bitmap.pitch;
        std::copy(src, src + out.width, out.coverage.begin() + std::ptrdiff_t(y) * out.width);
    }
    return slot.get();
}

// A face file's own figures in font units, read once per file.
struct FaceFigures {
    std::int64_t upem = 0, winAscent = 0, winDescent = 0, avg = 0, xMin = 0, xMax = 0;
};

bool figuresOf(const std::string& file, FaceFigures& out) {
    static std::mutex lock;
    static std::map<std::string, FaceFigures> known;
    {
        std::lock_guard guard(lock);
        if (auto it = known.find(file); it != known.end()) {
            out = it->second;
            return true;
        }
    }
    // The size is of no importance, as the figures read below are in font units. The map's lock is
    // not held here; two threads may both read the same file, and they store equal results.
    auto probe = openFace(file, 16);
    if (!probe) return false;
    FaceFigures f;
    {
        std::lock_guard guard(probe->lock);
        f.upem = probe->face->units_per_EM;
        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(probe->face, FT_SFNT_OS2));
        // These values become divisors in makeFont, so a face with no OS/2 table or with zero sums
        // is refused. Failures are not remembered and are tried again at the next call.
        if (!os2 || f.upem <= 0 || os2->usWinAscent + os2->usWinDescent <= 0) return false;
        f.winAscent = os2->usWinAscent;
        f.winDescent = os2->usWinDescent;
        f.avg = os2->xAvgCharWidth;
        f.xMin = probe->face->bbox.xMin;
        f.xMax = probe->face->bbox.xMax;
    }
    std::lock_guard guard(lock);
    known[file] = f;
    out = f;
    return true;
}

// A negative height asks for an em size, a positive one for the full cell, and 0 takes the
// default. Take a face of 2048 units with ascent 1901 and descent 483. Height -12 gives 12 pixels
// per em, ascent 11, descent 3 and a cell of 14. Height 16 gives 14 pixels per em, ascent 13 and
// descent 3.
std::shared_ptr<FontObject> makeFont(const LogFont& spec) {
    const std::string file = fileFor(spec);
    // The em size from the requested height, through the face's own figures.
    FaceFigures fig;
    if (!figuresOf(file, fig)) return nullptr;
    std::int32_t height = spec.height ? spec.height : kDefaultHeight;
    // Clamped before the sign is changed below, since the lowest 32-bit value has no positive
    // counterpart.
    height = std::clamp(height, -kMaxPixels, kMaxPixels);
    const std::int64_t upem = fig.upem, winAscent = fig.winAscent, winDescent = fig.winDescent, avg = fig.avg;
    const std::int64_t xMin = fig.xMin, xMax = fig.xMax;
    auto font = std::make_shared<FontObject>();
    // Kept as requested, so getFontInfo returns a height of 0 as 0 rather than the size chosen for
    // it.
    font->spec = spec;
    TextMetrics& tm = font->tm;
    std::int32_t ppem;
    if (height < 0) {
        ppem = -height;
        tm.ascent = scaleRound(winAscent, ppem, upem);
        tm.descent = scaleRound(winDescent, ppem, upem);
    } else {
        ppem = std::max(1, scaleRound(height, upem, winAscent + winDescent));
        tm.ascent = scaleRound(height, winAscent, winAscent + winDescent);
        // Taken as the remainder instead of being rounded on its own, so ascent and descent add up
        // to exactly the height asked for.
        tm.descent = height - tm.ascent;
    }
    tm.height = tm.ascent + tm.descent;
    tm.internalLeading = std::max(0, tm.height - ppem);
    tm.aveCharWidth = std::max(1, scaleRound(avg, ppem, upem));
    tm.maxCharWidth = std::max(1, scaleRound(xMax - xMin, ppem, upem));
    // Must follow the same bold rule as fileFor, or the reported weight would not match the file
    // loaded.
    tm.weight = spec.weight >= 600 || lower(spec.faceName) == "jux bold font" ? kWeightBold : kWeightNormal;
    tm.italic = spec.italic;
    tm.pitchAndFamily = spec.pitchAndFamily;
    font->face = openFace(file, ppem);
    if (!font->face) return nullptr;
    return font;
}

FontH publishFont(std::shared_ptr<FontObject> font) {
    if (!font) {
        // makeFont does not say which step failed, so every failure is reported as a missing file.
        setLastError(kErrorFileNotFound);
        return kNoHandle;
    }
    return publishObject(HandleKind::Font, std::move(font));
}

}  // namespace

namespace gfx_detail {

// Ids without a case of their own get the small sans face. Returns kNoHandle without setting the
// last error when the face cannot be opened.
Handle makeStockFont(int id) {
    LogFont spec;
    switch (id) {
        case kOemFixedFont:
        case kAnsiFixedFont:
        case kSystemFixedFont:
            spec.height = -12;
            spec.pitchAndFamily = kPitchFixed | kFamilyModern;
            spec.faceName = "Courier";
            break;
        case kSystemFont:
        case kDeviceDefaultFont:
            spec.height = 16;
            spec.weight = kWeightBold;
            spec.faceName = "System";
            break;
        default:
            spec.height = -11;
            spec.faceName = "MS Sans Serif";
            break;
    }
    auto font = makeFont(spec);
    if (!font) return kNoHandle;
    // Set before the handle exists, so deleteObject can never see a stock font as an ordinary one.
    font->stock = true;
    return allocHandle(HandleKind::Font, font);
}

bool isStockFont(FontH h) {
    auto f = lookupAs<FontObject>(h, HandleKind::Font);
    return f && f->stock;
}

// Uses the pointer held by the state, which still works after the font's handle is deleted, and
// falls back to the default font if there is none. The caller must allow for null.
std::shared_ptr<FontObject> fontOf(const DcState& s) {
    if (s.font) return std::static_pointer_cast<FontObject>(s.font);
    return lookupAs<FontObject>(defaultFont(), HandleKind::Font);
}

// Gives one entry per byte, empty glyphs included, so out lines up with text. The pointers belong
// to the font's face: the caller must keep the font alive while using them, but no longer needs
// the lock.
void glyphsOf(const FontObject& font, std::string_view text, std::vector<const Glyph*>& out) {
    out.clear();
    out.reserve(text.size());
    std::lock_guard guard(font.face->lock);
    for (char c : text) out.push_back(glyphLocked(*font.face, static_cast<unsigned char>(c)));
}

// Adds up the rounded advances without kerning, so it matches text placed glyph by glyph using the
// same advances. Empty text gives 0.
std::int32_t textWidth(const FontObject& font, std::string_view text) {
    std::int32_t w = 0;
    std::lock_guard guard(font.face->lock);
    for (char c : text) w += glyphLocked(*font.face, static_cast<unsigned char>(c))->advance;
    return w;
}

}  // namespace gfx_detail

FontH createFontIndirect(const LogFont& spec) { return publishFont(makeFont(spec)); }

// Width and underline are only carried along in the spec; makeFont does not use them to choose or
// scale the face.
FontH createFont(std::int32_t height, std::int32_t width, std::int32_t weight, bool italic, bool underline,
                 std::uint8_t pitchAndFamily, std::string_view faceName) {
    LogFont spec;
    spec.height = height;
    spec.width = width;
    spec.weight = weight;
    spec.italic = italic;
    spec.underline = underline;
    spec.pitchAndFamily = pitchAndFamily;
    spec.faceName = std::string(faceName);
    return createFontIndirect(spec);
}

bool getFontInfo(FontH font, LogFont& spec) {
    auto f = lookupAs<FontObject>(font, HandleKind::Font);
    if (!f) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    spec = f->spec;
    return true;
}

namespace gfx_detail {

std::shared_ptr<FontObject> fontOfDc(DcH dc) {
    auto obj = lookupDc(dc);
    if (!obj) {
        setLastError(kErrorInvalidHandle);
        return nullptr;
    }
    // Only the font pointer is copied under the context's lock; fontOf then runs without it, so
    // the default font's lookup does not happen while the context is locked.
    DcState s;
    {
        std::lock_guard guard(obj->lock);
        s.font = obj->s.font;
    }
    return fontOf(s);
}

}  // namespace gfx_detail

namespace {

// Holds a shared pointer to the font while f runs, so selecting or deleting fonts on another
// thread cannot free it midway.
template <class F>
bool withFont(DcH dc, F f) {
    auto font = fontOfDc(dc);
    if (!font) return false;
    f(*font);
    return true;
}

}  // namespace

bool getTextMetrics(DcH dc, TextMetrics& tm) {
    return withFont(dc, [&](const FontObject& font) { tm = font.tm; });
}

bool getTextExtent(DcH dc, std::string_view text, Size& size) {
    // The height is the font's cell height whatever the text, so an empty string measures 0 wide
    // but still one line high.
    return withFont(dc, [&](const FontObject& font) { size = Size{textWidth(font, text), font.tm.height}; });
}

}  // namespace plat
