// The MIDI-control template ".mct": the control-in and control-out maps of the
// control surfaces in one file, each map written up to its end entry.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/file_reads.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/program_resources.h"
#include "app/safe_save.h"
#include "app/text_helpers.h"
#include "app/view_management.h"
#include "mixer/ctrl_surfaces.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "session/byte_order.h"
#include "session/session_file_layout.h"
#include "session/templates.h"
#include "session/text_fields.h"
#include "sync/time_formats.h"

namespace {

// Saves the control-in and control-out maps to one file, loads them back and empties them. Writing
// and reading share one layout: a head with the version, record counts and record size, then for
// each map a tag and its records, closed by an end entry whose first word is -1. Reading checks
// both chunks in memory before it overwrites the live maps, and stops control in around that step.
// The maps themselves are the shared midiControlMaps.
constexpr char kMagic[] = "ZUNVORKEL - VIRTUAL - MIDI_CONTROL TEMPLATE";
// Both tags are padded to fifteen characters plus the terminator, because kTagBytes bytes are
// copied and compared straight from these arrays whatever the length of the words in them.
constexpr char kTagIn[] = "CTRL IN DATA   ";
constexpr char kTagOut[] = "CTRL OUT DATA  ";
constexpr std::size_t kEntryBytes = sizeof(CtrlMapEntry);
constexpr std::uint64_t kLargestFile = 1u << 20;
const char* const kFilters[] = {"Midi-Control Template File  *.mct", "*.mct", nullptr};

char lastFolder[260]{};
char lastName[260]{};

// Entries before the end entry. The reader takes at most size - 1 records, the
// end entry among them, so no more are written.
std::int32_t usedEntries(const CtrlMapEntry* map, std::int32_t size) {
    // With a size of 10 the count stops at 8, so the file gets 8 entries and an end entry: 9
    // records, just what the reader accepts.
    std::int32_t n = 0;
    while (n < size - 2 && map[n].words[0] != -1) ++n;
    return n;
}

bool choose(bool save, char* path) {
    std::snprintf(titleBuffer, sizeof titleBuffer, "%s",
                  save ? "Save Midi-Control Template" : "Open Midi-Control Template");
    return ChooseTemplateFile(save, kFilters, ".mct", lastFolder, lastName, path);
}

// A map read over the start of its table; the last record read ends it.
void takeMap(const std::vector<std::uint8_t>& bytes, std::size_t& at, std::int32_t count, CtrlMapEntry* map) {
    // The caller has checked that the tag and count records lie within bytes, and that count is at
    // least 1. Table entries past the new end keep their old contents but are no longer reached.
    at += kTagBytes;
    const std::size_t n = std::size_t(count) * kEntryBytes;
    std::memcpy(static_cast<void*>(map), bytes.data() + at, n);
    at += n;
    map[count - 1].words[0] = -1;
}

// The MIDI input's callback reads the switch on its own thread.
bool controlInActive() { return std::atomic_ref<std::int32_t>(midiControlInActive).load() != 0; }

}  // namespace

std::int32_t WriteMidiControlTemplate(const char* path) {
    char chosen[260];
    if (path == nullptr || path[0] == '\0') {
        if (!choose(true, chosen)) return 1;
    } else {
        std::snprintf(chosen, sizeof chosen, "%s", path);
    }
    std::snprintf(prefs.midiControlTemplatePath, sizeof prefs.midiControlTemplatePath, "%s", chosen);
    const std::int32_t in = usedEntries(midiControlMaps.controlIn, kCtrlInEntries);
    const std::int32_t out = usedEntries(midiControlMaps.controlOut, kCtrlOutEntries);
    // The extra 2 records are the end entries: 3 used entries in and 1 out make 6 records. The
    // zero fill also supplies the unused head bytes and the tail of each end entry.
    std::vector<std::uint8_t> file(kSessionHeadBytes + 2 * kTagBytes + std::size_t(in + out + 2) * kEntryBytes, 0);
    std::memcpy(file.data(), kMagic, sizeof kMagic - 1);
    // The record counts include the end entry, so an empty map is stored as 1 and the reader can
    // refuse anything lower.
    const std::int32_t head[] = {kSessionVersion, in + 1, std::int32_t(kEntryBytes), out + 1, std::int32_t(kEntryBytes)};
    for (std::size_t w = 0; w < std::size(head); ++w) StoreLe32(file.data() + 128 + 4 * w, std::uint32_t(head[w]));
    std::uint8_t* at = file.data() + kSessionHeadBytes;
    auto putMap = [&](const char* tag, const CtrlMapEntry* map, std::int32_t n) {
        std::memcpy(at, tag, kTagBytes);
        at += kTagBytes;
        std::memcpy(at, map, std::size_t(n) * kEntryBytes);
        at += std::size_t(n) * kEntryBytes;
        // Always a real end entry, so a full map still reads back as written.
        std::memset(at, 0xFF, 4);
        // The end entry takes a full record although only its first word is set; the next tag is
        // looked for after it.
        at += kEntryBytes;
    };
    putMap(kTagIn, midiControlMaps.controlIn, in);
    putMap(kTagOut, midiControlMaps.controlOut, out);
    if (const std::int32_t saved = WriteFileReplacing(chosen, file.data(), std::uint32_t(file.size()));
        saved != kSaveDone) {
        ShowWarning(saved == kSaveCreateFailed ? kMsgTroubleCreating : "Trouble Writing File!");
        return 1;
    }
    return 0;
}

