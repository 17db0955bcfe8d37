// Show control: the cue list of sessions for live use, its ".shw" file, going
// to an entry, continuing by its mode when a session ends, stopping, fading,
// the note triggers and the remote's mirrors. Everything but the note
// handlers runs on the user-interface thread; the handlers only post.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include <vector>

#include "app/file_dialogs.h"
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/program_resources.h"
#include "app/safe_save.h"
#include "app/threads.h"
#include "app/view_management.h"
#include "app/worker_threads.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/timers.h"
#include "session/byte_order.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "sync/control_track.h"
#include "sync/stations.h"
#include "views/multitrack.h"

ShowCtrlSettings showCtrlSettings;
char showCtrlFilePath[260] = {};
std::int32_t showCtrlModified = 0;
std::int32_t showRunning = 0;
std::int32_t remoteShowRunning = 0;
std::atomic<std::int32_t> showFadeActive{0};
// Mode of the entry being played, copied when it starts. The selection can move during play, so
// ContinueShowCtrl can not take the ended entry's mode from the list.
std::int32_t showContinueModeNow = 0;
// -1 until a note arrives on the show channel. A note-off counts only when it matches this note,
// and PickShowCtrlGlobalNote can adopt it as a global note.
std::atomic<std::int32_t> showLastMidiNote{-1};
// Indexed by note and read on the MIDI thread while the user-interface thread rebuilds them. Entry
// 0 is a real entry, so a note without one holds -1.
std::atomic<std::int32_t> showNoteEntry[128];
std::atomic<std::int32_t> showNoteOff[128];
std::atomic<std::int32_t> showNoteMenuOpen{0};
char lastShowCtrlFolder[260] = {};

