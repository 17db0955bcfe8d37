// The virtual MIDI ports: inputs that tests feed with bytes, outputs that keep
// what was sent with its time. Injected bytes are parsed as a cable would
// carry them and delivered on the MIDI driver thread.

#include <charconv>
#include <chrono>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/wave.h"
#include "platform/midi/midi_backend.h"
#include "platform/midi/virtual_ports.h"

namespace plat::midi {

namespace {

// Stands in for MIDI hardware with ports held in memory: injected bytes become messages for an
// open input, and bytes sent to an output are stored for a test to collect. init sizes the tables,
// openIn registers the input that injectMidiInput looks up by port number, and send appends to the
// list that takeMidiOutput empties. One lock guards these tables and stays held while input is
// delivered.
constexpr std::uint32_t kDefaultPorts = 2;
constexpr std::uint32_t kMaxPorts = 16;

struct Output {
    std::uint32_t id = 0;
    std::chrono::steady_clock::time_point opened;
};

// Guards everything below; re-entrant, as an input callback may send.
std::recursive_mutex gLock;
std::uint32_t gPorts = 0;
std::vector<InPort*> gInputs;  // open input per id, or null
std::vector<std::vector<SentMidi>> gSent;

bool init(std::string_view arg) {
    std::uint32_t ports = kDefaultPorts;
    if (!arg.empty()) {
        auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), ports);
        // The whole argument must be a number from 1 to 16: "4" passes, while "4x", "0" and "17"
        // do not. Failing here leaves the earlier tables as they were.
        if (ec != std::errc{} || end != arg.data() + arg.size() || ports == 0 || ports > kMaxPorts) return false;
    }
    std::lock_guard l(gLock);
    gPorts = ports;
    gInputs.assign(ports, nullptr);
    gSent.assign(ports, {});
    return true;
}

void quit() {
    std::lock_guard l(gLock);
    gPorts = 0;
}

std::uint32_t count(bool) {
    std::lock_guard l(gLock);
    return gPorts;
}

bool portName(bool input, std::uint32_t id, std::string* name) {
    std::lock_guard l(gLock);
    if (id >= gPorts) return false;
    *name = std::string("Virtual MIDI ") + (input ? "In " : "Out ") + std::to_string(id + 1);
    return true;
}

std::uint32_t openIn(std::uint32_t id, InPort* port, void** handle) {
    std::lock_guard l(gLock);
    // id must be below gPorts, which open checks through count before it calls this.
    gInputs[id] = port;
    *handle = reinterpret_cast<void*>(std::uintptr_t(id));
    return kMmOk;
}

void closeIn(void* handle) {
    // Injections run on the driver thread under the lock: none is running.
    std::lock_guard l(gLock);
    gInputs[std::uintptr_t(handle)] = nullptr;
}

std::uint32_t openOut(std::uint32_t id, void** handle) {
    auto* o = new Output{id, std::chrono::steady_clock::now()};
    std::lock_guard l(gLock);
    // Closing keeps what was sent, so it can still be collected afterwards; the next open of the
    // port starts with an empty list.
    gSent[id].clear();
    *handle = o;
    return kMmOk;
}

void closeOut(void* handle) { delete static_cast<Output*>(handle); }

std::uint32_t send(void* handle, const std::uint8_t* bytes, std::uint32_t n) {
    const auto* o = static_cast<Output*>(handle);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - o->opened);
    std::lock_guard l(gLock);
    gSent[o->id].push_back({std::uint32_t(ms.count()), std::vector<std::uint8_t>(bytes, bytes + n)});
    return kMmOk;
}

}  // namespace

extern const MidiBackend kVirtualMidi{"virtual", init, quit, count, portName, openIn, closeIn, openOut, closeOut, send};

}  // namespace plat::midi

namespace plat {

void injectMidiInput(std::uint32_t port, const std::vector<std::uint8_t>& bytes, std::uint32_t timeMs) {
    // The job can capture by reference because this call waits until it has run.
    midi::runOnDriverThread(
        [&] {
            std::lock_guard l(midi::gLock);
            if (port >= midi::gPorts || !midi::gInputs[port]) return;
            midi::InPort& in = *midi::gInputs[port];
            // The parser starts afresh in each call: neither running status nor half a message
            // carries over to the next injection.
            std::uint8_t running = 0, message[3] = {};
            std::uint32_t have = 0, need = 0;
            bool sysex = false;
            for (std::uint8_t b : bytes) {
                if (b >= 0xF8) {  // real-time bytes pass between the bytes of any message
                    if (midi::shortLength(b)) midi::deliver(in, b, timeMs);
                    continue;
                }
                if (b & 0x80) {
                    // 0xF0 has length 0, so the continue below leaves sysex set, and data bytes
                    // are skipped until another status byte, normally 0xF7, clears it.
                    sysex = b == 0xF0;
                    have = 0;
                    need = midi::shortLength(b);
                    running = b < 0xF0 ? b : 0;  // system messages cancel running status
                    if (!need) continue;
                    message[have++] = b;
                } else {
                    if (sysex) continue;
                    if (!have) {
                        // A data byte with no message begun repeats the last channel status: 90 3C
                        // 40 3E 40 gives 0x00403C90 and then 0x00403E90. With no status to repeat,
                        // the byte is dropped.
                        if (!running) continue;
                        message[have++] = running;
                        need = midi::shortLength(running);
                    }
                    message[have++] = b;
                }
                if (have == need) {
                    midi::deliver(in, std::uint32_t(message[0]) | std::uint32_t(message[1]) << 8 |
                                          std::uint32_t(message[2]) << 16, timeMs);
                    have = 0;
                    // Without this, C0 05 after a three-byte message would keep the old third byte
                    // instead of packing to 0x05C0.
                    message[1] = message[2] = 0;
                }
            }
        },
        true);
}

std::vector<SentMidi> takeMidiOutput(std::uint32_t port) {
    std::lock_guard l(midi::gLock);
    // Tests the table and not gPorts, which quit sets to 0, so output can still be taken after the
    // backend has stopped.
    if (port >= midi::gSent.size()) return {};
    return std::exchange(midi::gSent[port], {});
}

}  // namespace plat
