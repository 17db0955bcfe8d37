// The device and session settings the play tests share: the first wave outputs
// as device pairs, no inputs, four preloaded buffers, a 16-bit session with soft
// clipping and no dither.
#pragma once

#include <cstdint>

#include "app/preferences.h"
#include "session/session_file.h"

inline void UseTestPlaySettings(std::int32_t outputPairs, std::uint32_t bufferFrames, std::uint32_t rate) {
    for (std::int32_t d = 0; d < 12; ++d) {
        prefs.waveOutIds[d] = d < outputPairs ? d : -1;
        prefs.waveInIds[d] = -1;
    }
    prefs.outBufferSamples = prefs.inBufferSamples = bufferFrames;
    prefs.outPreloadBuffers = 4;
    prefs.softClipping = 1;
    prefs.ditherType = 0;
    sessionSampleRate = rate;
    sessionBits = 16;
}