namespace {

constexpr char kMagic[] = "ZUNVORKEL - VIRTUAL - SHOW CTRL FILE";
constexpr char kTag[] = "SHOW CTRL DATA ";
// The reader takes the four global notes only from version 11 on and the fade time only from
// version 12 on; a number above this one is refused.
constexpr std::int32_t kVersion = 12;
// The last header fields set this size: the tag at 256 takes 16 bytes with its terminator, the
// record count follows at 272 and the record size at 276, ending at 280.
constexpr std::uint32_t kHeadBytes = 280;
constexpr std::uint32_t kRecordBytes = sizeof(ShowCtrlEntry);
constexpr std::int32_t kMostRecords = 4765;  // entries + the end record in the 2 MB buffer
constexpr char kWarning[] = "WARNING!";
constexpr char kNotice[] = "NOTICE!";
constexpr char kBadFormat[] = "Incorrect File Format!\nPossibly A Newer EDL Version.";
constexpr std::uintptr_t kFadeTimer = 0x5AFE;

void warn(const char* text) { ShowMessageBox(mainHwnd, text, kWarning, kBoxWarningFlags, kBoxOk, -1, -1); }
void notice(const char* text) { ShowMessageBox(mainHwnd, text, kNotice, kBoxWarningFlags, kBoxOk, -1, -1); }

bool isRemote() { return stationMode.load() == kStationRemote; }
bool isHost() { return stationMode.load() == kStationHost; }
bool engineIdle() { return engineRunning.load() == 0; }

// Filling with 0xFF makes each 32-bit field -1, so an end record never carries a trigger note.
void fillEnd(ShowCtrlEntry& e) { std::memset(&e, 0xFF, sizeof e); }

std::int32_t modeOf(const ShowCtrlEntry& e) {
    // A mode outside the known range, as a file may hold, counts as no continuation.
    return e.continueMode >= kShowNo && e.continueMode <= kShowWait ? e.continueMode : kShowNo;
}

bool isCurrentSession(const ShowCtrlEntry& e) {
    char path[257];
    // The precision stops the read at the end of the field, so a path that fills it without a
    // terminator does not run on into the next one.
    std::snprintf(path, sizeof path, "%.*s", int(sizeof e.sessionPath), e.sessionPath);
    return strcasecmp(path, sessionPath) == 0;
}

// The entry's session as the current one; false after a failed load.
bool loadSessionOf(const ShowCtrlEntry& e) {
    // A cue for the session already open costs no load, and the session stays as it is in memory.
    if (isCurrentSession(e)) return true;
    char path[257];
    std::snprintf(path, sizeof path, "%.*s", int(sizeof e.sessionPath), e.sessionPath);
    // The pause outlives this function, whether the load works or not. failedLoad and
    // LoadSelectedShowCtrlSession are the ones here that resume the thread.
    PauseRegionCacheThread();
    return ReadSessionFile(path) == 0;
}

// Ends a show whose engine is already idle: it clears the flags but stops nothing. StopShowCtrl
// and a trigger during play clear the same flags and then stop the engine themselves.
void endShowState(bool tellRemotes) {
    showRunning = 0;
    showContinueModeNow = 0;
    ctrlTrackStopped = 0;
    netTransportOwner = 0;
    DrawShowCtrlLamp();
    if (tellRemotes && isHost()) SendHostMessage(10128, 0, kToAllRemotes);
}

// Shared exit for a cue that would not load or whose play was refused. The cache thread has to be
// resumed here because loadSessionOf leaves it paused.
void failedLoad() {
    endShowState(true);
    ResumeRegionCacheThread();
}

void startFromZero() {
    showRunning = 1;
    DrawShowCtrlLamp();
    FocusView(showCtrlView.hwnd);
    // Cursor and play start move together so that the cue plays from its beginning, not from a
    // position the session was left at.
    mtCursor.cursor = mtCursor.playStart = 0;
    // A note-off that came with no box open leaves this set; cleared here, it can not answer the
    // prompt of a cue started by hand or by continuing.
    autoConfirmNextMessage = 0;
}

// Tells the user the reason itself, so callers simply return on true. The lock is tested first and
// holds on every kind of station.
bool refusedEdit() {
    if (showCtrlSettings.fileLocked != 0) {
        notice("This File Is Currently Locked!\nNo Modifications Are Allowed.");
        return true;
    }
    if (isRemote()) {
        notice("Can Not Alter The Show Control File From A Remote");
        return true;
    }
    return false;
}

// Runs after each insert, move, delete or load. The trigger map stores entry indexes, which such
// changes shift, so it is rebuilt; the list is refilled before the selection, which needs the new
// lines.
void afterTableChange(std::int32_t select) {
    BuildShowCtrlTriggers();
    FillShowCtrlList();
    DrawShowCtrlTitle(0);
    SelectShowCtrlLine(select);
}

// Prefers the last show folder, then the last session folder, then the program's Audio folder; an
// empty string is left when that can not be found either.
void initialFolder(char* folder) {
    if (lastShowCtrlFolder[0] != '\0') std::snprintf(folder, 260, "%s", lastShowCtrlFolder);
    else if (lastSessionFolder[0] != '\0') std::snprintf(folder, 260, "%s", lastSessionFolder);
    else if (!ProgramFolderPath(folder, "Audio")) folder[0] = '\0';
}

void rememberFolder(const char* path) {
    std::snprintf(lastShowCtrlFolder, sizeof lastShowCtrlFolder, "%s", path);
    char* slash = std::strrchr(lastShowCtrlFolder, '\\');
    // Cuts after the last backslash and keeps it: C:\\Shows\\a.shw leaves C:\\Shows\\.
    if (slash != nullptr) slash[1] = '\0';
}

// A fresh empty table; false when it cannot be had.
bool freshTable() {
    FreeShowCtrlTable();
    if (AllocShowCtrlTable() != 0 || showCtrlTable == nullptr) return false;
    showCtrlCount = 0;
    // The end record sits at index showCtrlCount, which is 0 in an empty table. Inserts and
    // deletes shift it along with the entries, so code that moves records must count one more than
    // the entries.
    fillEnd(showCtrlTable[0]);
    return true;
}

std::int32_t selectedLine() { return ShowCtrlSelectedLine(); }

// The entry's fields into and out of the popup.
void toPopup(const ShowCtrlEntry& e) {
    ShowCtrlPopupState& p = showCtrlPopup;
    std::snprintf(p.name, sizeof p.name, "%.*s", int(sizeof e.name), e.name);
    std::snprintf(p.sessionPath, sizeof p.sessionPath, "%.*s", int(sizeof e.sessionPath), e.sessionPath);
    p.continueMode = modeOf(e);
    // Values outside 0 to 127 reach the popup as -1, meaning no trigger, and a note-off flag other
    // than 1 becomes 0.
    p.triggerNote = e.triggerNote >= 0 && e.triggerNote <= 127 ? e.triggerNote : -1;
    p.noteOff = e.noteOff == 1 ? 1 : 0;
}

void fromPopup(ShowCtrlEntry& e) {
    const ShowCtrlPopupState& p = showCtrlPopup;
    // Starts from the end pattern so that fields not set below hold a fixed value, then clears
    // both texts so that the bytes behind their terminators go to the file as zeros.
    fillEnd(e);
    e.kind = kShowCtrlEntryKind;
    std::memset(e.sessionPath, 0, sizeof e.sessionPath);
    std::memset(e.name, 0, sizeof e.name);
    std::snprintf(e.sessionPath, sizeof e.sessionPath, "%.255s", p.sessionPath);
    std::snprintf(e.name, sizeof e.name, "%.127s", p.name);
    e.continueMode = p.continueMode;
    e.triggerNote = p.triggerNote;
    e.noteOff = p.noteOff;
}

void fadeDone(plat::WindowH, std::uint32_t, std::uintptr_t, std::uint32_t) {
    plat::killTimer(mainHwnd, kFadeTimer);
    // A fade already ended by EndShowCtrlFade has cleared the flag, so a late timer call must not
    // stop the engine.
    if (showFadeActive == 0) return;
    std::int32_t none = kStopNone;
    // Sets the reason only where none is set yet; a stop already under way keeps its own. The
    // finished fade then reads as a session that reached its end.
    engineStopReason.compare_exchange_strong(none, kStopEndReached);
    ReportEngineStop();
}

void postKeyToBox(std::uint32_t key) { plat::postMessage(messageBoxWindow, plat::kMsgKeyDown, key, 0); }

}  // namespace

// --- triggers ------------------------------------------------------------------------------

