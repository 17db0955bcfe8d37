/*
 * Feeds the messages of the test windows into one recorder shared by the process and resets shared
 * input, queue and monitor state around each test. A class registered here points at the recording
 * procedure, which logs a message first and then lets the optional handler answer it before the
 * default procedure does. A test creates its class before its windows, since the class is
 * unregistered by its destructor.
 */
#include "ui_test_support.h"

#include <atomic>

#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/metrics.h"

namespace plat::test {

Recorder& recorder() {
    static Recorder r;
    return r;
}

LResult recordingProc(WindowH w, std::uint32_t m, WParam wp, LParam lp) {
    Recorder& r = recorder();
    // Copied under the lock but called after it is released: a handler may send messages that
    // re-enter this procedure, and the mutex is not recursive.
    std::function<bool(WindowH, std::uint32_t, WParam, LParam, LResult&)> handler;
    {
        std::lock_guard guard(r.lock);
        r.log.push_back(Received{w, m, wp, lp});
        handler = r.handler;
    }
    LResult result = 0;
    if (handler && handler(w, m, wp, lp, result)) return result;
    return defWindowProc(w, m, wp, lp);
}

TestClass::TestClass(std::uint32_t style, std::int32_t windowExtra, BrushH background) {
    static std::atomic<int> serial{0};
    name_ = "ZV_TEST_CLASS_" + std::to_string(serial++);
    WindowClass wc;
    wc.style = style;
    wc.proc = recordingProc;
    wc.windowExtra = windowExtra;
    wc.background = background;
    wc.className = name_;
    registerClass(wc);
}

TestClass::~TestClass() { unregisterClass(name_, kNoHandle); }

WindowH makePopup(const TestClass& cls, Rect r, std::uint32_t style, std::uint32_t exStyle, WindowH owner) {
    return createWindow(exStyle, cls.name(), "", style, r.left, r.top, r.width(), r.height(), owner, 0, kNoHandle,
                        nullptr);
}

WindowH makeChild(const TestClass& cls, WindowH parent, Rect r, std::uint32_t id, std::uint32_t style) {
    return createWindow(0, cls.name(), "", style, r.left, r.top, r.width(), r.height(), parent, id, kNoHandle,
                        nullptr);
}

void UiTest::SetUp() {
    releaseCapture();
    clipCursor(nullptr);
    // Dispatching leftovers logs them, so the log is cleared only afterwards.
    pumpUntilIdle();
    recorder().clear();
    recorder().handler = nullptr;
}

void UiTest::TearDown() {
    // Dropped before pumping, because a handler may hold references to locals of the finished test
    // body.
    recorder().handler = nullptr;
    pumpUntilIdle();
    setMonitorLayout({});
}

}  // namespace plat::test
