// Time formats and displays, the play clock and the display-thread steps, time
// code sync and generation, and the MIDI and sync devices.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/transport.h"
#include "platform/base/types.h"
#include "shared/stereo_frame.h"

enum TimeDisplayMode : std::int32_t {
    kDisplayTime = 0,
    kDisplaySmpte = 1,
    kDisplayTempo = 2,  // measures, beats, ticks
    kDisplaySamples = 3,
};
// Frame-rate codes 1-10; 7 names an incoming rate that was not recognised.
using FrameRateCode = std::int32_t;
enum SyncMode : std::int32_t {
    kSyncOff = 0,
    kSyncGenerateSmpte = 1,
    kSyncGenerateMtc = 2,
    kSyncGenerateBoth = 3,
    kSyncTriggerSmpte = 4,
    kSyncTriggerMtc = 5,
    kSyncChaseSmpte = 6,
    kSyncChaseMtc = 7,
};

// The words that say how positions are shown and exchanged. The frame-rate code
// is set on the user-interface thread (and by the sync monitor when it follows
// the incoming rate); every thread reads it.
extern std::atomic<std::int32_t> timeDisplayMode;
extern std::int32_t previousTimeDisplayMode;
extern std::atomic<FrameRateCode> frameRateCode;
inline std::atomic<FrameRateCode>& smpteFrameRate = frameRateCode;
extern std::int32_t syncMode;

// The frame arithmetic of one rate, published as one word so that a
// conversion never mixes the fields of two formats.
struct TimeFormat {
    std::uint32_t framesPerSecond = 30;
    std::int32_t dropFrame = 0;
    std::int32_t pullDown5994 = 0;
    std::int32_t pullDown2997 = 0;
    std::int32_t pullDown23976 = 0;
    // The start offset as the conversions apply it (subframes never are).
    std::uint32_t offsetFrames = 0;
    std::uint32_t offsetSeconds = 0;
    std::uint32_t offsetMinutes = 0;
    std::uint32_t offsetHours = 0;
};
TimeFormat CurrentTimeFormat();

// A time code: totalFrames counts real frames from sample 0, before the
// drop-frame numbering and without the start offset.
struct SmpteTime {
    std::uint32_t totalFrames;
    std::uint32_t subframes;  // 0-79
    std::uint32_t frames;
    std::uint32_t seconds;
    std::uint32_t minutes;
    std::uint32_t hours;
};
// The time code shown at sample 0, as the session stores it.
struct SmpteOffset {
    std::int32_t subframes;
    std::int32_t frames;
    std::int32_t seconds;
    std::int32_t minutes;
    std::int32_t hours;
};
extern SmpteOffset smpteStartOffset;
// Stores the offset and publishes it to the conversions; fields out of their
// range are brought into it.
void SetSmpteStartOffset(const SmpteOffset& offset);
struct ClockTime {
    std::uint32_t milliseconds;
    std::uint32_t seconds;
    std::uint32_t minutes;
    std::uint32_t hours;  // not wrapped
};

extern std::int32_t relativeTimeActive;  // 0 off, 1 just switched on, 2 showing
extern std::uint32_t relativeTimeOrigin;
// The flags the sync mode sets (all 0 in mode 0), read by the engine's threads.
extern std::atomic<std::int32_t> smpteOutEnabled;
extern std::atomic<std::int32_t> mtcOutEnabled;
extern std::atomic<std::int32_t> smpteTriggerEnabled;
extern std::atomic<std::int32_t> mtcTriggerEnabled;
extern std::atomic<std::int32_t> smpteChaseEnabled;
extern std::atomic<std::int32_t> mtcChaseEnabled;
extern std::atomic<std::int32_t> syncGenerateActive;
extern std::atomic<std::int32_t> syncTriggerActive;
extern std::atomic<std::int32_t> syncChaseActive;

// Positions never pass this; an inverse conversion beyond it saturates there.
inline constexpr std::uint32_t kLastTimePosition = 0xF0000000u;

std::uint32_t SamplesToMs(std::uint32_t samples, std::uint32_t rate);
// The first sample whose millisecond is ms.
std::uint32_t MsToSamples(std::uint32_t ms, std::uint32_t rate);
void SamplesToTime(std::uint32_t samples, std::uint32_t rate, ClockTime* out);
// isLength leaves the start offset out and the hours unwrapped.
void SamplesToSmpte(std::uint32_t samples, std::uint32_t rate, SmpteTime* out, std::int32_t isLength);
std::uint32_t SamplesToFrames(std::uint32_t samples, std::uint32_t rate);
// The first sample whose frame count equals the given one.
std::uint32_t FramesToSamples(std::uint32_t frames, std::uint32_t rate);
std::uint32_t SamplesToSubframes(std::uint32_t samples, std::uint32_t rate);
std::uint32_t SubframesToSamples(std::uint32_t subframes, std::uint32_t rate);
// Start offset included.
std::uint32_t SmpteToSamples(const SmpteTime& time, std::uint32_t rate);
void StepSmpteFrame(SmpteTime* time);
void StepSmpteSecond(SmpteTime* time);

