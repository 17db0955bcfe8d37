// The engine played over a small session into the manual-clock capture device:
// two input tracks whose source rings the test fills, an aux send to a return,
// two outputs on two device pairs. Shared by the play tests, which compare the
// captured samples with their own arithmetic.
#pragma once

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include "app/locks.h"
#include "app/preferences.h"
#include "app/worker_threads.h"
#include "engine/engine_buffers.h"
#include "engine/entry_binding.h"
#include "engine/engine_preparation.h"
#include "engine/gain_stages.h"
#include "engine/mix_cycle.h"
#include "engine/mix_rings.h"
#include "engine/mix_stages.h"
#include "engine/strip_block.h"
#include "engine/transport.h"
#include "engine/wave_driver_model.h"
#include "mixer/mixer_params.h"
#include "plugins/fx_modules.h"
#include "platform/audio/audio_config.h"
#include "platform/audio/manual_clock.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "views/multitrack.h"
#include "captured_wav.h"
#include "play_settings.h"
#include "sync/midi_devices.h"
#include "sync/time_formats.h"
#include "tests/support/ltc_reader.h"

namespace {

constexpr std::uint32_t kFrames = 1024;
constexpr std::uint32_t kSessionFrames = 8 * kFrames;
constexpr std::uint32_t kChange = 4 * kFrames;  // first frame mixed after the preload
constexpr std::uint32_t kUnity = 0x100000;

[[maybe_unused]] std::int32_t Q20(std::int32_t s, std::uint32_t g) { return static_cast<std::int32_t>((std::int64_t{s} * g) >> 20); }

[[maybe_unused]] std::int32_t Mono(std::int32_t l, std::int32_t r, std::int32_t mode, bool left) {
    const auto ul = static_cast<std::uint32_t>(l), ur = static_cast<std::uint32_t>(r);
    switch (mode) {
        case 1: return static_cast<std::int32_t>(ul + ur) >> 1;
        case 2: return static_cast<std::int32_t>(ul + ur);
        case 3: return l;
        case 4: return r;
        case 5: return static_cast<std::int32_t>(ul - ur) >> 1;
        case 6: return static_cast<std::int32_t>(ul - ur);
        default: return left ? l : r;
    }
}

// One ramp as the stage runs it: scale, step, stop on the target.
struct RefRamp {
    std::int64_t current, target, step;
    std::uint32_t Next() {
        const auto g = static_cast<std::uint32_t>(current);
        if (current != target) {
            current += step;
            if ((step >= 0 && current > target) || (step < 0 && current < target)) current = target;
        }
        return g;
    }
};

class EnginePlay : public ::testing::Test {
protected:
    std::string folder;
    std::vector<StereoFrame> rings[2];
    MtEntry entries[2][2]{};

