// Save-and-trim and extract: a new session whose audio lives in new sound
// files holding only what its entries play (with handles around each region),
// saved under a new name and then opened.
//
// Nothing the user had is put at risk. The new audio is written under
// temporary names beside its final ones and takes those names only once every
// copy succeeded; a file of the session's own sound-file table is never a
// destination. Before the first change the session is kept as a restorable
// state, so a run that fails or is cancelled brings it back as it was.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/program_resources.h"
#include "app/text_helpers.h"
#include "app/threads.h"
#include "app/view_management.h"
#include "engine/build_mix.h"
#include "mixer/mixer_params.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "session/mt_edits.h"
#include "session/peak_files.h"
#include "session/session_file.h"
#include "session/session_file_layout.h"
#include "session/session_tables.h"
#include "session/sound_files.h"
#include "session/text_fields.h"
#include "session/undo.h"
#include "sync/time_formats.h"
#include "views/list_views.h"
#include "views/multitrack.h"

namespace {

constexpr char kAskLayers[] =
    "Include All Layers?\n(If You Answer NO, Only The Current Top Layer Will Be Included.)";
constexpr char kAskZero[] = "Move Start Position to Zero On The TimeLine?";
constexpr char kMustSave[] = "You Must Save The Current Session File Before Continuing!";
constexpr char kNameMustDiffer[] = "Extract Session Name Must Be Different From Current Session Name!";
constexpr char kPartial[] = "~partial~";  // the name prefix of audio not yet complete
constexpr std::uint32_t kSilenceMs = 200;
constexpr std::int32_t kFirstListRecords = 100;
const char* const kEdlFilter[] = {"EditList File  *.edl", "*.edl", nullptr};

// The trimmed-file list: records are never freed during a run, so the first
// end marker ends it.
std::vector<SoundFileRecord> trimFileList;
std::int32_t trimFileCount = 0;

// Where a copied region lands, applied when the list becomes the table, so
// that until then every region still names the file it was copied from.
struct RegionMove {
    std::int32_t region;
    std::int32_t listIndex;
    std::uint32_t start, end;
};

struct Run {
    std::uint32_t handleMs = 0;
    bool allLayers = true;
    std::vector<std::string> sessionFiles;  // never a destination
    std::vector<std::string> started;       // temporary names emptied this run
    std::vector<RegionMove> moves;
    char snapshot[260] = {};
    std::int32_t wasModified = 0;
    bool raisedBatch = false;
    bool raisedUndo = false;
    bool waveWasOn = false;
};

bool samePath(std::string_view a, std::string_view b) { return plat::equalNoCase(a, b); }

std::string_view fieldText(const char* field, std::size_t size) { return {field, TextFieldLength(field, size)}; }

void startList() {
    SoundFileRecord end;
    std::memset(static_cast<void*>(&end), 0xFF, sizeof end);
    trimFileList.assign(kFirstListRecords, end);
    trimFileCount = 0;
}

void freeList() {
    trimFileList.clear();
    trimFileList.shrink_to_fit();
    trimFileCount = 0;
}

// The name with the temporary prefix on its file-name part; false when it would not fit.
bool partialName(const char* path, char* out) {
    const char* slash = std::strrchr(path, '\\');
    const std::size_t folder = slash ? std::size_t(slash - path) + 1 : 0;
    char joined[600];
    std::snprintf(joined, sizeof joined, "%.*s%s%s", int(folder), path, kPartial, path + folder);
    if (std::strlen(joined) >= 260) return false;
    std::memcpy(out, joined, std::strlen(joined) + 1);
    return true;
}

// The final name of a temporary one (the copy may have changed its extension or format suffix).
std::string finalName(const char* partial) {
    std::string s = partial;
    const std::size_t slash = s.rfind('\\');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    if (s.compare(name, sizeof kPartial - 1, kPartial) == 0) s.erase(name, sizeof kPartial - 1);
    return s;
}

// The peak files a sound file may have, beside it and in the peak folder.
std::vector<std::string> peakPathsOf(const char* soundPath) {
    std::vector<std::string> out;
    char peak[260], elsewhere[260];
    if (!MakePeakPath(soundPath, peak)) return out;
    out.push_back(peak);
    if (PeakFolderPath(peak, elsewhere)) out.push_back(elsewhere);
    return out;
}

void deleteWithPeaks(const char* path) {
    plat::deleteFile(path);
    for (const std::string& p : peakPathsOf(path)) plat::deleteFile(p);
}

bool isSessionFile(const Run& run, std::string_view path) {
    return std::any_of(run.sessionFiles.begin(), run.sessionFiles.end(),
                       [&](const std::string& f) { return samePath(f, path); });
}

std::int32_t ask(const char* text, std::int32_t buttons) {
    return ShowMessageBox(mainHwnd, text, "NOTICE!", kBoxQuestionFlags, buttons, -1, -1);
}

// A Save dialog for the new session offering the open one's name with suffix
// (or Untitled with it) in folder; false on Cancel.
bool chooseNewSession(const char* title, const char* suffix, const char* folderOfUntitled, char* chosen) {
    char folder[300];
    char name[300];
    if (sessionPath[0] != '\0') {
        std::snprintf(folder, sizeof folder, "%s", sessionPath);
        StripFileName(folder);
        char own[260];
        GetFileNamePart(sessionPath, own);
        if (char* dot = std::strrchr(own, '.')) *dot = '\0';
        std::snprintf(name, sizeof name, "%s%s.edl", own, suffix);
    } else {
        if (folderOfUntitled[0] != '\0') std::snprintf(folder, sizeof folder, "%s", folderOfUntitled);
        else ProgramFolderPath(folder, "Audio\\");
        std::snprintf(name, sizeof name, "Untitled%s.edl", suffix);
    }
    std::snprintf(titleBuffer, sizeof titleBuffer, "%s", title);
    const std::int32_t ok = ShowSaveFileDialog(name, folder, kEdlFilter, 0, ".edl", 1, mainHwnd, 1, -1, -1);
    UpdateAllViews();
    if (ok == 0 || saveFileName[0] == '\0') return false;
    std::snprintf(chosen, 260, "%s", saveFileName);
    return true;
}

// Before anything changes: the session's own files, and the session itself as
// a state the failure path reads back.
bool beginRun(Run& run, const char* chosen, std::int32_t handleMs) {
    run.handleMs = std::uint32_t(std::max(handleMs, 0));
    run.wasModified = sessionModified;
    for (std::uint32_t i = 0; soundFileTable && i < soundFileCapacity; ++i) {
        const SoundFileRecord& f = soundFileTable[i];
        if (f.state == kTableEnd) break;
        if (f.state == kStateSoundFile) run.sessionFiles.emplace_back(fieldText(f.path, sizeof f.path));
    }
    if (!partialName(chosen, run.snapshot)) return false;
    const std::int32_t written = WriteSessionFile(run.snapshot, 0, kUndoFiles + 1, -1, -1);
    sessionModified = run.wasModified;
    if (written != 0) {
        run.snapshot[0] = '\0';
        return false;
    }
    startList();
    return true;
}

}  // namespace

