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

// One control-out entry in short form, which entry() spreads over the raw words. The count is
// given apart from the slots and is not derived from them, so the two must be kept equal. With the
// defaults an entry chains to nothing, sends no page prefix and is not tied to one channel.
struct Out {
    std::int32_t count;
    std::vector<std::int32_t> slots;
    std::int32_t kind, param;
    std::int32_t valueMin, valueMax, dataMin, dataMax;
    std::int32_t chain = 0, action = 0, page = -1, channelCode = -1, bank = 0;
};

// Words not set here stay zero from the initialiser. The slots start at word 1 and are copied
// without a bound check, so a list must end before word 14, where the page is; the longest used
// here has 12.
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

// Each test gets a freshly opened virtual port and an empty map. A count of -1 ends a map, so
// tests write their entries from index 0 and close them with that mark.
class CtrlOut : public ::testing::Test {
protected:
    void SetUp() override {
        // Three ports are made because sent() injects on input 2 while the feedback is read from
        // output 0.
        ASSERT_TRUE(plat::setMidiConfiguration("virtual:3"));
        InitMixer();
        SetFaderTaper(0, 0);
        prefs.midiCtrlOutDevice = 0;
        prefs.midiCtrlInDevice = -1;
        midiControlOutActive = 1;
        // The ports and the preferences have to be set before this call, since it opens the device
        // they select. The nonzero handle checked next shows that the output really opened.
        OpenMidiDevices();
        ASSERT_NE(midiCtrlOutHandle.load(), 0u);
        startupComplete = 1;
        ctrlOutDirect = 1;
        ctrlBankOffset = 0;
        std::memset(&midiControlMaps, 0, sizeof midiControlMaps);
        midiControlMaps.controlIn[0].words[0] = -1;
        midiControlMaps.controlOut[0].words[0] = -1;
        // Drops whatever opening the port sent, so that the first sent() of a test returns that
        // test's bytes alone.
        plat::takeMidiOutput(0);
    }
    void TearDown() override {
        // The map is ended first, so no entry of the test is left to answer an announcement while
        // the devices close.
        midiControlMaps.controlOut[0].words[0] = -1;
        CloseMidiDevices();
        midiControlOutActive = 0;
        startupComplete = 0;
        ctrlOutDirect = 0;
        prefs.midiCtrlOutDevice = -1;
        std::memset(channelLabels, 0, sizeof channelLabels);
        plat::setMidiConfiguration("virtual");
    }
    // Entries of an earlier, longer map may remain behind the new end mark. The array needs room
    // for one entry more than the list holds.
    static void useMap(const std::vector<Out>& outs) {
        for (std::size_t i = 0; i < outs.size(); ++i) midiControlMaps.controlOut[i] = entry(outs[i]);
        midiControlMaps.controlOut[outs.size()].words[0] = -1;
    }
    // Taking the output also empties it, so each call returns what was sent since the call before.
    static std::vector<Bytes> sent() {
        plat::injectMidiInput(2, {}, 0);  // the driver thread has handed back every header
        std::vector<Bytes> out;
        for (const auto& m : plat::takeMidiOutput(0)) out.push_back(m.bytes);
        return out;
    }
};

