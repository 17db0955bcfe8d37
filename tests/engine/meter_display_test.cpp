// The meter display against queues the test fills: peak hold in every mode,
// idle falls, due positions per path, combining, clip lamps, the control
// surface's levels and the step the meter thread takes in each engine state.
#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

#include "engine/dynamics.h"
#include "engine/engine_preparation.h"
#include "engine/meter_collection.h"
#include "engine/meters.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "engine/transport_passes.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"

namespace {

// Feeds hand-made records into the meter queues and checks the display state that a draw call
// leaves behind. Records are published with their position first; a draw takes those whose
// position has come due and leaves later ones queued. Levels meant for the control surface go
// through a function pointer that the fixture redirects into a list, so tests can inspect them.
// Engine state, channel lists and queues are global, so the fixture sets them up for each test.
// The last two tests draw while another thread changes options or writes records.
struct Posted {
    std::int32_t channel, item, value;
};
// Has no lock. It is filled by whichever thread draws, so a threaded test may read it only after
// joining that thread.
std::vector<Posted> posted;
void Capture(std::int32_t, std::int32_t channel, std::int32_t item, std::int32_t value) {
    posted.push_back({channel, item, value});
}

// Appends the -1 that ends a channel list: {2} is stored as 2, -1. The array needs room for the
// items and that mark; nothing here checks it.
void SetList(std::int32_t* list, std::initializer_list<std::int32_t> items) {
    std::int32_t n = 0;
    for (std::int32_t v : items) list[n++] = v;
    list[n] = -1;
}

class MeterDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitMixer();
        // Must come before ResetChannelMeters, which takes the block length from the rate: 1115
        // frames at 48000.
        engineSampleRate = 48000;
        engineState = kEngineMtPlay;
        engineRunning = 1;
        engineStopReason = 0;
        meterPeakHoldMode = 50;
        meterPeakLineHeight = 2;
        fullMixerMetersOn = otherMixerMetersOn = 1;
        engineMeterFallSteps[0] = 4;
        engineMeterFallSteps[1] = 8;
        outputLatencyFrames = 0;
        for (std::uint32_t& l : auxBusLatencyFrames) l = 0;
        // A -1 in the first place makes a list empty, so a draw pass shows just the channels that
        // a test adds.
        for (auto* list : {activePlayTracks, liveInputTracks, auxBusList, returnList, deviceReturnList, outputList}) list[0] = -1;
        smpteAudioOutput = -1;
        ctrlOutMeters[0] = ctrlOutMeters[1] = 0;
        ctrlBankOffset = 0;
        posted.clear();
        meterCtrlOut = Capture;
        ResetChannelMeters(0);
    }
    void TearDown() override {
        // Puts the real sender back, so that later tests do not post into this file's list.
        meterCtrlOut = PostCtrlOut;
        engineState = kEngineIdle;
        engineRunning = 0;
        for (auto* list : {activePlayTracks, liveInputTracks, auxBusList, returnList, deviceReturnList, outputList}) list[0] = -1;
        recordMeterCount = 0;
    }
    // Gives both sides the same levels and clip flag. Word order is position, full-scale step left
    // and right, 257-scale step left and right, clip left and right, held peak.
    static void Queue(std::int32_t meter, std::int32_t position, std::int32_t full, std::int32_t step257,
                      std::int32_t clip = 0, std::int32_t held = 0) {
        MeterBlockQueue& q = meterQueues[meter];
        const std::int32_t record[8] = {position, full, full, step257, step257, clip, clip, held};
        PublishQueueRecord(q.blocks[0].words, kMeterQueueBytes, q.writeOffset, &q.readOffset, record, 8);
    }
    // For records whose two sides must differ.
    static void QueueRecord(std::int32_t meter, const std::int32_t (&record)[8]) {
        MeterBlockQueue& q = meterQueues[meter];
        PublishQueueRecord(q.blocks[0].words, kMeterQueueBytes, q.writeOffset, &q.readOffset, record, 8);
    }
    static const MeterDisplayState& Shown(std::int32_t meter) { return meterDisplays[meter]; }
};