void BuildShowCtrlTriggers() {
    std::int32_t entry[128], off[128];
    std::fill(std::begin(entry), std::end(entry), -1);
    std::fill(std::begin(off), std::end(off), -1);
    for (std::int32_t i = 0; showCtrlTable != nullptr && i < showCtrlCount; ++i) {
        const ShowCtrlEntry& e = showCtrlTable[i];
        if (e.triggerNote < 0) continue;
        const std::int32_t note = std::min(e.triggerNote, 127);
        entry[note] = i;
        off[note] = e.noteOff == 1 ? 1 : -1;
    }
    for (std::int32_t n = 0; n < 128; ++n) {
        showNoteEntry[n].store(entry[n], std::memory_order_relaxed);
        showNoteOff[n].store(off[n], std::memory_order_relaxed);
    }
}

// --- the file --------------------------------------------------------------------------

std::int32_t ReadShowCtrlImage(const std::uint8_t* data, std::uint64_t size) {
    // Returns 0 on success and 1 after showing its own warning. The format checks all come before
    // the first change to the table or the settings.
    if (size < kHeadBytes) {
        warn("Trouble Reading File!");
        return 1;
    }
    // One byte more than the field, so the text is terminated even when all 128 bytes are used.
    char magic[129] = {};
    std::memcpy(magic, data, 128);
    const std::int32_t version = std::int32_t(LoadLe32(data + 128));
    if (strcasecmp(magic, kMagic) != 0 || version > kVersion) {
        warn(kBadFormat);
        return 1;
    }
    const std::int32_t count = std::int32_t(LoadLe32(data + 272));
    const std::uint32_t recordSize = LoadLe32(data + 276);
    // The count includes the end record, so even an empty list has 1. The size is worked out in 64
    // bits and must cover every record: a count of 3 needs 280 bytes plus three records. Longer
    // files pass and their tail is ignored.
    if (std::memcmp(data + 256, kTag, sizeof kTag) != 0 || recordSize != kRecordBytes || count < 1 ||
        count > kMostRecords || size < kHeadBytes + std::uint64_t(count) * kRecordBytes) {
        warn(kBadFormat);
        return 1;
    }
    if (GrowShowCtrlTable(std::uint32_t(count)) != 0 || showCtrlTable == nullptr) {
        warn("Trouble Allocating Edl Buffers!");
        return 1;
    }
    std::memcpy(static_cast<void*>(showCtrlTable), data + kHeadBytes, std::size_t(count) * kRecordBytes);
    // Five records in the file mean four entries; index 4 is then rewritten as the end record,
    // whatever the file had there.
    showCtrlCount = count - 1;
    fillEnd(showCtrlTable[showCtrlCount]);
    ShowCtrlSettings& s = showCtrlSettings;
    const auto word = [&](std::uint32_t at) { return std::int32_t(LoadLe32(data + at)); };
    const std::int32_t channel = word(132);
    // Channels are kept as 0 to 15 and shown as 1 to 16; anything else falls back to the first.
    s.midiChannel = channel >= 0 && channel <= 15 ? channel : 0;
    s.triggerActive = word(136) != 0 ? 1 : 0;
    s.fileLocked = word(140) != 0 ? 1 : 0;
    const auto note = [](std::int32_t n) { return n >= 0 && n <= 127 ? n : -1; };
    if (version >= 11) {
        s.playNote = note(word(144));
        s.stopNote = note(word(148));
        s.prevNote = note(word(152));
        s.nextNote = note(word(156));
    } else {
        // Note 0 is a valid note, so files without these fields must get -1 rather than whatever
        // their header bytes hold.
        s.playNote = s.stopNote = s.prevNote = s.nextNote = -1;
    }
    // With an older file or a value out of range the fade time already set stays in force.
    if (version >= 12 && word(160) >= 1 && word(160) <= 10000) s.fadeMs = word(160);
    return 0;
}

// The caller's buffer must hold the header plus showCtrlCount + 1 records, the size this returns.
// The limit in AddShowCtrlEntry keeps the list within kMostRecords, which the reader enforces as
// well.
std::uint32_t BuildShowCtrlImage(std::uint8_t* out) {
    std::memset(out, 0, kHeadBytes);
    std::memcpy(out, kMagic, sizeof kMagic - 1);
    const ShowCtrlSettings& s = showCtrlSettings;
    StoreLe32(out + 128, std::uint32_t(kVersion));
    StoreLe32(out + 132, std::uint32_t(s.midiChannel));
    StoreLe32(out + 136, std::uint32_t(s.triggerActive));
    StoreLe32(out + 140, std::uint32_t(s.fileLocked));
    StoreLe32(out + 144, std::uint32_t(s.playNote));
    StoreLe32(out + 148, std::uint32_t(s.stopNote));
    StoreLe32(out + 152, std::uint32_t(s.prevNote));
    StoreLe32(out + 156, std::uint32_t(s.nextNote));
    StoreLe32(out + 160, std::uint32_t(s.fadeMs));
    std::memcpy(out + 256, kTag, sizeof kTag);
    // Stored with the end record counted, to match the reader: three entries are written as 4.
    StoreLe32(out + 272, std::uint32_t(showCtrlCount + 1));
    StoreLe32(out + 276, kRecordBytes);
    std::memcpy(out + kHeadBytes, showCtrlTable, std::size_t(showCtrlCount) * kRecordBytes);
    fillEnd(*reinterpret_cast<ShowCtrlEntry*>(out + kHeadBytes + std::size_t(showCtrlCount) * kRecordBytes));
    return kHeadBytes + std::uint32_t(showCtrlCount + 1) * kRecordBytes;
}

