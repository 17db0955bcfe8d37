// Window classes, kept by lower-case name in the window table.
#include "platform/ui/window_class.h"

#include <cctype>

#include "platform/base/errors.h"
#include "platform/ui/messages.h"
#include "platform/ui/ui_internal.h"

namespace plat {
using namespace ui_detail;

namespace {

// Registers window classes under their lower-cased names, hands out their atoms, and reads or
// replaces a class's settings through one of its windows. Registering, unregistering and lookup by
// name share one map in the UI state and hold uiLock while they touch it. The slot accessors start
// from a window handle instead and work on the record that window shares with the others of its
// class.
std::string lowerName(std::string_view name) {
    std::string s(name);
    // tolower is undefined for negative values other than EOF, so a char above 127 has to pass
    // through unsigned char first.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

namespace ui_detail {
// The caller holds uiLock. The returned shared_ptr keeps the record alive even if the class is
// unregistered afterwards.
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
    // Checked before the record is made, because 0 is this function's failure result and so cannot
    // serve as an atom. unregisterClass gives no atom back to the counter.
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

// Returns the name as spelled at registration, not the map key: a class registered as "Button" is
// found under "button" but reported as "Button". A dead handle gives an empty string.
std::string getClassName(WindowH window) {
    std::lock_guard guard(uiLock());
    WindowObject* w = windowLocked(window);
    return w ? w->cls->wc.className : std::string();
}

namespace {

// Reads a slot and, with store, replaces it; one table for both directions
// so a slot cannot be readable and not writable. The extra-byte counts are
// fixed once windows exist, so they only read.
std::uintptr_t accessClassLong(WindowH window, int index, std::uintptr_t value, bool store) {
    std::lock_guard guard(uiLock());
    WindowObject* w = windowLocked(window);
    if (!w) {
        setLastError(kErrorInvalidWindowHandle);
        return 0;
    }
    // A reference into the shared record, not a copy, so a store through one window is seen
    // through the others of its class.
    WindowClass& wc = w->cls->wc;
    std::uintptr_t old = 0;
    switch (index) {
        case kClassLongBackground:
            old = wc.background;
            if (store) wc.background = BrushH(value);
            break;
        case kClassLongCursor:
            old = wc.cursor;
            if (store) wc.cursor = CursorH(value);
            break;
        case kClassLongIcon:
            old = wc.icon;
            if (store) wc.icon = IconH(value);
            break;
        case kClassLongInstance:
            old = wc.instance;
            if (store) wc.instance = InstanceH(value);
            break;
        case kClassLongProc:
            old = reinterpret_cast<std::uintptr_t>(wc.proc);
            // A null procedure is ignored while the current one is still returned, which keeps the
            // rule set by registerClass that a class has a procedure.
            if (store && value) wc.proc = reinterpret_cast<WindowProc>(value);
            break;
        case kClassLongStyle:
            old = wc.style;
            if (store) wc.style = std::uint32_t(value);
            break;
        case kClassLongWindowExtra:
        case kClassLongClassExtra:
            if (store) {
                setLastError(kErrorInvalidParameter);
                return 0;
            }
            return std::uintptr_t(index == kClassLongWindowExtra ? wc.windowExtra : wc.classExtra);
        default: setLastError(kErrorInvalidParameter); return 0;
    }
    return old;
}

}  // namespace

std::uintptr_t getClassLongPtr(WindowH window, int index) { return accessClassLong(window, index, 0, false); }

// A result of 0 means either a failure or a slot that held 0 before.
std::uintptr_t setClassLongPtr(WindowH window, int index, std::uintptr_t value) {
    return accessClassLong(window, index, value, true);
}

}  // namespace plat
