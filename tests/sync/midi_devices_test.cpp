// The MIDI-control devices on the virtual ports: opening them from the
// preferences, the control-in ring and its parser, the soft-synth port rings
// and the incoming MTC decoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/preferences.h"
#include "engine/transport.h"
#include "mixer/ctrl_surfaces.h"
#include "platform/dialogs/dialog_answers.h"
#include "platform/midi/midi.h"
#include "platform/midi/midi_config.h"
#include "platform/midi/virtual_ports.h"
#include "sync/midi_devices.h"
#include "sync/time_formats.h"

namespace {

// Three virtual ports each way, every device closed and unassigned after.
class MidiDevices : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test works on ports 0 to 2. Id 2 is the last that can open, which is why the cases
        // use ids such as 5 and 7 for ports that are not there.
        ASSERT_TRUE(plat::setMidiConfiguration("virtual:3"));
        prefs.midiCtrlInDevice = prefs.midiCtrlOutDevice = prefs.mtcInDevice = prefs.mtcOutDevice = -1;
        midiControlInActive = midiControlOutActive = 0;
        std::memset(&midiControlMaps, 0, sizeof midiControlMaps);
        // In these tests a first word of -1 stands after the last map entry, so putting it in
        // entry 0 leaves the map empty.
        midiControlMaps.controlIn[0].words[0] = -1;
        // Both queues are emptied when taken. Draining them here keeps leftovers of an earlier
        // test out of the exact counts checked later.
        plat::takeDialogRequests();
        for (std::uint32_t p = 0; p < 3; ++p) plat::takeMidiOutput(p);
    }
    // The sync devices may be sharing the control devices' handles, so they are closed before
    // CloseMidiDevices closes those ports.
    void TearDown() override {
        CloseSyncMtcIn();
        CloseSyncMidiOut();
        for (std::int32_t d = 0; d < 3; ++d) CloseSoftSynthMidiIn(d, 0);
        CloseMidiDevices();
        midiControlInActive = midiControlOutActive = 0;
        prefs.midiCtrlInDevice = prefs.midiCtrlOutDevice = prefs.mtcInDevice = prefs.mtcOutDevice = -1;
        // The parser test puts its own function in slot 1. Clearing it here also covers a test
        // that returned early on a failed ASSERT.
        ctrlInActions[1] = nullptr;
        ctrlShiftLatch = ctrlCtrlLatch = ctrlAltLatch = 0;
        plat::takeDialogRequests();
        plat::setMidiConfiguration("virtual");
    }
    // Taking the requests empties the queue, so each call reports only the warnings since the last
    // one. Dialogs with another title are dropped.
    static std::vector<std::string> warnings() {
        std::vector<std::string> out;
        for (const auto& r : plat::takeDialogRequests())
            if (r.title == "WARNING!") out.push_back(r.text);
        return out;
    }
    // Opens the control input on port 1 with an empty map.
    static void openControlIn() {
        // The output side stays unassigned and switched off, so OpenMidiDevices opens only the
        // input and nothing lands in the warning queue for the output. The ASSERT returns from
        // this helper only, not from the calling test.
        prefs.midiCtrlInDevice = 1;
        midiControlInActive = 1;
        OpenMidiDevices();
        ASSERT_NE(midiCtrlInHandle.load(), 0u);
    }
    // Walks from the read to the write position, wrapping at the ring's end, without moving
    // either, so ProcessMidiControlIn can still read the same bytes. Equal positions mean empty.
    // The ring exists only while the devices are open.
    static std::vector<std::uint8_t> unreadBytes() {
        std::vector<std::uint8_t> out;
        for (std::uint32_t r = ctrlInReadPos; r != ctrlInWritePos; r = (r + 1) % kCtrlInRingBytes)
            out.push_back(ctrlInRing.load()[r]);
        return out;
    }
};

