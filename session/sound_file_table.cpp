// The sound-file table: one record per distinct path (compared without regard
// to case), found or added by FindOrAddSoundFile and named everywhere else by
// its index; each record keeps two read handles on its file and a copy of its
// header. Also the reopening of a session's files with the re-path questions
// for files that moved, the header refresh after files changed, and the byte
// swap that turns big-endian samples into little-endian ones.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <utility>

#include "app/input_state.h"
#include "app/locks.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/program_resources.h"
#include "app/text_helpers.h"
#include "engine/region_cache.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "platform/ui/messages.h"
#include "session/session_file.h"
#include "session/peak_files.h"
#include "session/session_tables.h"
#include "session/sound_files.h"
#include "session/text_fields.h"
#include "sync/stations.h"
#include "views/soundfile.h"
#include "views/multitrack.h"

// Slot 0 holds the drive root of the session, and slots 1 to 9 the folders picked by hand.
// AskRepathMissingFile uses its attempt number as the index, so each missing file is tried against
// the slots in order.
char repathFolders[10][260]{};
// The path named in the first question of a round. When the same file is still missing later in
// the round, it is given up without a second box.
char firstMissingPath[260]{};
// 1 until the first missing file of a round has been asked about; later files then go to the
// session's drive without a question.
std::int32_t repathPromptPending = 1;

namespace {

constexpr const char* kSkipSimilar = "\n\nPress {Ctrl} And Click OK To Skip All Similar Warnings";
constexpr const char* kUnknownFileName = "(Can Not Determine FileName)";

bool ctrlHeld() { return IsKeyDown(plat::kVkControl) != 0; }

// Gives kMissingFileHandle on failure, the value the records store for an absent file. Sharing for
// writing matters: without it openForWriting could not open a file that a record still holds open.
plat::FileH openForReading(const char* path, bool buffered) {
    plat::FileH h = plat::createFile(path, plat::kGenericRead, plat::kShareRead | plat::kShareWrite,
                                     plat::kOpenExisting, buffered ? 0 : plat::kFileFlagNoBuffering);
    return h == plat::kInvalidFile ? kMissingFileHandle : h;
}

// Accepts both values that stand for no handle, so a record's handles can be passed in without a
// check.
void closeHandle(plat::FileH h) {
    if (h != 0 && h != kMissingFileHandle) plat::closeHandle(h);
}

// Does not check the index; the caller must have bounded it by soundFileCapacity first.
bool inUse(std::uint32_t i) { return soundFileTable[i].state == kStateSoundFile; }

// The words a record holds when its file cannot be used.
void storeUnusable(SoundFileRecord& r, std::int32_t dataOffset) {
    r.streamHandle = r.bufferedHandle = kMissingFileHandle;
    // Keeps the reason the file was refused: 0 for an unknown header type, -1 for a file that
    // could not be read or whose layout is not supported.
    r.dataOffset = dataOffset;
    r.sizeLow = r.sizeHigh = r.dataBytes = 0;
    r.formatCode = kFormat16Stereo;
    r.sampleRate = 44100;
    r.bits = 16;
    r.channels = 2;
    r.blockAlign = 4;
}

// Copies only what the header determines; state, path and the two handles stay untouched. The
// callers hold editDataLock, so the region-cache thread does not see a half-copied set.
void storeHeaderWords(SoundFileRecord& r, const SoundFileInfo& h) {
    r.dataOffset = h.dataOffset;
    r.sizeLow = h.sizeLow;
    r.sizeHigh = h.sizeHigh;
    r.dataBytes = h.dataBytes;
    r.formatCode = h.formatCode;
    r.sampleRate = h.sampleRate;
    r.bits = h.bits;
    r.channels = h.channels;
    r.blockAlign = h.blockAlign;
}

// Reads the header of the file open in handle into a fresh info.
SoundFileInfo readHeader(plat::FileH handle) {
    // ReadSoundFileHeader sets dataOffset to -1 before anything else and fills in the other words
    // only on success, so the caller needs to test dataOffset alone. A missing handle also comes
    // back as -1.
    SoundFileInfo h{};
    h.handle = handle;
    ReadSoundFileHeader(&h);
    return h;
}

void warnFormat(const char* path, std::int32_t dataOffset, bool withSkip) {
    char text[1024];
    std::snprintf(text, sizeof text, "The File %s%s%s", path,
                  dataOffset == 0 ? "\nHas An Un-Recognized Header Type!" : "\nIs An Un-Supported File Format!",
                  withSkip ? kSkipSimilar : "");
    ShowWarning(text);
}

// Fills an info for a file that cannot be read. Its dataBytes of 0 makes CopyRegionToFile and
// ExportRegionToFile return 1 before they open anything. With keepPath the caller has already
// stored the real name.
void fillMissingInfo(SoundFileInfo* info, bool keepPath) {
    if (!keepPath) std::snprintf(info->path, sizeof info->path, "%s", kUnknownFileName);
    info->kind = kStateSoundFile;
    info->handle = kMissingFileHandle;
    info->dataOffset = 0;
    info->sizeLow = info->sizeHigh = info->dataBytes = 0;
    info->formatCode = kFormat16Stereo;
    info->sampleRate = 44100;
    info->bits = 16;
    info->channels = 2;
    info->blockAlign = 4;
}

// Gives the index of the live record for path, or -1. Freed slots in the middle are passed over,
// and the walk ends at the kTableEnd marker or at the capacity.
std::int32_t findByPath(const char* path) {
    if (!soundFileTable) return -1;
    std::size_t n = std::strlen(path);
    for (std::uint32_t i = 0; i < soundFileCapacity && soundFileTable[i].state != kTableEnd; ++i) {
        const SoundFileRecord& r = soundFileTable[i];
        // The stored path is a fixed-width field, so its length is measured within the field and
        // compared first; only then is a view of n bytes sure to stay inside it.
        if (r.state == kStateSoundFile && TextFieldLength(r.path, sizeof r.path) == n &&
            plat::equalNoCase(std::string_view(r.path, n), path))
            return std::int32_t(i);
    }
    return -1;
}

// The path after its drive root ("D:\a\b.wav" gives "a\b.wav").
const char* pathAfterRoot(const char* path) {
    char root[260];
    GetDriveRoot(path, root);
    return path + std::strlen(root);
}

}  // namespace

