// Opening sound files into the SoundFile view from regions, library items and
// the entry under the MultiTrack cursor, keeping the two cursors in step for a
// file opened from an entry, and the SoundFile play commands with their refusals.
#include <algorithm>
#include <cstdio>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/view_management.h"
#include "engine/console_link.h"
#include "engine/devices.h"
#include "engine/engine_buffers.h"
#include "engine/engine_preparation.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"
#include "platform/fs/paths.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "session/session_file.h"
#include "plugins/module_hosts.h"
#include "session/library_slots.h"
#include "session/mt_edits.h"
#include "session/session_tables.h"
#include "session/sound_files.h"
#include "sync/stations.h"
#include "sync/time_formats.h"
#include "views/list_views.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

namespace {

constexpr std::uint32_t kMenuItem = 40122;
// variSpeed is a fixed-point factor with this value as normal speed, so 200000000 plays twice as
// fast.
constexpr std::uint32_t kUnitySpeed = 100000000;

bool hasFile() { return sfView.info.handle != 0; }

// Steps 2 to 7 of an open from a region: the file, the device, zoom and
// scale, marks and cursor, the window.
std::int32_t openRegion(const RegionInfo& region, const SoundFileInfo& file, std::uint32_t offset, std::int32_t device) {
    SoundFileViewState& v = sfView;
    // Kept because opening a file may replace these settings; a locked view gets them back below.
    const std::uint32_t zoom = v.samplesPerPixel, ppsBefore = v.pixelsPerSample;
    const std::uint32_t scale = v.waveformScale;
    char path[260];
    // The precision limits the copy to the array's size, so a path that fills it without a
    // terminating zero is still read within bounds.
    std::snprintf(path, sizeof path, "%.*s", int(sizeof file.path), file.path);
    // A file already in the view is not opened again; only its marks, cursor and display settings
    // change.
    if (!hasFile() || !plat::equalNoCase(path, v.path)) {
        if (OpenSoundFileQuiet(path) != 0) return 1;
        v.waveformDirty = 0;
    }
    // A locked view keeps its output device. Otherwise the number is forced into 0 to 11, so -1
    // becomes 0.
    if (v.viewLock == 0) v.outputDevice = std::clamp(device, 0, 11);
    v.verticalOffset = 0;
    if (v.viewLock != 0) {
        v.samplesPerPixel = zoom, v.pixelsPerSample = ppsBefore, v.waveformScale = scale;
    } else {
        v.pixelsPerSample = 0;
        // A zoom and scale that are both 1 count as nothing stored, and the view keeps its earlier
        // values. Otherwise each is taken separately, and -1 leaves that setting alone.
        if (region.zoom == 1 && region.scale == 1) {
            v.samplesPerPixel = zoom, v.waveformScale = scale;
        } else {
            // The cast comes before the clamp: a stored 0 becomes 1, while a negative value other
            // than -1 turns into a huge number and gives 2097152.
            if (region.zoom != -1) v.samplesPerPixel = std::clamp<std::uint32_t>(std::uint32_t(region.zoom), 1, 2097152);
            if (region.scale != -1) v.waveformScale = std::clamp<std::uint32_t>(std::uint32_t(region.scale), 128, 8388608);
        }
    }
    v.markBegin = region.start;
    v.markEnd = region.end;
    v.cursor = v.playStart = region.start + offset;
    // Declares the origin unset before the cursor update, so the previous file's scroll position
    // is not carried over.
    v.originSample = 0xFFFFFFFFu;
    v.drawnMarkRect = plat::Rect{};
    UpdateSoundFileCursor();
    RedrawSoundFileWaveform(1);
    if (v.hwnd != 0 && plat::isWindowVisible(v.hwnd)) {
        FocusView(v.hwnd);
    } else if (v.hwnd != 0) {
        plat::showWindow(v.hwnd, plat::kShowShow);
        plat::bringWindowToTop(v.hwnd);
        plat::updateWindow(v.hwnd);
        SetMenuCheck(kMenuItem, true);
        if (sampleInfo.hwnd != 0) {
            plat::showWindow(sampleInfo.hwnd, plat::kShowShow);
            plat::updateWindow(sampleInfo.hwnd);
        }
    }
    // Comes after the window is shown because the label goes directly onto it, and the device may
    // have changed above.
    DrawSfDeviceLabel(1);
    ShowSfCursorSampleLevels();
    return 0;
}

// The route of a track to its first output's first device pair, -1 when it ends nowhere.
std::int32_t routedDevice(std::int32_t track) {
    // Only the first output the track feeds is followed. If that one reaches no device pair the
    // answer is -1, even when a later output would reach one.
    for (std::int32_t k = 0; k < 12; ++k) {
        if (mixerStaticParams[track][74 + k] == 0) continue;
        for (std::int32_t d = 0; d < 12; ++d)
            if (mixerStaticParams[54 + k][4 + d] != 0) return d;
        return -1;
    }
    return -1;
}

}  // namespace

