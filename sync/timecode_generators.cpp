// The time-code generators: SMPTE linear time code as audio on the output of
// the sync SMPTE out device, rendered by the mix thread block by block, and
// MIDI time code quarter frames sent by the MTC-out thread. Both start at the
// first whole frame of the play start and follow the session's frame rate and
// start offset. Integer counters only; they carry across blocks of any length.
#include "engine/engine_buffers.h"
#include "engine/engine_preparation.h"
#include "engine/meter_collection.h"
#include "engine/mix_cycle.h"
#include "engine/mix_rings.h"
#include "engine/mix_stages.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"
#include "sync/midi_devices.h"
#include "sync/time_formats.h"

std::int32_t ltcBits[80]{};
std::uint32_t ltcCellSamples{};
std::uint32_t ltcLongCellSamples{};
std::uint32_t ltcHalfCellSamples{};
std::uint32_t ltcLongCellsPerFrame{};
std::uint32_t ltcFrameSamples{};
std::uint32_t ltcExtraSamplesPerSecond{};
LtcRunState ltcRun{};
MtcSendState mtcSend{};

namespace {

using u64 = std::uint64_t;

// The last 16 bits of every frame, bit 64 first.
constexpr std::int32_t kSyncWord[16] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1};

void putBits(std::int32_t first, std::int32_t count, std::uint32_t value) {
    for (std::int32_t i = 0; i < count; ++i) ltcBits[first + i] = static_cast<std::int32_t>(value >> i & 1);
}

// The rate nibble of piece 7 by frame-rate code; 9 and 10 keep the last one.
void latchMtcRate(FrameRateCode code) {
    switch (code) {
    case 1: case 7: mtcSend.rateValue = 0x60, mtcSend.rateTakesHours = 1; break;
    case 2: mtcSend.rateValue = 0x40, mtcSend.rateTakesHours = 1; break;
    case 5: mtcSend.rateValue = 0x20, mtcSend.rateTakesHours = 1; break;
    case 6: mtcSend.rateValue = 0x00, mtcSend.rateTakesHours = 1; break;
    // Our own values: the reader knows them only as the whole nibble.
    case 3: mtcSend.rateValue = 0xA0, mtcSend.rateTakesHours = 0; break;
    case 4: mtcSend.rateValue = 0x80, mtcSend.rateTakesHours = 0; break;
    case 8: mtcSend.rateValue = 0x90, mtcSend.rateTakesHours = 0; break;
    default: break;
    }
}

void endOfCell() {
    LtcRunState& r = ltcRun;
    r.secondHalf = 0;
    r.halfLeft = ltcHalfCellSamples;
    if (r.bit == 79) {
        StepLtcGeneratorFrame();
        EncodeLtcFrameBits();
        r.bit = 0;
        r.longCellsLeft = ltcLongCellsPerFrame;
        if (--r.framesLeftInSecond == 0) {
            r.framesLeftInSecond = r.framesPerSecond;
            r.extraLeft = ltcExtraSamplesPerSecond;
        }
        r.cellLeft = ltcCellSamples;
        return;
    }
    ++r.bit;
    if (r.longCellsLeft > 0) {
        --r.longCellsLeft;
        r.cellLeft = ltcLongCellSamples;
    } else {
        r.cellLeft = ltcCellSamples;
    }
    // The samples a second of time code lacks after whole frames: one more in
    // the second half of the last cell of each frame until they are used.
    if (r.bit == 79 && r.extraLeft > 0) {
        --r.extraLeft;
        ++r.cellLeft;
    }
}

}  // namespace

std::uint32_t PrepareSmpteGenerator(std::uint32_t p) {
    const auto rate = static_cast<std::uint32_t>(engineSampleRate);
    const TimeFormat f = CurrentTimeFormat();
    SmpteTime t{};
    SamplesToSmpte(p, rate, &t, 0);
    // Time code starts on a frame's first sample: the next one unless p is it.
    // (A sample within a frame's first subframe has no subframes either.)
    if (t.subframes != 0 || FramesToSamples(t.totalFrames, rate) != p) {
        t.subframes = 0;
        StepSmpteFrame(&t);
    }
    const std::uint32_t first = FramesToSamples(t.totalFrames, rate);
    const std::uint32_t preRoll = first > p ? first - p : 0;

    LtcRunState& r = ltcRun;
    r.frames = t.frames;
    r.seconds = t.seconds;
    r.minutes = t.minutes;
    r.hours = t.hours;
    r.framesPerSecond = f.framesPerSecond == 0 ? 30 : f.framesPerSecond;
    r.dropFrame = f.dropFrame;
    const u64 d = f.pullDown5994 != 0    ? 5994
                  : f.pullDown2997 != 0  ? 2997
                  : f.pullDown23976 != 0 ? 2397
                                         : u64{r.framesPerSecond} * 100;
    const u64 q = u64{rate} * 10000 / d;  // samples per frame, times 100
    ltcCellSamples = static_cast<std::uint32_t>(q / 8000);
    ltcLongCellSamples = ltcCellSamples + 1;
    ltcHalfCellSamples = (ltcCellSamples + 1) / 2;
    ltcLongCellsPerFrame = static_cast<std::uint32_t>(q % 8000 / 100);
    ltcFrameSamples = static_cast<std::uint32_t>(q / 100);
    const bool pulled = f.pullDown5994 != 0 || f.pullDown2997 != 0 || f.pullDown23976 != 0;
    const u64 perSecond = pulled ? u64{rate} * 1001 / 1000 : rate;
    const u64 whole = u64{r.framesPerSecond} * ltcFrameSamples;
    ltcExtraSamplesPerSecond = perSecond > whole ? static_cast<std::uint32_t>(perSecond - whole) : 0;

    r.cellLeft = ltcCellSamples;
    r.halfLeft = ltcHalfCellSamples;
    r.level = kLtcLevel;
    r.bit = 0;
    r.longCellsLeft = ltcLongCellsPerFrame;
    r.extraLeft = ltcExtraSamplesPerSecond;
    r.secondHalf = 0;
    r.framesLeftInSecond = r.framesPerSecond;
    r.silenceLeft = smpteAudioOutput >= 0 ? outputLatencyFrames : 0;
    EncodeLtcFrameBits();

    mtcSend.frames = t.frames;
    mtcSend.seconds = t.seconds;
    mtcSend.minutes = t.minutes;
    mtcSend.hours = t.hours;
    mtcSend.nextPiece = 0;
    mtcSend.lastFrame = t.totalFrames;
    latchMtcRate(frameRateCode.load());
    return preRoll;
}