TEST_F(MidiDevices, DevicesOpenFromThePreferencesIdsOrWarnAndStayClosed) {
    struct Case {
        const char* name;
        std::int32_t active, device;
        bool opened;
        const char* warning;  // null: none
    };
    const Case cases[] = {
        {"assigned", 1, 2, true, nullptr},
        {"switched off", 0, 2, false, nullptr},
        {"unassigned", 1, -1, false, "Un-Assigned Midi"},
        {"id past the ports", 1, 7, false, "Driver Is Currently Not Available!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Input and output get the same id and switch, so one row checks both directions.
        prefs.midiCtrlInDevice = prefs.midiCtrlOutDevice = c.device;
        midiControlInActive = midiControlOutActive = c.active;
        OpenMidiDevices();
        EXPECT_EQ(midiCtrlInHandle != 0, c.opened);
        EXPECT_EQ(midiCtrlOutHandle != 0, c.opened);
        const auto shown = warnings();
        if (c.warning == nullptr) {
            EXPECT_TRUE(shown.empty());
        } else {
            // One warning per direction, the input's first. The loop relies on that order when it
            // looks for " In " and " Out ".
            ASSERT_EQ(shown.size(), 2u);
            EXPECT_NE(shown[0].find(c.warning), std::string::npos) << shown[0];
            EXPECT_NE(shown[0].find(" In "), std::string::npos) << shown[0];
            EXPECT_NE(shown[1].find(" Out "), std::string::npos) << shown[1];
        }
        if (c.opened) {
            // The out handle is the assigned port's, reset when opened.
            EXPECT_FALSE(plat::takeMidiOutput(2).empty());
            // A short message is packed with the status in the low byte: 0x90, then 64 in bits 8
            // to 15 and 100 in bits 16 to 23, which leaves the port as the bytes 0x90, 64, 100.
            ASSERT_EQ(plat::midiOutShortMsg(midiCtrlOutHandle, 0x90 | 64 << 8 | 100 << 16), plat::kMmOk);
            const auto sent = plat::takeMidiOutput(2);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].bytes, (std::vector<std::uint8_t>{0x90, 64, 100}));
        }
        // Runs for the rows that opened nothing too, so closing has to work on handles that are
        // already 0. The ring goes away with the devices.
        CloseMidiDevices();
        EXPECT_EQ(midiCtrlInHandle.load(), 0u);
        EXPECT_EQ(midiCtrlOutHandle.load(), 0u);
        EXPECT_EQ(ctrlInRing.load(), nullptr);
    }
}

TEST_F(MidiDevices, InjectedMessagesReachTheRingInOrderAndOpeningDropsOldBytes) {
    openControlIn();
    // Covers running status (61, 0 has no status byte of its own), a realtime byte, a quarter
    // frame and a two-byte program change, all in one stream.
    plat::injectMidiInput(1, {0x90, 60, 100, 61, 0, 0xFE, 0xB2, 7, 99, 0xF1, 0x12, 0xC3, 5}, 0);
    // A data byte with no status byte before it has nothing to go with.
    MidiControlInCallback(0, plat::kMidiInData, 0, 0x40 | 0x10 << 8, 0);
    MidiControlInCallback(0, plat::kMidiInData, 0, 0xFE, 0);
    // Each stored message takes three bytes. 61, 0 gets the 0x90 before it written out, 0xC3, 5 is
    // padded with a 0, and neither the 0xFE nor the stray 0x40 leaves a trace.
    EXPECT_EQ(unreadBytes(), (std::vector<std::uint8_t>{0x90, 60, 100, 0x90, 61, 0, 0xB2, 7, 99, 0xC3, 5, 0}));
    EXPECT_EQ(mtcReader.expectedPiece, 0);  // no MTC input here: the quarter frame went nowhere

    // Reopening starts from what arrives next.
    ASSERT_EQ(OpenMidiInDevice(), 0);
    EXPECT_TRUE(unreadBytes().empty());
    plat::injectMidiInput(1, {0x80, 1, 2}, 0);
    EXPECT_EQ(unreadBytes(), (std::vector<std::uint8_t>{0x80, 1, 2}));

    // A full ring keeps the unread messages and loses the newest, counted.
    ctrlInReadPos = ctrlInWritePos.load();
    const std::uint32_t droppedBefore = ctrlInDropped.load();
    // The data bytes carry the message's number, low seven bits first, so the survivors can be
    // told apart. Message 300 is stored as 0xB0, 44, 2.
    for (std::uint32_t i = 0; i < 1100; ++i)
        MidiControlInCallback(0, plat::kMidiInData, 0, 0xB0 | (i & 0x7F) << 8 | (i >> 7) << 16, 0);
    const auto kept = unreadBytes();
    // 1023 messages of three bytes fill 3069 bytes. One three-byte place stays free, because a
    // write position that caught up with the read position would look like an empty ring.
    ASSERT_EQ(kept.size(), kCtrlInRingBytes - 3);
    EXPECT_EQ(kept[1], 0);
    // The second byte from the end is the last kept message's first data byte. Message 1022 gives
    // 126, so the 77 after it were the ones lost.
    EXPECT_EQ(kept[kept.size() - 2], (1022 & 0x7F));
    EXPECT_EQ(ctrlInDropped.load() - droppedBefore, 1100u - 1023u);
}

