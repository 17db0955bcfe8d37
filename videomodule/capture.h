// Capture from the FireWire DV device or an analog device into a new AVI
// file (an analog capture encodes DV or uses the panel's codecs, with the
// audio of a wave-in device beside it): the device's live
// graph runs for the preview while the writer loop copies the frames the
// grabber rings into the file only while the user records (Play, one frame,
// or a take the host starts and ends). The controls run on the user-interface
// thread and the loop on the playback-and-capture thread; the words they
// share are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/base/types.h"

namespace ocellar {

inline constexpr std::int32_t kCapturePaused = 0;
inline constexpr std::int32_t kCaptureWriting = 1;
inline constexpr std::int32_t kCaptureStopping = -1;
inline constexpr std::uint32_t kNoStopFrame = 0xFFFFFFFFu;

extern std::atomic<std::int32_t> fireWireCaptureActive;
extern std::atomic<std::int32_t> analogCaptureActive;
extern std::atomic<std::int32_t> captureState;
extern std::atomic<std::uint32_t> captureNextFrame;
extern std::atomic<std::uint32_t> captureStopFrame;
// Set while captureStopFrame counts frames of the file (a take's end), not ring serials.
extern std::atomic<std::int32_t> captureStopInFileFrames;
extern std::atomic<std::uint32_t> framesWritten;
extern std::atomic<std::int32_t> lastDeliveredSlot;
extern std::atomic<std::uint32_t> takeStartFrame;
extern std::atomic<std::int32_t> takeInPosition;
extern std::atomic<std::int32_t> takeOutPosition;
// The analog audio's progress: the grab ring's next chunk, the audio frames taken.
extern std::atomic<std::uint32_t> audioNextChunk;
extern std::atomic<std::uint32_t> audioFramesDone;
extern std::string captureFilePath;

// The capture DV type: 1 Type-1, 2 Type-2; muted leaves the audio out.
std::int32_t StartFireWireCapture(std::int32_t dvType, bool muted);
// dvType 1 or 2 encodes DV; 0 is the custom capture with the panel's codecs.
std::int32_t StartAnalogCapture(std::int32_t dvType, bool muted);
void CaptureWriterLoop();
void ToggleCapturePause();
void CaptureOneFrame();
void StopCapture();
// The viewer frame's message for what a stop found by the writer loop leaves
// to do: the outputs back, "Trouble Writing File!" and a take's clip. The
// user-interface thread does it, as the call block and render graphs are its own.
inline constexpr std::uint32_t kMsgCaptureStopped = 32790;
void FinishCaptureStop(plat::WParam w, plat::LParam l);
void TakeStart(std::int32_t position);
std::int32_t TakeEnd(std::int32_t position);
// The first frame of the ring's serials not yet written; what the loop delivers next.
std::uint32_t DvRingNextSerial();

}  // namespace ocellar
