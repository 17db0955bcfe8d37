// EDL undo: before every edit the whole session is written to the next state
// file of a ring beside the session (or in the undo folder); undo reads the
// state before, redo the one after, and the first undo after a save keeps the
// newest state as the redo point. An index file keeps the ring and its history
// lines so the history survives closing the session and a crash. Every file
// here replaces its old self only once it is complete on disk.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/interface_kit.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/safe_save.h"
#include "app/text_helpers.h"
#include "app/threads.h"
#include "app/view_management.h"
#include "engine/transport.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/fs/folders.h"
#include "platform/fs/paths.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "session/byte_order.h"
#include "session/session_file.h"
#include "session/text_fields.h"
#include "session/undo.h"
#include "sync/stations.h"
#include "views/multitrack.h"

// Writes and reads the numbered state files and keeps the ring in step with them. SaveEdlUndoState
// stores the session as it is before an edit in undoCurrentSlot and steps on, so the newest slot
// stands for the live session, which has no numbered file yet; SaveUndoRedoPoint puts it in the
// ".uxx" file before the first undo. UndoEdl and RedoEdl then step undoCurrentSlot back and forth.
// Saving, undo and redo move the ring only after their state file was written or read, and rewrite
// the index after that. ReadUndoIndexFile and the recovery commands take a ring back from disk.
char pendingUndoLabel[96]{};
// Above 0, automatic saves are skipped; UndoEdl sets it back to 0 at its end.
std::int32_t undoSuppressCount{};
std::int32_t undoRestoring{};
std::int32_t undoWriting{};
std::int32_t undoLevels = 10;
std::int32_t undoCurrentSlot = 1;
std::int32_t undoOldestSlot = 1;
std::int32_t undoNewestSlot = 1;
std::int32_t redoPointValid{};
std::int32_t undoSaving{};
std::int32_t undoBusy{};
// Indexed by slot, 1 to 99. Row 0 belongs to no slot but goes to disk with the rest, so a line's
// offset in the index file is simply 64 + slot * 96.
char undoHistoryLines[100][96]{};