// The test's actions: what each saw, and whether it takes the message.
struct Seen {
    // data and msb are -1 when the matched entry caught no such value.
    std::int32_t action, data, msb, clearAfter;
};
// Actions take no arguments and return nothing, so they report through this global. The parser
// test clears it before each case.
std::vector<Seen> seen;
// Reads the values the parser left in its globals for the duration of the call, then sets
// ctrlInHandled to say the message was taken.
void recordAction0() {
    seen.push_back({0, ctrlInData, ctrlInDataMsb, ctrlLatchesClearAfter});
    ctrlInHandled = 1;
}
void recordAction1() {
    seen.push_back({1, ctrlInData, ctrlInDataMsb, ctrlLatchesClearAfter});
    ctrlInHandled = 1;
}

// Word 0 holds the pattern's length, words 1 to 12 the slots and word 27 the index into
// ctrlInActions. entry({0xB0, 7, -2, -14}, 3, 0) is a three-byte pattern, and the -14 after it is
// a condition on the entry, not a byte to match.
CtrlMapEntry entry(std::vector<std::int32_t> slots, std::int32_t count, std::int32_t action) {
    CtrlMapEntry e{};
    e.words[0] = count;
    for (std::int32_t i = 1; i <= 12; ++i) e.words[i] = -1;
    for (std::size_t i = 0; i < slots.size(); ++i) e.words[1 + i] = slots[i];
    e.words[24] = -1;
    e.words[27] = action;
    return e;
}

