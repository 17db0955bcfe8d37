// The MIDI-control in and out devices, the soft-synth input ports and the sync
// MTC input, with the rings the driver-thread callbacks fill.
#include "sync/midi_devices.h"

#include <atomic>
#include <cstring>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/worker_threads.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "platform/base/thread.h"
#include "platform/ui/menu.h"
#include "sync/control_track.h"
#include "views/multitrack.h"

// The callbacks and other threads can look at these handles while a device opens or closes, hence
// the atomics; zero means not open. The MTC handles may hold the same value as a control handle,
// in which case a sharing flag marks who closes the device.
std::atomic<plat::Handle> midiCtrlInHandle{0};
std::atomic<plat::Handle> midiCtrlOutHandle{0};
std::atomic<plat::Handle> mtcInHandle{0};
std::atomic<plat::Handle> mtcOutHandle{0};
std::atomic<plat::Handle> midiPortHandles[kMidiPortIds]{};

// A null ring pointer doubles as the "devices are closed" mark: OpenMidiInDevice refuses to open,
// the callback drops its message and the parser returns at once.
std::atomic<std::uint8_t*> ctrlInRing{nullptr};
// Byte offsets into the ring, equal when it is empty. The callback moves the write position and
// the parser the read position, which opening and closing the input also move up to the write
// position.
std::atomic<std::uint32_t> ctrlInWritePos{0};
std::atomic<std::uint32_t> ctrlInReadPos{0};
std::atomic<std::uint8_t*> midiPortRings{nullptr};
std::atomic<std::uint32_t> midiPortWritePos[kMidiPortRings]{};
// Each soft-synth slot keeps its own place in the ring of the port it reads, and jumps to that
// ring's write position when the slot's port is opened or closed.
std::uint32_t softSynthReadPos[kSoftSynthSlots]{};
std::atomic<plat::MidiHeader*> ctrlOutLongHeader{nullptr};
std::atomic<char*> ctrlOutLongData{nullptr};

std::atomic<plat::MidiHeader*> mtcOutLongHeader{nullptr};
std::atomic<char*> mtcOutLongData{nullptr};
// An index into the twelve wave devices of the preferences, not a device id; -1 means that no
// usable entry has the chosen name.
std::atomic<std::int32_t> syncSmpteOutSlot{-1};
MidiLongRing mtcOutRing{};
MidiLongRing ctrlOutRing{};
std::atomic<std::int32_t> syncSmpteInSlot{-1};

// Starts at 7, the code rateOfNibble gives for a rate it does not know, and changes once a
// complete time code brings a different rate nibble.
std::atomic<FrameRateCode> incomingFrameRate{7};

