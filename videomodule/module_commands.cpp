// FxMainHandler's commands, the position feed and the video track painter.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/text.h"
#include "platform/ui/key_state.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "platform/ui/window.h"
#include "videomodule/capture.h"
#include "videomodule/media_files.h"
#include "videomodule/module_startup.h"
#include "videomodule/session_block.h"
#include "videomodule/video_entries.h"
#include "videomodule/video_module.h"
#include "videomodule/video_tables.h"
#include "videomodule/viewer.h"

namespace ocellar {

namespace {

// Carries out the host's commands on the shared call block: arguments come in its fields, and
// results go back in them or as the return value. RunCommand handles start, stop and window
// commands itself and passes the rest to tableCommand under moduleLock. ChangePosition takes the
// position the host reports and hands the frame on to be followed, while ProcessBuffer passes
// audio to an armed DV render. InitModule has to come first, as it sets the block; without one
// RunCommand and ChangePosition return at once.
FxCallBlock& block() { return *callBlock; }

template <typename Record>
Record* argument(void* pointer) {
    return static_cast<Record*>(pointer);
}

// Edit playback and edit mode end before the engine's settings are taken over. With an empty
// timeline the settings are kept and the start ends there, even when a DV render is armed.
std::int32_t engineStart() {
    if (editPlaybackRunning.load() != 0) StopEditPlayback();
    ModuleHold hold(moduleLock);
    if (viewerEditMode.load() != 0) LeaveEditMode(false);
    FxCallBlock& b = block();
    engineState.store(b.engineState);
    engineBytesPerSample = b.cmdArg1;
    maxBufferBytes = b.maxBufferBytes;
    if (seqCount() == 0) return 0;
    ResetRingPositions();
    if (dvRenderArmed.load() != 0) {
        if (engineBytesPerSample == 4) {
            // The refusal goes back in the block as well as to the user: four bytes a sample means
            // 32-bit audio, which the render does not take.
            b.startRefused = 1;
            return ShowWarning("Bit Resolution Must Be 16 Bits!");
        }
        return StartDvRender();
    }
    SeekTimelineFrame(currentFrame.load() + static_cast<std::uint32_t>(framesAhead), true);
    return 0;
}

// The engine state drops to 0 before the render is finished. After a render the host is asked to
// locate to the current frame; with or without one, the viewer then shows its edit or timeline
// frame again.
std::int32_t engineStop() {
    ModuleHold hold(moduleLock);
    engineState.store(0);
    if (dvRenderArmed.load() != 0) {
        FinishDvRender();
        RepaintStatusStrip();
        PostRequest(kRequestLocateFrame, static_cast<std::int32_t>(currentFrame.load()));
    }
    ResetRingPositions();
    if (viewerEditMode.load() != 0)
        SeekEditFrame(editFrame.load());
    else
        SeekTimelineFrame(currentFrame.load(), true);
    RepaintStatusStrip();
    return 0;
}

void frameRateChange() {
    frameRateCode = block().frameRateCode;
    // The rate is replaced and the entries rescaled under the lock RunCommand holds, so a thread
    // that takes moduleLock does not meet the new rate with the old entries.
    const double rate = FramesPerSecondOfCode(frameRateCode);
    framesPerSecond.store(rate);
    RescaleEntries(rate);
}

void merge() {
    FxCallBlock& b = block();
    const std::int32_t sampleOffset = b.cmdArg3;
    const std::int32_t frameOffset = SamplesToFrames(sampleOffset);
    const std::int32_t size = b.cmdArg1;
    const auto* data = static_cast<const std::uint8_t*>(b.dataPtr);
    const std::int32_t added =
        size > 0 ? MergeSessionDataBlock(data, static_cast<std::size_t>(size), frameOffset) : 0;
    // A round trip through frames finds an offset that is off a frame boundary. At 44100 samples
    // and 25 frames a second a frame is 1764 samples, so 2000 cannot come back unchanged. The
    // merge is already done here; the warning only advises.
    if (added != 0 && FramesToSamples(frameOffset) != sampleOffset)
        ShowWarning(
            "This Session Contains Active Video MT Data\nThe Offset Position For The Blend Is Not An Exact Frame "
            "Boundary!\nVideo Data Will Not Be Properly Aligned Unless The Blend Offset\nIs On An Exact Frame Boundary. "
            "You May Want To Undo And Use The\nSmpte Grid Mode To Set The Blend Position On An Exact Frame Boundary "
            "First.");
    b.cmdArg2 = 0;
}

// Entries are tiled with their texture, framed, and named along the bottom.
void drawTrack() {
    FxCallBlock& b = block();
    if (b.dataPtr == nullptr) return;
    // The first pointer leads to the row's rectangle, while the second is the device context
    // handle itself, not an address to read.
    plat::Rect row{};
    std::memcpy(&row, b.dataPtr, sizeof row);
    const auto dc = static_cast<plat::DcH>(reinterpret_cast<std::uintptr_t>(b.dataPtr2));
    const auto background = static_cast<plat::BrushH>(b.cmdArg0);
    // Kept at 1 or more because it is a divisor below.
    const std::int32_t samplesPerPixel = std::max(b.cmdArg1, 1);
    const auto leftSample = static_cast<std::uint32_t>(b.cmdArg2);
    const std::int32_t only = b.cmdArg3;
    const bool selectLook = b.cmdArg4 != 0;
    if (seqCount() == 0) {
        plat::fillRect(dc, row, background);
        return;
    }
    const plat::Color oldText = plat::setTextColor(dc, plat::rgb(255, 255, 255));
    // -1 repaints the whole row. Another value draws that one entry over what is there, and an
    // index past the table draws nothing: with three entries, 3 gives first = last = 3.
    if (only == -1) plat::fillRect(dc, row, background);
    const std::int32_t first = only == -1 ? 0 : std::clamp(only, 0, seqCount());
    const std::int32_t last = only == -1 ? seqCount() : std::min(only + 1, seqCount());
    for (std::int32_t i = first; i < last; ++i) {
        const VideoSeqEntry e = seqTable()[static_cast<std::size_t>(i)];
        const auto start = static_cast<std::uint32_t>(FramesToSamples(e.start));
        const auto end = static_cast<std::uint32_t>(FramesToSamples(e.end));
        // This also keeps the unsigned subtraction of leftSample from end below from wrapping.
        if (end <= leftSample) continue;
        plat::Rect r = row;
        const bool openLeft = start < leftSample;
        if (!openLeft) {
            // With leftSample 1000, 100 samples a pixel and row.left 10, a start of 6000 lands at
            // 10 + 5000 / 100 = 60.
            r.left = row.left + static_cast<std::int32_t>((start - leftSample) / static_cast<std::uint32_t>(samplesPerPixel));
            // Ending the loop here relies on the entries being in order of their start.
            if (r.left > row.right) break;
        }
        const std::int64_t right = row.left + static_cast<std::int64_t>((end - leftSample) / static_cast<std::uint32_t>(samplesPerPixel));
        // The 64-bit value is compared before it is narrowed; an entry running past the row gets
        // an edge 4 pixels beyond it.
        r.right = right > row.right ? row.right + 4 : static_cast<std::int32_t>(right);
        const bool selected = selectLook && e.selection == 1;
        const plat::BitmapH texture = ViewerBitmapOf(selected ? "Viewer_Sel_Texture_Bit" : "Viewer_Texture_Bit");
        const plat::BrushH tile = texture != plat::kNoHandle ? plat::createPatternBrush(texture)
                                                              : plat::createSolidBrush(plat::rgb(64, 64, 96));
        plat::fillRect(dc, r, tile);
        plat::deleteObject(tile);
        const plat::GdiObjectH oldPen = plat::selectObject(dc, gdi.blackPen);
        plat::moveTo(dc, {r.left, r.top});
        plat::lineTo(dc, {r.right, r.top});
        plat::moveTo(dc, {r.left, r.bottom - 1});
        plat::lineTo(dc, {r.right, r.bottom - 1});
        // An entry that began before the visible part gets no left line, since its true edge lies
        // off the row.
        if (!openLeft) {
            plat::moveTo(dc, {r.left, r.top});
            plat::lineTo(dc, {r.left, r.bottom});
        }
        if (oldPen != plat::kNoHandle) plat::selectObject(dc, oldPen);
        plat::Rect text{r.left + 4, r.top + 2, r.right - 4, r.bottom - 2};
        // A negative clip becomes a huge unsigned number and fails the range test, so one test
        // covers both ends.
        const std::uint32_t clip = static_cast<std::uint32_t>(e.clip);
        if (clip < clipTable.size()) {
            const VideoClipRecord& c = clipTable[clip];
            plat::drawText(dc, TextOf(c.name, sizeof c.name), text, plat::kDtSingleLine | plat::kDtBottom | plat::kDtCenter);
        }
    }
    plat::setTextColor(dc, plat::rgb(0, 0, 0));
    (void)oldText;
}

void layersInUse() {
    FxCallBlock& b = block();
    std::int32_t others = 0, mask = 0;
    for (std::int32_t l = 0; l < kLayerCount; ++l) {
        if (layerCounts[l] <= 0) continue;
        // Bit l stands for layer l: with layers 0 and 2 filled and 2 current, the mask is 5 and
        // others is 1.
        mask |= 1 << l;
        if (l != currentLayer) ++others;
    }
    b.cmdArg0 = others;
    b.cmdArg1 = mask;
}

std::int32_t tableCommand(std::int32_t command) {
    FxCallBlock& b = block();
    // The low bit makes the answer nonzero whatever the address.
    const auto blockPointer = static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(callBlock) | 1u);
    switch (command) {
    case kFxLoadState: {
        // Holds the host's value only while the block is read and is back at 0 for the next load.
        undoRestoreLoad = b.cmdArg3;
        const auto* data = static_cast<const std::uint8_t*>(b.dataPtr);
        const std::int32_t size = b.cmdArg1;
        b.cmdArg2 = size > 0 ? ReadSessionDataBlock(data, static_cast<std::size_t>(size)) : ReadSessionDataBlock(nullptr, 0);
        undoRestoreLoad = 0;
        return b.cmdArg2;
    }
    case kFxSaveState: {
        // A negative capacity would become a huge size in the cast, so it counts as 0.
        const auto capacity = static_cast<std::size_t>(std::max(b.stateCapacity, 0));
        const std::size_t size = WriteSessionDataBlock(static_cast<std::uint8_t*>(b.dataPtr), capacity);
        b.cmdArg1 = static_cast<std::int32_t>(size);
        return b.cmdArg1;
    }
    case kFxNewSession:
        if (b.cmdArg1 == 0) NewSession();
        return 0;
    case kFxSampleRate: sampleRate = b.cmdArg0; return blockPointer;
    case kFxBitDepth: bitsPerSample = b.cmdArg0; return blockPointer;
    case kFxHotTrack: hotTrack = b.cmdArg0; return blockPointer;
    case kFxSmpteFormat: frameRateChange(); return 0;
    case kFxMergeSessionData: merge(); return 0;
    case kVideoDrawTrack: drawTrack(); return 0;
    case kVideoEntryAt: {
        auto* q = argument<VideoEntryQuery>(b.dataPtr);
        if (q != nullptr && !seqTable().empty())
            FindEntryAt(b.cmdArg0 == -1 ? static_cast<std::int32_t>(currentFrame.load()) : b.cmdArg0, *q);
        return 0;
    }
    case kVideoEntryByIndex: {
        auto* q = argument<VideoEntryQuery>(b.dataPtr);
        if (q != nullptr && !seqTable().empty()) b.cmdResult = QueryEntryByIndex(*q);
        return b.cmdResult;
    }
    case kVideoSetAdjustEntry:
        adjustEntry = b.cmdArg0 == -1 ? -1 : std::clamp(b.cmdArg0, 0, seqCount());
        return 0;
    case kVideoSetEntryBounds:
        SetEntryBounds(b.cmdArg0, b.cmdArg1, b.cmdArg2);
        return b.cmdArg2;
    case kVideoMakeClipUnique: {
        // The value left in now goes back in cmdArg0, so the caller has to read that field again.
        std::int32_t now = b.cmdArg0;
        b.cmdResult = MakeClipUnique(b.cmdArg0, b.cmdArg1, now);
        b.cmdArg0 = now;
        return b.cmdResult;
    }
    case kVideoOpenEntryFile: OpenEntryInEditMode(b.cmdArg0); return 0;
    case kVideoShiftButted:
        if (b.cmdArg3 != 0) ShiftButtedFollowers(b.cmdArg0, b.cmdArg1, b.cmdArg2 == 1, false);
        return 0;
    case kVideoCheckConflict:
        b.cmdResult = CheckChainConflict(b.cmdArg0, b.cmdArg1, b.cmdArg2 == 1);
        return b.cmdResult;
    case kVideoMoveEntries: {
        auto* delta = argument<std::int32_t>(b.dataPtr);
        if (delta == nullptr) return b.cmdResult = 1;
        b.cmdResult = MoveEntries(*delta, b.cmdArg0 == 1, b.cmdArg1 == 1, b.cmdArg2 == 1);
        return b.cmdResult;
    }
    case kVideoDeleteEntry:
        b.cmdResult = RemoveEntry(b.cmdArg0, b.cmdArg1, true);
        // The host hears of a change only when the removal reports 0; the split below follows the
        // same rule.
        if (b.cmdResult == 0) SendRequest(kRequestModified, 0);
        return b.cmdResult;
    case kVideoRedisplay: SeekTimelineFrame(currentFrame.load(), true); return 0;
    case kVideoSplitAtFrame:
        b.cmdResult = SplitSeqEntry(b.cmdArg0, b.cmdArg1, true);
        if (b.cmdResult == 0) SendRequest(kRequestModified, 0);
        return b.cmdResult;
    case kVideoRepathFiles:
        if (b.dataPtr != nullptr) RepathAllFiles(TextOf(static_cast<const char*>(b.dataPtr), 260));
        return 0;
    case kVideoSelectLayer: SelectLayer(b.cmdArg0); return 0;
    case kVideoLayersInUse: layersInUse(); return blockPointer;
    case kVideoCopyMarkedToLayer: CopyMarkedToLayer(b.cmdArg0, b.cmdArg1, b.cmdArg2); return 0;
    case kVideoCopySelectedToLayer: CopySelectedToLayer(b.cmdArg0); return 0;
    case kVideoFileInfo:
        if (auto* q = argument<VideoFileQuery>(b.dataPtr)) GetFileQuery(*q);
        return 0;
    case kVideoSetFilePath:
        if (auto* q = argument<VideoFileQuery>(b.dataPtr)) SetFileQueryPath(*q);
        return 0;
    case kVideoReleaseFiles:
        CloseEditModeFile();
        CloseAllFileStreams();
        return 0;
    case kVideoReopenFiles:
        ReopenAllFiles();
        SendRequest(kRequestModified, 0);
        entryLookupStale = 1;
        return 0;
    case kVideoTakeStart: TakeStart(b.cmdArg0); return 0;
    case kVideoTakeEnd: return TakeEnd(b.cmdArg0);
    // A command not handled here comes back as its own number.
    default: return command;
    }
}

}  // namespace

