// The device models on the platform's virtual devices and driver, moved by
// the manual clock: format fallback, silent buffers, slot re-binding, the
// monitor menu, buffer preferences and the sample conversions.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_menu.h"
#include "app/preferences.h"
#include "engine/devices.h"
#include "engine/engine_preparation.h"
#include "engine/gain_stages.h"
#include "engine/mix_cycle.h"
#include "engine/mix_rings.h"
#include "engine/transport.h"
#include "engine/wave_driver_model.h"
#include "platform/audio/audio_config.h"
#include "platform/audio/manual_clock.h"
#include "platform/audio/wave.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/send_post.h"
#include "platform/base/thread.h"

namespace {

// Longer than the 120 characters MessagesSince keeps, so tests cut it to the same length before
// comparing. The wave and the Asio open failures are both expected to show this text.
const char* kOutTrouble =
    "Trouble Opening An Out Device!\nMake Certain Device Is Capable Of Current Parameters\nAnd Not Being Used By "
    "Another Application.\n\n(Make Certain Selected Driver Model Is Correctly Installed And Available)";

// Callers read engineMessageCount before the step under test and pass it here, which leaves out
// messages from earlier tests. The log is a ring indexed modulo its size, so the result is right
// as long as fewer messages than the log holds have arrived since.
std::vector<std::string> MessagesSince(std::int32_t from) {
    std::vector<std::string> out;
    // The log keeps the opening of each text.
    for (std::int32_t i = from; i < engineMessageCount; ++i)
        out.emplace_back(std::string(engineMessageLog[i % kEngineMessageLogSize]).substr(0, 120));
    return out;
}

// The engine, preferences and virtual devices are process-wide globals, so SetUp rebuilds what the
// tests read and TearDown undoes what they may have changed. Time stands still between calls to
// advanceAudioClock, which makes buffer completions countable.
class DriverModels : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plat::setAudioConfiguration("null"));
        plat::setManualAudioClock(true);
        prefs = PrefsRecord{};
        // Id 0 is a real device, so a cleared record does not mean unassigned. All twelve pairs
        // are set to -1 first, then output pair 0 alone gets device 0.
        for (std::int32_t d = 0; d < 12; ++d) prefs.waveOutIds[d] = prefs.waveInIds[d] = -1;
        prefs.waveOutIds[0] = 0;
    }
    void TearDown() override {
        // Playback stops before the device is closed. These steps also run after tests that opened
        // nothing, and twice in the empty ring test, so they must tolerate a device that is
        // already closed.
        WaveStop(-1);
        engineRunning = 0;
        WaveCloseOutput(0);
        // The format test narrows what virtual device 0 accepts, and that limit would otherwise
        // carry over into later tests.
        plat::restrictVirtualDevice(true, 0, plat::kAcceptAllBits);
        plat::setManualAudioClock(false);
    }
};

// Depths are tried from the widest down to the engine's own. With a 24-bit engine and a device
// taking 16 and 20 bits, 32 and 24 are refused and the open fails, although the device would have
// taken a shallower format. A 16-bit engine asks for 16 at once.
TEST_F(DriverModels, PlainFormatsFallBackToNoDepthBelowTheEngine) {
    struct Case {
        std::uint32_t engineBits, accepted;
        // 0 is an opened device, 1 a failed open.
        std::int32_t result;
        std::vector<std::uint16_t> tries;
    };
    const Case cases[] = {
        {24, plat::kAccept16Bits | plat::kAccept24Bits, 0, {32, 24}},
        {24, plat::kAccept16Bits | plat::kAccept20Bits, 1, {32, 24}},
        {32, plat::kAccept24Bits, 1, {32}},
        {20, plat::kAccept20Bits, 0, {32, 24, 20}},
        {16, plat::kAccept16Bits, 0, {16}},
    };
    // 256 frames of 8 bytes, two 32-bit samples each, make 2048 bytes.
    SetEngineBufferSizes(256, 2048, 256, 2048);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engineBits * 100 + c.accepted);
        plat::restrictVirtualDevice(true, 0, c.accepted);
        const std::int32_t before = engineMessageCount;
        EXPECT_EQ(WaveOpenOutput(48000, c.engineBits, 0), c.result);
        EXPECT_EQ(plat::virtualDeviceFormatTries(true, 0), c.tries);
        const std::vector<std::string> shown = MessagesSince(before);
        // Refusals on the way to an accepted format stay silent: in the first case 32 is refused,
        // 24 opens and no message appears. A complete failure shows one message however many
        // formats were tried.
        EXPECT_EQ(shown, c.result == 0 ? std::vector<std::string>{} : std::vector<std::string>{std::string(kOutTrouble).substr(0, 120)});
        WaveCloseOutput(0);
    }
    // An unassigned pair fails with its own message, distinct from that of a device refusing the
    // format.
    prefs.waveOutIds[1] = -1;
    const std::int32_t before = engineMessageCount;
    EXPECT_EQ(WaveOpenOutput(48000, 16, 1), 1);
    EXPECT_EQ(MessagesSince(before), std::vector<std::string>{"Attempt To Open An Un-Assigned Out Device!"});
}

