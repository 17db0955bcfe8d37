// Vari-speed and vari-pitch: typed texts, shown texts, lengths and the
// entries after a changed one, sweeps, the mark-end fit, offset and reverse.
#include "mt_edit_fixture.h"

#include "session/session_file_layout.h"

namespace {

// The cursor points into the entry table itself and copies nothing, so it sees later changes to
// that entry. The entry has to be added before the cursor is used.
MtEntryCursor at(std::int32_t index) {
    MtEntryCursor c{};
    c.index = std::uint32_t(index);
    c.entry = &mtEntryLists[0][0][index];
    return c;
}

}  // namespace

TEST_F(MtEditTest, TypedFactorsAreScaledByTheDecimalsTypedAndClamped) {
    struct Case {
        const char* text;
        bool pitch;
        std::uint32_t factor;
    };
    // The unit is a millionth of a percent: "150" gives 150000000. Decimals after the fourth are
    // dropped, so "150.12345" ends in 123400, and results stay within 50 % to 200 %. Pitch is
    // typed in semitones; "-0.50" gives 97250000, midway between 100000000 for none and 94500000
    // for "-1".
    const Case cases[] = {
        {"150", false, 150000000},    {"99.5", false, 99500000},    {"100", false, 100000000},
        {"300", false, 200000000},    {"12.34567", false, 50000000}, {"150.12345", false, 150123400},
        {"-1", true, 94500000},       {"-0.50", true, 97250000},    {"+12", true, 200000000},
        {"13", true, 200000000},      {"-13", true, 50000000},      {"7.5", true, 154200000},
        {"+07.50", true, 154200000},  {"-00.50", true, 97250000},   {"+00.00", true, 100000000},
    };
    for (const Case& c : cases) {
        std::uint32_t factor = 0;
        ASSERT_EQ(c.pitch ? ParseVariPitchText(c.text, &factor) : ParseVariSpeedText(c.text, &factor), 0) << c.text;
        EXPECT_EQ(factor, c.factor) << c.text;
    }
    // The 7 is a value no parse would give. It shows that a text without a number is refused with
    // 1 and leaves the caller's factor alone.
    std::uint32_t unchanged = 7;
    EXPECT_EQ(ParseVariSpeedText("", &unchanged), 1);
    EXPECT_EQ(ParseVariPitchText("   ", &unchanged), 1);
    EXPECT_EQ(unchanged, 7u);
    struct Shown {
        std::int32_t factor;
        const char* speed;
        const char* pitch;
    };
    // A stored -1 stands for no change and must be shown as 100 %, not as a negative number. The
    // pitch text "-00.50" is also among the typed cases above with the same factor, so a shown
    // number can be typed back.
    const Shown shown[] = {
        {-1, "100.0000 %", "+00.00 SemiTones"},
        {97250000, "97.2500 %", "-00.50 SemiTones"},
        {154200000, "154.2000 %", "+07.50 SemiTones"},
        {200000000, "200.0000 %", "+12.00 SemiTones"},
    };
    for (const Shown& s : shown) {
        char text[32];
        FormatVariSpeed(s.factor, text, 1);
        EXPECT_STREQ(text, s.speed);
        FormatVariPitch(s.factor, text, 1);
        EXPECT_STREQ(text, s.pitch);
    }
}