TEST_F(MeterDisplayTest, PeakHoldKeepsTheMarkerForItsCountThenFallsAStepPerUpdate) {
    struct Case {
        const char* name;
        std::int32_t mode;
        std::int32_t heldUpdates;  // updates after the peak that keep the marker; -1 forever
    };
    // The drawing that brings the peak counts as the first of the held updates, so mode 50 keeps
    // the marker for 49 more and shows 199 at the 50th.
    const Case cases[] = {{"Slow", 50, 49}, {"Fast", 20, 19}, {"Infinite", 2, -1}, {"unknown counts as Slow", 7, 49}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        meterPeakHoldMode = c.mode;
        ResetChannelMeters(0);
        Queue(5, 1, 80, 200);
        DrawChannelMeter(5, 1);
        ASSERT_EQ(Shown(5).other.level[0], 200);
        ASSERT_EQ(Shown(5).full.level[1], 80);
        // Idle falls are the later updates, one per meter block of play time.
        std::uint32_t due = 1;
        for (std::int32_t k = 1; k <= 60; ++k) {
            // Moving on a whole meter block each time makes every draw with an empty queue count
            // as one update.
            due += meterBlockFrames;
            DrawChannelMeter(5, due);
            ASSERT_EQ(Shown(5).updates, k + 1);
            std::int32_t expect = 200;
            // Past the hold the marker drops one step per update on both scales: in mode 20,
            // update 60 gives 200 - (60 - 19) = 159, and 39 on the full scale.
            if (c.heldUpdates >= 0 && k > c.heldUpdates) expect = 200 - (k - c.heldUpdates);
            ASSERT_EQ(Shown(5).other.level[0], expect) << "update " << k;
            ASSERT_EQ(Shown(5).full.level[0], 80 - (expect == 200 ? 0 : 200 - expect)) << "update " << k;
        }
        // An infinite hold does not run out, so a clear is what takes the marker down; with the
        // engine idle it acts at once. The running state is put back for the next case.
        if (c.mode == 2) {
            engineRunning = 0;
            engineState = kEngineIdle;
            ClearChannelMeterPeaks(5);
            EXPECT_EQ(Shown(5).other.level[0], 0);
            EXPECT_EQ(Shown(5).full.level[0], 0);
            engineRunning = 1;
            engineState = kEngineMtPlay;
        }
    }
    // The last case left mode 7 in place, which has to be read as 50, while mode 1 is a setting of
    // its own and passes through unchanged.
    EXPECT_EQ(EffectivePeakHoldMode(), 50);
    meterPeakHoldMode = 1;
    EXPECT_EQ(EffectivePeakHoldMode(), 1);
    ResetChannelMeters(0);
    Queue(5, 1, 80, 200);
    DrawChannelMeter(5, 1);
    for (std::int32_t k = 1; k <= 5; ++k) DrawChannelMeter(5, 1 + k * meterBlockFrames);
    EXPECT_EQ(Shown(5).other.level[0], 200) << "Off keeps no falling marker; none is drawn";
}

