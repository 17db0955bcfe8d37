// A small desktop for the interface-kit tests: the popup classes registered
// as start-up registers them, a main window to own the popups, dialogs that
// wait for input as for a user, and everything the kit keeps reset after.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/view_management.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/gfx/stock.h"
#include "platform/testing/testing.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"

namespace kit_test {

inline plat::LResult plainProc(plat::WindowH w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
    return plat::defWindowProc(w, m, wp, lp);
}

// True when this call registered it.
inline bool registerOnce(const char* name, plat::WindowProc proc, std::uint32_t style) {
    plat::WindowClass existing;
    if (plat::getClassInfo(name, existing)) return false;
    plat::WindowClass wc;
    wc.className = name;
    wc.proc = proc;
    wc.style = style;
    wc.background = static_cast<plat::BrushH>(plat::getStockObject(plat::kBlackBrush));
    return plat::registerClass(wc) != 0;
}

class KitDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        screenBefore_ = plat::screenSize();
        plat::setScreenSize({1280, 1024});
        desktopWidth = 1280;
        desktopHeight = 1024;
        prefs.dialogPosition = 4;
        prefs.monitorConfiguration = 0;
        // Start-up registers these itself, so they go again afterwards.
        ownMessageClass_ = registerOnce("ZUNVORKEL_MESSAGE", MessageWndProc, plat::kClassOwnDc | plat::kClassSaveBits);
        ownProgressClass_ =
            registerOnce("ZUNVORKEL_PROGRESSBAR", ProgressBarWndProc, plat::kClassOwnDc | plat::kClassSaveBits);
        registerOnce("KIT_TEST_MAIN", plainProc, 0);
        mainHwnd = plat::createWindow(0, "KIT_TEST_MAIN", "ZunVorkel", plat::kStylePopup | plat::kStyleVisible, 0, 0,
                                      1280, 40, 0, 0, 0, nullptr);
        plat::clearDialogAnswers();
        plat::takeDialogRequests();
        plat::setInteractiveDialogs(true);
        plat::testing::pumpUntilIdle();
    }
    void TearDown() override {
        plat::setDialogShownHook(nullptr, nullptr);
        plat::setInteractiveDialogs(false);
        CloseNoticePopup();
        DestroyProgressBar();
        plat::destroyWindow(mainHwnd);
        mainHwnd = 0;
        focusedView = previousFocusedView = 0;
        modalActive = 0;
        autoConfirmNextMessage = 0;
        plat::testing::pumpUntilIdle();
        if (ownMessageClass_) plat::unregisterClass("ZUNVORKEL_MESSAGE", 0);
        if (ownProgressClass_) plat::unregisterClass("ZUNVORKEL_PROGRESSBAR", 0);
        plat::setScreenSize(screenBefore_);
        desktopWidth = screenBefore_.cx;
        desktopHeight = screenBefore_.cy;
    }

private:
    plat::Size screenBefore_;
    bool ownMessageClass_ = false;
    bool ownProgressClass_ = false;
};

// For a test of another fixture that answers prompts: the prompt's class and a
// main window to own it while the object lives, dialogs waiting as for a user.
class PromptWindows {
public:
    explicit PromptWindows(const char* mainClass) {
        ownMessageClass_ = registerOnce("ZUNVORKEL_MESSAGE", MessageWndProc, plat::kClassOwnDc | plat::kClassSaveBits);
        registerOnce(mainClass, plainProc, 0);
        mainHwnd = plat::createWindow(0, mainClass, "ZunVorkel", plat::kStylePopup | plat::kStyleVisible, 0, 0, 640, 40,
                                      0, 0, 0, nullptr);
        plat::setInteractiveDialogs(true);
    }
    ~PromptWindows() {
        plat::setInteractiveDialogs(false);
        plat::destroyWindow(mainHwnd);
        mainHwnd = 0;
        modalActive = 0;
        plat::testing::pumpUntilIdle();
        if (ownMessageClass_) plat::unregisterClass("ZUNVORKEL_MESSAGE", 0);
    }
    PromptWindows(const PromptWindows&) = delete;
    PromptWindows& operator=(const PromptWindows&) = delete;

private:
    bool ownMessageClass_ = false;
};

// The centre of a client rectangle of a window, on the screen.
inline plat::Point screenPoint(plat::WindowH window, const plat::Rect& client) {
    plat::Point p{(client.left + client.right) / 2, (client.top + client.bottom) / 2};
    plat::clientToScreen(window, p);
    return p;
}

}  // namespace kit_test
