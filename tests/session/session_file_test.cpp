// The session file: where its chunks lie, a write and read that keep every
// word, the refusals of the reader, files that end early, and the files the
// reader must survive without losing the good one on disk.
#include <sys/stat.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "session_file_fixture.h"
#include "app/safe_save.h"
#include "session/mt_edits.h"
#include "session/sound_files.h"

namespace {

// Saves sessions built in the edit tables, reads them back whole, cut short or with words
// replaced, and checks the tables, the shown messages and the bytes on disk. The tables,
// sessionPath and sessionModified are globals shared with the reader and the writer, so a test
// that wants proof from the file clears them before it reads. buildSession fills the tables
// through the edit calls, snapshot flattens them into words that can be compared, and byte offsets
// are worked out from tag and record sizes. Messages are drained before a step whose own messages
// are counted.
constexpr char kBadFormat[] = "Incorrect File Format!\nPossibly A Newer EDL Version.";

// Every word of a table up to and including its end marker, with the words
// that only mean something in memory set to 0.
template <typename T>
std::vector<std::int32_t> tableWords(const T* table, std::uint32_t capacity, std::initializer_list<int> ignored) {
    // T has to be made of 32-bit words, since the record is read as an int32 array. A null table
    // gives an empty list, and capacity stops the walk in a table that has no end marker.
    std::vector<std::int32_t> words;
    for (std::uint32_t i = 0; table && i < capacity; ++i) {
        const auto* w = reinterpret_cast<const std::int32_t*>(&table[i]);
        for (std::size_t k = 0; k < sizeof(T) / 4; ++k) {
            bool skip = false;
            for (int ig : ignored) skip = skip || int(k) == ig;
            words.push_back(skip ? 0 : w[k]);
        }
        // Tested after the record's words are stored, so the end record itself is compared too,
        // while stale slots behind it stay out of the result.
        if (w[0] == kTableEnd) break;
    }
    return words;
}

// Sound files: the two handles; regions: the three cache words.
constexpr std::initializer_list<int> kFileHandleWords = {65, 75};
// Indexes count 32-bit words from the start of a record: word 40 is byte 160 of the 204-byte
// region record.
constexpr std::initializer_list<int> kRegionCacheWords = {40, 42, 43};

// One comparable copy of the session. Entries are kept per layer so that a mismatch names its
// layer; the scalar counts catch a table whose records agree but whose counters do not.
struct SessionWords {
    std::vector<std::int32_t> files, regions, entries[kLayers];
    std::vector<std::int32_t> locates;
    std::string locateName;
    std::int32_t fileCount, regionCount, next;
};

SessionWords snapshot() {
    SessionWords s;
    s.files = tableWords(soundFileTable, soundFileCapacity, kFileHandleWords);
    s.regions = tableWords(regionTable, regionCapacity, kRegionCacheWords);
    for (std::int32_t layer = 0; layer < kLayers; ++layer)
        for (std::int32_t track = 0; track < kInputTracks; ++track) {
            // The count goes in front of each track's words, so an entry that moved to the
            // neighbouring track cannot produce the same flat list.
            s.entries[layer].push_back(mtEntryCount[layer][track]);
            // One more than the count, to take in the end marker that follows the last entry. A
            // track without a list adds just its count.
            auto words = tableWords(mtEntryLists[layer][track], std::uint32_t(mtEntryCount[layer][track] + 1), {});
            s.entries[layer].insert(s.entries[layer].end(), words.begin(), words.end());
        }
    s.locates.assign(locatePositions, locatePositions + 30);
    s.locateName = locateNames[2];
    s.fileCount = soundFileCount;
    s.regionCount = regionCount;
    s.next = std::int32_t(nextRegionNumber);
    return s;
}

}  // namespace