std::int32_t ReadShowCtrlFile(const char* givenPath) {
    char path[260];
    if (givenPath == nullptr) {
        char folder[260];
        initialFolder(folder);
        std::snprintf(titleBuffer, sizeof titleBuffer, "%s", "Open Show Control File");
        if (ShowOpenFileDialog("", folder, commonFileFilters, 1, ".shw", nullptr, mainHwnd, 1) == 0) {
            FocusView(showCtrlView.hwnd);
            return 1;
        }
        std::snprintf(path, sizeof path, "%s", dialogFilePath);
    } else {
        std::snprintf(path, sizeof path, "%s", givenPath);
    }
    // A remote passes the path on and keeps its present list; only with netExecuting set does it
    // go on to read the file itself. Testing this before the close below leaves the remote's list
    // in place while it waits.
    if (isRemote() && netExecuting == 0) {
        netText = path;
        SendRemoteMessage(120);
        return 0;
    }
    // Closing comes after the path is chosen, so cancelling either the file dialog or the save
    // question leaves the open show as it was.
    if (CloseShowCtrlFile() != 0) return 1;
    rememberFolder(path);
    std::snprintf(showCtrlFilePath, sizeof showCtrlFilePath, "%s", path);
    AddRecentShowCtrlFile(path);

    const plat::FileH file = plat::createFile(path, plat::kGenericRead, plat::kShareRead, plat::kOpenExisting,
                                              plat::kFileAttributeNormal);
    std::uint64_t size = 0;
    if (file == plat::kInvalidFile) {
        warn("Trouble Opening File!\n(File Possibly No Longer Exists)");
        // With the name empty, a later save on closing asks for a path instead of writing to the
        // one that failed. The other failures below do the same.
        showCtrlFilePath[0] = '\0';
        return 1;
    }
    bool read = plat::getFileSize(file, size) && size <= sessionIoBufferSize && sessionIoBuffer != nullptr;
    std::uint32_t got = 0;
    // A short read counts as a failure, since the parser trusts size as the number of bytes
    // present in the buffer.
    if (read) read = plat::readFile(file, sessionIoBuffer, std::uint32_t(size), &got) && got == size;
    plat::closeHandle(file);
    if (!read) {
        warn(size > sessionIoBufferSize ? kBadFormat : "Trouble Reading File!");
        showCtrlFilePath[0] = '\0';
        return 1;
    }
    if (ReadShowCtrlImage(sessionIoBuffer, size) != 0) {
        freshTable();
        showCtrlFilePath[0] = '\0';
        afterTableChange(0);
        return 1;
    }
    showCtrlModified = 0;
    afterTableChange(0);
    // A remote is done once its list is filled. Other stations go on to load the selected entry's
    // session now, so that a go on that entry finds it current and starts without a load.
    if (isRemote()) return 0;
    if (isHost()) SendShowCtrlFileToRemotes(kToAllRemotes);
    LoadSelectedShowCtrlSession();
    FocusView(showCtrlView.hwnd);
    return 0;
}

// A null givenPath asks the user. Nonzero adopt makes the path the current show file; zero leaves
// the current name alone and writes a copy. Returns 0 only once the file is written.
std::int32_t WriteShowCtrlFile(const char* givenPath, std::int32_t adopt, std::int32_t x, std::int32_t y) {
    if (isRemote()) {
        notice("Can Not Save The Show Control File From A Remote");
        return 1;
    }
    char previous[260];
    // An adopting save changes showCtrlFilePath before anything is written, so the old name is
    // kept to be put back if the write fails.
    std::snprintf(previous, sizeof previous, "%s", showCtrlFilePath);
    char path[260];
    if (givenPath == nullptr) {
        char folder[260];
        initialFolder(folder);
        std::snprintf(titleBuffer, sizeof titleBuffer, "%s",
                      adopt != 0 ? "Save Show Control File As..." : "Save Show Control File Copy As...");
        if (ShowSaveFileDialog("", folder, commonFileFilters, 1, ".shw", 1, mainHwnd, 1, x, y) == 0) return 1;
        std::snprintf(path, sizeof path, "%s", saveFileName);
    } else {
        std::snprintf(path, sizeof path, "%s", givenPath);
    }
    if (adopt != 0) {
        std::snprintf(showCtrlFilePath, sizeof showCtrlFilePath, "%s", path);
        rememberFolder(path);
        AddRecentShowCtrlFile(path);
    }
    if (sessionIoBuffer == nullptr || showCtrlTable == nullptr) return 1;
    const std::uint32_t bytes = BuildShowCtrlImage(sessionIoBuffer);
    const std::int32_t result = WriteFileReplacing(path, sessionIoBuffer, bytes);
    if (result != kSaveDone) {
        warn(result == kSaveCreateFailed
                 ? "Trouble Creating Or Opening File For Write Operation!\nCheck Track Label For Illegal FileName "
                   "Characters.\nMake Sure There Is Enough Disk Space For The Operation."
                 : "Trouble Writing File!");
        std::snprintf(showCtrlFilePath, sizeof showCtrlFilePath, "%s", previous);
        return 1;
    }
    DrawShowCtrlTitle(0);
    noticeTitle[0] = '\0';
    std::snprintf(noticeText, sizeof noticeText, "%s", "File Saved Succesfully");
    ShowNoticePopup(-1, -1, 200, 64, 800, -1);
    showCtrlModified = 0;
    return 0;
}

