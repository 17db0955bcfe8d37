// The setup program's start-up, its window classes and its message loop.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/base/handles.h"
#include "platform/dialogs/message_box.h"
#include "platform/fs/file.h"
#include "platform/fs/folders.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/font.h"
#include "platform/install/program_group.h"
#include "platform/ui/cursor.h"
#include "platform/ui/key_state.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "setup/setup.h"

namespace {

constexpr const char* kMainClass = "JUXSETUP32MAIN";
constexpr const char* kMsgClass = "JUXSETUP32MSG";
// ShowSetupMessageBox creates its window with this name written out again, so the two must change
// together.
constexpr const char* kMsgBoxClass = "JUXSETUP32MSGBOX";
constexpr const char* kFontFile = "JUXfonts.dll";
constexpr std::int32_t kMinBitsPerPixel = 16;

// The position is the failure id that InitSetup returns, so a text put in the middle would shift
// the later ids. Entry 0 stands for success.
const char* const kStartupTexts[] = {
    "",
    "Error Registering Window Class!",
    "Window Creation Failed!",
    "Setup Is Already Active!",
    "Initialization Error... Application Can Not Run!",
    "Setup Needs a 386 Processor Or Higher To Run!",
    "Memory Allocation Error!",
    "This Setup Utility Must Be Run From A Floppy Disk!",
    "Setup Needs A Min Of 65000 Colors To Run. Try Adjusting Your Video Resolution.",
};

std::string commandLineCopy;
// True only while all three classes are registered, which is what ShutdownSetup relies on before
// it unregisters them.
bool classesRegistered = false;

bool registerClasses() {
    struct Spec {
        const char* name;
        std::uint32_t style;
        int brush;
        plat::WindowProc proc;
    } specs[] = {
        {kMainClass, plat::kClassVRedraw | plat::kClassHRedraw | plat::kClassClassDc | plat::kClassByteAlignClient,
         plat::kBlackBrush, SetupMainWndProc},
        {kMsgClass, plat::kClassOwnDc | plat::kClassSaveBits | plat::kClassByteAlignClient, plat::kWhiteBrush,
         SetupMsgWndProc},
        {kMsgBoxClass, plat::kClassOwnDc | plat::kClassSaveBits | plat::kClassByteAlignClient, plat::kWhiteBrush,
         SetupMsgBoxWndProc},
    };
    for (const Spec& s : specs) {
        plat::WindowClass wc;
        wc.style = s.style;
        wc.proc = s.proc;
        wc.instance = setupInstance;
        wc.cursor = plat::loadCursor(plat::kCursorArrow);
        wc.background = plat::getStockObject(s.brush);
        wc.className = s.name;
        if (plat::registerClass(wc) == 0) {
            // Undoes the classes registered before the one that failed: if the third fails, the
            // first two are removed. The flag stays false, so ShutdownSetup does not remove them a
            // second time.
            for (const Spec& r : specs) {
                if (&r == &s) break;
                plat::unregisterClass(r.name, setupInstance);
            }
            return false;
        }
    }
    classesRegistered = true;
    return true;
}

// Runs before the script is read, so these values stand wherever the script gives none.
// programDirectory, for one, keeps its default when the script's value is two characters or
// shorter.
void resetState() {
    std::strcpy(programDirectory, "C:\\JUX");
    mustExist = 0;
    std::memset(subDirectories, 0, sizeof subDirectories);
    installNewText[0] = pathText[0] = groupText[0] = completeText[0] = '\0';
    titleBitmapName[0] = backgroundBitmapName[0] = msgBackgroundBitmapName[0] = '\0';
    installFolder[0] = '\0';
    installDrive = 0;
    aborted = 0;
    // A fresh list has a null reading place, and findSection finds nothing from null. The place
    // must be set before the first read, or the list ends at once.
    sourceList = destinationList = diskStart = ScriptList{};
    plat::resetProgramGroupService();
}

}  // namespace

