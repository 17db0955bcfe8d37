// What a VST patch does with each engine buffer on the mix thread: the
// samples into the plug-in's float channels, the MIDI of its port, the
// plug-in's run, the output back (and a soft synth's further outputs into the
// track area), and the plug-in's latency dropped from the start of the run.
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "app/locks.h"
#include "engine/engine_buffers.h"
#include "engine/transport.h"
#include "plugins/module_hosts.h"
#include "plugins/vst/vst_host.h"
#include "sync/midi_devices.h"

using namespace plat::vst;

// Each engine buffer enters through ProcessVstPatch, which cuts it into pieces, and processVst24
// or processVst16 takes a piece through MIDI, float input, plug-in run and conversion back in
// place. Afterwards the patch's delay is cut from the front by shrinking fxCallBlock.bufferBytes,
// and a later bypass hands the same time back as silence. A synth's outputs behind the first group
// go to vstSynthChannels, where CopySynthTrackFrames picks them up by the track tables below. The
// float channels and the event list are shared by all patches, so their contents count only for
// the patch running now. Routing changes take fxPatchLock.
std::atomic<std::int32_t> trackSynthOutputs[48] = {};
std::atomic<std::int32_t> trackSynthStereo[48] = {};

namespace {

// The host-wide event list: the header with room for every pointer, then the records.
struct EventList {
    // The plug-in reads this through effProcessEvents, so the order and width of the three fields
    // are part of the VST 2 interface.
    std::int32_t numEvents = 0;
    std::intptr_t reserved = 0;
    VstEvent* events[kVstMaxEvents] = {};
};
// Static because a VST 2 plug-in may go on reading the list and its records until the process call
// that follows effProcessEvents; a list on the stack would be gone by then.
EventList eventList;
VstMidiEvent eventRecords[kVstMaxEvents];

// Holds the plug-in's own count to the arrays' size: one that reports 40 outputs is walked as 32,
// a negative count as none.
std::int32_t outputsOf(const VstPatch& p) { return std::min(std::max(p.numOutputs, 0), kVstMaxOutputs); }

// Copies one three-byte message into the next free record and points the list at it. False when
// all 512 records are taken, and nothing is added then.
bool addEvent(std::int32_t deltaFrames, const std::uint8_t* bytes) {
    if (eventList.numEvents >= kVstMaxEvents) return false;
    VstMidiEvent& e = eventRecords[eventList.numEvents];
    // Records are reused from block to block, so every field not set below has to go back to its
    // default first.
    e = VstMidiEvent{};
    e.type = kVstMidiType;
    e.byteSize = 24;
    e.deltaFrames = deltaFrames;
    std::memcpy(e.midiData, bytes, 3);
    e.midiData[3] = 0;
    eventList.events[eventList.numEvents] = reinterpret_cast<VstEvent*>(&e);
    ++eventList.numEvents;
    return true;
}

// Needed before the accumulating process call, which adds to what the output channels already
// hold. Without it the last patch's samples would sound again. Disabled outputs keep their old
// contents.
void clearOutputs(const VstPatch& p, std::uint32_t n) {
    const std::int32_t outs = outputsOf(p);
    for (std::int32_t i = 0; i < outs; ++i)
        if (p.outEnabled[i]) std::fill_n(vstOutputChannels[i], n, 0.0f);
}

// Takes the entry asked for and falls back on the other when the plug-in leaves it null. With
// neither, the output channels stay as they are.
void run(VstPatch& p, std::uint32_t n, bool replacing) {
    AEffect* e = p.effect;
    ProcessProc proc = replacing ? e->processReplacing : e->process;
    if (!proc) proc = replacing ? e->process : e->processReplacing;
    if (proc) proc(e, vstInputChannels, vstOutputChannels, std::int32_t(n));
}

// The block size told to the plug-in only grows here: after 512, a block of 1024 sends
// effSetBlockSize once, and a later one of 512 sends nothing. It must come before the run, since a
// plug-in may size its buffers by it.
void growBlock(std::int32_t slot, std::uint32_t n) {
    VstPatch& p = vstPatches[slot];
    if (n <= p.blockSize) return;
    p.blockSize = n;
    VstDispatch(slot, effSetBlockSize, 0, std::intptr_t(n));
}

// Output 0 (or the first pair) back into 24-bit frames; the next output index.
std::int32_t backInto(const VstPatch& p, StereoFrame* f, std::uint32_t n) {
    // lrint rounds by the thread's current mode, which plug-in code may have changed during the
    // run, so the mode is set again after each run and before converting.
    std::fesetround(FE_TONEAREST);
    const float* left = vstOutputChannels[0];
    const float* right = p.outPair[0] ? vstOutputChannels[1] : vstOutputChannels[0];
    for (std::uint32_t i = 0; i < n; ++i) {
        // Full scale 1.0 becomes 8388608. Saturation comes only at the 32-bit limits, so a sample
        // of 2.0 leaves as 16777216 and keeps its overshoot for the mix.
        f[i].left = VstFloatTo32(left[i], 8388608.0);
        f[i].right = VstFloatTo32(right[i], 8388608.0);
    }
    return p.outPair[0] ? 2 : 1;
}

// Walks the output groups behind the first one, a pair as two indexes and a single output as one.
// With six outputs, next = 2 and only output 2 marked as a pair, the groups are 2-3, 4 and 5.
void copySynthOutputs(const VstPatch& p, std::int32_t next, std::uint32_t n, std::uint32_t position) {
    const std::int32_t outs = outputsOf(p);
    for (std::int32_t i = next; i < outs; i += p.outPair[i] ? 2 : 1) {
        if (!p.outEnabled[i]) continue;
        // A pair that starts at the last index, 31, has no second channel to copy.
        const std::int32_t last = p.outPair[i] && i + 1 < kVstMaxOutputs ? i + 1 : i;
        for (std::int32_t c = i; c <= last; ++c) {
            std::copy_n(vstOutputChannels[c], n, vstSynthChannels[c]);
            // Unmuted only after the samples are in place; the release pairs with the acquire in
            // CopySynthTrackFrames.
            synthOutputMuted[c].store(0, std::memory_order_release);
        }
    }
    // The position goes in before the release store of the frame count. The reader loads the count
    // first, so a count it sees comes with a position at least as new.
    vstSynthAreaPosition.store(position, std::memory_order_relaxed);
    vstSynthAreaFrames.store(n, std::memory_order_release);
}

// The MIDI goes out before the run, so its events apply to this very block. A synth gets no audio
// from f; its first output overwrites what f held.
void processVst24(std::int32_t slot, StereoFrame* f, std::uint32_t n, std::uint32_t position) {
    VstPatch& p = vstPatches[slot];
    growBlock(slot, n);
    if (p.isSynth) {
        SendVstMidiEvents(slot, position, n * 8);
    } else {
        if (p.midiCapable) SendVstMidiEvents(slot, position, n * 8);
        float* l = vstInputChannels[0];
        float* r = vstInputChannels[1];
        for (std::uint32_t i = 0; i < n; ++i) {
            l[i] = float(f[i].left / 8388608.0);
            r[i] = float(f[i].right / 8388608.0);
        }
    }
    // A synth's outputs are cleared even for processReplacing, so one it leaves unwritten gives
    // silence and not another patch's samples.
    if (!p.canReplacing || p.isSynth) clearOutputs(p, n);
    run(p, n, p.canReplacing != 0);
    const std::int32_t next = backInto(p, f, n);
    if (p.isSynth) copySynthOutputs(p, next, n, position);
}

// The form for interleaved 16-bit stereo. Synths are passed over here and leave the buffer as it
// is.
void processVst16(std::int32_t slot, std::int16_t* s, std::uint32_t n) {
    VstPatch& p = vstPatches[slot];
    if (p.isSynth) return;
    growBlock(slot, n);
    float* l = vstInputChannels[0];
    float* r = vstInputChannels[1];
    for (std::uint32_t i = 0; i < n; ++i) {
        l[i] = float(s[2 * i] / 32768.0);
        r[i] = float(s[2 * i + 1] / 32768.0);
    }
    if (!p.canReplacing) {
        std::fill_n(vstOutputChannels[0], n, 0.0f);
        std::fill_n(vstOutputChannels[1], n, 0.0f);
    }
    run(p, n, p.canReplacing != 0);
    // A plug-in with one output fills only channel 0; the copy puts it on both sides.
    if (p.numOutputs == 1) std::copy_n(vstOutputChannels[0], n, vstOutputChannels[1]);
    std::fesetround(FE_TONEAREST);
    for (std::uint32_t i = 0; i < n; ++i) {
        s[2 * i] = VstFloatTo16(vstOutputChannels[0][i]);
        s[2 * i + 1] = VstFloatTo16(vstOutputChannels[1][i]);
    }
}

// The bypass put back: the dropped time as silence in front of the block, as
// much as fits maxBufferBytes; the rest in front of the next blocks.
void putBackSilence(VstPatch& p, std::uint8_t* buffer, std::uint32_t frameBytes) {
    // On the first bypassed block the frames dropped so far become owed silence. The delay is
    // armed again, so it is dropped afresh once the bypass ends. Zeroing latencyCompensated keeps
    // the next bypassed block from owing the same time twice.
    if (p.latencyCompensated > 0) {
        p.silenceOwed += p.latencyCompensated;
        p.latency = VstPatchDelay(p);
        p.latencyCompensated = 0;
    }
    if (p.silenceOwed == 0) return;
    const std::uint32_t bytes = std::uint32_t(std::max(fxCallBlock.bufferBytes, 0));
    const std::uint32_t limit = std::uint32_t(std::max(fxCallBlock.maxBufferBytes, 0));
    if (bytes >= limit) return;
    // With 1000 frames owed, 8-byte frames, 4096 bytes in the buffer and room for 8192, 512 frames
    // fit now and 488 wait for the next blocks.
    const std::uint32_t frames = std::min<std::uint64_t>(p.silenceOwed, (limit - bytes) / frameBytes);
    if (frames == 0) return;
    std::memmove(buffer + frames * frameBytes, buffer, bytes);
    std::memset(buffer, 0, frames * frameBytes);
    fxCallBlock.bufferBytes = std::int32_t(bytes + frames * frameBytes);
    p.silenceOwed -= frames;
}

}  // namespace

