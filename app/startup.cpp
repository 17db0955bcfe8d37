// Start-up and shutdown: WinMain, InitApplication in its fixed order (a step
// that fails ends start-up at once with a string id), the refusals of a small
// screen, a shallow colour depth and too little memory, and the teardown that
// acts only on what exists, so it is safe after a failure at any step.
#include "app/startup.h"

#include <cstdio>
#include <cstring>

#include "app/command_line.h"
#include "app/fkey_layouts.h"
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/options_menu.h"
#include "app/preferences.h"
#include "app/program_resources.h"
#include "app/skin_drawing.h"
#include "app/threads.h"
#include "app/view_management.h"
#include "app/worker_threads.h"
#include "engine/console_link.h"
#include "engine/engine_buffers.h"
#include "engine/sample_rate_converter.h"
#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "platform/audio/device_settings.h"
#include "platform/base/memory.h"
#include "platform/base/thread.h"
#include "platform/com/object.h"
#include "platform/dialogs/message_box.h"
#include "platform/fs/file.h"
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/font.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/key_state.h"
#include "platform/ui/menu.h"
#include "platform/ui/keyboard_hook.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/templates.h"
#include "sync/control_track.h"
#include "sync/stations.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

// Brings the program up, runs its message loop and takes it down again. WinMain drives everything:
// it calls InitApplication, turns a nonzero result into a message box through LoadStringText, and
// calls ShutdownApplication on both the failed and the normal way out. The globals here are the
// link between the two halves: start-up stores handles and blocks in them, and teardown reads them
// to learn what exists, zero or null meaning nothing to release. A new resource therefore needs
// its creation in InitApplication and a matching guarded release in ShutdownApplication.
std::int32_t isNtPlatform = 0;
std::int32_t workAreaLeft = 0;
std::int32_t workAreaTop = 0;
std::int32_t workAreaWidthLoss = 0;
std::int32_t workAreaHeightLoss = 0;
std::int32_t thickFrameWidth = 0;
std::int32_t thickFrameHeight = 0;
std::int32_t dlgFrameWidth = 0;
std::int32_t dlgFrameHeight = 0;
std::int32_t systemCaptionHeight = 0;
std::int32_t systemMenuBarHeight = 0;
std::uint8_t* sessionIoBuffer = nullptr;
std::uint8_t* waveformFrames = nullptr;
std::uint8_t* waveformRawBuffer = nullptr;
std::uint8_t* waveformResampleBuffer = nullptr;
std::uint8_t* scratchBufferA = nullptr;
std::uint8_t* scratchBufferB = nullptr;
std::uint8_t* scratchBufferC = nullptr;
std::uint8_t* undoIndexBuffer = nullptr;
std::int32_t mtLabelCenterLimit = 0;
std::int32_t mixerLabelCenterLimit = 0;
plat::CursorH sampleEditCursor = 0;
plat::CursorH helpCursor = 0;
plat::DcH mainDc = 0;
plat::HookH keyboardHook = 0;
std::int32_t fontResourceAdded = 0;
// All zero until step 25 of InitApplication fills it, one entry per LayoutKey.
std::int32_t layoutKeyCodes[kLayoutKeyCount] = {};
std::uint32_t qdvExecuteMessage = 0;
// Zero leaves start-up alone, since the steps count from 1.
std::int32_t startupFailAtStep = 0;
std::int32_t screenBitsPerPixelForTest = 0;
std::int32_t platformIdForTest = 0;
std::int32_t startupStepReached = 0;

