// Answers a prompt as a user types: a hidden window whose posted message is
// handed on by the prompt's own loop, and which then types the answer and
// ends it with Return (an empty answer with Esc).
#pragma once

#include <cstdint>
#include <string>

#include "platform/testing/testing.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"

namespace test_support {

class PromptTypist {
public:
    PromptTypist() {
        plat::WindowClass wc;
        if (!plat::getClassInfo("TEST_PROMPT_TYPIST", wc)) {
            wc.className = "TEST_PROMPT_TYPIST";
            wc.proc = proc;
            plat::registerClass(wc);
        }
        window_ = plat::createWindow(0, "TEST_PROMPT_TYPIST", "", plat::kStylePopup, 0, 0, 1, 1, 0, 0, 0, nullptr);
    }
    ~PromptTypist() {
        plat::destroyWindow(window_);
        answer() = nullptr;
    }
    PromptTypist(const PromptTypist&) = delete;
    PromptTypist& operator=(const PromptTypist&) = delete;

    // The next prompt that opens takes this answer.
    void answerNext(const char* text) {
        answer() = text;
        plat::postMessage(window_, kTypeNow, 0, 0);
    }

private:
    static constexpr std::uint32_t kTypeNow = 0x8123;
    static const char*& answer() {
        static const char* text = nullptr;
        return text;
    }
    static plat::LResult proc(plat::WindowH w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
        if (m == kTypeNow && answer() != nullptr) {
            const char* text = answer();
            answer() = nullptr;
            plat::testing::typeText(text);
            plat::testing::pressKey(text[0] == '\0' ? plat::kVkEscape : plat::kVkReturn);
        }
        return plat::defWindowProc(w, m, wp, lp);
    }
    plat::WindowH window_ = 0;
};

}  // namespace test_support
