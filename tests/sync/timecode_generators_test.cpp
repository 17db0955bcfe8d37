// The time-code generators: the LTC signal read back by a biphase decoder of
// the test's own, and the MTC quarter frames sent through a virtual port and
// read back by the system's own reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/preferences.h"
#include "engine/engine_preparation.h"
#include "engine/transport.h"
#include "platform/midi/midi.h"
#include "platform/midi/midi_config.h"
#include "platform/midi/virtual_ports.h"
#include "sync/midi_devices.h"
#include "sync/time_formats.h"
#include "tests/support/ltc_reader.h"

namespace {

using ltc::LtcFrame;
using ltc::decodeLtc;

// Sets the frame rate code and the engine's sample rate for one scope. The initialiser list saves
// the old values before the body stores new ones, and the destructor puts them back. The start
// offset is not saved: it goes back to a default SmpteOffset whatever it was before.
struct Rate {
    Rate(FrameRateCode code, std::int32_t rate) : before_(frameRateCode), rateBefore_(engineSampleRate) {
        StoreFrameRateCode(code);
        engineSampleRate = rate;
    }
    ~Rate() {
        StoreFrameRateCode(before_);
        engineSampleRate = rateBefore_;
        SetSmpteStartOffset(SmpteOffset{});
    }
    FrameRateCode before_;
    std::int32_t rateBefore_;
};

// With block 0 the generator fills the buffer in one call. Otherwise the calls alternate between
// block and 37 samples, so block 1000 asks for 1000, 37, 1000 and so on, and the last call is
// clipped to what is left.
std::vector<std::int32_t> render(std::uint32_t frames, std::uint32_t block = 0) {
    std::vector<StereoFrame> buffer(frames);
    if (block == 0) {
        FillLtcSamples(buffer.data(), frames);
    } else {
        for (std::uint32_t at = 0, n = block; at < frames; at += n, n = n == block ? 37 : block)
            FillLtcSamples(buffer.data() + at, std::min(n, frames - at));
    }
    std::vector<std::int32_t> left;
    // Both channels carry the same signal, and each sample sits at plus or minus kLtcLevel: a
    // square wave with nothing in between.
    for (const StereoFrame& s : buffer) {
        EXPECT_EQ(s.left, s.right);
        EXPECT_EQ(s.left < 0 ? -s.left : s.left, kLtcLevel);
        left.push_back(s.left);
    }
    return left;
}

// The sync word fills bits 64 to 79 in the order they are sent, so bit b is compared with entry b
// - 64.
const std::int32_t kSyncWord[16] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1};
// The bits the time, the drop-frame flag and the sync word use.
bool assigned(std::int32_t b) {
    // What is left over is 4-7, 11-15, 20-23, 27-31, 36-39, 43-47, 52-55 and 58-63. The test
    // expects those bits to be sent as 0.
    return b < 4 || b == 8 || b == 9 || b == 10 || (b >= 16 && b < 20) || (b >= 24 && b < 27) ||
           (b >= 32 && b < 36) || (b >= 40 && b < 43) || (b >= 48 && b < 52) || b == 56 || b == 57 || b >= 64;
}