TEST_F(MtEditTest, AFactorChangesTheLengthAndTheEntriesAfterIt) {
    struct Case {
        const char* what;
        std::vector<Span> entries;  // regions of their own lengths at 44.1 kHz
        std::uint32_t factor;
        int answer;                 // 0: no question may come
        std::vector<Span> after;
        std::int32_t storedFactor;
    };
    // The new length is the old one times 100000000 over the factor, so 44100 at 200 % becomes
    // 22050. At 50 % it would be 88200 and run over the entry at 45100. Answering No ends it at
    // 45100 and stores the factor that fits, 44100 / 45100, or 97782705; Yes keeps 50 % and moves
    // the next entry to 88200.
    const Case cases[] = {
        {"200 %: half as long, the butted follower pulled earlier", {{0, 44100}, {44100, 45100}}, 200000000, 0,
         {{0, 22050}, {22050, 23050}}, 200000000},
        {"100 % is stored as -1", {{0, 44100}}, 100000000, 0, {{0, 44100}}, -1},
        {"50 % pushes the butted run when there is room", {{0, 1000}, {1000, 2000}, {9000, 10000}}, 50000000, 0,
         {{0, 2000}, {2000, 3000}, {9000, 10000}}, 50000000},
        {"doubling before a separate entry 1000 behind, No: it ends there", {{0, 44100}, {45100, 46100}}, 50000000,
         kAnswerNo, {{0, 45100}, {45100, 46100}}, 97782705},
        {"the same, Yes: the entry after moves", {{0, 44100}, {45100, 46100}}, 50000000, kAnswerYes,
         {{0, 88200}, {88200, 89200}}, 50000000},
    };
    for (const Case& c : cases) {
        ResetEditTables();
        resetViewState();
        for (const Span& e : c.entries) ASSERT_EQ(add(0, e.start, region(0, e.end - e.start)), 0) << c.what;
        plat::takeDialogRequests();
        // The answer has to be waiting before the call, as the question comes up inside it.
        if (c.answer != 0) plat::queueMessageBoxButton(c.answer);
        MtEntryCursor first = at(0);
        SetMtEntryVariSpeed(&first, c.factor);
        EXPECT_EQ(spans(0), c.after) << c.what;
        EXPECT_EQ(entry(0, 0).variSpeed, c.storedFactor) << c.what;
        // Checks both directions: a question where entries would collide, and none where there is
        // room or the follower is butted.
        EXPECT_EQ(messages().size(), c.answer != 0 ? 1u : 0u) << c.what;
    }
}

TEST_F(MtEditTest, ASelectedPassAsksItsQuestionOnce) {
    for (std::uint32_t at : {0u, 1500u}) ASSERT_EQ(add(0, at, region(0, 1000)), 0);
    for (std::uint32_t at : {0u, 1500u}) ASSERT_EQ(add(1, at, region(0, 1000)), 0);
    entry(0, 0).selected = entry(1, 0).selected = 1;
    // Both tracks run into their entry at 1500, but one answer is queued. It has to serve for the
    // whole pass.
    plat::queueMessageBoxButton(kAnswerYes);
    SetSelectedMtEntriesVariSpeed(25000000);  // clamped to 50 %: 2000 long, into the next
    EXPECT_EQ(messages().size(), 1u);
    for (std::int32_t t : {0, 1}) EXPECT_EQ(spans(t), (std::vector<Span>{{0, 2000}, {2000, 3000}})) << t;
}

TEST_F(MtEditTest, SweepsSplitTheMarkedAreaIntoSteps) {
    struct Case {
        const char* what;
        std::uint32_t destination;
        std::int32_t pieces;  // entries with a factor of their own
    };
    // A step is 0.01 %, or 10000 units. From 100 % to 100.005 % is 5000, less than one step, so
    // nothing is split. To 101 % is 1000000, which gives 100 pieces of 4410 samples over the
    // marked 441000.
    const Case cases[] = {
        {"to 100.005 %: less than a step, nothing", 100005000, 0},
        {"to 101 %: 100 pieces of 0.01 %", 101000000, 100},
    };
    for (const Case& c : cases) {
        ResetEditTables();
        resetViewState();
        ASSERT_EQ(add(0, 0, region(0, 441000)), 0);
        mtMarks.markBegin = 0;
        mtMarks.markEnd = 441000;
        MtEntryCursor first = at(0);
        SweepVariSpeed(&first, c.destination);
        std::int32_t withFactor = 0;
        std::int32_t last = -1;
        // Entries at -1 have no factor and are left out of the count. The list is walked from its
        // start, so the last factor kept is that of the final piece.
        for (std::int32_t i = 0; i < mtEntryCount[0][0]; ++i)
            if (entry(0, i).variSpeed != -1) ++withFactor, last = entry(0, i).variSpeed;
        EXPECT_EQ(withFactor, c.pieces) << c.what;
        if (c.pieces > 0) {
            EXPECT_EQ(last, std::int32_t(c.destination)) << c.what;
            // The first piece is already one step up, at 100.01 %, and the last lands exactly on
            // the destination.
            EXPECT_EQ(entry(0, 0).variSpeed, 100010000) << c.what;
        }
    }
    // A marked area too short for one sample a piece changes nothing.
    ResetEditTables();
    resetViewState();
    ASSERT_EQ(add(0, 0, region(0, 1000)), 0);
    mtMarks.markBegin = 0;
    // Fifty samples for 100 pieces is less than one each, so the entry must stay whole and without
    // a factor.
    mtMarks.markEnd = 50;
    MtEntryCursor first = at(0);
    SweepVariSpeed(&first, 101000000);
    EXPECT_EQ(spans(0), (std::vector<Span>{{0, 1000}}));
    EXPECT_EQ(entry(0, 0).variSpeed, -1);
}

