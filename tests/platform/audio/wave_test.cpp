// Wave devices on the virtual backends, driven by the manual clock.

#include <gtest/gtest.h>

#include "audio_fixture.h"
#include "platform/audio/device_settings.h"
#include "platform/base/handles.h"

using namespace audiotest;

namespace {

// Passed as the caller's idea of the header's size. waveOutPrepareHeader refuses kHeader - 1
// further down, so it has to be the exact sizeof.
constexpr std::uint32_t kHeader = sizeof(plat::WaveHeader);

TEST(WaveOut, CaptureReturnsBuffersInOrderAndWavHoldsExactlyTheWrittenSamples) {
    // The device is opened with format; the three wav fields are what the file's header must then
    // say. wavBits is the container width and wavValidBits the sample width, which differ for 24
    // bits in 32.
    struct Case {
        const char* name;
        plat::WaveFormatExtensible format;
        std::uint32_t wavTag, wavBits, wavValidBits;
    };
    auto pcm24in32 = plat::WaveFormatExtensible{pcm(24, 4)};
    Case cases[] = {
        {"16-bit", plat::WaveFormatExtensible{pcm(16, 2)}, plat::kWaveFormatPcm, 16, 16},
        {"24 bits in 32, plain", pcm24in32, plat::kWaveFormatExtensible, 32, 24},
        {"24 bits in 32, extensible", extensible(24, 4), plat::kWaveFormatExtensible, 32, 24},
        {"32-bit", plat::WaveFormatExtensible{pcm(32, 4)}, plat::kWaveFormatPcm, 32, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before backend, so C++ destroys it after backend: the folder object outlives
        // the device that writes into it.
        TempFolder folder;
        ManualBackend backend("capture:" + folder.path.string());
        ASSERT_TRUE(backend.ok);
        // 4 bytes for the 16-bit format and 8 for the 4-byte containers, so a buffer takes 4096 or
        // 8192 bytes but holds 1024 frames either way.
        const std::uint32_t frameBytes = c.format.format.blockAlign;
        Buffers buffers(20, 1024 * frameBytes);
        Recorder rec;
        plat::WaveOutH out = 0;
        ASSERT_EQ(plat::waveOutOpen(&out, 3, &c.format.format, rec.fn(), rec.me(), plat::kCallbackFunction), plat::kMmOk);
        // Pausing before the first write puts the whole queue in place before a frame plays, so
        // the restart is frame 0 for the counts below.
        ASSERT_EQ(plat::waveOutPause(out), plat::kMmOk);
        for (auto& h : buffers.headers) {
            ASSERT_EQ(plat::waveOutPrepareHeader(out, &h, kHeader), plat::kMmOk);
            ASSERT_EQ(plat::waveOutWrite(out, &h, kHeader), plat::kMmOk);
        }
        plat::advanceAudioClock(4096);  // paused: nothing plays
        EXPECT_TRUE(rec.done(plat::kWaveOutDone).empty());
        ASSERT_EQ(plat::waveOutRestart(out), plat::kMmOk);
        // Steps to one frame before a buffer's end, then over it. Buffer i is due at frame (i + 1)
        // * 1024: buffer 0 at 1024 and not at 1023, buffer 19 at 20480. A done message that comes
        // early or late fails one of the two size checks.
        for (std::size_t i = 0; i < 20; ++i) {
            plat::advanceAudioClock(1023);
            ASSERT_EQ(rec.done(plat::kWaveOutDone).size(), i);
            plat::advanceAudioClock(1);
            auto done = rec.done(plat::kWaveOutDone);
            ASSERT_EQ(done.size(), i + 1);
            EXPECT_EQ(done[i], &buffers.headers[i]);
            // Compares the whole flags word, so kHeaderInQueue must already be cleared when the
            // buffer is reported done.
            EXPECT_EQ(done[i]->flags, plat::kHeaderPrepared | plat::kHeaderDone);
        }
        // The unit is chosen in the structure itself. Samples are counted per frame, not per
        // channel, which gives 20 * 1024 = 20480.
        plat::MmTime t{plat::kTimeSamples};
        ASSERT_EQ(plat::waveOutGetPosition(out, &t, sizeof t), plat::kMmOk);
        EXPECT_EQ(t.value, 20u * 1024);
        plat::advanceAudioClock(5000);  // starved: the position and the file stand still
        ASSERT_EQ(plat::waveOutGetPosition(out, &t, sizeof t), plat::kMmOk);
        EXPECT_EQ(t.value, 20u * 1024);
        // Headers can be unprepared here because they have all left the queue; the reset test
        // below gets kWaveStillPlaying for one that has not.
        for (auto& h : buffers.headers) ASSERT_EQ(plat::waveOutUnprepareHeader(out, &h, kHeader), plat::kMmOk);
        ASSERT_EQ(plat::waveOutClose(out), plat::kMmOk);

        // Files are numbered from 1 and device ids from 0, so id 3 writes out_04.wav.
        Wav wav = readWav(folder.path / "out_04.wav");
        EXPECT_EQ(wav.tag, c.wavTag);
        EXPECT_EQ(wav.bits, c.wavBits);
        EXPECT_EQ(wav.validBits, c.wavValidBits);
        EXPECT_EQ(wav.blockAlign, frameBytes);
        EXPECT_EQ(wav.rate, 48000u);
        // Joins the buffers in queue order, 81920 bytes for 16-bit and 163840 for the others.
        // Silence written during the paused or the starved frames would make the file longer and
        // fail the size check.
        std::vector<std::uint8_t> written;
        for (auto& d : buffers.data) written.insert(written.end(), d.begin(), d.end());
        ASSERT_EQ(wav.data.size(), written.size());
        EXPECT_TRUE(wav.data == written);
        // events is read directly here, so the test takes the recorder's lock itself. No done
        // message may follow the closed message.
        std::lock_guard l(rec.lock);
        EXPECT_EQ(rec.events.front().message, plat::kWaveOutOpened);
        EXPECT_EQ(rec.events.back().message, plat::kWaveOutClosed);
    }
}

// The clock stops at frame 1536, halfway through the second of six 1024-frame buffers. One buffer
// has finished by itself; the reset must hand back the half-played one and the four untouched
// ones, in queue order.
TEST(WaveOut, ResetReturnsEveryQueuedBufferDoneInOrder) {
    ManualBackend backend("null");
    ASSERT_TRUE(backend.ok);
    auto f = pcm(16, 2);
    Buffers buffers(6, 1024 * 4);
    Recorder rec;
    plat::WaveOutH out = 0;
    ASSERT_EQ(plat::waveOutOpen(&out, 0, &f, rec.fn(), rec.me(), plat::kCallbackFunction), plat::kMmOk);
    for (auto& h : buffers.headers) {
        plat::waveOutPrepareHeader(out, &h, kHeader);
        plat::waveOutWrite(out, &h, kHeader);
    }
    plat::advanceAudioClock(1536);
    EXPECT_EQ(rec.done(plat::kWaveOutDone).size(), 1u);
    // Both refusals must leave the device as it was: the handle still works for the reset, and
    // header 3 still comes back in its place.
    EXPECT_EQ(plat::waveOutClose(out), plat::kWaveStillPlaying);
    EXPECT_EQ(plat::waveOutUnprepareHeader(out, &buffers.headers[3], kHeader), plat::kWaveStillPlaying);
    ASSERT_EQ(plat::waveOutReset(out), plat::kMmOk);
    auto done = rec.done(plat::kWaveOutDone);
    ASSERT_EQ(done.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(done[i], &buffers.headers[i]);
        EXPECT_EQ(done[i]->flags & (plat::kHeaderDone | plat::kHeaderInQueue), plat::kHeaderDone);
    }
    // The reset also sets the position back to zero, although 1536 frames had gone by.
    plat::MmTime t{plat::kTimeBytes};
    plat::waveOutGetPosition(out, &t, sizeof t);
    EXPECT_EQ(t.value, 0u);
    EXPECT_EQ(plat::waveOutClose(out), plat::kMmOk);
}

// Buffers hold 1000 frames of 4 bytes. Recording 1250 frames fills the first with 4000 bytes and
// puts 250 frames, 1000 bytes, into the second. Stop returns that part-filled buffer, while the
// two empty ones stay queued until the reset.
TEST(WaveIn, StopReturnsThePartBufferAndResetTheRest) {
    ManualBackend backend("null");
    ASSERT_TRUE(backend.ok);
    auto f = pcm(16, 2);
    Buffers buffers(4, 1000 * 4);
    Recorder rec;
    plat::WaveInH in = 0;
    ASSERT_EQ(plat::waveInOpen(&in, 11, &f, rec.fn(), rec.me(), plat::kCallbackFunction), plat::kMmOk);
    for (auto& h : buffers.headers) {
        ASSERT_EQ(plat::waveInPrepareHeader(in, &h, kHeader), plat::kMmOk);
        ASSERT_EQ(plat::waveInAddBuffer(in, &h, kHeader), plat::kMmOk);
    }
    plat::advanceAudioClock(3000);  // not started: nothing recorded
    EXPECT_TRUE(rec.done(plat::kWaveInData).empty());
    ASSERT_EQ(plat::waveInStart(in), plat::kMmOk);
    plat::advanceAudioClock(1250);
    ASSERT_EQ(plat::waveInStop(in), plat::kMmOk);
    auto done = rec.done(plat::kWaveInData);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0]->bytesRecorded, 4000u);
    EXPECT_EQ(done[1]->bytesRecorded, 1000u);
    EXPECT_EQ(std::count(buffers.data[0].begin(), buffers.data[0].end(), 0), 4000);  // the null input is silent
    // A stopped input keeps its queue but takes no frames, so moving the clock finishes no further
    // buffer.
    plat::advanceAudioClock(3000);
    EXPECT_EQ(rec.done(plat::kWaveInData).size(), 2u);
    ASSERT_EQ(plat::waveInReset(in), plat::kMmOk);
    done = rec.done(plat::kWaveInData);
    ASSERT_EQ(done.size(), 4u);
    EXPECT_EQ(done[2], &buffers.headers[2]);
    EXPECT_EQ(done[3]->bytesRecorded, 0u);
    EXPECT_EQ(plat::waveInClose(in), plat::kMmOk);
}

