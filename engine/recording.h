// Recording: record meters and armed tracks, the record transport, takes and
// take names, the record template, and the Record and Record Remote windows.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/base/types.h"

// The input of a record meter: a device pair, or one half of it.
inline constexpr std::uint32_t kRecordInputStereo = 0;
inline constexpr std::uint32_t kRecordInputLeft = 0x10000000;
inline constexpr std::uint32_t kRecordInputRight = 0x20000000;
inline constexpr std::uint32_t kRecordInputMixerStereo = 0x30000000;
inline constexpr std::int32_t kMaxRecordMeters = 40;

extern std::atomic<std::int32_t> recordArmed;  // recording goes into the SoundFile view
extern std::int32_t recordMeterCount;
extern std::int32_t recordMeterInputs[kMaxRecordMeters];
extern std::int32_t trackRecordArmed[48];
extern std::int32_t recordTemplateFirstTrack;
extern std::uint32_t hostPunchIn;
extern std::uint32_t hostPunchOut;
extern char takeBaseName[260];
extern char sfRecordFileName[260];
extern char lastExportFolder[260];

// Session chunks "RECORD TEMPLATE" and "RT TRACK OFFSET"; also in the mix template.
struct RecordTemplateMeter {
    std::uint32_t inputWord;
    std::int32_t inputIndex;   // -1 none
    std::int32_t trackOffset;  // rows to the previous armed track, minus one
};
struct RecordTemplate {
    std::int32_t count;  // 0-40
    RecordTemplateMeter meters[kMaxRecordMeters];
};
static_assert(sizeof(RecordTemplate) == 4 + 40 * 12);
extern RecordTemplate recordTemplate;

void ArmRecordReady();
void PlayRecordTransport();
void StartRecording();
void StopRecordTransport();
// track -2 is the SoundFile.
void ArmTrackForRecord(std::int32_t track);
void ArmRecordTrack(std::int32_t track, std::int32_t inputWord, std::int32_t inputIndex);
void DisarmRecordTrack(std::int32_t track);
// Also called RecordMeter by the SoundFile view.
void OpenRecordMeter(std::int32_t track, std::int32_t inputWord, std::int32_t inputIndex);
void SetRecordMeterInput(std::int32_t meter, std::int32_t inputWord, std::int32_t inputIndex);
void MoveRecordMeterToTrack(std::int32_t meter, std::int32_t track);
void ShowRetakeMenu(std::int32_t choice);
void FinishTake();
void ResetRecordInputMemory();
void UpdateTakeFileNameForTrack(std::int32_t track);
void DrawRecordProgress(std::int32_t blit);
void RefreshAllTakeFileNames(std::int32_t punchSet);
// The record inputs fed by mixer channels follow their channels' mono modes.
void RefreshMixerChannelRecordInputs();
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

struct RecordRemoteViewState {
    plat::WindowH hwnd = 0;
    plat::DcH windowDc = 0;
    std::int32_t clientX = 0;  // origin of the button strip
    std::int32_t clientY = 0;
    plat::Rect setupRect;
    plat::Rect retakeRect;
    plat::Rect stopRect;
    plat::Rect srpRect;
    plat::Rect recordRect;
    plat::Rect recordReadyRect;
};
extern RecordRemoteViewState recordRemoteView;

std::int32_t CreateRecordWindow();
std::int32_t CreateRecordRemoteWindow(plat::WindowH owner);
void DestroyRecordWindow();
void DestroyRecordRemoteWindow();
void CloseRecordWindow();
void DrawRecordWindowTitle(std::int32_t redrawBar);
void LayoutRecordWindow(const plat::Rect* windowRect);
void ScrollRecordWindowToTrack(std::int32_t track);

// Window procedures of the classes the start-up registers.
plat::LResult RecordWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                            plat::LParam lParam);
plat::LResult RecordRemoteWndProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam,
                                  plat::LParam lParam);
