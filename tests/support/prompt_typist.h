// Answers a prompt as a user types: a hidden window whose posted message is
// handed on by the prompt's own loop, and which then types the answer and
// ends it with Return (an empty answer with Esc). Before typing it measures
// how far the open prompt's title keeps from the title strip's Ok button.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/interface_kit.h"
#include "app/popup_painting.h"
#include "platform/gfx/font.h"
#include "platform/gfx/text.h"
#include "platform/testing/testing.h"
#include "platform/ui/paint.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/timers.h"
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
    // Prompts that end by themselves after a chunk, one opening after the
    // other: each chunk is typed once the keys before it were taken, as a
    // user types field after field; then the end key (0: none).
    void typeEach(std::vector<std::string> chunks, std::uint32_t endKey) {
        chunks_() = std::move(chunks);
        endKey_() = endKey;
        plat::postMessage(window_, kTypeChunks, 0, 0);
    }
    // Pixels between the end of the last answered prompt's title and its Ok
    // button (negative: the title runs under it); the prompt's outer width.
    static std::int32_t& titleRoom() {
        static std::int32_t room = 0;
        return room;
    }
    static std::int32_t& promptWidth() {
        static std::int32_t width = 0;
        return width;
    }
    // Pixels left between the wrapped hint's last line and the bottom of its
    // room above the field (negative: lines hide under the field); the outer height.
    static std::int32_t& hintRoom() {
        static std::int32_t room = 0;
        return room;
    }
    static std::int32_t& promptHeight() {
        static std::int32_t height = 0;
        return height;
    }

private:
    static constexpr std::uint32_t kTypeNow = 0x8123;
    static constexpr std::uint32_t kTypeChunks = 0x8124;
    static constexpr std::uintptr_t kChunkTimer = 1;
    static const char*& answer() {
        static const char* text = nullptr;
        return text;
    }
    static std::vector<std::string>& chunks_() {
        static std::vector<std::string> chunks;
        return chunks;
    }
    static std::uint32_t& endKey_() {
        static std::uint32_t key = 0;
        return key;
    }
    static plat::LResult proc(plat::WindowH w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
        if (m == kTypeNow && answer() != nullptr) {
            const char* text = answer();
            answer() = nullptr;
            measureTitle();
            plat::testing::typeText(text);
            plat::testing::pressKey(text[0] == '\0' ? plat::kVkEscape : plat::kVkReturn);
        }
        // A timer comes only when no key waits: the prompt the last keys ended has gone.
        if (m == kTypeChunks) plat::setTimer(w, kChunkTimer, 0, nullptr);
        if (m == plat::kMsgTimer && wp == kChunkTimer) {
            std::vector<std::string>& chunks = chunks_();
            if (!chunks.empty()) {
                plat::testing::typeText(chunks.front());
                chunks.erase(chunks.begin());
            } else {
                plat::killTimer(w, kChunkTimer);
                if (endKey_() != 0) plat::testing::pressKey(endKey_());
                endKey_() = 0;
            }
            return 0;
        }
        return plat::defWindowProc(w, m, wp, lp);
    }
    // The painter draws the title from the inset in the context's own font.
    static void measureTitle() {
        titleRoom() = promptWidth() = hintRoom() = promptHeight() = 0;
        if (promptHwnd == 0) return;
        plat::Rect client, outer;
        plat::getClientRect(promptHwnd, client);
        plat::getWindowRect(promptHwnd, outer);
        const plat::DcH dc = plat::getDC(promptHwnd);
        plat::Size text{};
        plat::getTextExtent(dc, noticeTitle, text);
        plat::releaseDC(promptHwnd, dc);
        const std::int32_t okLeft = client.right - kit::titleOkWidth() - kit::titleCloseWidth();
        titleRoom() = okLeft - (kit::kTitleTextInset + text.cx);
        promptWidth() = outer.width();
        plat::Rect hint{0, 0, client.right - 2 * kit::kTitleTextInset, 0};
        const plat::DcH measure = plat::getDC(promptHwnd);
        plat::drawText(measure, noticeText, hint,
                       plat::kDtWordBreak | plat::kDtCenter | plat::kDtNoPrefix | plat::kDtCalcRect);
        plat::releaseDC(promptHwnd, measure);
        const std::int32_t roomBottom = client.bottom - kit::dialogFrame().cy - 30;
        hintRoom() = roomBottom - kit::titleBarHeight() - (noticeText[0] == '\0' ? 0 : hint.height());
        promptHeight() = outer.height();
    }
    plat::WindowH window_ = 0;
};

}  // namespace test_support
