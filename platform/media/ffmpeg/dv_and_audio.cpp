// The DV splitter, which takes interleaved DV and hands each frame on as DV
// video and the frame's sound as PCM with the frame's times.
#include <algorithm>
#include <cstring>

#include "platform/media/dv_audio.h"
#include "platform/media/ffmpeg/codec_types.h"
#include "platform/media/ffmpeg/pins.h"
#include "platform/media/system_filters.h"

namespace plat::ffmpeg_detail {
namespace {

// Each sample reaching the input pin is handled in onReceive: its sound is unpacked into a buffer
// from the audio pin, then the very same sample is delivered through the video pin. Both output
// types are derived from the input's media type, so neither pin offers or accepts a type until the
// input is connected. End of stream, flushes and new segments are relayed to whichever outputs are
// connected. The filter and its pins share lock_.
class DvSplitter final : public FilterBase {
public:
    DvSplitter()
        : FilterBase(lock_, kClsidDvSplitter),
          input_(this, lock_, u"Input",
                 [](const MediaType& t) {
                     return t.majorType == kMediaTypeInterleaved && t.subType == kMediaSubtypeDvsd ? kHrOk : kHrFalse;
                 }),
          video_(this, lock_, u"DVVidOut0", [this](std::int32_t n, MediaType* t) { return offer(n, t, true); },
                 [this](const MediaType& t) { return same(t, true); }, [] { return 144000; }, 2),
          audio_(this, lock_, u"AudOut00", [this](std::int32_t n, MediaType* t) { return offer(n, t, false); },
                 [this](const MediaType& t) { return same(t, false); }, [] { return 65536; }, 2) {
        video_.passSeeksThrough(&input_);
        audio_.passSeeksThrough(&input_);
        // The sound goes first: when the file behind stops taking samples, a
        // picture it holds always has its sound, and the pictures it holds
        // are the frames that went through whole.
        input_.onReceive = [this](MediaSample* s) {
            // Only a failing result stops here and keeps the picture back; with the audio pin
            // unconnected the sound is never unpacked.
            if (audio_.isConnected())
                if (HResult hr = deliverSound(s); failed(hr)) return hr;
            return video_.isConnected() ? video_.deliver(s) : kHrOk;
        };
        input_.onEndOfStream = [this] { return each([](Pin* p) { p->endOfStream(); }); };
        input_.onBeginFlush = [this] { return each([](Pin* p) { p->beginFlush(); }); };
        input_.onEndFlush = [this] { return each([](Pin* p) { p->endFlush(); }); };
        input_.onNewSegment = [this](ReferenceTime a, ReferenceTime b, double r) {
            return each([&](Pin* p) { p->newSegment(a, b, r); });
        };
    }
    // The outputs show only while the input is connected, because their types depend on it: one
    // pin before, three after.
    std::int32_t getPinCount() override { return input_.isConnected() ? 3 : 1; }
    PinBase* getPin(std::int32_t n) override {
        if (n == 0) return &input_;
        if (!input_.isConnected()) return nullptr;
        return n == 1 ? &video_ : n == 2 ? &audio_ : nullptr;
    }

private:
    template <class F>
    HResult each(F&& f) {
        // Unconnected outputs are skipped, and what the calls return is dropped, so the input pin
        // gets kHrOk either way.
        for (FuncOutputPin* o : {&video_, &audio_})
            if (Pin* p = o->connected()) f(p);
        return kHrOk;
    }
    MediaType typeOf(bool video) const {
        const MediaType& in = input_.mediaType();
        const bool pal = interleavedIsPal(in);
        if (video) {
            VideoInfoHeader info;
            // Times are in 100 ns units: 25 frames a second gives 400000, and 30000/1001 gives
            // 333666.7, rounded to 333667.
            info.avgTimePerFrame = pal ? 400000 : 333667;
            info.bmiHeader.biWidth = 720;
            info.bmiHeader.biHeight = pal ? 576 : 480;
            info.bmiHeader.biBitCount = 24;
            info.bmiHeader.biCompression = fourCC('d', 'v', 's', 'd');
            info.bmiHeader.biSizeImage = pal ? 144000 : 120000;
            return videoInfoMediaType(kMediaSubtypeDvsd, info);
        }
        WaveFormatEx w;
        w.wFormatTag = 1;
        w.nChannels = 2;
        w.nSamplesPerSec = std::uint32_t(interleavedAudioRate(in));
        w.wBitsPerSample = 16;
        // Two channels of two bytes make 4 bytes a sample frame, so 48000 Hz comes to 192000 bytes
        // a second.
        w.nBlockAlign = 4;
        w.nAvgBytesPerSec = 4 * w.nSamplesPerSec;
        return audioMediaType(w, kMediaSubtypePcm);
    }
    HResult offer(std::int32_t n, MediaType* t, bool video) {
        if (!input_.isConnected()) return kHrNotConnected;
        if (n > 0) return kHrNoMoreItems;
        *t = typeOf(video);
        return kHrOk;
    }
    // The type is built afresh from the current input at each check, so one that fitted an earlier
    // input of another standard or rate is refused.
    HResult same(const MediaType& t, bool video) const {
        return input_.isConnected() && t == typeOf(video) ? kHrOk : kHrFalse;
    }

    // The frame's samples; a frame whose sound cannot be read (damaged, cut
    // short, another layout) gives a frame's length of silence, so the sound
    // keeps time with the pictures.
    HResult deliverSound(MediaSample* frame) {
        std::uint8_t* data = nullptr;
        frame->getPointer(&data);
        const std::int32_t length = frame->getActualDataLength();
        MediaSample* out = nullptr;
        // A failure here leaves nothing to release; past this point the buffer is held until the
        // release after deliver.
        if (HResult hr = audio_.getDeliveryBuffer(&out, nullptr, nullptr, 0); failed(hr)) return hr;
        std::uint8_t* pcm = nullptr;
        out->getPointer(&pcm);
        DvFrameSound sound;
        std::int32_t bytes = 0;
        // The size check comes before the unpacking, which writes 4 bytes a sample frame into pcm;
        // a frame that would not fit falls to the silent branch.
        if (data && length > 0 && dvFrameSound(data, std::size_t(length), &sound) && 4 * sound.samples <= out->getSize()) {
            readDvFrameAudio(data, std::size_t(length), pcm, &sound);
            bytes = 4 * sound.samples;
        } else {
            const MediaType& in = input_.mediaType();
            const std::int64_t period = interleavedIsPal(in) ? 400000 : 333667;
            // Adding half of 10000000 rounds to the nearest sample: 48000 Hz over 333667 units
            // gives 1602 sample frames, or 6408 bytes, and over 400000 units 1920, or 7680 bytes.
            bytes = std::min(out->getSize(), std::int32_t(4 * ((interleavedAudioRate(in) * period + 5000000) / 10000000)));
            std::memset(pcm, 0, std::size_t(bytes));
        }
        out->setActualDataLength(bytes);
        ReferenceTime start = 0, stop = 0;
        if (succeeded(frame->getTime(&start, &stop))) out->setTime(&start, &stop);
        out->setSyncPoint(true);
        // A break in the pictures is marked on the sound too, silent frames included.
        out->setDiscontinuity(frame->isDiscontinuity());
        const HResult hr = audio_.deliver(out);
        out->release();
        return hr;
    }

    std::recursive_mutex lock_;
    FuncInputPin input_;
    FuncOutputPin video_, audio_;
};

}  // namespace

BaseFilter* newDvSplitter() { return new DvSplitter; }

}  // namespace plat::ffmpeg_detail
