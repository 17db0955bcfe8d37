// The session file writer: a 256-byte head and the chunks in their one fixed
// order, assembled in the shared session I/O buffer. Tables too large for the
// buffer go to the file straight from their memory. The file is written under
// a temporary name beside the old one and takes its name only once complete,
// so a failed save never costs the last good file. The same writer makes the
// undo states, with their kind in the head.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/program_resources.h"
#include "app/safe_save.h"
#include "app/text_helpers.h"
#include "app/view_management.h"
#include "engine/build_mix.h"
#include "engine/recording.h"
#include "mixer/automation.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "platform/ui/cursor.h"
#include "plugins/fx_modules.h"
#include "plugins/module_hosts.h"
#include "session/byte_order.h"
#include "session/library_slots.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_chunk_emit.h"
#include "session/session_file_layout.h"
#include "session/session_tables.h"
#include "sync/control_track.h"
#include "sync/stations.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"
#include "app/preferences.h"

// Tables go to the file as they lie in memory.
static_assert(std::endian::native == std::endian::little);

using namespace session_chunks;

namespace {

const char* const kAllFilesFilter[] = {"All Files  *.*", "*.*", nullptr};


// The index of a table's end marker, or capacity when it has none.
template <typename T>
std::uint32_t tableEnd(const T* table, std::uint32_t capacity) {
    // The bound is tested before the record is read, so a table without a marker never reads past
    // its end. Only the first four bytes of a record decide. With capacity 8 and the marker in
    // record 3 the result is 3; with no marker it is 8.
    std::uint32_t e = 0;
    while (table && e < capacity && *reinterpret_cast<const std::int32_t*>(&table[e]) != kTableEnd) ++e;
    return e;
}

// Records 0 up to and including the end marker, with the count word before them.
template <typename T>
void emitTable(Emitter& out, const T* table, std::uint32_t capacity) {
    // The count word includes the marker: three live records are announced as 4, and an empty
    // table as 1.
    const std::uint32_t end = tableEnd(table, capacity);
    out.word(std::int32_t(end + 1));
    out.word(std::int32_t(sizeof(T)));
    if (table && end != 0) out.bytes(table, std::size_t(end) * sizeof(T));
    // A table filled to its capacity holds no marker of its own, so this record of all one bits is
    // written in its place. The block then still closes with one record more than the live ones,
    // as the count word says.
    const T marker = [] {
        T m;
        std::memset(static_cast<void*>(&m), 0xFF, sizeof m);
        return m;
    }();
    out.bytes(end < capacity ? &table[end] : &marker, sizeof(T));
}

// Closes a run of lists. The four -1 words stand where a list would have its count, entry size,
// layer and track. It is written even when no list came before it.
void emitListEnd(Emitter& out) {
    out.tag(kTagEndOfList);
    for (int i = 0; i < 4; ++i) out.word(-1);
    out.flush();
}

// Layer and track count from zero in memory but from one in the tag: layer 0, track 4 gives
// "LAYER01 TRK05", and an automation list adds " A".
void emitListTag(Emitter& out, std::int32_t layer, std::int32_t track, bool automation) {
    // The spare bytes leave snprintf room for its terminator, while exactly kTagBytes go to the
    // file. The zero fill pads a text shorter than the tag.
    char tag[kTagBytes + 8] = {};
    std::snprintf(tag, sizeof tag, automation ? "LAYER%.2u TRK%.2u A" : "LAYER%.2u TRK%.2u", unsigned(layer + 1),
                  unsigned(track + 1));
    out.bytes(tag, kTagBytes);
}

void emitHead(Emitter& out, std::int32_t undoKindPlusOne) {
    // A save during play: the position thread moves the cursor and a marked end under the view lock.
    std::uint32_t cursor = 0, markBegin = 0, markEnd = 0;
    {
        // The three values are copied under one hold of the lock so that they belong together. The
        // lock is released before the rest of the head is built.
        std::lock_guard<plat::Lock> hold(mtViewLock);
        cursor = mtCursor.cursor;
        markBegin = mtMarks.markBegin;
        markEnd = mtMarks.markEnd;
    }
    // Words that no put() below sets stay zero in the file. The magic is copied without its
    // terminating null.
    std::uint8_t head[kSessionHeadBytes] = {};
    std::memcpy(head, kSessionMagic, sizeof kSessionMagic - 1);
    // Takes a word index, not a byte offset: word 3 lands at byte 12.
    auto put = [&](std::int32_t word, std::int32_t value) { StoreLe32(head + 4 * word, std::uint32_t(value)); };
    put(kHeadVersion, kSessionVersion);
    put(kHeadInputs, kInputTracks);
    put(kHeadAux, 6);
    put(kHeadOutputs, 12);
    put(kHeadVideo, 1);
    put(kHeadControl, 1);
    put(kHeadBanks, 1);
    put(kHeadChannels, kMixerChannels);
    put(kHeadParams, kChannelParams);
    put(kHeadZeroLocate, std::int32_t(zeroLocate));
    put(kHeadLayers, kLayers);
    put(kHeadLibrarySlots, 2);
    put(kHeadMarkBegin, std::int32_t(markBegin));
    put(kHeadMarkEnd, std::int32_t(markEnd));
    put(kHeadCtrlChannel, ctrlTrackMidiSettings.receiveChannel);
    put(kHeadPlayNote, ctrlTrackMidiSettings.playNote);
    put(kHeadStopNote, ctrlTrackMidiSettings.stopNote);
    put(kHeadTriggerActive, ctrlTrackMidiSettings.triggerActive);
    put(kHeadCursor, std::int32_t(cursor));
    put(kHeadKeyStart, std::int32_t(keyEntryStart));
    put(kHeadKeyEnd, std::int32_t(keyEntryEnd));
    put(kHeadKeyOffset, keyEntryOffset);
    put(kHeadKeyRow, keyEntryRow);
    put(kHeadVideoLayer, std::int32_t(trackLayer[kVideoTrackNumber]));
    // The argument is the undo kind plus one, with 0 for an ordinary save. A value of 3 stores
    // kind 2; both 0 and 1 store 0, so the head alone does not tell an ordinary save from undo
    // kind 0.
    put(kHeadUndoKind, undoKindPlusOne == 0 ? 0 : undoKindPlusOne - 1);
    put(kHeadRecordTap, recordTapBeforeEqDyn);
    out.bytes(head, sizeof head);
}

// WriteSessionFile picks the value: a save to a given path keeps the names, while a path chosen in
// the dialog gives Cleared for Save As and Empty for Save Copy As.
enum class BuildMixNames { AsTheyAre, Empty, Cleared };

// Save As clears the names first, so no pair record is left to write; Save
// Copy As writes them empty and keeps them.
void emitBuildMix(Emitter& out, BuildMixNames names) {
    // This changes the program's own names, not just the written ones. It has to run before the
    // loop below, which decides by the live paths which records to write.
    if (names == BuildMixNames::Cleared) {
        buildMixBaseName[0] = '\0';
        for (auto& name : buildMixPath) name[0] = '\0';
    }
    const bool empty = names != BuildMixNames::AsTheyAre;
    out.tag(kTagBuildMix);
    out.word(buildMixRate);
    out.word(buildMixBits);
    out.word(buildMixPacking);
    out.word(buildMixDither);
    out.field(empty ? "" : buildMixBaseName, kPathFieldBytes);
    out.word(buildMixBaseMono);
    for (std::int32_t p = 0; p < 12; ++p) {
        // Each record starts with its pair index, so unused pairs can be left out: with paths in
        // pairs 0 and 3 the file holds record 0, record 3 and the closing -1. With Empty the test
        // still sees the live path, so the record is written with a blank path and its channel
        // mode.
        if (buildMixPath[p][0] == '\0') continue;
        out.word(p);
        out.field(empty ? "" : buildMixPath[p], kPathFieldBytes);
        out.word(buildMixChannelMode[p]);
    }
    out.word(-1);
    out.flushWhenFull();
}

// Row 0's words, then the rows up to and including the end row.
void emitTempo(Emitter& out) {
    out.tag(kTagTempo);
    out.word(std::int32_t(tempoMap.tempo[0]));
    out.word(std::int32_t(tempoMap.numerator[0]));
    out.word(std::int32_t(tempoMap.denominator[0]));
    out.word(std::int32_t(tempoSegment.ticksPerQuarterX10));
    out.flush();
    out.tag(kTagTempoMap);
    // The count is taken once and used for both the count word and the loop, so the two agree. Row
    // 0 appears again here in full, although its tempo and meter already went out in the chunk
    // above.
    const std::int32_t rows = TempoMapRowCount();
    out.word(rows);
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::int32_t row[kTempoMapRowWords] = {
            tempoMap.startSample[r],          tempoMap.measureOffset[r],         std::int32_t(tempoMap.measure[r]),
            std::int32_t(tempoMap.beat[r]),   std::int32_t(tempoMap.tick[r]),    std::int32_t(tempoMap.tempo[r]),
            std::int32_t(tempoMap.numerator[r]), std::int32_t(tempoMap.denominator[r]), tempoMap.measureCountChange[r]};
        out.words(row, kTempoMapRowWords);
    }
    out.flush();
}

