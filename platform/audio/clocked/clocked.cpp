// The clocked driver thread. Each step moves time forward in slices: first
// every output plays its frames (so a loopback input of the same slice can
// hear them), then every input records. In real time the thread sleeps until
// the next buffer of any device is due, so done messages come on time; on
// the manual clock it runs exactly the frames a test asks for.

#include "platform/audio/clocked/clocked.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/audio_backend.h"
#include "platform/audio/manual_clock.h"
#include "platform/audio/wave.h"

namespace plat::audio {

namespace {

using Clock = std::chrono::steady_clock;

// Upper bound for one device slice, and the frame count clockedStart sizes the scratch buffers
// for. A manual advance of 10000 frames runs as 4096, 4096 and 1808.
constexpr std::uint32_t kSliceFrames = 4096;

// One open wave device. clockedOpenStream makes it and hands it out as the opaque stream pointer;
// clockedCloseStream deletes it, or leaves that to step when the close comes from the driver
// thread.
struct Stream {
    Dir dir = Dir::Out;
    std::uint32_t pair = 0;
    WaveDevice* device = nullptr;
    StreamFormat format;
    std::uint64_t clock = 0;  // absolute frame of the device's rate
    bool dead = false;        // closed from inside a callback; freed after the step
};

struct DriverState {
    bool running = false;
    DriverRun run;
    std::uint64_t clock = 0;
    // Frames into the current period. step never lets it pass run.frames, and endPeriod sets it
    // back to 0 on reaching that.
    std::int32_t periodPos = 0;
    std::uint32_t periods = 0;
    // Each stereo pair once, however many of its channels are in use, so the flavour sees one open
    // and one close per pair.
    std::vector<std::uint32_t> outPairs, inPairs;
};

// Shared state of the driver thread and its callers. Where both mutexes are held, `work` is taken
// first and `lock` second; taking them the other way round could deadlock against step.
struct Machine {
    const VirtualFlavour* flavour = nullptr;
    std::uint32_t pairs = 0;

    std::mutex lock;  // guards the fields up to `work`
    std::condition_variable cv;
    std::vector<Stream*> streams;
    bool quit = false;
    // Remembers a wake-up that comes while the thread is stepping without `lock`; the notification
    // alone would be lost and the thread would sleep until an old deadline.
    bool woken = false;
    bool manual = false;
    std::uint64_t manualFrames = 0;  // advanced so far
    std::uint64_t pendingFrames = 0;
    std::uint64_t requests = 0, served = 0;            // manual advances
    std::uint64_t settleRequests = 0, settled = 0;     // real-time catch-ups
    // Frame 0 of every rate in real time. Stream clocks are absolute counts from here, so it must
    // not move while devices are open.
    Clock::time_point epoch = Clock::now();
    std::map<std::pair<Dir, std::uint32_t>, std::uint32_t> accepted;
    std::map<std::pair<Dir, std::uint32_t>, std::vector<std::uint16_t>> tries;
    VirtualDriverSetup setup;

    // Recursive because a callback made during a step may close a stream or stop the driver, and
    // both lock it again on the same thread.
    std::recursive_mutex work;  // held by a step; guards everything below
    std::thread thread;
    std::thread::id threadId;
    DriverState driver;
    std::vector<Stream*> snapshot, graveyard;
    std::vector<std::uint64_t> targets;
    std::vector<std::uint32_t> slices;
    std::vector<std::uint8_t> bytes;
    std::vector<std::int32_t> common, channel;

