// Native effect modules through the host: the list file, the words a module
// finds in the block, the command layer's routing and neutral answers, the
// use counts, and the engine and state broadcasts, against modules of the
// tests' own that log every call.
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/app_fixture.h"

#include "app/config_files.h"
#include "app/locks.h"
#include "app/preferences.h"
#include "app/main_menu.h"
#include "app/view_management.h"
#include "sync/stations.h"
#include "platform/gfx/surface.h"
#include "platform/ui/paint.h"
#include "app/skin_drawing.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/menu.h"
#include "app/program_resources.h"
#include "platform/base/time.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/mixer_params.h"
#include "platform/fs/paths.h"
#include "platform/plugin/library.h"
#include "plugins/fx_modules.h"
#include "plugins/module_hosts.h"
#include "session/session_file.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"
#include "app/main_window.h"
#include "mixer/mixer_params.h"
#include "platform/testing/testing.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/controls/control_messages.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/ui/window.h"
#include "session/session_tables.h"
#include "session/snap_grid.h"
#include "session/sound_files.h"
#include "session/undo.h"
#include "views/multitrack.h"

namespace fs = std::filesystem;

namespace {

// One logged call: the command and a copy of the whole block as it stood when the module was
// called. The struct is laid over the raw memory a fixture module exports, so its fields, their
// order and FxCallBlock itself must match what the module was built with.
struct Call {
    std::int32_t command;
    FxCallBlock block;
};

// The log of one fixture module, read through its own exports.
class FixtureModule {
public:
    // The tests read calls the host made, so this load has to reach the same image the host
    // loaded, with the same log. That is why the path is the one inside the test's own folder. A
    // handle of 0 means the load failed.
    explicit FixtureModule(const fs::path& library) : handle_(plat::loadLibrary(library.string())) {}
    ~FixtureModule() {
        if (handle_ != 0) plat::freeLibrary(handle_);
    }
    // The destructor gives the library handle back, so a copy would free the same handle twice.
    FixtureModule(const FixtureModule&) = delete;
    FixtureModule& operator=(const FixtureModule&) = delete;
    // Returns a copy of the log, so a test can keep one set of calls while it clears the log or
    // provokes new ones. Without the export the count stays 0 and the pointer null, which gives an
    // empty vector.
    std::vector<Call> calls() const {
        using LogFn = std::size_t (*)(const void**);
        const auto fn = reinterpret_cast<LogFn>(plat::findExport(handle_, "FixtureLog"));
        const void* data = nullptr;
        const std::size_t n = fn != nullptr ? fn(&data) : 0;
        const auto* c = static_cast<const Call*>(data);
        return std::vector<Call>(c, c + n);
    }
    std::vector<std::int32_t> commands() const {
        std::vector<std::int32_t> out;
        for (const Call& c : calls()) out.push_back(c.command);
        return out;
    }
    // Most checks clear the log just before the step under test, because loading a module and
    // creating an instance are logged too.
    void clear() const {
        using ClearFn = void (*)();
        if (auto fn = reinterpret_cast<ClearFn>(plat::findExport(handle_, "FixtureClearLog"))) fn();
    }
    // Sets the request code the module sends from inside its next processing call; 0 switches that
    // off again.
    void requestFromProcess(std::int32_t code) const {
        using Fn = void (*)(std::int32_t);
        if (auto fn = reinterpret_cast<Fn>(plat::findExport(handle_, "FixtureRequestFromProcess"))) fn(code);
    }
    // Sets how the module answers from now on. The values live in the module, so a test that
    // changes them puts back 0, -1, 0 when it is done.
    void behave(std::int32_t refuse, std::int32_t keyTrack, std::int32_t shorten) const {
        using BehaveFn = void (*)(std::int32_t, std::int32_t, std::int32_t);
        if (auto fn = reinterpret_cast<BehaveFn>(plat::findExport(handle_, "FixtureBehave"))) fn(refuse, keyTrack, shorten);
    }

private:
    plat::LibraryH handle_;
};

// Gives each test a private folder that serves as both the plug-in folder and the program folder.
// The list file, the modules and the group file then all come from there, and the two global paths
// are put back afterwards.
class FxModules : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        start();
        // Process id and test name together keep tests that run at the same time out of each
        // other's folder.
        folder = fs::temp_directory_path() / ("zv_fx_" + std::to_string(getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so a folder left by a broken-off run is emptied
        // first.
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The folder holds links ending in .so while the list files name the same modules with
        // .dll, so loading an entry depends on the host turning one ending into the other.
        for (const char* name : {"FxFixtureGain", "FxFixtureOther", "FxFixtureNoInit"})
            fs::create_symlink(fs::path(ZV_FX_FIXTURES) / (std::string(name) + ".so"), folder / (std::string(name) + ".so"));
        saved = nativePlugInsFolder;
        // The path goes in as a program path with a closing backslash, so a file name can be put
        // straight behind it. programFolder gets the very same text below.
        std::snprintf(nativePlugInsFolder, sizeof nativePlugInsFolder, "%s\\",
                      plat::programPathFromHostPath(folder.string()).c_str());
        // The group file is written beside the program: in the shared bin
        // folder, tests running side by side would read each other's.
        savedProgramFolder = programFolder;
        std::snprintf(programFolder, sizeof programFolder, "%s", nativePlugInsFolder);
    }
    void TearDown() override {
        // The modules go first, while their files and both folder settings are still in place. The
        // folder itself is deleted last, after the application has been taken down.
        UnloadFxModules();
        std::snprintf(programFolder, sizeof programFolder, "%s", savedProgramFolder.c_str());
        std::snprintf(nativePlugInsFolder, sizeof nativePlugInsFolder, "%s", saved.c_str());
        AppTest::TearDown();
        fs::remove_all(folder);
    }
    void writeList(const std::string& text) {
        // Binary mode keeps CR LF, lone LF and embedded NUL bytes exactly as a test wrote them.
        // The temporary stream closes at the end of the statement, so the whole text is on disk
        // before a loader opens it.
        std::ofstream(folder / "ZunVorkelFx_Native.ini", std::ios::binary) << text;
    }
    // The two modules loaded as entries 0 and 1.
    void loadBoth() {
        writeList("FxFixtureGain.dll\r\nFxFixtureOther.dll\r\n");
        // A failed ASSERT in a helper leaves the helper and not the test, so the caller still runs
        // on after a failure here.
        ASSERT_EQ(LoadNativeFxModules(), 0);
        ASSERT_EQ(fxModuleCount, 2);
    }
    fs::path library(const char* name) const { return folder / (std::string(name) + ".so"); }
    fs::path folder;
    std::string saved, savedProgramFolder;
};

TEST_F(FxModules, TheListTakesTheLoadableModulesInFileOrder) {
    // Of the seven lines only two become entries: the comment, the empty line, the absent file,
    // the module without its init export and the 134-character name are passed over. The last line
    // has no line end and still counts.
    writeList("; a comment\r\n\r\nMissing.dll\r\nFxFixtureNoInit.dll\r\nFxFixtureGain.dll\r\n" + std::string(130, 'x') +
              ".dll\r\nFxFixtureOther.dll");
    // Lines that yield no module are not an error; the result stays 0 and the entries that do load
    // are numbered without gaps, so Gain is 0 although it stands fifth.
    ASSERT_EQ(LoadNativeFxModules(), 0);
    ASSERT_EQ(fxModuleCount, 2);
    EXPECT_STREQ(fxModules.displayName[0], "Fixture Gain");
    EXPECT_STREQ(fxModules.displayName[1], "Fixture Other");
    EXPECT_STREQ(fxModules.fileName[0], "FxFixtureGain.dll");
    EXPECT_EQ(fxModules.kind[1], kFxNative);

    const FixtureModule gain(library("FxFixtureGain"));
    const auto calls = gain.calls();
    ASSERT_FALSE(calls.empty());
    // The first logged call is command 0, sent while loading, and its block already carries the
    // host's fixed values. The track numbers fit together: inputs are 0 to 47, outputs start at
    // 54, video is 66, control is 67, and 68 is the count of them all.
    const FxCallBlock& b = calls[0].block;
    EXPECT_EQ(calls[0].command, 0);
    EXPECT_EQ(b.hostConstant, 31);
    EXPECT_EQ(b.inputTrackCount, 48);
    EXPECT_EQ(b.firstOutputTrack, 54);
    EXPECT_EQ(b.videoTrack, 66);
    EXPECT_EQ(b.controlTrack, 67);
    EXPECT_EQ(b.mtTrackCount, 68);
    EXPECT_EQ(b.hotWaveformScale, 0x800000);
    EXPECT_EQ(b.reserved216, 100000000);
    EXPECT_EQ(b.reserved220, 100000000);
    EXPECT_EQ(b.channels, 2);
    EXPECT_EQ(b.bytesPerSample, 4);
    EXPECT_EQ(b.maxBufferBytes, 262144);
    EXPECT_EQ(b.moduleIndex, 0);
    const FixtureModule other(library("FxFixtureOther"));
    // The index in the block is the module's place among the loaded entries, so Other sees 1. at()
    // throws on an empty log where an index would read past the end.
    EXPECT_EQ(other.calls().at(0).block.moduleIndex, 1);
}

TEST_F(FxModules, ListFileEdges) {
    struct Case {
        std::string text;
        bool asFolder;
        std::int32_t result;
        std::int32_t count;
    };
    // The first text needs its explicit length, or the string would stop at the NUL: 19 bytes for
    // the Gain line, 1 for the NUL, 20 for the Other line and 1 for the literal's own end make 41.
    // Only the entry before the NUL is taken.
    const Case cases[] = {
        {std::string("FxFixtureGain.dll\r\n\0FxFixtureOther.dll\r\n", 41), false, 0, 1},  // a NUL ends it
        {"FxFixtureGain.dll\nFxFixtureOther.dll\n", false, 0, 2},                          // LF alone
        {"", false, 0, 0},
        {"", true, 3, 0},  // there, but not readable as a file
    };
    for (const Case& c : cases) {
        // The case before may have left a file or a folder under this name, and a folder could not
        // be overwritten by writeList, so the name is freed each time.
        fs::remove_all(folder / "ZunVorkelFx_Native.ini");
        if (c.asFolder) fs::create_directory(folder / "ZunVorkelFx_Native.ini");
        else writeList(c.text);
        EXPECT_EQ(LoadNativeFxModules(), c.result);
        EXPECT_EQ(fxModuleCount, c.count);
        // Each case has to start from no entries, since the count checked is the total after a
        // load.
        UnloadFxModules();
    }
    fs::remove_all(folder / "ZunVorkelFx_Native.ini");
    EXPECT_EQ(LoadNativeFxModules(), 0);  // no file: no entries, no error
    EXPECT_EQ(fxModuleCount, 0);
}

TEST_F(FxModules, UseCountsKeepTheActiveList) {
    // The active list holds each module in use once, in the order of first use, and ends with -1.
    // Uses 1, 0, 1 give the list 1, 0, -1 and a count of 2; an index from kMissingFxModule up is
    // not counted.
    loadBoth();
    AddFxUse(1);
    AddFxUse(0);
    AddFxUse(1);
    AddFxUse(kMissingFxModule);
    EXPECT_EQ(activeFxCount, 2);
    EXPECT_EQ(activeFxList[0], 1);
    EXPECT_EQ(activeFxList[1], 0);
    EXPECT_EQ(activeFxList[2], -1);
    // Module 1 has two uses, so the first release leaves it listed and the second takes it out.
    ReleaseFxUse(1);
    EXPECT_EQ(activeFxCount, 2);
    ReleaseFxUse(1);  // the last use: rebuilt in index order
    ASSERT_EQ(activeFxCount, 1);
    EXPECT_EQ(activeFxList[0], 0);
    // The list is brought to the order 1, 0, which differs from index order. Releasing an index
    // that is not installed must leave it so; a rebuild at that point would turn it into 0, 1.
    ReleaseFxUse(0);
    AddFxUse(1);
    AddFxUse(0);
    ReleaseFxUse(kMissingFxModule + 1);
    EXPECT_EQ(activeFxList[0], 1);
    EXPECT_EQ(activeFxList[1], 0);
}

TEST_F(FxModules, CommandLayerRoutesAndAnswersNeutrallyForMissingModules) {
    loadBoth();
    const FixtureModule gain(library("FxFixtureGain"));
    gain.clear();
    // The session's bit depth decides the first word for an output patch: 4 at 24 bits and 2 at
    // 16. A channel patch gets 4 at either depth. The returned number is the module's own
    // instance, counted from 100.
    sessionBits = 24;
    EXPECT_EQ(CreateFxInstance(0, 3, 0), 100);
    EXPECT_EQ(CreateFxInstance(0, 55, 1), 101);
    sessionBits = 16;
    EXPECT_EQ(CreateFxInstance(0, 55, 1), 102);
    EXPECT_EQ(CreateFxInstance(0, 4, 0), 103);
    const auto calls = gain.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].block.cmdArg0, 4);
    EXPECT_EQ(calls[0].block.cmdArg1, 3);
    EXPECT_EQ(calls[1].block.cmdArg0, 4);  // output patch at 24 bits
    EXPECT_EQ(calls[2].block.cmdArg0, 2);  // output patch at 16 bits
    EXPECT_EQ(calls[3].block.cmdArg0, 4);  // channel patch at 16 bits

    // State through commands 11 and 10.
    std::uint8_t state[16] = {};
    // The module's state is four bytes, and the result is the number of bytes kept. With room for
    // only three the result is 0, so a caller gets either the whole state or none of it.
    EXPECT_EQ(SaveFxState(0, state, sizeof state, 101, "Z:\\tmp\\a.edl"), 4);
    EXPECT_EQ(SaveFxState(0, state, 3, 101, ""), 0);  // more than the room: nothing kept
    const std::int32_t quarter = 0x4000;
    // Here 0 means the module took the state and 1 that it did not, the opposite sense of the byte
    // count that saving returns.
    EXPECT_EQ(RestoreFxState(0, reinterpret_cast<const std::uint8_t*>(&quarter), 4, 101), 0);
    EXPECT_EQ(RestoreFxState(0, state, 3, 101), 1);  // refused by the module

    // A module of a session that is not installed is never called.
    gain.clear();
    // 777 is a marker. Finding it unchanged after the call shows that the command layer turned
    // back before it wrote anything into the shared block.
    fxCallBlock.cmdArg0 = 777;
    EXPECT_EQ(RestoreFxState(kMissingFxModule, state, 4, 0), 1);
    EXPECT_EQ(fxCallBlock.cmdArg0, 777);
    EXPECT_EQ(SaveFxState(kMissingFxModule + 3, state, sizeof state, 0, ""), 0);
    // Each call has its own neutral answer for a module that is not installed: 1 for a restore, 0
    // bytes for a save and -1 for a new instance.
    EXPECT_EQ(CreateFxInstance(kMissingFxModule, 0, 0), -1);
    EXPECT_TRUE(gain.calls().empty());

    // Hot track, time code and tempo reach no DirectX or VST module; close neither.
    fxModules.kind[1] = kFxDirectX;
    // Only the kind of entry 1 is changed; the loaded module behind it stays the same native one.
    // An empty log therefore shows that the kind alone held the calls back.
    const FixtureModule other(library("FxFixtureOther"));
    other.clear();
    NotifyFxModuleHotTrack(1, 5);
    NotifyFxModuleSmpte(1);
    NotifyFxModuleTempo(1);
    CloseFxModule(1);
    EXPECT_TRUE(other.calls().empty());
    fxModules.kind[1] = kFxVst;
    NotifyFxModuleBitDepth(1, 24);
    EXPECT_TRUE(other.calls().empty());
    fxModules.kind[1] = kFxNative;
    // With the native kind back, the same call arrives. Without this step the silence above could
    // also come from a module that hears nothing at all.
    NotifyFxModuleBitDepth(1, 24);
    EXPECT_EQ(other.commands(), std::vector<std::int32_t>{kFxBitDepth});
}