// Copes with a start-up that stopped at any step: handles are tested before they are freed and
// cleared afterwards, so a second call frees nothing twice.
void ShutdownSetup() {
    for (plat::BitmapH* b : {&titleBitmap, &backgroundBitmap, &msgBackgroundBitmap, &buttonBitmap}) {
        if (*b != 0) plat::deleteObject(*b);
        *b = 0;
    }
    // The window goes before its font and its class, because a class cannot be unregistered while
    // a window of it exists. It may already have been closed, hence the isWindow test.
    if (setupMainWindow != 0 && plat::isWindow(setupMainWindow)) plat::destroyWindow(setupMainWindow);
    setupMainWindow = welcomeWindow = pathWindow = groupWindow = completeWindow = progressWindow = 0;
    if (setupFont != 0) plat::deleteObject(setupFont);
    setupFont = 0;
    delete[] scriptBuffer;
    delete[] copyBuffer;
    scriptBuffer = nullptr;
    copyBuffer = nullptr;
    // Both point into scriptBuffer, which has just been freed.
    scriptEnd = scriptCursor = nullptr;
    if (classesRegistered) {
        plat::unregisterClass(kMainClass, setupInstance);
        plat::unregisterClass(kMsgClass, setupInstance);
        plat::unregisterClass(kMsgBoxClass, setupInstance);
        classesRegistered = false;
    }
}

namespace {

bool fontFilePresent() {
    const std::uint32_t attributes = plat::getFileAttributes(kFontFile);
    return attributes != plat::kInvalidFileAttributes && (attributes & plat::kFileAttributeDirectory) == 0;
}

// An empty name means no bitmap and is not a failure. failed is set but not cleared here, so the
// caller can load several bitmaps and test it once at the end.
plat::BitmapH loadScriptBitmap(plat::DcH dc, const char* name, bool& failed) {
    if (name[0] == '\0') return 0;
    const plat::BitmapH b = LoadBmpFile(dc, name);
    if (b == 0) failed = true;
    return b;
}

}  // namespace

const char* SetupStartupText(std::int32_t id) {
    if (id < 1 || id >= std::int32_t(sizeof kStartupTexts / sizeof kStartupTexts[0])) return "";
    return kStartupTexts[id];
}

// Returns at the first failure and leaves what it has made so far in place; SetupWinMain then
// calls ShutdownSetup to free it. The steps depend on each other: the classes come before the
// window, the script before the bitmaps and texts, and the main window before the device context
// that the bitmaps are loaded with.
std::int32_t InitSetup() {
    plat::setCursor(plat::loadCursor(plat::kCursorWait));
    resetState();
    // The low byte is the virtual key and the high byte the shift state. The message box compares
    // these with the key of a key-down message, which carries no shift state.
    yesKey = std::uint32_t(plat::vkKeyScan('y')) & 0xFF;
    noKey = std::uint32_t(plat::vkKeyScan('n')) & 0xFF;
    captionHeight = plat::getSystemMetrics(plat::kSmCyCaption);
    dialogFrameWidth = plat::getSystemMetrics(plat::kSmCxDlgFrame);
    dialogFrameHeight = plat::getSystemMetrics(plat::kSmCyDlgFrame);

    if (!registerClasses()) return 1;
    const plat::Size screen = plat::screenSize();
    const std::int32_t bits = setupScreenBitsForTest != 0 ? setupScreenBitsForTest : plat::kScreenBitsPerPixel;
    if (bits < kMinBitsPerPixel) return 8;

    // The extra byte is needed: LoadSetupIni clears kScriptBufferSize + 1 bytes. With nothrow a
    // failed allocation gives null, which becomes failure 6 instead of an exception.
    scriptBuffer = new (std::nothrow) char[kScriptBufferSize + 1];
    copyBuffer = new (std::nothrow) std::uint8_t[kCopyBufferSize];
    if (scriptBuffer == nullptr || copyBuffer == nullptr) return 6;
    if (LoadSetupIni() != 0) return 4;
    // A script short of a section would read every later one as empty and
    // install nothing while saying it did.
    if (!ScriptHasAllSections()) return 4;

    const bool fontAdded = fontFilePresent();
    setupFont = fontAdded ? plat::createFont(16, 0, plat::kWeightBold, false, false, plat::kFamilySwiss,
                                             "JUX Bold Font")
                          : plat::createFont(16, 0, plat::kWeightBold, false, false, plat::kPitchDefault, "");

    // Each side is judged by itself: a 3840 by 2160 screen gives 1920 by 1080, while 2560 by 1440
    // gives 1280 by 1440. The main window still takes the full screen; the layout size is what the
    // message box is centred in.
    layoutWidth = screen.cx > 1920 ? screen.cx / 2 : screen.cx;
    layoutHeight = screen.cy > 1920 ? screen.cy / 2 : screen.cy;
    setupMainWindow = plat::createWindow(
        0, kMainClass, "JUX Setup32",
        plat::kStylePopup | plat::kStyleVisible | plat::kStyleClipChildren | plat::kStyleMaximize, 0, 0, screen.cx,
        screen.cy, 0, 0, setupInstance, nullptr);
    if (setupMainWindow == 0) return 2;
    const plat::DcH dc = plat::getDC(setupMainWindow);
    plat::selectObject(dc, setupFont);

    bool failed = false;
    // Reads go in the order of kSections, because scriptCursor does not go back. Reading a later
    // section first would make the earlier ones impossible to find.
    ReadIniValue(titleBitmapName, kPathSize, "TITLE_BITMAP");
    ReadIniValue(backgroundBitmapName, kPathSize, "BACKGROUND_BITMAP");
    ReadIniValue(msgBackgroundBitmapName, kPathSize, "MSG_BACKGROUND_BITMAP");
    titleBitmap = loadScriptBitmap(dc, titleBitmapName, failed);
    backgroundBitmap = loadScriptBitmap(dc, backgroundBitmapName, failed);
    msgBackgroundBitmap = loadScriptBitmap(dc, msgBackgroundBitmapName, failed);
    buttonBitmap = LoadButtonBitmap();
    plat::releaseDC(setupMainWindow, dc);
    if (failed || buttonBitmap == 0) return 4;

    plat::showWindow(setupMainWindow, plat::kShowMaximized);
    RepaintMainWindow();

    std::snprintf(installFolder, kPathSize, "%s", plat::currentFolder().c_str());
    const std::size_t length = std::strlen(installFolder);
    // Adds the closing backslash when there is none and there is room for it and the zero byte:
    // "C:\SETUP" becomes "C:\SETUP\", while "C:\" stays as it is.
    if (length > 0 && installFolder[length - 1] != '\\' && length + 1 < kPathSize) std::strcat(installFolder, "\\");
    const char letter = installFolder[0];
    // Drive A is 1 in either case: 'c' is 99 - 96 = 3 and 'C' is 67 - 64 = 3.
    installDrive = letter >= 'a' && letter <= 'z' ? letter - 96 : letter - 64;

    ReadIniText(installNewText, kSetupTextSize, "INSTALL_NEW_TEXT");
    ReadIniText(pathText, kSetupTextSize, "PATH_TEXT");
    ReadIniText(groupText, kSetupTextSize, "GROUP_TEXT");
    ReadIniText(completeText, kSetupTextSize, "COMPLETE_TEXT");

    if (!ShowWelcomeWindow()) return 2;
    plat::setCursor(plat::loadCursor(plat::kCursorArrow));
    return 0;
}

