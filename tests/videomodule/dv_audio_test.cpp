// The sound inside DV frames: what is written into a frame reads back sample
// for sample, by our reader and by the library's, and changes nothing but
// the samples and their description; a camera's 12-bit sound reads as the
// library reads it; frames that are not DV take and give
// nothing; the DV splitter delivers a file's sound frame by frame, also
// from a file cut short; the DV multiplexer shares audio out by its times,
// holds no frame for audio that does not come and carries deeper sound by
// its top 16 bits.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com/object.h"
#include "platform/media/dv_audio.h"
#include "platform/media/media_layer.h"
#include "tests/videomodule/avi_chunks.h"
#include "tests/videomodule/dv_sound.h"
#include "tests/videomodule/media_fixtures.h"
#include "videomodule/own_filters.h"
#include "videomodule/video_module.h"

namespace {

namespace fs = std::filesystem;
using vmtest::FrameSound;
using vmtest::WithoutSound;

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::vector<std::uint8_t> bytes(fs::exists(path) ? fs::file_size(path) : 0);
    std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

// Frame index of a fixture: the raw NTSC file's, or the PAL AVI's; each file read once.
std::vector<std::uint8_t> FixtureFrame(bool pal, std::size_t index) {
    static const std::vector<std::vector<std::uint8_t>> ntsc = [] {
        std::vector<std::vector<std::uint8_t>> frames;
        const std::vector<std::uint8_t> all = ReadAll(vmtest::MediaFixturePath("dv"));
        for (std::size_t at = 0; at + plat::kDvFrameBytesNtsc <= all.size(); at += plat::kDvFrameBytesNtsc)
            frames.emplace_back(all.begin() + std::ptrdiff_t(at), all.begin() + std::ptrdiff_t(at + plat::kDvFrameBytesNtsc));
        return frames;
    }();
    static const std::vector<std::vector<std::uint8_t>> palFrames = [] {
        std::vector<std::vector<std::uint8_t>> frames;
        for (vmtest::AviChunk& c : vmtest::MoviChunks(vmtest::MediaFixturePath("dvpal"), nullptr))
            if (c.id == "00dc") frames.push_back(std::move(c.data));
        return frames;
    }();
    const auto& frames = pal ? palFrames : ntsc;
    return index < frames.size() ? frames[index] : std::vector<std::uint8_t>{};
}

// Stereo samples that never hold the DV error word 0x8000.
std::vector<std::uint8_t> Noise(std::size_t samples, std::uint32_t seed) {
    std::vector<std::uint8_t> pcm(4 * samples);
    for (std::size_t i = 0; i < pcm.size(); i += 2) {
        seed = seed * 1664525u + 1013904223u;
        std::uint16_t v = std::uint16_t(seed >> 16);
        if (v == 0x8000) v = 0x8001;
        pcm[i] = std::uint8_t(v);
        pcm[i + 1] = std::uint8_t(v >> 8);
    }
    return pcm;
}

class DvAudio : public ::testing::Test {
protected:
    void SetUp() override {
        plat::comInitialize();
        ASSERT_TRUE(plat::startMediaLayer());
    }
    void TearDown() override { plat::comUninitialize(); }
};

TEST_F(DvAudio, AFrameReadsBackTheSoundWrittenIntoItAndNothingElseChanges) {
    ZV_NEEDS_FFMPEG();
    struct Case {
        bool pal;
        std::int32_t rate, samples, carried;
    };
    const Case cases[] = {
        {false, 48000, 1601, 1601}, {false, 48000, 1602, 1602}, {false, 48000, 1580, 1580}, {false, 48000, 1620, 1620},
        {false, 44100, 1471, 1471}, {false, 32000, 1068, 1068}, {true, 48000, 1920, 1920},  {true, 48000, 1944, 1944},
        {true, 32000, 1280, 1280},
        // Fewer than a frame must carry are made up with silence; more than it holds are cut.
        {false, 48000, 100, 1580}, {false, 48000, 2000, 1620}, {true, 48000, 0, 1896},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + (c.pal ? " pal " : " ntsc ") + std::to_string(c.samples));
        const std::vector<std::uint8_t> original = FixtureFrame(c.pal, 2);
        ASSERT_FALSE(original.empty());
        std::vector<std::uint8_t> frame = original;
        const std::vector<std::uint8_t> pcm = Noise(std::size_t(c.samples), std::uint32_t(c.samples + c.rate));
        ASSERT_TRUE(plat::writeDvFrameAudio(frame.data(), frame.size(), c.rate, pcm.data(), c.samples));
        plat::DvFrameSound sound;
        ASSERT_TRUE(plat::dvFrameSound(frame.data(), frame.size(), &sound));
        EXPECT_EQ(sound.rate, c.rate);
        EXPECT_EQ(sound.samples, c.carried);
        std::vector<std::uint8_t> want(pcm.begin(), pcm.begin() + 4 * std::min(c.samples, c.carried));
        want.resize(4 * std::size_t(c.carried), 0);
        EXPECT_TRUE(FrameSound(frame) == want);
        EXPECT_TRUE(WithoutSound(frame) == WithoutSound(original));
        // The sound a frame carries written into it again leaves it byte for byte.
        std::vector<std::uint8_t> again = frame;
        ASSERT_TRUE(plat::writeDvFrameAudio(again.data(), again.size(), c.rate, want.data(), c.carried));
        EXPECT_TRUE(again == frame);
    }
}