namespace {

// Padded with spaces to 31 characters plus the terminator. parseIndex compares the padding too, so
// a change here makes existing index files unreadable.
constexpr char kIndexMagic[] = "ZUNVORKEL - EDL UNDO STATE     ";
static_assert(sizeof kIndexMagic == 32);
// The magic fills bytes 0 to 31, six little-endian values follow up to 55, and the rest is zero.
// With 10 levels the whole file is 64 + 11 * 96 = 1120 bytes.
constexpr std::size_t kIndexHeadBytes = 64;
constexpr std::size_t kLineBytes = 96;
constexpr std::size_t kIndexLargest = kUndoIndexLargest;
static_assert(kIndexLargest == kIndexHeadBytes + 100 * kLineBytes);
constexpr std::int32_t kRedoPointSlot = -1;
constexpr std::int32_t kIndexSlot = 0;
constexpr char kUntitledName[] = "Untitled.wav";
const char* const kIndexFilter[] = {"EditList Undo File  *.u00", "*.u00", nullptr};
const char* const kStateFilter[] = {"EditList Undo History  *.u??", "*.u??", nullptr};

using IndexImage = UndoIndexImage;

// Treats both sides as fields of 260 bytes, so the target must have that much room.
void copyPath(char* to, const char* from) { CopyTextField(to, 260, from, 260); }

// Which session a ring belongs to: a hash of its path without regard to case,
// never 0 (which older index files hold).
std::uint32_t sessionIdentity(const char* path) {
    std::uint32_t h = 2166136261u;
    // The cast to an unsigned byte keeps toupper within its valid range for characters above 127.
    // The product wraps at 32 bits; a change to either step would stop stored identities from
    // matching.
    for (const char* c = path; *c; ++c) h = (h ^ std::uint8_t(std::toupper(std::uint8_t(*c)))) * 16777619u;
    return h == 0 ? 1 : h;
}

// True for a folder as well, which GetUndoBasePath relies on.
bool fileExists(const char* path) { return plat::getFileAttributes(path) != plat::kInvalidFileAttributes; }

// With 10 levels, slot 10 is followed by 1, and previousSlot leads from 1 to 10. Both use
// undoLevels, so a ring with another level count needs its own arithmetic.
std::int32_t nextSlot(std::int32_t slot) { return slot + 1 > undoLevels ? 1 : slot + 1; }
std::int32_t previousSlot(std::int32_t slot) { return slot == 1 ? undoLevels : slot - 1; }

// The undo folder where the Open dialogs of recovery start. A sub-folder too
// long for its path starts them in start itself: a cut one may be another folder.
void undoFolder(const char* start, char* folder) {
    // Three forms: empty means start itself, a leading backslash a sub-folder of start, and
    // anything else a folder of its own.
    const char* undoPath = prefs.edlUndoPath;
    if (undoPath[0] == '\0') copyPath(folder, start);
    else if (undoPath[0] == '\\') {
        if (!JoinPath(folder, start, undoPath + 1)) copyPath(folder, start);
    } else copyPath(folder, undoPath);
}

// Up to the largest index into image; the bytes read, -1 when it cannot be read.
std::int64_t readIndexFile(const char* path, std::uint8_t* image) {
    plat::FileH file = plat::createFile(path, plat::kGenericRead, plat::kShareNone, plat::kOpenExisting, 0);
    if (file == plat::kInvalidFile) return -1;
    std::uint32_t done = 0;
    // A file shorter than the buffer is no error here. The byte count goes on to parseIndex, which
    // decides whether it is enough; -1 fails there as too short.
    const bool ok = plat::readFile(file, image, std::uint32_t(kIndexLargest), &done);
    plat::closeHandle(file);
    return ok ? std::int64_t(done) : -1;
}

// A ring whose every value lies within its levels, in a file long enough for its lines.
bool parseIndex(const std::uint8_t* image, std::int64_t bytes, IndexImage& out) {
    if (bytes < std::int64_t(kIndexHeadBytes)) return false;
    const char* magic = reinterpret_cast<const char*>(image);
    if (magic[31] != '\0' || !plat::equalNoCase(std::string_view(magic, 31), std::string_view(kIndexMagic, 31)))
        return false;
    // From here on out is filled even if a later check fails, so it must not be used after false.
    // Its lines stay valid only as long as image does.
    out.levels = std::int32_t(LoadLe32(image + 32));
    out.current = std::int32_t(LoadLe32(image + 36));
    out.oldest = std::int32_t(LoadLe32(image + 40));
    out.newest = std::int32_t(LoadLe32(image + 44));
    out.redoValid = std::int32_t(LoadLe32(image + 48));
    out.session = LoadLe32(image + 52);
    out.lines = image + kIndexHeadBytes;
    // Checked before levels enters the size below. 99 is the most that undoHistoryLines and a
    // two-digit extension can hold.
    if (out.levels < 1 || out.levels > 99) return false;
    if (bytes < std::int64_t(kIndexHeadBytes + std::size_t(out.levels + 1) * kLineBytes)) return false;
    auto inRing = [&](std::int32_t slot) { return slot >= 1 && slot <= out.levels; };
    return inRing(out.current) && inRing(out.oldest) && inRing(out.newest) && (out.redoValid == 0 || out.redoValid == 1);
}

// Relies on parseIndex having limited levels to 99, the last row of the array.
void takeHistoryLines(const IndexImage& index) {
    for (std::int32_t n = 0; n <= index.levels; ++n)
        CopyTextField(undoHistoryLines[n], kLineBytes, reinterpret_cast<const char*>(index.lines) + n * kLineBytes,
                      kLineBytes);
}

// Joins stamp, after and label at full length and then limits the result to the 96 bytes of a row.
// A save puts " - Before" between stamp and label; a reset puts nothing there.
void writeHistoryLine(std::int32_t slot, const char* after, const char* label) {
    char stamp[96];
    FormatDateTime(stamp, 0);
    char line[300];
    std::snprintf(line, sizeof line, "%s%s%s", stamp, after, label);
    CopyTextField(undoHistoryLines[slot], kLineBytes, line, sizeof line);
}

// A state read back leaves the ring where it was when the read fails.
bool restoreState(const char* statePath) {
    // The thread stays paused whether the read succeeds or fails; UndoEdl and RedoEdl resume it.
    PauseRegionCacheThread();
    // While this is set ReadUndoIndexFile returns at once, so a read of a state cannot replace the
    // ring being stepped through.
    undoRestoring = 1;
    const std::int32_t result = ReadUndoSessionFile(statePath);
    undoRestoring = 0;
    return result == 0;
}

// Does nothing unless this station is the host. The network form is made on a copy, so the caller
// can still use statePath for the index.
void tellStations(std::int32_t message, const char* statePath) {
    if (stationMode != kStationHost) return;
    char network[260];
    copyPath(network, statePath);
    MapDriveToNetworkPath(network);
    netText = network;
    SendHostMessage(message, 0, kToAllRemotes);
}

// The session path of a recovered or recalled state: beside the undo folder,
// never inside it. A state from a folder of its own leaves the session
// untitled until it is saved where the user wants it.
void sessionPathFromState(const char* statePath) {
    char path[260];
    copyPath(path, statePath);
    char* dot = std::strrchr(path, '.');
    char* slash = std::strrchr(path, '\\');
    // A dot before the last backslash belongs to a folder name and must stay.
    if (dot && (!slash || dot > slash)) *dot = '\0';
    if (std::strlen(path) + 4 < sizeof path) std::strcat(path, ".edl");
    const char* undoPath = prefs.edlUndoPath;
    // The sub-folder form takes two parts off the path. With "\Undo\" set, "C:\Work\Undo\Song.edl"
    // is cut to "C:\Work\Undo" and then to "C:\Work\", and the name makes it "C:\Work\Song.edl".
    if (undoPath[0] == '\\') {
        char name[260];
        GetFileNamePart(path, name);
        char* cut = std::strrchr(path, '\\');
        if (cut) *cut = '\0';
        cut = std::strrchr(path, '\\');
        if (cut) cut[1] = '\0';
        char joined[600];
        std::snprintf(joined, sizeof joined, "%s%s", path, name);
        CopyTextField(sessionPath, sizeof sessionPath, joined, sizeof joined);
        DrawMultiTrackTitle(1);
    } else if (undoPath[0] != '\0') {
        sessionPath[0] = '\0';
        DrawMultiTrackTitle(1);
        ShowWarning("Your Preset Default Undo Path\nRequires That You Re-Save Your Recovered File\nTo Your Desired "
                    "Path Before Continuing To Edit.\n\nPlease Do So Immediately!");
    } else {
        copyPath(sessionPath, path);
        DrawMultiTrackTitle(1);
    }
}

}  // namespace

