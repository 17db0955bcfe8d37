// What the module does for the host's MultiTrack and around its own windows:
// painting the video track row, the re-path browser's hook on the platform's
// Open dialog, and the worker threads' start, wake-ups and stop.
#include "platform/base/thread.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/dialogs/file_dialog.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "tests/videomodule/module_fixture.h"
#include "videomodule/module_dialogs.h"
#include "videomodule/module_startup.h"

namespace vmtest {
namespace {

using namespace ocellar;

class ViewerServices : public ModuleTables {};

TEST_F(ViewerServices, TheTrackRowShowsEachEntryOverTheBackground) {
    entries({{0, 10}, {20, 30}});
    void* bits = nullptr;
    const plat::BitmapH bitmap = plat::createDibSection({100, 20, 32}, &bits);
    const plat::DcH dc = plat::createCompatibleDc(plat::kNoHandle);
    const plat::GdiObjectH old = plat::selectObject(dc, bitmap);
    const plat::BrushH red = plat::createSolidBrush(plat::rgb(200, 0, 0));
    plat::Rect row{0, 0, 100, 20};
    FxCallBlock& b = host.block;
    b.dataPtr = &row;
    b.dataPtr2 = reinterpret_cast<void*>(static_cast<std::uintptr_t>(dc));
    b.cmdArg0 = static_cast<std::int32_t>(red);
    b.cmdArg1 = 1600;  // one frame per pixel at 48000 Hz and 30 frames
    b.cmdArg2 = 0;
    b.cmdArg3 = -1;
    b.cmdArg4 = 0;
    RunCommand(kVideoDrawTrack);
    struct Probe {
        std::int32_t x;
        bool entry;
    } probes[] = {{5, true}, {15, false}, {25, true}, {60, false}};
    for (const Probe& p : probes) {
        const plat::Color c = plat::getPixel(dc, {p.x, 10});
        EXPECT_EQ(c == plat::rgb(200, 0, 0), !p.entry) << "x " << p.x;
    }
    // Each entry cost two frame conversions.
    EXPECT_EQ(host.requestsOf(kRequestFramesToSamples).size(), 4u);
    // An empty layer only fills the background.
    AllocDataTables();
    const plat::BrushH black = plat::createSolidBrush(plat::rgb(0, 0, 0));
    plat::fillRect(dc, row, black);
    plat::deleteObject(black);
    RunCommand(kVideoDrawTrack);
    EXPECT_EQ(plat::getPixel(dc, {5, 10}), plat::rgb(200, 0, 0));
    plat::selectObject(dc, old);
    plat::deleteDc(dc);
    plat::deleteObject(bitmap);
    plat::deleteObject(red);
}

struct SeenControls {
    bool nameEnabled = true;
    bool typeEnabled = true;
    std::string okText;
    bool shown = false;
};

void inspectAndCancel(plat::WindowH dialog, plat::DialogKind, void* context) {
    auto* seen = static_cast<SeenControls*>(context);
    seen->shown = true;
    seen->nameEnabled = plat::isWindowEnabled(plat::getDlgItem(dialog, plat::kFileDialogNameEditId));
    seen->typeEnabled = plat::isWindowEnabled(plat::getDlgItem(dialog, plat::kFileDialogTypeComboId));
    seen->okText = plat::getWindowText(plat::getDlgItem(dialog, plat::kFileDialogOkId));
    plat::postMessage(dialog, plat::kMsgCommand, plat::kFileDialogCancelId, 0);
}

TEST_F(ViewerServices, TheBrowserLetsOnlyTheFolderBeChosen) {
    SeenControls seen;
    plat::setDialogShownHook(inspectAndCancel, &seen);
    plat::setInteractiveDialogs(true);
    std::string chosen;
    EXPECT_EQ(BrowseForFile("a.avi", programPath(folder) + "\\", "Browse For C:\\old\\a.avi",
                            "All Files  *.*\0*.*\0\0", 1, plat::kNoHandle, 50, 50, chosen),
              0);
    plat::setInteractiveDialogs(false);
    plat::setDialogShownHook(nullptr, nullptr);
    ASSERT_TRUE(seen.shown);
    EXPECT_FALSE(seen.nameEnabled);
    EXPECT_FALSE(seen.typeEnabled);
    EXPECT_EQ(seen.okText, "Ok");
    // The host disabled its windows around it.
    const auto modal = host.requestsOf(kRequestModal);
    ASSERT_EQ(modal.size(), 2u);
    EXPECT_EQ(modal[0].value, 1);
    EXPECT_EQ(modal[1].value, 0);

    // A folder picked there serves the file under its own name.
    plat::queueDialogPath(programPath(folder) + "\\a.avi");
    EXPECT_NE(BrowseForFile("a.avi", programPath(folder) + "\\", "Browse For C:\\old\\a.avi",
                            "All Files  *.*\0*.*\0\0", 1, plat::kNoHandle, 50, 50, chosen),
              0);
    EXPECT_EQ(chosen, programPath(folder) + "\\a.avi");
}

TEST_F(ViewerServices, WorkerThreadsStartWakeAndJoin) {
    StartViewerThreads();
    for (WorkerThread* t : {&realtimeOutputThread, &positionFollowThread, &frameCommandThread, &playbackCaptureThread})
        ASSERT_NE(t->handle, plat::kNoHandle);
    // Wake-ups while a pass runs leave a permit; none is lost and none piles up.
    for (int i = 0; i < 100; ++i) {
        WakePositionFollow();
        WakeEditFollow(static_cast<std::uint32_t>(i));
    }
    EXPECT_EQ(requestedEditFrame.load(), 99u);
    EXPECT_TRUE(plat::postThreadMessage(frameCommandThread.id, kThreadShowFrameNumber, 5, 0));
    StopViewerThreads();
    for (WorkerThread* t : {&realtimeOutputThread, &positionFollowThread, &frameCommandThread, &playbackCaptureThread})
        EXPECT_EQ(t->handle, plat::kNoHandle);
    // A thread that never started stops as nothing.
    WorkerThread never;
    StopWorkerThread(never, true);
    EXPECT_EQ(never.handle, plat::kNoHandle);
}

}  // namespace
}  // namespace vmtest
