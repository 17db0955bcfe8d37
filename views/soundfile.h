// The SoundFile view: the one open sound file with its cursor, marks and zoom,
// the "SF Sample Info" popup, and SoundFile play on the engine's threads.
#pragma once

#include <atomic>
#include <cstdint>

#include "app/skin_drawing.h"
#include "platform/base/types.h"
#include "session/session_tables.h"
#include "shared/stereo_frame.h"

// The MultiTrack entry a file was opened from, so the two cursors stay in step.
struct SfLinkedEntry {
    std::int32_t on = 0;
    std::uint32_t entryStart = 0;  // session samples
    std::uint32_t fileRate = 0;
    std::int32_t variSpeed = -1;  // -1 none
    std::int32_t reverse = 0;     // the entry plays its region backwards
};

struct SoundFileViewState {
    plat::WindowH hwnd = 0;
    plat::DcH windowDc = 0;
    plat::DcH backDc = 0;
    plat::BitmapH backBitmap = 0;  // 24-bit, desktop-sized
    BitmapDescription backInfo;
    SoundFileInfo info{};  // no file while info.handle is 0
    plat::FileH peakHandle = 0;
    char path[260] = {};
    char peakPath[260] = {};  // where the peak file was found or built
    std::uint32_t fileRate = 0;
    std::uint32_t fileBits = 0;
    std::uint32_t playRate = 0;  // the SoundFile transport rate
    std::uint32_t samplesPerPixel = 4096;  // 1 to 2097152
    std::uint32_t pixelsPerSample = 0;     // 0, or 8 to 128 at one sample per pixel
    std::uint32_t waveformScale = 8388608;  // the value that spans half a lane
    std::int32_t verticalOffset = 0;        // -2048 to 2048, steps of 16
    std::int32_t viewLock = 0;
    std::int32_t cursorColumn = 0;
    std::uint32_t cursor = 0;  // file frames
    std::uint32_t lastPlayPosition = 0;
    std::uint32_t playStart = 0;
    std::uint32_t originSample = 0xFFFFFFFFu;  // recentre at the next update
    std::uint32_t playEnd = 0;
    std::int32_t dragPending = 0;
    std::int32_t markEdge = 0;  // 0 none, 1 begin, 2 end
    std::uint32_t markBegin = 0;
    std::uint32_t markEnd = 0;
    std::int32_t cursorSampleLeft = 0;
    std::int32_t cursorSampleRight = 0;
    std::int32_t pencilActive = 0;
    std::int32_t pencilRightChannel = 0;
    std::int32_t fixedPositionScroll = 0;
    std::int32_t outputDevice = 0;  // device pair 0-11
    std::uint32_t rangeBegin = 0, rangeEnd = 0;
    std::uint32_t loopBegin = 0, loopEnd = 0;
    std::int32_t drawnColumn = -1;
    plat::Rect drawnMarkRect;  // left == right: none
    std::int32_t waveformDirty = 0;
    SfLinkedEntry linkedEntry;
    // Geometry of the last layout.
    std::int32_t waveLeft = 0;
    std::int32_t waveTop = 0;
    std::int32_t stripTopY = 0;
    std::int32_t rulerHeight = 0;
    std::int32_t clientRight = 0;
    std::int32_t clientBottom = 0;
    plat::Rect contentRect;
    plat::Rect waveRect;
    plat::Rect stripRect;
    plat::Rect titleBarRect;
    plat::Rect closeRect;
    std::int32_t minWidth = 0;
    std::int32_t minHeight = 130;
};
extern SoundFileViewState sfView;
// The caption as last drawn.
extern char sfCaptionText[400];
// The draw hold: the play follow skips while it is set.
extern std::atomic<std::int32_t> sfFollowSuspended;

