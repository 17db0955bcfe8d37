// The generic property page of a plug-in filter, drawn from its input control
// ports: a row per control with its name, an edit box holding the value
// (Enter applies it, clamped into the port's bounds) and the range.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/controls/control_messages.h"
#include "platform/controls/controls.h"
#include "platform/gfx/stock.h"
#include "platform/media/ladspa/ladspa_filters.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"

namespace plat {
namespace {

// Builds a child window with one row per control and passes typed values to the filter through
// PluginControls. setObjects supplies the controls, activate creates the rows from them, and
// deactivate removes the window. Enter in an edit box reaches pageEditProc, which finds the page
// through its parent window's user data and calls applyRow; apply does the same for all rows. A
// row's index ties together the control, the entry in edits_ and the edit's id, which is
// kFirstEditId plus the index.
constexpr char kPageClass[] = "ZvMediaPluginPage";
constexpr std::int32_t kRowHeight = 26;
constexpr std::int32_t kPageWidth = 380;
constexpr std::uint32_t kFirstEditId = 100;

// The procedure the edit boxes had before pageEditProc took their place; shared by all of them and
// set by the first one made.
WindowProc editProcBase = nullptr;

// Prints six significant digits, so 0.12345678 shows as 0.123457.
std::string formatValue(float v) {
    char text[48];
    std::snprintf(text, sizeof text, "%g", double(v));
    return text;
}

// A side without a bound arrives as infinity and is spelled out here with its sign.
std::string formatBound(float v) { return std::isinf(v) ? (v < 0 ? "-inf" : "inf") : formatValue(v); }

class PluginPage;

LResult pageProc(WindowH window, std::uint32_t message, WParam wParam, LParam lParam);
LResult pageEditProc(WindowH window, std::uint32_t message, WParam wParam, LParam lParam);

// Runs its body once per process. The standard controls are registered too, since the rows are
// made from STATIC and EDIT windows.
void registerPageClass() {
    static bool done = false;
    if (done) return;
    registerStandardControls();
    WindowClass wc;
    wc.proc = pageProc;
    wc.className = kPageClass;
    wc.background = getStockObject(kLtGrayBrush);
    registerClass(wc);
    done = true;
}

class PluginPage final : public ComObject<PropertyPage> {
public:
    // The window goes first, because its user data points at this object.
    ~PluginPage() override {
        deactivate();
        releaseAndClear(controls_);
    }
    HResult setPageSite(PropertyPageSite* site) override {
        // The new site is counted before the old one is released, so passing the same site again
        // cannot destroy it in between.
        if (site) site->addRef();
        releaseAndClear(site_);
        site_ = site;
        return kHrOk;
    }
    // Only the first object is used. The old controls are released before anything else, so a
    // count of zero detaches the page and a failure leaves it without controls.
    HResult setObjects(std::uint32_t count, Unknown* const* objects) override {
        releaseAndClear(controls_);
        if (count == 0) return kHrOk;
        if (!objects || !objects[0]) return kHrPointer;
        void* p = nullptr;
        if (failed(objects[0]->queryInterface(PluginControls::kIid, &p))) return kHrNoInterface;
        // queryInterface has already counted this reference, so no addRef follows.
        controls_ = static_cast<PluginControls*>(p);
        return kHrOk;
    }
    HResult getPageInfo(PageInfo* info) override {
        if (!info) return kHrPointer;
        const std::int32_t rows = controls_ ? controls_->controlCount() : 0;
        info->title = widen(controls_ ? controls_->pluginName() : std::string("Controls"));
        // Three controls give a height of 8 + 3 * 26 = 86; with none, room for one row is kept.
        info->size = Size{kPageWidth, 8 + std::max(rows, 1) * kRowHeight};
        info->docString.clear();
        info->helpFile.clear();
        info->helpContext = 0;
        return kHrOk;
    }
    HResult activate(WindowH parent, const Rect& rect, bool) override {
        if (window_) return kHrUnexpected;
        registerPageClass();
        window_ = createWindow(0, kPageClass, "", kStyleChild | kStyleVisible | kStyleClipChildren, rect.left,
                               rect.top, rect.right - rect.left, rect.bottom - rect.top, parent, 0, 0, nullptr);
        if (!window_) return kHrFail;
        // Set before any edit exists, as pageEditProc reaches the page through this pointer.
        setWindowLongPtr(window_, kWindowLongUserData, reinterpret_cast<std::intptr_t>(this));
        const FontH font = standardControlFont();
        const std::int32_t rows = controls_ ? controls_->controlCount() : 0;
        for (std::int32_t i = 0; i < rows; ++i) {
            // Rows start at 6 and are 26 apart, so row 2 sits at 58.
            const std::int32_t y = 6 + i * kRowHeight;
            float lo, hi;
            controls_->controlBounds(i, &lo, &hi);
            const WindowH name = createWindow(0, "STATIC", controls_->controlName(i), kStyleChild | kStyleVisible,
                                              8, y + 3, 170, 18, window_, 0, 0, nullptr);
            const WindowH edit = createWindow(0, "EDIT", formatValue(controls_->controlValue(i)),
                                              kStyleChild | kStyleVisible | kStyleBorder | kEditStyleAutoHScroll,
                                              182, y, 84, 22, window_, kFirstEditId + std::uint32_t(i), 0, nullptr);
            const WindowH range = createWindow(0, "STATIC", formatBound(lo) + " .. " + formatBound(hi),
                                               kStyleChild | kStyleVisible, 274, y + 3, kPageWidth - 280, 18,
                                               window_, 0, 0, nullptr);
            for (WindowH w : {name, edit, range}) sendMessage(w, kMsgSetFont, WParam(font), 0);
            // Swaps in pageEditProc and gets the former procedure back, to which unhandled
            // messages are passed on.
            const auto base = reinterpret_cast<WindowProc>(
                setWindowLongPtr(edit, kWindowLongProc, reinterpret_cast<std::intptr_t>(pageEditProc)));
            if (!editProcBase) editProcBase = base;
            edits_.push_back(edit);
        }
        return kHrOk;
    }
    // Harmless when no window is open. Clearing edits_ with the window leaves apply and applyRow
    // no rows to work on.
    HResult deactivate() override {
        if (!window_) return kHrOk;
        destroyWindow(window_);
        window_ = 0;
        edits_.clear();
        return kHrOk;
    }
    HResult show(std::int32_t command) override {
        if (window_) showWindow(window_, command);
        return kHrOk;
    }
    HResult move(const Rect& rect) override {
        if (window_) moveWindow(window_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, true);
        return kHrOk;
    }
    // Enter puts a value straight into the control, so the page does not report pending changes.
    HResult isPageDirty() override { return kHrFalse; }
    HResult apply() override {
        for (std::size_t i = 0; i < edits_.size(); ++i) applyRow(std::int32_t(i));
        return kHrOk;
    }
    HResult help(std::u16string_view) override { return kHrNotImplemented; }
    HResult translateAccelerator(const Message*) override { return kHrFalse; }

