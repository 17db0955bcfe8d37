// A started mixer with its defaults, stations off and the engine idle; every
// test leaves the words it touched as it found them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "app/input_state.h"
#include "app/locks.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "sync/stations.h"
#include "views/multitrack.h"

class MixerFixture : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset() {
        stationMode = kStationOff;
        netExecuting = 0;
        automationWrite = automationOffsetMode = offsetReferenceCapture = 0;
        engineRunning = 0;
        soloMode = 0;
        latchedShift = latchedCtrl = latchedAlt = 0;
        hotTrack.hotRow = 0;
        InitMixer();
        ClearMixerChannelSelection();
    }

    static void SetBoth(std::int32_t channel, std::int32_t param, std::int32_t value) {
        mixerParams[channel][param] = mixerStaticParams[channel][param] = value;
    }
};

// The nth row of a zone table with that kind, parameter and handler.
inline const MixerZone* FindZone(const MixerZone* table, std::int32_t kind, std::int32_t param, MixerHandler handler,
                                 std::int32_t nth = 0) {
    for (std::int32_t i = 0; i < kZoomZoneCapacity && table[i].kind != -1; ++i)
        if (table[i].kind == kind && table[i].param == param && table[i].handler == handler && nth-- == 0)
            return &table[i];
    return nullptr;
}

// Whether a change made on this thread left alone the static-write flag that
// another thread set under mixerViewLock, as the control-in thread's solo
// does, while that thread held the lock. A change that does not wait for the
// lock is over, and has cleared the flag, well within the hold.
inline bool ChangeLeavesAnotherThreadsStaticFlag(const std::function<void()>& change) {
    std::promise<void> held;
    std::atomic<bool> kept{false};
    std::thread other([&] {
        std::lock_guard<plat::Lock> hold(mixerViewLock);
        forceStaticWrite = 1;
        held.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kept = forceStaticWrite.load() == 1;
        forceStaticWrite = 0;
    });
    held.get_future().wait();
    change();
    other.join();
    return kept;
}