namespace {

std::uint8_t ctrlInRingBytes[kCtrlInRingBytes];
std::uint8_t midiPortRingBytes[static_cast<std::size_t>(kMidiPortRings) * kPortRingBytes];
plat::MidiHeader ctrlOutLongHeaderBlock;
char ctrlOutLongDataBytes[kCtrlOutLongBytes];
plat::MidiHeader mtcOutHeaderBlocks[kMtcOutHeaders];
std::atomic<std::int32_t> mtcOutQueued[kMtcOutHeaders];
char mtcOutLongDataBytes[kMtcOutLongBytes];
plat::MidiHeader ctrlOutHeaderBlocks[kCtrlOutHeaders];
std::atomic<std::int32_t> ctrlOutQueued[kCtrlOutHeaders];
char ctrlOutRingBytes[std::size_t(kCtrlOutHeaders) * kCtrlOutLongBytes];

// Every header free, over count slots of slotBytes in data.
void setUpRing(MidiLongRing& ring, plat::MidiHeader* headers, std::atomic<std::int32_t>* queued, std::int32_t count,
               char* data, std::uint32_t slotBytes) {
    for (std::int32_t i = 0; i < count; ++i) {
        headers[i] = plat::MidiHeader{};
        queued[i] = 0;
    }
    ring.headers = headers;
    ring.queued = queued;
    ring.count = count;
    ring.data = data;
    ring.slotBytes = slotBytes;
    ring.next = 0;
}

// Compares the whole 32-byte name and skips entries with a negative id. With two devices of the
// same name the lower index wins; -1 means no match.
std::int32_t slotNamed(const std::int32_t (&ids)[12], const char (&names)[12][32], const char (&name)[32]) {
    for (std::int32_t i = 0; i < 12; ++i)
        if (ids[i] >= 0 && std::strncmp(names[i], name, 32) == 0) return i;
    return -1;
}

// Read by the driver thread: the MTC input shares the control-in handle.
std::atomic<std::int32_t> mtcSharesCtrlIn{0};
// The same for the outputs: whichever side closes first has to clear this, or the device would be
// closed twice.
std::atomic<std::int32_t> mtcOutSharesCtrlOut{0};

constexpr std::uint8_t kActiveSensing = 0xFE;
constexpr std::uint8_t kQuarterFrame = 0xF1;
constexpr std::int32_t kCmdAllOff = 1027;

// The on/off switches are plain integers that more than one thread reads, so these two go through
// atomic_ref for each access.
std::int32_t active(std::int32_t& word) { return std::atomic_ref<std::int32_t>(word).load(); }
void setActive(std::int32_t& word, std::int32_t value) { std::atomic_ref<std::int32_t>(word).store(value); }

// The open calls take the callback as an integer, so its address is passed that way.
std::uintptr_t fn(void (*callback)(plat::Handle, std::uint32_t, std::uintptr_t, std::uintptr_t, std::uintptr_t)) {
    return reinterpret_cast<std::uintptr_t>(callback);
}

// Does nothing when the worker has no thread handle, so a callback may call it at any stage of
// startup or shutdown.
void resumeWorker(WorkerThreadId id) {
    const plat::ThreadH h = workerThreads[id].handle;
    if (h != 0) plat::resumeThread(h);
}

void check(std::uint32_t item, std::int32_t on) {
    if (mainMenu != 0) plat::checkMenuItem(mainMenu, item, on != 0 ? plat::kMenuChecked : plat::kMenuUnchecked);
}

// A device id from the preferences that names no port is treated as
// unassigned only when negative; an id past the ports fails to open.
std::uint32_t openIn(plat::Handle* h, std::int32_t id,
                     void (*cb)(plat::Handle, std::uint32_t, std::uintptr_t, std::uintptr_t, std::uintptr_t),
                     std::uintptr_t instance) {
    *h = 0;
    // The instance value comes back as a callback parameter; MidiPortInCallback uses it to find
    // the ring of the port that sent the message.
    const std::uint32_t r = plat::midiInOpen(h, static_cast<std::uint32_t>(id), fn(cb), instance,
                                             plat::kCallbackFunction);
    // Whatever a failed open left in the handle is wiped, so the caller sees either an open device
    // or zero.
    if (r != plat::kMmOk) *h = 0;
    return r;
}

// Has to run while the output is still open, so its callers use it just before CloseMidiOutDevice.
// ctrlOutDirect is 1 for the length of the two sends and then gets its former value back.
void sendAllOffDirectly() {
    if (midiCtrlOutHandle == 0) return;
    const std::int32_t direct = ctrlOutDirect;
    ctrlOutDirect = 1;
    ResendCtrlOutState();
    PostCtrlOut(0, -1, kCmdAllOff, 0);
    ctrlOutDirect = direct;
}

// Ring bytes from the read position, wrapping.
std::uint8_t ringByte(std::uint32_t read, std::uint32_t offset) {
    return ctrlInRingBytes[(read + offset) % kCtrlInRingBytes];
}

void advanceRead(std::uint32_t bytes) {
    // The release order pairs with the callback's acquire load of the read position: the bytes
    // have been read before the callback may write over them.
    ctrlInReadPos.store((ctrlInReadPos.load() + bytes) % kCtrlInRingBytes, std::memory_order_release);
}

std::uint32_t unread() {
    const std::uint32_t w = ctrlInWritePos.load(std::memory_order_acquire);
    const std::uint32_t r = ctrlInReadPos.load();
    // Adding the ring size first keeps the unsigned difference from going below zero. With the
    // write position at 3 and the read position 6 bytes before the end, the result is 9.
    return (w + kCtrlInRingBytes - r) % kCtrlInRingBytes;
}

// Note triggers and bank selects at the read position; true when it took one.
bool prePassTakes() {
    if (unread() < 3) return false;
    const std::uint32_t r = ctrlInReadPos.load();
    const std::uint8_t status = ringByte(r, 0);
    const std::uint8_t d1 = ringByte(r, 1);
    const std::uint8_t d2 = ringByte(r, 2);
    const std::int32_t channel = status & 0x0F;
    if (status >= 0x80 && status <= 0x9F) {
        // A note-on with velocity 0 counts as a note-off, as MIDI allows. 0x90 60 0 therefore
        // calls noteOff with velocity 0.
        const bool on = (status & 0xF0) == 0x90 && d2 > 0;
        bool owned = false;
        for (const CtrlInNoteTrigger& t : ctrlInNoteTriggers) {
            if (t.active == nullptr || t.active() == 0 || t.channel == nullptr || t.channel() != channel) continue;
            // An active trigger on this channel claims the note even when it has no handler for it
            // or the handler returns 0, so the note does not reach the control map.
            owned = true;
            const CtrlInNoteHandler handler = on ? t.noteOn : t.noteOff;
            // A nonzero return keeps the note from the triggers further down the table.
            if (handler != nullptr && handler(channel, d1, on ? d2 : 0) != 0) break;
        }
        // Notes that no trigger listens for stay in the ring, and the map can still match them.
        if (!owned) return false;
        advanceRead(3);
        return true;
    }
    // Controller 98 sets the page of its channel and is taken here, before the map is searched, so
    // no entry can start on it.
    if ((status & 0xF0) == 0xB0 && d1 == 98) {
        ctrlInPage[channel] = d2;
        advanceRead(3);
        return true;
    }
    return false;
}

// What one entry's pattern and modifier codes ask for. It is gathered here and copied to the
// shared words only when the whole entry matches, so an entry that fails leaves no data behind.
struct Match {
    std::int32_t data = -1, dataMsb = -1, clearAfter = 0, echoOnly = 0;
    bool keepsMessage = false;
};

// words[0] is the byte count and the pattern starts at words[1]. Codes 0 to 255 must equal the
// byte, -1 accepts any, and -2, -3 and -4 accept any and keep it as data. The pattern 176, 7, -2
// matches the bytes 176, 7, 100 and leaves 100 in data.
bool patternMatches(const CtrlMapEntry& e, std::int32_t count, std::uint32_t read, Match& m) {
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t code = e.words[1 + i];
        const std::int32_t byte = ringByte(read, static_cast<std::uint32_t>(i));
        if (code >= 0 && code <= 255) {
            if (code != byte) return false;
        } else if (code == -2) {
            m.data = byte;
        } else if (code == -3) {
            m.dataMsb = byte;
        } else if (code == -4) {
            // Swaps the two halves of the 7-bit range: 70 becomes 6 and 10 becomes 74.
            m.data = byte >= 64 ? byte - 64 : byte + 64;
        } else if (code != -1) {
            return false;
        }
    }
    return true;
}