TEST_F(CtrlOut, EachEntrySendsItsExactBytes) {
    // The -2 slot is where the scaled value goes: 400 out of 0 to 400 gives 127, and the message
    // is B0 07 7F.
    const Out fader{3, {0xB0, 7, -2}, kChannelInput, 106, 0, 400, 0, 127};
    struct Case {
        const char* name;
        std::vector<Out> map;
        std::int32_t channel, param, value;
        std::vector<Bytes> want;
        const char* label = "";
    };
    // The second and third links carry parameter 0, which the announcement of 1005 does not name.
    // Their bytes are still expected, because chain 3 pulls in the next entry without a match of
    // its own.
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
    // Unlike the links above, both of these keep parameter 1005 and each matches by itself. Chain
    // 2 lets the search go on after the first one, and the result is two messages, not one.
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
    // For text entries the data minimum is the field width. "Kik" in a width of 7 leaves four
    // places, two underscores on each side.
    Out label{7, {-2, -2, -2, -2, -2, -2, -2}, -1, 1017, 0, 0, 7, 0};
    label.action = 5;
    label.channelCode = 0;
    Out led{3, {0x90, 0x10, -2}, kChannelInput, 103, 0, 1, 0, 127};
    led.action = 1;
    // A straight 320 * 127 / 400 would be 101.6, yet 320 must send 100 and 321 must send 101, so
    // these cases pin the conversion at 0 dB. An empty list of wanted messages means that nothing
    // may be sent at all.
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
        // Also clears the label left by the case before when this one gives none.
        std::snprintf(channelLabels[0], sizeof channelLabels[0], "%s", c.label);
        PostCtrlOut(0, c.channel, c.param, c.value);
        EXPECT_EQ(sent(), c.want);
    }
    // Off, or before start-up has completed, nothing goes out.
    useMap({fader});
    // The null pointer stands for startupComplete. Both words are set back after each pass, so
    // each switch is shown to stop the output on its own.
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
    // Eight strips from 62 would reach strip 69. The bank is expected to be pulled back to 58, so
    // that it ends at strip 65.
    ctrlBankOffset = 62;
    SendCtrlOutBank(-1, -1);
    EXPECT_EQ(ctrlBankOffset, 58);
    EXPECT_EQ(sent(), (std::vector<Bytes>{{0xA0}, {0xA1}}));

    const Out fader{3, {0xB0, 7, -2}, kChannelInput, 106, 0, 400, 0, 127};
    useMap({fader});
    // The 200 posts are made without reading the output between them, and the alternating 0 and
    // 127 would show a lost or swapped message. The refused count must stay zero as well.
    for (std::int32_t i = 0; i < 200; ++i) PostCtrlOut(0, 0, 106, i % 2 ? 400 : 0);
    const auto burst = sent();
    ASSERT_EQ(burst.size(), 200u);
    for (std::size_t i = 0; i < burst.size(); ++i) EXPECT_EQ(burst[i], (Bytes{0xB0, 7, static_cast<std::uint8_t>(i % 2 ? 127 : 0)}));
    EXPECT_EQ(ctrlOutRing.refused.load(), 0u);
}

}  // namespace

