// The setup windows of the Options menu and the value items of the Options and
// Mixer menus, driven as a user would: box selections, button clicks and keys.
#include <cstring>
#include <string>

#include "tests/app/app_fixture.h"

#include "app/fkey_layouts.h"
#include "app/file_dialogs.h"
#include "app/interface_kit.h"
#include "app/main_menu.h"
#include "app/options_menu.h"
#include "app/program_resources.h"
#include "app/setup_windows.h"
#include "app/skin_drawing.h"
#include "app/startup.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"
#include "platform/audio/wave.h"
#include "platform/midi/midi.h"
#include "platform/controls/control_messages.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "platform/testing/testing.h"

namespace {

// Packs a position as mouse messages carry it, y in the high 16 bits and x in the low: (17, 34)
// gives 34 * 65536 + 17 = 2228241. Narrowing x to 16 bits keeps a negative x from spilling into y.
plat::LParam point(std::int32_t x, std::int32_t y) {
    return static_cast<plat::LParam>((static_cast<std::uint32_t>(y) << 16) | static_cast<std::uint16_t>(x));
}

// A click in the middle of a button-bar rectangle (relative to the bar).
void clickBar(plat::WindowH window, const plat::Rect& zone) {
    // The bar lies below the title bar the window draws in its own client area, hence the added
    // height. kRowsButton is thus hit at x 17, y titleBarHeight + 14.
    plat::sendMessage(window, plat::kMsgLButtonDown, 0,
                      point((zone.left + zone.right) / 2, titleBarHeight + (zone.top + zone.bottom) / 2));
}

// Setting the selection by message does not notify the parent, so the change notice a user's pick
// would cause is sent by hand. The row is set first, so that a handler reading the box back finds
// the new one.
void choose(plat::WindowH box, std::int32_t entry) {
    plat::sendMessage(box, plat::kComboSetCurSel, plat::WParam(entry), 0);
    const auto id = static_cast<std::uint32_t>(plat::getDlgCtrlId(box));
    plat::sendMessage(plat::getParent(box), plat::kMsgCommand,
                      plat::WParam(id | std::uint32_t(plat::kComboNotifySelChange) << 16),
                      static_cast<plat::LParam>(box));
}

std::int32_t selection(plat::WindowH box) {
    return static_cast<std::int32_t>(plat::sendMessage(box, plat::kComboGetCurSel, 0, 0));
}

// The buffer starts zeroed, so a row that cannot be fetched reads as an empty string.
std::string entry(plat::WindowH box, std::int32_t index) {
    char text[256] = {};
    plat::sendMessage(box, plat::kComboGetLbText, plat::WParam(index), reinterpret_cast<plat::LParam>(text));
    return text;
}

std::int32_t entries(plat::WindowH box) {
    return static_cast<std::int32_t>(plat::sendMessage(box, plat::kComboGetCount, 0, 0));
}

// Sent straight to the window, whatever has the focus, and handled before the call returns, so a
// test can check the result on its next line.
void key(plat::WindowH window, std::uint32_t vk) { plat::sendMessage(window, plat::kMsgKeyDown, vk, 0); }

std::string deviceName(std::uint32_t id, bool input) {
    plat::WaveCaps caps{};
    if (input) plat::waveInGetCaps(id, &caps);
    else plat::waveOutGetCaps(id, &caps);
    return caps.productName;
}

// Takes the pending dialog requests, so each call reports only the messages since the last one.
// Requests of other kinds are removed along with them.
std::vector<std::string> messageTexts() {
    std::vector<std::string> out;
    for (const plat::DialogRequest& r : plat::takeDialogRequests())
        if (r.kind == plat::DialogKind::MessageBox) out.push_back(r.text);
    return out;
}

// Zones are relative to the button bar, as clickBar expects. The sync window is clicked with the
// same Clear and Apply zones; the path window has a different bar, so its tests spell out their
// own.
constexpr plat::Rect kRowsButton{1, 1, 33, 27};
constexpr plat::Rect kPageButton{37, 1, 97, 27};
constexpr plat::Rect kClearButton{322, 1, 381, 27};
constexpr plat::Rect kCloseButton{385, 1, 452, 27};
constexpr plat::Rect kApplyButton{456, 1, 490, 27};

// The tests pick output ids 0 and 1 and input id 0, so a machine offering fewer wave devices fails
// here and not in the middle of a test.
class SetupWindows : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        start();
        ASSERT_GE(plat::waveOutDeviceCount(), 2u);
        ASSERT_GE(plat::waveInDeviceCount(), 1u);
    }
};

