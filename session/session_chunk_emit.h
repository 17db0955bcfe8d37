// The emitter that assembles a session or template file in the shared
// session I/O buffer in front of the file being replaced, and the chunk
// bodies both files share.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/program_resources.h"
#include "app/safe_save.h"
#include "plugins/fx_modules.h"
#include "session/byte_order.h"
#include "session/session_file_layout.h"

namespace session_chunks {

inline constexpr std::size_t kFlushMargin = 8192;

// The buffer in front of the file being replaced.
struct Emitter {
    ReplacingFile out;
    std::uint8_t* buffer = nullptr;
    std::size_t fill = 0;
    bool failed = false;

    std::size_t limit() const { return sessionIoBufferSize - kFlushMargin; }

    void flush() {
        if (!failed && fill != 0 && WriteReplacing(out, buffer, std::uint32_t(fill)) != kSaveDone) failed = true;
        fill = 0;
    }
    void flushWhenFull() {
        if (fill >= limit()) flush();
    }
    void bytes(const void* data, std::size_t count) {
        if (fill + count > limit()) flush();
        if (count > limit()) {
            if (!failed && WriteReplacing(out, data, std::uint32_t(count)) != kSaveDone) failed = true;
            return;
        }
        std::memcpy(buffer + fill, data, count);
        fill += count;
    }
    // Room for a chunk that its owner fills in place; count stays within the limit.
    std::uint8_t* reserve(std::size_t count) {
        if (fill + count > limit()) flush();
        std::uint8_t* at = buffer + fill;
        fill += count;
        return at;
    }
    void word(std::int32_t value) {
        std::uint8_t le[4];
        StoreLe32(le, std::uint32_t(value));
        bytes(le, 4);
    }
    void words(const std::int32_t* values, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) word(values[i]);
    }
    void tag(const char* text) { bytes(text, kTagBytes); }
    // A text in a zero-filled field.
    void field(const char* text, std::size_t size) {
        char zeroed[kPathFieldBytes] = {};
        std::size_t n = std::min(std::strlen(text), size - 1);
        std::memcpy(zeroed, text, n);
        bytes(zeroed, size);
    }
    // Where a module may put its block: behind the buffer's fill.
    std::uint8_t* room() { return buffer + fill; }
    std::size_t roomBytes() const { return limit() - fill; }
};

// A module's data block behind its name and size; the module writes it into
// the buffer itself.
template <typename Save>
void emitModuleBlock(Emitter& out, const char* name, Save save) {
    out.flush();
    out.field(name, kModuleNameBytes);
    const std::size_t sizeAt = out.fill;
    out.word(0);
    std::int32_t size = save(out.room(), out.roomBytes());
    if (size < 0 || std::size_t(size) > out.roomBytes()) size = 0;
    StoreLe32(out.buffer + sizeAt, std::uint32_t(size));
    out.fill += std::size_t(size);
}


// "FX PARAM DATA  " with every active module's state, and its -1.
void EmitFxStates(Emitter& out, const char* statePath);
// "FX PATCH DATA  ": the occupied slots of every channel and output, and -1.
void EmitFxPatches(Emitter& out);
void EmitRecordTemplate(Emitter& out);
void EmitRecordOffsets(Emitter& out);
void EmitMixerGroups(Emitter& out);
void EmitSignalFlow(Emitter& out);

}  // namespace session_chunks
