// The DirectX host against filters of the tests' own and the LADSPA example
// plug-ins: the registry scan, the format ladder, a block's way through the
// graph and back, the linker filters' types, times and growth.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/app/app_fixture.h"
#include "tests/plugins/damaged_blocks.h"
#include "tests/support/byte_mutator.h"
#include "tests/plugins/test_filters.h"

#include "app/interface_kit.h"
#include "app/program_resources.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/fs/paths.h"
#include "platform/testing/testing.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "session/byte_order.h"
#include "platform/fs/registry.h"
#include "platform/media/filter_registry.h"
#include "platform/media/ladspa/ladspa_filters.h"
#include "platform/media/media_layer.h"
#include "plugins/directx/directx_host.h"
#include "plugins/directx/directx_linker.h"
#include "plugins/fx_modules.h"
#include "plugins/plugin_windows.h"
#include "session/session_file.h"

namespace fs = std::filesystem;

namespace {

// The fixture links these two libraries into its own folder. They supply the three plug-ins the
// tests look up by name: Mono Amplifier, Stereo Amplifier and Simple Delay Line.
bool haveExamplePlugins() { return fs::exists("/usr/lib/ladspa/amp.so") && fs::exists("/usr/lib/ladspa/delay.so"); }

// Gives each test its own folder, registry file and LADSPA search path. A test first registers its
// filters, then calls load() to scan them, then patch() to make an instance, startPatch() to run
// its graph and process() to send a block. Arguments and results travel through the shared
// fxCallBlock, so each helper fills the fields it needs right before its call.
class DirectXHost : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // With CI set, the missing package is a failure, so a build machine cannot pass by
        // skipping every test here. Both macros return from SetUp at once, before folder and the
        // saved settings are filled.
        if (!haveExamplePlugins()) {
            if (std::getenv("CI")) FAIL() << "the LADSPA example plug-ins (ladspa-sdk) are missing";
            GTEST_SKIP() << "the LADSPA example plug-ins (ladspa-sdk) are missing";
        }
        // The process id and test name keep test programs running side by side out of each other's
        // folders.
        folder = fs::temp_directory_path() / ("zv_dx_" + std::to_string(getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder / "ladspa");
        // Only these two libraries are linked, so other LADSPA plug-ins installed on the machine
        // cannot change the number of modules the scan finds.
        for (const char* lib : {"amp.so", "delay.so"}) fs::create_symlink(fs::path("/usr/lib/ladspa") / lib, folder / "ladspa" / lib);
        // The layer registers its plug-ins into the registry each test starts with.
        savedPath = std::getenv("LADSPA_PATH") ? std::getenv("LADSPA_PATH") : "";
        savedRegistry = plat::registryFile();
        // The layer is stopped before the registry file and search path change under it. Once
        // started again it works with this test's own file and folder.
        plat::stopMediaLayer();
        plat::setRegistryFile((folder / "Registry.zvreg").string());
        setenv("LADSPA_PATH", (folder / "ladspa").c_str(), 1);
        sessionSampleRate = 44100;
        start();
        // The filter log is shared by the whole process, so entries of an earlier test have to go.
        // Dialogs asked for during the start are dropped too, and a test then sees only its own.
        testFilterLog() = TestFilterLog{};
        plat::takeDialogRequests();
    }
    // Undoes SetUp from the top down: modules first, then the filters they were made from, then
    // the application. The folder goes last, after the layer has stopped and the registry setting
    // points elsewhere, because it holds the registry file and the linked libraries.
    void TearDown() override {
        UnloadFxModules();
        UnregisterTestFilters();
        AppTest::TearDown();
        // gtest runs TearDown even after SetUp skipped or failed. Without this return the saved
        // values, not yet taken, would be written over the real settings.
        if (folder.empty()) return;
        plat::stopMediaLayer();
        setenv("LADSPA_PATH", savedPath.c_str(), 1);
        plat::setRegistryFile(savedRegistry);
        fs::remove_all(folder);
    }
    // Scans the registry, so a test registers its filters before this call. Dialogs raised by the
    // scan are dropped to keep them out of later checks.
    void load() {
        LoadNativeFxModules();
        plat::takeDialogRequests();
    }
    // Returns the first DirectX module of that name, or -1 if none was listed. The comparison is
    // with the display name, which holds at most 127 characters, so a longer name has to be looked
    // up in its cut form.
    FxModuleIndex named(const std::string& name) const {
        for (std::int32_t m = 0; m < fxModuleCount; ++m)
            if (fxModules.kind[m] == kFxDirectX && name == fxModules.displayName[m]) return m;
        return -1;
    }
    std::vector<std::string> dxNames() const {
        std::vector<std::string> out;
        for (std::int32_t m = 0; m < fxModuleCount; ++m)
            if (fxModules.kind[m] == kFxDirectX) out.push_back(fxModules.displayName[m]);
        return out;
    }
    // Makes an instance and returns its slot, or -1 when the filter could not be connected. The
    // default of 4 bytes per sample is the wide engine format and 2 is 16 bits.
    std::int32_t patch(FxModuleIndex m, std::int32_t bytesPerSample = 4, std::int32_t channel = 0) {
        fxCallBlock.cmdArg0 = bytesPerSample;
        fxCallBlock.cmdArg1 = channel;
        AddDirectXPatch(m);
        return fxCallBlock.newInstance;
    }
    // cmdArg0 is the slot here, while patch() puts the sample width there and the width now goes
    // in cmdArg1. Both have to be written anew before the start, since fxCallBlock still holds the
    // last call's values.
    void startPatch(std::int32_t slot) {
        fxCallBlock.cmdArg0 = slot;
        fxCallBlock.cmdArg1 = dxPatches[slot].bytesPerSample;
        fxCallBlock.maxBufferBytes = kFxMaxBufferBytes;
        StartDirectXPatch();
    }
    // One block through the patch; bufferBytes as handed back.
    std::int32_t process(std::int32_t slot, void* buffer, std::int32_t bytes, std::int32_t bytesPerSample = 4,
                         std::int32_t channels = 2) {
        // bufferBytes carries the length in and the resulting length out, so it is read back only
        // after the call. In the 4-byte format a stereo frame is 8 bytes, which makes 512 frames a
        // block of 4096.
        fxCallBlock.bufferBytes = bytes;
        fxCallBlock.channels = channels;
        fxCallBlock.bytesPerSample = bytesPerSample;
        ProcessDirectXPatch(slot, buffer);
        return fxCallBlock.bufferBytes;
    }
    // Changes the gain by saving the filter's 12-byte state, replacing the float in its last four
    // bytes and loading it back. The first eight bytes go back as they were saved.
    void setGain(std::int32_t slot, float gain) {
        void* p = nullptr;
        // This checks that the filter offers the interface. The pointer serves for nothing but the
        // release at the end, which balances the reference the query took.
        ASSERT_TRUE(plat::succeeded(dxPatches[slot].filter->queryInterface(plat::media_ids::id(20), &p)));
        auto* u = static_cast<plat::Unknown*>(p);
        // The plug-in's first control is its gain: saved and loaded through its state.
        std::uint8_t state[12];
        ASSERT_EQ(SaveFilterStateToBuffer(dxPatches[slot].filter, state, sizeof state), 12u);
        std::memcpy(state + 8, &gain, 4);
        ASSERT_EQ(LoadFilterStateFromBuffer(dxPatches[slot].filter, state, 12), 0);
        u->release();
    }
    // Stays empty until SetUp has found the example plug-ins, which is how TearDown tells whether
    // there is anything to restore.
    fs::path folder;
    std::string savedPath, savedRegistry;
};