// Equal slots mean that no step is left in that direction, wherever in the ring they lie.
void UpdateUndoRedoItems() {
    SetMenuGrey(kCmdUndo, undoCurrentSlot == undoOldestSlot);
    SetMenuGrey(kCmdRedo, undoCurrentSlot == undoNewestSlot);
}

bool ReadUndoIndex(const char* indexPath, std::uint8_t* image, UndoIndexImage& index) {
    // readIndexFile runs first, as an argument, so image is filled by the time parseIndex looks at
    // it.
    return parseIndex(image, readIndexFile(indexPath, image), index);
}

// The redo point before the first undo of a ring; false when it could not be written.
bool SaveUndoRedoPoint() {
    // At the newest slot the ring holds no numbered file of the live session. Further back the
    // redo point is left alone, since overwriting it would lose the newest state.
    if (undoCurrentSlot != undoNewestSlot) return true;
    std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "%s", "_Recall-Edl-Undo");
    // Result 1, not wanted now, counts as a failure too, so no undo starts from the newest slot
    // without its redo point.
    if (SaveEdlUndoState(1, kUndoFull) != 0) return false;
    redoPointValid = 1;
    return true;
}

// The Open dialog of the recovery commands, in the undo folder below start;
// false on Cancel, with the MultiTrack focused.
namespace {
bool chooseUndoFile(const char* title, const char* const* filter, const char* extension, const char* offered,
                    const char* start, char* chosen) {
    char folder[260];
    undoFolder(start, folder);
    std::snprintf(titleBuffer, sizeof titleBuffer, "%s", title);
    if (ShowOpenFileDialog(offered, folder, filter, 0, extension, nullptr, mainHwnd, 1) == 0) {
        FocusView(mtView.hwnd);
        return false;
    }
    copyPath(chosen, dialogFilePath);
    return true;
}
}  // namespace

bool ChooseUndoIndexFile(const char* title, const char* start, char* chosen) {
    return chooseUndoFile(title, kIndexFilter, ".u00", "", start, chosen);
}

