// Recording: record meters and armed tracks, the record transport, takes and
// take names, the record template, and the Record and Record Remote windows.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/base/types.h"
#include "shared/stereo_frame.h"

// Posted to the main window as takes finish: the wait cursor as the writer
// starts on them, then their regions, names and the modules' notices.
inline constexpr std::uint32_t kMsgTakeFinishStart = 1033;
inline constexpr std::uint32_t kMsgTakeFinished = 1034;

// The input of a record meter (RecordInputWord): a device pair or one half of
// it, or a mixer channel (a console channel or bus while linked) in stereo or
// one side.
inline constexpr std::uint32_t kRecordInputStereo = 0;
inline constexpr std::uint32_t kRecordInputLeft = 0x10000000;
inline constexpr std::uint32_t kRecordInputRight = 0x20000000;
inline constexpr std::uint32_t kRecordInputMixerStereo = 0x30000000;
inline constexpr std::uint32_t kRecordInputMixerLeft = 0x40000000;
inline constexpr std::uint32_t kRecordInputMixerRight = 0x50000000;
inline constexpr std::int32_t kMaxRecordMeters = 40;
inline constexpr std::int32_t kSoundFileMeterTrack = -2;
inline constexpr std::uint32_t kNoPosition = 0xFFFFFFFFu;

inline constexpr std::uint32_t recordRingBytes = 1572864;
inline constexpr std::uint32_t recordWriteMinBytes = 524288;
inline constexpr std::uint32_t recordWriteMaxBytes = 1048576;

inline bool IsMonoRecordInput(std::int32_t word) {
    const auto w = static_cast<std::uint32_t>(word);
    return w == kRecordInputLeft || w == kRecordInputRight || w == kRecordInputMixerLeft || w == kRecordInputMixerRight;
}

// One record meter: an armed track (or the SoundFile) with its input, take
// file and run-time state. The user-interface thread sets the first block
// while no record state runs; in a run the record thread writes the ring (and
// its write offset, recordRingTaps), the disk-stream thread owns the read side,
// capture position, take state, files and peaks, under diskReadLock.
struct RecordMeter {
    std::int32_t track = -1;  // 0-47, kSoundFileMeterTrack, -1 free
    std::int32_t inputWord = -1;
    std::int32_t inputIndex = -1;
    char takePath[260] = {};
    char pendingTakePath[260] = {};

    std::int32_t runDevice = -1;  // the input device read in this run
    plat::FileH takeFile = 0;
    plat::FileH peakFile = 0;
    std::int32_t takeFormat = 0;
    std::int32_t mono = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t blockAlign = 0;
    std::uint32_t framesInFile = 0;  // the append point
    std::atomic<std::int32_t> takeState{0};  // 0 idle, 1 punched in, 2 finish due
    std::uint32_t capturePosition = 0;
    std::uint8_t* ring = nullptr;  // recordRingBytes
    std::atomic<std::uint32_t> ringReadOffset{0};
    std::atomic<std::uint32_t> monitorReadOffset{0};
    std::int32_t lastTakeRegion = -1;
    std::uint32_t lastTakeStart = 0;
    std::uint32_t lastTakeFileStart = 0;
    std::int32_t rowNeedsRedraw = 0;
};
extern RecordMeter recordMeters[kMaxRecordMeters];
// Counted by the interface thread as it arms and disarms; the controller's
// transport buttons and conditions, the mix, record and meter threads read it.
extern std::atomic<std::int32_t> recordMeterCount;
extern std::int32_t recordMeterOrder[kMaxRecordMeters];  // display order, -1 ends it
// Per mixer channel (and console channel or bus): 1 while a meter records it;
// 0 or meter + 1 while its strip taps into that meter's ring.
extern std::int32_t channelRecordInUse[128];
extern std::atomic<std::int32_t> channelRecordTap[128];  // set before a run, read by the mix thread
extern std::int32_t trackRecordArmed[48];
extern std::int32_t trackRememberedInput[49][2];  // word, index; 48 the SoundFile
extern std::int32_t lastAutoInputWord;
extern std::int32_t lastAutoInputIndex;
// The input devices of this run, ascending, -1 ending it.
extern std::int32_t recordInputDeviceList[13];