// Checks the state while the window is up, then that closing undoes it: the handle is zero, the
// window class is unregistered, and both the modal flag and the F-key block are down.
TEST_F(SetupWindows, AudioSetupIsModalWithItsOwnClassAndGivesEverythingBack) {
    OpenAudioDeviceSetup();
    ASSERT_NE(audioSetup.hwnd, 0u);
    plat::WindowClass info;
    EXPECT_TRUE(plat::getClassInfo("ZUNVORKEL_AUDIOSETUP", info));
    EXPECT_EQ(modalActive, 1);
    EXPECT_EQ(fkeysBlocked, 1);
    plat::Rect r;
    plat::getClientRect(audioSetup.hwnd, r);
    EXPECT_EQ(r.height(), titleBarHeight + 338);
    EXPECT_EQ(r.width(), SkinWidth(skin::Audio_AS_Btn_Bar_Y));
    plat::Rect placed;
    plat::getWindowRect(audioSetup.hwnd, placed);
    EXPECT_EQ(placed.left, (desktopWidth - placed.width()) / 2);  // the default position: centred
    EXPECT_EQ(placed.top, (desktopHeight - placed.height()) / 2);
    // Rows "Not Assigned" then every output device in id order.
    ASSERT_EQ(entries(audioSetup.deviceBoxes[0]), static_cast<std::int32_t>(plat::waveOutDeviceCount()) + 1);
    EXPECT_EQ(entry(audioSetup.deviceBoxes[0], 0), "Not Assigned");
    // Row 0 holds no device, so a row is the device id plus one: row 2 is id 1.
    EXPECT_EQ(entry(audioSetup.deviceBoxes[0], 2), deviceName(1, false));
    EXPECT_EQ(selection(audioSetup.deviceBoxes[3]), 0);
    key(audioSetup.hwnd, plat::kVkEscape);
    EXPECT_EQ(audioSetup.hwnd, 0u);
    EXPECT_FALSE(plat::getClassInfo("ZUNVORKEL_AUDIOSETUP", info));
    EXPECT_EQ(modalActive, 0);
    EXPECT_EQ(fkeysBlocked, 0);
}

// The check for a repeated device covers all twelve rows of a page, the hidden six included: the
// clash is between a device on the first six rows and one on the last six.
TEST_F(SetupWindows, AudioSetupRefusesOneDeviceTwiceOnAPageButNotAcrossPages) {
    OpenAudioDeviceSetup();
    ASSERT_NE(audioSetup.hwnd, 0u);
    choose(audioSetup.deviceBoxes[0], 1);  // device 1 = id 0
    EXPECT_EQ(audioSetup.outputs[0].id, 0);
    EXPECT_EQ(audioSetup.outputs[0].name, deviceName(0, false));
    clickBar(audioSetup.hwnd, kRowsButton);  // devices 7 to 12
    EXPECT_EQ(audioSetup.firstShown, 6);
    choose(audioSetup.deviceBoxes[1], 1);  // device 8, same id
    const auto warnings = messageTexts();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "You Can Not Select The Same Driver For Two Different Devices!");
    EXPECT_EQ(selection(audioSetup.deviceBoxes[1]), 0);
    // A box stands for the device at firstShown plus its own index, here 6 + 1 = 7. The refused
    // choice leaves that entry unassigned and puts the box back on row 0.
    EXPECT_EQ(audioSetup.outputs[7].id, -1);
    // The same id as an input is another page: allowed.
    clickBar(audioSetup.hwnd, kPageButton);
    // Brings the first six rows back into view, so that box 0 below stands for input 0.
    clickBar(audioSetup.hwnd, kRowsButton);
    EXPECT_EQ(audioSetup.inputPage, 1);
    EXPECT_EQ(audioSetup.firstShown, 0);
    choose(audioSetup.deviceBoxes[0], 1);
    EXPECT_TRUE(messageTexts().empty());
    EXPECT_EQ(audioSetup.inputs[0].id, 0);
    // Clear on the input page leaves the outputs.
    clickBar(audioSetup.hwnd, kClearButton);
    EXPECT_EQ(audioSetup.inputs[0].id, -1);
    EXPECT_EQ(audioSetup.outputs[0].id, 0);
    // Esc: nothing reached the record.
    key(audioSetup.hwnd, plat::kVkEscape);
    // Choices are held in audioSetup until they are applied, so the record still has no device
    // here.
    EXPECT_EQ(prefs.waveOutIds[0], -1);
}

