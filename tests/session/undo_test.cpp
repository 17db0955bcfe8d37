// The undo ring: states, the redo point and the index file, and the faults it
// must not have: a lost redo point, a ring taken from another session, an
// undo that empties the session when its state cannot be read, a damaged
// state or index taken for a sound one.
#include <climits>
#include <random>
#include <string>

#include "session_file_fixture.h"
#include "platform/ui/menu.h"
#include "session/mt_edits.h"
#include "tests/support/byte_mutator.h"

namespace {

// Each saved state is told apart by its first locate point.
void markState(std::int32_t n) { locatePositions[0] = n; }

// A std::mt19937 started from a fixed seed gives the same numbers in a new run, so the iteration
// number printed by a failed check leads back to the same point in the damage sequence.
constexpr std::uint32_t kDamageSeed = 0x0D0E5EEDu;
constexpr std::uint64_t kDamageIterations = 1500;
// The header index counts words of four bytes, while putWord takes a byte offset, hence the
// factor.
constexpr std::size_t kKindWord = 4 * kHeadUndoKind;

}  // namespace

// Runs the undo commands against state files in the test's folder and checks both sides of the
// ring: the globals in memory and the bytes of the index. A state is recognised by its first
// locate point, so a test saves some marks, then sets one more that is in no state file yet; which
// mark comes back tells which file was loaded, if one was.
class UndoRing : public SessionFileTest {
protected:
    void SetUp() override {
        SessionFileTest::SetUp();
        mainMenu = LoadMainMenu();
        ASSERT_NE(mainMenu, 0u);
        std::snprintf(sessionPath, sizeof sessionPath, "%s", programPath("Mix.edl").c_str());
    }
    // The ring settings are globals and outlive a test. Tests here set the level count to 3 or 4,
    // which would change where the ring wraps in the next one.
    void TearDown() override {
        plat::destroyMenu(mainMenu);
        mainMenu = 0;
        undoRestoring = 0;
        undoLevels = 10;
        SessionFileTest::TearDown();
    }
    // On return the session still holds the last mark, the same as the newest state. Tests that
    // undo afterwards set another mark first, otherwise a load of that state could not be seen.
    void saveStates(std::initializer_list<std::int32_t> marks) {
        for (std::int32_t n : marks) {
            markState(n);
            std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "%s", "_Test-Edit");
            ASSERT_EQ(SaveEdlUndoState(0, kUndoFull), 0);
        }
    }
    static bool grey(std::uint32_t id) {
        return (plat::getMenuState(mainMenu, id, 0) & (plat::kMenuGrayed | plat::kMenuDisabled)) != 0;
    }
    bool exists(const char* name) const { return std::filesystem::exists(hostFolder + "/" + name); }
    // The order matters, as the tests fill it by position: {1, 2, 1, 0} is current slot 1, oldest
    // 2, newest 1 and no redo point.
    struct Ring {
        std::int32_t current, oldest, newest, redo;
    };
    static Ring ring() { return {undoCurrentSlot, undoOldestSlot, undoNewestSlot, redoPointValid}; }
    static void expectRing(Ring want, const char* when) {
        EXPECT_EQ(undoCurrentSlot, want.current) << when;
        EXPECT_EQ(undoOldestSlot, want.oldest) << when;
        EXPECT_EQ(undoNewestSlot, want.newest) << when;
        EXPECT_EQ(redoPointValid, want.redo) << when;
    }
};

