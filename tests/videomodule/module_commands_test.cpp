// Commands and the position feed, the viewer preferences file, and the
// re-path of missing files.
#include <fstream>
#include <iterator>

#include "platform/fs/paths.h"
#include "tests/videomodule/module_fixture.h"
#include "videomodule/media_files.h"
#include "videomodule/repath.h"
#include "videomodule/viewer_prefs.h"

namespace vmtest {
namespace {

using namespace ocellar;

class ModuleCommands : public ModuleTables {};

TEST_F(ModuleCommands, FrameRateCodesGiveTheirRatesAndRescaleTheEntries) {
    // Indexed by code - 1: code 5 is 25 fps and code 10 is 59.94. Codes 1, 2 and 7 share 30, and
    // codes 3 and 4 share 29.97.
    const double rates[] = {30, 30, 29.97, 29.97, 25, 24, 30, 23.976, 60, 59.94};
    for (std::int32_t code = 1; code <= 10; ++code) {
        host.block.frameRateCode = code;
        EXPECT_EQ(RunCommand(kFxSmpteFormat), 0);
        EXPECT_EQ(framesPerSecond.load(), rates[code - 1]) << code;
    }
    // Back to 30 fps first, so the entry is placed at a known rate. Its 300 frames last 10 s,
    // which at 25 fps are 250 frames.
    host.block.frameRateCode = 1;
    RunCommand(kFxSmpteFormat);
    entries({{0, 300}});
    host.block.frameRateCode = 5;
    RunCommand(kFxSmpteFormat);
    EXPECT_EQ(spans(), (Spans{{0, 250}}));
}

TEST_F(ModuleCommands, ASecondInstanceIsRefusedWithTheWarning) {
    // The refusal shows in three places: a nonzero result, newInstance turned from 0 to -1, and
    // one message box asked of the host.
    host.block.newInstance = 0;
    EXPECT_NE(RunCommand(kFxCreateInstance), 0);
    EXPECT_EQ(host.block.newInstance, -1);
    EXPECT_EQ(warnings(), std::vector<std::string>{"This Effect Has Reached Its Maximum Assignments!"});
    // A command the module does not handle comes back as its own number.
    for (std::int32_t unknown : {4, 5, 9, 16, 18, 19, 218, 240, 241, 999}) EXPECT_EQ(RunCommand(unknown), unknown);
}

TEST_F(ModuleCommands, ThePositionFeedFollowsEverySecondCallWhileRecording) {
    entries({{0, 100}});
    host.block.positionFrames = 5;
    ChangePosition();
    EXPECT_EQ(pendingFrame.load(), 5u);
    // The feed leaves currentFrame to the follow pass; a repeated position is no new request.
    currentFrame.store(5);
    // With currentFrame already at 5, the unchanged position 5 must leave this 0 as it is.
    pendingFrame.store(0);
    ChangePosition();
    EXPECT_EQ(pendingFrame.load(), 0u);
    engineState.store(1);
    // Starting from parity 0, the first call is passed over and the second followed. Frames 10 to
    // 15 therefore request 11, 13 and 15, and the calls between them still show the request
    // before.
    positionCallParity = 0;
    std::vector<std::uint32_t> followed;
    for (std::int32_t frame = 10; frame < 16; ++frame) {
        host.block.positionFrames = frame;
        ChangePosition();
        followed.push_back(pendingFrame.load());
    }
    EXPECT_EQ(followed, (std::vector<std::uint32_t>{0, 11, 11, 13, 13, 15}));
    engineState.store(0);
    // With nothing on the layer the position is only kept.
    AllocDataTables();
    // The tables were just allocated anew and hold no entries, so there is no follow pass to wait
    // for and the position goes straight into currentFrame.
    host.block.positionFrames = 40;
    ChangePosition();
    EXPECT_EQ(currentFrame.load(), 40u);
}

// Points the module's folder at the test's own, so the preferences file is read and written there.
// The settings are globals that outlast a test and are put back to known values first.
class ViewerPreferences : public ModuleTables {
protected:
    void SetUp() override {
        ModuleTables::SetUp();
        moduleFolder = programPath(folder) + "\\";
        viewerSettings = ViewerSettings{};
        fireWireFrameAdvance = 3;
    }
};

TEST_F(ViewerPreferences, NoFileGivesTheDefaultsAndASavedFileIs1536BytesThatReadsBack) {
    ReadViewerPrefs();
    EXPECT_EQ(viewerPrefs.viewerVisibleAsDefault, 0);
    EXPECT_EQ(viewerRect[2], 0);  // centred at its default size
    EXPECT_EQ(viewerSettings.dvOutputFormat, 1);
    EXPECT_EQ(fireWireFrameAdvance.load(), 3);
    EXPECT_EQ(viewerSettings.overlayWidth, 360);
    EXPECT_EQ(viewerSettings.overlayHeight, 240);
    EXPECT_EQ(viewerPrefs.dvDecoderResolution, 1001);
    EXPECT_EQ(viewerPrefs.editModeAudio, 1);
    EXPECT_EQ(TextOf(viewerPrefs.lastFolder, 512), moduleFolder);

    viewerSettings.fireWireName = "DV Camera";
    fireWireFrameAdvance = 7;
    viewerPrefs.waitForVerticalBlank = 1;
    // The comma operator saves first and copies the record afterwards, so the copy includes
    // whatever the save filled in.
    const ViewerPrefsRecord written = (WriteViewerPrefs(), viewerPrefs);
    EXPECT_EQ(warnings(), std::vector<std::string>{"Video Preferences Have Been Saved"});
    std::ifstream in(folder / kPrefsFileName, std::ios::binary);
    // The braces keep this a variable; with parentheses the line could be parsed as a function
    // declaration.
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(bytes.size(), 1536u);
    // The tag is 31 characters padded with spaces, and the closing null makes it 32 bytes.
    EXPECT_EQ(std::string(bytes.data(), 32), std::string("VORKEL VUX PREF STRUCT         ") + '\0');
    // Both are changed from what was saved, so the 7 and the camera name below can only have come
    // from the file.
    fireWireFrameAdvance = 3;
    viewerSettings = ViewerSettings{};
    ReadViewerPrefs();
    EXPECT_EQ(std::memcmp(&viewerPrefs, &written, sizeof written), 0);
    EXPECT_EQ(std::string(viewerPrefs.endTag), "END STRUCT     ");
    EXPECT_EQ(fireWireFrameAdvance.load(), 7);
    EXPECT_EQ(viewerSettings.fireWireName, "DV Camera");
}

TEST_F(ViewerPreferences, AnUnwritableFileIsReported) {
    // The parent folders are not there, so the file cannot be created.
    moduleFolder = programPath(folder / "missing" / "deeper") + "\\";
    WriteViewerPrefs();
    EXPECT_EQ(warnings(), std::vector<std::string>{"Problem Creating Video Preferences File!"});
}

// Drive D is a real folder and holds the session; drive C maps to a folder that is not created
// here. A path on C is thus missing, while the same path on D can exist.
class Repath : public ModuleTables {
protected:
    fs::path dDrive = folder / "d";
    void SetUp() override {
        ModuleTables::SetUp();
        fs::create_directories(dDrive / "clips");
        plat::setDriveMapping('D', dDrive.string());
        plat::setDriveMapping('C', (folder / "c").string());
        host.sessionPath = "D:\\sessions\\song.edl";
    }
    void TearDown() override {
        // The drive mappings are not held by the fixture, so they are undone here, before the base
        // removes the folder they point into.
        plat::setDriveMapping('D', "");
        plat::setDriveMapping('C', "");
        ModuleTables::TearDown();
    }
};

TEST_F(Repath, AMissingFileIsFoundOnTheSessionDriveSilently) {
    fs::copy_file(MediaFixturePath("tiny"), dDrive / "clips" / "a.avi", fs::copy_options::overwrite_existing);
    // The clip is added from a path that opens, and the table entry is then changed to drive C.
    // Adding it from the missing path would not test the reopening.
    clip(programPath(dDrive / "clips" / "a.avi"), 0, 9);
    std::snprintf(fileTable[0].path, sizeof fileTable[0].path, "C:\\clips\\a.avi");
    // Drops the requests made while the clip was added, so the counts below belong to
    // ReopenAllFiles alone.
    host.clear();
    ReopenAllFiles();
    EXPECT_EQ(TextOf(fileTable[0].path, 256), "D:\\clips\\a.avi");
    EXPECT_TRUE(warnings().empty());
    EXPECT_EQ(host.requestsOf(kRequestBlockInfo).size(), 1u);
}

TEST_F(Repath, BrowsedFoldersServeLaterFilesAndAttemptsEnd) {
    PrepareRepath();
    // The attempt number picks the folder: attempt 1 takes folder 1, joins it to the bare file
    // name and moves the attempt on to 2. Attempt 10 gives up.
    repathFolders[1] = "E:\\found\\";
    std::string p = "C:\\old\\b.avi";
    std::int32_t attempt = 1;
    EXPECT_EQ(RepathMissingFile(p, attempt, plat::kNoHandle), 1);
    EXPECT_EQ(p, "E:\\found\\b.avi");
    EXPECT_EQ(attempt, 2);
    attempt = 10;
    EXPECT_EQ(RepathMissingFile(p, attempt, plat::kNoHandle), 0);
    // A folder and name the path buffer cannot hold are refused, not cut.
    repathFolders[2] = "E:\\" + std::string(252, 'x') + "\\";
    attempt = 2;
    p = "C:\\old\\b.avi";
    EXPECT_EQ(RepathMissingFile(p, attempt, plat::kNoHandle), 0);
    EXPECT_EQ(p, "C:\\old\\b.avi");
    // The root of a network path is server and share together. With a file directly after the
    // server there is no share, hence no root.
    EXPECT_EQ(PathRoot("\\\\server\\share\\clips\\a.avi"), "\\\\server\\share\\");
    EXPECT_EQ(PathRoot("\\\\server\\a.avi"), "");
}

// Each file starts at attempt 0 and is answered by the host, which gives drive H in place of C.
// Two files make two requests but one warning, and that warning names the first file.
TEST_F(Repath, ARemoteStationIsToldOnceAndAsksTheHostForEachFile) {
    host.block.stationMode = 3;
    PrepareRepath();
    std::vector<std::string> asked;
    for (const char* missing : {"C:\\clips\\a.avi", "C:\\clips\\b.avi"}) {
        std::string p = missing;
        std::int32_t attempt = 0;
        EXPECT_EQ(RepathMissingFile(p, attempt, plat::kNoHandle), 1);
        EXPECT_EQ(attempt, 1);
        asked.push_back(p);
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"H:\\clips\\a.avi", "H:\\clips\\b.avi"}));
    ASSERT_EQ(warnings().size(), 1u);
    // Finding the text at position 0 makes this a test of how the message begins; the rest of it
    // is left open.
    EXPECT_EQ(warnings()[0].rfind("A Remote-Mode Local Version Of The Video File\nC:\\clips\\a.avi\n", 0), 0u);
    EXPECT_EQ(host.requestsOf(kRequestDriveToNetworkPath).size(), 2u);
    host.block.stationMode = 0;
}

}  // namespace
}  // namespace vmtest