// Keeps the order of the list, so a test can compare all the texts at once or take back() for the
// last one.
std::vector<std::string> texts(const std::vector<plat::DialogRequest>& asked) {
    std::vector<std::string> out;
    for (const plat::DialogRequest& r : asked) out.push_back(r.text);
    return out;
}

}  // namespace

// A filter is listed when it has an audio input pin keyed In or Input and an output pin keyed Out
// or Output, in upper or lower case, and a merit of at most 0x200000. A filter with no merit value
// is listed as well. Near names such as Inputs and Outs do not count.
TEST_F(DirectXHost, TheScanTakesAudioFiltersByPinKeysAndMerit) {
    const TestFilterSpec specs[] = {
        {TestFilterKind::PassThrough, "Merit Over", "Input", "Output", true, 0x200001},
        {TestFilterKind::PassThrough, "Merit At", "Input", "Output", true, 0x200000},
        {TestFilterKind::PassThrough, "No Merit", "Input", "Output", false, 0},
        {TestFilterKind::PassThrough, "Upper Keys", "InPut", "OUTPUT", true, 0x100000},
        {TestFilterKind::PassThrough, "Lower Keys", "input", "output", true, 0x100000},
        {TestFilterKind::PassThrough, "Short Keys", "In", "Out", true, 0x100000},
        {TestFilterKind::PassThrough, "Other Keys", "Inputs", "Outs", true, 0x100000},
        {TestFilterKind::PassThrough, "No Output", "In", "Video", true, 0x100000},
        {TestFilterKind::PassThrough, std::string(200, 'L'), "In", "Out", true, 0x100000},
    };
    // The index becomes part of the class id, so filters of the same kind stay apart. Merit At has
    // index 1, which the class id checks at the end rely on.
    for (std::uint32_t i = 0; i < std::size(specs); ++i) RegisterTestFilter(specs[i], i);
    // A filter whose name cannot be read.
    const std::string unnamed = plat::guidToString(TestFilterClsid(TestFilterKind::PassThrough, 99));
    // Writes the keys by hand: the entry under Filter and a typed key for both pins, but no name
    // value. The pins alone would qualify it, so its absence from the list comes from the missing
    // name.
    plat::KeyH key = 0;
    ASSERT_EQ(plat::regCreateKey(plat::kKeyClassesRoot, "Filter\\" + unnamed, key), 0u);
    plat::regCloseKey(key);
    for (const char* pin : {"\\Pins\\In\\Types\\", "\\Pins\\Out\\Types\\"}) {
        ASSERT_EQ(plat::regCreateKey(plat::kKeyClassesRoot, "CLSID\\" + unnamed + pin + "{73647561-0000-0010-8000-00AA00389B71}", key), 0u);
        plat::regCloseKey(key);
    }
    load();
    struct Case {
        const char* name;
        bool listed;
    };
    const Case cases[] = {{"Merit Over", false}, {"Merit At", true},    {"No Merit", true},
                          {"Upper Keys", true},  {"Lower Keys", true},  {"Short Keys", true},
                          {"Other Keys", false}, {"No Output", false},  {"Mono Amplifier", true},
                          {"Stereo Amplifier", true}, {"Simple Delay Line", true}};
    for (const Case& c : cases) EXPECT_EQ(named(c.name) >= 0, c.listed) << c.name;
    // The table names five listed test filters. The sixth is the one with 200 letters, looked up
    // by its cut name on the next line.
    EXPECT_EQ(dxNames().size(), 9u);  // six of ours and three plug-ins; the unnamed one is not
    EXPECT_GE(named(std::string(127, 'L')), 0) << "a long name is cut to 127 characters";
    const FxModuleIndex m = named("Merit At");
    // The text and the binary class id are kept in two arrays under the same module index, and
    // both have to name the filter the module came from.
    EXPECT_EQ(std::string(dxFilterClsidText[m]), plat::guidToString(TestFilterClsid(TestFilterKind::PassThrough, 1)));
    EXPECT_EQ(dxFilterClsid[m], TestFilterClsid(TestFilterKind::PassThrough, 1));
    EXPECT_EQ(fxModules.groupMask[m], 0u);
}

// Entries that the media layer made for LADSPA plug-ins are brought up to date when it starts. The
// test plants an entry no library stands behind, restarts the layer and expects that entry gone
// and the installed plug-ins still there.
TEST_F(DirectXHost, PlugInFiltersKeepTheirClassIdsAndGoneOnesLeaveTheRegistry) {
    // A key left by a plug-in that is no longer installed.
    plat::FilterEntry gone;
    gone.clsid = plat::ladspaFilterClsid(999999);
    gone.friendlyName = "Removed Plug-In";
    // The pins would satisfy the scan, so the name missing from the list shows that the entry was
    // removed and not merely passed over.
    gone.pins = {{"Input", {plat::kMediaTypeAudio}}, {"Output", {plat::kMediaTypeAudio}}};
    ASSERT_EQ(plat::registerFilter(gone), 0u);
    plat::stopMediaLayer();
    ASSERT_TRUE(plat::startMediaLayer());
    load();
    EXPECT_LT(named("Removed Plug-In"), 0);
    plat::KeyH key = 0;
    EXPECT_NE(plat::regOpenKey(plat::kKeyClassesRoot, "CLSID\\" + plat::guidToString(gone.clsid), key), 0u);
    const FxModuleIndex amp = named("Stereo Amplifier");
    ASSERT_GE(amp, 0);
    // The class id is computed from the plug-in's own number, 1049 for the stereo amplifier, so it
    // does not depend on the order in which libraries are found.
    EXPECT_EQ(dxFilterClsid[amp], plat::ladspaFilterClsid(1049));
    ASSERT_EQ(plat::regOpenKey(plat::kKeyClassesRoot, "CLSID\\" + std::string(dxFilterClsidText[amp]), key), 0u);
    // size goes in as the room in merit, four bytes. The value 0x200000 is the highest merit the
    // scan still accepts, so registered plug-ins are just within the limit.
    std::uint32_t type = 0, merit = 0, size = 4;
    EXPECT_EQ(plat::regQueryValue(key, "Merit", &type, &merit, &size), 0u);
    EXPECT_EQ(merit, 0x200000u);
    plat::regCloseKey(key);
}

