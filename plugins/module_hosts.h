// The hosts of the video-track module and the MIDI module. Every video
// operation does nothing, returning its neutral value (no entries, end of the
// file table, 1 for refused edits), while no video module is loaded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/types.h"
#include "shared/fx_call_block.h"
#include "shared/video_queries.h"

// The video module's command entry; null when none is loaded.
using FxMainHandlerFn = std::int32_t (*)(std::int32_t command);
extern FxMainHandlerFn videoFxMainHandler;

// A loaded module of its own (the video or the MIDI module): its library and
// exports, each null when absent.
struct FxModuleBinding {
    plat::LibraryH library = 0;
    FxInitFn init = nullptr;
    FxMainHandlerEntry main = nullptr;
    FxProcessBufferFn process = nullptr;
    FxChangePositionFn position = nullptr;
};
using VideoModuleBinding = FxModuleBinding;
extern VideoModuleBinding videoModule;

// The MIDI module "Vorkel_Midi_Kolvetra.dll" and its sixteen virtual ports,
// which the VST host reads as ports 100-115: per port a buffer of
// MidiPortEvent records the module writes (ended by a position of -1) and a name.
inline constexpr std::int32_t kMidiModulePorts = 16;
inline constexpr std::uint32_t kMidiModulePortBytes = 4096;
extern FxModuleBinding midiModule;
extern std::uint8_t* midiModulePortBuffers[kMidiModulePorts];  // null when none
extern char midiModulePortNames[kMidiModulePorts][64];
void LoadMidiModule();
void UnloadMidiModule();
// The module fills port (100-115)'s buffer for the block of bytes at position.
void RenderMidiModulePort(std::int32_t port, std::uint32_t bytes, std::uint32_t position);
// Every port's list empty (its first word -1), as at an engine start.
void ClearMidiModulePortLists();
void NotifyMidiEngineStart();
void NotifyMidiEngineStop();
void NotifyMidiSampleRate(std::int32_t rate);
void NotifyMidiSmpteFormat();
std::int32_t NotifyMidiTempo();
void NotifyMidiTempoMap();
std::int32_t DisableMidiModule();
std::int32_t EnableMidiModule();
void GetMidiModuleFileName(char* buffer);
// 1 when the alternative viewer was loaded in place of the system's own.
extern std::int32_t altVideoViewerLoaded;

// The alternative viewer when its file is in Native_PlugIns, else the
// system's own viewer, else none; after the listed modules.
void LoadVideoModule();
void UnloadVideoModule();
void NotifyVideoEngineStart();
void NotifyVideoEngineStop();
void ClearVideoSoftEdges(std::uint32_t begin, std::uint32_t end);
void DisableVideoViewer();
void EnableVideoViewer();
void OpenVideoEntryInViewer(std::int32_t flag);
void CopyMarkedVideoToLayer(std::int32_t layer);
void CopySelectedVideoToLayer(std::int32_t layer);
// 1 when the index lies past the module's file table, and without a module.
std::int32_t GetVideoFileInfo(VideoFileQuery* query);
void SetVideoFilePath(VideoFileQuery* query);
void ReleaseVideoFiles();
void ReopenVideoFiles();
void MarkVideoEntry();
// Lowest start and highest end frame of the selected entries (-1 and 0: none).
void GetSelectedVideoRange(std::int32_t* start, std::int32_t* end);
void LocateVideoEntryEdge(std::int32_t backward);
void LocateNearestVideoEdge(std::int32_t backward);
// The video track header's menu: layer copies, soft edges, the layer switch.
void ShowVideoTrackMenu();
// Moves a position onto the video track's frame grid (percent as SnapToGrid);
// 1 unless the hot track is the video track.
std::int32_t SnapToVideoFrame(std::uint32_t* position, std::int32_t percent);

void ShowVideoViewer();
void HideVideoViewer();
void ShowMidiModuleWindow();
void HideMidiModuleWindow();
// The module writes nothing when its block does not fit capacity; the size comes back either way.
std::int32_t SaveVideoSessionData(std::uint8_t* buffer, std::size_t capacity);
std::int32_t SaveMidiModuleSessionData(std::uint8_t* buffer, const char* sessionPath);
std::int32_t LoadVideoSessionData(const std::uint8_t* data, std::int32_t size);
std::int32_t LoadMidiModuleSessionData(const std::uint8_t* data, std::int32_t size,
                                       const char* sessionPath);
void MergeVideoSessionData(const std::uint8_t* data, std::int32_t size, std::uint32_t offset);
void ResetVideoSession();
void ResetMidiModuleSession();
void RepathVideoFiles(const char* folder);
void DrawVideoTrack(std::int32_t entry, std::int32_t blit);
std::int32_t DeleteVideoEntry(std::uint32_t position, std::int32_t pullMode);
std::int32_t SplitVideoEntry(std::uint32_t position, std::int32_t type);
std::int32_t BeginVideoEntryAdjust(std::int32_t mode, std::int32_t oneEdgeOnly,
                                   std::int32_t ripple);
void FinishVideoEntryAdjust();
// A peer's video adjust: 1 unless both entry indexes (-1 none) name entries
// here; their clips are made the adjust's own as a local grab makes them.
std::int32_t MakePeerVideoAdjustClipsUnique(std::int32_t before, std::int32_t after);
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
void NotifyMidiZeroLocate(std::uint32_t position);
std::int32_t HasVideoEntries();
// The module's entry records (18 words: 2 start frame, 3 end frame) on its
// current layer and their count; null without a module or entries.
std::int32_t* VideoEntryTable(std::int32_t* count);
// Only the module's own current layer, for a look at or an edit of another
// one and back; the track's layer and its drawing stay as they are.
void SwitchVideoModuleLayer(std::int32_t layer);
void ExtendEndByVideo(std::uint32_t* position);
void ExtendEndByMidi(std::uint32_t* position);