namespace {

// A raw entry that answers one status id with bytes naming it.
Out statusEntry(std::int32_t id) {
    // The id less 1000 is split into two seven-bit halves, since MIDI data bytes must stay below
    // 128. For 1178 that is 178, sent as F0 32 01 F7.
    Out o{4, {0xF0, (id - 1000) & 0x7F, (id - 1000) >> 7, 0xF7}, -1, id, 0, 1, 0, 1};
    o.action = 2;
    return o;
}
// Must split the id just as statusEntry() does, or the comparisons fail for the wrong reason.
Bytes statusBytes(std::int32_t id) {
    return {0xF0, static_cast<std::uint8_t>((id - 1000) & 0x7F), static_cast<std::uint8_t>((id - 1000) >> 7), 0xF7};
}

TEST_F(CtrlOut, AResendAnnouncesTheStateThenTheBankInOrder) {
    midiControlMaps.controlIn[0].words[0] = 3;
    midiControlMaps.controlIn[0].words[16] = 2;  // a bank of two strips
    midiControlMaps.controlIn[1].words[0] = -1;
    const std::int32_t resend[] = {1018, 1002, 1105, 1104, 1115, 1116, 1117, 1155,
                                   1156, 1157, 1158, 1178, 1159, 1154, 1167, 1008};
    std::vector<Out> map;
    for (std::int32_t id : resend) map.push_back(statusEntry(id));
    // The map's order differs from the order of the wanted messages: these come after all the
    // resend ids here, but 1017 and 1030 are expected once per strip. The sequence therefore comes
    // from the announcements, not from the map.
    for (std::int32_t id : {1009, 1003, 1017, 1030}) map.push_back(statusEntry(id));
    const Out inputFader{3, {0xB0, 7, -2}, kChannelInput, 106, 0, 400, 0, 127};
    const Out outputFader{3, {0xB1, 7, -2}, kChannelOutput, 36, 0, 400, 0, 127};
    map.push_back(inputFader);
    map.push_back(outputFader);
    useMap(map);
    // The offset and both flags start away from zero, so the checks at the end can see that the
    // resend cleared them.
    ctrlBankOffset = 30;
    ctrlUserFlagA = ctrlSection = 1;
    // The two strips get opposite fader values, so their messages can be told apart and a wrong
    // strip order would show.
    mixerParams[0][106] = 400;
    mixerParams[1][106] = 0;
    mixerParams[54][36] = 400;
    ResendCtrlOutState();
    std::vector<Bytes> want;
    for (std::int32_t id : resend) want.push_back(statusBytes(id));
    want.push_back(statusBytes(1009));
    want.push_back(statusBytes(1003));
    for (std::uint8_t fader : {127, 0}) {
        want.push_back({0xB0, 7, fader});
        want.push_back(statusBytes(1017));
        want.push_back(statusBytes(1030));
    }
    // Channel 54 answers through the output entry, after both strips of the bank.
    want.push_back({0xB1, 7, 127});
    EXPECT_EQ(sent(), want);
    EXPECT_EQ(ctrlBankOffset, 0);
    EXPECT_EQ(ctrlUserFlagA, 0);
    EXPECT_EQ(ctrlSection, 0);

    // Switched off, the surface gets the resend and the all-off status, then
    // the port closes with its reset.
    useMap({statusEntry(1018), statusEntry(1027)});
    ToggleMidiControlOut();
    want = {statusBytes(1018), statusBytes(1027)};
    // Controller 123 is All Notes Off, sent once on each of the 16 channels as B0 7B 00 to BF 7B
    // 00.
    for (std::uint8_t c = 0; c < 16; ++c) want.push_back({static_cast<std::uint8_t>(0xB0 | c), 123, 0});
    EXPECT_EQ(sent(), want);
    EXPECT_EQ(midiControlOutActive, 0);
    EXPECT_EQ(midiCtrlOutHandle.load(), 0u);
    // Switches the output on and opens the port again, so that TearDown() finds the state SetUp()
    // left.
    midiControlOutActive = 1;
    ASSERT_EQ(OpenMidiOutDevice(), 0);
}

TEST_F(CtrlOut, TextsAreCentredInTheirFields) {
    struct Case {
        const char* name;
        std::int32_t action, width, selector, value;
        const char* want;
    };
    const Case cases[] = {
        {"pan centre", 6, 5, 0, 160, " 0/0 "},
        {"pan hard left drops its first character", 6, 5, 0, 0, "/-inf"},
        {"key source", 8, 4, 5, 3, "Ch03"},
        {"key source self", 8, 6, 5, 0, " Self "},
        {"short mono name", 8, 6, 9, 1, "L+R -6"},
        {"one character", 8, 1, 10, 2, "3"},
        {"level", 8, 6, 0, 320, " 00.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t n = std::strlen(c.want);
        // There is one -2 slot for each wanted character, so the message is the text itself. The
        // width and the selector travel in the data minimum and maximum.
        Out text{static_cast<std::int32_t>(n), std::vector<std::int32_t>(n, -2), kChannelInput, 104, 0, 320,
                 c.width, c.selector};
        text.action = c.action;
        useMap({text});
        PostCtrlOut(0, 0, 104, c.value);
        const auto got = sent();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(std::string(got[0].begin(), got[0].end()), c.want);
    }
}

TEST_F(CtrlOut, TheHotStripChannelAndLongChainsStayInBounds) {
    // Channel 0xFFFF is the channel shown at the hot strip.
    std::int32_t order[kMixerChannels];
    for (std::int32_t i = 0; i < kMixerChannels; ++i) order[i] = i;
    // Swapping 3 and 7 makes strip and channel numbers differ at the hot strip, while each channel
    // still appears once. An entry with channel code 3 must still answer.
    order[3] = 7;
    order[7] = 3;
    SetMixerChannelOrder(order);
    hotStrip = 3;
    Out fader{3, {0xB0, 7, -2}, kChannelInput, 106, 0, 400, 0, 127};
    fader.channelCode = 3;
    useMap({fader});
    PostCtrlOut(0, -1, 106, 400);
    EXPECT_EQ(sent(), (std::vector<Bytes>{{0xB0, 7, 127}}));
    // TearDown() does not restore the order or the hot strip, so both are put back here.
    for (std::int32_t i = 0; i < kMixerChannels; ++i) order[i] = i;
    SetMixerChannelOrder(order);
    hotStrip = 0;

    // A chain longer than the block goes in pieces at entry boundaries.
    Out link{12, std::vector<std::int32_t>(12, 0x11), -1, 1005, 0, 1, 0, 1};
    link.action = 2;
    link.chain = 3;
    std::vector<Out> chain(200, link);
    // The last link ends the chain; without this it would ask for a further entry where the map
    // has its end mark.
    chain.back().chain = 0;
    useMap(chain);
    PostCtrlOut(0, 0, 1005, 1);
    const auto pieces = sent();
    std::size_t total = 0;
    for (const Bytes& piece : pieces) {
        EXPECT_LE(piece.size(), kCtrlOutLongBytes);
        // Each link sends 12 bytes, so a piece that is not a multiple of 12 would have cut an
        // entry in two.
        EXPECT_EQ(piece.size() % 12, 0u);
        total += piece.size();
    }
    // 200 links of 12 bytes make 2400, so no link was dropped or sent twice where the pieces join.
    EXPECT_EQ(total, 2400u);
    EXPECT_GE(pieces.size(), 2u);
}

}  // namespace
