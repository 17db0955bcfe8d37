// Renders of the whole engine without devices, faster than real time, on the
// user-interface thread in state 30 while the disk-stream thread refills the
// sources: Build Mix into one file per used output device pair (optionally
// placed on the hot track), Build Mix To Fx Modules, and the MultiTrack
// render and prescan that effect modules and Remove Silence ask for.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/threads.h"
#include "app/worker_threads.h"
#include "engine/build_mix.h"
#include "engine/dither.h"
#include "engine/dynamics.h"
#include "engine/engine_buffers.h"
#include "engine/engine_preparation.h"
#include "engine/entry_binding.h"
#include "engine/equaliser.h"
#include "engine/gain_stages.h"
#include "engine/meter_collection.h"
#include "engine/mix_rings.h"
#include "engine/mix_stages.h"
#include "engine/disk_read_ahead.h"
#include "engine/sound_file_writer.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "platform/base/time.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "plugins/fx_modules.h"
#include "plugins/module_hosts.h"
#include "session/mt_edits.h"
#include "session/peak_files.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/sound_files.h"
#include "session/undo.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

namespace {

// The converter runs in pieces whose output fits these buffers, whatever
// the rate pair and the mix buffer size.
constexpr std::uint32_t kConvertFrames = 262144;
// One pair of buffers serves every output pair, since ConvertAndWrite handles the pairs one after
// another on the same thread. At 8 bytes a frame each takes 2 MiB.
StereoFrame convertBuffer[kConvertFrames];
StereoFrame convertScratch[kConvertFrames];

constexpr char kEmptyInRange[] = "All Active Tracks Are Currently Empty Within Marked Range!";

// The suspend request is cleared before the thread is resumed, so that it does not wake to a
// request that is still standing.
void RunDiskStreamForRender() {
    WorkerThread& t = workerThreads[kDiskStreamThread];
    t.period = 1;
    t.suspendRequest = 0;
    if (t.handle != 0) plat::resumeThread(t.handle);
}

// Raises the request and then waits, in 1 ms sleeps, until the thread is no longer busy. On return
// no refill is in progress, so the caller can change the engine state. Without a thread there is
// nothing to wait for.
void SuspendDiskStream() {
    WorkerThread& t = workerThreads[kDiskStreamThread];
    t.suspendRequest = 1;
    while (t.handle != 0 && t.busy != 0) plat::sleepMs(1);
}

// The meters stay off for a render; the words come back afterwards.
struct MetersOff {
    // These initialisers run before the constructor body, so the words are saved before they are
    // zeroed. The destructor restores them however the scope is left.
    std::int32_t full = fullMixerMetersOn, other = otherMixerMetersOn;
    MetersOff() { fullMixerMetersOn = otherMixerMetersOn = 0; }
    ~MetersOff() {
        fullMixerMetersOn = full;
        otherMixerMetersOn = other;
    }
    // A copy would restore the words a second time, at the end of its own life.
    MetersOff(const MetersOff&) = delete;
    MetersOff& operator=(const MetersOff&) = delete;
};

// The rate, word length and buffer sizes are set before PrepareEngineChannels and
// SetEngineBufferSizes run, so those calls find the render's values in place. A preload preference
// of 0 counts as 1. The three render entry points call this before RefuseRender reads the track
// and output lists.
void PrepareRenderEngine(std::int32_t bits, std::int32_t dither) {
    engineSampleRate = static_cast<std::int32_t>(sessionSampleRate);
    engineBits = bits;
    engineDitherType = dither;
    buildMixOutputSamples = prefs.outBufferSamples;
    buildMixInputSamples = prefs.inBufferSamples;
    preloadCount = prefs.outPreloadBuffers == 0 ? 1 : prefs.outPreloadBuffers;
    PrepareEngineChannels(prefs.outBufferSamples, prefs.inBufferSamples, 0, 0);
    SetEngineBufferSizes();
}

// The refusals every render shares, in their order; true after a message.
bool RefuseRender(bool extendByModules) {
    if (liveTracksInMix != 0) {
        // A device-fed return or a live track with a device number of 0 or more refuses the
        // render, because no device runs to supply it. Live tracks with a negative device number
        // pass.
        bool deviceInput = deviceReturnList[0] != -1;
        for (const std::int32_t* t = liveInputTracks; *t != -1 && !deviceInput; ++t)
            deviceInput = liveInputDevice[*t] >= 0;
        if (deviceInput) {
            ShowEngineWarning("No Live Device Inputs Allowed In A Build Mix Operation!");
            return true;
        }
    }
    if (outputList[0] == -1) {
        ShowEngineWarning("No Active Track Is Assigned To A Valid Output!");
        return true;
    }
    // Outputs in use for XY panning need at least one active play track assigned to XY; the search
    // stops at the first one found.
    if (xyOutputsInUse != 0) {
        bool xyIn = false;
        for (const std::int32_t* t = activePlayTracks; *t != -1 && !xyIn; ++t) xyIn = mixerStaticParams[*t][101] != 0;
        if (!xyIn) {
            ShowEngineWarning("There Are Active XY-Pan Assigned Outputs With No Active XY-Pan Assigned Inputs!");
            return true;
        }
    }
    // The session end is brought up to date here, and BuildRange and RenderMultiTrack rely on it
    // later, so this must run before a range is chosen.
    FindTrackEndPosition(-3);
    if (extendByModules) {
        ExtendEndByVideo(&sessionEndPosition);
        ExtendEndByMidi(&sessionEndPosition);
    }
    if (sessionEndPosition == 0) {
        ShowEngineWarning("All Active Tracks Are Currently Empty!");
        return true;
    }
    return false;
}

// Equal marks do not count as a range, and neither do reversed ones.
bool Marked() { return mtMarks.markBegin < mtMarks.markEnd; }

// The range of Build Mix and Build Mix To Fx; false after a message.
bool BuildRange(std::uint32_t& start, std::uint32_t& end) {
    if (Marked()) {
        // With sync generation active the begin mark itself is moved by the amount
        // PrepareSmpteGenerator returns, so start has to be read after it.
        if (syncGenerateActive.load() != 0) mtMarks.markBegin += PrepareSmpteGenerator(mtMarks.markBegin);
        start = mtMarks.markBegin;
        end = mtMarks.markEnd;
        ShowMarkedLength(sessionSampleRate, 1, 0, 0);
    } else {
        if (syncGenerateActive.load() != 0) PrepareSmpteGenerator(0);
        start = 0;
        end = sessionEndPosition;
    }
    // Only the start is checked against the session end. Marks from 1000 to 5000 with a session
    // end of 3000 still render all 4000 frames.
    if (start >= sessionEndPosition) {
        ShowEngineWarning(kEmptyInRange);
        return false;
    }
    return true;
}

// Input frames of one converter piece: its outputs stay inside the buffer.
std::uint32_t PieceFrames(const ResamplerState& c) {
    // The ratio is input frames per output frame in units of kUnitRatio, so this turns the output
    // capacity into input frames. From 48000 to 96000 the ratio is one half: 262136 becomes
    // 131068, and the piece is 131065. From 96000 to 48000 the input buffer is the limit, and the
    // piece is 262144. The 64-bit product cannot overflow.
    const std::uint64_t n = std::uint64_t{kConvertFrames - 8} * c.ratio / kUnitRatio;
    return n > 3 ? static_cast<std::uint32_t>(n - 3 < kConvertFrames ? n - 3 : kConvertFrames) : 1;
}

// Converts count frames of d's ring and writes at most allowed outputs;
// the outputs written, or -1 when a write failed.
std::int64_t ConvertAndWrite(std::int32_t d, const StereoFrame* frames, std::uint32_t count, std::int32_t final,
                             std::uint32_t allowed) {
    // Each pair has its own converter state, which carries on from piece to piece and from call to
    // call. The frames are copied first, so the device ring itself is not altered.
    ResamplerState& c = buildMixConverter[d];
    const std::uint32_t piece = PieceFrames(c);
    std::uint32_t out = 0;
    for (std::uint32_t i = 0; i < count && out < allowed;) {
        const std::uint32_t n = count - i < piece ? count - i : piece;
        std::memcpy(convertBuffer, frames + i, std::size_t{n} * 8);
        c.inBuffer = convertBuffer;
        c.outBuffer = convertScratch;
        c.inBytes = n * 8;
        ResampleBlock(&c);
        std::uint32_t made = c.outBytes / 8;
        // Cuts the surplus so that the file gets exactly the length worked out in BuildMix. Once
        // allowed is reached the loop ends and the remaining input is dropped.
        if (made > allowed - out) made = allowed - out;
        if (engineBits <= 16) {
            // Converted frames keep the 16-bit resolution the device stage gave
            // them, so the peaks gathered match the samples stored.
            for (std::uint32_t k = 0; k < made; ++k) {
                // Clears the low 8 of 24 bits, so 0x123456 becomes 0x123400.
                convertBuffer[k].left = static_cast<std::int32_t>(static_cast<std::uint32_t>(convertBuffer[k].left) & ~0xFFu);
                convertBuffer[k].right = static_cast<std::int32_t>(static_cast<std::uint32_t>(convertBuffer[k].right) & ~0xFFu);
            }
        }
        if (made != 0 && WriteBuildMixFrames(d, convertBuffer, made * 8, 0) < 0) return -1;
        out += made;
        i += n;
    }
    // The final call carries no frames and goes out even if the loop wrote nothing, so the writer
    // still learns that the data has ended.
    if (final != 0 && WriteBuildMixFrames(d, nullptr, 0, 1) < 0) return -1;
    // The signed 64-bit result keeps -1 distinct from every possible frame count.
    return out;
}

}  // namespace