    // The thread stops with the process, whichever backend was last in use.
    ~Machine() {
        {
            // The inner scope releases the lock before the join, since the thread needs it to see
            // quit and leave its loop.
            std::lock_guard l(lock);
            quit = true;
            cv.notify_all();
        }
        if (thread.joinable()) thread.join();
    }
};

Machine& machine() {
    static Machine m;
    return m;
}

std::uint64_t framesAt(Clock::time_point t, Clock::time_point epoch, std::uint32_t rate) {
    // Needs t at or after epoch, as a negative difference would turn into a huge unsigned count.
    auto ns = std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(t - epoch).count());
    // Whole seconds and the rest are scaled apart, because ns * rate in one product would overflow
    // 64 bits after about 107 hours at 48000. The result rounds down: 1.5 s at 44100 gives 44100 +
    // 22050 = 66150.
    return ns / 1000000000u * rate + ns % 1000000000u * rate / 1000000000u;
}

Clock::time_point timeOf(std::uint64_t frame, Clock::time_point epoch, std::uint32_t rate) {
    // Rounds up, so that framesAt of the result has reached the frame. Frame 1 at 44100 gives
    // 22676 ns; at 22675 ns framesAt would still say 0 and the thread would wake too early.
    std::uint64_t ns = frame / rate * 1000000000u + (frame % rate * 1000000000u + rate - 1) / rate;
    return epoch + std::chrono::nanoseconds(ns);
}

// Where a newly started device or driver stands on the common clock.
std::uint64_t nowFrames(Machine& m, std::uint32_t rate) {
    // The manual clock ignores the rate: one manual frame is one frame of every device. The caller
    // holds `lock`.
    return m.manual ? m.manualFrames : framesAt(Clock::now(), m.epoch, rate);
}

std::uint64_t nowNs() {
    return std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

// Buffers only grow. common holds two samples a frame and bytes has room for two channels of 4
// bytes, so 4096 frames need 8192 samples and 32768 bytes.
void ensureScratch(Machine& m, std::uint32_t frames) {
    if (m.common.size() < std::size_t(frames) * 2) m.common.resize(std::size_t(frames) * 2);
    if (m.channel.size() < frames) m.channel.resize(frames);
    if (m.bytes.size() < std::size_t(frames) * 8) m.bytes.resize(std::size_t(frames) * 8);
}

// The flavour gets the slice's first frame as its clock, so the clock moves on last. It moves by n
// even when fewer frames came from buffers, which keeps a starved device in time. A callback may
// close the stream meanwhile, but the object lives until the step ends.
void playStream(Machine& m, Stream& s, std::uint32_t n) {
    const std::uint32_t played = renderOutput(*s.device, m.bytes.data(), n);
    samplesToCommon(m.bytes.data(), s.format.containerBytes, m.common.data(), n * 2);
    m.flavour->played(s.pair, m.common.data(), n, played, s.clock);
    s.clock += n;
}

void recordStream(Machine& m, Stream& s, std::uint32_t n) {
    // A device that is not recording costs the flavour no call, yet its clock still advances, so a
    // later start records from the present and not from old frames.
    if (deviceRecording(*s.device)) {
        m.flavour->record(s.pair, m.common.data(), n, s.clock);
        samplesFromCommon(m.common.data(), s.format.containerBytes, m.bytes.data(), n * 2);
        captureInput(*s.device, m.bytes.data(), n);
    }
    s.clock += n;
}

// The driver's period has ended: play the outputs' current half, record into
// the inputs' current half, and hand that half to the host.
void endPeriod(Machine& m) {
    DriverState& d = m.driver;
    const auto frames = std::uint32_t(d.run.frames);
    const std::uint32_t half = d.periods % 2;
    const std::uint32_t bytes = sampleTypeBytes(d.run.sampleType);
    // step has already moved the clock to the period's end. With 512 frames and a clock of 1512,
    // the period began at 1000.
    const std::uint64_t start = d.clock - frames;
    // Calls each for the channels in use of one pair, with 0 for left and 1 for right: channel 5
    // is the right side of pair 2.
    auto pairChannels = [&](bool input, std::uint32_t pair, auto&& each) {
        for (const DriverChannel& c : d.run.channels)
            if (c.input == input && std::uint32_t(c.channel) / 2 == pair) each(c, std::uint32_t(c.channel) % 2);
    };
    for (std::uint32_t pair : d.outPairs) {
        // Cleared first because the host may have made a buffer for one side only; the other side
        // must be silent, not left over from an earlier use of the scratch.
        std::fill_n(m.common.data(), frames * 2, 0);
        pairChannels(false, pair, [&](const DriverChannel& c, std::uint32_t side) {
            samplesToCommon(c.halves[half], bytes, m.channel.data(), frames);
            for (std::uint32_t i = 0; i < frames; ++i) m.common[i * 2 + side] = m.channel[i];
        });
        m.flavour->played(pair, m.common.data(), frames, frames, start);
    }
    for (std::uint32_t pair : d.inPairs) {
        // The pair is recorded once in stereo and then split, and a side without a channel is
        // dropped.
        m.flavour->record(pair, m.common.data(), frames, start);
        pairChannels(true, pair, [&](const DriverChannel& c, std::uint32_t side) {
            for (std::uint32_t i = 0; i < frames; ++i) m.channel[i] = m.common[i * 2 + side];
            samplesFromCommon(m.channel.data(), bytes, c.halves[half], frames);
        });
    }
    // Position and count move on before the host is called, so state set up by a driver start from
    // inside the switch is not changed afterwards.
    d.periodPos = 0;
    ++d.periods;
    // The half just used now belongs to the host. What it writes into half 0 after period 0 is
    // played at the end of period 2, as period 1 uses half 1.
    driverSwitch(std::int32_t(half), nowNs());
}

// One step: every device and the driver move on to the frame that
// targetOf(rate, clock) gives at the step's start, in slices.
template <class TargetOf>
void step(Machine& m, TargetOf targetOf) {
    // Held for the whole step, so a close or driver stop from another thread waits until no
    // callback can still touch its device.
    std::lock_guard w(m.work);
    {
        std::lock_guard l(m.lock);
        // A copy, because callbacks may open and close streams while the loops below run. `lock`
        // is released again before any callback, which may need it.
        m.snapshot = m.streams;
    }
    const std::size_t count = m.snapshot.size();
    m.targets.resize(count);
    m.slices.resize(count);
    for (std::size_t i = 0; i < count; ++i) m.targets[i] = targetOf(m.snapshot[i]->format.rate, m.snapshot[i]->clock);
    DriverState& d = m.driver;
    // Fixed before the slices start. A driver started by a callback in a step that began without
    // one has target 0 and first moves in the next step.
    const std::uint64_t driverTarget = d.running ? targetOf(std::uint32_t(d.run.rate), d.clock) : 0;
    // The comparison comes first since the unsigned difference would wrap for a clock ahead of its
    // target, such as a stream opened after the step's time was read. From 1000 to 10000 with
    // limit 4096 the slices are 4096, 4096 and 808.
    auto sliceOf = [](std::uint64_t clock, std::uint64_t target, std::uint64_t limit) {
        return std::uint32_t(target > clock ? std::min<std::uint64_t>(target - clock, limit) : 0);
    };
    for (;;) {
        bool any = false;
        for (std::size_t i = 0; i < count; ++i) {
            Stream& s = *m.snapshot[i];
            m.slices[i] = s.dead ? 0 : sliceOf(s.clock, m.targets[i], kSliceFrames);
            any = any || m.slices[i];
        }
        // Cut at the period's end, so periodPos meets run.frames exactly and the equality test
        // below cannot be jumped over.
        const std::uint32_t driverSlice =
            d.running ? sliceOf(d.clock, driverTarget, std::uint64_t(d.run.frames - d.periodPos)) : 0;
        if (!any && !driverSlice) break;
        // dead is tested again here and in the input loop, because a callback earlier in the same
        // pass may have closed the stream after its slice was set.
        for (std::size_t i = 0; i < count; ++i)
            if (m.slices[i] && !m.snapshot[i]->dead && m.snapshot[i]->dir == Dir::Out)
                playStream(m, *m.snapshot[i], m.slices[i]);
        for (std::size_t i = 0; i < count; ++i)
            if (m.slices[i] && !m.snapshot[i]->dead && m.snapshot[i]->dir == Dir::In)
                recordStream(m, *m.snapshot[i], m.slices[i]);
        if (driverSlice && d.running) {
            d.clock += driverSlice;
            d.periodPos += std::int32_t(driverSlice);
            if (d.periodPos == d.run.frames) endPeriod(m);
        }
    }
    // Only now does no pointer in the snapshot get used again by this step, so streams closed from
    // its callbacks can be freed.
    for (Stream* s : m.graveyard) delete s;
    m.graveyard.clear();
}

// When the next buffer of any device, or the driver's period, is due.
Clock::time_point nextDue(Machine& m) {
    std::lock_guard w(m.work);
    // With nothing due sooner the thread still steps about every 50 ms, which keeps idle clocks
    // moving in small amounts.
    Clock::time_point due = Clock::now() + std::chrono::milliseconds(50);
    {
        std::lock_guard l(m.lock);
        m.snapshot = m.streams;
    }
    for (Stream* s : m.snapshot) {
        std::uint32_t f = framesToNextBuffer(*s->device);
        if (f != kNoDeadline) due = std::min(due, timeOf(s->clock + f, m.epoch, s->format.rate));
    }
    if (m.driver.running) {
        const DriverState& d = m.driver;
        auto rate = std::uint32_t(d.run.rate);
        // The frames left in the period: 200 frames into a period of 512, it is due 312 frames
        // after the driver's clock.
        due = std::min(due, timeOf(d.clock + std::uint64_t(d.run.frames - d.periodPos), m.epoch, rate));
    }
    return due;
}

// The thread's loop holds `lock` except while it steps or works out the next deadline, so callers
// can queue requests during a step.
void runThread(Machine& m) {
    std::unique_lock lk(m.lock);
    while (!m.quit) {
        if (m.manual) {
            if (!m.pendingFrames) {
                m.cv.wait(lk);
                continue;
            }
            std::uint64_t n = m.pendingFrames;
            // Read under the same lock as pendingFrames, so it covers exactly the requests whose
            // frames are in n. A request made during the run waits for the next round.
            std::uint64_t served = m.requests;
            m.pendingFrames = 0;
            lk.unlock();
            for (std::uint64_t done = 0; done < n;) {
                auto slice = std::min<std::uint64_t>(n - done, kSliceFrames);
                // The target is relative to each device's own clock, so all move by the same
                // number of frames whatever their rates.
                step(m, [slice](std::uint32_t, std::uint64_t clock) { return clock + slice; });
                done += slice;
                std::lock_guard l(m.lock);
                m.manualFrames += slice;
            }
            lk.lock();
            m.served = served;
            m.cv.notify_all();
        } else {
            // Read before the time is taken: a caller that asks during this step has a higher
            // ticket and is released only by a later step with a newer time.
            const std::uint64_t settling = m.settleRequests;
            lk.unlock();
            Clock::time_point now = Clock::now();
            step(m, [&](std::uint32_t rate, std::uint64_t) { return framesAt(now, m.epoch, rate); });
            Clock::time_point due = nextDue(m);
            lk.lock();
            m.settled = settling;
            m.cv.notify_all();
            // The flags are checked again because they may have changed while `lock` was free.
            if (!m.woken && !m.quit && !m.manual) m.cv.wait_until(lk, due);
            m.woken = false;
        }
    }
}

}  // namespace

std::string pairName(const char* prefix, Dir dir, std::uint32_t pair) {
    char name[40];
    // Pair 0 is shown as 01. A long prefix is cut, since the name holds at most 39 characters.
    std::snprintf(name, sizeof name, "%s %s %02u", prefix, dir == Dir::Out ? "Out" : "In", pair + 1);
    return name;
}

void clockedStart(const VirtualFlavour* flavour, std::uint32_t pairs) {
    Machine& m = machine();
    // The old thread must be gone before the flavour changes, and assigning over a joinable
    // std::thread would end the process. The manual mode and the driver setup are not touched
    // here, so they outlast a change of backend.
    clockedStop();
    std::lock_guard l(m.lock);
    m.flavour = flavour;
    m.pairs = pairs;
    m.quit = false;
    m.manualFrames = 0;
    m.epoch = Clock::now();
    m.accepted.clear();
    m.tries.clear();
    ensureScratch(m, kSliceFrames);
    // The new thread blocks on `lock` until this function returns, so threadId is set before any
    // callback can compare against it.
    m.thread = std::thread([&m] { runThread(m); });
    m.threadId = m.thread.get_id();
}

// Joins without `lock`, which the thread needs to leave its loop. It must not be called on the
// driver thread, which cannot join itself.
void clockedStop() {
    Machine& m = machine();
    {
        std::lock_guard l(m.lock);
        if (!m.thread.joinable()) return;
        m.quit = true;
        m.cv.notify_all();
    }
    m.thread.join();
    std::lock_guard l(m.lock);
    m.thread = std::thread();
    m.served = m.requests;  // nobody waits on a stopped clock
    m.settled = m.settleRequests;
    m.pendingFrames = 0;
    m.cv.notify_all();
}

std::uint32_t clockedDeviceCount(Dir) { return machine().pairs; }

bool clockedDeviceInfo(Dir dir, std::uint32_t id, std::string* name, std::uint16_t* channels) {
    Machine& m = machine();
    if (id >= m.pairs) return false;
    *name = pairName(m.flavour->prefix, dir, id);
    *channels = 2;
    return true;
}

std::uint32_t clockedCheckFormat(Dir dir, std::uint32_t id, const StreamFormat& f) {
    Machine& m = machine();
    std::lock_guard l(m.lock);
    // Noted before the verdict, so refused formats show up in virtualDeviceFormatTries too, in the
    // order tried.
    m.tries[{dir, id}].push_back(f.validBits);
    auto it = m.accepted.find({dir, id});
    const std::uint32_t accepted = it == m.accepted.end() ? kAcceptAllBits : it->second;
    // Stays 0 for a size and depth with no acceptance bit, such as 24 bits in 3 bytes, and is then
    // refused. A device restricted to kAccept16Bits also refuses 24 in 4 bytes, as the masks share
    // no bit.
    std::uint32_t need = 0;
    if (f.containerBytes == 2 && f.validBits == 16) need = kAccept16Bits;
    if (f.containerBytes == 4 && f.validBits == 20) need = kAccept20Bits;
    if (f.containerBytes == 4 && f.validBits == 24) need = kAccept24Bits;
    if (f.containerBytes == 4 && f.validBits == 32) need = kAccept32Bits;
    if (!need || !(accepted & need) || f.channels != 2 || f.rate > 192000) return kWaveBadFormat;
    return kMmOk;
}

std::uint32_t clockedOpenStream(Dir dir, std::uint32_t id, const StreamFormat& format, WaveDevice* device,
                                void** stream) {
    Machine& m = machine();
    {
        std::lock_guard w(m.work);
        // Asked before the stream exists, so a refusal leaves nothing to undo.
        if (std::uint32_t r = m.flavour->opened(dir, id, format)) return r;
    }
    auto* s = new Stream;
    s->dir = dir;
    s->pair = id;
    s->device = device;
    s->format = format;
    std::lock_guard l(m.lock);
    // Starts at the present, otherwise the first step would play all frames since the epoch.
    s->clock = nowFrames(m, format.rate);
    *stream = s;
    m.streams.push_back(s);
    m.woken = true;
    m.cv.notify_all();
    return kMmOk;
}

void clockedCloseStream(void* stream) {
    Machine& m = machine();
    auto* s = static_cast<Stream*>(stream);
    {
        std::lock_guard l(m.lock);
        // Taken off the list first so that no later snapshot contains it; the lock on `work` then
        // waits out a step that already does. The stream must still be listed, so it is closed
        // exactly once.
        m.streams.erase(std::find(m.streams.begin(), m.streams.end(), s));
    }
    std::lock_guard w(m.work);
    m.flavour->closed(s->dir, s->pair);
    // On the driver thread the recursive lock does not wait, and the running step may still hold
    // the pointer. The stream is only marked here and step deletes it.
    if (std::this_thread::get_id() == m.threadId) {
        s->dead = true;
        m.graveyard.push_back(s);
    } else {
        delete s;
    }
}

void clockedWake(void*) {
    Machine& m = machine();
    std::lock_guard l(m.lock);
    m.woken = true;
    m.cv.notify_all();
}

void clockedSettle(void*) {
    Machine& m = machine();
    std::unique_lock l(m.lock);
    // The driver thread would wait for itself here, and the manual clock has no real time to catch
    // up with.
    if (m.manual || !m.thread.joinable() || std::this_thread::get_id() == m.threadId) return;
    // With ticket 8, a step that began when the count was 7 ends with settled at 7 and does not
    // release this caller.
    const std::uint64_t ticket = ++m.settleRequests;
    m.woken = true;
    m.cv.notify_all();
    m.cv.wait(l, [&] { return m.settled >= ticket || m.quit || m.manual; });
}

std::uint32_t clockedDriverCount() { return 1; }

std::string clockedDriverName(std::uint32_t) { return std::string(machine().flavour->prefix) + " Driver"; }

bool clockedDriverOpen(std::uint32_t, DriverFacts* facts) {
    Machine& m = machine();
    std::lock_guard l(m.lock);
    const VirtualDriverSetup& s = m.setup;
    // A sample type without a byte size is refused, as the halves could not be laid out.
    if (!sampleTypeBytes(s.sampleType)) return false;
    facts->name = std::string(m.flavour->prefix) + " Driver";
    facts->minFrames = s.minFrames;
    facts->maxFrames = s.maxFrames;
    facts->preferredFrames = s.preferredFrames;
    facts->granularity = s.granularity;
    facts->rate = s.rate;
    facts->sampleType = s.sampleType;
    facts->inputNames.clear();
    facts->outputNames.clear();
    // Left then right for each pair, so channels 2p and 2p+1 belong to pair p, the mapping
    // endPeriod relies on.
    for (std::uint32_t p = 0; p < m.pairs; ++p)
        for (const char* side : {" L", " R"}) {
            facts->inputNames.push_back(pairName(m.flavour->prefix, Dir::In, p) + side);
            facts->outputNames.push_back(pairName(m.flavour->prefix, Dir::Out, p) + side);
        }
    return true;
}

void clockedDriverClose() {}

// Whole rates only, because the frame arithmetic uses integers: 44100.5 is refused. The range test
// comes first so the cast stays in range.
bool clockedDriverSetRate(double rate) { return rate >= 8000 && rate <= 192000 && rate == double(std::uint32_t(rate)); }

bool clockedDriverStart(const DriverRun& run) {
    Machine& m = machine();
    std::lock_guard w(m.work);
    DriverState& d = m.driver;
    d = DriverState{};
    d.run = run;
    for (const DriverChannel& c : run.channels) {
        auto& pairs = c.input ? d.inPairs : d.outPairs;
        auto pair = std::uint32_t(c.channel) / 2;
        if (std::find(pairs.begin(), pairs.end(), pair) == pairs.end()) pairs.push_back(pair);
    }
    StreamFormat f;
    f.rate = std::uint32_t(run.rate);
    f.containerBytes = std::uint16_t(sampleTypeBytes(run.sampleType));
    f.validBits = std::uint16_t(f.containerBytes * 8);
    // Pairs opened so far, so that a refusal closes just those and leaves the driver stopped.
    std::vector<std::pair<Dir, std::uint32_t>> opened;
    for (auto [dir, list] : {std::pair{Dir::Out, &d.outPairs}, std::pair{Dir::In, &d.inPairs}})
        for (std::uint32_t p : *list) {
            if (m.flavour->opened(dir, p, f) != kMmOk) {
                for (auto [od, op] : opened) m.flavour->closed(od, op);
                d = DriverState{};
                return false;
            }
            opened.push_back({dir, p});
        }
    // endPeriod handles a whole period at once, so a period of 8192 frames needs more scratch than
    // a device slice.
    ensureScratch(m, std::max<std::uint32_t>(kSliceFrames, std::uint32_t(run.frames)));
    std::lock_guard l(m.lock);
    d.clock = nowFrames(m, f.rate);
    d.running = true;
    m.woken = true;
    m.cv.notify_all();
    return true;
}

void clockedDriverStop() {
    Machine& m = machine();
    std::lock_guard w(m.work);
    DriverState& d = m.driver;
    if (!d.running) return;
    for (std::uint32_t p : d.outPairs) m.flavour->closed(Dir::Out, p);
    for (std::uint32_t p : d.inPairs) m.flavour->closed(Dir::In, p);
    d.running = false;
}

}  // namespace plat::audio