// Follows values from the record to the boxes and back, by the Apply button and then by Enter. An
// odd buffer size must survive an Apply that did not touch its box.
TEST_F(SetupWindows, AudioSetupPreloadAndBufferBoxesAndApply) {
    prefs.outBufferSamples = 100;  // not one of the seven sizes
    prefs.outPreloadBuffers = 4;
    OpenAudioDeviceSetup();
    ASSERT_NE(audioSetup.hwnd, 0u);
    ASSERT_EQ(entries(audioSetup.preloadBox), 10);
    EXPECT_EQ(entry(audioSetup.preloadBox, 0), "1");
    EXPECT_EQ(entry(audioSetup.preloadBox, 9), "10");
    // The row is the count less one: 4 buffers show as row 3, and row 5, chosen below, stores 6.
    EXPECT_EQ(selection(audioSetup.preloadBox), 3);
    ASSERT_EQ(entries(audioSetup.bufferBox), 7);
    EXPECT_EQ(entry(audioSetup.bufferBox, 0), "64 Samples");
    EXPECT_EQ(entry(audioSetup.bufferBox, 6), "4096 Samples");
    // A size that is not in the list shows as the first row, although the record keeps its 100.
    EXPECT_EQ(selection(audioSetup.bufferBox), 0);
    choose(audioSetup.deviceBoxes[2], 2);  // device 3 = id 1
    choose(audioSetup.preloadBox, 5);
    // Index 2 is the slot just given a device, so applying has to refresh the solo bus item as
    // well as the record.
    prefs.soloBusOutDevice = 2;
    clickBar(audioSetup.hwnd, kApplyButton);
    EXPECT_EQ(audioSetup.hwnd, 0u);
    EXPECT_EQ(prefs.outBufferSamples, 100u);  // stays until a size is picked
    EXPECT_EQ(prefs.outPreloadBuffers, 6u);
    EXPECT_EQ(prefs.waveOutIds[2], 1);
    EXPECT_EQ(std::string(prefs.waveOutNames[2]), deviceName(1, false));
    // The solo bus item names the device now in its slot.
    EXPECT_EQ(plat::getMenuText(mainMenu, 40337, plat::kMenuByCommand),
              "Solo Bus Out Device\t{" + deviceName(1, false) + "}");
    prefs.soloBusOutDevice = 0;

    OpenAudioDeviceSetup();
    // The sizes double from 64, so row 3 is 64 * 8 = 512.
    choose(audioSetup.bufferBox, 3);
    key(audioSetup.hwnd, plat::kVkReturn);
    EXPECT_EQ(prefs.outBufferSamples, 512u);
}

TEST_F(SetupWindows, RefusedWhileTheEngineRuns) {
    engineRunning = 1;
    OpenAudioDeviceSetup();
    OpenMidiDeviceSetup();
    OpenSyncDeviceSetup();
    OpenPathSetup();
    // The flag is lowered before the checks, so neither they nor the teardown run with the engine
    // marked as running.
    engineRunning = 0;
    EXPECT_EQ(audioSetup.hwnd, 0u);
    EXPECT_EQ(midiSetup.hwnd, 0u);
    EXPECT_EQ(syncSetup.hwnd, 0u);
    EXPECT_EQ(pathSetupHwnd, 0u);
    EXPECT_EQ(modalActive, 0);
}

