// The preferences file: the record's image saved and loaded whole. Reading
// starts from the defaults (and the settings in force for the fields that have
// an owner elsewhere), lays the file's bytes over the start of the image, then
// keeps every value inside the range its users index or divide by.
#include "app/preferences_file.h"

#include <atomic>
#include <cstring>
#include <initializer_list>

#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/preferences_fields.h"
#include "app/program_folders.h"
#include "app/program_resources.h"
#include "app/record_image.h"
#include "app/safe_save.h"
#include "app/startup.h"
#include "app/text_helpers.h"
#include "app/threads.h"
#include "app/worker_threads.h"
#include "engine/console_link.h"
#include "engine/devices.h"
#include "engine/engine_buffers.h"
#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "session/byte_order.h"
#include "session/session_file.h"
#include "session/snap_grid.h"
#include "session/templates.h"
#include "sync/control_track.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

// Moves the user settings between the live record, the variables other subsystems own and a file.
// A load resets prefs to defaults, reads the file over an image of them, decodes it, checks the
// ranges and only then replaces prefs; ApplyPreferences afterwards hands the values to their
// owners. A save goes the other way, collecting from the owners before it encodes and writes. The
// owners win at save time, so a load without ApplyPreferences would be partly undone by the next
// save. OpenPreferencesFile wraps the load in closing the session and reopening the devices.
PrefsRecord prefs;
// With prefsFileFolder, the last file opened or saved by name; both dialogs start from them. The
// default file is not recorded here.
char prefsFileName[260] = {};

