// A small desktop for the display tests: a 320x240 screen, the pointer
// hidden so it covers nothing, and windows of one plain class whose client
// pixels the tests set straight.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gfx/surface.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"

namespace zvtest {

inline plat::LResult plainProc(plat::WindowH w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
    return plat::defWindowProc(w, m, wp, lp);
}

class SmallDesktop : public ::testing::Test {
protected:
    static constexpr plat::Size kScreen{320, 240};

    void SetUp() override {
        plat::setScreenSize(kScreen);
        plat::WindowClass wc;
        wc.proc = plainProc;
        wc.className = "ZvDisplayTest";
        plat::registerClass(wc);  // a second test finds it registered
        while (plat::cursorVisible()) plat::showCursor(false);
    }
    void TearDown() override {
        for (auto it = windows_.rbegin(); it != windows_.rend(); ++it)
            if (plat::isWindow(*it)) plat::destroyWindow(*it);
        while (!plat::cursorVisible()) plat::showCursor(true);
    }

    // A visible window of the plain class; x, y, w, h are its window rectangle.
    plat::WindowH open(std::uint32_t style, plat::Rect r, plat::WindowH parent = plat::kNoHandle,
                       std::uint32_t exStyle = 0) {
        plat::WindowH w = plat::createWindow(exStyle, "ZvDisplayTest", "test", style | plat::kStyleVisible, r.left,
                                             r.top, r.width(), r.height(), parent, 0, plat::kNoHandle, nullptr);
        EXPECT_NE(w, plat::kNoHandle);
        windows_.push_back(w);
        return w;
    }

    static void fill(plat::WindowH w, std::uint32_t pixel) {
        auto s = plat::windowSurface(w);
        ASSERT_TRUE(s);
        {
            std::lock_guard<std::mutex> hold(s->lock);
            std::fill(s->pixels.begin(), s->pixels.end(), pixel);
        }
        plat::validateRect(w, nullptr);
        plat::noteDrawn();
    }

    static plat::Rect clientOnScreen(plat::WindowH w) {
        plat::Rect c;
        plat::getClientRect(w, c);
        plat::Point p{0, 0};
        plat::clientToScreen(w, p);
        return plat::offsetRect(c, p.x, p.y);
    }

    static plat::Rect windowOnScreen(plat::WindowH w) {
        plat::Rect r;
        plat::getWindowRect(w, r);
        return r;
    }

private:
    std::vector<plat::WindowH> windows_;
};

}  // namespace zvtest
