// The viewer's two modes and its transport: edit mode with its marks, steps,
// jog and playback of the edit file, and the timeline transport through the
// host's requests.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/base/thread.h"
#include "platform/base/time.h"
#include "platform/fs/paths.h"
#include "platform/ui/window.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/key_state.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "videomodule/file_graphs.h"
#include "videomodule/frame_display.h"
#include "videomodule/frame_rings.h"
#include "videomodule/media_files.h"
#include "videomodule/module_startup.h"
#include "videomodule/video_entries.h"
#include "videomodule/video_module.h"
#include "videomodule/video_tables.h"
#include "videomodule/viewer.h"
#include "videomodule/viewer_prefs.h"
#include "videomodule/viewer_windows.h"

namespace ocellar {

// Runs the viewer in one of two modes, with viewerEditMode deciding where each command goes. In
// timeline mode steps, jogs, play and stop become requests to the host, which owns the position.
// In edit mode they seek within one open file and refresh the LED, outputs, picture and slider
// here. Edit playback is a loop that occupies its calling thread; other threads steer it through
// atomics, clearing editPlaybackRunning to end it and setting jumpTarget to move it. Whoever needs
// the loop to be finished must wait for playbackLoopActive as well, since closing work follows the
// stop.
std::atomic<std::int32_t> viewerEditMode{0};
std::atomic<std::int32_t> editInMark{0};
std::atomic<std::int32_t> editOutMark{0};
std::atomic<std::uint32_t> editFrame{0};
std::atomic<std::uint32_t> requestedEditFrame{0};
// A frame handed to the running playback loop, or -1 for none. The loop takes it with an exchange,
// so a later jog replaces one not yet taken.
std::atomic<std::int32_t> jumpTarget{-1};
std::int32_t editClip = -1;
std::string editFilePath;
std::atomic<std::int32_t> editPlaybackRunning{0};
std::atomic<std::int32_t> captureRunning{0};

namespace {

// Stays 1 from before the playback starts until its closing seek and repaint are done, longer than
// editPlaybackRunning.
std::atomic<std::int32_t> playbackLoopActive{0};
bool jogging = false;
// The position when the drag began; a shift jog measures from here, not from the frame it has
// reached.
std::int32_t jogStart = 0;

std::int32_t EditFileFrames() { return editTotalFrames; }

// Shows the edit frame after a move: LED, outputs, picture, slider.
void ShowEditFrame(std::uint32_t f) {
    ShowFrameNumberLed(f, false);
    PushFrameToFireWire(f);
    PushFrameToOverlay(f);
    PaintEditFrame();
    DrawSlider(true);
}

// Moves the edit frame to f with a seek; false when the seek failed.
bool GoToEditFrame(std::uint32_t f) {
    // editFrame changes only after the seek succeeds, so a failure leaves the old frame as the
    // current one.
    if (SeekEditFrameAt(std::int32_t(f), true) != 0) return false;
    editFrame.store(f);
    ShowEditFrame(f);
    return true;
}

// The entry under the host position, or -1.
std::int32_t EntryUnderPosition() {
    const std::int32_t t = std::int32_t(currentFrame.load());
    for (std::int32_t k = 0; k < seqCount(); ++k) {
        const VideoSeqEntry& e = seqTable()[std::size_t(k)];
        // The end is exclusive: with entries 0 to 100 and 100 to 200, position 100 belongs to the
        // second.
        if (t >= e.start && t < e.end) return k;
    }
    return -1;
}

// One step (or nudge) in a direction; false when nothing more can move.
bool StepOnce(bool forward, bool shift, bool ctrl) {
    // Shift is tested before ctrl and so wins when both are held. The result tells Step whether
    // repeating makes sense.
    const bool edit = viewerEditMode.load() != 0;
    if (shift) {
        if (edit) return false;
        ModuleHold hold(moduleLock);
        if (EntryUnderPosition() < 0) return false;
        NudgeEntry(!forward);
        return true;
    }
    if (ctrl) {
        if (edit) {
            const std::int32_t mark = forward ? editOutMark.load() : editInMark.load();
            if (!GoToEditFrame(std::uint32_t(std::max(mark, 0)))) StopTransport();
        } else {
            // The target is worked out under the module lock and the request sent after the inner
            // block has released it.
            std::int32_t target = -1;
            {
                ModuleHold hold(moduleLock);
                const std::int32_t k = EntryUnderPosition();
                // Forward goes to the exclusive end, the first frame after the entry. From 150 in
                // an entry 100 to 200 that is 200, where another ctrl step acts on the next entry
                // if one starts there.
                if (k >= 0) target = forward ? seqTable()[std::size_t(k)].end : seqTable()[std::size_t(k)].start;
            }
            if (target >= 0) SendRequest(kRequestLocateFrame, target);
        }
        // A jump to a mark or an entry edge is done once, so it reports false even when it worked.
        return false;
    }
    const std::uint32_t f = edit ? editFrame.load() : currentFrame.load();
    // The frame is unsigned, and stepping back from 0 would wrap to a huge number.
    if (!forward && f == 0) return false;
    if (forward && edit) {
        const std::int32_t frames = EditFileFrames();
        // A file of 300 frames stops at 299, and one with no known length allows no forward step.
        // The timeline has no upper limit here.
        const std::uint32_t limit = frames > 0 ? std::uint32_t(frames - 1) : 0;
        if (f >= limit) return false;
    }
    const std::uint32_t next = forward ? f + 1 : f - 1;
    if (edit) {
        if (!GoToEditFrame(next)) {
            StopTransport();
            return false;
        }
    } else {
        SendRequest(kRequestLocateFrame, std::int32_t(next));
    }
    return true;
}

// The first step happens at once; ctrl and single end it there. Otherwise it repeats about every
// 60 ms, and the button's live state is checked besides the message, so a release whose message
// never arrives here still ends it.
void Step(bool forward, bool shift, bool ctrl, bool single) {
    if (editPlaybackRunning.load() != 0) return;
    if (!StepOnce(forward, shift, ctrl) || single || ctrl) return;
    // A held button repeats until it is released.
    while (WaitForMessage(60, plat::kMsgLButtonUp) == 0 && plat::getAsyncKeyState(plat::kVkLButton) < 0)
        if (!StepOnce(forward, shift, ctrl)) break;
}

void FlashStop() { AnimateButton(ViewerControl::Stop, "Viewer_Top_Btn_Bar_Bit"); }

bool editSoundJoined = false;  // guarded by moduleLock

// The edit file's stream restarts around a playback, its sound joined to the
// sound output for the play (not while FireWire carries the sound) and parted
// from it after.
void RestartEditStream(bool playing) {
    ModuleHold hold(moduleLock);
    if (!editMedia.stream) return;
    // The stream is stopped before the sound is joined or parted and the graph rewound, and it
    // runs again afterwards in both cases, not just for playing.
    editMedia.stream->setState(plat::kStreamStateStop);
    plat::sleepMs(10);
    if (!playing && editSoundJoined) DisconnectFileAudio(editMedia);
    editSoundJoined = false;
    RewindFileGraph(editMedia);
    // Sound is joined only for playing, with the edit audio preference on and FireWire output off;
    // a failed connection leaves the playback silent.
    if (playing && viewerPrefs.editModeAudio != 0 && fireWireOutputOn.load() == 0)
        editSoundJoined = ConnectFileAudio(editMedia) == 0;
    editMedia.stream->setState(plat::kStreamStateRun);
}

}  // namespace

// Takes the last entry's end, which is the whole length as long as the table is in time order.
std::int32_t TimelineLength() {
    const std::int32_t n = seqCount();
    return n > 0 ? seqTable()[std::size_t(n - 1)].end : 0;
}

void EnterEditMode() {
    // The exchange draws the lit button only on a real change of mode. What follows runs either
    // way, so OpenEntryInEditMode can call this to show another file while already in edit mode.
    if (viewerEditMode.exchange(1) == 0) {
        const plat::Rect e = ControlRect(ViewerControl::EditMode);
        BlitViewerBitmap("Viewer_Edit_On_Bit", e.left, e.top);
    }
    RepaintStatusStrip();
    DrawSlider(true);
    const std::uint32_t f = editFrame.load();
    SeekEditFrameAt(std::int32_t(f), true);
    PushFrameToFireWire(f);
    PushFrameToOverlay(f);
    PaintEditFrame();
}

// With seek false only the mode and its controls change and the caller is left to bring up a
// picture. With seek true the timeline frame is shown again even if edit mode was already off.
void LeaveEditMode(bool seek) {
    if (viewerEditMode.load() != 0) {
        // A running edit playback ends before the timeline takes the picture.
        StopEditPlayback();
        viewerEditMode.store(0);
        const plat::Rect e = ControlRect(ViewerControl::EditMode);
        RepaintFromBitmap("Viewer_Right_Client_Y_Bit", e.left - viewerLayout.rightStripX, e.top, e);
        RepaintFromBitmap("Viewer_C_Status_Client_Y_Bit", 9, 25, ControlRect(ViewerControl::Status));
        RepaintFromBitmap("Viewer_Bottom_Btn_Bar_Bit", 6, 27, ControlRect(ViewerControl::InOutBar));
        ShowTimecodeLed(true);
    }
    if (!seek) return;
    {
        ModuleHold hold(moduleLock);
        seekState.lastSourceFrame = -1;
    }
    const std::uint32_t f = currentFrame.load();
    SeekTimelineFrameAt(std::int32_t(f), true);
    PushFrameToFireWire(f);
    PushFrameToOverlay(f);
    PaintTimelineFrame();
    DrawSlider(true);
}

void ToggleEditMode() {
    if (viewerEditMode.load() != 0)
        LeaveEditMode(true);
    else
        EnterEditMode();
}

// Opens the file of the entry under the host position and goes to the matching frame. A gap, or an
// index outside the clip or file table, leaves everything as it was.
void OpenEntryInEditMode(std::int32_t keepMarks) {
    ModuleHold hold(moduleLock);
    const std::int32_t k = EntryUnderPosition();
    if (k < 0) return;
    const VideoSeqEntry e = seqTable()[std::size_t(k)];
    if (e.clip < 0 || std::size_t(e.clip) >= clipTable.size()) return;
    const VideoClipRecord c = clipTable[std::size_t(e.clip)];
    if (c.fileIndex < 0 || std::size_t(c.fileIndex) >= fileTable.size()) return;
    const VideoFileRecord& file = fileTable[std::size_t(c.fileIndex)];
    const std::string path = TextOf(file.path, sizeof file.path);
    const double rate = file.frameRate;
    std::int32_t in = c.inFrame, out = c.outFrame;
    // Another file is opened and takes the clip's marks whatever keepMarks says; if opening fails,
    // marks and mode stay. For the file already open, keepMarks decides between the present marks
    // and the clip's.
    if (!plat::equalNoCase(path, editFilePath)) {
        if (OpenVideoOrImageFile(path.c_str(), rate == 0.0) != 0) return;
        editInMark = in;
        editOutMark = out;
    } else if (keepMarks != 0) {
        out = editOutMark.load();
    } else {
        editInMark = in;
        editOutMark = out;
    }
    // A file without a frame rate gets its length from the file table.
    if (rate == 0.0) editTotalFrames = file.totalFrames;
    // A loaded clip's frames and entry's start may be any words: the sums are
    // reckoned wide and held to a word.
    if (out >= editTotalFrames) editTotalFrames = std::int32_t(std::min<std::int64_t>(std::int64_t(out) + 1, INT32_MAX));
    const double offset = double(std::int32_t(currentFrame.load())) - double(e.start);
    const double session = framesPerSecond.load();
    // Turns the distance into the entry into file frames. With the entry at 300, the position at
    // 360, in frame 50, file rate 15 and session rate 30, the offset 60 becomes 30 and the result
    // is 80. Without a usable rate it counts one for one and gives 110.
    const double f = double(in) + (rate == 0.0 || session <= 0.0 ? offset : std::trunc(rate / session * offset));
    // The position arithmetic can go negative or beyond a word, so it is held in range before the
    // unsigned conversion.
    editFrame.store(std::uint32_t(std::clamp(f, 0.0, double(INT32_MAX))));
    editClip = e.clip;
    EnterEditMode();
}

void StepBack(bool shift, bool ctrl, bool single) { Step(false, shift, ctrl, single); }
void StepForward(bool shift, bool ctrl, bool single) { Step(true, shift, ctrl, single); }

// Keeps the in mark from passing the out mark. In a 300-frame file marked 50 to 100, setting in at
// 120 gives 120 to 300, while setting it exactly on the out mark at 100 clears both to 0 to 300.
// Ctrl resets the in mark alone.
void SetInMark(bool ctrl) {
    if (viewerEditMode.load() == 0) return;
    const std::int32_t f = std::int32_t(editFrame.load());
    if (ctrl) {
        editInMark = 0;
    } else if (f == editOutMark.load()) {
        editInMark = 0;
        editOutMark = EditFileFrames();
    } else {
        editInMark = f;
        if (f > editOutMark.load()) editOutMark = EditFileFrames();
    }
    ShowInOutText(editInMark, editOutMark, true);
}

// The mirror of SetInMark: with marks 50 to 100, setting out at 30 gives 0 to 30, and setting it
// at 50 restores the whole file.
void SetOutMark(bool ctrl) {
    if (viewerEditMode.load() == 0) return;
    const std::int32_t f = std::int32_t(editFrame.load());
    if (ctrl) {
        editOutMark = EditFileFrames();
    } else if (f == editInMark.load()) {
        editOutMark = EditFileFrames();
        editInMark = 0;
    } else {
        editOutMark = f;
        if (f < editInMark.load()) editInMark = 0;
    }
    ShowInOutText(editInMark, editOutMark, true);
}

// The wrap to the in mark takes the forced path, which skips the wait for the due time, so this
// pause gives the last frame its time on screen: 40 ms at 25 frames a second. FireWire gets none.
std::uint32_t LoopPauseMs(bool fireWire, std::uint32_t frameInterval) { return fireWire ? 0 : frameInterval; }

// Returns only when playback has ended. Plain play runs from the current frame to the file's last,
// shift plays once from the in mark to the out mark, and ctrl repeats that range.
void RunEditPlayback(bool shift, bool ctrl) {
    if (viewerEditMode.load() == 0) {
        SendRequest(kRequestPlay, 0);
        return;
    }
    if (editPlaybackRunning.load() != 0) return;
    std::int32_t frames = 0;
    double rate = 0.0;
    {
        ModuleHold hold(moduleLock);
        if (!editMedia.graph) return;
        frames = EditFileFrames();
        rate = editFramesPerSecond;
    }
    const bool loop = ctrl;
    std::uint32_t end = frames > 0 ? std::uint32_t(frames - 1) : 0;
    if (shift || ctrl) {
        editFrame.store(std::uint32_t(std::max(editInMark.load(), 0)));
        end = std::uint32_t(std::max(editOutMark.load(), 0));
    }
    // Falls back from the file's rate to the session's, and to 33 ms a frame when neither is
    // positive.
    const double perSecond = rate > 0.0 ? rate : framesPerSecond.load();
    const double interval = perSecond > 0.0 ? 1000.0 / perSecond : 33.0;
    // Raised before editPlaybackRunning and lowered last, so a thread that stops the playback can
    // see that there is a loop to wait for.
    playbackLoopActive.store(1);
    editPlaybackRunning.store(1);
    RestartEditStream(true);
    ResetFrameRings();
    const bool fireWire = fireWireOutputOn.load() != 0;
    if (fireWire) pacingCounter.store(0);
    std::uint32_t f = editFrame.load();
    // Stream-order reads are paced from the last forced seek.
    std::uint32_t paceStart = plat::tickCount();
    std::int64_t paced = 0;
    // A failed first seek skips the loop but still passes through the closing work below, which
    // has to undo the restarted stream.
    if (SeekEditFrameAt(std::int32_t(f), true) != 0) editPlaybackRunning.store(0);
    if (fireWire && frameWindow != plat::kNoHandle) plat::postMessage(frameWindow, 32788, 0, 0);
    while (editPlaybackRunning.load() != 0) {
        PushFrameToFireWire(f);
        PushFrameToOverlay(f);
        PaintEditFrame();
        ShowFrameNumberLed(f, false);
        DrawSlider(true);
        editFrame.store(f);
        bool forced = false;
        // A waiting jump comes before the end test, so a jog can carry on a playback that is at
        // its last frame.
        const std::int32_t jump = jumpTarget.exchange(-1);
        if (jump >= 0) {
            f = std::uint32_t(jump);
            forced = true;
        } else if (f < end) {
            ++f;
            // With FireWire output every fourth count forces a true seek instead of a stream-order
            // read, which also starts the pacing afresh.
            if (fireWire && pacingCounter.fetch_add(1) + 1 >= 4) {
                pacingCounter.store(0);
                forced = true;
            }
        } else if (!loop) {
            editFrame.store(end);
            break;
        } else {
            f = std::uint32_t(std::max(editInMark.load(), 0));
            forced = true;
            const std::uint32_t pause = LoopPauseMs(fireWire, std::uint32_t(interval));
            if (pause > 0) plat::sleepMs(pause);
        }
        if (forced) {
            if (SeekEditFrameAt(std::int32_t(f), true) != 0) break;
            paceStart = plat::tickCount();
            paced = 0;
            continue;
        }
        ++paced;
        // The due time is reckoned from the start and the frame count, so rounding does not build
        // up: at 30 frames a second the third frame is due at 100 ms, not 99. The signed
        // difference in the wait survives the tick counter's wrap, and a late frame is not waited
        // for.
        const std::uint32_t due = paceStart + std::uint32_t(std::llround(double(paced) * interval));
        while (editPlaybackRunning.load() != 0 && std::int32_t(due - plat::tickCount()) > 0) plat::sleepMs(1);
        // Asks for the next frame in stream order. On failure editFrame still names the last frame
        // shown.
        if (SeekEditFrameAt(-1, false) != 0) break;
    }
    editPlaybackRunning.store(0);
    FlashStop();
    // This rewinds the file, so the frame that playback ended on has to be sought again before it
    // is shown.
    RestartEditStream(false);
    ResetFrameRings();
    const std::uint32_t last = editFrame.load();
    SeekEditFrameAt(std::int32_t(last), true);
    PushFrameToFireWire(last);
    PushFrameToOverlay(last);
    PaintEditFrame();
    ShowFrameNumberLed(last, true);
    DrawSlider(true);
    playbackLoopActive.store(0);
}

void StopEditPlayback() {
    editPlaybackRunning.store(0);
    // On the playback thread itself waiting would never end, as the loop can't finish while its
    // own thread waits; there the cleared flag is enough.
    if (playbackLoopActive.load() == 0 || plat::currentThreadId() == playbackCaptureThread.id) return;
    // The loop may need the module lock or a send to this thread to finish.
    const std::int32_t depth = moduleLock.releaseAll();
    while (playbackLoopActive.load() != 0) plat::waitForMessages(1);
    // Restores the lock to the depth the caller held. Other threads may have held it meanwhile, so
    // a caller must not rely on table contents read before this call.
    moduleLock.reacquire(depth);
}

void StopTransport() {
    if (viewerEditMode.load() == 0) {
        SendRequest(kRequestStop, 0);
        return;
    }
    // Only asks the loop to end, without waiting. The loop flashes the stop button itself when it
    // finishes, so it is flashed here only when nothing plays.
    if (editPlaybackRunning.load() != 0)
        editPlaybackRunning.store(0);
    else
        FlashStop();
}

// A plain jog maps the slider onto the whole length: x 0.25 of 1200 frames is 300. With shift the
// middle means s and the full width spans 400 frames, so s 150 gives 250 at x 0.75 and 50 at 0.25.
// The result is -1 when a shift jog pushes beyond an end already reached.
std::int32_t JogFrame(double x, bool shift, std::int32_t s, std::int32_t length, std::int32_t limit,
                      std::int32_t position) {
    x = std::clamp(x, 0.0, 1.0);
    std::int32_t frame = 0;
    if (!shift) {
        frame = std::int32_t(std::trunc(x * double(length)));
    } else if (x >= 0.5) {
        if (position >= length) return -1;
        frame = std::min(s + std::int32_t(std::trunc((x - 0.5) * 400.0)), length);
    } else {
        if (position <= 0) return -1;
        frame = std::max(s - std::int32_t(std::trunc((0.5 - x) * 400.0)), 0);
    }
    // A limit of -1 means none. Edit mode passes its last frame, so the right end of a 300-frame
    // file gives 299, whereas the timeline may reach its full length.
    if (limit >= 0) frame = std::min(frame, limit);
    return frame;
}

bool JogActive() { return jogging; }

// The next Jog then counts as a new drag and takes a new jogStart.
void EndJog() { jogging = false; }

void Jog(std::int32_t clientX, bool shift) {
    const bool edit = viewerEditMode.load() != 0;
    std::int32_t length = 0, limit = -1, position = 0;
    if (edit) {
        if (!editMedia.graph) return;
        length = EditFileFrames();
        limit = std::max(length - 1, 0);
        position = std::int32_t(editFrame.load());
    } else {
        if (seqCount() == 0) return;
        length = TimelineLength();
        position = std::int32_t(currentFrame.load());
    }
    // The first call of a drag confines the cursor to the slider, in the screen coordinates
    // clipCursor expects. The 4 pixels on each side let it reach both ends fully, and JogFrame
    // clamps the excess.
    if (!jogging) {
        plat::Rect track = ControlRect(ViewerControl::Slider);
        plat::Point a{track.left - 4, track.top}, b{track.right + 4, track.bottom};
        plat::clientToScreen(frameWindow, a);
        plat::clientToScreen(frameWindow, b);
        const plat::Rect clip{a.x, a.y, b.x, b.y};
        plat::clipCursor(&clip);
        jogStart = position;
        jogging = true;
    }
    const double x = double(clientX - SliderLeft()) / double(SliderWidth());
    const std::int32_t frame = JogFrame(x, shift, jogStart, length, limit, position);
    if (frame < 0) return;
    if (!edit) {
        SendRequest(kRequestLocateFrame, frame);
    } else if (editPlaybackRunning.load() != 0) {
        // While the loop plays, it does the seeking; the frame is handed over rather than sought
        // from this thread.
        jumpTarget.store(frame);
    } else {
        editFrame.store(std::uint32_t(frame));
        WakeEditFollow(std::uint32_t(frame));
        DrawSlider(true);
    }
}

// The new value is kept even when nothing is open. Otherwise the edit file and the file graphs are
// reopened under the lock first, and only then is the current frame of the active mode sought
// again.
void SetDecoderResolution(std::int32_t r) {
    if (viewerPrefs.dvDecoderResolution == r) return;
    viewerPrefs.dvDecoderResolution = r;
    ModuleHold hold(moduleLock);
    if (fileTable.empty() && !editMedia.graph) return;
    ReopenEditFile();
    ReopenAllFileGraphs();
    entryLookupStale = 1;
    if (viewerEditMode.load() != 0) {
        SeekEditFrame(editFrame.load());
    } else {
        seekState.lastSourceFrame = -1;
        SeekTimelineFrame(currentFrame.load(), true);
    }
}

}  // namespace ocellar