// The engine's ladder for engine bits above 16: 32, then 24, then 20 bits per
// sample in a 4-byte container, stopping after the try that equals its bits.
TEST(WaveOut, DeepFormatLadderStopsAtTheEngineBits) {
    // accepted limits what the virtual device takes. tries is the full list of depths it must have
    // been asked for, refused ones included.
    struct Case {
        std::uint32_t accepted;
        std::uint16_t engineBits;
        std::uint16_t opensWith;  // 0: fails
        std::vector<std::uint16_t> tries;
    };
    // In the third row the device would take 20 bits, but an engine at 24 gives up after 32 and
    // 24, so nothing opens. The fourth row has the same device with an engine at 20, which reaches
    // the 20-bit try and opens.
    const Case cases[] = {
        {plat::kAcceptAllBits, 24, 32, {32}},
        {plat::kAccept16Bits | plat::kAccept24Bits | plat::kAccept20Bits, 24, 24, {32, 24}},
        {plat::kAccept16Bits | plat::kAccept20Bits, 24, 0, {32, 24}},
        {plat::kAccept16Bits | plat::kAccept20Bits, 20, 20, {32, 24, 20}},
        {plat::kAccept24Bits, 32, 0, {32}},
    };
    ManualBackend backend("null");
    ASSERT_TRUE(backend.ok);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accepted * 100 + c.engineBits);
        // Device 2 serves every row and its whole list of tries is compared each time, so no row
        // may see tries left from the one before.
        plat::restrictVirtualDevice(true, 2, c.accepted);
        plat::WaveOutH out = 0;
        std::uint16_t opened = 0;
        for (std::uint16_t bits : {32, 24, 20}) {
            auto f = pcm(bits, 4);
            if (plat::waveOutOpen(&out, 2, &f, 0, 0, plat::kCallbackNull) == plat::kMmOk) {
                opened = bits;
                break;
            }
            // Checked after the open, so the engine's own depth is still tried. With 32 engine
            // bits the loop ends after one try, although the device in the last row would take 24.
            if (bits == c.engineBits) break;
        }
        EXPECT_EQ(opened, c.opensWith);
        EXPECT_EQ(plat::virtualDeviceFormatTries(true, 2), c.tries);
        if (opened) {
            EXPECT_EQ(plat::waveOutClose(out), plat::kMmOk);
        }
        plat::restrictVirtualDevice(true, 2, plat::kAcceptAllBits);
    }
}