// Returns 1 if the show has to stay open. Answering yes and then cancelling or failing the save
// counts as a cancel, so the edits stay in the table; callers must give up their own work on 1.
std::int32_t CloseShowCtrlFile() {
    if (showCtrlModified != 0) {
        const std::int32_t answer = ShowMessageBox(mainHwnd, "Save Current Show Control File Before Closing?", kNotice,
                                                   kBoxQuestionFlags, kBoxYesNoCancel, -1, -1);
        if (answer == kAnswerCancel) return 1;
        if (answer == kAnswerYes &&
            WriteShowCtrlFile(showCtrlFilePath[0] != '\0' ? showCtrlFilePath : nullptr, 1, -1, -1) != 0)
            return 1;
    }
    showCtrlModified = 0;
    showCtrlFilePath[0] = '\0';
    if (!freshTable()) return 1;
    afterTableChange(0);
    if (isHost()) SendHostMessage(10122, 0, kToAllStations);
    return 0;
}

// --- going, continuing, stopping -----------------------------------------------------------

void GoShowCtrlEntry(std::int32_t preload, std::int32_t item) {
    if (!engineIdle() || showCtrlCount <= 0) return;
    if (item >= 0) SelectShowCtrlLine(item);
    const std::int32_t i = item >= 0 ? item : selectedLine();
    if (i < 0 || i >= showCtrlCount) return;
    if (isRemote()) {
        netParams[0] = preload;
        netParams[1] = i;
        SendRemoteMessage(124);
        return;
    }
    const ShowCtrlEntry& e = showCtrlTable[i];
    showContinueModeNow = modeOf(e);
    // With the control-track stop flag set and the entry's session still open, this resumes it:
    // play is requested without startFromZero, so cursor and play start stay where they are.
    if (isCurrentSession(e) && ctrlTrackStopped.load() != 0) {
        ctrlTrackStopped = 0;
        plat::postMessage(mainHwnd, MsgPlayRequest, plat::WParam(preload), 0);
        return;
    }
    if (!loadSessionOf(e)) return failedLoad();
    startFromZero();
    // Posted rather than called, so play begins from the message loop once this function has
    // finished; the preload flag travels as the first parameter.
    plat::postMessage(mainHwnd, MsgPlayRequest, plat::WParam(preload), 0);
    if (isHost()) {
        netParams[0] = i;
        SendHostMessage(10124, 0, kToAllRemotes);
    }
}

void ContinueShowCtrl() {
    // Edits to the session that just ended are given up here: with the flag clear, nothing marks
    // them as unsaved when the next cue loads.
    sessionModified = 0;
    ctrlTrackStopped = 0;
    // The mode of the entry that ended decides, not the next one's.
    const std::int32_t ended = showContinueModeNow;
    const std::int32_t line = selectedLine();
    if (ended == kShowNo || line < 0 || showCtrlCount <= 0) return endShowState(true);
    const std::int32_t next = line + 1 < showCtrlCount ? line + 1 : 0;
    SelectShowCtrlLine(next);
    const ShowCtrlEntry& e = showCtrlTable[next];
    // Overwritten only after the old mode was saved in ended; the new value is for when this next
    // entry ends.
    showContinueModeNow = modeOf(e);
    if (!loadSessionOf(e)) return failedLoad();
    startFromZero();
    if (isHost()) {
        netParams[0] = next;
        SendHostMessage(10126, 0, kToAllRemotes);
    }
    // The next session is loaded and set to zero in either case, but only these two modes start
    // it. If entry 1 is kShowWait and entry 2 kShowYes, entry 2 is loaded when 1 ends and waits
    // for a go; its own mode counts after it has played.
    if (ended == kShowPreload) plat::postMessage(mainHwnd, MsgPlayRequest, 1, 0);
    else if (ended == kShowYes) plat::postMessage(mainHwnd, MsgPlayRequest, 0, 0);
}

void CheckShowCtrlPlayStarted() {
    // A play the engine refused (a routing warning, a cancelled PreLoad prompt)
    // ends the show: left running, the next play to reach its end by hand would
    // load the following cue and drop the edits made meanwhile.
    if (showRunning == 0 || isRemote() || engineState.load() != kEngineIdle) return;
    failedLoad();
}