std::int32_t ReadMidiControlTemplate(const char* path) {
    char chosen[260];
    if (path == nullptr || path[0] == '\0') {
        if (!choose(false, chosen)) return 1;
    } else {
        std::snprintf(chosen, sizeof chosen, "%s", path);
    }
    std::snprintf(prefs.midiControlTemplatePath, sizeof prefs.midiControlTemplatePath, "%s", chosen);
    std::vector<std::uint8_t> bytes;
    if (!LoadTemplateBytes(chosen, kLargestFile, bytes)) return 1;
    const char* magic = reinterpret_cast<const char*>(bytes.data());
    const std::size_t magicLength = TextFieldLength(magic, 128);
    auto word = [&](std::size_t offset) { return std::int32_t(LoadLe32(bytes.data() + offset)); };
    std::int32_t in = word(132), out = word(140);
    // The version is compared unsigned, so a negative one becomes huge and is refused like a newer
    // one. The head words can be read unchecked because LoadTemplateBytes refuses files shorter
    // than the head.
    if (magicLength != sizeof kMagic - 1 || !plat::equalNoCase(std::string_view(magic, magicLength), kMagic) ||
        std::uint32_t(word(128)) > std::uint32_t(kSessionVersion) || word(136) != std::int32_t(kEntryBytes) ||
        word(144) != std::int32_t(kEntryBytes) || in < 1 || out < 1) {
        ShowWarning(kMsgBadFormat);
        return 1;
    }
    in = std::min(in, kCtrlInEntries - 1);
    // The caps keep the copy in takeMap inside the tables.
    out = std::min(out, kCtrlOutEntries - 1);
    // The MIDI input thread matches against the control-in map while control
    // in runs: it is stopped before the map is replaced and started after.
    const bool inWasOn = controlInActive();
    // The call only flips the state, so the earlier state is kept in inWasOn and every later exit
    // has to go through restartIn.
    if (inWasOn) ToggleMidiControlIn();
    const auto restartIn = [&] {
        if (inWasOn) ToggleMidiControlIn();
    };
    const auto maps = {std::tuple{kTagIn, in, midiControlMaps.controlIn},
                       std::tuple{kTagOut, out, midiControlMaps.controlOut}};
    // Both maps are proven before either is taken: a refused template changes neither.
    std::size_t at = kSessionHeadBytes;
    for (auto [tag, count, map] : maps) {
        const std::size_t need = kTagBytes + std::size_t(count) * kEntryBytes;
        const char* refused = nullptr;
        // A wrong tag is a format fault, while a file that stops too soon is a reading fault. The
        // subtraction can't wrap: at starts within the file and advances only past bytes already
        // found present.
        if (bytes.size() - at >= kTagBytes && std::memcmp(bytes.data() + at, tag, kTagBytes) != 0)
            refused = kMsgBadFormat;
        else if (bytes.size() - at < need)
            refused = kMsgTroubleReading;
        if (refused != nullptr) {
            restartIn();
            ShowWarning(refused);
            return 1;
        }
        at += need;
    }
    at = kSessionHeadBytes;
    for (auto [tag, count, map] : maps) takeMap(bytes, at, count, map);
    restartIn();
    // Flipped twice, control out goes off and comes back on, so it ends as it was but starts again
    // with the new map.
    if (midiControlOutActive != 0) {
        ToggleMidiControlOut();
        ToggleMidiControlOut();
    }
    return 0;
}

void ClearMidiControlTemplate() {
    if (ShowMessageBox(mainHwnd, "Clear Midi-Control Template!\nAre You Sure?", "WARNING!", kBoxQuestionFlags,
                       kBoxOkCancel, -1, -1) != kAnswerOk)
        return;
    // Both directions are switched off before their maps are emptied below.
    if (controlInActive()) ToggleMidiControlIn();
    if (midiControlOutActive != 0) ToggleMidiControlOut();
    // Indexed by direction and by kind - 1, so the order here must match the kind numbers
    // ToggleMidiControlFilter takes.
    std::atomic<std::int32_t>* const filters[2][3] = {{&ctrlInFadersOff, &ctrlInMutesOff, &ctrlInSolosOff},
                                         {&ctrlOutFadersOff, &ctrlOutMutesOff, &ctrlOutSolosOff}};
    for (std::int32_t out = 0; out < 2; ++out)
        for (std::int32_t kind = 1; kind <= 3; ++kind)
            if (*filters[out][kind - 1] != 0) ToggleMidiControlFilter(out, kind);
    prefs.midiControlTemplatePath[0] = '\0';
    lastName[0] = '\0';
    // An end entry in front empties a map without wiping the rest; usedEntries then gives 0.
    midiControlMaps.controlIn[0].words[0] = -1;
    midiControlMaps.controlOut[0].words[0] = -1;
}