// Each request goes to an output and to an input, which must answer with the same code. The second
// half holds one device of each direction open and checks misuse of handles and headers.
TEST(WaveDevices, BadRequestsGiveTheirCodes) {
    ManualBackend backend("null");
    ASSERT_TRUE(backend.ok);
    auto good = pcm(16, 2);
    auto sixChannels = good;
    sixChannels.channels = 6;
    // 6 channels of 2 bytes, so the block size is consistent and only the channel count can cause
    // the refusal.
    sixChannels.blockAlign = 12;
    auto floats = good;
    floats.formatTag = 3;
    auto eightBit = pcm(8, 1);
    auto badBlock = good;
    // Two channels of 2 bytes need 4, so 3 cannot hold whole samples.
    badBlock.blockAlign = 3;
    auto badExtension = extensible(24, 4);
    badExtension.subFormat[0] = 3;
    auto overDeep = pcm(24, 2);
    struct Case {
        const char* name;
        std::uint32_t id;
        const plat::WaveFormat* format;
        std::uint32_t flags;
        std::uint32_t expected;
    };
    // The plain null backend has ids 0 to 11, which makes 12 the first one out of range. The query
    // row succeeds yet opens nothing: out must stay 0 there just as it does for the failures.
    const Case opens[] = {
        {"unknown device", 12, &good, 0, plat::kMmBadDeviceId},
        {"six channels", 0, &sixChannels, 0, plat::kWaveBadFormat},
        {"float samples", 0, &floats, 0, plat::kWaveBadFormat},
        {"8-bit", 0, &eightBit, 0, plat::kWaveBadFormat},
        {"block not whole samples", 0, &badBlock, 0, plat::kWaveBadFormat},
        {"extensible of another sub-format", 0, &badExtension.format, 0, plat::kWaveBadFormat},
        {"more bits than the container", 0, &overDeep, 0, plat::kWaveBadFormat},
        {"no format", 0, nullptr, 0, plat::kMmInvalidParam},
        {"event callbacks", 0, &good, 0x50000, plat::kMmInvalidFlag},
        {"query of a good format", 0, &good, plat::kWaveFormatQuery, plat::kMmOk},
    };
    for (const Case& c : opens) {
        SCOPED_TRACE(c.name);
        plat::WaveOutH out = 0;
        EXPECT_EQ(plat::waveOutOpen(&out, c.id, c.format, 0, 0, c.flags), c.expected);
        EXPECT_EQ(out, 0u);
        plat::WaveInH in = 0;
        EXPECT_EQ(plat::waveInOpen(&in, c.id, c.format, 0, 0, c.flags), c.expected);
    }
    // Counted again after both closes: neither the refused second open nor the failing calls in
    // between may leave a handle behind.
    std::size_t handles = plat::liveHandleCount();
    plat::WaveOutH out = 0, again = 0;
    ASSERT_EQ(plat::waveOutOpen(&out, 5, &good, 0, 0, 0), plat::kMmOk);
    EXPECT_EQ(plat::waveOutOpen(&again, 5, &good, 0, 0, 0), plat::kMmAllocated);
    plat::WaveInH in = 0;
    ASSERT_EQ(plat::waveInOpen(&in, 5, &good, 0, 0, 0), plat::kMmOk);  // the other direction is another device
    EXPECT_FALSE(plat::setAudioConfiguration("loopback"));               // not under open devices

    // Each call below that is given h refuses it, so the contents of data never matter and stay
    // unset.
    char data[64];
    plat::WaveHeader h{data, sizeof data};
    EXPECT_EQ(plat::waveOutWrite(out, &h, kHeader), plat::kWaveUnprepared);
    EXPECT_EQ(plat::waveOutWrite(out, nullptr, kHeader), plat::kMmInvalidParam);
    EXPECT_EQ(plat::waveOutPrepareHeader(out, &h, kHeader - 1), plat::kMmInvalidParam);
    EXPECT_EQ(plat::waveOutWrite(in, &h, kHeader), plat::kMmInvalidHandle);  // an input is no output
    for (std::uint32_t privateMessage : {20000u, 20001u, 20002u, 20003u})
        EXPECT_EQ(plat::waveOutMessage(out, privateMessage, 0, 0), plat::kMmNotSupported);
    for (std::uint32_t privateMessage : {20100u, 16446u})
        EXPECT_EQ(plat::waveInMessage(in, privateMessage, 0, 0), plat::kMmNotSupported);
    EXPECT_EQ(plat::waveOutClose(out), plat::kMmOk);
    // The first close retires the handle, so closing again is reported as an invalid handle.
    EXPECT_EQ(plat::waveOutClose(out), plat::kMmInvalidHandle);
    EXPECT_EQ(plat::waveInClose(in), plat::kMmOk);
    EXPECT_EQ(plat::liveHandleCount(), handles);
    plat::WaveCaps caps;
    EXPECT_EQ(plat::waveOutGetCaps(12, &caps), plat::kMmBadDeviceId);
}

