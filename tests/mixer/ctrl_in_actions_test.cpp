// Control-in actions and command buttons on the virtual ports: messages into
// the control input (port 1), parsed on the test's thread, and the feedback
// bytes the control output (port 0) sends back.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/preferences.h"
#include "app/worker_threads.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/value_scaling.h"
#include "platform/midi/midi_config.h"
#include "platform/midi/virtual_ports.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/ui/window_class.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "sync/midi_devices.h"
#include "sync/time_formats.h"
#include "tests/mixer/mixer_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One control-in entry; slots after the pattern are modifier codes.
struct In {
    std::vector<std::int32_t> slots;
    std::int32_t count;
    std::int32_t action, kind, param;
    std::int32_t valueMin = 0, valueMax = 1, dataMin = 0, dataMax = 127;
    std::int32_t channelCode = 0, bank = 0, echo = 0, page = -1, pageChannel = 0;
    std::int32_t condition = -1;
};

CtrlMapEntry inEntry(const In& in) {
    CtrlMapEntry e{};
    e.words[kCtrlCount] = in.count;
    for (std::int32_t i = 0; i < 12; ++i) e.words[kCtrlSlots + i] = -1;
    for (std::size_t i = 0; i < in.slots.size(); ++i) e.words[kCtrlSlots + i] = in.slots[i];
    e.words[kCtrlPageChannel] = in.pageChannel;
    e.words[kCtrlPage] = in.page;
    e.words[kCtrlChannelCode] = in.channelCode;
    e.words[kCtrlBank] = in.bank;
    e.words[kCtrlKind] = in.kind;
    e.words[kCtrlParam] = in.param;
    e.words[kCtrlValueMin] = in.valueMin;
    e.words[kCtrlValueMax] = in.valueMax;
    e.words[kCtrlDataMin] = in.dataMin;
    e.words[kCtrlDataMax] = in.dataMax;
    e.words[kCtrlEcho] = in.echo;
    e.words[kCtrlCondition] = in.condition;
    e.words[kCtrlAction] = in.action;
    return e;
}

// A raw control-out entry answering one status id with fixed bytes and, at a
// -2 slot, the on or off byte of the announced value.
CtrlMapEntry ledEntry(std::int32_t status, std::uint8_t note) {
    CtrlMapEntry e{};
    e.words[kCtrlCount] = 3;
    e.words[1] = 0x90;
    e.words[2] = note;
    e.words[3] = -2;
    e.words[kCtrlPage] = -1;
    e.words[kCtrlChannelCode] = -1;
    e.words[kCtrlKind] = -1;
    e.words[kCtrlParam] = status;
    e.words[kCtrlValueMin] = 0;
    e.words[kCtrlValueMax] = 1;
    e.words[kCtrlDataMin] = 0;
    e.words[kCtrlDataMax] = 127;
    e.words[kCtrlCondition] = -1;
    e.words[kCtrlAction] = 1;
    return e;
}

constexpr std::int32_t kFaderMax = 400;

