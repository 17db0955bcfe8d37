// From a frame number to pixels: the entry under a timeline frame and the
// source frame of its file, the seek or the next frame in stream order, the
// grabbed frame shown in the display window, and the pixel conversions of
// the outputs.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/video/surfaces.h"
#include "videomodule/file_graphs.h"

namespace ocellar {

struct TimelineSeekState {
    std::int32_t seekEntry = 0;
    std::int32_t entryStart = -1, entryEnd = -1, prevEnd = 0, nextStart = -1, timelineLength = 0;
    FileMediaRecord* file = nullptr;  // the entry's file, null when none
    std::int32_t clipIn = 0, clipOut = 0;
    double speedFactor = 1.0;
    std::int32_t lastSourceFrame = -1;
    std::int32_t noFrame = 0;
    std::int32_t stillEntry = 0;
};
// Guarded by moduleLock, as the tables it reads.
extern TimelineSeekState seekState;
extern std::int32_t editNoFrame;
extern std::int32_t editStill;
extern std::atomic<std::uint32_t> frameNumberCounter;
extern std::atomic<std::uint32_t> droppedFrames;
// Seeks made of a stream since start (a count the seek tests read).
extern std::atomic<std::uint32_t> streamSeeks;

void LocateEntryForFrame(std::int32_t t);
void LoadEntryForSeek(std::int32_t k);
// 0 on success or when nothing is to be grabbed; 1 when the stream or its sample is missing or the update failed.
std::int32_t SeekTimelineFrameAt(std::int32_t t, bool force);
std::int32_t SeekEditFrameAt(std::int32_t f, bool force);
void PaintTimelineFrame();
void PaintEditFrame();
// The surface's picture of that size on the display window (and the extended
// monitor when it is on), through the primary surface's clipper.
void BlitToDisplay(plat::DdSurface* surface, std::int32_t width, std::int32_t height);

// Surface format codes of ClassifySurfaceFormat.
inline constexpr std::int32_t kFormatRgb32 = 1;
inline constexpr std::int32_t kFormatRgb24 = 2;
inline constexpr std::int32_t kFormatRgb565 = 3;
inline constexpr std::int32_t kFormatRgb555 = 4;
inline constexpr std::int32_t kFormatUyvy = 5;
inline constexpr std::int32_t kFormatYuy2 = 6;

// One row of width pixels from one format to another; false (nothing written)
// for a pair that is not converted.
bool ConvertRow(const std::uint8_t* src, std::int32_t srcFormat, std::uint8_t* dst, std::int32_t dstFormat,
                std::int32_t width);
void ClearSurface(plat::DdSurface* surface, std::int32_t format, std::int32_t width, std::int32_t height);
void BlitFrameToSurface(plat::DdSurface* source, plat::DdSurface* destination, plat::DdSurface* intermediate,
                        std::int32_t sourceFormat, std::int32_t destinationFormat, const plat::Rect& sourceRect,
                        const plat::Rect& destinationRect);

}  // namespace ocellar
