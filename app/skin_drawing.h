// Skin resources and the drawing helpers built on them: the loaded skin
// bitmaps with their descriptions and the metrics the views take from them,
// the colours, pens and brushes, bitmap copies and blits that respect the view
// locks, pressed buttons, title strips, LED digits and entry textures, and the
// fonts and cursors loaded at start-up.
#pragma once

#include <cstdint>

#include "app/skin_container.h"
#include "app/skin_names.h"
#include "platform/base/types.h"

// What the system reports for a bitmap object; the copies read rows through bits.
struct BitmapDescription {
    std::int32_t type = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t widthBytes = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitsPixel = 0;
    void* bits = nullptr;
};

// --- the loaded skin ------------------------------------------------------------

// Every handle of one skin with its description; views take all sizes from
// the descriptions, never from constants.
struct SkinBitmaps {
    plat::BitmapH moduleStrips[3][3] = {};  // [Full, Zoom, Wide][input, return, output]
    BitmapDescription moduleStripInfo[3][3];
    plat::BitmapH sprites[skin::kSpriteCount] = {};  // knobs and switches
    BitmapDescription spriteInfo[skin::kSpriteCount];
    plat::BitmapH meters[skin::kMeterCount] = {};
    BitmapDescription meterInfo[skin::kMeterCount];
    plat::BitmapH mixerClientY[2] = {};  // Full, Zoom
    BitmapDescription mixerClientYInfo[2];
    plat::BitmapH ledSmall[skin::kLedGlyphCount] = {};
    plat::BitmapH ledMedium[skin::kLedGlyphCount] = {};
    plat::BitmapH textures[3][skin::kTextureCount] = {};  // normal, selected, automation
    BitmapDescription textureInfo[3][skin::kTextureCount];
    plat::BitmapH named[skin::kNamedCount] = {};
    BitmapDescription namedInfo[skin::kNamedCount];
    // Copies the plug-in pages read.
    plat::BitmapH dirXPropPageClientY = 0;  // "Audio_DirX_PropPage_Client_Y"
    plat::BitmapH dirXPropPageBtnBarY = 0;  // "Audio_DirX_PropPage_Btn_Bar_Y"
    plat::BitmapH dirXPropPageBypass = 0;   // "Audio_DirX_PropPage_Bypass"
    std::int32_t dirXPropPageClientWidth = 0;
    std::int32_t dirXPropPageClientHeight = 0;
    std::int32_t dirXPropPageBtnBarWidth = 0;
    std::int32_t dirXPropPageBtnBarHeight = 0;
};
extern SkinBitmaps skinBitmaps;
inline plat::BitmapH SkinBitmap(skin::Named n) { return skinBitmaps.named[n]; }
inline std::int32_t SkinWidth(skin::Named n) { return skinBitmaps.namedInfo[n].width; }
inline std::int32_t SkinHeight(skin::Named n) { return skinBitmaps.namedInfo[n].height; }

extern SkinLibraryH skinLibrary;     // the Shades file, or the built-in skin
extern SkinLibraryH fallbackLibrary; // the built-in skin while a Shades file is in use, else 0
extern char skinPath[260];           // the Shades file in use; empty for the built-in skin
inline constexpr const char* kBuiltInSkinFile = "ZunVorkelGraphics.dll";

// Sees every bitmap request of a load, in order (tests); fromFallback is 1
// when the request goes to the fallback library.
extern void (*skinRequestProbe)(const char* name, std::int32_t fromFallback);

// path null takes the skin file of the preferences; "" is the built-in skin.
// 0, or 4 when the skin cannot be loaded: then the skin in place stays whole.
std::int32_t LoadSkin(const char* path = nullptr);
// Start-up's load: the preferences' Shades file, or, when it opens but lacks a
// bitmap, the built-in skin after telling the user once. 0 or 4.
std::int32_t LoadStartupSkin();
inline constexpr char kMsgShadesFileUnusable[] =
    "This Shades File Cannot Be Used!\nThe Original Vintage Skin Is Loaded Instead.";
// Deletes every skin bitmap and frees both libraries.
void UnloadSkin();
// reset 1 returns to the built-in skin (Shades menu "Reset To Original Vintage").
void OpenShadesFile(std::int32_t reset);
// The file name of skinPath is "Contemporary.shd", in any case.
bool IsContemporarySkin();

