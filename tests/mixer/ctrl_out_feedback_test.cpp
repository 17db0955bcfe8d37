// Control-out feedback on a virtual port: announcements matched against a
// control-out map of the test's own, and the exact bytes each entry sends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/preferences.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "mixer/value_scaling.h"
#include "platform/midi/midi_config.h"
#include "platform/midi/virtual_ports.h"
#include "sync/midi_devices.h"
#include "sync/time_formats.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Out {
    std::int32_t count;
    std::vector<std::int32_t> slots;
    std::int32_t kind, param;
    std::int32_t valueMin, valueMax, dataMin, dataMax;
    std::int32_t chain = 0, action = 0, page = -1, channelCode = -1, bank = 0;
};

CtrlMapEntry entry(const Out& o) {
    CtrlMapEntry e{};
    e.words[0] = o.count;
    for (std::size_t i = 0; i < o.slots.size(); ++i) e.words[1 + i] = o.slots[i];
    e.words[14] = o.page;
    e.words[15] = o.channelCode;
    e.words[16] = o.bank;
    e.words[17] = o.kind;
    e.words[18] = o.param;
    e.words[19] = o.valueMin;
    e.words[20] = o.valueMax;
    e.words[21] = o.dataMin;
    e.words[22] = o.dataMax;
    e.words[23] = o.chain;
    e.words[24] = -1;
    e.words[27] = o.action;
    return e;
}

class CtrlOut : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(plat::setMidiConfiguration("virtual:3"));
        InitMixer();
        SetFaderTaper(0, 0);
        prefs.midiCtrlOutDevice = 0;
        prefs.midiCtrlInDevice = -1;
        midiControlOutActive = 1;
        OpenMidiDevices();
        ASSERT_NE(midiCtrlOutHandle.load(), 0u);
        startupComplete = 1;
        ctrlOutDirect = 1;
        ctrlBankOffset = 0;
        std::memset(&midiControlMaps, 0, sizeof midiControlMaps);
        midiControlMaps.controlIn[0].words[0] = -1;
        midiControlMaps.controlOut[0].words[0] = -1;
        plat::takeMidiOutput(0);
    }
    void TearDown() override {
        midiControlMaps.controlOut[0].words[0] = -1;
        CloseMidiDevices();
        midiControlOutActive = 0;
        startupComplete = 0;
        ctrlOutDirect = 0;
        prefs.midiCtrlOutDevice = -1;
        std::memset(channelLabels, 0, sizeof channelLabels);
        plat::setMidiConfiguration("virtual");
    }
    static void useMap(const std::vector<Out>& outs) {
        for (std::size_t i = 0; i < outs.size(); ++i) midiControlMaps.controlOut[i] = entry(outs[i]);
        midiControlMaps.controlOut[outs.size()].words[0] = -1;
    }
    static std::vector<Bytes> sent() {
        plat::injectMidiInput(2, {}, 0);  // the driver thread has handed back every header
        std::vector<Bytes> out;
        for (const auto& m : plat::takeMidiOutput(0)) out.push_back(m.bytes);
        return out;
    }
};