class SessionFileFormat : public SessionFileTest {
protected:
    // 3 sound files, 5 regions and one free slot among them, entries on two
    // layers, three locate points.
    void buildSession() {
        // Six regions use three file names, and makeRegion writes a file only the first time its
        // name appears, so the file table ends up with 3 records.
        const std::int32_t a = makeRegion("a.wav", 0, 1000, "One");
        makeRegion("b.wav", 100, 2000, "Two");
        const std::int32_t gone = makeRegion("c.wav", 0, 500, "Gone");
        const std::int32_t c = makeRegion("c.wav", 10, 700, "Three");
        makeRegion("a.wav", 5, 50, "Four");
        const std::int32_t e = makeRegion("b.wav", 0, 300, "Five");
        // Frees slot 2 in the middle of the table. The slot stays, so the regions behind it keep
        // their indexes; with the end marker the table has 5 + 1 + 1 = 7 records, a number the
        // damaged-file test relies on.
        DeleteRegion(gone, 0);
        ASSERT_EQ(regionTable[gone].state, kTableFree);
        // Two entries share layer 0, track 3, and the one below sits on layer 2, track 40 with
        // non-default values, so that a mix-up of layers, tracks or fields shows in the snapshot.
        ASSERT_EQ(AddMtEntry(0, 3, 1000, a, 0, 0, 0, -1, -1, -1, -1, -1, 1), 0);
        ASSERT_EQ(AddMtEntry(0, 3, 5000, c, 0, 0, 0, -1, -1, -1, -1, -1, 1), 0);
        ASSERT_EQ(AddMtEntry(2, 40, 0, e, 1, 0, 4, 10, 20, 50000000, -1, 1, 1), 0);
        locatePositions[0] = 4410;
        locatePositions[2] = 88200;
        locatePositions[29] = 7;
        std::snprintf(locateNames[2], 48, "%s", "Chorus");
    }
    std::string path(const char* name = "song.edl") const { return programPath(name); }
};

TEST_F(SessionFileFormat, EmptySessionPlacesEveryFixedChunk) {
    ASSERT_EQ(WriteSessionFile(path().c_str(), 1, 0, -1, -1), 0);
    const auto bytes = bytesOf("song.edl");
    // Stops the test before the fixed offsets below are read; the furthest of them, the end of the
    // region chunk, is 676 + 28 + 204 = 908.
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "ZUNVORKEL - VIRTUAL - EDL FILE");
    for (std::size_t b = 30; b < 128; ++b) ASSERT_EQ(bytes[b], 0) << b;
    for (std::size_t b = 232; b < 256; ++b) ASSERT_EQ(bytes[b], 0) << b;
    struct Word {
        std::size_t offset;
        std::int32_t value;
    };
    // A record count includes the end marker, so an empty session has 1 at 328 and at 692. The
    // file records start at 336, and 336 + 1 * 340 = 676 is where the region tag must follow.
    const Word words[] = {{128, 11}, {132, 48}, {136, 6}, {140, 12}, {144, 1}, {148, 1}, {152, 1}, {156, 66},
                          {160, 120}, {168, 4}, {172, 2}, {224, 0}, {328, 1}, {332, 340}, {692, 1}, {696, 204}};
    for (const Word& w : words) EXPECT_EQ(wordAt(bytes, w.offset), w.value) << w.offset;
    EXPECT_EQ(std::memcmp(bytes.data() + 256, "SESSION FORMAT ", 16), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 312, "FILE DATA      ", 16), 0);
    // The single sound-file record is the end marker, written with every byte set, not just its
    // first word.
    for (std::size_t b = 336; b < 676; ++b) ASSERT_EQ(bytes[b], 0xFF) << b;
    EXPECT_EQ(std::memcmp(bytes.data() + 676, "REGION DATA    ", 16), 0);
    // No entries: the list group ends at once after the one region end marker.
    EXPECT_EQ(tagOffset(bytes, "END OF LIST    "), 676u + 28 + 204);
    EXPECT_EQ(tagOffset(bytes, "CTRL DATA      "), std::string::npos);
    // Measured from the end of the file: this chunk is the last one, a 16-byte tag and 384 bytes
    // of data with nothing after it.
    EXPECT_EQ(bytes.size() - tagOffset(bytes, "MX SIGNAL FLOW "), 16u + 48 * 8);
    EXPECT_EQ(sessionModified, 0);
}

