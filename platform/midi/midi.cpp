// The MIDI ports: handles, callbacks, the long-message header cycle, the
// backend choice, and the MIDI driver thread on which every notification is
// made, so the program's callbacks never run on its own calling thread.

#include "platform/midi/midi.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/audio/device_settings.h"
#include "platform/base/errors.h"
#include "platform/base/handles.h"
#include "platform/midi/midi_backend.h"
#include "platform/midi/midi_config.h"

namespace plat::midi {

// Opens, closes and drives numbered MIDI ports through a table of backend functions chosen on
// first use. Calls that take a handle look the port up, check their arguments and pass the work to
// the active backend. Opened, closed and done notices are jobs for one driver thread, while
// received messages come back through deliver, which stamps them and notifies on its caller's
// thread. gLock guards the backend choice and the table of open ports; each input has a lock of
// its own for its running state. Ports must be closed before the backend can be changed.
extern const MidiBackend kVirtualMidi;
extern const MidiBackend kRtMidi;

struct Port : HandleObject {
    bool input = false;
    std::uint32_t id = 0;
    Handle handle = kNoHandle;
    std::uint32_t mode = kCallbackNull;
    std::uintptr_t callback = 0;
    std::uintptr_t instance = 0;
    // Filled in by openIn or openOut and opaque here. The virtual backend stores the port number
    // in it, so its input 0 has a null value and null must not be read as a failed open.
    void* backendHandle = nullptr;
};

struct InPort : Port {
    // Guards started and startTime, which setStarted writes and deliver reads, possibly on
    // different threads.
    std::mutex lock;
    bool started = false;
    std::chrono::steady_clock::time_point startTime;
};

namespace {

const MidiBackend* const kBackends[] = {&kVirtualMidi, &kRtMidi};

std::mutex gLock;  // the backend choice and the open table
const MidiBackend* gBackend = nullptr;
std::string gConfiguration;
// Keyed by direction and id, so input 0 and output 0 can be open together, while a second open of
// either gives kMmAllocated.
std::map<std::pair<bool, std::uint32_t>, Handle> gOpen;

// Replaces the active backend by the one the text names; gLock must be held. An unknown name
// leaves the running backend alone, but a failed init comes after the old one has quit, so
// gBackend is then null. gConfiguration changes only on success.
bool startLocked(std::string_view text) {
    std::string_view name, arg;
    splitDeviceSetting(text, &name, &arg);
    for (const MidiBackend* b : kBackends) {
        if (name != b->name) continue;
        if (gBackend) gBackend->quit();
        gBackend = nullptr;
        if (!b->init(arg)) return false;
        gBackend = b;
        gConfiguration = std::string(text);
        return true;
    }
    return false;
}

// Starts a backend on first use. The reference stays valid after the lock is released, as the
// tables are constants. gLock is not recursive, so code that holds it must not call this.
const MidiBackend& backend() {
    std::lock_guard l(gLock);
    if (!gBackend) {
        std::string text = deviceSetting("midi");
        if (text.empty()) {
            std::string audio = deviceSetting("audio");
            bool virtualAudio = audio.starts_with("null") || audio.starts_with("capture") || audio.starts_with("loopback");
            text = virtualAudio ? "virtual" : "rtmidi";
        }
        // An unknown or failing choice falls back to the virtual ports, which need no device, so
        // that there is a backend to return.
        if (!startLocked(text)) startLocked("virtual");
    }
    return *gBackend;
}

// The driver thread: one queue of jobs, run in order.
struct DriverThread {
    std::mutex lock;
    std::condition_variable cv;
    std::deque<std::function<void()>> jobs;
    // queued numbers the jobs as they are added and done counts those finished. With one queue run
    // in order, done >= 5 means that jobs 1 to 5 have all run.
    std::uint64_t queued = 0, done = 0;
    bool quit = false;
    // Declared last: members are built in order, and run uses the lock, queue and counters as soon
    // as the thread starts.
    std::thread thread;