TEST_F(DriverModels, AnEmptyRingPlaysCountedSilenceWithoutMovingTheClock) {
    constexpr std::uint32_t kFrames = 256, kBytes = kFrames * 4;
    // Sixteen device buffers filled with a nonzero byte, so that later zeros can only have been
    // written by the driver model.
    std::vector<std::uint8_t> ring(kBytes * 16, 0x55);
    // The global ring pointer is about to refer to a local vector, so the old one is kept and put
    // back before the vector goes.
    std::uint8_t* savedRing = devicePlayRings[0];
    const std::uint32_t savedBytes = devicePlayRingBytes;
    devicePlayRings[0] = ring.data();
    devicePlayRingBytes = static_cast<std::uint32_t>(ring.size());
    outputDeviceBytes = kBytes;
    outputDeviceList[0] = 0, outputDeviceList[1] = -1;
    masterOutputDevice = 0;
    // Two preload buffers match the two buffers marked as written below. Priming therefore uses up
    // the ring, and the read offset meets the write offset at 2048.
    prefs.outPreloadBuffers = 2;
    devicePlayWriteOffset[0] = 2 * kBytes;
    devicePlayReadOffset[0] = 0;
    devicePlayedFrames = 0;
    SetEngineBufferSizes(kFrames, kBytes, kFrames, kBytes);
    ASSERT_EQ(WaveOpenOutput(48000, 16, 0), 0);
    WavePrime(-1);
    ASSERT_EQ(engineRunning.load(), 1);
    EXPECT_EQ(devicePlayReadOffset[0].load(), 2 * kBytes);

    // Both primed buffers finish, then the first silent one: three empty periods.
    for (std::uint32_t period = 1; period <= 3; ++period) {
        // Each step finishes exactly one 256-frame buffer. The drain then handles the completion
        // on this thread, so the counters are settled when they are checked.
        plat::advanceAudioClock(kFrames);
        DrainWaveCallbackQueue();
        EXPECT_EQ(silentBufferCount[0].load(), period);
        // The clock counts ring data handed to the device, not buffers finished: the first two
        // periods complete primed audio and still leave it at 0.
        EXPECT_EQ(devicePlayedFrames.load(), 0u);
    }
    // The two played buffers behind the read offset now hold silence.
    for (std::uint32_t i = 0; i < 2 * kBytes; ++i) ASSERT_EQ(ring[i], 0) << i;
    // One more buffer of data, 1024 bytes, becomes available. The next completion takes it, which
    // resets the silence count, adds 256 played frames and moves the read offset to 3072.
    devicePlayWriteOffset[0] = 3 * kBytes;
    plat::advanceAudioClock(kFrames);
    DrainWaveCallbackQueue();
    EXPECT_EQ(silentBufferCount[0].load(), 0u);
    EXPECT_EQ(devicePlayedFrames.load(), kFrames);
    EXPECT_EQ(devicePlayReadOffset[0].load(), 3 * kBytes);
    // Called by hand because the device must be stopped and closed while the ring pointer still
    // refers to the live vector. The fixture's own call comes after the vector is destroyed.
    TearDown();
    devicePlayRings[0] = savedRing;
    devicePlayRingBytes = savedBytes;
    outputDeviceList[0] = -1;
}