// The record transport (user-interface thread, and the meter thread's
// automatic punch, both under recordMeterLock).
extern std::int32_t srpLampState;
extern std::atomic<std::int32_t> recordLampState;  // 2 punched in; the mix thread reads it
extern std::int32_t readyLampState;
extern std::atomic<std::int32_t> punchInWaiting;
extern std::int32_t recordOnPlayStart;
extern std::int32_t recordNeedsMix;
extern std::atomic<std::uint32_t> recordPunchIn;
extern std::atomic<std::uint32_t> recordPunchOut;
extern std::uint32_t hostPunchIn;
extern std::uint32_t hostPunchOut;
extern std::atomic<std::uint32_t> takeStart;
extern std::atomic<std::uint32_t> takeEnd;
extern std::atomic<std::int32_t> takeAlignOffset;  // -1 until the first block reaches the take
extern std::atomic<std::int32_t> takesFinishingForStop;  // 1 while a stop flushes and finishes the takes
extern std::uint32_t punchInMark;
extern std::atomic<std::int32_t> autoPunchOutDone;
extern std::atomic<std::uint32_t> lastTakeEnd;
extern std::atomic<std::int32_t> retakeAvailable;
extern std::uint32_t lastRecordStart;  // where the last record run started; ReTake goes back there
extern std::atomic<std::int32_t> sfRecordArmed;  // recording goes into the SoundFile view
extern std::int32_t sfRecordMonitor;
extern std::int32_t multiTakeMode;  // 0 off, 1 same layer, 2 next layer per pass
// Per input track, for the record marks of the MultiTrack view.
extern std::atomic<std::uint32_t> recordMarkIn[48];
extern std::atomic<std::uint32_t> recordMarkOut[48];
extern std::int32_t recordMarkMeter[48];

extern std::int32_t recordTemplateFirstTrack;
extern char takeBaseName[260];
extern char sfRecordFileName[260];
extern char lastExportFolder[260];
// The Record Setup's pending choices; 2 packs 20 and 24 bits in 3 bytes.
extern std::int32_t recordPacking;
extern std::uint32_t sfRecordRate;
extern std::uint32_t sfRecordBits;

// Session chunks "RECORD TEMPLATE" and "RT TRACK OFFSET"; also in the mix template.
struct RecordTemplateMeter {
    std::uint32_t inputWord;
    std::int32_t inputIndex;   // -1 none
    std::int32_t trackOffset;  // rows to the next armed track, minus one
};
struct RecordTemplate {
    std::int32_t count;  // 0-40
    RecordTemplateMeter meters[kMaxRecordMeters];
};
static_assert(sizeof(RecordTemplate) == 4 + 40 * 12);
extern RecordTemplate recordTemplate;

// --- the record transport; each returns 0 or its refusal ---
std::int32_t StopRecordTransport();
std::int32_t PlayRecordTransport();
std::int32_t StartRecording();
std::int32_t ArmRecordReady();
void ReleaseRecordTransportLamps();
void RedrawRecordTransportLamps();
void BlinkRecordLamp(std::int32_t phase);
void PunchIn();
// The video and MIDI modules hear of the take punched in last; the interface thread's.
void TellModulesOfTakeStart();
void PunchOut();
void FinishAllTakes();
// The meter thread's step before it draws the record meters (recordMeterLock held).
void RunAutomaticPunch();
std::int32_t RecordNeedsMix();
std::int32_t AssignRecordInputDevices(std::int32_t clear);
// The teardowns of FinishEngineStop by state.
void StopRecordReady();
void StopRecordOnly();
void StopRecordPlay();
// blit 1 (the play follow) draws only a changed span and shows it; row draws
// (blit 0) paint over their lanes and always draw it again.
void DrawRecordProgress(std::int32_t blit);
void ForgetRecordProgressSpan();
// lamp 0 Stop, 1 Play, 2 Record, 3 Ready, in the Record-Remote window.
void DrawRecordTransportLamp(std::int32_t lamp, std::int32_t pressed);
// The ZLM monitor switch of the armed inputs.
void SwitchInputMonitoring(std::int32_t recording);

