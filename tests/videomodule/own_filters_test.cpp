// The module's own filters and frame rings on a graph of the platform layer,
// fed by the push source and read by a recording sink.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/base/thread.h"
#include "platform/media/filter_graph.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/messages.h"
#include "tests/videomodule/media_test_filters.h"
#include "videomodule/frame_rings.h"
#include "videomodule/own_filters.h"
#include "videomodule/video_module.h"

namespace {

using namespace ocellar;

// Connects the first free output of a to the first free input of b.
plat::HResult Join(plat::FilterGraph* graph, plat::BaseFilter* a, plat::BaseFilter* b) {
    // The pins from enumPins each carry a reference, so both lists are released at the end whether
    // or not the connection was made.
    std::vector<plat::Pin*> pa, pb;
    a->enumPins(&pa);
    b->enumPins(&pb);
    plat::Pin *out = nullptr, *in = nullptr;
    for (plat::Pin* p : pa) {
        plat::PinDirection d;
        plat::Pin* peer = nullptr;
        p->queryDirection(&d);
        // The tests run left to right, so connectedTo is asked only for a wanted direction with
        // nothing chosen yet. When the pin is already connected, peer comes back with a reference
        // that has to be released.
        if (!out && d == plat::kPinOutput && p->connectedTo(&peer) == plat::kHrNotConnected) out = p;
        if (peer) peer->release();
    }
    for (plat::Pin* p : pb) {
        plat::PinDirection d;
        plat::Pin* peer = nullptr;
        p->queryDirection(&d);
        if (!in && d == plat::kPinInput && p->connectedTo(&peer) == plat::kHrNotConnected) in = p;
        if (peer) peer->release();
    }
    // Without a free pin on both sides the result is kHrFail and the graph is not asked. The null
    // type leaves the choice of format to the two pins.
    const plat::HResult hr = out && in ? graph->connectDirect(out, in, nullptr) : plat::kHrFail;
    for (plat::Pin* p : pa) p->release();
    for (plat::Pin* p : pb) p->release();
    return hr;
}

plat::Pin* PinAt(plat::BaseFilter* f, std::size_t i) {
    std::vector<plat::Pin*> pins;
    f->enumPins(&pins);
    // The caller owns the reference on the pin returned; the others are released here. An index
    // past the last pin throws.
    plat::Pin* pin = pins.at(i);
    for (plat::Pin* p : pins)
        if (p != pin) p->release();
    return pin;
}

// A graph with the module's filters on it. The frame rings and the frame counts are globals shared
// with the filters, so SetUp puts them to known values, and some tests call TearDown and SetUp
// again to start a case afresh.
class OwnFilters : public ::testing::Test {
protected:
    plat::FilterGraph* graph = nullptr;
    std::vector<plat::FilterBase*> made;