// Twelve pairs keep more buffers in flight than the callback queue holds: a
// full queue keeps every entry it has and ends the run as an overrun of the
// side whose buffer found no room.
TEST_F(DriverModels, AFullCallbackQueueStopsAsAnOverrunAndOverwritesNothing) {
    struct Case {
        std::uint32_t message;
        std::int32_t reason;
    };
    const Case cases[] = {{plat::kWaveOutDone, kStopPlayOverrun}, {plat::kWaveInData, kStopRecordOverrun}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each pass expects its entries from index 0, although the one before leaves an unserviced
        // entry in the last slot, so this call has to empty the queue as well.
        SetEngineBufferSizes(256, 1024, 256, 1024);
        engineStopReason = kStopNone;
        // One slot stays free to tell a full queue from an empty one, so 256 slots hold 255
        // entries. The numbered param1 values show later which entry sits where.
        for (std::uint32_t i = 0; i < kWaveCallbackQueueSize - 1; ++i) WaveDeviceCallback(7, c.message, i % 12, 0x1000 + i, 0);
        EXPECT_EQ(engineStopReason.load(), kStopNone) << "255 entries fit";
        WaveDeviceCallback(7, c.message, 0, 0xDEAD, 0);
        EXPECT_EQ(engineStopReason.load(), c.reason);
        // Had the refused entry been stored, the write index would have wrapped to 0, met the read
        // index and made a full queue look empty.
        EXPECT_EQ(waveCallbackQueue.writeIndex, kWaveCallbackQueueSize - 1);
        EXPECT_EQ(waveCallbackQueue.entries[0].param1, 0x1000u) << "the oldest unserviced entry is kept";
        // Served entries make room again (the engine is not running, so they
        // only pass through).
        DrainWaveCallbackQueue();
        WaveDeviceCallback(7, c.message, 0, 0xBEEF, 0);
        // After the drain the new entry lands in slot 255, the one the refused entry could not
        // take.
        EXPECT_EQ(waveCallbackQueue.entries[kWaveCallbackQueueSize - 1].param1, 0xBEEFu);
    }
    engineStopReason = kStopNone;
}