// The title is made when the window opens, so it is closed and opened again after the template
// path changes. Only the name after the last backslash is shown.
TEST_F(SetupWindows, MidiTitleNamesTheLoadedTemplate) {
    OpenMidiDeviceSetup();
    ASSERT_NE(midiSetup.hwnd, 0u);
    EXPECT_EQ(entry(midiSetup.inBox, 0), "Not Assigned");
    EXPECT_EQ(entries(midiSetup.inBox), static_cast<std::int32_t>(1 + plat::midiInDeviceCount()));
    EXPECT_EQ(entries(midiSetup.outBox), static_cast<std::int32_t>(1 + plat::midiOutDeviceCount()));
    EXPECT_EQ(plat::testing::windowText(midiSetup.hwnd), "Midi Device Setup");
    key(midiSetup.hwnd, plat::kVkEscape);
    std::snprintf(prefs.midiControlTemplatePath, sizeof prefs.midiControlTemplatePath, "Z:\\tmp\\live.mct");
    OpenMidiDeviceSetup();
    EXPECT_EQ(plat::testing::windowText(midiSetup.hwnd), "Midi Device Setup  [ live.mct ]");
    key(midiSetup.hwnd, plat::kVkEscape);
    EXPECT_EQ(midiSetup.hwnd, 0u);
}

// Wave device 0 serves here both as the SMPTE output and as audio output 1. Clearing the sync
// window must drop the first use, id and name together, and leave the second alone.
TEST_F(SetupWindows, SyncClearThenApplyLeavesNoSmpteDevice) {
    prefs.smpteOutDevice = 0;
    std::snprintf(prefs.smpteOutDeviceName, sizeof prefs.smpteOutDeviceName, "%s", deviceName(0, false).c_str());
    prefs.waveOutIds[0] = 0;
    std::snprintf(prefs.waveOutNames[0], sizeof prefs.waveOutNames[0], "%s", deviceName(0, false).c_str());
    OpenSyncDeviceSetup();
    ASSERT_NE(syncSetup.hwnd, 0u);
    EXPECT_EQ(selection(syncSetup.smpteOutBox), 1);
    EXPECT_EQ(entries(syncSetup.smpteOutBox), static_cast<std::int32_t>(1 + plat::waveOutDeviceCount()));
    // One MIDI input may be both control and time-code input: no check here.
    if (plat::midiInDeviceCount() > 0) {
        choose(syncSetup.mtcInBox, 1);
        EXPECT_EQ(syncSetup.mtcIn.id, 0);
    }
    clickBar(syncSetup.hwnd, kClearButton);
    clickBar(syncSetup.hwnd, kApplyButton);
    EXPECT_EQ(syncSetup.hwnd, 0u);
    EXPECT_EQ(prefs.smpteOutDevice, -1);
    EXPECT_EQ(prefs.smpteOutDeviceName[0], '\0');
    EXPECT_EQ(prefs.mtcInDevice, -1);
    EXPECT_EQ(prefs.waveOutIds[0], 0);  // still an audio device
}

TEST_F(SetupWindows, PathSetupStoresWithBackslashesAndDefaultsOnlyFillTheBoxes) {
    OpenPathSetup();
    ASSERT_NE(pathSetupHwnd, 0u);
    // Storing adds a backslash to the typed text, so the edit limit has to leave room for it and
    // for the closing zero.
    EXPECT_EQ(plat::sendMessage(pathSetupEdits[0], plat::kEditGetLimitText, 0, 0), 258);
    clickBar(pathSetupHwnd, {521, 1, 581, 27});  // defaults
    const std::string audio = std::string(programFolder) + "Audio\\";
    EXPECT_EQ(plat::testing::windowText(pathSetupEdits[2]), audio);
    EXPECT_EQ(plat::testing::windowText(pathSetupEdits[3]), std::string(programFolder) + "Mix\\");
    clickBar(pathSetupHwnd, {584, 1, 652, 27});  // close
    // The defaults went into the edit boxes only; closing without applying leaves the record's
    // path empty.
    EXPECT_EQ(prefs.soundFileRecordPath[0], '\0');

    OpenPathSetup();
    plat::setWindowText(pathSetupEdits[0], "Z:\\tmp\\sessions");
    plat::setWindowText(pathSetupEdits[1], "");
    // Enter applies the window. The first path gains its missing backslash, while the empty one
    // must stay empty and not turn into a lone backslash.
    key(pathSetupHwnd, plat::kVkReturn);
    EXPECT_STREQ(prefs.sessionFolder, "Z:\\tmp\\sessions\\");
    EXPECT_STREQ(prefs.soundFilePlaybackPath, "");
}

