// The file source: it names the file and what kind of container it is; the
// splitter behind it reads the file itself. Paths are the program's; the
// file layer maps them to the disk.
#include <cmath>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/fs/paths.h"
#include "platform/media/ffmpeg/pins.h"
#include "platform/media/graph_builder.h"
#include "platform/media/system_filters.h"
#include "platform/media/video_types.h"

namespace plat::ffmpeg_detail {

// Loading opens the file with libavformat just long enough to learn its container, then keeps the
// path and a matching subtype under lock_. The output pin offers one stream type with that subtype
// and accepts no other, so load has to come before connecting for the type to describe the file. A
// filter behind finds the path through upstreamPath, which steps from its input pin to the filter
// in front and asks that for FileSourceFilter. The filter peerFilter returns carries a reference
// the caller must release.
BaseFilter* peerFilter(Pin* pin) {
    Pin* peer = nullptr;
    if (!pin || failed(pin->connectedTo(&peer)) || !peer) return nullptr;
    PinInfo info;
    peer->queryPinInfo(&info);
    peer->release();
    return info.filter;
}

// Looks just one filter back; the result is empty when the pin is unconnected or that filter has
// no FileSourceFilter.
std::string upstreamPath(Pin* inputPin) {
    BaseFilter* f = peerFilter(inputPin);
    if (!f) return {};
    void* p = nullptr;
    std::u16string path;
    if (succeeded(f->queryInterface(FileSourceFilter::kIid, &p))) {
        static_cast<FileSourceFilter*>(p)->getCurFile(&path);
        static_cast<FileSourceFilter*>(p)->release();
    }
    f->release();
    return narrow(path);
}

// Turns a rate of num/den frames a second into 100 ns units, rounded: 30000/1001 gives 333667. A
// rate that is not positive gives 0, which also keeps the division from meeting a zero.
std::int64_t framePeriod(int num, int den) {
    if (num <= 0 || den <= 0) return 0;
    return std::llround(1e7 * double(den) / double(num));
}

// The disk path of a program path (a Linux path stays as it is).
std::string diskPathOf(const std::string& path) {
    std::string host;
    // Only a path with a drive colon is mapped; if the mapping fails, the path goes on unchanged.
    if (path.size() >= 2 && path[1] == ':' && hostPathFromProgramPath(path, host)) return host;
    return path;
}

namespace {

// The container subtype a file source offers for what the library found.
Guid containerOf(const std::string& diskPath) {
    AVFormatContext* ctx = nullptr;
    // On failure the library frees the context itself, so returning here leaks nothing; load takes
    // kMediaTypeAny as its sign to fail.
    if (avformat_open_input(&ctx, diskPath.c_str(), nullptr, nullptr) < 0) return kMediaTypeAny;
    Guid sub = kGuidNull;
    const std::string name = ctx->iformat ? ctx->iformat->name : "";
    if (name == "avi") {
        sub = kMediaSubtypeAvi;
    } else if (name == "mpeg") {
        sub = kMediaSubtypeMpeg1System;
        // The container name is the same for MPEG-1 and MPEG-2, so the streams decide: one MPEG-2
        // video stream is enough, and if probing fails the MPEG-1 subtype stands.
        if (avformat_find_stream_info(ctx, nullptr) >= 0)
            for (unsigned i = 0; i < ctx->nb_streams; ++i)
                if (ctx->streams[i]->codecpar->codec_id == AV_CODEC_ID_MPEG2VIDEO) sub = kMediaSubtypeMpeg2Program;
    } else if (name == "mpegvideo") {
        sub = kMediaSubtypeMpeg1Video;
    } else if (name.find("mov") != std::string::npos) {
        // The library's name here is a comma-separated list that includes mov and mp4, hence the
        // substring search; MP4 files get this subtype too.
        sub = kMediaSubtypeQuickTime;
    } else if (name == "dv") {
        sub = kMediaSubtypeDvsd;
    } else if (name.find("pipe") != std::string::npos || name == "image2" || name == "gif") {
        sub = fourCCSubtype(fourCC('I', 'M', 'G', ' '));
    }
    avformat_close_input(&ctx);
    return sub;
}

class FileSource final : public FilterBase, public FileSourceFilter {
public:
    FileSource()
        : FilterBase(lock_, kClsidFileSource),
          pin_(this, lock_, u"Output", [this](std::int32_t n, MediaType* t) { return offer(n, t); },
               [this](const MediaType& t) {
                   return t.majorType == kMediaTypeStream && t.subType == subtype_ ? kHrOk : kHrFalse;
               },
               [] { return 4096; }, 1) {}

    HResult queryInterface(const Guid& iid, void** object) override { return answerAs<FileSourceFilter>(this, iid, object); }
    // Both bases declare the reference calls; forwarding them keeps one count whichever interface
    // is held.
    std::uint32_t addRef() override { return FilterBase::addRef(); }
    std::uint32_t release() override { return FilterBase::release(); }

    std::int32_t getPinCount() override { return 1; }
    PinBase* getPin(std::int32_t n) override { return n == 0 ? &pin_ : nullptr; }

    HResult load(std::u16string_view path, const MediaType*) override {
        // Probing runs before the lock is taken, so slow disk access does not hold it, and a
        // failed load leaves the earlier path and subtype in place.
        const Guid sub = containerOf(diskPathOf(narrow(path)));
        if (sub == kMediaTypeAny) return kHrFail;
        std::lock_guard hold(lock_);
        // Kept as the caller gave it, not as the disk path, so a reader of getCurFile must map it
        // again before opening.
        path_ = path;
        subtype_ = sub;
        return kHrOk;
    }
    HResult getCurFile(std::u16string* path) override {
        if (!path) return kHrPointer;
        std::lock_guard hold(lock_);
        *path = path_;
        return kHrOk;
    }

private:
    HResult offer(std::int32_t n, MediaType* t) {
        if (n > 0) return kHrNoMoreItems;
        *t = MediaType{};
        t->majorType = kMediaTypeStream;
        t->subType = subtype_;
        return kHrOk;
    }
    std::recursive_mutex lock_;
    FuncOutputPin pin_;
    std::u16string path_;
    Guid subtype_{};
};

}  // namespace

BaseFilter* newFileSource() { return new FileSource; }

}  // namespace plat::ffmpeg_detail