// A request a module makes while the mix thread runs it is posted: the mix
// thread never waits on a user-interface thread that may wait for the patch lock.
TEST_F(FxModules, ARequestFromInsideProcessingDoesNotWaitForTheInterface) {
    loadBoth();
    const FixtureModule gain(library("FxFixtureGain"));
    const std::int32_t instance = CreateFxInstance(0, 0, 0);
    // The fixture is told to send this request while it is processing, which is the moment the mix
    // thread holds the patch lock.
    gain.requestFromProcess(kRequestModified);
    sessionModified = 0;
    std::atomic<bool> done{false};
    std::thread mix([&] {
        std::vector<StereoFrame> frames(64);
        std::lock_guard<plat::Lock> hold(fxPatchLock);
        // 64 stereo frames of 8 bytes each make 512 bytes, the size the module is told to process.
        fxCallBlock.bufferBytes = static_cast<std::int32_t>(frames.size() * 8);
        CallFxProcessBuffer(0, instance, frames.data());
        done = true;
    });
    // This thread sleeps for up to a second (500 times 2 ms) and handles no messages. A request
    // that had to be answered by this thread would keep the mix thread stuck for all that time.
    for (int i = 0; i < 500 && !done; ++i) plat::sleepMs(2);
    // The result is taken before any message is pumped. The pumping loop after it lets even a
    // waiting request finish, so a failure shows as a failed check and not as a join that hangs.
    const bool returnedAlone = done;
    while (!done) plat::testing::pumpUntilIdle();  // a send would have waited for this
    mix.join();
    gain.requestFromProcess(0);
    EXPECT_TRUE(returnedAlone);
    plat::testing::pumpUntilIdle();
    // The posted request is still in the queue after the mix thread has ended and takes effect
    // once this thread pumps its messages.
    EXPECT_EQ(sessionModified, 1);
}