class CtrlIn : public MixerFixture {
protected:
    void SetUp() override {
        MixerFixture::SetUp();
        ASSERT_TRUE(plat::setMidiConfiguration("virtual:3"));
        SetFaderTaper(0, 0);
        prefs.midiCtrlInDevice = 1;
        prefs.midiCtrlOutDevice = 0;
        midiControlInActive = midiControlOutActive = 1;
        std::memset(&midiControlMaps, 0, sizeof midiControlMaps);
        midiControlMaps.controlIn[0].words[0] = -1;
        midiControlMaps.controlOut[0].words[0] = -1;
        OpenMidiDevices();
        ASSERT_NE(midiCtrlInHandle.load(), 0u);
        ASSERT_NE(midiCtrlOutHandle.load(), 0u);
        startupComplete = 1;
        ctrlOutDirect = 1;
        resetController();
        plat::takeMidiOutput(0);
    }
    void TearDown() override {
        CloseMidiDevices();
        midiControlInActive = midiControlOutActive = 0;
        prefs.midiCtrlInDevice = prefs.midiCtrlOutDevice = -1;
        startupComplete = 0;
        ctrlOutDirect = 0;
        ctrlInFadersOff = 0;
        resetController();
        engineState = kEngineIdle;
        postStopAction = 0;
        relocatePosition = 0;
        mtCursor = MtCursorState{};
        mtMarks = MarkedArea{};
        std::memset(trackLayer, 0, sizeof trackLayer);
        plat::setMidiConfiguration("virtual");
        MixerFixture::TearDown();
    }
    static void resetController() {
        ctrlBankOffset = ctrlBankStepMode = ctrlSection = ctrlPreviousSection = 0;
        ctrlUserFlagA = ctrlUserFlagB = 0;
        ctrlShiftLatch = ctrlCtrlLatch = ctrlAltLatch = 0;
        ctrlLatchesClearAfter = ctrlEchoOnly = 0;
        for (std::int32_t& page : ctrlInPage) page = 0;
    }
    static void useMap(const std::vector<CtrlMapEntry>& in, const std::vector<CtrlMapEntry>& out = {}) {
        for (std::size_t i = 0; i < in.size(); ++i) midiControlMaps.controlIn[i] = in[i];
        midiControlMaps.controlIn[in.size()].words[0] = -1;
        for (std::size_t i = 0; i < out.size(); ++i) midiControlMaps.controlOut[i] = out[i];
        midiControlMaps.controlOut[out.size()].words[0] = -1;
    }
    // The bytes arrive as from the surface; the parser runs here.
    static void send(const Bytes& bytes) {
        plat::injectMidiInput(1, bytes, 0);
        ProcessMidiControlIn();
    }
    static std::uint32_t unread() {
        return (ctrlInWritePos.load() + kCtrlInRingBytes - ctrlInReadPos.load()) % kCtrlInRingBytes;
    }
    static std::vector<Bytes> sent() {
        plat::injectMidiInput(2, {}, 0);  // the driver thread has handed back every header
        std::vector<Bytes> out;
        for (const auto& m : plat::takeMidiOutput(0)) out.push_back(m.bytes);
        return out;
    }
};

const In kFader{{0xB0, 7, -2}, 3, 0, kChannelInput, kInParamFader, 0, kFaderMax, 0, 127};

TEST_F(CtrlIn, ParameterActionsScaleNudgeAndFollowTheirEntries) {
    // Data 101 is 0 dB on the Standard Log taper.
    useMap({inEntry(kFader)});
    send({0xB0, 7, 101});
    EXPECT_EQ(mixerParams[0][kInParamFader], 320);
    // 14-bit data: the high byte counts 128.
    In fine = kFader;
    fine.slots = {0xB0, 8, -3, 0xB0, 9, -2};
    fine.count = 6;
    fine.param = kInParamPan;
    fine.valueMax = 320;
    fine.dataMax = 16383;
    useMap({inEntry(fine)});
    send({0xB0, 8, 64, 0xB0, 9, 0});
    EXPECT_EQ(mixerParams[0][kInParamPan], ControllerToValue(inEntry(fine), 64 * 128));

    // A relative encoder: bit 6 inverted on the way in, then set means up.
    In nudge{{0xB0, 16, -4}, 3, 3, kChannelInput, kInParamPan, 0, 320, 0, 127};
    useMap({inEntry(nudge)});
    const std::int32_t step = ControllerToValue(inEntry(nudge), 1);
    ASSERT_GT(step, 0);
    mixerParams[0][kInParamPan] = 160;
    send({0xB0, 16, 0x41});
    EXPECT_EQ(mixerParams[0][kInParamPan], 160 - step);
    send({0xB0, 16, 0x01});
    send({0xB0, 16, 0x01});
    EXPECT_EQ(mixerParams[0][kInParamPan], 160 + step);

    // Switches: no data toggles, data follows the button.
    In toggle{{0x90, 20}, 2, 1, kChannelInput, kInParamMute};
    In button{{0x90, 21, -2}, 3, 1, kChannelInput, kInParamMute};
    useMap({inEntry(toggle), inEntry(button)});
    struct Case {
        Bytes message;
        std::int32_t mute;
    };
    mixerParams[0][kInParamMute] = 0;
    for (const Case& c : {Case{{0x90, 20, 127}, 1}, Case{{0x90, 20, 0}, 0}, Case{{0x90, 21, 127}, 1}, Case{{0x90, 21, 5}, 1},
                          Case{{0x90, 21, 0}, 0}}) {
        send(c.message);
        EXPECT_EQ(mixerParams[0][kInParamMute], c.mute);
    }
}