// Streams are closed while the tables still exist; only then are the tables freed and made anew.
// RunCommand already holds moduleLock when it leads here, so the lock has to let one thread take
// it twice.
void NewSession() {
    ModuleHold hold(moduleLock);
    CloseAllFileStreams();
    seqCount() = 0;
    CloseEditModeFile();
    FreeDataTables();
    AllocDataTables();
    nextClipNumber = 1;
    currentFrame.store(0);
    editFrame.store(0);
    for (auto& word : timecode) word.store(0);
    if (viewerEditMode.load() == 0) SeekTimelineFrame(0, true);
}

// Seeks to the current frame before the windows are shown. Without a frame window it returns 0 and
// the host is not told of a show.
std::int32_t ShowViewer() {
    if (frameWindow == plat::kNoHandle) return 0;
    InvalidateViewer();
    viewerVisible.store(1);
    if (viewerEditMode.load() != 0)
        SeekEditFrame(editFrame.load());
    else
        SeekTimelineFrame(currentFrame.load(), true);
    // A negative key state means the key is down, so showing the viewer with Shift held also pulls
    // it back on screen.
    if (plat::getKeyState(plat::kVkShift) < 0) PullViewerOnScreen();
    plat::showWindow(frameWindow, plat::kShowNormal);
    if (displayWindow != plat::kNoHandle) plat::showWindow(displayWindow, plat::kShowNormal);
    PostRequest(kRequestVideoShown, 0);
    return 1;
}

