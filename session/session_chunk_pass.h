// The walk over a session file's bytes that the session reader and the blend
// share: bounded reads of words, tags and counted records, the list groups
// ended by "END OF LIST    ", the module blocks, and the chunk readers, which
// with apply false only prove a chunk sound and step over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "plugins/fx_modules.h"
#include "session/byte_order.h"
#include "session/session_file_layout.h"
#include "session/text_fields.h"

namespace session_chunks {

// One walk over the file's bytes.
struct Pass {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = kSessionHeadBytes;
    bool apply;
    SessionReadFlags flags;
    SessionFileLayout layout;
    std::int32_t result = kReadDone;
    std::int32_t remap[kMaxFxModules];
    std::int32_t recordMeters = 0;  // the count "RECORD TEMPLATE" gave
    const char* path;

    bool fail(std::int32_t why) {
        if (result == kReadDone) result = why;
        return false;
    }
    std::size_t left() const { return size - at; }
    bool has(std::uint64_t n) { return n <= left() || fail(kReadShort); }
    std::int32_t peek(std::size_t offset = 0) const { return std::int32_t(LoadLe32(data + at + offset)); }
    std::int32_t word() {
        const std::int32_t w = peek();
        at += 4;
        return w;
    }
    const std::uint8_t* take(std::size_t n) {
        const std::uint8_t* p = data + at;
        at += n;
        return p;
    }
    bool tag(const char* expected) {
        if (!has(kTagBytes)) return false;
        if (std::memcmp(data + at, expected, kTagBytes) != 0) return fail(kReadBadFormat);
        at += kTagBytes;
        return true;
    }
    bool ended() const { return at >= size; }
    // A count of records of size bytes that must all be in the file.
    bool counted(std::int32_t count, std::int64_t bytes) {
        if (count < 0) return fail(kReadBadFormat);
        return has(std::uint64_t(count) * std::uint64_t(bytes));
    }
};

template <typename T>
void fillEndRecord(T& record) {
    std::memset(static_cast<void*>(&record), 0xFF, sizeof record);
}

// Entry and automation lists keep only records that name what they may name;
// the end marker follows the last one kept.
template <typename T, typename Keep>
std::int32_t settleList(T* list, std::int32_t records, Keep keep) {
    // keep may also bring a record's words within bounds.
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i + 1 < records; ++i) {
        if (!keep(list[i])) continue;
        if (kept != i) list[kept] = list[i];
        ++kept;
    }
    fillEndRecord(list[kept]);
    return kept;
}

// A group of lists ("LAYER%.2u TRK%.2u" or its automation form) ended by
// "END OF LIST    "; the tags of the lists are never compared.
template <typename Store>
bool readListGroup(Pass& p, std::int32_t recordBytes, Store store) {
    for (;;) {
        if (!p.has(kTagBytes + 4)) return false;
        const std::int32_t count = p.peek(kTagBytes);
        if (count == -1) {
            if (!p.has(kTagBytes + 16)) return false;
            p.at += kTagBytes + 16;
            return true;
        }
        if (!p.has(kTagBytes + 16)) return false;
        p.at += kTagBytes;
        p.word();
        if (p.word() != recordBytes) return p.fail(kReadBadFormat);
        const std::int32_t layer = p.word();
        const std::int32_t index = p.word();
        if (!p.counted(count, recordBytes)) return false;
        const std::uint8_t* records = p.take(std::size_t(count) * std::size_t(recordBytes));
        if (p.apply && !store(layer, index, count, records)) return false;
    }
}

// The slots of a patch record's kind and channel (an output for kind 2); null
// for a kind or channel outside the tables.
inline FxPatchSlot* PatchSlotsOf(std::int32_t kind, std::int32_t channel) {
    if (channel < 0) return nullptr;
    if (kind == 0 && channel < 66) return prePatchSlots[channel];
    if (kind == 1 && channel < 66) return postPatchSlots[channel];
    if (kind == 2 && channel < 12) return finalResPatchSlots[channel];
    return nullptr;
}

// "FX PATCH DATA  ": each record of five words to take, up to the -1.
template <typename Take>
bool readPatchRecords(Pass& p, Take take) {
    if (!p.tag(kTagFxPatches)) return false;
    for (;;) {
        if (!p.has(4)) return false;
        if (p.peek() == -1) {
            p.at += 4;
            return true;
        }
        if (!p.has(20)) return false;
        std::int32_t r[5];
        for (std::int32_t& w : r) w = p.word();
        take(r);
    }
}

// "... Has Corrupted Data Settings!..." for a module that refused its block.
void corruptedData(const char* name);

template <typename Load>
bool readModuleBlock(Pass& p, const char* tagText, bool keep, Load load) {
    if (!p.tag(tagText) || !p.has(kModuleNameBytes + 4)) return false;
    char name[kModuleNameBytes];
    std::memcpy(name, p.take(kModuleNameBytes), sizeof name);
    TerminateTextField(name, sizeof name);
    const std::int32_t size = p.word();
    if (!p.counted(size, 1) || !p.has(std::uint64_t(size) + 4)) return false;
    const std::uint8_t* block = p.take(std::size_t(size));
    p.word();
    if (p.apply && !keep && load(block, size) != 0) corruptedData(name);
    return true;
}

bool readFormat(Pass& p);
bool readSoundFiles(Pass& p);
bool readRegions(Pass& p);
bool readEntryLists(Pass& p);
bool readTrackOrderAndLayers(Pass& p);
bool readMixerBanks(Pass& p);
bool readTextures(Pass& p);
bool readGroupNames(Pass& p);
bool readAutomationLists(Pass& p);
bool readFxStates(Pass& p);
bool readFxPatches(Pass& p);
bool readBuildMix(Pass& p);
bool readTimeline(Pass& p);
bool readLocates(Pass& p);
bool readLibrary(Pass& p);
bool readCtrlTrack(Pass& p);
bool readRecordTemplate(Pass& p);
bool readTempo(Pass& p);
bool readRecordOffsets(Pass& p);
bool readMixerGroups(Pass& p);

}  // namespace session_chunks