// --- capture, take files and take finishing ---
std::int32_t AllocateRecordBuffers(std::int32_t meter);
void FreeRecordBuffers(std::int32_t meter);
std::int32_t OpenTakeFiles();
void CloseTakeFiles();
void CloseMeterTakeFiles(std::int32_t meter);
void TagTakeFileName(std::int32_t meter, std::int32_t format, std::uint32_t rate);
void CaptureRecordInputs();
void CaptureDeviceInput(std::int32_t meter);
// The SoundFile meter's input for its monitor output, from the monitor read
// offset; what has not come yet is silence. The frames taken.
std::uint32_t TakeSfRecordMonitorFrames(StereoFrame* out, std::uint32_t frames);
// Frames of the meter's ring between its monitor read offset and its write offset.
std::uint32_t RecordMonitorFramesWaiting(std::int32_t meter);
// Up to `frames` waiting frames from the monitor read offset into out (a
// one-sided input on both sides; out nullptr skips them); the offset moves
// past them. The frames taken.
std::uint32_t ReadRecordMonitorFrames(std::int32_t meter, StereoFrame* out, std::uint32_t frames);
// One block of the meter's console record bus from the link's shared block.
void CaptureConsoleInput(std::int32_t meter);
// The strip block of a mixer channel into the ring of the meter that records it.
void TapChannelToRecordMeter(std::int32_t channel);
void WriteRecordedData(std::int32_t meter, std::int32_t flush);
void FinishTake(std::int32_t meter);
// The positions every record state starts from (take files at their append points).
void PrepareRecordMeterPositions(std::uint32_t start, bool appendFiles);
// The user-interface half of a finished take: rows redrawn, the SoundFile re-opened.
void ShowFinishedTakes();

// --- meters, arming and take names ---
void ArmRecordTrack(std::int32_t track, std::int32_t inputWord, std::int32_t inputIndex);
void DisarmRecordTrack(std::int32_t track);
// track -2 is the SoundFile.
void ArmTrackForRecord(std::int32_t track);
void RememberRecordTemplate();
void ResetRecordInputMemory();
void AssignRecordMeterInput(std::int32_t meter, std::int32_t inputWord, std::int32_t inputIndex);
void SetRecordMeterInput(std::int32_t meter, std::int32_t inputWord, std::int32_t inputIndex);
void MoveRecordMeterToTrack(std::int32_t meter, std::int32_t track);
void RefreshMixerChannelRecordInputs();
void BuildTakePath(std::int32_t meter, std::int32_t pending);
// 0, or 1 when the name cannot be made to fit (message shown).
std::int32_t CheckTakeFileName(std::int32_t meter, std::int32_t pending);
void UpdateTakeFileNameForTrack(std::int32_t track);
void RefreshAllTakeFileNames(std::int32_t pending);
std::int32_t FindMeterOfTrack(std::int32_t track);
void RebuildRecordMeterOrder();
void ReleaseRecordMeter(std::int32_t meter);
void ShowRetakeMenu(std::int32_t choice);
std::int32_t ReadRecordTemplate(const char* path);
std::int32_t WriteRecordTemplate(const char* path);

struct RecordViewState {
    plat::WindowH hwnd = 0;
    plat::DcH windowDc = 0;
    std::int32_t clientX = 0;  // left edge of the meter area
    std::int32_t clientY = 0;  // top of the meter area
    std::int32_t meterWidth = 0;
    std::int32_t firstMeter = 0;
    std::int32_t lock = 0;
    plat::Rect titleBarRect;
    plat::Rect closeRect;
    plat::Rect trackZoneRect;
    plat::Rect inputZoneRect;
    plat::Rect meterZoneRect;
};
extern RecordViewState recordView;