// The buttons act on the edit box that has the focus. With the focus on the window itself, each
// click brings one warning and changes nothing.
TEST_F(SetupWindows, PathButtonsNeedAFocusedRow) {
    OpenPathSetup();
    ASSERT_NE(pathSetupHwnd, 0u);
    plat::setFocus(pathSetupHwnd);
    clickBar(pathSetupHwnd, {3, 1, 84, 27});  // browse
    clickBar(pathSetupHwnd, {88, 1, 212, 27});  // folder last used
    const auto warnings = messageTexts();
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "Please Select One Of The Path Choices First!");
    EXPECT_EQ(warnings[1], "Please Select One Of The Path Choices First!");

    // Browse with "EDL Undo Path" focused fills that box; last used leaves it.
    plat::setFocus(pathSetupEdits[5]);
    // Queued before the click, because the file dialog takes its answer from here. Only the folder
    // part is kept: the last part, Browse, stands where a file name would.
    plat::queueDialogPath("Z:\\tmp\\Browse");
    clickBar(pathSetupHwnd, {3, 1, 84, 27});
    EXPECT_EQ(plat::testing::windowText(pathSetupEdits[5]), "Z:\\tmp\\");
    // The focus is set again because a dialog has just run and the next button also needs a
    // focused row.
    plat::setFocus(pathSetupEdits[5]);
    clickBar(pathSetupHwnd, {88, 1, 212, 27});
    EXPECT_EQ(plat::testing::windowText(pathSetupEdits[5]), "Z:\\tmp\\");
    key(pathSetupHwnd, plat::kVkEscape);
    EXPECT_EQ(modalActive, 0);
}

// Calls the picker with both flags already up, as they are while a setup window is open. It must
// put back the values it found: clearing them to 0 would free the main window under a setup window
// still on screen.
TEST_F(SetupWindows, FolderPickerLeavesTheCallersModalStateAsItWas) {
    modalActive = 1;
    fkeysBlocked = 1;
    static const char* const kFolders[] = {"All Folders  *..", "*..", nullptr};
    plat::queueDialogPath("Z:\\tmp\\Browse");
    EXPECT_NE(BrowseForFolder("Browse", "Z:\\tmp\\", kFolders, 1, mainHwnd, 20, 20, 1), 0);
    EXPECT_EQ(modalActive, 1);
    EXPECT_EQ(fkeysBlocked, 1);
    // nFileOffset is where the file name starts in the path, so the text before it is the chosen
    // folder.
    EXPECT_EQ(std::string(dialogFilePath).substr(0, fileDialog.nFileOffset), "Z:\\tmp\\");
    // No setup window closes here, so the flags raised by hand are lowered by hand.
    modalActive = 0;
    fkeysBlocked = 0;
}

// Only runs of digits count, so a minus sign is just another separator and -5 reads as 5. Numbers
// that are not given are 0. The first number is the low byte: 300 becomes 300 - 256 = 44, giving
// red 44.
TEST(HotChannelColor, ParsesUpToThreeNumbersModuloTwoFiftySix) {
    struct Case {
        const char* text;
        std::uint32_t color;
    };
    const Case cases[] = {
        {"255, 0, 0", 0x0000FF},
        {"300 20 10", 44u | 20u << 8 | 10u << 16},
        {"12", 12},
        {"no digits", 0},
        {"-5,-6,-7", 5u | 6u << 8 | 7u << 16},
        {"9999999999999", 9999999999999ull % 256},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseHotChannelColor(c.text), c.color) << c.text;
    // The last argument selects the form: 0 is the whole menu item, 1 the bare numbers as they
    // would be typed. Any text from form 1 can go back through the parser.
    char text[96];
    FormatHotChannelColor(44u | 20u << 8 | 10u << 16, text, sizeof text, 0);
    EXPECT_STREQ(text, "Mixer Hot Channel Color\t[R: 44, G: 20, B: 10]");
    FormatHotChannelColor(44u | 20u << 8 | 10u << 16, text, sizeof text, 1);
    EXPECT_STREQ(text, "44, 20, 10");
    // Marks the buffer to show that form 2, which is neither of the two, writes nothing at all.
    text[0] = 'x';
    FormatHotChannelColor(0, text, sizeof text, 2);
    EXPECT_EQ(text[0], 'x');
}

