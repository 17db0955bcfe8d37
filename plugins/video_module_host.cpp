// The video module's host: loading and unloading the module beside the
// listed effect modules, one wrapper per command, the video track's
// drawing, selection, deletion, splits and layers. The host keeps no copy of
// the video track; every question goes to the module.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/program_resources.h"
#include "app/skin_drawing.h"
#include "app/text_helpers.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "platform/plugin/library.h"
#include "platform/ui/cursor.h"
#include "platform/ui/menu.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "plugins/fx_modules.h"
#include "plugins/module_hosts.h"
#include "session/mt_edit_frame.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/snap_grid.h"
#include "session/undo.h"
#include "sync/control_track.h"
#include "sync/stations.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

// Passes video work to a loaded module through its one command handler and keeps no copy of its
// entries. A wrapper puts arguments into the shared fxCallBlock, calls command with a number and
// reads the answers from the same block, which the next command may overwrite. Queries hand back
// pointers into the module's own entry table, where word 4 is written directly to select an entry.
// Deletions, splits, layer copies, trims and moves store an undo state before the change and mark
// the session modified. Entry bounds are frames in the module and samples on the timeline,
// converted by frameOf and samplesOf.
VideoModuleBinding videoModule{};
// Null means no video module, and the functions here test it before relying on an answer. It
// repeats videoModule.main, so loading and unloading must change both together.
FxMainHandlerFn videoFxMainHandler{};
// Becomes 1 only when the first-choice library was found and its init function has run. The track
// menu offers the soft-edge item only then.
std::int32_t altVideoViewerLoaded = 0;

namespace {

constexpr char kAltViewerFile[] = "ZunVorkelFx_VideoKolvetraViewer.dll";
constexpr char kViewerFile[] = "ZunVorkelFx_Ocellar.dll";
// The video track's number in trackOrder and trackLayer, one past the 66 channels numbered 0 to
// 65.
constexpr std::int32_t kVideoTrack = 66;

FxCallBlock& block() { return fxCallBlock; }

// Without a module this does nothing and gives 0, so wrappers that need no answer call it
// unchecked. Those that read results test the handler first, because the block would still hold
// values from an earlier call.
std::int32_t command(std::int32_t number) { return videoFxMainHandler != nullptr ? videoFxMainHandler(number) : 0; }

// Both directions use the session's sample rate. Converting a sample position to a frame and back
// can land on another sample, so code that compares positions converts both sides the same way.
std::int32_t frameOf(std::uint32_t position) { return static_cast<std::int32_t>(SamplesToFrames(position, sessionSampleRate)); }
std::uint32_t samplesOf(std::int32_t frame) { return FramesToSamples(static_cast<std::uint32_t>(frame), sessionSampleRate); }

// The library file a module name stands for is on disk.
bool present(const char* name, char* path) {
    // path is filled even when the file turns out to be missing, so LoadVideoModule can use one
    // buffer for both names and load whichever was found.
    std::string host;
    return JoinPath(path, nativePlugInsFolder, name) && plat::hostLibraryPath(path, host) &&
           plat::getFileAttributes(plat::programPathFromHostPath(host)) != plat::kInvalidFileAttributes;
}

// The entry records through query 202 from index 0: the count, and a pointer
// to each entry's words (word 4 is its selection).
struct EntryWalk {
    VideoEntryQuery query{};
    std::int32_t count = 0;
    std::int32_t* first = nullptr;
    // Asks the module afresh and returns false without a module, on a failed query or with an
    // empty table. It must be called again after a command that adds or removes entries, since
    // count and first describe the table as it was.
    bool start() {
        if (videoFxMainHandler == nullptr) return false;
        query = VideoEntryQuery{};
        block().dataPtr = &query;
        command(kVideoEntryByIndex);
        count = block().cmdResult == 0 ? query.entryCount : 0;
        first = query.entry;
        return count > 0 && first != nullptr;
    }
    // Entries are 18 words each in the module's table.
    std::int32_t* entry(std::int32_t i) const { return first + static_cast<std::ptrdiff_t>(i) * 18; }
};

// True only when an entry covers the position. In a gap, before the first entry or past the last
// it returns false, though q still holds what the module answered about the neighbours.
bool entryAt(std::uint32_t position, VideoEntryQuery& q) {
    if (videoFxMainHandler == nullptr) return false;
    q = VideoEntryQuery{};
    block().dataPtr = &q;
    block().cmdArg0 = frameOf(position);
    command(kVideoEntryAt);
    return q.entryCount > 0 && q.pastEnd == 0 && q.beforeStart == 0;
}

void storeUndo(const char* label, std::int32_t kind) { StoreMtUndo(label, kind); }

void markModified() { sessionModified = 1; }

}  // namespace

// ---- loading ----

void LoadVideoModule() {
    // The binding, handler, flag and name are cleared first, so each early return below leaves the
    // state of no module rather than a half-filled one.
    videoModule = VideoModuleBinding{};
    videoFxMainHandler = nullptr;
    altVideoViewerLoaded = 0;
    fxModules.videoModuleName[0] = '\0';
    char path[260];
    // The second name is tried only when the first is not on disk. A first library that is present
    // but fails to load does not fall back to the second.
    bool alternative = present(kAltViewerFile, path);
    if (!alternative && !present(kViewerFile, path)) return;
    const plat::LibraryH library = plat::loadLibrary(path);
    if (library == plat::kNoHandle) return;
    videoModule.library = library;
    videoModule.init = reinterpret_cast<FxInitFn>(plat::findExport(library, kFxInitName));
    videoModule.main = reinterpret_cast<FxMainHandlerEntry>(plat::findExport(library, kFxMainHandlerName));
    videoModule.process = reinterpret_cast<FxProcessBufferFn>(plat::findExport(library, kFxProcessBufferName));
    videoModule.position = reinterpret_cast<FxChangePositionFn>(plat::findExport(library, kFxChangePositionName));
    videoFxMainHandler = videoModule.main;
    if (videoModule.init != nullptr) {
        // The init function leaves the module's name in the call block. Clearing the field first
        // keeps an earlier module's name from showing through, and the copy is limited to
        // kFxModuleNameChars - 1 characters.
        std::memset(fxCallBlock.moduleName, 0, sizeof fxCallBlock.moduleName);
        videoModule.init(&fxCallBlock);
        std::snprintf(fxModules.videoModuleName, sizeof fxModules.videoModuleName, "%.*s", kFxModuleNameChars - 1,
                      fxCallBlock.moduleName);
        altVideoViewerLoaded = alternative ? 1 : 0;
    }
}