TEST_F(UndoRing, ThreeLevelsWrapAndUndoRedoWalkTheStates) {
    undoLevels = 3;
    ResetEdlUndoHistory();
    saveStates({1, 2, 3});
    markState(4);
    // The saves fill slots 1, 2 and 3, and the current slot moves on past each, wrapping from 3 to
    // 1. Slot 1 is now the one in use for the live session, so the oldest state that undo can
    // reach is the one in slot 2, although Mix.u01 with mark 1 is still on disk.
    expectRing({1, 2, 1, 0}, "after three saves");
    for (const char* name : {"Mix.u01", "Mix.u02", "Mix.u03", "Mix.u00"}) EXPECT_TRUE(exists(name)) << name;
    const auto index = bytesOf("Mix.u00");
    ASSERT_EQ(index.size(), 448u);
    // The text has 31 characters and is read up to its terminator, so this also checks that the
    // zero byte falls at offset 31, just before the words that start at 32.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(index.data())), "ZUNVORKEL - EDL UNDO STATE     ");
    // From here the words are the level count, then the current, oldest and newest slots, the same
    // figures as in the ring above.
    EXPECT_EQ(wordAt(index, 32), 3);
    EXPECT_EQ(wordAt(index, 36), 1);
    EXPECT_EQ(wordAt(index, 40), 2);
    EXPECT_EQ(wordAt(index, 44), 1);
    EXPECT_EQ(wordAt(bytesOf("Mix.u02"), 224), kUndoFull);

    struct Step {
        void (*command)(std::int32_t);
        std::int32_t mark;  // the state the session holds afterwards
        Ring ring;
        bool undoGrey, redoGrey;
    };
    // Undo goes from slot 1 back over the wrap to 3, then to 2, which is the oldest, so Undo turns
    // grey and a further call changes nothing. Redo goes forward to 3 and then to 1. Slot 1 is the
    // newest, and arriving there must load the redo point with mark 4, not the old Mix.u01 with
    // mark 1.
    const Step steps[] = {
        {UndoEdl, 3, {3, 2, 1, 1}, false, false},  // the redo point keeps state 4 first
        {UndoEdl, 2, {2, 2, 1, 1}, true, false},
        {UndoEdl, 2, {2, 2, 1, 1}, true, false},  // nothing older
        {RedoEdl, 3, {3, 2, 1, 1}, false, false},
        {RedoEdl, 4, {1, 2, 1, 1}, false, true},  // back to the redo point
        {RedoEdl, 4, {1, 2, 1, 1}, false, true},
    };
    int n = 0;
    for (const Step& s : steps) {
        const std::string when = "step " + std::to_string(n++);
        s.command(1);
        EXPECT_EQ(locatePositions[0], s.mark) << when;
        expectRing(s.ring, when.c_str());
        EXPECT_EQ(grey(kCmdUndo), s.undoGrey) << when;
        EXPECT_EQ(grey(kCmdRedo), s.redoGrey) << when;
        // The states come from files with names like Mix.u03, but the session must keep its own
        // path, or the next ordinary save would go to the wrong file.
        EXPECT_STREQ(sessionPath, programPath("Mix.edl").c_str()) << when;
    }
    EXPECT_TRUE(exists("Mix.uxx"));

    // A save after an undo starts a new branch: redo goes grey, the redo point is gone.
    UndoEdl(1);
    saveStates({7});
    EXPECT_TRUE(grey(kCmdRedo));
    EXPECT_EQ(redoPointValid, 0);
    // The word after the three slots is the redo flag. It has to be cleared on disk as well, since
    // the ring can be read back from this file.
    EXPECT_EQ(wordAt(bytesOf("Mix.u00"), 48), 0);
}

TEST_F(UndoRing, RedoPointIsKeptWhenAutomaticUndoIsOff) {
    saveStates({1});
    markState(2);
    // Mark 2 is in memory and in no file. Even with automatic undo off and a suppress count
    // pending, the undo must write it to Mix.uxx before it loads mark 1, or the redo below would
    // have nothing to return to.
    prefs.autoEdlUndo = 0;
    undoSuppressCount = 2;
    UndoEdl(1);
    EXPECT_TRUE(exists("Mix.uxx"));
    EXPECT_EQ(locatePositions[0], 1);
    EXPECT_EQ(undoSuppressCount, 0);
    RedoEdl(1);
    EXPECT_EQ(locatePositions[0], 2);
    EXPECT_TRUE(grey(kCmdRedo));
}

TEST_F(UndoRing, UnreadableStateLeavesTheSessionAsItWas) {
    saveStates({1});
    markState(2);
    auto state = bytesOf("Mix.u01");
    // Fifteen characters and the terminator replace 16 bytes inside the state, so the file keeps
    // its length and the rest of its contents and still has to be refused.
    std::memcpy(state.data() + 312, "file data      ", 16);
    writeBytes("Mix.u01", state);
    // Takes away what was shown so far, so that the count below is that of the undo alone.
    messages();
    UndoEdl(1);
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Incorrect File Format!\nPossibly A Newer EDL Version.");
    EXPECT_EQ(locatePositions[0], 2);
    // One save left the current slot at 2, and the undo aimed at slot 1. After a failed read the
    // ring must not have moved either, or it would no longer match the session in memory.
    EXPECT_EQ(undoCurrentSlot, 2);
    EXPECT_STREQ(sessionPath, programPath("Mix.edl").c_str());
}