namespace plat {

using audio::machine;

bool setManualAudioClock(bool manual) {
    // Open devices and a loaded driver hold positions on the old clock, so the clock can change
    // only when there are none.
    if (audio::waveDevicesOpen() || audio::driverLoaded()) return false;
    auto& m = machine();
    std::lock_guard l(m.lock);
    m.manual = manual;
    m.manualFrames = 0;
    m.epoch = audio::Clock::now();
    m.woken = true;
    m.cv.notify_all();
    return true;
}

bool manualAudioClock() {
    std::lock_guard l(machine().lock);
    return machine().manual;
}

void advanceAudioClock(std::uint32_t frames) {
    auto& m = machine();
    std::unique_lock l(m.lock);
    if (!m.manual || !m.thread.joinable() || frames == 0) return;
    m.pendingFrames += frames;
    std::uint64_t ticket = ++m.requests;
    m.cv.notify_all();
    // From a callback the frames are just queued and run after the current advance; waiting would
    // block the very thread that serves them.
    if (std::this_thread::get_id() == m.threadId) return;
    m.cv.wait(l, [&] { return m.served >= ticket; });
}

void restrictVirtualDevice(bool output, std::uint32_t deviceId, std::uint32_t acceptedBits) {
    auto& m = machine();
    std::lock_guard l(m.lock);
    auto key = std::pair{output ? audio::Dir::Out : audio::Dir::In, deviceId};
    m.accepted[key] = acceptedBits;
    // Forgets earlier tries, so a later query shows only the formats checked since this
    // restriction.
    m.tries[key].clear();
}

std::vector<std::uint16_t> virtualDeviceFormatTries(bool output, std::uint32_t deviceId) {
    auto& m = machine();
    std::lock_guard l(m.lock);
    auto it = m.tries.find({output ? audio::Dir::Out : audio::Dir::In, deviceId});
    return it == m.tries.end() ? std::vector<std::uint16_t>{} : it->second;
}

void configureVirtualDriver(const VirtualDriverSetup& setup) {
    // clockedDriverOpen copies these values, so a driver that is already open keeps its old facts.
    std::lock_guard l(machine().lock);
    machine().setup = setup;
}

}  // namespace plat
