// The sequence entry edits on the current layer: adds that fall inside an
// entry or overlap the next, removals with their pull modes, the chain
// conflict test, moves, splits, nudges, trims and the host's queries.
#include <functional>

#include "tests/videomodule/module_fixture.h"

namespace vmtest {
namespace {

using namespace ocellar;

class EntryEdits : public ModuleTables {
protected:
    // A clip of frames [in, out] of a file taken to run at rate with total frames.
    std::int32_t ratedClip(const char* name, std::int32_t in, std::int32_t out, double rate, std::int32_t total) {
        const std::int32_t c = clip(file(name), in, out);
        VideoFileRecord& f = fileOf(c);
        f.frameRate = rate;
        f.totalFrames = total;
        return c;
    }
    VideoFileRecord& fileOf(std::int32_t c) {
        return fileTable[static_cast<std::size_t>(clipTable[static_cast<std::size_t>(c)].fileIndex)];
    }
    void place(std::int32_t c, std::int32_t start) {
        EntryDescription e;
        e.clip = c;
        e.start = start;
        ASSERT_EQ(AddEntry(e, true, false, false), 0);
    }
};

TEST_F(EntryEdits, AddsInsideAnEntryFollowItAndPushWhatTheyWouldOverlap) {
    struct Case {
        Spans before;
        std::int32_t at, length;
        Spans after;
    } cases[] = {
        // Inside an entry: placed at its end, the butted next entry pushed.
        {{{0, 10}, {10, 20}}, 3, 5, {{0, 10}, {10, 15}, {15, 25}}},
        // In a gap, too long: the next entry is pushed, its follower only when reached.
        {{{0, 10}, {12, 20}, {30, 40}}, 10, 6, {{0, 10}, {10, 16}, {16, 24}, {30, 40}}},
        {{{0, 10}, {12, 20}, {25, 40}}, 10, 6, {{0, 10}, {10, 16}, {16, 24}, {25, 40}}},
        {{{0, 10}, {12, 20}, {24, 40}}, 10, 6, {{0, 10}, {10, 16}, {16, 24}, {28, 44}}},
        
        // Past the last entry.
        {{{0, 10}}, 50, 4, {{0, 10}, {50, 54}}},
    };
    for (const Case& c : cases) {
        AllocDataTables();
        entries({});
        for (auto s : c.before) entries({s});
        EntryDescription e;
        e.clip = clip(file("new.avi"), 0, c.length - 1);
        e.start = c.at;
        EXPECT_EQ(AddEntry(e, true, false, false), 0);
        EXPECT_EQ(spans(), c.after) << "add at " << c.at;
    }
}

// A file may claim any length: an entry ends at the timeline's last frame at
// the latest, and one that would push its followers past it is not made.
TEST_F(EntryEdits, AnEntryIsCutAtTheTimelinesEndAndPushesNothingPastIt) {
    constexpr std::int32_t kEnd = 2147483647;
    struct Case {
        Spans before;
        std::int32_t at, out;
        double sessionRate;
        std::int32_t result;
        Spans after;
    } cases[] = {
        {{}, 1000, kEnd - 1, 30.0, 0, {{1000, kEnd}}},
        {{}, 1000, kEnd, 30.0, 0, {{1000, kEnd}}},  // one frame more than a word counts
        {{}, 100, kEnd - 1, 60.0, 0, {{100, kEnd}}},  // twice as many timeline frames
        {{{0, 10}}, 5, kEnd, 30.0, 0, {{0, 10}, {10, kEnd}}},
        {{{0, 10}, {10, 20}}, 3, kEnd - 5, 30.0, 1, {{0, 10}, {10, 20}}},
        {{{0, 10}, {kEnd - 5, kEnd}}, kEnd - 8, 9, 30.0, 1, {{0, 10}, {kEnd - 5, kEnd}}},
    };
    for (const Case& c : cases) {
        AllocDataTables();
        framesPerSecond.store(30.0);
        for (auto sp : c.before) entries({sp});
        framesPerSecond.store(c.sessionRate);
        EntryDescription e;
        e.clip = clip(file("long.avi"), 0, c.out);
        e.start = c.at;
        EXPECT_EQ(AddEntry(e, true, false, false), c.result) << c.at << " " << c.out;
        EXPECT_EQ(spans(), c.after) << c.at << " " << c.out;
    }
    // Nudges and moves later stop there too.
    framesPerSecond.store(30.0);
    currentFrame.store(kEnd - 1);
    NudgeEntry(false);
    EXPECT_EQ(spans(), (Spans{{0, 10}, {kEnd - 5, kEnd}}));
    seqTable()[0].selection = 1;
    seqTable()[1].selection = 1;
    std::int32_t delta = 100;
    EXPECT_EQ(MoveEntries(delta, false, false, true), 0);
    EXPECT_EQ(delta, 0);
    EXPECT_EQ(spans(), (Spans{{0, 10}, {kEnd - 5, kEnd}}));
    // So does a faster session rate.
    entryStampRate = 25.0;
    RescaleEntries(30.0);
    EXPECT_EQ(spans(), (Spans{{0, 12}, {kEnd, kEnd}}));
}

// Moves, shifts and chain tests whose sums pass the timeline's last frame:
// the conflict is seen and an asked-for overwrite stops at the last frame.
TEST_F(EntryEdits, MovesShiftsAndChainTestsNearTheTimelinesEndStopThere) {
    constexpr std::int32_t kEnd = 2147483647;
    struct Case {
        const char* what;
        Spans before;
        std::function<std::int32_t()> edit;
        std::int32_t answer;  // to the conflict question, 0 none asked
        std::int32_t result;
        Spans after;
    } cases[] = {
        // Landing inside the entry before the last one, a long entry would overlap the last.
        {"a long entry moved into the second last", {{0, 1000000000}, {1100000000, 2000000000}, {2100000000, 2120000000}},
         [] {
             seqTable()[0].selection = 1;
             std::int32_t delta = 1500000000;
             return MoveEntries(delta, false, false, false);
         },
         kAnswerNo, 1, {{0, 1000000000}, {1100000000, 2000000000}, {2100000000, 2120000000}}},
        {"the same, overwriting", {{0, 1000000000}, {1100000000, 2000000000}, {2100000000, 2120000000}},
         [] {
             seqTable()[0].selection = 1;
             std::int32_t delta = 1500000000;
             return MoveEntries(delta, false, false, false);
         },
         kAnswerYes, 0, {{1100000000, 1147483647}, {1147483647, kEnd}}},
        // Moved past the last entry, the entry would have to end past the last frame.
        {"a move widened past the last frame", {{0, 10}, {kEnd - 20, kEnd - 5}},
         [] {
             seqTable()[0].selection = 1;
             std::int32_t delta = kEnd - 15;
             return MoveEntries(delta, false, false, false);
         },
         kAnswerNo, 1, {{0, 10}, {kEnd - 20, kEnd - 5}}},
        {"the same, overwriting", {{0, 10}, {kEnd - 20, kEnd - 5}},
         [] {
             seqTable()[0].selection = 1;
             std::int32_t delta = kEnd - 15;
             return MoveEntries(delta, false, false, false);
         },
         kAnswerYes, 0, {{kEnd - 20, kEnd - 10}, {kEnd - 10, kEnd}}},
        {"butted followers shifted past the last frame", {{0, 10}, {10, kEnd - 5}},
         [] {
             ShiftButtedFollowers(0, 100, false, false);
             return 0;
         },
         0, 0, {{0, 10}, {110, kEnd}}},
        {"followers of an end moved earlier near the last frame", {{0, kEnd - 10}, {kEnd - 5, kEnd}},
         [] {
             ShiftButtedFollowers(0, 20, true, true);
             return 0;
         },
         0, 0, {{0, kEnd - 10}, {kEnd - 5, kEnd}}},
        {"a chain test reaching past the last frame", {{0, 10}, {10, kEnd - 5}, {kEnd - 2, kEnd}},
         [] {
             std::int32_t k = 0, n = kEnd;
             const std::int32_t r = CheckChainConflict(k, n, true);
             return r == 1 && k == 2 && n == kEnd - 3 ? 0 : -1;
         },
         0, 0, {{0, 10}, {10, kEnd - 5}, {kEnd - 2, kEnd}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AllocDataTables();
        host.clear();
        entries({});
        for (auto sp : c.before) entries({sp});
        if (c.answer != 0) host.answer(c.answer);
        EXPECT_EQ(c.edit(), c.result);
        EXPECT_EQ(spans(), c.after);
        EXPECT_EQ(host.requestsOf(kRequestMessageBox).size(), c.answer != 0 ? 1u : 0u);
    }
}

TEST_F(EntryEdits, RemovalPullsFollowersByMode) {
    struct Case {
        std::int32_t mode;
        Spans after;
    } cases[] = {
        {0, {{0, 10}, {20, 30}, {35, 40}}},
        {1, {{0, 10}, {10, 20}, {35, 40}}},
        {2, {{0, 10}, {10, 20}, {25, 30}}},
    };
    for (const Case& c : cases) {
        AllocDataTables();
        entries({{0, 10}, {10, 20}, {20, 30}, {35, 40}});
        EXPECT_EQ(RemoveEntry(1, c.mode, true), 0);
        EXPECT_EQ(spans(), c.after) << "mode " << c.mode;
    }
    EXPECT_EQ(RemoveEntry(3, 0, true), 1);  // past the count
}

TEST_F(EntryEdits, ChainConflictReportsTheCollidingEntryAndOverlap) {
    entries({{0, 10}, {10, 20}, {25, 30}});
    host.block.cmdArg0 = 0;
    host.block.cmdArg1 = 8;
    host.block.cmdArg2 = 1;
    EXPECT_EQ(RunCommand(kVideoCheckConflict), 1);
    EXPECT_EQ(host.block.cmdResult, 1);
    EXPECT_EQ(host.block.cmdArg0, 2);
    EXPECT_EQ(host.block.cmdArg1, 3);
    host.block.cmdArg0 = 0;
    host.block.cmdArg1 = 5;
    EXPECT_EQ(RunCommand(kVideoCheckConflict), 0);
    EXPECT_TRUE(warnings().empty());
}

TEST_F(EntryEdits, QueriesByIndexAnswerEmptyLayersAndTheEndRecord) {
    VideoEntryQuery q{};
    host.block.dataPtr = &q;
    q.index = 0;
    RunCommand(kVideoEntryByIndex);
    EXPECT_EQ(host.block.cmdResult, 1);
    EXPECT_EQ(q.beforeStart, 1);
    EXPECT_EQ(q.atStart, 1);
    EXPECT_EQ(q.pastEnd, 1);
    EXPECT_EQ(q.entryCount, 0);
    EXPECT_EQ(q.clip, -1);
    EXPECT_EQ(q.nextStart, -1);
    EXPECT_EQ(q.entryWord, 0u);
    EXPECT_NE(q.entry, nullptr);

    entries({{0, 10}, {10, 20}});
    q.index = 7;
    RunCommand(kVideoEntryByIndex);
    EXPECT_EQ(host.block.cmdResult, 0);
    EXPECT_EQ(q.index, 2);
    EXPECT_EQ(q.pastEnd, 1);
    EXPECT_EQ(q.prevStart, 10);
    EXPECT_EQ(q.entryCount, 2);
    q.index = 0;
    RunCommand(kVideoEntryByIndex);
    EXPECT_EQ(q.nextStart, 10);
    EXPECT_EQ(q.pastEnd, 0);
    // The host selects through the entry pointer.
    q.entry[4] = 1;
    EXPECT_EQ(seqTable()[0].selection, 1);

    host.block.cmdArg0 = 15;
    RunCommand(kVideoEntryAt);
    EXPECT_EQ(q.index, 1);
    EXPECT_EQ(q.beforeStart, 0);
    EXPECT_EQ(q.nextStart, -1);
}

TEST_F(EntryEdits, SplitsNudgesAndShiftsStopAtTheirEdges) {
    entries({{0, 10}, {10, 20}});
    host.block.cmdArg0 = 10;  // an entry's first frame
    host.block.cmdArg1 = 0;
    EXPECT_EQ(RunCommand(kVideoSplitAtFrame), 1);
    EXPECT_EQ(host.block.cmdResult, 1);
    host.block.cmdArg0 = 4;
    RunCommand(kVideoSplitAtFrame);
    EXPECT_EQ(host.block.cmdResult, 0);
    EXPECT_EQ(spans(), (Spans{{0, 4}, {4, 10}, {10, 20}}));
    EXPECT_EQ(clipTable[static_cast<std::size_t>(seqTable()[0].clip)].outFrame, 3);
    EXPECT_EQ(clipTable[static_cast<std::size_t>(seqTable()[1].clip)].inFrame, 4);

    currentFrame.store(0);
    NudgeEntry(true);  // at frame 0
    currentFrame.store(12);
    NudgeEntry(true);  // against a butted neighbour
    EXPECT_EQ(spans(), (Spans{{0, 4}, {4, 10}, {10, 20}}));
    NudgeEntry(false);
    EXPECT_EQ(spans(), (Spans{{0, 4}, {4, 10}, {11, 21}}));

    ShiftEntries(1, 50, true, true);  // earlier shifts stop at 0, keeping their order
    EXPECT_EQ(spans(), (Spans{{0, 4}, {0, 6}, {7, 17}}));
}

// A split of an entry whose file runs at another rate than the session: the
// two pieces cover exactly the entry, and its butted follower keeps every frame.
TEST_F(EntryEdits, SplitPiecesAddUpToTheEntryAtEveryFileRate) {
    struct Case {
        double fileRate;
        std::int32_t fileFrames, at;  // the split, frames into the entry
    } cases[] = {
        {25.0, 100, 7}, {25.0, 100, 1}, {24.0, 97, 13}, {60.0, 201, 33}, {29.97, 300, 101},
        {50.0, 99, 49}, {30.0, 40, 17}, {0.0, 20, 3},  // a still image
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileRate);
        AllocDataTables();
        const std::int32_t rated = ratedClip("rated.avi", 0, c.fileFrames - 1, c.fileRate, c.fileFrames);
        place(rated, 10);
        const std::int32_t end = seqTable()[0].end;
        ASSERT_GT(end, 10 + c.at);
        entries({{end, end + 8}});  // butted, at the session rate
        const std::int32_t follower = seqTable()[1].clip;
        ASSERT_EQ(SplitSeqEntry(10 + c.at, 0, true), 0);
        EXPECT_EQ(spans(), (Spans{{10, 10 + c.at}, {10 + c.at, end}, {end, end + 8}}));
        EXPECT_EQ(seqTable()[2].clip, follower);
        EXPECT_EQ(clipTable[static_cast<std::size_t>(follower)].inFrame, 0);
        EXPECT_EQ(clipTable[static_cast<std::size_t>(follower)].outFrame, 7);
        // The pieces' clips meet: the second starts where the first ends.
        EXPECT_EQ(clipTable[static_cast<std::size_t>(seqTable()[1].clip)].inFrame,
                  clipTable[static_cast<std::size_t>(seqTable()[0].clip)].outFrame + 1);
    }
}

TEST_F(EntryEdits, MovesStopAtZeroAndARefusedAddPutsTheEntryBack) {
    entries({{5, 15}, {40, 50}});
    seqTable()[0].selection = 1;
    std::int32_t delta = 8;
    EXPECT_EQ(MoveEntries(delta, true, false, true), 0);
    EXPECT_EQ(delta, 5);
    EXPECT_EQ(spans(), (Spans{{0, 10}, {40, 50}}));
    EXPECT_EQ(seqTable()[0].selection, 1);

    // An entry whose clip has lost its file cannot be placed again.
    clipTable[static_cast<std::size_t>(seqTable()[1].clip)].fileIndex = kFileUnknown;
    seqTable()[0].selection = 0;
    seqTable()[1].selection = 1;
    delta = 10;
    EXPECT_EQ(MoveEntries(delta, false, false, true), 1);
    EXPECT_EQ(spans(), (Spans{{0, 10}, {40, 50}}));
    EXPECT_EQ(seqTable()[1].selection, 1);
}

TEST_F(EntryEdits, TrimsLimitByTheFileInTimelineFrames) {
    const std::string path = file("sixty.avi");
    const std::int32_t c = clip(path, 10, 209);
    fileTable[static_cast<std::size_t>(clipTable[static_cast<std::size_t>(c)].fileIndex)].frameRate = 60.0;
    fileTable[static_cast<std::size_t>(clipTable[static_cast<std::size_t>(c)].fileIndex)].totalFrames = 230;
    EntryDescription e;
    e.clip = c;
    e.start = 100;
    ASSERT_EQ(AddEntry(e, true, false, false), 0);
    EXPECT_EQ(spans(), (Spans{{100, 200}}));
    host.block.cmdArg0 = 0;
    host.block.cmdArg1 = 0;   // far before the file's first frame
    host.block.cmdArg2 = 300; // past its last
    RunCommand(kVideoSetEntryBounds);
    EXPECT_EQ(host.block.cmdArg1, 95);  // 10 file frames are 5 timeline frames
    EXPECT_EQ(host.block.cmdArg2, 210);
    EXPECT_EQ(clipTable[static_cast<std::size_t>(c)].inFrame, 0);
    EXPECT_EQ(clipTable[static_cast<std::size_t>(c)].outFrame, 229);
}

// An end dragged to the timeline's last frame: a video still stops at its
// file's last frame, a still stretches as far as a word counts.
TEST_F(EntryEdits, TrimsToTheTimelinesEndStayInsideAWord) {
    constexpr std::int32_t kEnd = 2147483647;
    struct Case {
        double rate;
        std::int32_t in, out, total;
        std::int32_t end, outFrame, totalFrames;
    } cases[] = {
        {60.0, 10, 209, 230, 210, 229, 230},
        {0.0, 1000, 1299, 1300, kEnd, kEnd - 1, kEnd},
    };
    for (const Case& k : cases) {
        AllocDataTables();
        const std::int32_t c = ratedClip("trim.avi", k.in, k.out, k.rate, k.total);
        place(c, 100);
        host.block.cmdArg0 = 0;
        host.block.cmdArg1 = -1;
        host.block.cmdArg2 = kEnd;
        RunCommand(kVideoSetEntryBounds);
        EXPECT_EQ(host.block.cmdArg2, k.end) << k.rate;
        EXPECT_EQ(clipTable[static_cast<std::size_t>(c)].outFrame, k.outFrame) << k.rate;
        EXPECT_EQ(fileOf(c).totalFrames, k.totalFrames) << k.rate;
    }
}

TEST_F(EntryEdits, LayersCopyReportAndSwitch) {
    entries({{0, 10}, {20, 30}});
    host.block.cmdArg0 = 5;
    host.block.cmdArg1 = 25;
    host.block.cmdArg2 = 3;
    RunCommand(kVideoCopyMarkedToLayer);
    RunCommand(kVideoLayersInUse);
    EXPECT_EQ(host.block.cmdArg0, 1);
    EXPECT_EQ(host.block.cmdArg1, 0b1001);
    host.block.cmdArg0 = 3;
    RunCommand(kVideoSelectLayer);
    EXPECT_EQ(spans(), (Spans{{5, 10}, {20, 25}}));
    EXPECT_EQ(host.requestsOf(kRequestDrawLayer).size(), 1u);
}

}  // namespace
}  // namespace vmtest
