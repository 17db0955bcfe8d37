// The module's code reached directly, with the test host standing in for the
// workstation and empty files standing in for video files.
#pragma once

#include <fstream>

#include "platform/com/object.h"
#include "tests/videomodule/media_fixtures.h"
#include "videomodule/file_graphs.h"
#include "videomodule/media_files.h"
#include "videomodule/module_startup.h"
#include "tests/videomodule/test_host.h"
#include "videomodule/session_block.h"
#include "videomodule/video_entries.h"
#include "videomodule/video_module.h"
#include "videomodule/video_tables.h"
#include "videomodule/viewer.h"

namespace vmtest {

// Gives each test fresh tables and a host of its own. The module keeps its state in globals, so
// SetUp puts them to known values and TearDown takes apart what the module still holds.
class ModuleTables : public ::testing::Test {
protected:
    TestHost host;
    // Named after the running test, so tests do not share files.
    fs::path folder = freshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());

    void SetUp() override {
        using namespace ocellar;
        plat::comInitialize();
        // The module reads its calls through this pointer into the fixture's host. TearDown clears
        // it, because the host goes away with the fixture.
        callBlock = &host.block;
        hostWindow = host.block.hostWindow;
        framesPerSecond.store(30.0);
        entryStampRate = 30.0;
        currentFrame.store(0);
        engineState.store(0);
        undoRestoreLoad = 0;
        viewerEditMode.store(0);
        nextClipNumber = 1;
        // Held to the end of SetUp, so the tables are allocated under the module's lock.
        ModuleHold hold(moduleLock);
        AllocDataTables();
    }
    void TearDown() override {
        // Streams and display objects go while the tables still stand, the folder is removed once
        // its files are closed, and COM is shut down last.
        ocellar::CloseAllFileStreams();
        ocellar::ReleaseDisplayObjects();
        ocellar::FreeDataTables();
        ocellar::callBlock = nullptr;
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        plat::comUninitialize();
    }

    // A small real clip standing in for a video file; its program path.
    std::string file(const std::string& name) {
        const std::string tiny = MediaFixturePath("tiny");
        EXPECT_FALSE(tiny.empty()) << "the ffmpeg tool made no clip";
        std::error_code ignored;
        // Overwriting lets a test ask for the same name twice. A failed copy is not reported here;
        // it shows when the clip is opened.
        fs::copy_file(tiny, folder / name, fs::copy_options::overwrite_existing, ignored);
        return programPath(folder / name);
    }
    // A clip of frames [in, out] of a file.
    std::int32_t clip(const std::string& path, std::int32_t in, std::int32_t out, const char* name = nullptr) {
        std::int32_t index = -1;
        // The out frame is inclusive: in 0 and out 9 make a clip of ten frames. A failure is
        // recorded but does not stop the test.
        EXPECT_EQ(ocellar::AddClipFromFile(path, name, in, out, -1, &index, 0), 0);
        return index;
    }
    // Entries of the current layer placed quietly, one clip each: {start, end}.
    void entries(std::initializer_list<std::pair<std::int32_t, std::int32_t>> spans) {
        const std::string path = file("entries.avi");
        for (auto [start, end] : spans) {
            ocellar::EntryDescription e;
            // An entry's end is exclusive and a clip's last frame inclusive, hence the - 1: the
            // span {0, 300} gets a clip of frames 0 to 299.
            e.clip = clip(path, 0, end - start - 1);
            e.start = start;
            // A failed ASSERT leaves this helper only, so the test goes on with fewer entries.
            ASSERT_EQ(ocellar::AddEntry(e, true, false, false), 0);
        }
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> spans() {
        std::vector<std::pair<std::int32_t, std::int32_t>> out;
        for (std::int32_t i = 0; i < ocellar::seqCount(); ++i)
            out.emplace_back(ocellar::seqTable()[static_cast<std::size_t>(i)].start, ocellar::seqTable()[static_cast<std::size_t>(i)].end);
        return out;
    }
    std::vector<std::uint8_t> saveBlock() {
        std::vector<std::uint8_t> bytes(ocellar::SessionDataBlockSize());
        // The size is asked for first, and the write has to fill exactly that many bytes.
        EXPECT_EQ(ocellar::WriteSessionDataBlock(bytes.data(), bytes.size()), bytes.size());
        return bytes;
    }
    std::vector<std::string> warnings() {
        // The texts of the message boxes asked for since the host was last cleared, in order.
        std::vector<std::string> out;
        for (const Request& r : host.requestsOf(kRequestMessageBox)) out.push_back(r.text0);
        return out;
    }
};

using Spans = std::vector<std::pair<std::int32_t, std::int32_t>>;

// The two frame rings' slots, as start-up makes them, and their release.
inline void MakeFrameRings() {
    // The new slots are uninitialised memory, and resetting a slot frees the one it held. Lengths
    // and serials are not touched.
    for (ocellar::FrameRing* ring : {&ocellar::dvRing, &ocellar::grabRing})
        for (auto& slot : ring->slots) slot.reset(new std::uint8_t[ocellar::kRingSlotBytes]);
}
// Frees the slots of both rings, which are globals and would otherwise keep their memory after the
// test.
inline void FreeFrameRings() {
    for (ocellar::FrameRing* ring : {&ocellar::dvRing, &ocellar::grabRing})
        for (auto& slot : ring->slots) slot.reset();
}

}  // namespace vmtest
