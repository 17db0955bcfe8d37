// The VST host against the tests' own plug-ins: the folder scan, loading and
// refusing, the callback's answers and the time information, a block's way
// through the plug-in and back, latency, soft-synth outputs and MIDI, the
// editor window and its menus, and the saved states and preset files.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>

#include "tests/app/app_fixture.h"
#include "tests/plugins/damaged_blocks.h"
#include "tests/support/byte_mutator.h"
#include "tests/plugins/fixture/vst_fixture_state.h"

#include "app/interface_kit.h"
#include "app/locks.h"
#include "engine/engine_buffers.h"
#include "app/program_resources.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/display/display.h"
#include "platform/fs/paths.h"
#include "platform/testing/testing.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "plugins/fx_modules.h"
#include "plugins/module_hosts.h"
#include "plugins/plugin_windows.h"
#include "plugins/vst/vst_host.h"
#include "session/byte_order.h"
#include "sync/midi_devices.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"

namespace fs = std::filesystem;
using namespace plat::vst;

namespace {

// Turns a bare fixture name into the path of its built library: "VstFxEffect" becomes
// VstFxEffect.so inside the ZV_VST_FIXTURES directory set by the build.
fs::path fixture(const char* name) { return fs::path(ZV_VST_FIXTURES) / (std::string(name) + ".so"); }

// Runs the whole program fixture with private plug-in and preset folders. A test calls install()
// first, then patch() for a slot, then start() before process(). The helpers pass their arguments
// through the global fxCallBlock, just as the host's own callers do, so its fields hold only until
// the next helper call.
class VstHost : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        start();
        // Folders of the test's own, so no other program's start-up finds these plug-ins.
        root = fs::temp_directory_path() / ("zv_vst_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a crashed run with the same process id and test name may have left, since
        // create_symlink fails on a name that already exists.
        fs::remove_all(root);
        folder = root / "VST_PlugIns";
        fs::create_directories(folder);
        fs::create_directories(root / "VST_Presets");
        // The folder globals hold program-style paths ending in a backslash, because file names
        // are joined straight onto them: the module "a" is later expected as this string followed
        // by "a.so".
        std::snprintf(vstPlugInsFolder, sizeof vstPlugInsFolder, "%s\\", plat::programPathFromHostPath(folder.string()).c_str());
        std::snprintf(vstPresetsFolder, sizeof vstPresetsFolder, "%s\\",
                      plat::programPathFromHostPath((root / "VST_Presets").string()).c_str());
        // Drops the dialogs requested while the program started, so that warnings() reports only
        // what the test itself provokes.
        plat::takeDialogRequests();
    }
    void TearDown() override {
        // The modules go first, while the program is still up and the linked files still exist;
        // the base class and the folder follow.
        UnloadFxModules();
        // The routing table is global and outlives the test, so a pair left routed here would show
        // up in the next test of the same process.
        for (auto& o : trackSynthOutputs) o = 0;
        AppTest::TearDown();
        fs::remove_all(root);
    }
    // The named fixtures in the plug-in folder, then the module list made again.
    void install(std::initializer_list<std::pair<const char*, const char*>> plugins) {
        // The link's name, not the library's, becomes the module's display name. That lets a test
        // enter the same fixture under whatever name it likes, as with {"a", "VstFxEffect"}.
        for (const auto& [as, which] : plugins) fs::create_symlink(fixture(which), folder / (std::string(as) + ".so"));
        UnloadFxModules();
        LoadNativeFxModules();
        plat::takeDialogRequests();
    }
    // Finds the VST module by its display name, or gives -1. The helpers below index the module
    // tables with the result unchecked, so they need a name that install() has entered.
    FxModuleIndex named(const std::string& name) const {
        for (std::int32_t m = 0; m < fxModuleCount; ++m)
            if (fxModules.kind[m] == kFxVst && name == fxModules.displayName[m]) return m;
        return -1;
    }
    // Makes a patch of the named plug-in and returns its slot, or -1 when the host refuses it. The
    // sample size and channel travel in cmdArg0 and cmdArg1, and the answer comes back in
    // newInstance.
    std::int32_t patch(const char* name, std::int32_t channel = 0, std::int32_t bytesPerSample = 4) {
        fxCallBlock.cmdArg0 = bytesPerSample;
        fxCallBlock.cmdArg1 = channel;
        AddVstPatch(named(name));
        return fxCallBlock.newInstance;
    }
    // Reaches into the loaded library for the record it keeps of the calls made to it. The export
    // takes no argument, so patches of one plug-in are not told apart, and the library must be
    // loaded: a refused plug-in has handle 0. The reference is good only while the library stays
    // loaded.
    vst_fixture::FixtureState& state(const char* name) {
        auto fn = reinterpret_cast<VstFixtureStateFn>(plat::findExport(fxModules.library[named(name)], "VstFixtureState"));
        return *fn();
    }
    // Has the plug-in put a request to the host's callback for this slot's effect, so the question
    // takes the way a real plug-in's would. The return value is the host's answer, which for
    // audioMasterGetTime is a pointer.
    std::intptr_t ask(std::int32_t slot, std::int32_t opcode, std::int32_t index = 0, std::intptr_t value = 0,
                      void* ptr = nullptr) {
        auto fn = reinterpret_cast<VstFixtureAskFn>(
            plat::findExport(fxModules.library[vstPatches[slot].module], "VstFixtureAsk"));
        return fn(vstPatches[slot].effect, opcode, index, value, ptr, 0.0f);
    }
    using AppTest::start;
    // Overloads the base class's start(), which the using declaration keeps visible; without it
    // this one would hide the call in SetUp(). The sample size is repeated from the patch's own
    // record.
    void start(std::int32_t slot) {
        fxCallBlock.cmdArg0 = slot;
        fxCallBlock.cmdArg1 = vstPatches[slot].bytesPerSample;
        StartVstPatch();
    }
    // Sends one stereo block through the patch and returns the size the host left in bufferBytes.
    // That can be 0 while latency is dropped, or more than went in when it is put back, so a test
    // with latency must pass a buffer of 32768 frames, not just its block.
    std::int32_t process(std::int32_t slot, void* buffer, std::int32_t bytes, std::int32_t bytesPerSample = 4,
                         std::uint32_t position = 0) {
        fxCallBlock.bufferBytes = bytes;
        fxCallBlock.channels = 2;
        fxCallBlock.bytesPerSample = bytesPerSample;
        fxCallBlock.bufferPosition = std::int32_t(position);
        fxCallBlock.maxBufferBytes = kFxMaxBufferBytes;
        ProcessVstPatch(slot, buffer);
        return fxCallBlock.bufferBytes;
    }
    // The mix thread's runs of the patch in slot, blocks at position under
    // fxPatchLock, while step(i) runs here an even number of times meanwhile.
    void RunPatchBeside(std::int32_t slot, std::uint32_t position, const std::function<void(std::int32_t)>& step) {
        // Counts the blocks on the mix thread and is read by the loop below as its signal to stop,
        // hence atomic.
        std::atomic<std::int32_t> blocks{0};
        std::thread mix([&] {
            std::vector<StereoFrame> block(32768);  // room for a put-back
            for (; blocks < 2000; ++blocks) {
                // The lock is taken anew for each block, so the routines in step() that need it
                // get their turn between two blocks.
                std::lock_guard<plat::Lock> hold(fxPatchLock);
                process(slot, block.data(), 256 * 8, 4, position);
            }
        });
        // Goes on past the last block until i is even. If the blocks finish while i is 7, step(7)
        // still runs and makes eight calls, so a step that toggles something ends where it began
        // and the caller can check the final state.
        for (std::int32_t i = 0; blocks < 2000 || i % 2 != 0; ++i) step(i);
        mix.join();
    }
    // Empties the queue of dialog requests and returns the texts of the message boxes in order.
    // Requests of other kinds are dropped, and a second call reports only what came since the
    // first.
    std::vector<std::string> warnings() {
        std::vector<std::string> out;
        for (const auto& r : plat::takeDialogRequests())
            if (r.kind == plat::DialogKind::MessageBox) out.push_back(r.text);
        return out;
    }
    fs::path root, folder;
};

// Holds copies of the items, because the menu itself is gone by the time the test looks at them.
struct SeenMenu {
    std::vector<plat::MenuItemInfo> items;
};

// A menu-opened hook for menus that run their own loop: it must close the menu from inside, or the
// call that showed it would not return. Only the first menu is recorded, so a test that reuses the
// record clears the items first.
void recordAndCancel(void* context) {
    auto* seen = static_cast<SeenMenu*>(context);
    const auto levels = plat::openMenuLevels();
    if (!levels.empty() && seen->items.empty()) seen->items = plat::menuItems(levels[0].menu);
    plat::testing::pressKey(plat::kVkEscape);
}

// Types into the prompt that opens next, then presses Enter.
const char* typing = nullptr;
// A private message in the range left to window classes, so it cannot be mistaken for a system
// message.
constexpr std::uint32_t kTypeNow = plat::kMsgUser + 9;
// Runs when the prompt's own message loop delivers the posted message. By then the prompt is open
// and has the keyboard, so the keys land in it and Enter closes it.
plat::LResult typistProc(plat::WindowH w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
    if (m == kTypeNow && typing) {
        plat::testing::typeText(typing);
        plat::testing::pressKey(plat::kVkReturn);
    }
    return plat::defWindowProc(w, m, wp, lp);
}