TEST_F(SessionFileFormat, WriteAndReadKeepEveryWordButHandlesAndCaches) {
    buildSession();
    const SessionWords before = snapshot();
    ASSERT_EQ(WriteSessionFile(path().c_str(), 1, 0, -1, -1), 0);
    const auto first = bytesOf("song.edl");

    // Without this the comparison would pass on the values still in memory even if the reader
    // loaded nothing.
    ResetEditTables();
    ClearLocatePoints(-1);
    ASSERT_EQ(ReadSessionFile(path().c_str()), 0);
    EXPECT_TRUE(messages().empty());
    const SessionWords after = snapshot();
    EXPECT_EQ(after.files, before.files);
    EXPECT_EQ(after.regions, before.regions);
    for (std::int32_t layer = 0; layer < kLayers; ++layer) EXPECT_EQ(after.entries[layer], before.entries[layer]);
    EXPECT_EQ(after.locates, before.locates);
    EXPECT_EQ(after.locateName, "Chorus");
    EXPECT_EQ(after.fileCount, 3);
    EXPECT_EQ(after.regionCount, 5);
    EXPECT_EQ(after.next, before.next);
    EXPECT_STREQ(sessionPath, path().c_str());
    // The snapshot masks the handle words, so this is the separate check that the reader found and
    // opened each of the three files again.
    for (std::uint32_t f = 0; f < 3; ++f) EXPECT_NE(soundFileTable[f].streamHandle, kMissingFileHandle) << f;

    // Saved again, the file differs only in the handles it holds.
    ASSERT_EQ(WriteSessionFile(path("again.edl").c_str(), 0, 0, -1, -1), 0);
    auto second = bytesOf("again.edl");
    ASSERT_EQ(second.size(), first.size());
    for (std::uint32_t f = 0; f < 3; ++f)
        for (std::size_t word : {65u, 75u}) {
            const std::size_t at = 336 + f * 340 + word * 4;
            // Copies the first save's handles over the second's, for example file 0, word 65 at
            // 336 + 0 + 260 = 596. The size check above keeps these copies inside both buffers.
            std::memcpy(second.data() + at, first.data() + at, 4);
        }
    EXPECT_TRUE(second == first);
}

TEST_F(SessionFileFormat, ReaderRefusesWhatItDoesNotKnow) {
    buildSession();
    ASSERT_EQ(WriteSessionFile(path().c_str(), 1, 0, -1, -1), 0);
    const auto good = bytesOf("song.edl");
    struct Case {
        const char* what;
        std::size_t offset;
        std::vector<std::uint8_t> bytes;  // put there
        std::int32_t result;
        const char* message;  // nullptr: none
    };
    auto word = [](std::int32_t v) {
        std::vector<std::uint8_t> b(4);
        StoreLe32(b.data(), std::uint32_t(v));
        return b;
    };
    // Both strings are copied without their terminator, so the good file's zero after the name or
    // tag stays in place and letter case is the one difference.
    const std::string lowerMagic = "zunvorkel - virtual - edl file";
    const std::string lowerTag = "session format ";
    // The accepted case comes first, so the refusal after it meets an open session of 5 regions
    // and has to empty it. With 3 files and the end marker the region tag lies at 676 + 3 * 340 =
    // 1696, and its count 16 bytes later. A huge file count fails as a read error because the
    // records run out, not as a format error.
    const Case cases[] = {
        {"magic in lower case", 0, {lowerMagic.begin(), lowerMagic.end()}, 0, nullptr},
        {"tag in lower case", 256, {lowerTag.begin(), lowerTag.end()}, 1, kBadFormat},
        {"newer version", 128, word(12), 1, kBadFormat},
        {"two mixer banks", 152, word(2), 1, kBadFormat},
        {"other parameter count", 160, word(121), 1, kBadFormat},
        {"other sound-file record size", 332, word(344), 1, kBadFormat},
        {"sound-file count past the end", 328, word(0x7FFFFFFF), 1, "Trouble Reading File!"},
        {"negative region count", 676 + 340 * 3 + 16, word(-5), 1, kBadFormat},
    };
    for (const Case& c : cases) {
        auto bytes = good;
        std::memcpy(bytes.data() + c.offset, c.bytes.data(), c.bytes.size());
        writeBytes("case.edl", bytes);
        // Drops messages from earlier steps, so the list taken after the read belongs to this case
        // alone.
        messages();
        EXPECT_EQ(ReadSessionFile(path("case.edl").c_str()), c.result) << c.what;
        const auto shown = messages();
        if (c.message) {
            ASSERT_EQ(shown.size(), 1u) << c.what;
            EXPECT_EQ(shown[0], c.message) << c.what;
            // A refused file leaves no half-loaded session: the regions are gone and the path is
            // empty, so a later save cannot go to the old name.
            EXPECT_EQ(regionCount, 0) << c.what;
            EXPECT_EQ(sessionPath[0], '\0') << c.what;
        } else {
            EXPECT_TRUE(shown.empty()) << c.what;
            EXPECT_EQ(regionCount, 5) << c.what;
        }
    }
}