// The patch edits against a real list box as the patch view's list.
class FxPatches : public FxModules {
protected:
    void SetUp() override {
        FxModules::SetUp();
        loadBoth();
        list = fxPrePatchesView.listHwnd;  // the patch view's own list
        ASSERT_NE(list, 0u);
        // A test begins with empty patches, so the list shows just its end row and the use counts
        // belong to the test's own adds.
        ClearAllFxPatches();
        sessionPath[0] = '\0';
    }
    void TearDown() override {
        // The patches are cleared while the modules are still loaded, since their instances belong
        // to those modules.
        ClearAllFxPatches();
        FxModules::TearDown();
    }
    // The count includes the end row behind the last instance, so a patch of three instances has
    // four rows.
    std::int32_t rows() const { return static_cast<std::int32_t>(plat::sendMessage(list, plat::kListGetCount, 0, 0)); }
    // The single selected row, -1 for none or several.
    std::int32_t selected() const {
        std::int32_t row = -1;
        // The number of selected rows is asked first, because fetching the items with room for one
        // would hand back the first of several as if it were the only one.
        if (plat::sendMessage(list, plat::kListGetSelCount, 0, 0) != 1) return -1;
        plat::sendMessage(list, plat::kListGetSelItems, 1, reinterpret_cast<plat::LParam>(&row));
        return row;
    }
    // Only these rows selected (none for -1).
    void select(std::int32_t row, std::int32_t also = -1) const {
        // Index -1 addresses every row, and the flag 0 clears it. The rows wanted are then added
        // one by one, which works because the list takes several selections.
        plat::sendMessage(list, plat::kListSetSel, 0, plat::LParam(-1));
        for (const std::int32_t r : {row, also})
            if (r >= 0) plat::sendMessage(list, plat::kListSetSel, 1, plat::LParam(r));
    }
    std::vector<std::int32_t> instances(std::int32_t channel) const {
        std::vector<std::int32_t> out;
        // A patch ends at the first slot whose module is -1. The bound of 64 keeps the walk inside
        // the array should that end mark be absent.
        for (std::int32_t s = 0; s < 64 && prePatchSlots[channel][s].module != -1; ++s) out.push_back(prePatchSlots[channel][s].instance);
        return out;
    }
    plat::WindowH list = 0;
};

TEST_F(FxPatches, AddsGoBeforeTheSelectedRowAndTheSwitchFollowsThePatch) {
    // Instance numbers are the modules' own; each counts from 100.
    select(-1);
    const std::int32_t a = AddPreFx(3, 0, 0);
    const std::int32_t other = AddPreFx(3, 1, 0);
    ASSERT_GE(a, 100);
    ASSERT_GE(other, 100);
    // Module 0 has handed out one number so far, so its second instance is a + 1. The instance of
    // module 1 in between does not advance that count.
    EXPECT_EQ(AddPreFx(3, 0, 0), a + 1);
    EXPECT_EQ(rows(), 4);
    EXPECT_EQ(mixerStaticParams[3][kInParamPreFxSwitch], 1);
    // Row 1 shows the instance of Other. The new one goes in before it, giving a, a + 2, other, a
    // + 1, and the selection moves on to row 2, so it stays on the same instance and a further add
    // would land behind this one.
    select(1);
    EXPECT_EQ(AddPreFx(3, 0, 0), a + 2);
    EXPECT_EQ(selected(), 2);
    EXPECT_EQ(instances(3), (std::vector<std::int32_t>{a, a + 2, other, a + 1}));
    EXPECT_EQ(fxModules.useCount[0], 3);
    // Removing one of several leaves the switch on; the last switches it off.
    select(0);
    RemovePreFx(3);
    EXPECT_EQ(instances(3), (std::vector<std::int32_t>{a + 2, other, a + 1}));
    EXPECT_EQ(mixerStaticParams[3][kInParamPreFxSwitch], 1);
    // Clearing releases every use the patch held, so the active list is empty as well as the patch
    // and its switch is off.
    ClearPreFx(3, 1);
    EXPECT_TRUE(instances(3).empty());
    EXPECT_EQ(mixerStaticParams[3][kInParamPreFxSwitch], 0);
    EXPECT_EQ(activeFxCount, 0);
    EXPECT_EQ(sessionModified, 1);
}

// The patch lists take extended selections, and every edit there acts on
// one row only: several selected rows are refused with their message, while
// an add (which asks quietly) then goes to the end of the patch.
TEST_F(FxPatches, EditsOfSeveralSelectedRowsAreRefusedAndAnAddGoesToTheEnd) {
    select(-1);
    const std::int32_t a = AddPreFx(3, 0, 0);
    const std::int32_t b = AddPreFx(3, 1, 0);
    select(0, 1);
    (void)plat::takeDialogRequests();
    RemovePreFx(3);
    MovePreFx(0);
    EXPECT_EQ(instances(3), (std::vector<std::int32_t>{a, b}));
    std::vector<std::string> texts;
    for (const plat::DialogRequest& r : plat::takeDialogRequests()) texts.push_back(r.text);
    // Two refused edits give two messages, one each, and both instances are still in place.
    EXPECT_EQ(texts, std::vector<std::string>(2, "Multiple Items Are Currently Selected!"));
    select(0, 1);
    const std::int32_t c = AddPreFx(3, 0, 0);
    EXPECT_EQ(instances(3), (std::vector<std::int32_t>{a, b, c}));
    texts.clear();
    for (const plat::DialogRequest& r : plat::takeDialogRequests()) texts.push_back(r.text);
    EXPECT_EQ(texts, std::vector<std::string>{});
    // Three instances fill rows 0 to 2, so row 3 is the end row. The next add would again go to
    // the end.
    EXPECT_EQ(selected(), 3);  // the end row, behind the new instance
}

TEST_F(FxPatches, APatchHoldsSixtyThreeInstances) {
    // 62 adds are done here and the 63rd is made apart, so the test can show that the last one
    // allowed raises no message. The 64th is the first to be refused.
    for (std::int32_t i = 0; i < 62; ++i) {
        select(-1);
        ASSERT_NE(AddPreFx(0, 0, 0), -1);
    }
    plat::takeDialogRequests();
    EXPECT_NE(AddPreFx(0, 0, 0), -1);  // the 63rd
    EXPECT_TRUE(plat::takeDialogRequests().empty());
    EXPECT_EQ(AddPreFx(0, 0, 0), -1);
    const auto asked = plat::takeDialogRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "Maximum FX Assigned To This Patch!");
    // The array has 64 slots, and the last one has to keep -1 as the end mark that walks over a
    // patch stop at. This is why 63 is the limit.
    EXPECT_EQ(prePatchSlots[0][63].module, -1);
    plat::takeDialogRequests();
    // Track 66 is the first number past the channels, where no patch exists. The add is refused
    // before it gives an instance.
    EXPECT_EQ(AddPreFx(66, 0, 0), -1);
    EXPECT_EQ(plat::takeDialogRequests().at(0).text, "HotTrack Is On An Invalid Track For FX Patch!");
}

TEST_F(FxPatches, FinalResolutionGoesToAnOutputAndMovesStayInside) {
    // Track 5 lies below the first output track, 54, so the instance lands in output 0. Its mixer
    // values are those of channel 54, since output n belongs to channel 54 + n.
    const std::int32_t instance = AddFinalResFx(5, 0, 0);
    ASSERT_NE(instance, -1);
    EXPECT_EQ(finalResPatchSlots[0][0].instance, instance);
    EXPECT_EQ(mixerStaticParams[54][3], 1);
    // Moves: the top row up and the last instance down change nothing.
    select(-1);
    AddPreFx(trackOrder[0], 0, 0);
    AddPreFx(trackOrder[0], 0, 0);
    const auto before = instances(trackOrder[0]);
    // The move takes its track from the hot row, so the hot row must be the one showing
    // trackOrder[0], the track the instances were added to.
    hotTrack.hotRow = 0;
    select(0);
    // 1 moves the selected instance up and 0 moves it down. Row 0 cannot go up, and row 1 is the
    // last instance and may not change places with the end row at row 2.
    MovePreFx(1);
    select(1);
    MovePreFx(0);
    EXPECT_EQ(instances(trackOrder[0]), before);
    select(0);
    MovePreFx(0);
    EXPECT_EQ(instances(trackOrder[0]), (std::vector<std::int32_t>{before[1], before[0]}));
    // The selection goes along with the moved instance, from row 0 to row 1.
    EXPECT_EQ(selected(), 1);
}