std::int32_t AddTrimmedFileName(const char* path) {
    for (std::int32_t i = 0; i < std::int32_t(trimFileList.size()); ++i) {
        const SoundFileRecord& r = trimFileList[std::size_t(i)];
        if (r.state == kTableEnd) break;
        if (r.state == kStateSoundFile && samePath(fieldText(r.path, sizeof r.path), path)) return i;
    }
    if (trimFileCount + 2 >= std::int32_t(trimFileList.size())) {
        SoundFileRecord end;
        std::memset(static_cast<void*>(&end), 0xFF, sizeof end);
        trimFileList.resize(std::size_t(trimFileCount) + 52, end);
    }
    std::size_t slot = 0;
    while (slot < trimFileList.size() && trimFileList[slot].state != kTableFree && trimFileList[slot].state != kTableEnd)
        ++slot;
    if (slot + 1 >= trimFileList.size()) return -1;
    SoundFileRecord& r = trimFileList[slot];
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    r.state = kStateSoundFile;
    CopyTextField(r.path, sizeof r.path, path, std::strlen(path) + 1);
    r.streamHandle = r.bufferedHandle = kMissingFileHandle;
    SoundFileInfo header{};
    header.handle = plat::createFile(path, plat::kGenericRead, plat::kShareRead | plat::kShareWrite,
                                     plat::kOpenExisting, plat::kFileFlagNoBuffering);
    if (header.handle != plat::kInvalidFile) {
        ReadSoundFileHeader(&header);
        plat::closeHandle(header.handle);
    } else {
        header.dataOffset = -1;
    }
    r.dataOffset = header.dataOffset;
    if (header.dataOffset != 0 && header.dataOffset != -1) {
        r.sizeLow = header.sizeLow;
        r.sizeHigh = header.sizeHigh;
        r.dataBytes = header.dataBytes;
        r.formatCode = header.formatCode;
        r.sampleRate = header.sampleRate;
        r.bits = header.bits;
        r.channels = header.channels;
        r.blockAlign = header.blockAlign;
    } else {
        r.formatCode = 3;
        r.sampleRate = 44100;
        r.bits = 16;
        r.channels = 2;
        r.blockAlign = 4;
    }
    std::fill(std::begin(r.spare), std::end(r.spare), -1);
    ++trimFileCount;
    return std::int32_t(slot);
}