// Brings the engine to the state it should have at start. The static mixer values are copied
// before the automation is chased; in the other order the copy would overwrite engine values the
// chase had set. The sources are refilled last, directly on this thread, because the disk-stream
// thread is not resumed until EnterRenderState.
void PrepareBuildMixRender(std::uint32_t start, std::uint32_t end, std::int32_t fxMode) {
    std::memcpy(mixerEngineParams, mixerStaticParams, sizeof(MixerBank));
    std::int32_t liveCount = 0;
    while (liveInputTracks[liveCount] != -1) ++liveCount;
    PositionTrackSources(start);
    ChaseAutomation(start);
    SetupActiveChannelEqs(activePlayTracks, activePlayTrackCount, liveInputTracks, liveCount);
    SetupActiveChannelDynamics(activePlayTracks, activePlayTrackCount, liveInputTracks, liveCount);
    InitLiveStripGains();
    ResetChannelMeters(start);
    StartFxPatchInstances(fxMode, start, end);
    LoadDitherTable();
    RefillSourceBuffers(-1, 0);
    RefillSourceBuffers(-1, 0);
}

// Waiting key messages are thrown away first, so that an Esc pressed before the render does not
// cancel it. The state is set before the disk-stream thread is resumed, which therefore finds the
// render state when it wakes.
void EnterRenderState(std::int32_t preload) {
    FlushKeyboardMessages();
    preloadCounter = preload;
    engineState = kEngineBuildMix;
    RunDiskStreamForRender();
}