namespace {

constexpr char kDefaultPrefsFile[] = "ZunVorkelVesk.prf";
// Files numbered below this are refused and newer ones are read: 9 is outdated, 11 passes.
constexpr std::uint32_t kPrefsVersion = 10;
// The 32-byte tag comes first, so the version fills bytes 32 to 35 and a load needs at least 36
// bytes.
constexpr std::uint32_t kVersionOffset = 32;
constexpr std::int32_t kPrefsFilterIndex = 9;  // "Preference File  *.prf"

const char kOutdated[] = "Preferences File Is Outdated!\nPlease Reset Preferences and Re-Save.";
const char kReadTrouble[] = "Trouble Reading File!";
const char kCreateTrouble[] =
    "Trouble Creating Or Opening File For Write Operation!\nCheck Track Label For Illegal FileName "
    "Characters.\nMake Sure There Is Enough Disk Space For The Operation.";
const char kWriteTrouble[] = "Trouble Writing File!";

bool confirm(const char* text) {
    return ShowMessageBox(mainHwnd, text, "NOTICE!", kBoxQuestionFlags, kBoxOkCancel, -1, -1) == kAnswerOk;
}

// --- defaults and the settings owned elsewhere ---------------------------------

template <typename T>
void take(T& to, const T& from) {
    // T can be a whole array here, which cannot be assigned, so bytes are copied: customTaper
    // moves as 12 values of 4 bytes, 48 in all.
    std::memcpy(&to, &from, sizeof(T));
}

// The fields whose default is the setting in force.
void takeCurrentSettings(PrefsRecord& to, const PrefsRecord& from) {
    // What is missing from this list starts from the initialisers in PrefsRecord even if
    // refreshFromOwners has just read it: waveDisplay goes back to 1 and defaultTempo to 120000.
    // Fields listed here that no owner supplies carry over from the old prefs.
    take(to.midiControlInActive, from.midiControlInActive);
    take(to.midiControlOutActive, from.midiControlOutActive);
    take(to.sessionSampleRate, from.sessionSampleRate);
    take(to.sessionBits, from.sessionBits);
    take(to.ditherType, from.ditherType);
    take(to.defaultMuteSlope, from.defaultMuteSlope);
    take(to.defaultFaderSlope, from.defaultFaderSlope);
    take(to.peakDataCaching, from.peakDataCaching);
    take(to.regionAudioCaching, from.regionAudioCaching);
    take(to.sfPlayOutputDevice, from.sfPlayOutputDevice);
    take(to.edlUndoLevels, from.edlUndoLevels);
    take(to.fullMixerMetersOn, from.fullMixerMetersOn);
    take(to.otherMixerMetersOn, from.otherMixerMetersOn);
    take(to.meterPeakHold, from.meterPeakHold);
    take(to.meterPeakLineHeight, from.meterPeakLineHeight);
    take(to.meterResponse, from.meterResponse);
    take(to.meterFallSteps, from.meterFallSteps);
    take(to.faderTaper, from.faderTaper);
    take(to.customTaper, from.customTaper);
    take(to.defaultPanSlope, from.defaultPanSlope);
    take(to.sfFixedPositionScroll, from.sfFixedPositionScroll);
    take(to.syncAutoFormatDetect, from.syncAutoFormatDetect);
    take(to.syncTriggerRecordSrp, from.syncTriggerRecordSrp);
    take(to.mtcTriggerDelayFrames, from.mtcTriggerDelayFrames);
    take(to.mtcTriggerLatencySubframes, from.mtcTriggerLatencySubframes);
    take(to.mtcTriggerAdvanceSeconds, from.mtcTriggerAdvanceSeconds);
    take(to.syncAutoStopDetect, from.syncAutoStopDetect);
    take(to.stationPort, from.stationPort);
    take(to.automationGalleryPattern, from.automationGalleryPattern);
    take(to.removeSilenceGate, from.removeSilenceGate);
    take(to.snapGridSize, from.snapGridSize);
    take(to.autoSnapInSelectMode, from.autoSnapInSelectMode);
    take(to.samplesGridSize, from.samplesGridSize);
    take(to.timeGridSize, from.timeGridSize);
    take(to.smpteGridSize, from.smpteGridSize);
    take(to.tempoGridSize, from.tempoGridSize);
    take(to.frameRateCode, from.frameRateCode);
    take(to.includeOrphanAutomation, from.includeOrphanAutomation);
    take(to.dialogPosition, from.dialogPosition);
    take(to.hostName, from.hostName);
    take(to.slaveSyncLatency, from.slaveSyncLatency);
    take(to.commBaud, from.commBaud);
    take(to.commDataBits, from.commDataBits);
    take(to.commStopBits, from.commStopBits);
    take(to.commParity, from.commParity);
    take(to.realtimeResampleQuality, from.realtimeResampleQuality);
    take(to.buildResampleQuality, from.buildResampleQuality);
    take(to.autoSnapWhenShifting, from.autoSnapWhenShifting);
    take(to.ditherNonCorrelated, from.ditherNonCorrelated);
    take(to.ditherRandom, from.ditherRandom);
    take(to.hotChannelColor, from.hotChannelColor);
    take(to.soloMode, from.soloMode);
    take(to.soloBusOutDevice, from.soloBusOutDevice);
    take(to.soloBusLevel, from.soloBusLevel);
    take(to.remoteHotTrackLink, from.remoteHotTrackLink);
}

// The copied settings that have their own variable in another subsystem.
void refreshFromOwners(PrefsRecord& r) {
    // A setting added here needs a way back to its owner after a load, in copyToOwners or through
    // a setter, or the owner's old value would overwrite the loaded one at the next save.
    r.midiControlInActive = static_cast<std::uint32_t>(midiControlInActive);
    r.midiControlOutActive = static_cast<std::uint32_t>(midiControlOutActive);
    r.sessionSampleRate = sessionSampleRate;
    r.sessionBits = sessionBits;
    r.defaultMuteSlope = static_cast<std::uint32_t>(defaultMuteSlope);
    r.defaultFaderSlope = static_cast<std::uint32_t>(defaultFaderSlope);
    r.defaultPanSlope = static_cast<std::uint32_t>(defaultPanSlope);
    r.peakDataCaching = static_cast<std::uint32_t>(peakDataCaching);
    r.regionAudioCaching = static_cast<std::uint32_t>(regionAudioCaching);
    r.waveDisplay = static_cast<std::uint32_t>(waveDisplay);
    r.fullMixerMetersOn = static_cast<std::uint32_t>(fullMixerMetersOn);
    r.otherMixerMetersOn = static_cast<std::uint32_t>(otherMixerMetersOn);
    r.snapGridSize = snapGridSize;
    r.soloMode = soloMode;
    StoreMixerPreferences(r);
    // The default tempo and signature are the map's first row once it exists.
    if (tempoMap.tempo[0] != 0) {
        r.defaultTempo = tempoMap.tempo[0];
        r.defaultNumerator = tempoMap.numerator[0];
        r.defaultDenominator = tempoMap.denominator[0];
        r.defaultTicksPerQuarterX10 = tempoSegment.ticksPerQuarterX10;
    }
    r.frameRateCode = frameRateCode;
    r.timeDisplayMode = timeDisplayMode;
    // Reserved switches stay 0 so a later reader can give them a meaning.
    for (std::size_t i = 3; i < 10; ++i) r.ctrlInOff[i] = r.ctrlOutOff[i] = 0;
}

// Counterpart of refreshFromOwners, without its tempo, frame rate and time display.
// ApplyPreferences resets the tempo map, and the other two go through their setters in
// OpenPreferencesFile.
void copyToOwners(const PrefsRecord& r) {
    // The control threads read both switches while a file is opened.
    std::atomic_ref<std::int32_t>(midiControlInActive).store(static_cast<std::int32_t>(r.midiControlInActive));
    std::atomic_ref<std::int32_t>(midiControlOutActive).store(static_cast<std::int32_t>(r.midiControlOutActive));
    sessionSampleRate = r.sessionSampleRate;
    sessionBits = r.sessionBits;
    defaultMuteSlope = static_cast<std::int32_t>(r.defaultMuteSlope);
    defaultFaderSlope = static_cast<std::int32_t>(r.defaultFaderSlope);
    defaultPanSlope = static_cast<std::int32_t>(r.defaultPanSlope);
    peakDataCaching = static_cast<std::int32_t>(r.peakDataCaching);
    regionAudioCaching = static_cast<std::int32_t>(r.regionAudioCaching);
    waveDisplay = static_cast<std::int32_t>(r.waveDisplay);
    fullMixerMetersOn = static_cast<std::int32_t>(r.fullMixerMetersOn);
    otherMixerMetersOn = static_cast<std::int32_t>(r.otherMixerMetersOn);
    snapGridSize = r.snapGridSize;
    soloMode = r.soloMode;
}

// --- ranges ----------------------------------------------------------------------

template <typename T>
void keepWithin(T& value, const T& fallback, std::int64_t low, std::int64_t high) {
    // Widening to 64 bits lets signed and unsigned fields share one test: 0xFFFFFFFF in an
    // unsigned field is 4294967295 and fails the upper limit instead of passing for -1. Both
    // limits are allowed values. A misfit is not moved to the nearest limit: outBufferSamples of
    // 100000 becomes the fallback, not 65536.
    const auto v = static_cast<std::int64_t>(value);
    if (v < low || v > high) value = fallback;
}

// For settings with gaps in their range: sessionBits of 18 lies between 16 and 20 but matches
// neither, so it falls back.
template <typename T>
void keepOneOf(T& value, const T& fallback, std::initializer_list<std::int64_t> allowed) {
    for (std::int64_t a : allowed)
        if (static_cast<std::int64_t>(value) == a) return;
    value = fallback;
}

}  // namespace