// Returns the index of the existing or new record, and -1 only when the table has no room. A file
// that is missing or unusable still gets a record, so callers must look at its handle before
// reading audio.
std::int32_t FindOrAddSoundFile(const char* path, std::int32_t buildMissingPeaks) {
    if (std::int32_t found = findByPath(path); found >= 0) return found;
    if (!soundFileTable || GrowEditTable(kEditTableSoundFiles, std::uint32_t(soundFileCount) + 1, 0, 0) != 0) {
        ShowWarning("Max File Limit Reached!");
        return -1;
    }
    // Takes the first freed slot before extending the table. Live records are never moved, because
    // regions name them by index.
    std::uint32_t slot = 0;
    while (soundFileTable[slot].state != kTableFree && soundFileTable[slot].state != kTableEnd) ++slot;
    // Taking the end slot pushes the end marker one place on, so a slot must exist behind it. With
    // a capacity of 8 and slot 7, 7 + 1 reaches the capacity and the table has to grow first.
    if (soundFileTable[slot].state == kTableEnd && slot + 1 >= soundFileCapacity &&
        GrowEditTable(kEditTableSoundFiles, slot + 1, 0, 0) != 0) {
        ShowWarning("Max File Limit Reached!");
        return -1;
    }

    // Zeroed first, since the whole field is copied into the record later and the bytes after the
    // text should be defined.
    char stored[sizeof SoundFileRecord::path] = {};
    CopyTextField(stored, sizeof stored, path, std::strlen(path) + 1);
    // Opening, reading the header and showing warnings all happen before editDataLock is taken, so
    // neither the disk nor an open message box holds up the region-cache thread.
    plat::FileH stream = openForReading(path, false);
    if (stream == kMissingFileHandle && !ctrlHeld()) {
        char text[512];
        std::snprintf(text, sizeof text, "Trouble Adding Region File To Edl!%s", kSkipSimilar);
        ShowWarning(text);
    }
    // A file that did not open yields a dataOffset of -1 here and so takes the same unusable path
    // as one with an unsupported layout.
    const SoundFileInfo h = readHeader(stream);
    const bool usable = h.dataOffset != -1 && h.dataOffset != 0;
    if (!usable) {
        if (!ctrlHeld()) warnFormat(stored, h.dataOffset, false);
        // Closed now because storeUnusable puts kMissingFileHandle in the record, after which
        // nothing would remember this handle.
        closeHandle(stream);
    }
    const plat::FileH buffered = usable ? openForReading(path, true) : kMissingFileHandle;
    SoundFileRecord& r = soundFileTable[slot];
    {
        // The region-cache thread reads the records under the lock.
        std::lock_guard<plat::Lock> hold(editDataLock);
        // Must come before the state is overwritten, as r is this same record. If slot 5 was the
        // end, slot 6 becomes the end; without a new marker the walks over the table would run on
        // into unused records.
        if (soundFileTable[slot].state == kTableEnd) soundFileTable[slot + 1].state = kTableEnd;
        r.state = kStateSoundFile;
        std::memcpy(r.path, stored, sizeof r.path);
        if (usable) {
            r.streamHandle = stream;
            r.bufferedHandle = buffered;
            storeHeaderWords(r, h);
        } else {
            storeUnusable(r, h.dataOffset);
        }
        for (std::int32_t& word : r.spare) word = -1;
        ++soundFileCount;
    }

    char peakPath[260];
    // Runs after the lock is released and only when no peak file exists at the expected place; an
    // existing one is not compared with the audio. quietPeakBuild is raised for this one call and
    // dropped straight after.
    if (buildMissingPeaks && r.streamHandle != kMissingFileHandle && MakePeakPath(r.path, peakPath) &&
        plat::getFileAttributes(peakPath) == plat::kInvalidFileAttributes) {
        quietPeakBuild = 1;
        RefreshPeakDataFile(r.path, 1);
        quietPeakBuild = 0;
    }
    // Set for every new record, including one for an unusable file; finding an existing record
    // returns earlier and leaves the session unmodified.
    sessionModified = 1;
    return std::int32_t(slot);
}

