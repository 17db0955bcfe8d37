// The AVI multiplexer: each connected input is one stream of the file — DV
// with its audio inside ('iavs'), video ('vids') or audio ('auds') — and a new
// free input appears whenever one is taken. Chunks go to the file writer's
// stream as they arrive; when the graph stops, the index follows them and the
// headers, whose counts are only known then, are written into the room kept
// for them at the front. One RIFF of at most 1 GB (no extended index).
#include <algorithm>
#include <cstring>
#include <deque>
#include <numeric>

#include "platform/media/ffmpeg/codec_types.h"
#include "platform/media/ffmpeg/pins.h"
#include "platform/media/system_filters.h"
#include "platform/media/video_types.h"

namespace plat::ffmpeg_detail {
namespace {

// Turns the samples of up to four inputs into one file through a seekable stream borrowed from the
// filter its output is connected to. pause from the stopped state calls beginFile, which numbers
// the connected inputs and writes provisional headers. From then on writeChunk appends each sample
// at at_ and records it in index_ and its StreamState. stop has finishFile write the index at at_
// and then the headers again at offset 0, in that order, because the headers depend on whether the
// index went in. lock_ is held throughout these steps.
constexpr std::uint32_t kMoviListAt = 2048;  // the headers' room; 'LIST' of the movi list starts here
constexpr std::uint64_t kRiffLimit = 0x40000000;
constexpr std::size_t kMaxInputs = 4;
constexpr std::uint32_t kIndexKeyFrame = 0x10;

// Least significant byte first whatever the host's order, as RIFF wants its numbers.
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
// Takes exactly four characters, so the tag must have at least that many; a terminating zero is
// not copied.
void putTag(std::vector<std::uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }
// Overwrites four bytes that must already be in the buffer. List sizes are put down as 0 first and
// filled in here once the contents are known.
void patch32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

enum class Kind { Interleaved, Video, Audio };

// Later steps rely on these checks: writeStreamList uses waveFormat() without a null test and
// reads a video format from the bitmap header on, which needs a whole VideoInfoHeader.
bool acceptable(const MediaType& t) {
    if (t.majorType == kMediaTypeInterleaved) return t.subType == kMediaSubtypeDvsd && t.formatType == kFormatDvInfo;
    if (t.majorType == kMediaTypeVideo) return t.formatType == kFormatVideoInfo && t.format.size() >= sizeof(VideoInfoHeader);
    if (t.majorType == kMediaTypeAudio) return t.waveFormat() != nullptr;
    return false;
}

// One connected input's totals since beginFile. They move only after a chunk has been written
// whole, so the headers made from them never count a refused or failed chunk.
struct StreamState {
    Kind kind = Kind::Video;
    MediaType type;
    std::uint32_t chunks = 0;
    std::uint64_t bytes = 0;
    std::uint32_t largest = 0;
};

// The fields stand in the order finishFile writes them, 16 bytes an entry. The size is without the
// pad byte.
struct IndexEntry {
    std::uint32_t id, flags, offset, size;
};

class AviMux final : public FilterBase {
public:
    AviMux()
        : FilterBase(lock_, kClsidAviDest),
          output_(this, lock_, u"AVI Out",
                  [](std::int32_t n, MediaType* t) {
                      if (n > 0) return kHrNoMoreItems;
                      *t = MediaType{};
                      t->majorType = kMediaTypeStream;
                      t->subType = kMediaSubtypeAvi;
                      return kHrOk;
                  },
                  [](const MediaType& t) { return t.majorType == kMediaTypeStream ? kHrOk : kHrFalse; },
                  [] { return 65536; }, 1) {
        addInput();
    }
    ~AviMux() override { releaseAndClear(stream_); }

    std::int32_t getPinCount() override { return std::int32_t(inputs_.size()) + 1; }
    // Pin 0 is the output and pin n is inputs_[n - 1]; a number outside these gives null.
    PinBase* getPin(std::int32_t n) override {
        if (n == 0) return &output_;
        return n >= 1 && std::size_t(n) <= inputs_.size() ? &inputs_[std::size_t(n - 1)] : nullptr;
    }