// Shown from its menu item, the view takes the focus into its list once;
// the list's focus notice does not hand it back and forth.
TEST_F(FxPatches, ShowingTheViewFocusesItsListOnce) {
    ShowFxPrePatchesWindow();
    EXPECT_TRUE(plat::isWindowVisible(fxPrePatchesView.hwnd));
    EXPECT_EQ(focusedView, fxPrePatchesView.hwnd);
    EXPECT_EQ(plat::getFocus(), list);
    // The focus leaves the view and comes back, which makes the list send its focus notice a
    // second time. The focus must still be in the list afterwards.
    plat::setFocus(mainHwnd);
    plat::setFocus(list);
    EXPECT_EQ(plat::getFocus(), list);
    // The menu item carries a check mark while the view is shown.
    EXPECT_TRUE((plat::getMenuState(mainMenu, 40110, plat::kMenuByCommand) & plat::kMenuChecked) != 0);
}

// Patches and module states through a session file, read back where one
// module has moved in the list and the other is no longer installed.
TEST_F(FxPatches, ASessionsPatchesFindTheirModulesByNameAndKeepTheMissingOnes) {
    select(-1);
    const std::int32_t other = AddPreFx(2, 1, 0);  // "Fixture Other"
    ASSERT_NE(other, -1);
    ASSERT_NE(AddPreFx(3, 0, 0), -1);  // "Fixture Gain"
    const std::int32_t second = AddPreFx(3, 0, 0);
    ASSERT_NE(second, -1);
    const fs::path session = folder / "fx.edl";
    const std::string sessionName = plat::programPathFromHostPath(session.string());
    ASSERT_EQ(WriteSessionFile(sessionName.c_str(), 1, 0, -1, -1), 0);

    // Only "Fixture Other" is installed now, as entry 0.
    UnloadFxModules();
    writeList("FxFixtureOther.dll\r\n");
    ASSERT_EQ(LoadNativeFxModules(), 0);
    ASSERT_EQ(fxModuleCount, 1);
    // Messages up to here are thrown away so that the count at the end holds just those raised by
    // reading the session.
    plat::takeDialogRequests();
    ASSERT_EQ(ReadSessionFile(sessionName.c_str()), 0);
    EXPECT_EQ(prePatchSlots[2][0].module, 0);
    EXPECT_EQ(prePatchSlots[2][0].instance, other);
    // Both slots that used Gain get the same index, kMissingFxModule + 0, because an absent module
    // is recorded once by name and shared. Their instance numbers are kept as saved.
    EXPECT_EQ(prePatchSlots[3][0].module, kMissingFxModule + 0);
    EXPECT_EQ(prePatchSlots[3][1].module, kMissingFxModule + 0);
    EXPECT_EQ(prePatchSlots[3][1].instance, second);
    EXPECT_STREQ(fxModules.missingName[0], "Fixture Gain");
    // The patch view shows a missing module by its saved name; a track past
    // the channels leaves the rows as they were.
    RefreshFxPatchLists(3);
    char row[160] = {};
    plat::sendMessage(list, plat::kListGetText, 1, reinterpret_cast<plat::LParam>(row));
    EXPECT_STREQ(row, "<<Fixture Gain>>");
    // Two kept instances and the end row make three rows; an absent module still fills a row of
    // its own.
    EXPECT_EQ(rows(), 3);
    RefreshFxPatchLists(66);
    EXPECT_EQ(rows(), 3);
    RefreshFxPatchLists(2);
    plat::sendMessage(list, plat::kListGetText, 0, reinterpret_cast<plat::LParam>(row));
    EXPECT_STREQ(row, "Fixture Other");
    EXPECT_EQ(rows(), 2);
    // Only the slot with an installed module counts as a use.
    EXPECT_EQ(fxModules.useCount[0], 1);
    std::int32_t warnings = 0;
    // The search is bound to position 0, so it asks whether the text begins this way; whatever
    // follows in the message does not matter.
    for (const plat::DialogRequest& r : plat::takeDialogRequests())
        warnings += r.text.rfind("Fixture Gain Has Corrupted Data Settings!", 0) == 0;
    // Gain sits in two slots, yet the user is told once for the module and not once for each
    // instance.
    EXPECT_EQ(warnings, 1);
}

// Fills the patch slots directly, without the patch view, so a test can place instances in channel
// and output patches and look at what the engine and state broadcasts send to the modules.
class FxBroadcasts : public FxModules {
protected:
    void SetUp() override {
        FxModules::SetUp();
        loadBoth();
        // A refusing module sets the stop reason, which is a global. It is reset before and after
        // each test so that one test's refusal does not look like another's.
        engineStopReason = kStopNone;
        fxCallBlock.engineState = 0;
    }
    void TearDown() override {
        // Started instances are stopped while their modules are still loaded.
        StopFxPatchInstances();
        engineStopReason = kStopNone;
        FxModules::TearDown();
    }
    // One instance of module 0 in a patch.
    static void patch(FxPatchSlot* slots, std::int32_t channel, std::int32_t outputPatch) {
        slots[0] = FxPatchSlot{0, CreateFxInstance(0, channel, outputPatch)};
        // The end mark must follow the one instance, since walks over a patch run until a module
        // of -1.
        slots[1] = FxPatchSlot{-1, -1};
        // Writing a slot by hand does not count as a use. Without this call the module would not
        // be on the active list, and the position broadcast would pass it by.
        AddFxUse(0);
    }
};

TEST_F(FxBroadcasts, StartBroadcastStartsEachSlotOnceAndTakesBypassAndRefusal) {
    const FixtureModule gain(library("FxFixtureGain"));
    patch(prePatchSlots[2], 2, 0);
    patch(finalResPatchSlots[1], 55, 1);
    mixerStaticParams[2][kInParamPreFxSwitch] = 2;  // bypassed: started, not called
    // Creating the two instances, 100 and 101, was logged too; it is removed so that the first
    // call seen is the first start.
    gain.clear();
    StartFxPatchInstances(20, 1000, 5000);
    StartFxPatchInstances(20, 1000, 5000);  // already started: nothing
    auto calls = gain.calls();
    // Two start broadcasts for two slots give two calls, not four: a slot that is running is left
    // alone until it has been stopped.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].command, kFxEngineStart);
    EXPECT_EQ(calls[0].block.cmdArg0, 100);
    EXPECT_EQ(calls[0].block.cmdArg1, 4);
    EXPECT_EQ(calls[0].block.engineState, 20);
    // At the start the buffer position, the position and the start position are all the same
    // sample, 1000; only the end position differs.
    EXPECT_EQ(calls[0].block.bufferPosition, 1000u);
    EXPECT_EQ(calls[0].block.position, 1000u);
    EXPECT_EQ(calls[0].block.startPosition, 1000u);
    EXPECT_EQ(calls[0].block.endPosition, 5000u);
    EXPECT_EQ(calls[1].block.cmdArg0, 101);
    // The final resolution slot is told the engine's sample width, 4 above 16 bits and else 2,
    // while the channel slot got 4.
    EXPECT_EQ(calls[1].block.cmdArg1, engineBits > 16 ? 4 : 2);
    EXPECT_EQ(prePatchBypassed[2], 1);
    EXPECT_EQ(prePatchActive[2], 1);
    EXPECT_EQ(prePatchSlots[2][0].running, 1);
    EXPECT_EQ(finalResPatchActive[1], 1);
    EXPECT_EQ(engineStopReason.load(), kStopNone);
    gain.clear();
    StopFxPatchInstances();
    StopFxPatchInstances();
    // The second stop finds nothing running, so each of the two instances hears one stop.
    EXPECT_EQ(gain.commands(), (std::vector<std::int32_t>{kFxEngineStop, kFxEngineStop}));
    mixerStaticParams[2][kInParamPreFxSwitch] = 0;

    gain.behave(1, 7, 0);  // refuses, and asks for track 7 as its key
    StartFxPatchInstances(20, 0, 100);
    // A refusal does not come back as a result of the broadcast; it is left in the stop reason for
    // the engine to see.
    EXPECT_EQ(engineStopReason.load(), kStopEndOfPlay);
    // The key track the module asked for is stored in the slot with a buffer to go with it. The
    // request word in the block is back to 0 afterwards, so it is not left standing for a later
    // call. The patch switch is 0 by now, and the slot is started all the same.
    EXPECT_EQ(prePatchSlots[2][0].keyInputTrack, 7);
    EXPECT_NE(prePatchSlots[2][0].keyInputBuffer, nullptr);
    EXPECT_EQ(fxCallBlock.keyInputRequest, 0);
    gain.behave(0, -1, 0);
}

