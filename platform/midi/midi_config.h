// Which MIDI system stands behind the ports, read on first use from ZV_MIDI,
// else the "midi" line of the device settings file (device_settings.h):
//   virtual[:PORTS]   PORTS inputs and outputs (default 2) that tests feed and
//                     read (virtual_ports.h)
//   rtmidi[:API]      real ports through RtMidi, API alsa or jack (default:
//                     the first that works); no sequencer means no ports
// Without either, the virtual ports go with the virtual audio backends (null,
// capture, loopback) and RtMidi with real audio.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// False, leaving the current backend, while a port is open (last error
// kErrorAccessDenied) or when the text names no backend (kErrorInvalidParameter).
bool setMidiConfiguration(std::string_view configuration);
std::string midiConfiguration();
// The backend in use, for the start-up line: "virtual", or "rtmidi/" and the
// system RtMidi chose ("rtmidi/alsa").
std::string midiSystemName();

}  // namespace plat