// Has to be called before the routine that opens the prompt, since that routine does not return
// until the prompt closes. The text is kept by pointer and must live until the message is handled;
// string literals do.
void typeIntoNextPrompt(const char* text) {
    plat::WindowClass existing;
    if (!plat::getClassInfo("VST_TEST_TYPIST", existing)) {
        plat::WindowClass wc;
        wc.className = "VST_TEST_TYPIST";
        wc.proc = typistProc;
        plat::registerClass(wc);
    }
    // The handle outlives the test that made it, but the window may not, so it is checked and made
    // again when needed. The class is likewise registered only if it is not there yet.
    static plat::WindowH typist = 0;
    if (!plat::isWindow(typist))
        typist = plat::createWindow(0, "VST_TEST_TYPIST", "", plat::kStylePopup, 0, 0, 1, 1, 0, 0, 0, nullptr);
    typing = text;
    plat::postMessage(typist, kTypeNow, 0, 0);
}

// Counts how often the plug-in was called with this opcode since its log was last set to zero.
std::int32_t calls(const vst_fixture::FixtureState& s, std::int32_t opcode) {
    std::int32_t n = 0;
    for (std::int32_t i = 0; i < s.calls; ++i) n += s.call[i].opcode == opcode;
    return n;
}

}  // namespace

// Puts three kinds of entry in the folder: a library, a directory that merely has a library's
// name, and an .ini file that names a library elsewhere. Only the first and the last may become
// modules.
TEST_F(VstHost, TheFolderEntersLibrariesAndShortcutsButNotFolders) {
    const fs::path drive = fs::temp_directory_path() / ("zv_vst_drive_" + std::to_string(getpid()));
    fs::remove_all(drive);
    fs::create_directories(drive / "x");
    fs::create_symlink(fixture("VstFxMainOnly"), drive / "x" / "y.so");
    // The shortcut holds a program path with a drive letter, so D: has to lead to the temporary
    // directory. D:\x\y.dll then stands for x/y.so there.
    ASSERT_TRUE(plat::setDriveMapping('D', drive.string()));
    fs::create_directories(folder / "b.so");
    // The line ends in CR LF, and the expected file name below has neither, so the line end must
    // not become part of the path.
    std::ofstream(folder / "c.ini", std::ios::binary) << "D:\\x\\y.dll\r\n";
    install({{"a", "VstFxEffect"}});
    std::vector<std::string> names;
    for (std::int32_t m = 0; m < fxModuleCount; ++m)
        if (fxModules.kind[m] == kFxVst) names.push_back(fxModules.displayName[m]);
    // The shortcut is listed by its own file name, "c", while its module's fileName is the path it
    // points to. The directory b.so is absent.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(std::string(fxModules.fileName[named("a")]), std::string(vstPlugInsFolder) + "a.so");
    EXPECT_EQ(std::string(fxModules.fileName[named("c")]), "D:\\x\\y.dll");
    // The shortcut's library is entered through "main", its own export.
    EXPECT_GE(patch("c"), 0);
    EXPECT_GE(patch("a"), 0);
    EXPECT_EQ(vstPatchCount, 2);
    // The libraries are released before the drive mapping and the directory they were loaded
    // through are taken away.
    UnloadFxModules();
    plat::setDriveMapping('D', "");
    fs::remove_all(drive);
}

// Covers both sides of acceptance: a refusal must leave nothing behind, and an oversized plug-in
// must be taken with only part of its outputs described.
TEST_F(VstHost, APlugInWithoutEditorIsRefusedAndFortyOutputsAreThirtyTwo) {
    install({{"NoEditor", "VstFxNoEditor"}, {"Forty", "VstFxForty"}});
    EXPECT_EQ(patch("NoEditor"), -1);
    EXPECT_EQ(warnings(), std::vector<std::string>{"Trouble Accessing PlugIn!"});
    EXPECT_EQ(fxModules.library[named("NoEditor")], 0u);
    const std::string path = fixture("VstFxNoEditor").string();
    // With RTLD_NOLOAD, dlopen gives a handle only for a library already in the process, so null
    // shows that the refusal closed it as well as clearing the module's handle.
    EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";
    EXPECT_EQ(vstPatchCount, 0);

    const std::int32_t slot = patch("Forty");
    ASSERT_GE(slot, 0);
    // The patch keeps the plug-in's own count of 40, but only 32 outputs are asked for their
    // properties. The first pair is on from the beginning.
    EXPECT_EQ(vstPatches[slot].numOutputs, 40);
    EXPECT_EQ(calls(state("Forty"), effGetOutputProperties), 32);
    EXPECT_EQ(vstPatches[slot].outEnabled[0] + vstPatches[slot].outEnabled[1], 2);
}

// Puts each request through the plug-in and compares the plain return value. Opcodes the host does
// not act on must answer 0.
TEST_F(VstHost, TheCallbackAnswersItsTable) {
    install({{"Fx", "VstFxEffect"}});
    const std::int32_t slot = patch("Fx");
    ASSERT_GE(slot, 0);
    char text[64] = {};
    struct Case {
        std::int32_t opcode, index;
        const char* canDo;
        std::intptr_t answer;
    };
    // For audioMasterPinConnected the VST convention is inverted: 0 means connected, so pins 0 and
    // 1 are in use and pin 2 is not. The audioMasterCanDo strings match by exact case, which is
    // why "SendVstTimeInfo" gets 0 where "sendVstTimeInfo" gets 1.
    for (const Case& c : std::vector<Case>{{audioMasterVersion, 0, nullptr, 2400},
                                           {audioMasterCurrentId, 0, nullptr, 0x565354},
                                           {audioMasterPinConnected, 0, nullptr, 0},
                                           {audioMasterPinConnected, 1, nullptr, 0},
                                           {audioMasterPinConnected, 2, nullptr, 1},
                                           {audioMasterGetBlockSize, 0, nullptr, 1024},
                                           {audioMasterSetOutputSampleRate, 0, nullptr, 1},
                                           {audioMasterGetVendorVersion, 0, nullptr, 1},
                                           {audioMasterCanDo, 0, "sendVstMidiEvent", 1},
                                           {audioMasterCanDo, 0, "sendVstTimeInfo", 1},
                                           {audioMasterCanDo, 0, "SendVstTimeInfo", 0},
                                           {audioMasterCanDo, 0, "receiveVstMidiEvent", 0},
                                           {audioMasterAutomate, 0, nullptr, 0},
                                           {audioMasterProcessEvents, 0, nullptr, 0},
                                           {43, 0, nullptr, 0},
                                           {99, 0, nullptr, 0}}) {
        // Copied into a writable buffer because the callback takes a plain void pointer; rows
        // without a string pass null instead.
        std::strcpy(text, c.canDo ? c.canDo : "");
        EXPECT_EQ(ask(slot, c.opcode, c.index, 0, c.canDo ? text : nullptr), c.answer) << c.opcode << " " << text;
    }
    // The block size is answered, never sent back into the asking plug-in.
    EXPECT_EQ(calls(state("Fx"), effSetBlockSize), 1);
    EXPECT_EQ(ask(slot, audioMasterGetVendorString, 0, 0, text), 1);
    EXPECT_STREQ(text, "OQA Labs");
    EXPECT_EQ(ask(slot, audioMasterGetProductString, 0, 0, text), 1);
    EXPECT_STREQ(text, "ZunVorkel");
}

