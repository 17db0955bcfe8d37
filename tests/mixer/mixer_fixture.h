// A started mixer with its defaults, stations off and the engine idle; every
// test leaves the words it touched as it found them.
#pragma once

#include <gtest/gtest.h>

#include "app/input_state.h"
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