namespace {

// The region's audio with its soft edges and handles, appended to the file
// nameOf gives for the region's sound file; false after the copy's own
// message or for a destination that is one of the session's files.
template <typename NameOf>
bool copyRegion(Run& run, std::int32_t region, NameOf nameOf) {
    RegionInfo ri{};
    ri.index = region;
    if (GetRegionInfo(&ri) != 0) return false;
    SoundFileInfo fi{};
    fi.index = ri.file;
    if (GetSoundFileInfo(&fi) != 0 || fi.blockAlign == 0 || fi.sampleRate == 0) return false;
    std::uint32_t startEdge = 0, endEdge = 0;
    GetRegionMaxSoftEdges(region, run.allLayers, &startEdge, &endEdge);
    const std::uint64_t handle = std::uint64_t(run.handleMs) * fi.sampleRate / 1000;
    const std::uint64_t frames = fi.dataBytes / fi.blockAlign;
    std::uint64_t before = RescaleRounded(startEdge, sessionSampleRate, fi.sampleRate) + handle;
    if (before >= ri.start) before = ri.start;
    std::uint64_t after = RescaleRounded(endEdge, sessionSampleRate, fi.sampleRate) + handle;
    if (ri.end + after > frames) after = frames > ri.end ? frames - ri.end : 0;
    // A region reaching past its file's end is copied as far as the file goes.
    const std::uint64_t spanEnd = std::min<std::uint64_t>(ri.end + after, frames);
    const std::uint64_t spanStart = ri.start - before;
    if (spanEnd <= spanStart || spanEnd - spanStart <= before + after) return false;

    char finalPath[260];
    nameOf(fi.path, finalPath);
    char destination[260];
    if (!partialName(finalPath, destination) || isSessionFile(run, finalPath) || isSessionFile(run, destination))
        return false;
    if (std::none_of(run.started.begin(), run.started.end(), [&](const std::string& s) { return samePath(s, destination); })) {
        // Left over from a run that never finished: ours to empty.
        deleteWithPeaks(destination);
        run.started.emplace_back(destination);
    }
    ri.start = std::uint32_t(spanStart);
    ri.end = std::uint32_t(spanEnd);
    if (CopyRegionToFile(&ri, &fi, destination, kSilenceMs) != 0) return false;
    if (isSessionFile(run, destination) || isSessionFile(run, finalName(destination))) return false;
    const std::int32_t index = AddTrimmedFileName(destination);
    if (index < 0) return false;
    run.moves.push_back({region, index, ri.start + std::uint32_t(before), ri.end - std::uint32_t(after)});
    return true;
}

// The list becomes the sound-file table under the final names, the copied
// regions point into it, and the new audio takes its final names.
bool adoptList(Run& run) {
    CloseSoundFileHandles();
    if (GrowEditTable(kEditTableSoundFiles, std::uint32_t(trimFileCount), 0, 0) != 0) return false;
    std::vector<std::pair<std::string, std::string>> renames;
    {
        std::lock_guard<plat::Lock> hold(editDataLock);
        std::memset(static_cast<void*>(soundFileTable), 0xFF, std::size_t(soundFileCapacity) * sizeof(SoundFileRecord));
        for (std::int32_t i = 0; i < trimFileCount; ++i) {
            SoundFileRecord r = trimFileList[std::size_t(i)];
            const std::string partial(fieldText(r.path, sizeof r.path));
            const std::string final = finalName(partial.c_str());
            std::memset(r.path, 0, sizeof r.path);
            CopyTextField(r.path, sizeof r.path, final.c_str(), final.size() + 1);
            soundFileTable[i] = r;
            renames.emplace_back(partial, final);
        }
        soundFileCount = trimFileCount;
        std::vector<bool> moved(regionCapacity, false);
        for (const RegionMove& m : run.moves) {
            if (m.region < 0 || std::uint32_t(m.region) >= regionCapacity) continue;
            RegionRecord& r = regionTable[m.region];
            r.file = m.listIndex;
            r.start = m.start;
            r.end = m.end;
            moved[std::size_t(m.region)] = true;
        }
        // A region that was not copied has no audio in the new files.
        for (std::uint32_t i = 0; i < regionCapacity && regionTable[i].state != kTableEnd; ++i)
            if (regionTable[i].state == kStateRegion && !moved[i]) regionTable[i].file = kMissingFile;
    }
    buildMixBaseName[0] = '\0';
    for (auto& name : buildMixPath) name[0] = '\0';
    for (const auto& [partial, final] : renames) {
        if (!plat::moveFile(partial, final, plat::kMoveReplaceExisting)) return false;
        const std::vector<std::string> from = peakPathsOf(partial.c_str()), to = peakPathsOf(final.c_str());
        for (std::size_t p = 0; p < from.size() && p < to.size(); ++p) {
            // The copy's peak file sits in one of the two places; a stale one in the other would misdraw.
            plat::deleteFile(to[p]);
            plat::moveFile(from[p], to[p], plat::kMoveReplaceExisting);
        }
    }
    return true;
}

void dropSnapshot(Run& run) {
    if (run.snapshot[0] == '\0') return;
    plat::deleteFile(run.snapshot);
    run.snapshot[0] = '\0';
}

// Every path of a failed run: what was made goes, the session comes back as
// it was and the cache thread runs again.
void failRun(Run& run) {
    if (run.raisedBatch && redrawBatchDepth > 0) --redrawBatchDepth;
    if (run.raisedUndo && undoSuppressCount > 0) --undoSuppressCount;
    confirmSuppressCount = 0;
    CloseSoundFileView(1);
    for (const std::string& partial : run.started) deleteWithPeaks(partial.c_str());
    freeList();
    ShowWarning(kMsgNoTableRoom);
    if (run.snapshot[0] != '\0') {
        undoRestoring = 1;
        ReadUndoSessionFile(run.snapshot);
        undoRestoring = 0;
        sessionModified = run.wasModified;
        DrawMultiTrackTitle(1);
    }
    dropSnapshot(run);
    if (run.waveWasOn && waveDisplay == 0) ToggleWaveDisplay();
    ResumeRegionCacheThread();
}

// The new session saved under its own name and opened.
void finishRun(Run& run, const char* chosen) {
    freeList();
    if (WriteSessionFile(chosen, 1, 0, -1, -1) != 0) {
        // The new audio stays on disk under its names; the session is the one the user had.
        run.started.clear();
        failRun(run);
        return;
    }
    dropSnapshot(run);
    ReadSessionFileAdopting(chosen, 1);
    if (run.waveWasOn && waveDisplay == 0) ToggleWaveDisplay();
    ResumeRegionCacheThread();
}

std::int32_t rowOfTrack(std::int32_t track) {
    for (std::int32_t row = 0; row < kMtTrackCount; ++row)
        if (trackOrder[row] == track) return row;
    return -1;
}

// "Song_Trim.edl" in folder takes "Take_Trim.wav" for "Take.wav".
void trimmedName(const char* folderOf, const char* soundPath, char* out) {
    char folder[260];
    std::snprintf(folder, sizeof folder, "%s", folderOf);
    StripFileName(folder);
    char name[260];
    GetFileNamePart(soundPath, name);
    char* dot = std::strrchr(name, '.');
    const std::string ext = dot ? dot : "";
    if (dot) *dot = '\0';
    char joined[900];
    std::snprintf(joined, sizeof joined, "%s%s_Trim%s", folder, name, ext.c_str());
    CopyTextField(out, 260, joined, sizeof joined);
}

// "Song_Extract_Vocals.wav" for a track labelled Vocals, else "Song_Extract_Track_03.wav" for track 2.
void extractedName(const char* chosen, std::int32_t track, char* out) {
    char base[260];
    std::snprintf(base, sizeof base, "%s", chosen);
    char* slash = std::strrchr(base, '\\');
    char* dot = std::strrchr(slash ? slash : base, '.');
    if (dot) *dot = '\0';
    char part[64];
    char label[25];
    CopyTextField(label, sizeof label, channelLabels[track], sizeof channelLabels[track]);
    if (label[0] != '\0') {
        SanitizeFileName(label);
        std::snprintf(part, sizeof part, "_%s", label);
    } else {
        std::snprintf(part, sizeof part, "_Track_%02u", unsigned(track + 1));
    }
    char joined[600];
    std::snprintf(joined, sizeof joined, "%s%s.wav", base, part);
    CopyTextField(out, 260, joined, sizeof joined);
}

// Every region is listed while the walk runs, so none is passed over.
void showAllRegions() {
    if (currentRegionGroup == 0) return;
    currentRegionGroup = 0;
    FillRegionList();
}

}  // namespace