// Checks the position arithmetic, the frame-rate table and the flags. The tempo segment, frame
// rate and engine state are globals, so they are set here and put back at the end.
TEST_F(VstHost, TimeInformationFollowsTheTempoSegmentAndTheRunningEngine) {
    install({{"Fx", "VstFxEffect"}});
    const std::int32_t slot = patch("Fx");
    ASSERT_GE(slot, 0);
    const TempoSegment saved = tempoSegment;
    // The segment stores tempo in thousandths of a beat per minute: 120000 is reported as 120.0.
    tempoSegment.tempo = 120000;
    tempoSegment.numerator = 3;
    tempoSegment.denominator = 8;
    tempoSegment.originSample = 1000;
    tempoSegment.samplesPerBeat = 500;
    tempoSegment.originMeasure = 2;
    tempoSegment.originBeat = 1;
    const std::int32_t all = 0xFF00 | kVstTransportPlaying | 0x1;
    struct Case {
        std::int32_t code, smpte;
    };
    // Runs through the frame-rate codes one by one. The SMPTE answers do not follow the codes'
    // order: codes 1, 7, 9 and 10 all give 3, and codes 6 and 8 give 0.
    for (const Case& c : std::vector<Case>{{1, 3}, {2, 5}, {3, 2}, {4, 4}, {5, 1}, {6, 0}, {7, 3}, {8, 0}, {9, 3}, {10, 3}}) {
        frameRateCode = static_cast<FrameRateCode>(c.code);
        vstPatches[slot].blockPosition = 500;  // a block before the segment's origin
        const auto* t = reinterpret_cast<const VstTimeInfo*>(ask(slot, audioMasterGetTime, 0, all));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->smpteFrameRate, c.smpte) << c.code;
        EXPECT_DOUBLE_EQ(t->tempo, 120.0);
        // The block lies (500 - 1000) / 500 = -1 beat from the origin. The origin itself is two
        // measures of three beats plus one beat, 7, so the position is 6. A host that treated the
        // difference as unsigned would fail here.
        EXPECT_DOUBLE_EQ(t->ppqPos, -1.0 + 2 * 3 + 1);
        EXPECT_EQ(t->timeSigNumerator, 3);
        EXPECT_EQ(t->timeSigDenominator, 8);
        EXPECT_DOUBLE_EQ(t->samplePos, 500.0);
        // The request asks for more than the host fills in. The reply flags only the five fields
        // it has, and leaves out the playing bit because the engine is stopped.
        EXPECT_EQ(t->flags, kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid | kVstSmpteValid);
    }
    engineRunning = 1;
    const auto* t = reinterpret_cast<const VstTimeInfo*>(ask(slot, audioMasterGetTime, 0, all));
    EXPECT_EQ(t->flags & kVstTransportPlaying, kVstTransportPlaying);
    // The engine is running, yet the reply carries only the flag that was asked for.
    EXPECT_EQ(reinterpret_cast<const VstTimeInfo*>(ask(slot, audioMasterGetTime, 0, kVstTempoValid))->flags,
              kVstTempoValid);
    engineRunning = 0;
    // Each patch answers from its own record; a plug-in not yet known from the host's.
    const std::int32_t other = patch("Fx");
    // The answers are pointers, so two equal values would mean that both patches share one record
    // and overwrite each other's time.
    EXPECT_NE(ask(slot, audioMasterGetTime, 0, all), ask(other, audioMasterGetTime, 0, all));
    // A null effect stands for a plug-in that calls the host from its entry point, before any
    // patch refers to it. It must still get a record, with position 0.
    const auto* unknown = reinterpret_cast<const VstTimeInfo*>(VstHostCallback(nullptr, audioMasterGetTime, 0, 0, nullptr, 0));
    ASSERT_NE(unknown, nullptr);
    EXPECT_DOUBLE_EQ(unknown->samplePos, 0.0);
    tempoSegment = saved;
    frameRateCode = static_cast<FrameRateCode>(3);
}

// The mix thread asks for the time while processing and the interface thread
// from the plug-in's editor: each is answered in a record of its own, which
// holds its answer until that thread asks again.
TEST_F(VstHost, TimeAskedOnTwoThreadsAtOnceIsAnsweredToEachInItsOwnRecord) {
    install({{"Fx", "VstFxEffect"}});
    const std::int32_t slot = patch("Fx");
    ASSERT_GE(slot, 0);
    // The loop lives in the plug-in, which asks and checks the answer the given number of times
    // and reports 0 when nothing was wrong.
    auto askTimes = reinterpret_cast<VstFixtureAskTimesFn>(
        plat::findExport(fxModules.library[vstPatches[slot].module], "VstFixtureAskTimes"));
    ASSERT_NE(askTimes, nullptr);
    AEffect* effect = vstPatches[slot].effect;
    constexpr std::int32_t kRounds = 20000;
    // Starts at -1 so that a result which was never written cannot pass as zero errors.
    std::int32_t mixWrong = -1;
    // The two threads ask for different flags about the same effect. If they shared a record, one
    // would sooner or later read the other's flags.
    std::thread mix([&] { mixWrong = askTimes(effect, kVstPpqPosValid | kVstTempoValid, kRounds); });
    const std::int32_t editorWrong = askTimes(effect, kVstTimeSigValid, kRounds);
    mix.join();
    EXPECT_EQ(mixWrong, 0);
    EXPECT_EQ(editorWrong, 0);
    // Another thread's request leaves this thread's answer as it was.
    const auto* here = reinterpret_cast<const VstTimeInfo*>(ask(slot, audioMasterGetTime, 0, kVstTempoValid));
    const VstTimeInfo* there = nullptr;
    // Calls the callback directly from a short-lived thread. Only the address it received is
    // compared afterwards, and the record behind it is not read once that thread has ended.
    std::thread other([&] {
        there = reinterpret_cast<const VstTimeInfo*>(VstHostCallback(effect, audioMasterGetTime, 0, kVstBarsValid, nullptr, 0));
    });
    other.join();
    EXPECT_NE(here, there);
    EXPECT_EQ(here->flags, kVstTempoValid);
}

// Automation plays a patch's bypass on the mix thread while the interface
// thread sends commands of its own through the block, works the editor's
// switch and paints it: each play reaches the slot it names, and the switch's
// words pass between the threads in order.
TEST_F(VstHost, BypassPlayedOnTheMixThreadBesideInterfaceCommandsReachesItsSlot) {
    install({{"Fx", "VstFxEffect"}});
    const FxModuleIndex m = named("Fx");
    // The patches sit on different channels, 3 and 7, so a command carrying one patch's slot with
    // the other's channel would not match.
    const std::int32_t played = patch("Fx", 3);
    const std::int32_t other = patch("Fx", 7);
    ASSERT_GE(played, 0);
    ASSERT_GE(other, 0);
    ShowVstEditor(m, played, static_cast<plat::WindowH>(-1));
    plat::pumpUntilIdle();
    ASSERT_NE(vstPatches[played].window, 0u);
    std::int32_t remade = 0;  // patches made again in another slot
    struct Case {
        const char* what;
        bool playsAlone;  // nothing on the interface thread touches the played slot
        std::function<void(std::int32_t)> step;
    };
    // The order matters: the second case needs the editor window opened above, and the third
    // destroys it along with the patch.
    const std::vector<Case> cases{
        {"another slot's commands", true,
         [&](std::int32_t i) {
             SendFxAutoSetValue(m, other, 7, 0, i & 1);
             SendFxAutoRefreshPatch(m, other, 7);
         }},
        {"the played slot's switch, refresh and paint", false,
         [&](std::int32_t i) {
             if (i % 2 == 0) ToggleVstBypass(played);
             else SendFxAutoBegin(m, played, 3);
             plat::invalidateRect(vstPatches[played].window, nullptr, false);
             plat::pumpUntilIdle();
         }},
        // Last: the editor goes with the patch. The new patch takes the first
        // free slot, the played one again.
        {"the played slot's patch removed and made again", false,
         [&](std::int32_t) {
             DeleteFxInstance(m, played);
             // Creation takes the first free slot, which is the one just given up because the
             // other patch keeps its own. A different slot would leave the mix thread playing to
             // an empty one.
             if (CreateFxInstance(m, 3, 0) != played) ++remade;
         }},
    };
    for (const Case& c : cases) {
        constexpr std::int32_t kPlays = 100000;
        // The mix thread waits for started, which is set after the first step, so both sides are
        // at work before the plays begin. When done is set, the interface loop ends.
        std::atomic<bool> started{false}, done{false};
        std::int32_t missed = 0;
        std::thread mix([&] {
            while (!started) std::this_thread::yield();
            for (std::int32_t i = 0; i < kPlays; ++i) {
                const std::int32_t on = i & 1;
                SendFxAutoPlayValue(m, played, 3, 0, on);
                // The value can be read back only when nothing else writes the slot's bypass. In
                // the other cases a switch by the interface thread may rightly come in between, so
                // missed stays 0 there.
                if (c.playsAlone && vstPatches[played].bypassActive.load() != on) ++missed;
            }
            done = true;
        });
        for (std::int32_t i = 0; !done; ++i) {
            c.step(i);
            started = true;
        }
        mix.join();
        EXPECT_EQ(missed, 0) << c.what;
    }
    EXPECT_EQ(remade, 0);
}

// Follows a delay through its whole life: frames are withheld after a start until the plug-in's
// delay is used up, and come back in one go when the bypass is switched on, so the stream keeps
// its total length.
TEST_F(VstHost, LatencyIsDroppedFromTheStartAndPutBackByTheBypass) {
    install({{"Fx", "VstFxEffect"}});
    const std::int32_t slot = patch("Fx");
    ASSERT_GE(slot, 0);
    // Set before start(), which takes over the delay to be dropped; 1000 frames are nearly four
    // blocks of 256.
    vstPatches[slot].effect->initialDelay = 1000;
    start(slot);
    std::vector<StereoFrame> block(32768);
    std::vector<std::int32_t> sizes;
    for (int i = 0; i < 6; ++i) sizes.push_back(process(slot, block.data(), 256 * 8) / 8);
    // Three blocks swallow 768 frames, leaving 232. The fourth loses those and gives 256 - 232 =
    // 24, and from then on blocks pass whole.
    EXPECT_EQ(sizes, (std::vector<std::int32_t>{0, 0, 0, 24, 256, 256}));
    vstPatches[slot].bypassActive = 1;
    sizes.clear();
    for (int i = 0; i < 3; ++i) sizes.push_back(process(slot, block.data(), 256 * 8) / 8);
    // The first bypassed block returns its own 256 frames plus the 1000 dropped earlier. The debt
    // is paid once, so the next blocks are plain again.
    EXPECT_EQ(sizes, (std::vector<std::int32_t>{1256, 256, 256}));

    // A put-back larger than the block limit goes out in the following blocks.
    vstPatches[slot].bypassActive = 0;
    // The override takes the place of the plug-in's own 1000 frames. It too needs a new start()
    // before it counts.
    vstPatches[slot].latencyOverrideOn = 1;
    vstPatches[slot].latencyOverride = 40000;
    start(slot);
    std::int32_t dropped = 0;
    while (vstPatches[slot].latency > 0) dropped += 256 - process(slot, block.data(), 256 * 8) / 8;
    EXPECT_EQ(dropped, 40000);
    vstPatches[slot].bypassActive = 1;
    sizes.clear();
    for (int i = 0; i < 3; ++i) sizes.push_back(process(slot, block.data(), 256 * 8) / 8);
    // The limit is 32768 frames a block. The first takes its own 256 and 32512 of the 40000; the
    // second takes its 256 and the remaining 7488, which makes 7744; the third owes nothing.
    EXPECT_EQ(sizes, (std::vector<std::int32_t>{32768, 256 + 40000 - 32512, 256}));
}