namespace {

// The limits are inclusive because each test uses "less than": a desktop 1024 wide passes, 1023 is
// refused.
constexpr std::int32_t kMinDesktopWidth = 1024;
constexpr std::int32_t kMinBitsPerPixel = 16;
// A decimal figure, below 128 binary megabytes (134217728 bytes), so a machine that reports
// slightly less than its full 128 MB still passes.
constexpr std::uint64_t kMinPhysicalMemory = 128000000;
constexpr std::int32_t kPlatformWin32s = 0;
constexpr std::int32_t kPlatformNt = 2;
constexpr const char* kFontResourceFile = "JUXFonts.dll";

// Remembers whether comInitialize succeeded, so that ShutdownApplication balances it with exactly
// one comUninitialize, or with none.
bool comInitialized = false;

// Indexed directly by the kStr ids, so the order must match those constants. Entry 0 is empty
// because 0 is InitApplication's success result and has no text.
const char* const kStringTable[] = {
    "",
    "Error Registering Window Class... Application Can Not Run!",
    "Error Creating Window... Application Can Not Run!",
    "Incomplete Install Error... Application Can Not Run!",
    "Graphic Initialization Error... Application Can Not Run!",
    "Memory Allocation Error!\nTry Closing Other Applications To Free Some Additional RAM.",
    "This Program Needs A Min Of 65K Colors To Run. Try Adjusting Your Video Color Settings.",
    "This Program Needs A Min Of 1024x768x65K Video Resolution To Run!",
    "This Program Needs WinNT-4.0 Or Higher To Run!",
    "This Program Needs A Min Of 128 Megs Of RAM To Run!",
};

std::int32_t screenBitsPerPixel() {
    return screenBitsPerPixelForTest != 0 ? screenBitsPerPixelForTest : plat::kScreenBitsPerPixel;
}

// Every large block comes and goes through these two, so teardown frees
// exactly the ones that exist.
bool allocBlock(std::uint8_t*& block, std::size_t bytes) {
    // The old pointer is overwritten without being freed, so the block must be null on entry or
    // its pages leak. A refused allocation leaves null behind, which freeBlock then skips.
    block = static_cast<std::uint8_t*>(plat::allocPages(bytes));
    return block != nullptr;
}
void freeBlock(std::uint8_t*& block) {
    // The null test and the reset below make a second call on the same block harmless.
    if (block == nullptr) return;
    plat::freePages(block);
    block = nullptr;
}

// The chain stops at the first refusal, so the later pointers keep their null and the earlier
// blocks stay allocated. Nothing is undone here: if scratchBufferB is refused, sessionIoBuffer and
// scratchBufferA wait for freeStartupBuffers during teardown.
bool allocStartupBuffers() {
    return allocBlock(sessionIoBuffer, sessionIoBufferSize) && allocBlock(scratchBufferA, kScratchBufferBytes) &&
           allocBlock(scratchBufferB, kScratchBufferBytes) && allocBlock(scratchBufferC, kScratchBufferBytes) &&
           allocBlock(waveformFrames, kWaveformBlockBytes) && allocBlock(waveformRawBuffer, kWaveformBlockBytes) &&
           allocBlock(waveformResampleBuffer, kWaveformBlockBytes) &&
           allocBlock(undoIndexBuffer, kUndoIndexBufferBytes);
}

void freeStartupBuffers() {
    // This list must name every block allocStartupBuffers makes; one added there but not here
    // would leak. The array holds the addresses of the pointers so that freeBlock can null the
    // globals themselves.
    for (std::uint8_t** b : {&sessionIoBuffer, &scratchBufferA, &scratchBufferB, &scratchBufferC, &waveformFrames,
                             &waveformRawBuffer, &waveformResampleBuffer, &undoIndexBuffer}) {
        freeBlock(*b);
    }
}

void loadCursors() {
    cursors.hvScroll = plat::loadCursor("HVScrollCursor");
    cursors.vScroll = plat::loadCursor("VScrollCursor");
    cursors.hScroll = plat::loadCursor("HScrollCursor");
    cursors.hand = plat::loadCursor("HandCursor");
    cursors.plusMinus = plat::loadCursor("PlusMinusCursor");
    cursors.select = plat::loadCursor("SelectCursor");
    cursors.extend = plat::loadCursor("ExtendCursor");
    cursors.dragDrop = plat::loadCursor("DragDropCursor");
    sampleEditCursor = plat::loadCursor("SampleEditCursor");
    cursors.liveMode = plat::loadCursor("LiveModeCursor");
    cursors.selectedTrk = plat::loadCursor("SelectedTrkCursor");
    cursors.selectedChan = plat::loadCursor("SelectedChanCursor");
    // Loaded by system id, not by resource name like the others, which is why destroyCursors
    // treats it differently.
    helpCursor = plat::loadCursor(plat::kCursorHelp);
}

void destroyCursors() {
    // Holds only the cursors loaded by name. The zero test covers both a load that failed and a
    // start-up that ended before loadCursors ran.
    for (plat::CursorH* c : {&cursors.hvScroll, &cursors.vScroll, &cursors.hScroll, &cursors.hand,
                             &cursors.plusMinus, &cursors.select, &cursors.extend, &cursors.dragDrop,
                             &sampleEditCursor, &cursors.liveMode, &cursors.selectedTrk, &cursors.selectedChan}) {
        if (*c != 0) plat::destroyCursor(*c);
        *c = 0;
    }
    // A shared system cursor does not belong to the program, so the handle is only forgotten and
    // not destroyed.
    helpCursor = 0;
}

// The font file stands beside the program; its faces are the layer's own, so
// adding it only records that it is there.
bool addFontResource(const char* name) {
    char path[260];
    // A path that cannot be built counts as a missing font, and InitApplication then falls back to
    // another face instead of failing.
    if (!ProgramFolderPath(path, name)) return false;
    const std::uint32_t attributes = plat::getFileAttributes(path);
    // The invalid value has to be ruled out as well as the directory bit: a missing file is no
    // font, and neither is a folder of that name.
    return attributes != plat::kInvalidFileAttributes && (attributes & plat::kFileAttributeDirectory) == 0;
}
void removeFontResource(const char*) {}

// The low byte of the layout's key for a character, as the hook compares it.
std::int32_t layoutKey(char c) { return plat::vkKeyScan(c) & 0xFF; }

void setWaitCursor() { plat::setCursor(plat::loadCursor(plat::kCursorWait)); }
void setArrowCursor() { plat::setCursor(plat::loadCursor(plat::kCursorArrow)); }

// A test asks for a failure at one step; the step then ends start-up as a
// refused allocation would.
bool injectedFailure(std::int32_t step) {
    // Recorded before the comparison, so after any failure, requested or real, startupStepReached
    // names the step that was under way.
    startupStepReached = step;
    return startupFailAtStep == step;
}

}  // namespace