TEST_F(FxBroadcasts, TempoOnlyWhenChangedAndAutomationByChannel) {
    const FixtureModule gain(library("FxFixtureGain"));
    patch(prePatchSlots[60], 60, 0);
    patch(postPatchSlots[60], 60, 0);
    // Output slot 6 belongs to channel 54 + 6 = 60, so all three patches hold an instance for the
    // same channel.
    patch(finalResPatchSlots[6], 60, 1);
    gain.clear();
    const std::uint32_t tempo = tempoSegment.tempo;
    tempoSegment.tempo = 90000;
    NotifyFxTempo(1);
    NotifyFxTempo(1);
    tempoSegment.tempo = tempo;
    // Two notices of the same tempo give one command, because a value already sent is not sent
    // again. It also goes once to the module and not to each of its three instances.
    EXPECT_EQ(gain.commands(), std::vector<std::int32_t>{kFxTempo});

    gain.clear();
    BeginFxAutomation(60);
    auto calls = gain.calls();
    // Automation by channel goes to each instance in the channel's patches, in the order channel
    // patches first and final resolution last: 100, 101, 102.
    ASSERT_EQ(calls.size(), 3u);
    for (const Call& c : calls) {
        EXPECT_EQ(c.command, kFxAutoBegin);
        EXPECT_EQ(c.block.cmdArg1, 60);  // the final-resolution slot too
    }
    EXPECT_EQ(calls[0].block.cmdArg0, 100);
    EXPECT_EQ(calls[2].block.cmdArg0, 102);
    gain.clear();
    RefreshFxAutomation(-1);
    calls = gain.calls();
    // For -1, meaning no single channel, the module is called once with -1 in both words in place
    // of one call for each instance.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].block.cmdArg0, -1);
    EXPECT_EQ(calls[0].block.cmdArg1, -1);
    gain.clear();
    BeginFxAutomation(66);
    EXPECT_TRUE(gain.calls().empty());
}

// A native module reads an automation command's words from its block: the
// value commands carry control and value as well.
TEST_F(FxBroadcasts, AutomationCommandsReachANativeModuleWithTheirWordsInTheBlock) {
    const FixtureModule gain(library("FxFixtureGain"));
    struct Case {
        std::int32_t command;
        std::function<void()> send;
        bool carriesValue;
    };
    const std::vector<Case> cases{
        {kFxAutoSetValue, [] { SendFxAutoSetValue(0, 101, 5, 0, 1); }, true},
        {kFxAutoPlayValue, [] { SendFxAutoPlayValue(0, 101, 5, 0, 1); }, true},
        {kFxAutoShowValue, [] { SendFxAutoShowValue(0, 101, 5, 0, 1); }, true},
        {kFxAutoRefreshPatch, [] { SendFxAutoRefreshPatch(0, 101, 5); }, false},
    };
    for (const Case& c : cases) {
        // The two words are filled with 9 beforehand. A value command must replace them with its
        // control 0 and value 1, and a command without a value must leave both at 9.
        fxCallBlock.cmdArg2 = 9;
        fxCallBlock.cmdArg4 = 9;
        gain.clear();
        c.send();
        const auto calls = gain.calls();
        ASSERT_EQ(calls.size(), 1u) << c.command;
        EXPECT_EQ(calls[0].command, c.command);
        // The arguments after the module index land in fixed places: instance 101 in word 0,
        // channel 5 in word 1, control in word 2 and value in word 4.
        EXPECT_EQ(calls[0].block.cmdArg0, 101) << c.command;
        EXPECT_EQ(calls[0].block.cmdArg1, 5) << c.command;
        EXPECT_EQ(calls[0].block.cmdArg2, c.carriesValue ? 0 : 9) << c.command;
        EXPECT_EQ(calls[0].block.cmdArg4, c.carriesValue ? 1 : 9) << c.command;
    }
}

// The engine walk plays and the display walk shows a native module's bypass
// from their own threads while the interface thread sends the same module
// commands of its own through the block: each call finds its own words there,
// and the last value played or shown reaches the module once the interface
// is done.
TEST_F(FxBroadcasts, PlaysAndShowsBesideInterfaceCommandsReachTheModuleWithTheirOwnWords) {
    // Both kinds of call go to the same module through the one shared block, so words mixed up
    // between the threads would show in the log.
    const FixtureModule gain(library("FxFixtureGain"));
    // Two instances tell the threads apart: the walk speaks for the first on channel 3, the
    // interface for the second on channel 7.
    const std::int32_t played = CreateFxInstance(0, 3, 0);
    const std::int32_t other = CreateFxInstance(0, 7, 0);
    struct Case {
        const char* thread;
        std::int32_t command;
        std::function<void(std::int32_t)> send;
    };
    const std::vector<Case> cases{
        {"mix", kFxAutoPlayValue,
         [&](std::int32_t on) {
             AutomationEntry e{};
             e.param = kPluginAutomationParam;
             e.module = 0;
             e.instance = played;
             e.control = 0;
             e.value = on;
             PlayTakenAutomation(3, e);
         }},
        {"meter display", kFxAutoShowValue,
         [&](std::int32_t on) { SendFxAutoShowValue(0, played, 3, 0, on, kFxKeepIfBusy); }},
    };
    for (const Case& c : cases) {
        // The values alternate between 0 and 1 and the last index is 2999, so the last value sent
        // is 1. Values that found the block busy may be replaced by later ones, so the number of
        // calls is not checked.
        constexpr std::int32_t kSends = 3000;
        gain.clear();
        std::atomic<bool> started{false}, sent{false}, idle{false};
        std::thread walker([&] {
            while (!started) std::this_thread::yield();
            for (std::int32_t i = 0; i < kSends; ++i) c.send(i & 1);
            sent = true;
            // The walk's next block, once the interface has let go.
            while (!idle) std::this_thread::yield();
            // A value kept because the block was busy is still waiting when the sends end. The
            // walking thread itself delivers it, as it would at its next block.
            EXPECT_TRUE(DeliverKeptFxAutoValues());
        });
        // The interface sends without pause until the walk is through, and the walk starts only
        // after the first round, so both are really at work together.
        for (std::int32_t i = 0; !sent; ++i) {
            SendFxAutoSetValue(0, other, 7, 5, i);
            NotifyFxModuleHotTrack(0, 9);
            started = true;
        }
        idle = true;
        walker.join();
        std::int32_t last = -1, foreign = 0;
        for (const Call& call : gain.calls()) {
            const FxCallBlock& b = call.block;
            if (call.command == c.command) {
                // Each logged call holds the block as the module saw it. Words that belong to the
                // other thread's command count as foreign, and a single one fails the test.
                if (b.cmdArg0 != played || b.cmdArg1 != 3 || b.cmdArg2 != 0) ++foreign;
                last = b.cmdArg4;
            } else if (call.command == kFxAutoSetValue && (b.cmdArg0 != other || b.cmdArg1 != 7 || b.cmdArg2 != 5)) {
                ++foreign;
            } else if (call.command == kFxHotTrack && b.cmdArg0 != 9) {
                ++foreign;
            }
        }
        EXPECT_EQ(foreign, 0) << c.thread;
        EXPECT_EQ(last, (kSends - 1) & 1) << c.thread;
    }
}

// A play kept while the block was taken is dropped when a chase of its
// channel comes before the block is free again, and delivered otherwise.
TEST_F(FxBroadcasts, APlayKeptBeforeAChaseOfItsChannelIsDropped) {
    const FixtureModule gain(library("FxFixtureGain"));
    // The play is for channel 3. A chase of channel 3 or of every channel (-1) drops it, and a
    // chase of channel 4 leaves it to be delivered.
    struct Case {
        std::int32_t chased;  // -1 every channel
        bool delivered;
    };
    for (const Case& c : {Case{3, false}, Case{-1, false}, Case{4, true}}) {
        gain.clear();
        // The two threads take turns by this number: 1 means the block is held, 2 that the play
        // has been kept, 3 that the block is free again.
        std::atomic<std::int32_t> step{0};
        std::thread mix([&] {
            while (step != 1) std::this_thread::yield();
            SendFxAutoPlayValue(0, 100, 3, 0, 1, kFxKeepIfBusy);
            step = 2;
            while (step != 3) std::this_thread::yield();
            EXPECT_TRUE(DeliverKeptFxAutoValues());
        });
        {
            // The interface thread holds the block lock through the whole send, so the play from
            // the other thread finds it taken and is kept. The chase comes inside the same hold,
            // before any delivery could happen.
            const std::lock_guard<plat::Lock> busy(fxCallBlockLock);
            step = 1;
            while (step != 2) std::this_thread::yield();
            // Nothing has reached the module yet: the send returned without waiting for the lock
            // and without making the call.
            EXPECT_TRUE(gain.calls().empty()) << c.chased;
            SupersedeKeptFxAutoValues(c.chased);
        }
        step = 3;
        mix.join();
        EXPECT_EQ(gain.commands(), c.delivered ? std::vector<std::int32_t>{kFxAutoPlayValue} : std::vector<std::int32_t>{})
            << c.chased;
    }
}