// Uses small sample values so that the rounding on the way back shows, then checks long blocks and
// 16-bit ones.
TEST_F(VstHost, BlocksComeBackAsThePlugInComputesThem) {
    install({{"Fx", "VstFxEffect"}, {"Plain", "VstFxPlain"}, {"Mono", "VstFxMono"}, {"Synth", "VstFxSynth"}});
    struct Case {
        const char* plugin;
        std::int32_t left, right, outLeft, outRight;
    };
    // At half gain 1 and 3 become 0.5 and 1.5 and come back as 0 and 2, because halves round to
    // the even number; 5 and -3 likewise give 2 and -2. The mono plug-in hears only the left side:
    // 6 gives 3 on both, where an average of 6 and 2 would give 2.
    for (const Case& c : std::vector<Case>{{"Fx", 1, 3, 0, 2}, {"Fx", 5, -3, 2, -2}, {"Plain", 5, -3, 2, -2},
                                           {"Mono", 6, 2, 3, 3}}) {
        const std::int32_t slot = patch(c.plugin);
        ASSERT_GE(slot, 0);
        vstPatches[slot].effect->setParameter(vstPatches[slot].effect, 0, 0.5f);
        start(slot);
        std::vector<StereoFrame> block(256, StereoFrame{c.left, c.right});
        EXPECT_EQ(process(slot, block.data(), 256 * 8), 256 * 8);
        EXPECT_EQ(block[255].left, c.outLeft) << c.plugin;
        EXPECT_EQ(block[255].right, c.outRight) << c.plugin;
        RemoveVstPatch(slot);
    }
    // A block longer than a channel buffer goes through in pieces.
    const std::int32_t slot = patch("Fx");
    start(slot);
    std::vector<StereoFrame> big(20000);
    // A ramp in steps of 16, mirrored on the right, makes every frame different, so a piece copied
    // to the wrong place would change the last sample.
    for (std::uint32_t i = 0; i < big.size(); ++i) big[i] = StereoFrame{std::int32_t(i * 16), -std::int32_t(i * 16)};
    vst_fixture::FixtureState& s = state("Fx");
    s.processed = 0;
    EXPECT_EQ(process(slot, big.data(), 20000 * 8), 20000 * 8);
    // A channel buffer holds 16384 frames, so 20000 go through as 16384 and then 3616.
    EXPECT_EQ(s.processed, 2);
    EXPECT_EQ(s.lastFrames, 20000 - 16384);
    // The new patch is at full gain, and values this small are exact in a float, so the last frame
    // must return unchanged.
    EXPECT_EQ(big[19999].left, 19999 * 16);
    // At 16 bits the effect runs; a soft synth leaves the buffer as it was.
    std::vector<std::int16_t> small(512, 1000);
    vstPatches[slot].effect->setParameter(vstPatches[slot].effect, 0, 0.5f);
    // 512 samples of two bytes are 256 stereo frames in 1024 bytes. The sample size is passed with
    // the block, so the patch needs no new start.
    EXPECT_EQ(process(slot, small.data(), 1024, 2), 1024);
    EXPECT_EQ(small[511], 500);
    const std::int32_t synth = patch("Synth");
    start(synth);
    std::vector<std::int16_t> keep(512, 1234);
    EXPECT_EQ(process(synth, keep.data(), 1024, 2), 1024);
    EXPECT_EQ(keep, std::vector<std::int16_t>(512, 1234));
}

TEST_F(VstHost, ConversionBackSaturatesAndNanIsSilence) {
    struct Case {
        float value;
        std::int32_t to32;
        std::int16_t to16;
    };
    // 8388608 is 2 to the 23rd, so the first two rows are half a step and one and a half steps,
    // giving 0 and 2. At 32 bits 1.0 is kept as 8388608 because there is headroom, while at 16
    // bits it stops at 32767. NaN needs its own case, as converting it to an integer is undefined
    // in C++.
    for (const Case& c : std::vector<Case>{{0.5f / 8388608.0f, 0, 0},
                                           {1.5f / 8388608.0f, 2, 0},
                                           {1.0f, 8388608, 32767},
                                           {-1.0f, -8388608, -32768},
                                           {1e6f, 2147483647, 32767},
                                           {-1e6f, -2147483647 - 1, -32768},
                                           {std::nanf(""), 0, 0}}) {
        EXPECT_EQ(VstFloatTo32(c.value, 8388608.0), c.to32) << c.value;
        EXPECT_EQ(VstFloatTo16(c.value), c.to16) << c.value;
    }
}

// Follows output pairs from the mask to the tracks. The first pair stays with the patch's own
// channel, and each further pair goes to the next track up. The table stores the pair's first
// output, with 0 for no route.
TEST_F(VstHost, SynthOutputsRouteToTracksItsPatchOwns) {
    install({{"Synth", "VstFxSynth"}});
    const std::int32_t a = patch("Synth", 4);
    ASSERT_GE(a, 0);
    EXPECT_EQ(vstPatches[a].isSynth, 1);
    EXPECT_EQ(vstPatches[a].midiCapable, 1);
    // Four outputs are two pairs. The patch is on channel 4, so outputs 2 and 3 go to track 5 and
    // track 6 gets nothing.
    ApplyVstOutputMask(a, 0xF);
    EXPECT_EQ(trackSynthOutputs[5].load(), 2);
    EXPECT_EQ(trackSynthStereo[5].load(), 1);
    EXPECT_EQ(trackSynthOutputs[6].load(), 0);
    EXPECT_EQ(VstOutputMask(a), 0xFu);

    // A block: the pair at 2 lands in the track area, the track takes it.
    start(a);
    std::vector<StereoFrame> block(256);
    EXPECT_EQ(process(a, block.data(), 256 * 8, 4, 48000), 256 * 8);
    // The fixture gives output n the level (n + 1) * 131072, so the patch's own block carries
    // outputs 0 and 1.
    EXPECT_EQ(block[0].left, 131072);
    EXPECT_EQ(block[0].right, 262144);
    std::vector<StereoFrame> trackBlock(256);
    // Reads from the middle of the block, 128 frames after its position, to show that the track
    // area is addressed by sample position. The values are three and four times the unit, outputs
    // 2 and 3.
    CopySynthTrackFrames(5, 48000 + 128, 128, trackBlock.data());
    EXPECT_EQ(trackBlock[0].left, 3 * 131072);
    EXPECT_EQ(trackBlock[0].right, 4 * 131072);
    // Bypassed, its outputs are silent for the tracks: the block is left alone.
    vstPatches[a].bypassActive = 1;
    process(a, block.data(), 256 * 8, 4, 48256);
    // The marker value 7 tells a block that was left alone from one that was filled with zeros.
    trackBlock.assign(256, StereoFrame{7, 7});
    CopySynthTrackFrames(5, 48256, 256, trackBlock.data());
    EXPECT_EQ(trackBlock[0].left, 7);
    vstPatches[a].bypassActive = 0;

    // Another synth takes track 6; releasing the first leaves it.
    const std::int32_t b = patch("Synth", 5);
    // With six outputs the first patch claims tracks 5 and 6. The second, one channel higher,
    // claims 6 and 7, and the later claim on track 6 wins: its entry is 2, the second patch's
    // pair, not 4.
    ApplyVstOutputMask(a, 0x3F);
    ApplyVstOutputMask(b, 0x3F);
    EXPECT_EQ(trackSynthOutputs[6].load(), 2);
    // Removal must clear only the tracks the patch still owns. Track 5 is freed, but track 6 now
    // belongs to the other patch.
    RemoveVstPatch(a);
    EXPECT_EQ(trackSynthOutputs[5].load(), 0);
    EXPECT_EQ(trackSynthOutputs[6].load(), 2);
    EXPECT_EQ(trackSynthOutputs[7].load(), 4);
    // Tracks past the last input track are never routed.
    const std::int32_t c = patch("Synth", 46);
    // Track 47 is the last. From channel 46 the pair at 2 still fits there, while the pair at 4
    // would need track 48 and is skipped. The patch on channel 60 reaches no track at all.
    ApplyVstOutputMask(c, 0x3F);
    EXPECT_EQ(trackSynthOutputs[47].load(), 2);
    const std::int32_t d = patch("Synth", 60);
    ApplyVstOutputMask(d, 0x3F);
    RemoveVstPatch(c);
    RemoveVstPatch(d);
    EXPECT_EQ(trackSynthOutputs[47].load(), 0);
}

