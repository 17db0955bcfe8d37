// A VST patch's settings outside the program: the plug-in's own state (its
// bank chunk, or its program, program name and parameter values) with the
// host's settings of the patch, as ".vsp" preset files and as the blocks the
// session keeps ("VST PRESETS 001" for all patches of a module, "VST PRESET
// 001" for one). Every length and count in a block or file is checked before
// anything of it is used.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/interface_kit.h"
#include "app/program_resources.h"
#include "app/text_helpers.h"
#include "app/view_management.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/ui/window.h"
#include "plugins/plugin_windows.h"
#include "plugins/vst/vst_host.h"
#include "session/byte_order.h"
#include "sync/midi_devices.h"

using namespace plat::vst;

namespace {

// Turns a patch into bytes and back in three layouts: a session block for all patches of a module,
// one for a single patch, and a preset file. Each holds host settings followed by the plug-in's
// state, which SaveVstStateToBuffer and LoadVstStateFromBuffer handle for all three. Saving writes
// the settings as little-endian words at fixed offsets, and loading reads them back by those
// offsets, so the two sides must change together. On loading, the plug-in's state goes in before
// the program number, and the output mask needs an open plug-in.
constexpr char kAllTag[] = "VST PRESETS 001";
constexpr char kOneTag[] = "VST PRESET 001";
constexpr std::uint32_t kMaskMark = 0x4F4D534B;     // "KSMO"
constexpr std::uint32_t kProgramMark = 0x43505247;  // "GRPC"
// Sixteen setting words, 23 reserved words and the state's length make 40 words; the length is at
// offset 156.
constexpr std::uint32_t kRecordBytes = 160;
// The 32-byte tag, ten setting words, 23 reserved words and the state's length, which is at offset
// 164.
constexpr std::uint32_t kOneHeaderBytes = 168;
constexpr std::uint32_t kHeaderBytes = 512;
// A 256-byte program name, the program number at 256 and the parameter count at 260; the values
// follow.
constexpr std::uint32_t kParamHeaderBytes = 264;
constexpr std::int32_t kPresetFilterIndex = 12;  // "VST Preset File  *.vsp"

std::int32_t word(const std::uint8_t* p) { return static_cast<std::int32_t>(LoadLe32(p)); }

void putWord(std::uint8_t*& p, std::int32_t v) {
    StoreLe32(p, static_cast<std::uint32_t>(v));
    p += 4;
}

// These words keep the state's length at its fixed offset. They hold -1, the value that
// takeSettings reads as not stored, so a setting placed here later can be told from one that was
// never written.
void putReserved(std::uint8_t*& p) {
    for (int i = 0; i < 23; ++i) putWord(p, -1);
}

std::int32_t currentProgram(std::int32_t slot) { return std::int32_t(VstDispatch(slot, effGetProgram)); }

std::uint32_t clampLatency(std::int32_t v) { return v < 0 ? 0 : std::min<std::uint32_t>(std::uint32_t(v), kVstLatencyLimit); }

// Room left for the state; what does not fit is saved empty.
std::uint32_t room(const std::uint8_t* at, const std::uint8_t* start) {
    // The 4 bytes on top are kept for the closing -1 word. In a capacity of 4096, a first record's
    // state starts at 192 and may take 3900 bytes.
    const auto used = static_cast<std::uint64_t>(at - start) + 4;
    const auto capacity = fxCallBlock.stateCapacity > 0 ? static_cast<std::uint64_t>(fxCallBlock.stateCapacity) : 0;
    return capacity > used ? static_cast<std::uint32_t>(std::min<std::uint64_t>(capacity - used, kVstMaxChunkBytes)) : 0;
}

// Leaves a gap for the length and fills it once the state is written. A state that does not fit
// gets length 0, and the record around it stays readable.
void putState(std::uint8_t*& p, const std::uint8_t* buffer, std::int32_t slot) {
    std::uint8_t* length = p;
    p += 4;
    const std::uint32_t n = SaveVstStateToBuffer(slot, p, room(p, buffer));
    StoreLe32(length, n);
    p += n;
}

// The saved request, the shown button and the mix thread's switch take one value together, so none
// of them sees a change still to be carried out.
void setBypass(VstPatch& p, std::int32_t bypass) {
    p.bypassRequested = p.bypassShown = bypass;
    p.bypassActive = bypass;
}

// The four settings a block may leave unstored (-1).
void takeSettings(VstPatch& p, std::int32_t notTopmost, std::int32_t disabled, std::int32_t overrideOn,
                  std::int32_t override) {
    if (notTopmost != -1) p.notTopmost = notTopmost;
    if (disabled != -1) p.disabled = disabled;
    if (overrideOn != -1) p.latencyOverrideOn = overrideOn;
    if (override != -1) p.latencyOverride = clampLatency(override);
}

// The old port is closed first, while midiPort still names it. The new number is kept even when
// the port is not opened, so saving again does not lose it; only an opened port moves the read
// position.
void takeMidiPort(std::int32_t slot, std::int32_t port) {
    VstPatch& p = vstPatches[slot];
    if (p.midiPort != -1 && p.midiPort != port) CloseSoftSynthMidiIn(p.midiPort, slot);
    SetVstMidiPort(slot, port, (p.isSynth || p.midiCapable) && port != -1 && OpenSoftSynthMidiIn(port, slot) == 0);
}

// A program number from a file reaches the plug-in only when it names one of
// its programs: plug-ins index their program table with it.
bool knownProgram(std::int32_t slot, std::int32_t program) {
    const AEffect* e = vstPatches[slot].effect;
    return e && program >= 0 && program < e->numPrograms;
}

// A program that is already current is not set again, since a plug-in may then load the program's
// own values over the state just restored.
void takeProgram(std::int32_t slot, bool stored, std::int32_t program) {
    if (stored && knownProgram(slot, program) && program != currentProgram(slot))
        VstDispatch(slot, effSetProgram, 0, program);
}

// LoadVstPresetFile reads these same offsets. The marks at 176 and 196 tell it whether the mask
// and program words behind them were stored.
void fillPresetHeader(std::uint8_t* h, std::int32_t slot, std::uint32_t length) {
    const VstPatch& p = vstPatches[slot];
    FillPluginPresetHeader(h, "VST PRESET", p.module, length);
    StoreLe32(h + 176, kMaskMark);
    StoreLe32(h + 180, VstOutputMask(slot));
    StoreLe32(h + 188, std::uint32_t(p.latencyOverrideOn));
    StoreLe32(h + 192, p.latencyOverride);
    StoreLe32(h + 196, kProgramMark);
    StoreLe32(h + 200, std::uint32_t(currentProgram(slot)));
}

}  // namespace