TEST_F(DvAudio, TheLibraryReadsTheSoundOfFramesWeWrite) {
    ZV_NEEDS_FFMPEG();
    struct Case {
        bool pal;
        std::vector<std::int32_t> perFrame;
    };
    const Case cases[] = {
        {false, {1601, 1602, 1601, 1602, 1602, 1601, 1602, 1601}},
        {true, {1920, 1920, 1920, 1920}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pal);
        const fs::path file = vmtest::MediaFixtureFolder() / (c.pal ? "written_pal.dv" : "written_ntsc.dv");
        std::vector<std::uint8_t> fed, all;
        for (std::size_t i = 0; i < c.perFrame.size(); ++i) {
            std::vector<std::uint8_t> frame = FixtureFrame(c.pal, i);
            ASSERT_FALSE(frame.empty());
            const std::vector<std::uint8_t> pcm = Noise(std::size_t(c.perFrame[i]), std::uint32_t(i + 1));
            ASSERT_TRUE(plat::writeDvFrameAudio(frame.data(), frame.size(), 48000, pcm.data(), c.perFrame[i]));
            fed.insert(fed.end(), pcm.begin(), pcm.end());
            all.insert(all.end(), frame.begin(), frame.end());
        }
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(all.data()), std::streamsize(all.size()));
        EXPECT_TRUE(vmtest::LibrarySound(file.string()) == fed);
        EXPECT_TRUE(vmtest::SplitterSound(file.string()) == fed);
    }
}

// A camera's 32 kHz 12-bit sound, two pairs in the frame's two halves: the
// first pair's codes near zero, which widen to the same values (pcm), or
// with every code (whole) in the left channel.
std::vector<std::uint8_t> TwelveBitFrame(std::size_t index, std::int32_t samples, std::vector<std::uint8_t>* pcm,
                                         bool whole = false) {
    std::vector<std::uint8_t> frame = FixtureFrame(false, index);
    pcm->assign(4 * std::size_t(samples), 0);
    for (int n = 0; n < samples; ++n) {
        const std::size_t at = std::size_t((n / 3 + 2 * (n % 3)) % 5) * 12000 +
                               std::size_t(6 + 16 * (3 * (n % 3) + (n % 45) / 15)) * 80 + 8 + 3 * std::size_t(n / 45);
        const std::int16_t left = std::int16_t((n * 7 + int(index)) % 1024 - 512), right = std::int16_t(300 - n % 600);
        std::uint16_t l = std::uint16_t(left) & 0xFFF;
        const std::uint16_t r = std::uint16_t(right) & 0xFFF;
        if (whole) {
            l = std::uint16_t((n * 13 + int(index) * 7) % 4096);
            if (l == 0x800) l = 0x801;  // the error code, which reads as silence
        }
        frame[at] = std::uint8_t(l >> 4);
        frame[at + 1] = std::uint8_t(r >> 4);
        frame[at + 2] = std::uint8_t((l & 0xF) << 4 | (r & 0xF));
        for (int c = 0; c < 2; ++c) {
            const std::uint16_t v = std::uint16_t(c == 0 ? left : right);
            (*pcm)[4 * std::size_t(n) + 2 * std::size_t(c)] = std::uint8_t(v);
            (*pcm)[4 * std::size_t(n) + 2 * std::size_t(c) + 1] = std::uint8_t(v >> 8);
        }
    }
    for (std::size_t s = 0; s < 10; ++s) {
        std::uint8_t* pack = &frame[s * 12000 + std::size_t(6 + 16 * (s % 2 == 0 ? 3 : 0)) * 80 + 3];
        const std::uint8_t source[5] = {0x50, std::uint8_t(0xC0 | (samples - 1053)), 0x00, 0xC2, 0x80 | 2 << 3 | 1};
        std::memcpy(pack, source, sizeof source);
    }
    return frame;
}

