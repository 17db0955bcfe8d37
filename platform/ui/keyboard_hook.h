// Keyboard hooks of a thread. A hook is called once for every key message
// (key down or up, also with Alt) that any loop of that thread takes out of
// its queue, at the moment it is taken out (a peek that leaves the message
// does not call it), with the virtual key in wParam and the key message's
// lParam (repeat count, scan code, bit 30 previous state, bit 31 release).
// A nonzero result swallows the message: no loop sees it. The newest hook is
// called first; callNextKeyboardHook passes on to the one installed before.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

namespace plat {

using HookProc = LResult (*)(int code, WParam wParam, LParam lParam);

// threadId 0 is the calling thread. 0 for a null procedure.
HookH setKeyboardHook(HookProc proc, std::uint32_t threadId);
bool removeKeyboardHook(HookH hook);
LResult callNextKeyboardHook(HookH hook, int code, WParam wParam, LParam lParam);

}  // namespace plat
