// The saved state of a module's DirectX patches, kept with the session: all
// patches of the module ("DIRECTX PRESETS 001") or one patch ("DIRECTX
// PRESET 001"), each with the filter's own state. A block is checked record
// by record before anything of it is used.
#include <cstring>

#include "plugins/directx/directx_host.h"
#include "plugins/plugin_windows.h"
#include "platform/ui/window.h"
#include "session/byte_order.h"

namespace {

// Writes patches into a flat little-endian block and rebuilds or updates them from one.
// SaveDirectXPatchState moves a cursor through the put helpers, keeps within
// fxCallBlock.stateCapacity and answers the length in cmdArg1. LoadDirectXPatchState reads the
// same fields at fixed offsets, so the order of writing and those offsets must change together. A
// block for the whole module builds new patches in free slots, while a block for one patch only
// updates a patch the module already has.
constexpr char kAllTag[] = "DIRECTX PRESETS 001";
constexpr char kOneTag[] = "DIRECTX PRESET 001";
// Eight words (32), 31 reserved words (124), the CLSID text (64) and the state length (4), which
// therefore sits at offset 220.
constexpr std::uint32_t kRecordBytes = 224;
// The tag (32), two words (8), then the same 124 + 64 + 4 bytes, which puts the state length at
// 228.
constexpr std::uint32_t kOneHeaderBytes = 232;

void putTag(std::uint8_t* p, const char* tag) { PutPluginTag(p, tag); }

bool tagIs(const std::uint8_t* p, const char* tag) { return PluginTagIs(p, tag); }

void putWord(std::uint8_t*& p, std::int32_t v) {
    StoreLe32(p, static_cast<std::uint32_t>(v));
    p += 4;
}

std::int32_t word(const std::uint8_t* p) { return static_cast<std::int32_t>(LoadLe32(p)); }

// Loading reads none of these, but their 124 bytes hold the later offsets in place.
void putReserved(std::uint8_t*& p) {
    for (int i = 0; i < 31; ++i) putWord(p, -1);
}

// A stored page the filter no longer has opens on the first; a page window
// that shows switches to it, so the page it shows is always the one indexed.
void takePageIndex(std::int32_t slot, std::int32_t stored) {
    DirectXPatch& d = dxPatches[slot];
    if (stored == -1) return;
    const bool shown = d.window && plat::isWindowVisible(d.window) && d.pageCount > 0;
    if (!shown) {
        // Without a visible window the index is held only to the table size: 5 is kept and 16
        // becomes 0. In the visible case below, pageCount is the limit.
        d.pageIndex = stored >= 0 && stored < kDxMaxPages ? stored : 0;
        return;
    }
    SelectDirectXPropertyPage(slot, stored >= 0 && stored < d.pageCount ? stored : 0);
}

void putClsid(std::uint8_t*& p, FxModuleIndex module) {
    std::memset(p, 0, 64);
    std::memcpy(p, dxFilterClsidText[module], std::strlen(dxFilterClsidText[module]));
    p += 64;
}

// Room left for the filter's state; what does not fit is saved empty.
std::uint32_t room(const std::uint8_t* at, const std::uint8_t* start, std::uint32_t tail) {
    // tail keeps bytes free for the closing word. In a 300-byte module block the first state
    // starts at 32 + 224 = 256, so 300 - 260 = 40 bytes are left for it. The upper cap is the one
    // loading enforces.
    const auto used = static_cast<std::uint64_t>(at - start) + tail;
    const auto capacity = fxCallBlock.stateCapacity > 0 ? static_cast<std::uint64_t>(fxCallBlock.stateCapacity) : 0;
    return capacity > used ? static_cast<std::uint32_t>(std::min<std::uint64_t>(capacity - used, kDxMaxStateBytes)) : 0;
}

// The reserved words, the module's CLSID text, the state's length and the state.
void putStateTail(std::uint8_t*& p, const std::uint8_t* buffer, FxModuleIndex module, plat::BaseFilter* filter) {
    putReserved(p);
    putClsid(p, module);
    std::uint8_t* length = p;
    p += 4;
    const std::uint32_t n = SaveFilterStateToBuffer(filter, p, room(p, buffer, 4));
    StoreLe32(length, n);
    p += n;
}

}  // namespace