std::int32_t GetSoundFileInfo(SoundFileInfo* info) {
    if (info->index == kMissingFile) {
        fillMissingInfo(info, false);
        return 0;
    }
    if (info->index < 0 || std::uint32_t(info->index) >= soundFileCapacity || !soundFileTable) {
        ShowWarning("Corrupted File Data!");
        return 1;
    }
    const SoundFileRecord& r = soundFileTable[info->index];
    if (r.state != kStateSoundFile) {
        fillMissingInfo(info, false);
        return 0;
    }
    // Copied before the handle is tested, so that a record whose file is absent still reports its
    // real name when fillMissingInfo is told to keep the path.
    CopyTextField(info->path, sizeof info->path, r.path, sizeof r.path);
    info->kind = kStateSoundFile;
    info->handle = r.streamHandle;
    if (r.streamHandle == kMissingFileHandle) {
        fillMissingInfo(info, true);
        return 0;
    }
    info->dataOffset = r.dataOffset;
    info->sizeLow = r.sizeLow;
    info->sizeHigh = 0;
    info->dataBytes = r.dataBytes;
    info->formatCode = r.formatCode;
    info->sampleRate = r.sampleRate;
    info->bits = r.bits;
    info->channels = r.channels;
    info->blockAlign = r.blockAlign;
    return 0;
}

// Gives 1 when no live region names the file. kMissingFile gives 0, since it is no record that
// could be freed.
std::int32_t IsSoundFileUnused(std::int32_t fileIndex) {
    if (fileIndex == kMissingFile) return 0;
    for (std::uint32_t i = 0; regionTable && i < regionCapacity && regionTable[i].state != kTableEnd; ++i) {
        if (regionTable[i].state == kStateRegion && regionTable[i].file == fileIndex) return 0;
    }
    return 1;
}

// Closes both handles and marks the slot free for FindOrAddSoundFile to reuse. Regions naming the
// index are not looked at: ask IsSoundFileUnused first, or they would end up pointing at whichever
// file takes the slot next. The slot becomes free rather than the end, which keeps the records
// behind it reachable.
void FreeSoundFileRecord(std::int32_t fileIndex) {
    if (fileIndex < 0 || std::uint32_t(fileIndex) >= soundFileCapacity || !inUse(std::uint32_t(fileIndex)))
        return;
    std::lock_guard<plat::Lock> hold(editDataLock);
    SoundFileRecord& r = soundFileTable[fileIndex];
    closeHandle(r.streamHandle);
    closeHandle(r.bufferedHandle);
    std::memset(&r, 0xFF, sizeof r);
    r.state = kTableFree;
    std::int32_t* words = reinterpret_cast<std::int32_t*>(&r);
    for (std::size_t w = 0; w < sizeof r / 4; ++w) words[w] = kTableFree;
    if (soundFileCount > 0) --soundFileCount;
}

// Brings a record up to date after its file has grown, as CopyRegionToFile does after appending.
// It reads through the handle the record already holds, and does nothing for a path that is not in
// the table or has no open handle.
void RereadSoundFileHeader(const char* path) {
    std::int32_t i = findByPath(path);
    if (i < 0 || soundFileTable[i].streamHandle == kMissingFileHandle) return;
    SoundFileRecord& r = soundFileTable[i];
    SoundFileInfo h = readHeader(r.streamHandle);
    std::lock_guard<plat::Lock> hold(editDataLock);
    std::uint32_t sizeHigh = r.sizeHigh;
    storeHeaderWords(r, h);
    r.sizeHigh = sizeHigh;
}

// The records keep the closed handle values, so none may be used, or closed again, until
// ReopenSoundFiles has stored new ones. Paths and header words stay as they were.
void CloseSoundFileHandles() {
    std::lock_guard<plat::Lock> hold(editDataLock);
    for (std::uint32_t i = 0; soundFileTable && i < soundFileCapacity && soundFileTable[i].state != kTableEnd; ++i) {
        if (!inUse(i)) continue;
        closeHandle(soundFileTable[i].streamHandle);
        closeHandle(soundFileTable[i].bufferedHandle);
    }
}

// Starts a new round of questions and must run before the first AskRepathMissingFile of that
// round, otherwise folders picked for an earlier session would be tried.
void ResetRepathState(const char* folder) {
    for (auto& slot : repathFolders) slot[0] = '\0';
    GetDriveRoot(folder, repathFolders[0]);
    firstMissingPath[0] = '\0';
    repathPromptPending = 1;
}