    DriverThread() : thread([this] { run(); }) {}
    ~DriverThread() {
        {
            std::lock_guard l(lock);
            quit = true;
            cv.notify_all();
        }
        thread.join();
    }
    void run() {
        std::unique_lock l(lock);
        for (;;) {
            cv.wait(l, [&] { return quit || !jobs.empty(); });
            // Quit takes effect once the queue is empty, so jobs queued before shutdown still run.
            if (jobs.empty()) return;
            auto job = std::move(jobs.front());
            jobs.pop_front();
            // The job runs unlocked, since a callback in it may call runOnDriverThread, which
            // takes this lock.
            l.unlock();
            job();
            l.lock();
            ++done;
            cv.notify_all();
        }
    }
};

DriverThread& driverThread() {
    static DriverThread t;
    return t;
}

void notify(const Port& p, std::uint32_t message, std::uintptr_t param1, std::uintptr_t param2) {
    notifyDeviceOwner(p.mode, p.callback, p.handle, message, p.instance, param1, param2);
}

HandleKind kindOf(bool input) { return input ? HandleKind::MidiIn : HandleKind::MidiOut; }

std::uint32_t getCaps(bool input, std::uint32_t id, MidiCaps* caps) {
    if (!caps) return kMmInvalidParam;
    std::string name;
    const MidiBackend& b = backend();
    if (id >= b.count(input) || !b.portName(input, id, &name)) return kMmBadDeviceId;
    *caps = MidiCaps{};
    copyDeviceName(name, caps->productName, sizeof caps->productName);
    return kMmOk;
}

std::uint32_t open(bool input, Handle* out, std::uint32_t id, std::uintptr_t callback, std::uintptr_t instance,
                   std::uint32_t flags) {
    if (!out) return kMmInvalidParam;
    std::uint32_t mode = flags & kCallbackTypeMask;
    if ((mode != kCallbackNull && mode != kCallbackFunction && mode != kCallbackWindow) || (flags & ~kCallbackTypeMask))
        return kMmInvalidFlag;
    const MidiBackend& b = backend();
    if (id >= b.count(input)) return kMmBadDeviceId;
    // Taken after backend(), which locks gLock itself.
    std::lock_guard l(gLock);
    if (gOpen.count({input, id})) return kMmAllocated;
    std::shared_ptr<Port> p = input ? std::make_shared<InPort>() : std::make_shared<Port>();
    p->input = input;
    p->id = id;
    p->mode = mode;
    p->callback = callback;
    p->instance = instance;
    // The handle comes first, so running out of handles is found before the backend opens
    // anything. A failed open then has just the handle to give back.
    p->handle = allocHandle(kindOf(input), p);
    if (!p->handle) return kMmNoMemory;
    std::uint32_t r = input ? b.openIn(id, static_cast<InPort*>(p.get()), &p->backendHandle)
                            : b.openOut(id, &p->backendHandle);
    if (r != kMmOk) {
        freeHandle(p->handle);
        return r;
    }
    gOpen[{input, id}] = p->handle;
    *out = p->handle;
    runOnDriverThread([p] { notify(*p, p->input ? kMidiInOpened : kMidiOutOpened, 0, 0); }, true);
    return kMmOk;
}

// The order matters: the backend stops delivering, then the id becomes free to open again, then
// the handle is freed. The closed notice can still use the port through the shared pointer its job
// captured.
std::uint32_t close(bool input, Handle h) {
    auto p = lookupAs<Port>(h, kindOf(input));
    if (!p) return kMmInvalidHandle;
    const MidiBackend& b = backend();
    if (input)
        b.closeIn(p->backendHandle);
    else
        b.closeOut(p->backendHandle);
    {
        std::lock_guard l(gLock);
        gOpen.erase({input, p->id});
    }
    freeHandle(h);
    // Wait, so no notification of this port follows its close.
    runOnDriverThread([p] { notify(*p, p->input ? kMidiInClosed : kMidiOutClosed, 0, 0); }, true);
    return kMmOk;
}

std::uint32_t setStarted(Handle h, bool started) {
    auto p = lookupAs<InPort>(h, HandleKind::MidiIn);
    if (!p) return kMmInvalidHandle;
    std::lock_guard l(p->lock);
    // Starting an input that already runs keeps its start time, so its stamps do not jump back. A
    // start after a stop counts from zero again.
    if (started && !p->started) p->startTime = std::chrono::steady_clock::now();
    p->started = started;
    return kMmOk;
}

std::uint32_t checkHeader(const MidiHeader* header, std::uint32_t size) {
    return header && size >= sizeof(MidiHeader) ? kMmOk : kMmInvalidParam;
}

}  // namespace

// Messages for an input that is not started are dropped, not kept. The lock is released before
// notify, so a callback can stop the same input without waiting for a lock its own thread holds.
void deliver(InPort& port, std::uint32_t packed, std::uint32_t timeMs) {
    {
        std::lock_guard l(port.lock);
        if (!port.started) return;
        // A backend's own stamp passes through unchanged. kStampNow becomes the whole milliseconds
        // since the start, such as 1250 for a message 1.25 seconds in.
        if (timeMs == kStampNow)
            timeMs = std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - port.startTime)
                                       .count());
    }
    notify(port, kMidiInData, packed, timeMs);
}

