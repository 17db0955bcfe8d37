// Entry of the workstation. Until the start-up routine exists this opens the
// main window on the platform layer and runs the message loop until it closes.
#include "platform/base/types.h"
#include "platform/display/display.h"
#include "platform/fs/command_line.h"
#include "platform/gfx/brush_pen.h"
#include "platform/ui/cursor.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"

namespace {

plat::LResult mainWindowProc(plat::WindowH window, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
    if (message == plat::kMsgDestroy) {
        plat::postQuitMessage(0);
        return 0;
    }
    return plat::defWindowProc(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace plat;
    setProcessArguments(argc, argv);
    WindowClass wc;
    wc.style = kClassVRedraw | kClassHRedraw | kClassOwnDc | kClassByteAlignClient;
    wc.proc = mainWindowProc;
    wc.cursor = loadCursor("arrow");
    wc.background = createSolidBrush(rgb(20, 20, 20));
    wc.className = "ZUNVORKEL_MAIN";
    if (!registerClass(wc)) return 1;

    const Rect area = workArea();
    WindowH mainWindow = createWindow(0, "ZUNVORKEL_MAIN", "ZunVorkelVesk",
                                      kStylePopup | kStyleSysMenu | kStyleThickFrame, area.left, area.top,
                                      area.width(), area.height(), kNoHandle, 0, kNoHandle, nullptr);
    if (!mainWindow || !startDisplay()) return 1;
    showWindow(mainWindow, kShowNormal);
    updateWindow(mainWindow);

    Message msg;
    int got;
    while ((got = getMessage(msg, kNoHandle, 0, 0)) > 0) {
        translateMessage(msg);
        dispatchMessage(msg);
    }
    stopDisplay();
    return got == 0 ? int(msg.wParam) : 1;
}