TEST(TimecodeGenerators, LtcCellsFramesAndSecondsAtEachRate) {
    struct Case {
        const char* name;
        FrameRateCode code;
        std::int32_t rate;
        std::uint32_t cell, longCells, frameSamples, extra;
        std::uint32_t secondSamples;  // one second of time code
    };
    // A frame is 80 cells, and the samples that do not divide evenly go into cells one sample
    // longer. At 29.97 that is 80 * 18 + 31 = 1471 samples a frame. Thirty such frames make 44130,
    // so 14 frames of each second get one more sample to reach 44144.
    const Case cases[] = {
        {"44100 at 30", 1, 44100, 18, 30, 1470, 0, 44100},
        {"44100 at 29.97", 3, 44100, 18, 31, 1471, 14, 44144},
        {"48000 at 23.976", 8, 48000, 25, 2, 2002, 0, 48048},
        {"48000 at 25", 5, 48000, 24, 0, 1920, 0, 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rate r(c.code, c.rate);
        ASSERT_EQ(PrepareSmpteGenerator(0), 0u);
        EXPECT_EQ(ltcCellSamples, c.cell);
        EXPECT_EQ(ltcLongCellsPerFrame, c.longCells);
        EXPECT_EQ(ltcFrameSamples, c.frameSamples);
        EXPECT_EQ(ltcExtraSamplesPerSecond, c.extra);
        const std::uint32_t fps = ltcRun.framesPerSecond;
        // The 200 samples past the two seconds let the last checked frame end inside the buffer,
        // with signal after it.
        const auto frames = decodeLtc(render(2 * c.secondSamples + 200));
        ASSERT_GE(frames.size(), 2 * fps);
        std::uint32_t second = 0;
        for (std::uint32_t i = 0; i < 2 * fps; ++i) {
            SCOPED_TRACE(i);
            const LtcFrame& f = frames[i];
            // The first frames of each second are the ones made longer: at 29.97 these are frames
            // 0 to 13, and again 30 to 43.
            const bool extended = i % fps < c.extra;
            EXPECT_EQ(f.samples, c.frameSamples + (extended ? 1 : 0));
            for (std::int32_t b = 0; b < 80; ++b) {
                // Long cells start at bit 1, never bit 0. With 31 of them, bits 1 to 31 last 19
                // samples and the others 18; the extra sample of an extended frame goes to bit 79.
                const bool isLong = b >= 1 && b <= static_cast<std::int32_t>(c.longCells);
                EXPECT_EQ(f.cells[b], c.cell + (isLong ? 1 : 0) + (b == 79 && extended ? 1 : 0)) << "bit " << b;
                if (b >= 64) {
                    EXPECT_EQ(f.bits[b], kSyncWord[b - 64]);
                } else if (!assigned(b)) {
                    EXPECT_EQ(f.bits[b], 0) << "bit " << b;
                }
            }
            EXPECT_EQ(f.field(10, 1), 0u);
            EXPECT_EQ(f.frames(), i % fps);
            EXPECT_EQ(f.seconds(), i / fps);
            second += f.samples;
            if (i + 1 == fps) {
                EXPECT_EQ(second, c.secondSamples);
            }
        }
    }
}

TEST(TimecodeGenerators, LtcStartsAtTheNextWholeFrameAndCountsOn) {
    struct Case {
        const char* name;
        FrameRateCode code;
        // The fields run from small to large, with frames third, then seconds, minutes and hours:
        // {0, 0, 28, 59, 0, 0} is 00:00:59:28.
        SmpteTime from;  // the position's time code
        std::uint32_t nudge;  // samples into that frame
        std::uint32_t preRoll;
        std::vector<std::string> want;
        std::int32_t dropBit;
    };
    // A start inside a frame waits for the next one. At 1470 samples a frame, position 1000 leaves
    // 470 to wait and the first label is frame 1; even 5 samples in, frame 0 is given up. Exactly
    // on a frame's first sample there is no wait and that frame itself comes first.
    const Case cases[] = {
        {"start 1000 at 30", 1, {0, 0, 0, 0, 0, 0}, 1000, 470, {"00:00:00:01", "00:00:00:02"}, 0},
        {"within the first subframe", 1, {0, 0, 0, 0, 0, 0}, 5, 1465, {"00:00:00:01"}, 0},
        {"on a frame's first sample", 1, {0, 0, 7, 0, 0, 0}, 0, 0, {"00:00:00:07"}, 0},
        {"drop frame skips two labels", 2, {0, 0, 28, 59, 0, 0}, 0, 0,
         {"00:00:59:28", "00:00:59:29", "00:01:00:02", "00:01:00:03"}, 1},
        {"tenth minute keeps them", 2, {0, 0, 29, 59, 9, 0}, 0, 0, {"00:09:59:29", "00:10:00:00"}, 1},
        {"the day wraps", 1, {0, 0, 29, 59, 59, 23}, 0, 0, {"23:59:59:29", "00:00:00:00"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rate r(c.code, 44100);
        const std::uint32_t p = SmpteToSamples(c.from, 44100) + c.nudge;
        EXPECT_EQ(PrepareSmpteGenerator(p), c.preRoll);
        // One frame more than the wanted labels is rendered, so the last wanted frame is not the
        // end of the buffer.
        const auto frames = decodeLtc(render(1470 * static_cast<std::uint32_t>(c.want.size() + 1)));
        ASSERT_GE(frames.size(), c.want.size());
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ(frames[i].text(), c.want[i]);
            EXPECT_EQ(frames[i].field(10, 1), static_cast<std::uint32_t>(c.dropBit));
        }
    }
}

// The rate is 29.97 because its long cells and extended frames give a block boundary the most to
// get wrong. Position in the cell, bit, frame and polarity must all carry over from one call to
// the next, and a new prepare must reset them, or the signals would differ.
TEST(TimecodeGenerators, LtcBlocksOfAnyLengthContinueOneSignal) {
    Rate r(3, 44100);
    ASSERT_EQ(PrepareSmpteGenerator(0), 0u);
    const auto whole = render(100000);
    PrepareSmpteGenerator(0);
    EXPECT_EQ(render(100000, 1000), whole);
    PrepareSmpteGenerator(0);
    EXPECT_EQ(render(100000, 1), whole);
}

TEST(TimecodeGenerators, LtcRenderDoesNothingWhileStopping) {
    Rate r(1, 44100);
    PrepareSmpteGenerator(0);
    smpteOutEnabled = 1;
    smpteAudioOutput = 0;
    syncSmpteOutSlot = 0;
    const LtcRunState before = ltcRun;
    engineStopReason = kStopMtcLost;
    RenderLtcAudio();
    // With the stop reason cleared, the disabled output alone must keep the second call from
    // advancing the signal.
    engineStopReason = kStopNone;
    smpteOutEnabled = 0;
    RenderLtcAudio();
    EXPECT_EQ(std::memcmp(&before, &ltcRun, sizeof before), 0);
    smpteAudioOutput = -1;
    syncSmpteOutSlot = -1;
}

// The sync MTC output on virtual port 1.
class MtcOut : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plat::setMidiConfiguration("virtual:3"));
        prefs.mtcOutDevice = 1;
        prefs.midiCtrlOutDevice = -1;
        OpenSyncDevices();
        ASSERT_EQ(OpenSyncMtcOut(), 0);
        // Whatever opening the port sent is thrown away, so a test sees only its own messages.
        plat::takeMidiOutput(1);
        mtcOutEnabled = 1;
        mtcOutRing.refused = 0;
    }
    void TearDown() override {
        mtcOutEnabled = 0;
        CloseSyncMidiOut();
        CloseSyncDevices();
        prefs.mtcOutDevice = -1;
        plat::setMidiConfiguration("virtual");
    }
    // Taking the messages empties the port, so each call returns only what was sent since the last
    // one.
    static std::vector<std::vector<std::uint8_t>> sent() {
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& m : plat::takeMidiOutput(1)) out.push_back(m.bytes);
        return out;
    }
    // Sends one position and waits until its done notice has come back.
    static void send(std::uint32_t position) {
        SendMtcQuarterFrame(position);
        plat::injectMidiInput(2, {}, 0);  // the driver thread has run everything queued before
    }
};