const char* LoadStringText(std::int32_t id) {
    // The table has ten entries, so ids 1 to 9 give a text, while 0, 10 and negative ids give "".
    // The texts are static, and the caller must not free them.
    if (id < 1 || id >= static_cast<std::int32_t>(sizeof kStringTable / sizeof kStringTable[0])) return "";
    return kStringTable[id];
}

int WinMain(plat::InstanceH instance, plat::InstanceH, const char* commandLine, int) {
    // Must be set before InitApplication, which passes it to createWindow.
    appInstance = instance;
    std::snprintf(textBuffer, sizeof textBuffer, "%s", commandLine != nullptr ? commandLine : "");
    // InitApplication leaves its partial work in place when it fails, so the failure branch must
    // call ShutdownApplication before returning.
    const std::int32_t failure = InitApplication();
    if (failure != 0) {
        char text[257];
        std::snprintf(text, sizeof text, "%s", LoadStringText(failure));
        plat::messageBox(0, text, "WARNING!",
                         plat::kMbOk | plat::kMbIconHand | plat::kMbTopmost | plat::kMbTaskModal);
        ShutdownApplication();
        return 1;  // a start-up that failed never reports success
    }
    // Start-up used textBuffer as scratch.
    std::snprintf(textBuffer, sizeof textBuffer, "%s", commandLine != nullptr ? commandLine : "");
    OpenCommandLineFiles();
    plat::Message msg{};
    // Both the quit message (0) and an error (negative) end the loop; testing only for nonzero
    // would keep looping on an error.
    while (plat::getMessage(msg, plat::kNoHandle, 0, 0) > 0) {
        plat::translateMessage(msg);
        plat::dispatchMessage(msg);
    }
    ShutdownApplication();
    // The quit message carries the exit code in wParam, and msg is a local copy, so it can still
    // be read after the teardown.
    return static_cast<int>(msg.wParam);
}