TEST(WaveDevices, NullBackendListsItsPairsByName) {
    ManualBackend backend("null:3");
    ASSERT_TRUE(backend.ok);
    ASSERT_EQ(plat::waveOutDeviceCount(), 3u);
    ASSERT_EQ(plat::waveInDeviceCount(), 3u);
    plat::WaveCaps caps;
    // Names count from 01 and ids from 0, so id 2 is "Null Out 03".
    ASSERT_EQ(plat::waveOutGetCaps(2, &caps), plat::kMmOk);
    EXPECT_STREQ(caps.productName, "Null Out 03");
    EXPECT_EQ(caps.channels, 2);
    ASSERT_EQ(plat::waveInGetCaps(0, &caps), plat::kMmOk);
    EXPECT_STREQ(caps.productName, "Null In 01");
    // A refused string must leave the current configuration in place; the check after the loop
    // still reads null:3.
    for (const char* bad : {"null:0", "null:x", "capture:/no/such/folder", "loopback:-1", "rtaudio:beos", "tape"})
        EXPECT_FALSE(plat::setAudioConfiguration(bad)) << bad;
    EXPECT_EQ(plat::audioConfiguration(), "null:3");
}

TEST(WaveIn, LoopbackInputHearsTheOutputAfterTheStatedLatency) {
    // Latencies in frames, set against 512-frame buffers: none, one inside the first buffer, and
    // one that ends inside the tenth.
    for (std::uint32_t latency : {0u, 300u, 5000u}) {
        SCOPED_TRACE(latency);
        ManualBackend backend("loopback:" + std::to_string(latency));
        ASSERT_TRUE(backend.ok);
        auto f = pcm(16, 2);
        const std::uint32_t frames = 512, count = 24;
        Buffers played(count, frames * 4, 7), recorded(count, frames * 4, 9);
        plat::WaveOutH out = 0;
        plat::WaveInH in = 0;
        ASSERT_EQ(plat::waveOutOpen(&out, 1, &f, 0, 0, 0), plat::kMmOk);
        ASSERT_EQ(plat::waveInOpen(&in, 1, &f, 0, 0, 0), plat::kMmOk);
        // Holds the output while both queues fill. Input and output are then started before the
        // clock moves, so both count from the same frame 0.
        plat::waveOutPause(out);
        for (std::uint32_t i = 0; i < count; ++i) {
            plat::waveOutPrepareHeader(out, &played.headers[i], kHeader);
            plat::waveOutWrite(out, &played.headers[i], kHeader);
            plat::waveInPrepareHeader(in, &recorded.headers[i], kHeader);
            plat::waveInAddBuffer(in, &recorded.headers[i], kHeader);
        }
        plat::waveInStart(in);
        plat::waveOutRestart(out);
        // 512 * 24 = 12288 frames, just enough to complete every input buffer.
        plat::advanceAudioClock(frames * count);
        std::vector<char> sent, heard;
        for (auto& d : played.data) sent.insert(sent.end(), d.begin(), d.end());
        for (std::uint32_t i = 0; i < count; ++i) {
            EXPECT_TRUE(recorded.headers[i].flags & plat::kHeaderDone);
            heard.insert(heard.end(), recorded.data[i].begin(), recorded.data[i].end());
        }
        // A latency of 300 frames is 1200 bytes. Of the 49152 bytes heard, the first 1200 must be
        // zero and the other 47952 must equal the start of what was sent; the last 300 frames sent
        // fall outside the run.
        const std::size_t delay = std::size_t(latency) * 4;
        EXPECT_EQ(std::count(heard.begin(), heard.begin() + long(delay), 0), long(delay));
        EXPECT_TRUE(std::equal(heard.begin() + long(delay), heard.end(), sent.begin()));
        plat::waveOutReset(out);
        plat::waveInReset(in);
        EXPECT_EQ(plat::waveOutClose(out), plat::kMmOk);
        EXPECT_EQ(plat::waveInClose(in), plat::kMmOk);
    }
}

