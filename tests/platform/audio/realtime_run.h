// A real-time run of the null backend: several stereo outputs, each keeping
// a few buffers queued by writing every done buffer again from the callback,
// with the arrival time of every done message kept. Shared by the test that
// checks no callback is late and the benchmark that reports the jitter.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "platform/audio/audio_config.h"
#include "platform/audio/manual_clock.h"
#include "platform/audio/wave.h"

namespace audiotest {

// Result of RealtimeRun::run. While opened is false the figures are just their initial zeros and
// say nothing about timing.
struct RealtimeResult {
    bool opened = false;
    // Recorded arrivals summed over the devices; those beyond a device's reserved room are not
    // counted.
    std::uint64_t callbacks = 0;
    double maxLateMs = 0;        // worst arrival after the buffer's due time
    double meanAbsJitterUs = 0;  // mean |interval - buffer period|
    double maxAbsJitterUs = 0;
    std::uint64_t shortfall = 0;  // frames a device played less than the time allowed
};

// Opens the devices paused, fills their queues, then restarts them and sleeps while the callback
// keeps each queue full. The figures are worked out afterwards, device by device, once each is
// closed.
class RealtimeRun {
public:
    using Clock = std::chrono::steady_clock;

    // The callback gets this object's address as its instance, so it must not move while the
    // device is open; run keeps each one behind a unique_ptr for that reason.
    struct Device {
        plat::WaveOutH handle = 0;
        std::vector<std::vector<char>> data;
        std::vector<plat::WaveHeader> headers;
        std::vector<Clock::time_point> arrivals;
        std::atomic<bool> running{true};
    };

    static void callback(plat::Handle device, std::uint32_t message, std::uintptr_t instance, std::uintptr_t p1,
                         std::uintptr_t) {
        auto* d = reinterpret_cast<Device*>(instance);
        // Without the running check, buffers handed back by the reset would be queued again.
        if (message != plat::kWaveOutDone || !d->running) return;  // the reset's returns are no arrivals
        // Stays within the reserved capacity, so the vector never reallocates in the callback.
        // Once it is full, arrivals go unrecorded but buffers are still written again.
        if (d->arrivals.size() < d->arrivals.capacity()) d->arrivals.push_back(Clock::now());
        plat::waveOutWrite(device, reinterpret_cast<plat::WaveHeader*>(p1), sizeof(plat::WaveHeader));
    }

    static RealtimeResult run(std::uint32_t devices, std::uint32_t frames, std::uint32_t rate, double seconds,
                              std::uint32_t queued = 4) {
        RealtimeResult r;
        if (!plat::setManualAudioClock(false) || !plat::setAudioConfiguration("null")) return r;
        plat::WaveFormat f;
        f.samplesPerSec = rate;
        f.avgBytesPerSec = rate * 4;
        std::vector<std::unique_ptr<Device>> list;
        // One second at 48000 with 480 frames gives 100 buffers, plus 16 to spare, so 116.
        const auto expected = std::size_t(seconds * rate / frames) + 16;
        for (std::uint32_t i = 0; i < devices; ++i) {
            auto d = std::make_unique<Device>();
            d->data.assign(queued, std::vector<char>(frames * 4));
            d->headers.resize(queued);
            d->arrivals.reserve(expected);
            if (plat::waveOutOpen(&d->handle, i, &f, reinterpret_cast<std::uintptr_t>(&callback),
                                  reinterpret_cast<std::uintptr_t>(d.get()), plat::kCallbackFunction) != plat::kMmOk)
                return r;
            // Paused so that the whole queue is in place before the first buffer plays.
            plat::waveOutPause(d->handle);
            for (std::uint32_t k = 0; k < queued; ++k) {
                d->headers[k].data = d->data[k].data();
                d->headers[k].bufferLength = frames * 4;
                plat::waveOutPrepareHeader(d->handle, &d->headers[k], sizeof(plat::WaveHeader));
                plat::waveOutWrite(d->handle, &d->headers[k], sizeof(plat::WaveHeader));
            }
            list.push_back(std::move(d));
        }
        r.opened = true;
        std::vector<Clock::time_point> starts;
        for (auto& d : list) {
            // Each device gets its own start time, so the time spent opening and restarting the
            // others does not count as lateness.
            plat::waveOutRestart(d->handle);
            starts.push_back(Clock::now());
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const auto period = std::chrono::duration<double>(double(frames) / rate);
        double jitterSum = 0;
        std::uint64_t intervals = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            Device& d = *list[i];
            // Must come before the reset, so that the callback ignores the buffers it returns.
            d.running = false;
            plat::MmTime t{plat::kTimeSamples};
            plat::waveOutGetPosition(d.handle, &t, sizeof t);
            plat::waveOutReset(d.handle);
            for (auto& h : d.headers) plat::waveOutUnprepareHeader(d.handle, &h, sizeof h);
            plat::waveOutClose(d.handle);
            const double allowed = std::chrono::duration<double>(Clock::now() - starts[i]).count() * rate;
            // Keeps the worst device, not a sum, and forgives up to two buffers. With 480 frames
            // and 48000 allowed, a position of 47200 counts as 0, but 47000 counts as 1000.
            r.shortfall = std::max<std::uint64_t>(r.shortfall, allowed > t.value + frames * 2.0 ? std::uint64_t(allowed - t.value) : 0);
            for (std::size_t n = 0; n < d.arrivals.size(); ++n) {
                // Buffer n is due when n + 1 buffers have played: with 10 ms buffers, arrival 2 is
                // due at 30 ms and is 1.5 ms late at 31.5. Early arrivals never lower the maximum,
                // which starts at 0.
                auto due = starts[i] + std::chrono::duration_cast<Clock::duration>(period * double(n + 1));
                r.maxLateMs = std::max(r.maxLateMs, std::chrono::duration<double, std::milli>(d.arrivals[n] - due).count());
                if (n == 0) continue;
                // Compares neighbouring arrivals, not due times: gaps of 10.3 ms and 9.7 ms both
                // count 300 us for a 10 ms buffer, so one late callback shows in two intervals.
                double jitter = std::abs(std::chrono::duration<double, std::micro>(d.arrivals[n] - d.arrivals[n - 1] - period).count());
                jitterSum += jitter;
                r.maxAbsJitterUs = std::max(r.maxAbsJitterUs, jitter);
                ++intervals;
            }
            r.callbacks += d.arrivals.size();
        }
        // Averaged over the intervals of all devices together; with no intervals it stays 0
        // instead of dividing by zero.
        r.meanAbsJitterUs = intervals ? jitterSum / double(intervals) : 0;
        return r;
    }
};

}  // namespace audiotest