TEST_F(DvAudio, TwelveBitCameraSoundReadsAsItsFirstPairWidened) {
    ZV_NEEDS_FFMPEG();
    const fs::path file = vmtest::MediaFixtureFolder() / "twelve.dv";
    std::vector<std::uint8_t> all, want;
    for (std::size_t i = 0; i < 4; ++i) {
        std::vector<std::uint8_t> pcm;
        const std::vector<std::uint8_t> frame = TwelveBitFrame(i, i % 2 == 0 ? 1067 : 1068, &pcm);
        plat::DvFrameSound sound;
        ASSERT_TRUE(plat::dvFrameSound(frame.data(), frame.size(), &sound));
        EXPECT_EQ(sound.rate, 32000);
        EXPECT_EQ(sound.bits, 12);
        EXPECT_TRUE(FrameSound(frame) == pcm) << i;
        all.insert(all.end(), frame.begin(), frame.end());
        want.insert(want.end(), pcm.begin(), pcm.end());
    }
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(all.data()), std::streamsize(all.size()));
    // The library reads the same first pair, and widens every code as we do.
    EXPECT_TRUE(vmtest::LibrarySound(file.string()) == want);
    std::vector<std::uint8_t> wide, ours;
    for (std::size_t i = 0; i < 4; ++i) {
        std::vector<std::uint8_t> ignored;
        const std::vector<std::uint8_t> frame = TwelveBitFrame(i, 1068, &ignored, true);
        const std::vector<std::uint8_t> pcm = FrameSound(frame);
        ours.insert(ours.end(), pcm.begin(), pcm.end());
        wide.insert(wide.end(), frame.begin(), frame.end());
    }
    const fs::path wholeFile = vmtest::MediaFixtureFolder() / "twelve_whole.dv";
    std::ofstream(wholeFile, std::ios::binary).write(reinterpret_cast<const char*>(wide.data()), std::streamsize(wide.size()));
    EXPECT_EQ(ours.size(), 4u * 4 * 1068);
    EXPECT_TRUE(vmtest::LibrarySound(wholeFile.string()) == ours);
    // Written again, the frame carries the sound as one 16-bit pair.
    std::vector<std::uint8_t> frame(all.begin(), all.begin() + 120000);
    const std::vector<std::uint8_t> pcm(want.begin(), want.begin() + 4 * 1067);
    ASSERT_TRUE(plat::writeDvFrameAudio(frame.data(), frame.size(), 32000, pcm.data(), 1067));
    plat::DvFrameSound sound;
    ASSERT_TRUE(plat::dvFrameSound(frame.data(), frame.size(), &sound));
    EXPECT_EQ(sound.bits, 16);
    EXPECT_TRUE(FrameSound(frame) == pcm);
}

