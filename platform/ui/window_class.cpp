// Window classes, kept by lower-case name in the window table.
#include "platform/ui/window_class.h"

#include <cctype>

#include "platform/base/errors.h"
#include "platform/ui/messages.h"
#include "platform/ui/ui_internal.h"

namespace plat {
using namespace ui_detail;

namespace {

std::string lowerName(std::string_view name) {
    std::string s(name);
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

namespace ui_detail {
std::shared_ptr<ClassObject> findClassLocked(std::string_view name) {
    auto it = ui().classes.find(lowerName(name));
    return it == ui().classes.end() ? nullptr : it->second;
}
}  // namespace ui_detail

std::uint16_t registerClass(const WindowClass& wc) {
    if (wc.className.empty() || !wc.proc || wc.windowExtra < 0 || wc.classExtra < 0 || wc.windowExtra > 40000) {
        setLastError(kErrorInvalidParameter);
        return 0;
    }
    std::lock_guard guard(uiLock());
    UiState& s = ui();
    std::string key = lowerName(wc.className);
    if (s.classes.count(key)) {
        setLastError(kErrorClassAlreadyExists);
        return 0;
    }
    if (s.nextAtom == 0) {  // wrapped: 16 thousand registrations
        setLastError(kErrorNotEnoughMemory);
        return 0;
    }
    auto c = std::make_shared<ClassObject>();
    c->wc = wc;
    c->key = key;
    c->atom = s.nextAtom++;
    s.classes.emplace(key, c);
    return c->atom;
}

bool unregisterClass(std::string_view className, InstanceH) {
    std::lock_guard guard(uiLock());
    auto it = ui().classes.find(lowerName(className));
    if (it == ui().classes.end()) {
        setLastError(kErrorClassDoesNotExist);
        return false;
    }
    if (it->second->windows > 0) {
        setLastError(kErrorAccessDenied);  // windows of the class still exist
        return false;
    }
    ui().classes.erase(it);
    return true;
}

bool getClassInfo(std::string_view className, WindowClass& out) {
    std::lock_guard guard(uiLock());
    auto c = findClassLocked(className);
    if (!c) {
        setLastError(kErrorClassDoesNotExist);
        return false;
    }
    out = c->wc;
    return true;
}

std::string getClassName(WindowH window) {
    std::lock_guard guard(uiLock());
    WindowObject* w = windowLocked(window);
    return w ? w->cls->wc.className : std::string();
}

namespace {

// One table for both directions, so a slot cannot be readable and not writable.
bool classSlot(ClassObject& c, int index, std::uintptr_t*& word, std::uintptr_t& scratch) {
    WindowClass& wc = c.wc;
    word = &scratch;
    switch (index) {
        case kClassLongBackground: scratch = wc.background; return true;
        case kClassLongCursor: scratch = wc.cursor; return true;
        case kClassLongIcon: scratch = wc.icon; return true;
        case kClassLongInstance: scratch = wc.instance; return true;
        case kClassLongWindowExtra: scratch = std::uintptr_t(wc.windowExtra); return true;
        case kClassLongClassExtra: scratch = std::uintptr_t(wc.classExtra); return true;
        case kClassLongProc: scratch = reinterpret_cast<std::uintptr_t>(wc.proc); return true;
        case kClassLongStyle: scratch = wc.style; return true;
        default: return false;
    }
}

void storeClassSlot(ClassObject& c, int index, std::uintptr_t v) {
    WindowClass& wc = c.wc;
    switch (index) {
        case kClassLongBackground: wc.background = BrushH(v); break;
        case kClassLongCursor: wc.cursor = CursorH(v); break;
        case kClassLongIcon: wc.icon = IconH(v); break;
        case kClassLongInstance: wc.instance = InstanceH(v); break;
        case kClassLongProc:
            if (v) wc.proc = reinterpret_cast<WindowProc>(v);
            break;
        case kClassLongStyle: wc.style = std::uint32_t(v); break;
        default: break;  // extra-byte counts are fixed once windows exist
    }
}

}  // namespace

std::uintptr_t getClassLongPtr(WindowH window, int index) {
    std::lock_guard guard(uiLock());
    WindowObject* w = windowLocked(window);
    if (!w) {
        setLastError(kErrorInvalidWindowHandle);
        return 0;
    }
    std::uintptr_t* word = nullptr;
    std::uintptr_t scratch = 0;
    if (!classSlot(*w->cls, index, word, scratch)) {
        setLastError(kErrorInvalidParameter);
        return 0;
    }
    return *word;
}

std::uintptr_t setClassLongPtr(WindowH window, int index, std::uintptr_t value) {
    std::lock_guard guard(uiLock());
    WindowObject* w = windowLocked(window);
    if (!w) {
        setLastError(kErrorInvalidWindowHandle);
        return 0;
    }
    std::uintptr_t* word = nullptr;
    std::uintptr_t previous = 0;
    if (!classSlot(*w->cls, index, word, previous) || index == kClassLongWindowExtra ||
        index == kClassLongClassExtra) {
        setLastError(kErrorInvalidParameter);
        return 0;
    }
    storeClassSlot(*w->cls, index, value);
    return previous;
}

}  // namespace plat