// A recovered state is read whole, whatever its kind, and becomes the session.
void RecoverUndoState(const char* statePath) {
    PauseRegionCacheThread();
    // Set for the same reason as in restoreState. A caller that wants the ring from disk reads it
    // after this returns, as RecoverEdlUndo does.
    undoRestoring = 1;
    ReadSessionFileAdopting(statePath, 0);
    undoRestoring = 0;
    // Comes after the read, so that the path derived from the state's name is the one that stays.
    sessionPathFromState(statePath);
}


// For "C:\Work\Song.edl" the base is that same path when no undo path is set,
// "C:\Work\Undo\Song.edl" with "\Undo\", and "D:\Undo\Song.edl" with "D:\Undo\" set. The parts are
// joined without adding a backslash, so each folder must bring its own.
std::int32_t GetUndoBasePath(const char* session, char* base, std::int32_t createFolder) {
    char name[260];
    char folder[260];
    if (session != nullptr && session[0] != '\0') {
        GetFileNamePart(session, name);
        copyPath(folder, session);
        StripFileName(folder);
    } else {
        std::snprintf(name, sizeof name, "%s", kUntitledName);
        copyPath(folder, prefs.sessionFolder);
    }
    // The length is bounded by the field, so a path that fills it without a terminator is not read
    // past its end.
    const std::string_view undoPath(prefs.edlUndoPath, strnlen(prefs.edlUndoPath, sizeof prefs.edlUndoPath));
    std::string joined;
    if (undoPath.empty() && session != nullptr && session[0] != '\0') {
        joined.assign(session);
    } else if (undoPath.empty()) {
        joined.assign(folder).append(name);
    } else if (undoPath[0] == '\\') {
        joined.assign(folder).append(undoPath.substr(1));
        // Just the sub-folder form is created, and only for a save; the other callers pass 0 and
        // leave the disk as it is.
        if (createFolder && joined.size() < 260 && !fileExists(joined.c_str())) plat::createFolder(joined.c_str());
        joined.append(name);
    } else {
        joined.assign(undoPath).append(name);
    }
    // Only a full path names one place; a relative one would follow the working folder.
    const bool full = joined.size() >= 3 && joined[1] == ':' && joined[2] == '\\';
    // Leaves room for a four-character extension and the terminator: 255 characters pass, since
    // 255 + 4 = 259, and 256 do not.
    if (!full || joined.size() + 4 >= 260) return 0;
    std::memcpy(base, joined.c_str(), joined.size() + 1);
    return 1;
}

// Replaces whatever extension is there, so a session path, an index path and a state path all lead
// to the same ring: "Song.edl" and "Song.u07" both give "Song.u03" for slot 3.
void MakeUndoStatePath(const char* base, std::int32_t slot, char* out) {
    char path[260];
    copyPath(path, base);
    char* dot = std::strrchr(path, '.');
    char* slash = std::strrchr(path, '\\');
    // In "C:\My.Work\Song" the last dot is part of the folder, so the new extension goes on the
    // end.
    if (!dot || (slash && dot < slash)) dot = path + std::strlen(path);
    *dot = '\0';
    char joined[300];
    if (slot == kRedoPointSlot) std::snprintf(joined, sizeof joined, "%s.uxx", path);
    else std::snprintf(joined, sizeof joined, "%s.u%02u", path, unsigned(slot));
    CopyTextField(out, 260, joined, sizeof joined);
}

// Empties the ring in memory and closes the history window; the files on disk stay. With all three
// slots at 1 there is nothing to undo or redo, and the first save replaces the starting line in
// slot 1.
void ResetEdlUndoHistory() {
    CloseUndoHistory();
    undoCurrentSlot = undoOldestSlot = undoNewestSlot = 1;
    redoPointValid = 0;
    std::memset(undoHistoryLines, 0, sizeof undoHistoryLines);
    writeHistoryLine(1, "", "_Starting Session");
    SetMenuGrey(kCmdUndo, true);
    SetMenuGrey(kCmdRedo, true);
}