// Reads the effect unless the override is on, so the slot must hold an open effect. A negative
// initialDelay counts as no delay.
std::uint32_t VstPatchDelay(const VstPatch& p) {
    return p.latencyOverrideOn.load() != 0 ? p.latencyOverride.load() : std::uint32_t(std::max(p.effect->initialDelay, 0));
}

// The limits are tested before lrint, whose result is unspecified for values out of range. NaN
// needs its own test because it compares false with both limits. With a scale of 8388608 the upper
// limit is reached at 256.0.
std::int32_t VstFloatTo32(float value, double scale) {
    const double x = double(value) * scale;
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (x <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(std::lrint(x));
}

// 0.5 gives 16384; 1.0 would give 32768, which 16 bits cannot hold, and becomes 32767.
std::int16_t VstFloatTo16(float value) {
    const double x = double(value) * 32768.0;
    if (std::isnan(x)) return 0;
    if (x >= 32767.0) return 32767;
    if (x <= -32768.0) return -32768;
    return std::int16_t(std::lrint(x));
}

// Works in place and may change fxCallBlock.bufferBytes, so the caller has to read the length
// again afterwards. A free or disabled slot, a mono buffer or missing channel areas leave buffer
// and length as they were.
void ProcessVstPatch(std::int32_t slot, void* buffer) {
    if (!vstInputChannels[0] || !vstOutputChannels[0] || !vstSynthChannels[0]) return;
    if (slot < 0 || slot >= kVstPatchSlots || !buffer) return;
    VstPatch& p = vstPatches[slot];
    if (!p.effect || p.disabled.load(std::memory_order_acquire)) return;
    const std::int32_t channels = fxCallBlock.channels;
    if (channels == 1 || channels <= 0) return;
    const std::uint32_t b = fxCallBlock.bytesPerSample == 4 ? 4 : 2;
    const std::uint32_t frameBytes = b * std::uint32_t(channels);
    const std::uint32_t bytes = std::uint32_t(std::max(fxCallBlock.bufferBytes, 0));
    const std::uint32_t position = std::uint32_t(fxCallBlock.bufferPosition);
    // Stored before the plug-in runs, because it can ask the host for the time from inside its
    // process call.
    p.blockPosition.store(position, std::memory_order_relaxed);
    auto* at = static_cast<std::uint8_t*>(buffer);
    if (p.bypassActive.load(std::memory_order_acquire)) {
        if (p.isSynth) MuteSynthOutputs(slot);
        else putBackSilence(p, at, frameBytes);
        return;
    }
    p.silenceOwed = 0;
    const std::uint32_t frames = bytes / frameBytes;
    // A block longer than one channel buffer goes through in pieces that fit.
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t n = std::min(frames - done, kVstChannelFloats);
        // The position moves on with the pieces: 20000 frames at position 0 run as 16384 at 0 and
        // 3616 at 16384, so MIDI offsets stay relative to their own piece.
        if (b == 4) processVst24(slot, reinterpret_cast<StereoFrame*>(at) + done, n, position + done);
        else processVst16(slot, reinterpret_cast<std::int16_t*>(at) + 2 * done, n);
        done += n;
    }
    // latency is what is still to be dropped, latencyCompensated what has been. With 1500 frames
    // to drop and blocks of 1024, the first block leaves empty with 476 to go. The second loses
    // its first 476 frames and keeps 548, which is 4384 bytes at 8 bytes a frame. The sum, 1500,
    // is what putBackSilence owes on a bypass.
    const std::uint32_t d = p.latency;
    if (d == 0) return;
    if (d > frames) {
        fxCallBlock.bufferBytes = 0;
        p.latency = d - frames;
        p.latencyCompensated += frames;
    } else {
        std::memmove(at, at + d * frameBytes, (frames - d) * frameBytes);
        fxCallBlock.bufferBytes = std::int32_t((frames - d) * frameBytes);
        p.latencyCompensated += d;
        p.latency = 0;
    }
}