TEST_F(MtEditTest, MarkEndFitsTheFactorUnlessItWouldOverlap) {
    ASSERT_EQ(add(0, 0, region(0, 1000)), 0);
    ASSERT_EQ(add(0, 5000, region(0, 1000)), 0);
    mtMarks.markBegin = 0;
    mtMarks.markEnd = 2000;
    MtEntryCursor first = at(0);
    // The entry of 1000 is stretched to end at 2000: 1000 / 2000 gives 50 %. The next entry starts
    // at 5000 and is not reached.
    SetVariSpeedToMarkEnd(&first);
    EXPECT_EQ(spans(0)[0], (Span{0, 2000}));
    EXPECT_EQ(entry(0, 0).variSpeed, 50000000);
    // A next entry before the mark end, or a mark end before the start: nothing.
    mtMarks.markEnd = 6000;
    // An end at 6000 would cover the entry that starts at 5000, so the fit from the call before
    // must remain.
    SetVariSpeedToMarkEnd(&first);
    EXPECT_EQ(spans(0)[0], (Span{0, 2000}));
    MtEntryCursor second = at(1);
    mtMarks.markEnd = 4000;
    // This entry starts at 5000, so an end at 4000 would give it a negative length.
    SetVariSpeedToMarkEnd(&second);
    EXPECT_EQ(spans(0)[1], (Span{5000, 6000}));
}

TEST_F(MtEditTest, OffsetAndReverseWordsOfTheEntryAtTheCursor) {
    ASSERT_EQ(add(0, 1000, region(0, 1000)), 0);
    MtEntryCursor first = at(0);
    mtMarks.markBegin = 1300;
    SetMtEntryOffset(&first);
    // The offset is kept relative to the start of the entry: 1300 - 1000 = 300. The jump adds the
    // start again and returns to 1300.
    EXPECT_EQ(entry(0, 0).offset, 300);
    JumpToMtEntryOffset(&first);
    EXPECT_EQ(mtCursor.cursor, 1300u);
    ClearMtEntryOffset(&first);
    EXPECT_EQ(entry(0, 0).offset, -1);
    ToggleMtEntryReverse(&first);
    EXPECT_EQ(entry(0, 0).reverse, 1);
    ToggleMtEntryReverse(&first);
    // Off is -1, not 0, so switching back must restore that value.
    EXPECT_EQ(entry(0, 0).reverse, -1);
    EXPECT_EQ(newestLabel(), "_Toggle-MT-Entry-Reverse");
}

TEST_F(MtEditTest, OlderFactorsAreUpgradedToTodaysUnit) {
    ASSERT_EQ(add(0, 0, region(0, 1000)), 0);
    ASSERT_EQ(add(0, 2000, region(0, 1000)), 0);
    entry(0, 0).variSpeed = 1000000;
    entry(0, 1).variSpeed = -1;
    UpgradeVariSpeedUnits();
    // The old unit was a hundred times coarser, so 1000000 becomes 100000000. It stays a written
    // factor here, though SetMtEntryVariSpeed stores 100 % as -1.
    EXPECT_EQ(entry(0, 0).variSpeed, 100000000);
    // The mark for no factor must not be scaled, or -1 would turn into -100 and be taken for a
    // factor.
    EXPECT_EQ(entry(0, 1).variSpeed, -1);
}