// statePath may be any file of the ring, as just its extension is changed. Callers move the ring
// first, so that the file describes the new position.
void WriteUndoIndexFile(const char* statePath) {
    std::uint8_t image[kIndexLargest] = {};
    const std::int32_t levels = std::clamp(undoLevels, 1, 99);
    const std::size_t bytes = kIndexHeadBytes + std::size_t(levels + 1) * kLineBytes;
    std::memcpy(image, kIndexMagic, sizeof kIndexMagic);
    // These offsets must stay the ones parseIndex reads.
    StoreLe32(image + 32, std::uint32_t(levels));
    StoreLe32(image + 36, std::uint32_t(undoCurrentSlot));
    StoreLe32(image + 40, std::uint32_t(undoOldestSlot));
    StoreLe32(image + 44, std::uint32_t(undoNewestSlot));
    StoreLe32(image + 48, std::uint32_t(redoPointValid));
    StoreLe32(image + 52, sessionIdentity(sessionPath));
    std::memcpy(image + kIndexHeadBytes, undoHistoryLines, std::size_t(levels + 1) * kLineBytes);
    char indexPath[260];
    MakeUndoStatePath(statePath, kIndexSlot, indexPath);
    // A failed index write only costs the history across sessions; nothing is shown.
    WriteFileReplacing(indexPath, image, std::uint32_t(bytes));
    RefillUndoHistoryList();
}

void ReadUndoIndexFile(const char* session) {
    if (undoRestoring != 0 || session == nullptr || session[0] == '\0') return;
    char base[260];
    if (!GetUndoBasePath(session, base, 0)) return;
    char indexPath[260];
    MakeUndoStatePath(base, kIndexSlot, indexPath);
    std::uint8_t image[kIndexLargest];
    IndexImage index{};
    // A ring with another level count wraps at another slot, so it is passed over. The ring in
    // memory changes only after the last check has passed.
    if (!parseIndex(image, readIndexFile(indexPath, image), index) || index.levels != undoLevels) return;
    // A ring of another session folder under the same file name is not this one's.
    if (index.session != 0 && index.session != sessionIdentity(session)) return;
    takeHistoryLines(index);
    undoCurrentSlot = index.current;
    undoOldestSlot = index.oldest;
    undoNewestSlot = index.newest;
    redoPointValid = index.redoValid;
    UpdateUndoRedoItems();
}

// Writes first and moves the ring after, so a failed write leaves the slots as they were. A redo
// point goes to its own file and changes neither slots, history lines nor the index.
std::int32_t SaveEdlUndoState(std::int32_t asRedoPoint, std::int32_t kind) {
    if (undoSaving != 0 || (engineRunning != 0 && editWhileRunning == 0) || stationMode == kStationRemote) return 1;
    // The redo point is kept whatever the automatic-undo setting: an undo needs it.
    if (!asRedoPoint && snapshotUndo == 0 && (prefs.autoEdlUndo == 0 || undoSuppressCount > 0)) return 1;
    PauseRegionCacheThread();
    // Turns away a save that starts while this one runs; a return below this point must clear it
    // again and resume the thread.
    undoSaving = 1;
    char base[260];
    char statePath[260];
    std::int32_t written = GetUndoBasePath(sessionPath, base, 1) ? 0 : 1;
    if (written == 0) {
        MakeUndoStatePath(base, asRedoPoint ? kRedoPointSlot : undoCurrentSlot, statePath);
        undoWriting = 1;
        written = WriteSessionFile(statePath, 0, kind + 1, -1, -1);
        undoWriting = 0;
    }
    if (written != 0) {
        undoSaving = 0;
        ShowWarning("Trouble Writing Undo File!\nMake Sure Path Is Valid And Not Write Protected.");
        ResumeRegionCacheThread();
        return 2;
    }
    if (!asRedoPoint) {
        // Belongs to the slot just written, so it has to come before the step to the next one.
        writeHistoryLine(undoCurrentSlot, " - Before", pendingUndoLabel);
        undoCurrentSlot = nextSlot(undoCurrentSlot);
        // A new edit ends the redo branch: states past this slot can no longer be reached.
        undoNewestSlot = undoCurrentSlot;
        SetMenuGrey(kCmdRedo, true);
        // The slot to be overwritten next must not count as the oldest. With 10 levels the tenth
        // save fills slot 10, the current slot becomes 1 and the oldest 2, so 9 states remain.
        if (undoOldestSlot == undoCurrentSlot) undoOldestSlot = nextSlot(undoOldestSlot);
        redoPointValid = 0;
        WriteUndoIndexFile(statePath);
    }
    SetMenuGrey(kCmdUndo, false);
    undoSaving = 0;
    ResumeRegionCacheThread();
    return 0;
}

