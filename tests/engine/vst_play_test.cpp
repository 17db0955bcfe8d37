// The tests' own VST plug-ins in the mix, played into the manual-clock
// capture device: the effect's gain in a track's pre-fader patch gives its
// arithmetic exactly, and a soft synth's further outputs play on the track
// they are routed to.
#include <cmath>

#include "app/locks.h"
#include "engine_play_fixture.h"

#include "app/program_resources.h"
#include "mixer/mixer_params.h"
#include "platform/fs/paths.h"
#include "plugins/vst/vst_host.h"

namespace {

class VstPlay : public EnginePlay {
protected:
    void SetUp() override {
        EnginePlay::SetUp();
        for (auto* table : {prePatchSlots, postPatchSlots})
            for (std::int32_t c = 0; c < 66; ++c)
                for (FxPatchSlot& s : table[c]) s = FxPatchSlot{-1, -1};
        for (auto& output : finalResPatchSlots)
            for (FxPatchSlot& s : output) s = FxPatchSlot{-1, -1};
        fxCallBlock.maxBufferBytes = kFxMaxBufferBytes;
        fxCallBlock.channels = 2;
        // The folder stays empty: the modules are entered here by hand.
        std::snprintf(vstPlugInsFolder, sizeof vstPlugInsFolder, "%s\\", plat::programPathFromHostPath(folder).c_str());
        fxModuleCount = 0;
        InitVstHost();
        ASSERT_EQ(vstInitialised, 1);
        enter("Fx", "VstFxEffect");
        enter("Synth", "VstFxSynth");
    }
    void TearDown() override {
        for (std::int32_t t : patched) {
            ReleaseFxUse(prePatchSlots[t][0].module);
            prePatchSlots[t][0] = FxPatchSlot{-1, -1};
            mixerStaticParams[t][kInParamPreFxSwitch] = 0;
        }
        ShutdownVstHost();
        for (std::int32_t m = 0; m < fxModuleCount; ++m) FreeVstLibrary(m);
        fxModuleCount = 0;
        for (auto& o : trackSynthOutputs) o = 0;
        EnginePlay::TearDown();
    }
    void enter(const char* name, const char* file) {
        const std::int32_t m = fxModuleCount++;
        std::snprintf(fxModules.fileName[m], sizeof fxModules.fileName[m], "%s/%s.so", ZV_VST_FIXTURES, file);
        std::snprintf(fxModules.displayName[m], sizeof fxModules.displayName[m], "%s", name);
        fxModules.kind[m] = kFxVst;
        fxModules.library[m] = 0;
    }
    std::int32_t patchTrack(std::int32_t track, FxModuleIndex m) {
        fxCallBlock.cmdArg0 = 4;
        fxCallBlock.cmdArg1 = track;
        AddVstPatch(m);
        const std::int32_t slot = fxCallBlock.newInstance;
        EXPECT_GE(slot, 0);
        prePatchSlots[track][0] = FxPatchSlot{m, slot};
        prePatchSlots[track][1] = FxPatchSlot{-1, -1};
        mixerStaticParams[track][kInParamPreFxSwitch] = 1;
        AddFxUse(m);
        patched.push_back(track);
        return slot;
    }
    std::vector<std::int32_t> patched;
};

std::int32_t Halved(std::int32_t s) { return static_cast<std::int32_t>(std::lrint(s * 0.5)); }

}  // namespace

TEST_F(VstPlay, TheEffectAtHalfGainHalvesTheTrackExactly) {
    std::vector<std::int32_t> expect1, expect2;
    FillTrack(0, [](std::uint32_t i) { return StereoFrame{Halved(Pattern(i).left), Halved(Pattern(i).right)}; });
    FillTrack(1, [](std::uint32_t) { return StereoFrame{0, 0}; });
    Play([] {}, &expect1, &expect2);

    TearDown();
    SetUp();
    const std::int32_t slot = patchTrack(0, 0);
    vstPatches[slot].effect->setParameter(vstPatches[slot].effect, 0, 0.5f);
    FillTrack(0, Pattern);
    FillTrack(1, [](std::uint32_t) { return StereoFrame{0, 0}; });
    std::vector<std::int32_t> d1, d2;
    Play([] {}, &d1, &d2);
    ASSERT_EQ(d1.size(), expect1.size());
    std::uint32_t wrong = 0;
    for (std::size_t i = 0; i < d1.size(); ++i) wrong += d1[i] != expect1[i] || d2[i] != expect2[i];
    EXPECT_EQ(wrong, 0u);
    EXPECT_NE(d1[2 * 100], 0);
}

TEST_F(VstPlay, ASynthsRoutedPairPlaysOnItsTrack) {
    // What the synth gives: its own pair on track 0, the pair at output 2 on track 1.
    const auto own = [](std::uint32_t) { return StereoFrame{131072, 262144}; };
    const auto second = [](std::uint32_t) { return StereoFrame{3 * 131072, 4 * 131072}; };
    std::vector<std::int32_t> expect1, expect2;
    FillTrack(0, own);
    FillTrack(1, second);
    Play([] {}, &expect1, &expect2);

    TearDown();
    SetUp();
    const std::int32_t slot = patchTrack(0, 1);
    ApplyVstOutputMask(slot, 0xF);
    ASSERT_EQ(trackSynthOutputs[1].load(), 2);
    FillTrack(0, [](std::uint32_t) { return StereoFrame{0, 0}; });
    {
        std::lock_guard<plat::Lock> hold(editDataLock);
        mtEntryLists[0][1] = nullptr;
        mtEntryCount[0][1] = 0;
    }
    std::vector<std::int32_t> d1, d2;
    Play([] {}, &d1, &d2);
    // The live track's own buffers are the engine's; the fixture only knows the play rings.
    TrackSourceRing& live = trackSourceRings[1];
    if (live.playRing != rings[1].data()) std::free(live.playRing);
    for (void* p : {static_cast<void*>(live.liveRing), static_cast<void*>(live.readBuffer),
                    static_cast<void*>(live.nextReadBuffer)})
        std::free(p);
    live = TrackSourceRing{};
    ASSERT_EQ(d1.size(), expect1.size());
    const std::size_t session = 2 * std::size_t{kSessionFrames};
    EXPECT_TRUE(std::equal(d1.begin(), d1.begin() + session, expect1.begin()));
    // The routed track runs before its synth's own in each cycle: it takes the
    // synth's block before, so the first block is silent.
    std::uint32_t wrong = 0;
    for (std::size_t i = 2 * kFrames; i < session; ++i) wrong += d2[i] != expect2[i];
    EXPECT_EQ(wrong, 0u);
    EXPECT_NE(d2[2 * kFrames + 1], 0);
}