struct SampleInfoWindow {
    plat::WindowH hwnd = 0;  // class "ZUNVORKEL_MESSAGE"
    plat::DcH dc = 0;
    plat::Rect titleBarRect;
    plat::Rect closeRect;
    std::int32_t drawnLeft = -1;  // -1 forces a redraw
    std::int32_t drawnRight = -1;
};
extern SampleInfoWindow sampleInfo;
// The button-bar zones, relative to (waveLeft, titleBarHeight), edges inclusive:
// full detail, zoom in, zoom out, fit file, lock, scale up, scale reset, scale
// down, mark begin, mark end, output device, record.
extern const plat::Rect (&sfButtonBarZones)[12];

// --- window and state ---
std::int32_t CreateSoundFileWindow();
void DestroySoundFileWindow();
void HideSoundFileWindow();
void LayoutSoundFileWindow(const plat::Rect* windowRect);
void ResetSoundFileView();
void DrawSoundFileCaption(std::int32_t redrawBar);
void PaintSoundFileWindow(plat::DcH dc);
void ZoomSfIn();
void ZoomSfOut();
void ZoomSfFullDetail();
void ZoomSfToFitFile();
void SetSfZoom(std::uint32_t samplesPerPixel);
void ShowSfZoomMenu();
void ScaleSfUp(std::int32_t fromWheel);
void ScaleSfDown(std::int32_t fromWheel);
void ResetSfScale();
void SetSfScale(std::uint32_t scale);
void OffsetSfUp();
void OffsetSfDown();
void UpdateSoundFileCursor();
void MoveSfCursorLine();
void ScrollSfToCursor();
void SetSfCursorFromMouse();
void GotoSfFileStart();
void GotoSfFileEnd();
void GotoSfMarkBegin();
void GotoSfMarkEnd();
void SetSfMarkBegin();
void SetSfMarkEnd();
void MarkWholeSoundFile();
void ClearSfMarks();
void StartSfMarkDrag();
void MoveSfLoopEdge();
void ScrollSfRight(std::int32_t warp);
void ScrollSfLeft(std::int32_t warp);
void ToggleSfViewLock();
void ToggleSfFixedPositionScroll();
void ShowSfDeviceMenu();
// One row of the device menu, and the label as last drawn.
void FormatSfDeviceItem(std::int32_t pair, char (&text)[96]);
extern char sfDeviceLabelText[16];
// The file's length in frames, 0 without a file.
std::uint32_t SfFileFrames();
// The frame of a column offset d from the content's left edge; rounding to the
// nearer frame applies only with magnification.
std::uint32_t SfFrameAtColumn(std::int32_t d, bool rounded);

// --- drawing ---
struct SfLanes {
    std::int32_t pixelDivisor;
    std::int32_t centreLeft, centreRight, laneDivider;
};
// The lane geometry of the waveform area for the open file.
SfLanes SfLaneGeometry();
void RedrawSoundFileWaveform(std::int32_t blit);
void RedrawAndBlitSoundFileWaveform();
void DrawSoundFileWaveform(std::int32_t blit);
void BlitSfBackBufferRect(const plat::Rect& rect, std::int32_t dx, std::int32_t dy);
void DrawSoundFileTimeline(std::int32_t blit);
void DrawSfFixedScrollRuler(std::int32_t blit);
// Frames read, 0 at the end of the file, -1 on a failed read or a format
// without a reader (the 8-bit ones among them).
std::int32_t ReadSfFrameBlock(plat::FileH file, std::int32_t formatCode, StereoFrame* frames,
                              std::uint32_t maxFrames);
void DrawSfPlayCursor(std::int32_t column);
void EraseSfPlayCursor();
void DrawSfMarkedArea(std::int32_t blit);
void EraseSfMarkedArea(std::int32_t blit);
void DrawSfLeftPanel(plat::DcH dc);
void DrawSfButtonBar(plat::DcH dc);
void DrawSfDeviceLabel(std::int32_t redrawPlate);
void DrawSfSwitches();

