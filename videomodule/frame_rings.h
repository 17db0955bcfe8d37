// The two frame rings between the module's graphs and its threads, the one
// lock that guards them, and the switch that lets the own filters copy into
// them. A slot's serial tells a reader which write it holds; -1 marks a slot
// being overwritten or not valid.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "videomodule/module_startup.h"

namespace ocellar {

inline constexpr std::int32_t kRingModeGrab = 0;  // grabRing
inline constexpr std::int32_t kRingModeDv = 1;    // dvRing

extern std::mutex frameRingLock;
extern std::atomic<std::int32_t> grabbingEnabled;

// Progress words of the counter, the WAV multiplexer and the tee; each is
// changed only on its filter's streaming thread. The tee's count is wider
// than a frame number: it passes the stop frame, which may be the last a word
// holds.
extern std::atomic<std::int32_t> counterFrame;
extern std::atomic<std::int32_t> counterLastFrame;
extern std::atomic<std::int64_t> teeFrame;
extern std::atomic<std::int32_t> teeStopFrame;

inline FrameRing& RingOfMode(std::int32_t mode) { return mode == kRingModeGrab ? grabRing : dvRing; }

// Writes length bytes (cut to a slot) as the ring's next serial; takes the lock.
void WriteRingSlot(FrameRing& ring, const std::uint8_t* data, std::int32_t length);
// Every index to 0 and every serial invalid, in both rings; takes the lock.
void ResetFrameRings();
// The slot holding serial (under the lock), or -1.
std::int32_t FindRingSerial(const FrameRing& ring, std::int32_t serial);

}  // namespace ocellar
