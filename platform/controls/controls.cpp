// Registration of the standard control classes and what their procedures share.
#include "platform/controls/controls.h"

#include <mutex>

#include "platform/controls/button.h"
#include "platform/controls/combobox.h"
#include "platform/controls/controls_internal.h"
#include "platform/controls/edit.h"
#include "platform/controls/listbox.h"
#include "platform/ui/cursor.h"
#include "platform/ui/key_state.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"

namespace plat {

using namespace controls_detail;

// call_once lets the load-time initialiser and later callers share one registration. A second
// thread waits until the first has finished, so the result it returns is complete.
bool registerStandardControls() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        struct Class {
            const char* name;
            WindowProc proc;
            std::uint32_t style;
        };
        const Class classes[] = {
            {"EDIT", editProc, kClassDoubleClicks | kClassGlobal},
            {"LISTBOX", listBoxProc, kClassDoubleClicks | kClassGlobal},
            {"COMBOBOX", comboBoxProc, kClassDoubleClicks | kClassGlobal},
            {kComboDropClass, comboDropProc, kClassSaveBits | kClassGlobal},
            {"BUTTON", buttonProc, kClassDoubleClicks | kClassGlobal},
            {"STATIC", staticProc, kClassGlobal},
        };
        ok = true;
        for (const Class& c : classes) {
            WindowClass wc;
            wc.className = c.name;
            wc.proc = c.proc;
            wc.style = c.style;
            // Room for the one state pointer that stateOf reads at offset 0.
            wc.windowExtra = kStateExtra;
            wc.cursor = loadCursor(c.proc == editProc ? kCursorIBeam : kCursorArrow);
            // registerClass stands left of && so that it runs for the remaining classes even after
            // one has failed; swapped, the first failure would skip the rest.
            ok = registerClass(wc) != 0 && ok;
        }
    });
    return ok;
}

namespace {
// The classes exist from the start, as the program expects of system classes.
[[maybe_unused]] const bool registeredAtLoad = registerStandardControls();
}  // namespace

namespace controls_detail {

// Tries the parent first and falls back to the owner; kNoHandle in gives kNoHandle out.
WindowH parentOf(WindowH control) {
    if (!control) return kNoHandle;
    WindowH parent = getParent(control);
    return parent ? parent : getOwner(control);
}

void notifyParent(WindowH control, std::uint16_t code) {
    WindowH parent = parentOf(control);
    if (!parent) return;
    // The id shares wParam with the code, so it is cut to 16 bits: 0x12345 reaches the parent as
    // 0x2345.
    auto id = std::uint16_t(getDlgCtrlId(control));
    sendMessage(parent, kMsgCommand, makeLong(id, code), LParam(control));
}

// A held key sets the sign bit of its state, hence the test for a negative value.
bool shiftHeld() { return getKeyState(kVkShift) < 0; }
bool ctrlHeld() { return getKeyState(kVkControl) < 0; }

ParentColors askParentColors(WindowH control, DcH dc, std::uint32_t message, Color defaultBack) {
    ParentColors c;
    c.back = defaultBack;
    WindowH parent = parentOf(control);
    if (parent) {
        // Load the defaults before asking, so that a parent which returns a brush without setting
        // colours gives the defaults and not what an earlier drawing left in the DC.
        setDcTextColor(dc, kColorWindowText);
        setDcBackColor(dc, defaultBack);
        LResult brush = sendMessage(parent, message, WParam(dc), LParam(control));
        if (brush) {
            c.fromParent = true;
            c.brush = BrushH(brush);
            c.text = dcTextColor(dc);
            c.back = dcBackColor(dc);
        }
    }
    // Without an answer the default background supplies the brush, so callers can fill without a
    // check of their own.
    if (!c.brush) c.brush = solidBrushFor(defaultBack);
    return c;
}

}  // namespace controls_detail
}  // namespace plat