// Marks the whole client area for erasing and has it painted before returning, without waiting for
// the message loop.
void RepaintMainWindow() {
    if (setupMainWindow == 0) return;
    plat::invalidateRect(setupMainWindow, nullptr, true);
    plat::updateWindow(setupMainWindow);
}

// The close message is sent, not posted, so the main window has handled it by the time this
// returns.
void EndSetup() {
    if (setupMainWindow != 0 && plat::isWindow(setupMainWindow))
        plat::sendMessage(setupMainWindow, plat::kMsgClose, 0, 0);
}

int SetupWinMain(plat::InstanceH instance, plat::InstanceH, const char* commandLine, int) {
    setupInstance = instance;
    commandLineCopy = commandLine != nullptr ? commandLine : "";
    if (const std::int32_t failure = InitSetup(); failure != 0) {
        // Everything is freed before the message is shown, so the box has no owner. The text is a
        // constant and outlives the clean-up.
        ShutdownSetup();
        plat::messageBox(0, SetupStartupText(failure), "", plat::kMbOk | plat::kMbIconHand);
        return 0;
    }
    plat::Message msg;
    int result = 0;
    for (;;) {
        // With the queue empty the loop sleeps in waitMessage until something arrives, so it does
        // not spin.
        if (!plat::peekMessage(msg, 0, 0, 0, plat::kPeekRemove)) {
            plat::waitMessage();
            continue;
        }
        if (msg.message == plat::kMsgQuit) {
            result = int(msg.wParam);
            break;
        }
        // Enter (13) and Escape (27) go to TranslateSetupKey whichever window they were meant for,
        // and are not dispatched, so an edit field does not receive these characters.
        if (msg.message == plat::kMsgChar && (msg.wParam == 13 || msg.wParam == 27)) {
            TranslateSetupKey(std::uint32_t(msg.wParam), msg.window);
            continue;
        }
        plat::translateMessage(msg);
        plat::dispatchMessage(msg);
    }
    ShutdownSetup();
    return result;
}