// The words left over after the pattern bytes hold modifier codes, up to twelve words in all,
// ended by the first -1. Some are tests that can reject the entry; the others set a latch or an
// option.
bool modifiersHold(const CtrlMapEntry& e, std::int32_t count, Match& m) {
    std::atomic<std::int32_t>* latches[3] = {&ctrlShiftLatch, &ctrlCtrlLatch, &ctrlAltLatch};
    for (std::int32_t slot = count; slot < 12; ++slot) {
        const std::int32_t code = e.words[1 + slot];
        if (code == -1) break;
        switch (code) {
        case -5: case -6: case -7:
            // The code picks the latch by its distance from -5: -5 is shift, -6 gives index 1,
            // control, and -7 is alt. These require the latch to be set.
            if (*latches[-5 - code] == 0) return false;
            break;
        case -15: case -16: case -17:
            // The opposite test, counted from -15: the entry matches only while the latch is
            // clear.
            if (*latches[-15 - code] != 0) return false;
            break;
        // Not a test: it sets the latch for later messages, and so -12 turns on the control latch.
        case -11: case -12: case -13: *latches[-11 - code] = 1; break;
        case -8: m.clearAfter = 1; break;
        case -10: m.echoOnly = 1; break;
        case -14:
            if (std::atomic_ref<std::int32_t>(messageBoxShowing).load() == 0) return false;
            break;
        case -18:
            // Without a function to ask, recording counts as not running and the entry is
            // rejected.
            if (ctrlInRecordingWord == nullptr || ctrlInRecordingWord() == 0) return false;
            break;
        // The action still runs, but the message stays at the read position and the search goes
        // on, so a later entry can act on the same bytes.
        case -19: m.keepsMessage = true; break;
        default: break;
        }
    }
    return true;
}

// One pass over the map at the read position: 1 consumed, 0 nothing matched,
// 2 an entry waits for more bytes.
std::int32_t matchMap(std::uint32_t n) {
    bool waiting = false;
    const std::uint32_t read = ctrlInReadPos.load();
    for (std::int32_t i = 0; i < kCtrlInEntries; ++i) {
        const CtrlMapEntry& e = midiControlMaps.controlIn[i];
        const std::int32_t count = e.words[0];
        // A count of -1 marks the end of the used entries.
        if (count == -1) break;
        if (!CtrlEntryUsable(e, false)) continue;
        // A longer pattern may still complete, so it is noted and the search goes on; a shorter
        // entry further down can take the message meanwhile.
        if (static_cast<std::uint32_t>(count) > n) {
            waiting = true;
            continue;
        }
        if (!CtrlConditionHolds(e, false)) continue;
        Match m;
        if (!patternMatches(e, count, read, m)) continue;
        if (!modifiersHold(e, count, m)) continue;
        // The actions take no arguments and find the matched data and entry in these shared words,
        // so all of them have to be set before the call.
        ctrlInData = m.data;
        ctrlInDataMsb = m.dataMsb;
        ctrlLatchesClearAfter = m.clearAfter;
        ctrlEchoOnly = m.echoOnly;
        ctrlInCurrentEntry = e;
        // Cleared before the action so that a value left by an earlier entry cannot pass for this
        // one's. While it stays 0 the search goes on, as it does for an action number that is out
        // of range or has no function.
        ctrlInHandled = 0;
        const std::int32_t action = e.words[27];
        if (action >= 0 && action < kCtrlInActions && ctrlInActions[action] != nullptr) ctrlInActions[action]();
        if (ctrlInHandled != 0 && !m.keepsMessage) {
            // Whole messages: the ring holds three bytes for each, whatever its length.
            advanceRead((static_cast<std::uint32_t>(count) + 2) / 3 * 3);
            return 1;
        }
    }
    return waiting ? 2 : 0;
}