void UnloadVideoModule() {
    if (videoModule.library == plat::kNoHandle) return;
    // The close command must come before freeLibrary, because the handler's code lives in that
    // library. The pointers are cleared afterwards so that nothing can call into unloaded code.
    block().cmdArg0 = 0;
    command(kFxClose);
    plat::freeLibrary(videoModule.library);
    videoModule = VideoModuleBinding{};
    videoFxMainHandler = nullptr;
    altVideoViewerLoaded = 0;
    fxModules.videoModuleName[0] = '\0';
}

// ---- command wrappers ----

void ShowVideoViewer() {
    if (videoFxMainHandler == nullptr) return;
    // The video track is selected before the viewer is shown.
    SelectTrack(kVideoTrack, 1);
    mixerFollowPending = 0;
    FxCallBlock& b = block();
    b.cmdArg0 = 0;
    b.cmdArg1 = kVideoTrack;
    b.cmdArg2 = 0;
    // A 16-bit session passes 2, and anything above, such as 24 bits, passes 4.
    b.cmdArg3 = sessionBits <= 16 ? 2 : 4;
    command(kFxShowEditor);
}

void HideVideoViewer() { command(kFxHideEditor); }

void ResetVideoSession() {
    block().cmdArg0 = 0;
    block().cmdArg1 = undoRestoring;
    command(kFxNewSession);
}

std::int32_t LoadVideoSessionData(const std::uint8_t* data, std::int32_t size) {
    if (videoFxMainHandler == nullptr) return 0;
    FxCallBlock& b = block();
    // cmdArg2 goes in as 1 and is also where the answer comes back, so it has to be read after the
    // command and before the block is filled again.
    b.cmdArg0 = 0;
    b.cmdArg1 = size;
    b.cmdArg2 = 1;
    b.cmdArg3 = undoRestoring;
    b.dataPtr = const_cast<std::uint8_t*>(data);
    command(kFxLoadState);
    b.dataPtr = nullptr;
    return b.cmdArg2;
}

std::int32_t SaveVideoSessionData(std::uint8_t* buffer, std::size_t capacity) {
    if (videoFxMainHandler == nullptr) return 0;
    FxCallBlock& b = block();
    b.cmdArg0 = 0;
    // Set to 0 first because it is also the return value: a handler that writes nothing to it
    // yields 0.
    b.cmdArg1 = 0;
    b.cmdArg2 = undoWriting;
    b.dataPtr = buffer;
    // The block's field is a signed 32-bit number, so a larger capacity is capped instead of
    // turning negative. It goes back to 0 afterwards so a later command does not take it for its
    // own.
    b.stateCapacity = static_cast<std::int32_t>(std::min<std::size_t>(capacity, 0x7FFFFFFF));
    command(kFxSaveState);
    b.dataPtr = nullptr;
    b.stateCapacity = 0;
    return b.cmdArg1;
}

void MergeVideoSessionData(const std::uint8_t* data, std::int32_t size, std::uint32_t offset) {
    if (videoFxMainHandler == nullptr) return;
    FxCallBlock& b = block();
    b.cmdArg0 = 0;
    b.cmdArg1 = size;
    b.cmdArg2 = 1;
    // Unlike most positions given to the module, the offset goes over as it came, without a
    // conversion to frames.
    b.cmdArg3 = static_cast<std::int32_t>(offset);
    b.dataPtr = const_cast<std::uint8_t*>(data);
    command(kFxMergeSessionData);
    b.dataPtr = nullptr;
}

void NotifyVideoEngineStart() { command(kFxEngineStart); }

void NotifyVideoEngineStop() {
    block().cmdArg0 = 0;
    command(kFxEngineStop);
}

void FeedVideoRenderAudio(void* buffer, std::int32_t bytes, std::uint32_t position) {
    if (videoModule.process == nullptr) return;
    // An armed module takes every buffer it gets into its render's file: only
    // a pass in the build-mix state is one, never a play that runs when a
    // render is asked for (its stop ends the module's render).
    if (engineState.load() != kEngineBuildMix) return;
    // The process call itself carries only the buffer, so its length and position must already be
    // in the block.
    block().bufferBytes = bytes;
    block().bufferPosition = position;
    videoModule.process(0, buffer);
}

void NotifyVideoTakeStart(std::uint32_t position, std::uint32_t) {
    block().cmdArg0 = frameOf(position);
    command(kVideoTakeStart);
}

void NotifyVideoTakeEnd(std::uint32_t position) {
    block().cmdArg0 = frameOf(position);
    command(kVideoTakeEnd);
}

void SetVideoSoftEdges(std::uint32_t begin, std::uint32_t end) {
    // An empty range stands for the cursor, so both ends become the frame at the cursor.
    // ClearVideoSoftEdges has no such step and passes an empty range on as it is.
    if (begin == end) begin = end = mtCursor.cursor;
    block().cmdArg0 = frameOf(begin);
    block().cmdArg1 = frameOf(end);
    command(kVideoSetSoftEdges);
}

void ClearVideoSoftEdges(std::uint32_t begin, std::uint32_t end) {
    block().cmdArg0 = frameOf(begin);
    block().cmdArg1 = frameOf(end);
    command(kVideoClearSoftEdges);
}

void DisableVideoViewer() { command(kFxDisableWindows); }
void EnableVideoViewer() { command(kFxEnableWindows); }

void RepathVideoFiles(const char* folder) {
    // The cast only fits the block's pointer type. The pointer is cleared after the command
    // because the caller's string need not outlive this call.
    block().dataPtr = const_cast<char*>(folder);
    command(kVideoRepathFiles);
    block().dataPtr = nullptr;
}

void OpenVideoEntryInViewer(std::int32_t flag) {
    block().cmdArg0 = flag;
    command(kVideoOpenEntryFile);
}

std::int32_t GetVideoLayersInUse(std::int32_t asMask) {
    if (videoFxMainHandler == nullptr) return 0;
    // One command fills both answers, so both are cleared first. The track menu asks for the mask,
    // in which bit n stands for layer n.
    block().cmdArg0 = block().cmdArg1 = 0;
    command(kVideoLayersInUse);
    return asMask != 0 ? block().cmdArg1 : block().cmdArg0;
}

void CopyMarkedVideoToLayer(std::int32_t layer) {
    if (videoFxMainHandler == nullptr) return;
    // The undo state is stored before the command, so that it holds the layers as they were
    // without the copy.
    storeUndo("_Copy-Marked-Video-To-Layer", kUndoVideo);
    block().cmdArg0 = frameOf(mtMarks.markBegin);
    block().cmdArg1 = frameOf(mtMarks.markEnd);
    block().cmdArg2 = layer;
    command(kVideoCopyMarkedToLayer);
    markModified();
}

void CopySelectedVideoToLayer(std::int32_t layer) {
    if (videoFxMainHandler == nullptr) return;
    storeUndo("_Copy-Selected-Video-To-Layer", kUndoVideo);
    block().cmdArg0 = layer;
    command(kVideoCopySelectedToLayer);
    markModified();
}