// Returns 0 or the string id of the failure. Each numbered step first asks injectedFailure, so
// tests can stop start-up between any two of them; a step inserted in the middle shifts the
// numbers those tests use. Failures of fonts, cursors, COM or the keyboard hook are not checked
// and do not end start-up.
std::int32_t InitApplication() {
    startupStepReached = 0;
    if (injectedFailure(1)) return kStrMemory;
    setWaitCursor();
    // Any non-negative result counts as success, including the one that says COM was already
    // initialized on this thread, because that one too needs its own comUninitialize.
    comInitialized = plat::comInitialize() >= 0;
    // Devices opened in window mode tell their windows through the message queues.
    plat::setDevicePoster(&plat::postMessage);

    if (injectedFailure(2)) return kStrMemory;
    isNtPlatform = 0;
    // The test value is the platform id plus one, since 0 means no override. So 1 gives id 0 and
    // is refused, 2 gives id 1 and goes on with isNtPlatform 0, and 3 gives id 2 and sets
    // isNtPlatform.
    const std::int32_t platformId = platformIdForTest != 0 ? platformIdForTest - 1 : kPlatformNt;
    if (platformId == kPlatformWin32s) return kStrPlatform;
    if (platformId == kPlatformNt) isNtPlatform = 1;

    if (injectedFailure(3)) return kStrMemory;
    MeasureWindowFrames();
    if (injectedFailure(4)) return kStrMemory;
    if (desktopWidth < kMinDesktopWidth) return kStrResolution;  // only the width is tested
    if (injectedFailure(5)) return kStrMemory;
    if (screenBitsPerPixel() < kMinBitsPerPixel) return kStrColourDepth;
    if (injectedFailure(6)) return kStrMemory;
    // A system that does not say how much memory it has is not refused.
    const std::uint64_t memory = plat::totalPhysicalMemory();
    if (memory != 0 && memory < kMinPhysicalMemory) return kStrPhysicalMemory;

    if (injectedFailure(7)) return kStrMemory;
    StartWorkerThreads();
    if (workerThreadsMissing != 0) return kStrMemory;  // no thread runs without its peers

    if (injectedFailure(8)) return kStrMemory;
    if (!allocStartupBuffers()) return kStrMemory;
    if (injectedFailure(9)) return kStrMemory;
    if (AllocChannelMemoryBuffers() != 0) return kStrMemory;

    if (injectedFailure(10)) return kStrMemory;
    // The preferences are read ahead of the later steps that use prefs, such as the frame rate,
    // the comm port and the station mode. A file named on the command line takes the place of the
    // default one.
    ParseCommandLinePrefs();
    if (commandLinePrefsFile[0] != '\0') ReadPreferencesFile(commandLinePrefsFile, 0);
    else ReadPreferencesFile(nullptr, 1);

    if (injectedFailure(11)) return kStrMemory;
    // The skin loader's result is itself a string id and goes straight to WinMain; InitEditSystem
    // below is handled the same way.
    if (const std::int32_t skin = LoadStartupSkin(); skin != 0) return skin;
    if (injectedFailure(12)) return kStrMemory;
    CreatePensAndBrushes();
    if (injectedFailure(13)) return kStrMemory;
    // Both createWindow calls below use the "ZUNVORKEL_MAIN" class, so the classes must be
    // registered by then.
    if (RegisterWindowClasses() != 0) return kStrClassRegistration;

    if (injectedFailure(14)) return kStrMemory;
    fontResourceAdded = addFontResource(kFontResourceFile) ? 1 : 0;
    uiFont = fontResourceAdded != 0
                 ? plat::createFont(16, 0, plat::kWeightBold, false, false, plat::kFamilySwiss, "JUX Bold Font")
                 : plat::createFont(16, 0, plat::kWeightBold, false, false, plat::kPitchDefault, "");
    if (injectedFailure(15)) return kStrMemory;
    smallFont = plat::createFont(12, 0, isNtPlatform == 1 ? plat::kWeightBold : plat::kWeightNormal, false, false,
                                 plat::kFamilySwiss, "");
    // Only a second name for the same font object, not a copy. ShutdownApplication has to drop
    // this alias so the font is not deleted twice.
    labelFont = smallFont;
    mtLabelCenterLimit = 14;
    mixerLabelCenterLimit = 18;

    if (injectedFailure(16)) return kStrMemory;
    // The last argument picks the layout: 0 for the main one, 1 for the alternate. Each is read
    // from its command-line file if one was given, otherwise from its default.
    ParseCommandLineFKeys();
    if (commandLineFKeyFile[0] != '\0') ReadFKeyFile(commandLineFKeyFile, 0, 0);
    else ReadFKeyFile(nullptr, 1, 0);
    if (commandLineAltFKeyFile[0] != '\0') ReadFKeyFile(commandLineAltFKeyFile, 0, 1);
    else ReadFKeyFile(nullptr, 1, 1);

    if (injectedFailure(17)) return kStrMemory;
    loadCursors();

    if (injectedFailure(18)) return kStrMemory;
    const plat::Rect place = FKeyMainWindowRect(0);
    const plat::MenuH menu = LoadMainMenu();
    mainHwnd = plat::createWindow(0, "ZUNVORKEL_MAIN", "ZunVorkelVesk",
                                  plat::kStylePopup | plat::kStyleSysMenu | plat::kStyleThickFrame, place.left,
                                  place.top, place.width(), place.height(), 0, menu, appInstance, nullptr);
    if (mainHwnd == 0) {
        // Without a window nothing owns the menu, and ShutdownApplication finds it only through
        // mainHwnd, so it must be destroyed here or it leaks.
        if (menu != 0) plat::destroyMenu(menu);
        return kStrWindowCreation;
    }

    if (injectedFailure(19)) return kStrMemory;
    mainDc = plat::getDC(mainHwnd);
    if (mainDc != 0 && uiFont != 0) plat::selectObject(mainDc, uiFont);
    plat::showWindow(mainHwnd, plat::kShowNormal);
    plat::updateWindow(mainHwnd);

    if (injectedFailure(20)) return kStrMemory;
    // Owned by the main window, so it can only be made after it. If this fails, the main window
    // stays for ShutdownApplication to destroy.
    mainAltWindow = plat::createWindow(plat::kExStyleTopmost, "ZUNVORKEL_MAIN", "MainAlt", plat::kStylePopup, 26,
                                       26, 12, 12, mainHwnd, 0, appInstance, nullptr);
    if (mainAltWindow == 0) return kStrWindowCreation;

    if (injectedFailure(21)) return kStrMemory;
    mainMenu = plat::getWindowMenu(mainHwnd);
    InitMenuStates();
    RegisterSharedMessages();
    OpenMidiDevices();

    if (injectedFailure(22)) return kStrMemory;
    mtFullRedrawBlocked = 1;
    const std::int32_t edit = InitEditSystem();
    // Cleared before the result is tested, so a failed InitEditSystem does not leave full redraws
    // blocked.
    mtFullRedrawBlocked = 0;
    if (edit != 0) return edit;

    if (injectedFailure(23)) return kStrMemory;
    mtFullRedrawBlocked = 1;
    InitMixer();
    mtFullRedrawBlocked = 0;
    // The level texts come with the mixer, after the menu states were set.
    UpdateSoloBusLevelMenuText();

    if (injectedFailure(24)) return kStrMemory;
    keyboardHook = plat::setKeyboardHook(KeyboardHookProc, 0);

    if (injectedFailure(25)) return kStrMemory;
    // The key scan puts the shift state in the high byte, and layoutKey masks it off. On a US
    // layout "<" scans as 0x1BC, shift plus the comma key, and is stored as 0xBC, so the code
    // names the key and not the character.
    layoutKeyCodes[kKeyLess] = layoutKey('<');
    layoutKeyCodes[kKeyGreater] = layoutKey('>');
    layoutKeyCodes[kKeyS] = layoutKey('s');
    layoutKeyCodes[kKeyY] = layoutKey('y');
    layoutKeyCodes[kKeyN] = layoutKey('n');
    layoutKeyCodes[kKeyH] = layoutKey('h');

    if (injectedFailure(26)) return kStrMemory;
    ApplyFKeyLayout(0, 1);
    if (injectedFailure(27)) return kStrMemory;
    // The threads start only now, when the buffers, session tables, mixer and windows have been
    // set up by the earlier steps.
    ResumeRegionCacheThread();
    StartEngineThreads();
    if (injectedFailure(28)) return kStrMemory;
    OpenSyncDevices();
    LoadRecentFileLists();
    if (injectedFailure(29)) return kStrMemory;
    if (prefs.automationGalleryPattern[0] != '\0') LoadAutomationGalleryFolder(prefs.automationGalleryPattern);
    if (injectedFailure(30)) return kStrMemory;
    SetSmpteFrameRate(static_cast<FrameRateCode>(prefs.frameRateCode));
    SetTimeDisplayMode(prefs.timeDisplayMode);
    if (injectedFailure(31)) return kStrMemory;
    // Set before the optional steps below, so a failure in one of them leaves it at 1 until
    // ShutdownApplication clears it.
    startupComplete = 1;
    if (injectedFailure(32)) return kStrMemory;
    if (prefs.midiControlTemplatePath[0] != '\0') ReadMidiControlTemplate(prefs.midiControlTemplatePath);
    if (injectedFailure(33)) return kStrMemory;
    if (prefs.ctrlTrackCommPort != 0) OpenCommPort(prefs.ctrlTrackCommPort);
    if (injectedFailure(34)) return kStrMemory;
    if (prefs.priorityClass != plat::kNormalPriorityClass) SetPriorityClassOption(prefs.priorityClass, 1);
    // The menu shows the saved setting checked; the audio threads must follow it.
    if (prefs.forceSingleCpu != 0) SetThreadAffinities(1);
    if (injectedFailure(35)) return kStrMemory;
    if (prefs.qdvLink != 0) LinkToQdv();
    if (injectedFailure(36)) return kStrMemory;
    setArrowCursor();
    // Whatever the steps above did to this flag is dropped, so the program starts with an
    // unmodified session.
    sessionModified = 0;
    if (injectedFailure(37)) return kStrMemory;
    if (prefs.stationMode != 0) {
        // A local copy, so the switch from slave to video slave does not alter the saved
        // preference.
        std::int32_t mode = prefs.stationMode;
        if (mode == kStationSlave && prefs.videoSlave != 0) mode = kStationVideoSlave;
        // Posted, not sent, so the mode change is handled from the message queue after
        // InitApplication has returned.
        plat::postMessage(mainHwnd, MsgSetStationMode, static_cast<plat::WParam>(mode), 0);
    }
    startupStepReached = 38;
    return 0;
}

