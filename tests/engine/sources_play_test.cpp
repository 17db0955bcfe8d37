// The session played from its sound files through the manual-clock capture
// device: WAVE and AIFF files at the session rate and at another, entries on
// two layers, one reversed, one with soft edges, one with vari-speed. The
// captured samples equal the mix worked out here from the fetch, ramp and
// linear-interpolation arithmetic, frame by frame.
#include "source_fixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>

#include "app/preferences.h"
#include "app/worker_threads.h"
#include "engine/mix_cycle.h"
#include "engine/wave_driver_model.h"
#include "mixer/mixer_params.h"
#include "platform/audio/audio_config.h"
#include "platform/audio/manual_clock.h"
#include "views/multitrack.h"
#include "play_settings.h"
#include "tests/support/sound_file_bytes.h"

namespace {

constexpr std::uint32_t kFrames = 1024;
constexpr std::uint32_t kSessionFrames = 8 * kFrames;

// Quiet enough that five tracks never leave the 24-bit range.
std::int32_t sample16(std::uint32_t file, std::uint32_t i, bool right) {
    return static_cast<std::int32_t>((i * (right ? 53u : 37u) + file * 1111u) % 12000u) - 6000;
}
std::int32_t sample24(std::uint32_t i, bool right) {
    return static_cast<std::int32_t>((i * (right ? 21011u : 7919u)) % 1500000u) - 750000;
}

std::vector<std::int32_t> readCapture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int32_t> out;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, &b[at + 4], 4);
        if (std::memcmp(&b[at], "data", 4) == 0) {
            for (std::size_t i = at + 8; i + 2 <= at + 8 + size && i + 2 <= b.size(); i += 2) {
                std::int16_t s;
                std::memcpy(&s, &b[i], 2);
                out.push_back(s);
            }
            break;
        }
        at += 8 + size + (size & 1);
    }
    return out;
}

// The linear method over a whole entry: output k interpolates input frames
// q and q + 1 of q = k x ratio / 100000000; past the input, silence.
StereoFrame linear(const std::vector<StereoFrame>& in, std::uint32_t k, std::uint32_t ratio) {
    const std::uint64_t p = std::uint64_t(k) * ratio;
    const std::uint64_t q = p / kUnitRatio;
    const std::int64_t f = static_cast<std::int64_t>(p % kUnitRatio);
    const StereoFrame s0 = q < in.size() ? in[q] : StereoFrame{0, 0};
    const StereoFrame s1 = q + 1 < in.size() ? in[q + 1] : StereoFrame{0, 0};
    auto one = [f](std::int32_t a, std::int32_t b) {
        return b >= a ? static_cast<std::int32_t>(a + (std::int64_t(b) - a) * f / kUnitRatio)
                      : static_cast<std::int32_t>(a - (std::int64_t(a) - b) * f / kUnitRatio);
    };
    return {one(s0.left, s1.left), one(s0.right, s1.right)};
}

std::int32_t q20(std::int32_t s, std::int64_t g) { return static_cast<std::int32_t>((std::int64_t(s) * g) >> 20); }

class SourcesPlay : public SourceTest {
protected:
    void SetUp() override {
        SourceTest::SetUp();
        capture = folder + "/capture";
        std::filesystem::create_directories(capture);
        ASSERT_TRUE(plat::setAudioConfiguration("capture:" + capture));
        plat::setManualAudioClock(true);
        UseTestPlaySettings(1, kFrames, 48000);
        engineRunning = 0;
        workerThreads[kTransportClockThread].busy = 0;
        mtCursor = MtCursorState{};
        mtMarks = MarkedArea{};
        InitMixer();
        ASSERT_EQ(AllocDeviceBuffers(), 0);
        SetResampleQuality(0, 0);  // the linear method, worked out below
    }
    void TearDown() override {
        RequestEngineStop();
        plat::setManualAudioClock(false);
        SourceTest::TearDown();
    }

    // A WAVE or AIFF file (by its extension) of the samples.
    std::string soundFile(const std::string& name, std::uint32_t rate, std::uint32_t bits, std::uint32_t frames,
                          const std::function<std::int32_t(std::uint32_t, bool)>& sample) {
        std::vector<std::uint8_t> raw;
        for (std::uint32_t i = 0; i < frames; ++i)
            for (bool right : {false, true}) {
                const std::int32_t v = sample(i, right);
                for (std::uint32_t b = 0; b < bits / 8; ++b) raw.push_back(std::uint8_t(v >> (8 * b)));
            }
        const bool aiff = name.ends_with(".aiff");
        zvtest::writeSoundFile(folder + "/" + name, aiff, rate, bits, 2, raw);
        return plat::programPathFromHostPath(folder + "/" + name);
    }

    std::string capture;
};

}  // namespace

