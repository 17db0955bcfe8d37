// The hosts of the video-track module and the MIDI module. Every video
// operation does nothing, returning 1 where it has a result, while no video
// module is loaded.
#pragma once

#include <cstdint>

#include "shared/video_queries.h"

// The video module's command entry; null when none is loaded.
using FxMainHandlerFn = std::int32_t (*)(std::int32_t command);
extern FxMainHandlerFn videoFxMainHandler;

void ShowVideoViewer();
void HideVideoViewer();
void ShowMidiModuleWindow();
void HideMidiModuleWindow();
std::int32_t SaveVideoSessionData(std::uint8_t* buffer);
std::int32_t SaveMidiModuleSessionData(std::uint8_t* buffer, const char* sessionPath);
std::int32_t LoadVideoSessionData(const std::uint8_t* data, std::int32_t size);
std::int32_t LoadMidiModuleSessionData(const std::uint8_t* data, std::int32_t size,
                                       const char* sessionPath);
void MergeVideoSessionData(const std::uint8_t* data, std::int32_t size, std::uint32_t offset);
void ResetVideoSession();
void ResetMidiModuleSession();
void RepathVideoFiles(const char* folder);
void DrawVideoTrack(std::int32_t entry, std::int32_t blit);
// Moves a position onto the video track's frame grid (percent as SnapToGrid).
void SnapToVideoFrame(std::uint32_t* position, std::int32_t percent);
std::int32_t DeleteVideoEntry(std::uint32_t position, std::int32_t pullMode);
std::int32_t SplitVideoEntry(std::uint32_t position, std::int32_t type);
std::int32_t BeginVideoEntryAdjust(std::int32_t mode, std::int32_t oneEdgeOnly,
                                   std::int32_t ripple);
void DragVideoEntryAdjust();
void FinishVideoEntryAdjust();
void SelectVideoEntryAt(std::int32_t row, std::uint32_t position);
void DeselectVideoEntryAt(std::int32_t row, std::uint32_t position);
void DeselectVideoEntries(std::int32_t redraw);
void SelectVideoEntriesInRange(std::int32_t row, std::int32_t row2, std::int32_t from,
                               std::int32_t to);
std::int32_t HasSelectedVideoEntries();
void RedrawSelectedVideoEntries();
void SnapVideoEntriesToCursor(std::int32_t copy, std::int32_t overwrite, std::int32_t keyEnd);
void TrackVideoEntryDrag();
void FinishVideoEntryMove();
void SelectVideoLayer(std::int32_t layer);
std::int32_t GetVideoLayersInUse(std::int32_t asMask);
void SetVideoSoftEdges(std::uint32_t begin, std::uint32_t end);
void FeedVideoRenderAudio(void* buffer, std::int32_t bytes, std::uint32_t position);
void NotifyVideoTakeStart(std::uint32_t position, std::uint32_t position2);
void NotifyVideoTakeEnd(std::uint32_t position);
void NotifyMidiTakeStart(std::uint32_t position);
void NotifyMidiTakeEnd(std::uint32_t position);
void NotifyMidiZeroLocate();
std::int32_t HasVideoEntries();
void ExtendEndByVideo(std::uint32_t* position);
void ExtendEndByMidi(std::uint32_t* position);