TEST_F(DirectXHost, TheListStopsAtFiveHundredAndAnOffLayerListsNothing) {
    const plat::RegistryBatch batch;
    // 505 filters and the three plug-ins make 508 candidates for 500 places, so the scan has to
    // stop early. The entry in the last place shows that the table is filled to its end and not
    // left one short.
    for (std::uint32_t i = 0; i < 505; ++i)
        RegisterTestFilter({TestFilterKind::PassThrough, "Many " + std::to_string(i)}, i);
    load();
    EXPECT_EQ(fxModuleCount, kMaxFxModules);
    EXPECT_EQ(fxModules.kind[kMaxFxModules - 1], kFxDirectX);

    // Loading again with the layer switched off has to empty the earlier list, clear dxInitialised
    // and do so without a dialog. The variable is cleared before the layer starts again, as it
    // would otherwise still be switched off.
    plat::stopMediaLayer();
    setenv("ZV_MEDIA", "off", 1);
    LoadNativeFxModules();
    unsetenv("ZV_MEDIA");
    EXPECT_TRUE(dxNames().empty());
    EXPECT_EQ(dxInitialised, 0);
    EXPECT_TRUE(plat::takeDialogRequests().empty());
    ASSERT_TRUE(plat::startMediaLayer());
}

// A new patch offers the filter one format after another and keeps the first it accepts. Rung 1 is
// stereo in the patch's own width, rung 2 mono in that width, and rung 4 mono in 16-bit integers.
TEST_F(DirectXHost, TheLadderConnectsOnTheFirstFormatTheFilterTakes) {
    RegisterTestFilter({TestFilterKind::MonoPcm16Only, "Mono Sixteen"});
    RegisterTestFilter({TestFilterKind::TakesNone, "Takes None"});
    load();
    struct Case {
        const char* name;
        std::int32_t bytesPerSample;
        std::int32_t mono, pcm16;
        std::uint16_t tag, channels, bits;
    };
    // Format tag 1 is integer PCM and 3 is float. The pcm16 flag marks a fall from the wide format
    // to 16 bits, so the same filter gives 1 in a 4-byte patch but 0 in a 2-byte one, where 16
    // bits is already the patch's own width.
    const Case cases[] = {
        {"Mono Sixteen", 4, 1, 1, 1, 1, 16},      // rung 4 in a channel patch
        {"Mono Sixteen", 2, 1, 0, 1, 1, 16},      // rung 2 at 16 bits
        {"Mono Amplifier", 4, 1, 0, 3, 1, 32},    // rung 2
        {"Stereo Amplifier", 4, 0, 0, 3, 2, 32},  // rung 1
        {"Stereo Amplifier", 2, 0, 0, 1, 2, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.bytesPerSample));
        const std::int32_t slot = patch(named(c.name), c.bytesPerSample);
        ASSERT_GE(slot, 0);
        const DirectXPatch& p = dxPatches[slot];
        EXPECT_EQ(p.connected, 1);
        EXPECT_EQ(p.mono, c.mono);
        EXPECT_EQ(p.pcm16, c.pcm16);
        EXPECT_EQ(p.waveFormat.wFormatTag, c.tag);
        EXPECT_EQ(p.waveFormat.nChannels, c.channels);
        EXPECT_EQ(p.waveFormat.wBitsPerSample, c.bits);
        EXPECT_EQ(p.waveFormat.nSamplesPerSec, 44100u);
        // The byte rate follows from the other fields: stereo float gives 44100 x 2 x 32 / 8 =
        // 352800 bytes a second.
        EXPECT_EQ(p.waveFormat.nAvgBytesPerSec, 44100u * c.channels * c.bits / 8);
        // Frees the slot for the next row and leaves no patch behind, so the refused patch below
        // is tried in slot 0.
        RemoveDirectXPatch(slot);
    }
    EXPECT_TRUE(plat::takeDialogRequests().empty());

    // A filter that takes none of the formats gives one dialog, a result of -1 and an unchanged
    // count. Whatever was built before the refusal has to be taken down again, so every pointer in
    // slot 0 is null and its module is -1.
    const std::int32_t before = dxPatchCount;
    EXPECT_EQ(patch(named("Takes None")), -1);
    EXPECT_EQ(texts(plat::takeDialogRequests()), std::vector<std::string>{"Trouble Connecting Filter Pins!"});
    EXPECT_EQ(dxPatchCount, before);
    const DirectXPatch& p = dxPatches[0];
    EXPECT_EQ(p.module, -1);
    EXPECT_EQ(p.graph, nullptr);
    EXPECT_EQ(p.filter, nullptr);
    EXPECT_EQ(p.source, nullptr);
    EXPECT_EQ(p.sink, nullptr);
    EXPECT_EQ(p.outBuffer, nullptr);
    // The slot is taken again by the next patch.
    EXPECT_EQ(patch(named("Stereo Amplifier")), 0);
}

TEST_F(DirectXHost, ABlockGoesThroughTheFilterAndComesBackAtItsSize) {
    RegisterTestFilter({TestFilterKind::TenShort, "Ten Short"});
    load();
    // Mono float: half the bytes go to the filter, the whole block comes back.
    const std::int32_t mono = patch(named("Mono Amplifier"));
    ASSERT_GE(mono, 0);
    startPatch(mono);
    std::vector<StereoFrame> frames(512);
    // The mono connection sends the mean of both channels and writes the result to both. Frame 3
    // goes in as 3000 and 9000 and comes back as 6000 twice. The values stay below 2^24, so a
    // float holds them exactly and they can be compared for equality.
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = {std::int32_t(i) * 1000, std::int32_t(i) * 3000};
    EXPECT_EQ(process(mono, frames.data(), 4096), 4096);
    EXPECT_EQ(dxPatches[mono].sink->receivedBytes, 2048u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i].left, std::int32_t(i) * 2000);
        ASSERT_EQ(frames[i].right, std::int32_t(i) * 2000);
    }

    // 10 filter bytes short, in each row's engine bytes.
    struct Case {
        std::int32_t bytesPerSample;
        std::int32_t engineBytes;
        std::int32_t handedBack;
    };
    // Ten bytes missing at the filter are ten missing from the engine block, 4096 - 10 = 4086, at
    // either width. On a mono connection each filter byte stands for two engine bytes and the loss
    // would be 20.
    const Case cases[] = {{4, 4096, 4086}, {2, 4096, 4086}};
    for (const Case& c : cases) {
        const std::int32_t slot = patch(named("Ten Short"), c.bytesPerSample);
        ASSERT_GE(slot, 0);
        startPatch(slot);
        std::vector<std::uint8_t> block(std::size_t(c.engineBytes), 0);
        EXPECT_EQ(process(slot, block.data(), c.engineBytes, c.bytesPerSample), c.handedBack);
        RemoveDirectXPatch(slot);
    }

    // One channel passes untouched; so does a bypassed patch.
    std::vector<StereoFrame> before = frames;
    EXPECT_EQ(process(mono, frames.data(), 4096, 4, 1), 4096);
    EXPECT_EQ(frames[7].left, before[7].left);
    dxPatches[mono].bypassActive = 1;
    EXPECT_EQ(process(mono, frames.data(), 4096), 4096);
    EXPECT_EQ(frames[7].right, before[7].right);
}