// Writes the plug-in's chunk when it keeps its state that way, else the name, program number and
// parameter values. Answers 0 when there is nothing to save or it does not fit; a state is never
// cut short.
std::uint32_t SaveVstStateToBuffer(std::int32_t slot, std::uint8_t* buffer, std::uint32_t capacity) {
    VstPatch& p = vstPatches[slot];
    if (!p.effect || !buffer) return 0;
    if (p.effect->flags & effFlagsProgramChunks) {
        void* chunk = nullptr;
        // Index 0 asks for the whole bank, not the current program alone. The memory stays the
        // plug-in's, so it is copied at once and not freed here.
        const std::intptr_t n = VstDispatch(slot, effGetChunk, 0, 0, &chunk);
        if (n <= 0 || std::uint64_t(n) > kVstMaxChunkBytes || std::uint64_t(n) > capacity || !chunk) return 0;
        std::memcpy(buffer, chunk, std::size_t(n));
        return std::uint32_t(n);
    }
    const std::int32_t c = std::max(p.effect->numParams, 0);
    // Counted in 64 bits, so a huge numParams cannot wrap past the checks. Ten parameters need 264
    // + 40 = 304 bytes.
    const std::uint64_t size = kParamHeaderBytes + 4ull * std::uint64_t(c);
    if (size > capacity || size > kVstMaxChunkBytes) return 0;
    char name[256] = {};
    VstDispatch(slot, effGetProgramName, 0, 0, name);
    name[255] = '\0';
    // Clears the whole name field, so the bytes behind a short name are zero and not what the
    // buffer held before.
    std::memset(buffer, 0, 256);
    std::memcpy(buffer, name, std::strlen(name));
    StoreLe32(buffer + 256, std::uint32_t(currentProgram(slot)));
    StoreLe32(buffer + 260, std::uint32_t(c));
    for (std::int32_t i = 0; i < c; ++i) {
        const float v = p.effect->getParameter ? p.effect->getParameter(p.effect, i) : 0.0f;
        std::uint32_t bits = 0;
        // The float's bits are stored as a little-endian word, so the value comes back exactly.
        std::memcpy(&bits, &v, 4);
        StoreLe32(buffer + kParamHeaderBytes + 4 * std::size_t(i), bits);
    }
    return std::uint32_t(size);
}