TEST_F(FxBroadcasts, PositionReachesTheActiveModulesWithItsTimeCode) {
    const FixtureModule gain(library("FxFixtureGain"));
    const FixtureModule other(library("FxFixtureOther"));
    gain.clear();
    other.clear();
    // Both modules are loaded here but no patch uses them, and the position goes to modules in use
    // only.
    NotifyFxPosition(44100);
    EXPECT_TRUE(gain.calls().empty());  // no module is active
    patch(prePatchSlots[0], 0, 0);
    // Putting an instance in the patch logged its creation, which would otherwise be the first
    // call seen.
    gain.clear();
    NotifyFxPosition(sessionSampleRate * 2);
    const auto calls = gain.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, -2);
    // Twice the sample rate is a position of exactly two seconds, so the seconds of the time code
    // must read 2. Other has no instance in a patch and hears nothing.
    EXPECT_EQ(calls[0].block.position, sessionSampleRate * 2);
    EXPECT_EQ(calls[0].block.tcSeconds, 2);
    EXPECT_TRUE(other.calls().empty());
}

TEST_F(FxBroadcasts, TheMidiModuleHearsTheEngineInItsOwnStatesAndEachBroadcastAfterTheVideoModule) {
    // The MIDI module is found by its file name in the folder and not through the list. SetUp left
    // the link out, so everything is unloaded and loaded again; the count of two entries still
    // holds, as this module is not one of them.
    fs::create_symlink(fs::path(ZV_FX_FIXTURES) / "FxFixtureMidi.so", folder / "Vorkel_Midi_Kolvetra.so");
    UnloadFxModules();
    loadBoth();
    ASSERT_NE(midiModule.main, nullptr);
    const FixtureModule midi(library("Vorkel_Midi_Kolvetra"));
    // Live input, recording and record-ready reach this module under other numbers, 6, 11 and 10;
    // the play and mix states pass through as they are.
    const struct {
        std::int32_t engine, module;
    } states[] = {{kEngineLiveInput, 6}, {kEngineRecording, 11}, {kEngineRecordReady, 10}, {kEngineMtPlay, kEngineMtPlay},
                  {kEngineBuildMix, kEngineBuildMix}};
    for (const auto& c : states) {
        midi.clear();
        StartFxPatchInstances(c.engine, 0, 100);
        // The changed number is for this module's call alone: afterwards the shared block holds
        // the engine's own state again.
        EXPECT_EQ(fxCallBlock.engineState, c.engine);
        StopFxPatchInstances();
        const auto calls = midi.calls();
        ASSERT_EQ(calls.size(), 2u) << c.engine;
        EXPECT_EQ(calls[0].command, kFxEngineStart);
        EXPECT_EQ(calls[0].block.engineState, c.module) << c.engine;
        EXPECT_EQ(calls[1].command, kFxEngineStop);
        EXPECT_EQ(calls[1].block.cmdArg0, 0);
    }

    midi.clear();
    NotifyFxSampleRate();
    NotifyFxSmpteFormat();
    const std::uint32_t tempo = tempoSegment.tempo;
    // The tempo is changed for this one broadcast, since an unchanged tempo would not be sent and
    // the list of commands below would lack its third entry.
    tempoSegment.tempo = 90000;
    NotifyFxTempo(1);
    tempoSegment.tempo = tempo;
    NotifyFxTempoMap();
    DisableFxWindows();
    EnableFxWindows();
    const auto calls = midi.calls();
    // Each broadcast reaches the module once, in the order they were made, though no patch uses
    // any module.
    ASSERT_EQ(midi.commands(), (std::vector<std::int32_t>{kFxSampleRate, kFxSmpteFormat, kFxTempo, kFxTempoMap,
                                                          kFxDisableWindows, kFxEnableWindows}));
    EXPECT_EQ(calls[0].block.cmdArg0, std::int32_t(sessionSampleRate));
    EXPECT_EQ(calls[2].block.tempo, 90000);
    EXPECT_GE(calls[3].block.cmdArg0, 1);  // the map's rows, its end row included
    EXPECT_NE(calls[3].block.dataPtr, nullptr);

    // With no module active and no video module, the position still reaches
    // it, except in live input and record-ready, where only the second
    // broadcast does.
    midi.clear();
    NotifyFxPosition(sessionSampleRate * 3);
    ASSERT_EQ(midi.commands(), std::vector<std::int32_t>{-2});
    EXPECT_EQ(midi.calls()[0].block.tcSeconds, 3);
    // In these two states the general position broadcast leaves the MIDI module out, so that it
    // does not hear the position twice.
    for (const std::int32_t s : {kEngineLiveInput, kEngineRecordReady}) {
        engineState = s;
        midi.clear();
        NotifyFxPosition(100);
        EXPECT_TRUE(midi.calls().empty()) << s;
        NotifyVideoAndMidiPosition(200);
        ASSERT_EQ(midi.commands(), std::vector<std::int32_t>{-2}) << s;
        EXPECT_EQ(midi.calls()[0].block.position, 200u);
    }
    engineState = kEngineIdle;
    midi.clear();
    // At rest the second broadcast is silent, as the first one already covers that case.
    NotifyVideoAndMidiPosition(300);
    EXPECT_TRUE(midi.calls().empty());
}

// The readout tells the modules the position it shows, so a locate at rest
// reaches them, not the play cursor the last play left; while the engine
// runs only live input and record-ready tell, and only the MIDI and video
// modules (the transport clock tells the rest).
TEST_F(FxBroadcasts, TheReadoutTellsTheModulesThePositionItShows) {
    fs::create_symlink(fs::path(ZV_FX_FIXTURES) / "FxFixtureMidi.so", folder / "Vorkel_Midi_Kolvetra.so");
    UnloadFxModules();
    loadBoth();
    const FixtureModule gain(library("FxFixtureGain"));
    const FixtureModule midi(library("Vorkel_Midi_Kolvetra"));
    // Gain needs a use to hear any position at all; without it the silent cases would prove
    // nothing.
    patch(prePatchSlots[0], 0, 0);
    // The play cursor is set away from the position shown. Had a module been told the cursor, it
    // would read 1000 and not 88200.
    playCursor = 1000;
    const struct {
        const char* what;
        std::int32_t running, state, soundFile;
        bool gainHears, midiHears;
    } cases[] = {
        {"at rest", 0, kEngineIdle, 0, true, true},
        {"a SoundFile position", 0, kEngineIdle, 1, false, false},
        {"playing", 1, kEngineMtPlay, 0, false, false},
        {"live input", 1, kEngineLiveInput, 0, false, true},
        {"record-ready", 1, kEngineRecordReady, 0, false, true},
    };
    for (const auto& c : cases) {
        engineRunning = c.running;
        engineState = c.state;
        gain.clear();
        midi.clear();
        ShowPosition(88200, 44100, 1, c.soundFile, 0);
        for (const auto& [module, hears] : {std::pair{&gain, c.gainHears}, std::pair{&midi, c.midiHears}}) {
            const auto calls = module->calls();
            // Exactly one call is expected where a module hears the position, so being told by
            // both broadcasts would fail as well.
            ASSERT_EQ(calls.size(), hears ? 1u : 0u) << c.what;
            if (!hears) continue;
            EXPECT_EQ(calls[0].command, -2) << c.what;
            EXPECT_EQ(calls[0].block.position, 88200u) << c.what;
        }
    }
    // The engine is put back to rest, because both values are globals that the teardown and later
    // tests read.
    engineRunning = 0;
    engineState = kEngineIdle;
}

}  // namespace