// Runs after a full session and after a start-up that stopped at any step. The order is devices
// and threads first, then memory, then drawing objects, then windows, and COM last. Handles are
// zeroed as they go, so a later start-up begins from an empty state.
void ShutdownApplication() {
    // A quit that did not come through the main window's close finds the
    // engine still playing: it stops before the session and buffers it reads go.
    StopEngineBeforeExit();
    ClipCursorRect(nullptr);
    plat::releaseCapture();
    if (mainHwnd != 0) plat::setFocus(mainHwnd);

    CloseAllStationConnections();
    CloseCommPort();
    if (qdvLinkActive != 0) UnlinkFromQdv(1);

    setWaitCursor();
    // This overwrites the loaded preferences in memory, so prefs no longer holds the user's
    // caching choices from here on.
    prefs.regionAudioCaching = 0;
    prefs.peakDataCaching = 0;
    PauseRegionCacheThread();
    // No worker may still be in a pass (a disk refill, a view redraw) while
    // the session's tables and the buffers below are freed.
    StopWorkerThreads();

    CloseMidiDevices();
    CloseSyncDevices();
    FreeEditSystem();

    if (keyboardHook != 0) plat::removeKeyboardHook(keyboardHook);
    keyboardHook = 0;

    // Must stay below StopWorkerThreads, as the workers may use these blocks.
    freeStartupBuffers();
    FreeRateConverterTable();

    FreeChannelMemoryBuffers();
    CloseNoticePopup();
    DeletePensAndBrushes();
    UnloadSkin();

    // Puts a system cursor on show first, so none of the cursors about to be destroyed is the
    // current one.
    setArrowCursor();
    destroyCursors();
    // Without this the loop below would delete the shared font once as smallFont and again as
    // labelFont.
    if (labelFont == smallFont) labelFont = 0;
    for (plat::FontH* f : {&uiFont, &smallFont, &labelFont}) {
        if (*f != 0) plat::deleteObject(*f);
        *f = 0;
    }
    if (fontResourceAdded != 0) removeFontResource(kFontResourceFile);
    fontResourceAdded = 0;

    DestroyViewWindows();

    // The DC belongs to the main window and is released while that window still exists.
    if (mainDc != 0) plat::releaseDC(mainHwnd, mainDc);
    mainDc = 0;
    // Destroying an owner also destroys the windows it owns, so this one goes before the main
    // window, while its handle is still valid.
    if (mainAltWindow != 0) plat::destroyWindow(mainAltWindow);
    mainAltWindow = 0;
    // The menu outlives its window unless destroyed itself.
    const plat::MenuH menu = mainHwnd != 0 ? plat::getWindowMenu(mainHwnd) : 0;
    if (mainHwnd != 0) plat::destroyWindow(mainHwnd);
    mainHwnd = 0;
    // The handle was fetched before the window went, as it cannot be asked for afterwards. The
    // isMenu test skips a menu that has already gone with its window.
    if (menu != 0 && plat::isMenu(menu)) plat::destroyMenu(menu);
    mainMenu = 0;
    // Submenus are destroyed with their parent menu, so their handles are only cleared.
    for (plat::MenuH& m : mainSubmenus) m = 0;
    // A window class cannot be unregistered while a window of it exists, so this follows the last
    // destroyWindow.
    UnregisterWindowClasses();
    if (comInitialized) plat::comUninitialize();
    comInitialized = false;
    startupComplete = 0;
}
