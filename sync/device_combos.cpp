// The device boxes of the MIDI and sync setup windows: MIDI ports for the
// control and time-code boxes, wave devices (or the ASIO driver's channel
// pairs) for the time code carried as audio.
#include <cstdio>

#include "app/preferences.h"
#include "app/setup_windows.h"
#include "engine/devices.h"
#include "platform/audio/wave.h"
#include "platform/midi/midi.h"
#include "sync/time_formats.h"

namespace {

void FillMidiBox(plat::WindowH box, bool input, const SetupDevice& choice) {
    const auto count = static_cast<std::int32_t>(input ? plat::midiInDeviceCount() : plat::midiOutDeviceCount());
    FillSetupDeviceBox(box, count, [input](std::int32_t id, char (&name)[32]) {
        plat::MidiCaps caps{};
        const std::uint32_t result = input ? plat::midiInGetCaps(static_cast<std::uint32_t>(id), &caps)
                                           : plat::midiOutGetCaps(static_cast<std::uint32_t>(id), &caps);
        if (result == plat::kMmOk) std::snprintf(name, sizeof name, "%s", caps.productName);
    }, choice);
}

void FillWaveBox(plat::WindowH box, bool input, const SetupDevice& choice) {
    if (prefs.asioProtocol != 0) {
        FillAsioDeviceCombo(box);
        return;
    }
    const auto count = static_cast<std::int32_t>(input ? plat::waveInDeviceCount() : plat::waveOutDeviceCount());
    FillSetupDeviceBox(
        box, count, [input](std::int32_t id, char (&name)[32]) { WaveDeviceName(input, id, name); }, choice);
}

}  // namespace

void FillMidiDeviceCombos() {
    FillMidiBox(midiSetup.inBox, true, midiSetup.ctrlIn);
    FillMidiBox(midiSetup.outBox, false, midiSetup.ctrlOut);
}

void FillSyncDeviceCombos() {
    FillMidiBox(syncSetup.mtcInBox, true, syncSetup.mtcIn);
    FillMidiBox(syncSetup.mtcOutBox, false, syncSetup.mtcOut);
    FillWaveBox(syncSetup.smpteInBox, true, syncSetup.smpteIn);
    FillWaveBox(syncSetup.smpteOutBox, false, syncSetup.smpteOut);
}
