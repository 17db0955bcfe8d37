// The first output feeds a session render whatever its own patch does.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/gain_stages.h"
#include "engine/strip_block.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"
#include "plugins/fx_modules.h"
#include "plugins/module_hosts.h"
#include "shared/fx_call_block.h"

namespace {

struct Fed {
    int calls = 0;
    void* buffer = nullptr;
    std::int32_t bytes = 0;
    std::uint32_t position = 0;
    std::int32_t bytesPerSample = 0;
};
// Kept outside the test because recordFeed is passed only a number and the buffer and needs
// somewhere to leave what it saw.
Fed fed;

// Copies the call block's fields during the call itself, since they may change again before the
// test looks at them.
void recordFeed(std::int32_t, void* buffer) {
    ++fed.calls;
    fed.buffer = buffer;
    fed.bytes = fxCallBlock.bufferBytes;
    fed.position = fxCallBlock.bufferPosition;
    fed.bytesPerSample = fxCallBlock.bytesPerSample;
}

struct Case {
    const char* name;
    std::int32_t output;
    std::int32_t stopReason;
    std::int32_t slotModule;  // -1: no patch
    std::int32_t switchParam;
    std::int32_t bypassed;
    std::int32_t failed;
    std::int32_t bits;
    bool feeds;
};

TEST(FinalResRenderFeed, TheFirstOutputsBlockReachesTheVideoModuleWithOrWithoutAPatch) {
    const Case cases[] = {
        {"first output, no patch, 16 bits", 0, 0, -1, 1, 0, 0, 16, true},
        {"first output, no patch, 24 bits", 0, 0, -1, 1, 0, 0, 24, true},
        {"first output, patch switched off", 0, 0, 3, 0, 0, 0, 16, true},
        {"first output, patch bypassed", 0, 0, 3, 1, 1, 0, 16, true},
        {"first output, patch failed", 0, 0, 3, 1, 0, 1, 16, true},
        {"second output, no patch", 1, 0, -1, 1, 0, 0, 16, false},
        {"first output, stop pending", 0, 5, -1, 1, 0, 0, 16, false},
    };
    // The binding and the bit depth are globals that outlive this test, so they are kept here and
    // put back at the end.
    const VideoModuleBinding saved = videoModule;
    const std::int32_t savedBits = engineBits;
    videoModule.process = recordFeed;
    engineState = kEngineBuildMix;  // a render's pass
    std::vector<StereoFrame> frames(256, StereoFrame{100, -100});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, or a feed from the case before would count towards this one.
        fed = {};
        engineStopReason = c.stopReason;
        engineBits = c.bits;
        // The 16-bit cases that feed must turn this 4 into 2, so a value merely left standing
        // fails them.
        fxCallBlock.bytesPerSample = 4;  // as a channel patch leaves it
        finalResPatchSlots[c.output][0] = FxPatchSlot{c.slotModule, 0};
        finalResPatchSlots[c.output][1] = FxPatchSlot{-1, -1};
        finalResPatchBypassed[c.output] = c.bypassed;
        finalResPatchFailed[c.output] = c.failed;
        mixerEngineParams[54 + c.output][3] = c.switchParam;
        // The stage takes its block from stripBlock, so this must be filled before the call: 256
        // frames of two 32-bit samples make the 2048 bytes the feed has to report.
        stripBlock.frames = frames.data();
        stripBlock.frameCount = 256;
        stripBlock.byteCount = 256 * 8;
        stripBlock.position = 48000;
        RunFinalResFxPatch(c.output);
        // Exactly one call is wanted: a patch that is off, bypassed or failed must neither drop
        // the feed nor double it.
        EXPECT_EQ(fed.calls, c.feeds ? 1 : 0);
        if (c.feeds) {
            EXPECT_EQ(fed.buffer, frames.data());
            EXPECT_EQ(fed.bytes, 256 * 8);
            EXPECT_EQ(fed.position, 48000u);
            // The render frames its sound by it: 4 at 16 bits halved the render's pace.
            EXPECT_EQ(fed.bytesPerSample, c.bits <= 16 ? 2 : 4);
        }
        // Undone inside the loop, because the next case may use the other output and would leave
        // this one's settings behind.
        finalResPatchSlots[c.output][0] = FxPatchSlot{-1, -1};
        finalResPatchBypassed[c.output] = 0;
        finalResPatchFailed[c.output] = 0;
        mixerEngineParams[54 + c.output][3] = 0;
    }
    engineStopReason = 0;
    engineState = kEngineIdle;
    engineBits = savedBits;
    videoModule = saved;
    stripBlock = {};
}

}  // namespace