void SetVstMidiPort(std::int32_t slot, std::int32_t port, bool opened) {
    VstPatch& p = vstPatches[slot];
    std::lock_guard<plat::Lock> hold(fxPatchLock);
    p.midiPort = port;
    // Starting at the write position skips whatever arrived before the port was opened. Ports
    // outside the rings have no read position to set.
    if (opened && port >= 0 && port < kMidiPortRings) p.portReadPos = midiPortWritePos[port].load(std::memory_order_acquire);
}

// Gathers the block's messages from one of two sources: the ring of a device port, or the list
// rendered for a port of the MIDI module. They reach the plug-in in a single effProcessEvents
// call.
void SendVstMidiEvents(std::int32_t slot, std::uint32_t position, std::uint32_t) {
    VstPatch& p = vstPatches[slot];
    const std::int32_t port = p.midiPort;
    if (port == -1) return;
    eventList.numEvents = 0;
    if (port < kVirtualMidiPortFirst) {
        std::uint8_t* rings = midiPortRings.load(std::memory_order_acquire);
        if (port < 0 || port >= kMidiPortRings || !rings) return;
        const std::uint8_t* ring = rings + std::size_t(port) * kPortRingBytes;
        std::uint32_t read = p.portReadPos;
        // What does not fit this block stays in the ring for the next one.
        while (eventList.numEvents < kVstMaxEvents) {
            // Loaded anew on each turn, so messages that arrive during the loop still come along.
            // The acquire makes a record's bytes visible before they are read.
            const std::uint32_t write = midiPortWritePos[port].load(std::memory_order_acquire);
            if (read == write || read + 8 > kPortRingBytes) break;
            // A ring record is 8 bytes with the message from byte 4. Device messages carry no
            // offset into the block, so each plays at its first frame.
            addEvent(0, ring + read + 4);
            read += 8;
            if (read + 8 > kPortRingBytes) read = 0;
        }
        p.portReadPos = read;
    } else {
        const std::int32_t index = port - kVirtualMidiPortFirst;
        if (index >= kMidiModulePorts || midiModule.library == 0 || !midiModulePortBuffers[index]) return;
        RenderMidiModulePort(port, 0, position);
        std::uint8_t* list = midiModulePortBuffers[index];
        const auto offset = std::uint32_t(tempoPositionOffset.load(std::memory_order_relaxed));
        std::uint32_t i = 0;
        for (; i < kMidiModulePortBytes / 8 && eventList.numEvents < kVstMaxEvents; ++i) {
            // Each entry is a 32-bit sample position followed by the message; -1 ends the list.
            std::int32_t sample = 0;
            std::memcpy(&sample, list + 8 * i, 4);
            if (sample == -1) break;
            std::uint32_t at = std::uint32_t(sample);
            at -= offset;
            // A sample of 48500 with an offset of 500 is 48000, which in a block at 47872 lies 128
            // frames in. Anything at or before the block's start plays at frame 0.
            addEvent(at > position ? std::int32_t(at - position) : 0, list + 8 * i + 4);
        }
        // Four bytes of 0xFF read back as -1, so the list now ends at the first entry not taken.
        if (i < kMidiModulePortBytes / 8) std::memset(list + 8 * i, 0xFF, 4);
    }
    if (eventList.numEvents > 0) VstDispatch(slot, effProcessEvents, 0, 0, &eventList);
}