TEST_F(SessionFileFormat, FileEndingAfterTheMixerOpensWithDefaultsForTheRest) {
    buildSession();
    // Both values are set before the save so that they are in the full file; whether they come
    // back then depends on where the copy is cut.
    std::snprintf(regionGroupNames[3], 48, "%s", "Drums");
    entryTextures[1][5] = 9;
    ASSERT_EQ(WriteSessionFile(path().c_str(), 1, 0, -1, -1), 0);
    auto bytes = bytesOf("song.edl");
    const std::size_t textures = tagOffset(bytes, "MT TRACK TXTURE");
    ASSERT_NE(textures, std::string::npos);

    struct Case {
        const char* what;
        std::size_t cut;
        bool groupsKept;
    };
    // The first cut falls right before the texture tag. The second keeps that chunk whole: 16
    // bytes of tag and 68 * 4 words of 4 bytes, 1104 bytes in all.
    const Case cases[] = {
        {"after the mixer template", textures, false},
        {"after the textures", textures + 16 + 68 * 4 * 4, false},
    };
    for (const Case& c : cases) {
        ResetEditTables();
        ClearLocatePoints(-1);
        // Set to 0 by hand, so a 9 found after the read can only have come from the file.
        entryTextures[1][5] = 0;
        writeBytes("cut.edl", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(c.cut)));
        ASSERT_EQ(ReadSessionFile(path("cut.edl").c_str()), 0) << c.what;
        EXPECT_TRUE(messages().empty()) << c.what;
        EXPECT_EQ(regionCount, 5) << c.what;
        EXPECT_EQ(mtEntryCount[0][3], 2) << c.what;
        EXPECT_EQ(locatePositions[0], -1) << c.what;
        EXPECT_EQ(regionGroupNames[3][0], '\0') << c.what;
        // Chunks in front of the cut must load in full while those behind it fall back to
        // defaults; the texture is the one value that tells the two cuts apart.
        EXPECT_EQ(entryTextures[1][5], c.cut == textures ? 0 : 9) << c.what;
    }
}

TEST_F(SessionFileFormat, DamagedWordsAreBoundedByTheTables) {
    buildSession();
    ASSERT_EQ(WriteSessionFile(path().c_str(), 1, 0, -1, -1), 0);
    const auto good = bytesOf("song.edl");
    // Skips the first 676 bytes, which include one file record, then the other three records (3
    // files and the end marker make 4) and the 28-byte head of the region chunk.
    const std::size_t regions = 676 + 340 * 3 + 28;  // first region record
    const std::size_t order = tagOffset(good, "MT TRACK ORDER ") + 16;
    const std::size_t layers = tagOffset(good, "MT TRACK LAYER ") + 16;
    // The entry lists start behind the 7 region records from buildSession. A change to its number
    // of regions or free slots moves this offset.
    const std::size_t firstList = tagOffset(good, "REGION DATA    ") + 28 + 7 * 204;
    auto bytes = good;
    // Byte 140 is word 35 of the region record. The region is expected to survive with
    // kMissingFile as its file, so entries that name it keep a valid index.
    putWord(bytes, regions + 140, 999);          // region 0 names a file that is not there
    putWord(bytes, firstList + 32 + 4, 4096);    // the first entry names a region that is not there
    // The order becomes 0, 0, 2, 3 and so on, with track 1 absent. The reader has to end with each
    // row holding its own track, as a doubled track would leave another unreachable.
    putWord(bytes, order + 4, 0);                // track 0 twice in the order
    putWord(bytes, layers + 8, 77);              // a layer that does not exist
    // Fills the whole 128-byte name field, bytes 4 to 131 of the record. The reader must end it
    // inside the field, which leaves 127 characters.
    std::memset(bytes.data() + regions + 4, 'x', 128);  // a name without its end
    writeBytes("damaged.edl", bytes);
    ASSERT_EQ(ReadSessionFile(path("damaged.edl").c_str()), 0);
    EXPECT_EQ(regionTable[0].file, kMissingFile);
    EXPECT_EQ(std::strlen(regionTable[0].name), 127u);
    // The bad entry is dropped and its neighbour moves up, so the list is one entry followed
    // directly by the end marker.
    EXPECT_EQ(mtEntryCount[0][3], 1);
    EXPECT_EQ(mtEntryLists[0][3][1].type, kTableEnd);
    for (std::int32_t row = 0; row < kMtTrackCount; ++row) EXPECT_EQ(trackOrder[row], row);
    EXPECT_EQ(trackLayer[2], 3u);
}