// An 8-byte stereo frame becomes one 2-byte mono sample, so 4096 engine bytes are 1024 at the
// filter. The block still comes back at its full length, widened again and copied to both
// channels.
TEST_F(DirectXHost, AMonoSixteenConnectionOfAWideBlockSendsAQuarter) {
    RegisterTestFilter({TestFilterKind::TenShort, "Ten Short"});
    RegisterTestFilter({TestFilterKind::MonoPcm16Only, "Mono Sixteen"});
    load();
    const std::int32_t slot = patch(named("Mono Sixteen"));
    startPatch(slot);
    std::vector<StereoFrame> frames(512);
    // The low eight bits are zero, so nothing is lost on the way through 16 bits. Frame 3 holds 3
    // << 8 and 5 << 8, and their mean 4 << 8 comes back exactly.
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = {std::int32_t(i) << 8, (std::int32_t(i) + 2) << 8};
    testFilterLog().receivedBytes.clear();
    EXPECT_EQ(process(slot, frames.data(), 4096), 4096);
    EXPECT_EQ(testFilterLog().receivedBytes, std::vector<std::int32_t>{1024});
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i].left, (std::int32_t(i) + 1) << 8);
        ASSERT_EQ(frames[i].right, (std::int32_t(i) + 1) << 8);
    }
}

// Output beyond one block is kept as excess and handed out by later calls. If the filter delivers
// more while excess is still due, failed is set and later blocks pass through unprocessed until
// the patch is started again.
TEST_F(DirectXHost, AnOverrunLeavesThePatchDryUntilTheNextStart) {
    RegisterTestFilter({TestFilterKind::Overrun, "Overrun"});
    load();
    const std::int32_t slot = patch(named("Overrun"));
    startPatch(slot);
    const std::int32_t full = kFxMaxBufferBytes;
    std::vector<StereoFrame> frames(std::size_t(full) / 8, StereoFrame{1 << 20, -(1 << 20)});
    // Twice the block comes back: the first slice now, and the next block's
    // output while the rest is still due is an overrun.
    EXPECT_EQ(process(slot, frames.data(), full), full);
    EXPECT_NE(dxPatches[slot].excess, 0u);
    EXPECT_EQ(process(slot, frames.data(), full), full);
    EXPECT_EQ(dxPatches[slot].failed.load(), 1);
    // Fresh values replace what the filter wrote, so reading 5 afterwards shows that the third
    // block came back just as it went in.
    frames.assign(frames.size(), StereoFrame{5, 5});
    EXPECT_EQ(process(slot, frames.data(), 4096), 4096);
    EXPECT_EQ(frames[0].left, 5);  // dry
    startPatch(slot);
    EXPECT_EQ(dxPatches[slot].failed.load(), 0);

    // Removing twice keeps the count at 0.
    RemoveDirectXPatch(slot);
    EXPECT_EQ(dxPatchCount, 0);
    RemoveDirectXPatch(slot);
    EXPECT_EQ(dxPatchCount, 0);
}

TEST_F(DirectXHost, AnExcessDrainsInSlicesThatFitTheEngineBlock) {
    RegisterTestFilter({TestFilterKind::BigSample, "Big Sample"});
    load();
    // A mono float connection: each filter byte is two engine bytes, so a
    // slice of the excess is half the largest block in filter bytes.
    fxCallBlock.cmdArg0 = 4;
    const std::int32_t slot = patch(named("Big Sample"));
    ASSERT_GE(slot, 0);
    startPatch(slot);
    std::vector<StereoFrame> frames(kFxMaxBufferBytes / 8);
    const std::int32_t first = process(slot, frames.data(), 4096);
    EXPECT_LE(first, kFxMaxBufferBytes);
    std::int32_t total = first;
    // The number of extra calls is bounded, so a drain that makes no progress fails the check on
    // excess below instead of running forever.
    for (int i = 0; i < 4 && dxPatches[slot].excess != 0; ++i) {
        const std::int32_t more = process(slot, frames.data(), 4096);
        // The drain hands back only what the filter gave, in engine bytes.
        EXPECT_LE(more, kFxMaxBufferBytes);
        total += more;
    }
    EXPECT_EQ(dxPatches[slot].excess, 0u);
    // The filter gives 262144 bytes in all. On a mono connection they are 524288 engine bytes, and
    // the slices together have to add up to exactly that, with nothing lost or repeated at their
    // edges.
    EXPECT_EQ(total, 262144 * (dxPatches[slot].mono ? 2 : 1));
}

// The filter writes values no 32-bit sample can hold. Full scale in float is 2^23 in the engine,
// so 1e10 is far past the largest integer and has to be clamped, while a value that is not a
// number becomes silence.
TEST_F(DirectXHost, FloatsOutOfRangeSaturateAndAStoppedGraphLeavesTheBlock) {
    RegisterTestFilter({TestFilterKind::Wild, "Wild"});
    load();
    const std::int32_t slot = patch(named("Wild"));
    ASSERT_GE(slot, 0);
    std::vector<StereoFrame> frames(kFxMaxBufferBytes / 8, StereoFrame{77, 78});
    // Not started: the graph takes nothing and the block stays as it is.
    EXPECT_EQ(process(slot, frames.data(), 64), 64);
    EXPECT_EQ(frames[0].left, 77);
    startPatch(slot);
    EXPECT_EQ(process(slot, frames.data(), 64), 64);
    EXPECT_EQ(frames[0].left, 0);                 // NaN
    EXPECT_EQ(frames[0].right, 2147483647);       // +1e10 x 2^23
    // The lowest 32-bit integer is written as a difference because 2147483648 does not fit an int
    // before the minus sign applies.
    EXPECT_EQ(frames[1].left, -2147483647 - 1);   // -1e10 x 2^23
    // The fourth sample comes through as it went in: 78 / 2^23 is exact in float, so the
    // conversion there and back gives 78 again.
    EXPECT_EQ(frames[1].right, 78);
}

TEST_F(DirectXHost, TheStereoAmplifierRoundsHalvesToEven) {
    load();
    const std::int32_t slot = patch(named("Stereo Amplifier"));
    ASSERT_GE(slot, 0);
    // The gain is set before the rate changes, so the output below also shows whether it survived
    // the change. A lost gain would not halve the samples.
    setGain(slot, 0.5f);
    // A new rate remakes the plug-in's instance; the loaded gain stays.
    sessionSampleRate = 48000;
    SetDirectXSampleRate(named("Stereo Amplifier"), 48000);
    EXPECT_EQ(dxPatches[slot].waveFormat.nSamplesPerSec, 48000u);
    startPatch(slot);
    // At half gain the samples become 0.5, 1.5, 2.5 and -1.5. Ties go to the even neighbour, which
    // gives 0, 2, 2 and -2, where rounding away from zero would give 1, 2, 3 and -2.
    StereoFrame frames[2] = {{1, 3}, {5, -3}};
    EXPECT_EQ(process(slot, frames, 16), 16);
    EXPECT_EQ(frames[0].left, 0);
    EXPECT_EQ(frames[0].right, 2);
    EXPECT_EQ(frames[1].left, 2);
    EXPECT_EQ(frames[1].right, -2);
}

