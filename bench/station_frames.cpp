// Frames a remote reads per second during meter passes: each pass is 72
// channel-meter messages and one play position, as the host batches them,
// taken apart and read back by their layouts.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "sync/station_catalogue.h"
#include "sync/station_link_state.h"

namespace {

std::vector<std::uint8_t> meterPass() {
    std::vector<std::uint8_t> pass;
    static std::uint8_t out[kNetHeaderBytes + kNetMaxPayload];
    for (std::int32_t meter = 0; meter < 72; ++meter) {
        const bool aux = meter >= 66;
        netParams[0] = meter;
        for (int i = 1; i < 8; ++i) netParams[i] = meter * 3 + i;
        const std::int32_t n = BuildNetMessage(aux ? MsgAuxMasterMeterLevels : MsgChannelMeterLevels, out);
        pass.insert(pass.end(), out, out + n);
    }
    netParams[0] = 441000;
    const std::int32_t n = BuildNetMessage(MsgPlayPosition, out);
    pass.insert(pass.end(), out, out + n);
    return pass;
}

void BM_MeterPassFrames(benchmark::State& state) {
    const std::vector<std::uint8_t> pass = meterPass();
    auto reader = std::make_unique<StationReader>();
    auto frame = std::make_unique<NetFrame>();
    ResetStationReader(*reader);
    NetFields fields;
    std::int64_t frames = 0;
    for (auto _ : state) {
        FeedStationReader(*reader, pass.data(), std::int32_t(pass.size()));
        while (TakeStationFrame(*reader, *frame) == kTakeFrame) {
            benchmark::DoNotOptimize(ParseNetMessage(*frame, fields));
            ++frames;
        }
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_MeterPassFrames);

}  // namespace
