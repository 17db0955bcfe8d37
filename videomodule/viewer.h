// What the rest of the module needs of the viewer: its windows, edit mode
// and marks, the output flags, the seeks and the viewer's threads' passes.
// Until the viewer is built these answer from pending.cpp: the windows are
// plain hidden windows, nothing is shown and no frame is sought.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/base/types.h"

namespace ocellar {

extern plat::WindowH frameWindow;    // "FX_PLUGIN"
extern plat::WindowH displayWindow;  // "FX_VIDEO_DISPLAY"
extern plat::WindowH noticeWindow;   // "FX_PLUGIN_MSG"
extern std::atomic<std::int32_t> viewerVisible;
// The rectangle the viewer windows are created with and that the session
// block and the preferences keep: x, y, width, height (width 0: centred).
extern std::int32_t viewerRect[4];

// Edit mode: the viewer shows one file with its own marks.
extern std::atomic<std::int32_t> viewerEditMode;
extern std::int32_t editInMark;
extern std::int32_t editOutMark;
extern std::atomic<std::uint32_t> editFrame;  // the requested edit frame
extern std::int32_t editClip;                 // the current edit-mode clip, -1 none
extern std::string editFilePath;
extern std::atomic<std::int32_t> editPlaybackRunning;
extern std::atomic<std::int32_t> captureRunning;

// Outputs.
extern std::atomic<std::int32_t> fireWireOutputOn;
extern std::atomic<std::int32_t> overlayOutputOn;
extern std::atomic<std::int32_t> extendedMonitorOn;
extern std::atomic<std::int32_t> dvRenderArmed;
extern std::int32_t framesAhead;

// Window procedures of the three classes.
plat::LResult PluginMsgWndProc(plat::WindowH, std::uint32_t, plat::WParam, plat::LParam);
plat::LResult ViewerFrameWndProc(plat::WindowH, std::uint32_t, plat::WParam, plat::LParam);
plat::LResult VideoDisplayWndProc(plat::WindowH, std::uint32_t, plat::WParam, plat::LParam);

void CreateViewerWindows();
void DestroyViewerWindows();
void HideViewerWindows();
void EnableViewerWindows(bool enable);
void InvalidateViewer();
void RefreshViewer();
void RepaintStatusStrip();
void PullViewerOnScreen();

void StopEditPlayback();
void LeaveEditMode(bool seek);
// Seeks and shows a timeline frame (forced: even when it is the last one).
void SeekTimelineFrame(std::uint32_t frame, bool forced);
void SeekEditFrame(std::uint32_t frame);
void ResetRingPositions();
// One pass of each flag-stopped thread, and the message threads' work.
void RealtimeOutputPass();
void FollowPass();
void ShowFrameNumber(std::uint32_t frame, std::uint32_t dropped);
void RunEditPlayback(bool shift, bool ctrl);
void RunCaptureLoop();
void NoteTakeStart(std::int32_t frame);
std::int32_t NoteTakeEnd(std::int32_t frame);

// Output and render graphs.
void StopOutputsAndGraphs();
std::int32_t StartDvRender();
void FinishDvRender();
std::int32_t FeedDvRenderAudio(void* buffer);
void RestoreSavedOutputs();
void OpenEntryInEditMode(std::int32_t keepMarks);

}  // namespace ocellar
