// The live record of every user setting that is not part of a session. The
// preferences file is a raw image of its first 4400 bytes, so every field has a
// fixed width and place; the end tag stays in memory only.
#pragma once

#include <cstddef>
#include <cstdint>

// Holds the user settings as one flat block whose member order and sizes are the file format.
// LoadPreferencesFrom lays a file's bytes over defaults and puts the checked result in prefs;
// SavePreferencesTo encodes the record and writes the bytes before endTag. The initialisers are
// the defaults of a fresh record, though ResetPreferencesRecord replaces many with the settings in
// force. Some fields mirror a variable of another subsystem and are collected from it before each
// save. A new field must not shift an old one, and one used as an index or divisor needs a range
// in KeepPreferencesInRange.
struct PrefsRecord {
    char tag[32] = "ZUNVORKEL PREFERENCES STRUCT   ";
    // A file with a lower number is refused as outdated, a higher one is read. It sits right after
    // the 32-byte tag, at offset 32.
    std::uint32_t version = 10;
    // The range check after a load lets -1 through, so users of an id must allow for it; lower
    // values fall back.
    std::int32_t waveOutIds[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    char waveOutNames[12][32] = {};
    std::int32_t waveInIds[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    char waveInNames[12][32] = {};
    std::int32_t smpteOutDevice = -1;
    char smpteOutDeviceName[32] = {};
    std::int32_t smpteInDevice = -1;
    char smpteInDeviceName[32] = {};
    std::int32_t midiCtrlOutDevice = -1;
    char midiCtrlOutDeviceName[32] = {};
    std::int32_t midiCtrlInDevice = -1;
    char midiCtrlInDeviceName[32] = {};
    std::int32_t mtcOutDevice = -1;
    char mtcOutDeviceName[32] = {};
    std::int32_t mtcInDevice = -1;
    char mtcInDeviceName[32] = {};
    // The number in the name is the offset: 900 for smpteOutDevice plus six devices of 4 + 32
    // bytes is 1116.
    std::uint32_t reserved1116 = 0;
    // A file may bring in 16 to 65536 samples here and 1 to 10 for the preload counts.
    std::uint32_t outBufferSamples = 1024;
    std::uint32_t outPreloadBuffers = 4;
    std::uint32_t inBufferSamples = 1024;
    std::uint32_t inPreloadBuffers = 6;
    std::uint32_t hiPerformanceMultiMedia = 0;
    std::uint32_t kesmoProtocol = 0;
    char soundFilePlaybackPath[260] = {};
    char soundFileRecordPath[260] = {};  // empty: the session's folder
    char peakFolder[260] = {};
    char sessionFolder[260] = {};
    char mixTemplatePath[260] = {};
    char edlUndoPath[260] = {};
    char soundFileUndoPath[260] = {};
    std::uint32_t fullMixerToMultiTrack = 1;
    std::uint32_t zoomMixerToMultiTrack = 1;
    std::uint32_t mixerOrderFromMt = 1;
    std::uint32_t edgeScrollDivisor = 8;
    // A file may bring in 0 to 3 or 10 to 13; the numbers between are refused.
    std::uint32_t entryNamePosition = 1;
    std::uint32_t softClipping = 1;
    std::uint32_t reserved2988 = 0;
    std::uint32_t sortedRegionLists = 1;
    std::uint32_t reserved2996 = 1;
    // Mirrors a variable the control threads read. Change that variable rather than this field,
    // since a save copies it over.
    std::uint32_t midiControlInActive = 0;
    std::uint32_t midiControlOutActive = 0;
    std::uint32_t sessionSampleRate = 44100;
    std::uint32_t sessionBits = 16;
    std::uint32_t ditherType = 0;
    std::uint32_t fullMixerToZoomMixer = 1;
    std::uint32_t softEdgeDisplay = 1;
    char skinFile[260] = {};  // empty: the built-in skin
    std::uint32_t autoRewind = 0;
    std::uint32_t defaultMuteSlope = 200;
    std::uint32_t defaultFaderSlope = 1000;
    std::uint32_t sortedFxChoicesList = 1;  // also called fxChoicesSorted
    std::uint32_t peakDataCaching = 1;
    std::uint32_t regionAudioCaching = 0;
    std::int32_t sfPlayOutputDevice = 0;
    std::uint32_t autoEdlUndo = 1;
    std::uint32_t edlUndoLevels = 10;
    char midiControlTemplatePath[260] = {};
    std::uint32_t ctrlInOff[10] = {};   // faders, mutes, solos; the rest written 0
    std::uint32_t ctrlOutOff[10] = {};
    std::uint32_t waveDisplay = 1;
    std::uint32_t fullMixerMetersOn = 1;
    std::uint32_t otherMixerMetersOn = 1;
    std::int32_t meterPeakHold = 50;
    std::int32_t meterPeakLineHeight = 2;
    std::uint32_t meterResponse = 2;
    std::uint32_t meterFallSteps[2] = {4, 8};
    std::uint32_t forceSingleCpu = 0;
    std::uint32_t fullMixerLabelPosition = 0;
    std::uint32_t fullZoomToWideMixer = 1;
    // 120000 is 120 beats per minute. A save replaces this and the signature below with the tempo
    // map's first row when that row's tempo is not 0.
    std::uint32_t defaultTempo = 120000;  // thousandths of a beat per minute
    std::uint32_t defaultNumerator = 4;
    std::uint32_t defaultDenominator = 4;
    std::uint32_t defaultTicksPerQuarterX10 = 4800;
    std::int32_t timeDisplayMode = 0;
    std::int32_t faderTaper = 0;
    // Two halves with their own limits: entries 0 to 5 are accepted from 0 to 400, entries 6 to 11
    // from 0 to 100.
    std::int32_t customTaper[12] = {0, 176, 272, 320, 344, 400, 0, 40, 58, 80, 92, 100};
    std::uint32_t mixerToHardwareController = 0;
    std::uint32_t defaultPanSlope = 1324;
    std::uint32_t sfFixedPositionScroll = 0;
    std::uint32_t syncAutoFormatDetect = 1;
    std::uint32_t syncTriggerRecordSrp = 0;
    std::uint32_t mtcTriggerDelayFrames = 10;
    std::uint32_t mtcTriggerLatencySubframes = 20;
    std::uint32_t mtcTriggerAdvanceSeconds = 3;
    std::uint32_t syncAutoStopDetect = 1;
    std::uint32_t monitorSwitching = 0;
    std::uint32_t stationPort = 14;
    char automationGalleryPattern[260] = {};
    std::uint32_t autoZeroCross = 0;
    std::uint32_t removeSilenceGate[3] = {5, 64, 240};
    std::int32_t snapGridSize = 0;
    std::uint32_t autoSnapInSelectMode = 0;
    std::uint32_t samplesGridSize = 1000;
    std::uint32_t timeGridSize = 1000;
    std::uint32_t smpteGridSize = 1;
    std::uint32_t tempoGridSize = 2400;
    std::int32_t frameRateCode = 1;
    std::uint32_t includeOrphanAutomation = 0;
    std::int32_t dialogPosition = 4;
    std::uint32_t monitorConfiguration = 0;
    std::uint32_t wheelMode = 1;
    std::uint32_t dblClickToSoundFileView = 1;
    char hostName[64] = {};  // also called hostComputerName by the stations
    std::int32_t stationMode = 0;
    std::int32_t slaveSyncLatency = 0;
    std::uint32_t wdm24Bit = 0;
    std::uint32_t edgeVerticalScroll = 1;
    // 1 or 2 makes OpenPreferencesFile open that port; 0 opens none.
    std::int32_t ctrlTrackCommPort = 0;
    std::uint32_t commBaud = 9600;
    std::uint32_t commDataBits = 8;
    std::uint32_t commStopBits = 0;
    std::uint32_t commParity = 0;
    std::uint32_t asioProtocol = 0;
    char asioDriverName[32] = {};
    std::uint32_t autoRecordSoftEdgeMs = 0;
    std::uint32_t realtimeResampleQuality = 0;  // also called realtimeQuality
    std::uint32_t buildResampleQuality = 0;     // also called buildQuality
    std::uint32_t asioSkipFirstPreload = 0;
    std::uint32_t autoSnapWhenShifting = 0;
    std::uint32_t autoRecordLatch = 0;
    std::uint32_t mixerVOffsetFKeyLink = 1;
    std::uint32_t recordMarkDisplay = 1;
    std::uint32_t ditherNonCorrelated = 0;
    std::uint32_t ditherRandom = 0;
    std::uint32_t hotChannelColor = 255;
    std::uint32_t recordLoopbackLatency = 0;
    std::uint32_t noRightMouseEngineToggle = 0;
    std::uint32_t noSpaceBarEngineToggle = 0;
    std::uint32_t noRetakeAll = 0;
    std::uint32_t sequentialAppendFormat = 0;
    std::int32_t soloMode = 0;
    std::int32_t soloBusOutDevice = 0;
    std::int32_t soloBusLevel = 320;
    std::uint32_t priorityClass = 32;
    // The width and height below replace the desktop size only when this is not 0.
    std::uint32_t screenOverride = 0;
    std::int32_t screenOverrideWidth = 1024;
    std::int32_t screenOverrideHeight = 768;
    std::uint32_t remoteHotTrackLink = 0;  // also called hotTrackLinkOn
    std::int32_t qdvInputTapPoint = 0;     // also called qdvTapPoint
    std::uint32_t qdvLink = 0;
    std::uint32_t videoSlave = 0;
    std::uint32_t slaveNoWarnings = 0;  // also called slaveWarningsOff
    std::uint32_t centerToQuarter = 0;
    // Starts at offset 4400, just past the saved bytes, so a save does not write it.
    char endTag[32] = "ZUNVORKEL END STRUCT           ";
};

inline constexpr std::size_t kPrefsFileBytes = 4400;
// These checks catch a field added, removed or resized before a pinned offset. Two neighbours of
// equal size swapped between two pins would still compile, so the order has to be kept by hand.
static_assert(sizeof(PrefsRecord) == 4432);
static_assert(offsetof(PrefsRecord, waveOutNames) == 84);
static_assert(offsetof(PrefsRecord, smpteOutDevice) == 900);
static_assert(offsetof(PrefsRecord, outBufferSamples) == 1120);
static_assert(offsetof(PrefsRecord, soundFilePlaybackPath) == 1144);
static_assert(offsetof(PrefsRecord, fullMixerToMultiTrack) == 2964);
static_assert(offsetof(PrefsRecord, skinFile) == 3028);
static_assert(offsetof(PrefsRecord, midiControlTemplatePath) == 3324);
static_assert(offsetof(PrefsRecord, waveDisplay) == 3664);
static_assert(offsetof(PrefsRecord, customTaper) == 3732);
static_assert(offsetof(PrefsRecord, automationGalleryPattern) == 3824);
static_assert(offsetof(PrefsRecord, hostName) == 4148);
static_assert(offsetof(PrefsRecord, asioDriverName) == 4252);
static_assert(offsetof(PrefsRecord, centerToQuarter) == 4396);
static_assert(offsetof(PrefsRecord, endTag) == kPrefsFileBytes);

extern PrefsRecord prefs;

// With useDefault the program folder's "ZunVorkelVesk.prf"; else the named
// file, or the Open dialog when path is null.
void ReadPreferencesFile(const char* path, std::int32_t useDefault);
// Call this, not ReadPreferencesFile, while a session or devices are open: it closes them before
// the read and opens the devices again after.
void OpenPreferencesFile();
// Any asDefault but 0 asks for confirmation and writes the program folder's default file; 0 asks
// for a file name.
void WritePreferencesFile(std::int32_t asDefault);
// Deletes the default file after a confirmation and leaves prefs as it is.
void ClearDefaultPreferences();