    HResult pause() override {
        std::lock_guard hold(lock_);
        // Only leaving the stopped state starts a file. Pausing a running graph must not, since
        // beginFile would drop the index and start over at the front.
        if (state() == kFilterStopped) {
            if (HResult hr = beginFile(); failed(hr)) return hr;
        }
        return FilterBase::pause();
    }
    // A file whose index or headers found no room is still stopped, and
    // stays as it is, readable without them; the stop says it failed.
    HResult stop() override {
        std::lock_guard hold(lock_);
        // Read before the base stops, which changes the state. Since stream_ is cleared below, a
        // second stop finds nothing to finish and does not write another index.
        const bool writing = state() != kFilterStopped && stream_;
        const HResult hr = FilterBase::stop();
        const HResult finished = writing ? finishFile() : kHrOk;
        releaseAndClear(stream_);
        return failed(hr) ? hr : finished;
    }

private:
    void addInput() {
        const std::size_t n = inputs_.size() + 1;
        std::u16string name = u"Input 0";
        // The digit is added after the 0, giving "Input 01" to "Input 04"; one digit is enough
        // while kMaxInputs stays below 10.
        name += char16_t(u'0' + n);
        inputs_.emplace_back(this, lock_, name, [](const MediaType& t) { return acceptable(t) ? kHrOk : kHrFalse; });
        FuncInputPin& pin = inputs_.back();
        pin.onConnect = [this](Pin*) {
            const bool allTaken = std::all_of(inputs_.begin(), inputs_.end(), [](FuncInputPin& p) { return p.isConnected(); });
            // This runs inside a callback owned by one of the pins in inputs_, so adding a pin
            // must not move the existing ones.
            if (allTaken && inputs_.size() < kMaxInputs) addInput();
            return kHrOk;
        };
        // The index is fixed here, which holds because inputs are only ever appended. It selects
        // the entry of streamOf_, not the stream number itself.
        pin.onReceive = [this, index = n - 1](MediaSample* s) { return writeChunk(index, s); };
    }

    HResult beginFile() {
        releaseAndClear(stream_);
        Pin* down = output_.connected();
        void* p = nullptr;
        if (!down || failed(down->queryInterface(Stream::kIid, &p))) return kHrNotConnected;
        stream_ = static_cast<Stream*>(p);
        streams_.clear();
        // Stream numbers skip unconnected inputs: with the first and third of three connected,
        // streamOf_ becomes {0, -1, 1}.
        streamOf_.assign(inputs_.size(), -1);
        for (std::size_t i = 0; i < inputs_.size(); ++i) {
            if (!inputs_[i].isConnected()) continue;
            StreamState s;
            s.type = inputs_[i].mediaType();
            s.kind = s.type.majorType == kMediaTypeInterleaved ? Kind::Interleaved
                     : s.type.majorType == kMediaTypeAudio     ? Kind::Audio
                                                               : Kind::Video;
            streamOf_[i] = std::int32_t(streams_.size());
            streams_.push_back(s);
        }
        index_.clear();
        // The first chunk goes after 'LIST', its size and 'movi', 12 bytes, so at 2060.
        at_ = kMoviListAt + 12;
        full_ = false;
        indexed_ = true;
        // The headers as they stand now, so a file cut short still reads.
        return writeHeaders();
    }

