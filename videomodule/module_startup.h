// Start-up and shutdown of the module: screen metrics, window classes, skin
// bitmaps, pens and brushes, buffers, rings, the preferences and the four
// worker threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/base/types.h"

namespace ocellar {

// The file of the module's named bitmaps, beside the library.
inline constexpr char kModuleGraphicsFile[] = "ZunVorkelFx_Ocellar.res";

// Thread messages.
inline constexpr std::uint32_t kThreadQuit = 1124;
inline constexpr std::uint32_t kThreadShowFrameNumber = 1146;
inline constexpr std::uint32_t kThreadEditPlayback = 1154;
inline constexpr std::uint32_t kThreadCaptureLoop = 1156;

struct ScreenMetrics {
    std::int32_t width = 0, height = 0;
    std::int32_t virtualWidth = 0, virtualHeight = 0;
    std::int32_t dialogFrameWidth = 0, dialogFrameHeight = 0;
};
extern ScreenMetrics screenMetrics;

struct ViewerBitmap {
    plat::BitmapH bitmap = plat::kNoHandle;
    plat::Size size;
};
// The skin and LED bitmaps by name.
extern std::map<std::string, ViewerBitmap> viewerBitmaps;
plat::BitmapH ViewerBitmapOf(const std::string& name);

struct GdiObjects {
    plat::BrushH black = plat::kNoHandle, lightGrey = plat::kNoHandle, darkRed = plat::kNoHandle;
    plat::PenH highlight[2]{};
    plat::PenH blackPen = plat::kNoHandle;
    plat::CursorH plusMinusCursor = plat::kNoHandle;
};
extern GdiObjects gdi;
extern std::uint32_t registeredMessage;

inline constexpr std::size_t kWorkBufferBytes = 131072;
inline constexpr std::int32_t kRingSlots = 16;
inline constexpr std::size_t kRingSlotBytes = 1572864;
// Room for a PAL frame, the larger of the two DV sizes.
inline constexpr std::size_t kBlackFrameBytes = 144000;
extern std::unique_ptr<std::uint8_t[]> workBuffers[3];
// The rings' fields are guarded by frameRingLock (frame_rings.h); the slot
// buffers are made at start-up and freed at shutdown.
struct FrameRing {
    std::unique_ptr<std::uint8_t[]> slots[kRingSlots];
    std::int32_t lengths[kRingSlots]{};
    std::int32_t serials[kRingSlots]{};  // -1 while being overwritten or invalid
    std::int32_t write = 0;
    std::int32_t lastWritten = 0;
    std::int32_t nextSerial = 0;
    std::int32_t readIndex = 0;  // the grab ring's, for the edit-mode push
};
extern FrameRing dvRing;
extern FrameRing grabRing;
extern std::unique_ptr<std::uint8_t[]> blackFrame;

struct WorkerThread {
    plat::ThreadH handle = plat::kNoHandle;
    std::uint32_t id = 0;
    std::atomic<std::int32_t> quit{0};
};
extern WorkerThread realtimeOutputThread;
extern WorkerThread positionFollowThread;
extern WorkerThread frameCommandThread;
extern WorkerThread playbackCaptureThread;
// The processors the module's threads were given (0: none set).
extern std::uint64_t moduleAffinity;

void RegisterViewerClasses();
// The skin and LED bitmaps from the graphics file in a folder.
void LoadViewerBitmaps(const std::string& folder);
void InitVideoPlugin();
void ShutdownVideoPlugin();
void StartViewerThreads();
void StopViewerThreads();
void StopWorkerThread(WorkerThread& thread, bool byFlag);

// Wake-ups of the flag-stopped threads.
void WakeRealtimeOutput(std::uint32_t frame);
void WakeEditFollow(std::uint32_t frame);
void WakePositionFollow();
extern std::atomic<std::uint32_t> realtimeFrame;

// The module's folder of a library path: up to and including its last
// backslash ("C:\" for a bare name).
std::string FolderOfModulePath(const std::string& path);

}  // namespace ocellar
