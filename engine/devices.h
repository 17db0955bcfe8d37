// Audio driver models and devices: wave devices, the ASIO driver, the Kesmo
// protocol, device slots, resample quality and the device start and stop.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/base/types.h"

extern std::atomic<std::int32_t> kesmoDevicesOpen;
extern std::int32_t asioBufferSamples;

void CloseAllAudioDevices();
// Nothing in the ASIO model; a slot whose name no device has becomes -1.
void RebindAudioDeviceNames();
// The system's name of a wave device; left as it is when the id has none.
void WaveDeviceName(bool input, std::int32_t id, char (&name)[32]);
// The six device boxes of the audio setup's page; the ASIO variant lists the
// driver's channel pairs.
void FillAudioDeviceCombos();
void FillAsioDeviceCombos();
// One SMPTE box of the sync setup: input pairs for its input box, output
// pairs for its output box.
void FillAsioDeviceCombo(plat::WindowH combo);
void OpenAsioDriver();
void CloseAsioDriver();
void ShowAsioDriverMenu();
// 0 with no driver loaded, -1000 when the driver object is missing.
std::int32_t ShowAsioControlPanel();
void UpdateAsioProtocolMenuText();
void SelectStandardMultiMedia();
void ToggleHiPerformanceMultiMedia();
void Toggle24BitWdmMultiMedia();
void ToggleKesmoProtocol();
void ToggleAsioSkipFirstPreload();
void SetMonitorSwitchingMode(std::int32_t mode);
// which 0 real-time, 1 build mix; quality 0-4.
void SetResampleQuality(std::int32_t which, std::int32_t quality);

// 0 when the pair opened in the engine's rate and bits.
std::int32_t OpenOutputDevice(std::uint32_t rate, std::uint32_t bits, std::int32_t devicePair);
void CloseOutputDevice(std::int32_t device);
std::int32_t OpenInputDevice(std::uint32_t rate, std::uint32_t bits, std::int32_t devicePair);
void CloseInputDevice(std::int32_t device);
void StopDevices(std::int32_t device);
void PrimeDevices(std::int32_t start);
void StartDevices(std::int32_t device);
// While set, priming leaves the devices paused: the sync monitor starts them
// when the incoming time code reaches the trigger. Cleared when they stop.
extern std::atomic<std::int32_t> syncStartDeferred;