    HResult writeChunk(std::size_t pinIndex, MediaSample* s) {
        std::lock_guard hold(lock_);
        // An input added after beginFile has no entry in streamOf_, and one unconnected then has
        // -1. Their samples are dropped with success, so the sender is not stopped.
        if (!stream_ || pinIndex >= streamOf_.size() || streamOf_[pinIndex] < 0) return kHrOk;
        std::uint8_t* data = nullptr;
        s->getPointer(&data);
        const std::int32_t n = s->getActualDataLength();
        // A sample of length 0 passes and becomes a chunk of just its 8-byte header, still counted
        // and indexed.
        if (!data || n < 0) return kHrOk;
        const std::int32_t number = streamOf_[pinIndex];
        StreamState& st = streams_[std::size_t(number)];
        // RIFF chunks start on even offsets: 5 bytes of data take 6 in the file, while the chunk's
        // size field and its index entry still say 5.
        const std::uint64_t padded = std::uint64_t(n) + (n & 1);
        // Counts the index entries too, this chunk's included, so that room for them is kept below
        // the limit. Once full_ is set, even a smaller chunk that would fit is refused.
        if (full_ || at_ + 8 + padded + 16 * (index_.size() + 1) > kRiffLimit) {
            full_ = true;
            return kHrFail;
        }
        // The stream number in two digits and the kind of data: "00dc" for pictures or DV in
        // stream 0, "01wb" for audio in stream 1.
        char id[5] = {char('0' + number / 10), char('0' + number % 10), 'd', 'c', 0};
        if (st.kind == Kind::Audio) id[2] = 'w', id[3] = 'b';
        // One write for the whole chunk: one that fails leaves nothing of it,
        // and nothing after it is written, so the file ends with its last
        // whole chunk.
        std::vector<std::uint8_t> chunk;
        chunk.reserve(8 + std::size_t(padded));
        putTag(chunk, id);
        put32(chunk, std::uint32_t(n));
        chunk.insert(chunk.end(), data, data + n);
        chunk.resize(8 + std::size_t(padded), 0);
        if (HResult hr = writeAt(at_, chunk.data(), std::uint32_t(chunk.size())); failed(hr)) {
            // at_ has not moved, so the index will be written over whatever part of this chunk
            // reached the file.
            full_ = true;
            return hr;
        }
        std::uint32_t tag = 0;
        std::memcpy(&tag, id, 4);
        // Audio and DV frames can each be decoded alone, so they are key whatever the sample says;
        // other video depends on its sync point flag.
        const bool key = st.kind == Kind::Audio || s->isSyncPoint() || st.kind == Kind::Interleaved;
        // Offsets count from the 'movi' tag at 2056, so the first chunk, at 2060, has offset 4.
        // The limit checked above keeps them within 32 bits.
        index_.push_back({tag, key ? kIndexKeyFrame : 0u, std::uint32_t(at_ - (kMoviListAt + 8)), std::uint32_t(n)});
        at_ += 8 + padded;
        ++st.chunks;
        st.bytes += std::uint64_t(n);
        st.largest = std::max(st.largest, std::uint32_t(n));
        return kHrOk;
    }

    HResult writeAt(std::uint64_t at, const void* data, std::uint32_t bytes) {
        std::uint64_t where = 0;
        std::uint32_t written = 0;
        // Each write seeks first, as the headers go to the front while chunks and index go to at_.
        if (HResult hr = stream_->seek(std::int64_t(at), 0, &where); failed(hr)) return hr;
        const HResult hr = stream_->write(data, bytes, &written);
        // A short write counts as a failure even when the stream reports success.
        return failed(hr) || written != bytes ? kHrFail : kHrOk;
    }

    HResult finishFile() {
        std::vector<std::uint8_t> idx;
        putTag(idx, "idx1");
        put32(idx, std::uint32_t(16 * index_.size()));
        for (const IndexEntry& e : index_) {
            put32(idx, e.id);
            put32(idx, e.flags);
            put32(idx, e.offset);
            put32(idx, e.size);
        }
        // Comes before writeHeaders, which takes the index flag from indexed_ and the RIFF size
        // from at_. If it fails, at_ stays at the end of the last chunk and the headers are still
        // written, without the flag.
        indexed_ = succeeded(writeAt(at_, idx.data(), std::uint32_t(idx.size())));
        if (indexed_) at_ += idx.size();
        const HResult headers = writeHeaders();
        return indexed_ ? headers : kHrFail;
    }

    // Rate and scale of a video stream: the DV rates exactly, others from the frame period.
    static void rateOf(const StreamState& s, std::uint32_t* rate, std::uint32_t* scale) {
        std::int64_t period = 0;
        if (s.kind == Kind::Interleaved) {
            period = interleavedIsPal(s.type) ? 400000 : 333667;
        } else {
            VideoInfoHeader v;
            if (videoInfoOf(s.type, &v)) period = v.avgTimePerFrame;
        }
        // A missing or negative period falls back to the 29.97 rate, which also keeps the gcd and
        // the division below from meeting 0.
        if (period <= 0) period = 333667;
        // 30000/1001 frames a second is 333666.67 units a frame, so both roundings stand for it.
        if (period == 333666 || period == 333667) {
            *rate = 30000;
            *scale = 1001;
            return;
        }
        // In lowest terms: a period of 400000 gives 25 over 1, and 333333 gives 10000000 over
        // 333333.
        const std::int64_t g = std::gcd(period, kUnitsPerSecond);
        *rate = std::uint32_t(kUnitsPerSecond / g);
        *scale = std::uint32_t(period / g);
    }