TEST_F(DvAudio, WhatIsNotADvFrameTakesAndGivesNoSound) {
    const std::vector<std::uint8_t> pcm = Noise(1601, 7);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> damaged(plat::kDvFrameBytesNtsc, 0x11);
    const Case cases[] = {
        {"empty", {}},
        {"short", std::vector<std::uint8_t>(119999, 0x60)},
        {"long", std::vector<std::uint8_t>(120001, 0x60)},
        {"between", std::vector<std::uint8_t>(130000, 0x60)},
        {"no audio blocks", damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> frame = c.bytes;
        std::vector<std::uint8_t> out(4 * 1944);
        EXPECT_FALSE(plat::dvFrameSound(frame.data(), frame.size(), nullptr));
        EXPECT_FALSE(plat::readDvFrameAudio(frame.data(), frame.size(), out.data(), nullptr));
        EXPECT_FALSE(plat::writeDvFrameAudio(frame.data(), frame.size(), 48000, pcm.data(), 1601));
        EXPECT_TRUE(frame == c.bytes);
    }
    // A DV frame at a rate DV has not.
    ZV_NEEDS_FFMPEG();
    std::vector<std::uint8_t> frame = FixtureFrame(false, 0);
    const std::vector<std::uint8_t> before = frame;
    EXPECT_FALSE(plat::writeDvFrameAudio(frame.data(), frame.size(), 22050, pcm.data(), 1601));
    EXPECT_TRUE(frame == before);
}

TEST_F(DvAudio, TheSplitterDeliversEachFramesSoundAlsoFromAFileCutShort) {
    ZV_NEEDS_FFMPEG();
    const std::string raw = vmtest::MediaFixturePath("dv");
    const std::vector<std::uint8_t> all = ReadAll(raw);
    std::vector<std::uint8_t> fromFrames;
    for (std::size_t at = 0; at + plat::kDvFrameBytesNtsc <= all.size(); at += plat::kDvFrameBytesNtsc) {
        const std::vector<std::uint8_t> pcm =
            FrameSound({all.begin() + std::ptrdiff_t(at), all.begin() + std::ptrdiff_t(at + plat::kDvFrameBytesNtsc)});
        fromFrames.insert(fromFrames.end(), pcm.begin(), pcm.end());
    }
    ASSERT_FALSE(fromFrames.empty());
    EXPECT_TRUE(vmtest::LibrarySound(raw) == fromFrames);
    EXPECT_TRUE(vmtest::SplitterSound(raw) == fromFrames);
    // Three whole frames and part of a fourth: the whole frames' sound, no crash.
    const fs::path cut = vmtest::MediaFixtureFolder() / "cut.dv";
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(all.data()), 3 * 120000 + 5000);
    const std::vector<std::uint8_t> got = vmtest::SplitterSound(cut.string());
    std::size_t three = 0;
    for (int i = 0; i < 3; ++i) three += FrameSound({all.begin() + i * 120000, all.begin() + (i + 1) * 120000}).size();
    ASSERT_GE(got.size(), three);
    EXPECT_TRUE(std::equal(fromFrames.begin(), fromFrames.begin() + std::ptrdiff_t(three), got.begin()));
}

// A running graph of two own sources (NTSC DV, the session's PCM at the
// given bits) into the DV multiplexer and a recording sink.
struct MuxRig {
    plat::FilterGraph* graph = nullptr;
    plat::FilterBase *video = nullptr, *audio = nullptr, *sink = nullptr;
    plat::MediaControl* control = nullptr;
    vmtest::SinkLog log;

    void build(std::int32_t bits, std::int64_t audioStep) {
        ocellar::sampleRate = 48000;
        ocellar::bitsPerSample = bits;
        ASSERT_EQ(ocellar::CreateFilterGraph(&graph), 0);
        video = ocellar::NewScSourceFilter();
        audio = ocellar::NewScSourceFilter();
        sink = vmtest::NewRecordingSink(&log, nullptr, true);
        plat::BaseFilter* mux = nullptr;
        ASSERT_EQ(graph->addFilter(video, u"SC Src Filter"), plat::kHrOk);
        ASSERT_EQ(graph->addFilter(audio, u"Audio Src"), plat::kHrOk);
        ASSERT_EQ(graph->addFilter(sink, u"Sink"), plat::kHrOk);
        ocellar::SetSourceFormat(video, nullptr, ocellar::kSourceNtscDv, 720, 480);
        ocellar::SetSourceFormat(audio, nullptr, ocellar::kSourcePcm, 0, 0);
        ASSERT_EQ(ocellar::AddFilterByClsid(graph, plat::kClsidDvMux, "DV Mux Filter", &mux), 0);
        ASSERT_EQ(ocellar::ConnectPins(graph, plat::kMediaTypeVideo, video, mux), 0);
        ASSERT_EQ(ocellar::ConnectPins(graph, plat::kMediaTypeAudio, audio, mux), 0);
        ASSERT_EQ(ocellar::ConnectPins(graph, plat::kMediaTypeAny, mux, sink), 0);
        ocellar::SetSampleTimes(video, 0, 333667, 333667);
        ocellar::SetSampleTimes(audio, 0, audioStep, audioStep);
        void* p = nullptr;
        ASSERT_TRUE(plat::succeeded(graph->queryInterface(plat::MediaControl::kIid, &p)));
        control = static_cast<plat::MediaControl*>(p);
        ASSERT_TRUE(plat::succeeded(control->run()));
    }
    void send(const std::vector<std::uint8_t>& f) {
        EXPECT_TRUE(plat::succeeded(ocellar::DeliverSampleBuffer(video, f.data(), std::int32_t(f.size()))));
    }
    ~MuxRig() {
        if (control) {
            control->stop();
            control->release();
        }
        for (plat::FilterBase* f : {video, audio, sink})
            if (f) f->release();
        if (graph) graph->release();
        ocellar::bitsPerSample = 16;
    }
};

