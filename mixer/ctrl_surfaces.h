// MIDI control surfaces: the control-in and control-out maps, the feedback path
// through the view-redraw thread, and the controller command buttons.
#pragma once

#include <cstdint>

// One map entry: [0] pattern count (-1 end, 0 empty), [1..12] pattern bytes and
// modifier codes, [24] condition index, [25] minimum, [26] maximum, [27] action.
struct CtrlMapEntry {
    std::int32_t words[28];
};
static_assert(sizeof(CtrlMapEntry) == 112);

inline constexpr std::int32_t kCtrlInEntries = 600;
inline constexpr std::int32_t kCtrlOutEntries = 750;
struct MidiControlMaps {
    CtrlMapEntry controlIn[kCtrlInEntries];
    CtrlMapEntry controlOut[kCtrlOutEntries];
};
extern MidiControlMaps midiControlMaps;

extern std::int32_t ctrlOutDirect;
// While set every announcement is dropped (controller solo changes without echo).
extern std::int32_t ctrlOutSuppressed;
extern std::int32_t ctrlBankOffset;  // first strip of the control surface's bank
extern std::int32_t ctrlOutTimeDisplayMapped;
// [0] 1 when the control-out map answers the channel meter status 1019, [1] the bank size.
extern std::int32_t ctrlOutMeters[2];
extern CtrlMapEntry ctrlInCurrentEntry;
extern std::int32_t ctrlInHandled;
extern std::int32_t ctrlInPage[16];
extern std::int32_t midiChannelBank;
extern std::int32_t controllerSelectMode;
extern std::int32_t controllerAdjustMode;
extern std::int32_t controllerAutomationModifier;

// Nothing until start-up completes and control-out is active.
void PostCtrlOut(std::int32_t bank, std::int32_t channel, std::int32_t item, std::int32_t value);
void SendCtrlOut(std::int32_t word, std::int32_t longWord);
void SendCtrlOutBank(std::int32_t first, std::int32_t count);
void ResendCtrlOutState();
void ScanCtrlOutTimeDisplayCommands();
void ScanCtrlOutMeterCommand();
void RunMidiControlCommand(std::int32_t command, std::int32_t value);
void MidiControlInSetParam();