// Undoes EnterRenderState. The disk-stream thread is brought to rest before the state turns idle,
// and the effect instances that PrepareBuildMixRender started are stopped last.
void LeaveRenderState() {
    SuspendDiskStream();
    preloadCounter = 0;
    engineState = kEngineIdle;
    StopFxPatchInstances();
}

// Esc, or a stop reason (its text shown, the reason cleared): true ends the run.
bool RenderShouldEnd(std::uint32_t pos) {
    // Progress is drawn on every call, so the bar also moves when the run goes on. For a stop
    // reason the bar is hidden before the text is shown, and the reason is cleared so that it
    // cannot end the next run. After Esc the bar is left to the caller.
    UpdateProgressBar(pos);
    const std::int32_t reason = engineStopReason.load();
    if (reason != kStopNone) {
        HideProgressBar();
        ShowEngineStopText(reason);
        ClearEngineStopReason();
        return true;
    }
    return pollUserAbort() != 0;
}

void SetRenderProgress(const char* text, std::uint32_t start, std::uint32_t end) {
    // The text goes through "%s", so a percent sign in it is not read as a format, and a long text
    // is cut to the buffer.
    std::snprintf(progressText, sizeof progressText, "%s", text);
    ShowProgressBar(start, end);
}

// Row -1 renders to files only; any other row also places each file on the MultiTrack, starting at
// that row. Everything that can refuse or be cancelled by the user comes before the region cache
// thread is paused, so those early returns have nothing to undo.
void BuildMix(std::int32_t layer, std::int32_t row) {
    if (engineRunning.load() != 0 || engineState.load() != kEngineIdle) return;
    if (row != -1) {
        const std::int32_t track = row >= 0 && row < kMtTrackCount ? trackOrder[row] : -1;
        if (track < 0 || track >= 48) {
            ShowEngineWarning("Sequence Entries May Only Be Placed On Input Tracks!");
            return;
        }
        // Layer -6 asks the user. The prompt offers the track's current layer counted from 1, and
        // the answer is clamped: 7 becomes layer index 3, and text without a number becomes index
        // 0.
        if (layer == -6) {
            std::snprintf(textBuffer, sizeof textBuffer, "%u", static_cast<unsigned>(trackLayer[track] + 1));
            if (PromptAtMouse("Select Destination Layer...", "(1 - 4)", 360, 80, 2, 1) != 0) return;
            const long typed = std::strtol(textBuffer, nullptr, 10);
            layer = static_cast<std::int32_t>(typed <= 0 ? 1 : (typed > 4 ? 4 : typed)) - 1;
        }
    }
    // A damaged session's format words give way to the session's own.
    if (buildMixBits != 16 && buildMixBits != 20 && buildMixBits != 24) buildMixBits = static_cast<std::int32_t>(sessionBits);
    if (buildMixRate < kBuildMixRateMin || buildMixRate > kBuildMixRateMax)
        buildMixRate = static_cast<std::int32_t>(sessionSampleRate);
    PrepareRenderEngine(buildMixBits, buildMixDither);
    if (RefuseRender(true)) return;
    std::uint32_t start = 0, end = 0;
    if (!BuildRange(start, end)) return;
    if (ValidateOutputRouting() != 0) return;
    buildMixTargetRow = row;
    if (RunBuildMixSetup(kBuildMixSetupFiles) != 0) return;

    const std::uint32_t sessionRate = sessionSampleRate;
    bool converts = false;
    std::uint32_t ratio = 0;
    for (const std::int32_t* dp = outputDeviceList; *dp != -1; ++dp) {
        ResamplerState& c = buildMixConverter[*dp];
        c = ResamplerState{};
        // Pairs without an open file need no converter, and at equal rates none is set up at all;
        // converts then stays false and the ring frames are written directly.
        if (blockWriters[*dp].outFile == 0 || static_cast<std::uint32_t>(buildMixRate) == sessionRate) continue;
        // Beyond 42.9 times down the word saturates; the polyphase filter
        // runs on the exact rate pair, and the length below uses the true ratio.
        const std::uint64_t exact = (std::uint64_t{kUnitRatio} * sessionRate * 2 / std::uint32_t(buildMixRate) + 1) / 2;
        c.ratio = exact > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(exact);
        // All pairs share the same two rates, so it does not matter which one leaves its ratio
        // here.
        ratio = c.ratio;
        InitResampler(&c, sessionRate, static_cast<std::uint32_t>(buildMixRate), 1);
        converts = true;
    }

    PauseRegionCacheThread();
    SetRenderProgress("Building Mix... {Esc} To Cancel", start, end);
    PrepareBuildMixRender(start, end, kFxStartBuildMix);
    std::uint32_t chunk = buildMixChunkBytes;
    std::uint32_t length = 0;
    // The chunk is halved until its converted size is below the size of a play ring. The length is
    // the exact output frame count, rounded to nearest by doubling, adding one and halving: 1000
    // frames from 48000 to 44100 give 1837, then 1838, then 919.
    if (converts) {
        while (chunk > 8 && std::uint64_t{chunk} * kUnitRatio / ratio >= devicePlayRingBytes) chunk /= 2;
        const std::uint64_t frames = std::uint64_t{end - start} * std::uint32_t(buildMixRate);
        length = static_cast<std::uint32_t>((frames * 2 / sessionRate + 1) / 2);
    }
    bool cancelled = false, writeFailed = false;
    {
        // Declared before the engine enters the render state, in a scope of its own, so the meters
        // come back on just after LeaveRenderState and before the files are finished.
        MetersOff meters;
        EnterRenderState(1);
        // Three different units: pos is a session position in frames, collected counts bytes
        // waiting in the rings, and written counts frames already in the files after conversion.
        std::uint32_t pos = start, collected = 0, written = 0;
        bool finalWritten = false;
        const std::uint32_t frames = mixFrames;
        // Writes bytes of every used pair's ring (converted when the run
        // converts) and empties the rings; false after a failed write.
        const auto writeBlock = [&](std::uint32_t bytes, std::int32_t final) {
            // The pairs convert equal input at equal rates, so the first pair's count stands for
            // all. It is added to written after the loop; added inside it, later pairs would be
            // allowed fewer frames than the first.
            std::int64_t firstOut = -1;
            for (const std::int32_t* dp = outputDeviceList; *dp != -1; ++dp) {
                const std::int32_t d = *dp;
                const auto* ring = reinterpret_cast<const StereoFrame*>(devicePlayRings[d]);
                if (blockWriters[d].outFile != 0 && ring != nullptr && !writeFailed) {
                    std::int64_t out = 0;
                    if (!converts) out = WriteBuildMixFrames(d, ring, bytes, final) < 0 ? -1 : bytes / 8;
                    else out = ConvertAndWrite(d, ring, bytes / 8, final, length - written);
                    if (out < 0) writeFailed = true;
                    else if (firstOut < 0) firstOut = out;
                }
                // Both offsets go back to 0, so the next block starts at the first byte of the
                // ring. That is why the write above can take the ring as one straight run of
                // frames without handling a wrap.
                devicePlayWriteOffset[d].store(0, std::memory_order_release);
                devicePlayReadOffset[d].store(0, std::memory_order_release);
            }
            if (firstOut > 0) written += static_cast<std::uint32_t>(firstOut);
            collected = 0;
            finalWritten = finalWritten || final != 0;
            return !writeFailed;
        };
        for (bool finished = false; !finished;) {
            // A nonzero result from MixBuildBuffer does not end the run by itself; RenderShouldEnd
            // decides whether there is a stop reason or an Esc.
            if (MixBuildBuffer() != 0 && RenderShouldEnd(pos)) {
                cancelled = true;
                break;
            }
            std::uint32_t bytes = 0;
            std::int32_t final = 0;
            // While a whole block fits before the end it is only collected, and the files are
            // written once a chunk is full. This saves file calls without changing the data.
            if (pos + frames < end) {
                pos += frames;
                collected += frames * 8;
                if (collected >= chunk) bytes = collected;
            } else if (!converts) {
                // Without conversion the last block is trimmed to the range: with 100 frames left,
                // 800 bytes are added to those collected.
                bytes = collected + (end - pos) * 8;
                final = 1;
                finished = true;
                pos = end;
            } else if (written >= length) {
                break;
            } else {
                // With conversion the mix runs on past the end in whole blocks, since the
                // converter may need more input before it delivers its last frames.
                // ConvertAndWrite cuts the result at length, and the branch above ends the loop
                // once that many frames are written.
                bytes = collected + frames * 8;
                final = 1;
                pos += frames;
            }
            if (bytes != 0 && !writeBlock(bytes, final)) break;
            // The position can lie beyond the end during that tail, so the progress bar gets the
            // end instead.
            if (RenderShouldEnd(pos < end ? pos : end)) {
                cancelled = true;
                break;
            }
        }
        // A cancelled run keeps the part it rendered; every run flushes its peaks.
        if (!finalWritten && !writeFailed) writeBlock(collected, 1);
        LeaveRenderState();
    }
    // The files end where their last good write ended.
    cancelled = cancelled || writeFailed;
    if (row != -1) {
        // The undo state is saved before the first entry is inserted, so one undo step covers all
        // the files placed.
        std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "%s", "_BuildMix-To-Cur-HotTrack");
        SaveEdlUndoState(0, 5);
    }
    std::int32_t firstPair = -1, targetRow = row;
    for (std::int32_t d = 0; d < 12; ++d) {
        BlockWriterSlot& s = blockWriters[d];
        if (s.outFile == 0) continue;
        // The header is fixed while the file is still open for writing, and the file is reread
        // only after it is closed, so the program's view of it matches the finished data.
        FixWaveHeader(s.outFile);
        plat::closeHandle(s.outFile);
        if (s.peakFile != 0) plat::closeHandle(s.peakFile);
        s.outFile = s.peakFile = 0;
        RereadSoundFileHeader(buildMixPath[d]);
        if (firstPair < 0) firstPair = d;
        if (row == -1) continue;
        // Each finished pair takes the next row down. A row past the last one gives -1, and the
        // file is then kept but not placed.
        const std::int32_t track = targetRow < kMtTrackCount ? trackOrder[targetRow] : -1;
        plat::FileH h = plat::createFile(buildMixPath[d], plat::kGenericRead, plat::kShareRead | plat::kShareWrite,
                                         plat::kOpenExisting, 0);
        SoundFileInfo info{};
        info.handle = h;
        if (h != plat::kInvalidFile) {
            ReadSoundFileHeader(&info);
            plat::closeHandle(h);
        }
        // Frames in the whole file: 6000 data bytes at 6 bytes a frame give 1000. If the file
        // could not be opened, info is still zeroed, total is 0 and no region is made.
        const std::uint32_t total = info.dataOffset > 0 && info.blockAlign != 0 ? info.dataBytes / info.blockAlign : 0;
        // The region begins at buildMixStartFrame, so sound that lies before it in the file stays
        // out of the new entry. It is placed at the start of the rendered range, which keeps it in
        // line with its sources.
        if (track >= 0 && track < 48 && total > buildMixStartFrame[d]) {
            std::int32_t region = -1;
            if (CreateRegion(buildMixPath[d], nullptr, buildMixStartFrame[d], total, static_cast<std::int32_t>(start),
                             &region) == 0)
                InsertMtEntry(layer, targetRow, start, region, 0, 0, 0, -1, -1, -1, -1, -1, 1);
        }
        // Reached only when files are placed on tracks. With row -1 the loop continues earlier and
        // keeps the path, which OpenSoundFile needs below.
        buildMixPath[d][0] = '\0';
        ++targetRow;
    }
    HideProgressBar();
    FreeBuildResampleTable();
    if (writeFailed) ShowEngineWarning("Trouble Writing File!");
    if (!cancelled && firstPair >= 0) {
        if (row == -1) OpenSoundFile(buildMixPath[firstPair], 0, 1);
        else if (sfView.path[0] != '\0') {
            // The path is copied because opening a sound file may rewrite the view's own path
            // while the argument still points to it.
            char shown[260];
            std::snprintf(shown, sizeof shown, "%s", sfView.path);
            OpenSoundFile(shown, 0, 0);
        }
    }
    sessionModified = 1;
    ResumeRegionCacheThread();
    ClearFxBufferChangeFlag();
}

