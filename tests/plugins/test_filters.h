// Audio filters of the tests' own, registered by the tests only: one class
// whose variants (by CLSID) take other formats, hand back other amounts, or
// offer pages, presets and states of the sizes the host's limits are about.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/filter_interfaces.h"

enum class TestFilterKind {
    PassThrough,    // float 32 or PCM 16, any channels
    MonoPcm16Only,  // one channel of 16-bit PCM, nothing else
    TakesNone,      // refuses every format
    TenShort,       // hands back 10 bytes fewer than it was given
    Overrun,        // hands back every block twice over
    TwentyPages,    // 20 property pages
    Presets250,     // 250 built-in presets
    State100,       // 100 bytes of state
    StateEmpty,     // a state of 0 bytes
    BigSample,      // one 262144-byte output sample per block
    Wild,           // float output out of range: NaN, +1e10, -1e10, then what it was given
};

struct TestFilterSpec {
    TestFilterKind kind = TestFilterKind::PassThrough;
    std::string name;
    std::string inKey = "Input";
    std::string outKey = "Output";
    bool hasMerit = true;
    std::uint32_t merit = 0x200000;
};

// A CLSID per kind and number, so several filters of one kind can coexist.
plat::Guid TestFilterClsid(TestFilterKind kind, std::uint32_t number = 0);
// Registry keys and class factory; the number makes the CLSID.
void RegisterTestFilter(const TestFilterSpec& spec, std::uint32_t number = 0);
void UnregisterTestFilters();

// What the filters saw, for the tests to read.
struct TestFilterLog {
    std::vector<std::int32_t> receivedBytes;  // per sample received
    std::int32_t selectedPreset = -1;
    std::vector<std::uint8_t> loadedState;
};
TestFilterLog& testFilterLog();
