// The SoundFile view: the one open sound file with its cursor, marks and zoom,
// the "SF Sample Info" popup, and SoundFile play on the engine's threads.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/base/types.h"
#include "session/session_tables.h"

struct SoundFileViewState {
    SoundFileInfo info{};  // no file while info.handle is 0
    char path[260] = {};
    std::uint32_t fileRate = 0;
    std::uint32_t fileBits = 0;
    std::uint32_t playRate = 0;
    std::uint32_t cursor = 0;  // file frames
    std::uint32_t playStart = 0;
    std::uint32_t originSample = 0xFFFFFFFFu;  // recentre
    std::uint32_t markBegin = 0;
    std::uint32_t markEnd = 0;
    std::int32_t markEdge = 0;
    std::uint32_t samplesPerPixel = 4096;
    std::int32_t waveformScale = 8388608;
    std::int32_t lock = 0;
    plat::FileH peakFile = 0;
    char peakPath[260] = {};
    std::int32_t linkedToMtEntry = 0;  // also called sfLinkedToMtEntry
    plat::WindowH hwnd = 0;
    plat::DcH windowDc = 0;
    plat::DcH backDc = 0;
    std::int32_t waveLeft = 0;
    std::int32_t waveTop = 0;
    plat::Rect contentRect;
    plat::Rect waveRect;
    plat::Rect stripRect;
    plat::Rect titleBarRect;
    plat::Rect closeRect;
    // Zoom-In Full, Zoom-In, Zoom-Out, Zoom-Out Full, Lock, Up, Down, 0db,
    // Mark Begin, Mark End, Out, Record; relative to (waveLeft, title height).
    plat::Rect buttonRects[12];
};
extern SoundFileViewState sfView;
extern std::atomic<std::int32_t> sfFollowSuspended;

struct SampleInfoWindow {
    plat::WindowH hwnd = 0;  // class "ZUNVORKEL_MESSAGE"
    plat::DcH dc = 0;
    plat::Rect titleBarRect;
    plat::Rect closeRect;
};
extern SampleInfoWindow sampleInfo;  // also called sampleInfoHwnd with its DC and zones

std::int32_t CreateSoundFileWindow();
void DestroySoundFileWindow();
void LayoutSoundFileWindow(const plat::Rect* windowRect);
void DrawSoundFileCaption(std::int32_t flag);
void RedrawSoundFileWaveform(std::int32_t flag);
void ResetSoundFileView();
void ZoomSfToFitFile();
void UpdateSoundFileCursor();
void MoveSfCursorLine();
void SetSfCursorFromMouse();
void GotoSfFileEnd();
void ShowSfCursorSampleLevels();
void ResetSfSampleInfo();
void PaintSfSampleInfo(plat::DcH dc);
void HandleSfSampleInfoClick();
void CloseSfSampleInfo();
void PencilEditSample();

// 0 started, 1 refused; state 40, 41 or 42.
std::int32_t StartSoundFilePlay(std::int32_t state);
void PlayRegionsSelection();
void PlayLibrarySelection(std::int32_t libraryIndex);
void FinishSoundFilePlayStop();
void SetupSoundFilePlayBuffers(std::uint32_t bufferSamples, std::uint32_t preload);
std::int32_t ReadSoundFileForPlay(std::uint32_t frameCount);
void ReadAheadSoundFilePlay();
void RunSfPlayMixCycle();
void RunSfRecordMonitorCycle();
void MixSfRecordMonitorBlock();
void DrawSfPlayMeters();

// The window procedure of the class the start-up registers for this view.
plat::LResult SoundFileWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                               plat::LParam lParam);

// The SoundFile view opened on the entry under the MultiTrack cursor.
void OpenSoundFileAtMtCursor();
// The SoundFile view's cursor mapped back onto the MultiTrack when the view is linked to an entry.
void SyncMtCursorToSoundFile();
