// The frame the setup windows share: a topmost popup of its own class with a
// dialog frame, the title strip, the skin's button bar under it and rows of
// labelled boxes. Opening disables the views and blocks menu commands and
// F-keys; closing gives all three back.
#pragma once

#include <cstdint>

#include "app/skin_names.h"
#include "platform/base/types.h"

struct SetupFrame {
    const char* className;
    plat::WindowProc proc;
    skin::Named buttonBar;
    std::int32_t heightBelowTitle;  // client height = title strip + this
};

// Row r of a setup window starts this far below the title strip.
inline std::int32_t SetupRowY(std::int32_t row) { return 40 + 32 * row; }

// The window, or 0 when it could not be made (nothing is left registered).
plat::WindowH OpenSetupFrame(const SetupFrame& frame);
// Destroys the window (and its boxes), unregisters the class and gives the
// views, the menu commands and the F-keys back.
void CloseSetupFrame(plat::WindowH& window, const char* className);

// The widest of the labels on the window's font, plus the plate's margins.
std::int32_t SetupLabelWidth(plat::WindowH window, const char* const* labels, std::int32_t count);
// A drop-down list (open height 200) or a one-line edit box from x = 4 +
// label width to 4 pixels before the right edge, at a row's y.
plat::WindowH CreateSetupComboBox(plat::WindowH window, std::int32_t id, std::int32_t y, std::int32_t labelWidth);
plat::WindowH CreateSetupEditBox(plat::WindowH window, std::int32_t id, std::int32_t y, std::int32_t labelWidth,
                                 std::int32_t maxLength);

struct SetupLabel {
    const char* text;
    std::int32_t y;  // below the title strip
};
void PaintSetupFrame(plat::WindowH window, plat::DcH dc, const char* title, skin::Named buttonBar,
                     const SetupLabel* labels, std::int32_t count, std::int32_t labelWidth);

// A left press: focus to the window; in the title strip a drag; on the button
// bar the index of the button hit (rectangles relative to the bar, edges
// inclusive), else -1.
std::int32_t SetupFrameClick(plat::WindowH window, plat::LParam lParam, const plat::Rect* buttons,
                             std::int32_t count);

// Arrow cursor back on every way out.
class SetupWaitCursor {
public:
    SetupWaitCursor();
    ~SetupWaitCursor();
    SetupWaitCursor(const SetupWaitCursor&) = delete;
    SetupWaitCursor& operator=(const SetupWaitCursor&) = delete;
};

struct SetupDevice;
// Between a pending choice and its preferences id and name (31 characters).
void CopySetupDevice(SetupDevice& to, std::int32_t id, const char* name);
void StoreSetupDevice(const SetupDevice& from, std::int32_t& id, char (&name)[32]);

// The box's entry text, bounded by out's size.
void GetComboEntryText(plat::WindowH box, std::int32_t index, char* out, std::size_t size);