std::int32_t GetVideoFileInfo(VideoFileQuery* query) {
    if (videoFxMainHandler == nullptr || query == nullptr) return 1;
    block().dataPtr = query;
    command(kVideoFileInfo);
    block().dataPtr = nullptr;
    // Also 1 without a module or a query, so 0 is the one result after which the query can be
    // used.
    return query->pastEnd != 0 ? 1 : 0;
}

void SetVideoFilePath(VideoFileQuery* query) {
    block().dataPtr = query;
    command(kVideoSetFilePath);
    block().dataPtr = nullptr;
}

void ReleaseVideoFiles() { command(kVideoReleaseFiles); }
void ReopenVideoFiles() { command(kVideoReopenFiles); }

std::int32_t HasVideoEntries() {
    EntryWalk walk;
    return walk.start() ? 1 : 0;
}

// The pointer leads into the module's own table, so writing through it changes the entries
// themselves. It should be fetched again after a command that adds or removes entries. An empty
// table gives 0 and null.
std::int32_t* VideoEntryTable(std::int32_t* count) {
    EntryWalk walk;
    const bool any = walk.start();
    *count = any ? walk.count : 0;
    return any ? walk.first : nullptr;
}

// Tells the module only. trackLayer, the label and the other stations stay as they are, unlike in
// SelectVideoLayer. Layers run from 0 to 3 and anything else is ignored.
void SwitchVideoModuleLayer(std::int32_t layer) {
    if (videoFxMainHandler == nullptr || layer < 0 || layer > 3) return;
    block().cmdArg0 = layer;
    command(kVideoSelectLayer);
}

void ExtendEndByVideo(std::uint32_t* position) {
    EntryWalk walk;
    if (position == nullptr || !walk.start()) return;
    // Takes the last entry in the table as the latest one, which needs the table to be in time
    // order.
    const std::int32_t* last = walk.entry(walk.count - 1);
    std::uint32_t end = samplesOf(last[3]);
    // Word 11 adds samples beyond the end frame, and -1 means none. An end of 48000 with 500 gives
    // 48500, which raises a position of 40000 but leaves one of 60000 alone.
    if (last[11] != -1) end += static_cast<std::uint32_t>(last[11]);
    *position = std::max(*position, end);
}

// ---- drawing ----

void DrawVideoTrack(std::int32_t entry, std::int32_t blit) {
    if (videoFxMainHandler == nullptr || mtView.hwnd == plat::kNoHandle) return;
    const std::int32_t row = FindTrackRow(kVideoTrack);
    const std::int32_t visible = row - mtView.topRow;
    // Nothing is drawn when the track has no row or is scrolled out of view. With topRow 5 and
    // eight visible rows, rows 5 to 12 pass.
    if (row >= kMtTrackCount || visible < 0 || visible >= mtView.visibleRows) return;
    const std::int32_t top = mtView.rowsTopY + visible * mtView.rowHeight;
    plat::Rect rect{mtView.lanesLeftX, top + 4, mtView.rowsRect.right, top + mtView.rowHeight - 4};
    FxCallBlock& b = block();
    b.dataPtr = &rect;
    b.dataPtr2 = reinterpret_cast<void*>(static_cast<std::uintptr_t>(mtView.backDc));
    b.cmdArg0 = static_cast<std::int32_t>(videoTrackBrush);
    b.cmdArg1 = static_cast<std::int32_t>(mtView.samplesPerPixel);
    b.cmdArg2 = static_cast<std::int32_t>(mtView.originSample);
    // The callers here pass an entry's index to redraw that one, and -1 after changes that can
    // touch more of the track.
    b.cmdArg3 = entry;
    b.cmdArg4 = selectMode;
    command(kVideoDrawTrack);
    // rect is a local, so its address must not stay in the shared block once this returns.
    b.dataPtr = b.dataPtr2 = nullptr;
    if (blit != 0) BlitMtRows(row);
}

// ---- frames and selection ----

std::int32_t SnapToVideoFrame(std::uint32_t* position, std::int32_t percent) {
    const std::int32_t row = std::clamp(hotTrack.hotRow, 0, kMtTrackCount - 1);
    // The position is left alone and 1 returned unless the pointer lies over the video row. The
    // row is clamped first so that a hotRow outside the table cannot index past trackOrder.
    if (position == nullptr || trackOrder[row] != kVideoTrack) return 1;
    const std::uint32_t frame = SamplesToFrames(*position, sessionSampleRate);
    // The two extremes are steps, not roundings: 0 goes to the next frame and 100 to the previous
    // one, even from a position that is already on a frame, and never below frame 0.
    if (percent == 0) {
        *position = FramesToSamples(frame + 1, sessionSampleRate);
    } else if (percent == 100) {
        *position = FramesToSamples(frame > 0 ? frame - 1 : 0, sessionSampleRate);
    } else {
        // percent is how far into the frame a position may lie and still fall back to its start.
        // With a frame of 2000 samples and 25 percent, an offset of 400 goes back and 600 goes on.
        // The products are 64-bit so they cannot overflow.
        const std::uint32_t f = FramesToSamples(frame, sessionSampleRate);
        const std::uint32_t g = FramesToSamples(frame + 1, sessionSampleRate) - f;
        *position = static_cast<std::uint64_t>(*position - f) * 100 < static_cast<std::uint64_t>(g) * percent ? f : f + g;
    }
    return 0;
}

void MarkVideoEntry() {
    VideoEntryQuery q;
    if (!entryAt(mtCursor.cursor, q)) return;
    mtMarks.markBegin = samplesOf(q.startFrame);
    mtMarks.markEnd = samplesOf(q.endFrame);
    DrawMarkedAreaAndNotify(1);
}

namespace {

void redrawEntry(std::int32_t index) { DrawVideoTrack(index, 1); }

void setKeyEntry(std::uint32_t start, std::uint32_t end, std::int32_t row) {
    keyEntryStart = start;
    keyEntryEnd = end;
    keyEntryRow = row;
}

}  // namespace

void SelectVideoEntryAt(std::int32_t row, std::uint32_t position) {
    VideoEntryQuery q;
    if (!entryAt(position, q) || q.entry == nullptr) return;
    // The redraw is skipped for an entry that is already selected, but the entry still becomes the
    // key entry below.
    if (q.entry[4] != 1) {
        q.entry[4] = 1;
        redrawEntry(q.index);
    }
    setKeyEntry(samplesOf(q.startFrame), samplesOf(q.endFrame), row);
}