// With parameterFormOnly set, the data is read as name, program and values even for a plug-in that
// uses chunks. Callers set it when the block lacks the output mask's mark.
std::int32_t LoadVstStateFromBuffer(std::int32_t slot, const std::uint8_t* data, std::uint32_t length,
                                    std::int32_t parameterFormOnly) {
    VstPatch& p = vstPatches[slot];
    if (!p.effect || !data) return 1;
    if ((p.effect->flags & effFlagsProgramChunks) && !parameterFormOnly) {
        // effSetChunk takes a writable pointer, so the plug-in gets a copy and the caller's block
        // stays unchanged.
        std::vector<std::uint8_t> copy(data, data + length);
        VstDispatch(slot, effSetChunk, 0, std::intptr_t(length), copy.data());
        return 0;
    }
    const std::uint32_t c = length >= kParamHeaderBytes ? LoadLe32(data + 260) : 0;
    // The count is read only from a complete header, and the product is 64 bits wide so a damaged
    // count cannot wrap. Ten values in 300 bytes are refused, as they need 304.
    if (length < kParamHeaderBytes || kParamHeaderBytes + 4ull * c > length) {
        ShowWarning("Incorrect Preset Data Format!");
        return 1;
    }
    char name[256];
    std::memcpy(name, data, 256);
    name[255] = '\0';
    // The program is chosen first because the name and the values that follow apply to the current
    // program.
    if (knownProgram(slot, word(data + 256))) VstDispatch(slot, effSetProgram, 0, word(data + 256));
    VstDispatch(slot, effSetProgramName, 0, 0, name);
    // A block may hold fewer values than the plug-in has parameters, and the rest stay as they
    // are. More would index past the plug-in's own.
    if (std::uint32_t(std::max(p.effect->numParams, 0)) < c) {
        ShowWarning("Incorrect Preset Data Format!");
        return 1;
    }
    for (std::uint32_t i = 0; i < c; ++i) {
        const std::uint32_t bits = LoadLe32(data + kParamHeaderBytes + 4 * i);
        float v = 0;
        std::memcpy(&v, &bits, 4);
        // Parameters run from 0 to 1; a damaged word is held to that and a
        // word that is no number leaves its parameter as it was.
        if (std::isnan(v)) continue;
        v = std::clamp(v, 0.0f, 1.0f);
        if (p.effect->setParameter) p.effect->setParameter(p.effect, std::int32_t(i), v);
    }
    return 0;
}

// Instance -1 saves all patches of the module, otherwise the one patch. The length is both
// returned and left in fxCallBlock.cmdArg1.
std::int32_t SaveVstPatchState(FxModuleIndex module, std::int32_t instance, std::uint8_t* buffer) {
    // Cleared first, so each early return reports an empty state.
    fxCallBlock.cmdArg1 = 0;
    if (vstPatchCount == 0 || !buffer || module < 0 || module >= kMaxFxModules) return 0;
    std::uint8_t* p = buffer;
    if (instance == -1) {
        // The least a block takes: the 32-byte tag and the closing word.
        if (fxCallBlock.stateCapacity < 36) return 0;
        PutPluginTag(p, kAllTag);
        p += 32;
        for (std::int32_t s = 0; s < kVstPatchSlots; ++s) {
            const VstPatch& v = vstPatches[s];
            if (v.module != module) continue;
            // Stops while there is still room for the closing word. The patches from here on are
            // left out, and the block remains complete.
            if (static_cast<std::int64_t>(p - buffer) + kRecordBytes + 4 > fxCallBlock.stateCapacity) break;
            putWord(p, s);
            putWord(p, v.bypassRequested);
            putWord(p, v.channel);
            putWord(p, v.bytesPerSample);
            // On loading, a 1 here opens the editor again.
            putWord(p, v.window && plat::isWindowVisible(v.window) ? 1 : 0);
            putWord(p, v.winLeft);
            putWord(p, v.winTop);
            putWord(p, v.midiPort);
            putWord(p, std::int32_t(kMaskMark));
            putWord(p, std::int32_t(VstOutputMask(s)));
            putWord(p, v.notTopmost);
            putWord(p, v.disabled.load());
            putWord(p, v.latencyOverrideOn);
            putWord(p, std::int32_t(v.latencyOverride));
            putWord(p, std::int32_t(kProgramMark));
            putWord(p, currentProgram(s));
            putReserved(p);
            putState(p, buffer, s);
        }
        // Stands where the next record's slot number would be; the loader ends its walk on it.
        putWord(p, -1);
    } else if (instance >= 0 && instance < kVstPatchSlots && vstPatches[instance].module == module) {
        if (fxCallBlock.stateCapacity < static_cast<std::int32_t>(kOneHeaderBytes + 4)) return 0;
        const VstPatch& v = vstPatches[instance];
        PutPluginTag(p, kOneTag);
        p += 32;
        // The single form has no slot, channel, sample width or window place, since it is loaded
        // into a patch that is already open and keeps its own.
        putWord(p, v.bypassRequested);
        putWord(p, v.midiPort);
        putWord(p, std::int32_t(kMaskMark));
        putWord(p, std::int32_t(VstOutputMask(instance)));
        putWord(p, v.notTopmost);
        putWord(p, v.disabled.load());
        putWord(p, v.latencyOverrideOn);
        putWord(p, std::int32_t(v.latencyOverride));
        putWord(p, std::int32_t(kProgramMark));
        putWord(p, currentProgram(instance));
        putReserved(p);
        putState(p, buffer, instance);
        putWord(p, -1);
    } else {
        return 0;
    }
    fxCallBlock.cmdArg1 = static_cast<std::int32_t>(p - buffer);
    return fxCallBlock.cmdArg1;
}