TEST_F(MeterDisplayTest, AStoppedSourceFallsOncePerMeterBlock301TimesThenStays) {
    EXPECT_EQ(meterBlockFrames, 1115u);
    Queue(3, 1, 100, 250);
    DrawChannelMeter(3, 1);
    EXPECT_EQ(Shown(3).steps[2], 250);
    // Half a block per step: a fall every second step.
    std::uint32_t due = 1;
    for (std::int32_t k = 1; k <= 4; ++k) {
        // 1115 / 2 + 1 is 558, so two draws together just exceed one meter block.
        due += meterBlockFrames / 2 + 1;
        DrawChannelMeter(3, due);
    }
    EXPECT_EQ(Shown(3).updates, 1 + 3);
    // Falls use the steps from SetUp, 8 on the 257 scale and 4 on the full one: three of them take
    // 250 to 226 and 100 to 88.
    EXPECT_EQ(Shown(3).steps[2], 250 - 3 * 8);
    EXPECT_EQ(Shown(3).steps[0], 100 - 3 * 4);
    for (std::int32_t k = 0; k < 400; ++k) DrawChannelMeter(3, due += meterBlockFrames);
    // The three falls above count towards the 301. The level reaches zero long before that, on the
    // 32nd fall of 8, and must stay there and not go negative.
    EXPECT_EQ(Shown(3).idleCount, 301);
    EXPECT_EQ(Shown(3).updates, 1 + 301);
    EXPECT_EQ(Shown(3).steps[2], 0);
    EXPECT_EQ(Shown(3).steps[0], 0);

    // A record resets the count; one not yet due holds everything back.
    Queue(3, static_cast<std::int32_t>(due + 10), 20, 40);
    Queue(3, static_cast<std::int32_t>(due + 5000), 30, 60);
    DrawChannelMeter(3, due + 10);
    EXPECT_EQ(Shown(3).idleCount, 0);
    EXPECT_EQ(Shown(3).steps[2], 40);
    const std::int32_t updates = Shown(3).updates;
    // Two blocks pass without a due record, yet nothing falls: a record waiting in the queue shows
    // that the source has not stopped.
    DrawChannelMeter(3, due + 10 + 2 * meterBlockFrames);
    EXPECT_EQ(Shown(3).updates, updates) << "later records wait: nothing drawn";
    EXPECT_EQ(Shown(3).steps[2], 40);
    DrawChannelMeter(3, due + 5000);
    EXPECT_EQ(Shown(3).steps[2], 60);
}

TEST_F(MeterDisplayTest, DueRecordsCombineByMaximumAndGainReductionTakesTheLast) {
    QueueRecord(7, {10, 5, 50, 90, 3, 0, 1, 1000});
    QueueRecord(7, {20, 9, 40, 20, 7, 1, 0, 400});
    // Its position of 99 lies beyond the draw at 20, so its high levels and clips must not leak
    // into the result.
    QueueRecord(7, {99, 100, 100, 250, 250, 1, 1, 9999});
    DrawChannelMeter(7, 20);
    const MeterDisplayState& d = Shown(7);
    // Each word takes its own maximum over the two due records, so the result can mix them: left 9
    // comes from the second, right 50 from the first.
    EXPECT_EQ(d.steps[0], 9);
    EXPECT_EQ(d.steps[1], 50);
    EXPECT_EQ(d.steps[2], 90);
    EXPECT_EQ(d.steps[3], 7);
    EXPECT_EQ(d.clip[0], 1);
    EXPECT_EQ(d.clip[1], 1);
    EXPECT_EQ(d.heldPeak, 1000);
    // Two records of 32 bytes were consumed; the third stays unread.
    EXPECT_EQ(meterQueues[7].readOffset.load(), 64u);

    GrMeterQueue& q = grMeterQueues[2];
    for (const auto& r : {std::array<std::int32_t, 2>{10, 80}, {20, 16}, {90, 88}})
        PublishQueueRecord(q.records, kGrMeterQueueBytes, q.writeOffset, &q.readOffset, r.data(), 2);
    DrawGainReductionMeter(2, 20);
    // The record at 20 replaces the one at 10 although 80 is larger than 16: reduction shows the
    // latest value, not a peak.
    EXPECT_EQ(grMeterShown[2], 16);
    DrawGainReductionMeter(2, 50);
    EXPECT_EQ(grMeterShown[2], 16) << "a later record waits";
    DrawGainReductionMeter(2, 90);
    EXPECT_EQ(grMeterShown[2], 88);
    // A waiting record keeps the shown value, but an empty queue drops it to 0 at once, with no
    // gradual fall like a channel meter's.
    DrawGainReductionMeter(2, 200);
    EXPECT_EQ(grMeterShown[2], 0) << "an empty queue shows no reduction";
}

