// The session block: the empty block's bytes, round trips of files, clips
// and layered entries, older generations, undo reloads, refused blocks, the
// writer's capacity, merges, and a seeded mutation run of the reader.
#include <random>

#include "session/byte_order.h"
#include "tests/support/outside_programs.h"
#include "tests/videomodule/module_fixture.h"

namespace vmtest {
namespace {

using namespace ocellar;

// Drives the save and load commands the way the host does, through the fields of host.block, on
// top of the module tables that the base fixture provides.
class SessionBlock : public ModuleTables {
protected:
    // Returns the command's result word: 0 when the block was taken, 1 when it was refused. An
    // undo value other than 0 asks for the reload that keeps unchanged files open.
    std::int32_t load(std::vector<std::uint8_t>& bytes, std::int32_t undo = 0) {
        host.block.dataPtr = bytes.data();
        host.block.cmdArg1 = static_cast<std::int32_t>(bytes.size());
        // The result starts as 1, so a command that never writes it reads as a refusal, not as a
        // success.
        host.block.cmdArg2 = 1;
        host.block.cmdArg3 = undo;
        RunCommand(kFxLoadState);
        return host.block.cmdArg2;
    }
    // Returns the written block, or the whole untouched buffer when the capacity is too small. The
    // 0xAB fill makes a byte the writer skipped or wrongly touched show up in a comparison.
    std::vector<std::uint8_t> save(std::int32_t capacity = 1 << 20) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(capacity), 0xAB);
        host.block.dataPtr = bytes.data();
        host.block.stateCapacity = capacity;
        RunCommand(kFxSaveState);
        // After the command cmdArg1 holds the size the block needs, which may exceed the capacity.
        // The minimum keeps resize from growing the buffer in that case.
        bytes.resize(std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(host.block.cmdArg1)));
        return bytes;
    }
    // Two files, three clips, entries on layers 0, 2 and 5, layer 2 current.
    void layeredSession(const std::string& a, const std::string& b) {
        // Clip bounds include both ends, so 0 to 29 is 30 frames, while an entry's span excludes
        // its end. Clips c0 and c1 are each used on two layers, so a reload must keep shared clip
        // indexes intact.
        const std::int32_t c0 = clip(a, 0, 29);
        const std::int32_t c1 = clip(b, 5, 14);
        const std::int32_t c2 = clip(a, 30, 39);
        for (auto [layer, c, start] : {std::tuple{0, c0, 0}, {0, c1, 40}, {2, c2, 10}, {5, c1, 0}, {5, c0, 30}}) {
            // The description built here carries no layer; the entry goes to whichever layer is
            // current, so this must be set before AddEntry.
            currentLayer = layer;
            EntryDescription e;
            e.clip = c;
            e.start = start;
            ASSERT_EQ(AddEntry(e, true, false, false), 0);
        }
        currentLayer = 2;
    }
};

// Reads the little-endian word at a byte offset as signed. The offset is not checked, so the
// caller must know that four bytes are there.
std::int32_t word(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int32_t>(LoadLe32(b.data() + at));
}

// The size adds up as 56 bytes up to the first file record, one file record of 392, 28 + 192 for
// clips, 24 + 72 for entries, 20 more bytes and a layer section of 24. Even empty tables store one
// record, the end record.
TEST_F(SessionBlock, AnEmptySessionWrites808BytesThatReadBack) {
    host.block.cmdArg1 = 0;
    RunCommand(kFxNewSession);
    std::vector<std::uint8_t> bytes = save();
    ASSERT_EQ(bytes.size(), 808u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 32),
              std::string("OCELLAR PRESETS 002            ") + '\0');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 32), 16), std::string("FILE DATA      ") + '\0');
    // Stored counts include the end record, so no files gives 1. Offsets computed elsewhere in
    // these tests depend on this.
    EXPECT_EQ(word(bytes, 48), 1);
    EXPECT_EQ(word(bytes, 52), 392);
    // The last word closes the list of layer groups; -1 stands where the next group's layer number
    // would be.
    EXPECT_EQ(word(bytes, 804), -1);
    EXPECT_EQ(load(bytes), 0);
    const std::vector<std::uint8_t> again = save();
    ASSERT_EQ(again.size(), bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(again[i], bytes[i]) << "at " << i;
}