// The stored name decides and the id follows it. Id 0 with the name of device 3 becomes 3 and asks
// for a re-save; a name no device carries becomes -1 with a warning; an unassigned slot stays
// silent.
TEST_F(DriverModels, SlotsAreReboundByNameAndLostNamesReported) {
    char names[4][32] = {};
    for (std::uint32_t id = 0; id < 4; ++id) {
        plat::WaveCaps c{};
        ASSERT_EQ(plat::waveOutGetCaps(id, &c), plat::kMmOk);
        std::memcpy(names[id], c.productName, 32);
    }
    struct Case {
        std::int32_t id;
        const char* name;
        std::int32_t expectId;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {1, names[1], 1, {}},
        {0, names[3], 3, {"Changed Audio Device!\nRe-Save Preferences!"}},
        {2, "Gone Device", -1, {"Missing Audio Device!\nCheck Audio Device Setup Options!"}},
        {-1, "", -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs.waveOutIds[0] = c.id;
        std::snprintf(prefs.waveOutNames[0], 32, "%s", c.name);
        const std::int32_t before = engineMessageCount;
        RebindAudioDeviceNames();
        EXPECT_EQ(prefs.waveOutIds[0], c.expectId);
        EXPECT_EQ(MessagesSince(before), c.shown);
    }
    // Under the Asio protocol the ids are not matched against wave device names: id 2 survives
    // although the last case left the slot's name empty.
    prefs.asioProtocol = 1;
    prefs.waveOutIds[0] = 2;
    RebindAudioDeviceNames();
    EXPECT_EQ(prefs.waveOutIds[0], 2);
}

TEST_F(DriverModels, MenusChooseModesAndKeepTheirRules) {
    struct Case {
        std::int32_t current, chosen, expect;
    };
    // Choosing the current mode turns it off, choosing another switches straight to it, so 1 on 1
    // gives 0 and 3 on 2 gives 3. The out-of-range 7 leaves the mode at 0.
    const Case monitor[] = {{0, 1, 1}, {1, 1, 0}, {2, 3, 3}, {3, 3, 0}, {2, 0, 0}, {0, 7, 0}};
    for (const Case& c : monitor) {
        monitorMode = c.current;
        SetMonitorSwitchingMode(c.chosen);
        EXPECT_EQ(monitorMode, c.expect) << c.current << " " << c.chosen;
        EXPECT_EQ(prefs.monitorSwitching, static_cast<std::uint32_t>(c.expect));
    }
    monitorMode = 0;
    // The two options exclude each other in one direction: switching Kesmo on leaves the 24-bit
    // flag set, while switching 24-bit on clears Kesmo.
    prefs.wdm24Bit = 1;
    ToggleKesmoProtocol();
    EXPECT_EQ(prefs.kesmoProtocol, 1u);
    EXPECT_EQ(prefs.wdm24Bit, 1u);
    prefs.wdm24Bit = 0;
    Toggle24BitWdmMultiMedia();
    EXPECT_EQ(prefs.wdm24Bit, 1u);
    EXPECT_EQ(prefs.kesmoProtocol, 0u);
}

// Sizes are rounded up to the next power of two and not below 64: 100 gives 128, 513 gives 1024,
// and exact powers such as 2048 stay.
TEST(AsioDriverModel, BufferPreferencesArePowersOfTwoFromSixtyFour) {
    struct Case {
        std::int32_t preferred;
        std::uint32_t expect;
    };
    for (const Case& c : {Case{100, 128}, {48, 64}, {64, 64}, {1, 64}, {513, 1024}, {2048, 2048}})
        EXPECT_EQ(AsioBufferPreference(c.preferred), c.expect) << c.preferred;

    ASSERT_TRUE(plat::setAudioConfiguration("null"));
    plat::VirtualDriverSetup setup;
    setup.preferredFrames = 100;
    setup.granularity = 1;
    plat::configureVirtualDriver(setup);
    prefs = PrefsRecord{};
    for (std::int32_t d = 0; d < 12; ++d) prefs.waveOutIds[d] = prefs.waveInIds[d] = -1;
    // Two different sizes, neither a power of two, show that opening replaces both with 128 and
    // that closing restores each to its own value.
    prefs.outBufferSamples = 1000, prefs.inBufferSamples = 700;
    char name[32] = {};
    ASSERT_TRUE(plat::driverName(0, name, sizeof name));
    std::snprintf(prefs.asioDriverName, 32, "%s", name);
    prefs.asioProtocol = 1;
    OpenAsioDriver();
    ASSERT_EQ(asioDriverLoaded, 1);
    EXPECT_EQ(prefs.outBufferSamples, 128u);
    EXPECT_EQ(prefs.inBufferSamples, 128u);
    EXPECT_EQ(std::strncmp(prefs.waveOutNames[0], "Asio - ", 7), 0);
    EXPECT_EQ(prefs.waveOutIds[0], 0);
    const std::int32_t before = engineMessageCount;
    // Pair 99 does not exist on the driver, and the failure is reported with the same text as in
    // the wave model.
    EXPECT_EQ(AsioOpenOutput(48000, 24, 99), 1);
    EXPECT_EQ(MessagesSince(before), std::vector<std::string>{std::string(kOutTrouble).substr(0, 120)});
    CloseAsioDriver();
    EXPECT_EQ(prefs.outBufferSamples, 1000u);
    EXPECT_EQ(prefs.inBufferSamples, 700u);
    plat::removeCurrentDriver();
    prefs = PrefsRecord{};
}

TEST(AsioDriverModel, SamplesConvertBothWaysForEachType) {
    // One stereo frame: left 0x12345678 (or 0x1234), right its negative.
    struct Case {
        std::int32_t type;
        // 8 bytes are two 32-bit samples, 4 bytes two 16-bit ones.
        std::uint32_t frameBytes;
        std::vector<std::uint8_t> left;   // driver bytes of the left sample
        std::vector<std::uint8_t> back;   // the ring frame's left sample after the round trip
    };
    // Narrowing drops low bytes and widening fills them with zeros, so the top of the sample
    // survives: 0x12345678 through 24 bits returns as 0x12345600, through 16 bits as 0x12340000.
    // The unlisted type 19 must give silence in the ring.
    const Case cases[] = {
        {18, 8, {0x78, 0x56, 0x34, 0x12}, {0x78, 0x56, 0x34, 0x12}},
        {17, 8, {0x56, 0x34, 0x12}, {0x00, 0x56, 0x34, 0x12}},
        {16, 8, {0x34, 0x12}, {0x00, 0x00, 0x34, 0x12}},
        {18, 4, {0x00, 0x00, 0x34, 0x12}, {0x34, 0x12}},
        {17, 4, {0x00, 0x34, 0x12}, {0x34, 0x12}},
        {16, 4, {0x34, 0x12}, {0x34, 0x12}},
        {19, 8, {}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 10 + static_cast<std::int32_t>(c.frameBytes));
        std::uint8_t ring[16] = {};
        if (c.frameBytes == 8) {
            const std::int32_t l = 0x12345678, r = -0x12345678;
            std::memcpy(ring, &l, 4), std::memcpy(ring + 4, &r, 4);
        } else {
            const std::int16_t l = 0x1234, r = -0x1234;
            std::memcpy(ring, &l, 2), std::memcpy(ring + 2, &r, 2);
        }
        std::uint8_t left[4] = {}, right[4] = {};
        // The frame sits at the ring's end so the read wraps after it.
        std::uint8_t wrapped[16] = {};
        std::memcpy(wrapped + 16 - c.frameBytes, ring, c.frameBytes);
        ConvertRingToDriver(c.type, wrapped, 16, 16 - c.frameBytes, c.frameBytes, left, right, 1);
        EXPECT_EQ(std::vector<std::uint8_t>(left, left + c.left.size()), c.left);
        std::uint8_t out[16] = {};
        ConvertDriverToRing(c.type, left, right, out, 16, 0, c.frameBytes, 1);
        EXPECT_EQ(std::vector<std::uint8_t>(out, out + c.back.size()), c.back);
        // Type 19 yields zeros, which have no sign to check.
        if (c.left.empty()) continue;
        // The right sample keeps its sign through both directions.
        std::uint8_t sign = out[c.frameBytes - 1];
        // Samples are little-endian, so the frame's last byte is the top byte of the right sample:
        // 0xED for -0x12345678, with the sign bit set.
        EXPECT_EQ(sign & 0x80, 0x80);
    }
}

}  // namespace