// Region -1 means the one selected in the regions list; a given region is selected there instead.
// Returns 0 when opened and 1 when refused, which includes the engine not being idle.
std::int32_t OpenSoundFileInView(std::int32_t region, std::uint32_t offset, std::int32_t device) {
    if (engineState.load() != kEngineIdle) return 1;
    if (region == -1) {
        region = GetSelectedRegion(regionsView.listHwnd);
        if (region < 0) return 1;
    } else {
        SelectRegionInList(region);
    }
    RegionInfo info{};
    info.index = region;
    if (GetRegionInfo(&info) != 0) return 1;
    SoundFileInfo file{};
    file.index = info.file;
    if (GetSoundFileInfo(&file) != 0) return 1;
    return openRegion(info, file, offset, device);
}

std::int32_t OpenListedSoundFileInView(std::int32_t device, std::int32_t libraryIndex) {
    if (engineState.load() != kEngineIdle || libraryIndex < 0 || libraryIndex > 1) return 1;
    const std::int32_t line = GetSingleLibrarySelection(libraryIndex);
    if (line < 0) return 1;
    RegionInfo info{};
    SoundFileInfo file{};
    if (!ResolveLibraryItem(libraryIndex, line, &info, &file)) return 1;
    // In folder mode the item is a plain file without a region, so it is opened whole and no marks
    // are set from it.
    if (librarySlots[libraryIndex].folderMode != 0) {
        char path[260];
        std::snprintf(path, sizeof path, "%.*s", int(sizeof file.path), file.path);
        if (!hasFile() || !plat::equalNoCase(path, sfView.path)) {
            if (OpenSoundFile(path, 0, 1) != 0) return 1;
        }
        FocusView(sfView.hwnd);
        return 0;
    }
    return openRegion(info, file, 0, device);
}

std::int32_t OpenSoundFileAtMtCursor() {
    const std::int32_t track = trackOrder[std::clamp(hotTrack.hotRow, 0, kMtTrackCount - 1)];
    if (track == kVideoTrackNumber) {
        OpenVideoEntryInViewer(IsKeyDown(std::int32_t(plat::kVkControl)));
        return 0;
    }
    if (track < 0 || track >= kInputTracks) return 0;
    MtEntryCursor at{};
    FindMtEntryAt(std::int32_t(trackLayer[track]), track, mtCursor.cursor, &at);
    if (at.pastEnd != 0 || at.beforeStart != 0 || at.entry == nullptr) return 1;
    const std::int32_t routed = routedDevice(track);
    const std::int32_t device = routed >= 0 ? routed : kAuditionDevicePair;
    RegionInfo info{};
    info.index = at.region;
    if (GetRegionInfo(&info) != 0) return 1;
    SoundFileInfo file{};
    file.index = info.file;
    if (GetSoundFileInfo(&file) != 0) return 1;
    // From session samples to file frames: 48000 samples after the entry's start, in a 48000
    // session with a 44100 file, are 44100 frames. At double speed the next step makes that 88200.
    std::uint32_t offset = RescaleRounded(mtCursor.cursor - at.start, sessionSampleRate, file.sampleRate);
    const std::int32_t f = at.entry->variSpeed;
    if (f != -1 && f > 0) offset = MulDivRounded(offset, std::uint32_t(f), kUnitySpeed);
    const bool reversed = at.entry->reverse == 1;
    const std::uint32_t length = info.end > info.start ? info.end - info.start : 0;
    // A reversed entry plays its region from the end: the cursor shows the frame it plays.
    if (reversed) offset = offset < length ? length - 1 - offset : 0;
    if (OpenSoundFileInView(at.region, offset, device) != 0) return 1;
    // Set only after a successful open. It holds what SyncMtCursorToSoundFile needs to turn a file
    // position back into a session position.
    sfView.linkedEntry = SfLinkedEntry{1, at.start, file.sampleRate, f, reversed ? 1 : 0};
    return 0;
}