// The order of the calls is the file format, so a chunk moved here moves in the file. Write errors
// are not checked along the way; the caller looks at out.failed after the last flush. Session
// files and undo states both pass through here.
void emitBody(Emitter& out, std::int32_t undoKindPlusOne, BuildMixNames names, const char* statePath) {
    emitHead(out, undoKindPlusOne);

    out.tag(kTagSessionFormat);
    const std::int32_t format[10] = {std::int32_t(sessionSampleRate), std::int32_t(sessionBits), std::int32_t(prefs.ditherType),
                                     smpteFrameRate, smpteStartOffset.subframes, smpteStartOffset.frames,
                                     smpteStartOffset.seconds, smpteStartOffset.minutes, smpteStartOffset.hours,
                                     syncMode};
    out.words(format, 10);

    out.tag(kTagFileData);
    emitTable(out, soundFileTable, soundFileCapacity);

    out.tag(kTagRegionData);
    // Written out by hand rather than through emitTable because this chunk has an extra word, the
    // next region number, between the record size and the records.
    const std::uint32_t regionEnd = tableEnd(regionTable, regionCapacity);
    out.word(std::int32_t(regionEnd + 1));
    out.word(kRegionRecordBytes);
    out.word(std::int32_t(nextRegionNumber));
    if (regionEnd != 0) out.bytes(regionTable, std::size_t(regionEnd) * sizeof(RegionRecord));
    RegionRecord marker;
    std::memset(static_cast<void*>(&marker), 0xFF, sizeof marker);
    out.bytes(regionEnd < regionCapacity ? &regionTable[regionEnd] : &marker, sizeof marker);

    for (std::int32_t layer = 0; layer < kLayers; ++layer)
        for (std::int32_t track = 0; track < kInputTracks; ++track) {
            // The count leaves out the closing entry, which lies right behind the live ones and is
            // written with them: a count of 5 writes 6 entries. Any list with a positive count
            // must therefore have that extra entry in memory. Empty lists get no tag at all.
            const std::int32_t count = mtEntryCount[layer][track];
            if (count <= 0 || !mtEntryLists[layer][track]) continue;
            emitListTag(out, layer, track, false);
            out.word(count + 1);
            out.word(kMtEntryBytes);
            out.word(layer);
            out.word(track);
            out.bytes(mtEntryLists[layer][track], std::size_t(count + 1) * sizeof(MtEntry));
        }
    emitListEnd(out);

    out.tag(kTagTrackOrder);
    out.words(trackOrder, kMtTrackCount);
    out.tag(kTagTrackLayer);
    // Only the input tracks are listed here; the video track's layer travels in the head.
    for (std::int32_t t = 0; t < kInputTracks; ++t) out.word(std::int32_t(trackLayer[t]));

    // Both chunks have a fixed size, so their room is reserved first and then filled in place.
    PutMixerLabelsChunk(out.reserve(kMixerLabelsChunkBytes));
    PutMixerTemplateChunk(out.reserve(kMixerTemplateChunkBytes));
    out.flushWhenFull();

    out.tag(kTagTextures);
    // The file runs through the layers of one track before the next track, while the array is
    // indexed by layer first. That is why the words go out one by one and not as a block.
    for (std::int32_t t = 0; t < kMtTrackCount; ++t)
        for (std::int32_t layer = 0; layer < kLayers; ++layer) out.word(entryTextures[layer][t]);
    out.flushWhenFull();

    out.tag(kTagRegionGroups);
    out.word(kRegionGroupRows);
    out.word(kNameFieldBytes);
    out.bytes(regionGroupNames, sizeof regionGroupNames);
    out.flushWhenFull();
    out.tag(kTagSelectGroups);
    out.word(kSelectGroupRows);
    out.word(kNameFieldBytes);
    out.bytes(selectGroupNames, sizeof selectGroupNames);
    out.flushWhenFull();

    for (std::int32_t layer = 0; layer < kLayers; ++layer)
        for (std::int32_t channel = 0; channel < kAutomatedChannels; ++channel) {
            // Same shape as the track lists above, closing entry included; the " A" in the tag
            // tells the two apart.
            const AutomationList& list = automationLists[layer][channel];
            if (list.count <= 0 || !list.entries) continue;
            emitListTag(out, layer, channel, true);
            out.word(list.count + 1);
            out.word(kAutomationEntryBytes);
            out.word(layer);
            out.word(channel);
            out.bytes(list.entries, std::size_t(list.count + 1) * sizeof(AutomationEntry));
        }
    emitListEnd(out);

    EmitFxStates(out, statePath);

    EmitFxPatches(out);
    out.flushWhenFull();

    emitBuildMix(out, names);

    out.tag(kTagTimeline);
    out.word(timeDisplayMode);
    out.tag(kTagLocateData);
    out.word(kLocatePoints);
    out.words(locatePositions, kLocatePoints);
    out.tag(kTagLocateNames);
    out.word(kLocatePoints);
    out.word(kNameFieldBytes);
    out.bytes(locateNames, sizeof locateNames);
    out.flush();

    out.tag(kTagLibrary);
    for (std::int32_t slot = 0; slot < 2; ++slot) {
        const LibrarySlot& s = librarySlots[slot];
        // A loaded session wins over folder mode when both are set. A slot with neither is
        // skipped, which is why each record carries its slot number and -1 closes the chunk.
        const std::int32_t kind = s.loaded ? kLibraryKindSession : s.folderMode ? kLibraryKindFolder : 0;
        if (kind == 0) continue;
        out.word(slot);
        out.word(kind);
        out.field(s.libraryPath, kPathFieldBytes);
    }
    out.word(-1);
    out.flush();

    // With no control track entries the chunk is left out and only the list end is written.
    if (ctrlTrackCount > 0 && ctrlTrackTable) {
        out.tag(kTagCtrlData);
        out.word(ctrlTrackCount + 1);
        out.word(kCtrlTrackEntryBytes);
        out.bytes(ctrlTrackTable, std::size_t(ctrlTrackCount + 1) * sizeof(CtrlTrackEntry));
    }
    emitListEnd(out);

    EmitRecordTemplate(out);

    emitTempo(out);

    out.tag(kTagVideoModule);
    // The module's state is produced by the callback, which fills the room it is handed. The MIDI
    // module below works the same way but also needs statePath.
    emitModuleBlock(out, fxModules.videoModuleName,
                    [](std::uint8_t* room, std::size_t size) { return SaveVideoSessionData(room, size); });
    out.word(-1);

    out.tag(kTagTrackDisable);
    out.words(trackDisabled, kInputTracks);
    out.flush();

    out.tag(kTagMidiModule);
    emitModuleBlock(out, fxModules.midiModuleName, [&](std::uint8_t* room, std::size_t) {
        return SaveMidiModuleSessionData(room, statePath);
    });
    out.word(-1);

    out.tag(kTagFxAutoBypass);
    out.words(trackFxAutoBypass, kInputTracks);

    EmitRecordOffsets(out);
    out.flush();

    EmitMixerGroups(out);
    out.flush();

    EmitSignalFlow(out);
    out.flush();
}