std::int32_t SaveDirectXPatchState(FxModuleIndex module, std::int32_t instance, std::uint8_t* buffer) {
    // Cleared first, so that each early return also reports a length of 0.
    fxCallBlock.cmdArg1 = 0;
    if (dxPatchCount == 0 || !buffer || module < 0 || module >= kMaxFxModules) return 0;
    std::uint8_t* p = buffer;
    if (instance == -1) {
        if (fxCallBlock.stateCapacity < 36) return 0;
        putTag(p, kAllTag);
        p += 32;
        for (std::int32_t s = 0; s < kDxPatchSlots; ++s) {
            const DirectXPatch& d = dxPatches[s];
            if (d.module != module) continue;
            // Stops while the closing -1 still fits; this patch and those in higher slots are then
            // left out.
            if (static_cast<std::int64_t>(p - buffer) + kRecordBytes + 4 > fxCallBlock.stateCapacity) break;
            // Loading finds these eight words at offsets 0, 4 and so on up to 28.
            putWord(p, s);
            putWord(p, d.bypassRequested);
            putWord(p, d.channel);
            putWord(p, d.bytesPerSample);
            putWord(p, d.window && plat::isWindowVisible(d.window) ? 1 : 0);
            putWord(p, d.winLeft);
            putWord(p, d.winTop);
            putWord(p, d.pageIndex);
            putStateTail(p, buffer, module, d.filter);
        }
        putWord(p, -1);
    } else if (instance >= 0 && instance < kDxPatchSlots && dxPatches[instance].module == module) {
        if (fxCallBlock.stateCapacity < static_cast<std::int32_t>(kOneHeaderBytes + 4)) return 0;
        const DirectXPatch& d = dxPatches[instance];
        putTag(p, kOneTag);
        p += 32;
        putWord(p, d.bypassRequested);
        putWord(p, d.pageIndex);
        putStateTail(p, buffer, module, d.filter);
        putWord(p, -1);
    } else {
        return 0;
    }
    fxCallBlock.cmdArg1 = static_cast<std::int32_t>(p - buffer);
    return fxCallBlock.cmdArg1;
}

std::int32_t LoadDirectXPatchState(FxModuleIndex module, std::int32_t instance, std::int32_t size,
                                   const std::uint8_t* data) {
    // Stays 1 on each early return; only the end of the function sets it to accepted.
    fxCallBlock.cmdArg2 = 1;
    if (!data || size < 32 || module < 0 || module >= kMaxFxModules) return 1;
    const auto length = static_cast<std::uint32_t>(size);
    if (instance == -1) {
        if (!tagIs(data, kAllTag)) return 1;
        bool seen[kDxPatchSlots] = {};
        std::uint32_t at = 32;
        for (std::int32_t records = 0; records < kDxPatchSlots; ++records) {
            if (at + 4 > length) break;
            const std::int32_t slot = word(data + at);
            if (slot == -1 || at + kRecordBytes > length) break;
            const std::uint32_t n = LoadLe32(data + at + 220);
            // The record header is already known to fit, so the subtraction cannot wrap. A bad
            // length ends the loop, but the patches loaded before it stay and the block counts as
            // accepted.
            if (n > kDxMaxStateBytes || n > length - at - kRecordBytes) break;
            const std::uint8_t* r = data + at;
            // Moved on before the slot is judged, so a skipped record still leads to the next one.
            at += kRecordBytes + n;
            // A slot out of range, in use or repeated takes nothing of its record.
            if (slot < 0 || slot >= kDxPatchSlots || seen[slot] || dxPatches[slot].module != -1) continue;
            // Marked before the build, so a slot whose build fails is not tried again by a
            // repeated record.
            seen[slot] = true;
            DirectXPatch& d = dxPatches[slot];
            const std::int32_t bypass = word(r + 4);
            d.module = module;
            d.bypassRequested = d.bypassShown = bypass;
            d.bypassActive = bypass;
            d.channel = word(r + 8);
            d.bytesPerSample = word(r + 12) == 2 ? 2 : 4;
            d.winLeft = word(r + 20);
            d.winTop = word(r + 24);
            takePageIndex(slot, word(r + 28));
            if (MakeDirectXPatch(module, slot) != 0) continue;  // the build freed the slot again
            d.module = module;
            // Has to follow the build, which makes the filter that takes the state.
            if (n > 0) LoadFilterStateFromBuffer(d.filter, r + kRecordBytes, n);
            ++dxPatchCount;
            if (word(r + 16) == 1) ShowDirectXPropertyPage(module, slot, static_cast<plat::WindowH>(-1));
            if (at >= length) break;
        }
    } else {
        if (instance < 0 || instance >= kDxPatchSlots || !tagIs(data, kOneTag)) return 1;
        if (length < kOneHeaderBytes) return 1;
        const std::uint32_t n = LoadLe32(data + 228);
        if (n > kDxMaxStateBytes || n > length - kOneHeaderBytes) return 1;
        DirectXPatch& d = dxPatches[instance];
        // If the slot does not hold this module, nothing changes and the answer is still 0.
        // Channel, sample size and window position are not part of this block and stay as they
        // are.
        if (d.module == module) {
            const std::int32_t bypass = word(data + 32);
            d.bypassRequested = d.bypassShown = bypass;
            d.bypassActive = bypass;
            takePageIndex(instance, word(data + 36));
            if (n > 0) LoadFilterStateFromBuffer(d.filter, data + kOneHeaderBytes, n);
        }
    }
    fxCallBlock.cmdArg2 = 0;
    return 0;
}
