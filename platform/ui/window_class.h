// Window classes: the procedure, styles, extra bytes, cursor and background
// brush that windows of one name share. Class names compare without regard to
// case; a name registers once. The background brush and the cursor can be
// replaced later with setClassLongPtr, and windows made afterwards and every
// erase from then on use the new one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/types.h"

namespace plat {

struct WindowClass {
    std::uint32_t style = 0;  // kClass* bits
    WindowProc proc = nullptr;
    std::int32_t classExtra = 0;
    std::int32_t windowExtra = 0;  // bytes reachable with get/setWindowLong at offsets >= 0
    InstanceH instance = kNoHandle;
    IconH icon = kNoHandle;
    CursorH cursor = kNoHandle;
    BrushH background = kNoHandle;  // erases the background; none leaves it to the procedure
    std::string menuName;
    std::string className;
};

// The class atom, or 0 with the last error set (kErrorClassAlreadyExists when
// the name is taken, kErrorInvalidParameter for an empty name, no procedure or
// negative extra bytes).
std::uint16_t registerClass(const WindowClass& wc);
// Fails while windows of the class exist, or for an unknown name.
bool unregisterClass(std::string_view className, InstanceH instance);
bool getClassInfo(std::string_view className, WindowClass& out);

std::string getClassName(WindowH window);

// kClassLong* slots of the window's class; the setter returns the previous value.
std::uintptr_t getClassLongPtr(WindowH window, int index);
std::uintptr_t setClassLongPtr(WindowH window, int index, std::uintptr_t value);

}  // namespace plat
