// Export to sound files: selected regions copied raw into new WAVE files, and
// every input track layer rendered on its own through a one-track engine,
// either as its source plays on the timeline or through the track's own
// strip, without sends, returns, outputs or meters.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/program_resources.h"
#include "app/text_helpers.h"
#include "app/threads.h"
#include "engine/build_mix.h"
#include "engine/disk_read_ahead.h"
#include "engine/dither.h"
#include "engine/engine_buffers.h"
#include "engine/engine_preparation.h"
#include "engine/gain_stages.h"
#include "engine/mix_cycle.h"
#include "engine/mix_rings.h"
#include "engine/mix_stages.h"
#include "engine/recording.h"
#include "engine/sound_file_writer.h"
#include "engine/strip_block.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "platform/ui/messages.h"
#include "platform/ui/cursor.h"
#include "plugins/fx_modules.h"
#include "session/mt_edits.h"
#include "session/peak_files.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/sound_files.h"
#include "session/text_fields.h"
#include "views/multitrack.h"
#include "views/list_views.h"

// Writes audio from the session into new WAVE files, either selected regions one by one or a
// track's layers rendered alone. For a render, ExportTracksToSoundFiles makes a layer current and
// names the file, and ExportTrackLayer prepares a one-track engine, then repeats PullExportFrames
// and collects the frames for WriteExportBlock. The pull takes frames from the source ring and,
// with the mixer on, sends them through the strip in place. The idle engine's global state is
// taken over for this, so exports start only when nothing runs, and a stop reason ends the render.
char exportBaseFolder[260]{};
// Frames are gathered up to this size before a write: 262144 bytes are 32768 stereo frames of 8
// bytes.
std::uint32_t exportChunkBytes = 262144;
std::int32_t exportPacking = 2;
std::int32_t exportWithMixer{};
std::int32_t exportFormat{};
// 0 means no export file is open; the failure paths and the normal end all put it back to 0.
plat::FileH exportFile{};

namespace {

constexpr char kTroubleCreating[] =
    "Trouble Creating Or Opening File For Write Operation!\nCheck Track Label For Illegal FileName Characters.\n"
    "Make Sure There Is Enough Disk Space For The Operation.";

std::int32_t Notice(const char* text, std::int32_t buttons) {
    return ShowMessageBox(mainHwnd, text, "NOTICE!", kBoxQuestionFlags, buttons, -1, -1);
}

// A folder of the same name does not count as a file.
bool FileExists(const char* path) {
    const std::uint32_t a = plat::getFileAttributes(path);
    return a != plat::kInvalidFileAttributes && (a & plat::kFileAttributeDirectory) == 0;
}

// True when the session reads this file: replacing it would destroy material
// the session still plays.
bool SessionUsesFile(const char* path) {
    // Scans until the end mark or the capacity, whichever comes first; without a table no file is
    // in use.
    for (std::uint32_t i = 0; soundFileTable != nullptr && i < soundFileCapacity; ++i) {
        const SoundFileRecord& r = soundFileTable[i];
        if (r.state == kTableEnd) break;
        // The length is bounded by the field's size, so a path that fills the whole field is still
        // read within it. Letter case is ignored in the comparison.
        if (r.state == kStateSoundFile && plat::equalNoCase(path, std::string_view(r.path, TextFieldLength(r.path, sizeof r.path))))
            return true;
    }
    return false;
}

// Frames of the one playing track still wanted by a pull: the ring's fill,
// waiting for the disk side while the source has more to give.
std::uint32_t AvailableFrames(std::int32_t t) {
    for (;;) {
        const std::uint32_t fill =
            RingLead(ringWritePos[t].load(std::memory_order_acquire), ringReadPos[t], kTrackSourceRingBytes) / 8;
        // Returns 0 frames without waiting when the source has ended or preloadCounter is 0; any
        // other empty ring is refilled and looked at again.
        if (fill != 0 || sourceEnded[t].load(std::memory_order_acquire) != 0 || preloadCounter == 0) return fill;
        if (engineStopReason.load() != kStopNone) return 0;
        RefillSourceBuffers(-1, 0);
        // A source that cannot be read ends the export as a stop would.
        if (++preloadCounter >= 500) {
            std::int32_t none = kStopNone;
            // Sets the reason only if none is set yet, so an earlier stop keeps its own message.
            engineStopReason.compare_exchange_strong(none, std::int32_t{kStopSourceUnderrun});
            return 0;
        }
    }
}

// Runs the stages on the shared stripBlock, which the caller must have filled in first. The order
// matters to the sound: the fader comes after EQ, dynamics and pre-fader effects, so moving it
// does not change the level they receive.
void RunExportStrip(std::int32_t t) {
    ApplyInputTrim(t, 1);
    ApplyPolarity(t, 2);
    SwapLeftRight(t, 3);
    ApplyInputChannelMode(t, kInParamMode);
    // Exactly one of the two tests around the pre-fader patch holds, so EQ and dynamics run once,
    // on the side the track's setting picks.
    if (preFxBeforeEqDyn[t] == 0) RunEqAndDynamics(t);
    RunPreFaderFxPatch(t);
    if (preFxBeforeEqDyn[t] != 0) RunEqAndDynamics(t);
    ApplyMuteSoloGain(t);
    ApplyFaderGain(t);
    ApplyPanGains(t, kInParamPan);
    RunPostFaderFxPatch(t);
}

}  // namespace