class OptionsMenu : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        start();
    }
    std::string itemText(std::uint32_t id) { return plat::getMenuText(mainMenu, id, plat::kMenuByCommand); }
    // Tests the one bit, since the state word can carry other flags beside the check mark.
    bool checked(std::uint32_t id) {
        return (plat::getMenuState(mainMenu, id, plat::kMenuByCommand) & plat::kMenuChecked) != 0;
    }
};

// The prompt runs its own loop: the answer is typed from a message that loop
// dispatches, then Enter ends it.
constexpr std::uint32_t kTypeNow = plat::kMsgUser + 9;
// Shared by Typist, which fills it, and typistProc, which uses it up from the front. A window
// procedure is a plain function, so it cannot reach the Typist object's own members.
std::vector<std::string> pendingAnswers;

// Answers a prompt from inside its own message loop. Each kTypeNow message either types one answer
// into an open prompt or, if none is up, posts itself again. Once the answers run out it posts no
// more, so the messages end by themselves.
plat::LResult typistProc(plat::WindowH w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
    if (m == kTypeNow && promptEditHwnd != 0 && !pendingAnswers.empty()) {
        // Empties the box first, because a prompt may open with the current value in it and the
        // typed text would be added to that.
        plat::setWindowText(promptEditHwnd, "");
        plat::testing::typeText(pendingAnswers.front());
        // The answer is dropped before Enter is pressed, so a message handled while the prompt
        // closes cannot type it a second time.
        pendingAnswers.erase(pendingAnswers.begin());
        plat::testing::pressKey(plat::kVkReturn);
        if (!pendingAnswers.empty()) plat::postMessage(w, kTypeNow, 0, 0);
    } else if (m == kTypeNow && !pendingAnswers.empty()) {
        plat::postMessage(w, kTypeNow, 0, 0);  // the next prompt is not up yet
    }
    return plat::defWindowProc(w, m, wp, lp);
}

// Must be created before the call that opens the prompt, since that call does not return until it
// is answered. The message posted here waits in the queue until the prompt's loop picks it up.
class Typist {
public:
    explicit Typist(std::vector<std::string> answers) {
        pendingAnswers = std::move(answers);
        plat::WindowClass wc;
        wc.proc = typistProc;
        wc.className = "SETUP_TEST_TYPIST";
        plat::registerClass(wc);
        window_ = plat::createWindow(0, "SETUP_TEST_TYPIST", "", plat::kStylePopup, 0, 0, 1, 1, 0, 0, 0, nullptr);
        plat::postMessage(window_, kTypeNow, 0, 0);
    }
    ~Typist() {
        // Cleared first, so that a message still waiting finds nothing to type and does not post
        // itself again. The window goes before its class, because a class with a living window
        // cannot be unregistered.
        pendingAnswers.clear();
        plat::destroyWindow(window_);
        plat::unregisterClass("SETUP_TEST_TYPIST", 0);
    }
    // A copy would destroy the same window twice, so copying is ruled out.
    Typist(const Typist&) = delete;
    Typist& operator=(const Typist&) = delete;

private:
    plat::WindowH window_ = 0;
};

// Each typist lives in its own block, so its window and any unused answers are gone before the
// results are checked and the next one starts.
TEST_F(OptionsMenu, TypedValuesReachTheirSettingsAndItems) {
    {
        Typist typist({"300 20 10"});
        SetHotChannelColor();
    }
    EXPECT_EQ(prefs.hotChannelColor, 44u | 20u << 8 | 10u << 16);
    EXPECT_EQ(itemText(40320), "Mixer Hot Channel Color\t[R: 44, G: 20, B: 10]");
    {
        Typist typist({"12345678"});  // six digits at most
        SetRecordLoopbackLatency();
    }
    // The prompt keeps the first six digits of 12345678 and ignores the rest.
    EXPECT_EQ(prefs.recordLoopbackLatency, 123456u);
    EXPECT_EQ(itemText(40322), "Record LoopBack Latency Adjust\t{123456 Samples}");
    {
        // The list holds one empty string and is not itself empty, so the typist still clears the
        // box and presses Enter.
        Typist typist({""});  // empty: unchanged
        SetRecordLoopbackLatency();
    }
    EXPECT_EQ(prefs.recordLoopbackLatency, 123456u);
}