TEST_F(CtrlIn, EntriesFallThroughOnPageKindAndFilters) {
    // Pages 5 and 6 share a pattern: controller 98 on channel 1 picks one.
    In page5 = kFader, page6 = kFader;
    page5.page = 5;
    page6.page = 6;
    page6.channelCode = 1;
    useMap({inEntry(page6), inEntry(page5)});
    send({0xB0, 0x62, 5});
    EXPECT_EQ(ctrlInPage[0], 5);
    mixerParams[1][kInParamFader] = 0;
    send({0xB0, 7, 127});
    EXPECT_EQ(mixerParams[0][kInParamFader], kFaderMax);
    EXPECT_EQ(mixerParams[1][kInParamFader], 0);

    // An input entry over a strip that shows a return lets the return entry act.
    In inputAtBank = kFader;
    inputAtBank.bank = 1;
    In returnAtBank = inputAtBank;
    returnAtBank.kind = kChannelReturn;
    returnAtBank.param = 47;
    useMap({inEntry(inputAtBank), inEntry(returnAtBank)});
    ctrlBankOffset = 48;
    mixerParams[48][47] = 0;
    send({0xB0, 7, 127});
    EXPECT_EQ(mixerParams[48][47], kFaderMax);
    // A bank offset past the strips still names the last strip.
    ctrlBankOffset = 70;
    In output = inputAtBank;
    output.kind = kChannelOutput;
    output.param = kOutParamFader;
    output.channelCode = 3;
    useMap({inEntry(output)});
    send({0xB0, 7, 0});
    EXPECT_EQ(mixerParams[65][kOutParamFader], 0);
    ctrlBankOffset = 0;

    // "Faders Off" leaves fader messages to the entries after them.
    In pan = kFader;
    pan.param = kInParamPan;
    pan.valueMax = 320;
    pan.channelCode = 2;
    useMap({inEntry(kFader), inEntry(pan)});
    ctrlInFadersOff = 1;
    mixerParams[0][kInParamFader] = 100;
    send({0xB0, 7, 127});
    EXPECT_EQ(mixerParams[0][kInParamFader], 100);
    EXPECT_EQ(mixerParams[2][kInParamPan], 320);
    EXPECT_EQ(unread(), 0u);

    // Entries whose words index past the tables act as empty slots.
    In badCondition = kFader, badPage = kFader, badAction = kFader;
    badCondition.condition = 12;
    badPage.page = 0;
    badPage.pageChannel = 16;
    badAction.action = 14;
    for (const In& bad : {badCondition, badPage, badAction}) {
        useMap({inEntry(bad)});
        ctrlInFadersOff = 0;
        mixerParams[0][kInParamFader] = 100;
        send({0xB0, 7, 127});
        EXPECT_EQ(mixerParams[0][kInParamFader], 100);
        EXPECT_EQ(unread(), 0u);  // dropped as unknown
    }
    // Conditions compare unsigned: a negative word is above every small maximum.
    In conditioned = kFader;
    conditioned.condition = 1;  // ctrlSection
    useMap({inEntry(conditioned)});
    midiControlMaps.controlIn[0].words[kCtrlConditionMin] = 0;
    midiControlMaps.controlIn[0].words[kCtrlConditionMax] = 3;
    ctrlSection = -1;
    send({0xB0, 7, 127});
    EXPECT_EQ(mixerParams[0][kInParamFader], 100);
    ctrlSection = 2;
    send({0xB0, 7, 127});
    EXPECT_EQ(mixerParams[0][kInParamFader], kFaderMax);
}