// Clears the show before stopping the engine, so whatever runs on the stop finds no show to
// continue. A host tells its remotes, and a remote asks the host to stop too.
void StopShowCtrl() {
    showRunning = 0;
    showContinueModeNow = 0;
    ctrlTrackStopped = 0;
    netTransportOwner = 0;
    remoteShowRunning = 0;
    DrawShowCtrlLamp();
    if (isHost()) SendHostMessage(10128, 0, kToAllRemotes);
    else if (isRemote()) SendRemoteMessage(128);
    StopEngine(kStopThreadStart);
}

void FadeOutShowCtrl() {
    if (showFadeActive != 0 || stationMode.load() == kStationSlave) return;
    if (isRemote()) {
        SendRemoteMessage(130);
        // The fade itself is not run here; flag and blink only show it on the remote and keep a
        // second request from being sent.
        showFadeActive = 1;
        AddBlinkUser();
        return;
    }
    const std::int32_t ms = std::clamp(showCtrlSettings.fadeMs, 1, 10000);
    // Ramp length in samples, worked out in 64 bits and capped: 48000 Hz and 2000 ms give 96001,
    // while 192000 Hz and 10000 ms would give 1920001 and are cut to 999999.
    const auto samples = std::int32_t(std::min<std::int64_t>(std::int64_t(sessionSampleRate) * ms / 1000 + 1, 999999));
    // The level ramps to its last step above silence on every input.
    for (std::int32_t channel = 0; channel < kInputTracks; ++channel)
        ApplyAutomationValue(0, channel, kInParamFader, 1, -1, -1, samples);
    showFadeActive = 1;
    AddBlinkUser();
    // The stop waits 800 ms beyond the fade time, so a 2000 ms fade stops the engine after 2800
    // ms, not while the ramp may still be running.
    plat::setTimer(mainHwnd, kFadeTimer, std::uint32_t(ms + 800), fadeDone);
}

void EndShowCtrlFade() {
    plat::killTimer(mainHwnd, kFadeTimer);
    // The flag stands for one AddBlinkUser, so a call without a fade, or a second call, must not
    // reach RemoveBlinkUser.
    if (showFadeActive == 0) return;
    showFadeActive = 0;
    RemoveBlinkUser();
    DrawShowCtrlLamp();
}

void TriggerShowCtrlEntry(std::int32_t entry, std::int32_t noteOff) {
    // The index was taken from the map and posted, so the table may have shrunk before it arrives.
    if (entry < 0 || entry >= showCtrlCount || showCtrlTable == nullptr) return;
    // While the engine runs, a trigger only stops it; the same note has to be played again to
    // start the entry.
    if (!engineIdle()) {
        showRunning = 0;
        showContinueModeNow = 0;
        ctrlTrackStopped = 0;
        netTransportOwner = 0;
        DrawShowCtrlLamp();
        if (isHost()) SendHostMessage(10128, 0, kToAllRemotes);
        StopEngine(kStopThreadStart);
        return;
    }
    SelectShowCtrlLine(entry);
    const ShowCtrlEntry& e = showCtrlTable[entry];
    showContinueModeNow = modeOf(e);
    if (!loadSessionOf(e)) return failedLoad();
    // Repeats the steps of startFromZero except for clearing autoConfirmNextMessage: a note-off
    // may already have set it for this very cue, and clearing it would leave the prompt
    // unanswered.
    showRunning = 1;
    DrawShowCtrlLamp();
    mtCursor.cursor = mtCursor.playStart = 0;
    // An entry with note-off set starts as a preload, so that releasing the note can confirm the
    // prompt and begin play.
    plat::postMessage(mainHwnd, MsgPlayRequest, plat::WParam(noteOff == 1 ? 1 : 0), 0);
    FocusView(showCtrlView.hwnd);
}

// --- the note triggers (MIDI-control-in thread) ------------------------------------------

std::int32_t OnShowCtrlNoteOn(std::int32_t channel, std::int32_t note, std::int32_t) {
    const ShowCtrlSettings& s = showCtrlSettings;
    if (std::atomic_ref<const std::int32_t>(s.triggerActive).load() == 0 ||
        std::atomic_ref<const std::int32_t>(s.midiChannel).load() != channel)
        return 0;
    if (note < 0 || note > 127) return 1;
    // Stored before the note is known to be assigned, so that a still unused note can be picked
    // from the menu.
    showLastMidiNote.store(note);
    const auto is = [&](const std::int32_t& global) { return std::atomic_ref<const std::int32_t>(global).load() == note; };
    // While the note menu is open every valid note is claimed, since it is to be shown there and
    // not acted on.
    if (showNoteMenuOpen.load() != 0 || is(s.playNote) || is(s.stopNote) || is(s.prevNote) || is(s.nextNote) ||
        showNoteEntry[note].load() >= 0) {
        plat::postMessage(mainHwnd, MsgShowCtrlNote, plat::WParam(note), 1);
        return 1;
    }
    // Not ours, but a PreLoad prompt waiting is cancelled.
    plat::postMessage(mainHwnd, MsgShowCtrlNote, plat::WParam(note), 0);
    return 0;
}