TEST_F(CtrlOut, EachEntrySendsItsExactBytes) {
    const Out fader{3, {0xB0, 7, -2}, kChannelInput, 106, 0, 400, 0, 127};
    struct Case {
        const char* name;
        std::vector<Out> map;
        std::int32_t channel, param, value;
        std::vector<Bytes> want;
        const char* label = "";
    };
    Out chained1{2, {0xF0, 1}, -1, 1005, 0, 1, 0, 1};
    chained1.chain = 3;
    chained1.action = 2;
    Out chained2 = chained1;
    chained2.slots = {2, 3};
    chained2.param = 0;
    Out chained3 = chained1;
    chained3.slots = {4, 0xF7};
    chained3.chain = 0;
    chained3.param = 0;
    Out display1{2, {0x90, 1}, -1, 1005, 0, 1, 0, 1};
    display1.chain = 2;
    display1.action = 2;
    Out display2 = display1;
    display2.slots = {0x90, 2};
    display2.chain = 0;
    Out paged = fader;
    paged.page = 5;
    Out ring{3, {0xB0, 0x30, -1024}, kChannelInput, 104, 0, 320, 0, 127};
    ring.action = 3;
    Out label{7, {-2, -2, -2, -2, -2, -2, -2}, -1, 1017, 0, 0, 7, 0};
    label.action = 5;
    label.channelCode = 0;
    Out led{3, {0x90, 0x10, -2}, kChannelInput, 103, 0, 1, 0, 127};
    led.action = 1;
    const std::vector<Case> cases = {
        {"fader at +20 dB", {fader}, 0, 106, 400, {{0xB0, 7, 127}}},
        {"fader at 0 dB", {fader}, 0, 106, 320, {{0xB0, 7, 100}}},
        {"fader just above", {fader}, 0, 106, 321, {{0xB0, 7, 101}}},
        {"no entry answers", {fader}, 0, 105, 320, {}},
        {"another kind", {fader}, 54, 106, 320, {}},
        {"chains 3, 3, 0 make one message", {chained1, chained2, chained3}, 0, 1005, 1, {{0xF0, 1, 2, 3, 4, 0xF7}}},
        {"chain 2 lets the next entry send too", {display1, display2}, 0, 1005, 1, {{0x90, 1}, {0x90, 2}}},
        {"page prefix", {paged}, 0, 106, 400, {{0xB0, 0x62, 5, 0xB0, 7, 127}}},
        {"ring at the default with its centre and mode", {ring}, 0, 104, 160,
         {{0xB0, 0x30, static_cast<std::uint8_t>(std::min(ValueToController(entry(ring), 160) + 1, 127) + 64 + 48)}}},
        {"label centred in its width", {label}, 0, 1017, 0, {{'_', '_', 'K', 'i', 'k', '_', '_'}}, "Kik"},
        {"led off at the minimum", {led}, 0, 103, 0, {{0x90, 0x10, 0}}},
        {"led on", {led}, 0, 103, 1, {{0x90, 0x10, 127}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useMap(c.map);
        std::snprintf(channelLabels[0], sizeof channelLabels[0], "%s", c.label);
        PostCtrlOut(0, c.channel, c.param, c.value);
        EXPECT_EQ(sent(), c.want);
    }
    // Off, or before start-up has completed, nothing goes out.
    useMap({fader});
    for (std::int32_t* word : {&midiControlOutActive, static_cast<std::int32_t*>(nullptr)}) {
        if (word != nullptr) *word = 0;
        else startupComplete = 0;
        PostCtrlOut(0, 0, 106, 400);
        EXPECT_TRUE(sent().empty());
        midiControlOutActive = 1;
        startupComplete = 1;
    }
}

TEST_F(CtrlOut, ABankSendKeepsTheBankOnTheMixerAndABurstArrivesWhole) {
    midiControlMaps.controlIn[0].words[0] = 3;
    midiControlMaps.controlIn[0].words[16] = 8;  // the surface's bank size
    midiControlMaps.controlIn[1].words[0] = -1;
    Out start{1, {0xA0}, -1, 1009, 0, 0, 0, 0};
    start.action = 2;
    Out hot = start;
    hot.slots = {0xA1};
    hot.param = 1003;
    useMap({start, hot});
    ctrlBankOffset = 62;
    SendCtrlOutBank(-1, -1);
    EXPECT_EQ(ctrlBankOffset, 58);
    EXPECT_EQ(sent(), (std::vector<Bytes>{{0xA0}, {0xA1}}));

    const Out fader{3, {0xB0, 7, -2}, kChannelInput, 106, 0, 400, 0, 127};
    useMap({fader});
    for (std::int32_t i = 0; i < 200; ++i) PostCtrlOut(0, 0, 106, i % 2 ? 400 : 0);
    const auto burst = sent();
    ASSERT_EQ(burst.size(), 200u);
    for (std::size_t i = 0; i < burst.size(); ++i) EXPECT_EQ(burst[i], (Bytes{0xB0, 7, static_cast<std::uint8_t>(i % 2 ? 127 : 0)}));
    EXPECT_EQ(ctrlOutRing.refused.load(), 0u);
}

}  // namespace
