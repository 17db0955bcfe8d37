// The system filters enter the class table, the graph's intermediates and
// its renderers, and the file source becomes the graph's source maker.
#include "platform/media/system_filters.h"

extern "C" {
#include <libavutil/log.h>
}

#include "platform/media/filter_registry.h"
#include "platform/media/graph_builder.h"

namespace plat {

namespace ffmpeg_detail {
// Puts the system filters into service from one table: each row becomes a class factory under its
// class id, and rows marked intermediate are also registered as such. The audio renderer is
// registered once more by its media type, and a callback lets the graph turn a path into a loaded
// file source. Revoking walks the same table, so a filter added as a row has its factory
// registered and revoked with no further change.
BaseFilter* newFileSource();
BaseFilter* newDemuxer(const Guid& clsid);
BaseFilter* newVideoDecoder(const Guid& clsid);
BaseFilter* newColourConverter();
BaseFilter* newDvEncoder();
BaseFilter* newDvSplitter();
BaseFilter* newAudioRenderer();
BaseFilter* newDvMux();
BaseFilter* newAviMux();
BaseFilter* newFileWriter();
BaseFilter* newVideoRenderer();
}  // namespace ffmpeg_detail

namespace {

// make is a plain function pointer, so a row can hold a function or a lambda without captures.
// name is read just for intermediate rows.
struct SystemFilter {
    Guid clsid;
    const char16_t* name;
    bool intermediate;
    BaseFilter* (*make)();
};

// newDemuxer and newVideoDecoder serve several class ids and take the one wanted as an argument,
// so a small lambda ties it to the row.
const SystemFilter kFilters[] = {
    {kClsidFileSource, u"File Source", false, ffmpeg_detail::newFileSource},
    {kClsidAviSplitter, u"AVI Splitter", false, [] { return ffmpeg_detail::newDemuxer(kClsidAviSplitter); }},
    {kClsidMpeg1Splitter, u"MPEG-I Stream Splitter", false, [] { return ffmpeg_detail::newDemuxer(kClsidMpeg1Splitter); }},
    {kClsidQuickTimeParser, u"QuickTime Movie Parser", false,
     [] { return ffmpeg_detail::newDemuxer(kClsidQuickTimeParser); }},
    {kClsidMediaSplitter, u"Media Splitter", true, [] { return ffmpeg_detail::newDemuxer(kClsidMediaSplitter); }},
    {kClsidDvSplitter, u"DV Splitter", true, ffmpeg_detail::newDvSplitter},
    {kClsidDvVideoDecoder, u"DV Video Decoder", true, [] { return ffmpeg_detail::newVideoDecoder(kClsidDvVideoDecoder); }},
    {kClsidVideoDecoder, u"Video Decoder", true, [] { return ffmpeg_detail::newVideoDecoder(kClsidVideoDecoder); }},
    {kClsidColour, u"Color Space Converter", true, ffmpeg_detail::newColourConverter},
    {kClsidDvVideoEnc, u"DV Video Encoder", false, ffmpeg_detail::newDvEncoder},
    {kClsidAudioRenderer, u"Default WaveOut Device", false, ffmpeg_detail::newAudioRenderer},
    {kClsidDvMux, u"DV Mux Filter", false, ffmpeg_detail::newDvMux},
    {kClsidAviDest, u"AVI Mux", false, ffmpeg_detail::newAviMux},
    {kClsidFileWriter, u"File writer", false, ffmpeg_detail::newFileWriter},
    {kClsidVideoRenderer, u"Video Renderer", false, ffmpeg_detail::newVideoRenderer},
};

}  // namespace

void registerSystemFilters() {
    // The library's notes about guessed durations are not the program's to show.
    av_log_set_level(AV_LOG_ERROR);
    for (const SystemFilter& f : kFilters) {
        registerFilterFactory(f.clsid, f.make);
        if (f.intermediate) registerIntermediateFilter(f.clsid, f.name, f.make);
    }
    registerRendererFilter(kClsidAudioRenderer, u"Default WaveOut Device", kMediaTypeAudio, ffmpeg_detail::newAudioRenderer);
    // On success the caller receives the reference that newFileSource returned. When loading fails
    // that reference is released, the error is passed on and *filter stays as it was.
    setFileSourceMaker([](std::u16string_view path, BaseFilter** filter) -> HResult {
        BaseFilter* f = ffmpeg_detail::newFileSource();
        void* p = nullptr;
        f->queryInterface(FileSourceFilter::kIid, &p);
        auto* source = static_cast<FileSourceFilter*>(p);
        const HResult hr = source->load(path, nullptr);
        // Gives back just the reference that queryInterface added; f still holds the filter.
        source->release();
        if (failed(hr)) {
            f->release();
            return hr;
        }
        *filter = f;
        return kHrOk;
    });
}

void revokeSystemFilters() {
    for (const SystemFilter& f : kFilters) revokeClassFactory(f.clsid);
    setFileSourceMaker(nullptr);
}

}  // namespace plat
