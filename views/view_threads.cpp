/*
 * Dispatches view work for three callers: a message switch that redraws and then lifts the
 * matching hold, a pass that polls the pointer drags, and a blink step that draws one phase under
 * a lock.
 */
#include "views/view_threads.h"

#include <mutex>

#include "app/locks.h"
#include "app/worker_threads.h"
#include "engine/mix_cycle.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_views.h"
#include "sync/control_track.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

void HandleViewRedrawMessage(std::uint32_t message, std::int32_t w, std::int32_t l) {
    switch (message) {
    case MsgRedrawMtTracks:
        RedrawMtTracks(-1, w);
        ReleaseMtDraw();
        break;
    case MsgRedrawSoundFileWaveform:
        RedrawSoundFileWaveform(1);
        // Cleared only once the redraw has returned; clearing it earlier would lift the hold while
        // the waveform is still being drawn. The mixer cases keep the same order.
        sfFollowSuspended = 0;
        break;
    case MsgRedrawFullMixerStrips:
        RedrawFullMixerStrips(w, l);
        fullMixerRebuilding = 0;
        break;
    case MsgRedrawZoomMixerStrips:
        RedrawZoomMixerStrips(w, l);
        zoomMixerRebuilding = 0;
        break;
    case MsgSendCtrlOut: SendCtrlOut(w, l); break;
    default: break;
    }
}

// No poll's result is checked, so each runs on every pass and must itself decide whether it has
// anything to do.
void RunHoverPass() {
    PollZoomMixerVerticalDrag();
    PollZoomMixerJumpGesture();
    PollFullMixerVerticalDrag();
    PollFullMixerJumpGesture();
    PollExplodedMixerVerticalDrag();
    PollWideMixerVerticalDrag();
    PollWideMixerJumpGesture();
    PollReadoutDrag();
    StepMtDragScrollHorizontal();
    StepMtDragScrollVertical();
    PollSmpteFieldDrag();
}


void DrawBlinkPhase(std::int32_t phase) {
    // Held until the function returns, so all four indicators get the same phase before another
    // holder of blinkLock can run.
    std::lock_guard<plat::Lock> hold(blinkLock);
    BlinkSoloButton(phase);
    BlinkSyncLight(phase);
    BlinkRecordLamp(phase);
    DrawShowCtrlBlink(phase);
}