TEST_F(DirectXHost, LinkerPinsOfferOneTypeAndAcceptOnlyTheirFormat) {
    DirXLinkerSource source;
    DirXLinkerSink sink;
    // Both objects live on the stack and count references. Holding one here keeps the count above
    // zero while the pins are asked about their types.
    source.addRef();
    sink.addRef();
    // Stereo 32-bit float at 44100: a frame is 2 x 32 / 8 = 8 bytes, and 44100 x 8 gives 352800
    // bytes a second.
    plat::WaveFormatEx w{3, 2, 44100, 352800, 8, 32, 0};
    source.SetMediaFormat(&w);
    sink.SetMediaFormat(&w);
    // Both pins follow the same rule: type 0 is the format set above, type 1 ends the list, and a
    // format with another sample rate is turned down. A filter between them therefore cannot
    // settle on a format the host did not choose.
    for (plat::PinBase* pin : {source.getPin(0), sink.getPin(0)}) {
        plat::MediaType t;
        EXPECT_EQ(pin->getMediaTypeAt(0, &t), plat::kHrOk);
        EXPECT_EQ(t.majorType, plat::kMediaTypeAudio);
        EXPECT_EQ(t.subType, plat::kMediaSubtypePcm);  // also for float data
        EXPECT_EQ(t.formatType, plat::kFormatWaveFormatEx);
        // 18 bytes is the packed size of the wave format structure, so the comparison that follows
        // covers all its fields and no padding.
        ASSERT_EQ(t.format.size(), 18u);
        EXPECT_EQ(std::memcmp(t.format.data(), &w, 18), 0);
        EXPECT_EQ(pin->queryAccept(t), plat::kHrOk);
        EXPECT_EQ(pin->getMediaTypeAt(1, &t), plat::kHrNoMoreItems);
        plat::WaveFormatEx other = w;
        other.nSamplesPerSec = 48000;
        EXPECT_EQ(pin->queryAccept(plat::audioMediaType(other, plat::kMediaSubtypeIeeeFloat)), plat::kHrFalse);
    }
    EXPECT_EQ(source.getPin(1), nullptr);
    EXPECT_EQ(sink.getPin(1), nullptr);
}

TEST_F(DirectXHost, TheSourceAdvancesItsStreamTimeAndTheSinkGrowsTheBuffer) {
    RegisterTestFilter({TestFilterKind::PassThrough, "Pass"});
    RegisterTestFilter({TestFilterKind::BigSample, "Big Sample"});
    load();
    // 44100 bytes at 176400 bytes a second: a quarter second.
    const std::int32_t slot = patch(named("Pass"), 2);
    ASSERT_GE(slot, 0);
    startPatch(slot);
    std::vector<std::uint8_t> block(44100, 0);
    process(slot, block.data(), 44100, 2);
    EXPECT_EQ(dxPatches[slot].waveFormat.nAvgBytesPerSec, 176400u);
    // Stream time counts in units of 100 nanoseconds. 44100 / 176400 is 0.25 seconds, which is
    // 2500000 units.
    EXPECT_EQ(dxPatches[slot].source->streamTime, 2500000);

    // The output buffer starts at 196608 bytes, too small for the 262144 this filter returns for
    // one block. It has to grow before the copy and ends at 327680.
    const std::int32_t big = patch(named("Big Sample"));
    startPatch(big);
    EXPECT_EQ(dxPatches[big].outBufferBytes, 196608u);
    // Room for the largest block a filter may hand back.
    std::vector<StereoFrame> frames(kFxMaxBufferBytes / 8);
    process(big, frames.data(), 4096);
    EXPECT_EQ(dxPatches[big].outBufferBytes, 327680u);
    EXPECT_EQ(dxPatches[big].sink->receivedBytes, 262144u);
    // Checks the byte pattern at spread places to show that the data arrived whole after the
    // growth. At i = 4099 the product is 28693, whose low byte is 21. The odd step lands on a
    // different point of the 256-byte pattern each time.
    for (std::uint32_t i = 0; i < 262144; i += 4099) ASSERT_EQ(dxPatches[big].outBuffer[i], std::uint8_t(i * 7));
}

// --- the page window, presets and saved states ---

namespace {

// Receives the items of a menu while it is open, for checks after it has closed.
struct SeenMenu {
    std::vector<plat::MenuItemInfo> items;
};

// Runs from the menu-opened hook, because the call that shows a menu returns only after the menu
// has closed. It copies the items of the outermost level the first time and then presses Escape,
// without which the test would wait in the menu.
void recordAndCancel(void* context) {
    auto* seen = static_cast<SeenMenu*>(context);
    const auto levels = plat::openMenuLevels();
    if (!levels.empty() && seen->items.empty()) seen->items = plat::menuItems(levels[0].menu);
    plat::testing::pressKey(plat::kVkEscape);
}

}  // namespace

TEST_F(DirectXHost, PagesAreCountedToSixteenAndTheWindowOpensInsideTheDesktop) {
    RegisterTestFilter({TestFilterKind::TwentyPages, "Twenty Pages"});
    RegisterTestFilter({TestFilterKind::PassThrough, "One Page"});
    load();
    const std::int32_t slot = patch(named("Twenty Pages"));
    ASSERT_GE(slot, 0);
    ShowDirectXPropertyPage(named("Twenty Pages"), slot, static_cast<plat::WindowH>(-1));
    plat::pumpUntilIdle();
    const DirectXPatch& p = dxPatches[slot];
    ASSERT_NE(p.window, 0u);
    EXPECT_TRUE(plat::isWindowVisible(p.window));
    // The filter has twenty pages and the patch keeps sixteen. Titles count from 1, so the last
    // kept one, at index 15, is Page 16.
    EXPECT_EQ(p.pageCount, 16);
    EXPECT_EQ(p.pageIndex, 0);
    EXPECT_EQ(std::string(p.pageTitle[15]), "Page 16");
    plat::Rect r{};
    plat::getWindowRect(p.window, r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 40);
    SeenMenu seen;
    // The hook has to be in place before the menu opens, and it is taken out afterwards because
    // its context points to a local variable.
    plat::setMenuOpenedHook(recordAndCancel, &seen);
    ShowDirectXPageMenu(slot);
    plat::setMenuOpenedHook(nullptr, nullptr);
    ASSERT_EQ(seen.items.size(), 16u);
    EXPECT_TRUE(seen.items[0].checked());
    // A page's command id is 17000 plus its index, so the sixteenth page has 17015.
    EXPECT_EQ(seen.items[15].id, 17015u);
    HideDirectXPropertyPage(slot);
    EXPECT_FALSE(plat::isWindowVisible(p.window));
    // Hiding stores the window's position in the patch, where the next showing or a saved state
    // can pick it up.
    EXPECT_EQ(p.winLeft, 40);

    // A stored page beyond the filter's pages opens the first; a narrow desktop pulls the window in.
    const std::int32_t one = patch(named("One Page"));
    dxPatches[one].pageIndex = 3;
    const std::int32_t savedWidth = desktopWidth;
    // The width is a global, so it is put back right after the call. The window is wider than the
    // 260 left of 300 beyond its usual place at 40, so it moves left until its right edge is at
    // 300, and its top stays.
    desktopWidth = 300;
    ShowDirectXPropertyPage(named("One Page"), one, static_cast<plat::WindowH>(-1));
    desktopWidth = savedWidth;
    EXPECT_EQ(dxPatches[one].pageIndex, 0);
    plat::getWindowRect(dxPatches[one].window, r);
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.top, 40);
}