// The number of frames counted in a second, not the exact speed: code 8, 23.976, counts 24 frames.
// Codes not listed, the unknown rate 7 among them, count 30.
std::uint32_t framesPerSecondOf(FrameRateCode code) {
    switch (code) {
    case 5: return 25;
    case 6: case 8: return 24;
    default: return 30;
    }
}

// Moves the time on by k frames, with carries into seconds, minutes and hours. At 30 frames,
// 00:00:10:29 plus 2 gives 31 frames and so 00:00:11:01.
void advanceMtc(MtcReader& r, std::int32_t k) {
    const auto fps = static_cast<std::int32_t>(framesPerSecondOf(r.rate));
    r.frames += k;
    while (r.frames >= fps) {
        r.frames -= fps;
        if (++r.seconds >= 60) {
            r.seconds = 0;
            if (++r.minutes >= 60) {
                r.minutes = 0;
                ++r.hours;
            }
        }
    }
    // Drop-frame time has no frames 0 and 1 at the start of a minute, except in every tenth
    // minute. 00:00:59:28 plus 2 first becomes 00:01:00:00 and is then moved to 00:01:00:02.
    if ((r.rate == 2 || r.rate == 4) && r.frames < 2 && r.seconds == 0 && r.minutes % 10 != 0) r.frames = 2;
}

void publishMtc(const MtcReader& r) {
    // One byte each for hours, minutes, seconds and frames packs the time into a single word,
    // written in one go: 01:02:03:04 becomes 0x01020304.
    incomingMtcTime = static_cast<std::uint32_t>(r.hours) << 24 | static_cast<std::uint32_t>(r.minutes) << 16 |
                      static_cast<std::uint32_t>(r.seconds) << 8 | static_cast<std::uint32_t>(r.frames);
    resumeWorker(kSyncTriggerThread);
}

FrameRateCode rateOfNibble(std::int32_t nibble) {
    // Our own 23.976 value sets the bit that otherwise is hours' bit 4.
    if (nibble == 0x9) return 8;
    // The lowest bit belongs to the hours, so it is masked off before the rate is looked up; 0x2
    // and 0x3 both mean 25 frames.
    switch (nibble & 0xE) {
    case 0x0: return 6;
    case 0x2: return 5;
    case 0x4: return 2;
    case 0x6: return 1;
    case 0x8: return 4;
    case 0xA: return 3;
    default: return 7;
    }
}

}  // namespace

// These words carry the result of a match from matchMap to the action it calls. A data value of -1
// means the pattern had no such byte.
std::int32_t ctrlInData = -1;
std::int32_t ctrlInDataMsb = -1;
std::atomic<std::int32_t> ctrlLatchesClearAfter{0};
std::int32_t ctrlEchoOnly{};
std::atomic<std::int32_t> ctrlShiftLatch{0};
std::atomic<std::int32_t> ctrlCtrlLatch{0};
std::atomic<std::int32_t> ctrlAltLatch{0};
std::atomic<std::uint32_t> ctrlInDropped{0};
// words[27] of a map entry is an index into this table, so a change of order would give existing
// maps other actions.
CtrlInAction ctrlInActions[kCtrlInActions] = {
    MidiControlInSetParam,       MidiControlInSetSwitch,   MidiControlInSolo,          MidiControlInNudgeParam,
    MidiControlInJog,            MidiControlInBankDown,    MidiControlInBankUp,        MidiControlInToggleBankMode,
    MidiControlInSelectSection,  MidiControlInBankStep,    MidiControlInSelectChannel, MidiControlInScrollChannel,
    MidiControlInZoom,           MidiControlInCommand,
};
// Indexed by an entry's condition word, so the order is part of the map format. The functions read
// the value at the moment of the test.
CtrlInWord ctrlInConditionWords[kCtrlInConditions] = {
    [] { return engineRunning.load(); },
    [] { return ctrlSection.load(); },
    [] { return ctrlBankStepMode.load(); },
    [] { return forceStaticWrite.load(); },
    [] { return hotStrip.load(); },
    [] { return ctrlUserFlagB.load(); },
    [] { return ctrlUserFlagA.load(); },
    [] { return std::atomic_ref<std::int32_t>(popupMenuOpen).load(); },
    [] { return controllerSelectMode.load(); },
    [] { return ctrlAutomationMovePending.load(); },
    [] { return static_cast<std::int32_t>(std::atomic_ref<std::uint32_t>(prefs.autoRewind).load()); },
    [] { return recordMeterCount.load(); },
};
CtrlInWord ctrlInRecordingWord = [] { return recordProgressShown.load(); };