// Runs the mix for the effect modules alone. The rate is fixed to the session's, so no conversion
// is needed, and RefuseRender gets false, so video and MIDI do not extend the session end.
void BuildMixToFx() {
    if (engineRunning.load() != 0 || engineState.load() != kEngineIdle) return;
    buildMixRate = static_cast<std::int32_t>(sessionSampleRate);
    buildMixTargetRow = -1;
    if (buildMixBits != 16 && buildMixBits != 20 && buildMixBits != 24) buildMixBits = static_cast<std::int32_t>(sessionBits);
    PrepareRenderEngine(buildMixBits, buildMixDither);
    if (RefuseRender(false)) return;
    std::uint32_t start = 0, end = 0;
    if (!BuildRange(start, end)) return;
    if (ValidateOutputRouting() != 0) return;
    if (RunBuildMixSetup(kBuildMixSetupFx) != 0) return;
    PauseRegionCacheThread();
    SetRenderProgress("Building Mix To Fx... {Esc} To Cancel", start, end);
    PrepareBuildMixRender(start, end, kFxStartBuildMixToFx);
    {
        MetersOff meters;
        EnterRenderState(0);
        for (std::uint32_t pos = start; pos < end;) {
            if (MixBuildBuffer() != 0 && RenderShouldEnd(pos)) break;
            // Comparing the distance left avoids an overflow of pos + mixFrames and lands exactly
            // on the end: a range of 1000 with blocks of 256 steps through 256, 512, 768 and 1000.
            pos = end - pos > mixFrames ? pos + mixFrames : end;
            for (const std::int32_t* dp = outputDeviceList; *dp != -1; ++dp) {
                // Nothing reads the mixed output, so the play rings are emptied after every block;
                // left alone they would fill up.
                devicePlayWriteOffset[*dp].store(0, std::memory_order_release);
                devicePlayReadOffset[*dp].store(0, std::memory_order_release);
            }
            if (RenderShouldEnd(pos)) break;
        }
        LeaveRenderState();
    }
    HideProgressBar();
    ResumeRegionCacheThread();
    ClearFxBufferChangeFlag();
}

