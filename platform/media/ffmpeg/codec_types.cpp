// Types and codecs.
#include "platform/media/ffmpeg/codec_types.h"

#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

namespace plat::ffmpeg_detail {
namespace {

// Codecs without a RIFF tag travel under "ZV" and their 16-bit id.
constexpr std::uint32_t privateTag(AVCodecID id) { return fourCC('Z', 'V', 0, 0) | (std::uint32_t(id) & 0xFFFF) << 16; }

// The stream's own tag wins when the RIFF table maps it to the same codec, so a particular
// variant's tag survives; otherwise the table's tag for the codec is used, and the private tag
// comes last. The null entry ends the list of tables.
std::uint32_t riffVideoTag(const AVCodecParameters* c) {
    const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
    if (c->codec_tag != 0 && av_codec_get_id(tags, c->codec_tag) == c->codec_id) return c->codec_tag;
    if (std::uint32_t t = av_codec_get_tag(tags, c->codec_id)) return t;
    // An id of 0x00AB gives 'Z', 'V' in the low half and 0x00AB in the high half; codecOfVideoType
    // shifts right by 16 to get it back.
    return privateTag(c->codec_id);
}

// Replaces the whole format block, including what videoInfoMediaType put there, so it has to run
// after that call. With no extradata the block is the head alone.
void putBlock(MediaType& t, const void* head, std::size_t headBytes, const std::uint8_t* extra, int extraBytes) {
    t.format.assign(static_cast<const std::uint8_t*>(head), static_cast<const std::uint8_t*>(head) + headBytes);
    if (extra && extraBytes > 0) t.format.insert(t.format.end(), extra, extra + extraBytes);
}

}  // namespace

MediaType videoTypeOf(const AVCodecParameters* c, std::int64_t period) {
    VideoInfoHeader info;
    info.avgTimePerFrame = period;
    info.bmiHeader.biWidth = c->width;
    info.bmiHeader.biHeight = c->height;
    info.bmiHeader.biBitCount = 24;
    MediaType t;
    if (c->codec_id == AV_CODEC_ID_DVVIDEO) {
        info.bmiHeader.biCompression = fourCC('d', 'v', 's', 'd');
        // Up to 480 lines a DV frame takes 120000 bytes; taller pictures, such as 576 lines, take
        // 144000.
        info.bmiHeader.biSizeImage = c->height > 480 ? 144000 : 120000;
        return videoInfoMediaType(kMediaSubtypeDvsd, info);
    }
    if (c->codec_id == AV_CODEC_ID_MPEG1VIDEO) {
        t = videoInfoMediaType(kMediaSubtypeMpeg1Payload, info);
        t.formatType = kFormatMpegVideo;
        // The block grows by 12 zero bytes behind the VideoInfoHeader. The extradata is not
        // carried here, so a decoder finds the sequence header in the stream itself.
        t.format.resize(sizeof info + 12, 0);
        return t;
    }
    if (c->codec_id == AV_CODEC_ID_MPEG2VIDEO) {
        t = videoInfoMediaType(kMediaSubtypeMpeg2Video, info);
        t.formatType = kFormatMpeg2Video;
        // Zeroed first, because the two copies below leave gaps: the bytes from 48 up to the
        // bitmap header, and the 20 bytes after it.
        std::uint8_t head[kVideoInfo2BitmapOffset + sizeof(BitmapInfoHeader) + 20] = {};
        std::memcpy(head, &info, 48);  // rectangles, rates and time per frame
        // The bitmap header is copied on its own because it sits at 72 here but at 48 in a
        // VideoInfoHeader.
        std::memcpy(head + kVideoInfo2BitmapOffset, &info.bmiHeader, sizeof info.bmiHeader);
        putBlock(t, head, sizeof head, c->extradata, c->extradata_size);
        return t;
    }
    // Header and subtype are made from one tag, so they agree when codecOfVideoType later reads
    // the codec from biCompression.
    info.bmiHeader.biCompression = riffVideoTag(c);
    t = videoInfoMediaType(fourCCSubtype(info.bmiHeader.biCompression), info);
    // The extradata starts right after the VideoInfoHeader; codecOfVideoType takes all bytes past
    // that size as extradata.
    putBlock(t, &info, sizeof info, c->extradata, c->extradata_size);
    return t;
}

MediaType audioTypeOf(const AVCodecParameters* c) {
    WaveFormatEx w;
    const AVCodecTag* const tags[] = {avformat_get_riff_audio_tags(), nullptr};
    // These four sample layouts get format tag 1 and the PCM subtype; any other codec goes through
    // the RIFF audio table, where a codec without an entry yields tag 0.
    const bool pcm = c->codec_id == AV_CODEC_ID_PCM_S16LE || c->codec_id == AV_CODEC_ID_PCM_S24LE ||
                     c->codec_id == AV_CODEC_ID_PCM_U8 || c->codec_id == AV_CODEC_ID_PCM_S32LE;
    w.wFormatTag = pcm ? 1 : std::uint16_t(av_codec_get_tag(tags, c->codec_id));
    w.nChannels = std::uint16_t(c->ch_layout.nb_channels);
    w.nSamplesPerSec = std::uint32_t(c->sample_rate);
    w.wBitsPerSample = std::uint16_t(c->bits_per_coded_sample > 0 ? c->bits_per_coded_sample : 16);
    // Needs the channels and bits set above. Two channels of 16 bits give 2 * 16 / 8 = 4 bytes
    // when the stream states no block size.
    w.nBlockAlign = std::uint16_t(c->block_align > 0 ? c->block_align : w.nChannels * w.wBitsPerSample / 8);
    // PCM ignores the stated bit rate: 4 bytes at 48000 Hz make 192000 bytes a second. A
    // compressed stream at 192000 bits a second gives 24000.
    w.nAvgBytesPerSec = c->bit_rate > 0 && !pcm ? std::uint32_t(c->bit_rate / 8) : w.nBlockAlign * w.nSamplesPerSec;
    Guid sub = pcm ? kMediaSubtypePcm : fourCCSubtype(w.wFormatTag);
    // Only the subtype changes for AC-3; the wave header keeps the tag from the table.
    if (c->codec_id == AV_CODEC_ID_AC3) sub = kMediaSubtypeAc3;
    return audioMediaType(w, sub);
}

// The format is a block of eight 32-bit words, of which only words 0 and 4 are filled.
// interleavedAudioRate and interleavedIsPal read them back by byte offset, so the layout must
// change in all three together.
MediaType interleavedDvType(bool pal, std::int32_t audioRate) {
    MediaType t;
    t.majorType = kMediaTypeInterleaved;
    t.subType = kMediaSubtypeDvsd;
    t.formatType = kFormatDvInfo;
    t.fixedSizeSamples = true;
    t.sampleSize = pal ? 144000 : 120000;
    std::uint32_t info[8] = {};
    // AAUX source: sampling frequency 0 = 48 kHz, 1 = 44.1 kHz, 2 = 32 kHz; VAUX source: the 50-field bit.
    info[0] = std::uint32_t(audioRate == 32000 ? 2 : audioRate == 44100 ? 1 : 0) << 27;
    // Word 4 starts at byte 16, which is where interleavedIsPal looks.
    info[4] = pal ? 0x00200000u : 0u;
    t.format.resize(sizeof info);
    std::memcpy(t.format.data(), info, sizeof info);
    return t;
}

bool interleavedIsPal(const MediaType& type) {
    std::uint32_t v = 0;
    // A block shorter than 20 bytes leaves v at zero and so counts as not PAL.
    if (type.format.size() >= 20) std::memcpy(&v, type.format.data() + 16, 4);
    return (v & 0x00200000u) != 0;
}

std::int32_t interleavedAudioRate(const MediaType& type) {
    std::uint32_t v = 0;
    if (type.format.size() >= 4) std::memcpy(&v, type.format.data(), 4);
    // For 32000 Hz the writer stores 2 << 27 = 0x10000000, and the shift and mask give 2 again.
    // Codes other than 1 and 2, and a block too short to hold the word, mean 48000.
    const std::uint32_t smp = (v >> 27) & 7;
    return smp == 2 ? 32000 : smp == 1 ? 44100 : 48000;
}

// On false the outputs stay untouched. Each pointer may be null, so a call with three nulls simply
// tests whether the block is readable.
bool videoGeometry(const MediaType& type, std::int32_t* width, std::int32_t* height, std::int64_t* period) {
    BitmapInfoHeader bmi;
    std::int64_t p = 0;
    if (type.formatType == kFormatMpeg2Video) {
        if (type.format.size() < kVideoInfo2BitmapOffset + sizeof bmi) return false;
        std::memcpy(&bmi, type.format.data() + kVideoInfo2BitmapOffset, sizeof bmi);
        // The time per frame follows two 16-byte rectangles and two 4-byte rates: 16 + 16 + 4 + 4
        // = 40.
        std::memcpy(&p, type.format.data() + 40, 8);
    } else if (type.formatType == kFormatVideoInfo || type.formatType == kFormatMpegVideo) {
        VideoInfoHeader v;
        if (type.format.size() < sizeof v) return false;
        std::memcpy(&v, type.format.data(), sizeof v);
        bmi = v.bmiHeader;
        p = v.avgTimePerFrame;
    } else {
        return false;
    }
    if (width) *width = bmi.biWidth;
    // A bitmap header marks top-down rows with a negative height; callers get the size alone, so
    // -480 becomes 480.
    if (height) *height = bmi.biHeight < 0 ? -bmi.biHeight : bmi.biHeight;
    if (period) *period = p;
    return true;
}

AVCodecID codecOfVideoType(const MediaType& type, std::vector<std::uint8_t>* extradata) {
    if (type.majorType != kMediaTypeVideo) return AV_CODEC_ID_NONE;
    // Cleared before the subtype tests, so the DV, MPEG and uncompressed returns leave no bytes
    // from an earlier call. A type that is not video returns before this and leaves the vector
    // alone.
    if (extradata) extradata->clear();
    if (type.subType == kMediaSubtypeDvsd) return AV_CODEC_ID_DVVIDEO;
    if (type.subType == kMediaSubtypeMpeg1Payload || type.subType == kMediaSubtypeMpeg1Video) return AV_CODEC_ID_MPEG1VIDEO;
    if (type.subType == kMediaSubtypeMpeg2Video) return AV_CODEC_ID_MPEG2VIDEO;
    if (uncompressedLayout(type.subType, nullptr, nullptr)) return AV_CODEC_ID_NONE;
    VideoInfoHeader v;
    if (!videoInfoOf(type, &v)) return AV_CODEC_ID_NONE;
    if (extradata && type.format.size() > sizeof v) extradata->assign(type.format.begin() + sizeof v, type.format.end());
    const std::uint32_t tag = v.bmiHeader.biCompression;
    // Tested before the table lookup, since private tags carry the codec id themselves.
    if ((tag & 0xFFFF) == (fourCC('Z', 'V', 0, 0) & 0xFFFF)) return AVCodecID(tag >> 16);
    const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
    return av_codec_get_id(tags, tag);
}

AVPixelFormat pixelFormatOf(const Guid& subType) {
    // Windows RGB layouts store blue first in memory, hence the library's BGR names.
    if (subType == kMediaSubtypeRgb32) return AV_PIX_FMT_BGR0;
    if (subType == kMediaSubtypeRgb24) return AV_PIX_FMT_BGR24;
    if (subType == kMediaSubtypeRgb565) return AV_PIX_FMT_RGB565LE;
    if (subType == kMediaSubtypeYuy2) return AV_PIX_FMT_YUYV422;
    if (subType == kMediaSubtypeUyvy) return AV_PIX_FMT_UYVY422;
    return AV_PIX_FMT_NONE;
}

}  // namespace plat::ffmpeg_detail
