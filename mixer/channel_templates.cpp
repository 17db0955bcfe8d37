// Channel template files (".cht"): one memory cell with its effect records.
// A file is read into scratch space and taken only when it is whole, so a
// damaged file never leaves a cell half overwritten.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/file_reads.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/program_folders.h"
#include "app/program_resources.h"
#include "app/safe_save.h"
#include "app/text_helpers.h"
#include "mixer/channel_memory.h"
#include "plugins/fx_modules.h"
#include "platform/fs/file.h"
#include "session/byte_order.h"
#include "session/undo.h"

namespace {

// The file is a fixed head of 768 bytes followed by effect records. The magic lies at 0, four
// check words at 128 to 143, the channel tag at 256, the parameter words at 272 and the effect tag
// at 752, which is 272 + 480. BuildTemplate and ParseTemplate both work from these offsets, so a
// change to one must be made in the other.
constexpr char kMagic[] = "ZUNVORKEL - VIRTUAL - CHAN TEMPLATE";
// Fifteen characters and the terminating zero fill the 16 bytes exactly, and the reader compares
// all 16, so the padding blanks count.
constexpr char kChanTag[16] = "CHAN DATA      ";
constexpr char kFxTag[16] = "FX DATA        ";
constexpr std::uint32_t kHeaderBytes = 256;
constexpr std::uint32_t kValuesAt = 272;
constexpr std::uint32_t kRecordsAt = 768;
constexpr std::uint32_t kNameBytes = 128;
constexpr std::int32_t kAllFilesFilter = 1;
constexpr const char* kFormatError = "Incorrect File Format!\nPossibly A Newer EDL Version.";
constexpr const char* kReadError = "Trouble Reading File!";

void Warn(const char* text) { ShowMessageBox(mainHwnd, text, "WARNING!", kBoxWarningFlags, 0, -1, -1); }

// The folder of the last dialog choice wins, and "Mix\" under the program folder serves until
// there is one. An empty result means the path could not be joined.
void TemplateFolder(char* folder) {
    if (lastTemplatePath[0] != '\0') {
        std::snprintf(folder, 260, "%s", lastTemplatePath);
        return;
    }
    if (!JoinPath(folder, programFolder, "Mix\\")) folder[0] = '\0';
}

// A label gives at most 23 characters. Without one the number restarts at 1 in each group: channel
// 48 becomes "Return 01" and channel 54 "Output 01". The result is then passed through
// SanitizeFileName, as labels are free text.
void DefaultName(std::int32_t channel, char* name) {
    if (channelLabels[channel][0] != '\0') std::snprintf(name, 260, "%.23s", channelLabels[channel]);
    else if (channel < 48) std::snprintf(name, 260, "Input %02d", channel + 1);
    else if (channel < 54) std::snprintf(name, 260, "Return %02d", channel - 47);
    else std::snprintf(name, 260, "Output %02d", channel - 53);
    SanitizeFileName(name);
}

bool PlainPath(std::int32_t channel, char* path) {
    char folder[260], name[260], file[272];
    TemplateFolder(folder);
    DefaultName(channel, name);
    std::snprintf(file, sizeof file, "%s.cht", name);
    return JoinPath(path, folder, file);
}

// False when the dialog was cancelled; an empty path when none could be made.
bool ChoosePath(std::int32_t channel, std::int32_t dialog, bool save, char* path) {
    // Without a dialog the path is built from the remembered folder and the channel's default
    // name, and the answer is never a cancel. This lets a run over several channels ask once and
    // put the rest beside the first file.
    if (dialog == 0) {
        if (!PlainPath(channel, path)) path[0] = '\0';
        return true;
    }
    char folder[260], name[260];
    TemplateFolder(folder);
    DefaultName(channel, name);
    std::snprintf(titleBuffer, sizeof titleBuffer, save ? "Save Chan Template File" : "Load Chan Template File");
    const std::int32_t chosen =
        save ? ShowSaveFileDialog(name, folder, commonFileFilters, kAllFilesFilter, ".cht", 1, mainHwnd, 1, -1, -1)
             : ShowOpenFileDialog(name, folder, commonFileFilters, kAllFilesFilter, ".cht", nullptr, mainHwnd, 1);
    if (chosen == 0) return false;
    std::snprintf(path, 260, "%s", save ? saveFileName : dialogFilePath);
    // Only a confirmed choice reaches this point, so a cancel keeps the old folder. The full path
    // is copied first and then cut down to its folder.
    std::snprintf(lastTemplatePath, sizeof lastTemplatePath, "%s", path);
    StripFileName(lastTemplatePath);
    return true;
}

void PutWord(std::vector<std::uint8_t>& out, std::int32_t v) {
    std::uint8_t b[4];
    StoreLe32(b, static_cast<std::uint32_t>(v));
    out.insert(out.end(), b, b + 4);
}

// The head is allocated as zeros and filled in place, so gaps and the rest of the magic's 128
// bytes read as zero. Records are then appended, and a module word of -1 ends them even when there
// are none.
std::vector<std::uint8_t> BuildTemplate(const ChannelMemoryCell& cell) {
    std::vector<std::uint8_t> out(kRecordsAt, 0);
    std::memcpy(out.data(), kMagic, sizeof kMagic - 1);
    StoreLe32(out.data() + 128, 10);
    StoreLe32(out.data() + 132, kChannelParams);
    StoreLe32(out.data() + 136, kChannelParams * 4);
    StoreLe32(out.data() + 140, static_cast<std::uint32_t>(cell.kind));
    std::memcpy(out.data() + kHeaderBytes, kChanTag, 16);
    for (std::int32_t p = 0; p < kChannelParams; ++p)
        StoreLe32(out.data() + kValuesAt + 4 * p, static_cast<std::uint32_t>(cell.values.params[p]));
    std::memcpy(out.data() + kValuesAt + 480, kFxTag, 16);
    // The first slot holding -1 ends the cell's chain, and slots behind it are not written.
    for (std::int32_t i = 0; i < kCellFxSlots && cell.fx[i].module != -1; ++i) {
        const CellFxEntry& e = cell.fx[i];
        PutWord(out, e.module);
        PutWord(out, e.patchPoint);
        char name[kNameBytes] = {};
        // At most 127 characters are copied into a zeroed buffer, so the name keeps the terminator
        // that ParseTemplate insists on. A module number out of range is written with an empty
        // name.
        if (e.module >= 0 && e.module < kMaxFxModules) std::strncpy(name, fxModules.displayName[e.module], kNameBytes - 1);
        out.insert(out.end(), name, name + kNameBytes);
        // An entry without state, or a cell without a state buffer, gets size 0, and the next
        // record follows directly.
        const bool state = e.stateOffset >= 0 && cell.states != nullptr;
        PutWord(out, state ? e.stateSize : 0);
        if (state) out.insert(out.end(), cell.states + e.stateOffset, cell.states + e.stateOffset + e.stateSize);
    }
    PutWord(out, -1);
    return out;
}

// The stored number is only a hint, since the module list may differ from the one the file was
// written with. It is tried first so that among modules of the same name the original number is
// kept; otherwise the first match is taken, ignoring case.
std::int32_t FindModuleByName(std::int32_t stored, const char* name) {
    if (stored >= 0 && stored < fxModuleCount && strcasecmp(fxModules.displayName[stored], name) == 0) return stored;
    for (std::int32_t m = 0; m < fxModuleCount && m < kMaxFxModules; ++m)
        if (strcasecmp(fxModules.displayName[m], name) == 0) return m;
    return -1;
}

// Short means bytes are missing and leads to the read error text; Format means the content does
// not fit and leads to the format error text.
enum class Parse { Ok, Short, Format };

// Into the staging cell, whose states go to the scratch buffer.
Parse ParseTemplate(const std::vector<std::uint8_t>& bytes, ChannelMemoryCell& staged, std::uint8_t* states) {
    const std::uint8_t* b = bytes.data();
    const std::size_t size = bytes.size();
    // The check words end at byte 144, so nothing before the next size check may read beyond that.
    if (size < 144) return Parse::Short;
    // The extra byte keeps the string terminated even if all 128 bytes from the file are nonzero.
    char magic[129] = {};
    std::memcpy(magic, b, 128);
    if (strcasecmp(magic, kMagic) != 0) return Parse::Format;
    const auto word = [b](std::size_t at) { return static_cast<std::int32_t>(LoadLe32(b + at)); };
    if (word(128) > 11 || word(132) != kChannelParams || word(136) != 4 * kChannelParams) return Parse::Format;
    staged.kind = word(140);
    if (staged.kind < 0 || staged.kind > 2) return Parse::Format;
    if (size < kRecordsAt) return Parse::Short;
    if (std::memcmp(b + kHeaderBytes, kChanTag, 16) != 0) return Parse::Format;
    for (std::int32_t p = 0; p < kChannelParams; ++p) staged.values.params[p] = word(kValuesAt + 4 * p);
    if (std::memcmp(b + kValuesAt + 480, kFxTag, 16) != 0) return Parse::Format;
    std::size_t at = kRecordsAt;
    std::int32_t slot = 0, records = 0;
    staged.statesUsed = 0;
    for (;;) {
        if (at + 4 > size) return Parse::Short;
        const std::int32_t module = word(at);
        if (module == -1) break;
        // Every record counts here, also one whose module is not found, so slot stays below
        // kCellFxSlots when an entry is filled.
        if (++records > kCellFxSlots) return Parse::Format;
        if (at + 8 + kNameBytes + 4 > size) return Parse::Short;
        const std::int32_t point = word(at + 4);
        char name[kNameBytes];
        std::memcpy(name, b + at + 8, kNameBytes);
        // FindModuleByName reads the name as a string, so one without a zero in its 128 bytes is
        // refused first.
        if (std::memchr(name, 0, kNameBytes) == nullptr) return Parse::Format;
        const std::int32_t stateSize = word(at + 8 + kNameBytes);
        // Moves past the fixed 140 bytes to the state. For the first record at 768 the name is at
        // 776, the size at 904 and the state at 908; with 100 bytes of state the next record
        // starts at 1008.
        at += 8 + kNameBytes + 4;
        if (stateSize < 0 || static_cast<std::uint32_t>(stateSize) > kCellStateBytes) return Parse::Format;
        if (at + static_cast<std::uint32_t>(stateSize) > size) return Parse::Short;
        const std::int32_t found = FindModuleByName(module, name);
        if (found >= 0) {
            // A module found nowhere leaves its slot to the next record.
            CellFxEntry& e = staged.fx[slot++];
            e = {found, point, -1, 0};
            // Each state is stored behind its own 4-byte length, and stateOffset points past that
            // length. States of 100 and 50 bytes get offsets 4 and 108 and leave statesUsed at
            // 158. A state that no longer fits is dropped, but its module stays in the chain with
            // offset -1. The sum is taken in 64 bits so it cannot wrap.
            if (stateSize > 0 && std::uint64_t{staged.statesUsed} + std::uint32_t(stateSize) + 4 <= kCellStateBytes) {
                std::memcpy(states + staged.statesUsed, &stateSize, 4);
                std::memcpy(states + staged.statesUsed + 4, b + at, std::uint32_t(stateSize));
                e.stateOffset = static_cast<std::int32_t>(staged.statesUsed + 4);
                e.stateSize = stateSize;
                staged.statesUsed += std::uint32_t(stateSize) + 4;
            }
        }
        // The state is skipped in the file whether or not it was kept, or the next record would be
        // read from the wrong place.
        at += static_cast<std::uint32_t>(stateSize);
    }
    staged.fx[slot].module = -1;
    return Parse::Ok;
}

}  // namespace

