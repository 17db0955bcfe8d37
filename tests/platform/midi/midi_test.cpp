// MIDI ports on the virtual backend.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/base/handles.h"
#include "platform/midi/midi.h"
#include "platform/midi/midi_config.h"
#include "platform/midi/virtual_ports.h"

namespace {

// One callback as it arrived. The thread is kept so a test can show that the call came from a
// thread other than its own.
struct Seen {
    std::uint32_t message;
    std::uintptr_t param1, param2;
    std::thread::id thread;
};

// Callbacks write to this from another thread while the test reads it, so seen is touched under
// lock. The port holds its bare address, so it must outlive the open port.
struct Recorder {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<Seen> seen;
    // Static because the port takes a plain function address; the object comes back through the
    // instance value given at open.
    static void callback(plat::Handle, std::uint32_t message, std::uintptr_t instance, std::uintptr_t p1,
                         std::uintptr_t p2) {
        auto* r = reinterpret_cast<Recorder*>(instance);
        std::lock_guard l(r->lock);
        r->seen.push_back({message, p1, p2, std::this_thread::get_id()});
        r->cv.notify_all();
    }
    // Returns copies, so the caller can examine them without holding the lock. It takes the lock
    // itself and must not be called by a thread that already holds it.
    std::vector<Seen> of(std::uint32_t message) {
        std::lock_guard l(lock);
        std::vector<Seen> out;
        for (auto& s : seen)
            if (s.message == message) out.push_back(s);
        return out;
    }
    std::uintptr_t fn() const { return reinterpret_cast<std::uintptr_t>(&Recorder::callback); }
    std::uintptr_t me() { return reinterpret_cast<std::uintptr_t>(this); }
};

// Sets up three virtual ports for one test and puts the plain virtual configuration back
// afterwards. A change is refused while a port is open, so tests close their ports before this
// goes out of scope.
struct VirtualPorts {
    VirtualPorts() { ok = plat::setMidiConfiguration("virtual:3"); }
    ~VirtualPorts() { plat::setMidiConfiguration("virtual"); }
    bool ok;
};

TEST(MidiIn, InjectedBytesReachTheCallbackAsMessagesWhileStarted) {
    VirtualPorts ports;
    ASSERT_TRUE(ports.ok);
    Recorder rec;
    plat::MidiInH in = 0;
    ASSERT_EQ(plat::midiInOpen(&in, 1, rec.fn(), rec.me(), plat::kCallbackFunction), plat::kMmOk);
    plat::injectMidiInput(1, {0x90, 60, 100}, 5);  // not started: dropped
    ASSERT_EQ(plat::midiInStart(in), plat::kMmOk);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint32_t> messages;
    };
    // A message is packed with the status in the low byte and the data above it: 0x90, 60, 100
    // becomes 0x00643C90. A clock byte is delivered at once without disturbing the message around
    // it. In the last case 5 and 6 are dropped although the previous case ended on a note-off, so
    // running status does not carry over from one injection to the next.
    const Case cases[] = {
        {"note on", {0x90, 60, 100}, {0x00643C90}},
        {"running status", {0x91, 60, 100, 62, 0}, {0x00643C91, 0x00003E91}},
        {"program change has one data byte", {0xC2, 5, 6}, {0x000005C2, 0x000006C2}},
        {"clock between data bytes", {0xB0, 7, 0xF8, 99}, {0xF8, 0x006307B0}},
        {"quarter frame", {0xF1, 0x23}, {0x000023F1}},
        {"system-exclusive dropped", {0xF0, 1, 2, 3, 0xF7, 0x80, 60, 0}, {0x00003C80}},
        {"stray data dropped", {5, 6, 0xFE}, {0xFE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder keeps the messages of earlier cases, so each case compares only what came
        // after this count.
        std::size_t before = rec.of(plat::kMidiInData).size();
        plat::injectMidiInput(1, c.bytes, 1234);
        // Read without waiting: the test relies on injectMidiInput returning after the callbacks
        // have run, although they run on another thread.
        auto data = rec.of(plat::kMidiInData);
        ASSERT_EQ(data.size() - before, c.messages.size());
        for (std::size_t i = 0; i < c.messages.size(); ++i) {
            EXPECT_EQ(data[before + i].param1, c.messages[i]);
            EXPECT_EQ(data[before + i].param2, 1234u);
            EXPECT_NE(data[before + i].thread, std::this_thread::get_id());
        }
    }
    ASSERT_EQ(plat::midiInStop(in), plat::kMmOk);
    std::size_t stopped = rec.of(plat::kMidiInData).size();
    plat::injectMidiInput(1, {0x90, 61, 1}, 0);
    EXPECT_EQ(rec.of(plat::kMidiInData).size(), stopped);
    ASSERT_EQ(plat::midiInClose(in), plat::kMmOk);
    plat::injectMidiInput(1, {0x90, 61, 1}, 0);  // closed: nobody hears it
    EXPECT_EQ(rec.of(plat::kMidiInOpened).size(), 1u);
    EXPECT_EQ(rec.of(plat::kMidiInClosed).size(), 1u);
}

TEST(MidiOut, ShortAndLongMessagesAreSentAndTheLongOneComesBackDone) {
    VirtualPorts ports;
    ASSERT_TRUE(ports.ok);
    Recorder rec;
    plat::MidiOutH out = 0;
    ASSERT_EQ(plat::midiOutOpen(&out, 2, rec.fn(), rec.me(), plat::kCallbackFunction), plat::kMmOk);
    // The status byte decides how many bytes go out: 0x00403C90 sends 90 3C 40, the program change
    // below sends two bytes and the clock one.
    EXPECT_EQ(plat::midiOutShortMsg(out, 0x00403C90), plat::kMmOk);
    EXPECT_EQ(plat::midiOutShortMsg(out, 0x000005C0), plat::kMmOk);
    EXPECT_EQ(plat::midiOutShortMsg(out, 0x000000F8), plat::kMmOk);
    EXPECT_EQ(plat::midiOutShortMsg(out, 0x00000040), plat::kMmInvalidParam);  // no status byte
    // The casts are needed because 0xF0 and 0xF7 do not fit a signed char, and braces refuse a
    // narrowing conversion.
    char sysex[] = {char(0xF0), 0x7F, 0x01, 0x02, char(0xF7)};
    plat::MidiHeader h;
    h.data = sysex;
    h.bufferLength = sizeof sysex;
    // The header must be prepared first; the refusal sends nothing, as the count of four below
    // confirms.
    EXPECT_EQ(plat::midiOutLongMsg(out, &h, sizeof h), plat::kMidiUnprepared);
    ASSERT_EQ(plat::midiOutPrepareHeader(out, &h, sizeof h), plat::kMmOk);
    ASSERT_EQ(plat::midiOutLongMsg(out, &h, sizeof h), plat::kMmOk);
    {
        std::unique_lock l(rec.lock);
        // The predicate runs with the lock held, so it walks seen directly; calling rec.of here
        // would lock the same mutex twice. Testing the list rather than the wake-up also covers a
        // callback that came before the wait began.
        ASSERT_TRUE(rec.cv.wait_for(l, std::chrono::seconds(10), [&] {
            for (auto& s : rec.seen)
                if (s.message == plat::kMidiOutDone) return true;
            return false;
        }));
    }
    auto done = rec.of(plat::kMidiOutDone);
    ASSERT_EQ(done.size(), 1u);
    // The callback hands back the header's address, which is how a caller with several buffers
    // knows which one is finished.
    EXPECT_EQ(done[0].param1, reinterpret_cast<std::uintptr_t>(&h));
    EXPECT_NE(done[0].thread, std::this_thread::get_id());
    EXPECT_EQ(h.flags, plat::kMidiHeaderPrepared | plat::kMidiHeaderDone);
    EXPECT_EQ(plat::midiOutUnprepareHeader(out, &h, sizeof h), plat::kMmOk);
    auto sent = plat::takeMidiOutput(2);
    // Three short messages and the long one; the refused calls left no trace.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].bytes, (std::vector<std::uint8_t>{0x90, 0x3C, 0x40}));
    EXPECT_EQ(sent[1].bytes, (std::vector<std::uint8_t>{0xC0, 0x05}));
    EXPECT_EQ(sent[2].bytes, (std::vector<std::uint8_t>{0xF8}));
    EXPECT_EQ(sent[3].bytes, (std::vector<std::uint8_t>{0xF0, 0x7F, 0x01, 0x02, 0xF7}));
    EXPECT_LE(sent[0].timeMs, sent[3].timeMs);
    // Taking the output also empties it, so the count after the reset below starts from nothing.
    EXPECT_TRUE(plat::takeMidiOutput(2).empty());
    ASSERT_EQ(plat::midiOutReset(out), plat::kMmOk);
    EXPECT_EQ(plat::takeMidiOutput(2).size(), 16u);  // all notes off on every channel
    EXPECT_EQ(plat::midiOutClose(out), plat::kMmOk);
}

TEST(MidiPorts, ListsNamesAndRefusesBadRequests) {
    VirtualPorts ports;
    ASSERT_TRUE(ports.ok);
    ASSERT_EQ(plat::midiInDeviceCount(), 3u);
    ASSERT_EQ(plat::midiOutDeviceCount(), 3u);
    plat::MidiCaps caps;
    ASSERT_EQ(plat::midiOutGetCaps(2, &caps), plat::kMmOk);
    // Device ids start at 0 but the names count from 1, so id 2 is called 3, and id 3 is the first
    // one out of range.
    EXPECT_STREQ(caps.productName, "Virtual MIDI Out 3");
    EXPECT_EQ(plat::midiInGetCaps(3, &caps), plat::kMmBadDeviceId);
    // Compared again after the closes, so a refused open that kept a handle would show.
    std::size_t handles = plat::liveHandleCount();
    plat::MidiInH in = 0, again = 0;
    EXPECT_EQ(plat::midiInOpen(&in, 3, 0, 0, 0), plat::kMmBadDeviceId);
    EXPECT_EQ(plat::midiInOpen(&in, 0, 0, 0, 0x50000), plat::kMmInvalidFlag);
    ASSERT_EQ(plat::midiInOpen(&in, 0, 0, 0, 0), plat::kMmOk);
    // An input port can be open once at a time; the second open is refused while the first holds
    // it.
    EXPECT_EQ(plat::midiInOpen(&again, 0, 0, 0, 0), plat::kMmAllocated);
    EXPECT_FALSE(plat::setMidiConfiguration("virtual:1"));  // not under an open port
    // A live handle of the wrong kind is refused like one that does not exist.
    EXPECT_EQ(plat::midiOutShortMsg(in, 0x90), plat::kMmInvalidHandle);
    EXPECT_EQ(plat::midiInClose(in), plat::kMmOk);
    EXPECT_EQ(plat::midiInClose(in), plat::kMmInvalidHandle);
    EXPECT_EQ(plat::liveHandleCount(), handles);
    for (const char* bad : {"virtual:0", "virtual:99", "rtmidi:beos", "serial"})
        EXPECT_FALSE(plat::setMidiConfiguration(bad)) << bad;
    // The refused strings must leave the configuration in force as it was.
    EXPECT_EQ(plat::midiConfiguration(), "virtual:3");
}

TEST(MidiPorts, RealBackendWithoutASequencerHasNoPorts) {
    ASSERT_TRUE(plat::setMidiConfiguration("rtmidi"));
    // CI has no sequencer: zero ports, no error. Where one exists, its ports
    // have names.
    for (std::uint32_t i = 0; i < plat::midiInDeviceCount(); ++i) {
        plat::MidiCaps caps;
        EXPECT_EQ(plat::midiInGetCaps(i, &caps), plat::kMmOk);
        // An empty first character would mean a port without a name.
        EXPECT_NE(caps.productName[0], 0);
    }
    plat::MidiOutH out = 0;
    // The count itself is the first id past the end, so this holds with no ports, where it is 0,
    // as well as on a machine that has some.
    EXPECT_EQ(plat::midiOutOpen(&out, plat::midiOutDeviceCount(), 0, 0, 0), plat::kMmBadDeviceId);
    // The configuration outlasts this test, so later ones would otherwise run on the real backend.
    EXPECT_TRUE(plat::setMidiConfiguration("virtual"));
}

}  // namespace