// Returns false when the dialog is cancelled or yields no name, and then leaves path and
// lastSessionFolder untouched. The path buffer must hold 260 bytes.
bool chooseSavePath(char* path, std::int32_t adoptPath, std::int32_t x, std::int32_t y) {
    std::snprintf(titleBuffer, sizeof titleBuffer, "%s",
                  adoptPath ? "Save Session File As..." : "Save Session File Copy As...");
    char folder[300];
    SessionDialogFolder(folder);
    char name[260];
    GetFileNamePart(sessionPath, name);
    // The chosen name comes back in the global saveFileName, not through the arguments. The views
    // are redrawn before the result is tested, so this happens after a cancel too.
    const std::int32_t chosen =
        ShowSaveFileDialog(name, folder, kAllFilesFilter, 0, ".edl", 1, mainHwnd, 1, x, y);
    UpdateAllViews();
    if (chosen == 0 || saveFileName[0] == '\0') return false;
    std::snprintf(path, 260, "%s", saveFileName);
    std::snprintf(lastSessionFolder, sizeof lastSessionFolder, "%s", saveFileName);
    StripFileName(lastSessionFolder);
    return true;
}

}  // namespace

// The buffer must hold at least 300 bytes. The Audio folder is used only until a save or another
// caller has set lastSessionFolder.
void SessionDialogFolder(char* folder) {
    if (lastSessionFolder[0] != '\0') std::snprintf(folder, 300, "%s", lastSessionFolder);
    else ProgramFolderPath(folder, "Audio\\");
}

