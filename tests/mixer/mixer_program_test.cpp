// The mixer routines in the running program: menu commands reach them, and
// their undo states bring the mix back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/input_state.h"
#include "mixer/mixer_params.h"
#include "platform/fs/paths.h"
#include "platform/ui/menu_track.h"
#include "session/byte_order.h"
#include "session/session_file.h"
#include "session/undo.h"
#include "tests/app/app_fixture.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a folder of its own for session and undo files. The process id in its name keeps
// test processes running side by side apart.
class MixerProgram : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        folder = fs::temp_directory_path() / ("zv_mixer_program_" + std::to_string(getpid()));
        // Files left by an earlier run with the same process id would otherwise mix with this
        // test's.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    // The program goes down before its folder is deleted. sessionPath is a global and would go on
    // naming a file in the deleted folder.
    void TearDown() override {
        AppTest::TearDown();
        sessionPath[0] = '\0';
        fs::remove_all(folder);
    }
    std::string programPath(const char* name) const { return plat::programPathFromHostPath((folder / name).string()); }
    fs::path folder;
};

TEST_F(MixerProgram, ClearCurrentChannelResetsTheHotChannelAndUndoBringsItBack) {
    start();
    // The undo folder, the session name and the automatic undo switch are set before the command,
    // because UndoEdl(1) below needs the state saved when the command runs.
    std::snprintf(prefs.edlUndoPath, sizeof prefs.edlUndoPath, "%s\\", programPath("").c_str());
    std::snprintf(sessionPath, sizeof sessionPath, "%s", programPath("Mix.edl").c_str());
    prefs.autoEdlUndo = 1;
    SetMixerHotPosition(3);
    mixerParams[3][kInParamFader] = mixerStaticParams[3][kInParamFader] = 100;
    mixerParams[3][kInParamPan] = mixerStaticParams[3][kInParamPan] = 20;
    // Channel 4 is the witness: its 50 must survive a command meant for hot channel 3.
    mixerStaticParams[4][kInParamFader] = 50;
    plat::sendMessage(mainHwnd, plat::kMsgCommand, 40329, 0);
    plat::pumpUntilIdle();
    EXPECT_EQ(mixerStaticParams[3][kInParamFader], 320);
    EXPECT_EQ(mixerStaticParams[3][kInParamPan], 160);
    EXPECT_EQ(mixerStaticParams[4][kInParamFader], 50);
    EXPECT_EQ(sessionModified, 1);
    UndoEdl(1);
    EXPECT_EQ(mixerStaticParams[3][kInParamFader], 100);
    EXPECT_EQ(mixerStaticParams[3][kInParamPan], 20);
}

TEST_F(MixerProgram, ACtrlChoiceInThePreFxSignalFlowMenuIsSavedForEveryInput) {
    start();
    // Both answers are queued first, because the menu is tracked inside the sendMessage call and
    // takes them there.
    plat::queuePopupChoice(10003);
    plat::queuePopupChoice(0);
    latchedCtrl = 1;
    plat::sendMessage(mainHwnd, plat::kMsgCommand, 40291, 0);
    plat::pumpUntilIdle();
    latchedCtrl = 0;
    // Only input 7 gets the second flag, which shows that the two words of a pair are written
    // separately.
    dynBeforeEq[6] = 1;
    ASSERT_EQ(WriteSessionFile(programPath("Flow.edl").c_str(), 1, 0, -1, -1), 0);
    std::ifstream in(folder / "Flow.edl", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const char tag[] = "MX SIGNAL FLOW ";
    // sizeof counts the closing zero, so 15 characters and a zero byte must match. The pairs
    // therefore begin at byte 16.
    const auto at = std::search(bytes.begin(), bytes.end(), tag, tag + sizeof tag);
    ASSERT_NE(at, bytes.end());
    // 16 + 48 * 8 = 400 bytes, so the last read, at 20 + 8 * 47 = 396, stays inside the file.
    ASSERT_LE(std::size_t(at - bytes.begin()) + 400, bytes.size());
    const std::uint8_t* chunk = &*at;
    for (std::int32_t i = 0; i < 48; ++i) {
        // Each input has two little-endian words. Input 7, i = 6, has its pre-fx word at 64 and
        // its dyn word at 68.
        EXPECT_EQ(LoadLe32(chunk + 16 + 8 * i), 1u) << "pre-fx of input " << i + 1;
        EXPECT_EQ(LoadLe32(chunk + 20 + 8 * i), i == 6 ? 1u : 0u) << "dyn of input " << i + 1;
    }
    for (std::int32_t& f : preFxBeforeEqDyn) f = 0;
    dynBeforeEq[6] = 0;
}

}  // namespace