TEST(WaveIn, CaptureInputPlaysItsFileThenSilence) {
    TempFolder folder;
    // A 16-bit mono file of 300 frames becomes stereo frames of the device.
    std::vector<std::uint8_t> file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                      16, 0, 0, 0, 1, 0, 1, 0, 0x80, 0xBB, 0, 0, 0, 0x77, 1, 0, 2, 0, 16, 0,
                                      'd', 'a', 't', 'a', 0x58, 0x02, 0, 0};
    // Low byte first: sample 299, 0x012B, is stored as 2B 01. Each sample equals its frame number,
    // so a shifted or repeated frame shows up.
    for (int i = 0; i < 300; ++i) {
        file.push_back(std::uint8_t(i));
        file.push_back(std::uint8_t(i >> 8));
    }
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // backend is created. Input id 1 reads in_02.wav.
    std::ofstream(folder.path / "in_02.wav", std::ios::binary).write(reinterpret_cast<char*>(file.data()), long(file.size()));
    ManualBackend backend("capture:" + folder.path.string());
    ASSERT_TRUE(backend.ok);
    auto f = pcm(24, 4);
    // 400 frames of 8 bytes, 100 more than the file has, so one buffer covers both the sound and
    // the silence after it.
    Buffers buffers(1, 400 * 8);
    plat::WaveInH in = 0;
    ASSERT_EQ(plat::waveInOpen(&in, 1, &f, 0, 0, 0), plat::kMmOk);
    plat::waveInPrepareHeader(in, &buffers.headers[0], kHeader);
    plat::waveInAddBuffer(in, &buffers.headers[0], kHeader);
    plat::waveInStart(in);
    plat::advanceAudioClock(400);
    ASSERT_TRUE(buffers.headers[0].flags & plat::kHeaderDone);
    const auto* samples = reinterpret_cast<const std::int32_t*>(buffers.data[0].data());
    for (int i = 0; i < 400; ++i) {
        // A 16-bit sample lands in the top half of the 32-bit container: 299 becomes 299 * 65536 =
        // 19595264. Both channels carry the mono sample.
        std::int32_t expected = i < 300 ? std::int32_t(std::uint32_t(i) << 16) : 0;
        ASSERT_EQ(samples[i * 2], expected) << i;
        ASSERT_EQ(samples[i * 2 + 1], expected) << i;
    }
    plat::waveInReset(in);
    EXPECT_EQ(plat::waveInClose(in), plat::kMmOk);
}

