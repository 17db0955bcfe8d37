// The entry edits reached through the MultiTrack's keys, on a session of
// real regions: K, D, U, X, S, G and Del as the view hands them on.
#include "tests/views/mt_fixture.h"

#include <filesystem>
#include <string>
#include <vector>

#include "app/input_state.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "session/mt_edits.h"
#include "session/snap_grid.h"
#include "session/sound_files.h"
#include "session/undo.h"

namespace {

// Sends the down and the up straight to the view's window, so the edit is finished when the helper
// returns and the checks can follow without pumping.
void key(std::uint32_t k) {
    plat::sendMessage(mtView.hwnd, plat::kMsgKeyDown, k, 0);
    plat::sendMessage(mtView.hwnd, plat::kMsgKeyUp, k, 0);
}

// Reads layer 0 only, in list order, so the expected spans also pin down the order of the entries.
std::vector<std::pair<std::uint32_t, std::uint32_t>> spansOf(std::int32_t track) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (std::int32_t i = 0; i < mtEntryCount[0][track]; ++i)
        out.emplace_back(mtEntryLists[0][track][i].start, mtEntryLists[0][track][i].end);
    return out;
}

class MtEditKeys : public MtFixture {
protected:
    void SetUp() override {
        MtFixture::SetUp();
        folder = std::filesystem::temp_directory_path() / ("zv_mtkeys_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        const std::string path = plat::programPathFromHostPath((folder / "a.wav").string());
        plat::FileH h = plat::createFile(path, plat::kGenericRead | plat::kGenericWrite, 0, plat::kCreateAlways, 0);
        SoundFileInfo info{};
        info.handle = h;
        info.formatCode = 3;
        info.sampleRate = 44100;
        WriteWaveHeader(&info);
        // 1764000 zero bytes: even at 16 bytes a frame that is 110250 frames, enough for a region
        // that ends at 110000.
        std::vector<std::uint8_t> silence(441000 * 4);
        plat::setFilePointer(h, 0, plat::kFileEnd, nullptr);
        plat::writeFile(h, silence.data(), std::uint32_t(silence.size()), nullptr);
        // Runs once the samples are in the file and while the handle is still open.
        FixWaveHeader(h);
        plat::closeHandle(h);
        ASSERT_EQ(CreateRegion(path.c_str(), nullptr, 100000, 110000, -1, &region), 0);
        // The region is 10000 samples long, so the entry spans 10000 to 20000 on track 0.
        ASSERT_EQ(AddMtEntry(0, 0, 10000, region, 0, 0, 0, 0, 0, -1, -1, -1, 1), 0);
        hotTrack.hotRow = 0;
        undoSuppressCount = 0;
    }
    void TearDown() override {
        selectMode = 0;
        snapGridSize = 0;
        MtFixture::TearDown();
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
    std::int32_t region = -1;
};

}  // namespace

TEST_F(MtEditKeys, KeysSplitTrimSoftenSelectSnapAndClear) {
    using Spans = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    mtCursor.cursor = 12000;
    key('K');
    EXPECT_EQ(spansOf(0), (Spans{{10000, 12000}, {12000, 20000}}));
    // D drops what lies before the cursor and closes the gap: 1000 samples go, the start stays at
    // 12000 and the end comes in to 19000.
    mtCursor.cursor = 13000;
    key('D');
    EXPECT_EQ(spansOf(0), (Spans{{10000, 12000}, {12000, 19000}}));
    EXPECT_EQ(mtCursor.cursor, 12000u) << "the cursor follows to the entry's start";
    mtCursor.cursor = 18500;
    key('U');
    EXPECT_EQ(spansOf(0), (Spans{{10000, 12000}, {12000, 18500}}));
    // The marks straddle the joint at 12000 by 200 samples on either side, which become the two
    // soft edges.
    mtMarks.markBegin = 11800;
    mtMarks.markEnd = 12200;
    key('X');
    EXPECT_EQ(mtEntryLists[0][0][0].endSoftEdge, 200u);
    EXPECT_EQ(mtEntryLists[0][0][1].startSoftEdge, 200u);
    // Delete clears the marked span and leaves a hole: the first entry now starts at 11000 and the
    // second does not move.
    mtMarks.markBegin = 10000;
    mtMarks.markEnd = 11000;
    key(plat::kVkDelete);
    EXPECT_EQ(spansOf(0), (Spans{{11000, 12000}, {12000, 18500}}));
    key('S');
    EXPECT_EQ(selectMode, 1);
    key('S');
    EXPECT_EQ(selectMode, 0);
    const std::int32_t before = snapGridSize;
    key('G');
    // Compares only whether a grid is on, whatever its size.
    EXPECT_NE(snapGridSize != 0, before != 0);
    EXPECT_EQ(undoSuppressCount, 0);
    EXPECT_EQ(redrawBatchDepth, 0);
}