namespace {

using FxRequests = AppTest;

// Runs a request the way the window message would, with the code as one parameter and the value as
// the other, but directly on this thread.
plat::LResult request(std::int32_t code, std::uint32_t value) {
    return ExecuteFxFunction(static_cast<plat::WParam>(code), static_cast<plat::LParam>(value));
}

TEST_F(FxRequests, RequestTable) {
    start();
    undoSuppressCount = 0;
    // A release without a hold must leave the count at 0 and not take it below, or a later hold
    // would no longer hold anything.
    request(kRequestReleaseUndo, 0);
    EXPECT_EQ(undoSuppressCount, 0);
    request(kRequestHoldUndo, 0);
    request(kRequestReleaseUndo, 0);
    EXPECT_EQ(undoSuppressCount, 0);
    // Releases and holds out of balance only have to come back here; no count is checked for
    // drawing.
    request(kRequestReleaseDraw, 0);
    request(kRequestHoldDraw, 0);
    request(kRequestReleaseDraw, 0);
    request(kRequestReleaseDraw, 0);

    // The highest sample taken is 0xF0000000 itself. One more is ignored and the cursor stays at
    // 5, and a locate that is taken moves the play start with it.
    mtCursor.cursor = 5;
    request(kRequestLocateSample, 0xF0000001u);
    EXPECT_EQ(mtCursor.cursor, 5u);
    request(kRequestLocateSample, 0xF0000000u);
    EXPECT_EQ(mtCursor.cursor, 0xF0000000u);
    EXPECT_EQ(mtCursor.playStart, 0xF0000000u);

    // In live input a locate by sample is taken, one by frame is not.
    engineRunning = 1;
    engineState = kEngineLiveInput;
    request(kRequestLocateFrame, 30);
    EXPECT_EQ(mtCursor.cursor, 0xF0000000u);
    request(kRequestLocateSample, 1000);
    EXPECT_EQ(mtCursor.cursor, 1000u);
    engineRunning = 0;
    engineState = 0;

    snapGridSize = 0;
    // With a grid size of 0 there is nothing to snap to, and the answer word keeps what it held.
    fxCallBlock.reqArg0 = 12345;
    request(kRequestSnapToGrid, 50);
    EXPECT_EQ(fxCallBlock.reqArg0, 12345);

    // Out of range input is answered with -1: a frame count whose samples would not fit, or a
    // sample past 0xF0000000.
    request(kRequestFramesToSamples, 0xFFFFFFF0u);
    EXPECT_EQ(fxCallBlock.reqArg0, -1);
    request(kRequestSamplesToFrames, 0xF0000001u);
    EXPECT_EQ(fxCallBlock.reqArg0, -1);
    request(kRequestSamplesToFrames, sessionSampleRate);
    EXPECT_EQ(fxCallBlock.reqArg0, static_cast<std::int32_t>(SamplesToFrames(sessionSampleRate, sessionSampleRate)));

    // Types 0 and 8 change nothing.
    FxCallBlock before = fxCallBlock;
    request(kRequestBlockInfo, 0);
    request(kRequestBlockInfo, 8);
    EXPECT_EQ(std::memcmp(&before, &fxCallBlock, kFxCallBlockWireBytes), 0);
    // Type 7 reads the channel number from the argument word and writes the label into the
    // caller's own buffer, so the buffer must be in place before the request.
    fxCallBlock.reqArg0 = 3;
    char label[24] = {};
    fxCallBlock.reqText[0] = label;
    std::snprintf(channelLabels[3], sizeof channelLabels[3], "Kick");
    request(kRequestBlockInfo, 7);
    EXPECT_STREQ(label, "Kick");

    // A track beyond the inputs adds nothing.
    const std::int32_t files = soundFileCount;
    fxCallBlock.reqText[0] = const_cast<char*>("Z:\\tmp\\none.wav");
    request(kRequestAddFile, 48);
    EXPECT_EQ(soundFileCount, files);

    // With no text given, the undo point gets a stock label.
    fxCallBlock.reqText[0] = nullptr;
    request(kRequestUndoPoint, 0);
    EXPECT_STREQ(pendingUndoLabel, "_FX_Function");

    // The hot row scrolled above the shown rows: not valid, lanes from the first shown row.
    const MtViewState view = mtView;
    // Row 5 is the first shown, so row 2 would lie at 30 - 3 * 40 = -90. The lane is taken from
    // the first row instead: 30 to 70, less 4 pixels at either edge, gives 34 to 66 with its
    // centre at 50.
    mtView.topRow = 5;
    mtView.rowsTopY = 30;
    mtView.rowHeight = 40;
    mtView.visibleRows = 10;
    hotTrack.hotRow = 2;
    request(kRequestBlockInfo, 1);
    EXPECT_EQ(fxCallBlock.mtLanes[kMtLaneValid], 0);
    EXPECT_EQ(fxCallBlock.mtLanes[kMtLaneTop], 34);
    EXPECT_EQ(fxCallBlock.mtLanes[kMtLaneBottom], 66);
    // The lane is 66 - 34 = 32 pixels high, so the divisor is 2 * (8388608 / 32 + 1) = 524290.
    EXPECT_EQ(fxCallBlock.mtLanes[kMtLaneDivisor], 2 * (0x800000 / 32 + 1));
    EXPECT_EQ(fxCallBlock.mtLanes[kMtLaneCentre1], 50);
    // At 8 pixels the two edges of 4 use up the whole row and the height comes to 0. Dividing by 1
    // in its place gives 2 * (8388608 + 1).
    mtView.rowHeight = 8;  // a lane of no height divides by one pixel
    request(kRequestBlockInfo, 1);
    EXPECT_EQ(fxCallBlock.mtLanes[kMtLaneDivisor], 2 * (0x800000 + 1));
    mtView = view;
    hotTrack.hotRow = 0;
}

TEST_F(FxRequests, ATempoMapOfSixHundredRowsKeepsFiveHundred) {
    start();
    // Rows lie 88200 samples apart, so the last position, 599 * 88200 = 52831800, still fits the
    // 32-bit field.
    std::vector<FxTempoMapRow> rows(600);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = FxTempoMapRow{static_cast<std::int32_t>(i * 44100 * 2), static_cast<std::int32_t>(i), 0, 0,
                                120000, 4, 4, 0, -1};
    // The number of rows travels in the argument word, and the rows themselves are reached through
    // the text pointer.
    fxCallBlock.reqArg0 = 600;
    fxCallBlock.reqArg3 = 4800;
    fxCallBlock.reqArg4 = 0;
    fxCallBlock.reqText[0] = rows.data();
    request(kRequestSetTempoMap, 0);
    // The rows belong to this test, so the global block must not keep pointing at them once the
    // vector is gone.
    fxCallBlock.reqText[0] = nullptr;
    EXPECT_LE(TempoMapRowCount(), 500);
}

// A module's own thread sends a request and waits until the user-interface
// thread ran it.
TEST_F(FxRequests, AModuleThreadsSendWaitsForItsAnswer) {
    start();
    // The module side finds the message by its registered name, as it has no constant shared with
    // the host for it.
    const std::uint32_t message = plat::registerWindowMessage(kFxExecuteMessageName);
    std::atomic<bool> done{false};
    std::int32_t answer = 0;
    // Cleared so that an answer left by an earlier request cannot pass for this one.
    fxCallBlock.reqArg0 = 0;
    std::thread module([&] {
        // The send returns after the interface thread has run the request, so the answer word may
        // be read right behind it. For that the main thread has to keep pumping; waiting in join
        // alone would leave both stuck.
        plat::sendMessage(mainAltWindow, message, kRequestSamplesToFrames, static_cast<plat::LParam>(sessionSampleRate));
        answer = fxCallBlock.reqArg0;
        done = true;
    });
    while (!done) plat::testing::pumpUntilIdle();
    module.join();
    EXPECT_EQ(answer, static_cast<std::int32_t>(SamplesToFrames(sessionSampleRate, sessionSampleRate)));
    EXPECT_GT(answer, 0);
}

}  // namespace

// The FX Choices view's list and its groups, against the two fixture modules.
class FxChoices : public FxModules {
public:
    void SetUp() override {
        FxModules::SetUp();
        // Group masks and the shown group are globals, and a mask left over would hide rows or put
        // a module in a group the test did not choose.
        for (std::uint32_t& m : fxModules.groupMask) m = 0;
        fxChoicesGroups.shownGroup = 0;
        loadBoth();
        list = fxChoicesView.listHwnd;
        ASSERT_NE(list, 0u);
        // 0 stands for all groups here; it also brings the list back to showing every module.
        ClearFxGroup(0);
        (void)plat::takeDialogRequests();
    }
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        const auto n = static_cast<std::int32_t>(plat::sendMessage(list, plat::kListGetCount, 0, 0));
        for (std::int32_t r = 0; r < n; ++r) {
            char text[200] = {};
            plat::sendMessage(list, plat::kListGetText, plat::WParam(r), reinterpret_cast<plat::LParam>(text));
            out.emplace_back(text);
        }
        return out;
    }
    // Only the row showing the module selected; false when no row shows it.
    bool selectModule(FxModuleIndex module) const {
        // Finds the row by its whole text, kind tag included, so it serves native modules only.
        // Going by text and not by row number keeps it right when a group or the sorting changes
        // the rows.
        plat::sendMessage(list, plat::kListSetSel, 0, plat::LParam(-1));
        const std::vector<std::string> shown = rows();
        for (std::size_t r = 0; r < shown.size(); ++r)
            if (shown[r] == std::string("{ZUN}\t") + fxModules.displayName[module]) {
                plat::sendMessage(list, plat::kListSetSel, 1, plat::LParam(r));
                return true;
            }
        return false;
    }
    plat::WindowH list = 0;
};

TEST_F(FxChoices, EveryRowNamesItsModuleAndGivesItBack) {
    EXPECT_EQ(rows(), (std::vector<std::string>{"{ZUN}\tFixture Gain", "{ZUN}\tFixture Other"}));
    EXPECT_EQ(GetSelectedFxChoice(1), 0);  // the first row is selected after a fill
    // Module 1 comes first because row 0 is already selected after the fill; asking for 0 first
    // would not show that the selection was read.
    for (FxModuleIndex module : {1, 0}) {
        ASSERT_TRUE(selectModule(module));
        EXPECT_EQ(GetSelectedFxChoice(1), module);
    }
}