// --- opening and play commands ---
std::int32_t OpenSoundFileInView(std::int32_t region, std::uint32_t offset, std::int32_t device);
std::int32_t OpenListedSoundFileInView(std::int32_t device, std::int32_t libraryIndex);
// The SoundFile view opened on the entry under the MultiTrack cursor.
std::int32_t OpenSoundFileAtMtCursor();
// The SoundFile view's cursor mapped back onto the MultiTrack when the view is linked to an entry.
void SyncMtCursorToSoundFile();
void ToggleSoundFilePlay();
void PlayRegionsSelection();
void PlayLibrarySelection(std::int32_t libraryIndex);
// 0 started, 1 refused; state 40, 41 or 42.
std::int32_t StartSoundFilePlay(std::int32_t state);
void FinishSoundFilePlayStop();
// The device pair the list views audition on.
inline constexpr std::int32_t kAuditionDevicePair = 0;

// --- playback ---
struct SfReadState {
    std::uint32_t filePos = 0;  // bytes from the start of the data
    std::uint32_t framesLeft = 0;
    plat::FileH handle = 0;
    std::uint32_t blockAlign = 0;
    std::int32_t formatCode = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t nextFrame = 0;
    std::int32_t priming = 0;
    std::atomic<std::int32_t> readDone{0};
    std::int32_t allTaken = 0;
};
extern SfReadState sfRead;
// The source ring between the read-ahead and the mix: each offset has one
// writer, stored after its data (release) and read before (acquire).
extern std::atomic<std::uint32_t> sfSourceWrite;
extern std::atomic<std::uint32_t> sfSourceRead;
extern std::uint32_t sfBlockFrames;       // one mix block
extern std::uint32_t sfDeviceBlockBytes;  // 4 or 8 bytes a frame
extern std::int32_t sfPlayDevice;         // -1 none
inline constexpr std::uint32_t kSfReadAheadFrames = 12288;
void SetupSoundFilePlayBuffers(std::uint32_t blockSamples, std::uint32_t preloadSamples);
std::int32_t CheckSfOutputDevice();
std::int32_t PrepareSfPlay();
void ReadAheadSoundFilePlay();
std::int32_t ReadSoundFileForPlay(std::uint32_t frameCount);
void RunSfPlayMixCycle();
void RunSfRecordMonitorCycle();
void MixSfRecordMonitorBlock();
void DrawSfPlayMeters();
void ResetSfMeterPeaks();
void ClearSfClipLights();
// The SoundFile meters' words (meter queue 0).
struct SfMeterState {
    std::uint32_t blockFrames = 1024;
    std::uint32_t peak[2] = {};
    std::uint32_t framesInBlock = 0;
    std::int32_t clip[2] = {};
    std::int32_t heldPeak = 0;
    std::int32_t step[2] = {};
    std::uint32_t nextPosition = 0;
    std::int32_t level[2] = {};  // drawn peak lines
    std::int32_t hold[2] = {};
    std::int32_t drawnClip[2] = {};
};
extern SfMeterState sfMeters;
// Meter queue 0, given records of its own when no play has set it up yet.
struct MeterBlockQueue& SfMeterQueue();
extern std::int32_t sfMetersDrawnAsOne;  // the last pass drew one bar for both sides

// --- sample info, pencil and record button ---
void ShowSfCursorSampleLevels();
void ShowSfSampleInfo();
void CloseSfSampleInfo();
void PaintSfSampleInfo(plat::DcH dc);
void DrawSfSampleInfoCaption(std::int32_t redrawBar);
void HandleSfSampleInfoClick();
void DrawSfSampleInfoValues(std::int32_t mode);
void ResetSfSampleInfo();
// The four texts of a value as the sample-info window writes them.
void FormatSfSampleValue(std::int32_t value, std::uint32_t bits, char (&rows)[4][32]);
void BeginSamplePencilEdit();
void PencilEditSample();
void EndSamplePencilEdit();
void ToggleSfRecordArm();

// The window procedure of the class the start-up registers for this view.
plat::LResult SoundFileWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                               plat::LParam lParam);