// Builds the result in fresh from the initialisers, the program's folders and the settings in
// force. It works on a copy of prefs and writes record last, so record may be prefs itself.
void ResetPreferencesRecord(PrefsRecord& record) {
    PrefsRecord live = prefs;
    refreshFromOwners(live);
    PrefsRecord fresh;
    ProgramFolderPath(fresh.soundFilePlaybackPath, "Audio\\");
    ProgramFolderPath(fresh.peakFolder, "AltPeakData\\");
    ProgramFolderPath(fresh.sessionFolder, "Audio\\");
    ProgramFolderPath(fresh.mixTemplatePath, "Mix\\");
    takeCurrentSettings(fresh, live);
    record = fresh;
}

void EncodePreferencesImage(const PrefsRecord& record, std::uint8_t* image) {
    VisitPrefsFields(record, ImageEncoder{image});
}

void DecodePreferencesImage(const std::uint8_t* image, PrefsRecord& record) {
    VisitPrefsFields(record, ImageDecoder{image});
    // Bytes from a file need not contain a closing zero, while CopyPath and others take these
    // fields as C strings, so the text fields get a pass of their own before they are used.
    VisitPrefsFields(record, TextTerminator{});
}

// Values that index tables, divide, or pick a mode: anything outside the range
// the settings can take falls back to the value before the file was read.
void KeepPreferencesInRange(PrefsRecord& r, const PrefsRecord& d) {
    // A fallback is stored without a check, so d has to be in range already. A field with no line
    // here is taken as the file has it.
    for (std::size_t i = 0; i < 12; ++i) {
        keepWithin(r.waveOutIds[i], d.waveOutIds[i], -1, 0x7FFFFFFF);
        keepWithin(r.waveInIds[i], d.waveInIds[i], -1, 0x7FFFFFFF);
    }
    for (auto device : {&PrefsRecord::smpteOutDevice, &PrefsRecord::smpteInDevice, &PrefsRecord::midiCtrlOutDevice,
                        &PrefsRecord::midiCtrlInDevice, &PrefsRecord::mtcOutDevice, &PrefsRecord::mtcInDevice})
        keepWithin(r.*device, d.*device, -1, 0x7FFFFFFF);
    keepWithin(r.outBufferSamples, d.outBufferSamples, 16, 65536);
    keepWithin(r.inBufferSamples, d.inBufferSamples, 16, 65536);
    keepWithin(r.outPreloadBuffers, d.outPreloadBuffers, 1, 10);
    keepWithin(r.inPreloadBuffers, d.inPreloadBuffers, 1, 10);
    keepWithin(r.edgeScrollDivisor, d.edgeScrollDivisor, 1, 1000);
    keepOneOf(r.entryNamePosition, d.entryNamePosition, {0, 1, 2, 3, 10, 11, 12, 13});
    keepWithin(r.sessionSampleRate, d.sessionSampleRate, 1000, 1000000);
    keepOneOf(r.sessionBits, d.sessionBits, {16, 20, 24});
    keepWithin(r.ditherType, d.ditherType, 0, 3);
    // 0 to 11 matches the twelve entries of waveOutIds.
    keepWithin(r.sfPlayOutputDevice, d.sfPlayOutputDevice, 0, 11);
    keepWithin(r.edlUndoLevels, d.edlUndoLevels, 1, 99);
    keepOneOf(r.meterPeakHold, d.meterPeakHold, {1, 2, 20, 50});
    keepWithin(r.meterPeakLineHeight, d.meterPeakLineHeight, 0, 64);
    keepWithin(r.meterResponse, d.meterResponse, 1, 3);
    for (std::size_t i = 0; i < 2; ++i) keepWithin(r.meterFallSteps[i], d.meterFallSteps[i], 1, 1000);
    keepWithin(r.fullMixerLabelPosition, d.fullMixerLabelPosition, 0, 2);
    // 0 must not get in, since refreshFromOwners takes a first tempo of 0 to mean there is no map.
    keepWithin(r.defaultTempo, d.defaultTempo, 1, 999999999);
    keepWithin(r.defaultNumerator, d.defaultNumerator, 1, 99);
    keepWithin(r.defaultDenominator, d.defaultDenominator, 1, 64);
    keepWithin(r.defaultTicksPerQuarterX10, d.defaultTicksPerQuarterX10, 1, 99999999);
    keepWithin(r.timeDisplayMode, d.timeDisplayMode, kDisplayTime, kDisplaySamples);
    keepWithin(r.faderTaper, d.faderTaper, 0, 4);
    for (std::size_t i = 0; i < 6; ++i) {
        // One pass covers both halves: i = 2 checks entry 2 against 400 and entry 8 against 100.
        // Each entry is judged alone, with no test that the values rise.
        keepWithin(r.customTaper[i], d.customTaper[i], 0, 400);
        keepWithin(r.customTaper[6 + i], d.customTaper[6 + i], 0, 100);
    }
    keepWithin(r.mtcTriggerDelayFrames, d.mtcTriggerDelayFrames, 0, 100);
    keepWithin(r.mtcTriggerLatencySubframes, d.mtcTriggerLatencySubframes, 0, 400);
    keepWithin(r.mtcTriggerAdvanceSeconds, d.mtcTriggerAdvanceSeconds, 1, 10);
    keepWithin(r.monitorSwitching, d.monitorSwitching, 0, 3);
    keepWithin(r.samplesGridSize, d.samplesGridSize, 1, 1000000);
    keepWithin(r.timeGridSize, d.timeGridSize, 1, 10000);
    keepWithin(r.smpteGridSize, d.smpteGridSize, 1, 1000);
    keepWithin(r.tempoGridSize, d.tempoGridSize, 1, 0x7FFFFFFF);
    keepWithin(r.frameRateCode, d.frameRateCode, 1, 10);
    keepWithin(r.dialogPosition, d.dialogPosition, 0, 9);
    keepWithin(r.monitorConfiguration, d.monitorConfiguration, 0, 2);
    keepWithin(r.wheelMode, d.wheelMode, 0, 1);
    keepWithin(r.stationMode, d.stationMode, 0, 3);
    keepWithin(r.slaveSyncLatency, d.slaveSyncLatency, -4096, 4096);
    keepWithin(r.ctrlTrackCommPort, d.ctrlTrackCommPort, 0, 2);
    keepOneOf(r.commDataBits, d.commDataBits, {7, 8});
    keepWithin(r.commStopBits, d.commStopBits, 0, 2);
    keepWithin(r.commParity, d.commParity, 0, 4);
    keepWithin(r.realtimeResampleQuality, d.realtimeResampleQuality, 0, 4);
    keepWithin(r.buildResampleQuality, d.buildResampleQuality, 0, 4);
    keepWithin(r.hotChannelColor, d.hotChannelColor, 0, 0xFFFFFF);
    keepWithin(r.recordLoopbackLatency, d.recordLoopbackLatency, 0, 999999);
    keepWithin(r.sequentialAppendFormat, d.sequentialAppendFormat, 0, 1);
    keepWithin(r.soloMode, d.soloMode, 0, 2);
    keepWithin(r.soloBusOutDevice, d.soloBusOutDevice, 0, 11);
    keepWithin(r.soloBusLevel, d.soloBusLevel, 0, 400);
    keepOneOf(r.priorityClass, d.priorityClass, {32, 128, 256});
    keepWithin(r.screenOverrideWidth, d.screenOverrideWidth, 1, 32767);
    keepWithin(r.screenOverrideHeight, d.screenOverrideHeight, 1, 32767);
    keepWithin(r.qdvInputTapPoint, d.qdvInputTapPoint, 0, 2);
}