    void SetUp() override {
        folder = (std::filesystem::temp_directory_path() /
                  ("zv_engine_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                     .string();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(plat::setAudioConfiguration("capture:" + folder));
        plat::setManualAudioClock(true);
        UseTestPlaySettings(2, kFrames, 48000);
        engineStopReason = 0;
        engineState = 0;
        engineRunning = 0;
        workerThreads[kTransportClockThread].busy = 0;
        mtCursor = MtCursorState{};
        mtMarks = MarkedArea{};
        InitMixer();
        // Track 1 goes to output 2, which drives device pair 2; track 0 also
        // sends unity to aux 1, whose return feeds output 2.
        mixerStaticParams[1][74] = 0;
        mixerStaticParams[1][75] = 1;
        mixerStaticParams[55][4] = 0;
        mixerStaticParams[55][5] = 1;
        mixerStaticParams[0][45] = 320;
        mixerStaticParams[0][46] = 1;
        mixerStaticParams[48][16] = 1;
        UpdateOutputSelfAssignFlags();
        ASSERT_EQ(AllocSourceBuffers(), 0);
        ASSERT_EQ(AllocDeviceBuffers(), 0);
        feeding = this;
        trackSourcesPositionedHook = FeedFilledRings;
        std::lock_guard<plat::Lock> hold(editDataLock);
        for (std::int32_t t = 0; t < 2; ++t) {
            filled[t] = false;
            entries[t][0] = MtEntry{};
            entries[t][0].type = 3;
            entries[t][0].end = kSessionFrames;
            entries[t][1].type = -1;
            mtEntryLists[0][t] = entries[t];
            mtEntryCount[0][t] = 1;
            trackLayer[t] = 0;
        }
    }

    void TearDown() override {
        RequestEngineStop();
        trackSourcesPositionedHook = nullptr;
        feeding = nullptr;
        {
            std::lock_guard<plat::Lock> hold(editDataLock);
            for (std::int32_t t = 0; t < 2; ++t) {
                mtEntryLists[0][t] = nullptr;
                mtEntryCount[0][t] = 0;
                trackSourceRings[t] = TrackSourceRing{};
            }
        }
        FreeSourceBuffers();
        FreeDeviceRings();
        plat::setManualAudioClock(false);
        std::filesystem::remove_all(folder);
    }

    // The whole track queued in its ring and its source ended, so no entry is read.
    void FillTrack(std::int32_t t, const std::function<StereoFrame(std::uint32_t)>& signal) {
        rings[t].assign(kTrackSourceRingBytes / 8, StereoFrame{});
        for (std::uint32_t i = 0; i < kSessionFrames; ++i) rings[t][i] = signal(i);
        filled[t] = true;
        FeedRing(t);
    }

    void FeedRing(std::int32_t t) {
        trackSourceRings[t].playRing = rings[t].data();
        trackSourceRings[t].playRingEnd = rings[t].data() + rings[t].size();
        ringReadPos[t] = 0;
        ringWritePos[t].store(kSessionFrames * 8, std::memory_order_release);
        if (sourceEnded[t].exchange(1) == 0) ++endedSourceCount;
    }

    // The start positions the sources, which empties their rings: the filled
    // ones are queued again before the preload reads them.
    static void FeedFilledRings() {
        for (std::int32_t t = 0; t < 2; ++t)
            if (feeding->filled[t]) feeding->FeedRing(t);
    }
    static inline EnginePlay* feeding = nullptr;
    bool filled[2] = {};

    // Plays the session out (the preload, then a mix step per device buffer)
    // and returns the two captured devices as interleaved samples.
    void Play(const std::function<void()>& afterPreload, std::vector<std::int32_t>* out1, std::vector<std::int32_t>* out2) {
        ASSERT_EQ(StartMultiTrackPlay(kEngineMtPlay), 0);
        afterPreload();
        // The mix thread fills the ring ahead of the primed buffers; each device
        // buffer that finishes is served as the wave-done thread would.
        for (std::int32_t cycle = 0; cycle < 12; ++cycle) {
            for (std::int32_t i = 0; i < 4; ++i) RunPlayMixCycles();
            plat::advanceAudioClock(kFrames);
            DrainWaveCallbackQueue();
            ASSERT_EQ(engineStopReason.load(), 0);
        }
        RequestEngineStop();
        ASSERT_EQ(engineState.load(), 0);
        *out1 = ReadWavData(folder + "/out_01.wav");
        *out2 = ReadWavData(folder + "/out_02.wav");
        ASSERT_GE(out1->size(), std::size_t{2} * kSessionFrames);
        ASSERT_GE(out2->size(), std::size_t{2} * kSessionFrames);
    }
};

[[maybe_unused]] std::int32_t Clip16(std::int32_t s) { return std::clamp(s >> 8, -32767, 32767); }

[[maybe_unused]] StereoFrame Pattern(std::uint32_t i) {
    return {static_cast<std::int32_t>((i * 7919u) % 8000000u) - 4000000, 3000000 - static_cast<std::int32_t>((i * 104729u) % 7000000u)};
}

}  // namespace