// One byte too little must leave the buffer alone and still report the full size, so that the
// caller can allocate that much and ask again.
TEST_F(SessionBlock, ABlockThatDoesNotFitIsNotWrittenButSized) {
    entries({{0, 10}});
    const std::size_t size = SessionDataBlockSize();
    std::vector<std::uint8_t> bytes = save(static_cast<std::int32_t>(size) - 1);
    EXPECT_EQ(host.block.cmdArg1, static_cast<std::int32_t>(size));
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xAB; }));
}

TEST_F(SessionBlock, LayeredEntriesOfFfmpegFilesRoundTripByteForByte) {
    ZV_NEEDS_PROGRAM(zvtest::onPath("ffmpeg"), "ffmpeg");
    for (const char* name : {"a.avi", "b.avi"}) {
        const std::string command = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=30 -t 1 " +
                                    (folder / name).string();
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Stores 2 files, 3 clips and 2 entries on layer 0, each table followed by its end record.
    // That is where the factors 3, 4 and 3 in the offset below come from.
    layeredSession(programPath(folder / "a.avi"), programPath(folder / "b.avi"));
    fileTable[0].graph = 17;  // an open file's objects are never stored
    std::vector<std::uint8_t> bytes = save();
    // Groups follow the layer section for layers 2 and 5 only.
    const std::size_t layers = 56 + 392 * 3 + 28 + 192 * 4 + 24 + 72 * 3 + 20;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + layers), 15), "LAYER DATA     ");
    // The section holds a 16-byte tag, the current layer, then the groups. Each group is a layer
    // number, a record count, one more word and the records. Layer 2 has one entry plus its end
    // record, so its count is 2 and layer 5's group starts 72 * 2 bytes after layer 2's records.
    EXPECT_EQ(word(bytes, layers + 16), 2);
    EXPECT_EQ(word(bytes, layers + 20), 2);
    EXPECT_EQ(word(bytes, layers + 24), 2);
    EXPECT_EQ(word(bytes, layers + 32 + 72 * 2), 5);
    // This word of the first file record stays 0 although graph was set to 17 before saving.
    EXPECT_EQ(word(bytes, 56 + 328), 0);

    // Emptying the tables first makes sure that what is checked below came from the block and not
    // from the session that wrote it.
    host.block.cmdArg1 = 0;
    RunCommand(kFxNewSession);
    EXPECT_EQ(load(bytes), 0);
    EXPECT_EQ(currentLayer, 2);
    EXPECT_EQ(layerCounts[5], 2);
    EXPECT_EQ(save(), bytes);
}

TEST_F(SessionBlock, AnOlderGenerationPutsEveryEntryOnLayerZero) {
    entries({{0, 10}, {10, 20}});
    std::vector<std::uint8_t> bytes = save();
    // Byte 18 is the last digit of the generation number in the header text.
    bytes[18] = '1';  // "OCELLAR PRESETS 001"
    // With entries on layer 0 alone the layer section has no groups, so it is exactly 24 bytes:
    // tag, current layer and closing -1.
    bytes.resize(bytes.size() - 24);  // no layer section
    // Set to something other than 0 so that the check below proves the load resets it.
    currentLayer = 3;
    EXPECT_EQ(load(bytes), 0);
    EXPECT_EQ(currentLayer, 0);
    EXPECT_EQ(spans(), (Spans{{0, 10}, {10, 20}}));
}

TEST_F(SessionBlock, AnUndoReloadOfTheSameFilesKeepsThemOpen) {
    entries({{0, 10}});
    std::vector<std::uint8_t> bytes = save();
    // A marker value no open would give here. If the reload opened the file again, it would be
    // replaced by 1, as the full reload below shows.
    fileTable[0].graph = 9;
    EXPECT_EQ(load(bytes, 1), 0);
    EXPECT_EQ(fileTable[0].graph, 9u);
    EXPECT_TRUE(host.requestsOf(kRequestBlockInfo).empty());
    // A full reload lets the old objects go and opens the file again (id = index + 1).
    EXPECT_EQ(load(bytes, 0), 0);
    EXPECT_EQ(fileTable[0].graph, 1u);
}

