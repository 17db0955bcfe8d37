// What the rest of the module needs of the viewer: its windows, edit mode
// and marks, the transport, the real-time outputs, the seeks and the
// viewer's threads' passes.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/video/surfaces.h"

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
extern std::atomic<std::int32_t> editInMark;
extern std::atomic<std::int32_t> editOutMark;
extern std::atomic<std::uint32_t> editFrame;           // the edit frame shown
extern std::atomic<std::uint32_t> requestedEditFrame;  // the one the follow thread is to show
extern std::atomic<std::int32_t> jumpTarget;            // the jog's frame during edit playback, -1 none
extern std::int32_t editClip;                 // the current edit-mode clip, -1 none
extern std::string editFilePath;
extern std::atomic<std::int32_t> editPlaybackRunning;
extern std::atomic<std::int32_t> captureRunning;

// Outputs.
extern std::atomic<std::int32_t> fireWireOutputOn;
extern std::atomic<std::int32_t> overlayOutputOn;
extern std::atomic<std::int32_t> extendedMonitorOn;
extern std::atomic<std::int32_t> dvRenderArmed;
// Frames added to the host position when the follow thread fetches ahead.
extern std::atomic<std::int32_t> framesAhead;
extern std::atomic<std::int32_t> fireWireFrameAdvance;  // 0 to 30
extern std::atomic<std::int32_t> pacingCounter;

// The second monitor's output: its rectangle, the destination inside it,
// the last applied aspect size, its own draw object and a black surface.
struct ExtendedMonitor {
    plat::Rect monitor;
    plat::Rect destination;
    plat::Size applied;
    plat::DirectDraw* draw = nullptr;
    plat::DdSurface* black = nullptr;
    plat::WindowH hidden = plat::kNoHandle;  // the clipper's window over the monitor
};
extern ExtendedMonitor extMonitor;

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

// Output and render graphs.
void StopOutputsAndGraphs();
std::int32_t StartDvRender();
void FinishDvRender();
std::int32_t FeedDvRenderAudio(void* buffer);
void RestoreSavedOutputs();
void OpenEntryInEditMode(std::int32_t keepMarks);

// Transport and modes.
void EnterEditMode();
void ToggleEditMode();
void StepBack(bool shift, bool ctrl, bool single);
void StepForward(bool shift, bool ctrl, bool single);
void SetInMark(bool ctrl);
void SetOutMark(bool ctrl);
void StopTransport();
// A slider drag at a client x; EndJog when the button is released.
void Jog(std::int32_t clientX, bool shift);
void EndJog();
bool JogActive();
// The frame a slider fraction x gives (shuttle with Shift around start);
// -1 when nothing moves.
std::int32_t JogFrame(double x, bool shift, std::int32_t start, std::int32_t length, std::int32_t limit,
                      std::int32_t position);
void SetDecoderResolution(std::int32_t resolution);
std::int32_t ToggleFireWireRender();
void SetFireWireFrameAdvance();
std::int32_t ToggleOverlayRender();
void ToggleExtendedMonitor(bool fromShutdown);
void ToggleKeepAspect();
void ApplyExtAspect();
// The destination of a w x h picture on a monitor, aspect kept.
plat::Rect FitAspect(const plat::Rect& monitor, std::int32_t width, std::int32_t height);
// Pause after a loop's wrap, in ms.
std::uint32_t LoopPauseMs(bool fireWire, std::uint32_t frameInterval);

// The outputs of the shown frame.
void PushFrameToFireWire(std::uint32_t frame);
void PushFrameToOverlay(std::uint32_t frame);
// The DV frame of shown frame n: black, the still's, or the ring slot labelled n; none when no slot holds it.
std::vector<std::uint8_t> DvFrameOf(std::uint32_t n);
void ShowCurrentFrame();
void TestSeekTime(bool running);
std::int32_t BuildFireWireRenderGraph();
void ReleaseFireWireRenderGraph();
std::int32_t CreateOverlaySurfaces();
void ReleaseOverlaySurfaces();

}  // namespace ocellar