// Hands the block to the export writer slot, which StartBlockWriter must have set up.
// ExportTrackLayer takes a negative result as a failed write.
std::int32_t WriteExportBlock(const StereoFrame* frames, std::uint32_t bytes, std::int32_t) {
    return WriteExportFrames(kExportWriterSlot, frames, bytes);
}

// Reduces the engine to one playing track. The common preparation has to come first, since the
// words set here would otherwise be cleared by it.
void PrepareExportEngine(std::int32_t track, std::uint32_t outputSamples, std::uint32_t inputSamples) {
    // The common preparation clears every mix word; no channel takes part yet.
    PrepareEngineChannels(outputSamples, inputSamples, 1, 1);
    for (std::int32_t t = 0; t < 48; ++t) trackActive[t] = trackPlayedLive[t] = 0;
    trackActive[track] = 1;
    activePlayTracks[0] = track;
    // The lists end at -1, so this leaves one entry in the play list, and the -1 in first place
    // below empties the others.
    activePlayTracks[1] = -1;
    liveInputTracks[0] = returnList[0] = deviceReturnList[0] = auxBusList[0] = outputList[0] = -1;
    activePlayTrackCount = 1;
    liveTracksInMix = deviceReturnsInUse = xyOutputsInUse = 0;
    endedSourceCount = 0;
    tracksAtEnd = 0;
    // The layer comes from trackLayer, masked to 0 to 3, so the wanted layer must already be
    // current.
    AllocTrackSourceBuffers(static_cast<std::int32_t>(trackLayer[track] & 3), track, 0);
    SetEngineBufferSizes();
}

// Gathers up to mixFrames frames in mixWorkBuffer, in several pieces when automation falls inside
// the block. The engine lock is held throughout. A result of 0 tells ExportTrackLayer that the
// render is over.
std::uint32_t PullExportFrames() {
    std::lock_guard<plat::Lock> hold(engineLock);
    const std::int32_t t = activePlayTracks[0];
    if (t < 0 || t >= 48) return 0;
    const TrackSourceRing& source = trackSourceRings[t];
    std::uint32_t pulled = 0;
    while (pulled < mixFrames && trackAtEnd[t] == 0 && source.playRing != nullptr) {
        if (engineStopReason.load() != kStopNone) break;
        // The ring's level is checked once per pull; if it still runs empty, AvailableFrames
        // refills it.
        if (pulled == 0) RefillIfLow();
        const std::uint32_t available = AvailableFrames(t);
        std::uint32_t n = available < mixFrames - pulled ? available : mixFrames - pulled;
        if (available < mixFrames && sourceEnded[t].load(std::memory_order_acquire) != 0) {
            trackAtEnd[t] = 1;
            ++tracksAtEnd;
        }
        if (n == 0) break;
        bool atAutomation = false;
        const std::uint32_t due = DueAutomation(channelMix[t].automationNext);
        // Ends the piece where the next automation is due, so the new values apply from that exact
        // frame. At position 10000 with 10300 due, a piece of 1024 is cut to 300.
        if (exportWithMixer != 0 && due > trackMixPosition[t] && due - trackMixPosition[t] < n) {
            n = due - trackMixPosition[t];
            atAutomation = true;
        }
        StereoFrame* block = mixWorkBuffer + pulled;
        // The strip works on this copy, so the ring's own data is left unchanged.
        CopyFramesFromRing(source.playRing, kTrackSourceRingBytes, ringReadPos[t], block, n);
        if (exportWithMixer != 0) {
            stripBlock.frames = block;
            stripBlock.frameCount = n;
            stripBlock.byteCount = n * 8;
            // The stages see the position of the piece's first frame, so trackMixPosition must
            // advance only after they have run.
            stripBlock.position = trackMixPosition[t];
            stripBlock.channel = t;
            RunExportStrip(t);
        }
        // Moved only after the copy, and with release order, because the disk side may refill the
        // space as soon as it sees the new position.
        ringReadPos[t].store(RingAdvance(ringReadPos[t].load(std::memory_order_relaxed), n * 8, kTrackSourceRingBytes),
                             std::memory_order_release);
        trackMixPosition[t] += n;
        pulled += n;
        // Also covers a piece that reached the due position by its own length, without being cut.
        if (exportWithMixer != 0 && (atAutomation || trackMixPosition[t] == due)) AdvanceTrackAutomation(t);
    }
    // Starts the count of waits again for the next pull, but leaves 0 alone, since 0 means not to
    // wait at all.
    if (preloadCounter != 0) preloadCounter = 1;
    return pulled;
}

