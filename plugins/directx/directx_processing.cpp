// One engine block through a patch's graph, on the mix thread: converted into
// the connection's format, delivered through the source (the filter runs and
// the sink receives within the call), checked, and converted back. A filter
// that hands back more than a block drains the excess over the next blocks;
// one that overruns while draining leaves the patch dry until the next start.
#include <cmath>
#include <cstring>

#include "plugins/directx/directx_host.h"
#include "plugins/directx/directx_linker.h"

extern std::uint8_t* dxConversionBuffer;
extern std::uint32_t dxConversionBytes;

namespace {

constexpr double kFullScale = 8388608.0;

// Rounded to nearest, ties to even (the default rounding mode); saturated to
// the word, NaN as silence.
std::int32_t toEngine(float f) {
    const double x = double(f) * kFullScale;
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return 2147483647;
    if (x <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(std::lrint(x));
}

std::int16_t to16(std::int32_t v) {
    return static_cast<std::int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

std::int32_t mid(std::int32_t l, std::int32_t r) { return static_cast<std::int32_t>((std::int64_t(l) + r) >> 1); }

// The connection carries 16-bit PCM: by the pcm16 rung, or because the patch
// was connected for 2-byte blocks; the rows go by what the connection carries.
bool pcmConnection(const DirectXPatch& p) { return p.waveFormat.wFormatTag == plat::kWaveFormatPcm; }

// Engine bytes per filter byte of the connection.
std::uint32_t factorOf(const DirectXPatch& p, bool wide) {
    if (!wide) return p.mono ? 2 : 1;
    if (pcmConnection(p)) return p.mono ? 4 : 2;
    return p.mono ? 2 : 1;
}

// After each delivery: false abandons the block (the patch has failed).
bool CheckDirectXOutput(DirectXPatch& p, std::uint32_t limit) {
    if (dxProduced == 0) return true;
    if (p.overflow == 0 && p.excess == 0) {
        if (dxProduced > limit) {
            p.excess = dxProduced;
            p.readPos = 0;
        }
        return true;
    }
    p.overflow = p.excess = p.readPos = 0;
    dxProduced = 0;
    p.failed = 1;
    return false;
}

void toEngineFrames(const DirectXPatch& p, bool wide, const std::uint8_t* from, std::uint32_t filterBytes, void* buffer) {
    if (!wide) {
        auto* out = static_cast<std::int16_t*>(buffer);
        const auto* in = reinterpret_cast<const std::int16_t*>(from);
        if (!p.mono) {
            std::memcpy(out, in, filterBytes);
            return;
        }
        for (std::uint32_t i = 0; i < filterBytes / 2; ++i) out[2 * i] = out[2 * i + 1] = in[i];
        return;
    }
    auto* out = static_cast<StereoFrame*>(buffer);
    if (pcmConnection(p)) {
        const auto* in = reinterpret_cast<const std::int16_t*>(from);
        if (p.mono)
            for (std::uint32_t i = 0; i < filterBytes / 2; ++i) out[i].left = out[i].right = std::int32_t(in[i]) * 256;
        else
            for (std::uint32_t i = 0; i < filterBytes / 4; ++i)
                out[i] = StereoFrame{std::int32_t(in[2 * i]) * 256, std::int32_t(in[2 * i + 1]) * 256};
        return;
    }
    const auto* in = reinterpret_cast<const float*>(from);
    if (p.mono)
        for (std::uint32_t i = 0; i < filterBytes / 4; ++i) out[i].left = out[i].right = toEngine(in[i]);
    else
        for (std::uint32_t i = 0; i < filterBytes / 8; ++i) out[i] = StereoFrame{toEngine(in[2 * i]), toEngine(in[2 * i + 1])};
}

// The engine block into the connection's format; the bytes to send.
std::uint32_t fromEngineFrames(const DirectXPatch& p, bool wide, const void* buffer, std::uint32_t bytes,
                               const std::uint8_t** send) {
    std::uint8_t* conv = dxConversionBuffer;
    if (!wide) {
        const auto* in = static_cast<const std::int16_t*>(buffer);
        const std::uint32_t frames = bytes / 4;
        if (!p.mono) {
            *send = static_cast<const std::uint8_t*>(buffer);
            return frames * 4;
        }
        auto* out = reinterpret_cast<std::int16_t*>(conv);
        for (std::uint32_t i = 0; i < frames; ++i) out[i] = std::int16_t(mid(in[2 * i], in[2 * i + 1]));
        *send = conv;
        return frames * 2;
    }
    const auto* in = static_cast<const StereoFrame*>(buffer);
    const std::uint32_t frames = bytes / 8;
    *send = conv;
    if (pcmConnection(p)) {
        auto* out = reinterpret_cast<std::int16_t*>(conv);
        if (p.mono) {
            for (std::uint32_t i = 0; i < frames; ++i) out[i] = to16(mid(in[i].left, in[i].right) >> 8);
            return frames * 2;
        }
        for (std::uint32_t i = 0; i < frames; ++i) {
            out[2 * i] = to16(in[i].left >> 8);
            out[2 * i + 1] = to16(in[i].right >> 8);
        }
        return frames * 4;
    }
    auto* out = reinterpret_cast<float*>(conv);
    if (p.mono) {
        for (std::uint32_t i = 0; i < frames; ++i) out[i] = float(double(mid(in[i].left, in[i].right)) / kFullScale);
        return frames * 4;
    }
    for (std::uint32_t i = 0; i < frames; ++i) {
        out[2 * i] = float(double(in[i].left) / kFullScale);
        out[2 * i + 1] = float(double(in[i].right) / kFullScale);
    }
    return frames * 8;
}

}  // namespace

void ProcessDirectXPatch(std::int32_t slot, void* buffer) {
    if (slot < 0 || slot >= kDxPatchSlots || !buffer) return;
    DirectXPatch& p = dxPatches[slot];
    if (fxCallBlock.channels == 1 || p.bypassActive.load(std::memory_order_relaxed) || p.failed.load())
        return;
    if (!p.connected || !dxConversionBuffer) return;
    const bool wide = fxCallBlock.bytesPerSample == 4;
    if (!wide && !pcmConnection(p)) return;  // no row takes 16-bit blocks to a float connection
    const std::uint32_t factor = factorOf(p, wide);
    // A block never holds more than the engine's largest nor the conversion buffer.
    std::uint32_t bytes = fxCallBlock.bufferBytes < 0 ? 0u : std::uint32_t(fxCallBlock.bufferBytes);
    bytes = std::min({bytes, std::uint32_t(dxMaxBufferBytes), dxConversionBytes * factor});
    dxCurrentSlot = slot;
    const std::uint8_t* send = nullptr;
    const std::uint32_t expected = fromEngineFrames(p, wide, buffer, bytes, &send);
    p.sink->SetTarget(p.outBuffer, expected);
    dxProduced = 0;
    const plat::HResult delivered = p.source->DeliverSourceSample(send, std::int32_t(expected));
    dxCurrentSlot = -1;
    // A graph that would not take the block (not running) leaves it as it was.
    if (plat::failed(delivered) && dxProduced == 0) return;
    // Each handed-back block stays within maxBufferBytes in engine bytes.
    const std::uint32_t limit = std::uint32_t(dxMaxBufferBytes) / factor;
    if (!CheckDirectXOutput(p, limit)) return;
    std::uint32_t amount = dxProduced;
    const bool draining = p.excess != 0;
    if (draining) {
        if (p.readPos + limit >= p.excess) {
            amount = p.excess - p.readPos;
            p.excess = 0;
        } else {
            amount = limit;
        }
    }
    if (amount != expected || draining) fxCallBlock.bufferBytes = std::int32_t(amount * factor);
    if (amount) toEngineFrames(p, wide, p.outBuffer + p.readPos, amount, buffer);
    if (p.excess != 0) p.readPos += amount;
    else p.readPos = 0;
    dxProduced = 0;
}

