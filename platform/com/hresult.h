// Result codes of the object model: negative is failure, 0 and 1 are the two
// successes. The values are the ones the program compares against.
#pragma once

#include <cstdint>

namespace plat {

using HResult = std::int32_t;

inline constexpr HResult kHrOk = 0;
inline constexpr HResult kHrFalse = 1;
inline constexpr HResult kHrNotImplemented = HResult(0x80004001u);
inline constexpr HResult kHrNoInterface = HResult(0x80004002u);
inline constexpr HResult kHrPointer = HResult(0x80004003u);
inline constexpr HResult kHrAbort = HResult(0x80004004u);
inline constexpr HResult kHrFail = HResult(0x80004005u);
inline constexpr HResult kHrUnexpected = HResult(0x8000FFFFu);
inline constexpr HResult kHrAccessDenied = HResult(0x80070005u);
inline constexpr HResult kHrOutOfMemory = HResult(0x8007000Eu);
inline constexpr HResult kHrInvalidArg = HResult(0x80070057u);
inline constexpr HResult kHrNoAggregation = HResult(0x80040110u);
inline constexpr HResult kHrClassNotRegistered = HResult(0x80040154u);
inline constexpr HResult kHrNotInitialized = HResult(0x800401F0u);
inline constexpr HResult kHrAlreadyRegistered = HResult(0x800401FBu);

constexpr bool succeeded(HResult hr) { return hr >= 0; }
constexpr bool failed(HResult hr) { return hr < 0; }

}  // namespace plat