// A saved page number comes from a file and can be anything. Loading it while the window is open
// switches the page at once, so the number has to be brought into range before it is used.
TEST_F(DirectXHost, AStoredPageLoadedWhileThePageShowsIsOneOfItsPages) {
    RegisterTestFilter({TestFilterKind::TwentyPages, "Twenty Pages"});
    load();
    const FxModuleIndex m = named("Twenty Pages");
    const std::int32_t slot = patch(m);
    ASSERT_GE(slot, 0);
    ShowDirectXPropertyPage(m, slot, static_cast<plat::WindowH>(-1));
    plat::pumpUntilIdle();
    const DirectXPatch& p = dxPatches[slot];
    ASSERT_TRUE(plat::isWindowVisible(p.window));
    ASSERT_EQ(p.pageCount, 16);
    std::vector<std::uint8_t> block(4096);
    // The save writes into the caller's buffer and learns its size from stateCapacity, which
    // therefore has to be set before each use of a new buffer.
    fxCallBlock.stateCapacity = std::int32_t(block.size());
    const std::int32_t n = SaveDirectXPatchState(m, slot, block.data());
    ASSERT_GE(n, 236);
    // Damaged page words name a page past the sixteen (their places would
    // be the page sizes), far past them or before the first.
    struct Case {
        std::int32_t stored, shown;
    } cases[] = {{5, 5}, {17, 0}, {1000000, 0}, {-7, 0}, {-1, 0}, {15, 15}, {-1, 15}, {16, 0}};
    // The rows depend on their order. -1 means no change: after -7 has selected page 0 it stays at
    // 0, but after 15 it stays at 15. Other numbers outside 0 to 15 select page 0, and 16 is the
    // first one too high.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        StoreLe32(block.data() + 36, std::uint32_t(c.stored));
        ASSERT_EQ(LoadDirectXPatchState(m, slot, n, block.data()), 0);
        EXPECT_EQ(p.pageIndex, c.shown);
        plat::pumpUntilIdle();
    }
    HideDirectXPropertyPage(slot);
    EXPECT_FALSE(plat::isWindowVisible(p.window));
    // Hidden, a stored page past the sixteen is not kept either; shown again, a kept one is.
    StoreLe32(block.data() + 36, 40);
    ASSERT_EQ(LoadDirectXPatchState(m, slot, n, block.data()), 0);
    EXPECT_EQ(p.pageIndex, 0);
    StoreLe32(block.data() + 36, 9);
    ASSERT_EQ(LoadDirectXPatchState(m, slot, n, block.data()), 0);
    ShowDirectXPropertyPage(m, slot, static_cast<plat::WindowH>(-1));
    EXPECT_EQ(p.pageIndex, 9);
    HideDirectXPropertyPage(slot);
}

TEST_F(DirectXHost, BuiltInPresetsListTwoHundredInSevenColumns) {
    RegisterTestFilter({TestFilterKind::Presets250, "Presets"});
    load();
    const std::int32_t slot = patch(named("Presets"));
    ShowDirectXPropertyPage(named("Presets"), slot, static_cast<plat::WindowH>(-1));
    SeenMenu seen;
    plat::setMenuOpenedHook(recordAndCancel, &seen);
    ShowDirectXBuiltInPresets(slot);
    plat::setMenuOpenedHook(nullptr, nullptr);
    ASSERT_EQ(seen.items.size(), 200u);
    // Counting starts at 1 because the first column has no break before it. A new column begins
    // after every 32 items, so 200 items fill six columns and put the last 8 in a seventh.
    std::int32_t columns = 1;
    for (const auto& item : seen.items) columns += item.breaksColumn();
    EXPECT_EQ(columns, 7);
    EXPECT_TRUE(seen.items[32].breaksColumn());
    EXPECT_EQ(seen.items[0].text, "Preset# 01 - Preset Name 1");
    // Command ids run from 16300, so the last of the 200 listed presets has 16499. The filter's
    // other 50 are left out.
    EXPECT_EQ(seen.items[199].id, 16300u + 199);
}

TEST_F(DirectXHost, PresetFilesKeepTheirFilterAndFoldersTheirName) {
    struct Case {
        const char* name;
        const char* folder;
    };
    // Brackets and characters that paths cannot hold each become an underscore, so the length
    // stays the same. Spaces, letters and digits are kept.
    const Case cases[] = {{"Reverb (Stereo)", "Reverb _Stereo_"}, {"A/B:C*D?", "A_B_C_D_"}, {"Plain 2", "Plain 2"}};
    for (const Case& c : cases) {
        char out[600];
        SanitizePresetFolderName(c.name, out, sizeof out, 512);
        EXPECT_STREQ(out, c.folder);
    }
    // Both filters are of the same kind and have states of 100 bytes. They differ in class id and
    // name, so a refused preset is refused for its owner and not for its size.
    RegisterTestFilter({TestFilterKind::State100, "Hundred"});
    RegisterTestFilter({TestFilterKind::State100, "Other Hundred"}, 1);
    load();
    // The folder is kept in the program's own path form and ends in a backslash, ready for a name
    // to be appended.
    std::snprintf(directXPresetsFolder, sizeof directXPresetsFolder, "%s\\",
                  plat::programPathFromHostPath((folder / "presets").string()).c_str());
    fs::create_directories(folder / "presets");
    const std::int32_t a = patch(named("Hundred"));
    const std::int32_t b = patch(named("Other Hundred"));
    // The answer is queued before the call that opens the file dialog. A bare name ends up in the
    // folder named after the filter, here presets/Hundred.
    plat::queueDialogPath("one.dxp");
    SaveDirectXPresetFile(a);
    const fs::path file = folder / "presets" / "Hundred" / "one.dxp";
    ASSERT_TRUE(fs::exists(file));
    // A 512-byte header and the 100 bytes of the filter's state.
    EXPECT_EQ(fs::file_size(file), 612u);
    plat::takeDialogRequests();
    plat::queueDialogPath((folder / "presets" / "Hundred" / "one.dxp").string());
    testFilterLog().loadedState.clear();
    LoadDirectXPresetFile(b);
    EXPECT_EQ(texts(plat::takeDialogRequests()).back(), "Incorrect Preset Format For This Filter!");
    EXPECT_TRUE(testFilterLog().loadedState.empty());
    // Its own filter takes it; a file cut short of its length is refused.
    plat::queueDialogPath(file.string());
    LoadDirectXPresetFile(a);
    EXPECT_EQ(testFilterLog().loadedState.size(), 100u);
    // The header stays whole, but only 48 of the 100 state bytes remain. The filter must be given
    // nothing at all in that case, which the emptied log shows.
    fs::resize_file(file, 560);
    testFilterLog().loadedState.clear();
    plat::takeDialogRequests();
    plat::queueDialogPath(file.string());
    LoadDirectXPresetFile(a);
    EXPECT_EQ(texts(plat::takeDialogRequests()).back(), "Trouble Reading File!");
    EXPECT_TRUE(testFilterLog().loadedState.empty());
}