TEST_F(UndoRing, StatesOfKindOneKeepTheOpenSoundFiles) {
    const std::int32_t region = makeRegion("a.wav", 0, 1000, "One");
    ASSERT_GE(region, 0);
    const plat::FileH handle = soundFileTable[0].streamHandle;
    // Without a valid handle here the comparison after the undo would also pass for a file that
    // was missing both times.
    ASSERT_NE(handle, kMissingFileHandle);
    markState(1);
    ASSERT_EQ(SaveEdlUndoState(0, kUndoKeepFiles), 0);
    EXPECT_EQ(wordAt(bytesOf("Mix.u01"), 224), kUndoKeepFiles);
    markState(2);
    mtMarks.markBegin = 10;
    mtMarks.markEnd = 20;
    UndoEdl(1);
    EXPECT_EQ(locatePositions[0], 1);
    // The same handle as before shows that the stream was carried through the load and not given
    // up with the old session.
    EXPECT_EQ(soundFileTable[0].streamHandle, handle);
    EXPECT_EQ(regionCount, 1);
    EXPECT_EQ(mtMarks.markBegin, 0u);  // the marks saved with the state
    EXPECT_EQ(undoRestoring, 0);
}

TEST_F(UndoRing, IndexOfAnotherSessionUnderTheSameNameIsNotUsed) {
    std::snprintf(prefs.edlUndoPath, sizeof prefs.edlUndoPath, "%s", (programPath("undo") + "\\").c_str());
    std::filesystem::create_directory(hostFolder + "/undo");
    std::filesystem::create_directories(hostFolder + "/a");
    std::filesystem::create_directories(hostFolder + "/b");
    // Sessions a/Mix.edl and b/Mix.edl share one undo folder and one base name, so both lead to
    // undo/Mix.u00. The file name cannot tell them apart.
    std::snprintf(sessionPath, sizeof sessionPath, "%s", programPath("a/Mix.edl").c_str());
    saveStates({1, 2});
    EXPECT_TRUE(exists("undo/Mix.u00"));

    // Puts the ring in memory back to its start, so that what is found below can come from nowhere
    // but the index file.
    ResetEdlUndoHistory();
    ReadUndoIndexFile(programPath("b/Mix.edl").c_str());
    expectRing({1, 1, 1, 0}, "other session");
    ReadUndoIndexFile(programPath("a/Mix.edl").c_str());
    // Two saves went into slots 1 and 2, which leaves 3 as both the current and the newest slot.
    expectRing({3, 1, 3, 0}, "own session");
    EXPECT_FALSE(grey(kCmdUndo));
}