TEST_F(DvAudio, TheMultiplexerSharesAudioOutByTimeAndLetsNoFrameWaitForever) {
    ZV_NEEDS_FFMPEG();
    MuxRig rig;
    // Frames of 29.97 fps, audio in pieces of 960 samples (20 ms) that no frame boundary meets.
    ASSERT_NO_FATAL_FAILURE(rig.build(16, 200000));
    plat::FilterBase* audio = rig.audio;
    vmtest::SinkLog& log = rig.log;
    const auto send = [&](const std::vector<std::uint8_t>& f) { rig.send(f); };
    for (std::size_t i = 0; i < 3; ++i) send(FixtureFrame(false, i));
    const std::vector<std::uint8_t> odd(1000, 0x42);
    send(odd);
    EXPECT_TRUE(log.data.empty());  // each waits for its audio
    const std::vector<std::uint8_t> fed = Noise(6 * 960, 3);
    for (int i = 0; i < 6; ++i) ocellar::DeliverSampleBuffer(audio, fed.data() + 4 * 960 * i, 4 * 960);
    // 120 ms of audio reaches past three frames, not the fourth.
    ASSERT_EQ(log.data.size(), 3u);
    std::vector<std::uint8_t> carried;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::vector<std::uint8_t> pcm = FrameSound(log.data[i]);
        EXPECT_GE(pcm.size(), 4u * 1601) << i;
        EXPECT_LE(pcm.size(), 4u * 1602) << i;
        EXPECT_TRUE(WithoutSound(log.data[i]) == WithoutSound(FixtureFrame(false, i))) << i;
        carried.insert(carried.end(), pcm.begin(), pcm.end());
    }
    EXPECT_TRUE(std::equal(carried.begin(), carried.end(), fed.begin()));
    // With no more audio, frames wait 30 deep and then go out silent; a
    // frame that is not DV goes out as it came.
    for (std::size_t i = 4; i <= 34; ++i) send(FixtureFrame(false, i % 20));
    ASSERT_EQ(log.data.size(), 5u);
    EXPECT_TRUE(log.data[3] == odd);
    EXPECT_TRUE(FrameSound(log.data[4]) == std::vector<std::uint8_t>(4 * 1602, 0));
    // The audio's end lets every waiting frame go.
    EXPECT_TRUE(plat::succeeded(ocellar::DeliverSourceEndOfStream(audio)));
    EXPECT_EQ(log.data.size(), 35u);
}

// A 20- or 24-bit session's sound in 32-bit words connects and is carried
// by its top 16 bits: the same sound at every depth fills the frames alike.
TEST_F(DvAudio, TheMultiplexerCarriesDeeperSoundByItsTopSixteenBits) {
    ZV_NEEDS_FFMPEG();
    const std::vector<std::uint8_t> fed = Noise(3 * 1602, 7);
    for (const std::int32_t bits : {16, 20, 24}) {
        SCOPED_TRACE(bits);
        MuxRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.build(bits, 333667));
        for (std::size_t i = 0; i < 3; ++i) rig.send(FixtureFrame(false, i));
        std::vector<std::uint8_t> deep;
        for (std::size_t i = 0; i < fed.size(); i += 2) {
            const std::int32_t v = std::int16_t(fed[i] | fed[i + 1] << 8);
            // The bits below the top 16 are set, and go.
            const std::int32_t word = bits == 16 ? v : v * (1 << (bits - 16)) + (1 << (bits - 16)) - 1;
            for (std::int32_t b = 0; b < (bits == 16 ? 2 : 4); ++b) deep.push_back(std::uint8_t(word >> (8 * b)));
        }
        EXPECT_TRUE(plat::succeeded(ocellar::DeliverSampleBuffer(rig.audio, deep.data(), std::int32_t(deep.size()))));
        EXPECT_TRUE(plat::succeeded(ocellar::DeliverSourceEndOfStream(rig.audio)));
        ASSERT_EQ(rig.log.data.size(), 3u);
        std::vector<std::uint8_t> carried;
        for (const std::vector<std::uint8_t>& frame : rig.log.data) {
            const std::vector<std::uint8_t> pcm = FrameSound(frame);
            carried.insert(carried.end(), pcm.begin(), pcm.end());
        }
        ASSERT_LE(carried.size(), fed.size());
        EXPECT_GE(carried.size(), 4u * 3 * 1601);
        EXPECT_TRUE(std::equal(carried.begin(), carried.end(), fed.begin()));
    }
}

}  // namespace