std::int32_t OnShowCtrlNoteOff(std::int32_t channel, std::int32_t note, std::int32_t) {
    const ShowCtrlSettings& s = showCtrlSettings;
    if (std::atomic_ref<const std::int32_t>(s.triggerActive).load() == 0 ||
        std::atomic_ref<const std::int32_t>(s.midiChannel).load() != channel)
        return 0;
    if (note < 0 || note > 127) return 1;
    // Only the release of the latest note counts: after 60 on, 62 on, 60 off, nothing is posted,
    // even if entry 60 uses note-off.
    if (showNoteEntry[note].load() < 0 || showNoteOff[note].load() != 1 || showLastMidiNote.load() != note) return 0;
    plat::postMessage(mainHwnd, MsgShowCtrlNote, plat::WParam(note), 2);
    return 1;
}

// Kind 1 is a note to act on, 0 a foreign note that cancels an open box, and 2 the release that
// confirms a preload. With a box open, the play, stop and entry notes answer it by key.
void HandleShowCtrlNote(std::int32_t note, std::int32_t kind) {
    const bool box = messageBoxWindow != 0;
    if (kind == 2) {
        if (box) postKeyToBox(plat::kVkSpace);
        else autoConfirmNextMessage = 1;
        return;
    }
    if (kind == 0) {
        if (box) postKeyToBox(plat::kVkEscape);
        return;
    }
    if (showNoteMenuOpen.load() != 0) {
        ShowShowCtrlNoteInBar(note);
        return;
    }
    const ShowCtrlSettings& s = showCtrlSettings;
    // Global notes are tested first, so an entry that shares its note with one of them is not
    // triggered by it.
    if (note == s.playNote) {
        if (box) postKeyToBox(plat::kVkReturn);
        else GoShowCtrlEntry(0, -1);
    } else if (note == s.stopNote) {
        if (box) postKeyToBox(plat::kVkEscape);
        else StopShowCtrl();
    } else if (note == s.prevNote) {
        const std::int32_t line = selectedLine();
        if (line > 0) SelectShowCtrlLine(line - 1);
    } else if (note == s.nextNote) {
        SelectShowCtrlLine(selectedLine() + 1);
    } else {
        if (box) postKeyToBox(plat::kVkEscape);
        const std::int32_t entry = showNoteEntry[note].load();
        if (entry < 0) return;
        // Drops a confirmation left from an earlier cue. It happens before the trigger is posted,
        // so a release arriving from now on belongs to this entry and is kept.
        autoConfirmNextMessage = 0;
        plat::postMessage(mainHwnd, MsgShowCtrlTrigger, plat::WParam(entry), plat::LParam(showNoteOff[note].load()));
    }
}

// --- entry edits -------------------------------------------------------------------------

void AddShowCtrlEntry() {
    if (refusedEdit()) return;
    const std::int32_t line = selectedLine();
    if (line < 0) return;
    // The end record takes a place too: 4763 entries can still grow to 4764 and fill all 4765
    // records, after which this refuses.
    if (showCtrlCount + 1 >= kMostRecords) {
        warn("Max Show Control Entry Limit Reached!");
        return;
    }
    PauseRegionCacheThread();
    // The session is really loaded, not just named, and the entry then takes its path from
    // sessionPath. Each exit from here on has to resume the cache thread.
    if (ReadSessionFile(nullptr) != 0 || sessionPath[0] == '\0') {
        ResumeRegionCacheThread();
        return;
    }
    // A path of exactly the field's size is refused as well, because the terminator needs the last
    // byte.
    if (std::strlen(sessionPath) >= sizeof(ShowCtrlEntry::sessionPath)) {
        warn("Session Path Too Long For A Show Control Entry!");
        ResumeRegionCacheThread();
        return;
    }
    ShowCtrlPopupState& p = showCtrlPopup;
    p = ShowCtrlPopupState{};
    const char* name = std::strrchr(sessionPath, '\\');
    std::snprintf(p.name, sizeof p.name, "%.127s", name != nullptr ? name + 1 : sessionPath);
    // Cuts at the last dot only, so act.one.ext becomes act.one.
    if (char* dot = std::strrchr(p.name, '.')) *dot = '\0';
    std::snprintf(p.sessionPath, sizeof p.sessionPath, "%s", sessionPath);
    p.continueMode = kShowYes;
    p.sessionFixed = 1;
    std::snprintf(p.title, sizeof p.title, "%s", "Enter Show Control Entry Information...");
    plat::Point at{};
    plat::getCursorPos(at);
    if (RunShowCtrlEntryWindow(at.x, at.y) != 0) {
        ResumeRegionCacheThread();
        return;
    }
    if (GrowShowCtrlTable(std::uint32_t(showCtrlCount + 1)) != 0 || showCtrlTable == nullptr) {
        warn("Max Show Control Entry Limit Reached!");
        ResumeRegionCacheThread();
        return;
    }
    const std::int32_t at2 = std::min(line, showCtrlCount);
    // Moves the end record as well: with four entries and an insert at 1, four records shift up by
    // one. The ranges overlap, hence memmove.
    std::memmove(&showCtrlTable[at2 + 1], &showCtrlTable[at2], std::size_t(showCtrlCount + 1 - at2) * kRecordBytes);
    fromPopup(showCtrlTable[at2]);
    ++showCtrlCount;
    showCtrlModified = 1;
    // Selects the line after the new entry, so a further insert lands behind it and repeated
    // inserts keep their order.
    afterTableChange(at2 + 1);
    // Appended: the end line stays selected, so the next Ins appends after this one.
    if (at2 + 1 == showCtrlCount) SelectShowCtrlEndLine();
    ResumeRegionCacheThread();
}

