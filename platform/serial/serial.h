// Serial ports: COM1 and COM2, each mapped to a tty by the device settings
// (keys com1 and com2, device_settings.h; by default /dev/ttyS0 and
// /dev/ttyS1). A port opens exclusively, takes the program's line settings
// and writes raw bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/base/types.h"

namespace plat {

using SerialH = Handle;

inline constexpr std::uint8_t kOneStopBit = 0;
inline constexpr std::uint8_t kOneAndHalfStopBits = 1;
inline constexpr std::uint8_t kTwoStopBits = 2;

inline constexpr std::uint8_t kNoParity = 0;
inline constexpr std::uint8_t kOddParity = 1;
inline constexpr std::uint8_t kEvenParity = 2;
inline constexpr std::uint8_t kMarkParity = 3;
inline constexpr std::uint8_t kSpaceParity = 4;

struct SerialState {
    std::uint32_t baudRate = 9600;
    std::uint8_t byteSize = 8;  // 5 to 8
    std::uint8_t parity = kNoParity;
    std::uint8_t stopBits = kOneStopBit;
};

// "COM1" or "COM2" (any case). 0 on failure, with last error
// kErrorFileNotFound (no such port, or its tty is missing or no tty) or
// kErrorAccessDenied (open already, here or elsewhere).
SerialH serialOpen(std::string_view portName);
bool serialClose(SerialH port);

// Any baud rate the tty takes is set exactly. The line offers one or two stop
// bits: 1.5 is set as 2, the nearest that still frames every byte, and reads
// back as 1.5.
bool serialGetState(SerialH port, SerialState* state);
bool serialSetState(SerialH port, const SerialState& state);

// Writes all count bytes (or fails); written says how many went.
bool serialWrite(SerialH port, const void* data, std::uint32_t count, std::uint32_t* written);

}  // namespace plat