// Each case damages a copy of one good block. A load must refuse it and leave no entry, file or
// clip behind; a merge of the same bytes into the empty session must add nothing, except where the
// case says otherwise.
TEST_F(SessionBlock, BadBlocksAreRefusedAndLeaveAnEmptySession) {
    entries({{0, 10}, {10, 20}});
    const std::vector<std::uint8_t> good = save();
    // One file plus its end record puts the clip section at 56 + 392 * 2, and its record size word
    // lies 20 bytes in. Clip records start 8 bytes after that word, and the two entries' three
    // clip records are followed by the 24-byte entry header.
    const std::size_t clipSizeAt = 56 + 392 * 2 + 20;
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        bool mergeAddsLayerZero = false;
    } cases[] = {
        {"clip size 191", [&](auto& b) { StoreLe32(b.data() + clipSizeAt, 191); }},
        {"file count past the end", [](auto& b) { StoreLe32(b.data() + 48, 0x7FFFFFFF); }},
        {"negative file count", [](auto& b) { StoreLe32(b.data() + 48, 0xFFFFFFFF); }},
        {"entry clip out of range", [&](auto& b) { StoreLe32(b.data() + clipSizeAt + 8 + 192 * 3 + 24 + 4, 3); }},
        {"clip file out of range", [&](auto& b) { StoreLe32(b.data() + clipSizeAt + 8 + 140, 2); }},
        {"entry names the end clip, its file word far out",
         [&](auto& b) {
             // Index 2 is the end record, which lies inside the stored count of 3, so a check
             // against the count alone would let it through. Its file word of 100000 would then be
             // used as an index into the file table.
             StoreLe32(b.data() + clipSizeAt + 8 + 192 * 3 + 24 + 4, 2);
             StoreLe32(b.data() + clipSizeAt + 8 + 192 * 2 + 140, 100000);
         }},
        // A merge keeps what it added before a damaged layer section.
        {"cut short", [](auto& b) { b.resize(b.size() - 1); }, true},
        {"no file tag", [](auto& b) { b[33] = 'X'; }},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        EXPECT_EQ(load(bytes), 1) << c.what;
        EXPECT_EQ(host.block.cmdArg1, 0) << c.what;
        EXPECT_EQ(seqCount(), 0) << c.what;
        EXPECT_EQ(fileCount, 0) << c.what;
        EXPECT_EQ(clipCount, 0) << c.what;
        host.block.dataPtr = bytes.data();
        host.block.cmdArg1 = static_cast<std::int32_t>(bytes.size());
        // The merge returns 0 for these blocks too, so its result says nothing about how much was
        // added; the entry count below does.
        EXPECT_EQ(MergeSessionDataBlock(bytes.data(), bytes.size(), 0), 0) << c.what;
        EXPECT_EQ(seqCount(), c.mergeAddsLayerZero ? 2 : 0) << c.what;
        // The cut block leaves two merged entries behind, so the session is emptied before the
        // next case.
        host.block.cmdArg1 = 0;
        RunCommand(kFxNewSession);
    }
}

