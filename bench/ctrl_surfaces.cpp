// The control surface's hot paths: a control-in message matched by the last
// entry of a full 600-entry map and acted on, and a bank send of eight strips
// whose every announcement walks a full 750-entry control-out map.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "app/main_window.h"
#include "app/preferences.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "platform/midi/midi.h"
#include "platform/midi/midi_config.h"
#include "platform/midi/virtual_ports.h"
#include "sync/midi_devices.h"
#include "sync/time_formats.h"

namespace {

// Times control messages going in and out through virtual MIDI ports, against maps where the entry
// that matters comes last. This helper builds a three-part entry: status, controller, and -2 in
// the slot where the messages carry their changing value, with unused slots at -1. Each benchmark
// opens the ports, clears and refills the shared midiControlMaps, runs its loop, then closes the
// ports.
CtrlMapEntry entry(std::int32_t status, std::int32_t controller, std::int32_t kind, std::int32_t param) {
    CtrlMapEntry e{};
    e.words[kCtrlCount] = 3;
    for (std::int32_t i = 0; i < 12; ++i) e.words[kCtrlSlots + i] = -1;
    e.words[kCtrlSlots] = status;
    e.words[kCtrlSlots + 1] = controller;
    e.words[kCtrlSlots + 2] = -2;
    e.words[kCtrlPage] = -1;
    e.words[kCtrlChannelCode] = -1;
    e.words[kCtrlKind] = kind;
    e.words[kCtrlParam] = param;
    e.words[kCtrlValueMax] = 400;
    e.words[kCtrlDataMax] = 127;
    e.words[kCtrlCondition] = -1;
    return e;
}

void openPorts() {
    // The port configuration has to be in place before OpenMidiDevices, which opens device 0 in
    // both directions as chosen in prefs.
    plat::setMidiConfiguration("virtual:2");
    InitMixer();
    prefs.midiCtrlInDevice = prefs.midiCtrlOutDevice = 0;
    midiControlInActive = midiControlOutActive = 1;
    OpenMidiDevices();
    startupComplete = 1;
    ctrlOutDirect = 1;
}

void closePorts() {
    CloseMidiDevices();
    midiControlInActive = midiControlOutActive = 0;
    startupComplete = 0;
    ctrlOutDirect = 0;
}

void MatchByTheLastOf600(benchmark::State& state) {
    openPorts();
    std::memset(&midiControlMaps, 0, sizeof midiControlMaps);
    // These 598 entries carry status 0xB1 while the message sends 0xB0, so even those with
    // controller 7 fail to match. The fader entry follows at index 598 and the end mark, a count
    // of -1, at 599.
    for (std::int32_t i = 0; i < kCtrlInEntries - 2; ++i) midiControlMaps.controlIn[i] = entry(0xB1, i % 128, 0, 104);
    CtrlMapEntry fader = entry(0xB0, 7, kChannelInput, kInParamFader);
    fader.words[kCtrlChannelCode] = 0;
    midiControlMaps.controlIn[kCtrlInEntries - 2] = fader;
    midiControlMaps.controlIn[kCtrlInEntries - 1].words[kCtrlCount] = -1;
    std::uintptr_t data = 0;
    for (auto _ : state) {
        // Steps through 0 to 127 so successive messages never repeat a value. At 100 the packed
        // message is 0x6407B0.
        data = (data + 1) & 0x7F;
        MidiControlInCallback(midiCtrlInHandle, plat::kMidiInData, 0, 0xB0 | 7 << 8 | data << 16, 0);
        ProcessMidiControlIn();
    }
    benchmark::DoNotOptimize(mixerParams[0][kInParamFader]);
    closePorts();
}
BENCHMARK(MatchByTheLastOf600)->Unit(benchmark::kMicrosecond);

void BankSendThrough750(benchmark::State& state) {
    openPorts();
    std::memset(&midiControlMaps, 0, sizeof midiControlMaps);
    midiControlMaps.controlIn[0].words[kCtrlBank] = 8;
    midiControlMaps.controlIn[1].words[kCtrlCount] = -1;
    // 748 entries with parameters 200 to 947 stand ahead of the fader entry.
    for (std::int32_t i = 0; i < kCtrlOutEntries - 2; ++i)
        midiControlMaps.controlOut[i] = entry(0xB1, i % 128, kChannelInput, 200 + i);
    midiControlMaps.controlOut[kCtrlOutEntries - 2] = entry(0xB0, 7, kChannelInput, kInParamFader);
    midiControlMaps.controlOut[kCtrlOutEntries - 1].words[kCtrlCount] = -1;
    ScanCtrlOutMeterCommand();
    for (auto _ : state) {
        // Puts every pass back at the first bank, so each send covers the same strips.
        ctrlBankOffset = 0;
        SendCtrlOutBank(-1, -1);
        state.PauseTiming();
        // Collects the sent messages while the clock is paused, keeping that work out of the
        // result.
        plat::takeMidiOutput(0);
        state.ResumeTiming();
    }
    closePorts();
}
BENCHMARK(BankSendThrough750)->Unit(benchmark::kMillisecond);

}  // namespace