TEST_F(UndoRing, BasePathsFollowTheUndoFolderSetting) {
    std::snprintf(prefs.sessionFolder, sizeof prefs.sessionFolder, "%s", "C:\\Sessions\\");
    struct Case {
        const char* undoPath;
        const char* session;
        const char* state;  // slot 1
    };
    // An empty setting puts the states beside the session, one that starts with a backslash names
    // a sub-folder of the session's folder, and one with a drive stands alone. An untitled session
    // uses the session folder and the name Untitled in place of its own.
    const Case cases[] = {
        {"", "C:\\Songs\\Mix.edl", "C:\\Songs\\Mix.u01"},
        {"\\Undo\\", "C:\\Songs\\Mix.edl", "C:\\Songs\\Undo\\Mix.u01"},
        {"E:\\Undo\\", "C:\\Songs\\Mix.edl", "E:\\Undo\\Mix.u01"},
        {"", "", "C:\\Sessions\\Untitled.u01"},
        {"\\Undo\\", "", "C:\\Sessions\\Undo\\Untitled.u01"},
        {"E:\\Undo\\", "", "E:\\Undo\\Untitled.u01"},
        {"", "C:\\Songs\\NoExtension", "C:\\Songs\\NoExtension.u01"},
    };
    for (const Case& c : cases) {
        std::snprintf(prefs.edlUndoPath, sizeof prefs.edlUndoPath, "%s", c.undoPath);
        char base[260];
        char state[260];
        ASSERT_EQ(GetUndoBasePath(c.session, base, 0), 1) << c.session;
        MakeUndoStatePath(base, 1, state);
        EXPECT_STREQ(state, c.state) << c.undoPath << " " << c.session;
    }
    // Without a session folder an untitled session's states would land in the working folder.
    prefs.edlUndoPath[0] = '\0';
    prefs.sessionFolder[0] = '\0';
    char base[260];
    EXPECT_EQ(GetUndoBasePath("", base, 0), 0);
    // A sub-folder that leaves no room for the name and ".u01" has no base: states are never cut.
    const std::string longFolder = "C:\\" + std::string(190, 'f') + "\\";
    std::snprintf(prefs.edlUndoPath, sizeof prefs.edlUndoPath, "\\%s\\", std::string(50, 'u').c_str());
    // The session folder has 194 characters and the sub-folder adds 51, which makes 245. With
    // "Mix" and ".u01" the path comes to 252 and is accepted; with "LongerName" it comes to 259
    // and is refused.
    EXPECT_EQ(GetUndoBasePath((longFolder + "Mix.edl").c_str(), base, 0), 1);
    EXPECT_EQ(GetUndoBasePath((longFolder + "LongerName.edl").c_str(), base, 0), 0);
}

TEST_F(UndoRing, RecoveryStartsInTheSessionFolderWhenItsUndoSubFolderWouldNotFit) {
    // The cut sub-folder exists, so a dialog started there would offer another folder's files.
    const std::string sessions(120, 's');
    std::filesystem::create_directories(hostFolder + "/" + sessions);
    std::snprintf(prefs.sessionFolder, sizeof prefs.sessionFolder, "%s\\", programPath(sessions).c_str());
    // A path cut at 259 characters would keep this many letters of the sub-folder's name. The
    // check below makes sure that the full name of 150 does not fit, and the folder made after it
    // bears exactly the cut name, so a cut path would point to a real folder.
    const std::size_t room = 259 - std::strlen(prefs.sessionFolder);
    ASSERT_LT(room, 150u);
    std::filesystem::create_directories(hostFolder + "/" + sessions + "/" + std::string(room, 'u'));
    std::snprintf(prefs.edlUndoPath, sizeof prefs.edlUndoPath, "\\%s\\", std::string(150, 'u').c_str());
    plat::takeDialogRequests();
    // Queued before the call because the dialog is answered while RecoverLastEdlUndo runs. The
    // cancel is enough, as the folder it starts in is what counts.
    plat::queueDialogCancel();
    RecoverLastEdlUndo();
    const std::vector<plat::DialogRequest> asked = plat::takeDialogRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(plat::equalNoCase(asked[0].folder, prefs.sessionFolder)) << asked[0].folder;
    EXPECT_EQ(undoBusy, 0);
}

TEST_F(UndoRing, RecoveredStateReturnsTheSessionBesideItsUndoFolder) {
    std::snprintf(prefs.edlUndoPath, sizeof prefs.edlUndoPath, "%s", "\\Undo\\");
    saveStates({5});
    ASSERT_TRUE(exists("Undo/Mix.u01"));
    markState(6);
    plat::queueDialogPath(programPath("Undo/Mix.u01"));
    RecoverEdlUndo();
    EXPECT_EQ(locatePositions[0], 5);
    // The state was read from the Undo sub-folder, but the session belongs one level up under its
    // .edl name. Keeping the folder of the state would make later undo paths nest.
    EXPECT_STREQ(sessionPath, programPath("Mix.edl").c_str());
    EXPECT_EQ(undoBusy, 0);
}