    HResult writeHeaders() {
        std::vector<std::uint8_t> h;
        putTag(h, "RIFF");
        // The size leaves out the tag and the field itself: 2052 for a file without chunks, whose
        // at_ is 2060.
        put32(h, std::uint32_t(at_ - 8));
        putTag(h, "AVI ");
        putTag(h, "LIST");
        const std::size_t hdrlSize = h.size();
        put32(h, 0);
        putTag(h, "hdrl");
        putTag(h, "avih");
        put32(h, 56);
        std::uint32_t frames = 0, width = 0, height = 0, microSeconds = 0, largest = 0;
        std::uint64_t totalBytes = 0;
        for (const StreamState& s : streams_) {
            largest = std::max(largest, s.largest);
            totalBytes += s.bytes;
            // The main header describes the first picture stream that has chunks. While none has
            // any, as in beginFile, each later one replaces the values of the one before.
            if (s.kind == Kind::Audio || frames != 0) continue;
            frames = s.chunks;
            std::uint32_t rate = 0, scale = 0;
            rateOf(s, &rate, &scale);
            // Rounded down: 1001 over 30000 gives 33366, and 1 over 25 gives 40000.
            microSeconds = std::uint32_t(std::uint64_t(scale) * 1000000 / rate);
            if (s.kind == Kind::Interleaved) {
                width = 720;
                height = interleavedIsPal(s.type) ? 576 : 480;
            } else {
                VideoInfoHeader v;
                videoInfoOf(s.type, &v);
                width = std::uint32_t(v.bmiHeader.biWidth);
                height = std::uint32_t(v.bmiHeader.biHeight < 0 ? -v.bmiHeader.biHeight : v.bmiHeader.biHeight);
            }
        }
        put32(h, microSeconds);
        // Average bytes a second over all streams, audio included: 25 PAL frames of 144000 bytes
        // last 1000000 microseconds and give 3600000. It is 0 while no frame is written, which
        // avoids dividing by zero.
        put32(h, frames && microSeconds ? std::uint32_t(totalBytes * 1000000 / (std::uint64_t(frames) * microSeconds)) : 0);
        put32(h, 0);
        // Has an index (unless the disk had no room for it), interleaved.
        put32(h, (indexed_ ? 0x10 : 0) | 0x100);
        put32(h, frames);
        put32(h, 0);
        put32(h, std::uint32_t(streams_.size()));
        // The largest chunk of any stream, with its 8-byte header.
        put32(h, largest + 8);
        put32(h, width);
        put32(h, height);
        for (int i = 0; i < 4; ++i) put32(h, 0);
        for (const StreamState& s : streams_) writeStreamList(h, s);
        // The list's size starts counting after its own four bytes.
        patch32(h, hdrlSize, std::uint32_t(h.size() - hdrlSize - 4));
        // The 8 bytes are the JUNK chunk's own header. Four streams with formats of 512 bytes
        // would need 88 + 4 x 596 = 2472 bytes and fail here, in beginFile already, so the graph
        // does not pause.
        if (h.size() + 8 > kMoviListAt) return kHrFail;
        putTag(h, "JUNK");
        // The tag is already in h, so only the size field is still to be taken off; the filler
        // then ends exactly at kMoviListAt.
        put32(h, std::uint32_t(kMoviListAt - h.size() - 4));
        h.resize(kMoviListAt, 0);
        putTag(h, "LIST");
        put32(h, 0);
        putTag(h, "movi");
        // The movi list ends where the index starts.
        const std::uint64_t indexAt = kMoviListAt + 12 + chunkBytes();
        // at_ would be wrong here, since finishFile has moved it past the index. One chunk of 5
        // bytes takes 14, so the index starts at 2074 and the list's size is 18, the 'movi' tag
        // included.
        patch32(h, kMoviListAt + 4, std::uint32_t(indexAt - (kMoviListAt + 8)));
        return writeAt(0, h.data(), std::uint32_t(h.size()));
    }

    std::uint64_t chunkBytes() const {
        std::uint64_t n = 0;
        for (const IndexEntry& e : index_) n += 8 + e.size + (e.size & 1);
        return n;
    }