// Index -1 means no condition, and an unknown index rejects the entry. Otherwise the word must lie
// between min and max inclusive, or differ from min when max is -9.
bool CtrlConditionHolds(const CtrlMapEntry& e, bool outSide) {
    const std::int32_t index = e.words[kCtrlCondition];
    if (index == -1) return true;
    if (index < 0 || index >= kCtrlInConditions) return false;
    // On the output side word 4 is counted from the start of the current bank: with hotStrip 10
    // and an offset of 8 the condition tests 2.
    const std::int32_t word = outSide && index == 4 ? hotStrip - ctrlBankOffset : ctrlInConditionWords[index]();
    const std::int32_t min = e.words[kCtrlConditionMin], max = e.words[kCtrlConditionMax];
    if (max == -9) return word != min;
    // Compared as unsigned, a negative word becomes very large: -1 fails a range of 0 to 5.
    return static_cast<std::uint32_t>(word) >= static_cast<std::uint32_t>(min) &&
           static_cast<std::uint32_t>(word) <= static_cast<std::uint32_t>(max);
}
// Tried in this order by prePassTakes, so when both triggers listen on one channel the first can
// keep a note from the second.
CtrlInNoteTrigger ctrlInNoteTriggers[2] = {
    {[] { return std::atomic_ref<std::int32_t>(showCtrlSettings.triggerActive).load(); },
     [] { return std::atomic_ref<std::int32_t>(showCtrlSettings.midiChannel).load(); }, OnShowCtrlNoteOn,
     OnShowCtrlNoteOff},
    {[] { return std::atomic_ref<std::int32_t>(ctrlTrackMidiSettings.triggerActive).load(); },
     [] { return std::atomic_ref<std::int32_t>(ctrlTrackMidiSettings.receiveChannel).load(); },
     OnCtrlTrackNoteOn, OnCtrlTrackNoteOff},
};
MtcReader mtcReader{};

// --- buffers and the control devices ---

void OpenMidiDevices() {
    if (ctrlInRing == nullptr) {
        ctrlOutLongHeaderBlock = plat::MidiHeader{};
        ctrlInRing = ctrlInRingBytes;
        midiPortRings = midiPortRingBytes;
        ctrlOutLongHeader = &ctrlOutLongHeaderBlock;
        ctrlOutLongData = ctrlOutLongDataBytes;
        setUpRing(ctrlOutRing, ctrlOutHeaderBlocks, ctrlOutQueued, kCtrlOutHeaders, ctrlOutRingBytes, kCtrlOutLongBytes);
    }
    for (std::int32_t i = 0; i < kMidiPortRings; ++i) midiPortHandles[i] = 0;
    for (std::int32_t& page : ctrlInPage) page = 0;
    OpenMidiInDevice();
    OpenMidiOutDevice();
}

void CloseMidiDevices() {
    // The all-off messages need the open output, and the ring pointers are cleared only after the
    // devices are closed. Clearing them also makes the next OpenMidiDevices set the buffers up
    // again.
    sendAllOffDirectly();
    CloseMidiInDevice();
    CloseMidiOutDevice();
    ctrlInRing = nullptr;
    midiPortRings = nullptr;
    ctrlOutLongHeader = nullptr;
    ctrlOutLongData = nullptr;
}

std::int32_t OpenMidiOutDevice() {
    // Returns 1 without a warning when the switch is off, so startup can call this whatever the
    // preferences say; 0 means the device is open.
    if (midiControlOutActive == 0) return 1;
    if (prefs.midiCtrlOutDevice < 0) {
        ShowWarning("Attempt To Open An Un-Assigned Midi Out Device!");
        return 1;
    }
    // Any earlier device is closed first, or its handle would be lost when the new one is stored.
    CloseMidiOutDevice();
    plat::Handle h = 0;
    if (plat::midiOutOpen(&h, static_cast<std::uint32_t>(prefs.midiCtrlOutDevice), fn(MidiOutCallback), 0,
                          plat::kCallbackFunction) != plat::kMmOk) {
        ShowWarning("MIDI Device Out Driver Is Currently Not Available!");
        return 1;
    }
    plat::midiOutReset(h);
    midiCtrlOutHandle = h;
    return 0;
}

std::int32_t OpenMidiInDevice() {
    if (active(midiControlInActive) == 0 || ctrlInRing == nullptr) return 1;
    if (prefs.midiCtrlInDevice < 0) {
        ShowWarning("Attempt To Open An Un-Assigned Midi In Device!");
        return 1;
    }
    CloseMidiInDevice();
    plat::Handle h = 0;
    if (openIn(&h, prefs.midiCtrlInDevice, MidiControlInCallback, 0) != plat::kMmOk) {
        ShowWarning("MIDI Device In Driver Is Currently Not Available!");
        return 1;
    }
    plat::midiInReset(h);
    // Drops what is left in the ring from an earlier session. It comes before midiInStart, so no
    // message of the new one is lost.
    ctrlInReadPos.store(ctrlInWritePos.load());
    midiCtrlInHandle = h;
    plat::midiInStart(h);
    return 0;
}