void SyncMtCursorToSoundFile() {
    SoundFileViewState& v = sfView;
    const SfLinkedEntry link = v.linkedEntry;
    // The link serves once: it is cleared even when the cursor lies outside the marks and the
    // MultiTrack cursor does not move.
    v.linkedEntry.on = 0;
    if (link.on == 0 || v.cursor < v.markBegin || v.cursor > v.markEnd) return;
    std::uint32_t frames = v.cursor - v.markBegin;
    // Undoes the mirroring done at the open: in a reversed region from 5000 to 6000, frame 5999 is
    // the entry's first, so the distance is 0.
    if (link.reverse != 0) frames = v.cursor < v.markEnd ? v.markEnd - 1 - v.cursor : 0;
    // The reverse of the conversion at the open: 88200 frames at 44100 become 96000 session
    // samples at 48000, and double speed halves them to 48000.
    std::uint32_t d = RescaleRounded(frames, link.fileRate, sessionSampleRate);
    if (link.variSpeed != -1 && link.variSpeed > 0) d = MulDivRounded(d, kUnitySpeed, std::uint32_t(link.variSpeed));
    mtCursor.cursor = mtCursor.playStart = link.entryStart + d;
    MoveMtCursorLine();
}

void ToggleSoundFilePlay() {
    if (!hasFile()) return;
    if (engineRunning.load() != 0) {
        RequestEngineStop();
        return;
    }
    const bool shift = IsKeyDown(std::int32_t(plat::kVkShift)) != 0, ctrl = IsKeyDown(std::int32_t(plat::kVkControl)) != 0;
    // Shift wins when both keys are down.
    StartSoundFilePlay(shift ? kEngineSfPlayMarked : ctrl ? kEngineSfLoopMarked : kEngineSfPlay);
}

void PlayRegionsSelection() {
    if (OpenSoundFileInView(-1, 0, kAuditionDevicePair) != 0) return;
    // The open moves the focus to the SoundFile view, so it is handed back to the list before play
    // starts.
    if (regionsView.hwnd != 0) FocusView(regionsView.hwnd);
    StartSoundFilePlay(kEngineSfPlayMarked);
}

void PlayLibrarySelection(std::int32_t libraryIndex) {
    if (OpenListedSoundFileInView(kAuditionDevicePair, libraryIndex) != 0) return;
    if (libraryIndex >= 0 && libraryIndex < 2 && libraryViews.hwnd[libraryIndex] != 0) FocusView(libraryViews.hwnd[libraryIndex]);
    // A folder item plays as a whole file; a library region plays between the marks its open has
    // set.
    StartSoundFilePlay(libraryIndex >= 0 && libraryIndex < 2 && librarySlots[libraryIndex].folderMode != 0 ? kEngineSfPlay
                                                                                                           : kEngineSfPlayMarked);
}