// Changes a good preset file at random and loads it 100 times. A round may end with one of the two
// known messages or with a load whose bytes lie inside the file.
TEST_F(DirectXHost, DamagedPresetFilesLoadWholeOrAreRefused) {
    RegisterTestFilter({TestFilterKind::State100, "Hundred"});
    load();
    std::snprintf(directXPresetsFolder, sizeof directXPresetsFolder, "%s\\",
                  plat::programPathFromHostPath((folder / "presets").string()).c_str());
    fs::create_directories(folder / "presets");
    const std::int32_t slot = patch(named("Hundred"));
    const fs::path good = folder / "presets" / "Hundred" / "good.dxp";
    plat::queueDialogPath(good.string());
    SaveDirectXPresetFile(slot);
    std::ifstream in(good, std::ios::binary);
    const std::vector<std::uint8_t> valid{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(valid.size(), 612u);
    plat::takeDialogRequests();
    const std::vector<std::string> allowed = {"Trouble Reading File!", "Incorrect Preset Format For This Filter!"};
    const fs::path damaged = folder / "presets" / "Hundred" / "damaged.dxp";
    // A fixed seed repeats the same damage on each run, so the round number in a failure is enough
    // to find it again.
    std::mt19937 rng(0xD1F11Eu);
    std::uint64_t loaded = 0, round = 0;
    for (; round < 100; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::uint8_t> bytes = valid;
        test_support::mutateBytes(bytes, rng);
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete on disk before it is loaded.
        std::ofstream(damaged, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        testFilterLog().loadedState.clear();
        plat::queueDialogPath(damaged.string());
        LoadDirectXPresetFile(slot);
        for (const plat::DialogRequest& r : plat::takeDialogRequests())
            if (r.kind == plat::DialogKind::MessageBox) {
                ASSERT_NE(std::find(allowed.begin(), allowed.end(), r.text), allowed.end()) << r.text;
            }
        // What the filter is handed lies inside the file, after its header.
        const std::size_t n = testFilterLog().loadedState.size();
        ASSERT_TRUE(n == 0 || n + 512 <= bytes.size()) << n;
        loaded += n > 0;
    }
    // Guards the test itself: some rounds have to load and some have to be refused, otherwise one
    // of the two ways would go untried.
    EXPECT_GT(loaded, 0u);
    EXPECT_LT(loaded, round);
}

TEST_F(DirectXHost, AModulesPatchStatesSaveAsOneBlockAndComeBackChecked) {
    RegisterTestFilter({TestFilterKind::State100, "Hundred"});
    load();
    const FxModuleIndex m = named("Hundred");
    const std::int32_t a = patch(m, 4, 3);
    const std::int32_t b = patch(m, 4, 50);
    // An empty state makes this filter save a length of 0, so the block also covers a record with
    // no data behind it.
    ASSERT_EQ(LoadFilterStateFromBuffer(dxPatches[b].filter, nullptr, 0), 0);  // the second has no state
    dxPatches[a].bypassRequested = 1;
    std::vector<std::uint8_t> block(1 << 20);
    fxCallBlock.stateCapacity = std::int32_t(block.size());
    // A 32-byte header, a first record of 224 + 100 bytes, a second of 224 with no state and a
    // closing word of 4 make 584. The second record therefore starts at 356 and the closing word,
    // -1, lies at 580.
    ASSERT_EQ(SaveDirectXPatchState(m, -1, block.data()), 584);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block.data())), "DIRECTX PRESETS 001            ");
    EXPECT_EQ(LoadLe32(block.data() + 32 + 8), 3u);  // channel
    EXPECT_EQ(LoadLe32(block.data() + 32 + 220), 100u);
    EXPECT_EQ(LoadLe32(block.data() + 580), 0xFFFFFFFFu);
    std::vector<std::uint8_t> saved(block.begin(), block.begin() + 584);

    // Back into a fresh host: both patches in their slots, the states in their filters.
    RemoveDirectXPatch(a);
    RemoveDirectXPatch(b);
    ASSERT_EQ(LoadDirectXPatchState(m, -1, 584, saved.data()), 0);
    EXPECT_EQ(dxPatchCount, 2);
    EXPECT_EQ(dxPatches[a].channel, 3);
    EXPECT_EQ(dxPatches[a].bypassShown, 1);
    EXPECT_EQ(dxPatches[b].channel, 50);
    // A record of no state leaves the new filter's own, so only the first comes back byte for byte.
    ASSERT_EQ(SaveDirectXPatchState(m, -1, block.data()), 684);
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin(), block.begin() + 356),
              std::vector<std::uint8_t>(saved.begin(), saved.begin() + 356));

    // Damaged blocks: each takes nothing that is not whole.
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        // accepted is the value the load returns: 1 for a block with a foreign tag, 0 for one that
        // was read. How much of it was usable shows only in patches, the number of instances made.
        std::int32_t accepted, patches;
    };
    // A bad slot costs only its own record, so the other one still loads. A bad length hides where
    // the next record starts, so nothing after it can be read. The cut at 400 falls inside the
    // second record, which spans 356 to 580, and leaves the first.
    const Case cases[] = {
        {"wrong tag", [](auto& v) { v[8] = 'X'; }, 1, 0},
        {"length past the end", [](auto& v) { StoreLe32(v.data() + 32 + 220, 100000); }, 0, 0},
        {"slot 200", [](auto& v) { StoreLe32(v.data() + 32, 200); }, 0, 1},
        {"repeated slot", [](auto& v) { StoreLe32(v.data() + 32 + 224 + 100, 0); }, 0, 1},
        {"cut inside the second record", [](auto& v) { v.resize(400); }, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::int32_t s = 0; s < kDxPatchSlots; ++s)
            if (dxPatches[s].module != -1) RemoveDirectXPatch(s);
        std::vector<std::uint8_t> v = saved;
        c.damage(v);
        EXPECT_EQ(LoadDirectXPatchState(m, -1, std::int32_t(v.size()), v.data()), c.accepted == 1 ? 1 : 0);
        EXPECT_EQ(dxPatchCount, c.patches);
    }
    // One patch: 236 + n bytes.
    const std::int32_t one = patch(m);
    // A single patch has its own layout and its own tag, PRESET in place of PRESETS, with 236
    // bytes before the filter's state.
    EXPECT_EQ(SaveDirectXPatchState(m, one, block.data()), 236 + 100);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block.data())), "DIRECTX PRESET 001             ");
    EXPECT_EQ(LoadDirectXPatchState(m, one, 336, block.data()), 0);
    // Slots end at 127, so 128 is refused before the block is put anywhere.
    EXPECT_EQ(LoadDirectXPatchState(m, 128, 336, block.data()), 1);
}