TEST_F(SourcesPlay, CapturedMixEqualsTheSourcesArithmetic) {
    auto frames16 = [](std::uint32_t file, std::uint32_t first, std::uint32_t count) {
        std::vector<StereoFrame> v;
        for (std::uint32_t i = first; i < first + count; ++i)
            v.push_back({sample16(file, i, false) * 256, sample16(file, i, true) * 256});
        return v;
    };
    // Track 0: a WAVE file at the session rate.
    const std::string plain = soundFile("plain.wav", 48000, 16, 9000, [](std::uint32_t i, bool r) { return sample16(1, i, r); });
    entry(0, 0, region(plain, 100, 100 + kSessionFrames));
    // Track 1: a 24-bit AIFF file at 44.1 kHz from 1000 on.
    const std::string other = soundFile("other.aiff", 44100, 24, 4000, sample24);
    entry(1, 1000, region(other, 0, 4000));
    // Track 2: reversed.
    const std::string back = soundFile("back.wav", 48000, 16, 5000, [](std::uint32_t i, bool r) { return sample16(2, i, r); });
    entry(2, 500, region(back, 1000, 4000), -1, -1, -1, 1);
    // Track 3 plays layer 1, an AIFF entry with both soft edges; layer 0 stays silent.
    const std::string soft = soundFile("soft.aiff", 48000, 16, 8000, [](std::uint32_t i, bool r) { return sample16(3, i, r); });
    ASSERT_EQ(AddMtEntry(0, 3, 0, region(soft, 0, 7000), 0, 0, 0, -1, -1, -1, -1, -1, 1), 0);
    ASSERT_EQ(AddMtEntry(1, 3, 2000, region(soft, 3000, 7000), 0, 0, 0, 200, 300, -1, -1, -1, 1), 0);
    trackLayer[3] = 1;
    // Track 4: vari-speed 150 %.
    const std::string fast = soundFile("fast.wav", 48000, 16, 4000, [](std::uint32_t i, bool r) { return sample16(4, i, r); });
    entry(4, 300, region(fast, 0, 3000), -1, -1, 150000000);

    ASSERT_EQ(StartMultiTrackPlay(kEngineMtPlay), 0);
    // The mix fills ahead of the primed buffers; finished buffers are served
    // as the wave-done thread would.
    for (std::int32_t cycle = 0; cycle < 12; ++cycle) {
        for (std::int32_t i = 0; i < 4; ++i) RunPlayMixCycles();
        plat::advanceAudioClock(kFrames);
        DrainWaveCallbackQueue();
        ASSERT_EQ(engineStopReason.load(), kStopNone);
    }
    RequestEngineStop();
    const std::vector<std::int32_t> device = readCapture(capture + "/out_01.wav");
    ASSERT_GE(device.size(), 2 * std::size_t{kSessionFrames});

    std::vector<StereoFrame> mix(kSessionFrames, StereoFrame{0, 0});
    auto add = [&mix](std::uint32_t t, StereoFrame f) {
        mix[t].left = static_cast<std::int32_t>(static_cast<std::uint32_t>(mix[t].left) + static_cast<std::uint32_t>(f.left));
        mix[t].right = static_cast<std::int32_t>(static_cast<std::uint32_t>(mix[t].right) + static_cast<std::uint32_t>(f.right));
    };
    const std::vector<StereoFrame> t0 = frames16(1, 100, kSessionFrames);
    for (std::uint32_t t = 0; t < kSessionFrames; ++t) add(t, t0[t]);
    std::vector<StereoFrame> t1;
    for (std::uint32_t i = 0; i < 4000; ++i) t1.push_back({sample24(i, false), sample24(i, true)});
    const std::uint32_t span1 = mtEntryLists[0][1][0].end - mtEntryLists[0][1][0].start;
    for (std::uint32_t k = 0; k < span1 && 1000 + k < kSessionFrames; ++k) add(1000 + k, linear(t1, k, 91875000));
    const std::vector<StereoFrame> t2 = frames16(2, 1000, 3000);
    for (std::uint32_t k = 0; k < 3000; ++k) add(500 + k, t2[2999 - k]);
    const std::vector<StereoFrame> t3 = frames16(3, 2800, 4500);  // lead-in 200, tail 300
    for (std::uint32_t t = 1800; t < 6300; ++t) {
        std::int64_t g = std::min<std::int64_t>(0x100000, std::int64_t(t - 1800) * 2627);
        if (t >= 5700) g = std::max<std::int64_t>(0, 0x100000 - std::int64_t(t - 5700) * 1752);
        const StereoFrame f = t3[t - 1800];
        add(t, {q20(f.left, g), q20(f.right, g)});
    }
    const std::vector<StereoFrame> t4 = frames16(4, 0, 3000);
    const std::uint32_t span4 = mtEntryLists[0][4][0].end - mtEntryLists[0][4][0].start;
    EXPECT_EQ(span4, 2000u);
    for (std::uint32_t k = 0; k < span4; ++k) add(300 + k, linear(t4, k, 150000000));

    std::uint32_t wrong = 0;
    for (std::uint32_t t = 0; t < kSessionFrames; ++t) {
        const std::int32_t l = std::clamp(mix[t].left >> 8, -32767, 32767);
        const std::int32_t r = std::clamp(mix[t].right >> 8, -32767, 32767);
        if (device[2 * t] != l || device[2 * t + 1] != r) {
            if (wrong++ < 5) ADD_FAILURE() << "frame " << t << ": " << device[2 * t] << "/" << device[2 * t + 1]
                                           << " want " << l << "/" << r;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

// A vari-speed of 0.09 on a file at the engine rate is out of range: binding it
// during play stops the engine with reason 11 and its text.
TEST_F(SourcesPlay, VariSpeedOutOfRangeStopsPlayWithItsText) {
    const std::string a = writeFile("a.wav", 1, 48000, 20000);
    entry(0, 0, region(a, 0, 10000));
    engineSampleRate = 48000;
    ASSERT_EQ(StartMultiTrackPlay(kEngineMtPlay), 0);
    // The start has bound the entry at its own rate; the reposition binds it again.
    mtEntryLists[0][0][0].variSpeed = 9000000;
    const std::int32_t before = engineMessageCount;
    RepositionTrackSource(0, 0);
    EXPECT_EQ(engineStopReason.load(), kStopRateOutOfRange);
    FinishEngineStop();
    bool shown = false;
    for (std::int32_t i = before; i < engineMessageCount; ++i)
        shown = shown || std::string(engineMessageLog[i % kEngineMessageLogSize]) ==
                             "VariSpeed/Rate Conversion Is Out Of Range!";
    EXPECT_TRUE(shown);
    EXPECT_EQ(engineState.load(), kEngineIdle);
}