// With render set this is the full render, otherwise a prescan. Neither writes output files here:
// the effect instances receive the sound as it is mixed. A return of kAnswerOk follows a refusal,
// while 0 covers a run, an empty range and a busy engine.
std::int32_t RenderMultiTrack(std::int32_t playAfter, std::int32_t render) {
    if (engineRunning.load() != 0 || engineState.load() != kEngineIdle) return 0;
    // The video module armed its render before asking for this one: a start
    // refused here must still end it, or the next play feeds the render's file.
    const auto refused = [render](std::int32_t result) {
        if (render != 0) NotifyVideoEngineStop();
        return result;
    };
    PrepareRenderEngine(static_cast<std::int32_t>(sessionBits), static_cast<std::int32_t>(prefs.ditherType));
    if (RefuseRender(true)) return refused(kAnswerOk);
    std::uint32_t start = 0, end = sessionEndPosition;
    if (Marked()) {
        start = mtMarks.markBegin;
        end = mtMarks.markEnd;
        // A marked range also moves the cursor and the play start, so a playback started
        // afterwards begins where the prescan did.
        mtCursor.cursor = mtCursor.playStart = start;
    } else {
        // Without marks a render takes the session from its beginning, and a prescan from the
        // cursor onwards.
        start = render != 0 ? 0 : mtCursor.cursor;
    }
    if (start >= end) return refused(0);
    if (start >= sessionEndPosition) {
        ShowEngineWarning(kEmptyInRange);
        return refused(kAnswerOk);
    }
    if (ValidateOutputRouting() != 0) return refused(kAnswerOk);
    PauseRegionCacheThread();
    PrepareBuildMixRender(start, end, kFxStartRender);
    // Starting the effect instances can already raise a stop reason. The render state has not been
    // entered and no progress bar is up, so only the instances, the reason and the paused region
    // cache thread have to be undone.
    if (engineStopReason.load() != kStopNone) {
        // The effect instances' stop tells the video module too.
        StopFxPatchInstances();
        ClearEngineStopReason();
        ResumeRegionCacheThread();
        return 0;
    }
    SetRenderProgress(render != 0 ? "MultiTrack Render... {Esc} To Cancel" : "MultiTrack PreScan... {Esc} To Cancel", start,
                end);
    bool cancelled = false;
    {
        MetersOff meters;
        EnterRenderState(1);
        for (std::uint32_t pos = start; pos < end;) {
            if (MixBuildBuffer() != 0 && RenderShouldEnd(pos)) {
                cancelled = true;
                break;
            }
            pos = end - pos > mixFrames ? pos + mixFrames : end;
            // As in BuildMixToFx, the output of each block is discarded by emptying the rings.
            for (const std::int32_t* dp = outputDeviceList; *dp != -1; ++dp) {
                devicePlayWriteOffset[*dp].store(0, std::memory_order_release);
                devicePlayReadOffset[*dp].store(0, std::memory_order_release);
            }
            if (RenderShouldEnd(pos)) {
                cancelled = true;
                break;
            }
        }
        LeaveRenderState();
    }
    HideProgressBar();
    ResumeRegionCacheThread();
    ClearFxBufferChangeFlag();
    // Playback starts only after a complete run, when LeaveRenderState has already set the engine
    // back to idle.
    if (!cancelled && playAfter != 0) PlayMultiTrackButton();
    return 0;
}
