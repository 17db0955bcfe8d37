// Closing a session: the questions decide whether it closes, and a close
// leaves every session table and setting empty.
#include "mt_edit_fixture.h"

#include <algorithm>
#include <filesystem>

#include "engine/build_mix.h"
#include "engine/sound_file_writer.h"
#include "mixer/mixer_params.h"
#include "session/templates.h"
#include "sync/tempo_map.h"

namespace {

// The tests fill a session with one recognisable value of each kind, queue the answers for the
// message boxes and dialogs, and then call CloseSession or RepathSession. The answers are used in
// the order queued, so they must be in place before the call. CloseSession returns 0 unless the
// user stops it, which is not the same as having closed: an untitled, unchanged session returns 0
// and stays as it is. closed() therefore looks at the tables, and only at the track 2 entry and
// the region count that these tests set up.
class SessionClose : public MtEditTest {
protected:
    // One entry on track 2, an undo state, a locate point, a mark, layer 3 on
    // track 5 and a Build Mix name: something of each kind the close empties.
    void fillSession() {
        const std::int32_t r = region(0, 44100, "Take");
        ASSERT_EQ(add(2, 1000, r), 0);
        StoreUndoForTest();
        locatePositions[4] = 5000;
        mtMarks.markBegin = 100;
        mtMarks.markEnd = 900;
        trackLayer[5] = 3;
        std::snprintf(buildMixPath[3], 260, "%s", "Out.wav");
        std::snprintf(currentMixTemplate, sizeof currentMixTemplate, "%s", "Z:\\tmp\\Live.mxt");
        zeroLocate = 700;
        mixerStaticParams[4][kInParamFader] = 123;
    }
    static void StoreUndoForTest() {
        std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "%s", "_Test-Edit");
        SaveEdlUndoState(0, kUndoFull);
    }
    static bool closed() { return mtEntryCount[0][2] == 0 && regionCount == 0; }
};

TEST_F(SessionClose, QuestionsDecideWhetherTheSessionCloses) {
    struct Case {
        const char* what;
        bool modified, titled;
        std::int32_t quiet;
        // Message box results: 6 is Yes, 7 is No and 2 is Cancel.
        std::vector<int> buttons;  // answers, in order
        std::vector<std::string> asked;
        std::int32_t result;
        bool closes;
    };
    const std::string save = "Save Current Session File Before Closing?";
    const std::string sure = "Close The Current Session!\nAre You Sure?";
    // quiet leaves out only the "Are You Sure?" question. A changed session still asks about
    // saving with quiet at 1, as the Cancel case shows.
    const Case cases[] = {
        {"unchanged untitled asks nothing and closes nothing", false, false, 0, {}, {}, 0, false},
        {"unchanged titled, No", false, true, 0, {7}, {sure}, 1, false},
        {"unchanged titled, Yes", false, true, 0, {6}, {sure}, 0, true},
        {"unchanged, quiet", false, true, 1, {}, {}, 0, true},
        {"changed, Cancel", true, true, 1, {2}, {save}, 1, false},
        {"changed, No", true, true, 0, {7}, {save}, 0, true},
        {"changed untitled, Yes and the Save As cancelled", true, false, 1, {6}, {save}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases that do not close leave their entry behind, so the tables are reset before
        // fillSession() adds at the same place again.
        ResetEditTables();
        if (!c.titled) sessionPath[0] = '\0';
        else std::snprintf(sessionPath, sizeof sessionPath, "%s", programPath("Mix.edl").c_str());
        fillSession();
        sessionModified = c.modified ? 1 : 0;
        for (int b : c.buttons) plat::queueMessageBoxButton(b);
        // A Yes to saving an untitled session leads to the Save As dialog, and cancelling that
        // must cancel the close too.
        if (!c.titled && c.modified) plat::queueDialogCancel();
        messages();
        EXPECT_EQ(CloseSession(c.quiet, 0, 0), c.result);
        EXPECT_EQ(messages(), c.asked);
        EXPECT_EQ(closed(), c.closes);
        // A close that was stopped must keep the modified mark, or the next close would drop the
        // changes without asking.
        if (!c.closes) {
            EXPECT_EQ(sessionModified, c.modified ? 1 : 0);
        }
        // Removes answers that were not used, which would otherwise answer a question of the next
        // case.
        plat::clearDialogAnswers();
    }
}

TEST_F(SessionClose, YesSavesTheChangedSessionToItsPathFirst) {
    fillSession();
    sessionModified = 1;
    plat::queueMessageBoxButton(6);
    ASSERT_EQ(CloseSession(1, 1, 0), 0);
    EXPECT_TRUE(closed());
    const auto bytes = bytesOf("Mix.edl");
    ASSERT_GT(bytes.size(), kSessionHeadBytes);
    // Tags count from 1, so the entry on layer 0, track 2 is found under LAYER01 TRK03. Finding it
    // shows the save ran before the tables were emptied.
    const std::string tag = "LAYER01 TRK03";
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end()), bytes.end())
        << "the entry went into the file";
    EXPECT_EQ(sessionPath[0], '\0');
}

