// Dither tables are read through the file layer from the program's
// Configuration folder; randomness only moves read offsets, never per sample.
#include "engine/dither.h"

#include <cstdio>
#include <cstring>

#include "app/file_reads.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/program_resources.h"
#include "engine/strip_block.h"
#include "engine/transport.h"
#include "platform/base/handles.h"
#include "platform/base/time.h"
#include "platform/fs/file.h"
#include "session/byte_order.h"

// Adds low-level noise from a table to the sample blocks of up to twelve output devices. Before a
// run, LoadDitherTable fills the shared noise buffer if the type or resolution has changed, scales
// it, and gives the devices their start offsets. ApplyDither then works block by block, reading
// the table in a circle from the device's own offsets and leaving them where the next block goes
// on. The code relies on offsets staying even and below ditherTableBytes.
std::int32_t engineDitherType = 0;
std::int16_t ditherNoise[kDitherNoiseBytes / 2]{};
std::uint32_t ditherTableBytes = 0;
std::int32_t ditherLoadedType = -1;
std::int32_t ditherLoadedBits = -1;
std::int32_t ditherDisabled = 0;
DitherOffsets ditherOffsets[12]{};

namespace {

// A table is taken only where it lies past the directory, fits the buffer, holds
// whole samples and is longer than the farthest start offset.
bool UsableEntry(std::int32_t offset, std::int32_t length) {
    // The signed compare also turns away the -1 offset of a missing table. A length of 4096 is
    // refused and 4098 accepted, so the fixed right start of 4096 always falls inside.
    return offset >= static_cast<std::int32_t>(kDitherDirectoryBytes) && length > 0 &&
           length <= static_cast<std::int32_t>(kDitherNoiseBytes) && length % 2 == 0 &&
           length > static_cast<std::int32_t>(kDitherShortestTableBytes);
}

// Reads the selected table into the noise buffer; false on any failure.
bool ReadDitherTable(std::int32_t type) {
    char path[260];
    if (!ProgramFolderPath(path, "Configuration\\ZunVorkelData.dat")) return false;
    const plat::FileH file = plat::createFile(path, plat::kGenericRead, plat::kShareRead, plat::kOpenExisting,
                                              plat::kFileAttributeNormal);
    if (file == plat::kInvalidFile) return false;
    bool ok = false;
    auto* bytes = reinterpret_cast<std::uint8_t*>(ditherNoise);
    // Type 1 takes directory bytes 0-7, type 2 bytes 8-15, and so on.
    if (ReadExactly(file, bytes, kDitherDirectoryBytes) && type >= 1 &&
        type <= static_cast<std::int32_t>(kDitherDirectoryEntries)) {
        // Both words must be copied out before the second read, which overwrites the directory
        // with the table.
        const std::int32_t offset = static_cast<std::int32_t>(LoadLe32(bytes + (type - 1) * 8));
        const std::int32_t length = static_cast<std::int32_t>(LoadLe32(bytes + (type - 1) * 8 + 4));
        if (UsableEntry(offset, length) && plat::setFilePointer(file, offset, plat::kFileBegin, nullptr) &&
            ReadExactly(file, bytes, static_cast<std::uint32_t>(length))) {
            ditherTableBytes = static_cast<std::uint32_t>(length);
            ok = true;
        }
    }
    plat::closeHandle(file);
    return ok;
}

// The mask gives 0 to 4080 in steps of 16: even, so it lands on a whole sample, and shorter than
// any accepted table.
std::uint32_t CounterOffset() { return static_cast<std::uint32_t>(plat::performanceCounter()) & 0xFF0u; }

bool HasCounter() { return plat::performanceFrequency() > 0; }

std::uint32_t Advance(std::uint32_t offset, std::uint32_t by) {
    // One subtraction is enough because both terms are below the table length: with 5000 bytes,
    // 4900 + 400 = 5300 becomes 300.
    offset += by;
    return offset >= ditherTableBytes ? offset - ditherTableBytes : offset;
}

// Stages never clip; a sum past 32 bits wraps as the device conversion expects.
std::int32_t WrappingAdd(std::int32_t sample, std::int32_t noise) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(sample) + static_cast<std::uint32_t>(noise));
}

void AddNoise(std::int32_t StereoFrame::*side, StereoFrame* frames, std::uint32_t count, std::uint32_t& offset) {
    for (std::uint32_t i = 0; i < count; ++i) {
        frames[i].*side = WrappingAdd(frames[i].*side, ditherNoise[offset / 2]);
        offset += 2;
        if (offset >= ditherTableBytes) offset = 0;
    }
}

}  // namespace

void LoadDitherTable() {
    if (engineDitherType == 0) return;
    if (engineDitherType != ditherLoadedType || engineBits != ditherLoadedBits) {
        ditherDisabled = 0;
        if (!ReadDitherTable(engineDitherType)) {
            ShowWarning("Trouble Initializing Dither Data... Dither Is Disabled!");
            // The failed read may have overwritten part of the old table, so the cache is
            // forgotten and the next run reads the file again.
            ditherLoadedType = -1;
            ditherLoadedBits = -1;
            ditherDisabled = 1;
            return;
        }
        // The tables hold noise in steps of the output resolution's last bit.
        const std::int32_t shift = engineBits == 16 ? 8 : (engineBits == 20 ? 4 : 0);
        // Shifting as unsigned keeps the sign in the 16-bit result: at 16 bits, 3 becomes 768 and
        // -1 becomes -256.
        for (std::uint32_t i = 0; i < ditherTableBytes / 2; ++i)
            ditherNoise[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(ditherNoise[i]) << shift);
        ditherLoadedType = engineDitherType;
        ditherLoadedBits = engineBits;
    }
    std::uint32_t left = 0, right = 4096;
    if (HasCounter()) {
        const std::uint32_t first = CounterOffset();
        // The pause lets the counter move on so the sides start apart; if the masked values still
        // match, 0 and 4096 stay.
        plat::sleepMs(10);
        const std::uint32_t second = CounterOffset();
        if (first != second) {
            left = first;
            right = second;
        }
    }
    for (DitherOffsets& o : ditherOffsets) o = {0, left, right};
}

void ApplyDither(std::int32_t device) {
    StripBlock& block = stripBlock;
    if (engineDitherType == 0 || ditherDisabled || ditherLoadedType != engineDitherType) return;
    if (device < 0 || device >= 12 || block.frameCount == 0) return;
    DitherOffsets& o = ditherOffsets[device];
    if (prefs.ditherRandom && HasCounter()) {
        // One draw per block moves all three offsets alike, so left and right keep their distance
        // around the table.
        const std::uint32_t r = CounterOffset();
        o.common = Advance(o.common, r);
        o.left = Advance(o.left, r);
        o.right = Advance(o.right, r);
    }
    if (prefs.ditherNonCorrelated) {
        AddNoise(&StereoFrame::left, block.frames, block.frameCount, o.left);
        AddNoise(&StereoFrame::right, block.frames, block.frameCount, o.right);
        return;
    }
    // Correlated mode gives both sides of a frame the same noise value.
    for (std::uint32_t i = 0; i < block.frameCount; ++i) {
        const std::int32_t noise = ditherNoise[o.common / 2];
        block.frames[i].left = WrappingAdd(block.frames[i].left, noise);
        block.frames[i].right = WrappingAdd(block.frames[i].right, noise);
        o.common += 2;
        if (o.common >= ditherTableBytes) o.common = 0;
    }
}
