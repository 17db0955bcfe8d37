// The module's own filters: a grabber that copies passing samples into a
// ring, a push source that delivers buffers the module hands it, a sink that
// copies into a ring, a counter that reports each sample to the frame-command
// thread, a tee whose second output can stop after a count, and a WAV
// multiplexer that writes the file header when the stream stops. They carry
// the null class id and are made directly, never through the class table.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/media/base_filter.h"
#include "platform/media/output_queue.h"
#include "platform/media/video_types.h"

namespace ocellar {

// SourceFormat of the push source.
inline constexpr std::int32_t kSourceCopy = 0;
inline constexpr std::int32_t kSourceNtscDv = 1;
inline constexpr std::int32_t kSourcePalDv = 2;
inline constexpr std::int32_t kSourceRgb24 = 10;
inline constexpr std::int32_t kSourcePcm = 20;

inline constexpr std::int32_t kNtscDvFrameBytes = 120000;
inline constexpr std::int32_t kPalDvFrameBytes = 144000;
inline constexpr std::int64_t kNtscTimePerFrame = 333666;
inline constexpr std::int64_t kPalTimePerFrame = 400000;


// Made with one reference each, for the caller.
plat::FilterBase* NewScGrabberFilter();
plat::FilterBase* NewScSourceFilter();
plat::FilterBase* NewScSinkFilter();
plat::FilterBase* NewScCounterFilter();
plat::FilterBase* NewMultTeeFilter();
plat::FilterBase* NewWavMuxFilter();

// Configuration before the graph runs; each does nothing to a filter of
// another kind.
void SetGrabMode(plat::BaseFilter* grabber, std::int32_t ringMode);
void SetSinkMode(plat::BaseFilter* sink, std::int32_t ringMode);
// With a grabber or sink given, the source offers that filter's connection
// type and its format is 0.
void SetSourceFormat(plat::BaseFilter* source, plat::BaseFilter* typeFrom, std::int32_t format, std::int32_t width,
                     std::int32_t height);
void SetSourceQueue(plat::BaseFilter* source, std::int32_t useQueue, std::int32_t priority, std::int32_t buffers);
void SetSampleTimes(plat::BaseFilter* source, std::int64_t start, std::int64_t duration, std::int64_t step);
// One buffer as one time-stamped sample from the source; the delivery's result.
plat::HResult DeliverSampleBuffer(plat::BaseFilter* source, const std::uint8_t* data, std::int32_t length);
// Returns once the source's queue has delivered what it holds; a failure
// when any queued delivery failed.
plat::HResult DrainSourceQueue(plat::BaseFilter* source);
// The source's end of stream, through its queue when it has one.
plat::HResult DeliverSourceEndOfStream(plat::BaseFilter* source);

// The 44-byte header the WAV multiplexer writes at offset 0.
void FillWavHeader(std::uint8_t header[44], const plat::WaveFormatEx& format, std::uint32_t dataBytes);

}  // namespace ocellar
