// Record template files (".mrt"): a 256-byte head with the magic, version and
// entry count, then the same two chunks a session carries for the template,
// "RECORD TEMPLATE" (input word and index per entry) and "RT TRACK OFFSET"
// (the row gaps), each closed by -1. A file is read whole and taken only when
// every part of it is sound; it is written through a replacing save, so a
// failed write keeps the file that was there.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "app/interface_kit.h"
#include "app/program_resources.h"
#include "app/safe_save.h"
#include "engine/recording.h"
#include "session/byte_order.h"
#include "session/session_chunk_emit.h"
#include "session/session_file_layout.h"
#include "session/templates.h"

namespace {

constexpr char kMagic[] = "ZUNVORKEL - VIRTUAL - RECORD TEMPLATE";
constexpr std::size_t kMagicBytes = 128;
constexpr std::size_t kVersionAt = 128;
constexpr std::size_t kCountAt = 132;
constexpr std::int32_t kVersion = 10;
constexpr std::size_t kLargestFile = kSessionHeadBytes + 1024;
const char* const kFilters[] = {"All Files  *.*", "*.*", nullptr};

char templateFolder[260] = {};
char templateName[260] = {};

bool ChoosePath(bool save, const char* given, char* path) {
    if (given != nullptr && given[0] != '\0') {
        std::snprintf(path, 260, "%s", given);
        return true;
    }
    if (templateFolder[0] == '\0' &&
        std::snprintf(templateFolder, sizeof templateFolder, "%.250sMix\\", programFolder) >= int(sizeof templateFolder))
        templateFolder[0] = '\0';
    std::snprintf(titleBuffer, sizeof titleBuffer, "%s", save ? "Save Record Template File" : "Open Record Template File");
    return ChooseTemplateFile(save, kFilters, ".mrt", templateFolder, templateName, path);
}

bool KnownWord(std::uint32_t word) {
    switch (word) {
    case kRecordInputStereo:
    case kRecordInputLeft:
    case kRecordInputRight:
    case kRecordInputMixerStereo:
    case kRecordInputMixerLeft:
    case kRecordInputMixerRight: return true;
    default: return false;
    }
}

// The template the bytes hold, or false when any part of it is not sound.
bool ParseTemplate(const std::vector<std::uint8_t>& b, RecordTemplate& out) {
    if (b.size() < kSessionHeadBytes) return false;
    if (strncasecmp(reinterpret_cast<const char*>(b.data()), kMagic, sizeof kMagic - 1) != 0) return false;
    const auto version = std::int32_t(LoadLe32(b.data() + kVersionAt));
    const auto count = std::int32_t(LoadLe32(b.data() + kCountAt));
    if (version > kVersion || count < 0 || count > kMaxRecordMeters) return false;
    std::size_t at = kSessionHeadBytes;
    const std::size_t pairsEnd = at + kTagBytes + 8 * std::size_t(count) + 4;
    if (b.size() < pairsEnd || std::memcmp(b.data() + at, kTagRecordTemplate, kTagBytes) != 0) return false;
    out = RecordTemplate{};
    out.count = count;
    at += kTagBytes;
    for (std::int32_t e = 0; e < count; ++e, at += 8) {
        RecordTemplateMeter& m = out.meters[e];
        m.inputWord = LoadLe32(b.data() + at);
        m.inputIndex = std::int32_t(LoadLe32(b.data() + at + 4));
        // An entry that names no input arms with the automatic choice.
        if (!KnownWord(m.inputWord) || m.inputIndex < -1 || m.inputIndex > 127) {
            m.inputWord = std::uint32_t(-1);
            m.inputIndex = -1;
        }
    }
    at += 4;
    if (b.size() == at) return true;  // no gaps: consecutive rows
    if (b.size() < at + kTagBytes + 4 * std::size_t(count) ||
        std::memcmp(b.data() + at, kTagRecordOffsets, kTagBytes) != 0)
        return false;
    at += kTagBytes;
    for (std::int32_t e = 0; e < count; ++e, at += 4)
        out.meters[e].trackOffset = std::max(std::int32_t(LoadLe32(b.data() + at)), 0);
    return true;
}

}  // namespace

std::int32_t ReadRecordTemplate(const char* path) {
    char chosen[260];
    if (!ChoosePath(false, path, chosen)) return 1;
    std::vector<std::uint8_t> bytes;
    if (!LoadTemplateBytes(chosen, kLargestFile, bytes)) return 1;
    RecordTemplate read{};
    if (!ParseTemplate(bytes, read)) {
        ShowWarning(kMsgBadFormat);
        return 1;
    }
    recordTemplate = read;
    return 0;
}

std::int32_t WriteRecordTemplate(const char* path) {
    char chosen[260];
    if (!ChoosePath(true, path, chosen)) return 1;
    using session_chunks::Emitter;
    Emitter out;
    out.buffer = sessionIoBuffer;
    if (out.buffer == nullptr || BeginFileReplacing(out.out, chosen) != kSaveDone) {
        ShowWarning(kMsgTroubleCreating);
        return 1;
    }
    const std::int32_t count = std::clamp(recordTemplate.count, 0, kMaxRecordMeters);
    std::uint8_t head[kSessionHeadBytes] = {};
    std::memcpy(head, kMagic, sizeof kMagic - 1);
    static_assert(sizeof kMagic - 1 < kMagicBytes);
    StoreLe32(head + kVersionAt, std::uint32_t(kVersion));
    StoreLe32(head + kCountAt, std::uint32_t(count));
    out.bytes(head, sizeof head);
    out.tag(kTagRecordTemplate);
    for (std::int32_t e = 0; e < count; ++e) {
        out.word(std::int32_t(recordTemplate.meters[e].inputWord));
        out.word(recordTemplate.meters[e].inputIndex);
    }
    out.word(-1);
    session_chunks::EmitRecordOffsets(out);
    out.flush();
    if (out.failed || FinishFileReplacing(out.out) != kSaveDone) {
        if (out.failed) AbandonFileReplacing(out.out);
        ShowWarning("Trouble Writing File!");
        return 1;
    }
    return 0;
}