// A record whose position word is in place but whose write offset has not
// moved yet is still being written.
TEST_F(MeterDisplayTest, ReadingStopsAtTheWriteOffsetAsWellAsTheEndMark) {
    MeterBlockQueue& q = meterQueues[9];
    // Puts position 5 straight into the first slot and leaves the write offset at 0. A reader that
    // trusted the position word alone would take this record as due at 100.
    std::atomic_ref<std::int32_t>(q.blocks[0].words[0]).store(5, std::memory_order_release);
    q.blocks[0].words[3] = 77;
    DrawChannelMeter(9, 100);
    EXPECT_EQ(Shown(9).steps[2], 0);
    EXPECT_EQ(q.readOffset.load(), 0u);
    // A queue read up to a wrapped end.
    ResetChannelMeters(0);
    // 300 records pass through 256 slots, so the offsets wrap once. Drawing after every third
    // keeps the queue from filling, and the last record, 299, is itself drawn.
    for (std::int32_t i = 0; i < 300; ++i) {
        Queue(9, 10 * i + 1, 1, i % 250);
        if (i % 3 == 2) DrawChannelMeter(9, static_cast<std::uint32_t>(10 * i + 1));
    }
    EXPECT_EQ(Shown(9).steps[2], 299 % 250);
    EXPECT_EQ(q.readOffset.load(), q.writeOffset.load());
}

TEST_F(MeterDisplayTest, EachPathIsDueAtTheCursorPlusItsLatency) {
    // These entries show on different meters: output 1 on 55, aux bus 2 on 68 and return 2 on 50,
    // while track 0 uses meter 0.
    SetList(activePlayTracks, {0});
    SetList(outputList, {1});
    SetList(auxBusList, {2});
    SetList(returnList, {2});
    outputLatencyFrames = 3000;
    auxBusLatencyFrames[2] = 700;
    Queue(0, 1001, 10, 20);
    // The latency is added to the cursor before comparing. At cursor 1001 the output path is due
    // up to 4001 and the aux bus up to 1701, so all four records fall due on the same frame.
    Queue(55, 1001 + 3000, 11, 21);
    Queue(68, 1001 + 700, 12, 22);
    Queue(50, 1001, 13, 23);
    // One frame short of every record, which pins the comparison to the exact frame.
    playCursor = 1000;
    DrawPlayMeters();
    for (std::int32_t m : {0, 55, 68, 50}) EXPECT_EQ(Shown(m).steps[2], 0) << m;
    playCursor = 1001;
    DrawPlayMeters();
    EXPECT_EQ(Shown(0).steps[2], 20);
    EXPECT_EQ(Shown(55).steps[2], 21) << "the output shows in the same step as its track";
    EXPECT_EQ(Shown(68).steps[2], 22);
    EXPECT_EQ(Shown(50).steps[2], 23);

    // Nothing while a stop is pending.
    Queue(0, 2000, 30, 40);
    engineStopReason = kStopEndOfPlay;
    playCursor = 2000;
    DrawPlayMeters();
    EXPECT_EQ(Shown(0).steps[2], 20);
}

TEST_F(MeterDisplayTest, AClipLampStaysLitUntilThePeaksAreCleared) {
    Queue(4, 1, 102, 254, 1, 8388607);
    DrawChannelMeter(4, 1);
    // Twenty blocks of falls lower the levels but must leave the lamp alone.
    for (std::int32_t k = 1; k <= 20; ++k) DrawChannelMeter(4, 1 + k * meterBlockFrames);
    EXPECT_EQ(Shown(4).clip[0], 1);
    EXPECT_EQ(Shown(4).clip[1], 1);
    // Running: the menu clears the queued records and the collector's clips.
    Queue(4, 30000, 50, 100, 1, 8388607);
    // Both clears are needed while running: this one wipes the clip and held peak in records
    // already queued, the next marks the collector's clips for clearing. The record at 30000 was
    // queued with a clip and must show none.
    ClearQueuedMeterPeaks(4);
    ClearChannelMeterPeaks(4);
    EXPECT_EQ(Shown(4).clip[0], 1) << "the running clear leaves the lamp to the next record";
    EXPECT_EQ(meterClipClearPending[4].load(), 1);
    DrawChannelMeter(4, 30000);
    EXPECT_EQ(Shown(4).clip[0], 0);
    EXPECT_EQ(Shown(4).heldPeak, 0);
    // Stopped: the lamp goes out at once.
    Queue(4, 40000, 50, 100, 1, 100);
    DrawChannelMeter(4, 40000);
    EXPECT_EQ(Shown(4).clip[0], 1);
    engineRunning = 0;
    engineState = kEngineIdle;
    // With the engine idle no further record would come to update the lamp, so the clear resets
    // the display directly.
    ClearChannelMeterPeaks(4);
    EXPECT_EQ(Shown(4).clip[0], 0);
    EXPECT_EQ(Shown(4).full.level[0], 0);
}