// Returns 1 with the next place to try in path, or 0 to give the file up. The caller starts
// attempt at 0 for each file, keeps it between calls, and puts the original path back before each
// call, since every candidate is built from it. The path buffer must hold 260 bytes.
std::int32_t AskRepathMissingFile(char* path, std::int32_t* attempt, plat::WindowH parent,
                                  std::int32_t isLibrary) {
    const char* referenced = isLibrary ? "\nReferenced In This Library Cannot Be Found!"
                                       : "\nReferenced In This EditList Cannot Be Found!";
    const char* browseHint = "\n\nPress {Shft} And Click OK To Browse For File";
    char text[1400];
    std::int32_t browseSlot = -1;
    // Ctrl skips the remaining questions. The range check keeps attempt inside the ten folder
    // slots; a folder stored in slot 9 leaves attempt at 10, which ends the search at the next
    // call.
    if (ctrlHeld() || *attempt >= 10 || *attempt < 0) return 0;
    if (*attempt == 0 && repathFolders[0][0] != '\0') {
        // Asked once per round. For later files the move to the session's drive is tried without a
        // box.
        if (repathPromptPending) {
            repathPromptPending = 0;
            CopyTextField(firstMissingPath, sizeof firstMissingPath, path, 260);
            std::snprintf(text, sizeof text, "The File %s%s%s%s%s", path, referenced,
                          "\n\nClick OK To Automatically Re-Path To The EDL Drive", kSkipSimilar, browseHint);
            ShowMessageBox(parent, text, "WARNING!", kBoxWarningFlags, kBoxOk, -1, -1);
            // Read after the box has closed, so Shift must still be down at that moment. Emptying
            // slot 0 also turns off the drive step for the files that follow, which then start at
            // slot 1.
            if (IsKeyDown(plat::kVkShift)) {
                repathFolders[0][0] = '\0';
                browseSlot = 1;
            }
        }
        if (browseSlot < 0) {
            char candidate[260];
            // Slot 0 keeps the folders and swaps only the root: "D:\a\b.wav" with root "E:\" is
            // tried as "E:\a\b.wav". The later slots use the bare file name instead.
            JoinPath(candidate, repathFolders[0], pathAfterRoot(path));
            std::memcpy(path, candidate, 260);
            *attempt = 1;
            return 1;
        }
    } else {
        // Attempt 0 reaches this branch only when slot 0 is empty, so the search moves on to the
        // picked folders.
        if (*attempt == 0) *attempt = 1;
        // A folder picked for an earlier file is tried without asking. With "F:\x\" in slot 1,
        // "D:\a\b.wav" becomes "F:\x\b.wav" and attempt goes to 2, ready for the next slot if that
        // fails too.
        if (repathFolders[*attempt][0] != '\0') {
            char name[260];
            GetFileNamePart(path, name);
            char candidate[260];
            JoinPath(candidate, repathFolders[*attempt], name);
            std::memcpy(path, candidate, 260);
            *attempt += 1;
            return 1;
        }
        // The user has already answered for this file in the first question, so it is left
        // missing.
        if (plat::equalNoCase(path, firstMissingPath)) return 0;
        std::snprintf(text, sizeof text, "The File %s%s%s%s", path, referenced, kSkipSimilar, browseHint);
        ShowMessageBox(parent, text, "WARNING!", kBoxWarningFlags, kBoxOk, -1, -1);
        if (!IsKeyDown(plat::kVkShift)) return 0;
        // The slot at attempt is the first empty one met, so the folder picked now is remembered
        // there for the files that follow.
        browseSlot = *attempt;
    }
    // Browse for the folder that holds it.
    char folder[260];
    char title[300];
    CopyTextField(folder, sizeof folder, path, 260);
    StripFileName(folder);
    std::snprintf(title, sizeof title, "Browse For %s", path);
    std::snprintf(titleBuffer, sizeof titleBuffer, "%s", title);
    static const char* const kAllFiles[] = {"All Files  *.*", "*.*", nullptr};
    // Places the dialog up and left of the mouse, held at 0 so that it does not start off the
    // screen's left or top edge.
    std::int32_t x = mouseX - 200 < 0 ? 0 : mouseX - 200;
    std::int32_t y = mouseY - 200 < 0 ? 0 : mouseY - 200;
    std::int32_t chosen = BrowseForFolder(title, folder, kAllFiles, 0, parent, x, y, 1);
    RedrawMultiTrack();
    if (!chosen) return 0;
    char picked[260];
    // Only the folder of the chosen file counts: its name is dropped and the missing file's own
    // name is joined on, so any file in the right folder will do.
    CopyTextField(picked, sizeof picked, dialogFilePath, sizeof dialogFilePath);
    StripFileName(picked);
    AppendBackslash(picked);
    CopyTextField(repathFolders[browseSlot], 260, picked, sizeof picked);
    char name[260];
    GetFileNamePart(path, name);
    char candidate[260];
    JoinPath(candidate, picked, name);
    std::memcpy(path, candidate, 260);
    *attempt = browseSlot + 1;
    return 1;
}

// Gives every live record fresh handles, or kMissingFileHandle where its file cannot be found or
// read. Indices do not change, so regions stay valid. Waiting for the user and reading headers
// happen outside the lock, which is taken only to store each result.
void ReopenSoundFiles() {
    ResetRepathState(sessionPath);
    for (std::uint32_t i = 0; soundFileTable && i < soundFileCapacity && soundFileTable[i].state != kTableEnd; ++i) {
        if (!inUse(i)) continue;
        SoundFileRecord& r = soundFileTable[i];
        std::int32_t attempt = 0;
        char candidate[260];
        CopyTextField(candidate, sizeof candidate, r.path, sizeof r.path);
        if (stationMode == 3) MapRootToHostPath(candidate);
        plat::FileH stream;
        while ((stream = openForReading(candidate, false)) == kMissingFileHandle) {
            // The failed candidate is replaced by the stored path before asking, because
            // AskRepathMissingFile takes the folders and the name from it.
            CopyTextField(candidate, sizeof candidate, r.path, sizeof r.path);
            if (!AskRepathMissingFile(candidate, &attempt, mainHwnd, 0)) break;
            if (stationMode == 3) MapRootToHostPath(candidate);
        }
        if (stream == kMissingFileHandle) {
            std::lock_guard<plat::Lock> hold(editDataLock);
            // Only the handles are cleared. The path and the header words survive, so the session
            // still knows which file it wants and a later reopening can find it.
            r.streamHandle = r.bufferedHandle = kMissingFileHandle;
            continue;
        }
        char stored[sizeof r.path] = {};
        CopyTextField(stored, sizeof stored, candidate, sizeof candidate);
        const SoundFileInfo h = readHeader(stream);
        const bool usable = h.dataOffset != -1 && h.dataOffset != 0;
        if (!usable) {
            if (!ctrlHeld()) warnFormat(stored, h.dataOffset, true);
            plat::closeHandle(stream);
        }
        const plat::FileH buffered = usable ? openForReading(stored, true) : kMissingFileHandle;
        std::lock_guard<plat::Lock> hold(editDataLock);
        // The place where the file was found replaces the stored path, even when its header turns
        // out to be unusable.
        std::memcpy(r.path, stored, sizeof r.path);
        if (!usable) {
            r.streamHandle = r.bufferedHandle = kMissingFileHandle;
            continue;
        }
        r.streamHandle = stream;
        r.bufferedHandle = buffered;
        // Words that are already known stay, even if the file differs from them by now;
        // RefreshSoundFileHeaders is what compares them with the file and adjusts the regions to
        // match.
        if (r.dataOffset == -1) storeHeaderWords(r, h);
    }
}

