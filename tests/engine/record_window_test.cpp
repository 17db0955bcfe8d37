// The Record window's columns: labels, hit-testing, scrolling and sizing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/record_window.h"
#include "engine/recording.h"
#include "mixer/mixer_params.h"

namespace {

struct RecordColumns : ::testing::Test {
    void SetUp() override { Open(10); }
    void TearDown() override { Open(0); }
    // Meter, column and track numbers are the same here, so track 8 sits in column 8. A count of 0
    // clears the meters, which is how TearDown leaves the globals empty.
    static void Open(std::int32_t count) {
        for (std::int32_t i = 0; i < kMaxRecordMeters; ++i) {
            recordMeters[i].track = i < count ? i : -1;
            recordMeterOrder[i] = i < count ? i : -1;
        }
        recordMeterCount = count;
        recordView.meterWidth = 64;
        recordView.clientX = 0;
        recordView.firstMeter = 0;
        recordView.lock = 0;
    }
};

TEST_F(RecordColumns, PagesRightKeepTheLastPageFull) {
    // Ten meters with four shown can start at 6 at most: 0 goes to 4, then 8 is held at 6, then
    // nothing moves.
    const std::int32_t firsts[] = {4, 6, 6};
    for (std::int32_t want : firsts) {
        ScrollRecordColumns(1, true, 4);
        EXPECT_EQ(recordView.firstMeter, want);
    }
    // With false the step is one column, 6 to 5; two pages back give 1 and then 0, not less.
    ScrollRecordColumns(-1, false, 4);
    EXPECT_EQ(recordView.firstMeter, 5);
    ScrollRecordColumns(-1, true, 4);
    ScrollRecordColumns(-1, true, 4);
    EXPECT_EQ(recordView.firstMeter, 0);
}

TEST_F(RecordColumns, SizingSnapsToWholeColumnsAndKeepsOne) {
    // The 8 is the width outside the columns: 230 - 8 = 222 holds three whole columns of 64, so
    // the result is 200. With four columns the first meter cannot pass 10 - 4 = 6, so 8 is pulled
    // back.
    struct Case {
        std::int32_t width, first, wantWidth, wantFirst;
    } cases[] = {
        {10, 0, 64 + 8, 0},        // below one column
        {64 * 3 + 8 + 30, 0, 64 * 3 + 8, 0},
        {64 * 4 + 8, 8, 64 * 4 + 8, 6},  // would pass the last meter
        {64 * 20, 0, 64 * 10 + 8, 0},    // no more columns than meters
    };
    for (const Case& c : cases) {
        recordView.firstMeter = c.first;
        EXPECT_EQ(SnapRecordWindowWidth(c.width, 8), c.wantWidth) << c.width;
        EXPECT_EQ(recordView.firstMeter, c.wantFirst) << c.width;
    }
}

TEST_F(RecordColumns, ClickColumnCountsFromTheFirstShownMeter) {
    Open(3);
    // The columns start at x = 5, so x = 2 lies left of them. x = 69 is column 1, which with the
    // first shown meter 1 gives 2; x = 133 gives 3, past the last of three meters.
    recordView.clientX = 5;
    recordView.firstMeter = 1;
    EXPECT_EQ(RecordColumnAt(5), 1);
    EXPECT_EQ(RecordColumnAt(5 + 64), 2);
    EXPECT_EQ(RecordColumnAt(5 + 128), -1);  // a column without a meter
    EXPECT_EQ(RecordColumnAt(2), -1);
}

TEST_F(RecordColumns, FollowingTheHotTrackBringsItsColumnIn) {
    // Track 8 becomes the last of four columns, 8 - 4 + 1 = 5; track 2 lies left of that view and
    // becomes its first.
    ScrollRecordColumnsToTrack(8, 4);
    EXPECT_EQ(recordView.firstMeter, 5);
    ScrollRecordColumnsToTrack(2, 4);
    EXPECT_EQ(recordView.firstMeter, 2);
    ScrollRecordColumnsToTrack(30, 4);  // no meter
    EXPECT_EQ(recordView.firstMeter, 2);
    recordView.lock = 1;
    ScrollRecordColumnsToTrack(9, 4);
    EXPECT_EQ(recordView.firstMeter, 2);
}

TEST(RecordLabels, InputLabelsByWordAndLink) {
    // The number is index + 1 in two digits. From the console index on the count starts anew: 41 -
    // 40 + 1 = 2 gives RB2S.
    struct Case {
        std::uint32_t word;
        std::int32_t index, console;
        const char* text;
    } cases[] = {
        {kRecordInputLeft, 1, -1, "D02L"},
        {kRecordInputStereo, 0, -1, "D01S"},
        {kRecordInputRight, 11, -1, "D12R"},
        {kRecordInputMixerRight, 4, -1, "C05R"},
        {kRecordInputMixerStereo, 2, -1, "C03S"},
        {kRecordInputMixerLeft, 2, -1, "C03L"},
        {kRecordInputMixerStereo, 41, 40, "RB2S"},
        {kRecordInputMixerStereo, 48, -1, "- - -"},
        {kRecordInputStereo, -1, -1, "- - -"},
    };
    for (const Case& c : cases) {
        char text[32];
        RecordInputLabel(static_cast<std::int32_t>(c.word), c.index, c.console, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST(RecordLabels, TrackLabelsAndNames) {
    recordMeters[0].track = 2;
    recordMeters[1].track = kSoundFileMeterTrack;
    recordMeters[2].track = -1;
    recordMeters[3].track = 4;
    std::snprintf(recordMeters[1].takePath, sizeof recordMeters[1].takePath, "/tmp/takes/My_Take.wav");
    channelLabels[2][0] = '\0';
    std::snprintf(channelLabels[4], sizeof channelLabels[4], "Vox");
    const char* labels[] = {"T-03", "SF", "- - -", "T-05"};
    for (std::int32_t m = 0; m < 4; ++m) {
        char text[32];
        RecordTrackLabel(m, text, sizeof text);
        EXPECT_STREQ(text, labels[m]);
    }
    const char* names[] = {"TRACK03", "MY TAKE", nullptr, "VOX"};
    // Meter 2 has no track and so no expected name. An unlabelled track falls back to its number,
    // and the sound file meter takes its file's name without folder or extension, the underscore
    // becoming a blank.
    for (std::int32_t m : {0, 1, 3}) {
        char text[64];
        RecordMeterName(m, text, sizeof text);
        EXPECT_STREQ(text, names[m]);
    }
    std::snprintf(channelLabels[4], sizeof channelLabels[4], "abcdefghijklmnopqrstuvw");
    char text[64];
    RecordMeterName(3, text, sizeof text);
    EXPECT_EQ(std::string(text), "ABCDEFGHIJKLMNOPQRSTUVW");
    // There is no fixture here, so the globals are put back by hand.
    channelLabels[4][0] = '\0';
    for (std::int32_t m = 0; m < 4; ++m) recordMeters[m].track = -1;
    recordMeters[1].takePath[0] = '\0';
}

}  // namespace