TEST_F(FxChoices, AnAddTakesOneChoiceAndSaysWhyWhenThereIsNoneOrSeveral) {
    const struct {
        std::vector<std::int32_t> rows;
        FxModuleIndex module;
        const char* text;
    } cases[] = {{{}, -1, "No Currently Selected Item(s)!"},
                 {{0, 1}, -1, "Multiple Items Are Currently Selected!"},
                 {{1}, 1, nullptr}};
    for (const auto& c : cases) {
        plat::sendMessage(list, plat::kListSetSel, 0, plat::LParam(-1));
        for (const std::int32_t r : c.rows) plat::sendMessage(list, plat::kListSetSel, 1, plat::LParam(r));
        (void)plat::takeDialogRequests();
        // With 1 the question is quiet and with 0 it explains a refusal in a message. The answer
        // is the same either way: the module for one selected row, else -1.
        EXPECT_EQ(GetSelectedFxChoice(1), c.module);
        EXPECT_TRUE(plat::takeDialogRequests().empty()) << "quiet";
        EXPECT_EQ(GetSelectedFxChoice(0), c.module);
        const auto asked = plat::takeDialogRequests();
        ASSERT_EQ(asked.size(), c.text != nullptr ? 1u : 0u);
        if (c.text != nullptr) {
            EXPECT_EQ(asked[0].text, c.text);
        }
    }
}

// The rows are drawn by the view: each in its module kind's colour, a module
// the host station lacks greyed on a remote station, the selected row
// inverted.
TEST_F(FxChoices, RowsShowTheirKindsColourAndTheSelectionInverted) {
    plat::sendMessage(list, plat::kListSetSel, 0, plat::LParam(-1));
    plat::sendMessage(list, plat::kListSetSel, 1, plat::LParam(1));
    plat::showWindow(fxChoicesView.hwnd, plat::kShowShow);
    const auto row = [this](std::int32_t r) {
        plat::Rect rect;
        plat::sendMessage(list, plat::kListGetItemRect, plat::WParam(r), reinterpret_cast<plat::LParam>(&rect));
        return rect;
    };
    // Repaints the list and looks for one pixel of the colour inside the row. An inverted colour
    // is every bit of its 24 flipped, so white is sought as black, and the upper byte is ignored.
    const auto has = [&](std::int32_t r, plat::Color c, bool inverted) {
        plat::invalidateRect(list, nullptr, true);
        plat::updateWindow(list);
        const auto surface = plat::windowSurface(list);
        const std::uint32_t want = (plat::pixelFromColor(c) ^ (inverted ? 0xFFFFFFu : 0u)) & 0xFFFFFFu;
        const plat::Rect rect = row(r);
        // The bounds of the surface are checked along with the row's, since a row may reach past
        // what is drawn.
        for (std::int32_t y = rect.top; surface && y < rect.bottom && y < surface->height; ++y)
            for (std::int32_t x = rect.left; x < rect.right && x < surface->width; ++x)
                if ((surface->row(y)[x] & 0xFFFFFFu) == want) return true;
        return false;
    };
    const plat::Color background = listBackgroundColors[6];
    EXPECT_TRUE(has(0, fxListItemColors[1], false));
    EXPECT_TRUE(has(0, background, false));
    EXPECT_TRUE(has(1, fxListItemColors[1], true));
    EXPECT_TRUE(has(1, background, true));
    // No pixel of the plain background may be left in the selected row, which shows that the whole
    // row is inverted and not just its text.
    EXPECT_FALSE(has(1, background, false));
    // Colour 1 is for native modules, 2 for DirectX and 3 for VST. Colour 0 replaces the kind's
    // colour when a remote station's host does not have the module.
    const struct {
        std::int32_t kind, station, hostHas;
        plat::Color colour;
    } cases[] = {{kFxDirectX, kStationOff, 1, fxListItemColors[2]},
                 {kFxVst, kStationOff, 1, fxListItemColors[3]},
                 {kFxNative, kStationRemote, 0, fxListItemColors[0]},
                 {kFxNative, kStationRemote, 1, fxListItemColors[1]}};
    const std::int32_t savedStation = stationMode;
    for (const auto& c : cases) {
        fxModules.kind[0] = c.kind;
        fxModules.hostHasModule[0] = c.hostHas;
        stationMode = c.station;
        EXPECT_TRUE(has(0, c.colour, false)) << c.kind << " " << c.station;
    }
    stationMode = savedStation;
    fxModules.kind[0] = kFxNative;
    fxModules.hostHasModule[0] = 1;
}

TEST_F(FxChoices, SortingPutsNativeModulesFirstAndEachRowKeepsItsModule) {
    struct Case {
        std::int32_t sorted;
        std::vector<std::string> rows;
        std::vector<FxModuleIndex> modules;
    };
    const Case cases[] = {
        {1, {"{ZUN}\tFixture Other", "{VST}\tFixture Gain"}, {1, 0}},
        {0, {"{VST}\tFixture Gain", "{ZUN}\tFixture Other"}, {0, 1}},
    };
    const std::uint32_t savedSort = prefs.sortedFxChoicesList;
    // Gain comes first by index and by name, so making it a VST module shows that sorting puts the
    // native kind ahead of both.
    fxModules.kind[0] = kFxVst;
    for (const Case& c : cases) {
        prefs.sortedFxChoicesList = std::uint32_t(c.sorted);
        // The preference is read when the list is filled, so a change of it needs a new fill.
        FillFxChoices();
        EXPECT_EQ(rows(), c.rows);
        for (std::size_t r = 0; r < c.modules.size(); ++r) {
            plat::sendMessage(list, plat::kListSetSel, 0, plat::LParam(-1));
            plat::sendMessage(list, plat::kListSetSel, 1, plat::LParam(r));
            // Sorted, row 0 must give module 1. Taking the row number for the module index would
            // be right only in the unsorted list.
            EXPECT_EQ(GetSelectedFxChoice(1), c.modules[r]);
        }
    }
    fxModules.kind[0] = kFxNative;
    prefs.sortedFxChoicesList = savedSort;
}

TEST_F(FxChoices, GroupsFilterTheListAndReachTheGroupFile) {
    struct Step {
        const char* what;
        // A plain function pointer cannot carry captures, so each step is handed the test object.
        // It comes as an FxChoices reference, which is why that class keeps its members public.
        void (*act)(FxChoices&);
        std::int32_t shownGroup;
        std::vector<std::string> rows;
        std::uint32_t maskOfOther;
        std::int32_t group3Used;
    };
    // The steps build on one another. Group n is bit n - 1 of a module's mask: groups 3 and 5 give
    // 0x04 + 0x10 = 0x14, and leaving group 3 gives 0x10.
    const Step steps[] = {
        {"an empty group shows no row", [](FxChoices&) { SelectFxGroup(3); }, 3, {}, 0, 0},
        {"adding does not refill the list",
         [](FxChoices& t) {
             SelectFxGroup(0);
             ASSERT_TRUE(t.selectModule(1));
             AddSelectedToFxGroup(3);
             AddSelectedToFxGroup(5);
         },
         0, {"{ZUN}\tFixture Gain", "{ZUN}\tFixture Other"}, 0x14, 1},
        {"the group shows its member", [](FxChoices&) { SelectFxGroup(3); }, 3, {"{ZUN}\tFixture Other"}, 0x14, 1},
        {"removing the last member refills the list empty",
         [](FxChoices& t) {
             ASSERT_TRUE(t.selectModule(1));
             RemoveSelectedFromFxGroup(3);
         },
         3, {}, 0x10, 0},
        {"clearing all groups shows every module",
         [](FxChoices&) {
             SelectFxGroup(5);
             ClearFxGroup(0);
         },
         0, {"{ZUN}\tFixture Gain", "{ZUN}\tFixture Other"}, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act(*this);
        EXPECT_EQ(fxChoicesGroups.shownGroup, s.shownGroup);
        EXPECT_EQ(rows(), s.rows);
        EXPECT_EQ(fxModules.groupMask[1], s.maskOfOther);
        // Gain is never put in a group, so its mask stays 0 through all the steps.
        EXPECT_EQ(fxModules.groupMask[0], 0u);
        EXPECT_EQ(IsFxGroupUsed(3), s.group3Used);
    }

    // What the edits wrote comes back when the group file is read again.
    SelectFxGroup(0);
    // Every module has to be listed again before this one can be selected, as a shown group would
    // hide it.
    ASSERT_TRUE(selectModule(1));
    AddSelectedToFxGroup(7);
    // The mask in memory is wiped first, so the bit found after reading can come only from the
    // file the add wrote. Group 7 is bit 6.
    fxModules.groupMask[1] = 0;
    ReadFxGroupFile();
    EXPECT_EQ(fxModules.groupMask[1], 1u << 6);
    EXPECT_EQ(IsFxGroupUsed(7), 1);

    // With no row selected a group edit says so and changes nothing.
    plat::sendMessage(list, plat::kListSetSel, 0, plat::LParam(-1));
    (void)plat::takeDialogRequests();
    AddSelectedToFxGroup(9);
    const auto asked = plat::takeDialogRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "No Currently Selected Item(s)!");
    EXPECT_EQ(fxModules.groupMask[1], 1u << 6);
}
