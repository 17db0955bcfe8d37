// The least wave-device side the engine needs to play: output pairs opened in
// the engine's format, their play rings queued to the device buffer by buffer,
// a silent buffer (counted) when the mix falls behind. It stands in for the
// wave-device driver model, which replaces it with its callback queue and
// service step.
#pragma once

#include <cstdint>

// The mix wrote a device buffer into pair d's play ring.
void DevicePlayRingWritten(std::int32_t device);
// Output pairs opened since the last close.
extern std::int32_t outputDevicesOpen;
