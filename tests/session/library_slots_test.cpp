// Library slots: another session's files, regions and group names read into a
// slot chunk by chunk; refusals leave the slot empty, and damaged files are
// read only inside their own bytes.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "session_file_fixture.h"
#include "session/library_slots.h"

namespace {

// Every test starts from a saved session with three regions over two files, since a.wav is used
// twice, and one named group. Its bytes are kept so that tests can damage a copy under another
// name while lib.edl stays whole.
class LibrarySlots : public SessionFileTest {
protected:
    void SetUp() override {
        SessionFileTest::SetUp();
        makeRegion("a.wav", 0, 1000, "Kick");
        makeRegion("b.wav", 500, 900, "Snare");
        makeRegion("a.wav", 2000, 4000, "Fill");
        std::snprintf(regionGroupNames[1], sizeof regionGroupNames[1], "Drums");
        ASSERT_EQ(WriteSessionFile(programPath("lib.edl").c_str(), 0, 0, -1, -1), 0);
        library = bytesOf("lib.edl");
        // Drops what the setup may have shown, so tests can compare the messages of their own
        // load.
        messages();
    }
    void TearDown() override {
        // The slots are global and outlive the fixture, so both are emptied before the next test.
        for (std::int32_t slot = 0; slot < 2; ++slot) ClearLibrarySlot(slot);
        SessionFileTest::TearDown();
    }
    std::vector<std::uint8_t> library;
};

}  // namespace

TEST_F(LibrarySlots, ASessionLoadsItsFilesRegionsAndGroupNames) {
    EXPECT_EQ(LoadLibraryEdl(0, programPath("lib.edl").c_str()), 0);
    const LibrarySlot& s = librarySlots[0];
    EXPECT_EQ(s.loaded, 1);
    EXPECT_EQ(s.fileCount, 2);
    EXPECT_EQ(s.regionCount, 3);
    EXPECT_STREQ(s.regions[1].name, "Snare");
    EXPECT_EQ(s.regions[2].start, 2000u);
    EXPECT_STREQ(s.groupNames[1], "Drums");
    EXPECT_NE(std::string(s.files[0].path).find("a.wav"), std::string::npos);
    // The handles of the run that wrote the file never reach this one.
    EXPECT_EQ(s.files[0].streamHandle, 0u);
    EXPECT_EQ(s.files[0].bufferedHandle, 0u);
    EXPECT_EQ(std::string(s.libraryPath), programPath("lib.edl"));
    EXPECT_TRUE(messages().empty());
}

TEST_F(LibrarySlots, RefusalsLeaveTheSlotEmpty) {
    // Each case overwrites one 32-bit word of the good library at byte offset `at`: the version at
    // 128, the number of files at 328, the size of a file record at 332. Quiet cases expect a
    // refusal without a message.
    struct Case {
        const char* what;
        std::size_t at;
        std::int32_t word;
        bool quiet;
        std::vector<std::string> shown;
    } cases[] = {
        {"version 12", 128, 12, false, {"Incorrect File Format!\nPossibly A Newer EDL Version."}},
        {"version 12 from the reader", 128, 12, true, {}},
        {"a file record of another size", 332, 344, false, {"Incorrect File Format!\nPossibly A Newer EDL Version."}},
        {"more files than the file holds", 328, 100000, false, {"Incorrect File Format!\nPossibly A Newer EDL Version."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes = library;
        putWord(bytes, c.at, c.word);
        writeBytes("bad.edl", bytes);
        // The menu's load asks for the file; the session reader's names it and shows nothing.
        if (!c.quiet) plat::queueDialogPath(hostFolder + "/bad.edl");
        ASSERT_EQ(LoadLibraryEdl(0, c.quiet ? programPath("bad.edl").c_str() : nullptr), 1);
        // All cases load into slot 0, so what a refused load left there would show at once.
        EXPECT_EQ(librarySlots[0].loaded, 0);
        EXPECT_EQ(librarySlots[0].regionCount, 0);
        EXPECT_EQ(librarySlots[0].libraryPath[0], '\0');
        EXPECT_EQ(messages(), c.shown);
    }
    // A missing file from the session reader: nothing shown, no path kept.
    EXPECT_EQ(LoadLibraryEdl(1, programPath("gone.edl").c_str()), 1);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(librarySlots[1].libraryPath[0], '\0');
}

TEST_F(LibrarySlots, AMissingFileIsAskedForWithTheLibraryWordingAndElseMarkedMissing) {
    // The library was saved while b.wav existed, so it still names the file. The load succeeds all
    // the same, and both files stay in the slot.
    std::filesystem::remove(hostFolder + "/b.wav");
    EXPECT_EQ(LoadLibraryEdl(0, programPath("lib.edl").c_str()), 0);
    bool asked = false;
    for (const std::string& m : messages()) asked = asked || m.find("\nReferenced In This Library Cannot Be Found!") != std::string::npos;
    EXPECT_TRUE(asked);
    const LibrarySlot& s = librarySlots[0];
    for (std::int32_t i = 0; i < s.fileCount; ++i) {
        const bool missing = std::string(s.files[i].path).find("b.wav") != std::string::npos;
        // Compares two truth values, so it checks both directions: b.wav must carry the missing
        // mark 0xFFFFFFFD and a.wav must not.
        EXPECT_EQ(s.files[i].streamHandle == 0xFFFFFFFDu, missing) << s.files[i].path;
    }
}

TEST_F(LibrarySlots, DamagedLibrariesAreReadOnlyInsideTheirBytes) {
    // The fixed seed makes each run produce the same 300 damaged files, so a failure can be
    // repeated.
    std::mt19937 random(20261227);
    for (std::int32_t run = 0; run < 300; ++run) {
        std::vector<std::uint8_t> bytes = library;
        const std::int32_t changes = 1 + std::int32_t(random() % 6);
        for (std::int32_t k = 0; k < changes; ++k) {
            const std::size_t at = random() % bytes.size();
            // About half the changes replace a whole aligned word, which hits counts and sizes
            // squarely: offset 331 is moved down to 328. The others, and those in the last three
            // bytes, change a single byte.
            if (random() % 2 != 0 && at + 4 <= bytes.size()) putWord(bytes, at & ~std::size_t(3), std::int32_t(random()));
            else bytes[at] = std::uint8_t(random());
        }
        // About a third of the files are also cut at a random length, which may be 0.
        if (random() % 3 == 0) bytes.resize(random() % bytes.size());
        writeBytes("mutant.edl", bytes);
        // The return value is not looked at, because a damaged file may still load. What counts is
        // the state of the slot afterwards. The two slots take turns, so from the third round on a
        // load meets a slot that was used before.
        LoadLibraryEdl(run % 2, programPath("mutant.edl").c_str());
        const LibrarySlot& s = librarySlots[run % 2];
        // The cast turns a negative count into a very large number, so this one comparison also
        // catches counts below zero.
        EXPECT_LE(std::uint32_t(s.fileCount), s.fileCapacity);
        EXPECT_LE(std::uint32_t(s.regionCount), s.regionCapacity);
        // A name must end inside its own field even if the file's bytes held no zero there.
        for (std::int32_t i = 0; i < s.regionCount; ++i) ASSERT_LT(std::strlen(s.regions[i].name), sizeof s.regions[i].name);
        messages();
    }
}
