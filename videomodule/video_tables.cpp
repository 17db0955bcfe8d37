// The file, clip and layer tables: allocation and growth, file lookup, clip
// storage, naming, copies and deletion.
#include "videomodule/video_tables.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/fs/paths.h"
#include "videomodule/media_files.h"
#include "videomodule/video_entries.h"
#include "videomodule/video_module.h"
#include "videomodule/viewer.h"

namespace ocellar {

// Keeps video files, clips and placed entries in growable arrays whose records refer to each other
// by index, so a deleted file or clip is marked free in place and not moved. Adding a clip runs in
// a fixed order: find or describe the file, store the clip with that file's index, then, if asked,
// place an entry with the clip's index. Deleting goes the other way, from the clip to a file no
// clip needs any more and to the entries on all layers. Requests to the host let the module lock
// go, so references into the tables must not be held across them.
std::vector<VideoFileRecord> fileTable;
std::int32_t fileCount = 0;
std::vector<VideoClipRecord> clipTable;
std::int32_t clipCount = 0;
// Goes up by one with each stored clip and is not lowered when a clip is deleted, so clipCount
// cannot stand in for it when names are numbered.
std::int32_t nextClipNumber = 1;
std::vector<VideoSeqEntry> layerTables[kLayerCount];
std::int32_t layerCounts[kLayerCount]{};
std::int32_t currentLayer = 0;
std::int32_t entryLookupStale = 1;

namespace {

constexpr std::int32_t kInitialRecords = 4;

template <typename Record>
void wipeTable(std::vector<Record>& table) {
    // Filling with 0xFF makes each state -1, so a wiped table reads as empty from record 0. A
    // zeroed record would count as neither free nor end.
    if (!table.empty()) WipeRecord(table.data(), table.size() * sizeof(Record));
}

template <typename Record>
bool allocTable(std::vector<Record>& table) {
    try {
        table.assign(kInitialRecords, Record{});
    } catch (const std::exception&) {
        table.clear();
        return false;
    }
    wipeTable(table);
    return true;
}

// Grown records read -1 like a fresh table's, so a stray read finds an end.
template <typename Record>
std::int32_t growTable(std::vector<Record>& table, std::int32_t needed) {
    // The request fits while needed + 1 is below the size. With 4 records, needed 2 passes (3 <
    // 4), while needed 3 grows the table to 7. Growth may move the storage, so references and
    // pointers taken earlier are no longer valid after it.
    if (needed < 0) return 1;
    const std::size_t want = static_cast<std::size_t>(needed);
    if (want + 1 < table.size()) return 0;
    const std::size_t old = table.size();
    try {
        table.resize(want + 4);
    } catch (const std::exception&) {
        return 1;
    }
    WipeRecord(table.data() + old, (table.size() - old) * sizeof(Record));
    return 0;
}

template <typename Record>
std::int32_t endIndexOf(const std::vector<Record>& table) {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].state == kStateEnd) return static_cast<std::int32_t>(i);
    // With no end record the size is returned, which is one past the last record, so callers may
    // loop up to the result but must not index with it unchecked.
    return static_cast<std::int32_t>(table.size());
}

// The first free record before the end, else the end record (the record
// after it becoming the end); -1 when the table has room for neither.
template <typename Record>
std::int32_t takeRecord(std::vector<Record>& table) {
    const std::int32_t end = endIndexOf(table);
    // The record is returned with its old state, and the caller must set a used state at once: a
    // reused end record still reads -1 and would hide the new end behind it. With the end at 3 in
    // a table of 4, the table grows to 8, record 4 becomes the end and 3 is returned.
    for (std::int32_t i = 0; i < end; ++i)
        if (table[static_cast<std::size_t>(i)].state == kStateFree) return i;
    if (growTable(table, end + 1) != 0 || static_cast<std::size_t>(end) + 1 >= table.size()) return -1;
    table[static_cast<std::size_t>(end) + 1].state = kStateEnd;
    return end;
}

// Fills whole 32-bit words, so the size must be a multiple of 4. With kStateFree the file and clip
// indices inside a record become -2 as well, which the range checks for negative indices then
// reject.
void fillWords(void* record, std::size_t bytes, std::int32_t value) {
    auto* words = static_cast<std::int32_t*>(record);
    std::fill(words, words + bytes / 4, value);
}