void SetTimeDisplayMode(std::int32_t mode);
void SetSmpteFrameRate(FrameRateCode code);
// Stores a frame-rate code with its frame arithmetic and menu check, without
// the display switch the menu makes; codes outside 1-10 change nothing.
void StoreFrameRateCode(FrameRateCode code);
void SetSyncMode(std::int32_t mode);

// Readouts of the MultiTrack tool bar.
void ShowPosition(std::uint32_t position, std::uint32_t rate, std::int32_t force, std::int32_t isSoundFile,
                  std::int32_t fromPositionThread);
void ShowMarkedLength(std::uint32_t rate, std::int32_t force, std::int32_t clearFirst,
                      std::int32_t fromPositionThread);
void ShowSmpteInTime(std::uint32_t rate, std::int32_t force, std::int32_t clear);
void ShowRelativeTime(std::uint32_t position, std::uint32_t rate, std::int32_t force);
void RedrawTimeDisplays();
void ForceRedrawTimeDisplays();
void DrawTimeModeCaption();
void DrawMarkedTimeCaption();
void DrawSyncWaitCaption();
void RedrawTimeRulers();
// The position as text in the current mode at the session rate; out holds 32.
void FormatPositionText(std::uint32_t position, char* out);
// The readouts' texts as last drawn, under timeDisplayLock, and the captions.
extern char positionDisplayText[32];
extern char markedLengthText[32];
extern char timeModeCaptionText[64];
extern char markedTimeCaptionText[32];
// The LED memory contexts of the user-interface and position-display threads.
extern plat::DcH ledDigitsDc;
extern plat::DcH positionLedDc;
// The position-display thread's own contexts, fetched and released on it.
void FetchPositionDisplayDcs();
void ReleasePositionDisplayDcs();
// The sync monitor's words: waiting for steady time code, pre-started and
// waiting for the trigger time (also while chase play runs), the frames still
// to wait, the last incoming time, and the packed time at which the devices
// start (kSyncTriggerDisarmed when none).
extern std::atomic<std::int32_t> syncWaitActive;
extern std::atomic<std::int32_t> syncTriggerLocked;
extern std::atomic<std::int32_t> syncDelayCountdown;
extern std::atomic<std::uint32_t> lastIncomingTime;
inline constexpr std::uint32_t kSyncTriggerDisarmed = 0xFFFFFFFFu;
extern std::atomic<std::uint32_t> syncTriggerTime;
extern std::int32_t syncLightBlinking;  // under blinkLock
extern std::int32_t rememberedSyncMode;  // for the sync button
// hours << 24 | minutes << 16 | seconds << 8 | frames of the incoming time code.
extern std::atomic<std::uint32_t> incomingMtcTime;
// The time entry popup: the caller fills smpteEntry and the title and reads
// smpteEntry back; totalFrames is not used. The lock switches last for the run.
extern SmpteTime smpteEntry;
extern char smpteEntryTitle[64];
extern std::int32_t smpteFieldLocked[5];  // hours, minutes, seconds, frames, subframes
extern std::int32_t smpteAutoEdit;
extern std::int32_t smpteSubframesLockFixed;
extern plat::WindowH smpteEntryWindow;  // 0 when none is open
// 0 for Ok or Enter, 1 for a cancel or a popup already open.
std::int32_t RunSmpteEntryWindow(plat::WindowH parent, std::int32_t x, std::int32_t y);
// The popup's two halves: opening it (0, or 1 when one is open or it cannot be
// made) and, once its loop would end, its answer (-1 while it runs).
std::int32_t OpenSmpteEntryWindow(plat::WindowH parent, std::int32_t x, std::int32_t y);
std::int32_t SmpteEntryAnswer();
void StoreSmpteField();
// 0 accepted, 1 refused after its warning.
std::int32_t CheckDropFrameStartOffset(const SmpteTime& time);
void AskSmpteStartOffset();
void GotoSmptePosition();
void CloseSmpteEntryWindow();
void PollSmpteFieldDrag();

