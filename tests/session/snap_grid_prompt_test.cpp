// The grid-size prompts answered by keys as a user would.
#include <gtest/gtest.h>

#include <string>

#include "app/preferences.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "session/snap_grid.h"
#include "sync/time_formats.h"
#include "tests/app/kit_fixture.h"
#include "tests/session/prompt_typist.h"

namespace {

using prompt_typist::Answer;

// Types answers into the grid-size prompts and checks both the stored preference and the grid in
// use. The preferences, the display mode and snapGridSize are globals, so SetUp saves the first
// two and TearDown puts them back before the desktop is closed. Each prompt writes its own
// preference field, but the active grid follows only when that field belongs to the current
// display mode.
class GridPromptTest : public kit_test::KitDesktop {
protected:
    void SetUp() override {
        KitDesktop::SetUp();
        saved = prefs;
        savedMode = timeDisplayMode.load();
        snapGridSize = 0;
    }
    void TearDown() override {
        prefs = saved;
        timeDisplayMode.store(savedMode);
        snapGridSize = 0;
        KitDesktop::TearDown();
    }
    static void answer(const Answer& a, void (*ask)()) { prompt_typist::answer(a, ask); }
    PrefsRecord saved;
    std::int32_t savedMode = 0;
};

TEST_F(GridPromptTest, TypedSizesAreClampedAndAnEmptyOrCancelledAnswerChangesNothing) {
    struct Case {
        const char* what;
        Answer typed;
        std::int32_t mode;
        void (*ask)();
        // A pointer to member lets one table check the different size fields.
        std::uint32_t PrefsRecord::*field;
        std::uint32_t expected;
        std::int32_t expectedActive;
    };
    // All sizes start at 500, so 500 in a result means untouched. In samples mode, 250 typed for
    // milliseconds is stored in timeGridSize while the active grid stays at 500.
    const Case cases[] = {
        {"0 samples stores 1", {"0", plat::kVkReturn}, kDisplaySamples, AskSamplesGridSize,
         &PrefsRecord::samplesGridSize, 1, 1},
        {"2000000 samples stores the most", {"2000000", plat::kVkReturn}, kDisplaySamples, AskSamplesGridSize,
         &PrefsRecord::samplesGridSize, 1000000, 1000000},
        {"empty changes nothing", {"", plat::kVkReturn}, kDisplaySamples, AskSamplesGridSize,
         &PrefsRecord::samplesGridSize, 500, 500},
        {"Esc changes nothing", {"77", plat::kVkEscape}, kDisplaySamples, AskSamplesGridSize,
         &PrefsRecord::samplesGridSize, 500, 500},
        {"ms of another mode wait for it", {"250", plat::kVkReturn}, kDisplaySamples, AskTimeGridSize,
         &PrefsRecord::timeGridSize, 250, 500},
        {"ms beyond the range", {"99999", plat::kVkReturn}, kDisplayTime, AskTimeGridSize,
         &PrefsRecord::timeGridSize, 10000, 10000},
        {"frames of the current mode", {"12", plat::kVkReturn}, kDisplaySmpte, AskSmpteGridSize,
         &PrefsRecord::smpteGridSize, 12, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for each case, since a size stored by the case before would hide an answer that
        // changed nothing.
        prefs.samplesGridSize = prefs.timeGridSize = prefs.smpteGridSize = 500;
        timeDisplayMode.store(c.mode);
        snapGridSize = 500;
        answer(c.typed, c.ask);
        EXPECT_EQ(prefs.*c.field, c.expected);
        EXPECT_EQ(snapGridSize, c.expectedActive);
    }
}

}  // namespace