void SaveAndTrimSession(std::int32_t handleMs) {
    if (regionCount <= 0) return;
    const std::int32_t layers = ShowMessageBox(mainHwnd, kAskLayers, "NOTICE!", kBoxQuestionFlags, kBoxYesNoCancel, -1, -1);
    if (layers != kAnswerYes && layers != kAnswerNo) return;
    char chosen[260];
    if (!chooseNewSession("Save And Trim Session File", "_Trim", lastSessionFolder, chosen)) return;
    UpdateAllViews();
    PauseRegionCacheThread();
    std::snprintf(lastSessionFolder, sizeof lastSessionFolder, "%s", chosen);
    StripFileName(lastSessionFolder);
    CloseSoundFileView(1);
    Run run;
    run.allLayers = layers == kAnswerYes;
    if (!beginRun(run, chosen, handleMs)) return failRun(run);
    if (!run.allLayers) ClearTrackEntries(-1, -2, 1);
    showAllRegions();
    std::vector<std::int32_t> order(regionListOrder, regionListOrder + std::max(regionListLines, 0));
    ++redrawBatchDepth;
    run.raisedBatch = true;
    for (std::int32_t region : order) {
        if (region < 0 || std::uint32_t(region) >= regionCapacity || regionTable[region].state != kStateRegion) continue;
        SelectRegionInList(region);
        std::uint32_t startEdge = 0, endEdge = 0;
        if (GetRegionMaxSoftEdges(region, run.allLayers, &startEdge, &endEdge) == 0) {
            DeleteRegion(region, 0);
            continue;
        }
        if (!copyRegion(run, region, [&](const char* source, char* out) { trimmedName(chosen, source, out); }))
            return failRun(run);
    }
    --redrawBatchDepth;
    run.raisedBatch = false;
    if (!adoptList(run)) return failRun(run);
    finishRun(run, chosen);
}