// A file that cannot be opened gives kPrefsMissing without a warning; a failed read or an old
// version warns. prefs is replaced in each of these cases.
std::int32_t LoadPreferencesFrom(const char* path) {
    PrefsRecord defaults;
    ResetPreferencesRecord(defaults);
    // Set before the file is touched, so each early return below leaves a complete default record
    // to apply.
    prefs = defaults;
    const plat::FileH file =
        plat::createFile(path, plat::kGenericRead, plat::kShareRead, plat::kOpenExisting, plat::kFileAttributeNormal);
    if (file == plat::kInvalidFile) return kPrefsMissing;

    std::uint8_t image[kPrefsImageBytes];
    // The image starts as the defaults, so a short file changes only what it covers: with 3000
    // bytes, skinFile at offset 3028 and the fields after it keep their defaults.
    EncodePreferencesImage(defaults, image);
    // Never more than the image holds, whatever the file's length.
    std::uint8_t* const buffer = sessionIoBuffer != nullptr ? sessionIoBuffer : image;
    std::uint32_t got = 0;
    // sessionIoBuffer is shared and loses its contents here, so no session reading or writing may
    // be using it, and it has to hold kPrefsImageBytes. A short read is no failure; got tells how
    // many bytes came.
    const bool read = plat::readFile(file, buffer, kPrefsImageBytes, &got);
    plat::closeHandle(file);
    if (!read) {
        ShowWarning(kReadTrouble);
        return kPrefsReadFailed;
    }
    // A file too short to hold its version has no version to accept.
    if (got < kVersionOffset + 4 || LoadLe32(buffer + kVersionOffset) < kPrefsVersion) {
        ShowWarning(kOutdated);
        return kPrefsOutdated;
    }
    if (buffer != image) std::memcpy(image, buffer, got);
    // Decoding and checking happen in a separate record, so prefs does not hold unchecked values
    // from the file in between.
    PrefsRecord loaded;
    DecodePreferencesImage(image, loaded);
    KeepPreferencesInRange(loaded, defaults);
    prefs = loaded;
    return kPrefsRead;
}