// Renders the track's current layer into one file. Returns 0 when it finished or there was nothing
// to write, and 1 when the user cancelled, the engine stopped or a write failed, which makes the
// caller give up the remaining tracks.
std::int32_t ExportTrackLayer(const char* path, std::int32_t track, std::int32_t withMixer) {
    if (engineRunning.load() != 0 || engineState.load() != kEngineIdle) return 0;
    if (track < 0 || track >= 48) return 0;
    // FindTrackEndPosition leaves its answer in sessionEndPosition, so the session's own value is
    // saved first and put back afterwards.
    const std::uint32_t sessionEnd = sessionEndPosition;
    FindTrackEndPosition(track);
    const std::uint32_t trackEnd = sessionEndPosition;
    sessionEndPosition = sessionEnd;
    if (trackEnd == 0) return 0;
    std::uint32_t start = 0, end = trackEnd;
    // A marked range replaces the whole track; equal marks count as no range.
    if (mtMarks.markBegin < mtMarks.markEnd) start = mtMarks.markBegin, end = mtMarks.markEnd;
    if (start >= end) return 0;

    // The render runs at the session's rate and bit depth. These are set before the preparation
    // and before the file format is chosen from engineBits.
    engineSampleRate = static_cast<std::int32_t>(sessionSampleRate);
    engineBits = static_cast<std::int32_t>(sessionBits);
    engineDitherType = static_cast<std::int32_t>(prefs.ditherType);
    exportWithMixer = withMixer;
    PrepareExportEngine(track, prefs.outBufferSamples, prefs.inBufferSamples);

    // The first entry reaching into the range decides the channel layout.
    const std::uint32_t layer = trackLayer[track] & 3;
    const MtEntry* list = mtEntryLists[layer][track];
    std::int32_t mono = -1;
    for (std::int32_t i = 0; list != nullptr && i < mtEntryCount[layer][track] && list[i].type != -1; ++i) {
        // An entry ending exactly at start still counts as reaching into the range.
        if (list[i].end < start) continue;
        if (list[i].start < end) {
            const std::int32_t r = list[i].region;
            const std::int32_t f = r >= 0 && std::uint32_t(r) < regionCapacity ? regionTable[r].file : -1;
            // Mono needs a valid region, a valid file and one channel; a broken reference falls
            // back to stereo.
            mono = f >= 0 && std::uint32_t(f) < soundFileCapacity && soundFileTable[f].channels == 1 ? 1 : 0;
        }
        break;
    }
    // No entry touches the range. Leaving before the file is created avoids an empty file on disk.
    if (mono < 0) return 0;

    exportFormat = SampleFormatFromBits(engineBits, mono, exportPacking);
    exportFile = plat::createFile(path, plat::kGenericRead | plat::kGenericWrite, plat::kShareRead | plat::kShareWrite,
                                  plat::kCreateAlways, plat::kFileFlagWriteThrough);
    // The global must not keep the invalid handle value, since 0 is its mark for no file.
    if (exportFile == plat::kInvalidFile) {
        exportFile = 0;
        return 0;
    }
    SoundFileInfo header{};
    header.handle = exportFile;
    header.formatCode = exportFormat;
    header.sampleRate = sessionSampleRate;
    if (WriteWaveHeader(&header) != 0) {
        plat::closeHandle(exportFile);
        exportFile = 0;
        return 0;
    }
    StartBlockWriter(kExportWriterSlot, exportFile, 0, exportFormat);

    char progress[64];
    std::snprintf(progress, sizeof progress, "Exporting [T%02u - L%02u]... {Esc} To Cancel", unsigned(track + 1),
                  unsigned(layer + 1));
    SetRenderProgress(progress, start, end);
    PrepareBuildMixRender(start, end, kFxStartBuildMix);
    // From here on there is no early return, so LeaveRenderState below is reached on each way out
    // of the loop.
    EnterRenderState(1);

    auto* collected = reinterpret_cast<StereoFrame*>(exportTrackBuffer);
    std::uint32_t pos = start, frames = 0;
    std::int32_t result = 0;
    bool writeFailed = false;
    // Empties the collection even after a failed write, so the closing write for a cancelled
    // export does not try the same frames again.
    const auto write = [&](std::int32_t final) {
        if (WriteExportBlock(collected, frames * 8, final) < 0) writeFailed = true;
        frames = 0;
        return !writeFailed;
    };
    for (bool finished = false; !finished;) {
        const std::uint32_t n = PullExportFrames();
        if (n == 0) {
            finished = true;
        } else {
            // Cuts the last pull at the end of the range. With pos 9000, end 9600 and 1024 pulled
            // frames, 600 are kept.
            const std::uint32_t take = pos + n < end ? n : end - pos;
            std::memcpy(collected + frames, mixWorkBuffer, std::size_t{take} * 8);
            frames += take;
            pos += take;
            finished = pos >= end;
        }
        // The test comes after the copy, so the collection can exceed exportChunkBytes by almost
        // one pull. exportTrackBuffer must hold the chunk size plus mixFrames frames.
        if (finished || frames * 8 >= exportChunkBytes) {
            if (!write(finished ? 1 : 0)) break;
        }
        // Asked after a pull that did not finish the range; a render that is already complete
        // cannot be turned into a cancelled one.
        if (!finished && RenderShouldEnd(pos)) {
            result = 1;
            break;
        }
    }
    // A cancelled export keeps what it pulled.
    if (frames != 0 && !writeFailed) write(1);
    // A stopped engine makes the pull return 0, which looks like a normal end, so the reason is
    // checked here. It is cleared after being shown, as it would otherwise end the next render
    // too.
    if (engineStopReason.load() != kStopNone) {
        HideProgressBar();
        ShowEngineStopText(engineStopReason.load());
        ClearEngineStopReason();
        result = 1;
    }
    LeaveRenderState();
    // Needs the handle still open, and comes after the last block has been handed to the writer.
    FixWaveHeader(exportFile);
    plat::closeHandle(exportFile);
    exportFile = 0;
    HideProgressBar();
    ClearFxBufferChangeFlag();
    if (writeFailed) {
        ShowEngineWarning("Trouble Writing File!");
        result = 1;
    }
    return result;
}