// hwnd and windowDc change under recordMeterLock: the blink thread draws lamps.
struct RecordRemoteViewState {
    plat::WindowH hwnd = 0;
    plat::DcH windowDc = 0;
    std::int32_t clientX = 0;  // origin of the button strip
    std::int32_t clientY = 0;
    plat::WindowH owner = 0;        // the main window, or 0 stand-alone
    plat::Rect rememberedRect;      // kept from one creation to the next; width 0: the layout's
    // The zones relative to the strip bitmap, for the context help.
    plat::Rect setupRect;
    plat::Rect retakeRect;
    plat::Rect stopRect;
    plat::Rect srpRect;
    plat::Rect recordRect;
    plat::Rect recordReadyRect;
};
// Hit zones of the Record-Remote strip in the order they are tested.
enum RecordRemoteZone : std::int32_t {
    kRemoteZoneStop, kRemoteZonePlay, kRemoteZoneRecord, kRemoteZoneReady, kRemoteZoneStandAlone,
    kRemoteZoneSetup, kRemoteZoneRetake, kRemoteZoneNone
};
// The zone under a client point.
std::int32_t RecordRemoteZoneAt(std::int32_t x, std::int32_t y);
// --- Record Setup ---

// The pending copies while Record Setup is open; pending take names
// (BuildTakePath and CheckTakeFileName with pending 1) are built from them.
struct RecordSetupState {
    char base[260] = {};
    std::uint32_t rate = 44100;
    std::uint32_t bits = 16;
    std::int32_t packing = 2;
    std::int32_t page = 0;        // the first meter of the rows shown: 0, 8 ... 32
    std::int32_t popupField = 0;  // the field whose popup was shown last
    std::int32_t done = 0;
    std::int32_t result = 0;
};
extern RecordSetupState recordSetup;
extern plat::WindowH recordSetupHwnd;
enum RecordSetupField : std::int32_t {
    kRsFieldNone = -1, kRsFieldDrag = 0, kRsFieldPageBack, kRsFieldPageForward, kRsFieldCancel, kRsFieldOk,
    kRsFieldRate, kRsFieldBits, kRsFieldThird, kRsFieldBaseFile, kRsFieldBaseMode,
    kRsFieldMeterFile,  // then its mode field; two per row, eight rows
};
plat::Rect RecordSetupFieldRect(std::int32_t field);
// 0 when the settings were applied, 1 otherwise.
std::int32_t ShowRecordSetup();
void DrawRecordSetup(plat::DcH dc);
std::int32_t ApplyRecordSetup();
// -1 the MultiTrack base, else a meter's own file.
void ChooseRecordFile(std::int32_t meter);
void AdoptTakeFileFormat(std::int32_t meter, std::int32_t pending);
// The base new take names start from when none is set; false when it does not fit.
bool ComputeTakeBaseName(char* base);
plat::LResult RecordSetupWindowProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                    plat::LParam lParam);
extern RecordRemoteViewState recordRemoteView;

std::int32_t CreateRecordWindow();
std::int32_t CreateRecordRemoteWindow(plat::WindowH owner);
void DestroyRecordWindow();
void DestroyRecordRemoteWindow();
void CloseRecordWindow();
void DrawRecordWindowTitle(std::int32_t redrawBar);
void LayoutRecordWindow(const plat::Rect* windowRect);
void ScrollRecordWindowToTrack(std::int32_t track);

// Shown (and widened by a column, or scrolled) as a meter opens; scrolled
// back, narrowed or hidden as one closes.
void ShowRecordWindowForNewMeter();
void UpdateRecordWindowAfterDisarm();
void RedrawRecordWindow();
void ShowRecordTrackPopup(std::int32_t meter);
void ShowRecordInputPopup(std::int32_t meter);
void ShowRecordLevelPopup(std::int32_t meter);
// order: the meter's display position.
void ShowRecordPeakMenu(std::int32_t order, std::int32_t meter);
// The bars, lamps and peak marks of one meter as the display holds them; the
// meter thread's painter (recordMeterLock held by the caller).
void PaintRecordMeterBars(std::int32_t order, std::int32_t meter);
// Every shown meter's bars; takes recordMeterLock.
void RepaintRecordMeterBars();
// The caller holds recordMeterLock.
void ResetRecordMeterQueuePeaks(std::int32_t meter);
void ClearRecordMeterPeaks(std::int32_t order, std::int32_t meter);
void ClearAllRecordMeterPeaks();
void ShowRecordRemoteWindow();
void HideRecordRemoteWindow();

// Window procedures of the classes the start-up registers.
plat::LResult RecordWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                            plat::LParam lParam);
plat::LResult RecordRemoteWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                  plat::LParam lParam);
