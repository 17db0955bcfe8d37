// Helpers for the window-system tests: a class registered for the test's life
// whose procedure records what it receives, and windows destroyed on exit.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/types.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"

namespace plat::test {

struct Received {
    WindowH window;
    std::uint32_t message;
    WParam wParam;
    LParam lParam;
};

// Every message any TestClass window receives, with an optional handler that
// may answer instead of the default procedure.
struct Recorder {
    std::mutex lock;
    std::vector<Received> log;
    std::function<bool(WindowH, std::uint32_t, WParam, LParam, LResult&)> handler;

    std::vector<Received> of(std::uint32_t message) {
        std::lock_guard guard(lock);
        std::vector<Received> out;
        for (const Received& r : log)
            if (r.message == message) out.push_back(r);
        return out;
    }
    std::vector<std::uint32_t> ids(std::uint32_t first, std::uint32_t last) {
        std::lock_guard guard(lock);
        std::vector<std::uint32_t> out;
        for (const Received& r : log)
            if (r.message >= first && r.message <= last) out.push_back(r.message);
        return out;
    }
    void clear() {
        std::lock_guard guard(lock);
        log.clear();
    }
};

Recorder& recorder();

LResult recordingProc(WindowH w, std::uint32_t m, WParam wp, LParam lp);

// Registers a class for its lifetime (named uniquely per instance).
class TestClass {
public:
    explicit TestClass(std::uint32_t style = 0, std::int32_t windowExtra = 0, BrushH background = kNoHandle);
    ~TestClass();
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

// Destroys the window at scope exit if it still exists (on the owning thread).
class WindowGuard {
public:
    explicit WindowGuard(WindowH w) : w_(w) {}
    ~WindowGuard() {
        if (isWindow(w_)) destroyWindow(w_);
    }
    WindowGuard(const WindowGuard&) = delete;
    WindowGuard& operator=(const WindowGuard&) = delete;
    WindowH get() const { return w_; }
    operator WindowH() const { return w_; }

private:
    WindowH w_;
};

WindowH makePopup(const TestClass& cls, Rect r, std::uint32_t style = kStylePopup | kStyleVisible,
                  std::uint32_t exStyle = 0, WindowH owner = kNoHandle);
WindowH makeChild(const TestClass& cls, WindowH parent, Rect r, std::uint32_t id = 1,
                  std::uint32_t style = kStyleChild | kStyleVisible);

// Each test starts with an empty queue and a clean recorder, and leaves
// nothing queued behind it.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace plat::test
