// Which sound system stands behind the wave devices and the buffer-switch
// driver. The choice is one text, read on first use from the environment
// variable ZV_AUDIO, else the "audio" line of the device settings file
// (device_settings.h), else "rtaudio":
//   null[:PAIRS]          PAIRS stereo outputs and inputs (default 12) paced by
//                         the real clock; inputs record silence
//   capture:FOLDER        output k writes what it plays to FOLDER/out_KK.wav;
//                         input k plays FOLDER/in_KK.wav, silence without one
//   loopback:FRAMES       input k records what output k played FRAMES earlier
//   rtaudio[:API]         real devices, API one of alsa, pulse, jack (default:
//                         the first that has devices); one wave device per
//                         stereo pair of each device, named after it
// The virtual backends (null, capture, loopback) also run on a manual clock
// (manual_clock.h).
#pragma once

#include <string>
#include <string_view>

namespace plat {

// Switches to another backend. False, leaving the current one in place, with
// last error kErrorAccessDenied while a device is open or a driver is loaded,
// kErrorInvalidParameter when the text names no backend or the backend cannot
// start (a capture folder that does not exist).
bool setAudioConfiguration(std::string_view configuration);
std::string audioConfiguration();
// The backend in use, for the start-up line: "null", or "rtaudio/" and the
// system RtAudio chose ("rtaudio/alsa").
std::string audioSystemName();

}  // namespace plat