// Rereads each open file and, where the rate or the length changed, carries the change through its
// regions, their caches and the track entries that play them. The lock is held throughout, so the
// cache thread sees the records and regions change together.
void RefreshSoundFileHeaders() {
    std::lock_guard<plat::Lock> hold(editDataLock);
    for (std::uint32_t f = 0; soundFileTable && f < soundFileCapacity && soundFileTable[f].state != kTableEnd; ++f) {
        if (!inUse(f) || soundFileTable[f].streamHandle == kMissingFileHandle) continue;
        SoundFileRecord& r = soundFileTable[f];
        SoundFileInfo h = readHeader(r.streamHandle);
        if (h.dataOffset <= 0) continue;  // a file that no longer reads keeps what was known
        // The old rate and both comparisons must be taken before storeHeaderWords overwrites the
        // record; the rescaling below needs the old and the new rate.
        std::uint32_t oldRate = r.sampleRate;
        bool rateChanged = h.sampleRate != r.sampleRate;
        bool bytesChanged = h.dataBytes != r.dataBytes;
        storeHeaderWords(r, h);
        if (!rateChanged && !bytesChanged) continue;
        std::uint32_t fileFrames = r.blockAlign ? r.dataBytes / r.blockAlign : 0;
        for (std::uint32_t g = 0; regionTable && g < regionCapacity && regionTable[g].state != kTableEnd; ++g) {
            RegionRecord& reg = regionTable[g];
            if (reg.state != kStateRegion || reg.file != std::int32_t(f)) continue;
            std::uint32_t start = reg.start, end = reg.end;
            // Positions are counted in frames, so at a new rate the same moment has another
            // number. Rescaling comes before the clamping because fileFrames is already counted in
            // the new file's frames.
            if (rateChanged) {
                start = RescaleRounded(start, oldRate, r.sampleRate);
                end = RescaleRounded(end, oldRate, r.sampleRate);
            }
            // Keeps the region inside the file. With 1000 frames, a region from 1200 to 1500
            // becomes 999 to 1000, leaving one frame; in a file without frames both ends become 0.
            if (start > fileFrames) start = fileFrames ? fileFrames - 1 : 0;
            if (end > fileFrames) end = fileFrames;
            // An unchanged region keeps its cache and its track entries as they are.
            if (start == reg.start && end == reg.end) continue;
            reg.start = start;
            reg.end = end;
            // The cache was filled for the old limits and would play the wrong audio.
            FreeRegionCache(std::int32_t(g));
            for (std::int32_t layer = 0; layer < kLayers; ++layer)
                for (std::int32_t track = 0; track < kInputTracks; ++track)
                    for (std::int32_t e = 0; e < mtEntryCount[layer][track]; ++e) {
                        MtEntry& entry = mtEntryLists[layer][track][e];
                        if (entry.region != std::int32_t(g)) continue;
                        // The test avoids an unsigned wrap to a huge length when the clamped
                        // region is empty. The entry's start stays where it is and only its end
                        // moves; neighbouring entries are not shifted.
                        std::uint32_t length = MtEntryLength(end > start ? end - start : 0, r.sampleRate,
                                                             entry.variSpeed);
                        entry.end = entry.start + length;
                    }
        }
    }
}

// Changes only the paths in the records: no file is moved or opened, and the handles stay on the
// files they had.
void RepathSoundFilesToFolder(const char* folder) {
    std::lock_guard<plat::Lock> hold(editDataLock);
    for (std::uint32_t i = 0; soundFileTable && i < soundFileCapacity && soundFileTable[i].state != kTableEnd; ++i) {
        if (!inUse(i)) continue;
        SoundFileRecord& r = soundFileTable[i];
        char name[260];
        char current[260];
        CopyTextField(current, sizeof current, r.path, sizeof r.path);
        GetFileNamePart(current, name);
        // A path that would not fit keeps the file where it was.
        char joined[260];
        if (!JoinPath(joined, folder, name)) continue;
        // Clears the whole field first, so nothing of a longer old path remains behind the new
        // text and its terminator.
        std::memset(r.path, 0xFF, sizeof r.path);
        std::memcpy(r.path, joined, std::strlen(joined) + 1);
    }
}

