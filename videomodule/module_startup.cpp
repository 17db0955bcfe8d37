// InitVideoPlugin and the shutdown of command 1, with the worker threads.
#include "videomodule/module_startup.h"

#include <bit>

#include "app/skin_container.h"
#include "platform/base/handles.h"
#include "platform/base/sync.h"
#include "platform/base/thread.h"
#include "platform/com/object.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/stock.h"
#include "platform/plugin/library.h"
#include "platform/ui/cursor.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window_class.h"
#include "videomodule/file_graphs.h"
#include "videomodule/media_files.h"
#include "videomodule/video_module.h"
#include "videomodule/video_tables.h"
#include "videomodule/viewer.h"
#include "videomodule/viewer_prefs.h"

namespace ocellar {

// Brings the module up and takes it down again, and owns what lives in between: bitmaps, drawing
// objects, buffers and four worker threads. Two threads sleep suspended and do one pass when
// resumed; the other two wait on message queues. InitVideoPlugin has the classes, bitmaps, buffers
// and preferences ready before it starts the threads, and creates the windows last.
// ShutdownVideoPlugin ends the threads before it frees what they may use.
ScreenMetrics screenMetrics;
std::map<std::string, ViewerBitmap> viewerBitmaps;
GdiObjects gdi;
std::uint32_t registeredMessage = 0;
std::unique_ptr<std::uint8_t[]> workBuffers[3];
FrameRing dvRing;
FrameRing grabRing;
std::unique_ptr<std::uint8_t[]> blackFrame;
WorkerThread realtimeOutputThread;
WorkerThread positionFollowThread;
WorkerThread frameCommandThread;
WorkerThread playbackCaptureThread;
// 0 leaves the threads on any processor; otherwise it is the mask placeThread applies, so it must
// be set before that runs.
std::uint64_t moduleAffinity = 0;
std::atomic<std::uint32_t> realtimeFrame{0};

namespace {

// The order is shared with the styles, procedures and brushes in RegisterViewerClasses; a class
// added here needs an entry in each of those and a higher loop bound.
constexpr const char* kClassNames[] = {"FX_PLUGIN_MSG", "FX_PLUGIN", "FX_VIDEO_DISPLAY"};

// Each name serves twice, as the resource name in the skin library and as the key in
// viewerBitmaps.
const char* const kSkinBitmapNames[] = {
    "Viewer_Top_Left_Bit",       "Viewer_Top_Right_Bit",       "Viewer_Top_Bit",
    "Viewer_Bottom_Left_Bit",    "Viewer_Bottom_Right_Bit",    "Viewer_Bottom_Bit",
    "Viewer_Left_Bit",           "Viewer_Right_Bit",           "Viewer_Texture_Bit",
    "Viewer_Sel_Texture_Bit",    "Viewer_Top_Btn_Bar_Bit",     "Viewer_Bottom_Btn_Bar_Bit",
    "Viewer_Left_Client_Y_Bit",  "Viewer_Center_Client_Y_Bit", "Viewer_Right_Client_Y_Bit",
    "Viewer_C_Status_Client_Y_Bit", "Viewer_Edit_On_Bit",      "Viewer_Custom_Convert_Bit",
};

bool isTexture(const std::string& name) { return name == "Viewer_Texture_Bit" || name == "Viewer_Sel_Texture_Bit"; }

}  // namespace

// Needs moduleInstance, which the library entry sets on attach. The same instance is used at
// shutdown to unregister the classes.
void RegisterViewerClasses() {
    const std::uint32_t styles[] = {plat::kClassClassDc | plat::kClassSaveBits | plat::kClassByteAlignClient,
                                    plat::kClassClassDc | plat::kClassByteAlignClient,
                                    plat::kClassClassDc | plat::kClassByteAlignClient};
    const plat::WindowProc procs[] = {PluginMsgWndProc, ViewerFrameWndProc, VideoDisplayWndProc};
    const int brushes[] = {plat::kWhiteBrush, plat::kBlackBrush, plat::kBlackBrush};
    for (int i = 0; i < 3; ++i) {
        plat::WindowClass wc;
        wc.style = styles[i];
        wc.proc = procs[i];
        wc.instance = moduleInstance;
        wc.cursor = plat::loadCursor(plat::kCursorArrow);
        wc.background = static_cast<plat::BrushH>(plat::getStockObject(brushes[i]));
        wc.className = kClassNames[i];
        plat::registerClass(wc);
    }
}

// The file name is appended directly, so folder must end in a backslash, as FolderOfModulePath
// ensures. A missing library or bitmap still gets an entry, without a handle, so the map holds all
// 34 names: 18 from the list and LED_S_0 to LED_S_15.
void LoadViewerBitmaps(const std::string& folder) {
    const SkinLibraryH library = LoadSkinLibrary((folder + kModuleGraphicsFile).c_str());
    auto load = [library](const std::string& name, bool asDib) {
        ViewerBitmap b;
        b.bitmap = library != 0 ? LoadSkinBitmap(library, name.c_str(), asDib) : plat::kNoHandle;
        if (b.bitmap != plat::kNoHandle) b.size = plat::bitmapSize(b.bitmap);
        viewerBitmaps[name] = b;
    };
    for (const char* name : kSkinBitmapNames) load(name, isTexture(name));
    for (int i = 0; i < 16; ++i) load("LED_S_" + std::to_string(i), false);
    // The bitmaps stay in use after the library is freed; ShutdownVideoPlugin deletes them.
    if (library != 0) FreeSkinLibrary(library);
}

namespace {

// Runs one pass per wake and suspends itself in between. After a resume, quit is tested before the
// next pass, so a stop request does not cause another one.
std::uint32_t flagThreadBody(WorkerThread& self, void (*pass)()) {
    while (self.quit.load() == 0) {
        pass();
        plat::suspendThread(plat::kCurrentThread);
    }
    return 0;
}

void realtimePass() { RealtimeOutputPass(); }

void followPass() {
    // The follow pass runs under moduleLock, so nobody may wait for this thread to end while
    // holding that lock.
    ModuleHold hold(moduleLock);
    FollowPass();
}

// A message thread makes its queue before the start-up goes on, so no
// message posted to it afterwards is lost.
std::uint32_t messageThreadBody(plat::EventH ready, bool playback) {
    plat::Message msg{};
    plat::peekMessage(msg, plat::kNoHandle, 0, 0, 0);
    plat::setEvent(ready);
    // getMessage gives 0 for a quit message and -1 for an error; both end the loop, as kThreadQuit
    // does. Messages posted before kThreadQuit are handled first.
    while (plat::getMessage(msg, plat::kNoHandle, 0, 0) > 0) {
        if (msg.message == kThreadQuit) break;
        if (!playback && msg.message == kThreadShowFrameNumber)
            ShowFrameNumber(static_cast<std::uint32_t>(msg.wParam), static_cast<std::uint32_t>(msg.lParam));
        // The two parameters travel as plain numbers and are turned into flags here.
        if (playback && msg.message == kThreadEditPlayback) RunEditPlayback(msg.wParam != 0, msg.lParam != 0);
        if (playback && msg.message == kThreadCaptureLoop) RunCaptureLoop();
        plat::dispatchMessage(msg);
    }
    return 0;
}

void placeThread(plat::ThreadH thread) {
    plat::setThreadPriority(thread, plat::kThreadPriorityHighest);
    if (moduleAffinity != 0) plat::setThreadAffinityMask(thread, moduleAffinity);
}

}  // namespace

// Looks up with find, since the map's brackets would add an empty entry for an unknown name. No
// handle comes back both for an unknown name and for a bitmap that failed to load.
plat::BitmapH ViewerBitmapOf(const std::string& name) {
    const auto it = viewerBitmaps.find(name);
    return it != viewerBitmaps.end() ? it->second.bitmap : plat::kNoHandle;
}

// "D:\Fx\Video.dll" gives "D:\Fx\" and a bare "Video.dll" gives "C:\", so the result can be joined
// directly with a file name.
std::string FolderOfModulePath(const std::string& path) {
    const std::size_t cut = path.rfind('\\');
    std::string folder = cut == std::string::npos ? "C:" : path.substr(0, cut + 1);
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    return folder;
}

// The threads are created suspended, so their handles, ids, priority and affinity are settled
// before their code runs. The two flag threads then stay asleep until the first wake, while the
// message threads are resumed here.
void StartViewerThreads() {
    std::uint64_t process = 0, system = 0;
    // A failed query counts as a single processor, which turns pinning off.
    if (!plat::getProcessAffinityMask(plat::kCurrentProcess, &process, &system)) process = 1;
    // A process mask of 0xF has four bits set, so the threads get mask 1, the first processor; a
    // mask with one bit gives 0 and no pinning.
    moduleAffinity = std::popcount(process) > 1 ? 1 : 0;
    if (moduleAffinity != 0) plat::setThreadAffinityMask(plat::kCurrentThread, moduleAffinity);
    realtimeOutputThread.quit.store(0);
    positionFollowThread.quit.store(0);
    realtimeOutputThread.handle = plat::createThread(
        [] { return flagThreadBody(realtimeOutputThread, realtimePass); }, true, &realtimeOutputThread.id);
    positionFollowThread.handle = plat::createThread(
        [] { return flagThreadBody(positionFollowThread, followPass); }, true, &positionFollowThread.id);
    const plat::EventH ready[2] = {plat::createEvent(true, false), plat::createEvent(true, false)};
    frameCommandThread.handle =
        plat::createThread([e = ready[0]] { return messageThreadBody(e, false); }, true, &frameCommandThread.id);
    playbackCaptureThread.handle =
        plat::createThread([e = ready[1]] { return messageThreadBody(e, true); }, true, &playbackCaptureThread.id);
    for (WorkerThread* t : {&realtimeOutputThread, &positionFollowThread, &frameCommandThread, &playbackCaptureThread})
        if (t->handle != plat::kNoHandle) placeThread(t->handle);
    // Each event is waited on just when its thread exists, as nobody else would set it and the
    // wait has no limit. After the wait the thread no longer needs the event, so it can be closed.
    for (int i = 0; i < 2; ++i) {
        WorkerThread& t = i == 0 ? frameCommandThread : playbackCaptureThread;
        if (t.handle != plat::kNoHandle) {
            plat::resumeThread(t.handle);
            plat::waitForObject(ready[i], plat::kInfinite);
        }
        plat::closeHandle(ready[i]);
    }
}

// byFlag must match the thread's body: a suspended thread has to be resumed to see its flag, while
// a message thread is blocked on its queue and needs a message. The caller must not hold
// moduleLock, because a follow pass waiting for it would never finish.
void StopWorkerThread(WorkerThread& thread, bool byFlag) {
    if (thread.handle == plat::kNoHandle) return;
    if (byFlag) {
        thread.quit.store(1);
        plat::resumeThread(thread.handle);
    } else {
        plat::postThreadMessage(thread.id, kThreadQuit, 0, 0);
    }
    plat::waitForObject(thread.handle, plat::kInfinite);
    plat::closeHandle(thread.handle);
    // With the handle cleared, a second stop returns at once and the wake functions leave the
    // thread alone.
    thread.handle = plat::kNoHandle;
    thread.id = 0;
}

void StopViewerThreads() {
    // The follow thread wakes the output thread through its handle: it ends
    // first, so no follow pass reads the handle the output thread's stop clears.
    StopWorkerThread(positionFollowThread, true);
    StopWorkerThread(realtimeOutputThread, true);
    StopWorkerThread(frameCommandThread, false);
    StopWorkerThread(playbackCaptureThread, false);
}

// The frame is stored before the resume, so the woken pass can find it; it is recorded even when
// output is off and nothing is woken.
void WakeRealtimeOutput(std::uint32_t frame) {
    realtimeFrame.store(frame);
    if (fireWireOutputOn.load() != 0 && realtimeOutputThread.handle != plat::kNoHandle)
        plat::resumeThread(realtimeOutputThread.handle);
}

// Stores the frame first, so a follow pass started by this wake sees the new value.
void WakeEditFollow(std::uint32_t frame) {
    requestedEditFrame.store(frame);
    WakePositionFollow();
}

void WakePositionFollow() {
    if (positionFollowThread.handle != plat::kNoHandle) plat::resumeThread(positionFollowThread.handle);
}

// The order matters: the folder is needed to find the bitmaps, the classes must exist before the
// windows are created, and the preferences are read before the last line decides whether to show
// the viewer.
void InitVideoPlugin() {
    plat::comInitialize();
    const plat::Size screen = plat::screenSize();
    const plat::Rect virtualScreen = plat::virtualScreen();
    screenMetrics.width = screen.cx;
    screenMetrics.height = screen.cy;
    // Falls back to the main screen's size where the virtual screen reports 0.
    screenMetrics.virtualWidth = virtualScreen.width() != 0 ? virtualScreen.width() : screen.cx;
    screenMetrics.virtualHeight = virtualScreen.height() != 0 ? virtualScreen.height() : screen.cy;
    screenMetrics.dialogFrameWidth = plat::getSystemMetrics(plat::kSmCxDlgFrame);
    screenMetrics.dialogFrameHeight = plat::getSystemMetrics(plat::kSmCyDlgFrame);
    moduleFolder = FolderOfModulePath(plat::libraryFileName(moduleInstance));
    RegisterViewerClasses();
    LoadViewerBitmaps(moduleFolder);
    gdi.black = plat::createSolidBrush(plat::rgb(0, 0, 0));
    gdi.lightGrey = plat::createSolidBrush(plat::rgb(192, 192, 192));
    gdi.darkRed = plat::createSolidBrush(plat::rgb(192, 0, 0));
    for (plat::PenH& pen : gdi.highlight) pen = plat::createPen(0, 1, plat::rgb(255, 246, 137));
    gdi.blackPen = plat::createPen(0, 1, plat::rgb(0, 0, 0));
    registeredMessage = plat::registerWindowMessage(kFxExecuteMessageName);
    for (auto& buffer : workBuffers) {
        // A failed allocation leaves a null pointer instead of throwing, here and for the ring
        // slots and the black frame, so start-up goes on and users of these buffers must allow for
        // null. In a work buffer just the first byte is cleared.
        buffer.reset(new (std::nothrow) std::uint8_t[kWorkBufferBytes]);
        if (buffer) buffer[0] = 0;
    }
    {
        ModuleHold hold(moduleLock);
        AllocDataTables();
    }
    for (FrameRing* ring : {&dvRing, &grabRing})
        for (auto& slot : ring->slots) slot.reset(new (std::nothrow) std::uint8_t[kRingSlotBytes]);
    blackFrame.reset(new (std::nothrow) std::uint8_t[kBlackFrameBytes]);
    ReadViewerPrefs();
    gdi.plusMinusCursor = plat::loadCursor("PlusMinusCursor");
    StartViewerThreads();
    editFilePath.clear();
    CreateViewerWindows();
    if (viewerPrefs.viewerVisibleAsDefault != 0) ShowViewer();
}

// Undoes the start-up, first stopping whatever produces work, then the threads, then freeing the
// data. Call it without moduleLock held, since it waits for the follow thread, which takes that
// lock for its passes.
void ShutdownVideoPlugin() {
    HideViewerWindows();
    viewerVisible.store(0);
    // Cleared before the threads are stopped, so WakeRealtimeOutput no longer resumes the output
    // thread.
    fireWireOutputOn.store(0);
    overlayOutputOn.store(0);
    StopEditPlayback();
    StopOutputsAndGraphs();
    StopViewerThreads();
    {
        // Taken only once the threads have ended, and released again before the windows are
        // destroyed.
        ModuleHold hold(moduleLock);
        CloseEditModeFile();
        CloseAllFileStreams();
        ReleaseDisplayObjects();
    }
    // The windows must be gone before their classes are unregistered below, which fails while a
    // window of the class exists.
    DestroyViewerWindows();
    SendRequest(kRequestUpdateViews, 0);
    for (auto& [name, b] : viewerBitmaps)
        if (b.bitmap != plat::kNoHandle) plat::deleteObject(b.bitmap);
    viewerBitmaps.clear();
    for (plat::GdiObjectH object : {gdi.black, gdi.lightGrey, gdi.darkRed, gdi.highlight[0], gdi.highlight[1], gdi.blackPen})
        if (object != plat::kNoHandle) plat::deleteObject(object);
    // Resets the handles so that none of the deleted objects can be used or deleted again.
    gdi = GdiObjects{};
    for (auto& buffer : workBuffers) buffer.reset();
    {
        ModuleHold hold(moduleLock);
        FreeDataTables();
    }
    for (FrameRing* ring : {&dvRing, &grabRing})
        for (auto& slot : ring->slots) slot.reset();
    blackFrame.reset();
    // The classes go with the library, so a later load registers them again.
    for (const char* name : kClassNames) plat::unregisterClass(name, moduleInstance);
    // Pairs with the comInitialize that opens InitVideoPlugin; COM counts these per thread, so
    // both belong on the same one.
    plat::comUninitialize();
}

}  // namespace ocellar
