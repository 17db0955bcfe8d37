// The waveform inside a MultiTrack entry box: what one entry needs to be
// drawn (region, file, rates, caches, soft edges, reverse flag), loaded
// before each box, and the column-by-column drawing from the audio below 256
// samples per pixel and from the peak data (one record per 256 frames) above.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

inline constexpr char kWfConvOutOfRange[] = "{WF Conv Out Of Range}";
inline constexpr std::uint32_t kWaveformBufferBytes = 786432;
inline constexpr std::uint32_t kWaveformMaxFrames = 8192;  // frames per read
inline constexpr std::uint32_t kWaveformPeakFrames = 256;

struct WaveformDrawParams {
    std::int32_t region = -1;
    std::uint32_t start = 0;  // session samples
    std::uint32_t end = 0;
    std::uint32_t startSoftEdge = 0;
    std::uint32_t endSoftEdge = 0;
    std::int32_t variSpeed = -1;  // 100000000 = 100 %
    std::int32_t reverseStored = -1;
    std::int32_t reverse = 0;     // as a boolean
    std::int32_t selected = 0;    // the entry's word in select mode, else 0
    char name[128] = {};
    std::int32_t file = -3;       // -3: the region has no file, nothing is drawn
    std::uint32_t effectiveRate = 0;  // the file's rate times the vari-speed
    // Only while the wave display is on.
    std::uint32_t regionStart = 0;  // file frames, end exclusive
    std::uint32_t regionEnd = 0;
    std::uint32_t startOffset = 0;  // file frames from the region start to the first drawn
    std::uint32_t ramCache = 0;     // region cache slots, 0 none
    std::uint32_t peakCache = 0;
    std::uint32_t cacheLeadIn = 0;  // frames of the RAM cache before the region start
    char path[256] = {};
    plat::FileH handle = 0xFFFFFFFDu;
    std::int32_t formatCode = 0;
    std::int32_t dataOffset = 0;
    std::uint32_t blockAlign = 0;
    std::uint32_t channels = 0;
    // Lane geometry, set by the row drawer.
    std::int32_t boxLeft = 0;
    std::int32_t boxRight = 0;
    std::int32_t laneTop = 0;
    std::int32_t laneBottom = 0;
    std::uint32_t scale = 0x800000;
    plat::PenH pen = 0;
};
extern WaveformDrawParams waveformParams;
extern std::int32_t waveformConvOutOfRange;

// Fills waveformParams and entryDrawState for the entry and sets up the rate
// conversion; an effective rate too far below the session's, or 0, names the
// entry "{WF Conv Out Of Range}" instead.
void LoadEntryDrawParams(const struct MtEntry& entry);
// The loaded entry's waveform into the back buffer between box left and right.
void DrawEntryWaveform();
// Frames now in frames (StereoFrames), 0 at the end of the region, -1 on a
// read error or an unknown layout.
std::int32_t ReadEntryWaveformSamples(plat::FileH file, std::int32_t* frames, std::uint32_t maxFrames);
// One frame of a layout as two 24-bit-range samples; false for a code the
// drawer does not know.
bool ConvertWaveformFrame(std::int32_t formatCode, const std::uint8_t* bytes, std::int32_t* left,
                          std::int32_t* right);
// Bytes of one frame of a layout, 0 for an unknown one.
std::uint32_t WaveformFrameBytes(std::int32_t formatCode);
