// A capture device's filter: one output pin offering the device's types, and
// a stream from a thread of the device's own while the graph runs.
#pragma once

#include <mutex>
#include <vector>

#include "platform/media/ffmpeg/pins.h"

namespace plat::ffmpeg_detail {

class StreamingDevice : public FilterBase {
public:
    StreamingDevice(std::vector<MediaType> types, std::int32_t bufferBytes, std::u16string_view pinName)
        : FilterBase(lock_, kGuidNull),
          types_(std::move(types)),
          bufferBytes_(bufferBytes),
          output_(this, lock_, pinName,
                  [this](std::int32_t n, MediaType* t) {
                      if (n < 0 || std::size_t(n) >= types_.size()) return kHrNoMoreItems;
                      *t = types_[std::size_t(n)];
                      return kHrOk;
                  },
                  [this](const MediaType& t) {
                      for (const MediaType& own : types_)
                          if (t == own) return kHrOk;
                      return kHrFalse;
                  },
                  [this] { return bufferBytes_; }, 4) {}

    std::int32_t getPinCount() override { return 1; }
    PinBase* getPin(std::int32_t n) override { return n == 0 ? &output_ : nullptr; }

    HResult run(ReferenceTime start) override {
        {
            std::lock_guard hold(lock_);
            if (HResult hr = FilterBase::run(start); failed(hr)) return hr;
        }
        return beginStreaming() ? kHrOk : kHrFail;
    }
    HResult pause() override {
        endStreaming();
        std::lock_guard hold(lock_);
        return FilterBase::pause();
    }
    HResult stop() override {
        endStreaming();
        std::lock_guard hold(lock_);
        return FilterBase::stop();
    }

protected:
    // Each is called again while streaming or stopped and then does nothing.
    virtual bool beginStreaming() = 0;
    virtual void endStreaming() = 0;

    std::recursive_mutex lock_;
    std::vector<MediaType> types_;
    std::int32_t bufferBytes_;
    FuncOutputPin output_;
};

}  // namespace plat::ffmpeg_detail
