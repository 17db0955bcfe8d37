// Real MIDI ports on RtMidi (ALSA sequencer or JACK). Ports are listed from
// one probe client per direction; each open port is a client of its own
// whose callback hands whole messages to the core. Without a sequencer
// RtMidi throws: that is a system with no ports, not an error.

#include <RtMidi.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/rtaudio/quiet_libraries.h"
#include "platform/audio/wave.h"
#include "platform/midi/midi_backend.h"

namespace plat::midi {

namespace {

RtMidi::Api gApi = RtMidi::UNSPECIFIED;
std::unique_ptr<RtMidiIn> gProbeIn;
std::unique_ptr<RtMidiOut> gProbeOut;

void quiet(RtMidiError::Type, const std::string&, void*) {}

bool init(std::string_view arg) {
    if (arg == "alsa")
        gApi = RtMidi::LINUX_ALSA;
    else if (arg == "jack")
        gApi = RtMidi::UNIX_JACK;
    else if (arg.empty())
        gApi = RtMidi::UNSPECIFIED;
    else
        return false;
    // Without a sequencer the libraries say so on standard error before the
    // error callback can be set; the start-up line says it instead.
    audio::silenceAlsaErrors();
    audio::QuietStandardError quietProbe;
    try {
        gProbeIn = std::make_unique<RtMidiIn>(gApi, "ZunVorkel");
        gProbeIn->setErrorCallback(quiet);
        gApi = gProbeIn->getCurrentApi();
        gProbeOut = std::make_unique<RtMidiOut>(gApi, "ZunVorkel");
        gProbeOut->setErrorCallback(quiet);
    } catch (const std::exception&) {
        gProbeIn.reset();
        gProbeOut.reset();
    }
    return true;
}

void quit() {
    gProbeIn.reset();
    gProbeOut.reset();
}

}  // namespace

std::string rtmidiApiName() {
    // A probe that failed leaves the choice open: name the system it tried first.
    RtMidi::Api api = gApi;
    if (api == RtMidi::UNSPECIFIED) {
        std::vector<RtMidi::Api> compiled;
        RtMidi::getCompiledApi(compiled);
        if (!compiled.empty()) api = compiled.front();
    }
    return RtMidi::getApiName(api);
}

namespace {

RtMidi* probe(bool input) {
    return input ? static_cast<RtMidi*>(gProbeIn.get()) : static_cast<RtMidi*>(gProbeOut.get());
}

std::uint32_t count(bool input) {
    try {
        return probe(input) ? probe(input)->getPortCount() : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

bool portName(bool input, std::uint32_t id, std::string* name) {
    try {
        if (!probe(input)) return false;
        *name = probe(input)->getPortName(id);
        return !name->empty();
    } catch (const std::exception&) {
        return false;
    }
}

void onMessage(double, std::vector<unsigned char>* message, void* user) {
    if (!message || message->empty() || message->size() > 3) return;
    const auto& m = *message;
    std::uint32_t packed = m[0] | (m.size() > 1 ? std::uint32_t(m[1]) << 8 : 0) | (m.size() > 2 ? std::uint32_t(m[2]) << 16 : 0);
    deliver(*static_cast<InPort*>(user), packed, kStampNow);
}

std::uint32_t openIn(std::uint32_t id, InPort* port, void** handle) {
    audio::QuietStandardError quietOpen;
    try {
        auto in = std::make_unique<RtMidiIn>(gApi, "ZunVorkel");
        in->setErrorCallback(quiet);
        in->openPort(id, "ZunVorkel In");
        in->ignoreTypes(true, false, false);  // time code and sensing are the program's to filter
        in->setCallback(onMessage, port);
        *handle = in.release();
        return kMmOk;
    } catch (const std::exception&) {
        return kMmAllocated;
    }
}

void closeIn(void* handle) {
    std::unique_ptr<RtMidiIn> in(static_cast<RtMidiIn*>(handle));
    try {
        in->cancelCallback();
        in->closePort();
    } catch (const std::exception&) {
    }
}

std::uint32_t openOut(std::uint32_t id, void** handle) {
    audio::QuietStandardError quietOpen;
    try {
        auto out = std::make_unique<RtMidiOut>(gApi, "ZunVorkel");
        out->setErrorCallback(quiet);
        out->openPort(id, "ZunVorkel Out");
        *handle = out.release();
        return kMmOk;
    } catch (const std::exception&) {
        return kMmAllocated;
    }
}

void closeOut(void* handle) {
    std::unique_ptr<RtMidiOut> out(static_cast<RtMidiOut*>(handle));
    try {
        out->closePort();
    } catch (const std::exception&) {
    }
}

// The length of the message at bytes: a system-exclusive message up to its
// end byte, else the status byte's length (running status: the last one's).
std::uint32_t messageLength(const std::uint8_t* bytes, std::uint32_t n, std::uint8_t running) {
    if (bytes[0] == 0xF0) {
        std::uint32_t end = 1;
        while (end < n && bytes[end] != 0xF7) ++end;
        return end < n ? end + 1 : n;
    }
    const std::uint32_t length = bytes[0] >= 0x80 ? shortLength(bytes[0]) : shortLength(running) - 1;
    if (length == 0 || length > n) return n;
    return length;
}

// A long message goes out as the messages it holds, one per send: JACK and
// the ALSA sequencer take one message per event.
std::uint32_t send(void* handle, const std::uint8_t* bytes, std::uint32_t n) {
    try {
        auto* out = static_cast<RtMidiOut*>(handle);
        std::uint8_t running = 0;
        std::vector<std::uint8_t> message;
        while (n > 0) {
            const std::uint32_t length = messageLength(bytes, n, running);
            if (bytes[0] >= 0x80) {
                if (bytes[0] < 0xF0) running = bytes[0];
                out->sendMessage(bytes, length);
            } else if (running != 0) {
                message.assign(1, running);
                message.insert(message.end(), bytes, bytes + length);
                out->sendMessage(&message);
            }
            bytes += length;
            n -= length;
        }
        return kMmOk;
    } catch (const std::exception&) {
        return kMidiNotReady;
    }
}

}  // namespace

extern const MidiBackend kRtMidi{"rtmidi", init, quit, count, portName, openIn, closeIn, openOut, closeOut, send};

}  // namespace plat::midi