std::uint32_t VstOutputMask(std::int32_t slot) {
    std::uint32_t mask = 0;
    for (std::int32_t i = 0; i < kVstMaxOutputs; ++i)
        if (vstPatches[slot].outEnabled[i]) mask |= 1u << i;
    return mask;
}

// Only adds enables; a clear bit turns nothing off. The first group belongs to the patch's own
// channel and each further group to the next track, enabled or not. On channel 4 with pairs 0-1
// and 2-3 and a single output 4, output 2 goes to track 5 and output 4 to track 6.
void ApplyVstOutputMask(std::int32_t slot, std::uint32_t mask) {
    VstPatch& p = vstPatches[slot];
    std::lock_guard<plat::Lock> hold(fxPatchLock);
    for (std::int32_t i = 0; i < kVstMaxOutputs; ++i)
        if (mask & (1u << i)) p.outEnabled[i] = 1;
    const std::int32_t outs = outputsOf(p);
    // Wide, so a damaged block's channel counts past the tracks instead of overflowing.
    std::int64_t track = std::int64_t(p.channel) + 1;
    for (std::int32_t i = p.outPair[0] ? 2 : 1; i < outs; i += p.outPair[i] ? 2 : 1, ++track) {
        if (!p.outEnabled[i] || track < 0 || track >= 48) continue;
        trackSynthStereo[track] = p.outPair[i];
        trackSynthOutputs[track] = i;
        trackSynthOwner[track] = slot;
    }
}