// After three edits in a new ring the files are 1 to 3 and the current slot is 4. The first undo
// writes the redo point, reads slot 3 and makes 3 the current slot; the next reads slot 2.
void UndoEdl(std::int32_t) {
    if (undoBusy != 0 || engineRunning != 0 || modalActive != 0) return;
    if (stationMode == kStationRemote) {
        // A remote station asks by message and leaves its own ring alone.
        SendRemoteMessage(MsgUndoEdl);
        return;
    }
    const plat::WindowH foreground = plat::getForegroundWindow();
    if (undoCurrentSlot == undoOldestSlot) {
        FocusView(foreground);
        return;
    }
    undoBusy = 1;
    // Without the redo point the newest state would be lost: no undo then.
    if (!SaveUndoRedoPoint()) {
        undoBusy = 0;
        return;
    }
    const std::int32_t target = previousSlot(undoCurrentSlot);
    char base[260];
    char statePath[260];
    if (!GetUndoBasePath(sessionPath, base, 0)) {
        undoBusy = 0;
        return;
    }
    MakeUndoStatePath(base, target, statePath);
    if (!fileExists(statePath)) {
        undoBusy = 0;
        return;
    }
    const bool restored = restoreState(statePath);
    // The ring moves only when the read succeeded; the focus and the thread are put back either
    // way.
    if (restored) {
        tellStations(MsgUndoEdl + kToStations, statePath);
        undoCurrentSlot = target;
        WriteUndoIndexFile(statePath);
        SetMenuGrey(kCmdUndo, undoCurrentSlot == undoOldestSlot);
        SetMenuGrey(kCmdRedo, false);
    }
    FocusView(foreground);
    ResumeRegionCacheThread();
    undoBusy = 0;
    // Lets the next edit store a state again if a count was still standing.
    undoSuppressCount = 0;
}

void RedoEdl(std::int32_t) {
    if (undoBusy != 0 || engineRunning != 0 || modalActive != 0) return;
    if (stationMode == kStationRemote) {
        SendRemoteMessage(MsgRedoEdl);
        return;
    }
    if (undoCurrentSlot == undoNewestSlot) return;
    undoBusy = 1;
    const std::int32_t target = nextSlot(undoCurrentSlot);
    char base[260];
    char statePath[260];
    if (!GetUndoBasePath(sessionPath, base, 0)) {
        undoBusy = 0;
        return;
    }
    // The newest state is in the redo point; a file with the newest slot's number may be left from
    // an earlier lap of the ring. With newest 4, a redo from 2 reads slot 3 and a redo from 3
    // reads the redo point.
    MakeUndoStatePath(base, target == undoNewestSlot ? kRedoPointSlot : target, statePath);
    if (!fileExists(statePath)) {
        undoBusy = 0;
        return;
    }
    if (restoreState(statePath)) {
        tellStations(MsgRedoEdl + kToStations, statePath);
        undoCurrentSlot = target;
        WriteUndoIndexFile(statePath);
        SetMenuGrey(kCmdRedo, undoCurrentSlot == undoNewestSlot);
        SetMenuGrey(kCmdUndo, false);
    }
    FocusView(focusedView);
    ResumeRegionCacheThread();
    undoBusy = 0;
}

void RecoverLastEdlUndo() {
    if (undoBusy != 0 || engineRunning != 0 || modalActive != 0) return;
    undoBusy = 1;
    char indexPath[260];
    if (!ChooseUndoIndexFile("Recover Last EDL Undo", prefs.sessionFolder, indexPath)) {
        undoBusy = 0;
        return;
    }
    std::uint8_t image[kIndexLargest];
    IndexImage index{};
    char statePath[260];
    if (!parseIndex(image, readIndexFile(indexPath, image), index)) {
        undoBusy = 0;
        return;
    }
    // A valid redo point holds the latest state; otherwise that is the one saved before the last
    // edit, just behind newest. The wrap uses the file's own levels, not undoLevels: newest 1 of
    // 10 gives slot 10.
    MakeUndoStatePath(indexPath, index.redoValid ? kRedoPointSlot : (index.newest == 1 ? index.levels : index.newest - 1),
                      statePath);
    if (!fileExists(statePath)) {
        undoBusy = 0;
        return;
    }
    if (index.levels == undoLevels) {
        takeHistoryLines(index);
        // Current is set to newest whatever the index says, because the state read below is the
        // latest one and not the one the session had stepped back to.
        undoCurrentSlot = undoNewestSlot = index.newest;
        undoOldestSlot = index.oldest;
        redoPointValid = index.redoValid;
        UpdateUndoRedoItems();
    } else {
        ResetEdlUndoHistory();
    }
    RecoverUndoState(statePath);
    ResumeRegionCacheThread();
    undoBusy = 0;
}

