// Skin resources and the drawing helpers built on them: bitmap copies and
// blits that respect the view locks, pressed buttons, title strips, LED digits,
// entry textures, and the fonts, brushes and cursors loaded at start-up.
#pragma once

#include <cstdint>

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

std::int32_t LoadSkin();

// Under dibCopyLock; nothing when the destination origin lies outside it.
void CopyBitmapRect(BitmapDescription* dest, std::int32_t destX, std::int32_t destY,
                    std::int32_t width, std::int32_t height, const BitmapDescription* src,
                    std::int32_t srcX, std::int32_t srcY);
// Serialised by blitLock while the engine runs.
std::int32_t BlitLocked(plat::DcH dest, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height, plat::DcH src, std::int32_t srcX, std::int32_t srcY,
                        std::uint32_t rasterOp);
// Right and bottom inclusive; takes the view lock that belongs to the DC.
void BlitBitmapRect(const plat::Rect& rect, plat::BitmapH bitmap, plat::DcH dest, std::int32_t dx,
                    std::int32_t dy);
void PressButtonAndCapture(const plat::Rect& rect, plat::BitmapH pressed, plat::BitmapH released,
                           plat::DcH dc, plat::WindowH window, std::int32_t noCapture,
                           std::int32_t dx, std::int32_t dy);
void ReleasePressedButton();
void AnimateButtonPress(const plat::Rect& rect, plat::BitmapH bitmap, plat::DcH dc, std::int32_t dx,
                        std::int32_t dy);
void DrawRedFrame(plat::DcH dc, const plat::Rect& rect, std::int32_t dx, std::int32_t dy);
void DrawRedCross(plat::DcH dc, const plat::Rect& rect, std::int32_t dx, std::int32_t dy);
void DrawBevelBox(plat::DcH dc, const plat::Rect& rect, std::int32_t raised);
void DrawViewTitleBar(plat::WindowH window, plat::DcH dc, std::int32_t withCloseButton,
                      std::int32_t withSecondButton);
void DrawLedDigits(plat::DcH src, plat::DcH dest, const char* text, std::int32_t x, std::int32_t y,
                   std::int32_t force, std::int32_t digitSet);
void DrawLargeLedDigits(plat::DcH src, plat::DcH dest, const char* text, std::int32_t x,
                        std::int32_t y, std::int32_t force, std::int32_t digitSet);
// Texture numbers above 20 draw as 0.
void DrawEntryTexture(plat::DcH dc, const plat::Rect& rect, std::int32_t texture,
                      std::int32_t opensLeft);

struct SkinBitmaps {
    plat::BitmapH dirXPropPageClientY = 0;  // "Audio_DirX_PropPage_Client_Y"
    plat::BitmapH dirXPropPageBtnBarY = 0;  // "Audio_DirX_PropPage_Btn_Bar_Y"
    plat::BitmapH dirXPropPageBypass = 0;   // "Audio_DirX_PropPage_Bypass"
    std::int32_t dirXPropPageClientWidth = 0;
    std::int32_t dirXPropPageClientHeight = 0;
    std::int32_t dirXPropPageBtnBarWidth = 0;
    std::int32_t dirXPropPageBtnBarHeight = 0;
};
extern SkinBitmaps skinBitmaps;

extern std::int32_t titleBarHeight;
extern plat::Color activeTitleTextColor;
extern plat::Color inactiveTitleTextColor;

extern plat::FontH uiFont;     // 16-pixel bold; handed to the modules
extern plat::FontH smallFont;  // 12 pixels; plug-in page windows
extern plat::FontH labelFont;
extern plat::BrushH darkBackgroundBrush;
extern plat::BrushH videoTrackBrush;  // RGB(60, 60, 60); the video module draws with it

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

extern plat::BrushH mixerBrush;           // RGB(68, 68, 76)
extern plat::BrushH soundFileBrush;       // RGB(60, 60, 60)
extern plat::BrushH listBackgroundBrush;  // RGB(64, 64, 64)
extern plat::BrushH skinPatternBrush;     // from a skin bitmap
// Right after LoadSkin; the window classes take their brushes from here.
void CreatePensAndBrushes();
void DeletePensAndBrushes();  // before UnloadSkin
void UnloadSkin();
// original 1 returns to the built-in skin.
void OpenShadesFile(std::int32_t original);
// The main window's background behind the views.
void PaintMainBackground(plat::DcH dc);
