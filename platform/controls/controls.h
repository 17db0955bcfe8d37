// The standard controls: the window classes "EDIT", "LISTBOX", "COMBOBOX",
// "BUTTON" and "STATIC", made with createWindow and driven by the messages in
// control_messages.h, as the program's windows expect them to exist.
#pragma once

#include "platform/base/types.h"

namespace plat {

// Registers the classes once for the process; later calls do nothing. The
// window system calls it before looking up a class it does not know, and
// tests may call it first.
bool registerStandardControls();

// The font every control starts with (DejaVu Sans at the desktop's size),
// for windows that lay out around controls.
FontH standardControlFont();

}  // namespace plat