// Metrics derived from the bitmap sizes at each load.
extern std::int32_t titleBarHeight;  // H of JUX_TitleBar_Beg
extern std::int32_t mainMinWindowHeight;  // menu + thick frame + H of JUX_TitleBar_Main_Beg
extern plat::Rect fxBufferChangeZone;     // of the main title strip
struct ViewSizeLimits {
    std::int32_t minWidth = 0;
    std::int32_t minHeight = 0;
    std::int32_t maxHeight = 0;
};
extern ViewSizeLimits fullMixerLimits;
extern ViewSizeLimits zoomMixerLimits;
extern ViewSizeLimits explodedMixerLimits;
extern ViewSizeLimits wideMixerLimits;
extern ViewSizeLimits recordWindowLimits;
extern std::int32_t zoomMixerStripHeight;
extern std::int32_t mtMasterRowHeight;
extern std::int32_t mtMinWindowHeight;
extern std::int32_t mtMinWindowWidth;
extern std::int32_t recordMeterHeight;
extern std::int32_t sfClientTop;
extern std::int32_t sfMinWindowWidth;
extern std::int32_t sfTimelineHeight;
// Client tops of the list and tool views, in the order of kListViewClientNames.
inline constexpr std::int32_t kListViewCount = 10;
extern std::int32_t listViewClientTop[kListViewCount];

// --- colours, pens and brushes ----------------------------------------------------

extern plat::Color activeTitleTextColor;  // yellow: the focused view's title
extern plat::Color titleTextColor;        // views without focus
extern plat::Color panelTextColor;
extern plat::Color messageCaptionColor;
extern plat::Color dimTextColor;
extern plat::Color contemporaryTextColor;
extern plat::Color darkTextColor;
extern plat::Color highlightTextColor;
extern plat::Color mtEdgeLightColor;
extern plat::Color mtEdgeDarkColor;
// Regions and Library, Undo History, Automation Gallery, Control Track, Show
// Control, File view, FX Choices, FX Pre, FX Post and FX F-Res patches.
inline constexpr std::int32_t kListColourCount = 10;
extern plat::Color listBackgroundColors[kListColourCount];
extern plat::Color fxListItemColors[4];

inline constexpr std::int32_t kSkinPenCount = 35;
extern plat::PenH skinPens[kSkinPenCount];  // in creation order
extern plat::PenH blackPen;  // skinPens[0]
extern plat::PenH whitePen;  // skinPens[2]

// The solid brushes in creation order: the thirteen fixed ones, then one per
// list background.
inline constexpr std::int32_t kSolidBrushCount = 13 + kListColourCount;
extern plat::BrushH solidBrushes[kSolidBrushCount];
extern plat::BrushH darkBackgroundBrush;  // RGB(20, 20, 20)
extern plat::BrushH listBackgroundBrush;  // RGB(64, 64, 64)
extern plat::BrushH mixerBrush;           // RGB(68, 68, 76)
extern plat::BrushH hotChannelBrush;      // the preferences' hot-channel colour
extern plat::BrushH soundFileBrush;       // RGB(60, 60, 60)
extern plat::BrushH videoTrackBrush;      // RGB(60, 60, 60); the video module draws with it
extern plat::BrushH listBrushes[kListColourCount];
// Pattern brushes of the skin: "JUX_Main_Bkgrnd" (the main window class's
// background), "JUX_Bkgrnd_03" (notice popup and prompt) and two of "JUX_Bkgrnd_02".
extern plat::BrushH mainBackgroundBrush;
extern plat::BrushH noticeBackgroundBrush;
extern plat::BrushH panelBrushes[2];
extern plat::BrushH skinPatternBrush;  // the first panel brush; plug-in pages

// Right after LoadSkin; the window classes take their brushes from here.
void CreatePensAndBrushes();
// A new colour for the hot channel: the old brush goes, the new one takes its slot.
void ReplaceHotChannelBrush(plat::Color color);
void DeletePensAndBrushes();  // before UnloadSkin
void DeletePatternBrushes();
// Also gives the main window's class the new background.
void CreatePatternBrushes();

// --- drawing --------------------------------------------------------------------

// Under dibCopyLock; nothing when the destination origin lies outside it.
void CopyBitmapRect(BitmapDescription* dest, std::int32_t destX, std::int32_t destY,
                    std::int32_t width, std::int32_t height, const BitmapDescription* src,
                    std::int32_t srcX, std::int32_t srcY);
// Serialised by blitLock while the engine runs.
std::int32_t BlitLocked(plat::DcH dest, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height, plat::DcH src, std::int32_t srcX, std::int32_t srcY,
                        std::uint32_t rasterOp);

// The view lock a DC needs, held for the object's life: the MultiTrack and
// SoundFile window DCs take mtViewLock, their back buffers backBufferLock,
// any other DC none.
namespace plat {
class Lock;
}
class ViewDcLock {
public:
    explicit ViewDcLock(plat::DcH dc);
    ~ViewDcLock();
    ViewDcLock(const ViewDcLock&) = delete;
    ViewDcLock& operator=(const ViewDcLock&) = delete;

private:
    plat::Lock* lock_ = nullptr;
};