void DeselectVideoEntryAt(std::int32_t row, std::uint32_t position) {
    VideoEntryQuery q;
    if (!entryAt(position, q) || q.entry == nullptr) return;
    q.entry[4] = 0;
    redrawEntry(q.index);
    // The key entry is dropped only when it is the one being deselected, recognised by its start
    // and row. Another entry's deselection leaves it in place.
    if (keyEntryStart == samplesOf(q.startFrame) && keyEntryRow == row) {
        setKeyEntry(0xFFFFFFFFu, 0xFFFFFFFFu, -1);
        keyEntryOffset = -1;
    }
}

// from and to are sample positions apart from two special values: from -3 starts at the head of
// the butted run around the end position, and to -2 goes on only while entries touch.
void SelectVideoEntriesInRange(std::int32_t row, std::int32_t keyRow, std::int32_t from, std::int32_t to) {
    EntryWalk walk;
    if (!walk.start()) return;
    std::int32_t startFrame = from == -3 ? -3 : frameOf(static_cast<std::uint32_t>(from));
    const bool buttedOnly = to == -2;
    const std::int32_t endFrame = buttedOnly ? -2 : frameOf(static_cast<std::uint32_t>(to));
    if (startFrame == -3) {
        // Back from the run of butted entries that ends at the end position.
        std::int32_t i = 0;
        while (i < walk.count && walk.entry(i)[3] < endFrame) ++i;
        // i can equal the count when each entry ends before the end position, so it is held to the
        // last one. With entries 0-100, 100-200 and 250-300 and an end frame of 180, j starts at
        // the second and steps back to the first, giving frame 0.
        std::int32_t j = std::min(i, walk.count - 1);
        while (j > 0 && walk.entry(j - 1)[3] == walk.entry(j)[2]) --j;
        startFrame = walk.entry(j)[2];
    }
    std::int32_t previousEnd = -1;
    for (std::int32_t i = 0; i < walk.count; ++i) {
        std::int32_t* e = walk.entry(i);
        if (e[2] < startFrame) continue;
        if (buttedOnly) {
            // The first entry at or after the start is taken wherever it lies. After that, a start
            // that differs from the previous end is a gap and ends the run.
            if (previousEnd != -1 && e[2] != previousEnd) break;
        } else if (e[2] > endFrame) {
            break;
        }
        previousEnd = e[3];
        if (e[4] != 1) {
            e[4] = 1;
            redrawEntry(i);
        }
        // Only the first entry reached can become the key, and only when there was none.
        // anchorPosition is rewritten each time and ends at the start of the last entry in the
        // range.
        if (keyEntryRow < 0) setKeyEntry(samplesOf(e[2]), samplesOf(e[3]), keyRow >= 0 ? keyRow : row);
        anchorPosition = samplesOf(e[2]);
    }
}

void DeselectVideoEntries(std::int32_t redraw) {
    EntryWalk walk;
    if (!walk.start()) return;
    // Clears the selection words only. The key entry is kept, so a caller that wants it gone must
    // reset it too.
    for (std::int32_t i = 0; i < walk.count; ++i) walk.entry(i)[4] = 0;
    if (redraw != 0) DrawVideoTrack(-1, 1);
}

std::int32_t HasSelectedVideoEntries() {
    EntryWalk walk;
    if (!walk.start()) return 0;
    for (std::int32_t i = 0; i < walk.count; ++i)
        if (walk.entry(i)[4] == 1) return 1;
    return 0;
}

// The range is in frames, not samples, and spans from the earliest start to the latest end,
// unselected entries between them included. A start of -1 with an end of 0 means nothing is
// selected.
void GetSelectedVideoRange(std::int32_t* start, std::int32_t* end) {
    *start = -1;
    *end = 0;
    EntryWalk walk;
    if (!walk.start()) return;
    for (std::int32_t i = 0; i < walk.count; ++i) {
        const std::int32_t* e = walk.entry(i);
        if (e[4] != 1) continue;
        if (*start == -1 || e[2] < *start) *start = e[2];
        *end = std::max(*end, e[3]);
    }
}

void RedrawSelectedVideoEntries() {
    EntryWalk walk;
    if (!walk.start()) return;
    const std::uint32_t left = mtView.originSample;
    // The sum is 64-bit, since a wide view with many samples per pixel can reach past the 32-bit
    // range and would wrap round to a small position.
    const std::uint64_t right =
        left + static_cast<std::uint64_t>(std::max(mtView.rowsRect.right - mtView.lanesLeftX, 0)) * mtView.samplesPerPixel;
    for (std::int32_t i = 0; i < walk.count; ++i) {
        const std::int32_t* e = walk.entry(i);
        if (e[4] == 1 && samplesOf(e[3]) > left && samplesOf(e[2]) < right) redrawEntry(i);
    }
}

// ---- deletion, splits and layers ----

namespace {

void deleteSelectedVideoEntries(std::int32_t pullMode) {
    EntryWalk walk;
    bool any = false;
    if (walk.start()) {
        // i moves on only past unselected entries. With entries 1 and 2 of three selected,
        // deleting 1 turns the old 2 into the new 1, which is then looked at in turn.
        for (std::int32_t i = 0; i < walk.count;) {
            if (walk.entry(i)[4] != 1) {
                ++i;
                continue;
            }
            any = true;
            block().cmdArg0 = i;
            block().cmdArg1 = pullMode;
            command(kVideoDeleteEntry);
            // The followers moved up: the same index names the next entry.
            if (!walk.start()) break;
        }
    }
    if (!any) ShowMessageBox(0, "No MT Entries Currently Selected!", "WARNING!", kBoxWarningFlags, kBoxOk, -1, -1);
}

}  // namespace

std::int32_t DeleteVideoEntry(std::uint32_t position, std::int32_t pullMode) {
    if (videoFxMainHandler == nullptr) return 1;
    // In select mode the position is ignored and the selected entries go. Otherwise the one entry
    // at the position goes, and a gap there returns 1 before any undo state is stored.
    if (selectMode != 0) {
        storeUndo("_Delete-Video-Entries", kUndoVideo);
        deleteSelectedVideoEntries(pullMode);
    } else {
        VideoEntryQuery q;
        if (!entryAt(position, q)) return 1;
        storeUndo("_Delete-Video-Entry", kUndoVideo);
        block().cmdArg0 = q.index;
        block().cmdArg1 = pullMode;
        command(kVideoDeleteEntry);
    }
    DrawVideoTrack(-1, 1);
    command(kVideoRedisplay);
    markModified();
    return 0;
}

std::int32_t SplitVideoEntry(std::uint32_t position, std::int32_t type) {
    if (videoFxMainHandler == nullptr) return 1;
    static const char* const labels[] = {"_Split-Keep-Video-Entry", "_Split-Rem-Video-Entry", "_Split-Del-Video-Entry"};
    // The clamp protects only the choice of label. The module receives type as it was given.
    storeUndo(labels[std::clamp(type, 0, 2)], kUndoVideo);
    block().cmdArg0 = frameOf(position);
    block().cmdArg1 = type;
    command(kVideoSplitAtFrame);
    DrawVideoTrack(-1, 1);
    DrawMtMarkedArea(0);
    markModified();
    return block().cmdResult;
}