namespace {

constexpr const char* kTroubleCreating =
    "Trouble Creating Or Opening File For Write Operation!\nCheck Track Label For Illegal FileName Characters.\n"
    "Make Sure There Is Enough Disk Space For The Operation.";
// 196608 bytes, a multiple of 2, 3, 4, 6 and 8, so each full block holds whole frames of 16-, 24-
// and 32-bit mono or stereo. A size that split a sample would break the byte swap, which treats
// each block on its own. sessionIoBuffer must be at least this large.
constexpr std::uint32_t kCopyBlockBytes = 0x30000;

// Others keep reading while we write: the session's own read handles may be
// open on the destination.
plat::FileH openForWriting(const char* path, std::uint32_t disposition) {
    // Failure is 0 here, not the kMissingFileHandle of openForReading. Write sharing is not
    // granted, so a second writer is kept out while this handle is open.
    plat::FileH h = plat::createFile(path, plat::kGenericRead | plat::kGenericWrite, plat::kShareRead, disposition,
                                     plat::kFileFlagWriteThrough);
    return h == plat::kInvalidFile ? 0 : h;
}

// The peak file of a destination, beside it or in the peak folder.
plat::FileH openPeakForWriting(const char* destination, std::uint32_t disposition) {
    char peakPath[260];
    if (!MakePeakPath(destination, peakPath)) return 0;
    if (plat::FileH h = openForWriting(peakPath, disposition)) return h;
    char elsewhere[260];
    return PeakFolderPath(peakPath, elsewhere) ? openForWriting(elsewhere, disposition) : 0;
}

// Big-endian layouts are written as their little-endian twins in a ".wav".
std::int32_t littleEndianTwin(std::int32_t code) {
    // Callers compare the result with the code they passed in, and a difference means the samples
    // must be swapped. An unknown code comes back unchanged, so it is copied as it is.
    const SampleFormat* f = FindSampleFormat(code);
    return f != nullptr ? f->waveTwin : code;
}

// Looks for the dot only in the last part of the path: "D:\my.takes\vox" becomes
// "D:\my.takes\vox.wav" instead of losing its folder. A result that would not fit in 260 bytes
// leaves the path unchanged.
void setExtensionWav(char* path) {
    char* name = std::strrchr(path, '\\');
    char* dot = std::strrchr(name ? name : path, '.');
    std::size_t at = dot ? std::size_t(dot - path) : std::strlen(path);
    if (at + 5 <= 260) std::memcpy(path + at, ".wav", 5);
}

// "Take__16_Stereo_44100.wav" for another format or rate: the name cut at its
// first "__", then the format's suffix and the rate.
void derivedName(char* path, std::int32_t code, std::uint32_t rate) {
    // Cutting at the first "__" also removes a suffix added earlier, so deriving twice gives the
    // same name. CopyRegionToFile relies on this to end its search for a free name.
    char* name = std::strrchr(path, '\\');
    name = name ? name + 1 : path;
    if (char* dot = std::strrchr(name, '.')) *dot = '\0';
    if (char* cut = std::strstr(name, "__")) *cut = '\0';
    char suffix[40] = "";
    GetSampleFormatName(code, suffix, 1);
    char joined[600];
    std::snprintf(joined, sizeof joined, "%s%s_%u.wav", path, suffix, rate);
    CopyTextField(path, 260, joined, sizeof joined);
}

// One copy as copyAudio carries it out. The handles belong to the caller, who must first place
// both at their write positions and, when there is a peak file, start peak reducer 0. firstByte is
// a position in the source; padBytes is the silence on each side, not the sum.
struct CopyJob {
    const SoundFileInfo* source;
    plat::FileH destination;
    plat::FileH peaks;  // 0: no peak file
    std::int32_t code;  // the destination's layout
    bool swap;
    std::uint64_t firstByte;
    std::uint32_t bytes;
    std::uint32_t padBytes;
};

// The region's bytes between two pads of silence, reduced into the peak file
// as they go; 0 done, 1 cancelled or failed (after its message).
std::int32_t copyAudio(const CopyJob& job) {
    // Opens the source again for itself, so that seeking here does not move the position of the
    // handles the sound-file record holds.
    plat::FileH src = plat::createFile(job.source->path, plat::kGenericRead, plat::kShareRead | plat::kShareWrite,
                                       plat::kOpenExisting, 0);
    if (src == plat::kInvalidFile) {
        ShowWarning("Trouble Opening File!\n(File Possibly No Longer Exists)");
        return 1;
    }
    // Static because of its size, which means two copies must not run at the same time.
    static std::uint8_t ownBlock[kCopyBlockBytes];
    std::uint8_t* block = sessionIoBuffer != nullptr ? sessionIoBuffer : ownBlock;
    std::int32_t result = 0;
    auto write = [&](const std::uint8_t* data, std::uint32_t count, bool last) {
        std::uint32_t done = 0;
        if (!plat::writeFile(job.destination, data, count, &done) || done != count) {
            ShowWarning("Trouble Writing File!");
            return false;
        }
        // The last flag tells the reducer that no more audio follows, so exactly one write of a
        // finished job should carry it. A reducer error counts only for layouts that have peak
        // frames.
        if (job.peaks != 0 && ReducePeakBlock(0, data, count, last ? 1 : 0) != 0 && PeakFrameBytes(job.code) != 0) {
            ShowWarning("Trouble Writing File!");
            return false;
        }
        return true;
    };
    // Clears the shared block, so it may run only before the first read or after the last write of
    // audio. A pad of 400000 bytes goes out as 196608, 196608 and 6784, with only the final piece
    // marked last; a pad of 0 writes nothing and succeeds.
    auto writeSilence = [&](bool last) {
        std::memset(block, 0, kCopyBlockBytes);
        for (std::uint32_t left = job.padBytes; left > 0;) {
            std::uint32_t n = std::min(left, kCopyBlockBytes);
            left -= n;
            if (!write(block, n, last && left == 0)) return false;
        }
        return true;
    };
    if (!plat::setFilePointer(src, std::int64_t(job.firstByte), plat::kFileBegin, nullptr)) {
        ShowWarning("Trouble Reading File!");
        plat::closeHandle(src);
        return 1;
    }
    if (!writeSilence(false)) result = 1;
    for (std::uint32_t done = 0; result == 0 && done < job.bytes;) {
        std::uint32_t want = std::min(job.bytes - done, kCopyBlockBytes), got = 0;
        // A short read means the source ends before the region does; it is an error, since the new
        // file would otherwise hold less than the region claims.
        if (!plat::readFile(src, block, want, &got) || got != want) {
            ShowWarning("Trouble Reading File!");
            result = 1;
            break;
        }
        // Swapped in place before writing, so the file and the peak reducer both get the
        // little-endian layout named by job.code.
        if (job.swap) SwapSampleBytes(block, got, job.source->formatCode);
        done += got;
        // The final audio block is the last write only when no silence follows; otherwise the
        // closing pad carries the flag.
        if (!write(block, got, job.padBytes == 0 && done == job.bytes)) result = 1;
        UpdateProgressBar(done);
        // Polled once per block. Blocks already written stay in the destination after a cancel.
        if (result == 0 && pollUserAbort() != 0) result = 1;
    }
    if (result == 0 && job.padBytes > 0 && !writeSilence(true)) result = 1;
    plat::closeHandle(src);
    return result;
}

// Copies the job under a progress bar with its text, then fixes the new file's sizes.
std::int32_t copyAudioWithProgress(const CopyJob& job, const char* text, plat::FileH dest) {
    std::snprintf(progressText, sizeof progressText, "%s", text);
    ShowProgressBar(0, job.bytes);
    FlushKeyboardMessages();
    const std::int32_t result = copyAudio(job);
    HideProgressBar();
    // Done after a cancel or an error as well, so that the header's sizes match the bytes that did
    // reach the file.
    FixWaveHeader(dest);
    return result;
}

bool isViewFile(const char* path) {
    return sfView.path[0] != '\0' && plat::equalNoCase(sfView.path, path);
}

}  // namespace