TEST_F(MidiDevices, TheParserMatchesTheMapWaitsForLongPatternsAndDropsTheUnknown) {
    // leftUnread is the number of bytes still in the ring after one parser call. It is nonzero
    // only where a longer pattern waits for its second message.
    struct Case {
        const char* name;
        std::vector<CtrlMapEntry> map;
        std::vector<std::uint8_t> input;
        std::vector<Seen> want;
        std::uint32_t leftUnread;
        std::int32_t shiftAfter = 0;
    };
    // In a pattern -1 accepts a byte without keeping it, -2 catches it as data, -3 as msb, and -4
    // as data with bit 6 flipped: 65 becomes 1 and 3 becomes 67. In the two-message pattern 0xB0,
    // 0x63, 5, 0x62, 9 gives msb 5 and data 9. In the latch case the first 11 finds no latch and
    // is dropped, 10 sets it, and the second 11 then runs action 0.
    const std::vector<Case> cases = {
        {"controller caught as data", {entry({0xB0, 7, -2}, 3, 0)}, {0xB0, 7, 99}, {{0, 99, -1, 0}}, 0},
        {"two-message pattern waits for the second",
         {entry({0xB0, 0x63, -3, 0xB0, 0x62, -2}, 6, 0)}, {0xB0, 0x63, 5}, {}, 3},
        {"two-message pattern once both are in",
         {entry({0xB0, 0x63, -3, 0xB0, 0x62, -2}, 6, 0)}, {0xB0, 0x63, 5, 0x62, 9}, {{0, 9, 5, 0}}, 0},
        {"unknown dropped three bytes at a time", {entry({0xB0, 7, -2}, 3, 0)},
         {0x90, 1, 1, 0x80, 1, 1, 0xB0, 7, 3}, {{0, 3, -1, 0}}, 0},
        {"relative value flips bit 6", {entry({0xB0, 16, -4}, 3, 0)}, {0xB0, 16, 65, 16, 3},
         {{0, 1, -1, 0}, {0, 67, -1, 0}}, 0},
        {"latch set by one entry enables the next",
         {entry({0x90, 10, -1, -11}, 3, 1), entry({0x90, 11, -1, -5, -8}, 3, 0)}, {0x90, 11, 1, 10, 1, 11, 1},
         {{1, -1, -1, 0}, {0, -1, -1, 1}}, 0, 1},
        {"not-consuming entry lets the next one see it",
         {entry({0xB0, -1, -2, -19}, 3, 1), entry({0xB0, 7, -2}, 3, 0)}, {0xB0, 7, 4},
         {{1, 4, -1, 0}, {0, 4, -1, 0}}, 0},
        {"entry needing a box that is not open", {entry({0xB0, 7, -2, -14}, 3, 0)}, {0xB0, 7, 4}, {}, 0},
        {"program change is a whole message", {entry({0xC0, -2}, 2, 0), entry({0xB0, 7, -2}, 3, 0)},
         {0xC0, 3, 0xB0, 7, 8}, {{0, 3, -1, 0}, {0, 8, -1, 0}}, 0},
        {"bad counts are skipped", {entry({0xB0}, 40, 0), entry({0xB0, 7, -2}, -7, 0), entry({0xB0, 7, -2}, 3, 99)},
         {0xB0, 7, 8}, {}, 0},
    };
    ctrlInActions[1] = recordAction1;
    // Slot 0 already holds an action, so it is saved here and put back at the end of the test.
    // TearDown resets only slot 1.
    const CtrlInAction action0 = ctrlInActions[0];
    ctrlInActions[0] = recordAction0;
    openControlIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(&midiControlMaps, 0, sizeof midiControlMaps);
        for (std::size_t i = 0; i < c.map.size(); ++i) midiControlMaps.controlIn[i] = c.map[i];
        // Ends the map after the case's entries. The zeroed entries behind them have a count of 0,
        // not the -1 that marks the end.
        midiControlMaps.controlIn[c.map.size()].words[0] = -1;
        seen.clear();
        // The latch outlives a parser call, and the latch case leaves it at 1, so it has to be
        // cleared for the next case.
        ctrlShiftLatch = 0;
        // Skips what the previous case left unread, such as the three bytes of the waiting
        // pattern, which would otherwise be parsed against the new map.
        ctrlInReadPos = ctrlInWritePos.load();
        plat::injectMidiInput(1, c.input, 0);
        // A single call works through everything in the ring, so cases with several messages need
        // no loop.
        ProcessMidiControlIn();
        ASSERT_EQ(seen.size(), c.want.size());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].action, c.want[i].action);
            EXPECT_EQ(seen[i].data, c.want[i].data);
            EXPECT_EQ(seen[i].msb, c.want[i].msb);
            EXPECT_EQ(seen[i].clearAfter, c.want[i].clearAfter);
        }
        EXPECT_EQ(unreadBytes().size(), c.leftUnread);
        EXPECT_EQ(ctrlShiftLatch, c.shiftAfter);
    }
    // Bank selects are kept per channel and never reach the map; off, nothing is read.
    std::memset(&midiControlMaps, 0, sizeof midiControlMaps);
    // In the cases above -1 accepts whatever byte is there, so this entry would run action 0 for a
    // message that got as far as the map.
    midiControlMaps.controlIn[0] = entry({-1, -1, -1}, 3, 0);
    midiControlMaps.controlIn[1].words[0] = -1;
    seen.clear();
    // Controller 98 is 0x62, so both messages are of the same kind. The status byte's low nibble
    // picks the element: 0xB5 stores 42 in ctrlInPage[5] and 0xB0 stores 5 in ctrlInPage[0].
    plat::injectMidiInput(1, {0xB5, 98, 42, 0xB0, 0x62, 5}, 0);
    ProcessMidiControlIn();
    EXPECT_EQ(ctrlInPage[5], 42);
    EXPECT_EQ(ctrlInPage[0], 5);
    EXPECT_TRUE(seen.empty());
    // Only the switch goes off and the port stays open, so the next message still reaches the ring
    // and its three bytes stay there unread.
    midiControlInActive = 0;
    plat::injectMidiInput(1, {0xB0, 7, 1}, 0);
    ProcessMidiControlIn();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(unreadBytes().size(), 3u);
    ctrlInActions[0] = action0;
}

