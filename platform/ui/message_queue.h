// The message queue of each thread, made on first use. Retrieval takes, in
// this order: messages sent from other threads (run, never returned), posted
// messages, input, the quit request, paint for an invalid window, and due
// timers; so a paint or timer message comes only when nothing else within the
// filter is waiting. Filters: a window (and its descendants), or
// kThreadMessagesOnly, or 0 for all; and an id range, 0..0 for all.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/base/sync.h"
#include "platform/base/types.h"

namespace plat {

// 1 for a message, 0 for the quit message (its code in wParam), -1 for a
// filter window that is not the calling thread's.
int getMessage(Message& msg, WindowH window, std::uint32_t first, std::uint32_t last);
// kPeekRemove takes the message out; without it the message stays.
bool peekMessage(Message& msg, WindowH window, std::uint32_t first, std::uint32_t last, std::uint32_t flags);
// Posts the character message of a key-down (US layout, Shift and Caps Lock);
// true when one was posted.
bool translateMessage(const Message& msg);
// Calls the window procedure, or a timer message's callback.
LResult dispatchMessage(const Message& msg);
void postQuitMessage(int exitCode);

// Blocks until something can be retrieved.
void waitMessage();
// Up to timeoutMs (kInfinite waits for ever); true when something can be
// retrieved or a message sent from another thread was answered meanwhile.
bool waitForMessages(std::uint32_t timeoutMs);

// The same name (any case) always gives the same id, from 0xC000 up; 0 for an
// empty name or a full table.
std::uint32_t registerWindowMessage(std::string_view name);

// Time and pointer position of the message last retrieved by this thread.
std::uint32_t getMessageTime();
Point getMessagePos();

// Retrieves, translates and dispatches everything the calling thread has
// waiting (sends, posts, input, paint, due timers) until nothing is left.
// A quit request stays pending for the real loop; the result is then false.
bool pumpUntilIdle();

// The display's turn on the thread that runs it: called on the installing
// thread when it is about to wait for messages (aboutToWait) and when a peek
// finds nothing. The display hands its backend's events in as input and
// presents what changed there; it answers how long the wait may last at most
// and which descriptor, readable, ends it besides the queue (-1 for none).
// Null removes it.
struct IdleTurn {
    std::uint32_t maxWaitMs = kInfinite;
    int wakeFd = -1;
};
using IdleHook = IdleTurn (*)(bool aboutToWait);
void setMessageIdleHook(IdleHook hook);

// Ends the wait of that thread's loop as if a message had come, so that its
// idle turn runs again. Any thread may call it.
void wakeMessageWait(std::uint32_t threadId);

}  // namespace plat