    void writeStreamList(std::vector<std::uint8_t>& h, const StreamState& s) {
        putTag(h, "LIST");
        const std::size_t sizeAt = h.size();
        put32(h, 0);
        putTag(h, "strl");
        putTag(h, "strh");
        put32(h, 56);
        std::uint32_t rate = 0, scale = 0, sampleSize = 0, length = s.chunks;
        std::int16_t frame[4] = {};
        if (s.kind == Kind::Audio) {
            const WaveFormatEx* w = s.type.waveFormat();
            putTag(h, "auds");
            put32(h, 0);
            // Rate over scale gives blocks a second: 192000 bytes over blocks of 4 is 48000. A
            // block size of 0 becomes 1 because the length below divides by it.
            scale = w->nBlockAlign ? w->nBlockAlign : 1;
            rate = w->nAvgBytesPerSec;
            sampleSize = scale;
            length = std::uint32_t(s.bytes / scale);
        } else {
            putTag(h, s.kind == Kind::Interleaved ? "iavs" : "vids");
            std::uint32_t handler = fourCC('d', 'v', 's', 'd');
            if (s.kind == Kind::Video) {
                VideoInfoHeader v;
                videoInfoOf(s.type, &v);
                handler = v.bmiHeader.biCompression;
                frame[2] = std::int16_t(v.bmiHeader.biWidth);
                // A negative height marks a picture stored top row first; the frame rectangle
                // takes its size without the sign.
                frame[3] = std::int16_t(v.bmiHeader.biHeight < 0 ? -v.bmiHeader.biHeight : v.bmiHeader.biHeight);
            } else {
                frame[2] = 720;
                frame[3] = interleavedIsPal(s.type) ? 576 : 480;
            }
            put32(h, handler);
            rateOf(s, &rate, &scale);
        }
        put32(h, 0);  // flags
        put16(h, 0);  // priority
        put16(h, 0);  // language
        put32(h, 0);  // initial frames
        put32(h, scale);
        put32(h, rate);
        put32(h, 0);  // start
        put32(h, length);
        put32(h, s.largest);
        put32(h, 0xFFFFFFFFu);  // quality: the default
        put32(h, sampleSize);
        for (std::int16_t v : frame) put16(h, std::uint16_t(v));
        putTag(h, "strf");
        std::vector<std::uint8_t> format;
        if (s.kind == Kind::Audio) {
            format.assign(s.type.format.begin(), s.type.format.begin() + std::ptrdiff_t(sizeof(WaveFormatEx)));
        } else if (s.kind == Kind::Interleaved) {
            format = s.type.format;
            format.resize(32, 0);
        } else {
            // The bitmap header and what follows it (a codec's extra data).
            const std::size_t headAt = offsetof(VideoInfoHeader, bmiHeader);
            format.assign(s.type.format.begin() + std::ptrdiff_t(headAt), s.type.format.end());
            // Keeps one codec's extra data from using up the room shared by all the stream
            // headers.
            if (format.size() > 512) format.resize(512);
        }
        put32(h, std::uint32_t(format.size()));
        h.insert(h.end(), format.begin(), format.end());
        // The pad byte is not in the format's own size but does count in the enclosing list's,
        // patched next.
        if ((format.size() & 1) != 0) h.push_back(0);
        patch32(h, sizeAt, std::uint32_t(h.size() - sizeAt - 4));
    }

    // Handed by reference to the base and every pin; recursive, so a thread already holding it in
    // pause or stop can take it again.
    std::recursive_mutex lock_;
    FuncOutputPin output_;
    std::deque<FuncInputPin> inputs_;  // a deque: pins keep their addresses as inputs are added
    Stream* stream_ = nullptr;         // counted; the writer's, from pause to stop
    std::vector<StreamState> streams_;
    std::vector<std::int32_t> streamOf_;  // input index -> stream number, -1 unconnected
    std::vector<IndexEntry> index_;
    // Where the next chunk goes; after a finished index, the end of the file.
    std::uint64_t at_ = 0;
    bool full_ = false;     // the RIFF limit was reached or a write failed: no more chunks
    bool indexed_ = true;   // false once the index could not be written
};

}  // namespace

BaseFilter* newAviMux() { return new AviMux; }

}  // namespace plat::ffmpeg_detail