// Returns 0 once play has started and 1 on any refusal. The checks come before the engine settings
// change, and failures after the device is opened close it and set the engine idle again.
std::int32_t StartSoundFilePlay(std::int32_t state) {
    SoundFileViewState& v = sfView;
    if (!hasFile() || engineRunning.load() != 0 || engineState.load() != kEngineIdle || stationMode == kStationRemote) return 1;
    if (qdvLinkActive.load() != 0) {
        // The first word of the shared block carries each answer: non-zero for a live engine, then
        // its sample rate, then the latency. It is reused, so each answer must be read before the
        // next command.
        std::int32_t* shared = reinterpret_cast<std::int32_t*>(QdvSharedBlock());
        SendQdvCommand(116, 0);
        if (shared == nullptr || shared[0] == 0) {
            ShowWarning("QDV Link Is Active But The QDV Engine Is Not Live!");
            return 1;
        }
        SendQdvCommand(118, 0);
        if (std::uint32_t(shared[0]) != v.fileRate) {
            ShowWarning("QDV Link Is Active And The Zun And QDV SampleRate Do Not Match!");
            return 1;
        }
        // Cleared so that the sample rate just read can't be taken for the latency if nothing is
        // written.
        shared[0] = 0;
        SendQdvCommand(124, 0);
        qdvLinkLatency = shared[0];
    }
    if ((state == kEngineSfPlayMarked || state == kEngineSfLoopMarked) && v.markBegin == v.markEnd) {
        ShowWarning("No Currently Marked SF Area!");
        return 1;
    }
    const std::uint32_t length = SfFileFrames();
    // Nothing is left to play from here, so the cursor is put at the end of the file and play is
    // refused.
    if (v.playStart >= length) {
        v.cursor = length;
        ShowPosition(v.cursor, v.fileRate, 0, 1, 0);
        UpdateSoundFileCursor();
        return 1;
    }
    v.playRate = v.fileRate;
    engineSampleRate = std::int32_t(v.fileRate);
    engineBits = std::int32_t(v.fileBits);
    SetupSoundFilePlayBuffers(std::max<std::uint32_t>(prefs.outBufferSamples, 1024), prefs.inBufferSamples);
    SetEngineBufferSizes();
    if (CheckSfOutputDevice() != 0) return 1;
    if (OpenOutputDevice(v.fileRate, v.fileBits, v.outputDevice) != 0) {
        engineState = kEngineIdle;
        CloseOutputDevice(v.outputDevice);
        return 1;
    }
    v.playEnd = length;
    v.cursor = v.playStart;
    v.rangeBegin = v.loopBegin = v.markBegin;
    v.rangeEnd = v.loopEnd = v.markEnd;
    // The range, cursor and state are all in place before PrepareSfPlay runs; if it fails, the
    // state goes back to idle and the device is closed.
    engineState = state;
    if (PrepareSfPlay() != 0) {
        engineState = kEngineIdle;
        CloseOutputDevice(v.outputDevice);
        return 1;
    }
    // Fixed scrolling applies to plain play only, matching fixedScrollPlaying in the drawing code.
    if (v.fixedPositionScroll != 0 && state == kEngineSfPlay) {
        UpdateSoundFileCursor();
        DrawSfFixedScrollRuler(1);
    } else {
        ShowPosition(v.playStart, v.playRate, 0, 1, 0);
        MoveSfCursorLine();
    }
    PrimeDevices(-1);
    StartQdvSecondStream();
    return 0;
}

// Does nothing when the engine is already idle. The devices are stopped before the output is
// closed.
void FinishSoundFilePlayStop() {
    SoundFileViewState& v = sfView;
    if (engineState.load() == kEngineIdle) return;
    StopQdvSecondStream();
    StopDevices(v.outputDevice);
    CloseOutputDevice(v.outputDevice);
    sfPlayDevice = -1;
    ResetSfMeterPeaks();
    v.markEdge = 0;
    ShowPosition(v.cursor, v.fileRate, 0, 1, 0);
    if (v.fixedPositionScroll != 0) {
        // Puts the time scale back in place of the marker, which requires that fixedScrollPlaying
        // is already false.
        DrawSoundFileTimeline(1);
        // During fixed scrolling the column was recorded without a line being drawn, so there is
        // nothing to erase and the record is simply reset.
        v.drawnColumn = -1;
        ScrollSfToCursor();
    }
}