// Returns 0 when the file is written or the save has been passed to the host, and 1 on cancel or
// failure. A null or empty path opens the dialog. A nonzero adoptPath makes the target the current
// session path.
std::int32_t WriteSessionFile(const char* path, std::int32_t adoptPath, std::int32_t undoKindPlusOne,
                              std::int32_t x, std::int32_t y) {
    char earlierPath[260];
    // sessionPath may change before the file is written, so the old value is kept and put back on
    // both failure exits.
    std::memcpy(earlierPath, sessionPath, sizeof earlierPath);
    char target[260];
    BuildMixNames names = BuildMixNames::AsTheyAre;
    if (path == nullptr || path[0] == '\0') {
        if (!chooseSavePath(target, adoptPath, x, y)) return 1;
        names = adoptPath ? BuildMixNames::Cleared : BuildMixNames::Empty;
    } else {
        std::snprintf(target, sizeof target, "%s", path);
    }

    // Undo states are written locally even on a remote station. For a session, 0 means only that
    // the request was sent, and nothing after this block runs here.
    if (stationMode == kStationRemote && undoKindPlusOne == 0) {
        // The host performs the save.
        std::snprintf(lastSessionFolder, sizeof lastSessionFolder, "%s", target);
        StripFileName(lastSessionFolder);
        netText = target;
        netParams[0] = adoptPath;
        SendRemoteMessage(MsgSaveSessionAs);
        return 0;
    }
    if (sessionIoBuffer == nullptr) return 1;

    if (adoptPath) {
        // This comes before the body is written because emitBody receives sessionPath below and
        // must see the new name.
        std::snprintf(sessionPath, sizeof sessionPath, "%s", target);
        AddRecentSession(target);
        takeBaseName[0] = '\0';
    }
    Emitter out;
    out.buffer = sessionIoBuffer;
    if (BeginFileReplacing(out.out, target) != kSaveDone) {
        AbandonFileReplacing(out.out);
        std::memcpy(sessionPath, earlierPath, sizeof earlierPath);
        ShowWarning("Trouble Creating Or Opening File For Write Operation!\nCheck Track Label For Illegal "
                    "FileName Characters.\nMake Sure There Is Enough Disk Space For The Operation.");
        return 1;
    }
    // An undo state hands over its own path for the plug-in states. A session hands over
    // sessionPath, so a Save Copy As passes the current session's path and not the copy's.
    emitBody(out, undoKindPlusOne, names, undoKindPlusOne ? target : sessionPath);
    out.flush();
    // The last flush must come before this test, since it can still set out.failed. After a failed
    // write the || skips FinishFileReplacing, so an incomplete file never takes the target name.
    if (out.failed || FinishFileReplacing(out.out) != kSaveDone) {
        // The old file stays as it was; only the temporary one goes.
        AbandonFileReplacing(out.out);
        std::memcpy(sessionPath, earlierPath, sizeof earlierPath);
        ShowWarning("Trouble Writing File!");
        return 1;
    }
    DrawMultiTrackTitle(1);
    // An undo state stops here: it shows no notice, leaves sessionModified as it is and sends the
    // stations nothing.
    if (undoKindPlusOne == 0) {
        SendCtrlOut(1028, 0);
        plat::Point mouse{};
        plat::getCursorPos(mouse);
        noticeTitle[0] = '\0';
        std::snprintf(noticeText, sizeof noticeText, "%s", "Session Saved Succesfully");
        ShowNoticePopup(mouse.x, mouse.y, 200, 64, 800, 0);
        SendCtrlOut(1026, 0);
        sessionModified = 0;
        // The host passes the path and the adopt flag on to all stations only once its own file is
        // complete.
        if (stationMode == kStationHost) {
            netText = target;
            netParams[0] = adoptPath;
            SendHostMessage(MsgSaveSessionAs + kToStations, 0, kToAllStations);
        }
    }
    return 0;
}