// Appends the region to destination with handleMs of silence on each side, creating the file if
// needed. On return destination may hold another name and region the limits inside that file.
// Those limits are set before the copying starts, so after a result of 1 they may describe audio
// that was not fully written.
std::int32_t CopyRegionToFile(RegionInfo* region, const SoundFileInfo* file, char* destination,
                              std::uint32_t handleMs) {
    if (file->dataBytes == 0 || region->start >= region->end || file->blockAlign == 0) return 1;
    const std::int32_t code = littleEndianTwin(file->formatCode);
    const bool swap = code != file->formatCode;
    // Must come before the view check and the opening, which both go by the final name.
    if (swap) setExtensionWav(destination);
    // The view keeps its file open for reading; it is reopened afterwards.
    const bool viewFile = isViewFile(destination);
    if (viewFile) CloseSoundFileView(0);
    plat::FileH dest = 0;
    SoundFileInfo header{};
    for (;;) {
        dest = openForWriting(destination, plat::kOpenAlways);
        if (dest == 0) break;
        header = SoundFileInfo{};
        header.handle = dest;
        std::uint64_t size = 0;
        QueryFileSize(dest, &size);
        ReadSoundFileHeader(&header);
        // An empty file is one just created and gets its header here. A failed size query stores
        // all ones, so it is not mistaken for a new file and overwritten.
        if (size == 0) {
            header.formatCode = code;
            header.sampleRate = file->sampleRate;
            if (WriteWaveHeader(&header) != 0) {
                plat::closeHandle(dest);
                dest = 0;
            }
            break;
        }
        // Appended audio lands at the file's end, so only audio reaching it in
        // whole frames is continued; past a later chunk or a part frame the
        // region would name other bytes.
        const bool endsInFrames = header.blockAlign != 0 && header.dataBytes % header.blockAlign == 0 &&
                                  std::uint64_t(header.dataOffset) + header.dataBytes == size;
        // For 16-bit stereo with audio at byte 44 and 1000 data bytes, a file of 1044 bytes is
        // continued; one of 1080 bytes has something behind its audio and is not.
        if (header.dataOffset > 0 && header.formatCode == code && header.sampleRate == file->sampleRate &&
            endsInFrames)
            break;
        // Any other file is left as it is: the audio goes to a name of its own.
        plat::closeHandle(dest);
        dest = 0;
        char next[260];
        CopyTextField(next, sizeof next, destination, 260);
        derivedName(next, code, file->sampleRate);
        // The derived name was already tried in the round before and did not suit, so the loop
        // stops with dest at 0 and the trouble message follows.
        if (plat::equalNoCase(next, destination)) break;  // that name is taken too
        std::memcpy(destination, next, sizeof next);
    }
    plat::FileH peaks = dest != 0 ? openPeakForWriting(destination, plat::kOpenAlways) : 0;
    std::int32_t result = 1;
    if (dest == 0 || peaks == 0) {
        ShowWarning(kTroubleCreating);
    } else {
        // Multiplied in 64 bits, as a long handle at a high rate would overflow 32. 500 ms at
        // 44100 gives 22050 frames.
        const std::uint32_t pad = std::uint32_t(std::uint64_t(handleMs) * file->sampleRate / 1000);
        const std::uint32_t existing = header.blockAlign ? header.dataBytes / header.blockAlign : 0;
        const std::uint32_t length = region->end - region->start;
        // Positions in frames become bytes here: audio starting at byte 44 and a region starting
        // at frame 1000 with 4-byte frames give a first byte of 4044.
        CopyJob job{file, dest, peaks, code, swap,
                    std::uint64_t(file->dataOffset) + std::uint64_t(region->start) * file->blockAlign,
                    std::uint32_t(std::min<std::uint64_t>(std::uint64_t(length) * file->blockAlign, 0xFFFFFFFFu)),
                    std::uint32_t(std::min<std::uint64_t>(std::uint64_t(pad) * file->blockAlign, 0xFFFFFFFFu))};
        // The region now names its place in the destination, behind the audio already there and
        // the leading pad. With 88200 existing frames, a pad of 22050 and a length of 44100 it
        // runs from 110250 to 154350, so the silence lies outside it.
        region->start = pad + existing;
        region->end = region->start + length;
        // Both files are continued at their ends, and the reducer is told how many frames come
        // before, so the new peaks line up with the new audio.
        plat::setFilePointer(dest, 0, plat::kFileEnd, nullptr);
        plat::setFilePointer(peaks, 0, plat::kFileEnd, nullptr);
        StartPeakReducer(0, peaks, code, existing);
        result = copyAudioWithProgress(job, "Copy Region To File... {Esc} To Cancel", dest);
    }
    if (peaks != 0) plat::closeHandle(peaks);
    if (dest != 0) plat::closeHandle(dest);
    // Waits until the sizes are fixed and the handles closed; a record already open on this file
    // then learns its new length.
    RereadSoundFileHeader(destination);
    // The destination may have been renamed in the loop, so the view is reopened both when it
    // showed the first name and when it shows the final one. The marks move to the new region only
    // after a complete copy.
    if (viewFile || isViewFile(destination)) {
        if (OpenSoundFileQuiet(destination) == 0 && result == 0) {
            sfView.markBegin = region->start;
            sfView.markEnd = region->end;
            sfView.cursor = sfView.playStart = region->start;
            sfView.originSample = 0xFFFFFFFFu;
            MoveSfCursorLine();
        }
    }
    return result;
}

