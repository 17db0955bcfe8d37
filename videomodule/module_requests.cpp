// The module-wide words, the module lock and the requests to the host.
#include "videomodule/video_module.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/thread.h"
#include "platform/ui/cursor.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/metrics.h"
#include "platform/ui/send_post.h"
#include "videomodule/viewer.h"

namespace ocellar {

// Holds the state shared across the module, a recursive lock and the calls into the host. A
// request puts its arguments in callBlock, goes out through SendRequest and finds its answer in
// the same block afterwards. SendRequest gives up moduleLock while the host works and takes it
// back at the old depth. With no callBlock, nothing is sent and the callers return a fixed
// fallback.
FxCallBlock* callBlock = nullptr;
plat::WindowH hostWindow = plat::kNoHandle;
plat::FontH font = plat::kNoHandle;
std::int32_t videoTrack = 66;
plat::WindowH mtWindow = plat::kNoHandle;
std::int32_t inputTrackCount = 48;
std::int32_t sampleRate = 44100;
std::int32_t bitsPerSample = 16;
std::int32_t maxBufferBytes = kFxMaxBufferBytes;
std::int32_t moduleIndex = 0;
std::int32_t hostConstant = kFxHostConstant;
plat::LibraryH moduleInstance = plat::kNoHandle;

std::atomic<std::uint32_t> currentFrame{0};
std::atomic<std::uint32_t> pendingFrame{0};
std::atomic<std::int32_t> engineState{0};
std::int32_t engineBytesPerSample = 4;
// Code 1 and the 30.0 below agree: FramesPerSecondOfCode gives 30.0 for 1.
std::int32_t frameRateCode = 1;
std::atomic<double> framesPerSecond{30.0};
std::int32_t hotTrack = 0;
std::atomic<std::uint32_t> timecode[4]{};
std::uint32_t positionCallParity = 0;
std::int32_t undoRestoreLoad = 0;

ModuleLock moduleLock;

// The owner is compared before the mutex is touched, because only this thread ever stores its own
// id there; a match means it already holds the lock and just goes one deeper.
void ModuleLock::lock() {
    const std::uint32_t self = plat::currentThreadId();
    if (owner_.load(std::memory_order_acquire) == self) {
        ++depth_;
        return;
    }
    mutex_.lock();
    owner_.store(self, std::memory_order_release);
    depth_ = 1;
}

// Must be called by the holder, once for each lock; the mutex is freed when the depth reaches 0.
void ModuleLock::unlock() {
    if (--depth_ > 0) return;
    // Cleared while the mutex is still held; done later, it could wipe out the id of the next
    // holder.
    owner_.store(0, std::memory_order_release);
    mutex_.unlock();
}

// Drops the lock whatever its depth and returns that depth for reacquire. A thread that does not
// hold it gets 0, which makes reacquire do nothing.
std::int32_t ModuleLock::releaseAll() {
    if (owner_.load(std::memory_order_acquire) != plat::currentThreadId()) return 0;
    const std::int32_t depth = depth_;
    depth_ = 0;
    owner_.store(0, std::memory_order_release);
    mutex_.unlock();
    return depth;
}

void ModuleLock::reacquire(std::int32_t depth) {
    if (depth == 0) return;
    mutex_.lock();
    owner_.store(plat::currentThreadId(), std::memory_order_release);
    depth_ = depth;
}

namespace {

std::uint32_t requestMessage() { return plat::registerWindowMessage(kFxExecuteMessageName); }

}  // namespace

// The lock is free during the call, so another thread can change what it guards. A caller holding
// it must read such state again afterwards.
void SendRequest(std::int32_t code, std::int32_t value) {
    if (callBlock == nullptr) return;
    const std::int32_t held = moduleLock.releaseAll();
    FxRequestHost(callBlock, code, value);
    moduleLock.reacquire(held);
}

// Queues the request and returns without waiting, so there is no answer to read and the lock stays
// as it is.
void PostRequest(std::int32_t code, std::int32_t value) {
    if (callBlock == nullptr) return;
    plat::postMessage(hostWindow, requestMessage(), static_cast<plat::WParam>(code),
                      static_cast<plat::LParam>(value));
}

std::int32_t FramesToSamples(std::int32_t frames) {
    if (callBlock == nullptr) return 0;
    SendRequest(kRequestFramesToSamples, frames);
    // The host's reply replaces the request's arguments in the block, so it is read right after
    // the call.
    return callBlock->reqArg0;
}

std::int32_t SamplesToFrames(std::int32_t samples) {
    if (callBlock == nullptr) return 0;
    SendRequest(kRequestSamplesToFrames, samples);
    return callBlock->reqArg0;
}

std::int32_t ShowHostMessageBox(const std::string& text, const char* caption, std::int32_t style,
                                std::int32_t buttons, std::int32_t x, std::int32_t y) {
    if (callBlock == nullptr) return kAnswerCancel;
    // The texts live on this stack until the host has answered.
    std::string body = text;
    std::string title = caption;
    FxCallBlock& b = *callBlock;
    b.reqText[0] = body.data();
    b.reqText[1] = title.data();
    b.reqArg0 = 0;
    b.reqArg1 = style;
    b.reqArg2 = buttons;
    // -1 is passed on as it is, while other negative positions become 10: -5 gives 10, -1 stays
    // -1.
    b.reqArg4 = x < 0 && x != -1 ? 10 : x;
    b.reqArg5 = y < 0 && y != -1 ? 10 : y;
    SendRequest(kRequestMessageBox, 0);
    const std::int32_t answer = b.reqArg3;
    // The strings die on return, so the block must not keep pointers to them.
    b.reqText[0] = nullptr;
    b.reqText[1] = nullptr;
    return answer;
}

std::int32_t ShowHostTextPrompt(plat::Rect rectangle, const char* caption, const char* hint, std::string& text,
                                std::int32_t maxChars, std::int32_t flag) {
    if (callBlock == nullptr) return 1;
    std::string title = caption;
    std::string line = hint;
    // Room for what the host may write back: the most it allows and the end.
    std::vector<char> edit(static_cast<std::size_t>(std::max<std::int32_t>(maxChars, 0)) + 1, '\0');
    // With maxChars 8 the buffer has 9 bytes and a text of 12 characters is cut to 8; a negative
    // maxChars leaves room for the end alone.
    std::memcpy(edit.data(), text.data(), std::min(text.size(), edit.size() - 1));
    FxCallBlock& b = *callBlock;
    b.reqText[0] = &rectangle;
    b.reqText[1] = title.data();
    b.reqText[2] = line.data();
    b.reqText[3] = edit.data();
    b.reqArg0 = static_cast<std::int32_t>(frameWindow);
    b.reqArg1 = maxChars;
    b.reqArg2 = flag;
    SendRequest(kRequestTextPrompt, 0);
    const std::int32_t answer = b.reqArg3;
    for (void*& t : b.reqText) t = nullptr;
    // Ends the text even if the host filled the whole buffer. Just an answer of 0 hands it back;
    // otherwise text stays as it was.
    edit.back() = '\0';
    if (answer == 0) text = edit.data();
    return answer;
}

// A box of 400 by 80, 10 right of and below the cursor, pushed back at the right and bottom edges:
// with the cursor at x 1700 on a screen 1920 wide, it spans 1520 to 1920.
plat::Rect PromptRectAtCursor() {
    plat::Point p{};
    plat::getCursorPos(p);
    const plat::Size screen = plat::screenSize();
    plat::Rect r{p.x + 10, p.y + 10, p.x + 410, p.y + 90};
    if (r.right > screen.cx) {
        r.right = screen.cx;
        r.left = screen.cx - 400;
    }
    if (r.bottom > screen.cy) {
        r.bottom = screen.cy;
        r.top = screen.cy - 80;
    }
    return r;
}

// Codes not listed, 1 among them, count as 30 frames per second.
double FramesPerSecondOfCode(std::int32_t code) {
    switch (code) {
    case 3:
    case 4: return 29.97;
    case 5: return 25.0;
    case 6: return 24.0;
    case 8: return 23.976;
    case 9: return 60.0;
    case 10: return 59.94;
    default: return 30.0;
    }
}

}  // namespace ocellar