void CloseMidiOutDevice() {
    // Taking the handle out in one step means that a second call finds zero and returns, and that
    // other threads stop seeing it before the device closes.
    const plat::Handle h = midiCtrlOutHandle.exchange(0);
    if (h == 0) return;
    if (mtcOutSharesCtrlOut != 0) {
        // The MTC output went with it.
        mtcOutSharesCtrlOut = 0;
        mtcOutHandle = 0;
    }
    plat::midiOutReset(h);
    plat::midiOutClose(h);
}

void CloseMidiInDevice() {
    const plat::Handle h = midiCtrlInHandle.load();
    if (h != 0) {
        plat::midiInReset(h);
        plat::midiInClose(h);  // no callback runs after it
        midiCtrlInHandle = 0;
        // MTC input on the same device ends with it, so its handle must not outlive this one.
        if (mtcSharesCtrlIn.exchange(0) != 0) mtcInHandle = 0;
    }
    // Runs even when no device was open, so unread messages are dropped in each case.
    ctrlInReadPos.store(ctrlInWritePos.load());
}

// --- soft-synth ports ---

std::int32_t OpenSoftSynthMidiIn(std::int32_t device, std::int32_t slot) {
    if (device < 0) return 1;
    // Virtual ports have no driver device to open, so they count as open at once.
    if (device >= kVirtualMidiPortFirst) return 0;
    // Slots that use the same port share one handle; only the first of them opens it.
    if (midiPortHandles[device] == 0) {
        plat::Handle h = 0;
        if (openIn(&h, device, MidiPortInCallback, static_cast<std::uintptr_t>(device)) != plat::kMmOk) {
            ShowWarning("MIDI Device In Driver Is Currently Not Available!");
            return 1;
        }
        midiPortHandles[device] = h;
    }
    plat::midiInReset(midiPortHandles[device]);
    plat::midiInStart(midiPortHandles[device]);
    if (slot >= 0 && slot < kSoftSynthSlots && device < kMidiPortRings)
        softSynthReadPos[slot] = midiPortWritePos[device].load(std::memory_order_acquire);
    return 0;
}

void CloseSoftSynthMidiIn(std::int32_t device, std::int32_t slot) {
    if (device < 0 || device >= kMidiPortIds) return;
    const plat::Handle h = midiPortHandles[device].exchange(0);
    if (h != 0) {
        plat::midiInReset(h);
        plat::midiInClose(h);
    }
    if (slot >= 0 && slot < kSoftSynthSlots && device < kMidiPortRings)
        softSynthReadPos[slot] = midiPortWritePos[device].load(std::memory_order_acquire);
}

// --- sync MTC ---

std::int32_t OpenSyncMtcIn() {
    if (prefs.mtcInDevice < 0) {
        ShowWarning("Attempt To Open An Un-Assigned Midi In Device!");
        return 1;
    }
    CloseSyncMtcIn();
    // Reset after the old input has closed and before the new one starts, so piece 0 is expected
    // first and nothing is left of the previous time code.
    mtcReader = MtcReader{};
    // The control input already holds this device, so its handle is borrowed and its callback
    // passes the quarter frames on.
    if (prefs.mtcInDevice == prefs.midiCtrlInDevice && midiCtrlInHandle != 0) {
        mtcInHandle = midiCtrlInHandle.load();
        mtcSharesCtrlIn = 1;
        return 0;
    }
    plat::Handle h = 0;
    if (openIn(&h, prefs.mtcInDevice, MtcInCallback, 0) != plat::kMmOk) {
        ShowWarning("Sync MTC Device In Driver Is Currently Not Available!");
        return 1;
    }
    plat::midiInReset(h);
    mtcInHandle = h;
    plat::midiInStart(h);
    return 0;
}

void CloseSyncMtcIn() {
    if (mtcSharesCtrlIn.exchange(0) != 0) {
        mtcInHandle = 0;
        return;
    }
    const plat::Handle h = mtcInHandle.exchange(0);
    // Also the usual way out when OpenSyncMtcIn calls this with nothing open.
    if (h == 0) return;
    plat::midiInReset(h);
    plat::midiInClose(h);
}

std::int32_t OpenSyncMtcOut() {
    if (prefs.mtcOutDevice < 0) {
        ShowWarning("Sync MTC Device Out Is Un-Assigned!");
        return 1;
    }
    CloseSyncMidiOut();
    if (prefs.mtcOutDevice == prefs.midiCtrlOutDevice && midiCtrlOutHandle != 0) {
        mtcOutHandle = midiCtrlOutHandle.load();
        mtcOutSharesCtrlOut = 1;
        return 0;
    }
    plat::Handle h = 0;
    if (plat::midiOutOpen(&h, static_cast<std::uint32_t>(prefs.mtcOutDevice), fn(MidiOutCallback), 0,
                          plat::kCallbackFunction) != plat::kMmOk) {
        ShowWarning("Sync MTC Device Out Driver Is Currently Not Available!");
        return 1;
    }
    plat::midiOutReset(h);
    mtcOutHandle = h;
    return 0;
}

