// A session render for the video module that the host refuses before its
// engine starts: the module armed its render before asking, so the refusal
// must end it as an engine stop does, or the next play feeds the render's file.
#include "tests/engine/build_mix_fixture.h"

#include <functional>

#include "app/locks.h"
#include "plugins/module_hosts.h"
#include "shared/fx_call_block.h"

namespace {

using namespace bmtest;

// The module's side as the host sees it: armed until an engine stop.
struct FakeVideoModule {
    bool armed = false;
    int starts = 0;
    int stops = 0;
    int buffers = 0;  // taken into the render's file while armed
};
FakeVideoModule fake;

std::int32_t FakeMain(std::int32_t command) {
    if (command == kFxEngineStart) ++fake.starts;
    if (command == kFxEngineStop) {
        ++fake.stops;
        fake.armed = false;
    }
    return 0;
}

void FakeProcess(std::int32_t, void*) {
    if (fake.armed) ++fake.buffers;
}

class SessionRenderRefusal : public BuildMixTest {
protected:
    void SetUp() override {
        BuildMixTest::SetUp();
        savedMain = videoFxMainHandler;
        videoFxMainHandler = FakeMain;
        savedProcess = videoModule.process;
        videoModule.process = FakeProcess;
    }
    void TearDown() override {
        videoModule.process = savedProcess;
        videoFxMainHandler = savedMain;
        BuildMixTest::TearDown();
    }
    FxMainHandlerFn savedMain = nullptr;
    FxProcessBufferFn savedProcess = nullptr;
};

TEST_F(SessionRenderRefusal, EveryRefusalEndsTheArmedRenderAndKeepsItsText) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* text;  // nullptr: the render runs
        int starts;
    };
    const Case cases[] = {
        {"live input", [] { mixerStaticParams[0][0] = 1; }, "No Live Device Inputs Allowed In A Build Mix Operation!", 0},
        {"no output", [] { mixerStaticParams[0][74] = 0; }, "No Active Track Is Assigned To A Valid Output!", 0},
        {"empty", [] {
             std::lock_guard<plat::Lock> hold(editDataLock);
             mtEntryCount[0][0] = 0;
             mtEntryLists[0][0][0].type = kTableEnd;
             mixerStaticParams[48][15] = 1;  // a return still feeds output 1
         },
         "All Active Tracks Are Currently Empty!", 0},
        {"marks past the end", [] { mtMarks.markBegin = 5000, mtMarks.markEnd = 6000; },
         "All Active Tracks Are Currently Empty Within Marked Range!", 0},
        {"inactive device", [] { prefs.waveOutIds[0] = -1; },
         "One Or More Outputs Are Assigned To InActive Out-Device 1 ", 0},
        {"runs", [] {}, nullptr, 1},
    };
    writeWav("src.wav", std::vector<Frame16>(3000, Frame16{100, -100}), 44100);
    const std::int32_t r = region("src.wav", 0, 3000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InitMixer();
        mtMarks = MarkedArea{};
        prefs.waveOutIds[0] = 0;
        {
            std::lock_guard<plat::Lock> hold(editDataLock);
            mtEntryCount[0][0] = 0;
        }
        entry(0, r, 0, 3000);
        UpdateOutputSelfAssignFlags();
        c.arrange();
        messageTexts();
        fake = FakeVideoModule{};
        fake.armed = true;  // as the module's render command leaves it
        EXPECT_EQ(RenderMultiTrack(0, 1), c.text != nullptr ? kAnswerOk : 0);
        const std::vector<std::string> texts = messageTexts();
        if (c.text != nullptr) {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0], c.text);
        } else {
            EXPECT_TRUE(texts.empty());
        }
        EXPECT_FALSE(fake.armed);
        EXPECT_EQ(fake.stops, 1);
        EXPECT_EQ(fake.starts, c.starts);
        EXPECT_EQ(engineState.load(), kEngineIdle);
    }
    prefs.waveOutIds[0] = 0;
}

// A render asked for while a play runs is not run, and the play must not fill
// the armed module's file; the play's own stop ends the module's render.
TEST_F(SessionRenderRefusal, ARenderAskedForDuringPlayLeavesTheModuleToThePlaysStop) {
    std::int32_t frames[64] = {};
    for (const std::int32_t state : {kEngineMtPlay, kEnginePlayMarked, kEngineLoopMarked, kEngineRecordingWithPlay}) {
        SCOPED_TRACE(state);
        fake = FakeVideoModule{};
        fake.armed = true;
        engineRunning.store(1);
        engineState.store(state);
        EXPECT_EQ(RenderMultiTrack(0, 1), 0);
        FeedVideoRenderAudio(frames, sizeof frames, 0);
        EXPECT_EQ(fake.buffers, 0);
        EXPECT_EQ(fake.starts, 0);
        EXPECT_EQ(fake.stops, 0);
        engineRunning.store(0);
        engineState.store(kEngineIdle);
    }
    // The render pass itself still feeds the module.
    fake = FakeVideoModule{};
    fake.armed = true;
    engineState.store(kEngineBuildMix);
    FeedVideoRenderAudio(frames, sizeof frames, 0);
    engineState.store(kEngineIdle);
    EXPECT_EQ(fake.buffers, 1);
}

}  // namespace