// A pipe under a session's or a sound file's name holds no data to wait for:
// it is refused at once with the open failure's text, and a good session
// already open is closed as any refused read closes it.
TEST_F(SessionFileFormat, PipesNamedAsSessionOrSoundFileAreRefusedAtOnce) {
    ASSERT_EQ(mkfifo((hostFolder + "/pipe.edl").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((hostFolder + "/pipe.wav").c_str(), 0644), 0);
    struct Case {
        const char* what;
        std::int32_t (*open)(const char*);
        const char* name;
    };
    const Case cases[] = {
        {"session", [](const char* p) { return ReadSessionFile(p); }, "pipe.edl"},
        {"undo state", [](const char* p) { return ReadUndoSessionFile(p); }, "pipe.edl"},
        {"sound file", [](const char* p) { return OpenSoundFile(p, 0, 1); }, "pipe.wav"},
    };
    // Opening a pipe for reading normally blocks until a writer appears, and none does here: a
    // reader that used a plain open would hang the test instead of failing it.
    for (const Case& c : cases) {
        messages();
        EXPECT_NE(c.open(path(c.name).c_str()), 0) << c.what;
        EXPECT_EQ(messages(), std::vector<std::string>{kMsgTroubleOpening}) << c.what;
    }
}

// A session opened through a link saves into the file the link points at:
// the same bytes as a direct save, and the link still points where it did.
TEST_F(SessionFileFormat, SaveThroughALinkReplacesItsTargetAndKeepsTheLink) {
    buildSession();
    ASSERT_EQ(mkdir((hostFolder + "/real").c_str(), 0700), 0);
    ASSERT_EQ(WriteSessionFile(path("real/first.edl").c_str(), 1, 0, -1, -1), 0);
    const auto first = bytesOf("real/first.edl");
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::string>> links;  // name, what it points at
        const char* target;
        bool targetThere;
    };
    const Case cases[] = {
        {"relative", {{"rel.edl", "real/rel.edl"}}, "real/rel.edl", true},
        {"absolute", {{"abs.edl", hostFolder + "/real/abs.edl"}}, "real/abs.edl", true},
        {"a chain", {{"one.edl", "two.edl"}, {"two.edl", "real/chain.edl"}}, "real/chain.edl", true},
        {"to a file not made yet", {{"new.edl", "real/new.edl"}}, "real/new.edl", false},
    };
    for (const Case& c : cases) {
        // A link can be made before its target exists. Relative targets are resolved from the
        // folder that holds the link, here hostFolder.
        for (const auto& [name, to] : c.links) ASSERT_EQ(symlink(to.c_str(), (hostFolder + "/" + name).c_str()), 0);
        const std::string opened = path(c.links.front().first);
        // An existing target is opened through the link, which makes the link's name the session
        // path. With no file to read yet, the path is put there by hand.
        if (c.targetThere) {
            writeBytes(c.target, first);
            ASSERT_EQ(ReadSessionFile(opened.c_str()), 0) << c.what;
        } else {
            std::snprintf(sessionPath, sizeof sessionPath, "%s", opened.c_str());
        }
        locatePositions[1] += 10;  // a change to save
        sessionModified = 1;
        messages();
        // The global buffer itself is passed as the path, so the writer must not spoil its own
        // argument while it works. The path must still be the link's name afterwards, not the
        // resolved target.
        EXPECT_EQ(WriteSessionFile(sessionPath, 0, 0, -1, -1), 0) << c.what;
        EXPECT_TRUE(messages().empty()) << c.what;
        EXPECT_STREQ(sessionPath, opened.c_str()) << c.what;
        // Saved from the same tables with the same handles open, so the two files must match byte
        // for byte without masking any words.
        ASSERT_EQ(WriteSessionFile(path("real/direct.edl").c_str(), 0, 0, -1, -1), 0);
        EXPECT_TRUE(bytesOf(c.target) == bytesOf("real/direct.edl")) << c.what;
        for (const auto& [name, to] : c.links) {
            const std::string link = hostFolder + "/" + name;
            // A save that renamed its new file onto the link would leave a regular file here and
            // the target unchanged.
            EXPECT_TRUE(std::filesystem::is_symlink(link)) << c.what;
            EXPECT_EQ(std::filesystem::read_symlink(link).string(), to) << c.what;
        }
        // The temporary file belongs beside the target, not beside the link, and must be gone once
        // the save has succeeded.
        EXPECT_FALSE(std::filesystem::exists(hostFolder + "/" + c.target + ReplacingTempSuffix())) << c.what;
    }
}

