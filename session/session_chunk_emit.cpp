// The chunk bodies the session file and the mix template share, written
// through one emitter in front of the file being replaced.
#include "session/session_chunk_emit.h"

#include <algorithm>

#include "engine/recording.h"
#include "mixer/mixer_params.h"
#include "session/session_tables.h"

namespace session_chunks {

// An FX slot holds a module while its index names one of the module list.
bool slotOccupied(const FxPatchSlot& slot) { return slot.module >= 0 && slot.module < fxModuleCount; }

// Writes five words for each occupied slot. The slot number is stored, so gaps survive: modules in
// slots 0 and 2 with a missing one in slot 1 give records for 0 and 2. An entry of -1 ends the
// list.
void emitPatchSlots(Emitter& out, std::int32_t kind, std::int32_t channel, const FxPatchSlot* slots) {
    for (std::int32_t s = 0; s < 64 && slots[s].module != -1; ++s) {
        if (!slotOccupied(slots[s])) {
            if (slots[s].module >= kMissingFxModule) continue;  // missing modules are left out
            break;
        }
        const std::int32_t record[5] = {kind, channel, s, slots[s].module, slots[s].instance};
        out.words(record, 5);
    }
}

// Each module is written as its index followed by its named block. Indexes are never negative, so
// the closing -1 cannot be mistaken for another module.
void EmitFxStates(Emitter& out, const char* statePath) {
    out.tag(kTagFxParams);
    for (std::int32_t i = 0; i < activeFxCount && i < kMaxFxModules && activeFxList[i] != -1; ++i) {
        const FxModuleIndex module = activeFxList[i];
        // The index selects an element of fxModules.displayName, so one out of range ends the
        // list.
        if (module < 0 || module >= kMaxFxModules) break;
        out.word(module);
        // The module saves straight into the emitter's buffer; a size that is negative or larger
        // than the room is stored as 0.
        emitModuleBlock(out, fxModules.displayName[module], [&](std::uint8_t* room, std::size_t size) {
            return SaveFxState(module, room, size, -1, statePath);
        });
        out.flush();
    }
    out.word(-1);
}

// Kinds 0, 1 and 2 mark pre, post and final output slots. The records carry no count, so the -1
// where a kind would stand ends them.
void EmitFxPatches(Emitter& out) {
    out.tag(kTagFxPatches);
    for (std::int32_t channel = 0; channel < kMixerChannels; ++channel) {
        emitPatchSlots(out, 0, channel, prePatchSlots[channel]);
        emitPatchSlots(out, 1, channel, postPatchSlots[channel]);
    }
    for (std::int32_t output = 0; output < 12; ++output) emitPatchSlots(out, 2, output, finalResPatchSlots[output]);
    out.word(-1);
}

// The clamped count is both written and used for the loop, so the number in the file matches the
// meters that follow.
void EmitRecordTemplate(Emitter& out) {
    const std::int32_t meters = std::clamp(recordTemplate.count, 0, kMaxRecordMeters);
    out.tag(kTagRecordTemplate);
    out.word(meters);
    for (std::int32_t m = 0; m < meters; ++m) {
        out.word(std::int32_t(recordTemplate.meters[m].inputWord));
        out.word(recordTemplate.meters[m].inputIndex);
    }
    out.word(-1);
}

// Stores no count of its own. The same clamp as in EmitRecordTemplate keeps the offsets matched
// one to one with its meters.
void EmitRecordOffsets(Emitter& out) {
    const std::int32_t meters = std::clamp(recordTemplate.count, 0, kMaxRecordMeters);
    out.tag(kTagRecordOffsets);
    for (std::int32_t m = 0; m < meters; ++m) out.word(recordTemplate.meters[m].trackOffset);
    out.word(-1);
}

// Both dimensions come before the data: first the member rows of all groups, then all names, each
// in a zero-filled field of fixed size.
void EmitMixerGroups(Emitter& out) {
    out.tag(kTagMixerGroups);
    out.word(kMixerGroupCount);
    out.word(kMtTrackCount);
    for (const auto& group : mixerGroups.members) out.words(group, kMtTrackCount);
    for (const auto& name : mixerGroups.names) out.field(name, kNameFieldBytes);
    out.word(-1);
}

// Has neither count nor closing -1; its length is fixed at two words for each input track.
void EmitSignalFlow(Emitter& out) {
    out.tag(kTagSignalFlow);
    for (std::int32_t c = 0; c < kInputTracks; ++c) {
        out.word(preFxBeforeEqDyn[c]);
        out.word(dynBeforeEq[c]);
    }
}

}  // namespace session_chunks