    void SetUp() override {
        for (FrameRing* ring : {&dvRing, &grabRing})
            for (auto& slot : ring->slots) slot.reset(new std::uint8_t[kRingSlotBytes]);
        ResetFrameRings();
        // Set apart from the reset, because the tests expect serials to count from 0.
        for (FrameRing* ring : {&dvRing, &grabRing}) ring->nextSerial = 0;
        grabbingEnabled.store(1);
        counterFrame.store(0);
        teeFrame.store(0);
        teeStopFrame.store(0);
        // The source's PCM type and the WAV header follow these globals: 48000 Hz, 16 bits.
        sampleRate = 48000;
        bitsPerSample = 16;
        plat::createFilterGraph(&graph);
    }
    void TearDown() override {
        // The graph is stopped before anything is released, and the ring slots are freed last,
        // when no filter is left to write into them.
        control()->stop();
        graph->release();
        graph = nullptr;
        for (plat::FilterBase* f : made) f->release();
        made.clear();
        for (FrameRing* ring : {&dvRing, &grabRing})
            for (auto& slot : ring->slots) slot.reset();
    }
    plat::FilterBase* add(plat::FilterBase* f, const char16_t* name) {
        // The reference from creating the filter is kept here and dropped in TearDown, after the
        // graph has gone, so a test can go on using the bare pointer.
        made.push_back(f);
        EXPECT_EQ(graph->addFilter(f, name), plat::kHrOk);
        return f;
    }
    plat::MediaControl* control() {
        void* p = nullptr;
        graph->queryInterface(plat::MediaControl::kIid, &p);
        auto* c = static_cast<plat::MediaControl*>(p);
        c->release();  // the graph keeps it alive
        return c;
    }
    // The default size gives images of 360 * 240 * 3 = 259200 bytes.
    plat::FilterBase* rgbSource(std::int32_t w = 360, std::int32_t h = 240) {
        plat::FilterBase* s = add(NewScSourceFilter(), u"SC Src Filter");
        SetSourceFormat(s, nullptr, kSourceRgb24, w, h);
        return s;
    }
};

TEST_F(OwnFilters, RingsCutLongSamplesAndKeepOnlyTheLastFifteenSerials) {
    // One byte more than a slot holds, so the first write has to be cut to 0x180000.
    std::vector<std::uint8_t> big(0x180001, 0x5A);
    WriteRingSlot(grabRing, big.data(), std::int32_t(big.size()));
    EXPECT_EQ(grabRing.lengths[0], 0x180000);
    // With the write above this makes 17 writes, serials 0 to 16. The last one is 116 bytes long
    // and lands on slot 0 again.
    for (int i = 1; i < 17; ++i) WriteRingSlot(grabRing, big.data(), 100 + i);
    for (std::int32_t serial = 0; serial < 17; ++serial)
        EXPECT_EQ(FindRingSerial(grabRing, serial) >= 0, serial >= 2) << serial;
    EXPECT_EQ(grabRing.lastWritten, 0);  // 17 writes wrap onto slot 0
    EXPECT_EQ(grabRing.lengths[0], 116);
    ResetFrameRings();
    // After a reset no serial is found, not even those whose bytes are still in the slots.
    for (std::int32_t serial = 0; serial < 17; ++serial) EXPECT_EQ(FindRingSerial(grabRing, serial), -1);
    EXPECT_EQ(grabRing.write, 0);
}

TEST_F(OwnFilters, SourceAndSinkCutASampleToTheSlotSize) {
    plat::FilterBase* src = rgbSource(1024, 768);  // 2359296-byte images, more than a slot
    plat::FilterBase* sink = add(NewScSinkFilter(), u"SC Snk Filter");
    SetSinkMode(sink, kRingModeGrab);
    ASSERT_EQ(Join(graph, src, sink), plat::kHrOk);
    ASSERT_EQ(control()->run(), plat::kHrOk);
    // One byte more than a slot but less than the source's image size, so it is the slot that sets
    // the limit.
    std::vector<std::uint8_t> frame(0x180001, 7);
    EXPECT_EQ(DeliverSampleBuffer(src, frame.data(), std::int32_t(frame.size())), plat::kHrOk);
    EXPECT_EQ(grabRing.lengths[0], 0x180000);
    EXPECT_EQ(grabRing.serials[0], 0);
    // The last byte of the slot, to show that the copy runs right up to the cut.
    EXPECT_EQ(grabRing.slots[0][0x17FFFF], 7);
}

TEST_F(OwnFilters, GrabberPassesTheSameSampleOnAndCopiesOnlyWhenGrabbing) {
    struct Case {
        std::int32_t grabbing;
        std::int32_t mode;
        std::int32_t grabSerial, dvSerial;
    };
    // A serial of -1 marks a slot not written since the reset. The mode chooses which ring gets
    // the copy, and with grabbing off neither does.
    const Case cases[] = {{1, kRingModeDv, -1, 0}, {1, kRingModeGrab, 0, -1}, {0, kRingModeDv, -1, -1}};
    for (const Case& c : cases) {
        // Mode and grabbing in one number, so a failure tells which case it was.
        SCOPED_TRACE(c.mode * 10 + c.grabbing);
        // Each case needs a new graph and empty rings; otherwise the serial of the case before
        // would still be in slot 0.
        TearDown();
        SetUp();
        vmtest::SinkLog log;
        plat::FilterBase* src = rgbSource();
        plat::FilterBase* grab = add(NewScGrabberFilter(), u"SC Filter");
        plat::FilterBase* sink = add(vmtest::NewRecordingSink(&log), u"Sink");
        SetGrabMode(grab, c.mode);
        grabbingEnabled.store(c.grabbing);
        ASSERT_EQ(Join(graph, src, grab), plat::kHrOk);
        ASSERT_EQ(Join(graph, grab, sink), plat::kHrOk);
        ASSERT_EQ(control()->run(), plat::kHrOk);
        std::vector<std::uint8_t> frame(259200, 3);
        ASSERT_EQ(DeliverSampleBuffer(src, frame.data(), std::int32_t(frame.size())), plat::kHrOk);
        // The recording sink gets the whole sample in all three cases, also when nothing is copied
        // to a ring.
        ASSERT_EQ(log.lengths, std::vector<std::int32_t>{259200});
        EXPECT_EQ(grabRing.serials[0], c.grabSerial);
        EXPECT_EQ(dvRing.serials[0], c.dvSerial);
        // Downstream shares the upstream's allocator: one allocator behind both links.
        plat::Pin* grabOut = PinAt(grab, 1);
        plat::Pin* srcOut = PinAt(src, 0);
        void* a = nullptr;
        void* b = nullptr;
        // By the COM identity rule an object answers a query for Unknown with the same pointer
        // whichever interface is asked, so equal pointers mean one allocator.
        static_cast<plat::OutputPinBase*>(grabOut)->allocator()->queryInterface(plat::Unknown::kIid, &a);
        static_cast<plat::OutputPinBase*>(srcOut)->allocator()->queryInterface(plat::Unknown::kIid, &b);
        EXPECT_EQ(a, b);
        // Both queries gave out a reference, even though they are to one object.
        static_cast<plat::Unknown*>(a)->release();
        static_cast<plat::Unknown*>(b)->release();
        grabOut->release();
        srcOut->release();
    }
}

TEST_F(OwnFilters, SinkDiscardsEverythingWhileGrabbingIsOff) {
    plat::FilterBase* src = rgbSource();
    plat::FilterBase* sink = add(NewScSinkFilter(), u"SC Snk Filter");
    ASSERT_EQ(Join(graph, src, sink), plat::kHrOk);
    ASSERT_EQ(control()->run(), plat::kHrOk);
    // Switched off while the graph is running: the flag has to be looked at for each sample, not
    // just at the start.
    grabbingEnabled.store(0);
    std::vector<std::uint8_t> frame(1000, 1);
    // Delivery still succeeds, so the source does not notice that the sample was dropped.
    EXPECT_EQ(DeliverSampleBuffer(src, frame.data(), 1000), plat::kHrOk);
    EXPECT_EQ(dvRing.serials[0], -1);
    // A dropped sample uses up no serial, so the numbering has no gap when grabbing comes back on.
    EXPECT_EQ(dvRing.nextSerial, 0);
}

TEST_F(OwnFilters, GrabberInputRefusesATypeItsDownstreamRefuses) {
    vmtest::SinkLog log;
    plat::FilterBase* grab = add(NewScGrabberFilter(), u"SC Filter");
    // This sink takes DV alone, while the source offers RGB, so the two cannot agree through the
    // grabber.
    plat::FilterBase* sink = add(vmtest::NewRecordingSink(&log, [](const plat::MediaType& t) {
        return t.subType == plat::kMediaSubtypeDvsd;
    }), u"Sink");
    plat::FilterBase* src = rgbSource();
    // Without an upstream the grabber's output has nothing to offer.
    EXPECT_NE(Join(graph, grab, sink), plat::kHrOk);
    ASSERT_EQ(Join(graph, src, grab), plat::kHrOk);
    // The grabber now has an RGB source to offer from, and it is the sink that refuses.
    EXPECT_NE(Join(graph, grab, sink), plat::kHrOk);
    plat::Pin* in = PinAt(grab, 0);
    plat::MediaType dv;
    dv.majorType = plat::kMediaTypeVideo;
    dv.subType = plat::kMediaSubtypeDvsd;
    plat::Pin* out = PinAt(grab, 1);
    // The question goes the other way here: DV is put to the grabber's output, and the answer
    // depends on what stands before it.
    EXPECT_EQ(out->queryAccept(dv), plat::kHrFalse);  // the source refuses it upstream
    in->release();
    out->release();
}

TEST_F(OwnFilters, TeeStopsItsAlternateOutputAfterTheStopCount) {
    vmtest::SinkLog mainLog, altLog;
    plat::FilterBase* src = rgbSource();
    plat::FilterBase* tee = add(NewMultTeeFilter(), u"Mult Filter");
    plat::FilterBase* mainSink = add(vmtest::NewRecordingSink(&mainLog), u"Main");
    plat::FilterBase* altSink = add(vmtest::NewRecordingSink(&altLog), u"Alt");
    ASSERT_EQ(Join(graph, src, tee), plat::kHrOk);
    // Join takes the first free output, so the order of these two lines decides that mainSink is
    // on the main output and altSink on the alternate one.
    ASSERT_EQ(Join(graph, tee, mainSink), plat::kHrOk);
    ASSERT_EQ(Join(graph, tee, altSink), plat::kHrOk);
    ASSERT_EQ(control()->run(), plat::kHrOk);
    // Set once the graph runs. From 3 the count goes to 4, 5 and 6 over the first three samples
    // and then stays at 6, since it is past the stop.
    teeStopFrame.store(5);
    teeFrame.store(3);
    std::vector<std::uint8_t> frame(100, 0);
    std::vector<std::int32_t> teeCounts;
    for (int i = 0; i < 5; ++i) {
        // Lengths run from 10 to 14, so the logs show which samples arrived and not just how many.
        frame[0] = std::uint8_t(10 + i);
        ASSERT_EQ(DeliverSampleBuffer(src, frame.data(), 10 + i), plat::kHrOk);
    }
    EXPECT_EQ(mainLog.lengths, (std::vector<std::int32_t>{10, 11, 12, 13, 14}));
    // Counts 3 and 4 pass, the third sample ends the stream, the rest is dropped.
    EXPECT_EQ(altLog.events, (std::vector<std::int32_t>{10, 11, -1}));
    EXPECT_EQ(teeFrame.load(), 6);
    // A stop count at the last frame a word holds ends the stream there too.
    teeStopFrame.store(INT32_MAX);
    // The first sample passes at INT32_MAX - 1, the second ends the stream at INT32_MAX and the
    // third is dropped.
    teeFrame.store(INT32_MAX - 1);
    altLog.events.clear();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(DeliverSampleBuffer(src, frame.data(), 30 + i), plat::kHrOk);
    EXPECT_EQ(altLog.events, (std::vector<std::int32_t>{30, -1}));
    // The count has to go past the stop for later samples to be dropped, so it needs a type with
    // room above INT32_MAX; a 32-bit signed count could not get there.
    EXPECT_GT(teeFrame.load(), teeStopFrame.load());
    // With no stop count every sample goes to both.
    teeStopFrame.store(0);
    ASSERT_EQ(DeliverSampleBuffer(src, frame.data(), 20), plat::kHrOk);
    EXPECT_EQ(altLog.events.back(), 20);
}

TEST_F(OwnFilters, CounterPostsEachCountToTheFrameCommandThread) {
    // Names the test's own thread as the receiver, so the posted messages land in a queue that can
    // be read below.
    frameCommandThread.id = plat::currentThreadId();
    // A value unlike the counts, to show that it travels in lParam while the count travels in
    // wParam.
    counterLastFrame.store(77);
    vmtest::SinkLog log;
    plat::FilterBase* src = rgbSource();
    plat::FilterBase* counter = add(NewScCounterFilter(), u"SCounter Filter");
    plat::FilterBase* sink = add(vmtest::NewRecordingSink(&log), u"Sink");
    ASSERT_EQ(Join(graph, src, counter), plat::kHrOk);
    ASSERT_EQ(Join(graph, counter, sink), plat::kHrOk);
    ASSERT_EQ(control()->run(), plat::kHrOk);
    std::uint8_t b[4] = {};
    for (int i = 0; i < 3; ++i) ASSERT_EQ(DeliverSampleBuffer(src, b, 4), plat::kHrOk);
    plat::Message m;
    std::vector<std::int64_t> counts;
    // The same message as lower and upper bound leaves other messages in the queue alone. The loop
    // ends when none of this kind is left.
    while (plat::peekMessage(m, plat::kNoHandle, kThreadShowFrameNumber, kThreadShowFrameNumber, plat::kPeekRemove)) {
        counts.push_back(std::int64_t(m.wParam));
        EXPECT_EQ(m.lParam, 77);
    }
    // The count is raised before it is posted: it starts at 0 in SetUp and the first sample
    // reports 1.
    EXPECT_EQ(counts, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(log.lengths.size(), 3u);
    // Cleared so that later tests do not post to this thread.
    frameCommandThread.id = 0;
}

TEST_F(OwnFilters, SourceOffersOneTypePerFormat) {
    struct Case {
        std::int32_t format, bits;
        plat::Guid subType;
        std::int64_t timePerFrame;
        std::int32_t width, height;
        std::uint32_t imageBytes;
        std::uint16_t blockAlign;
    };
    // Frame times are in units of 100 ns: 333666 is about 29.97 fps and 400000 is 25 fps. For PCM
    // the block is two channels: 2 bytes each at 16 bits, 4 bytes each at 20 and 24, and 0 at 8
    // bits.
    const Case cases[] = {
        {kSourceNtscDv, 16, plat::kMediaSubtypeDvsd, 333666, 720, 480, 120000, 0},
        {kSourcePalDv, 16, plat::kMediaSubtypeDvsd, 400000, 720, 576, 144000, 0},
        {kSourceRgb24, 16, plat::kMediaSubtypeRgb24, 333666, 360, 240, 259200, 0},
        {kSourcePcm, 16, plat::kMediaSubtypePcm, 0, 0, 0, 0, 4},
        {kSourcePcm, 24, plat::kMediaSubtypePcm, 0, 0, 0, 0, 8},
        {kSourcePcm, 20, plat::kMediaSubtypePcm, 0, 0, 0, 0, 8},
        {kSourcePcm, 8, plat::kMediaSubtypePcm, 0, 0, 0, 0, 0},
    };
    plat::FilterBase* src = add(NewScSourceFilter(), u"SC Src Filter");
    // One pin serves all the cases, so the offered type has to follow SetSourceFormat and cannot
    // be fixed when the filter is made.
    plat::Pin* pin = PinAt(src, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format * 100 + c.bits);
        // Set before the format is chosen, because the PCM type is built from this global and not
        // from an argument.
        bitsPerSample = c.bits;
        SetSourceFormat(src, nullptr, c.format, 360, 240);
        plat::MediaType t;
        ASSERT_EQ(pin->getMediaTypeAt(0, &t), plat::kHrOk);
        EXPECT_EQ(pin->getMediaTypeAt(1, &t), plat::kHrNoMoreItems);
        // Asked again because the call for index 1 was given the same variable and may have
        // changed it.
        ASSERT_EQ(pin->getMediaTypeAt(0, &t), plat::kHrOk);
        EXPECT_EQ(t.subType, c.subType);
        if (c.format == kSourcePcm) {
            // The size of a WAVEFORMATEX with its 2-byte cbSize field and no padding after it.
            ASSERT_EQ(t.format.size(), 18u);
            const plat::WaveFormatEx* w = t.waveFormat();
            EXPECT_EQ(w->wFormatTag, 1);
            EXPECT_EQ(w->nChannels, 2);
            EXPECT_EQ(w->nSamplesPerSec, 48000u);
            EXPECT_EQ(w->nBlockAlign, c.blockAlign);
            EXPECT_EQ(w->nAvgBytesPerSec, 48000u * c.blockAlign);
            // The checks that follow are for video types; PCM has no video header to read.
            continue;
        }
        // A VIDEOINFOHEADER is 48 bytes of rectangles, rates and frame time and then a 40-byte
        // bitmap header.
        ASSERT_EQ(t.format.size(), 88u);
        plat::VideoInfoHeader v;
        ASSERT_TRUE(plat::videoInfoOf(t, &v));
        EXPECT_EQ(v.avgTimePerFrame, c.timePerFrame);
        EXPECT_EQ(v.bmiHeader.biWidth, c.width);
        EXPECT_EQ(v.bmiHeader.biHeight, c.height);
        // The depth is 24 for the DV types too; their image size is that of the compressed frame,
        // not width * height * 3.
        EXPECT_EQ(v.bmiHeader.biBitCount, 24);
        EXPECT_EQ(v.bmiHeader.biSizeImage, c.imageBytes);
        EXPECT_FALSE(t.fixedSizeSamples);
        EXPECT_FALSE(t.temporalCompression);
        EXPECT_EQ(t.sampleSize, 1u);
        // The pin has to accept the type it offers itself, or no connection could come about.
        EXPECT_EQ(pin->queryAccept(t), plat::kHrOk);
    }
    // A format number the source does not know leaves the pin with no type at all, not with the
    // one from before.
    SetSourceFormat(src, nullptr, 99, 360, 240);
    plat::MediaType none;
    EXPECT_EQ(pin->getMediaTypeAt(0, &none), plat::kHrNoMoreItems);
    pin->release();
}

TEST_F(OwnFilters, WavMultiplexerWritesItsHeaderWhenTheStreamStops) {
    struct Case {
        std::int32_t bytes;
    };
    // The case without samples shows that the header is written even when no data came.
    for (const Case& c : {Case{0}, Case{1000}}) {
        SCOPED_TRACE(c.bytes);
        TearDown();
        SetUp();
        vmtest::SinkLog log;
        plat::FilterBase* src = add(NewScSourceFilter(), u"SC Src Filter");
        SetSourceFormat(src, nullptr, kSourcePcm, 0, 0);
        plat::FilterBase* mux = add(NewWavMuxFilter(), u"WavMux Filter");
        // Takes any type, keeps no copies of samples and uses start times as byte offsets, so the
        // file is built up in memory as a file writer would do it.
        plat::FilterBase* writer = add(vmtest::NewRecordingSink(&log, nullptr, false, true), u"Writer");
        ASSERT_EQ(Join(graph, src, mux), plat::kHrOk);
        ASSERT_EQ(Join(graph, mux, writer), plat::kHrOk);
        ASSERT_EQ(control()->run(), plat::kHrOk);
        std::vector<std::uint8_t> pcm(std::size_t(c.bytes));
        // The pattern repeats after 256 bytes and no sooner, so data shifted by a few bytes or
        // written over by the header would show.
        for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = std::uint8_t(i * 7);
        if (c.bytes > 0) {
            ASSERT_EQ(DeliverSampleBuffer(src, pcm.data(), c.bytes), plat::kHrOk);
        }
        // The header carries the data size, which is known only at the end, so the file is looked
        // at after the stop and not before.
        control()->stop();
        // The header is 12 bytes for RIFF and WAVE, 24 for the format chunk and 8 for the start of
        // the data chunk, 44 in all.
        ASSERT_EQ(log.file.size(), 44u + std::size_t(c.bytes));
        const std::uint8_t* h = log.file.data();
        // WAV numbers are little-endian. The top byte is made unsigned before the shift, since as
        // an int it could run into the sign bit.
        auto u32 = [&](int at) { return std::uint32_t(h[at] | h[at + 1] << 8 | h[at + 2] << 16 | std::uint32_t(h[at + 3]) << 24); };
        auto u16 = [&](int at) { return std::uint32_t(h[at] | h[at + 1] << 8); };
        EXPECT_EQ(std::memcmp(h, "RIFF", 4), 0);
        // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 plus the data, so 1036 for
        // 1000 bytes.
        EXPECT_EQ(u32(4), 36u + std::uint32_t(c.bytes));
        EXPECT_EQ(std::memcmp(h + 8, "WAVEfmt ", 8), 0);
        EXPECT_EQ(u32(16), 16u);
        EXPECT_EQ(u16(20), 1u);
        EXPECT_EQ(u16(22), 2u);
        EXPECT_EQ(u32(24), 48000u);
        // Bytes per second: 48000 samples of 4 bytes, two channels at 16 bits.
        EXPECT_EQ(u32(28), 192000u);
        EXPECT_EQ(u16(32), 4u);
        EXPECT_EQ(u16(34), 16u);
        EXPECT_EQ(std::memcmp(h + 36, "data", 4), 0);
        EXPECT_EQ(u32(40), std::uint32_t(c.bytes));
        // The samples follow the header unchanged and in order.
        EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), log.file.begin() + 44));
    }
}

}  // namespace