// Refuses with 1 when output is not the first index of a group, is output 0, or its track lies
// outside 0 to 47. Output 0 cannot be routed because 0 in trackSynthOutputs means no route.
std::int32_t SetVstOutputGroup(std::int32_t slot, std::int32_t output, std::int32_t on) {
    VstPatch& p = vstPatches[slot];
    std::lock_guard<plat::Lock> hold(fxPatchLock);
    const std::int32_t outs = outputsOf(p);
    std::int64_t track = p.channel;
    for (std::int32_t i = 0; i < outs; i += p.outPair[i] ? 2 : 1, ++track) {
        if (i != output) continue;
        if (i == 0 || track < 0 || track >= 48) return 1;
        const std::int32_t last = p.outPair[i] && i + 1 < kVstMaxOutputs ? i + 1 : i;
        for (std::int32_t c = i; c <= last; ++c) p.outEnabled[c] = on ? 1 : 0;
        if (on) {
            trackSynthStereo[track] = p.outPair[i];
            trackSynthOutputs[track] = i;
            trackSynthOwner[track] = slot;
        } else if (trackSynthOwner[track] == slot) {
            trackSynthOutputs[track] = 0;
            trackSynthStereo[track] = 0;
            trackSynthOwner[track] = -1;
        }
        return 0;
    }
    return 1;
}