// Draining runs a synth on after the end until it falls quiet. The fixture at full level never
// does and stops at the cap of 300 blocks; at level 0 the first block is already quiet.
TEST_F(VstHost, ASynthTailStopsBelowAThousandOrAfterThreeHundredBlocks) {
    install({{"Synth", "VstFxSynth"}});
    const std::int32_t slot = patch("Synth", 0);
    start(slot);
    vst_fixture::FixtureState& s = state("Synth");
    ASSERT_NE(mixWorkBuffer, nullptr);
    const std::uint32_t savedBlock = engineBlockBytes;
    // The drain takes its block size from the engine, so this global is set to 256 stereo frames
    // for the test and restored afterwards.
    engineBlockBytes = 256 * 8;
    struct Case {
        float level;
        std::int32_t blocks;
    };
    for (const Case& c : std::vector<Case>{{1.0f, 300}, {0.0f, 1}}) {
        s.synthLevel = c.level;
        EXPECT_EQ(DrainVstSynthTail(slot), c.blocks);
    }
    s.synthLevel = 1.0f;
    engineBlockBytes = savedBlock;
}

TEST_F(VstHost, MidiArrivesFromItsPort) {
    install({{"Synth", "VstFxSynth"}});
    const std::int32_t slot = patch("Synth", 0);
    start(slot);
    vst_fixture::FixtureState& s = state("Synth");
    // A device port: each record of the ring with deltaFrames 0.
    OpenMidiDevices();
    // The rings of all ports lie one after another in a single allocation, so port 2 begins two
    // ring lengths in.
    std::uint8_t* ring = midiPortRings.load() + 2 * kPortRingBytes;
    const std::uint32_t from = midiPortWritePos[2].load();
    for (std::uint32_t i = 0; i < 3; ++i) {
        // Records are eight bytes with the MIDI message in the last four. The remainder wraps the
        // index, as the current write position may be close to the ring's end.
        std::uint8_t* r = ring + (from + 8 * i) % kPortRingBytes;
        r[4] = 0x90;
        r[5] = std::uint8_t(60 + i);
        r[6] = 100;
        r[7] = 0;
    }
    vstPatches[slot].midiPort = 2;
    vstPatches[slot].portReadPos = from;
    // The write position moves only after the three records are complete and the reader has been
    // set to the old position, so exactly 24 bytes are waiting.
    midiPortWritePos[2] = (from + 24) % kPortRingBytes;
    s.events = 0;
    std::vector<StereoFrame> block(256);
    process(slot, block.data(), 256 * 8, 4, 1000);
    ASSERT_EQ(s.events, 3);
    EXPECT_EQ(s.event[2].deltaFrames, 0);
    EXPECT_EQ(std::uint8_t(s.event[2].midiData[1]), 62);
    // The reader has caught up with the writer; otherwise the next block would deliver the same
    // notes again.
    EXPECT_EQ(vstPatches[slot].portReadPos, midiPortWritePos[2].load());

    // A port of the MIDI module: events at their positions in the block.
    static std::uint8_t list[kMidiModulePortBytes];
    midiModulePortBuffers[3] = list;
    // A non-zero handle is enough to make the module count as present; its process function is
    // replaced by the one below.
    midiModule.library = 1;
    midiModule.process = [](std::int32_t, void*) {
        // Positions are in samples on the same scale as the block's, and -1 ends the list, so the
        // third entry is no event. For a block at 5000 the two others fall on frames 0 and 100.
        const std::int32_t at[3] = {5000, 5100, -1};
        for (int i = 0; i < 3; ++i) {
            std::memcpy(list + 8 * i, &at[i], 4);
            list[8 * i + 4] = 0x80;
            list[8 * i + 5] = std::uint8_t(i);
        }
    };
    // Module ports are numbered from 100 up, so 103 picks the buffer set at index 3.
    vstPatches[slot].midiPort = 103;
    s.events = 0;
    process(slot, block.data(), 256 * 8, 4, 5000);
    // Undone before the assertions, because a failing ASSERT leaves the test at once and would
    // carry the false module into the next one.
    midiModule = FxModuleBinding{};
    midiModulePortBuffers[3] = nullptr;
    ASSERT_EQ(s.events, 2);
    EXPECT_EQ(s.event[0].deltaFrames, 0);
    EXPECT_EQ(s.event[1].deltaFrames, 100);
    vstPatches[slot].midiPort = -1;
}

// The mix thread copies a synth's routed outputs into the track area while
// the multi-out menu's routine on the interface thread routes a pair on and off.
TEST_F(VstHost, AnOutputPairIsRoutedBesideTheMixThreadCopyingTheOutputs) {
    install({{"Synth", "VstFxSynth"}});
    const std::int32_t slot = patch("Synth", 4);
    ApplyVstOutputMask(slot, 0x3);
    start(slot);
    // Even steps route the pair at output 2 on and odd steps take it off again. The number of
    // steps is even, so the last one takes it off, and the mask and track 5 must be as at the
    // start.
    RunPatchBeside(slot, 48000, [slot](std::int32_t i) { EXPECT_EQ(SetVstOutputGroup(slot, 2, i % 2 == 0 ? 1 : 0), 0); });
    EXPECT_EQ(VstOutputMask(slot), 0x3u);
    EXPECT_EQ(trackSynthOutputs[5].load(), 0);
    RemoveVstPatch(slot);
}

// The mix thread puts a bypassed plug-in's dropped latency back by the
// override that the editor's options switch on the interface thread meanwhile.
TEST_F(VstHost, TheLatencyOverrideSwitchesBesideTheMixThreadPuttingTheLatencyBack) {
    install({{"Fx", "VstFxEffect"}});
    const std::int32_t slot = patch("Fx");
    vstPatches[slot].effect->initialDelay = 100;
    // The override differs from the plug-in's own delay, 300 frames against 100, so the amount to
    // put back changes with each switch.
    vstPatches[slot].latencyOverride = 300;
    start(slot);
    RunPatchBeside(slot, 0, [slot](std::int32_t) {
        ToggleVstBypass(slot);
        // Sixty-four switches leave the override as it was after each step. The bypass flips once
        // per step, and the even number of steps brings it back too, which gives the two zeros
        // checked below.
        for (std::int32_t i = 0; i < 64; ++i) RunVstOptionsCommand(slot, 17614);
    });
    EXPECT_EQ(vstPatches[slot].latencyOverrideOn, 0);
    EXPECT_EQ(vstPatches[slot].bypassActive.load(), 0);
}

