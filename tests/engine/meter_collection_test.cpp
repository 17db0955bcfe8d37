// Meter collection: meter blocks across mix blocks, clipping of mixer and
// record meters, and a full queue.
#include "engine/meter_collection.h"

#include "tests/engine/strip_fixture.h"

namespace {

// Checks how published mix frames and record ring bytes become peak records in the meter queues,
// and how magnitudes map to display steps. The fixture switches the mixer meters on and resets the
// collectors; a test then publishes frames, collects, and reads the queued words back through
// record(). A collector carries an unfinished block over to the next call, so a reset has to come
// before the frames that a test wants measured from a block's start.
class MeterCollectionTest : public StripFixture {
protected:
    void SetUp() override {
        StripFixture::SetUp();
        fullMixerMetersOn = otherMixerMetersOn = 1;
        // After a reset at frame 1000 the first record carries position 1001.
        ResetChannelMeters(1000);
    }
    static const std::int32_t* record(std::int32_t meter, std::uint32_t index) {
        return meterQueues[meter].blocks[index].words;
    }
};

TEST_F(MeterCollectionTest, MeterBlockSpansMixBlocks) {
    EXPECT_EQ(1024u, meterBlockFrames);
    std::vector<StereoFrame> block(1500, StereoFrame{100, -200});
    // Index 1200 lies past the first 1024 frames, so this peak must wait in the collector.
    block[1200] = {5000, 0};  // in the open block: not in the first record
    publish(block);
    CollectMeterPeaks(5);
    // One record is eight 32-bit words, 32 bytes. Its last word holds the larger magnitude of both
    // sides, here 200 from the right side's -200.
    EXPECT_EQ(32u, meterQueues[5].writeOffset.load());
    EXPECT_EQ(1001, record(5, 0)[0]);
    EXPECT_EQ(200, record(5, 0)[7]);
    EXPECT_EQ(-1, record(5, 1)[0]);
    // 1500 frames less one full block of 1024 leaves 476.
    EXPECT_EQ(476u, meterCollectors[5].framesInBlock);
    EXPECT_EQ(5000, meterCollectors[5].peak[0]);
    EXPECT_EQ(1001u + 1024u, meterCollectors[5].nextPosition);

    // The rate must be set first, because the reset derives the block length from it.
    engineSampleRate = 48000;
    ResetChannelMeters(0);
    EXPECT_EQ(1115u, meterBlockFrames);
}

TEST_F(MeterCollectionTest, FullScaleClipsRecordMetersButNotMixMeters) {
    struct Case {
        const char* name;
        bool recordMeter;
        std::int32_t sample;
        std::int32_t clip;
    };
    // A mix meter clips when the magnitude passes 8388607, so -8388608 clips and 8388607 does not.
    // A record meter already clips at 8388607, the highest positive value a 24-bit input can
    // reach.
    const Case cases[] = {
        {"mix -8388608", false, -8388608, 1},
        {"mix 8388607", false, 8388607, 0},
        {"mix 8388608", false, 8388608, 1},
        {"record 8388607", true, 8388607, 1},
        {"record 8388606", true, 8388606, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<StereoFrame> frames(1024, StereoFrame{0, 0});
        frames[10].left = c.sample;
        std::int32_t clipLeft = -1, clipRight = -1, held = -1;
        if (c.recordMeter) {
            RecordRingTap& tap = recordRingTaps[0];
            tap.ring = reinterpret_cast<const std::uint8_t*>(frames.data());
            // The ring is one 8-byte frame longer than the data, so a write offset of 8192 stays
            // distinct from offset 0 and does not wrap to look empty.
            tap.ringBytes = 1024 * 8 + 8;
            tap.writeOffset = 0;
            recordMeters[0].inputWord = 0;  // a stereo device pair
            // The reset runs with the write offset at 0; moving it to 8192 afterwards makes
            // exactly 1024 new frames.
            ResetRecordMeters(0);
            tap.writeOffset = 1024 * 8;
            CollectRecordMeterPeaks(0);
            ASSERT_EQ(24u, recordMeterQueues[0].writeOffset.load());
            clipLeft = recordMeterQueues[0].words[3];
            clipRight = recordMeterQueues[0].words[4];
            held = recordMeterQueues[0].words[5];
            // The tap points into this case's local vector, which is about to be destroyed.
            tap.ring = nullptr;
        } else {
            ResetChannelMeters(0);
            publish(frames);
            CollectMeterPeaks(66);
            ASSERT_EQ(32u, meterQueues[66].writeOffset.load());
            clipLeft = record(66, 0)[5];
            clipRight = record(66, 0)[6];
            held = record(66, 0)[7];
        }
        EXPECT_EQ(c.clip, clipLeft);
        EXPECT_EQ(0, clipRight);
        // The held peak is a magnitude capped at full scale: both -8388608 and 8388608 read back
        // as 8388607.
        EXPECT_EQ(c.sample < 0 || c.sample > 8388607 ? 8388607 : c.sample, held);
    }
}

TEST_F(MeterCollectionTest, StalledReaderDropsThe256thBlock) {
    std::vector<StereoFrame> block(1024, StereoFrame{300, 300});
    publish(block);
    for (std::int32_t i = 0; i < 256; ++i) CollectMeterPeaks(0);
    const MeterBlockQueue& q = meterQueues[0];
    // One of the 256 slots stays free to tell a full queue from an empty one, so 255 records fit.
    EXPECT_EQ(255u * 32u, q.writeOffset.load());
    EXPECT_EQ(1001 + 254 * 1024, record(0, 254)[0]);
    EXPECT_EQ(-1, record(0, 255)[0]) << "the end mark stays";
    // The position moves on for the dropped block too, so later records would keep their true
    // place in time.
    EXPECT_EQ(1001u + 256u * 1024u, meterCollectors[0].nextPosition);
}

TEST_F(MeterCollectionTest, ScaleStepsAtTheirBreakpoints) {
    struct Case {
        std::int32_t magnitude;
        std::int32_t full;
        std::int32_t step257;
    };
    // Neighbouring rows sit on either side of a threshold: 1059663 gives steps 42 and 111, one
    // more gives 43 and 112.
    const Case cases[] = {
        {0, 0, 0},         {8747, 0, 0},        {8748, 1, 1},
        {1059663, 42, 111}, {1059664, 43, 112}, {8388607, 102, 254},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.magnitude);
        EXPECT_EQ(c.full, LookupFullMeterScaleStep(c.magnitude));
        EXPECT_EQ(c.step257, LookupMeterScaleStep(c.magnitude));
    }
}

// Magnitudes up to full scale, closer together than any two thresholds: the
// steps never fall as they rise and reach every step on the way, one at a time.
TEST_F(MeterCollectionTest, ScaleStepsRiseOneAtATimeOverTheWholeRange) {
    struct Scale {
        const char* name;
        std::int32_t (*lookup)(std::int32_t);
        std::int32_t top;
    };
    const Scale scales[] = {{"full", LookupFullMeterScaleStep, 102}, {"257", LookupMeterScaleStep, 254}};
    for (const Scale& s : scales) {
        SCOPED_TRACE(s.name);
        std::int32_t last = s.lookup(0), jumps = 0;
        ASSERT_EQ(0, last);
        // Running 60 past full scale makes the last probe land at or above 8388607 whatever the
        // stride, and the clamp turns it into exactly full scale.
        for (std::int32_t m = 1; m <= 8388607 + 60; m += 61) {
            const std::int32_t step = s.lookup(m > 8388607 ? 8388607 : m);
            // A rise of exactly one is counted in jumps; a fall or a larger rise fails before the
            // increment is reached. The break keeps one bad step from causing a failure for every
            // later probe.
            if (step != last && (step != last + 1 || ++jumps > s.top)) {
                ADD_FAILURE() << "magnitude " << m << " gives step " << step << " after " << last;
                break;
            }
            last = step;
        }
        EXPECT_EQ(s.top, last);
        EXPECT_EQ(s.top, jumps);
    }
}

}  // namespace
