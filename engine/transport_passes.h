// The engine's passes on the worker threads, by engine state: what the mix,
// record, disk-stream, transport-clock and meter threads do in one turn of
// their loops (the loops themselves are app/worker_threads.cpp).
#pragma once

#include <cstdint>

#include "engine/transport.h"

inline bool IsPlayState(std::int32_t s) {
    return s == kEngineMtPlay || s == kEnginePlayMarked || s == kEngineLoopMarked || s == kEngineRecordingWithPlay;
}
inline bool IsSfPlayState(std::int32_t s) { return s >= kEngineSfPlay && s <= kEngineSfLoopMarked; }

// 0 when nothing feeds the mix in this state, so the thread may park.
std::int32_t RunMixPass();
// 0 when the state records nothing.
std::int32_t RunRecordPass();
void RunDiskStreamPass();
void RunTransportClockPass();
void RunMeterDisplayPass();