// The surface's messages are parsed on a thread of their own while the menu
// flips the filters and the interface announces changes: the switches and the
// solo's echo suppression are shared between the two.
TEST_F(CtrlIn, FiltersFlipAndAnnouncementsGoWhileTheControlInThreadParses) {
    In solo{{0x90, 30}, 2, 2, kChannelInput, kInParamSolo};
    solo.channelCode = 4;
    useMap({inEntry(kFader), inEntry(solo)}, {ledEntry(kInParamFader, 0x10)});
    mixerParams[4][kInParamSolo] = 0;
    constexpr int kRounds = 200;  // even: every switch ends where it began
    std::thread controlIn([] {
        for (int i = 0; i < kRounds; ++i) {
            send({0xB0, 7, static_cast<std::uint8_t>(i & 0x7F)});
            send({0x90, 30, 127});
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        ToggleMidiControlFilter(0, 1);
        ToggleMidiControlFilter(1, 1);
        PostCtrlOut(0, 0, kInParamFader, 1);
    }
    controlIn.join();
    EXPECT_EQ(ctrlInFadersOff.load(), 0);
    EXPECT_EQ(ctrlOutFadersOff.load(), 0);
    EXPECT_EQ(ctrlOutSuppressed.load(), 0);
    EXPECT_EQ(mixerParams[4][kInParamSolo], 0);
    EXPECT_EQ(soloCount.load(), 0);
    send({0xB0, 7, 127});
    EXPECT_EQ(mixerParams[0][kInParamFader], kFaderMax);
}

TEST_F(CtrlIn, SolosBanksAndSections) {
    // A solo with the Ctrl latch set clears every solo and the latch.
    In solo{{0x90, 30}, 2, 2, kChannelInput, kInParamSolo};
    solo.channelCode = 4;
    useMap({inEntry(solo)}, {ledEntry(1116, 0x16)});
    send({0x90, 30, 127});
    EXPECT_EQ(mixerParams[4][kInParamSolo], 1);
    EXPECT_EQ(soloCount.load(), 1);
    ctrlCtrlLatch = 1;
    plat::takeMidiOutput(0);
    send({0x90, 30, 127});
    EXPECT_EQ(soloCount.load(), 0);
    EXPECT_EQ(mixerParams[4][kInParamSolo], 0);
    EXPECT_EQ(ctrlCtrlLatch, 0);
    EXPECT_EQ(sent(), (std::vector<Bytes>{{0x90, 0x16, 0}}));

    // Bank moves: by the bank in mode 1, never past 66 - size or below 0.
    struct Case {
        const char* name;
        std::int32_t action, mode, from, valueMin, valueMax, to;
    };
    const Case cases[] = {
        {"up by a bank stops at 58", 6, 1, 56, 0, 0, 58},
        {"up by one", 6, 0, 56, 0, 0, 57},
        {"down by a bank stops at 0", 5, 1, 5, 0, 0, 0},
        {"step up by the bank", 9, 0, 8, 1, 1, 16},
        {"step down by one", 9, 1, 8, 0, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        In bank{{0x90, 40}, 2, c.action, 0, 0, c.valueMin, c.valueMax};
        bank.bank = 8;
        useMap({inEntry(bank)});
        ctrlBankStepMode = c.mode;
        ctrlBankOffset = c.from;
        send({0x90, 40, 127});
        EXPECT_EQ(ctrlBankOffset, c.to);
    }

    // A section step within its range; one outside changes nothing.
    In section{{0xB0, 50, -2}, 3, 8, 0, 0, 0, 5, 1, 3};
    useMap({inEntry(section)});
    ctrlSection = 2;
    send({0xB0, 50, 0x42});  // up by 2
    EXPECT_EQ(ctrlSection, 4);
    EXPECT_EQ(ctrlPreviousSection, 2);
    send({0xB0, 50, 0x43});  // 7 is past the maximum
    EXPECT_EQ(ctrlSection, 4);
    send({0xB0, 50, 0x09});  // down by 9, held to the data maximum 3
    EXPECT_EQ(ctrlSection, 1);
}

// Stands in for the main window: runs the presses posted to it.
plat::LResult ControlCommandProc(plat::WindowH w, std::uint32_t m, plat::WParam wp, plat::LParam lp) {
    if (m != MsgMidiControlCommand) return plat::defWindowProc(w, m, wp, lp);
    RunMidiControlCommand(static_cast<std::int32_t>(wp), static_cast<std::int32_t>(lp));
    return 0;
}

// For a test's span the main window is one that runs the posted presses.
struct MainWindowStandIn {
    plat::WindowH saved = mainHwnd;
    MainWindowStandIn() {
        plat::WindowClass wc;
        wc.className = "CTRL_IN_TEST_MAIN";
        wc.proc = ControlCommandProc;
        plat::registerClass(wc);
        mainHwnd = plat::createWindow(0, "CTRL_IN_TEST_MAIN", "", plat::kStylePopup, 0, 0, 10, 10, 0, 0, 0, nullptr);
    }
    ~MainWindowStandIn() {
        if (mainHwnd != 0) plat::destroyWindow(mainHwnd);
        mainHwnd = saved;
    }
    MainWindowStandIn(const MainWindowStandIn&) = delete;
    MainWindowStandIn& operator=(const MainWindowStandIn&) = delete;
};

TEST_F(CtrlIn, JogsStayInsideTheTimeline) {
    const MainWindowStandIn standIn;
    ASSERT_NE(mainHwnd, 0u);
    struct Case {
        const char* name;
        std::uint32_t from;
        std::uint8_t data;  // after the relative decoding
        std::int32_t valueMin, valueMax;
        std::uint32_t to;
    };
    mtView.samplesPerPixel = 1024;
    const Case cases[] = {
        {"forward four times a pixel step at this zoom", 1000, 0x42, 0, -1, 1000 + 2 * 1024 * 4},
        {"back past the start", 1000, 0x02, 0, -1, 0},
        {"forward past the timeline end", 0xEFFFFF00u, 0x7F, 0, -1, 0xF0000000u},
        {"a signed minimum below 0 is 0", 100, 0x01, -50000, -1, 0},
        {"held by the entry's maximum", 0, 0x7F, 0, 5000, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        In jog{{0xB0, 60, -2}, 3, 4, 0, 0, c.valueMin, c.valueMax};
        useMap({inEntry(jog)});
        mtCursor.cursor = c.from;
        send({0xB0, 60, c.data});
        plat::pumpUntilIdle();  // the main window moves the cursor
        EXPECT_EQ(mtCursor.cursor, c.to);
        EXPECT_EQ(mtCursor.playStart, c.to);
    }
    // A mark edge being set follows the cursor.
    In jog{{0xB0, 60, -2}, 3, 4, 0, 0, 0, -1};
    useMap({inEntry(jog)});
    mtCursor.cursor = 8192;
    mtMarks.markBegin = 8192;
    mtMarks.markEnd = 50000;
    mtMarks.markEdge = 1;
    send({0xB0, 60, 0x41});
    plat::pumpUntilIdle();
    EXPECT_EQ(mtMarks.markBegin, 8192u + 4096u);
    EXPECT_EQ(mtMarks.markEnd, 50000u);
    // Moves sent before the main window runs are run one by one, in order:
    // back past the start, then forward.
    mtMarks = MarkedArea{};
    mtCursor.cursor = 1000;
    send({0xB0, 60, 0x01});
    send({0xB0, 60, 0x41});
    plat::pumpUntilIdle();
    EXPECT_EQ(mtCursor.cursor, 4096u);
}

TEST_F(CtrlIn, CommandButtonsRunOnPressAndEchoTheirState) {
    In flagA{{0x90, 70, -2}, 3, 13, 0, 1104};
    flagA.echo = 1;
    In echoOnly = flagA;
    echoOnly.slots = {0x90, 71, -2, -10};
    useMap({inEntry(flagA), inEntry(echoOnly)}, {ledEntry(1104, 0x46)});
    struct Case {
        const char* name;
        Bytes message;
        std::int32_t flag;
        Bytes echo;
    };
    const Case cases[] = {
        {"a press runs and echoes the new state", {0x90, 70, 127}, 1, {0x90, 0x46, 127}},
        {"its release only echoes the value minimum", {0x90, 70, 0}, 1, {0x90, 0x46, 0}},
        {"a second press toggles back and echoes it", {0x90, 70, 127}, 0, {0x90, 0x46, 0}},
        {"echo only: nothing runs", {0x90, 71, 127}, 0, {0x90, 0x46, 127}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        send(c.message);
        EXPECT_EQ(ctrlUserFlagA, c.flag);
        EXPECT_EQ(sent(), std::vector<Bytes>{c.echo});
        EXPECT_EQ(ctrlEchoOnly, 0);
    }
}

// The switches are flipped by the main window, which echoes their new state;
// select mode held by a controller selection stays as it is, unechoed.
TEST_F(CtrlIn, SwitchesFlipOnTheMainWindowAndEchoTheirNewState) {
    const MainWindowStandIn standIn;
    ASSERT_NE(mainHwnd, 0u);
    In select{{0x90, 82}, 2, 13, 0, 1155};
    select.echo = 1;
    useMap({inEntry(select)}, {ledEntry(1155, 0x52)});
    struct Case {
        const char* name;
        std::int32_t before, heldBySelection, after;
        std::vector<Bytes> echo;
    };
    const Case cases[] = {
        {"select mode on", 0, 0, 1, {{0x90, 0x52, 127}}},
        {"select mode off", 1, 0, 0, {{0x90, 0x52, 0}}},
        {"held by a controller selection", 0, 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selectMode = c.before;
        controllerSelectMode = c.heldBySelection;
        send({0x90, 82, 127});
        EXPECT_EQ(selectMode, c.before);  // not yet: the main window flips it
        EXPECT_TRUE(sent().empty());
        plat::pumpUntilIdle();
        EXPECT_EQ(selectMode, c.after);
        // The switch tells the controller itself as well; the last word is the new state.
        const std::vector<Bytes> out = sent();
        EXPECT_EQ(out.empty() ? out : std::vector<Bytes>{out.back()}, c.echo);
    }
    controllerSelectMode = 0;
    selectMode = 0;
}

// A command the main window runs for a press clears the latches as that
// press's entry asked, though the next message matched another entry
// before the main window came to it.
TEST_F(CtrlIn, APostedCommandClearsTheLatchesAsItsOwnPressAsked) {
    const MainWindowStandIn standIn;
    ASSERT_NE(mainHwnd, 0u);
    const std::uint32_t savedZoom = mtView.samplesPerPixel;
    mtView.samplesPerPixel = 1;  // the zoom in has nothing to do
    struct Case {
        const char* name;
        bool pressAsks, nextAsks;
        std::int32_t shiftAfter;
    };
    const Case cases[] = {
        {"the press asks, the fader move after it does not", true, false, 0},
        {"the fader move asks, the press before it does not", false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        In zoomIn{{0x90, 90, -2}, 3, 13, 0, 1106};
        if (c.pressAsks) zoomIn.slots.push_back(-8);
        In fader = kFader;
        if (c.nextAsks) fader.slots.push_back(-8);
        useMap({inEntry(zoomIn), inEntry(fader)}, {ledEntry(1115, 0x60)});
        ctrlShiftLatch = 1;
        send({0x90, 90, 127});
        send({0xB0, 7, 101});
        EXPECT_EQ(ctrlShiftLatch, 1);  // the press's end steps are the main window's
        plat::pumpUntilIdle();
        EXPECT_EQ(ctrlShiftLatch, c.shiftAfter);
        const std::vector<Bytes> lamp = c.shiftAfter == 0 ? std::vector<Bytes>{{0x90, 0x60, 0}} : std::vector<Bytes>{};
        EXPECT_EQ(sent(), lamp);
    }
    mtView.samplesPerPixel = savedZoom;
    ctrlShiftLatch = 0;
}

TEST_F(CtrlIn, TenSecondsBackLocatesOrRestartsPlayAndLayerStepsStopAtTheEnds) {
    sessionSampleRate = 44100;
    const MainWindowStandIn standIn;
    ASSERT_NE(mainHwnd, 0u);
    In back{{0x90, 80}, 2, 13, 0, 1113};
    useMap({inEntry(back)});
    struct Case {
        const char* name;
        std::int32_t state, running;
        std::uint32_t cursor;
        std::int32_t mouseRestart;  // the x a restart at the mouse left, 0 none
        std::uint32_t wantCursor;
        std::int32_t wantAction, wantRelocate;
    };
    const Case cases[] = {
        {"stopped: a locate", kEngineIdle, 0, 600000, 0, 600000 - 441000, 0, 0},
        {"stopped near the start: to 0", kEngineIdle, 0, 1000, 0, 0, 0, 0},
        {"playing: play restarts there", kEngineMtPlay, 1, 600000, 0, 600000, kAfterStopRestartPlay, 600000 - 441000},
        {"playing after a restart at the mouse: there, not at the mouse", kEngineMtPlay, 1, 600000, 321, 600000,
         kAfterStopRestartPlay, 600000 - 441000},
        {"recording: nothing", kEngineRecording, 1, 600000, 0, 600000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engineState = c.state;
        engineRunning = c.running;
        mtCursor.cursor = c.cursor;
        postStopAction = 0;
        postStopArgs[0] = c.mouseRestart;
        relocatePosition = 0;
        // A turning clock leaves the stop to the interface thread: the request is what shows.
        workerThreads[kTransportClockThread].busy = 1;
        send({0x90, 80, 127});
        // The press is the main window's to run.
        EXPECT_EQ(mtCursor.cursor, c.cursor);
        EXPECT_EQ(postStopAction, 0);
        plat::pumpUntilIdle();
        workerThreads[kTransportClockThread].busy = 0;
        EXPECT_EQ(engineStopReason.load(), c.wantAction != 0 ? 1 : 0);
        EXPECT_EQ(mtCursor.cursor, c.wantCursor);
        EXPECT_EQ(postStopAction, c.wantAction);
        EXPECT_EQ(relocatePosition, c.wantRelocate);
        // A restart goes to the relocate position only when no mouse x is left.
        if (c.wantAction == kAfterStopRestartPlay) {
            EXPECT_EQ(postStopArgs[0], 0);
        }
        engineStopReason = 0;
    }
    engineRunning = 0;
    engineState = kEngineIdle;
    postStopArgs[0] = 0;

    // Track layers: steps stop at 0 and 3; a strip past the mixer does nothing.
    // The main window selects the layer, then echoes the state: the new layer
    // for a step, the one before for a choice, the value maximum past the mixer.
    for (std::int32_t r = 0; r < kMtTrackCount; ++r) trackOrder[r] = r;
    struct Layer {
        const char* name;
        std::int32_t how, channelCode;
        std::uint8_t data;
        std::uint32_t from, to;
        std::uint8_t lamp;  // lit for a state other than 0
    };
    const Layer layers[] = {
        {"down from layer 0", -14, 5, 0x01, 0, 0, 0},
        {"up from layer 0", -14, 5, 0x41, 0, 1, 127},
        {"up past layer 3", -15, 5, 0x41, 3, 3, 127},
        {"a chosen layer", 2, 5, 0x41, 0, 2, 0},
        {"strip 66", 2, 66, 0x41, 0, 0, 127},
    };
    for (const Layer& c : layers) {
        SCOPED_TRACE(c.name);
        In layer{{0xB0, 81, -2}, 3, 13, 0, 1177, 0, 4};
        layer.dataMax = c.how;
        layer.channelCode = c.channelCode;
        layer.echo = 1;
        useMap({inEntry(layer)}, {ledEntry(1177, 0x51)});
        trackLayer[5] = c.from;
        send({0xB0, 81, c.data});
        plat::pumpUntilIdle();
        EXPECT_EQ(trackLayer[5], c.to);
        EXPECT_EQ(sent(), (std::vector<Bytes>{{0x90, 0x51, c.lamp}}));
    }
    // A channel code command 1148 does not know selects nothing.
    In select{{0x90, 82}, 2, 13, 0, 1148};
    select.channelCode = -0x30000;
    useMap({inEntry(select)});
    ctrlBankOffset = 7;
    send({0x90, 82, 127});
    plat::pumpUntilIdle();
    EXPECT_EQ(ctrlBankOffset, 7);
    select.channelCode = kCtrlFirstOutputCode;
    useMap({inEntry(select)});
    send({0x90, 82, 127});
    EXPECT_EQ(ctrlBankOffset, 7);  // the main window's to move
    plat::pumpUntilIdle();
    EXPECT_EQ(ctrlBankOffset, GetMixerViewIndex(mixerFirstOutput));

    // The multi-take mode turns on at the entry's maximum and off again; the
    // main window, which the record transport reads it on, echoes it.
    In take{{0x90, 83}, 2, 13, 0, 1178, 0, 2};
    take.echo = 1;
    useMap({inEntry(take)}, {ledEntry(1178, 0x53)});
    multiTakeMode = 0;
    for (const std::int32_t want : {2, 0}) {
        send({0x90, 83, 127});
        EXPECT_TRUE(sent().empty());
        plat::pumpUntilIdle();
        EXPECT_EQ(multiTakeMode, want);
        EXPECT_EQ(sent(), (std::vector<Bytes>{{0x90, 0x53, static_cast<std::uint8_t>(want != 0 ? 127 : 0)}}));
    }
}

}  // namespace