TEST_F(SessionClose, EveryTableAndSettingOfTheSessionIsEmptied) {
    struct Case {
        std::int32_t clearPath, loadDefaultMix;
    };
    // The two flags are switched together, but each is judged by its own check: clearPath by
    // sessionPath, loadDefaultMix by the fader.
    for (const Case c : {Case{0, 0}, Case{1, 1}}) {
        SCOPED_TRACE(c.clearPath);
        ResetEditTables();
        std::snprintf(sessionPath, sizeof sessionPath, "%s", programPath("Mix.edl").c_str());
        fillSession();
        sessionModified = 0;
        ASSERT_EQ(CloseSession(1, c.clearPath, c.loadDefaultMix), 0);
        EXPECT_TRUE(closed());
        EXPECT_EQ(soundFileCount, 0);
        EXPECT_EQ(sessionPath[0] == '\0', c.clearPath == 1) << "clearPath 0 keeps the path for the reader";
        for (std::uint32_t layer : trackLayer) EXPECT_EQ(layer, 0u);
        // An unset locate point is -1, since 0 is a usable position.
        for (std::int32_t p : locatePositions) EXPECT_EQ(p, -1);
        // fillSession() marked 100 to 900; an empty mark is one whose begin is not before its end.
        EXPECT_GE(mtMarks.markBegin, mtMarks.markEnd) << "nothing marked";
        EXPECT_EQ(undoCurrentSlot, 1);
        EXPECT_EQ(undoNewestSlot, 1);
        EXPECT_EQ(buildMixPath[3][0], '\0');
        EXPECT_EQ(blockWriters[3].outFormat, 3);
        EXPECT_EQ(zeroLocate, 0u);
        EXPECT_EQ(currentMixTemplate[0], '\0');
        EXPECT_EQ(sessionModified, 0);
        // Only loadDefaultMix resets the console.
        EXPECT_EQ(mixerStaticParams[4][kInParamFader] == 123, c.loadDefaultMix == 0);
    }
}

}  // namespace

namespace {

// The re-path saves the session with every file in the new folder and
// closes it; a cancelled save puts the old paths and the modified mark back,
// so the close's own save writes the session as it was.
TEST_F(SessionClose, RepathSavesWithTheNewFolderOrPutsTheOldPathsBack) {
    struct Case {
        const char* what;
        bool saveAs;  // the Save As dialog answered
        const char* expectFile;
        const char* expectFolder;
    };
    const Case cases[] = {
        {"saved", true, "New.edl", "moved"},
        {"cancelled", false, "Mix.edl", nullptr},
    };
    std::filesystem::create_directory(hostFolder + "/moved");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::snprintf(sessionPath, sizeof sessionPath, "%s", programPath("Mix.edl").c_str());
        ASSERT_EQ(add(2, 1000, region(0, 44100, "Take")), 0);
        sessionModified = 1;
        plat::queueMessageBoxButton(6);  // Are you sure
        // Only the folder of the picked path counts: the last part, pick, does not show up in the
        // paths expected below.
        plat::queueDialogPath(hostFolder + "/moved/pick");
        if (c.saveAs) plat::queueDialogPath(hostFolder + "/New.edl");
        else plat::queueDialogCancel();
        // Needed when Save As was cancelled: the session is still modified, so the close asks and
        // this Yes writes it to Mix.edl. When the save succeeded the answer may stay unused and is
        // cleared below.
        plat::queueMessageBoxButton(6);  // the close's save question, when asked
        RepathSession();
        EXPECT_TRUE(closed());
        EXPECT_EQ(sessionPath[0], '\0');
        const auto bytes = bytesOf(c.expectFile);
        // The first file record runs from 336 to 676, and its path starts 4 bytes in, at 340. The
        // size is checked before those bytes are read as a string.
        ASSERT_GT(bytes.size(), 340u + 336u);
        const std::string first(reinterpret_cast<const char*>(bytes.data() + 340));
        const std::string folder = c.expectFolder ? programPath(c.expectFolder) : programPath("");
        // programPath("") already ends in a separator while programPath("moved") does not, so the
        // backslash is added only for the folder.
        EXPECT_EQ(first, (c.expectFolder ? folder + "\\" : folder) + "a.wav");
        plat::clearDialogAnswers();
        // Mix.edl is removed so that a file found in the next case can only have been written by
        // that case.
        std::filesystem::remove(hostFolder + "/Mix.edl");
    }
}

}  // namespace
