// What the tables need of the video files themselves: describing a file,
// opening and closing its stream objects, the compression names. Until the
// media layer is built these answer from pending.cpp: a file that exists is
// described with no streams, and nothing is ever opened.
#pragma once

#include <cstdint>
#include <string>

#include "videomodule/video_tables.h"

namespace ocellar {

// Fills the media words (260 to 371) of a record; 0, or 1 when the file
// cannot be used (the opener tells why).
std::int32_t DescribeVideoFile(const std::string& path, VideoFileRecord& record);
// Opens the file's stream objects; 0 when open.
std::int32_t OpenVideoFile(std::int32_t fileIndex);
void CloseFileStreams(std::int32_t fileIndex);
void CloseAllFileStreams();
void CloseEditModeFile();
// The graph the last DescribeVideoFile built becomes the file's.
void AdoptDescribedGraph(std::int32_t fileIndex);
// Reopens every used file of the table, offering missing ones to re-path.
void ReopenAllFiles();
std::string CompressionName(std::uint32_t fourCC);
// The display surface's format code (1 to 6), 0 when there is none.
std::int32_t DisplaySurfaceFormat();
// The black DV frame of the output format into blackFrame; 0 when made.
std::int32_t BuildBlackDvFrame();
// Made on first need, or again after a format change.
void EnsureBlackDvFrame();
// 1 NTSC, 2 PAL: the black frame and every file graph are made again.
void SetDvOutputFormat(std::int32_t format);

}  // namespace ocellar
