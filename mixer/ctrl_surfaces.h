// MIDI control surfaces: the control-in and control-out maps, the feedback path
// through the view-redraw thread, and the controller command buttons.
#pragma once

#include <atomic>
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

// Both are read by every thread that announces a change: the user-interface
// thread sets ctrlOutDirect, the MIDI-control-in thread ctrlOutSuppressed.
extern std::atomic<std::int32_t> ctrlOutDirect;
// While set every announcement is dropped (controller solo changes without echo).
extern std::atomic<std::int32_t> ctrlOutSuppressed;
// The first strip of the control surface's bank: the MIDI-control-in thread
// and the interface move it, the meter and view-redraw threads read it.
extern std::atomic<std::int32_t> ctrlBankOffset;
// 1 when the control-out map answers the position text status 1010 + i; the
// position-display thread reads them while the interface rescans the map.
extern std::atomic<std::int32_t> ctrlOutTimeDisplayMapped[4];
// [0] 1 when the control-out map answers the channel meter status 1019, [1] the bank size;
// the meter thread reads both.
extern std::atomic<std::int32_t> ctrlOutMeters[2];
extern CtrlMapEntry ctrlInCurrentEntry;
extern std::int32_t ctrlInHandled;
// Per MIDI channel the last value of controller 98 on the control input.
extern std::int32_t ctrlInPage[16];
// Select mode entered from the controller, and an entry-edge adjust started
// from it: the main window starts and ends them, the MIDI-control-in thread's
// latch buttons and the entry conditions read them.
extern std::atomic<std::int32_t> controllerSelectMode;
extern std::atomic<std::int32_t> ctrlEntryAdjust;
// 0, or the hot row + 1 of a pending automation move or copy.
extern std::atomic<std::int32_t> ctrlAutomationMovePending;

// The controller's own state: the bank step mode, the chosen section and the
// one before it, two free mode flags, and the busy and reference words of the
// channel scroll and the absolute jog (-1 none). The MIDI-control-in thread
// sets the atomic ones while the control-out map's conditions read them on the
// view-redraw thread; the scroll is busy while the main window runs it.
extern std::atomic<std::int32_t> ctrlBankStepMode;
extern std::atomic<std::int32_t> ctrlSection;
extern std::int32_t ctrlPreviousSection;
extern std::atomic<std::int32_t> ctrlUserFlagA;
extern std::atomic<std::int32_t> ctrlUserFlagB;
extern std::atomic<std::int32_t> ctrlScrollBusy;
extern std::int32_t ctrlJogReference;

// The words of a map entry, by their control-in meaning (the echo word is the
// chain mode on the control-out side).
enum CtrlMapField : std::int32_t {
    kCtrlCount = 0,
    kCtrlSlots = 1,
    kCtrlPageChannel = 13,
    kCtrlPage = 14,
    kCtrlChannelCode = 15,
    kCtrlBank = 16,
    kCtrlKind = 17,
    kCtrlParam = 18,
    kCtrlValueMin = 19,
    kCtrlValueMax = 20,
    kCtrlDataMin = 21,
    kCtrlDataMax = 22,
    kCtrlEcho = 23,
    kCtrlCondition = 24,
    kCtrlConditionMin = 25,
    kCtrlConditionMax = 26,
    kCtrlAction = 27,
};
inline constexpr std::int32_t kCtrlHotStripCode = -0x10000;
inline constexpr std::int32_t kCtrlFirstReturnCode = -0x50000;
inline constexpr std::int32_t kCtrlFirstOutputCode = -0x60000;

// False for an entry whose words would index past a table (byte count,
// action, condition, page channel, value-text selector, the mixer parameter
// of a parameter action), and for an empty
// control-in slot: the matchers skip them.
bool CtrlEntryUsable(const CtrlMapEntry& entry, bool outSide);
// The controller's bank size: the first control-in entry's bank field, 1-66.
std::int32_t CtrlBankSize();

// Nothing until start-up completes and control-out is active.
void PostCtrlOut(std::int32_t bank, std::int32_t channel, std::int32_t item, std::int32_t value);
void SendCtrlOut(std::int32_t word, std::int32_t longWord);
void SendCtrlOutBank(std::int32_t first, std::int32_t count);
void ResendCtrlOutState();
void ScanCtrlOutTimeDisplayCommands();
void ScanCtrlOutMeterCommand();
void RunMidiControlCommand(std::int32_t command, std::int32_t value);

// The control-in actions, by entry action number 0-13; each reads
// ctrlInCurrentEntry and the caught data and sets ctrlInHandled when it took
// the message.
void MidiControlInSetParam();
void MidiControlInSetSwitch();
void MidiControlInSolo();
void MidiControlInNudgeParam();
void MidiControlInJog();
void MidiControlInBankDown();
void MidiControlInBankUp();
void MidiControlInToggleBankMode();
void MidiControlInSelectSection();
void MidiControlInBankStep();
void MidiControlInSelectChannel();
void MidiControlInScrollChannel();
void MidiControlInZoom();
void MidiControlInCommand();