void EditShowCtrlEntry() {
    if (refusedEdit()) return;
    const std::int32_t i = selectedLine();
    if (i < 0 || i >= showCtrlCount) return;
    showCtrlPopup = ShowCtrlPopupState{};
    toPopup(showCtrlTable[i]);
    std::snprintf(showCtrlPopup.title, sizeof showCtrlPopup.title, "%s", "Enter Show Control Entry Information...");
    plat::Point at{};
    plat::getCursorPos(at);
    if (RunShowCtrlEntryWindow(at.x, at.y) != 0) return;
    fromPopup(showCtrlTable[i]);
    showCtrlModified = 1;
    afterTableChange(i);
}

void MoveShowCtrlEntry(std::int32_t up) {
    if (refusedEdit()) return;
    const std::int32_t i = selectedLine();
    const std::int32_t j = up != 0 ? i - 1 : i + 1;
    // Both places must hold entries, which keeps the end record from being swapped into the list.
    if (i < 0 || i >= showCtrlCount || j < 0 || j >= showCtrlCount) return;
    std::swap(showCtrlTable[i], showCtrlTable[j]);
    // The order is the show: closing must offer to save a reordered file.
    showCtrlModified = 1;
    afterTableChange(j);
}

void DeleteShowCtrlEntries() {
    if (refusedEdit()) return;
    std::vector<std::int32_t> lines;
    if (GetListSelections(showCtrlView.listHwnd, lines) <= 0) return;
    std::int32_t first = -1;
    // Goes from the last selected line to the first, so a removal does not shift the lines still
    // to come: with 1 and 3 selected, 3 goes first and 1 keeps its index.
    for (auto l = lines.rbegin(); l != lines.rend(); ++l) {
        if (*l < 0 || *l >= showCtrlCount) continue;
        std::memmove(&showCtrlTable[*l], &showCtrlTable[*l + 1], std::size_t(showCtrlCount - *l) * kRecordBytes);
        --showCtrlCount;
        showCtrlModified = 1;
        first = *l;
    }
    if (first < 0) return;
    afterTableChange(first);
}

void LoadSelectedShowCtrlSession() {
    const std::int32_t i = selectedLine();
    if (i < 0 || i >= showCtrlCount || isCurrentSession(showCtrlTable[i])) return;
    loadSessionOf(showCtrlTable[i]);
    // Resumed after a failed load too, as no play follows here that depends on the pause.
    ResumeRegionCacheThread();
}

// --- settings ------------------------------------------------------------------------------

void SetShowCtrlMidiChannel() {
    std::snprintf(textBuffer, sizeof textBuffer, "%u", unsigned(showCtrlSettings.midiChannel + 1));
    if (PromptAtMouse("Set Midi Receive Chan...", "(1 - 16)", 360, 80, 2, 1) != 0) return;
    // Text that is no number reads as 0 and is clamped to 1, which is stored as channel 0.
    showCtrlSettings.midiChannel = std::clamp(std::atoi(textBuffer), 1, 16) - 1;
}

void SetShowCtrlFadeTime() {
    // The fade is timed on the station that runs it, so a remote has nothing to set.
    if (isRemote()) return;
    std::snprintf(textBuffer, sizeof textBuffer, "%u", unsigned(showCtrlSettings.fadeMs));
    if (PromptAtMouse("Set Default Show Control Fade Milliseconds...", "(0 - 10000 ms)", 400, 80, 5, 1) != 0) return;
    // Keeps to the range ReadShowCtrlImage accepts, so the value survives saving and loading.
    showCtrlSettings.fadeMs = std::clamp(std::atoi(textBuffer), 1, 10000);
}

void PickShowCtrlGlobalNote(std::int32_t which) {
    ShowCtrlSettings& s = showCtrlSettings;
    std::int32_t* notes[4] = {&s.playNote, &s.stopNote, &s.prevNote, &s.nextNote};
    if (which < 0 || which > 3) return;
    // A negative answer leaves the note alone, 129 removes it, and 128 takes the last note
    // received, which is still -1 if none has come.
    const std::int32_t chosen = PickShowCtrlTriggerNote(showCtrlView.hwnd, *notes[which]);
    if (chosen < 0) return;
    *notes[which] = chosen == 129 ? -1 : chosen == 128 ? showLastMidiNote.load() : chosen;
}

// --- the remote's mirrors ------------------------------------------------------------------

void MirrorShowCtrlGo(std::int32_t item) {
    remoteShowRunning = 1;
    SelectShowCtrlLine(item);
    DrawShowCtrlLamp();
}

void MirrorShowCtrlNext(std::int32_t item) { SelectShowCtrlLine(item); }

void MirrorShowCtrlStopped() {
    remoteShowRunning = 0;
    showFadeActive = 0;
    DrawShowCtrlLamp();
}
