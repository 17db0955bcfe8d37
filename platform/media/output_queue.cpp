// The output queue's thread.
#include "platform/media/output_queue.h"

namespace plat {

// Passes samples from callers to a worker thread, which delivers them in the order they were
// queued. Callers change the queue and its flags under lock_; run takes out one item at a time and
// delivers it with the lock released, so callers can go on queueing meanwhile. wake_ signals work,
// room_ signals space and idle_ signals a finished delivery. thread_ is the last member, so the
// worker starts after everything it uses is built.
OutputQueue::OutputQueue(Pin* pin, MemInputPin* input, std::int32_t listSize, std::int32_t)
    : pin_(pin), input_(input), listSize_(std::size_t(listSize < 1 ? 1 : listSize)), thread_([this] { run(); }) {}

OutputQueue::~OutputQueue() {
    {
        std::lock_guard hold(lock_);
        quit_ = true;
    }
    wake_.notify_all();
    room_.notify_all();
    idle_.notify_all();
    // The worker must have ended before the leftover items are released without the lock.
    thread_.join();
    for (Item& i : items_)
        if (i.sample) i.sample->release();
}

HResult OutputQueue::receive(MediaSample* sample) {
    std::unique_lock hold(lock_);
    room_.wait(hold, [&] { return quit_ || flushing_ || items_.size() < listSize_; });
    if (quit_ || flushing_) {
        // The reference was handed over with the call, so a dropped sample is released here.
        sample->release();
        return kHrOk;
    }
    items_.push_back({sample});
    wake_.notify_one();
    return result_;
}

void OutputQueue::endOfStream() {
    std::lock_guard hold(lock_);
    // The marker queues behind the waiting samples and ignores listSize_, so this call does not
    // block for room.
    items_.push_back({nullptr});
    wake_.notify_one();
}

void OutputQueue::beginFlush() {
    {
        std::lock_guard hold(lock_);
        flushing_ = true;
        for (Item& i : items_)
            if (i.sample) i.sample->release();
        items_.clear();
    }
    room_.notify_all();
    pin_->beginFlush();
}

void OutputQueue::endFlush() {
    {
        std::lock_guard hold(lock_);
        flushing_ = false;
        result_ = kHrOk;
    }
    pin_->endFlush();
}

void OutputQueue::newSegment(ReferenceTime start, ReferenceTime stop, double rate) { pin_->newSegment(start, stop, rate); }

HResult OutputQueue::lastResult() {
    std::lock_guard hold(lock_);
    return result_;
}

void OutputQueue::run() {
    for (;;) {
        Item item{};
        {
            std::unique_lock hold(lock_);
            wake_.wait(hold, [&] { return quit_ || !items_.empty(); });
            if (quit_) return;
            item = items_.front();
            items_.pop_front();
            // Set under the same lock as the pop, so drain cannot take an empty queue for a
            // finished delivery.
            busy_ = true;
        }
        room_.notify_one();
        HResult hr = kHrOk;
        if (item.sample) {
            hr = input_->receive(item.sample);
            item.sample->release();
        } else {
            hr = pin_->endOfStream();
        }
        {
            std::lock_guard hold(lock_);
            // A success does not overwrite an earlier failure; endFlush resets it.
            if (failed(hr)) result_ = hr;
            busy_ = false;
        }
        idle_.notify_all();
    }
}

void OutputQueue::drain() {
    std::unique_lock hold(lock_);
    idle_.wait(hold, [&] { return quit_ || (items_.empty() && !busy_); });
}

}  // namespace plat