// Unlike CopyRegionToFile, this replaces the destination, adds no silence and leaves the region's
// limits alone. It returns 0 only after a complete copy.
std::int32_t ExportRegionToFile(const RegionInfo* region, const SoundFileInfo* file, char* destination,
                                std::int32_t withPeaks) {
    if (file->dataBytes == 0 || region->start >= region->end || file->blockAlign == 0) return 1;
    const std::int32_t code = littleEndianTwin(file->formatCode);
    const bool swap = code != file->formatCode;
    if (swap) setExtensionWav(destination);
    // Replacing the file being read would destroy the region's own audio.
    if (plat::equalNoCase(destination, std::string_view(file->path, TextFieldLength(file->path, sizeof file->path)))) {
        ShowWarning(kTroubleCreating);
        return 1;
    }
    plat::FileH dest = openForWriting(destination, plat::kCreateAlways);
    SoundFileInfo header{};
    header.handle = dest;
    header.formatCode = code;
    header.sampleRate = file->sampleRate;
    plat::FileH peaks = 0;
    // The handle is tested before the header is written, and the peak file is opened only once the
    // header stands, so a failed start does not empty an existing peak file.
    bool ready = dest != 0 && WriteWaveHeader(&header) == 0;
    if (ready && withPeaks) ready = (peaks = openPeakForWriting(destination, plat::kCreateAlways)) != 0;
    std::int32_t result = 1;
    if (!ready) {
        ShowWarning(kTroubleCreating);
    } else {
        const std::uint32_t length = region->end - region->start;
        CopyJob job{file, dest, peaks, code, swap,
                    std::uint64_t(file->dataOffset) + std::uint64_t(region->start) * file->blockAlign,
                    std::uint32_t(std::min<std::uint64_t>(std::uint64_t(length) * file->blockAlign, 0xFFFFFFFFu)), 0};
        if (peaks != 0) StartPeakReducer(0, peaks, code, 0);
        // A cancelled export returns 1 and leaves the part already written on the disk, under a
        // header whose sizes were fixed to match.
        result = copyAudioWithProgress(job, "Export Reg To File... {Esc} To Cancel", dest);
    }
    if (peaks != 0) plat::closeHandle(peaks);
    if (dest != 0) plat::closeHandle(dest);
    return result;
}