// Answers 0 and clears fxCallBlock.cmdArg2 when the block is accepted. Instance -1 creates patches
// in the slots named by the records; any other instance changes the settings of a patch that is
// open.
std::int32_t LoadVstPatchState(FxModuleIndex module, std::int32_t instance, std::int32_t size,
                               const std::uint8_t* data) {
    // Set to refused before anything is checked, so each early return below leaves it so.
    fxCallBlock.cmdArg2 = 1;
    if (!data || size < 32 || module < 0 || module >= kMaxFxModules) return 1;
    const auto length = static_cast<std::uint32_t>(size);
    if (instance == -1) {
        if (!PluginTagIs(data, kAllTag)) return 1;
        bool seen[kVstPatchSlots] = {};
        std::uint32_t at = 32;
        for (std::int32_t records = 0; records < kVstPatchSlots; ++records) {
            if (at + 4 > length) break;
            const std::int32_t slot = word(data + at);
            if (slot == -1 || at + kRecordBytes > length) break;
            const std::uint32_t n = LoadLe32(data + at + 156);
            // The record's fixed part is known to fit by now, so the subtraction cannot wrap. In a
            // block of 400 bytes with the record at 32, the state may have at most 208.
            if (n > length - at - kRecordBytes) break;
            const std::uint8_t* r = data + at;
            // Moved on before the slot is judged, so a skipped record still leads to the next one.
            at += kRecordBytes + n;
            // A slot out of range, in use or repeated takes nothing of its record.
            if (slot < 0 || slot >= kVstPatchSlots || seen[slot] || vstPatches[slot].module != -1) continue;
            // Marked before the load, because a failed load sets module back to -1 and the slot
            // would look free to a second record naming it.
            seen[slot] = true;
            VstPatch& v = vstPatches[slot];
            const bool mask = LoadLe32(r + 32) == kMaskMark;
            v.module = module;
            setBypass(v, word(r + 4));
            v.channel = word(r + 8);
            v.bytesPerSample = word(r + 12) == 2 ? 2 : 4;
            v.winLeft = word(r + 20);
            v.winTop = word(r + 24);
            takeSettings(v, word(r + 40), word(r + 44), word(r + 48), word(r + 52));
            if (LoadVstPlugin(module, slot) != 0) {
                // Undoes what the record had set, so the slot is free again and the next patch put
                // there does not inherit its settings. The walk goes on with the next record.
                v.module = v.channel = -1;
                setBypass(v, 0);
                v.winLeft = v.winTop = 0;
                v.notTopmost = v.latencyOverrideOn = 0;
                v.disabled = 0;
                v.latencyOverride = 0;
                continue;
            }
            if (n > 0) LoadVstStateFromBuffer(slot, r + kRecordBytes, n, mask ? 0 : 1);
            // Counted only after a successful load, so failed records do not change the count.
            ++vstPatchCount;
            if (word(r + 16) == 1) ShowVstEditor(module, slot, static_cast<plat::WindowH>(-1));
            takeMidiPort(slot, word(r + 28));
            // Follows the load and the channel, because the routing walks the opened plug-in's
            // output groups and counts its tracks from that channel.
            if (mask) ApplyVstOutputMask(slot, LoadLe32(r + 36));
            // Comes after the state, so the program number kept by the host decides over the one
            // the state brought.
            takeProgram(slot, LoadLe32(r + 56) == kProgramMark, word(r + 60));
            if (at >= length) break;
        }
    } else {
        if (instance < 0 || instance >= kVstPatchSlots || !PluginTagIs(data, kOneTag)) return 1;
        if (length < kOneHeaderBytes) return 1;
        const std::uint32_t n = LoadLe32(data + 164);
        if (n > length - kOneHeaderBytes) return 1;
        VstPatch& v = vstPatches[instance];
        // The settings go only to an open effect of the module the call names; no plug-in is
        // loaded on this path.
        if (v.module == module && v.effect) {
            const bool mask = LoadLe32(data + 40) == kMaskMark;
            setBypass(v, word(data + 32));
            takeSettings(v, word(data + 48), word(data + 52), word(data + 56), word(data + 60));
            if (n > 0) LoadVstStateFromBuffer(instance, data + kOneHeaderBytes, n, mask ? 0 : 1);
            takeMidiPort(instance, word(data + 36));
            if (mask) ApplyVstOutputMask(instance, LoadLe32(data + 44));
            takeProgram(instance, LoadLe32(data + 64) == kProgramMark, word(data + 68));
        }
    }
    fxCallBlock.cmdArg2 = 0;
    return 0;
}