void SelectVideoLayer(std::int32_t layer) {
    // The layer already shown returns early, so repeated calls redraw nothing and send no message.
    if (videoFxMainHandler == nullptr || static_cast<std::uint32_t>(layer) == trackLayer[kVideoTrack]) return;
    block().cmdArg0 = layer;
    command(kVideoSelectLayer);
    trackLayer[kVideoTrack] = static_cast<std::uint32_t>(layer);
    DrawVideoTrack(-1, 1);
    RedrawMtTrackLabel(kVideoTrack, 1);
    // Both branches send the same two words, the track and the layer. With stationMode 3 this
    // waits for netExecuting to be 0, and with 1 it needs at least one remote.
    if (stationMode.load() == 3 && netExecuting == 0) {
        netParams[0] = kVideoTrack;
        netParams[1] = layer;
        SendRemoteMessage(308);
    } else if (stationMode.load() == 1 && remoteCount.load() > 0) {
        netParams[0] = kVideoTrack;
        netParams[1] = layer;
        SendHostMessage(10308, 0, -1);
    }
}

// ---- locating ----

namespace {

void locateTo(std::uint32_t position) {
    // A position past kLastPosition is ignored entirely, so the cursor, the display and the
    // automation state cannot get out of step.
    if (position > kLastPosition) return;
    mtCursor.cursor = mtCursor.playStart = position;
    UpdateMtCursor();
    ShowPosition(position, sessionSampleRate, 1, 0, 0);
    RefreshAutomationState(position, 0);
    SelectCtrlTrackEntriesAt(position, 0);
}

// An index outside the table still returns a query, so the caller has to know the index is valid
// or check the answer.
VideoEntryQuery byIndex(std::int32_t index) {
    VideoEntryQuery q{};
    q.index = index;
    block().dataPtr = &q;
    command(kVideoEntryByIndex);
    return q;
}

}  // namespace

void LocateVideoEntryEdge(std::int32_t backward) {
    if (videoFxMainHandler == nullptr) return;
    VideoEntryQuery q{};
    block().dataPtr = &q;
    block().cmdArg0 = frameOf(mtCursor.cursor);
    command(kVideoEntryAt);
    if (q.entryCount == 0) return;
    const std::int32_t cur = frameOf(mtCursor.cursor);
    std::int32_t target = -1;
    if (backward == 0) {
        if (q.pastEnd != 0) return;
        // From inside an entry this goes to its end, and from the gap before it to its start. For
        // an entry 100-200, frame 150 gives 200 and frame 95 gives 100.
        target = cur >= q.startFrame ? q.endFrame : q.startFrame;
    } else if (q.pastEnd == 0 && cur > q.startFrame) {
        target = q.startFrame;
    } else if (q.index > 0) {
        // Standing exactly on the previous end, that edge is no move at all, so the step goes on
        // to the previous start. With a previous entry 40-90, frame 95 gives 90, and frame 90
        // gives 40.
        target = cur == q.prevEnd ? q.prevStart : q.prevEnd;
    } else {
        if (cur == 0) return;
        target = q.startFrame;
        if (cur <= target) return;
    }
    locateTo(samplesOf(target));
}

// The nearest-edge search takes words 80 and 84 of the query as 0: the module
// fills 72 bytes only.
void LocateNearestVideoEdge(std::int32_t backward) {
    if (videoFxMainHandler == nullptr || engineState.load() != 0) return;
    EntryWalk walk;
    if (!walk.start()) return;
    const std::int32_t cur = frameOf(mtCursor.cursor);
    std::int32_t best = -1;
    for (std::int32_t i = 0; i < walk.count; ++i) {
        for (std::int32_t edge : {walk.entry(i)[2], walk.entry(i)[3]}) {
            // Both comparisons are strict, so an edge under the cursor is passed over. With edges
            // 100, 200 and 300 and the cursor at 200, backward finds 100 and forward 300.
            if (backward != 0 ? edge < cur && edge > best : edge > cur && (best < 0 || edge < best)) best = edge;
        }
    }
    if (best < 0) return;
    const std::uint32_t position = samplesOf(best);
    if (backward == 0 && position > kLastPosition) return;
    locateTo(position);
}

// ---- trims ----

std::int32_t BeginVideoEntryAdjust(std::int32_t mode, std::int32_t oneEdgeOnly, std::int32_t ripple) {
    EntryAdjust& a = entryAdjust;
    // Returns 1 when no trim can start: without a module, during another trim, or while the engine
    // runs.
    if (videoFxMainHandler == nullptr || a.active != 0 || engineState.load() != 0) return 1;
    a.ripple = ripple;
    VideoEntryQuery q{};
    block().dataPtr = &q;
    const std::int32_t t = frameOf(mtCursor.cursor);
    block().cmdArg0 = t;
    command(kVideoEntryAt);
    if (q.entryCount == 0) return 1;
    std::int32_t point = 0;
    a.videoBefore = a.videoAfter = -1;
    if (q.pastEnd == 0 && q.beforeStart == 0) {
        // The nearer edge of the entry under the cursor is taken, the middle going to the end. For
        // 100-200, frame 140 picks 100 and frame 150 picks 200. A butted neighbour's edge moves
        // along with it unless oneEdgeOnly is set.
        if (t - q.startFrame < q.endFrame - t) {
            point = q.startFrame;
            a.videoAfter = q.index;
            if (oneEdgeOnly == 0 && q.index > 0 && q.prevEnd == q.startFrame) a.videoBefore = q.index - 1;
        } else {
            point = q.endFrame;
            a.videoBefore = q.index;
            if (oneEdgeOnly == 0 && q.nextStart == q.endFrame) a.videoAfter = q.index + 1;
        }
    } else {
        // In a gap only one edge moves; a tie goes to the earlier entry's end.
        const bool hasNext = q.pastEnd == 0;
        const bool hasPrevious = q.index > 0;
        // Past the last entry there is no next start to compare with, so the previous end is taken
        // outright.
        if (hasPrevious && (!hasNext || t - q.prevEnd <= q.startFrame - t)) {
            point = q.prevEnd;
            a.videoBefore = q.index - 1;
        } else {
            point = q.startFrame;
            a.videoAfter = q.index;
        }
    }
    a.edge = samplesOf(point);
    if (mode == 1 || mode == 2) {
        mtCursor.cursor = mtCursor.playStart = a.edge;
        const std::uint32_t spp = std::max(1u, mtView.samplesPerPixel);
        // An edge outside the visible lanes cannot be dragged, so the trim is refused before
        // active is set.
        if (a.edge < mtView.originSample ||
            std::int64_t(mtView.lanesLeftX) + (a.edge - mtView.originSample) / spp > std::int64_t(mtView.rowsRect.right))
            return 1;
        MoveMtCursorLine();
        a.active = 1;
    }
    ClearMarks(1, 0);
    // The entry after the edge is announced to the module when there is one, else the one before.
    // FinishVideoEntryAdjust takes this back with -1.
    block().cmdArg0 = a.videoAfter >= 0 ? a.videoAfter : a.videoBefore;
    command(kVideoSetAdjustEntry);
    // Stored before the clips are made unique below, so that undo returns to the entries as they
    // were before this preparation as well.
    storeUndo("_Adjust-VideoEntry", kUndoVideo);
    for (std::int32_t index : {a.videoBefore, a.videoAfter}) {
        if (index < 0) continue;
        const VideoEntryQuery e = byIndex(index);
        block().cmdArg0 = e.clip;
        block().cmdArg1 = index;
        command(kVideoMakeClipUnique);
    }
    markModified();
    return 0;
}

