// The sound of DV frames as the tests read it: the samples of a frame in
// file order, a frame with its audio blocks blanked, to compare pictures
// whose sound was written in, and a file's sound as the library reads it and
// as the layer's own splitters deliver it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/media/dv_audio.h"
#include "platform/media/graph_builder.h"
#include "platform/media/system_filters.h"
#include "platform/media/video_types.h"
#include "tests/videomodule/media_test_filters.h"
#include "videomodule/graph_services.h"

namespace vmtest {

inline std::vector<std::uint8_t> FrameSound(const std::vector<std::uint8_t>& frame) {
    std::vector<std::uint8_t> pcm(4 * 1944);
    plat::DvFrameSound sound;
    if (!plat::readDvFrameAudio(frame.data(), frame.size(), pcm.data(), &sound)) return {};
    pcm.resize(4 * std::size_t(sound.samples));
    return pcm;
}

inline std::vector<std::uint8_t> WithoutSound(std::vector<std::uint8_t> frame) {
    const std::size_t sequences = frame.size() / 12000;
    for (std::size_t s = 0; s < sequences; ++s)
        for (std::size_t b = 0; b < 9; ++b)
            std::fill_n(frame.begin() + std::ptrdiff_t(s * 12000 + (6 + 16 * b) * 80), 80, 0);
    return frame;
}

// The first audio stream of a file as the library reads it.
inline std::vector<std::uint8_t> LibrarySound(const std::string& path) {
    std::vector<std::uint8_t> out;
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return out;
    avformat_find_stream_info(ctx, nullptr);
    const int a = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVPacket* pkt = av_packet_alloc();
    while (a >= 0 && av_read_frame(ctx, pkt) >= 0) {
        if (pkt->stream_index == a) out.insert(out.end(), pkt->data, pkt->data + pkt->size);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&ctx);
    return out;
}

// The first audio stream of a file as the ffmpeg tool writes it out as raw
// 16-bit samples.
inline std::vector<std::uint8_t> ToolSound(const std::string& path) {
    const std::string raw = path + ".s16";
    const std::string command = "ffmpeg -nostdin -loglevel error -y -i '" + path + "' -vn -f s16le -acodec pcm_s16le '" + raw + "'";
    std::vector<std::uint8_t> out;
    if (std::system(command.c_str()) != 0) return out;
    std::FILE* f = std::fopen(raw.c_str(), "rb");
    if (!f) return out;
    std::uint8_t chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) out.insert(out.end(), chunk, chunk + n);
    std::fclose(f);
    std::remove(raw.c_str());
    return out;
}

// The AVI splitter (a raw ".dv" file: the QuickTime parser) and the DV
// splitter behind it, pulled to the end; the audio pin's samples in order.
inline std::vector<std::uint8_t> SplitterSound(const std::string& path) {
    std::vector<std::uint8_t> out;
    plat::FilterGraph* graph = nullptr;
    if (ocellar::CreateFilterGraph(&graph) != 0) return out;
    SinkLog log;
    plat::FilterBase* sink = NewRecordingSink(
        &log, [](const plat::MediaType& t) { return t.majorType == plat::kMediaTypeAudio; }, true);
    const bool raw = path.size() > 3 && path.compare(path.size() - 3, 3, ".dv") == 0;
    plat::BaseFilter *source = nullptr, *reader = nullptr, *dv = nullptr;
    const bool built =
        ocellar::AddFileSource(graph, path, &source) == 0 &&
        ocellar::AddFilterByClsid(graph, raw ? plat::kClsidQuickTimeParser : plat::kClsidAviSplitter, "Reader", &reader) == 0 &&
        ocellar::ConnectPins(graph, plat::kMediaTypeAny, source, reader) == 0 &&
        ocellar::AddFilterByClsid(graph, plat::kClsidDvSplitter, "DV Splitter Filter", &dv) == 0 &&
        ocellar::ConnectPins(graph, plat::kMediaTypeAny, reader, dv) == 0 && graph->addFilter(sink, u"Sink") == plat::kHrOk &&
        ocellar::ConnectPins(graph, plat::kMediaTypeAudio, dv, sink) == 0;
    sink->release();
    void* control = nullptr;
    void* pump = nullptr;
    if (built && plat::succeeded(graph->queryInterface(plat::MediaControl::kIid, &control)) &&
        plat::succeeded(reader->queryInterface(plat::FramePump::kIid, &pump))) {
        static_cast<plat::MediaControl*>(control)->run();
        for (int i = 0; i < 100000 && static_cast<plat::FramePump*>(pump)->pumpOne() == plat::kHrOk; ++i) {
        }
        static_cast<plat::MediaControl*>(control)->stop();
        for (const std::vector<std::uint8_t>& d : log.data) out.insert(out.end(), d.begin(), d.end());
    }
    if (pump) static_cast<plat::FramePump*>(pump)->release();
    if (control) static_cast<plat::MediaControl*>(control)->release();
    graph->release();
    return out;
}

}  // namespace vmtest
