// Sending and posting. A send to a window of the calling thread calls its
// procedure at once. A send to another thread's window waits until that
// thread has run the procedure; while it waits, the sender still answers
// messages sent to it, so two threads sending to each other both complete.
// Sent messages are run only where a thread retrieves or waits: inside
// get/peek/wait and inside its own sends. Posted messages keep their order
// and are never dropped.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

namespace plat {

// 0 with the last error set for a window that does not exist; 0 also when the
// target thread ends before answering.
LResult sendMessage(WindowH window, std::uint32_t message, WParam wParam, LParam lParam);
// Like sendMessage, but never waits: for another thread's window the message
// is queued as a send and the call returns at once.
bool sendNotifyMessage(WindowH window, std::uint32_t message, WParam wParam, LParam lParam);
// Window 0 posts to the calling thread itself.
bool postMessage(WindowH window, std::uint32_t message, WParam wParam, LParam lParam);
// False when the thread has no message queue (it never made a window or
// touched the message routines).
bool postThreadMessage(std::uint32_t threadId, std::uint32_t message, WParam wParam, LParam lParam);
// True while the calling thread runs a procedure for a send from another thread.
bool inSendMessage();

}  // namespace plat
