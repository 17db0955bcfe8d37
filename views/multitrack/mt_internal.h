// What the MultiTrack view's own files share: the drawing pass that keeps the
// position-display thread and the other drawing thread away, and the row
// geometry helpers.
#pragma once

#include <cstdint>

#include "app/locks.h"
#include "platform/base/types.h"
#include "views/multitrack.h"

// One pass of drawing into the back buffer: a draw hold, and backBufferLock
// for its length (the order of the view's locks is in mt_view_model.cpp).
class MtDrawPass {
public:
    MtDrawPass() {
        HoldMtDraw();
        backBufferLock.lock();
    }
    ~MtDrawPass() {
        backBufferLock.unlock();
        ReleaseMtDraw();
    }
    MtDrawPass(const MtDrawPass&) = delete;
    MtDrawPass& operator=(const MtDrawPass&) = delete;
};

// The visible index of a display row, -1 when it is not on screen.
std::int32_t MtVisibleIndex(std::int32_t row);
// The kinds of track a row can show: input, aux return, output, video, control.
enum MtTrackKind : std::int32_t { kMtKindInput, kMtKindReturn, kMtKindOutput, kMtKindVideo, kMtKindControl };
MtTrackKind MtKindOfTrack(std::int32_t track);
// The cursor line: 0 white, 1 red (a controller adjusts an entry), 2 green (controller select mode).
plat::PenH MtCursorPen(std::int32_t which);
// The description of back buffer A (0) or B (1).
struct BitmapDescription* MtBackBufferInfo(std::int32_t which);
// Stations hear where the cursor is: a remote tells its host, a host everyone.
void SendMtCursorNotice();
// The focus rectangle of a region dragged into the view, erased before a scroll or zoom.
void EraseMtDropFrame();
// After a jump: the readouts, the automation and the control-track selection at the cursor.
void ShowMtCursorJump();
// The undo state an edit of the view stores first, under its label.
void SaveMtUndoState(const char* label, std::int32_t kind);
// The transport buttons drawn as the engine stands (a paint of the top bar).
void DrawMtTransportStates();
// Keys, mouse and focus of the window; true when the message was the view's,
// with its result.
bool HandleMtInputMessage(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam,
                          plat::LResult& result);