// The command takes its offset in samples, 1600 to a frame here. 1600 * 100 lands exactly on frame
// 100; 1600 * 120 + 700 lies between frames 120 and 121, so the entry goes to 120 and one warning
// is given.
TEST_F(SessionBlock, MergesAddEntriesWithClipsOfTheirOwnAndWarnOffFrameBoundaries) {
    const std::string a = file("a.avi");
    entries({});
    EntryDescription e;
    e.clip = clip(a, 0, 9, "Shot");
    e.start = 0;
    ASSERT_EQ(AddEntry(e, true, false, false), 0);
    const std::vector<std::uint8_t> other = save();
    struct Case {
        std::int32_t sampleOffset;
        bool warned;
    } cases[] = {{1600 * 100, false}, {1600 * 120 + 700, true}};
    for (const Case& c : cases) {
        // Drops what the previous case recorded, so that the warnings counted below belong to this
        // offset.
        host.clear();
        std::vector<std::uint8_t> bytes = other;
        host.block.dataPtr = bytes.data();
        host.block.cmdArg1 = static_cast<std::int32_t>(bytes.size());
        host.block.cmdArg3 = c.sampleOffset;
        host.block.cmdArg2 = 1;
        RunCommand(kFxMergeSessionData);
        EXPECT_EQ(host.block.cmdArg2, 0);
        EXPECT_EQ(warnings().size(), c.warned ? 1u : 0u) << c.sampleOffset;
    }
    EXPECT_EQ(fileCount, 1);  // the file is shared by path
    EXPECT_EQ(spans(), (Spans{{0, 10}, {100, 110}, {120, 130}}));
    // Each merged entry gets a new clip record, even though the source is the same. The name gets
    // a number in braces, counting on from the one already there.
    EXPECT_EQ(TextOf(clipTable[static_cast<std::size_t>(seqTable()[1].clip)].name, 128), "Shot {002}");
    EXPECT_EQ(TextOf(clipTable[static_cast<std::size_t>(seqTable()[2].clip)].name, 128), "Shot {003}");
}

TEST_F(SessionBlock, AMergeOffsetPastTheTimelinesEndPlacesNothingThere) {
    constexpr std::int32_t kEnd = 2147483647;
    entries({{kEnd - 5, kEnd}});
    const std::vector<std::uint8_t> other = save();
    const std::int32_t clips = clipCount;
    EXPECT_EQ(MergeSessionDataBlock(other.data(), other.size(), 100), 0);
    EXPECT_EQ(spans(), (Spans{{kEnd - 5, kEnd}}));
    // The clip count is compared as well, because a clip record added for an entry that found no
    // place would not show in the spans.
    EXPECT_EQ(clipCount, clips);
}

// Where layer 0's entry i and clip i lie in a block.
std::size_t clipRecordAt(const std::vector<std::uint8_t>& b, std::size_t i) {
    return 56 + 392 * std::size_t(word(b, 48)) + 28 + 192 * i;
}
// Steps over the clip table by its own stored count. With one file and three clips entry 0 lies at
// 840 + 28 + 192 * 4 + 24 = 1660 and entry 1 at 1732.
std::size_t entryRecordAt(const std::vector<std::uint8_t>& b, std::size_t i) {
    const std::size_t clips = 56 + 392 * std::size_t(word(b, 48));
    return clips + 28 + 192 * std::size_t(word(b, clips + 16)) + 24 + 72 * i;
}

// Entry 1 split at t after its file has reported rate: a rate below the
// session's puts the split on the clip's first file frame, whose first piece
// ends before it; 0 when both pieces' clip frames are held to the word.
std::int32_t SplitOnFirstFileFrame(double rate, std::int32_t t) {
    constexpr std::int32_t kMin = -2147483647 - 1;
    fileTable[std::size_t(clipTable[std::size_t(seqTable()[1].clip)].fileIndex)].frameRate = rate;
    // The split leaves its pieces at indexes 1 and 2, which is why the clips are looked up again
    // afterwards.
    if (SplitSeqEntry(t, 0, true) != 0) return -1;
    const VideoClipRecord &first = clipTable[std::size_t(seqTable()[1].clip)], &second = clipTable[std::size_t(seqTable()[2].clip)];
    return first.inFrame == kMin && first.outFrame == kMin && second.inFrame == kMin && second.outFrame == 9 ? 0 : -1;
}