TEST_F(MeterDisplayTest, TheControlSurfaceHearsTheLouderSideOfChannelsInItsBank) {
    ctrlBankOffset = 8;
    // The sides differ on the 257 scale, 40 left and 90 right, so a posted 90 proves that the
    // louder one was chosen.
    auto queueBoth = [](std::int32_t meter) {
        QueueRecord(meter, {1, 10, 10, 40, 90, 0, 0, 0});
        DrawChannelMeter(meter, 1);
    };
    queueBoth(10);
    EXPECT_TRUE(posted.empty()) << "no meter entry in the map";
    ctrlOutMeters[0] = 1;
    ctrlOutMeters[1] = 8;
    // Channel 10 has already drawn at position 1, so the meters start afresh before the same
    // position is used again.
    ResetChannelMeters(0);
    // With an offset of 8 and a count of 8 the bank spans channels 8 to 15. 10 and 15 are heard,
    // while 3, 16 and 67 lie outside it.
    for (std::int32_t m : {3, 10, 15, 16, 67}) queueBoth(m);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].channel, 10);
    EXPECT_EQ(posted[0].item, 1019);
    EXPECT_EQ(posted[0].value, 90);
    EXPECT_EQ(posted[1].channel, 15);
}

TEST_F(MeterDisplayTest, TheMeterThreadDrawsWhatEachEngineStateShows) {
    SetList(activePlayTracks, {0});
    recordMeterCount = 1;
    recordMeterOrder[0] = 0;  // the meters are drawn in display order
    struct Case {
        std::int32_t state;
        std::int32_t monitor;
        bool play, record;
    };
    // monitorThroughMixer matters in the plain recording and ready states, where 1 adds the play
    // meters to the record meters. Recording with play shows both without it, and the Sf states
    // show neither.
    const Case cases[] = {{kEngineMtPlay, 0, true, false},       {kEnginePlayMarked, 0, true, false},
                          {kEngineLoopMarked, 0, true, false},   {kEngineRecordingWithPlay, 0, true, true},
                          {kEngineRecording, 0, false, true},    {kEngineRecording, 1, true, true},
                          {kEngineRecordReady, 0, false, true},  {kEngineRecordReady, 1, true, true},
                          {kEngineLiveInput, 0, true, false},    {kEngineSfPlay, 0, false, false},
                          {kEngineSfPlayMarked, 0, false, false}, {kEngineSfLoopMarked, 0, false, false},
                          {kEngineIdle, 0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state * 10 + c.monitor);
        // Sets the update counts back to 0. The queues are empty, but drawing a meter still counts
        // as an update, so 1 means drawn and 0 means skipped.
        ResetChannelMeters(0);
        ResetRecordMeters(0);
        engineState = c.state;
        monitorThroughMixer = c.monitor;
        playCursor = 1;
        RunMeterDisplayPass();
        EXPECT_EQ(Shown(0).updates, c.play ? 1 : 0);
        EXPECT_EQ(recordMeterDisplays[0].updates, c.record ? 1 : 0);
    }
    // TearDown does not reset this global, so the test does.
    monitorThroughMixer = 0;
}

}  // namespace