namespace {

void rememberFile(const char* path) { SplitFolderAndName(path, prefsFileFolder, prefsFileName); }

void defaultPrefsPath(char* path) { ProgramFolderPath(path, kDefaultPrefsFile); }

}  // namespace

void ApplyPreferences() {
    copyToOwners(prefs);
    CopyPath(lastSessionFolder, prefs.sessionFolder);
    CopyPath(librarySessionFolder, prefs.sessionFolder);
    CopyPath(lastSoundFileFolder, prefs.soundFilePlaybackPath);
    CopyPath(recordFolder, prefs.soundFileRecordPath);
    CopyPath(lastMixTemplateFolder, prefs.mixTemplatePath);
    // refreshFromOwners takes tempo and signature from the map's first row, so an old map left in
    // place would overwrite the loaded values at the next save.
    ResetTempoMap();
    SetResampleQuality(0, static_cast<std::int32_t>(prefs.realtimeResampleQuality));
    SetResampleQuality(1, static_cast<std::int32_t>(prefs.buildResampleQuality));
    if (prefs.screenOverride != 0) {
        desktopWidth = prefs.screenOverrideWidth;
        desktopHeight = prefs.screenOverrideHeight;
    }
    SetQdvInputTapPoint(prefs.qdvInputTapPoint);
    ApplyMixerPreferences();
}