// Quarter frames of a time; rate is piece 7's rate bits before the hours' bit.
std::vector<std::uint8_t> quarterFrames(std::int32_t h, std::int32_t m, std::int32_t s, std::int32_t f,
                                        std::int32_t rateNibble) {
    // Each time field is split into a low and a high nibble, in the order frames, seconds,
    // minutes, hours. Piece 7 shares its nibble between the rate and the hours' bit 4: hour 17
    // puts 1 in piece 6 and 1 in the lowest bit of piece 7.
    const std::int32_t low[8] = {f & 15, f >> 4, s & 15, s >> 4, m & 15, m >> 4, h & 15, rateNibble | (h >> 4 & 1)};
    std::vector<std::uint8_t> out;
    for (std::int32_t p = 0; p < 8; ++p) {
        out.push_back(0xF1);
        // The piece number goes in the high nibble. Piece 2 of 3 seconds becomes 0x23.
        out.push_back(static_cast<std::uint8_t>(p << 4 | low[p]));
    }
    return out;
}
// One byte per field with hours on top, so 1:02:03 frame 6 is 0x01020306.
std::uint32_t packed(std::uint32_t h, std::uint32_t m, std::uint32_t s, std::uint32_t f) {
    return h << 24 | m << 16 | s << 8 | f;
}

// Eight quarter frames take two frames to arrive, so the time they spell is two frames old when
// piece 7 completes it. Frame 4 is therefore expected as 6, and at 25 frames 0:09:59:23 carries to
// 0:10:00:00. In the last row 0x9 also sets the bit used for the hours, yet the hour must stay 2
// and not become 18.
TEST_F(MidiDevices, IncomingMtcAssemblesAdvancesAndWaitsForTheExpectedPiece) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint32_t want;
        FrameRateCode rate;
    };
    auto then = [](std::vector<std::uint8_t> a, std::vector<std::uint8_t> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Pieces 0 to 3 with zero nibbles. The running time still moves on by one frame at piece 3,
    // from 6 to 7, and does not pick up these unfinished digits.
    const std::vector<std::uint8_t> next4 = {0xF1, 0x00, 0xF1, 0x10, 0xF1, 0x20, 0xF1, 0x30};
    const Case cases[] = {
        {"30 non-drop after piece 7", quarterFrames(1, 2, 3, 4, 0x6), packed(1, 2, 3, 6), 1},
        {"and after the next piece 3", then(quarterFrames(1, 2, 3, 4, 0x6), next4), packed(1, 2, 3, 7), 1},
        {"piece 5 before 4 waits for 4",
         then({0xF1, 0x04, 0xF1, 0x10, 0xF1, 0x23, 0xF1, 0x30, 0xF1, 0x55}, {0xF1, 0x42, 0xF1, 0x50, 0xF1, 0x61, 0xF1, 0x76}),
         packed(1, 2, 3, 6), 1},
        {"25 carries into the minute", quarterFrames(0, 9, 59, 23, 0x2), packed(0, 10, 0, 0), 5},
        {"30 drop skips frames 0 and 1", quarterFrames(0, 0, 59, 28, 0x4), packed(0, 1, 0, 2), 2},
        {"hour 17 at 24", quarterFrames(17, 0, 0, 0, 0x0), packed(17, 0, 0, 2), 6},
        {"hour 17 at 25", quarterFrames(17, 0, 0, 0, 0x2), packed(17, 0, 0, 2), 5},
        {"our own 23.976", quarterFrames(2, 0, 0, 0, 0x9), packed(2, 0, 0, 2), 8},
    };
    prefs.mtcInDevice = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened afresh for each case, since the one with next4 stops halfway through a cycle and
        // the one after it begins again at piece 0.
        ASSERT_EQ(OpenSyncMtcIn(), 0);
        // Without this a case that decoded nothing could pass on the time left by the one before.
        incomingMtcTime = 0;
        plat::injectMidiInput(2, c.bytes, 0);
        EXPECT_EQ(incomingMtcTime.load(), c.want);
        EXPECT_EQ(incomingFrameRate.load(), c.rate);
        CloseSyncMtcIn();
    }
    prefs.mtcInDevice = -1;
    EXPECT_EQ(OpenSyncMtcIn(), 1);
    // The list must hold exactly this text, which also shows that the successful opens in the loop
    // raised no warning.
    EXPECT_EQ(warnings(), (std::vector<std::string>{"Attempt To Open An Un-Assigned Midi In Device!"}));
}