TEST_F(SessionFileFormat, FailedSaveKeepsTheFileThatWasThere) {
    buildSession();
    ASSERT_EQ(WriteSessionFile(path().c_str(), 1, 0, -1, -1), 0);
    const auto good = bytesOf("song.edl");
    // The temporary name is taken by a folder: the new file cannot be made.
    ASSERT_EQ(mkdir((hostFolder + "/song.edl" + ReplacingTempSuffix()).c_str(), 0700), 0);
    // Makes the tables differ from the file, so an overwrite would show in the byte comparison
    // below.
    locatePositions[0] = 1;
    sessionModified = 1;
    messages();
    EXPECT_EQ(WriteSessionFile(path().c_str(), 0, 0, -1, -1), 1);
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 1u);
    // A match at position 0 tests only how the message begins; whatever follows this text is left
    // open.
    EXPECT_EQ(shown[0].rfind("Trouble Creating Or Opening File For Write Operation!", 0), 0u);
    EXPECT_TRUE(bytesOf("song.edl") == good);
    // The edits are still unsaved, so the flag has to stay set and the path has to keep naming the
    // good file.
    EXPECT_EQ(sessionModified, 1);
    EXPECT_STREQ(sessionPath, path().c_str());
}

TEST_F(SessionFileFormat, PeerPathsStayInsideTheSessionFolders) {
    std::snprintf(prefs.sessionFolder, sizeof prefs.sessionFolder, "%s", "C:\\Sessions\\");
    std::snprintf(sessionPath, sizeof sessionPath, "%s", "D:\\Work\\Mix.edl");
    lastSessionFolder[0] = '\0';
    struct Case {
        const char* path;
        std::int32_t allowed;
    };
    // Folders match without regard to case and include subfolders, but only at a folder boundary:
    // SessionsX shares the letters of Sessions and is refused. A path with a .. step, an empty
    // path and a folder without a file name are refused too.
    const Case cases[] = {
        {"C:\\Sessions\\a.edl", 1},       {"c:\\sessions\\Sub\\b.edl", 1}, {"D:\\Work\\Other.edl", 1},
        {"C:\\Sessions\\..\\x.edl", 0},   {"C:\\Other\\a.edl", 0},         {"C:\\SessionsX\\a.edl", 0},
        {"C:\\Sessions\\", 0},            {"", 0},                          {"D:\\Work\\..\\..\\etc.edl", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(IsPeerSessionPathAllowed(c.path), c.allowed) << c.path;
}