// Zones are inclusive (right - left + 1 pixels) in the coordinates of the
// bitmap that holds the strip; dx, dy place the strip in the window. Each
// takes the view lock that belongs to the DC.
void BlitBitmapRect(const plat::Rect& zone, plat::BitmapH bitmap, plat::DcH dest, std::int32_t dx,
                    std::int32_t dy);
// Pressed look for 60 ms, then the released look.
void AnimateButtonPress(const plat::Rect& zone, plat::BitmapH strip, plat::DcH dc, std::int32_t dx,
                        std::int32_t dy);
// The zone inset by 1 pixel inverted for 60 ms.
void AnimateButtonPressRop(const plat::Rect& zone, plat::BitmapH bitmap, plat::DcH dc, std::int32_t dx,
                           std::int32_t dy);
// Draws the pressed image; unless noCapture, holds the button and captures the
// mouse until ReleasePressedButton.
void PressButtonAndCapture(const plat::Rect& zone, plat::BitmapH strip, plat::BitmapH pressed,
                           plat::DcH dc, plat::WindowH window, std::int32_t noCapture,
                           std::int32_t dx, std::int32_t dy);
void ReleasePressedButton();
struct PressedButton {
    plat::Rect zone;
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    plat::BitmapH strip = 0;
    plat::DcH dc = 0;
};
extern PressedButton pressedButton;  // strip 0: none held

// Texture numbers outside 0-19 draw texture 0.
void DrawEntryTexture(plat::DcH dc, const plat::Rect& rect, std::int32_t texture,
                      std::int32_t withoutLeftEdge);
// Reads the entry the MultiTrack view is drawing (entryDrawState).
void DrawBevelBox(plat::DcH dc, const plat::Rect& rect, plat::BrushH brush);
// 64 bands darkening downwards from red, green, blue.
void FillVerticalGradient(plat::DcH dc, const plat::Rect& rect, std::int32_t limitY, std::int32_t red,
                          std::int32_t green, std::int32_t blue);
void DrawRedFrame(plat::DcH dc, const plat::Rect& rect, std::int32_t dx, std::int32_t dy);
void DrawRedSideLines(plat::DcH dc, const plat::Rect& rect, std::int32_t dx, std::int32_t dy);
void DrawRedCross(plat::DcH dc, const plat::Rect& rect, std::int32_t dx, std::int32_t dy);

// The main window's background behind the views.
void PaintMainBackground(plat::DcH dc);
// Title strips: nothing while titleBarHeight is 0. Titles are each view's own.
void DrawViewTitleBar(plat::WindowH window, plat::DcH dc, std::int32_t withCloseButton,
                      std::int32_t withOkButton);
extern plat::Rect mainTitleDragZone;

// LED digits: cache holds 16 slots (255 = not drawn); null uses a shared one.
// Only glyphs that differ from the cache are copied.
inline constexpr std::int32_t kLedCacheSlots = 16;
void DrawLedDigits(plat::DcH windowDc, plat::DcH memoryDc, const char* text, std::int32_t x,
                   std::int32_t y, std::int32_t reset, std::int32_t* cache);
// The MultiTrack time display; restores its background first when
// timeDisplayFullRedraw is set.
void DrawLargeLedDigits(plat::DcH windowDc, plat::DcH memoryDc, const char* text, std::int32_t x,
                        std::int32_t y, std::int32_t reset, std::int32_t* cache);
// Index of a character's glyph, or -1 when it has none.
std::int32_t LedGlyphIndex(char c);

// --- fonts and cursors ------------------------------------------------------------

extern plat::FontH uiFont;     // 16-pixel bold; handed to the modules
extern plat::FontH smallFont;  // 12 pixels; plug-in page windows
extern plat::FontH labelFont;

struct ProgramCursors {
    plat::CursorH liveMode = 0;      // "LiveModeCursor"
    plat::CursorH selectedChan = 0;  // "SelectedChanCursor"
    plat::CursorH extend = 0;        // "ExtendCursor"
    plat::CursorH hvScroll = 0;      // "HVScrollCursor"
    plat::CursorH vScroll = 0;       // "VScrollCursor"
    plat::CursorH hScroll = 0;       // "HScrollCursor"
    plat::CursorH hand = 0;          // "HandCursor"
    plat::CursorH plusMinus = 0;     // "PlusMinusCursor"
    plat::CursorH select = 0;        // "SelectCursor"
    plat::CursorH dragDrop = 0;      // "DragDropCursor"
    plat::CursorH selectedTrk = 0;   // "SelectedTrkCursor"
};
extern ProgramCursors cursors;