std::int32_t MakePeerVideoAdjustClipsUnique(std::int32_t before, std::int32_t after) {
    if (videoFxMainHandler == nullptr || (before < 0 && after < 0)) return 1;
    // Both indexes are checked before either clip is touched, so a refusal leaves the module
    // unchanged. Just -1 means no entry on that side, and any other negative number is refused.
    for (std::int32_t index : {before, after}) {
        if (index == -1) continue;
        VideoEntryQuery e{};
        e.index = index;
        block().dataPtr = &e;
        // An index past the table answers with its end record.
        if (index < 0 || command(kVideoEntryByIndex) != 0 || index >= e.entryCount || e.pastEnd != 0) return 1;
    }
    for (std::int32_t index : {before, after}) {
        if (index < 0) continue;
        const VideoEntryQuery e = byIndex(index);
        block().cmdArg0 = e.clip;
        block().cmdArg1 = index;
        command(kVideoMakeClipUnique);
    }
    return 0;
}

void FinishVideoEntryAdjust() {
    EntryAdjust& a = entryAdjust;
    if (videoFxMainHandler == nullptr) return;
    block().cmdArg0 = -1;
    command(kVideoSetAdjustEntry);
    const std::int32_t point = frameOf(a.edge);
    // d is the trim in frames, negative towards the start. Everything below narrows or corrects
    // it, so it must be read again after each step.
    std::int32_t d = frameOf(mtCursor.cursor) - point;
    if (d == 0 || (a.videoBefore < 0 && a.videoAfter < 0)) return;
    bool push = a.ripple != 0;
    if (d > 0 && a.videoAfter < 0) {
        if (push) {
            // Rippling to the right first asks the module whether the entries behind can move. A
            // conflict turns the ripple off, and the plain limit below applies instead.
            block().cmdArg0 = a.videoBefore;
            block().cmdArg1 = d;
            block().cmdArg2 = 0;
            command(kVideoCheckConflict);
            if (block().cmdResult != 0) push = false;
        }
        if (!push) {
            const VideoEntryQuery left = byIndex(a.videoBefore);
            // The end may grow only as far as the next start. With an end of 200, a next start of
            // 230 and a cursor at 260, d falls from 60 to 30. A negative nextStart sets no limit.
            if (left.nextStart >= 0) d = std::min(d, left.nextStart - left.endFrame);
        }
    }
    if (d < 0 && a.videoBefore < 0) {
        const VideoEntryQuery right = byIndex(a.videoAfter);
        // The mirror case: a start of 300 after a previous end of 280 can go back by 20 frames at
        // most, so -50 becomes -20.
        if (right.index > 0) d = std::max(d, right.prevEnd - right.startFrame);
    }
    if (d == 0) return;
    if (a.videoBefore >= 0) {
        const VideoEntryQuery left = byIndex(a.videoBefore);
        const std::int32_t end = std::max(left.endFrame + d, 0);
        block().cmdArg0 = a.videoBefore;
        // -1 leaves that bound as it is, so here only the end changes, and in the call for the
        // following entry only the start.
        block().cmdArg1 = -1;
        block().cmdArg2 = end;
        command(kVideoSetEntryBounds);
        // The bound really set comes back in cmdArg2. Taking d from it moves the following entry's
        // start by the same amount, so a shared edge does not open into a gap or an overlap.
        d = block().cmdArg2 - left.endFrame;  // the file may have limited the end
        if (push && d != 0) {
            block().cmdArg0 = a.videoBefore;
            // The shift takes a length without sign, with the direction in cmdArg2: a d of -12
            // goes over as 12 and 1.
            block().cmdArg1 = std::abs(d);
            block().cmdArg2 = d < 0 ? 1 : 0;
            block().cmdArg3 = 1;
            command(kVideoShiftButted);
        }
    }
    if (a.videoAfter >= 0 && d != 0) {
        const VideoEntryQuery right = byIndex(a.videoAfter);
        block().cmdArg0 = a.videoAfter;
        block().cmdArg1 = std::max(right.startFrame + d, 0);
        block().cmdArg2 = -1;
        command(kVideoSetEntryBounds);
    }
    DrawVideoTrack(-1, 1);
    markModified();
}

// ---- the track menu ----

void ShowVideoTrackMenu() {
    if (videoFxMainHandler == nullptr) return;
    // The mask keeps the number within the four layers the menu lists.
    const std::uint32_t current = trackLayer[kVideoTrack] & 3;
    const std::int32_t used = GetVideoLayersInUse(1);
    plat::MenuH menu = plat::createPopupMenu();
    plat::MenuH copyMarked = plat::createPopupMenu();
    plat::MenuH copySelected = plat::createPopupMenu();
    char text[32];
    for (std::uint32_t n = 0; n < 4; ++n) {
        std::snprintf(text, sizeof text, "Layer %u", n + 1);
        // The current layer is greyed in both copy menus, since a copy onto itself has no use.
        const std::uint32_t grey = n == current ? plat::kMenuGrayed : 0;
        plat::appendMenu(copyMarked, plat::kMenuString | grey, 14300 + n, text);
        plat::appendMenu(copySelected, plat::kMenuString | grey, 14400 + n, text);
    }
    plat::appendMenu(menu, plat::kMenuPopup, copyMarked, "Copy Track (Or Marked Area) To");
    plat::appendMenu(menu, plat::kMenuPopup, copySelected, "Copy Selected MT-Entries To");
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    if (altVideoViewerLoaded != 0) {
        plat::appendMenu(menu, plat::kMenuString, 14656, "Clear All (Or Marked) Video SoftEdges");
        plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    }
    for (std::uint32_t n = 0; n < 4; ++n) {
        // Layers that hold entries are marked with <>. Either format takes the one number, which
        // is shown counting from 1.
        std::snprintf(text, sizeof text, (used & (1 << n)) != 0 ? "Layer %u <>" : "Layer %u", n + 1);
        plat::appendMenu(menu, plat::kMenuString | (n == current ? plat::kMenuChecked : 0), 14100 + n, text);
    }
    const std::int32_t chosen = TrackPopupAtMouse(menu, 0);
    // Each group of commands is its base plus the layer, so 14302 copies the marked area to layer
    // 2, shown as Layer 3. A result outside these ranges does nothing.
    if (chosen >= 14300 && chosen <= 14303) CopyMarkedVideoToLayer(chosen - 14300);
    if (chosen >= 14400 && chosen <= 14403) CopySelectedVideoToLayer(chosen - 14400);
    if (chosen == 14656) ClearVideoSoftEdges(mtMarks.markBegin, mtMarks.markEnd);
    if (chosen >= 14100 && chosen <= 14103) SelectTrackLayer(chosen - 14100, FindTrackRow(kVideoTrack));
}