void CloseSyncMidiOut() {
    if (mtcOutSharesCtrlOut.exchange(0) != 0) {
        mtcOutHandle = 0;
        return;
    }
    const plat::Handle h = mtcOutHandle.exchange(0);
    if (h == 0) return;
    plat::midiOutReset(h);
    plat::midiOutClose(h);
}

void OpenSyncDevices() {
    if (mtcOutLongHeader == nullptr) {
        // The MTC output buffer is split into equal slots, one for each header.
        setUpRing(mtcOutRing, mtcOutHeaderBlocks, mtcOutQueued, kMtcOutHeaders, mtcOutLongDataBytes,
                  kMtcOutLongBytes / kMtcOutHeaders);
        mtcOutLongHeader = mtcOutHeaderBlocks;
        mtcOutLongData = mtcOutLongDataBytes;
    }
    // Looked up again by name at each opening, because a device can move to another place in the
    // list.
    syncSmpteOutSlot = slotNamed(prefs.waveOutIds, prefs.waveOutNames, prefs.smpteOutDeviceName);
    syncSmpteInSlot = slotNamed(prefs.waveInIds, prefs.waveInNames, prefs.smpteInDeviceName);
    StartChaseTrigger();  // nothing unless chasing
}

void CloseSyncDevices() {
    StopChaseTrigger();
    mtcOutLongHeader = nullptr;
    mtcOutLongData = nullptr;
}

// --- menu switches ---

void ToggleMidiControlIn() {
    if (active(midiControlInActive) != 0) {
        // Cleared before the device closes, so the parser returns at once if it runs in the
        // meantime.
        setActive(midiControlInActive, 0);
        CloseMidiInDevice();
    } else {
        // OpenMidiInDevice refuses while the switch is 0, so it is set first and taken back when
        // the opening fails.
        setActive(midiControlInActive, 1);
        if (OpenMidiInDevice() != 0) setActive(midiControlInActive, 0);
    }
    prefs.midiControlInActive = static_cast<std::uint32_t>(midiControlInActive);
    check(40088, midiControlInActive);
}

void ToggleMidiControlOut() {
    if (midiControlOutActive != 0) {
        // The device has to be open for the all-off messages, so they go out before it closes.
        sendAllOffDirectly();
        CloseMidiOutDevice();
        setActive(midiControlOutActive, 0);
        for (std::atomic<std::int32_t>& mapped : ctrlOutTimeDisplayMapped) mapped = 0;
        ctrlOutMeters[0] = 0;
    } else {
        setActive(midiControlOutActive, 1);
        if (OpenMidiOutDevice() != 0) {
            setActive(midiControlOutActive, 0);
        } else {
            // The map is scanned for time displays and meters before the current state is sent out
            // again and the displays redrawn.
            ScanCtrlOutTimeDisplayCommands();
            ScanCtrlOutMeterCommand();
            ResendCtrlOutState();
            ForceRedrawTimeDisplays();
        }
    }
    prefs.midiControlOutActive = static_cast<std::uint32_t>(midiControlOutActive);
    check(40089, midiControlOutActive);
}

void ToggleMidiControlFilter(std::int32_t out, std::int32_t kind) {
    if (kind < 1 || kind > 3) return;
    std::atomic<std::int32_t>* const words[2][3] = {{&ctrlInFadersOff, &ctrlInMutesOff, &ctrlInSolosOff},
                                       {&ctrlOutFadersOff, &ctrlOutMutesOff, &ctrlOutSolosOff}};
    std::atomic<std::int32_t>& word = *words[out != 0 ? 1 : 0][kind - 1];
    // The words mean "off", so a checked menu item is a filter in force. The items follow from
    // kind: 40134 to 40136 for out and 40137 to 40139 for in.
    word = word != 0 ? 0 : 1;
    check(static_cast<std::uint32_t>((out != 0 ? 40133 : 40136) + kind), word);
}

// --- driver-thread callbacks ---

