// The buffer-switch driver on the virtual backends, driven by the manual clock.

#include <gtest/gtest.h>

#include <atomic>

#include "audio_fixture.h"
#include "platform/audio/driver_model.h"

using namespace audiotest;

namespace {

// What the host callbacks saw; the callbacks are plain functions, so the
// host is one global record.
struct Host {
    std::mutex lock;
    std::vector<std::int32_t> halves;
    std::vector<std::uint64_t> positions;  // with time info only
    // Nonzero makes onMessage say yes to time info, after which the driver is expected to call
    // onSwitchTime instead of onSwitch.
    std::int32_t answerTimeInfo = 0;
    // Set by the test: copy input half into output half at each switch.
    std::vector<plat::DriverBufferInfo>* echo = nullptr;
    // Bytes in one channel's half, frames times sample size: 64 frames of 16-bit samples make 128.
    std::uint32_t halfBytes = 0;

    // Takes the lock itself, so it must not be called with the lock held. Dropping echo matters
    // because it points at a vector local to a test, while this record outlives every test.
    void reset() {
        std::lock_guard l(lock);
        halves.clear();
        positions.clear();
        answerTimeInfo = 0;
        echo = nullptr;
        halfBytes = 0;
    }
    // Returns a copy, so a test can compare it after the lock is released.
    std::vector<std::int32_t> seen() {
        std::lock_guard l(lock);
        return halves;
    }
};
Host gHost;

void onSwitch(std::int32_t half, std::int32_t) {
    std::lock_guard l(gHost.lock);
    gHost.halves.push_back(half);
    if (gHost.echo) {
        auto& b = *gHost.echo;
        // Relies on the order firstPairs gives: entries 0 and 1 are inputs, 2 and 3 the outputs of
        // the same channels, so input c goes to entry c + 2.
        for (std::size_t c = 0; c < 2; ++c) std::memcpy(b[c + 2].buffers[half], b[c].buffers[half], gHost.halfBytes);
    }
}
plat::DriverTime* onSwitchTime(plat::DriverTime* t, std::int32_t half, std::int32_t direct) {
    {
        std::lock_guard l(gHost.lock);
        gHost.positions.push_back(t->samplePosition);
        EXPECT_EQ(t->flags, plat::kTimeSystemTimeValid | plat::kTimeSamplePositionValid);
    }
    // Called only after the scope above has released the lock, because onSwitch takes the same
    // non-recursive mutex. Passing through it records the halves alike with and without time info,
    // so one expected list serves both.
    onSwitch(half, direct);
    return t;
}
std::int32_t onMessage(std::int32_t selector, std::int32_t, void*, double*) {
    return selector == plat::kDriverSupportsTimeInfo ? gHost.answerTimeInfo : 0;
}
const plat::DriverCallbacks kCallbacks{onSwitch, nullptr, onMessage, onSwitchTime};

// Two inputs then two outputs, the first pair each way.
std::vector<plat::DriverBufferInfo> firstPairs() {
    std::vector<plat::DriverBufferInfo> b(4);
    for (int i = 0; i < 4; ++i) {
        b[std::size_t(i)].isInput = i < 2;
        b[std::size_t(i)].channel = i % 2;
    }
    return b;
}

// Holds a driver loaded for one scope. Declare it after ManualBackend: locals are destroyed in
// reverse, so the driver goes first, and the backend's destructor can then change the
// configuration, which is refused while a driver is loaded.
struct Loaded {
    explicit Loaded(const char* name) { ok = plat::loadDriver(name) && plat::driverInit(&info) == plat::kDriverOk; }
    ~Loaded() { plat::removeCurrentDriver(); }
    plat::DriverInfo info;
    bool ok = false;
};

TEST(BufferSwitchDriver, SwitchesAlternateHalvesOncePerBuffer) {
    for (std::int32_t timeInfo : {0, 1}) {
        SCOPED_TRACE(timeInfo);
        ManualBackend backend("null:4");
        ASSERT_TRUE(backend.ok);
        plat::configureVirtualDriver({});
        char name[plat::kDriverNameChars];
        ASSERT_EQ(plat::driverCount(), 1u);
        ASSERT_TRUE(plat::driverName(0, name, sizeof name));
        EXPECT_STREQ(name, "Null Driver");
        // The name differs in case from the one listed above, so the lookup has to ignore case.
        Loaded driver("null driver");
        ASSERT_TRUE(driver.ok);
        std::int32_t ins = 0, outs = 0, minF = 0, maxF = 0, pref = 0, gran = 0;
        ASSERT_EQ(plat::driverGetChannels(&ins, &outs), plat::kDriverOk);
        EXPECT_EQ(ins, 8);
        EXPECT_EQ(outs, 8);
        ASSERT_EQ(plat::driverGetBufferSize(&minF, &maxF, &pref, &gran), plat::kDriverOk);
        EXPECT_EQ(pref, 512);
        EXPECT_EQ(gran, -1);
        gHost.reset();
        gHost.answerTimeInfo = timeInfo;
        auto buffers = firstPairs();
        // A size of 300 frames is refused, and the refusal must leave the driver able to take 256
        // with the same array on the next call.
        EXPECT_EQ(plat::driverCreateBuffers(buffers.data(), 4, 300, &kCallbacks), plat::kDriverInvalidParameter);
        ASSERT_EQ(plat::driverCreateBuffers(buffers.data(), 4, 256, &kCallbacks), plat::kDriverOk);
        // Output 1 is the last entry of firstPairs, so it must be reported active once the buffers
        // exist.
        plat::DriverChannelInfo ci;
        ci.channel = 1;
        ci.isInput = 0;
        ASSERT_EQ(plat::driverGetChannelInfo(&ci), plat::kDriverOk);
        EXPECT_STREQ(ci.name, "Null Out 01 R");
        EXPECT_EQ(ci.sampleType, plat::kSampleInt32);
        EXPECT_EQ(ci.isActive, 1);
        ASSERT_EQ(plat::driverStart(), plat::kDriverOk);
        // One frame short of a 256-frame buffer, so no switch may come yet.
        plat::advanceAudioClock(255);
        EXPECT_TRUE(gHost.seen().empty());
        // The one frame completes the first buffer and 1280 more complete five, six switches in
        // all at 1536 frames. The 100 frames after that are only part of a buffer and add none.
        plat::advanceAudioClock(1 + 256 * 5);
        plat::advanceAudioClock(100);
        EXPECT_EQ(gHost.seen(), (std::vector<std::int32_t>{0, 1, 0, 1, 0, 1}));
        {
            std::lock_guard l(gHost.lock);
            // Switch n carries position n * 256, so the first one, reached after 256 frames,
            // reports 0. Without time info onSwitchTime is not called and the list stays empty.
            const std::vector<std::uint64_t> withTime{0, 256, 512, 768, 1024, 1280};
            EXPECT_EQ(gHost.positions, timeInfo ? withTime : std::vector<std::uint64_t>());
        }
        ASSERT_EQ(plat::driverStop(), plat::kDriverOk);
        // Four buffers' worth of time: a driver still running would raise the count from 6 to 10.
        plat::advanceAudioClock(1024);
        EXPECT_EQ(gHost.seen().size(), 6u);
        EXPECT_EQ(plat::driverDisposeBuffers(), plat::kDriverOk);
    }
}

TEST(BufferSwitchDriver, LoopbackCarriesAnOutputHalfToTheInputs) {
    // Output half h written at switch n plays during period n + 2 and is
    // heard by the inputs at that period's switch: a click primed into half 0
    // comes back at the first switch, and an echo host that copies each input
    // half into its output half hears it again two switches later.
    ManualBackend backend("loopback:0");
    ASSERT_TRUE(backend.ok);
    plat::VirtualDriverSetup setup;
    // The int16_t casts and the two bytes per sample in halfBytes below depend on this type.
    setup.sampleType = plat::kSampleInt16;
    plat::configureVirtualDriver(setup);
    Loaded driver("Loopback Driver");
    ASSERT_TRUE(driver.ok);
    auto buffers = firstPairs();
    gHost.reset();
    {
        std::lock_guard l(gHost.lock);
        // The vector's address can be stored before its buffer pointers exist, since onSwitch
        // reads them only at a switch and driverCreateBuffers fills them before the start.
        gHost.echo = &buffers;
        gHost.halfBytes = 64 * 2;
    }
    ASSERT_EQ(plat::driverCreateBuffers(buffers.data(), 4, 64, &kCallbacks), plat::kDriverOk);
    auto* left = static_cast<std::int16_t*>(buffers[2].buffers[0]);
    left[5] = 1234;  // the primed half 0 plays first
    ASSERT_EQ(plat::driverStart(), plat::kDriverOk);
    // The first switch, for half 0: the click is in the input, and the echo copies it into output
    // half 0.
    plat::advanceAudioClock(64);
    EXPECT_EQ(static_cast<std::int16_t*>(buffers[0].buffers[0])[5], 1234);
    // Two more switches, half 1 and then half 0. The second of them refills input half 0 with what
    // the echo wrote at the first switch.
    plat::advanceAudioClock(64 * 2);
    EXPECT_EQ(static_cast<std::int16_t*>(buffers[0].buffers[0])[5], 1234);
    EXPECT_EQ(static_cast<std::int16_t*>(buffers[1].buffers[0])[5], 0);  // the right channel stayed silent
    plat::driverStop();
    std::lock_guard l(gHost.lock);
    gHost.echo = nullptr;
    EXPECT_EQ(gHost.halves, (std::vector<std::int32_t>{0, 1, 0}));
}

TEST(BufferSwitchDriver, CallsOutOfOrderFailCleanly) {
    ManualBackend backend("null");
    ASSERT_TRUE(backend.ok);
    plat::configureVirtualDriver({});
    EXPECT_FALSE(plat::loadDriver("No Such Driver"));
    plat::DriverInfo info;
    // The failed load leaves no current driver, so init and start both report that none is
    // present.
    EXPECT_EQ(plat::driverInit(&info), plat::kDriverNotPresent);
    EXPECT_EQ(plat::driverStart(), plat::kDriverNotPresent);
    Loaded driver("Null Driver");
    ASSERT_TRUE(driver.ok);
    EXPECT_EQ(plat::driverStart(), plat::kDriverInvalidMode);  // no buffers yet
    auto buffers = firstPairs();
    // Far beyond the 8 outputs the default setup is expected to have.
    buffers[3].channel = 24;
    EXPECT_EQ(plat::driverCreateBuffers(buffers.data(), 4, 512, &kCallbacks), plat::kDriverInvalidParameter);
    buffers[3].channel = 0;  // twice the same output
    EXPECT_EQ(plat::driverCreateBuffers(buffers.data(), 4, 512, &kCallbacks), plat::kDriverInvalidParameter);
    // This refusal is why a loaded driver must be removed before the backend changes.
    EXPECT_FALSE(plat::setAudioConfiguration("loopback"));  // not under a loaded driver
    // Returned here although a driver is loaded, so from this call the code does not mean that
    // loading failed.
    EXPECT_EQ(plat::driverOutputReady(), plat::kDriverNotPresent);
    double rate = 0;
    ASSERT_EQ(plat::driverGetSampleRate(&rate), plat::kDriverOk);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(plat::driverSetSampleRate(44100), plat::kDriverOk);
    ASSERT_EQ(plat::driverGetSampleRate(&rate), plat::kDriverOk);
    EXPECT_EQ(rate, 44100);
}

}  // namespace