TEST(DeviceSettings, LastLineOfAKeyWinsAndCaseDoesNot) {
    // audio appears twice and the later line wins. noise has no equals sign and com2 has no line;
    // both read as an empty string, so a caller cannot tell them apart. The last line ends without
    // a newline and must still count.
    const char* text = "# devices\n audio = capture:/tmp/x \nMIDI=virtual\naudio=loopback:10\nnoise\ncom1=/dev/ttyS4";
    struct Case {
        const char* key;
        const char* value;
    };
    for (const Case& c : {Case{"audio", "loopback:10"}, Case{"midi", "virtual"}, Case{"COM1", "/dev/ttyS4"},
                          Case{"com2", ""}, Case{"noise", ""}})
        EXPECT_EQ(plat::parseDeviceSetting(text, c.key), c.value) << c.key;
}

}  // namespace

namespace {

struct Posted {
    std::uint32_t window, message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};
// Guards gPosted. The poster is a plain function without a context argument, so what it records
// has to be global.
std::mutex gPostedLock;
std::vector<Posted> gPosted;

bool recordPost(std::uint32_t window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    std::lock_guard l(gPostedLock);
    gPosted.push_back({window, message, wParam, lParam});
    return true;
}

TEST(WaveOut, WindowModePostsOpenDoneAndCloseToTheWindow) {
    ManualBackend backend("null");
    ASSERT_TRUE(backend.ok);
    // Installed before the open because the opened message is the first one expected.
    plat::setDevicePoster(recordPost);
    auto f = pcm(16, 2);
    Buffers buffers(1, 256 * 4);
    plat::WaveOutH out = 0;
    const std::uint32_t window = 0x1234;
    ASSERT_EQ(plat::waveOutOpen(&out, 0, &f, window, 0, plat::kCallbackWindow), plat::kMmOk);
    plat::waveOutPrepareHeader(out, &buffers.headers[0], kHeader);
    plat::waveOutWrite(out, &buffers.headers[0], kHeader);
    // Plays the only buffer to its end, so the close that follows finds nothing queued.
    plat::advanceAudioClock(256);
    plat::waveOutClose(out);
    plat::setDevicePoster(nullptr);
    std::lock_guard l(gPostedLock);
    ASSERT_EQ(gPosted.size(), 3u);
    const std::uint32_t expected[] = {plat::kWaveOutOpened, plat::kWaveOutDone, plat::kWaveOutClosed};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(gPosted[i].window, window);
        EXPECT_EQ(gPosted[i].message, expected[i]);
        EXPECT_EQ(gPosted[i].wParam, out);
    }
    // The done message carries the header's address in lParam, which tells the receiver which
    // buffer came back.
    EXPECT_EQ(gPosted[1].lParam, reinterpret_cast<std::intptr_t>(&buffers.headers[0]));
}

}  // namespace