void ReadPreferencesFile(const char* path, std::int32_t useDefault) {
    char chosen[260];
    if (useDefault != 0) {
        defaultPrefsPath(chosen);
    } else if (path != nullptr && path[0] != '\0') {
        CopyPath(chosen, path);
        rememberFile(chosen);
    } else {
        // A cancelled dialog returns before the load, so prefs and the owners stay as they were.
        std::strcpy(titleBuffer, "Open Preferences File");
        if (ShowOpenFileDialog(prefsFileName, prefsFileFolder, commonFileFilters, kPrefsFilterIndex, ".prf", nullptr,
                               mainHwnd, 1) == 0)
            return;
        CopyPath(chosen, dialogFilePath);
        rememberFile(chosen);
    }
    // The result is not needed here: whatever went wrong, prefs holds a full record of defaults to
    // apply.
    LoadPreferencesFrom(chosen);
    ApplyPreferences();
}

std::int32_t SavePreferencesTo(const char* path) {
    // The owners may have changed since the last load, so their values are taken into prefs first.
    refreshFromOwners(prefs);
    // A loaded record carries the tag and version of its file, so one read from version 11 goes
    // out as 10.
    std::memcpy(prefs.tag, "ZUNVORKEL PREFERENCES STRUCT   ", 32);
    prefs.version = kPrefsVersion;
    std::memcpy(prefs.endTag, "ZUNVORKEL END STRUCT           ", 32);
    std::uint8_t image[kPrefsImageBytes];
    EncodePreferencesImage(prefs, image);
    const std::int32_t saved = WriteFileReplacing(path, image, kPrefsFileBytes);
    if (saved == kSaveCreateFailed) ShowWarning(kCreateTrouble);
    if (saved == kSaveWriteFailed) ShowWarning(kWriteTrouble);
    return saved;
}