void RecoverEdlUndo() {
    if (undoBusy != 0 || engineRunning != 0 || modalActive != 0) return;
    undoBusy = 1;
    char offered[260] = "";
    if (sessionPath[0] != '\0') {
        char name[260];
        GetFileNamePart(sessionPath, name);
        MakeUndoStatePath(name, 0, offered);
        std::size_t n = std::strlen(offered);
        if (n >= 2) std::memcpy(offered + n - 2, "??", 2);
    }
    char chosen[260];
    if (!chooseUndoFile("Recover EDL Undo", kStateFilter, ".u??", offered, prefs.sessionFolder, chosen)) {
        undoBusy = 0;
        return;
    }
    if (fileExists(chosen)) {
        RecoverUndoState(chosen);
        // The ring can be looked up only now that RecoverUndoState has set sessionPath. If that
        // left the session untitled, this call changes nothing.
        ReadUndoIndexFile(sessionPath);
        ResumeRegionCacheThread();
    }
    undoBusy = 0;
}

void ClearEdlUndoHistory() {
    char base[260];
    if (sessionPath[0] != '\0') {
        if (!GetUndoBasePath(sessionPath, base, 0)) return;
    } else {
        // Here base becomes an index file instead of a session's undo base; MakeUndoStatePath
        // takes either.
        if (!ChooseUndoIndexFile("Clear EDL Undo History", lastSessionFolder, base)) return;
    }
    if (ShowMessageBox(mainHwnd, "Clear Current EDL History!\nAre You Sure?", "WARNING!", kBoxQuestionFlags,
                       kBoxOkCancel, -1, -1) != kAnswerOk)
        return;
    char path[260];
    // Runs to 99 whatever undoLevels is, since a larger ring may have left files behind. Slot 0 is
    // the index, and numbers without a file are passed over.
    for (std::int32_t slot = 0; slot <= 99; ++slot) {
        MakeUndoStatePath(base, slot, path);
        plat::deleteFile(path);
    }
    MakeUndoStatePath(base, kRedoPointSlot, path);
    plat::deleteFile(path);
    // Noted first, because the reset closes the window.
    const bool shown = undoHistoryWindow != 0;
    ResetEdlUndoHistory();
    if (shown) ShowUndoHistory();
}

void SetEdlUndoLevels() {
    plat::Point mouse{};
    plat::getCursorPos(mouse);
    plat::Rect rect{mouse.x + 10, mouse.y + 10, mouse.x + 370, mouse.y + 90};
    std::int32_t x = rect.left, y = rect.top;
    AvoidMonitorSeam(&rect, &x, &y, 360, 80);
    // A box that would cross the right edge moves left by its own width: x 1710 on a desktop 1920
    // wide becomes 1350.
    if (x + 360 > desktopWidth) x -= 360;
    if (y + 80 > desktopHeight) y -= 80;
    rect = plat::Rect{x, y, x + 360, y + 80};
    std::snprintf(noticeTitle, sizeof noticeTitle, "%s", "Set EDL Undo Level Count...");
    std::snprintf(noticeText, sizeof noticeText, "%s", "(1 - 99)");
    std::snprintf(textBuffer, sizeof textBuffer, "%u", unsigned(prefs.edlUndoLevels));
    if (PromptForText(&rect, mainHwnd, 2, 1) != 0 || textBuffer[0] == '\0') return;
    // Text without a leading number counts as 0 and becomes 1; 250 becomes 99.
    const std::int32_t levels = std::clamp(std::atoi(textBuffer), 1, 99);
    prefs.edlUndoLevels = std::uint32_t(levels);
    undoLevels = levels;
    // Slots filled under the old count would wrap at the wrong place, so the ring starts over.
    ResetEdlUndoHistory();
}

// Takes effect at the next SaveEdlUndoState call, which reads the setting each time; redo points
// are written under either setting.
void ToggleAutoEdlUndo() {
    prefs.autoEdlUndo = prefs.autoEdlUndo ? 0 : 1;
    SetMenuCheck(40132, prefs.autoEdlUndo != 0);
}