namespace {

// The mix thread's side and the meter thread's side at once, as they run:
// records published while the display reads, and clears under the lock.
// The menu changes the peak hold and switches the meters while the meter
// thread draws by them, and the surface's bank moves under its level sends.
TEST_F(MeterDisplayTest, OptionsAndTheBankChangeWhileTheMeterThreadDraws) {
    ctrlOutMeters[0] = 1;
    ctrlOutMeters[1] = 8;
    constexpr std::int32_t kRounds = 400;  // even: every option ends where it began
    std::atomic<bool> done{false};
    std::thread meterThread([&] {
        std::uint32_t due = 1;
        while (!done.load()) {
            // The meter thread both writes and reads this queue; what the two threads share here
            // is the options and the bank offset.
            QueueRecord(10, {std::int32_t(due), 10, 10, 40, 90, 0, 0, 0});
            DrawChannelMeter(10, due);
            due += meterBlockFrames;
        }
    });
    for (std::int32_t i = 0; i < kRounds; ++i) {
        SetMeterPeakHold(i % 2 == 0 ? 1 : 50);
        // The argument runs 0, 0, 1, 1, so each switch is flipped twice in four rounds and is back
        // on after 400.
        ToggleMixerMetersActive(i % 4 < 2 ? 0 : 1);
        // Channel 10 is inside the bank at offset 8 and outside it at 0, so sends start and stop,
        // but none may name another channel.
        ctrlBankOffset = i % 2 == 0 ? 8 : 0;
    }
    done = true;
    meterThread.join();
    EXPECT_EQ(meterPeakHoldMode.load(), 50);
    EXPECT_EQ(meterPeakLineHeight.load(), 2);
    EXPECT_EQ(fullMixerMetersOn.load(), 1);
    EXPECT_EQ(otherMixerMetersOn.load(), 1);
    for (const Posted& p : posted) {
        EXPECT_EQ(p.channel, 10);
        EXPECT_EQ(p.item, 1019);
    }
}

TEST_F(MeterDisplayTest, AWriterAndTheDisplayShareTheQueuesWithoutALock) {
    for (std::int32_t t = 0; t < 48; ++t) activePlayTracks[t] = t;
    // Index 48 holds the end mark after tracks 0 to 47.
    activePlayTracks[48] = -1;
    constexpr std::int32_t kRecords = 2000;
    std::atomic<std::uint32_t> published{0};
    std::thread writer([&] {
        for (std::int32_t r = 1; r <= kRecords; ++r) {
            for (std::int32_t m = 0; m < 48; ++m) {
                MeterBlockQueue& q = meterQueues[m];
                // Every value grows with r, so the last record alone decides the final display:
                // 2000 / 8 = 250 and a held peak of 2000.
                const std::int32_t record[8] = {r * 10, r / 20, r / 20, r / 8, r / 8, 0, 0, r};
                // A full queue drops the record, as the collector does; wait for room instead.
                while (true) {
                    // The queue is full when the next write offset would meet the read offset.
                    // Waiting here means that no record is dropped, which the final checks depend
                    // on.
                    const std::uint32_t next = (q.writeOffset.load() + 32) % kMeterQueueBytes;
                    if (next != q.readOffset.load(std::memory_order_acquire)) break;
                    std::this_thread::yield();
                }
                PublishQueueRecord(q.blocks[0].words, kMeterQueueBytes, q.writeOffset, &q.readOffset, record, 8);
            }
            // Stored once all 48 meters have record r; the release pairs with the reader's
            // acquire, so a reader that sees r can also see those records.
            published.store(static_cast<std::uint32_t>(r), std::memory_order_release);
        }
    });
    std::uint32_t rounds = 0;
    while (published.load(std::memory_order_acquire) < kRecords || rounds < 3) {
        // Positions are r * 10, so this makes due exactly the rounds that are complete. Drawing
        // them frees slots, which lets a waiting writer go on.
        playCursor = published.load(std::memory_order_acquire) * 10;
        DrawPlayMeters();
        // Clears stop at the halfway mark, so the records that follow can bring the held peak back
        // to its final value.
        if (++rounds % 50 == 0 && published.load() < kRecords / 2) ClearQueuedMeterPeaks(static_cast<std::int32_t>(rounds / 50 % 48));
        if (published.load() >= kRecords) ++rounds;
    }
    writer.join();
    // The writer may have finished after the last pass began, so one more draw at the last
    // position empties the queues.
    playCursor = kRecords * 10;
    DrawPlayMeters();
    for (std::int32_t m = 0; m < 48; ++m) {
        EXPECT_EQ(Shown(m).steps[2], kRecords / 8) << m;
        EXPECT_EQ(Shown(m).heldPeak, kRecords) << m;
        EXPECT_EQ(meterQueues[m].readOffset.load(), meterQueues[m].writeOffset.load()) << m;
    }
}

}  // namespace
