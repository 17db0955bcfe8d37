// LADSPA example plug-ins as DirectX filters in a track's pre-fader patch,
// played into the manual-clock capture device: the captured samples are the
// plug-in's arithmetic exactly.
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine_play_fixture.h"

#include "mixer/mixer_params.h"
#include "platform/com/object.h"
#include "platform/fs/registry.h"
#include "platform/media/ladspa/ladspa_filters.h"
#include "platform/media/media_layer.h"
#include "plugins/directx/directx_host.h"
#include "plugins/directx/directx_linker.h"

namespace {

namespace fs = std::filesystem;

// Fixture that hosts the amplifier and delay plug-ins on top of the play fixture. SetUp builds a
// private plug-in folder and registry and starts the host, patchTrack puts one plug-in instance on
// a track, and TearDown undoes both, using the track numbers kept in patched.
class DirectXPlay : public EnginePlay {
protected:
    void SetUp() override {
        // This check comes before any setup, so a skip or failure here leaves comStarted false and
        // TearDown, which still runs, returns at once.
        if (!fs::exists("/usr/lib/ladspa/amp.so") || !fs::exists("/usr/lib/ladspa/delay.so")) {
            if (std::getenv("CI")) FAIL() << "the LADSPA example plug-ins (ladspa-sdk) are missing";
            GTEST_SKIP() << "the LADSPA example plug-ins (ladspa-sdk) are missing";
        }
        EnginePlay::SetUp();
        UseTestPlaySettings(2, kFrames, 44100);
        fs::create_directories(fs::path(folder) / "ladspa");
        for (const char* lib : {"amp.so", "delay.so"})
            fs::create_symlink(fs::path("/usr/lib/ladspa") / lib, fs::path(folder) / "ladspa" / lib);
        savedPath = std::getenv("LADSPA_PATH") ? std::getenv("LADSPA_PATH") : "";
        savedRegistry = plat::registryFile();
        // The search path holds just the two links made above, so other plug-ins installed on the
        // machine stay out of the module list. It must be set before InitDirectXHost.
        setenv("LADSPA_PATH", (fs::path(folder) / "ladspa").c_str(), 1);
        plat::stopMediaLayer();
        plat::setRegistryFile(folder + "/Registry.zvreg");
        // Zero and positive results both count as success. The flag also tells TearDown that there
        // is something to undo.
        comStarted = plat::comInitialize() >= 0;
        // Every patch empty but the ones a test makes.
        for (auto* table : {prePatchSlots, postPatchSlots})
            for (std::int32_t c = 0; c < 66; ++c)
                for (FxPatchSlot& s : table[c]) s = FxPatchSlot{-1, -1};
        for (auto& output : finalResPatchSlots)
            for (FxPatchSlot& s : output) s = FxPatchSlot{-1, -1};
        fxModuleCount = 0;
        fxCallBlock.maxBufferBytes = kFxMaxBufferBytes;
        fxCallBlock.channels = 2;
        InitDirectXHost();
        ASSERT_EQ(dxInitialised, 1);
    }
    void TearDown() override {
        if (!comStarted) return;
        // Module uses are given back while the host still runs. Only then do the host, COM and the
        // media layer go down, in the reverse of their start.
        for (std::int32_t t : patched) {
            ReleaseFxUse(prePatchSlots[t][0].module);
            prePatchSlots[t][0] = FxPatchSlot{-1, -1};
            mixerStaticParams[t][kInParamPreFxSwitch] = 0;
        }
        ShutdownDirectXHost();
        fxModuleCount = 0;
        plat::comUninitialize();
        plat::stopMediaLayer();
        setenv("LADSPA_PATH", savedPath.c_str(), 1);
        plat::setRegistryFile(savedRegistry);
        EnginePlay::TearDown();
    }
    // Finds the first DirectX module whose display name matches exactly. It returns -1 when there
    // is none, which patchTrack turns into a failure.
    FxModuleIndex named(const char* name) const {
        for (std::int32_t m = 0; m < fxModuleCount; ++m)
            if (fxModules.kind[m] == kFxDirectX && std::string(name) == fxModules.displayName[m]) return m;
        return -1;
    }
    // The plug-in in the track's pre-fader patch with its controls set.
    void patchTrack(std::int32_t track, const char* name, const std::vector<float>& controls) {
        const FxModuleIndex m = named(name);
        ASSERT_GE(m, 0) << name;
        fxCallBlock.cmdArg0 = 4;
        fxCallBlock.cmdArg1 = track;
        AddDirectXPatch(m);
        // AddDirectXPatch takes its arguments from fxCallBlock and leaves the new patch's slot
        // there, so the slot is read before anything else can use the block.
        const std::int32_t slot = fxCallBlock.newInstance;
        ASSERT_GE(slot, 0);
        void* p = nullptr;
        ASSERT_EQ(dxPatches[slot].filter->queryInterface(plat::PluginControls::kIid, &p), plat::kHrOk);
        auto* c = static_cast<plat::PluginControls*>(p);
        for (std::size_t i = 0; i < controls.size(); ++i) c->setControlValue(std::int32_t(i), controls[i]);
        // Balances the reference that queryInterface handed out; the patch keeps its own filter.
        c->release();
        prePatchSlots[track][0] = FxPatchSlot{m, slot};
        prePatchSlots[track][1] = FxPatchSlot{-1, -1};
        mixerStaticParams[track][kInParamPreFxSwitch] = 1;
        AddFxUse(m);
        // Remembered so that TearDown can pair the AddFxUse above with a ReleaseFxUse and empty
        // the track's patch.
        patched.push_back(track);
    }
    bool comStarted = false;
    std::string savedPath, savedRegistry;
    std::vector<std::int32_t> patched;
};

// Under the default rounding mode lrint takes halves to the even neighbour: 3 gives 1.5 and then
// 2, while 5 gives 2.5 and also 2.
std::int32_t Halved(std::int32_t s) { return static_cast<std::int32_t>(std::lrint(s * 0.5)); }

}  // namespace

