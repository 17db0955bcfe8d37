// Our own statement of the binary interface that Linux VST 2 plug-ins are
// built against, so that they load here: the effect record a plug-in hands
// back, the calls both sides make and the records they pass. Everything is
// taken from the interface's published numbers and field order; the names are
// the interface's own so that the host code reads like what it talks to.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plat::vst {

struct AEffect;

using HostCallback = std::intptr_t (*)(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                       std::intptr_t value, void* ptr, float opt);
using DispatcherProc = std::intptr_t (*)(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                         std::intptr_t value, void* ptr, float opt);
using ProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, std::int32_t frames);
using ProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs, std::int32_t frames);
using SetParameterProc = void (*)(AEffect* effect, std::int32_t index, float value);
using GetParameterProc = float (*)(AEffect* effect, std::int32_t index);
// What the library's entry ("VSTPluginMain", "main" or "Main") is.
using EntryProc = AEffect* (*)(HostCallback host);

inline constexpr std::int32_t kEffectMagic = 0x56737450;

struct AEffect {
    std::int32_t magic;
    DispatcherProc dispatcher;
    ProcessProc process;  // accumulating; older plug-ins only have this
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    std::int32_t numPrograms;
    std::int32_t numParams;
    std::int32_t numInputs;
    std::int32_t numOutputs;
    std::int32_t flags;
    std::intptr_t reserved1;
    std::intptr_t reserved2;
    std::int32_t initialDelay;
    std::int32_t realQualities;
    std::int32_t offQualities;
    float ioRatio;
    void* object;
    void* user;
    std::int32_t uniqueID;
    std::int32_t version;
    ProcessProc processReplacing;
    ProcessDoubleProc processDoubleReplacing;
    char future[56];
};

// Dispatcher opcodes the host sends.
enum : std::int32_t {
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effGetProgramNameIndexed = 29,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effCanDo = 51,
};

// Host callback opcodes a plug-in sends.
enum : std::int32_t {
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterPinConnected = 4,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterGetBlockSize = 17,
    audioMasterSetOutputSampleRate = 30,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,
};

// AEffect::flags.
inline constexpr std::int32_t effFlagsHasEditor = 1;
inline constexpr std::int32_t effFlagsCanReplacing = 0x10;
inline constexpr std::int32_t effFlagsProgramChunks = 0x20;
inline constexpr std::int32_t effFlagsIsSynth = 0x100;

inline constexpr std::int32_t kPlugCategSynth = 2;
inline constexpr std::int32_t kVstPinIsStereo = 2;
inline constexpr std::int32_t kVstMidiType = 1;

// VstTimeInfo::flags.
inline constexpr std::int32_t kVstTransportPlaying = 2;
inline constexpr std::int32_t kVstNanosValid = 0x100;
inline constexpr std::int32_t kVstPpqPosValid = 0x200;
inline constexpr std::int32_t kVstTempoValid = 0x400;
inline constexpr std::int32_t kVstBarsValid = 0x800;
inline constexpr std::int32_t kVstCyclePosValid = 0x1000;
inline constexpr std::int32_t kVstTimeSigValid = 0x2000;
inline constexpr std::int32_t kVstSmpteValid = 0x4000;
inline constexpr std::int32_t kVstClockValid = 0x8000;

struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    std::int32_t timeSigNumerator;
    std::int32_t timeSigDenominator;
    std::int32_t smpteOffset;
    std::int32_t smpteFrameRate;
    std::int32_t samplesToNextClock;
    std::int32_t flags;
};
static_assert(sizeof(VstTimeInfo) == 88);

struct VstEvent {
    std::int32_t type;
    std::int32_t byteSize;
    std::int32_t deltaFrames;
    std::int32_t flags;
    char data[16];
};

struct VstMidiEvent {
    std::int32_t type;  // kVstMidiType
    std::int32_t byteSize;  // 24: what follows these two words
    std::int32_t deltaFrames;
    std::int32_t flags;
    std::int32_t noteLength;
    std::int32_t noteOffset;
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};
static_assert(sizeof(VstMidiEvent) == 32);

// The list header; its event pointers follow, as many as numEvents.
struct VstEvents {
    std::int32_t numEvents;
    std::intptr_t reserved;
    VstEvent* events[2];
};

struct ERect {
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};
static_assert(sizeof(ERect) == 8);

struct VstPinProperties {
    char label[64];
    std::int32_t flags;
    std::int32_t arrangementType;
    char shortLabel[8];
    char future[48];
};
static_assert(sizeof(VstPinProperties) == 128);

}  // namespace plat::vst