// The play clock: the tick count at the start, and the engine's device
// corrections under the names the clock gives them.
extern std::atomic<std::uint32_t> clockStartMs;
inline std::atomic<std::int32_t>& playClockCorrection = outputClockCorrection;
inline std::atomic<std::int32_t>& recordClockCorrection = inputClockCorrection;
void AdvancePlayClock();
// Negative during pre-roll.
std::int32_t AdvanceRecordClock();
void ResetPlayClock();
void FollowMtPlayCursor();
void ShowMtPlayPosition();
void FollowSoundFilePlayCursor();
void FollowSoundFileRecordCursor();
void ScrollSoundFileWithPlay();
void ShowSoundFilePlayPosition();
void ShowSoundFileRecordPosition();
void SendMtcQuarterFrame(std::uint32_t position);
void RunSyncMonitor();
void CheckSyncAutoStop();
// 0 when armed.
std::int32_t StartSyncChase();
std::int32_t StartChaseTrigger();
void StopSyncChase();
void StopChaseTrigger();
void BlinkSyncLight(std::int32_t on);
void UpdateSyncLight();
void StartTriggeredPlay();
// 1 the sync button, 0 auto stop.
void ToggleSyncOrStopTrigger(std::int32_t which);
// The user-interface thread's halves of the monitor's findings, posted to the
// main window: time code steady (prepare the start), and a new incoming rate.
void FinishSyncTriggerStart();
void FollowIncomingFrameRate(FrameRateCode code);
// Pre-roll samples to add to the start position.
std::uint32_t PrepareSmpteGenerator(std::uint32_t position);
std::int32_t OpenSyncMtcOut();
void CloseSyncMidiOut();
void RenderLtcAudio();

// The LTC generator: the bits of the frame being sent, the cell timing of the
// rate and the counters that carry across blocks. Prepared on the
// user-interface thread, then the mix thread's alone.
inline constexpr std::int32_t kLtcLevel = 0x380000;
extern std::int32_t ltcBits[80];
extern std::uint32_t ltcCellSamples;
extern std::uint32_t ltcLongCellSamples;
extern std::uint32_t ltcHalfCellSamples;
extern std::uint32_t ltcLongCellsPerFrame;
extern std::uint32_t ltcFrameSamples;
extern std::uint32_t ltcExtraSamplesPerSecond;
struct LtcRunState {
    std::uint32_t frames, seconds, minutes, hours;  // of the frame being sent
    std::uint32_t framesPerSecond;
    std::int32_t dropFrame;
    std::uint32_t bit;
    std::uint32_t cellLeft, halfLeft;
    std::int32_t level;
    std::int32_t secondHalf;
    std::uint32_t longCellsLeft, extraLeft, framesLeftInSecond;
    std::uint32_t silenceLeft;  // the output's latency, played as silence first
};
extern LtcRunState ltcRun;
void EncodeLtcFrameBits();
void StepLtcGeneratorFrame();
// The next frames of the signal, both channels alike.
void FillLtcSamples(StereoFrame* out, std::uint32_t frames);

// The MTC generator's time latched at piece 0, and its rate nibble; the
// MTC-out thread's alone after preparation.
struct MtcSendState {
    std::uint32_t frames, seconds, minutes, hours;
    std::int32_t nextPiece;  // 0 or 4
    std::uint32_t lastFrame;
    std::uint32_t rateValue;      // high nibble goes into piece 7
    std::int32_t rateTakesHours;  // the standard rates carry hours' bit 4 beside it
};
extern MtcSendState mtcSend;
void AskMtcTriggerAdvance();
void AskMtcTriggerDelay();
void AskMtcTriggerLatency();
void UpdateMtcTriggerMenuText(std::int32_t which);
void ToggleSyncAutoFormatDetect();
void ToggleSyncAutoStopDetect();
void ToggleSyncTriggerRecordSrp();

// MIDI and sync devices.
// Read by the MIDI-control-in and view-redraw threads through atomic_ref, so
// every store goes through it too.
extern std::int32_t midiControlInActive;
extern std::int32_t midiControlOutActive;  // control-out feedback is sent only while set
// The filter switches: the menu flips them while the MIDI-control-in thread
// (In) or the view-redraw thread (Out) reads them.
extern std::atomic<std::int32_t> ctrlInFadersOff;
extern std::atomic<std::int32_t> ctrlInMutesOff;
extern std::atomic<std::int32_t> ctrlInSolosOff;
extern std::atomic<std::int32_t> ctrlOutFadersOff;
extern std::atomic<std::int32_t> ctrlOutMutesOff;
extern std::atomic<std::int32_t> ctrlOutSolosOff;
void OpenMidiDevices();
void CloseMidiDevices();
void ProcessMidiControlIn();
void ToggleMidiControlIn();
void ToggleMidiControlOut();
void ToggleMidiControlFilter(std::int32_t out, std::int32_t kind);
void FillMidiDeviceCombos();
void FillSyncDeviceCombos();
void OpenSyncDevices();
void CloseSyncDevices();

// The window procedure of the class the start-up registers for this view.
plat::LResult SmpteEntryWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                plat::LParam lParam);
