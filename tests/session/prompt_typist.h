// Answers the next text prompt by keys as a user would: a window posted a
// message before the prompt opens clears the field, types the text and ends
// with the given key once the prompt's loop runs.
#pragma once

#include <string>

#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "tests/app/kit_fixture.h"

namespace prompt_typist {

struct Answer {
    std::string text;
    std::uint32_t endKey;
};

inline constexpr std::uint32_t kAnswerNow = plat::kMsgUser + 9;
inline const Answer* pendingAnswer = nullptr;

inline plat::LResult answerProc(plat::WindowH w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
    if (m == kAnswerNow && pendingAnswer != nullptr) {
        for (int i = 0; i < 10; ++i) plat::testing::pressKey(plat::kVkBack);
        plat::testing::typeText(pendingAnswer->text);
        plat::testing::pressKey(pendingAnswer->endKey);
    }
    return plat::defWindowProc(w, m, wp, lp);
}

// Runs ask with a answering its prompt.
template <typename Ask>
void answer(const Answer& a, Ask ask) {
    kit_test::registerOnce("PROMPT_TEST_TYPIST", answerProc, 0);
    plat::WindowH typist =
        plat::createWindow(0, "PROMPT_TEST_TYPIST", "", plat::kStylePopup, 0, 0, 1, 1, 0, 0, 0, nullptr);
    pendingAnswer = &a;
    plat::postMessage(typist, kAnswerNow, 0, 0);
    ask();
    pendingAnswer = nullptr;
    plat::destroyWindow(typist);
}

}  // namespace prompt_typist