// The cases of this switch run without moduleLock being taken here; engineStart and engineStop
// take it themselves, which lets engineStart stop edit playback before it locks. Commands left to
// tableCommand run under the lock from start to finish.
std::int32_t RunCommand(std::int32_t command) {
    if (callBlock == nullptr) return command;
    FxCallBlock& b = block();
    switch (command) {
    case kFxClose: ShutdownVideoPlugin(); return 0;
    case kFxEngineStart: return engineStart();
    case kFxEngineStop: return engineStop();
    case kFxShowEditor: return ShowViewer();
    case kFxHideEditor:
        HideViewerWindows();
        viewerVisible.store(0);
        return 1;
    case kFxCreateInstance:
        ShowWarning("This Effect Has Reached Its Maximum Assignments!");
        b.newInstance = -1;
        return static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(callBlock) | 1u);
    case kFxDisableWindows: EnableViewerWindows(false); return 0;
    case kFxEnableWindows: EnableViewerWindows(true); return 0;
    default: break;
    }
    ModuleHold hold(moduleLock);
    return tableCommand(command);
}

void ChangePosition() {
    if (callBlock == nullptr) return;
    FxCallBlock& b = block();
    if (engineState.load() == 1) {
        // While recording the viewer follows every second call.
        if (positionCallParity == 0) {
            positionCallParity = 1;
            return;
        }
        positionCallParity = 0;
    }
    const auto frame = static_cast<std::uint32_t>(b.positionFrames);
    if (frame == currentFrame.load()) return;
    ModuleHold hold(moduleLock);
    // Only the frame number is kept while the timeline is empty or edit playback or a capture is
    // running.
    if (seqCount() == 0 || editPlaybackRunning.load() != 0 || captureRunning.load() != 0) {
        currentFrame.store(frame);
        return;
    }
    timecode[0].store(static_cast<std::uint32_t>(b.tcHours));
    timecode[1].store(static_cast<std::uint32_t>(b.tcMinutes));
    timecode[2].store(static_cast<std::uint32_t>(b.tcSeconds));
    timecode[3].store(static_cast<std::uint32_t>(b.tcFrames));
    if (viewerEditMode.load() != 0) LeaveEditMode(false);
    // The frame is stored before the wake, so it is in place when the follower looks; currentFrame
    // is not set on this path.
    pendingFrame.store(frame);
    WakePositionFollow();
}

std::int32_t ProcessBuffer(void* buffer) { return dvRenderArmed.load() != 0 ? FeedDvRenderAudio(buffer) : 0; }

// Keeps the pointer, not a copy, so the host's block must live as long as the module uses it. The
// globals are filled before InitVideoPlugin runs.
void InitModule(FxCallBlock* b) {
    callBlock = b;
    hostWindow = static_cast<plat::WindowH>(b->hostWindow);
    font = static_cast<plat::FontH>(b->font);
    videoTrack = b->videoTrack;
    mtWindow = static_cast<plat::WindowH>(b->mtWindow);
    inputTrackCount = b->inputTrackCount;
    // A rate or depth of 0 counts as not given, and 44100 samples a second at 16 bits are assumed.
    sampleRate = b->sampleRate != 0 ? b->sampleRate : 44100;
    bitsPerSample = b->bitsPerSample != 0 ? b->bitsPerSample : 16;
    maxBufferBytes = b->maxBufferBytes;
    moduleIndex = b->moduleIndex;
    hostConstant = b->hostConstant;
    InitVideoPlugin();
    std::snprintf(b->moduleName, sizeof b->moduleName, "%s", kDisplayName);
}

}  // namespace ocellar