// Asks for layers and a base name, then renders each chosen layer to its own file. With base Song,
// an unlabelled third track and all layers wanted, the second layer becomes Song_Track_03_02.wav.
void ExportTracksToSoundFiles(std::int32_t withMixer) {
    if (engineRunning.load() != 0 || engineState.load() != kEngineIdle) return;
    const std::int32_t layers =
        Notice("Include All Layers?\n(If You Answer NO, Only The Current Top Layer Will Be Included.)", kBoxYesNoCancel);
    if (layers != kAnswerYes && layers != kAnswerNo) return;
    const bool allLayers = layers == kAnswerYes;

    char folder[300] = {}, name[260] = {};
    if (sessionPath[0] != '\0') {
        std::snprintf(folder, sizeof folder, "%s", sessionPath);
        StripFileName(folder);
        GetFileNamePart(sessionPath, name);
    } else {
        if (lastSessionFolder[0] != '\0') std::snprintf(folder, sizeof folder, "%s", lastSessionFolder);
        else ProgramFolderPath(folder, "Audio\\");
        std::snprintf(name, sizeof name, "%s", "Untitled.edl");
    }
    // The folder of the last track export wins over the session's folder and the defaults.
    if (exportBaseFolder[0] != '\0') std::snprintf(folder, sizeof folder, "%s", exportBaseFolder);
    if (char* dot = std::strrchr(name, '.')) *dot = '\0';
    // The count leaves room for the terminator, which strncat adds beyond it.
    std::strncat(name, ".wav", sizeof name - std::strlen(name) - 1);
    char ownName[260] = {};
    if (sessionPath[0] != '\0') {
        std::snprintf(ownName, sizeof ownName, "%s", sessionPath);
        char* slash = std::strrchr(ownName, '\\');
        // The dot is searched from the last backslash on, so a dot in a folder name is not taken
        // for an extension.
        if (char* dot = std::strrchr(slash != nullptr ? slash : ownName, '.')) *dot = '\0';
        std::strncat(ownName, ".wav", sizeof ownName - std::strlen(ownName) - 1);
    }
    static const char* const kAllFiles[] = {"All Files  *.*", "*.*", nullptr};
    char chosen[260] = {};
    for (;;) {
        std::snprintf(titleBuffer, sizeof titleBuffer, "%s", "Export Path And Base Name");
        if (ShowSaveFileDialog(name, folder, kAllFiles, 0, ".wav", 1, mainHwnd, 1, -1, -1) == 0 || saveFileName[0] == '\0')
            return;
        std::snprintf(chosen, sizeof chosen, "%s", saveFileName);
        // Shows the dialog again until the name differs from the session's path with .wav as
        // extension. An unsaved session has no path to collide with.
        if (ownName[0] == '\0' || !plat::equalNoCase(chosen, ownName)) break;
        Notice("Export Name And/Or Path Must Be Different From Current Session Name And/Or Path!", kBoxOk);
    }

    // Paused until all files are done. No return may be added before the matching resume at the
    // end, or the thread would stay paused.
    PauseRegionCacheThread();
    std::snprintf(exportBaseFolder, sizeof exportBaseFolder, "%s", chosen);
    StripFileName(exportBaseFolder);
    CloseSoundFileView(1);
    char base[260];
    std::snprintf(base, sizeof base, "%s", chosen);
    {
        char* slash = std::strrchr(base, '\\');
        if (char* dot = std::strrchr(slash != nullptr ? slash : base, '.')) *dot = '\0';
    }
    // A track selected by its label counts as selected, as it does for play.
    const bool anySelected = trackSelection.numberCount > 0 || trackSelection.labelCount > 0;
    bool cancelled = false;
    for (std::int32_t t = 0; t < 48 && !cancelled; ++t) {
        if (trackDisabled[t] != 0) continue;
        // With nothing selected, all tracks that are not disabled are exported.
        if (anySelected && trackSelection.numberSelected[t] == 0 && trackSelection.labelSelected[t] == 0) continue;
        const std::int32_t row = FindTrackRow(t);
        const std::uint32_t ownLayer = trackLayer[t] & 3;
        bool madeCurrent = false;
        // Runs over layers 0 to 3, or over the track's own layer alone.
        for (std::uint32_t layer = allLayers ? 0 : ownLayer; layer < (allLayers ? 4u : ownLayer + 1) && !cancelled;
             ++layer) {
            const MtEntry* list = mtEntryLists[layer][t];
            if (list == nullptr || mtEntryCount[layer][t] <= 0 || list[0].type == -1) continue;
            if (!madeCurrent) SelectTrack(t, 0), madeCurrent = true;
            // ExportTrackLayer and PrepareExportEngine read the layer from trackLayer, so it must
            // be switched before the call.
            SetTrackLayer(static_cast<std::int32_t>(layer), row);
            char suffix[64];
            if (channelLabels[t][0] != '\0') std::snprintf(suffix, sizeof suffix, "_%.23s", channelLabels[t]);
            else std::snprintf(suffix, sizeof suffix, "_Track_%02u", unsigned(t + 1));
            if (allLayers) {
                const std::size_t used = std::strlen(suffix);
                std::snprintf(suffix + used, sizeof suffix - used, "_%02u", unsigned(layer + 1));
            }
            // Labels are free text, so characters not fit for a file name are dealt with here; the
            // base was chosen as a path already.
            SanitizeFileName(suffix);
            char path[260];
            // snprintf returns the length it needed, so a value of 260 or more means the path was
            // cut. The layer is passed over rather than written under a shortened name.
            if (std::snprintf(path, sizeof path, "%s%s.wav", base, suffix) >= static_cast<int>(sizeof path)) continue;
            // Never replace material the session plays, nor the peaks drawn from it.
            if (SessionUsesFile(path)) {
                ShowWarning(kTroubleCreating);
                continue;
            }
            char peakPath[260] = {};
            // A peak file left from a replaced sound file would no longer match its audio.
            if (MakePeakPath(path, peakPath)) plat::deleteFile(peakPath);
            cancelled = ExportTrackLayer(path, t, withMixer) != 0;
        }
        // Gives the track back the layer it had, also after a cancel.
        if (madeCurrent) SetTrackLayer(static_cast<std::int32_t>(ownLayer), row);
    }
    ResumeRegionCacheThread();
}