// Writes what the cell already holds, so the caller stores the channel there first; the channel
// number serves only for the default file name.
std::int32_t WriteChannelTemplate(std::int32_t channel, std::int32_t cellIndex, std::int32_t dialog) {
    if (channel < 0 || channel >= kMixerChannels || cellIndex < 0 || cellIndex >= kMemoryCells) return kTemplateFailed;
    char path[260];
    if (!ChoosePath(channel, dialog, true, path)) return kTemplateCancelled;
    if (path[0] == '\0') return kTemplateFailed;
    const std::vector<std::uint8_t> bytes = BuildTemplate(channelMemoryCells[cellIndex]);
    ReplacingFile save;
    if (BeginFileReplacing(save, path) != kSaveDone) {
        Warn("Trouble Creating Or Opening File For Write Operation!\nCheck Track Label For Illegal FileName "
             "Characters.\nMake Sure There Is Enough Disk Space For The Operation.");
        return kTemplateFailed;
    }
    WriteReplacing(save, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    if (FinishFileReplacing(save) != kSaveDone) {
        Warn("Trouble Writing File!");
        return kTemplateFailed;
    }
    return kTemplateDone;
}

// Parsing goes to a staging cell and the scratch buffer, and the target cell takes the result only
// after Parse::Ok. The caller still has to recall the cell to the channel.
std::int32_t ReadChannelTemplate(std::int32_t channel, std::int32_t cellIndex, std::int32_t dialog) {
    if (channel < 0 || channel >= kMixerChannels || cellIndex < 0 || cellIndex >= kMemoryCells) return kTemplateFailed;
    ChannelMemoryCell& cell = channelMemoryCells[cellIndex];
    char path[260];
    if (!ChoosePath(channel, dialog, false, path)) return kTemplateCancelled;
    std::vector<std::uint8_t> bytes;
    // The largest file the parser could accept: the head, every slot with a full state, and the
    // end word.
    constexpr std::uint64_t kLargest = kRecordsAt + kCellFxSlots * (8 + kNameBytes + 4 + std::uint64_t{kCellStateBytes}) + 4;
    const std::int32_t read = path[0] != '\0' ? ReadWholeFile(path, plat::kShareRead, kLargest, bytes) : kWholeFileNotOpened;
    if (read == kWholeFileNotOpened) {
        // A file that cannot be opened, or an empty path, empties the cell's effect chain but
        // keeps its values and kind. A file that fails in parsing leaves the cell as it was.
        cell.fx[0].module = -1;
        if (dialog != 0) Warn("Trouble Opening File!\n(File Possibly No Longer Exists)");
        return kTemplateFailed;
    }
    static ChannelMemoryCell staged;
    // The staging cell is static, so it is reset here to keep entries of an earlier file out of
    // this one.
    staged = ChannelMemoryCell{};
    const Parse result = read != kWholeFileRead || channelStateScratch == nullptr
                             ? Parse::Short
                             : ParseTemplate(bytes, staged, channelStateScratch);
    if (result != Parse::Ok) {
        Warn(result == Parse::Format ? kFormatError : kReadError);
        return kTemplateFailed;
    }
    // Fields are copied one by one so that the cell keeps its own states pointer. The state
    // offsets are relative to the start of the buffer, so they hold after the bytes are copied
    // from scratch.
    cell.values = staged.values;
    cell.kind = staged.kind;
    std::memcpy(cell.fx, staged.fx, sizeof cell.fx);
    if (cell.states != nullptr) std::memcpy(cell.states, channelStateScratch, staged.statesUsed);
    cell.statesUsed = cell.states != nullptr ? staged.statesUsed : 0;
    return kTemplateDone;
}

void StoreChannelsToFiles(std::int32_t channel) {
    if (channel < 0 || channel >= kMixerChannels) return;
    // An unselected channel is handled alone; a selected one stands for the whole selection. Cell
    // 0 is the transfer cell in both cases, so its former content is lost.
    if (mixerSelection[channel] == 0) {
        StoreChannelToCell(channel, 0, kSectionAll);
        WriteChannelTemplate(channel, 0, 1);
        return;
    }
    bool first = true;
    for (std::int32_t c = 0; c < kMixerChannels; ++c) {
        if (mixerSelection[c] == 0) continue;
        StoreChannelToCell(c, 0, kSectionAll);
        // Only the first file asks for a path, so only there can a cancel end the run. A failed
        // write goes on to the next channel.
        if (WriteChannelTemplate(c, 0, first ? 1 : 0) == kTemplateCancelled) return;
        first = false;
    }
}

void RecallChannelsFromFiles(std::int32_t channel) {
    if (channel < 0 || channel >= kMixerChannels) return;
    std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "_Recall-File-To-Chan");
    // One undo state is saved ahead of all recalls, so it covers the whole selection; it is saved
    // even if the dialog is then cancelled.
    SaveEdlUndoState(0, 2);
    if (mixerSelection[channel] == 0) {
        if (ReadChannelTemplate(channel, 0, 1) == kTemplateDone) RecallChannelFromCell(channel, 0, kSectionAll, 0);
        return;
    }
    bool first = true;
    for (std::int32_t c = 0; c < kMixerChannels; ++c) {
        if (mixerSelection[c] == 0) continue;
        const std::int32_t result = ReadChannelTemplate(c, 0, first ? 1 : 0);
        if (result == kTemplateCancelled) return;
        // A channel whose file failed is left alone, as cell 0 may still hold the channel read
        // before it.
        if (result == kTemplateDone) RecallChannelFromCell(c, 0, kSectionAll, 0);
        first = false;
    }
}