using Bytes = std::vector<std::uint8_t>;

TEST_F(MtcOut, QuarterFramesFollowTheFramesFromTheStart) {
    Rate r(5, 48000);
    ASSERT_EQ(PrepareSmpteGenerator(0), 0u);
    // A frame is 48000 / 25 = 1920 samples. Nothing goes out during frame 0, not even at position
    // 0; the first message comes when frame 1 is reached.
    for (std::uint32_t p : {0u, 1000u, 1919u}) send(p);
    EXPECT_TRUE(sent().empty());
    send(1920);
    send(1921);
    send(3839);
    // Each data byte holds the piece number in its high half and four bits of time in its low
    // half. A frame sends four pieces, so a whole time takes two frames: this one is labelled
    // frame 1 and the next set frame 3. The later 0x72 is piece 7, whose 2 is the 25 fps rate.
    EXPECT_EQ(sent(), (std::vector<Bytes>{{0xF1, 0x01, 0xF1, 0x10, 0xF1, 0x20, 0xF1, 0x30}}));
    send(3840);
    EXPECT_EQ(sent(), (std::vector<Bytes>{{0xF1, 0x40, 0xF1, 0x50, 0xF1, 0x60, 0xF1, 0x72}}));
    send(5760);
    send(6000);
    EXPECT_EQ(sent(), (std::vector<Bytes>{{0xF1, 0x03, 0xF1, 0x10, 0xF1, 0x20, 0xF1, 0x30}}));
    mtcOutEnabled = 0;
    send(7680);
    EXPECT_TRUE(sent().empty());
}

