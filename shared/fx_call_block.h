// The block the workstation allocates once and hands to every native effect
// module: command arguments, results and request arguments travel in it. Its
// byte layout is a binary interface between the workstation and the modules,
// so it is 129 little-endian 32-bit words; pointer slots hold 32-bit words.
#pragma once

#include <cstddef>
#include <cstdint>

struct FxCallBlock {
    std::uint32_t hostWindow;  // where modules send "ZunFxExecuteFunction"
    std::uint32_t font;
    std::int32_t hostConstant;
    std::int32_t cmdArg[5];  // bytes 12-28
    std::int32_t reserved32[2];
    std::int32_t cmdResult;  // byte 40
    std::uint32_t dataPtr;   // byte 44
    std::uint32_t dataPtr2;
    std::int32_t words52to232[46];
    std::int32_t bufferBytes;  // byte 236; a module may change it
    std::int32_t channels;
    std::int32_t bytesPerSample;  // byte 244
    std::int32_t maxBufferBytes;
    std::uint32_t bufferPosition;  // byte 252
    std::int32_t words256to512[65];
};
static_assert(sizeof(FxCallBlock) == 516);
static_assert(offsetof(FxCallBlock, cmdArg) == 12);
static_assert(offsetof(FxCallBlock, cmdResult) == 40);
static_assert(offsetof(FxCallBlock, dataPtr) == 44);
static_assert(offsetof(FxCallBlock, bufferBytes) == 236);
static_assert(offsetof(FxCallBlock, bytesPerSample) == 244);
static_assert(offsetof(FxCallBlock, bufferPosition) == 252);