// The driver popup lists the drivers in twelve rows, the stored one checked
// whatever its case and the empty rows grey; choosing one loads it, and the
// model's menu item then names the first channel's sample format.
TEST(AsioDriverModel, DriverMenuChoosesTheDriverAndTheItemNamesItsFormat) {
    ASSERT_TRUE(plat::setAudioConfiguration("null"));
    const plat::MenuH saved = mainMenu;
    // A private menu stands in for the main one, holding just the items this test needs; the saved
    // handle returns at the end.
    mainMenu = plat::createMenu();
    for (std::uint32_t id : {40266u, 40277u, 40219u}) plat::appendMenu(mainMenu, plat::kMenuString, id, "x");
    char name[32] = {};
    ASSERT_TRUE(plat::driverName(0, name, sizeof name));
    auto itemText = [] {
        char text[80] = {};
        plat::getMenuString(mainMenu, 40266, text, sizeof text, plat::kMenuByCommand);
        return std::string(text);
    };
    // Looked at while open, then left without a choice: nothing changes.
    struct Row {
        std::string text;
        std::uint32_t state;
    };
    // Static because the hook is a plain function without captures. It is cleared so that a
    // repeated run starts empty.
    static std::vector<Row> rows;
    rows.clear();
    plat::setMenuOpenedHook(
        [](void*) {
            const std::vector<plat::OpenMenuLevel> open = plat::openMenuLevels();
            if (open.empty()) return;
            // Rows are copied while the popup is open, since its handle is of no use once the menu
            // has gone.
            for (int i = 0; i < plat::getMenuItemCount(open[0].menu); ++i) {
                char text[48] = {};
                plat::getMenuString(open[0].menu, std::uint32_t(i), text, sizeof text, plat::kMenuByPosition);
                rows.push_back({text, plat::getMenuState(open[0].menu, std::uint32_t(i), plat::kMenuByPosition)});
            }
            plat::endMenu();
            plat::postThreadMessage(plat::currentThreadId(), 0, 0, 0);  // wakes the loop to see it
        },
        nullptr);
    prefs = PrefsRecord{};
    for (char* p = name; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    std::snprintf(prefs.asioDriverName, 32, "%s", name);  // the check ignores case
    // Reads the name again in its own case, for the row text and for the later comparison with the
    // stored choice.
    ASSERT_TRUE(plat::driverName(0, name, sizeof name));
    ShowAsioDriverMenu();
    // Left in place, the hook would close the later popups too, before their queued choice could
    // count.
    plat::setMenuOpenedHook(nullptr, nullptr);
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[0].text, "01: " + std::string(name));
    EXPECT_EQ(rows[0].state & (plat::kMenuChecked | plat::kMenuGrayed), plat::kMenuChecked);
    const std::uint32_t drivers = plat::driverCount();
    EXPECT_EQ(rows[11].text, "12: - - -");
    EXPECT_EQ(rows[11].state & plat::kMenuGrayed, plat::kMenuGrayed);
    // Rows below the driver count can be chosen and the rest are grey. With the check on row 12,
    // this expects fewer than twelve drivers.
    for (std::uint32_t i = 1; i < 12; ++i)
        EXPECT_EQ((rows[i].state & plat::kMenuGrayed) != 0, i >= drivers) << i;
    EXPECT_EQ(prefs.asioProtocol, 0u);
    EXPECT_EQ(asioDriverLoaded, 0);

    struct Case {
        std::int32_t sampleType;
        const char* text;
    };
    for (const Case& c : {Case{18, "Asio Protocol\t{32 Bit Integer LSB Format}"},
                          {17, "Asio Protocol\t{24 Bit Integer LSB Format}"},
                          {16, "Asio Protocol\t{16 Bit Integer LSB Format}"}}) {
        plat::VirtualDriverSetup setup;
        setup.sampleType = c.sampleType;
        plat::configureVirtualDriver(setup);
        prefs = PrefsRecord{};
        // Set so that its clearing can be seen: choosing an Asio driver switches this option off.
        // The stored name "-" likewise has to be replaced by the choice.
        prefs.hiPerformanceMultiMedia = 1;
        std::snprintf(prefs.asioDriverName, 32, "%s", "-");
        // Discards popups recorded earlier, so the count of one below covers this pass alone.
        plat::takeTrackedPopups();
        // Queued before the menu opens, because ShowAsioDriverMenu does not return until the popup
        // is done. The choice 10000 picks the first driver.
        plat::queuePopupChoice(10000);
        ShowAsioDriverMenu();
        const std::vector<plat::TrackedPopup> shown = plat::takeTrackedPopups();
        ASSERT_EQ(shown.size(), 1u);
        ASSERT_EQ(plat::getMenuItemCount(shown[0].menu), -1) << "the popup is gone once chosen";
        EXPECT_STREQ(prefs.asioDriverName, name);
        EXPECT_EQ(prefs.asioProtocol, 1u);
        EXPECT_EQ(prefs.hiPerformanceMultiMedia, 0u);
        EXPECT_EQ(asioDriverLoaded, 1);
        EXPECT_EQ(itemText(), c.text) << c.sampleType;
        EXPECT_EQ(plat::getMenuState(mainMenu, 40266, plat::kMenuByCommand) & plat::kMenuChecked, plat::kMenuChecked);
        // Unloading leaves the protocol flag on, so the item still shows a format part, now
        // unrecognized. The bare text appears when the flag itself is cleared after the loop.
        CloseAsioDriver();
        EXPECT_EQ(itemText(), "Asio Protocol\t{Unrecognized Data Format}");
    }
    prefs.asioProtocol = 0;
    UpdateAsioProtocolMenuText();
    EXPECT_EQ(itemText(), "Asio Protocol");
    plat::removeCurrentDriver();
    plat::destroyMenu(mainMenu);
    mainMenu = saved;
    prefs = PrefsRecord{};
}