void MidiControlInCallback(plat::Handle, std::uint32_t message, std::uintptr_t, std::uintptr_t param1,
                           std::uintptr_t) {
    if (message != plat::kMidiInData) return;
    const auto status = static_cast<std::uint8_t>(param1 & 0xFF);
    if ((status & 0x80) == 0 || status == kActiveSensing) return;  // no status byte: nothing to file it under
    // Quarter frames stay out of the ring. They are decoded here when MTC shares this device and
    // dropped otherwise.
    if (status == kQuarterFrame) {
        if (mtcSharesCtrlIn != 0) DecodeMtcQuarterFrame(static_cast<std::uint8_t>(param1 >> 8 & 0x7F));
        return;
    }
    std::uint8_t* const ring = ctrlInRing;
    if (ring == nullptr) return;
    const std::uint32_t w = ctrlInWritePos.load(std::memory_order_relaxed);
    // One message's space is left unused, because a write position that caught up with the read
    // position would look like an empty ring.
    const std::uint32_t next = (w + 3) % kCtrlInRingBytes;
    // A full ring keeps what the parser has not read yet; the newest message goes.
    if (next == ctrlInReadPos.load(std::memory_order_acquire)) {
        ctrlInDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    ring[w] = status;
    ring[w + 1] = static_cast<std::uint8_t>(param1 >> 8 & 0x7F);
    ring[w + 2] = static_cast<std::uint8_t>(param1 >> 16 & 0x7F);
    // The position is published after the three bytes, with release order, so the parser cannot
    // see the new position before the bytes. Only then is its thread woken.
    ctrlInWritePos.store(next, std::memory_order_release);
    resumeWorker(kMidiControlInThread);
}

void MidiPortInCallback(plat::Handle, std::uint32_t message, std::uintptr_t instance, std::uintptr_t param1,
                        std::uintptr_t) {
    // The instance is the device id given at opening; ids without a ring of their own are dropped.
    if (message != plat::kMidiInData || instance >= static_cast<std::uintptr_t>(kMidiPortRings)) return;
    const auto status = static_cast<std::uint8_t>(param1 & 0xFF);
    if ((status & 0x80) == 0 || status == kActiveSensing || status == kQuarterFrame) return;
    std::uint8_t* const rings = midiPortRings;
    if (rings == nullptr) return;
    std::uint8_t* const ring = rings + instance * kPortRingBytes;
    std::uint32_t w = midiPortWritePos[instance].load(std::memory_order_relaxed);
    if (w + 8 > kPortRingBytes) w = 0;
    const std::uint32_t stamp = playCursor.load();
    // Each event takes 8 bytes: the play position on arrival, the status, two data bytes and a
    // zero.
    std::memcpy(ring + w, &stamp, 4);
    ring[w + 4] = status;
    ring[w + 5] = static_cast<std::uint8_t>(param1 >> 8 & 0x7F);
    ring[w + 6] = static_cast<std::uint8_t>(param1 >> 16 & 0x7F);
    ring[w + 7] = 0;
    w += 8;
    // A record is not split across the end of the ring; when fewer than 8 bytes remain the next
    // one starts at 0.
    if (w + 8 > kPortRingBytes) w = 0;
    midiPortWritePos[instance].store(w, std::memory_order_release);
}

void MtcInCallback(plat::Handle, std::uint32_t message, std::uintptr_t, std::uintptr_t param1, std::uintptr_t) {
    if (message != plat::kMidiInData || (param1 & 0xFF) != kQuarterFrame) return;
    DecodeMtcQuarterFrame(static_cast<std::uint8_t>(param1 >> 8 & 0x7F));
}

// Bits 4 to 6 of the data number the piece and the low four bits are its value: 0x35 is piece 3
// with value 5. Piece 7 completes a time and publishes it; piece 3 publishes a step in between.
void DecodeMtcQuarterFrame(std::uint8_t data) {
    MtcReader& r = mtcReader;
    const std::int32_t piece = data >> 4;
    if (piece != r.expectedPiece) return;
    r.pieces[piece] = data;
    r.expectedPiece = (piece + 1) & 7;
    auto low = [&](std::int32_t i) { return static_cast<std::int32_t>(r.pieces[i] & 0x0F); };
    if (piece == 7) {
        r.fullFrame = 1;
        const std::int32_t nibble = low(7);
        r.frames = low(1) << 4 | low(0);
        r.seconds = low(3) << 4 | low(2);
        r.minutes = low(5) << 4 | low(4);
        // The low bit of piece 7 is worth 16 hours: 0x3 with 5 in piece 6 gives hour 21 at 25
        // frames. With 0x9 that bit is part of the rate and adds nothing.
        r.hours = (nibble == 0x9 ? 0 : (nibble & 1) << 4) | low(6);
        // A change in the hours bit alone is not a new rate, except between 0x8 and 0x9, which
        // stand for different rates.
        if ((nibble & 0xE) != (r.lastRateNibble & 0xE) || (nibble == 0x9) != (r.lastRateNibble == 0x9)) {
            r.rate = rateOfNibble(nibble);
            incomingFrameRate = r.rate;
        }
        r.lastRateNibble = nibble;
        // The eight quarter frames took two frames to arrive, so the time they spell out is that
        // far behind.
        advanceMtc(r, 2);
        publishMtc(r);
    } else if (piece == 3 && r.fullFrame != 0) {
        // Four quarter frames after piece 7 one more frame has passed. The step waits for a first
        // complete time, as there is nothing to count from before it.
        advanceMtc(r, 1);
        publishMtc(r);
    }
}

// --- the parser, on the MIDI-control-in thread ---

void ProcessMidiControlIn() {
    if (active(midiControlInActive) == 0 || ctrlInRing == nullptr) return;
    for (;;) {
        while (prePassTakes()) {
        }
        const std::uint32_t n = unread();
        if (n == 0) return;
        const std::int32_t outcome = matchMap(n);
        if (outcome == 1) continue;
        if (outcome == 2) return;
        // Nothing took this message, so it is skipped; left in place it would be tried again
        // without end.
        advanceRead(n < 3 ? n : 3);
    }
}
