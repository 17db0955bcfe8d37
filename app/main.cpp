// The process entry: hands the arguments to the layer, which builds the
// program's command line from them, starts the display (headless or SDL2, as
// ZV_DISPLAY or the desktop says), says which sound and MIDI systems it found,
// and runs the workstation's WinMain.
#include <cstdio>
#include <string>

#include "app/startup.h"
#include "platform/audio/audio_config.h"
#include "platform/audio/wave.h"
#include "platform/display/display.h"
#include "platform/fs/command_line.h"
#include "platform/midi/midi.h"
#include "platform/midi/midi_config.h"
#include "platform/ui/messages.h"

namespace {

// One line each, so a machine without a sound card says so and how to go on.
void reportSoundSystems() {
    const std::uint32_t playback = plat::waveOutDeviceCount();
    const std::uint32_t capture = plat::waveInDeviceCount();
    const std::string audio = plat::audioSystemName();
    std::printf("audio: %s, %u playback and %u capture devices%s\n", audio.c_str(), unsigned(playback),
                unsigned(capture),
                playback == 0 && capture == 0 ? "; set ZV_AUDIO=null to run without a sound card" : "");
    const std::uint32_t inputs = plat::midiInDeviceCount();
    const std::uint32_t outputs = plat::midiOutDeviceCount();
    std::printf("midi: %s, %u input and %u output ports\n", plat::midiSystemName().c_str(), unsigned(inputs),
                unsigned(outputs));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    plat::setProcessArguments(argc, argv);
    if (!plat::startDisplay()) return 1;
    reportSoundSystems();
    const std::string commandLine = plat::programCommandLine();
    const int result = WinMain(1, 0, commandLine.c_str(), plat::kShowNormal);
    plat::stopDisplay();
    return result;
}