// Sets the record directly and calls the matching update, so only the making of the texts is
// tested. A level step is a quarter of a decibel with 320 at zero: level 2 gives (2 - 320) / 4 =
// -79.50 and level 400 gives +20.00.
TEST_F(OptionsMenu, ValueItemsShowTheirValues) {
    prefs.soloBusLevel = 2;
    UpdateSoloBusLevelMenuText();
    EXPECT_EQ(itemText(40338), "Solo Bus Level\t{-79.50 db}");
    prefs.soloBusLevel = 400;
    UpdateSoloBusLevelMenuText();
    EXPECT_EQ(itemText(40338), "Solo Bus Level\t{+20.00 db}");
    prefs.recordLoopbackLatency = 123;
    UpdateLoopbackLatencyMenuText();
    EXPECT_EQ(itemText(40322), "Record LoopBack Latency Adjust\t{123 Samples}");
    UpdateScreenResolutionMenuText();
    EXPECT_EQ(itemText(40346), "Max Screen Resolution Override\t{" + std::to_string(desktopWidth) + " x " +
                                   std::to_string(desktopHeight) + "}");
    std::snprintf(prefs.waveOutNames[3], 32, "Null Out 04");
    prefs.soloBusOutDevice = 3;
    UpdateSoloBusDeviceMenuText();
    EXPECT_EQ(itemText(40337), "Solo Bus Out Device\t{Null Out 04}");
}

using OptionsMenuAtStartUp = AppTest;

// The menu states are set before the mixer makes its level texts; once
// start-up is done the item still shows the level the preferences hold.
TEST_F(OptionsMenuAtStartUp, TheSoloBusLevelItemShowsItsLevel) {
    // Wiping the texts matters because an earlier test in the same process may already have made
    // them, which would hide an item written too early.
    std::memset(mixerLevelTexts, 0, sizeof mixerLevelTexts);  // as in a fresh process
    start();
    EXPECT_EQ(plat::getMenuText(mainMenu, 40338, plat::kMenuByCommand), "Solo Bus Level\t{ 00.00 db}");
}

TEST_F(OptionsMenu, SoloModeAgainChangesNoMark) {
    SetSoloMode(1);
    EXPECT_TRUE(checked(40335));
    EXPECT_FALSE(checked(40334));
    // A second call with the same mode must not act as a toggle: exactly one of the two items
    // stays marked.
    SetSoloMode(1);
    EXPECT_TRUE(checked(40335));
    SetSoloMode(0);
    EXPECT_TRUE(checked(40334));
    EXPECT_FALSE(checked(40335));
    EXPECT_EQ(soloMode, 0);
}

// Holds copies of the items, because the menu itself is gone by the time the choosing function
// returns.
struct SeenMenu {
    std::vector<plat::MenuItemInfo> items;
    std::uint32_t defaultItem = 0;
};

// Runs when a menu opens. Only the first one seen is recorded, but Escape is pressed each time,
// since the menu would otherwise wait for a user.
void recordAndCancel(void* context) {
    auto* seen = static_cast<SeenMenu*>(context);
    const auto levels = plat::openMenuLevels();
    if (!levels.empty() && seen->items.empty()) {
        seen->items = plat::menuItems(levels[0].menu);
        // Asks for the default item by position, so the value is an index into the recorded items
        // and not a command id.
        seen->defaultItem = plat::getMenuDefaultItem(levels[0].menu, true);
    }
    plat::testing::pressKey(plat::kVkEscape);
}

