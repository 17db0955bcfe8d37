// Frames the tests decode with the library itself, to hold the module's
// pictures against, and the pixels of a surface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "platform/video/surfaces.h"

namespace vmtest {

// Frame index of a file decoded in presentation order, as top-down BGR0 rows.
inline std::vector<std::uint8_t> DecodeFrame(const std::string& path, int index, int* width, int* height) {
    // Returns an empty vector, with width and height untouched, when the file does not open or
    // holds no picture of that index. Index 0 is the first picture the decoder gives out.
    AVFormatContext* ctx = nullptr;
    std::vector<std::uint8_t> out;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return out;
    avformat_find_stream_info(ctx, nullptr);
    const int v = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(ctx->streams[v]->codecpar->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, ctx->streams[v]->codecpar);
    // One thread rules out frame threading, which would hold back more pictures between a packet
    // and its picture.
    dec->thread_count = 1;
    avcodec_open2(dec, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int n = 0;
    bool done = false;
    // Takes what the decoder has ready. The count n lives outside the lambda and so runs on across
    // calls; the picture whose count equals index is converted and ends the search.
    auto take = [&] {
        while (!done && avcodec_receive_frame(dec, frame) >= 0) {
            if (n++ == index) {
                *width = frame->width;
                *height = frame->height;
                out.resize(std::size_t(frame->width) * std::size_t(frame->height) * 4);
                SwsContext* sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                                 frame->height, AV_PIX_FMT_BGR0, SWS_BICUBIC, nullptr, nullptr, nullptr);
                std::uint8_t* dst[4] = {out.data()};
                // Rows are packed without padding: a 160x120 picture has a stride of 640 bytes and
                // 76800 bytes in all.
                int stride[4] = {frame->width * 4};
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
                sws_freeContext(sws);
                done = true;
            }
            av_frame_unref(frame);
        }
    };
    while (!done && av_read_frame(ctx, pkt) >= 0) {
        if (pkt->stream_index == v) avcodec_send_packet(dec, pkt);
        av_packet_unref(pkt);
        take();
    }
    if (!done) {
        // A null packet drains the decoder. With B-frames it holds pictures back for reordering,
        // so the last ones come out only now.
        avcodec_send_packet(dec, nullptr);
        take();
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&ctx);
    return out;
}

inline std::vector<std::uint8_t> SurfacePixels(plat::DdSurface* s, int* width, int* height) {
    plat::SurfaceDesc d;
    std::uint8_t* bits = nullptr;
    std::vector<std::uint8_t> out;
    if (plat::failed(s->lock(&d, &bits))) return out;
    *width = d.width;
    *height = d.height;
    // Copies width * 4 bytes of a row and skips the rest of the pitch, so the result compares byte
    // for byte with DecodeFrame's packed rows.
    for (int y = 0; y < d.height; ++y) out.insert(out.end(), bits + y * d.pitch, bits + y * d.pitch + d.width * 4);
    s->unlock();
    return out;
}

}  // namespace vmtest