void ExtractSession(std::int32_t handleMs) {
    if (regionCount <= 0) return;
    const std::int32_t layers = ask(kAskLayers, kBoxYesNoCancel);
    if (layers != kAnswerYes && layers != kAnswerNo) return;
    const std::int32_t zero = ask(kAskZero, kBoxYesNoCancel);
    if (zero != kAnswerYes && zero != kAnswerNo) return;
    if (sessionModified != 0 || sessionPath[0] == '\0') {
        if (ask(kMustSave, kBoxOkCancel) != kAnswerOk) return;
        const bool titled = sessionPath[0] != '\0';
        if (WriteSessionFile(titled ? sessionPath : nullptr, titled ? 0 : 1, 0, -1, -1) != 0) return;
        sessionModified = 0;
    }
    static char lastExtractFolder[260];
    char chosen[260];
    for (;;) {
        const char* folder = lastExtractFolder[0] != '\0' ? lastExtractFolder : lastSessionFolder;
        if (!chooseNewSession("Extract Session File", "_Extract", folder, chosen)) return;
        if (!samePath(chosen, sessionPath)) break;
        ShowMessageBox(mainHwnd, kNameMustDiffer, "NOTICE!", kBoxWarningFlags, kBoxOk, -1, -1);
    }
    PauseRegionCacheThread();
    std::snprintf(lastExtractFolder, sizeof lastExtractFolder, "%s", chosen);
    StripFileName(lastExtractFolder);
    CloseSoundFileView(1);
    Run run;
    run.allLayers = layers == kAnswerYes;
    if (!beginRun(run, chosen, handleMs)) return failRun(run);
    if (!run.allLayers) ClearTrackEntries(-1, -2, 1);

    const bool marked = mtMarks.markEnd > mtMarks.markBegin;
    const std::uint32_t begin = marked ? mtMarks.markBegin : 0;
    const std::uint32_t end = marked ? mtMarks.markEnd : kLastPosition;
    confirmSuppressCount = 1;
    ++undoSuppressCount;
    run.raisedUndo = true;
    ClearRegionExtractMarks();
    run.waveWasOn = waveDisplay != 0;
    if (run.waveWasOn) ToggleWaveDisplay();
    std::uint32_t earliest = kLastPosition;
    for (std::int32_t track = 0; track < kInputTracks; ++track) {
        const std::int32_t row = rowOfTrack(track);
        if (row < 0) continue;
        ++redrawBatchDepth;
        run.raisedBatch = true;
        bool selected = false;
        for (std::int32_t layer = 0; layer < kLayers; ++layer) {
            if (mtEntryCount[layer][track] <= 0) continue;
            if (!selected) {
                SelectTrack(track, 0);
                selected = true;
            }
            if (marked) {
                SplitMtEntry(layer, row, begin, 0, 0);
                SplitMtEntry(layer, row, end, 0, 0);
            }
            for (std::int32_t i = 0; i < mtEntryCount[layer][track];) {
                const MtEntry e = mtEntryLists[layer][track][i];
                if (e.start < begin || e.start >= end) {
                    const std::int32_t before = mtEntryCount[layer][track];
                    DeleteMtEntry(layer, row, std::uint32_t(i), 0, 1);
                    if (mtEntryCount[layer][track] == before) ++i;  // refused: never loop on it
                    continue;
                }
                mtCursor.cursor = mtCursor.playStart = e.start;
                earliest = std::min(earliest, e.start);
                ForceRedrawTimeDisplays();
                if (e.region >= 0 && std::uint32_t(e.region) < regionCapacity && regionTable[e.region].extractMark != 1) {
                    if (!copyRegion(run, e.region, [&](const char*, char* out) { extractedName(chosen, track, out); }))
                        return failRun(run);
                    std::lock_guard<plat::Lock> hold(editDataLock);
                    regionTable[e.region].extractMark = 1;
                }
                ++i;
            }
        }
        --redrawBatchDepth;
        run.raisedBatch = false;
        DrawMtRow(row, 1);
    }
    ClearRegionExtractMarks();
    DeleteUnusedRegions();
    --undoSuppressCount;
    run.raisedUndo = false;
    confirmSuppressCount = 0;
    if (!adoptList(run)) return failRun(run);
    if (zero == kAnswerYes && earliest != kLastPosition) {
        // The earliest material kept moves to the zero point.
        ++undoSuppressCount;
        mtCursor.cursor = mtCursor.playStart = earliest;
        MarkToSessionEnd(0);
        GotoZeroLocate();
        SelectAllChannelsOfKind(0, 1);
        SlipTrackAllLayers();
        ClearTrackNumberSelections();
        ClearMarks(1, 1);
        --undoSuppressCount;
    }
    finishRun(run, chosen);
}