// The format must take exactly one unsigned number. Text beyond 31 characters is cut.
std::string numbered(const char* format, std::int32_t number) {
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(number));
    return text;
}

}  // namespace

void WipeRecord(void* record, std::size_t bytes) { std::memset(record, 0xFF, bytes); }

std::int32_t AllocDataTables() {
    bool ok = allocTable(fileTable) && allocTable(clipTable);
    // The call stands before "&& ok" so that the remaining layers are still allocated after an
    // earlier failure. The other way round, the short circuit would skip them.
    for (auto& layer : layerTables) ok = allocTable(layer) && ok;
    fileCount = 0;
    clipCount = 0;
    std::fill(std::begin(layerCounts), std::end(layerCounts), 0);
    currentLayer = 0;
    entryLookupStale = 1;
    return ok ? 0 : 1;
}

// Leaves all tables with size 0, so an index checked against the size is refused until
// AllocDataTables runs again.
void FreeDataTables() {
    fileTable = {};
    clipTable = {};
    for (auto& layer : layerTables) layer = {};
    fileCount = 0;
    clipCount = 0;
    std::fill(std::begin(layerCounts), std::end(layerCounts), 0);
}

// Sizes and counts stay as they were. RecountFiles and RecountClips bring the file and clip counts
// back in line with the records, but the layer counts must be set by the caller.
void WipeDataTables() {
    wipeTable(fileTable);
    wipeTable(clipTable);
    for (auto& layer : layerTables) wipeTable(layer);
}

std::int32_t GrowDataTable(std::int32_t kind, std::int32_t needed, std::int32_t layer) {
    switch (kind) {
    case kTableFiles: return growTable(fileTable, needed);
    case kTableClips: return growTable(clipTable, needed);
    case kTableSeq: {
        const std::int32_t l = layer < 0 ? currentLayer : layer;
        if (l >= kLayerCount) return 1;
        return growTable(layerTables[l], needed);
    }
    default: return 1;
    }
}

std::int32_t EndIndexOfFiles() { return endIndexOf(fileTable); }
std::int32_t EndIndexOfClips() { return endIndexOf(clipTable); }

// Counts the records before the end that are not free. The count can be lower than the end index:
// with states 10, -2, 10, -1 it is 2 while the end is at 3.
void RecountFiles() {
    fileCount = 0;
    const std::int32_t end = EndIndexOfFiles();
    for (std::int32_t i = 0; i < end; ++i)
        if (fileTable[static_cast<std::size_t>(i)].state != kStateFree) ++fileCount;
}

void RecountClips() {
    clipCount = 0;
    const std::int32_t end = EndIndexOfClips();
    for (std::int32_t i = 0; i < end; ++i)
        if (clipTable[static_cast<std::size_t>(i)].state != kStateFree) ++clipCount;
}

