// Settings of the device backends (audio, MIDI, serial ports), read from the
// text file "ZunVorkelDevices.cfg" in the program folder's "Configuration"
// folder. One setting per line, "key=value"; blank lines and lines starting
// with '#' are skipped; keys are case-insensitive:
//   audio=capture:/tmp/takes     the audio backend (audio_config.h)
//   midi=rtmidi:alsa             the MIDI backend (midi_config.h)
//   com1=/dev/ttyUSB0            the tty behind COM1 (also com2)
// The environment variable ZV_<KEY> (ZV_AUDIO, ZV_MIDI, ZV_COM1, ...) wins
// over the file, so a test or a shell can override one setting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// The value for key, "" when neither the environment nor the file sets it.
std::string deviceSetting(std::string_view key);

// The value of key in the text of a settings file ("" when absent).
std::string parseDeviceSetting(std::string_view text, std::string_view key);

// A backend setting's two parts: "capture:/tmp/takes" is capture with
// argument "/tmp/takes"; without a colon the argument is empty.
void splitDeviceSetting(std::string_view text, std::string_view* name, std::string_view* argument);

// A device name into a fixed name field, cut to fit with its terminating zero.
void copyDeviceName(std::string_view name, char* field, std::size_t fieldSize);

// Hook through which the device layers post their notifications to a window
// (the window facility installs it); without it window-mode notifications are
// dropped.
using DevicePoster = bool (*)(std::uint32_t window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam);
void setDevicePoster(DevicePoster poster);
bool postDeviceMessage(std::uint32_t window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

// Tells a device's owner, as its open asked: mode is the callback type bits
// of the open flags, target the callback function or the window. The window
// gets the device in wParam and parameter 1 in lParam.
void notifyDeviceOwner(std::uint32_t mode, std::uintptr_t target, std::uint32_t device, std::uint32_t message,
                       std::uintptr_t instance, std::uintptr_t param1, std::uintptr_t param2);

}  // namespace plat