// Walks the groups by numOutputs, outPair and channel, so it has to run while these still describe
// the plug-in whose routes are to go.
void ReleaseVstRouting(std::int32_t slot) {
    VstPatch& p = vstPatches[slot];
    std::lock_guard<plat::Lock> hold(fxPatchLock);
    const std::int32_t outs = outputsOf(p);
    std::int64_t track = p.channel;
    for (std::int32_t i = 0; i < outs; i += p.outPair[i] ? 2 : 1, ++track) {
        if (!p.outEnabled[i]) continue;
        // Only the tracks this patch routed; another synth's stay.
        if (track >= 0 && track < 48 && trackSynthOwner[track] == slot) {
            trackSynthOutputs[track] = 0;
            trackSynthStereo[track] = 0;
            trackSynthOwner[track] = -1;
        }
        p.outEnabled[i] = 0;
        if (p.outPair[i] && i + 1 < kVstMaxOutputs) p.outEnabled[i + 1] = 0;
    }
}

void MuteSynthOutputs(std::int32_t slot) {
    const VstPatch& p = vstPatches[slot];
    const std::int32_t outs = outputsOf(p);
    for (std::int32_t i = 0; i < outs; ++i)
        if (p.outEnabled[i]) synthOutputMuted[i].store(1, std::memory_order_release);
}

// The first pass sends the waiting MIDI, and its position of 0xFFFFFFFF puts every event at frame
// 0. Then blocks run without new events until the peak falls below 1000, about 78 dB under full
// scale, or 300 have run. The work buffer's contents are lost.
std::int32_t DrainVstSynthTail(std::int32_t slot) {
    VstPatch& p = vstPatches[slot];
    auto* work = mixWorkBuffer;
    const std::uint32_t n = std::min(engineBlockBytes / 8, kVstChannelFloats);
    if (!work || n == 0 || !p.effect) return 0;
    processVst24(slot, work, n, 0xFFFFFFFFu);
    std::int32_t blocks = 0;
    while (blocks < 300) {
        ++blocks;
        if (p.outEnabled[0]) std::fill_n(vstOutputChannels[0], n, 0.0f);
        run(p, n, p.canReplacing != 0);
        backInto(p, work, n);
        // 64 bits wide because the magnitude of the lowest 32-bit sample, 2147483648, does not fit
        // in 32.
        std::int64_t peak = 0;
        for (std::uint32_t i = 0; i < n; ++i)
            peak = std::max({peak, std::int64_t(std::llabs(work[i].left)), std::int64_t(std::llabs(work[i].right))});
        if (peak < 1000) break;
    }
    return blocks;
}

void CopySynthTrackFrames(std::int32_t track, std::uint32_t position, std::uint32_t frames, StereoFrame* out) {
    if (track < 0 || track >= 48 || !out || !vstSynthChannels[0]) return;
    const std::int32_t k = trackSynthOutputs[track].load(std::memory_order_relaxed);
    // Without a route, or with the output muted, out is left untouched and not filled with
    // silence.
    if (k <= 0 || k >= kVstMaxOutputs || synthOutputMuted[k].load(std::memory_order_acquire)) return;
    const std::uint32_t areaFrames = vstSynthAreaFrames.load(std::memory_order_acquire);
    const std::uint32_t areaPosition = vstSynthAreaPosition.load(std::memory_order_relaxed);
    // A step inside the synth's last block reads its own part; any other the block from its start.
    const std::uint32_t offset = position - areaPosition < areaFrames ? position - areaPosition : 0;
    const float* left = vstSynthChannels[k] + offset;
    const bool stereo = trackSynthStereo[track].load(std::memory_order_relaxed) != 0 && k + 1 < kVstMaxOutputs;
    const float* right = stereo ? vstSynthChannels[k + 1] + offset : left;
    const std::uint32_t have = std::min(frames, areaFrames - std::min(offset, areaFrames));
    std::fesetround(FE_TONEAREST);
    for (std::uint32_t i = 0; i < have; ++i) {
        out[i].left = VstFloatTo32(left[i], 8388608.0);
        out[i].right = VstFloatTo32(right[i], 8388608.0);
    }
    for (std::uint32_t i = have; i < frames; ++i) out[i] = StereoFrame{0, 0};
}
