// The graph of each video or still file the module shows: a multimedia
// stream that draws decoded frames into a surface, with the module's grabber
// (and, for files that are not DV of the output format, a DV encoder chain)
// attached; what is learnt of the file's media; the display objects they
// draw with; release and rebuild. The edit-mode file has a record of its own;
// each file of the file table has one in a side table whose index + 1 the
// file record's object words hold while it is open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/filter_interfaces.h"
#include "platform/video/multimedia_stream.h"
#include "platform/video/surfaces.h"
#include "videomodule/video_tables.h"

namespace ocellar {

struct FileMediaRecord {
    std::int32_t unused[3]{};
    char path[256]{};
    std::int32_t videoPresent = 0, isDv = 0, interleaved = 0;
    std::uint32_t compression = 0;
    double framesPerSecond = 0.0, durationSeconds = 0.0;
    std::int32_t totalFrames = 0, seekByFrames = 0;
    std::int32_t nativeWidth = 0, nativeHeight = 0;
    std::int32_t audioPresent = 0, audioRate = 0, audioBits = 0, audioChannels = 0, audioBlockAlign = 0;
    plat::FilterGraph* graph = nullptr;            // owned
    plat::MultiMediaStream* stream = nullptr;      // owned
    plat::DdSurface* surface = nullptr;            // owned
    plat::StreamSample* sample = nullptr;          // owned
    std::int32_t renderedWidth = 0, renderedHeight = 0;
    plat::BaseFilter* grabber = nullptr;           // owned
    plat::BaseFilter* encoderSource = nullptr;     // owned
    plat::BaseFilter* encoderSink = nullptr;       // owned
    std::vector<std::uint8_t> stillFrame;          // the DV frame of a still image
    std::int64_t avgTimePerFrame = 0;
    plat::BaseFilter* infoFilter = nullptr;        // weak
};

// The edit file and its values.
extern FileMediaRecord editMedia;
extern double editFramesPerSecond;
extern std::int32_t editTotalFrames;
extern std::int32_t editSeekByFrames;
extern std::vector<std::uint8_t> editStillFrame;
extern std::int32_t editSurfaceFormat;
extern std::int32_t timelineSurfaceFormat;
extern plat::Rect editPictureRect;
// The files of the file table, by index.
extern std::vector<FileMediaRecord> fileMedia;
FileMediaRecord* FileMediaOf(std::int32_t fileIndex);

// The display objects, one set per module.
struct DisplayObjects {
    plat::DirectDraw* draw = nullptr;
    plat::DdSurface* primary = nullptr;
    plat::DdClipper* clipper = nullptr;
    plat::SurfaceDesc primaryDesc;
    std::int32_t primaryFormat = 0;
    plat::Rect displayRect;
    plat::DdSurface* work[2] = {};
    plat::DdSurface* overlayFront = nullptr;
    plat::DdSurface* overlayBack = nullptr;
    std::int32_t overlayFormat = 0;
};
extern DisplayObjects display;

struct DisplayDeviceEntry {
    bool present = false;
    plat::Guid guid;
    plat::MonitorH monitor = 0;
};
extern DisplayDeviceEntry displayDevices[2];  // the first and second seen; the second is the extended monitor
void EnumerateDisplayDevices();

// 1 RGB 32, 2 RGB 24, 3 RGB 16 565, 4 RGB 16 555, 5 UYVY, 6 YUY2; 0 another.
std::int32_t ClassifySurfaceFormat(const plat::SurfaceDesc& desc);
std::int32_t CreatePrimarySurface(plat::WindowH host, plat::WindowH clipperWindow);
std::int32_t CreateFrameSurface(plat::DirectDraw* draw, const plat::SurfaceDesc* reference, plat::SurfaceDesc* out,
                                plat::DdSurface** surface, std::int32_t width, std::int32_t height);
std::int32_t CreateOverlaySurface(plat::DirectDraw* draw, const plat::SurfaceDesc* reference, plat::SurfaceDesc* out,
                                  plat::DdSurface** surface, std::int32_t width, std::int32_t height);
void ReleaseDisplayObjects();

std::int32_t BuildStreamFileGraph(const std::string& path, plat::DirectDraw* draw, const plat::SurfaceDesc* reference,
                                  plat::SurfaceDesc* surfaceDesc, plat::FilterGraph** graph,
                                  plat::MultiMediaStream** stream, plat::DdSurface** surface,
                                  plat::StreamSample** sample, bool withAudio);
std::int32_t ProbeFileMedia(FileMediaRecord& record);
std::int32_t BuildFileGraph(FileMediaRecord& record);
void ReleaseFileGraph(FileMediaRecord& record);
std::int32_t ReopenAllFileGraphs();
void ReleaseAllFileGraphs();

std::int32_t OpenVideoOrImageFile(const char* path, bool image);
void CloseVideoFile(bool toTimeline);
// The edit file opened again with its marks, clip and frame, so settings
// that apply at opening take effect.
void ReopenEditFile();

// The seek position of a frame: the frame itself, or its media time.
std::int64_t SeekPositionOf(const FileMediaRecord& record, std::int32_t frame);
// Seeks the record's graph to frame and updates its sample once; 0 when the
// frame is in the surface.
std::int32_t SeekAndUpdate(FileMediaRecord& record, std::int32_t frame);
// The next frame in stream order; 0 when one came.
std::int32_t UpdateNext(FileMediaRecord& record);

// The file's sound joined to the graph's "Default WaveOut Device" renderer,
// and parted from it; the graph must be stopped. 0 when joined.
std::int32_t ConnectFileAudio(FileMediaRecord& record);
void DisconnectFileAudio(FileMediaRecord& record);
// Back to the file's start.
void RewindFileGraph(FileMediaRecord& record);

}  // namespace ocellar
