// One capture step of the record thread with 40 meters, each on one half of
// one of the 12 input pairs at a record level that scales, every pair holding
// one new 1024-frame 16-bit buffer. Reports the time of a step.
#include <benchmark/benchmark.h>

#include <cstring>

#include "app/preferences.h"
#include "engine/engine_buffers.h"
#include "engine/mix_rings.h"
#include "engine/recording.h"
#include "engine/transport.h"

namespace {

constexpr std::uint32_t kBufferBytes = 1024 * 4;

void CaptureStep(benchmark::State& state) {
    for (std::int32_t d = 0; d < 12; ++d) prefs.waveInIds[d] = d;
    prefs.asioProtocol = 0;
    if (AllocDeviceBuffers() != 0) {
        state.SkipWithError("no device rings");
        return;
    }
    for (std::int32_t d = 0; d < 12; ++d)
        for (std::uint32_t i = 0; i < deviceCaptureRingBytes; ++i) deviceCaptureRings[d][i] = std::uint8_t(i * 31 + d);
    engineBits = 16;
    captureBufferBytes = kBufferBytes;
    captureReadyBytes = 0;
    engineState = kEngineRecordReady;
    recordMeterCount = kMaxRecordMeters;
    for (std::int32_t m = 0; m < kMaxRecordMeters; ++m) {
        RecordMeter& r = recordMeters[m];
        r.track = m;
        r.inputWord = std::int32_t(m % 2 == 0 ? kRecordInputLeft : kRecordInputRight);
        r.inputIndex = r.runDevice = (m / 2) % 12;
        recordInputLevels[m] = 300;
        AllocateRecordBuffers(m);
        recordMeterOrder[m] = m;
    }
    for (std::int32_t d = 0; d < 12; ++d) recordInputDeviceList[d] = d;
    recordInputDeviceList[12] = -1;
    for (auto _ : state) {
        state.PauseTiming();
        for (std::int32_t d = 0; d < 12; ++d)
            deviceCaptureWriteOffset[d] = RingAdvance(deviceCaptureReadOffset[d], kBufferBytes, deviceCaptureRingBytes);
        state.ResumeTiming();
        CaptureRecordInputs();
    }
    for (std::int32_t m = 0; m < kMaxRecordMeters; ++m) {
        FreeRecordBuffers(m);
        recordMeters[m].track = recordMeters[m].inputWord = recordMeters[m].inputIndex = -1;
        recordMeterOrder[m] = -1;
    }
    recordMeterCount = 0;
    engineState = kEngineIdle;
    FreeDeviceRings();
}
BENCHMARK(CaptureStep)->Unit(benchmark::kMicrosecond);

}  // namespace