std::string FileNameOf(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Cuts the text to fieldBytes - 1 and leaves the bytes after the NUL untouched. As the records are
// stored raw, callers clear the field first so that no remains of a longer old text stay behind.
void CopyText(char* field, std::size_t fieldBytes, const std::string& text) {
    if (fieldBytes == 0) return;
    const std::size_t n = std::min(text.size(), fieldBytes - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// A field without a NUL is taken at its full length, so a damaged record cannot lead the read past
// the field.
std::string TextOf(const char* field, std::size_t fieldBytes) {
    const void* nul = std::memchr(field, '\0', fieldBytes);
    return std::string(field, nul != nullptr ? static_cast<const char*>(nul) - field : fieldBytes);
}

// ---- files ----

std::int32_t FindOrAddFile(const std::string& path) {
    // Paths are compared without regard to case, so one file gets one record however its path is
    // typed.
    const std::int32_t end = EndIndexOfFiles();
    for (std::int32_t i = 0; i < end; ++i) {
        const VideoFileRecord& f = fileTable[static_cast<std::size_t>(i)];
        if (f.state == kFileUsed && plat::equalNoCase(TextOf(f.path, sizeof f.path), path)) return i;
    }
    if (GrowDataTable(kTableFiles, fileCount + 1) != 0) {
        ShowWarning("Max File Limit Reached!");
        return -1;
    }
    VideoFileRecord described{};
    WipeRecord(&described, sizeof described);
    // The file is described into a local record before a table record is taken, so a file that
    // cannot be described leaves no half-filled record behind.
    if (DescribeVideoFile(path, described) != 0) return -1;
    const std::int32_t index = takeRecord(fileTable);
    if (index < 0) {
        ShowWarning("Max File Limit Reached!");
        return -1;
    }
    VideoFileRecord& f = fileTable[static_cast<std::size_t>(index)];
    f = described;
    f.state = kFileUsed;
    std::memset(f.path, 0, sizeof f.path);
    CopyText(f.path, sizeof f.path, path);
    std::fill(std::begin(f.reserved), std::end(f.reserved), -1);
    AdoptDescribedGraph(index);
    ++fileCount;
    SendRequest(kRequestModified, 0);
    return index;
}

void RepathAllFiles(const std::string& folder) {
    const std::int32_t end = EndIndexOfFiles();
    for (std::int32_t i = 0; i < end; ++i) {
        VideoFileRecord& f = fileTable[static_cast<std::size_t>(i)];
        if (f.state != kFileUsed) continue;
        // The folder is joined as given and must end with its own separator: "D:\new\" and
        // "C:\old\a.avi" give "D:\new\a.avi".
        const std::string moved = folder + FileNameOf(TextOf(f.path, sizeof f.path));
        // A path the field cannot hold whole is not taken: a cut path would name another file.
        if (moved.size() >= sizeof f.path) continue;
        WipeRecord(f.path, sizeof f.path);
        CopyText(f.path, sizeof f.path, moved);
    }
}

std::int32_t FileIsUnused(std::int32_t fileIndex) {
    const std::int32_t end = EndIndexOfClips();
    for (std::int32_t i = 0; i < end; ++i) {
        const VideoClipRecord& c = clipTable[static_cast<std::size_t>(i)];
        if (c.state == kClipUsed && c.fileIndex == fileIndex) return 0;
    }
    return 1;
}

// ---- clips ----

std::int32_t StoreClip(ClipDescription& clip) {
    // The name is cut to 127 characters, and the index of the record is handed back through
    // clip.index. All words of a reused free record are overwritten, so no -2 is left in it.
    const std::int32_t index = takeRecord(clipTable);
    if (index < 0) return 1;
    VideoClipRecord& c = clipTable[static_cast<std::size_t>(index)];
    c.state = kClipUsed;
    std::memset(c.name, 0, sizeof c.name);
    CopyText(c.name, sizeof c.name, clip.name);
    c.inFrame = clip.inFrame;
    c.outFrame = clip.outFrame;
    c.fileIndex = clip.fileIndex;
    c.word36 = clip.word36;
    c.placedFrame = clip.placedFrame;
    std::fill(std::begin(c.reserved), std::end(c.reserved), -1);
    clip.index = index;
    ++clipCount;
    ++nextClipNumber;
    return 0;
}

std::int32_t LoadClipQuery(std::int32_t index, ClipDescription& clip) {
    if (index < 0 || static_cast<std::size_t>(index) >= clipTable.size()) {
        ShowWarning("Corrupted Region Data!");
        return 1;
    }
    const VideoClipRecord& c = clipTable[static_cast<std::size_t>(index)];
    // The clip's own state is not tested, but this check also turns away free and wiped records,
    // whose file index reads -2 or -1, as well as clips with the unknown file, -3.
    if (c.fileIndex < 0 || static_cast<std::size_t>(c.fileIndex) >= fileTable.size() ||
        fileTable[static_cast<std::size_t>(c.fileIndex)].state != kFileUsed) {
        ShowWarning(
            "The File (Can Not Determine FileName)\nReferenced By This Clip Cannot Be Found\nOr Is An Un-Supported "
            "File Format!");
        return 1;
    }
    const VideoFileRecord& f = fileTable[static_cast<std::size_t>(c.fileIndex)];
    clip.index = index;
    clip.name = TextOf(c.name, sizeof c.name);
    clip.inFrame = c.inFrame;
    clip.outFrame = c.outFrame;
    clip.fileIndex = c.fileIndex;
    clip.word36 = c.word36;
    clip.placedFrame = c.placedFrame;
    clip.fileRate = f.frameRate;
    clip.fileTotalFrames = f.totalFrames;
    return 0;
}

bool ClipNameExists(const std::string& name) {
    if (name.empty()) return false;
    const std::int32_t end = EndIndexOfClips();
    for (std::int32_t i = 0; i < end; ++i) {
        const VideoClipRecord& c = clipTable[static_cast<std::size_t>(i)];
        if (c.state == kClipUsed && plat::equalNoCase(TextOf(c.name, sizeof c.name), name)) return true;
    }
    return false;
}

std::string NameClipFromFile(const std::string& path, const std::string& given) {
    if (given.empty()) {
        std::string name(1, '[');
        // At most 118 characters of the file name are kept: with the two brackets that makes 120,
        // and a suffix such as " {007}" brings it to 126, within the 127 a clip record holds.
        name.append(FileNameOf(path), 0, 118).append(1, ']');
        return ClipNameExists(name) ? name + numbered(" {%03u}", nextClipNumber) : name;
    }
    if (!ClipNameExists(given)) return given;
    return given.substr(0, 118) + numbered(" {%03u}", nextClipNumber);
}

std::string NameCopiedClip(const std::string& name) {
    // An earlier copy suffix is replaced, so copies of copies do not pile up suffixes: with next
    // number 9, "Dog | #004" becomes "Dog | #009", while "Dog" becomes "Dog | #009" as well.
    const std::size_t bar = name.rfind('|');
    if (bar != std::string::npos) return name.substr(0, bar) + numbered("| #%.3u", nextClipNumber);
    return name + numbered(" | #%.3u", nextClipNumber);
}

// The limit lets a caller stop as soon as its question is answered: 1 tells used from unused, 2
// tells shared from single.
std::int32_t CountClipUses(std::int32_t clip, std::int32_t limit) {
    std::int32_t uses = 0;
    for (std::int32_t l = 0; l < kLayerCount; ++l) {
        const std::int32_t count = std::min<std::int32_t>(layerCounts[l], static_cast<std::int32_t>(layerTables[l].size()));
        for (std::int32_t i = 0; i < count; ++i)
            if (layerTables[l][static_cast<std::size_t>(i)].clip == clip && ++uses >= limit) return uses;
    }
    return uses;
}

// Returns 1 when a copy was made. In all other cases, failures included, it returns 0 with newClip
// equal to clip, so the caller can go on with newClip. The entry index belongs to the current
// layer, and the copy refers to the same file record as the original.
std::int32_t MakeClipUnique(std::int32_t clip, std::int32_t entry, std::int32_t& newClip) {
    newClip = clip;
    if (CountClipUses(clip, 2) <= 1) return 0;
    ClipDescription copy;
    if (LoadClipQuery(clip, copy) != 0) return 0;
    copy.name = NameCopiedClip(copy.name);
    if (GrowDataTable(kTableClips, clipCount + 1) != 0) {
        ShowWarning("Max Clip Limit Reached!");
        return 0;
    }
    if (StoreClip(copy) != 0) {
        ShowWarning("Trouble Storing Clip Data!");
        return 0;
    }
    if (entry >= 0 && entry < seqCount()) seqTable()[static_cast<std::size_t>(entry)].clip = copy.index;
    newClip = copy.index;
    return 1;
}

namespace {

std::int32_t addClip(const std::string& path, const char* name, std::int32_t inFrame, std::int32_t outFrame,
                     std::int32_t timelineFrame, std::int32_t* outIndex, std::int32_t placement, bool merging) {
    if (GrowDataTable(kTableClips, clipCount + 1) != 0) {
        ShowWarning("Max Clip Limit Reached!");
        return 1;
    }
    ClipDescription clip;
    clip.name = NameClipFromFile(path, name != nullptr ? name : "");
    clip.fileIndex = FindOrAddFile(path);
    if (clip.fileIndex < 0) return 1;
    clip.inFrame = inFrame;
    clip.outFrame = outFrame;
    clip.word36 = -1;
    clip.placedFrame = timelineFrame;
    if (StoreClip(clip) != 0) {
        ShowWarning("Trouble Storing Clip Data!");
        return 1;
    }
    if (outIndex != nullptr) *outIndex = clip.index;
    SendRequest(kRequestModified, 0);
    // Placement 0 stores the clip alone, 2 places it with overwriting, and other values place it
    // without. The clip is already stored and outIndex set here, so a refused entry gives 1 but
    // leaves the clip in the table.
    if (placement == 0) return 0;
    EntryDescription e;
    e.clip = clip.index;
    // A timelineFrame of -1 means the current position for the entry, while the clip record keeps
    // the -1.
    e.start = timelineFrame == -1 ? static_cast<std::int32_t>(currentFrame.load()) : timelineFrame;
    e.selection = 0;
    e.word5 = -1;
    e.word6 = inFrame;
    e.word7 = 0;
    if (AddEntry(e, merging, !merging, placement == 2) != 0) return 1;
    if (!merging) {
        entryLookupStale = 1;
        // AddEntry may have changed e.start to where the entry really went, so the host is sent
        // there and not to the frame first asked for. A merge skips this, leaving the position
        // alone.
        SendRequest(kRequestLocateFrame, e.start);
        PostRequest(kRequestRedrawVideo, 0);
    }
    return 0;
}

}  // namespace

std::int32_t AddClipFromFile(const std::string& path, const char* name, std::int32_t inFrame, std::int32_t outFrame,
                             std::int32_t timelineFrame, std::int32_t* outIndex, std::int32_t placement) {
    return addClip(path, name, inFrame, outFrame, timelineFrame, outIndex, placement, false);
}

std::int32_t AddClipForMerge(const std::string& path, const char* name, std::int32_t inFrame, std::int32_t outFrame,
                             std::int32_t timelineFrame, std::int32_t* outIndex, std::int32_t placement) {
    return addClip(path, name, inFrame, outFrame, timelineFrame, outIndex, placement, true);
}

std::int32_t CreateClipFromMarks(std::int32_t mode) {
    if (viewerEditMode.load() == 0) return -1;
    if (GrowDataTable(kTableClips, clipCount + 1) != 0) {
        ShowWarning("Max Clip Limit Reached!");
        return -1;
    }
    std::string name = numbered("Clip #%03u", nextClipNumber);
    // A cancelled prompt returns before a file or clip is added.
    if (ShowHostTextPrompt(PromptRectAtCursor(), "Create New Clip", "", name, 127, 0) != 0) return -1;
    ClipDescription clip;
    clip.fileIndex = FindOrAddFile(editFilePath);
    if (clip.fileIndex < 0) return -1;
    clip.name = name;
    clip.inFrame = editInMark;
    clip.outFrame = editOutMark;
    if (StoreClip(clip) != 0) {
        ShowWarning("Trouble Storing Clip Data!");
        return -1;
    }
    SendRequest(kRequestModified, 0);
    // Modes 1 and 2 also place the clip at the current position, 2 with overwriting. The clip's
    // index is returned even when the entry is refused.
    if (mode == 1 || mode == 2) {
        EntryDescription e;
        e.clip = clip.index;
        e.start = static_cast<std::int32_t>(currentFrame.load());
        e.word5 = -1;
        e.word6 = static_cast<std::int32_t>(editFrame.load());
        if (AddEntry(e, false, true, mode == 2) == 0) {
            entryLookupStale = 1;
            SendRequest(kRequestLocateFrame, e.start);
            PostRequest(kRequestRedrawVideo, 0);
        }
    }
    return clip.index;
}

void RenameClip(std::int32_t clip) {
    if (clip == -1) return;
    ClipDescription c;
    if (LoadClipQuery(clip, c) != 0) return;
    std::string name = c.name;
    if (ShowHostTextPrompt(PromptRectAtCursor(), "Re-Name Clip", "", name, 127, 0) != 0) return;
    // Looked up after the prompt, not before: the lock is let go while the host answers, and a
    // reference taken earlier might point into storage the table has since left.
    VideoClipRecord& r = clipTable[static_cast<std::size_t>(clip)];
    std::memset(r.name, 0, sizeof r.name);
    CopyText(r.name, sizeof r.name, name);
    SendRequest(kRequestModified, 0);
    PostRequest(kRequestRedrawVideo, 0);
}

void DeleteClip(std::int32_t clip, std::int32_t pullMode) {
    if (clipCount == 0 || clip < 0 || static_cast<std::size_t>(clip) >= clipTable.size()) return;
    VideoClipRecord& c = clipTable[static_cast<std::size_t>(clip)];
    // Read before the record is filled with -2. The clip must be freed before FileIsUnused is
    // asked, or it would itself count as a user of the file.
    std::int32_t file = c.fileIndex;
    if (file < 0 || static_cast<std::size_t>(file) >= fileTable.size()) file = kFileUnknown;
    fillWords(&c, sizeof c, kStateFree);
    --clipCount;
    if (file != kFileUnknown && FileIsUnused(file) != 0 && fileTable[static_cast<std::size_t>(file)].state == kFileUsed) {
        // The streams are closed while the record still holds the ids of its open objects; the
        // fill below destroys them.
        CloseFileStreams(file);
        fillWords(&fileTable[static_cast<std::size_t>(file)], sizeof(VideoFileRecord), kStateFree);
        fileCount = std::max(fileCount - 1, 0);
    }
    const std::int32_t working = currentLayer;
    for (std::int32_t l = 0; l < kLayerCount; ++l) {
        // RemoveEntry works on the current layer, so each layer is made current in turn and the
        // caller's layer is restored at the end.
        currentLayer = l;
        for (std::int32_t i = 0; i < seqCount();) {
            // Entries are packed, so after a removal the next one sits at the same index and i
            // must stay. If the removal fails, i moves on, which keeps the loop from hanging.
            if (seqTable()[static_cast<std::size_t>(i)].clip == clip && RemoveEntry(i, pullMode, true) == 0) continue;
            ++i;
        }
    }
    currentLayer = working;
}

void DeleteClips(std::int32_t clip, std::int32_t pullMode) {
    if (clip == -1) return;
    SendRequest(kRequestUndoPoint, 0);
    // The value -3 stands for all clips here. The end can be read once, since DeleteClip frees
    // records without moving them.
    if (clip == kFileUnknown) {
        const std::int32_t end = EndIndexOfClips();
        for (std::int32_t i = 0; i < end; ++i)
            if (clipTable[static_cast<std::size_t>(i)].state == kClipUsed) DeleteClip(i, pullMode);
    } else {
        DeleteClip(clip, pullMode);
    }
    PostRequest(kRequestRedrawVideo, 0);
    // Set before the seek, so that the seek does not go on using an entry that has just been
    // removed or shifted.
    entryLookupStale = 1;
    if (viewerEditMode.load() == 0) SeekTimelineFrame(currentFrame.load(), true);
    SendRequest(kRequestModified, 0);
}

bool ClipIsUnused(std::int32_t clip) { return CountClipUses(clip, 1) == 0; }

std::int32_t CountUnusedClips() {
    std::int32_t unused = 0;
    const std::int32_t end = EndIndexOfClips();
    for (std::int32_t i = 0; i < end; ++i)
        if (clipTable[static_cast<std::size_t>(i)].state == kClipUsed && ClipIsUnused(i)) ++unused;
    return unused;
}

void DeleteUnusedClips() {
    if (clipCount == 0) return;
    SendRequest(kRequestUndoPoint, 0);
    std::int32_t deleted = 0;
    const std::int32_t end = EndIndexOfClips();
    for (std::int32_t i = 0; i < end; ++i) {
        if (clipTable[static_cast<std::size_t>(i)].state == kClipUsed && ClipIsUnused(i)) {
            // The pull mode has no effect here, as an unused clip has no entries to remove.
            DeleteClip(i, 0);
            ++deleted;
        }
    }
    PostRequest(kRequestRedrawVideo, 0);
    entryLookupStale = 1;
    if (viewerEditMode.load() == 0) SeekTimelineFrame(currentFrame.load(), true);
    ShowWarning(numbered("%u Clip(s) Deleted!   ", deleted));
    SendRequest(kRequestModified, 0);
}

}  // namespace ocellar