    // The row's text as a number into the control; the box then shows what was taken.
    void applyRow(std::int32_t row) {
        if (!controls_ || row < 0 || std::size_t(row) >= edits_.size()) return;
        const std::string text = getWindowText(edits_[std::size_t(row)]);
        char* end = nullptr;
        const float v = std::strtof(text.c_str(), &end);
        // Text that does not start with a number, and infinity or NaN, leaves the control
        // unchanged; 12abc is taken as 12.
        if (end != text.c_str() && std::isfinite(v)) controls_->setControlValue(row, v);
        // Read back and not echoed: with bounds 0 to 1, typing 5 shows 1, and refused text gives
        // way to the current value.
        setWindowText(edits_[std::size_t(row)], formatValue(controls_->controlValue(row)));
        if (site_) site_->onStatusChange(1);
    }

private:
    PluginControls* controls_ = nullptr;  // counted
    PropertyPageSite* site_ = nullptr;     // counted
    WindowH window_ = 0;
    std::vector<WindowH> edits_;
};

LResult pageProc(WindowH window, std::uint32_t message, WParam wParam, LParam lParam) {
    return defWindowProc(window, message, wParam, lParam);
}

// Handles Enter for the edit boxes and leaves other keys to the original procedure. The row comes
// from the control id, so id 102 is row 2.
LResult pageEditProc(WindowH window, std::uint32_t message, WParam wParam, LParam lParam) {
    if (message == kMsgKeyDown && wParam == kVkReturn) {
        const WindowH page = getParent(window);
        if (auto* p = reinterpret_cast<PluginPage*>(getWindowLongPtr(page, kWindowLongUserData)))
            p->applyRow(std::int32_t(getDlgCtrlId(window)) - std::int32_t(kFirstEditId));
        return 0;
    }
    // The same keystroke also arrives as a character, which is swallowed so that the edit box does
    // not act on it.
    if (message == kMsgChar && wParam == '\r') return 0;
    return callWindowProc(editProcBase, window, message, wParam, lParam);
}

}  // namespace

// The caller owns the returned reference and releases it after registering the factory.
ClassFactory* newLadspaPageFactory() { return new ClassFactoryFor<PluginPage>; }

}  // namespace plat