// A damaged block may carry any frame words, in any order; it loads as it
// is, and the edits on it stop at the timeline's ends instead of wrapping.
TEST_F(SessionBlock, EditsOfDamagedEntryFramesStopAtTheTimelinesEnds) {
    constexpr std::int32_t kEnd = 2147483647, kMin = -2147483647 - 1;
    struct Case {
        const char* what;
        Spans stored;
        std::function<std::int32_t()> edit;
        std::int32_t result;
        Spans after;
        std::int32_t clipIn = 0, clipOut = 9;  // entry 1's clip
    } cases[] = {
        {"an add pushing a middle entry that ends at the last frame", {{0, 10}, {12, kEnd}, {20, 30}},
         [this] {
             EntryDescription e;
             e.clip = clip(file("new.avi"), 0, 5);
             e.start = 10;
             return AddEntry(e, true, false, false);
         },
         1, {{0, 10}, {12, kEnd}, {20, 30}}},
        {"a removal pulling past an entry over the whole word", {{0, 10}, {kMin, kEnd}, {20, 30}},
         [] { return RemoveEntry(1, 2, true); }, 0, {{0, 10}, {0, 10}}},
        {"a later move of an entry ending before its start", {{0, 10}, {12, kMin}, {40, 50}},
         [] {
             seqTable()[1].selection = 1;
             std::int32_t delta = 100;
             return MoveEntries(delta, false, false, false);
         },
         0, {{0, 10}, {40, 50}, {112, 122}}},
        {"an earlier nudge of an entry starting before frame 0", {{kMin, 10}, {12, 20}, {20, 30}},
         [] {
             currentFrame.store(0);
             NudgeEntry(true);
             return 0;
         },
         0, {{kMin, 10}, {12, 20}, {20, 30}}},
        {"a chain test over a chain ending at the last frame", {{0, 10}, {10, kEnd}, {20, 30}},
         [] {
             std::int32_t k = 0, n = 8;
             const std::int32_t r = CheckChainConflict(k, n, true);
             // Moving the chain by 8 would end it at kEnd + 8, and the next entry starts at 20.
             // The overlap handed back is kEnd + 8 - 20 = kEnd - 12, which fits a word although
             // the first sum does not.
             return r == 1 && k == 2 && n == kEnd - 12 ? 0 : -1;
         },
         0, {{0, 10}, {10, kEnd}, {20, 30}}},
        {"a split of an entry starting far before frame 0", {{kMin, 10}, {12, 20}, {20, 30}},
         [] { return SplitSeqEntry(5, 0, true); }, 0, {{kMin, 5}, {5, 10}, {12, 20}, {20, 30}}},
        {"a faster rate for an entry starting before frame 0", {{kMin, 10}, {12, 20}, {20, 30}},
         [] {
             entryStampRate = 25.0;
             // The factor is 30 / 25 = 1.2: 12 becomes 14.4 and is stored as 14, 20 becomes 24 and
             // 30 becomes 36. The start before frame 0 comes out as 0.
             RescaleEntries(30.0);
             return 0;
         },
         0, {{0, 12}, {14, 24}, {24, 36}}},
        {"a trim of a start whose clip begins before the file's first frame", {{0, 10}, {12, 20}, {20, 30}},
         [] {
             std::int32_t s = 5, e = -1;
             SetEntryBounds(1, s, e);
             // Both bounds are passed by reference and come back as applied: the start asked for
             // was 5, but it stays at 12 while the clip's first frame is raised to 0.
             return s == 12 && clipTable[std::size_t(seqTable()[1].clip)].inFrame == 0 ? 0 : -1;
         },
         0, {{0, 10}, {12, 20}, {20, 30}}, kMin, 9},
        {"a shortened end whose clip ends before the file's first frame", {{0, 10}, {12, 20}, {20, 30}},
         [] {
             std::int32_t s = -1, e = 15;
             SetEntryBounds(1, s, e);
             return clipTable[std::size_t(seqTable()[1].clip)].outFrame == kMin ? 0 : -1;
         },
         0, {{0, 10}, {12, 15}, {20, 30}}, 0, kMin},
        {"a split of an entry whose clip begins near the last frame", {{0, 10}, {12, 20}, {20, 30}},
         [] {
             const std::int32_t r = SplitSeqEntry(16, 0, true);
             // The split is 4 frames into the entry, so the second piece would begin at clip frame
             // kEnd - 2 + 4; it is held at kEnd.
             return r == 0 && clipTable[std::size_t(seqTable()[2].clip)].inFrame == kEnd ? 0 : -1;
         },
         0, {{0, 10}, {12, 16}, {16, 20}, {20, 30}}, kEnd - 2, kEnd},
        {"a split on the first file frame of a slower file's entry whose clip begins at the first frame a word holds",
         {{0, 10}, {12, 20}, {20, 30}},
         [] { return SplitOnFirstFileFrame(25.0, 13); }, 0, {{0, 10}, {12, 13}, {13, 20}, {20, 30}}, kMin, 9},
        {"a split of the same entry when its file reports almost no frames a second", {{0, 10}, {12, 20}, {20, 30}},
         [] { return SplitOnFirstFileFrame(1e-9, 18); }, 0, {{0, 10}, {12, 18}, {18, 20}, {20, 30}}, kMin, 9},
        {"a split at the first frame of the same entry", {{0, 10}, {12, 20}, {20, 30}},
         [] { return SplitSeqEntry(12, 0, true); }, 1, {{0, 10}, {12, 20}, {20, 30}}, kMin, 9},
        {"a trim of a start later whose clip begins near the last frame", {{0, 10}, {12, 20}, {20, 30}},
         [] {
             std::int32_t s = 15, e = -1;
             SetEntryBounds(1, s, e);
             return clipTable[std::size_t(seqTable()[1].clip)].inFrame == kEnd ? 0 : -1;
         },
         0, {{0, 10}, {15, 20}, {20, 30}}, kEnd - 2, kEnd},
        {"a trim of an end later for an entry ending before frame 0", {{0, 10}, {12, kMin}, {20, 30}},
         [] {
             std::int32_t s = -1, e = kEnd;
             SetEntryBounds(1, s, e);
             return clipTable[std::size_t(seqTable()[1].clip)].outFrame == 299 && e == 0 ? 0 : -1;
         },
         0, {{0, 10}, {12, 0}, {20, 30}}},
        {"a copy to another layer of marks inside an entry starting far before frame 0",
         {{kMin, 10}, {12, 20}, {20, 30}},
         [] {
             CopyMarkedToLayer(5, 25, 1);
             // All three stored entries overlap the marks 5 to 25, yet two copies arrive on layer
             // 1; layer 0 must stay as it was.
             return layerCounts[1] == 2 ? 0 : -1;
         },
         0, {{kMin, 10}, {12, 20}, {20, 30}}},
        {"opening for editing an entry starting far before frame 0", {{0, 10}, {kMin, 20}, {20, 30}},
         [] {
             currentFrame.store(15);
             OpenEntryInEditMode(0);
             // The distance from the entry's start to frame 15 is more than a signed word holds,
             // so the edit position stops at the last frame.
             return editFrame.load() == std::uint32_t(kEnd) ? 0 : -1;
         },
         0, {{0, 10}, {kMin, 20}, {20, 30}}},
        {"opening for editing a clip ending at the last frame", {{0, 10}, {12, 20}, {20, 30}},
         [] {
             currentFrame.store(15);
             OpenEntryInEditMode(0);
             // Frames 0 to kEnd would count kEnd + 1, one too many for the word, so the total is
             // held at kEnd. The position is simply 15 - 12 = 3.
             return editTotalFrames == kEnd && editFrame.load() == 3 ? 0 : -1;
         },
         0, {{0, 10}, {12, 20}, {20, 30}}, 0, kEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.block.cmdArg1 = 0;
        RunCommand(kFxNewSession);
        entries({{0, 10}, {12, 22}, {30, 40}});
        std::vector<std::uint8_t> bytes = save();
        for (std::size_t i = 0; i < c.stored.size(); ++i) {
            StoreLe32(bytes.data() + entryRecordAt(bytes, i) + 8, static_cast<std::uint32_t>(c.stored[i].first));
            StoreLe32(bytes.data() + entryRecordAt(bytes, i) + 12, static_cast<std::uint32_t>(c.stored[i].second));
        }
        // Entry 1 uses clip 1, since the fixture gives each of the three entries a clip of its
        // own.
        StoreLe32(bytes.data() + clipRecordAt(bytes, 1) + 132, static_cast<std::uint32_t>(c.clipIn));
        StoreLe32(bytes.data() + clipRecordAt(bytes, 1) + 136, static_cast<std::uint32_t>(c.clipOut));
        ASSERT_EQ(load(bytes), 0);
        // Confirms that the loader passed the odd frames on unchanged; otherwise the edit would be
        // tested on something else.
        ASSERT_EQ(spans(), c.stored);
        EXPECT_EQ(c.edit(), c.result);
        EXPECT_EQ(spans(), c.after);
    }
}

// The same with the frame words of a seeded run: every edit of whatever
// was loaded runs without a sum leaving its word (the sanitizer stops one).
TEST_F(SessionBlock, EditsOfMutatedEntryFramesNeverOverflow) {
    constexpr std::int32_t kEnd = 2147483647, kMin = -2147483647 - 1;
    entries({{0, 10}, {12, 22}, {22, 40}, {50, 60}});
    const std::vector<std::uint8_t> good = save();
    std::mt19937 random(83);
    const std::int32_t words[] = {0, 1, 10, 30, kEnd, kEnd - 1, kEnd - 10, kMin, kMin + 1, -1, -10};
    // About one draw in three is a random word; the rest come from values at the edges of the
    // range and around 0, where sums are most likely to wrap.
    auto any = [&] { return random() % 3 == 0 ? static_cast<std::int32_t>(random()) : words[random() % std::size(words)]; };
    for (int run = 0; run < 500; ++run) {
        std::vector<std::uint8_t> bytes = good;
        for (int i = 0; i < 3; ++i) {
            const std::size_t entry = random() % 4, field = random() % 4;
            // Fields 0 and 1 are the entry's start and end at offsets 8 and 12; fields 2 and 3 are
            // the clip's first and last frame at 132 and 136.
            const std::size_t at = field < 2 ? entryRecordAt(bytes, entry) + 8 + 4 * field
                                             : clipRecordAt(bytes, entry) + 132 + 4 * (field - 2);
            StoreLe32(bytes.data() + at, static_cast<std::uint32_t>(any()));
        }
        currentFrame.store(static_cast<std::uint32_t>(std::max(any(), 0)));
        ASSERT_EQ(load(bytes), 0);
        host.clear();
        // The remainder must match the MoveEntries case in the switch below.
        if (run % 10 == 1) host.answer(kAnswerYes);  // to a move's conflict question
        for (std::int32_t i = 0; i < seqCount(); ++i) seqTable()[std::size_t(i)].selection = random() % 2;
        const std::int32_t k = static_cast<std::int32_t>(random() % 4);
        std::int32_t n = any(), delta = std::max(any(), 0), s = any(), e = any();
        switch (run % 10) {
        case 0: RemoveEntry(k, static_cast<std::int32_t>(random() % 3), true); break;
        case 1: MoveEntries(delta, random() % 2 == 0, random() % 2 == 0, random() % 2 == 0); break;
        case 2: NudgeEntry(random() % 2 == 0); break;
        case 3: SplitSeqEntry(any(), static_cast<std::int32_t>(random() % 3), true); break;
        case 4: {
            std::int32_t index = k;
            CheckChainConflict(index, n, true);
            break;
        }
        case 5: SetEntryBounds(k, s, e); break;
        case 6: CopyMarkedToLayer(s, e, 1); break;
        case 7: ShiftButtedFollowers(k, std::max(n, 0), random() % 2 == 0, random() % 2 == 0); break;
        case 8: OpenEntryInEditMode(static_cast<std::int32_t>(random() % 2)); break;
        default: {
            EntryDescription add;
            // Four entries were just loaded, so index 0 exists, and its clip is reused instead of
            // adding a new one.
            add.clip = seqTable()[0].clip;
            add.start = std::max(any(), 0);
            AddEntry(add, true, false, random() % 2 == 0);
        }
        }
        // Whatever the edit did, the entry count must still cover nothing but used records.
        for (std::int32_t i = 0; i < seqCount(); ++i) ASSERT_EQ(seqTable()[std::size_t(i)].state, kEntryUsed);
    }
}

// A damaged block's entry before frame 0 has no place either; -1 is not
// taken for the current position.
TEST_F(SessionBlock, AMergedEntryBeforeFrameZeroPlacesNothing) {
    entries({{100, 110}});
    for (std::int32_t start : {-1, -20, -2147483647 - 1}) {
        std::vector<std::uint8_t> other = save();
        StoreLe32(other.data() + entryRecordAt(other, 0) + 8, static_cast<std::uint32_t>(start));
        // Frame 50 is free, so an entry wrongly placed at the current position would appear in the
        // spans as an extra one.
        currentFrame.store(50);
        EXPECT_EQ(MergeSessionDataBlock(other.data(), other.size(), 0), 0) << start;
        EXPECT_EQ(spans(), (Spans{{100, 110}})) << start;
    }
}


TEST_F(SessionBlock, MutatedBlocksNeverLeaveAnIndexOutOfRange) {
    layeredSession(file("a.avi"), file("b.avi"));
    const std::vector<std::uint8_t> good = save();
    std::mt19937 random(51);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int taken = 0, runs = 0;
    // Stops at 3000 runs or after three seconds, whichever comes first, so a slow build does fewer
    // runs of the same seeded sequence.
    while (std::chrono::steady_clock::now() < deadline && runs < 3000) {
        ++runs;
        std::vector<std::uint8_t> bytes = good;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < edits; ++i) {
            const std::size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0: bytes[at] = static_cast<std::uint8_t>(random()); break;
            // Small values from -2 to 13, which come close to real counts and indexes and so get
            // further into the reader than random words do.
            case 1: if (at + 4 <= bytes.size()) StoreLe32(bytes.data() + at, random() % 16 - 2); break;
            case 2: bytes.resize(at); break;
            default: if (at + 4 <= bytes.size()) StoreLe32(bytes.data() + at, static_cast<std::uint32_t>(random())); break;
            }
            // A cut at offset 0 leaves no bytes, and the next edit would take a remainder by zero.
            if (bytes.empty()) break;
        }
        // A merge takes what it can and never reads outside the block.
        MergeSessionDataBlock(bytes.data(), bytes.size(), 0);
        // A refusal is a valid outcome for a damaged block; the checks below apply to blocks that
        // were taken.
        if (load(bytes) != 0) continue;
        ++taken;
        for (std::int32_t l = 0; l < kLayerCount; ++l) {
            // Strictly less, because the end record sits at the index equal to the count and is
            // read on the next line.
            ASSERT_LT(static_cast<std::size_t>(layerCounts[l]), layerTables[l].size());
            ASSERT_EQ(layerTables[l][static_cast<std::size_t>(layerCounts[l])].state, kStateEnd);
            for (std::int32_t i = 0; i < layerCounts[l]; ++i) {
                const VideoSeqEntry& en = layerTables[l][static_cast<std::size_t>(i)];
                ASSERT_EQ(en.state, kEntryUsed);
                ASSERT_GE(en.clip, 0);
                ASSERT_LT(static_cast<std::size_t>(en.clip), clipTable.size());
            }
        }
        for (const VideoClipRecord& c : clipTable) {
            if (c.state == kStateEnd) break;
            if (c.state == kStateFree) continue;
            ASSERT_TRUE(c.fileIndex == kFileUnknown || (c.fileIndex >= 0 && static_cast<std::size_t>(c.fileIndex) < fileTable.size()));
            // Names come from the block as fixed arrays; without a zero byte inside, reading one
            // as text would run past its end.
            ASSERT_NE(std::memchr(c.name, 0, sizeof c.name), nullptr);
        }
        for (const VideoFileRecord& f : fileTable) {
            if (f.state == kStateEnd) break;
            if (f.state != kStateFree) {
                ASSERT_NE(std::memchr(f.path, 0, sizeof f.path), nullptr);
            }
        }
        // What was taken writes and reads back the same.
        std::vector<std::uint8_t> again = save();
        // The two saves are compared with each other and not with the damaged bytes, which may
        // hold values the writer does not store.
        ASSERT_EQ(load(again), 0);
        ASSERT_EQ(save(), again);
    }
    // Guards against a run in which each block was refused and none of the table checks ran.
    EXPECT_GT(taken, 0);
}

}  // namespace
}  // namespace vmtest