void SaveVstPresetFile(std::int32_t slot) {
    VstPatch& p = vstPatches[slot];
    if (p.module < 0 || !p.effect) return;
    char folder[260];
    if (!MakePluginPresetFolder(vstPresetsFolder, p.module, 256, folder)) return;
    const plat::FileH file = CreatePresetFileFromDialog(folder, kPresetFilterIndex, ".vsp", p.window);
    if (file == plat::kInvalidFile) return;
    std::vector<std::uint8_t> own;
    std::uint8_t* block = PluginPresetBlock(own, kHeaderBytes + kVstMaxChunkBytes);
    // The state goes in behind the space for the header, which is filled afterwards because it
    // carries the state's length. A state of 0 bytes leaves a file with the header alone.
    const std::uint32_t n = SaveVstStateToBuffer(slot, block + kHeaderBytes, kVstMaxChunkBytes);
    fillPresetHeader(block, slot, n);
    WritePluginPresetFile(file, block, kHeaderBytes + n);
}

void LoadVstPresetFile(std::int32_t slot) {
    VstPatch& p = vstPatches[slot];
    if (p.module < 0 || !p.effect) return;
    char folder[260];
    if (!MakePluginPresetFolder(vstPresetsFolder, p.module, 256, folder)) return;
    const plat::FileH file = OpenPresetFileFromDialog(folder, kPresetFilterIndex, ".vsp", p.window);
    UpdateAllViews();
    if (file == plat::kInvalidFile) return;
    std::uint8_t header[kHeaderBytes];
    // Passing the module here has the preset's header checked against this plug-in before a word
    // of it is used.
    if (!ReadPluginPresetHeader(file, header, p.module, "Incorrect Preset Format For This PlugIn!")) return;
    const bool mask = LoadLe32(header + 176) == kMaskMark;
    if (mask) ApplyVstOutputMask(slot, LoadLe32(header + 180));
    // -1 means the override was not stored, and the patch keeps its own. The frame count is held
    // to 0 to 999999.
    if (word(header + 188) != -1) {
        p.latencyOverrideOn = word(header + 188);
        p.latencyOverride = clampLatency(word(header + 192));
    }
    const std::uint32_t n = LoadLe32(header);
    if (n > 0) {
        std::vector<std::uint8_t> data;
        // The length comes from the file, so it is checked before memory is reserved by it.
        bool ok = n <= kVstMaxChunkBytes;
        if (ok) {
            data.resize(n);
            ok = ReadWhole(file, data.data(), n) != 0;
        }
        if (!ok) {
            plat::closeHandle(file);
            ShowWarning("Trouble Reading File!");
            return;
        }
        LoadVstStateFromBuffer(slot, data.data(), n, mask ? 0 : 1);
    }
    plat::closeHandle(file);
    const std::int32_t stored = word(header + 200);
    // A number without its mark, or outside the plug-in's programs, gives way to the current
    // program, so the call below sends no number from the file that the plug-in does not have.
    const std::int32_t program =
        LoadLe32(header + 196) == kProgramMark && knownProgram(slot, stored) ? stored : currentProgram(slot);
    VstDispatch(slot, effSetProgram, 0, program);
}