TEST_F(MtcOut, TheReaderReadsBackEveryHourAndRate) {
    struct Case {
        FrameRateCode code;
        std::uint32_t hoursBack;  // our own rates carry no hours' bit 4
    };
    // With 16 taken back, hour 20 at code 3 is read as hour 4, while at code 1 it stays 20. The
    // rate code itself must come back unchanged in both.
    const Case cases[] = {{1, 0}, {2, 0}, {5, 0}, {6, 0}, {3, 16}, {4, 16}, {8, 16}};
    for (const Case& c : cases) {
        Rate r(c.code, 44100);
        for (std::uint32_t h = 0; h < 24; ++h) {
            SCOPED_TRACE(std::to_string(c.code) + " at hour " + std::to_string(h));
            const std::uint32_t start = SmpteToSamples(SmpteTime{0, 0, 0, 10, 20, h}, 44100);
            PrepareSmpteGenerator(start);
            // Two frames give the eight pieces of one whole time. Each position is worked out from
            // its frame number, because a frame need not be a whole number of samples at these
            // rates.
            for (std::uint32_t f = 1; f <= 2; ++f) send(FramesToSamples(SamplesToFrames(start, 44100) + f, 44100));
            // A fresh reader keeps pieces of the previous hour from mixing with this one.
            mtcReader = MtcReader{};
            for (const auto& m : sent())
                for (std::size_t i = 1; i < m.size(); i += 2) DecodeMtcQuarterFrame(m[i]);
            const std::uint32_t hours = h >= 16 ? h - c.hoursBack : h;
            // The hours are in the top byte and the minutes in the byte below.
            EXPECT_EQ(incomingMtcTime.load() >> 24, hours);
            EXPECT_EQ(incomingMtcTime.load() >> 16 & 0xFF, 20u);
            EXPECT_EQ(incomingFrameRate.load(), c.code);
        }
    }
}

TEST_F(MtcOut, ABurstOfFramesFindsAHeaderEveryTime) {
    Rate r(1, 44100);
    PrepareSmpteGenerator(0);
    for (std::uint32_t f = 1; f <= 200; ++f) {
        SendMtcQuarterFrame(f * 1470);
        // Waiting every 32 frames lets the done notices free their headers. As 200 is not a
        // multiple of 32, the wait after the loop covers the last eight messages.
        if (f % 32 == 0) plat::injectMidiInput(2, {}, 0);
    }
    plat::injectMidiInput(2, {}, 0);
    EXPECT_EQ(mtcOutRing.refused.load(), 0u);
    EXPECT_EQ(sent().size(), 200u);
    // A header the port still holds is never handed to it again.
    for (std::int32_t i = 0; i < kMtcOutHeaders; ++i) mtcOutRing.queued[i] = 1;
    SendMtcQuarterFrame(201 * 1470);
    EXPECT_EQ(mtcOutRing.refused.load(), 1u);
    EXPECT_TRUE(sent().empty());
    for (std::int32_t i = 0; i < kMtcOutHeaders; ++i) mtcOutRing.queued[i] = 0;
    // The refused frame was not counted as sent, so the same position goes out once a header is
    // free.
    SendMtcQuarterFrame(201 * 1470);
    EXPECT_EQ(sent().size(), 1u);
}

}  // namespace