TEST_F(UndoRing, StatesOfNoKindAreRefusedBeforeTheSessionIsTouched) {
    const std::int32_t region = makeRegion("a.wav", 0, 1000, "One");
    ASSERT_EQ(AddMtEntry(0, 1, 0, region, 0, 0, 0, -1, -1, -1, -1, -1, 1), 0);
    locatePositions[0] = 77;
    // Writes one sound state with mark 77. The cases change nothing in it but the kind word, so a
    // refusal can have no other cause.
    ASSERT_EQ(WriteSessionFile(programPath("state.u01").c_str(), 0, kUndoKeepFiles + 1, -1, -1), 0);
    const auto valid = bytesOf("state.u01");
    struct Case {
        std::int32_t kind;
        bool taken;
    } cases[] = {
        {-1, false}, {std::int32_t(INT_MIN), false}, {INT_MAX, false}, {7, true}, {kUndoEffects, true},
    };
    for (const Case& c : cases) {
        auto bytes = valid;
        putWord(bytes, kKindWord, c.kind);
        writeBytes("case.u01", bytes);
        // The session has 5 and the file 77, so the mark shows afterwards whether the load took
        // place.
        locatePositions[0] = 5;
        messages();
        undoRestoring = 1;
        const std::int32_t result = ReadUndoSessionFile(programPath("case.u01").c_str());
        EXPECT_EQ(result, c.taken ? 0 : 1) << c.kind;
        if (c.taken) {
            EXPECT_EQ(locatePositions[0], 77) << c.kind;
            // The reader adds the kind to the 1 set before the call, so kind 7 gives 8. For
            // INT_MAX that sum would not fit in 32 bits, one reason to refuse it before it is
            // used.
            EXPECT_EQ(undoRestoring, 1 + c.kind) << c.kind;
        } else {
            EXPECT_EQ(messages(), std::vector<std::string>{kMsgBadFormat}) << c.kind;
            EXPECT_EQ(locatePositions[0], 5) << c.kind;
            EXPECT_EQ(undoRestoring, 1) << c.kind;
            // The entry added at the start must still be there: the refusal has to come before the
            // tables are cleared for loading.
            EXPECT_EQ(mtEntryCount[0][1], 1) << c.kind;
        }
        undoRestoring = 0;
    }
}

TEST_F(UndoRing, DamagedIndexFilesGiveARingInsideItsLevelsOrNone) {
    undoLevels = 4;
    ResetEdlUndoHistory();
    saveStates({1, 2, 3});
    const auto valid = bytesOf("Mix.u00");
    ASSERT_FALSE(valid.empty());
    std::mt19937 rng(kDamageSeed);
    std::uint64_t taken = 0;
    for (std::uint64_t iteration = 0; iteration < kDamageIterations; ++iteration) {
        // Starts again from the sound index, so damage does not pile up from one iteration to the
        // next.
        auto bytes = valid;
        test_support::mutateBytes(bytes, rng);
        writeBytes("Mix.u00", bytes);
        // A refused index must leave the ring at 1, 1, 1. Without the reset, slots taken from the
        // previous iteration would remain and be counted as taken again.
        ResetEdlUndoHistory();
        ReadUndoIndexFile(sessionPath);
        taken += undoNewestSlot != 1 || undoCurrentSlot != 1;
        for (std::int32_t slot : {undoCurrentSlot, undoOldestSlot, undoNewestSlot})
            ASSERT_TRUE(slot >= 1 && slot <= undoLevels) << iteration;
        ASSERT_TRUE(redoPointValid == 0 || redoPointValid == 1) << iteration;
        // The lines are used as C strings, so each needs a terminator within its own array.
        for (const auto& line : undoHistoryLines) ASSERT_NE(std::memchr(line, 0, sizeof line), nullptr) << iteration;
        // The history list is filled from the image again, as the History window does.
        UndoIndexImage index{};
        std::uint8_t image[kUndoIndexLargest];
        if (ReadUndoIndex(programPath("Mix.u00").c_str(), image, index)) {
            // The image is held to its own level count, not to the setting of 4. Slot numbers have
            // two digits in names like Mix.u01, which makes 99 the largest.
            ASSERT_TRUE(index.levels >= 1 && index.levels <= 99) << iteration;
            ASSERT_TRUE(index.current >= 1 && index.current <= index.levels) << iteration;
        }
    }
    // The sound index has 4 as its current and newest slot, so a ring away from 1 means that a
    // file was accepted. If none were, the range checks above would have tested nothing but the
    // reset values.
    EXPECT_GT(taken, 0u);
}