// The menu offers every second level, 0 to 400, which makes 201 items. Level 300 is therefore item
// 150, and the zero level 320 is item 160.
TEST_F(OptionsMenu, SoloBusLevelMenuHasSevenColumnsWithZeroDbDefault) {
    prefs.soloBusLevel = 300;
    SeenMenu seen;
    plat::setMenuOpenedHook(recordAndCancel, &seen);
    ChooseSoloBusLevel();
    // Taken out before the first assertion: the hook holds the address of a local, and a failing
    // ASSERT would return with it still in place.
    plat::setMenuOpenedHook(nullptr, nullptr);
    ASSERT_EQ(seen.items.size(), 201u);
    // Starts at 1 because the first column has no break before it; six breaks make seven columns.
    int columns = 1;
    for (const auto& item : seen.items) columns += item.breaksColumn() ? 1 : 0;
    EXPECT_EQ(columns, 7);
    EXPECT_EQ(seen.defaultItem, 160u);
    EXPECT_TRUE(seen.items[150].checked());
    EXPECT_EQ(seen.items[0].text, "-inf db");
    EXPECT_EQ(prefs.soloBusLevel, 300);  // cancelled
    // A command id is 10000 plus the level itself, not the item's position, so this picks level
    // 320.
    plat::queuePopupChoice(10000 + 320);
    ChooseSoloBusLevel();
    EXPECT_EQ(prefs.soloBusLevel, 320);
    EXPECT_EQ(itemText(40338), "Solo Bus Level\t{ 00.00 db}");
}

// Entry 10005 is 10000 plus slot 5, which is given a device first. The same choice is made twice,
// and only the engine flag differs between the two.
TEST_F(OptionsMenu, SoloBusDeviceChosenWhileTheEngineRunsIsDropped) {
    prefs.waveOutIds[5] = 0;
    std::snprintf(prefs.waveOutNames[5], 32, "Null Out 01");
    engineRunning = 1;
    plat::queuePopupChoice(10005);
    ChooseSoloBusOutDevice();
    engineRunning = 0;
    // With the engine running the choice leaves the setting at its starting slot, 0.
    EXPECT_EQ(prefs.soloBusOutDevice, 0);
    plat::queuePopupChoice(10005);
    ChooseSoloBusOutDevice();
    EXPECT_EQ(prefs.soloBusOutDevice, 5);
}

TEST_F(OptionsMenu, ScreenOverrideOffRestoresTheDesktopAndRelaysFromSlotZero) {
    // The override writes over these globals, so the true size is kept here for comparison.
    const std::int32_t realWidth = desktopWidth, realHeight = desktopHeight;
    prefs.screenOverride = 1;
    prefs.screenOverrideWidth = 1600;
    prefs.screenOverrideHeight = 900;
    ApplyScreenResolution();
    EXPECT_EQ(desktopWidth, 1600);
    EXPECT_EQ(desktopHeight, 900);
    // The flag is on at this point, so the call turns it off and asks for no size.
    SetMaxScreenResolution();  // on → off
    EXPECT_EQ(prefs.screenOverride, 0u);
    EXPECT_FALSE(checked(40346));
    EXPECT_EQ(desktopWidth, realWidth);
    EXPECT_EQ(desktopHeight, realHeight);
    // Read after the desktop has its real size back, so the rectangle is the one slot 0 gives
    // there. The main window must have been moved to it without any F-key being pressed.
    const plat::Rect slot = FKeyMainWindowRect(0);
    plat::Rect main;
    plat::getWindowRect(mainHwnd, main);
    EXPECT_EQ(main.left, slot.left);
    EXPECT_EQ(main.top, slot.top);
    // Below the smallest usable desktop the override takes 1024 x 768.
    prefs.screenOverride = 1;
    // 640 x 480 is too small, so both sides are replaced together. The record is not checked, only
    // the desktop size in use.
    prefs.screenOverrideWidth = 640;
    prefs.screenOverrideHeight = 480;
    ApplyScreenResolution();
    EXPECT_EQ(desktopWidth, 1024);
    EXPECT_EQ(desktopHeight, 768);
    // Switched off and applied again, so the desktop globals do not carry the 1024 x 768 into
    // later tests.
    prefs.screenOverride = 0;
    ApplyScreenResolution();
}

}  // namespace
