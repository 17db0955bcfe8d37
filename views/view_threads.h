// The view-redraw thread's messages and the hover thread's pointer polls (the
// loops themselves are app/worker_threads.cpp).
#pragma once

#include <cstdint>

// One thread message of the view-redraw thread: the redraw it asks for, then
// the flag that held the view back meanwhile.
void HandleViewRedrawMessage(std::uint32_t message, std::int32_t w, std::int32_t l);
// The blink thread's redraws of the solo button, sync light, record lamp and
// show-control blink for the phase, under blinkLock.
void DrawBlinkPhase(std::int32_t phase);
// The drags of the mixers, readouts, MultiTrack scroll and SMPTE fields that
// follow the pointer while a button is held.
void RunHoverPass();
