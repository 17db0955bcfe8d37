// The mixer routines in the running program: menu commands reach them, and
// their undo states bring the mix back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "mixer/mixer_params.h"
#include "platform/fs/paths.h"
#include "session/session_file.h"
#include "session/undo.h"
#include "tests/app/app_fixture.h"

namespace fs = std::filesystem;

namespace {

class MixerProgram : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        folder = fs::temp_directory_path() / ("zv_mixer_program_" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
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
    std::snprintf(prefs.edlUndoPath, sizeof prefs.edlUndoPath, "%s\\", programPath("").c_str());
    std::snprintf(sessionPath, sizeof sessionPath, "%s", programPath("Mix.edl").c_str());
    prefs.autoEdlUndo = 1;
    SetMixerHotPosition(3);
    mixerParams[3][kInParamFader] = mixerStaticParams[3][kInParamFader] = 100;
    mixerParams[3][kInParamPan] = mixerStaticParams[3][kInParamPan] = 20;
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

}  // namespace