// Exports the selected regions in list order. A failure or a refused overwrite ends the whole run,
// and files already written stay.
void ExportRegionsToSoundFiles() {
    const std::int32_t count = GetSelectedRegions(regionsView.listHwnd);
    if (count <= 0) return;
    std::int32_t regions[5000];
    // Works from a copy, so later changes to the shared selection list cannot disturb the loop.
    std::memcpy(regions, listSelection, sizeof(std::int32_t) * static_cast<std::size_t>(count));

    char start[300] = {};
    if (lastExportFolder[0] != '\0') std::snprintf(start, sizeof start, "%s", lastExportFolder);
    else if (lastSessionFolder[0] != '\0') std::snprintf(start, sizeof start, "%s", lastSessionFolder);
    else if (prefs.soundFilePlaybackPath[0] != '\0') std::snprintf(start, sizeof start, "%s", prefs.soundFilePlaybackPath);
    else ProgramFolderPath(start, "Audio\\");
    static const char* const kFolders[] = {"All Folders  *..", "*..", nullptr};
    std::snprintf(titleBuffer, sizeof titleBuffer, "%s", "Select Destination Folder");
    plat::Point mouse{};
    plat::getCursorPos(mouse);
    if (BrowseForFolder("Destination Folder", start, kFolders, 0, mainHwnd, mouse.x + 20, mouse.y + 20, 1) == 0) return;
    // The picker answers with a name inside the chosen folder.
    char folder[260];
    std::snprintf(folder, sizeof folder, "%s", dialogFilePath);
    // Drops the name the picker added; the backslash is then needed because file names are
    // appended directly.
    StripFileName(folder);
    AppendBackslash(folder);
    std::snprintf(lastExportFolder, sizeof lastExportFolder, "%s", folder);
    const bool withPeaks = Notice("Create ZunVorkel PeakData Files Also?", kBoxYesNo) == kAnswerYes;

    bool skipWarnings = false;
    for (std::int32_t k = 0; k < count; ++k) {
        RegionInfo region{};
        region.index = regions[k];
        if (GetRegionInfo(&region) != 0) return;
        SoundFileInfo file{};
        file.index = region.file;
        if (GetSoundFileInfo(&file) != 0) return;
        char name[520];
        std::snprintf(name, sizeof name, "%.127s", region.name);
        SanitizeFileName(name);
        char path[260];
        // A cut path would name a different file, so the export warns and ends here.
        if (std::snprintf(path, sizeof path, "%s%s.wav", folder, name) >= static_cast<int>(sizeof path)) {
            ShowWarning(kTroubleCreating);
            return;
        }
        if (FileExists(path) && !skipWarnings) {
            const std::int32_t answer = Notice(
                "File Already Exists!\nWould You Like To Overwrite The Existing File?\n\nPress {Ctrl} And Click OK To "
                "Skip All Similar Warnings",
                kBoxOkCancel);
            if (answer != kAnswerOk) return;
            // Ctrl is read right after the answer, while the user may still hold it. From then on,
            // existing files are overwritten without asking.
            skipWarnings = IsKeyDown(static_cast<std::int32_t>(plat::kVkControl)) != 0;
        }
        if (ExportRegionToFile(&region, &file, path, withPeaks ? 1 : 0) != 0) return;
        // Reached only after a successful export, so when the run ends early the regions still
        // selected are those not yet written.
        UnselectRegionInList(regions[k]);
    }
}