void runOnDriverThread(std::function<void()> job, bool wait) {
    DriverThread& t = driverThread();
    std::unique_lock l(t.lock);
    // Waiting here on the driver thread would never end, as the next job cannot begin until the
    // current one returns. The job runs at once instead, ahead of those already queued.
    if (std::this_thread::get_id() == t.thread.get_id()) {
        l.unlock();
        job();  // already there
        return;
    }
    t.jobs.push_back(std::move(job));
    std::uint64_t ticket = ++t.queued;
    t.cv.notify_all();
    if (wait) t.cv.wait(l, [&] { return t.done >= ticket; });
}

std::uint32_t shortLength(std::uint8_t status) {
    if (status < 0x80 || status == 0xF0 || status == 0xF7 || status == 0xF4 || status == 0xF5 || status == 0xF9 ||
        status == 0xFD)
        return 0;
    // 0x80 to 0xBF and 0xE0 to 0xEF return 3 here, so the next test can take all that remains
    // below 0xE0 as 2. What is left after that, such as 0xF6 or 0xF8, is a single byte.
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0) || status == 0xF2) return 3;
    if (status < 0xE0 || status == 0xF1 || status == 0xF3) return 2;
    return 1;
}

}  // namespace plat::midi

namespace plat {

using namespace midi;

std::uint32_t midiInDeviceCount() { return backend().count(true); }
std::uint32_t midiOutDeviceCount() { return backend().count(false); }
std::uint32_t midiInGetCaps(std::uint32_t id, MidiCaps* caps) { return getCaps(true, id, caps); }
std::uint32_t midiOutGetCaps(std::uint32_t id, MidiCaps* caps) { return getCaps(false, id, caps); }

std::uint32_t midiInOpen(MidiInH* device, std::uint32_t id, std::uintptr_t callback, std::uintptr_t instance,
                         std::uint32_t flags) {
    return open(true, device, id, callback, instance, flags);
}
std::uint32_t midiOutOpen(MidiOutH* device, std::uint32_t id, std::uintptr_t callback, std::uintptr_t instance,
                          std::uint32_t flags) {
    return open(false, device, id, callback, instance, flags);
}
std::uint32_t midiInClose(MidiInH h) { return close(true, h); }
std::uint32_t midiOutClose(MidiOutH h) { return close(false, h); }
std::uint32_t midiInStart(MidiInH h) { return setStarted(h, true); }
std::uint32_t midiInStop(MidiInH h) { return setStarted(h, false); }
std::uint32_t midiInReset(MidiInH h) { return setStarted(h, false); }

std::uint32_t midiOutShortMsg(MidiOutH h, std::uint32_t message) {
    auto p = lookupAs<Port>(h, HandleKind::MidiOut);
    if (!p) return kMmInvalidHandle;
    // The status is the lowest byte: 0x00403C90 becomes 0x90, 0x3C, 0x40, while 0x000005C0 sends
    // just 0xC0 and 0x05.
    const std::uint8_t bytes[3] = {std::uint8_t(message), std::uint8_t(message >> 8), std::uint8_t(message >> 16)};
    std::uint32_t n = shortLength(bytes[0]);
    if (!n) return kMmInvalidParam;
    return backend().send(p->backendHandle, bytes, n);
}

std::uint32_t midiOutPrepareHeader(MidiOutH h, MidiHeader* header, std::uint32_t size) {
    if (!lookupHandle(h, HandleKind::MidiOut)) return kMmInvalidHandle;
    if (std::uint32_t r = checkHeader(header, size)) return r;
    if (!header->data && header->bufferLength) return kMmInvalidParam;
    header->flags |= kMidiHeaderPrepared;
    return kMmOk;
}

std::uint32_t midiOutUnprepareHeader(MidiOutH h, MidiHeader* header, std::uint32_t size) {
    if (!lookupHandle(h, HandleKind::MidiOut)) return kMmInvalidHandle;
    if (std::uint32_t r = checkHeader(header, size)) return r;
    if (header->flags & kMidiHeaderInQueue) return kMidiStillPlaying;
    header->flags &= ~kMidiHeaderPrepared;
    return kMmOk;
}

std::uint32_t midiOutLongMsg(MidiOutH h, MidiHeader* header, std::uint32_t size) {
    auto p = lookupAs<Port>(h, HandleKind::MidiOut);
    if (!p) return kMmInvalidHandle;
    if (std::uint32_t r = checkHeader(header, size)) return r;
    if (!(header->flags & kMidiHeaderPrepared)) return kMidiUnprepared;
    if (header->flags & kMidiHeaderInQueue) return kMidiStillPlaying;
    // Set before the send, so that a second send or an unprepare of this header is refused until
    // the done job clears the flag.
    header->flags = (header->flags & ~kMidiHeaderDone) | kMidiHeaderInQueue;
    // A refused send returns its error and still queues the done notice. The job holds the bare
    // header pointer, so the caller must keep the header until then. When called on the driver
    // thread the job runs inline, and the notice comes before this function returns.
    std::uint32_t r = backend().send(p->backendHandle, reinterpret_cast<const std::uint8_t*>(header->data),
                                     header->bufferLength);
    // The bytes are gone (or refused) by now; the header comes back done on
    // the driver thread, as the program's done handler expects.
    runOnDriverThread(
        [p, header] {
            header->flags = (header->flags & ~kMidiHeaderInQueue) | kMidiHeaderDone;
            notify(*p, kMidiOutDone, reinterpret_cast<std::uintptr_t>(header), 0);
        },
        false);
    return r;
}

std::uint32_t midiOutReset(MidiOutH h) {
    auto p = lookupAs<Port>(h, HandleKind::MidiOut);
    if (!p) return kMmInvalidHandle;
    // Every note off on every channel, as a panic should.
    for (std::uint8_t ch = 0; ch < 16; ++ch) {
        const std::uint8_t allNotesOff[3] = {std::uint8_t(0xB0 | ch), 123, 0};
        backend().send(p->backendHandle, allNotesOff, 3);
    }
    return kMmOk;
}

bool onMidiDriverThread() { return std::this_thread::get_id() == midi::driverThread().thread.get_id(); }

bool setMidiConfiguration(std::string_view configuration) {
    std::lock_guard l(gLock);  // no default backend is started just to be replaced
    if (!gOpen.empty()) {
        setLastError(kErrorAccessDenied);
        return false;
    }
    // Empty if no backend has started yet. A failed change then restores nothing, and the next
    // backend() call picks the default.
    std::string old = gConfiguration;
    if (startLocked(configuration)) return true;
    if (!old.empty()) startLocked(old);
    setLastError(kErrorInvalidParameter);
    return false;
}

std::string midiSystemName() {
    const MidiBackend& b = backend();
    std::string name = b.name;
    if (name == "rtmidi") name.append(1, '/').append(rtmidiApiName());
    return name;
}

std::string midiConfiguration() {
    // Makes sure that a configuration has been chosen, and comes before the lock because backend()
    // takes gLock too.
    backend();
    std::lock_guard l(gLock);
    return gConfiguration;
}

}  // namespace plat
