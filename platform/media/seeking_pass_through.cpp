// The seeking pass-through: it asks upstream at each call, so it follows
// reconnections of the pin it sits on.
#include "platform/media/media_seeking.h"

namespace plat {
namespace {

// Forwards seeking calls to whatever is connected to an input pin. Each public method wraps its
// request in a lambda and hands it to call, which finds the peer's MediaSeeking interface, runs
// the lambda on it and returns the lambda's result. The references taken on the way are given back
// before call returns.
class PassThrough final : public ComObject<MediaSeeking> {
public:
    explicit PassThrough(Pin* input) : input_(input) {}

    HResult isFormatSupported(const Guid& format) override {
        return call([&](MediaSeeking* s) { return s->isFormatSupported(format); });
    }
    HResult setTimeFormat(const Guid& format) override {
        return call([&](MediaSeeking* s) { return s->setTimeFormat(format); });
    }
    HResult getTimeFormat(Guid* format) override {
        return call([&](MediaSeeking* s) { return s->getTimeFormat(format); });
    }
    HResult getDuration(std::int64_t* duration) override {
        return call([&](MediaSeeking* s) { return s->getDuration(duration); });
    }
    HResult getCurrentPosition(std::int64_t* position) override {
        return call([&](MediaSeeking* s) { return s->getCurrentPosition(position); });
    }
    HResult setPositions(std::int64_t* current, std::uint32_t currentFlags, std::int64_t* stop,
                         std::uint32_t stopFlags) override {
        return call([&](MediaSeeking* s) { return s->setPositions(current, currentFlags, stop, stopFlags); });
    }

private:
    template <class F>
    HResult call(F&& f) {
        Pin* peer = nullptr;
        // A call that reports success but yields no peer also counts as not connected.
        if (failed(input_->connectedTo(&peer)) || !peer) return kHrNotConnected;
        void* p = nullptr;
        // The connected pin is asked first, and its filter only if the pin does not offer the
        // interface.
        if (failed(peer->queryInterface(MediaSeeking::kIid, &p))) {
            PinInfo info;
            if (succeeded(peer->queryPinInfo(&info)) && info.filter) {
                info.filter->queryInterface(MediaSeeking::kIid, &p);
                info.filter->release();
            }
        }
        // The peer can go before the request is made, because the interface in p holds its own
        // reference until s is released.
        peer->release();
        // p is still null when neither the pin nor its filter offers seeking.
        if (!p) return kHrNotImplemented;
        auto* s = static_cast<MediaSeeking*>(p);
        const HResult hr = f(s);
        s->release();
        return hr;
    }

    Pin* input_;  // not counted: the pin's filter owns this object
};

}  // namespace

MediaSeeking* createSeekingPassThrough(Pin* input) { return new PassThrough(input); }

}  // namespace plat