TEST_F(DirectXPlay, TheStereoAmplifierAtHalfGainHalvesTheTrackExactly) {
    std::vector<std::int32_t> expect1, expect2;
    FillTrack(0, [](std::uint32_t i) { return StereoFrame{Halved(Pattern(i).left), Halved(Pattern(i).right)}; });
    FillTrack(1, [](std::uint32_t) { return StereoFrame{0, 0}; });
    Play([] {}, &expect1, &expect2);

    // The reference run had no plug-in and already halved source samples. Restarting the fixture
    // by hand gives the second run a fresh engine; the framework's own SetUp and TearDown enclose
    // the pair.
    TearDown();
    SetUp();
    patchTrack(0, "Stereo Amplifier", {0.5f});
    FillTrack(0, Pattern);
    FillTrack(1, [](std::uint32_t) { return StereoFrame{0, 0}; });
    std::vector<std::int32_t> d1, d2;
    Play([] {}, &d1, &d2);
    ASSERT_EQ(d1.size(), expect1.size());
    std::uint32_t wrong = 0;
    for (std::size_t i = 0; i < d1.size(); ++i) wrong += d1[i] != expect1[i] || d2[i] != expect2[i];
    EXPECT_EQ(wrong, 0u);
    // Guards against two silent captures agreeing. Samples are interleaved, so this is the left
    // side of frame 100.
    EXPECT_NE(d1[2 * 100], 0);
}

TEST_F(DirectXPlay, TheSimpleDelayLineDelaysItsTrackByTheSamplesOfItsTime) {
    patchTrack(1, "Simple Delay Line", {0.01f, 1.0f});
    FillTrack(0, [](std::uint32_t) { return StereoFrame{0, 0}; });
    FillTrack(1, Pattern);
    std::vector<std::int32_t> d1, d2;
    Play([] {}, &d1, &d2);
    // A one-channel plug-in hears the mix of both sides and gives it to both.
    const auto mono = [](std::uint32_t i) {
        // The sum is formed in 64 bits so it cannot overflow, and the shift rounds down: 3 and -6
        // add to -3, which gives -2.
        return Clip16(static_cast<std::int32_t>((std::int64_t{Pattern(i).left} + Pattern(i).right) >> 1));
    };
    // Which lag the capture shows: 441 frames at 44.1 kHz, give or take one.
    std::int32_t found = -1;
    // Each lag is tried against the whole rest of the session and dropped at its first mismatch.
    // If none fits, found stays -1 and the lower bound below fails.
    for (std::int32_t lag = 430; lag <= 452 && found < 0; ++lag) {
        bool all = true;
        for (std::uint32_t i = std::uint32_t(lag); i < kSessionFrames && all; ++i)
            all = d2[2 * i] == mono(i - std::uint32_t(lag)) && d2[2 * i + 1] == mono(i - std::uint32_t(lag));
        if (all) found = lag;
    }
    // 0.01f lies slightly under 0.01, so its product with 44100 may end as 441 or be cut to 440.
    EXPECT_GE(found, 440);
    EXPECT_LE(found, 442);
    for (std::int32_t i = 0; i < 440; ++i) ASSERT_EQ(d2[2 * std::size_t(i)], 0) << i;
}