// ---- moves to the cursor ----

namespace {

// The release step of a video move: the module moves or copies the selected
// video entries by the frame delta, then the selected audio entries follow
// by the same samples under the one undo state.
void releaseVideoMove(std::uint32_t distance, bool earlier, std::int32_t copy, std::int32_t overwrite,
                      const char* selectedLabel, const char* oneLabel) {
    // The audio entries' move is checked first: a refusal leaves the video
    // where it is too, and an accepted overwrite or nudge applies to both.
    if (frameOf(distance) != 0 && overwrite == 0) {
        mtMove.grabRow = hotTrack.hotRow;
        mtMove.distance = distance;
        mtMove.earlier = earlier ? 1 : 0;
        mtMove.copy = copy;
        mtMove.overwrite = 0;
        if (CheckMtEntryMove() != 0) {
            ShowPosition(mtCursor.cursor, sessionSampleRate, 1, 0, 0);
            DrawVideoTrack(-1, 1);
            DrawMtMarkedArea(0);
            return;
        }
        // The check may have changed both values, so they are read back before they are turned
        // into frames and sent to the module.
        distance = mtMove.distance;
        overwrite = mtMove.overwrite;
    }
    std::int32_t frames = frameOf(distance);
    // A distance that comes to no whole frame changes nothing and stores no undo state, but the
    // display below is still brought up to date.
    if (frames != 0) {
        storeUndo(selectMode != 0 ? selectedLabel : oneLabel, kUndoFilesAndVideo);
        FxCallBlock& b = block();
        b.cmdArg0 = earlier ? 1 : 0;
        b.cmdArg1 = copy;
        b.cmdArg2 = overwrite;
        b.dataPtr = &frames;
        // Cleared first so that an old result cannot pass for a refusal. The audio entries follow
        // only when it is still 0 afterwards, which keeps the two in step.
        b.cmdResult = 0;
        command(kVideoMoveEntries);
        b.dataPtr = nullptr;
        if (b.cmdResult == 0) {
            // The module gets the address of frames and can change it, so the audio distance comes
            // from its value after the command, in whole frames.
            const std::uint32_t moved = samplesOf(frames);
            // The audio entries keep their tracks: no row delta from the video row.
            mtMove.grabRow = hotTrack.hotRow;
            mtMove.earlier = earlier ? 1 : 0;
            mtMove.distance = moved;
            mtMove.copy = copy;
            mtMove.overwrite = overwrite;
            {
                MtEditBatch hold(true, false);
                MoveMtEntries();
            }
            // The key entry travels with the move and stops at 0: a start of 500 moved 800 earlier
            // becomes 0 instead of wrapping to a huge position.
            keyEntryStart = earlier ? keyEntryStart - std::min(keyEntryStart, moved) : keyEntryStart + moved;
            keyEntryEnd = earlier ? keyEntryEnd - std::min(keyEntryEnd, moved) : keyEntryEnd + moved;
            markModified();
        }
    }
    ShowPosition(mtCursor.cursor, sessionSampleRate, 1, 0, 0);
    DrawVideoTrack(-1, 1);
    DrawMtMarkedArea(0);
}

}  // namespace

void SnapVideoEntriesToCursor(std::int32_t copy, std::int32_t overwrite, std::int32_t keyEnd) {
    if (videoFxMainHandler == nullptr) return;
    // -1 means no key entry at all and has its own message. The next test keeps the row within
    // trackOrder before it is used as an index.
    if (keyEntryRow == -1) {
        ShowMessageBox(0, "No Key Entry Currently Selected!\nClick On An Entry To Use As The Key.", "WARNING!",
                       kBoxWarningFlags, kBoxOk, -1, -1);
        return;
    }
    if (keyEntryRow < 0 || keyEntryRow >= kMtTrackCount || trackOrder[keyEntryRow] != kVideoTrack) {
        ShowMessageBox(0, "Key Entry Is Not A Video Track Entry!\nClick On A Video Track Entry To Use As The Key.",
                       "WARNING!", kBoxWarningFlags, kBoxOk, -1, -1);
        return;
    }
    // The key point is what lands on the cursor: the entry's start, or with keyEnd the start plus
    // keyEntryCursorOffset, but not past the entry's end. An offset of -1 turns into a huge
    // unsigned number and so gives the end.
    std::uint32_t keyPoint = keyEntryStart;
    if (keyEnd != 0)
        keyPoint = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(std::uint64_t(keyEntryStart) + std::uint32_t(keyEntryCursorOffset), keyEntryEnd));
    const std::uint32_t cursor = mtCursor.cursor;
    const bool earlier = cursor < keyPoint;
    releaseVideoMove(earlier ? keyPoint - cursor : cursor - keyPoint, earlier, copy != 0 ? 1 : 0,
                     overwrite != 0 ? 1 : 0, "_Snap-Video-Entries", "_Snap-Video-Entry");
}

// ---- the drag ----

namespace {

std::uint32_t dragSamplesPerPixel() { return std::max(1u, mtView.samplesPerPixel); }

std::int32_t dragColumnOf(std::uint32_t sample) {
    if (sample < mtView.originSample) return mtView.lanesLeftX;
    // The column is held to 30000 so that a far position still fits the drawing coordinates.
    return static_cast<std::int32_t>(
        std::min<std::uint64_t>(mtView.lanesLeftX + (sample - mtView.originSample) / dragSamplesPerPixel(), 30000));
}

plat::Point mouseInMultiTrack() {
    plat::Point p{};
    plat::getCursorPos(p);
    plat::screenToClient(mtView.hwnd, p);
    return p;
}

void confineToLanes() {
    // Pulled in by one pixel on each side, so the pointer cannot leave the lanes while the drag
    // lasts. FinishVideoEntryMove lifts this again.
    plat::Point a{mtView.lanesLeftX + 1, mtView.clientRect.top + 1}, b{mtView.clientRect.right - 1, mtView.rulerTopY - 1};
    plat::clientToScreen(mtView.hwnd, a);
    plat::clientToScreen(mtView.hwnd, b);
    const plat::Rect screen{a.x, a.y, b.x, b.y};
    ClipCursorRect(&screen);
}

// A position on the frame grid, half a frame deciding.
std::uint32_t toFrameBoundary(std::uint32_t position) {
    const std::uint32_t frame = SamplesToFrames(position, sessionSampleRate);
    const std::uint32_t f = samplesOf(static_cast<std::int32_t>(frame));
    const std::uint32_t g = samplesOf(static_cast<std::int32_t>(frame) + 1) - f;
    return static_cast<std::uint64_t>(position - f) * 2 < g ? f : f + g;
}

}  // namespace

