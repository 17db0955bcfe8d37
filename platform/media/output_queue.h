// An output queue: samples an output pin hands over are delivered to the
// input it feeds on a thread of the queue's own, so the pin's caller does not
// wait for the downstream filters. Flushes drop what is queued.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/media/filter_interfaces.h"

namespace plat {

class OutputQueue {
public:
    // input must stay connected while the queue lives; listSize bounds what waits.
    OutputQueue(Pin* pin, MemInputPin* input, std::int32_t listSize, std::int32_t priority);
    ~OutputQueue();

    // Takes over one reference of sample.
    HResult receive(MediaSample* sample);
    void endOfStream();
    void beginFlush();
    void endFlush();
    void newSegment(ReferenceTime start, ReferenceTime stop, double rate);
    // The last delivery's result (kHrOk before the first).
    HResult lastResult();
    // Returns once everything queued has been delivered.
    void drain();

private:
    struct Item {
        MediaSample* sample;  // null: end of stream
    };
    void run();

    Pin* pin_;
    MemInputPin* input_;
    std::size_t listSize_;
    std::mutex lock_;
    std::condition_variable wake_, room_, idle_;
    std::deque<Item> items_;  // guarded by lock_
    bool quit_ = false, flushing_ = false;
    bool busy_ = false;  // an item is being delivered; guarded by lock_
    HResult result_ = kHrOk;
    std::thread thread_;
};

}  // namespace plat