void WritePreferencesFile(std::int32_t asDefault) {
    char chosen[260];
    if (asDefault != 0) {
        if (!confirm("Save Current Preference Settings As The Default?")) return;
        defaultPrefsPath(chosen);
    } else {
        std::strcpy(titleBuffer, "Save Preferences File");
        // Until a file has been named the folder is empty, and the dialog starts in the program
        // folder.
        const char* folder = prefsFileFolder[0] != '\0' ? prefsFileFolder : programFolder;
        if (ShowSaveFileDialog(prefsFileName, folder, commonFileFilters, kPrefsFilterIndex, ".prf", 1, mainHwnd, 1,
                               -1, -1) == 0)
            return;
        CopyPath(chosen, saveFileName);
        rememberFile(chosen);
    }
    SavePreferencesTo(chosen);
}

void ClearDefaultPreferences() {
    if (!confirm("Clear The Default Preference File?")) return;
    char path[260];
    defaultPrefsPath(path);
    // The result is ignored, so a file that does not exist counts as cleared. The next default
    // load then finds nothing and applies the defaults.
    plat::deleteFile(path);
}

void OpenPreferencesFile() {
    // Needed only if the session stays open; after a load the link follows prefs.qdvLink instead.
    const bool qdvWasLinked = qdvLinkActive != 0;
    if (qdvWasLinked) UnlinkFromQdv(1);
    PauseRegionCacheThread();
    // A result other than 0 abandons the change while the devices are still open, so only the link
    // and the cache thread need putting back.
    if (CloseSession(0, 1, 1) != 0) {
        if (qdvWasLinked) LinkToQdv();
        ResumeRegionCacheThread();
        return;
    }
    // These calls toggle, so each is made only when its switch is on; otherwise it would turn the
    // control on. They come before the MIDI devices are closed.
    if (midiControlInActive != 0) ToggleMidiControlIn();
    if (midiControlOutActive != 0) ToggleMidiControlOut();
    CloseMidiDevices();
    CloseSyncDevices();
    CloseAsioDriver();
    // If the dialog is cancelled, prefs is unchanged and the steps below reopen the devices from
    // the old settings.
    ReadPreferencesFile(nullptr, 0);
    // copyToOwners leaves these two out, so the setters have to pass on the loaded values;
    // otherwise the next save would write the old ones back.
    SetSmpteFrameRate(prefs.frameRateCode);
    SetTimeDisplayMode(prefs.timeDisplayMode);
    RebindAudioDeviceNames();
    AllocDeviceBuffers();
    OpenMidiDevices();
    OpenSyncDevices();
    RefreshMenuStates();
    DrawMultiTrackTitle(1);
    OpenAsioDriver();
    if (prefs.midiControlTemplatePath[0] != '\0') ReadMidiControlTemplate(prefs.midiControlTemplatePath);
    if (prefs.ctrlTrackCommPort == 1 || prefs.ctrlTrackCommPort == 2) OpenCommPort(prefs.ctrlTrackCommPort);
    SetPriorityClassOption(prefs.priorityClass, 1);
    SetThreadAffinities(static_cast<std::int32_t>(prefs.forceSingleCpu));
    if (prefs.qdvLink != 0) LinkToQdv();
    // Each way out after the pause has to make this call, or the cache thread stays paused.
    ResumeRegionCacheThread();
}