void TrackVideoEntryDrag() {
    if (videoFxMainHandler == nullptr || mtView.hwnd == plat::kNoHandle) return;
    const plat::Point p = mouseInMultiTrack();
    // The first call with Shift held over an entry starts the drag and returns, and later calls
    // move it. Shift is needed only for the start.
    if (mtMove.active == 0) {
        if (IsKeyDown(plat::kVkShift) == 0) return;
        const std::int32_t row = FindTrackRow(kVideoTrack);
        const std::int32_t visible = row - mtView.topRow;
        if (row >= kMtTrackCount || visible < 0 || visible >= mtView.visibleRows) return;
        const std::int32_t top = mtView.rowsTopY + visible * mtView.rowHeight;
        if (p.y < top || p.y >= top + mtView.rowHeight || p.x < mtView.lanesLeftX || p.x >= mtView.rowsRect.right) return;
        const std::uint32_t grab =
            mtView.originSample + static_cast<std::uint32_t>(p.x - mtView.lanesLeftX) * dragSamplesPerPixel();
        VideoEntryQuery q;
        if (!entryAt(grab, q)) return;
        const std::uint32_t start = samplesOf(q.startFrame), end = samplesOf(q.endFrame);
        mtMove = MtEntryMove{};
        mtMove.active = 1;
        mtMove.mode = 1;
        mtMove.grabRow = row;
        mtMove.grabPosition = grab;
        mtMove.grabIndex = static_cast<std::uint32_t>(q.index);
        mtMove.grabLength = end - start;
        // Start and target begin equal, so a release without movement gives a distance of 0.
        mtMove.startPosition = mtMove.targetPosition = start;
        // The part of the entry left of the view. A start of 1000 in a view from 5000 hides 4000
        // samples, and the frame's width below leaves them out.
        mtMove.hiddenPart = start < mtView.originSample ? mtView.originSample - start : 0;
        mtMove.frame.top = top + 4;
        mtMove.frame.bottom = top + mtView.rowHeight - 4;
        mtMove.frame.left = dragColumnOf(start);
        mtMove.frame.right = static_cast<std::int32_t>(std::min<std::uint64_t>(
            mtMove.frame.left + (std::uint64_t(end - start) - mtMove.hiddenPart) / dragSamplesPerPixel(), 30000));
        mtMove.grabOffset = p.x - mtMove.frame.left;
        DrawMtDragFrame();
        confineToLanes();
        ShowPosition(start, sessionSampleRate, 1, 0, 0);
        relativeTimeOrigin = start;
        relativeTimeActive = 1;
        return;
    }
    // The frame is drawn over at its old place before its coordinates change, or the old outline
    // could no longer be found.
    if (mtMove.frameDrawn != 0) DrawMtDragFrame();
    const std::int32_t width = mtMove.frame.right - mtMove.frame.left;
    std::int32_t left = p.x - mtMove.grabOffset;
    // A frame dragged past the left edge stays at the edge while hiddenPart grows. With 100
    // samples per pixel, 20 pixels past it in a view from 10000 hides 2000 samples, and the target
    // becomes 8000.
    mtMove.hiddenPart = left < mtView.lanesLeftX
                            ? static_cast<std::uint32_t>(std::int64_t(mtView.lanesLeftX - left) * dragSamplesPerPixel())
                            : 0;
    left = std::max(left, mtView.lanesLeftX);
    const std::int64_t target = std::int64_t(mtView.originSample) +
                                std::int64_t(left - mtView.lanesLeftX) * dragSamplesPerPixel() -
                                std::int64_t(mtMove.hiddenPart);
    std::uint32_t t = static_cast<std::uint32_t>(std::clamp<std::int64_t>(target, 0, kLastPosition));
    // The grid wins when it is on, and only without it does the start go to the nearest frame.
    if (snapGridSize != 0) SnapToGrid(&t, 50);
    else t = toFrameBoundary(t);
    mtMove.targetPosition = t;
    if (selectMode == 0) SetMtCursorFromMouse();
    mtMove.frame.left = t >= mtView.originSample ? dragColumnOf(t) : left;
    mtMove.frame.right = std::min(mtMove.frame.left + width, 30000);
    DrawMtDragFrame();
    // With Alt held the display shows the grabbed point instead of the start. An entry grabbed 400
    // samples in and dragged to 3000 shows 3400.
    const std::uint32_t shown = IsKeyDown(plat::kVkMenu) != 0 ? t + (mtMove.grabPosition - mtMove.startPosition) : t;
    ShowPosition(shown, sessionSampleRate, 1, 0, 0);
    ShowRelativeTime(shown, sessionSampleRate, 1);
}

void FinishVideoEntryMove() {
    if (mtMove.active == 0) return;
    ClipCursorRect(nullptr);
    if (mtMove.frameDrawn != 0) DrawMtDragFrame();
    // Snapped once more, so the drop also lands on the grid when the last drag call did not leave
    // it there.
    if (snapGridSize != 0) SnapToGrid(&mtMove.targetPosition, 50);
    const bool earlier = mtMove.targetPosition < mtMove.startPosition;
    const std::uint32_t distance =
        earlier ? mtMove.startPosition - mtMove.targetPosition : mtMove.targetPosition - mtMove.startPosition;
    // A right press during the drag made it a copy; Alt at the drop
    // overwrites whatever lies in the way, unchecked, as the audio drop does.
    const std::int32_t copy = mtMove.copy != 0 ? 1 : 0;
    std::int32_t overwrite = 0;
    if (IsKeyDown(plat::kVkMenu) != 0) {
        altTapPending = 0;
        overwrite = 1;
    }
    // The drag state is reset before the move, because releaseVideoMove fills mtMove anew for the
    // audio entries. What is needed from it has already been copied out.
    mtMove = MtEntryMove{};
    releaseVideoMove(distance, earlier, copy, overwrite, "_Move-Video-Entries", "_Move-Video-Entry");
}