void EncodeLtcFrameBits() {
    const LtcRunState& r = ltcRun;
    putBits(0, 4, r.frames % 10);
    putBits(8, 2, r.frames / 10);
    ltcBits[10] = r.dropFrame != 0 ? 1 : 0;
    putBits(16, 4, r.seconds % 10);
    putBits(24, 3, r.seconds / 10);
    putBits(32, 4, r.minutes % 10);
    putBits(40, 3, r.minutes / 10);
    putBits(48, 4, r.hours % 10);
    putBits(56, 2, r.hours / 10);
    for (std::int32_t i = 0; i < 16; ++i) ltcBits[64 + i] = kSyncWord[i];
}

void StepLtcGeneratorFrame() {
    LtcRunState& r = ltcRun;
    if (++r.frames < r.framesPerSecond) return;
    r.frames = 0;
    if (++r.seconds < 60) return;
    r.seconds = 0;
    ++r.minutes;
    if (r.minutes >= 60) {
        r.minutes = 0;
        if (++r.hours > 23) r.hours = 0;
    }
    if (r.dropFrame != 0 && r.minutes % 10 != 0) r.frames = 2;
}

void FillLtcSamples(StereoFrame* out, std::uint32_t frames) {
    LtcRunState& r = ltcRun;
    std::uint32_t i = 0;
    for (; i < frames && r.silenceLeft > 0; ++i, --r.silenceLeft) out[i] = StereoFrame{0, 0};
    for (; i < frames; ++i) {
        out[i] = StereoFrame{r.level, r.level};
        if (--r.cellLeft == 0) {
            r.level = -r.level;
            endOfCell();
        } else if (ltcBits[r.bit] != 0 && r.secondHalf == 0 && --r.halfLeft == 0) {
            r.level = -r.level;
            r.secondHalf = 1;
        }
    }
}

void RenderLtcAudio() {
    if (engineStopReason.load(std::memory_order_relaxed) != kStopNone || smpteOutEnabled.load() == 0) return;
    const std::int32_t k = smpteAudioOutput;
    if (k < 0 || k >= 12 || syncSmpteOutSlot.load(std::memory_order_relaxed) < 0 || mixFrames == 0) return;
    const std::int32_t ch = 54 + k;
    ChannelMixState& m = channelMix[ch];
    PublishStripBlock(ch, m.position, mixFrames);
    FillLtcSamples(mixWorkBuffer, mixFrames);
    ApplyInputChannelMode(ch, 0);
    RunPreFaderFxPatch(ch);
    ApplyFaderGain(ch);
    ApplyPanGains(ch, kOutParamPan);
    RunPostFaderFxPatch(ch);
    CollectMeterPeaks(ch);
    m.processed = 1;
    AddOutputToDeviceRings(k);
    m.position += mixFrames;
}

void SendMtcQuarterFrame(std::uint32_t position) {
    if (mtcOutEnabled.load() == 0) return;
    const plat::Handle out = mtcOutHandle.load();
    if (out == 0) return;
    SmpteTime t{};
    SamplesToSmpte(position, static_cast<std::uint32_t>(engineSampleRate), &t, 0);
    if (t.totalFrames == mtcSend.lastFrame) return;
    MtcSendState next = mtcSend;
    std::uint32_t low[4];
    if (next.nextPiece == 0) {
        next.frames = t.frames, next.seconds = t.seconds, next.minutes = t.minutes, next.hours = t.hours;
        low[0] = next.frames & 0xF, low[1] = next.frames >> 4;
        low[2] = next.seconds & 0xF, low[3] = next.seconds >> 4;
    } else {
        low[0] = next.minutes & 0xF, low[1] = next.minutes >> 4;
        low[2] = next.hours & 0xF;
        low[3] = next.rateValue >> 4 | (next.rateTakesHours != 0 ? next.hours >> 4 & 1 : 0);
    }
    std::uint8_t bytes[8];
    for (std::int32_t i = 0; i < 4; ++i) {
        bytes[2 * i] = 0xF1;
        bytes[2 * i + 1] = static_cast<std::uint8_t>((next.nextPiece + i) << 4 | (low[i] & 0xF));
    }
    // A refused send is tried again on the next pass, still in this frame.
    if (SendMidiLong(mtcOutRing, out, bytes, sizeof bytes) != 0) return;
    next.nextPiece ^= 4;
    next.lastFrame = t.totalFrames;
    mtcSend = next;
}