TEST_F(MidiDevices, SyncDevicesOnTheControlPortsShareTheirHandles) {
    openControlIn();
    prefs.midiCtrlOutDevice = prefs.mtcOutDevice = 0;
    // The control output has to be open before OpenSyncMtcOut, or there would be no handle to
    // share.
    midiControlOutActive = 1;
    ASSERT_EQ(OpenMidiOutDevice(), 0);
    prefs.mtcInDevice = 1;
    ASSERT_EQ(OpenSyncMtcIn(), 0);
    EXPECT_EQ(mtcInHandle.load(), midiCtrlInHandle.load());
    ASSERT_EQ(OpenSyncMtcOut(), 0);
    EXPECT_EQ(mtcOutHandle.load(), midiCtrlOutHandle.load());

    incomingMtcTime = 0;
    plat::injectMidiInput(1, quarterFrames(1, 2, 3, 4, 0x6), 0);
    // The bytes came in through the control input's port, so the shared handle has to feed the MTC
    // decoder as well as the ring.
    EXPECT_EQ(incomingMtcTime.load(), packed(1, 2, 3, 6));
    EXPECT_TRUE(unreadBytes().empty());  // quarter frames stay out of the control ring

    // Closing a sync device that shares a handle clears only its own reference. The control ports
    // must stay open and keep working, which the two messages below check.
    CloseSyncMtcIn();
    CloseSyncMidiOut();
    EXPECT_EQ(mtcInHandle.load(), 0u);
    ASSERT_NE(midiCtrlInHandle.load(), 0u);
    ASSERT_NE(midiCtrlOutHandle.load(), 0u);
    plat::injectMidiInput(1, {0x90, 1, 2}, 0);
    EXPECT_EQ(unreadBytes(), (std::vector<std::uint8_t>{0x90, 1, 2}));
    // Empties port 0 of what opening it sent, so the count afterwards is of this one message.
    plat::takeMidiOutput(0);
    ASSERT_EQ(plat::midiOutShortMsg(midiCtrlOutHandle, 0x80 | 1 << 8), plat::kMmOk);
    EXPECT_EQ(plat::takeMidiOutput(0).size(), 1u);

    // Its own port when it is another device.
    prefs.mtcOutDevice = 1;
    ASSERT_EQ(OpenSyncMtcOut(), 0);
    EXPECT_NE(mtcOutHandle.load(), midiCtrlOutHandle.load());
    plat::takeMidiOutput(1);
    // 0xF1 is a two-byte message, so only 0xF1, 0x25 go out and the empty third byte of the packed
    // word is not sent.
    ASSERT_EQ(plat::midiOutShortMsg(mtcOutHandle, 0xF1 | 0x25 << 8), plat::kMmOk);
    const auto sent = plat::takeMidiOutput(1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, (std::vector<std::uint8_t>{0xF1, 0x25}));
}

TEST_F(MidiDevices, SoftSynthPortsStampEventsIntoTheirRing) {
    openControlIn();
    struct Case {
        const char* name;
        std::int32_t device;
        std::int32_t result;
        bool opens;
    };
    // A result of 0 does not always mean a port was opened: id 100 succeeds without one, while -1
    // and 5 fail with 1.
    const Case cases[] = {
        {"none", -1, 1, false},
        {"a module's virtual port", 100, 0, false},
        {"past the ports", 5, 1, false},
        {"a port", 2, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OpenSoftSynthMidiIn(c.device, 3), c.result);
        // Ids outside the table, such as -1, have no element in midiPortHandles to check.
        if (c.device >= 0 && c.device < kMidiPortIds) {
            EXPECT_EQ(midiPortHandles[c.device] != 0, c.opens);
        }
    }
    plat::takeDialogRequests();
    // The play position becomes the time stamp of arriving events, so it is set to a value that is
    // easy to recognise.
    playCursor = 4410;
    const std::uint32_t from = softSynthReadPos[3];
    // A newly opened reader starts at the port's write position and so sees only events that
    // arrive from now on.
    EXPECT_EQ(from, midiPortWritePos[2].load());
    plat::injectMidiInput(2, {0x91, 60, 90, 0xFE, 0xF1, 0x10, 0x81, 60, 0}, 0);
    // Each event takes eight bytes, a four-byte stamp and a message padded to four. The two notes
    // make 16, so the 0xFE and the quarter frame were left out.
    ASSERT_EQ(midiPortWritePos[2].load(), from + 16);
    // The port rings lie one after another in a single block, so port 2's begins two ring lengths
    // in.
    const std::uint8_t* ring = midiPortRings.load() + 2 * kPortRingBytes;
    std::uint32_t stamp = 0;
    std::memcpy(&stamp, ring + from, 4);
    EXPECT_EQ(stamp, 4410u);
    // Starts after the first stamp. The 0x3A, 0x11, 0, 0 in the middle is the second event's
    // stamp, 4410 with its low byte first.
    EXPECT_EQ(std::vector<std::uint8_t>(ring + from + 4, ring + from + 16),
              (std::vector<std::uint8_t>{0x91, 60, 90, 0, 0x3A, 0x11, 0, 0, 0x81, 60, 0, 0}));
    CloseSoftSynthMidiIn(2, 3);
    EXPECT_EQ(midiPortHandles[2].load(), 0u);
    // TearDown does not touch playCursor, so it is put back here.
    playCursor = 0;
}

