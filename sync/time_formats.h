// Time formats and displays, the play clock and the display-thread steps, time
// code sync and generation, and the MIDI and sync devices.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/base/types.h"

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

extern std::int32_t timeDisplayMode;
extern FrameRateCode smpteFrameRate;
extern std::int32_t syncMode;
struct SmpteTime {
    std::int32_t subframes;
    std::int32_t frames;
    std::int32_t seconds;
    std::int32_t minutes;
    std::int32_t hours;
};
extern SmpteTime smpteStartOffset;  // written directly by the session readers
extern std::int32_t relativeTimeActive;
extern std::uint32_t relativeTimeOrigin;
extern std::atomic<std::int32_t> mtcOutEnabled;

void SetTimeDisplayMode(std::int32_t mode);
void SetSmpteFrameRate(FrameRateCode code);
void SetSyncMode(std::int32_t mode);
std::uint32_t SamplesToFrames(std::uint32_t samples, std::uint32_t rate);
// The first sample whose frame count equals the given one.
std::uint32_t FramesToSamples(std::uint32_t frames, std::uint32_t rate);
void ShowPosition(std::uint32_t position, std::uint32_t rate, std::int32_t a, std::int32_t b,
                  std::int32_t c);
void ShowMarkedLength(std::uint32_t rate, std::int32_t a, std::int32_t b, std::int32_t c);
void ShowSmpteInTime(std::uint32_t incoming, std::int32_t a, std::int32_t b);
void ShowRelativeTime(std::uint32_t position, std::uint32_t rate, std::int32_t a);
void DrawTimeModeCaption();
void DrawMarkedTimeCaption();
void ForceRedrawTimeDisplays();
extern plat::DcH ledDigitsDc;
void AskSmpteStartOffset();
void CloseSmpteEntryWindow();
void PollSmpteFieldDrag();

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
// Pre-roll samples to add to the start position.
std::uint32_t PrepareSmpteGenerator(std::uint32_t position);
std::int32_t OpenSyncMtcOut();
void CloseSyncMidiOut();
void RenderLtcAudio();
void AskMtcTriggerAdvance();
void AskMtcTriggerDelay();
void AskMtcTriggerLatency();
void UpdateMtcTriggerMenuText(std::int32_t which);
void ToggleSyncAutoFormatDetect();
void ToggleSyncAutoStopDetect();
void ToggleSyncTriggerRecordSrp();

// MIDI and sync devices.
extern std::int32_t midiControlInActive;
extern std::int32_t midiControlOutActive;  // control-out feedback is sent only while set
extern std::int32_t ctrlInFadersOff;
extern std::int32_t ctrlInMutesOff;
extern std::int32_t ctrlInSolosOff;
extern std::int32_t ctrlOutFadersOff;
extern std::int32_t ctrlOutMutesOff;
extern std::int32_t ctrlOutSolosOff;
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
