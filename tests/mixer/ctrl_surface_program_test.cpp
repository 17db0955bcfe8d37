// A control surface on the running program: the preferences bind the virtual
// ports and name a template; the surface's messages move a fader and get its
// feedback, save the session and play it into the capture device. And the
// same fader and feedback through real JACK MIDI clients.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <mutex>
#include <vector>

#include "app/locks.h"
#include "app/preferences.h"
#include "app/program_resources.h"
#include "engine/transport.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "app/interface_kit.h"
#include "platform/audio/audio_config.h"
#include "sync/time_formats.h"
#include "platform/midi/midi.h"
#include "platform/midi/midi_config.h"
#include "platform/midi/virtual_ports.h"
#include "session/templates.h"
#include "tests/app/running_program.h"
#include "tests/support/jack_server.h"
#include "tests/support/outside_programs.h"
#include "tests/support/pumping.h"

namespace {

using namespace running;

CtrlMapEntry mapEntry(std::vector<std::int32_t> slots, std::int32_t count, std::int32_t kind, std::int32_t param,
                      std::int32_t action) {
    CtrlMapEntry e{};
    e.words[kCtrlCount] = count;
    for (std::int32_t i = 0; i < 12; ++i) e.words[kCtrlSlots + i] = -1;
    for (std::size_t i = 0; i < slots.size(); ++i) e.words[kCtrlSlots + i] = slots[i];
    e.words[kCtrlPage] = -1;
    e.words[kCtrlChannelCode] = 0;
    e.words[kCtrlKind] = kind;
    e.words[kCtrlParam] = param;
    e.words[kCtrlValueMin] = 0;
    e.words[kCtrlValueMax] = param == kInParamFader ? 400 : 1;
    e.words[kCtrlDataMin] = 0;
    e.words[kCtrlDataMax] = 127;
    e.words[kCtrlEcho] = 1;
    e.words[kCtrlCondition] = -1;
    e.words[kCtrlAction] = action;
    return e;
}

// The surface: a fader, a Play and a Save And Update button, the fader's
// feedback and the play and playing lamps.
void makeSurfaceMaps() {
    std::memset(&midiControlMaps, 0, sizeof midiControlMaps);
    MidiControlMaps& m = midiControlMaps;
    m.controlIn[0] = mapEntry({0xB0, 7, -2}, 3, kChannelInput, kInParamFader, 0);
    m.controlIn[1] = mapEntry({0x90, 0x5E, -2}, 3, 0, 1121, 13);
    m.controlIn[2] = mapEntry({0x90, 0x50, -2}, 3, 0, 1162, 13);
    m.controlIn[3].words[kCtrlCount] = -1;
    m.controlOut[0] = mapEntry({0xB0, 7, -2}, 3, kChannelInput, kInParamFader, 0);
    m.controlOut[0].words[kCtrlEcho] = 0;
    m.controlOut[1] = mapEntry({0x90, 0x5E, -2}, 3, -1, 1121, 1);
    m.controlOut[2] = mapEntry({0x90, 0x5F, -2}, 3, -1, 1005, 1);
    for (std::int32_t i = 1; i <= 2; ++i) {
        m.controlOut[i].words[kCtrlChannelCode] = -1;
        m.controlOut[i].words[kCtrlEcho] = 0;
    }
    m.controlOut[3].words[kCtrlCount] = -1;
}

// Every message the surface got since the last look, waiting up to 5 s for
// one to arrive that passes the test.
std::vector<Bytes> surfaceGot;
bool waitForSurface(const Bytes& wanted) {
    for (std::int32_t i = 0; i < 500; ++i) {
        plat::testing::pumpUntilIdle();
        for (const auto& m : plat::takeMidiOutput(1)) surfaceGot.push_back(m.bytes);
        for (const Bytes& b : surfaceGot)
            if (b == wanted) return true;
        plat::sleepMs(10);
    }
    return false;
}

std::int32_t inputFader() {
    std::lock_guard<plat::Lock> hold(mixerViewLock);
    return mixerParams[0][kInParamFader];
}

TEST_F(RunningProgram, AControlSurfaceMovesAFaderSavesAndPlaysWithItsLamps) {
    const std::string audioBefore = plat::audioConfiguration();
    fs::create_directories(folder / "capture");
    ASSERT_TRUE(plat::setAudioConfiguration("capture:" + (folder / "capture").string()));
    ASSERT_TRUE(plat::setMidiConfiguration("virtual:2"));
    OwnProgramFolder own(folder / "program");
    const fs::path take = folder / "Music.wav";
    const fs::path session = folder / "Surface.edl";
    writeWave(take, 3 * 44100);
    start();
    ownUndoFolder();
    prefs.waveOutIds[0] = 0;
    std::snprintf(prefs.waveOutNames[0], sizeof prefs.waveOutNames[0], "Capture Out 01");
    prefs.midiCtrlInDevice = prefs.midiCtrlOutDevice = 1;
    // What the preferences file keeps; the started program's control-in thread reads it.
    std::atomic_ref<std::int32_t>(midiControlInActive).store(1);
    midiControlOutActive = 1;
    makeSurfaceMaps();
    ASSERT_EQ(WriteMidiControlTemplate(programPath(folder / "Surface.mct").c_str()), 0);
    plat::queueMessageBoxButton(kAnswerOk);
    WritePreferencesFile(1);
    plat::queueDialogPath(take.string());
    plat::postMessage(mainHwnd, plat::kMsgCommand, kMenuAddSoundFileToMt, 0);
    plat::testing::pumpUntilIdle();
    saveSessionAndShutDown(session);
    std::memset(&midiControlMaps, 0, sizeof midiControlMaps);
    ASSERT_NE(savedMixerWord(session, kInParamFader), 400);

    static bool faderFeedback, playLamps, played;
    static std::int32_t fader, state;
    static std::int32_t savedAfterButton;
    static const fs::path* sessionFile;
    static const fs::path* captureFile;
    static std::vector<std::pair<std::int32_t, std::int32_t>> music;
    const fs::path capture = folder / "capture" / "out_01.wav";
    captureFile = &capture;
    music.clear();
    faderFeedback = playLamps = played = false;
    fader = state = savedAfterButton = -1;
    sessionFile = &session;
    runProgram({session.string()}, [] {
        plat::takeMidiOutput(1);
        surfaceGot.clear();
        // The fader all the way up: +20 dB, and the surface's fader follows.
        plat::injectMidiInput(1, {0xB0, 7, 127}, 0);
        for (std::int32_t i = 0; i < 500 && inputFader() != 400; ++i) {
            plat::testing::pumpUntilIdle();
            plat::sleepMs(10);
        }
        fader = inputFader();
        faderFeedback = waitForSurface({0xB0, 7, 127});
        // Save And Update writes the session with the new fader.
        plat::injectMidiInput(1, {0x90, 0x50, 127, 0x90, 0x50, 0}, 0);
        for (std::int32_t i = 0; i < 500 && savedAfterButton != 400; ++i) {
            plat::testing::pumpUntilIdle();
            savedAfterButton = savedMixerWord(*sessionFile, kInParamFader);
            plat::sleepMs(10);
        }
        // Play: the button's lamp, then the playing lamp as play starts.
        surfaceGot.clear();
        plat::injectMidiInput(1, {0x90, 0x5E, 127}, 0);
        playLamps = waitForSurface({0x90, 0x5E, 127}) && waitForSurface({0x90, 0x5F, 127});
        for (std::int32_t i = 0; i < 500 && engineState.load() == kEngineIdle; ++i) {
            plat::testing::pumpUntilIdle();
            plat::sleepMs(10);
        }
        state = engineState.load();
        // The started program's play clock runs on the time of day: it plays
        // for a while into the capture device and is stopped.
        played = PlayFromCommandLine(800) == kEngineMtPlay;
        music = framesOfCapture(*captureFile);
        // Nothing plays on while the program closes.
        for (std::int32_t i = 0; i < 500 && (engineState.load() != kEngineIdle || engineRunning.load() != 0); ++i) {
            RequestEngineStop();
            pumpFor(10);
        }
    });

    plat::setAudioConfiguration(audioBefore);
    plat::setMidiConfiguration("virtual");
    std::atomic_ref<std::int32_t>(midiControlInActive).store(0);
    midiControlOutActive = 0;
    EXPECT_EQ(fader, 400);
    EXPECT_TRUE(faderFeedback);
    EXPECT_EQ(savedAfterButton, 400);
    EXPECT_TRUE(playLamps);
    EXPECT_EQ(state, kEngineMtPlay);
    EXPECT_TRUE(played);
    for (const plat::DialogRequest& r : plat::takeDialogRequests()) ADD_FAILURE() << "asked: " << r.title << r.text;
    ASSERT_GT(music.size(), 4410u);
    std::size_t sounding = 0;
    for (const auto& [l, r] : music) sounding += l != 0 || r != 0;
    EXPECT_GT(sounding, 4410u);
}

// The surface on a JACK server of the test's own: a sequencer client plays
// note 60, which the template maps to input 1's fader, and a MIDI monitor
// client hears the fader's feedback.
TEST_F(RunningProgram, RealJackMidiMovesAFaderAndReturnsItsFeedback) {
    if (!std::getenv("ZV_REALTIME_TESTS")) GTEST_SKIP() << "set ZV_REALTIME_TESTS to run against a JACK server";
    ZV_NEEDS_PROGRAM(zvtest::onPath("jackd") && zvtest::onPath("jack_midiseq") && zvtest::onPath("jack_midi_dump") &&
                         zvtest::onPath("jack_wait"),
                     "jackd with its tools");
    jacktest::JackServer server;
    {
        // The clients come once the server takes them.
        jacktest::Child wait({"jack_wait", "-w"}, (folder / "wait.txt").string());
        ASSERT_TRUE(wait.wait(100)) << "the JACK server did not start";
    }
    jacktest::Child sequencer({"jack_midiseq", "ZvSurface", "24000", "0", "60", "8000"}, (folder / "seq.txt").string());
    const std::string dumpFile = (folder / "dump.txt").string();
    jacktest::Child monitor({"jack_midi_dump"}, dumpFile);
    std::int32_t in = -1, out = -1;
    for (int i = 0; i < 100 && (in < 0 || out < 0); ++i) {
        plat::setMidiConfiguration("rtmidi:jack");
        plat::MidiCaps caps;
        for (std::uint32_t id = 0; id < plat::midiInDeviceCount(); ++id)
            if (plat::midiInGetCaps(id, &caps) == plat::kMmOk && std::strstr(caps.productName, "ZvSurface") != nullptr)
                in = static_cast<std::int32_t>(id);
        for (std::uint32_t id = 0; id < plat::midiOutDeviceCount(); ++id)
            if (plat::midiOutGetCaps(id, &caps) == plat::kMmOk && std::strstr(caps.productName, "midi-monitor") != nullptr)
                out = static_cast<std::int32_t>(id);
        if (in < 0 || out < 0) plat::sleepMs(100);
    }
    ASSERT_GE(in, 0) << "the sequencer's port did not show";
    ASSERT_GE(out, 0) << "the monitor's port did not show";
    ASSERT_EQ(plat::midiSystemName(), "rtmidi/jack");

    start();
    std::memset(&midiControlMaps, 0, sizeof midiControlMaps);
    midiControlMaps.controlIn[0] = mapEntry({0x90, 60, -2}, 3, kChannelInput, kInParamFader, 0);
    midiControlMaps.controlIn[1].words[kCtrlCount] = -1;
    midiControlMaps.controlOut[0] = mapEntry({0xB0, 7, -2}, 3, kChannelInput, kInParamFader, 0);
    midiControlMaps.controlOut[0].words[kCtrlEcho] = 0;
    midiControlMaps.controlOut[1].words[kCtrlCount] = -1;
    prefs.midiCtrlInDevice = in;
    prefs.midiCtrlOutDevice = out;
    {
        std::lock_guard<plat::Lock> hold(mixerViewLock);
        mixerParams[0][kInParamFader] = 0;
    }
    plat::sendMessage(mainHwnd, plat::kMsgCommand, 40089, 0);  // "Midi-Control Out Active"
    plat::sendMessage(mainHwnd, plat::kMsgCommand, 40088, 0);  // "Midi-Control In Active"
    ASSERT_EQ(midiControlOutActive, 1);
    ASSERT_EQ(std::atomic_ref<std::int32_t>(midiControlInActive).load(), 1);
    std::int32_t fader = 0;
    for (int i = 0; i < 500 && fader == 0; ++i) {
        plat::testing::pumpUntilIdle();
        plat::sleepMs(10);
        fader = inputFader();
    }
    EXPECT_GT(fader, 0) << "no note reached the fader";
    // The monitor prints each event as its bytes in hex.
    bool heard = false;
    for (int i = 0; i < 300 && !heard; ++i) {
        plat::testing::pumpUntilIdle();
        plat::sleepMs(10);
        std::ifstream dumped(dumpFile);
        for (std::string line; std::getline(dumped, line);)
            if (line.find("b0 07 ") != std::string::npos) heard = true;
    }
    EXPECT_TRUE(heard) << "no fader feedback reached the monitor";
    plat::sendMessage(mainHwnd, plat::kMsgCommand, 40088, 0);
    plat::sendMessage(mainHwnd, plat::kMsgCommand, 40089, 0);
    ShutdownApplication();
    plat::pumpUntilIdle();
    plat::setMidiConfiguration("virtual");
}

}  // namespace