TEST_F(MidiDevices, SyncDevicesFindTheSmpteSlotsByName) {
    struct Case {
        const char* name;
        std::int32_t ids[3];
        const char* names[3];
        const char* wanted;
        std::int32_t slot;
    };
    // An id of 0 counts as assigned and only -1 does not. In the second row slot 1 has the right
    // name but no device, so slot 2 is found.
    const Case cases[] = {
        {"first assigned slot of that name", {0, 1, 2}, {"Card A", "Card B", "Card B"}, "Card B", 1},
        {"an unassigned slot does not count", {0, -1, 2}, {"Card A", "Card B", "Card B"}, "Card B", 2},
        {"no slot of that name", {0, 1, 2}, {"Card A", "Card B", "Card C"}, "Card D", -1},
        {"the name must match whole", {0, 1, 2}, {"Card", "Card BB", "Card C"}, "Card B", -1},
    };
    // The loop overwrites names and ids that TearDown does not restore, so the whole record is
    // kept and copied back at the end.
    const PrefsRecord saved = prefs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Slots past the third are unassigned and nameless, so only the case's own three can
        // match.
        for (std::int32_t i = 0; i < 12; ++i) {
            prefs.waveOutIds[i] = prefs.waveInIds[i] = i < 3 ? c.ids[i] : -1;
            std::strncpy(prefs.waveOutNames[i], i < 3 ? c.names[i] : "", 31);
            std::strncpy(prefs.waveInNames[i], i < 3 ? c.names[i] : "", 31);
        }
        std::strncpy(prefs.smpteOutDeviceName, c.wanted, 31);
        std::strncpy(prefs.smpteInDeviceName, c.wanted, 31);
        OpenSyncDevices();
        EXPECT_EQ(syncSmpteOutSlot.load(), c.slot);
        EXPECT_EQ(syncSmpteInSlot.load(), c.slot);
        // The long header exists only between OpenSyncDevices and CloseSyncDevices, whether or not
        // a slot was found.
        EXPECT_NE(mtcOutLongHeader.load(), nullptr);
        CloseSyncDevices();
        EXPECT_EQ(mtcOutLongHeader.load(), nullptr);
    }
    prefs = saved;
}

}  // namespace

namespace {

TEST_F(MidiDevices, TheControlInSwitchStaysOnOnlyAfterAGoodOpen) {
    OpenMidiDevices();
    struct Case {
        const char* name;
        std::int32_t device;
        std::int32_t on;
        std::size_t warnings;
    };
    // The good port comes last, so the input is still switched on for the toggle after the loop.
    const Case cases[] = {
        {"unassigned", -1, 0, 1},
        {"a port that does not open", 7, 0, 1},
        {"a port", 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs.midiCtrlInDevice = c.device;
        // Each case starts from off, which makes the toggle below an attempt to switch on.
        midiControlInActive = 0;
        ToggleMidiControlIn();
        // The live switch, the stored preference and the handle must agree. After a failed open
        // all three are off and exactly one warning was shown.
        EXPECT_EQ(midiControlInActive, c.on);
        EXPECT_EQ(prefs.midiControlInActive, static_cast<std::uint32_t>(c.on));
        EXPECT_EQ(midiCtrlInHandle != 0, c.on != 0);
        EXPECT_EQ(warnings().size(), c.warnings);
    }
    // Starting from on, the same call now switches off and closes the port.
    ToggleMidiControlIn();
    EXPECT_EQ(midiControlInActive, 0);
    EXPECT_EQ(midiCtrlInHandle.load(), 0u);
}

}  // namespace