// The menu's first item, or its last when the context says so.
void ClickFirstOrLastItem(void* context) {
    const auto levels = plat::openMenuLevels();
    if (levels.empty() || levels[0].items.empty()) return;
    // The context is read when the menu opens, so the test can change its flag before each menu
    // without setting the hook again.
    const plat::Rect r = *static_cast<bool*>(context) ? levels[0].items.back() : levels[0].items.front();
    plat::testing::clickAt({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

// The mix thread hands a synth its port's events under fxPatchLock while the
// MIDI-in menu on the interface thread moves the synth between ports.
TEST_F(VstHost, TheMidiInMenuMovesASynthBetweenPortsBesideTheMixThreadReadingIt) {
    install({{"Synth", "VstFxSynth"}});
    const std::int32_t slot = patch("Synth", 0);
    start(slot);
    ShowVstEditor(named("Synth"), slot, static_cast<plat::WindowH>(-1));
    midiModule.library = 1;  // its virtual ports close the menu
    std::atomic<bool> done{false};
    std::thread mix([&] {
        std::vector<StereoFrame> block(256);
        // Runs until the menus are done rather than for a fixed number of blocks, since clicking
        // through the menus decides how long the test takes.
        while (!done) {
            std::lock_guard<plat::Lock> hold(fxPatchLock);
            process(slot, block.data(), 256 * 8, 4, 1000);
        }
    });
    bool last = false;
    plat::setMenuOpenedHook(ClickFirstOrLastItem, &last);
    for (std::int32_t i = 0; i < 20; ++i) {
        last = i % 2 == 0;
        ShowSoftSynthMidiInMenu(slot);
        // The last item is the highest port of the MIDI module and the first is no port, -1.
        // Taking them in turn makes every click a real change.
        EXPECT_EQ(vstPatches[slot].midiPort, last ? kVirtualMidiPortFirst + kMidiModulePorts - 1 : -1) << i;
    }
    plat::setMenuOpenedHook(nullptr, nullptr);
    // The thread is stopped before the module is reset below, as its blocks may read the module
    // until then.
    done = true;
    mix.join();
    midiModule = FxModuleBinding{};
    vstPatches[slot].midiPort = -1;
}

// Walks through the editor's life in one go: placement, a second show, the topmost option, the
// latency prompt, hiding, and the program and MIDI-in menus.
TEST_F(VstHost, TheEditorWindowShowsOnceAndItsMenusAct) {
    install({{"Fx", "VstFxEffect"}, {"Programs", "VstFxPrograms"}, {"Synth", "VstFxSynth"}});
    const std::int32_t slot = patch("Fx");
    ShowVstEditor(named("Fx"), slot, static_cast<plat::WindowH>(-1));
    VstPatch& p = vstPatches[slot];
    ASSERT_NE(p.window, 0u);
    const plat::WindowH first = p.window;
    plat::Rect r{};
    plat::getWindowRect(p.window, r);
    EXPECT_EQ(r.left, 40);
    // Headless: the host's own page, the plug-in's editor never opened.
    EXPECT_EQ(calls(state("Fx"), effEditOpen), 0);
    EXPECT_EQ(p.editorWidth, PluginStripWidth());
    // Showing an editor that is already open must keep the window, not make a second one for the
    // same patch.
    ShowVstEditor(named("Fx"), slot, static_cast<plat::WindowH>(-1));
    EXPECT_EQ(p.window, first);

    // Reads the live window style, so the checks compare what the window really does with the flag
    // stored in the patch.
    const auto topmost = [&] { return (plat::getWindowLong(p.window, plat::kWindowLongExStyle) & plat::kExStyleTopmost) != 0; };
    EXPECT_TRUE(topmost());
    RunVstOptionsCommand(slot, 17610);
    EXPECT_FALSE(topmost());
    EXPECT_EQ(p.notTopmost, 1);
    RunVstOptionsCommand(slot, 17610);
    EXPECT_TRUE(topmost());

    // The latency prompt takes six characters; a negative entry is 0.
    struct Case {
        const char* typed;
        std::uint32_t stored;
    };
    // The seventh character of "1234567" is not accepted, which leaves 123456 and makes 999999 the
    // largest possible entry.
    for (const Case& c : std::vector<Case>{{"1234567", 123456}, {"999999", 999999}, {"-5", 0}}) {
        typeIntoNextPrompt(c.typed);
        AskVstLatencyCompensation(slot);
        EXPECT_EQ(p.latencyOverride, c.stored) << c.typed;
    }
    HideVstEditor(slot);
    EXPECT_EQ(p.window, 0u);
    // The position is kept when the window goes, so the editor can open again where it stood.
    EXPECT_EQ(p.winLeft, 40);

    // 300 programs list 270, 32 a column.
    const std::int32_t many = patch("Programs");
    ShowVstEditor(named("Programs"), many, static_cast<plat::WindowH>(-1));
    SeenMenu seen;
    plat::setMenuOpenedHook(recordAndCancel, &seen);
    ShowVstProgramMenu(many);
    // The menu stops at 270 of the 300 programs. Item 32 is the 33rd and starts the second column.
    // Labels count from 1 and programs from 0, hence "Preset# 01" for P0, which is ticked as the
    // current program.
    ASSERT_EQ(seen.items.size(), 270u);
    EXPECT_EQ(seen.items[0].text, "Preset# 01 - P0");
    EXPECT_TRUE(seen.items[32].breaksColumn());
    EXPECT_TRUE(seen.items[0].checked());

    // The first synth's port is greyed in the second's menu.
    const std::int32_t s1 = patch("Synth", 2), s2 = patch("Synth", 3);
    ShowVstEditor(named("Synth"), s2, static_cast<plat::WindowH>(-1));
    vstPatches[s1].midiPort = 0;
    // The hook records only into an empty list, so without this the items of the program menu
    // would be checked again.
    seen.items.clear();
    ShowSoftSynthMidiInMenu(s2);
    plat::setMenuOpenedHook(nullptr, nullptr);
    ASSERT_GE(seen.items.size(), 3u);
    EXPECT_TRUE(seen.items[0].checked());
    // The device entries depend on the machine, so they are checked only where there is a MIDI
    // input. The first item, ticked because this synth has no port, is there either way.
    if (plat::midiInDeviceCount() > 0) {
        EXPECT_EQ(seen.items[2].id, 10001u);
        EXPECT_TRUE(seen.items[2].grayed());
    }
    vstPatches[s1].midiPort = -1;
}

// Goes from the single state, which is either the plug-in's own chunk or a list of parameters, to
// the block that wraps the states of whole patches.
TEST_F(VstHost, StatesSaveTheirFormsAndAreCheckedOnLoading) {
    install({{"Fx", "VstFxEffect"}, {"Chunks", "VstFxChunks"}});
    std::vector<std::uint8_t> buffer(4 << 20);
    const std::int32_t chunks = patch("Chunks");
    vst_fixture::FixtureState& cs = state("Chunks");
    EXPECT_EQ(SaveVstStateToBuffer(chunks, buffer.data(), std::uint32_t(buffer.size())), 64u);
    cs.chunkBytes = 2097152;
    // The buffer has room for 4 MB, so it is the size of the chunk itself that makes saving give
    // up and return 0.
    EXPECT_EQ(SaveVstStateToBuffer(chunks, buffer.data(), std::uint32_t(buffer.size())), 0u);
    cs.chunkBytes = 64;

    const std::int32_t fx = patch("Fx");
    AEffect* e = vstPatches[fx].effect;
    for (int i = 0; i < 10; ++i) e->setParameter(e, i, 0.1f * float(i));
    // A parameter state is a header of 264 bytes, whose last word at 260 is the count, followed by
    // a float for each parameter: 264 + 10 * 4 = 304.
    ASSERT_EQ(SaveVstStateToBuffer(fx, buffer.data(), std::uint32_t(buffer.size())), 304u);
    EXPECT_EQ(LoadLe32(buffer.data() + 260), 10u);
    // Twelve stored into ten are refused; eight set parameters 0-7.
    std::vector<std::uint8_t> twelve(264 + 48, 0), eight(264 + 32, 0);
    StoreLe32(twelve.data() + 260, 12);
    StoreLe32(eight.data() + 260, 8);
    const float v = 0.75f;
    for (int i = 0; i < 8; ++i) std::memcpy(eight.data() + 264 + 4 * i, &v, 4);
    plat::takeDialogRequests();
    EXPECT_EQ(LoadVstStateFromBuffer(fx, twelve.data(), std::uint32_t(twelve.size()), 0), 1);
    EXPECT_EQ(warnings(), std::vector<std::string>{"Incorrect Preset Data Format!"});
    EXPECT_EQ(LoadVstStateFromBuffer(fx, eight.data(), std::uint32_t(eight.size()), 0), 0);
    EXPECT_FLOAT_EQ(e->getParameter(e, 7), 0.75f);
    // A shorter list is allowed and leaves the rest alone: parameter 8 still has the 0.8 set
    // above.
    EXPECT_FLOAT_EQ(e->getParameter(e, 8), 0.8f);
    // A count that runs past the data is refused too.
    StoreLe32(eight.data() + 260, 9);
    EXPECT_EQ(LoadVstStateFromBuffer(fx, eight.data(), std::uint32_t(eight.size()), 0), 1);

    // One patch of 304 bytes: 32 + 160 + 304 + 4.
    fxCallBlock.stateCapacity = std::int32_t(buffer.size());
    // Instance -1 asks for all patches of the module. The size is returned and also left in
    // cmdArg1.
    EXPECT_EQ(SaveVstPatchState(named("Fx"), -1, buffer.data()), 500);
    EXPECT_EQ(fxCallBlock.cmdArg1, 500);
    vstPatches[fx].bypassRequested = 1;
    vstPatches[fx].latencyOverrideOn = 1;
    vstPatches[fx].latencyOverride = 77;
    VstDispatch(fx, effSetProgram, 0, 1);
    const std::int32_t n = SaveVstPatchState(named("Fx"), -1, buffer.data());
    // Empties the slot so that the loads below have to make the patch themselves, and a refused
    // one is visible as a module of -1.
    RemoveVstPatch(fx);
    // Damaged copies take nothing: a slot out of range, a length past the end.
    std::vector<std::uint8_t> bad(buffer.begin(), buffer.begin() + n);
    // A patch record begins with its slot number, directly after the 32-byte header.
    StoreLe32(bad.data() + 32, 200);
    EXPECT_EQ(LoadVstPatchState(named("Fx"), -1, n, bad.data()), 0);
    EXPECT_EQ(vstPatches[fx].module, -1);
    bad.assign(buffer.begin(), buffer.begin() + n);
    // The last word of the 160-byte record is the length of the state behind it.
    StoreLe32(bad.data() + 32 + 156, 100000);
    EXPECT_EQ(LoadVstPatchState(named("Fx"), -1, n, bad.data()), 0);
    EXPECT_EQ(vstPatches[fx].module, -1);
    // One byte short of the header, so there is nothing to read and the call fails outright.
    EXPECT_EQ(LoadVstPatchState(named("Fx"), -1, 31, buffer.data()), 1);
    ASSERT_EQ(LoadVstPatchState(named("Fx"), -1, n, buffer.data()), 0);
    ASSERT_EQ(vstPatches[fx].module, named("Fx"));
    EXPECT_EQ(vstPatches[fx].bypassRequested, 1);
    EXPECT_EQ(vstPatches[fx].latencyOverride, 77u);
    EXPECT_EQ(VstDispatch(fx, effGetProgram), 1);
    EXPECT_FLOAT_EQ(vstPatches[fx].effect->getParameter(vstPatches[fx].effect, 7), 0.75f);
    std::vector<std::uint8_t> again(buffer.size());
    // Saving again must give the same bytes, which shows that the load lost none of the stored
    // fields.
    EXPECT_EQ(SaveVstPatchState(named("Fx"), -1, again.data()), n);
    EXPECT_EQ(std::vector<std::uint8_t>(again.begin(), again.begin() + n),
              std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + n));
}

TEST_F(VstHost, SeededDamagedPatchBlocksLoadOrAreRefusedLeavingThePatchesWhole) {
    install({{"Fx", "VstFxEffect"}, {"Synth", "VstFxSynth"}, {"Chunks", "VstFxChunks"}});
    std::vector<SavedBlock> saved;
    std::vector<std::uint8_t> buffer(1 << 20);
    fxCallBlock.stateCapacity = std::int32_t(buffer.size());
    const std::int32_t fx = patch("Fx", 2), synth = patch("Synth", 4), chunks = patch("Chunks", 10);
    // A second synth makes the all-patches form of that module hold two records, so damage to the
    // first can also shift where the second is read.
    patch("Synth", 20);
    ApplyVstOutputMask(synth, 0xF);
    vstPatches[synth].midiPort = 0;
    // Saves each module in both forms, all patches and one patch. The order of the resulting six
    // blocks matters: the synth's all-patches form at index 2 is used again below.
    for (const auto& [name, slot] : {std::pair{"Fx", fx}, std::pair{"Synth", synth}, std::pair{"Chunks", chunks}})
        for (std::int32_t instance : {-1, slot}) {
            const std::int32_t n = SaveVstPatchState(named(name), instance, buffer.data());
            ASSERT_GT(n, 32) << name;
            saved.push_back({named(name), instance, {buffer.begin(), buffer.begin() + n}});
        }
    const auto removeAll = [] {
        for (std::int32_t s = 0; s < kVstPatchSlots; ++s)
            if (vstPatches[s].module != -1) RemoveVstPatch(s);
    };
    const std::uint64_t rounds = LoadDamagedCopies(saved, 0x5757A7Eu, [&](const SavedBlock& s, std::vector<std::uint8_t>& v, std::mt19937&) {
        removeAll();
        // The one-patch form needs its patch in its slot.
        if (s.instance != -1) {
            // With the slots just emptied, the new patch must get slot 0, and the load below is
            // aimed there.
            fxCallBlock.cmdArg0 = 4;
            fxCallBlock.cmdArg1 = 4;
            AddVstPatch(s.module);
            ASSERT_EQ(fxCallBlock.newInstance, 0);
            if (s.instance != 0) StoreLe32(v.data(), 0);  // keeps nothing: the tag breaks
        }
        const std::int32_t r = LoadVstPatchState(s.module, s.instance == -1 ? -1 : 0, std::int32_t(v.size()), v.data());
        ASSERT_TRUE(r == 0 || r == 1);
        // Whatever the damage did, the tables must agree: every live patch belongs to this module
        // and has an effect, the counter equals the number of live slots, and no track names a
        // slot without a patch as its owner.
        std::int32_t live = 0;
        for (std::int32_t slot = 0; slot < kVstPatchSlots; ++slot) {
            const VstPatch& p = vstPatches[slot];
            if (p.module == -1) continue;
            ++live;
            ASSERT_EQ(p.module, s.module);
            ASSERT_NE(p.effect, nullptr);
            ASSERT_LE(p.latencyOverride, kVstLatencyLimit);
        }
        ASSERT_EQ(live, vstPatchCount);
        for (std::int32_t t = 0; t < 48; ++t) {
            const std::int32_t owner = trackSynthOwner[t];
            ASSERT_TRUE(owner == -1 || (owner >= 0 && owner < kVstPatchSlots && vstPatches[owner].module != -1))
                << "track " << t;
        }
    });
    removeAll();
    // A synth's channel at the ends of the word routes no track it does not reach.
    for (std::int32_t channel : {0x7FFFFFFF, std::int32_t(0x80000000), -3, 46, 47, 48}) {
        SCOPED_TRACE(channel);
        std::vector<std::uint8_t> v = saved[2].block;
        // Overwrites the channel in the first patch record, eight bytes into it.
        StoreLe32(v.data() + 32 + 8, std::uint32_t(channel));
        ASSERT_EQ(LoadVstPatchState(saved[2].module, -1, std::int32_t(v.size()), v.data()), 0);
        for (std::int32_t t = 0; t < 48; ++t) {
            // Worked in 64 bits because adding 4 to the largest channel would overflow. Four
            // outputs have one pair beyond the first, so a patch on 46 may own track 47, while one
            // on 47 or 48 may own none.
            const bool reached = t > channel && t < std::int64_t(channel) + 4;
            EXPECT_TRUE(trackSynthOwner[t] != synth || reached) << t;
        }
        removeAll();
    }
    EXPECT_GE(rounds, 150u);
}

TEST_F(VstHost, APresetWithoutAMaskLoadsAsParametersIntoAChunkPlugIn) {
    install({{"Chunks", "VstFxChunks"}});
    const std::int32_t slot = patch("Chunks");
    vst_fixture::FixtureState& s = state("Chunks");
    // A preset file is a header of 512 bytes followed by the state, here 264 bytes and ten floats.
    // The words left at zero include the plug-in's mask at 176.
    std::vector<std::uint8_t> file(512 + 264 + 40, 0);
    StoreLe32(file.data(), 264 + 40);
    std::memcpy(file.data() + 16, "VST PRESET", 10);
    std::strcpy(reinterpret_cast<char*>(file.data() + 48), "Chunks");
    StoreLe32(file.data() + 188, 0xFFFFFFFFu);
    StoreLe32(file.data() + 512 + 260, 10);
    const float v = 0.25f;
    for (int i = 0; i < 10; ++i) std::memcpy(file.data() + 512 + 264 + 4 * i, &v, 4);
    std::string presets;
    ASSERT_TRUE(plat::hostPathFromProgramPath(vstPresetsFolder, presets));
    fs::create_directories(fs::path(presets) / "Chunks");
    const fs::path path = fs::path(presets) / "Chunks" / "old.vsp";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // it is loaded.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    s.setChunkBytes = 0;
    // Queued beforehand: it is the answer to the file dialog that the next call opens.
    plat::queueDialogPath(path.string());
    LoadVstPresetFile(slot);
    // No chunk reached the plug-in although it works with chunks; the data went in as parameters,
    // as the value checked next confirms.
    EXPECT_EQ(s.setChunkBytes, 0u);
    AEffect* e = vstPatches[slot].effect;
    EXPECT_FLOAT_EQ(e->getParameter(e, 9), 0.25f);

    // Saved from the plug-in, the preset names it and carries its mask and program.
    plat::queueDialogPath((fs::path(presets) / "Chunks" / "new.vsp").string());
    SaveVstPresetFile(slot);
    std::ifstream in(fs::path(presets) / "Chunks" / "new.vsp", std::ios::binary);
    std::vector<char> saved((std::istreambuf_iterator<char>(in)), {});
    // The header again, followed by the fixture's 64-byte chunk in place of a parameter list.
    ASSERT_EQ(saved.size(), 512u + 64);
    // The tag field is 31 characters: ten of text, twenty spaces and a closing zero.
    EXPECT_EQ(std::string(saved.data() + 16, 31), std::string("VST PRESET") + std::string(20, ' ') + '\0');
    EXPECT_STREQ(saved.data() + 48, "Chunks");
    EXPECT_EQ(LoadLe32(reinterpret_cast<std::uint8_t*>(saved.data()) + 176), 0x4F4D534Bu);
    EXPECT_EQ(LoadLe32(reinterpret_cast<std::uint8_t*>(saved.data()) + 180), 3u);
    // A preset of another plug-in changes nothing.
    std::strcpy(reinterpret_cast<char*>(file.data() + 48), "Other");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    plat::takeDialogRequests();
    plat::queueDialogPath(path.string());
    LoadVstPresetFile(slot);
    EXPECT_EQ(warnings(), std::vector<std::string>{"Incorrect Preset Format For This PlugIn!"});
}

TEST_F(VstHost, DamagedPresetFilesLoadInsideTheirRangesOrAreRefused) {
    install({{"Fx", "VstFxEffect"}, {"Chunks", "VstFxChunks"}, {"Synth", "VstFxSynth"}});
    std::string presets;
    ASSERT_TRUE(plat::hostPathFromProgramPath(vstPresetsFolder, presets));
    struct Saved {
        const char* name;
        std::int32_t slot;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Saved> saved;
    for (const char* name : {"Fx", "Chunks", "Synth"}) {
        // The patches stay alive for the whole test, and each damaged file is loaded over whatever
        // the one before it left behind.
        const std::int32_t slot = patch(name, 4);
        AEffect* e = vstPatches[slot].effect;
        // Gives the parameters different values, with parameter 0 at 0.0 and the program at 1,
        // which the expectations below rely on.
        for (int i = 0; i < e->numParams; ++i) e->setParameter(e, i, 0.1f * float(i));
        VstDispatch(slot, effSetProgram, 0, 1);
        const fs::path path = fs::path(presets) / name / "good.vsp";
        plat::queueDialogPath(path.string());
        SaveVstPresetFile(slot);
        std::ifstream in(path, std::ios::binary);
        saved.push_back({name, slot, {std::istreambuf_iterator<char>(in), {}}});
        ASSERT_GT(saved.back().bytes.size(), 512u) << name;
    }
    plat::takeDialogRequests();
    const std::vector<std::string> allowed = {"Trouble Reading File!", "Incorrect Preset Format For This PlugIn!",
                                              "Incorrect Preset Data Format!"};
    // Loads the bytes as a preset of the saved patch; every program the
    // plug-in is handed on the way is one of its own.
    const auto loadBytes = [&](const Saved& s, const std::vector<std::uint8_t>& bytes) {
        const fs::path path = fs::path(presets) / s.name / "damaged.vsp";
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        plat::queueDialogPath(path.string());
        vst_fixture::FixtureState& log = state(s.name);
        // Cleared so that only the program changes of this load are examined.
        log.calls = 0;
        LoadVstPresetFile(s.slot);
        for (std::int32_t i = 0; i < log.calls && i < 8192; ++i) {
            if (log.call[i].opcode != effSetProgram) continue;
            EXPECT_TRUE(log.call[i].value >= 0 && log.call[i].value < vstPatches[s.slot].effect->numPrograms)
                << log.call[i].value;
        }
    };
    // Targeted: the stored program and parameter words at the edges of their ranges.
    {
        // The plug-in stands at program 1 before each case, and a stored program outside its range
        // must leave it there.
        const Saved& fx = saved[0];
        AEffect* e = vstPatches[fx.slot].effect;
        struct Case {
            std::size_t at;  // from the start of the file
            std::uint32_t word;
            std::int32_t program;
            float parameter0;
        } cases[] = {
            {200, 0x7FFFFFFFu, 1, 0.0f},            // a program far past the plug-in's
            {200, 0xFFFFFFFFu, 1, 0.0f},            // a program below the first
            {512 + 256, 5, 1, 0.0f},                // the state's own program past the plug-in's
            {512 + 264, 0x7FC00000u, 1, 0.5f},      // a parameter that is no number keeps its value
            {512 + 264, 0x40000000u, 1, 1.0f},      // 2.0 is held to 1
            {512 + 264, 0xBF000000u, 1, 0.0f},      // -0.5 is held to 0
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.at);
            std::vector<std::uint8_t> bytes = fx.bytes;
            StoreLe32(bytes.data() + c.at, c.word);
            // Set to a value different from the stored 0.0, so that a parameter kept (0.5) can be
            // told from one that was loaded.
            e->setParameter(e, 0, 0.5f);
            loadBytes(fx, bytes);
            EXPECT_EQ(warnings(), std::vector<std::string>{});
            EXPECT_EQ(VstDispatch(fx.slot, effGetProgram), c.program);
            if (c.at >= 512 + 264) {
                EXPECT_FLOAT_EQ(e->getParameter(e, 0), c.parameter0);
            }
        }
    }
    std::mt19937 rng(0x5B5F11Eu);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    std::uint64_t round = 0;
    // Does at least 200 rounds and goes on until 1.5 seconds are over. The seed makes the sequence
    // of damage repeatable; only its length depends on the machine.
    for (; round < 200 || std::chrono::steady_clock::now() < until; ++round) {
        SCOPED_TRACE(round);
        const Saved& s = saved[round % saved.size()];
        std::vector<std::uint8_t> bytes = s.bytes;
        test_support::mutateBytes(bytes, rng);
        loadBytes(s, bytes);
        for (const std::string& w : warnings()) ASSERT_NE(std::find(allowed.begin(), allowed.end(), w), allowed.end()) << w;
        const VstPatch& p = vstPatches[s.slot];
        ASSERT_NE(p.effect, nullptr);
        ASSERT_LE(p.latencyOverride, kVstLatencyLimit);
        const std::intptr_t program = VstDispatch(s.slot, effGetProgram);
        ASSERT_TRUE(program >= 0 && program < p.effect->numPrograms) << program;
        for (int i = 0; i < p.effect->numParams; ++i) {
            const float v = p.effect->getParameter(p.effect, i);
            // Both comparisons are false for NaN, so this also catches a value that is no number.
            ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << i << " " << v;
        }
    }
    RecordProperty("rounds", std::to_string(round));
}

TEST_F(VstHost, HeadlessTheChildShowsTheHostsParameterPage) {
    install({{"Fx", "VstFxEffect"}});
    const std::int32_t slot = patch("Fx");
    ShowVstEditor(named("Fx"), slot, static_cast<plat::WindowH>(-1));
    plat::pumpUntilIdle();
    const VstPatch& p = vstPatches[slot];
    ASSERT_NE(p.editorWindow, 0u);
    EXPECT_EQ(p.editorOpen, 0);
    // Ten rows of 18 pixels with 4 pixels of margin make 184.
    EXPECT_EQ(p.editorHeight, 4 + 18 * 10);
    // A click on a row's bar sets that parameter to where it fell.
    struct Case {
        std::int32_t row, x;
        float value;
    };
    // The bar begins at x = 280 and is 110 pixels wide: 55 pixels in is 0.5, 11 is 0.1, and the
    // far end is 1.0.
    for (const Case& c : std::vector<Case>{{0, 280 + 55, 0.5f}, {3, 280 + 11, 0.1f}, {9, 280 + 110, 1.0f}}) {
        // The middle of the row: 2 pixels of margin, the rows above and half of 18. For row 3 that
        // is 2 + 54 + 9 = 65.
        const std::int32_t y = 2 + c.row * 18 + 9;
        plat::sendMessage(p.editorWindow, plat::kMsgLButtonDown, 1, plat::LParam((y << 16) | c.x));
        EXPECT_NEAR(p.effect->getParameter(p.effect, c.row), c.value, 1e-6) << c.row;
    }
    plat::invalidateRect(p.editorWindow, nullptr, true);
    plat::pumpUntilIdle();
    const std::string shots = fs::temp_directory_path() / ("zv_vst_page_" + std::to_string(getpid()));
    fs::create_directories(shots);
    const std::shared_ptr<plat::Surface> desk = plat::composeScreen();
    plat::Point at{0, 0};
    // The picture covers the whole desktop, so the page's origin is needed to find its pixels.
    plat::clientToScreen(p.editorWindow, at);
    // Row 0's bar is half filled: white to its middle, black past it.
    EXPECT_EQ(desk->row(at.y + 2 + 9)[at.x + 280 + 20] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(desk->row(at.y + 2 + 9)[at.x + 280 + 90] & 0xFFFFFF, 0x000000u);
    EXPECT_TRUE(plat::screenshotPng(shots + "/vst_generic_page.png"));
    std::printf("screenshot: %s/vst_generic_page.png\n", shots.c_str());
}

TEST_F(VstHost, HeadlessParameterPageOfAnAbsurdCountFitsTheDesktop) {
    install({{"Fx", "VstFxEffect"}});
    // The rows that fit once the strip, the two borders and the margin are taken off the desktop's
    // height; a part of a row does not count.
    const std::int32_t fit = (desktopHeight - PluginStripHeight() - 2 * dlgBorderHeight - 4) / 18;
    struct Case {
        std::int32_t reported, rows;
    };
    // The largest count would overflow 32 bits if it were multiplied by the row height before
    // being limited, and a negative one must give an empty page.
    for (const Case& c : std::vector<Case>{{100000, fit}, {2147483647, fit}, {-7, 0}, {3, 3}}) {
        const std::int32_t slot = patch("Fx");
        VstPatch& p = vstPatches[slot];
        // Changed in the effect itself after the patch was made, so the page meets the count when
        // it is built.
        p.effect->numParams = c.reported;
        vst_fixture::FixtureState& s = state("Fx");
        ShowVstEditor(named("Fx"), slot, static_cast<plat::WindowH>(-1));
        // Cleared after the window is up, so the names counted below come from painting the page.
        s.calls = 0;
        plat::invalidateRect(p.editorWindow, nullptr, true);
        plat::pumpUntilIdle();
        plat::Rect outer{};
        ASSERT_TRUE(plat::getWindowRect(p.window, outer)) << c.reported;
        EXPECT_EQ(p.editorHeight, 4 + 18 * c.rows) << c.reported;
        EXPECT_LE(outer.bottom - outer.top, desktopHeight) << c.reported;
        // Only the rows shown are asked for their names.
        std::int32_t names = 0;
        for (std::int32_t i = 0; i < s.calls; ++i) names += s.call[i].opcode == effGetParamName;
        EXPECT_EQ(names, c.rows) << c.reported;
        HideVstEditor(slot);
        RemoveVstPatch(slot);
    }
}