TEST_F(DirectXHost, ARememberedWindowPositionFromAFileKeepsThePlugInWindowOnTheDesktop) {
    const std::int32_t savedWidth = desktopWidth, savedHeight = desktopHeight;
    desktopWidth = 1600;
    desktopHeight = 1000;
    struct Case {
        std::int32_t left, top, x, y;
    } cases[] = {
        {100, 200, 100, 200},
        {-100, -50, -100, -50},  // partly off the desktop, as the user left it
        {-400, -300, 0, 0},      // wholly off: at the edge
        {INT_MIN, INT_MIN, 0, 0},
        {INT_MAX, INT_MAX, 1200, 700},
        {INT_MIN, INT_MAX, 0, 700},
        {0, 0, 40, 40},          // none remembered
    };
    // The window is 400 by 300 on a desktop of 1600 by 1000. Too far right and down it is moved to
    // 1600 - 400 = 1200 and 1000 - 300 = 700. At -100 part of it still shows and it stays, at -400
    // nothing does. Adding the size to INT_MAX would overflow, so the extreme rows also test the
    // arithmetic.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
        std::int32_t x = 0, y = 0;
        PlacePluginWindow(c.left, c.top, static_cast<plat::WindowH>(-1), 400, 300, &x, &y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
    desktopWidth = savedWidth;
    desktopHeight = savedHeight;
}

TEST_F(DirectXHost, SeededDamagedPatchBlocksLoadOrAreRefusedLeavingThePatchesWhole) {
    RegisterTestFilter({TestFilterKind::State100, "Hundred"});
    RegisterTestFilter({TestFilterKind::TwentyPages, "Twenty Pages"});
    load();
    std::vector<SavedBlock> saved;
    std::vector<std::uint8_t> buffer(1 << 20);
    fxCallBlock.stateCapacity = std::int32_t(buffer.size());
    const FxModuleIndex hundred = named("Hundred"), pages = named("Twenty Pages");
    const std::int32_t a = patch(hundred, 4, 3), b = patch(pages, 2, 50);
    // A second patch of this module gives its block two records, so damage can also fall on the
    // edge between them.
    patch(hundred, 4, 7);
    // The page is moved off 0 before saving, so the saved block holds a page number that only a
    // filter with several pages can show.
    ShowDirectXPropertyPage(pages, b, static_cast<plat::WindowH>(-1));
    SelectDirectXPropertyPage(b, 6);
    // Gives four blocks to damage: for each of the two modules, one of all its patches and one of
    // a single patch.
    for (const auto& [module, slot] : {std::pair{hundred, a}, std::pair{pages, b}})
        for (std::int32_t instance : {-1, slot}) {
            const std::int32_t n = SaveDirectXPatchState(module, instance, buffer.data());
            ASSERT_GT(n, 32);
            saved.push_back({module, instance, {buffer.begin(), buffer.begin() + n}});
        }
    const auto removeAll = [] {
        for (std::int32_t s = 0; s < kDxPatchSlots; ++s)
            if (dxPatches[s].module != -1) RemoveDirectXPatch(s);
    };
    // The seed is fixed and the round draws from the same generator as the damage, so a failing
    // round comes back under the same number. The total varies with the speed of the machine.
    const std::uint64_t rounds = LoadDamagedCopies(saved, 0xD1EC7Au, [&](const SavedBlock& s, std::vector<std::uint8_t>& v, std::mt19937& rng) {
        removeAll();
        std::int32_t instance = -1;
        // A single-patch block is loaded into a patch that exists, so one is made first. A block
        // of all patches makes its own and starts from empty slots.
        if (s.instance != -1) {
            instance = patch(s.module);
            ASSERT_GE(instance, 0);
            // Half the time into a patch whose page shows.
            if (s.module == pages && rng() % 2 == 0) ShowDirectXPropertyPage(pages, instance, static_cast<plat::WindowH>(-1));
        }
        const std::int32_t r = LoadDirectXPatchState(s.module, instance, std::int32_t(v.size()), v.data());
        ASSERT_TRUE(r == 0 || r == 1);
        // Whatever the load answered, the table has to be consistent: each used slot belongs to
        // the block's module and has a filter, and their number equals dxPatchCount. A hidden
        // patch may hold any page from 0 to 15, since its page count is checked when it is shown,
        // but a visible one has to be on a page it has.
        std::int32_t live = 0;
        for (std::int32_t slot = 0; slot < kDxPatchSlots; ++slot) {
            const DirectXPatch& p = dxPatches[slot];
            if (p.module == -1) continue;
            ++live;
            ASSERT_EQ(p.module, s.module);
            ASSERT_NE(p.filter, nullptr);
            ASSERT_TRUE(p.pageIndex >= 0 && p.pageIndex < kDxMaxPages) << "page " << p.pageIndex;
            const bool shown = p.window && plat::isWindowVisible(p.window);
            ASSERT_TRUE(!shown || p.pageIndex < p.pageCount);
        }
        ASSERT_EQ(live, dxPatchCount);
    });
    removeAll();
    EXPECT_GE(rounds, 150u);
}

// A value typed into a control's box is taken when Enter is pressed, not while the text changes.
// The filter gets it clamped into the control's range, and the box is rewritten to show what was
// taken.
TEST_F(DirectXHost, APlugInPageTakesAValueOnEnterClampedIntoItsRange) {
    load();
    const FxModuleIndex m = named("Simple Delay Line");
    const std::int32_t slot = patch(m);
    ShowDirectXPropertyPage(m, slot, static_cast<plat::WindowH>(-1));
    plat::pumpUntilIdle();
    std::vector<plat::WindowH> edits;
    plat::enumChildWindows(dxPatches[slot].window, [&](plat::WindowH w) {
        if (plat::getClassName(w) == "EDIT") edits.push_back(w);
        return true;
    });
    ASSERT_EQ(edits.size(), 2u);  // delay and dry/wet, in the order of their ids
    // Children are listed in window order, which need not be the order of the controls. Sorting by
    // id makes index 0 the delay and index 1 the dry/wet mix.
    std::sort(edits.begin(), edits.end(),
              [](plat::WindowH a, plat::WindowH b) { return plat::getDlgCtrlId(a) < plat::getDlgCtrlId(b); });
    void* v = nullptr;
    // Reads the value from the filter itself, so the test does not depend on what the page
    // displays. The query takes a reference, which is released at the end.
    ASSERT_EQ(dxPatches[slot].filter->queryInterface(plat::PluginControls::kIid, &v), plat::kHrOk);
    auto* controls = static_cast<plat::PluginControls*>(v);
    struct Case {
        std::size_t row;
        const char* typed;
        float taken;
        const char* shown;
    };
    // The delay runs to 5, so 9 becomes 5, and the mix starts at 0, so -3 becomes 0. Text that is
    // no number leaves the mix at 0, where the row before it had put it, and the box shows 0
    // again.
    const Case cases[] = {{0, "0.25", 0.25f, "0.25"}, {0, "9", 5.0f, "5"}, {1, "-3", 0.0f, "0"}, {1, "abc", 0.0f, "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        plat::setWindowText(edits[c.row], c.typed);
        plat::sendMessage(edits[c.row], plat::kMsgKeyDown, plat::kVkReturn, 0);
        EXPECT_EQ(controls->controlValue(std::int32_t(c.row)), c.taken);
        EXPECT_EQ(plat::getWindowText(edits[c.row]), c.shown);
    }
    controls->release();
}
