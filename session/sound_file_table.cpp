// The sound-file table: one record per distinct path (compared without regard
// to case), found or added by FindOrAddSoundFile and named everywhere else by
// its index; each record keeps two read handles on its file and a copy of its
// header. Also the reopening of a session's files with the re-path questions
// for files that moved, the header refresh after files changed, and the byte
// swap that turns big-endian samples into little-endian ones.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/text_helpers.h"
#include "engine/region_cache.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "platform/ui/messages.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/sound_files.h"
#include "session/text_fields.h"
#include "sync/stations.h"
#include "views/multitrack.h"

char repathFolders[10][260]{};
char firstMissingPath[260]{};
std::int32_t repathPromptPending = 1;

namespace {

constexpr const char* kSkipSimilar = "\n\nPress {Ctrl} And Click OK To Skip All Similar Warnings";
constexpr const char* kUnknownFileName = "(Can Not Determine FileName)";

void warn(const char* text) {
    ShowMessageBox(mainHwnd, text, "WARNING!", kBoxWarningFlags, kBoxOk, -1, -1);
}

bool ctrlHeld() { return IsKeyDown(plat::kVkControl) != 0; }

plat::FileH openForReading(const char* path, bool buffered) {
    plat::FileH h = plat::createFile(path, plat::kGenericRead, plat::kShareRead | plat::kShareWrite,
                                     plat::kOpenExisting, buffered ? 0 : plat::kFileFlagNoBuffering);
    return h == plat::kInvalidFile ? kMissingFileHandle : h;
}

void closeHandle(plat::FileH h) {
    if (h != 0 && h != kMissingFileHandle) plat::closeHandle(h);
}

bool inUse(std::uint32_t i) { return soundFileTable[i].state == kStateSoundFile; }

// The words a record holds when its file cannot be used.
void storeUnusable(SoundFileRecord& r, std::int32_t dataOffset) {
    r.streamHandle = r.bufferedHandle = kMissingFileHandle;
    r.dataOffset = dataOffset;
    r.sizeLow = r.sizeHigh = r.dataBytes = 0;
    r.formatCode = kFormat16Stereo;
    r.sampleRate = 44100;
    r.bits = 16;
    r.channels = 2;
    r.blockAlign = 4;
}

void storeHeaderWords(SoundFileRecord& r, const SoundFileInfo& h) {
    r.dataOffset = h.dataOffset;
    r.sizeLow = h.sizeLow;
    r.sizeHigh = h.sizeHigh;
    r.dataBytes = h.dataBytes;
    r.formatCode = h.formatCode;
    r.sampleRate = h.sampleRate;
    r.bits = h.bits;
    r.channels = h.channels;
    r.blockAlign = h.blockAlign;
}

// Reads the header of the file open in handle into a fresh info.
SoundFileInfo readHeader(plat::FileH handle) {
    SoundFileInfo h{};
    h.handle = handle;
    ReadSoundFileHeader(&h);
    return h;
}

void warnFormat(const char* path, std::int32_t dataOffset, bool withSkip) {
    char text[1024];
    std::snprintf(text, sizeof text, "The File %s%s%s", path,
                  dataOffset == 0 ? "\nHas An Un-Recognized Header Type!" : "\nIs An Un-Supported File Format!",
                  withSkip ? kSkipSimilar : "");
    warn(text);
}

void fillMissingInfo(SoundFileInfo* info, bool keepPath) {
    if (!keepPath) std::snprintf(info->path, sizeof info->path, "%s", kUnknownFileName);
    info->kind = kStateSoundFile;
    info->handle = kMissingFileHandle;
    info->dataOffset = 0;
    info->sizeLow = info->sizeHigh = info->dataBytes = 0;
    info->formatCode = kFormat16Stereo;
    info->sampleRate = 44100;
    info->bits = 16;
    info->channels = 2;
    info->blockAlign = 4;
}

std::int32_t findByPath(const char* path) {
    if (!soundFileTable) return -1;
    std::size_t n = std::strlen(path);
    for (std::uint32_t i = 0; i < soundFileCapacity && soundFileTable[i].state != kTableEnd; ++i) {
        const SoundFileRecord& r = soundFileTable[i];
        if (r.state == kStateSoundFile && TextFieldLength(r.path, sizeof r.path) == n &&
            plat::equalNoCase(std::string_view(r.path, n), path))
            return std::int32_t(i);
    }
    return -1;
}

// The path after its drive root ("D:\a\b.wav" gives "a\b.wav").
const char* pathAfterRoot(const char* path) {
    char root[260];
    GetDriveRoot(path, root);
    return path + std::strlen(root);
}

void joinPath(char* out, const char* folder, const char* rest) {
    char joined[520];
    std::snprintf(joined, sizeof joined, "%s%s", folder, rest);
    CopyTextField(out, 260, joined, sizeof joined);
}

}  // namespace

std::int32_t FindOrAddSoundFile(const char* path, std::int32_t buildMissingPeaks) {
    if (std::int32_t found = findByPath(path); found >= 0) return found;
    if (!soundFileTable || GrowEditTable(kEditTableSoundFiles, std::uint32_t(soundFileCount) + 1, 0, 0) != 0) {
        warn("Max File Limit Reached!");
        return -1;
    }
    std::uint32_t slot = 0;
    while (soundFileTable[slot].state != kTableFree && soundFileTable[slot].state != kTableEnd) ++slot;
    if (soundFileTable[slot].state == kTableEnd) {
        if (slot + 1 >= soundFileCapacity && GrowEditTable(kEditTableSoundFiles, slot + 1, 0, 0) != 0) {
            warn("Max File Limit Reached!");
            return -1;
        }
        soundFileTable[slot + 1].state = kTableEnd;
    }
    SoundFileRecord& r = soundFileTable[slot];

    plat::FileH stream = openForReading(path, false);
    if (stream == kMissingFileHandle && !ctrlHeld()) {
        char text[512];
        std::snprintf(text, sizeof text, "Trouble Adding Region File To Edl!%s", kSkipSimilar);
        warn(text);
    }
    r.state = kStateSoundFile;
    std::memset(r.path, 0, sizeof r.path);
    CopyTextField(r.path, sizeof r.path, path, std::strlen(path) + 1);
    SoundFileInfo h = readHeader(stream);
    if (h.dataOffset == -1 || h.dataOffset == 0) {
        if (!ctrlHeld()) warnFormat(r.path, h.dataOffset, false);
        closeHandle(stream);
        storeUnusable(r, h.dataOffset);
    } else {
        r.streamHandle = stream;
        r.bufferedHandle = openForReading(path, true);
        storeHeaderWords(r, h);
    }
    for (std::int32_t& word : r.spare) word = -1;
    ++soundFileCount;

    if (buildMissingPeaks && r.streamHandle != kMissingFileHandle) {
        // ".wav" gives ".wpd": the extension's first character, then "pd".
        char peakPath[260];
        CopyTextField(peakPath, sizeof peakPath, r.path, sizeof r.path);
        char* dot = std::strrchr(peakPath, '.');
        char* slash = std::strrchr(peakPath, '\\');
        if (dot && (!slash || dot > slash) && dot[1] != '\0' && std::size_t(dot - peakPath) + 4 < sizeof peakPath) {
            std::memcpy(dot + 2, "pd", 3);
            if (plat::getFileAttributes(peakPath) == plat::kInvalidFileAttributes) {
                quietPeakBuild = 1;
                RefreshPeakDataFile(r.path, 1);
                quietPeakBuild = 0;
            }
        }
    }
    sessionModified = 1;
    return std::int32_t(slot);
}

std::int32_t GetSoundFileInfo(SoundFileInfo* info) {
    if (info->index == kMissingFile) {
        fillMissingInfo(info, false);
        return 0;
    }
    if (info->index < 0 || std::uint32_t(info->index) >= soundFileCapacity || !soundFileTable) {
        warn("Corrupted File Data!");
        return 1;
    }
    const SoundFileRecord& r = soundFileTable[info->index];
    if (r.state != kStateSoundFile) {
        fillMissingInfo(info, false);
        return 0;
    }
    CopyTextField(info->path, sizeof info->path, r.path, sizeof r.path);
    info->kind = kStateSoundFile;
    info->handle = r.streamHandle;
    if (r.streamHandle == kMissingFileHandle) {
        fillMissingInfo(info, true);
        return 0;
    }
    info->dataOffset = r.dataOffset;
    info->sizeLow = r.sizeLow;
    info->sizeHigh = 0;
    info->dataBytes = r.dataBytes;
    info->formatCode = r.formatCode;
    info->sampleRate = r.sampleRate;
    info->bits = r.bits;
    info->channels = r.channels;
    info->blockAlign = r.blockAlign;
    return 0;
}

std::int32_t IsSoundFileUnused(std::int32_t fileIndex) {
    if (fileIndex == kMissingFile) return 0;
    for (std::uint32_t i = 0; regionTable && i < regionCapacity && regionTable[i].state != kTableEnd; ++i) {
        if (regionTable[i].state == kStateRegion && regionTable[i].file == fileIndex) return 0;
    }
    return 1;
}

void FreeSoundFileRecord(std::int32_t fileIndex) {
    if (fileIndex < 0 || std::uint32_t(fileIndex) >= soundFileCapacity || !inUse(std::uint32_t(fileIndex)))
        return;
    SoundFileRecord& r = soundFileTable[fileIndex];
    closeHandle(r.streamHandle);
    closeHandle(r.bufferedHandle);
    std::memset(&r, 0xFF, sizeof r);
    r.state = kTableFree;
    std::int32_t* words = reinterpret_cast<std::int32_t*>(&r);
    for (std::size_t w = 0; w < sizeof r / 4; ++w) words[w] = kTableFree;
    if (soundFileCount > 0) --soundFileCount;
}

void RereadSoundFileHeader(const char* path) {
    std::int32_t i = findByPath(path);
    if (i < 0 || soundFileTable[i].streamHandle == kMissingFileHandle) return;
    SoundFileRecord& r = soundFileTable[i];
    SoundFileInfo h = readHeader(r.streamHandle);
    std::uint32_t sizeHigh = r.sizeHigh;
    storeHeaderWords(r, h);
    r.sizeHigh = sizeHigh;
}

void CloseSoundFileHandles() {
    for (std::uint32_t i = 0; soundFileTable && i < soundFileCapacity && soundFileTable[i].state != kTableEnd; ++i) {
        if (!inUse(i)) continue;
        closeHandle(soundFileTable[i].streamHandle);
        closeHandle(soundFileTable[i].bufferedHandle);
    }
}

void ResetRepathState(const char* folder) {
    for (auto& slot : repathFolders) slot[0] = '\0';
    GetDriveRoot(folder, repathFolders[0]);
    firstMissingPath[0] = '\0';
    repathPromptPending = 1;
}

std::int32_t AskRepathMissingFile(char* path, std::int32_t* attempt, plat::WindowH parent,
                                  std::int32_t isLibrary) {
    const char* referenced = isLibrary ? "\nReferenced In This Library Cannot Be Found!"
                                       : "\nReferenced In This EditList Cannot Be Found!";
    const char* browseHint = "\n\nPress {Shft} And Click OK To Browse For File";
    char text[1400];
    std::int32_t browseSlot = -1;
    if (ctrlHeld() || *attempt >= 10 || *attempt < 0) return 0;
    if (*attempt == 0 && repathFolders[0][0] != '\0') {
        if (repathPromptPending) {
            repathPromptPending = 0;
            CopyTextField(firstMissingPath, sizeof firstMissingPath, path, 260);
            std::snprintf(text, sizeof text, "The File %s%s%s%s%s", path, referenced,
                          "\n\nClick OK To Automatically Re-Path To The EDL Drive", kSkipSimilar, browseHint);
            ShowMessageBox(parent, text, "WARNING!", kBoxWarningFlags, kBoxOk, -1, -1);
            if (IsKeyDown(plat::kVkShift)) {
                repathFolders[0][0] = '\0';
                browseSlot = 1;
            }
        }
        if (browseSlot < 0) {
            char candidate[260];
            joinPath(candidate, repathFolders[0], pathAfterRoot(path));
            std::memcpy(path, candidate, 260);
            *attempt = 1;
            return 1;
        }
    } else {
        if (*attempt == 0) *attempt = 1;
        if (repathFolders[*attempt][0] != '\0') {
            char name[260];
            GetFileNamePart(path, name);
            char candidate[260];
            joinPath(candidate, repathFolders[*attempt], name);
            std::memcpy(path, candidate, 260);
            *attempt += 1;
            return 1;
        }
        if (plat::equalNoCase(path, firstMissingPath)) return 0;
        std::snprintf(text, sizeof text, "The File %s%s%s%s", path, referenced, kSkipSimilar, browseHint);
        ShowMessageBox(parent, text, "WARNING!", kBoxWarningFlags, kBoxOk, -1, -1);
        if (!IsKeyDown(plat::kVkShift)) return 0;
        browseSlot = *attempt;
    }
    // Browse for the folder that holds it.
    char folder[260];
    char title[300];
    CopyTextField(folder, sizeof folder, path, 260);
    StripFileName(folder);
    std::snprintf(title, sizeof title, "Browse For %s", path);
    std::snprintf(titleBuffer, sizeof titleBuffer, "%s", title);
    static const char* const kAllFiles[] = {"All Files  *.*", "*.*", nullptr};
    std::int32_t x = mouseX - 200 < 0 ? 0 : mouseX - 200;
    std::int32_t y = mouseY - 200 < 0 ? 0 : mouseY - 200;
    std::int32_t chosen = BrowseForFolder(title, folder, kAllFiles, 0, parent, x, y, 1);
    RedrawMultiTrack();
    if (!chosen) return 0;
    char picked[260];
    CopyTextField(picked, sizeof picked, dialogFilePath, sizeof dialogFilePath);
    StripFileName(picked);
    AppendBackslash(picked);
    CopyTextField(repathFolders[browseSlot], 260, picked, sizeof picked);
    char name[260];
    GetFileNamePart(path, name);
    char candidate[260];
    joinPath(candidate, picked, name);
    std::memcpy(path, candidate, 260);
    *attempt = browseSlot + 1;
    return 1;
}

void ReopenSoundFiles() {
    ResetRepathState(sessionPath);
    for (std::uint32_t i = 0; soundFileTable && i < soundFileCapacity && soundFileTable[i].state != kTableEnd; ++i) {
        if (!inUse(i)) continue;
        SoundFileRecord& r = soundFileTable[i];
        std::int32_t attempt = 0;
        char candidate[260];
        CopyTextField(candidate, sizeof candidate, r.path, sizeof r.path);
        if (stationMode == 3) MapRootToHostPath(candidate);
        plat::FileH stream;
        while ((stream = openForReading(candidate, false)) == kMissingFileHandle) {
            CopyTextField(candidate, sizeof candidate, r.path, sizeof r.path);
            if (!AskRepathMissingFile(candidate, &attempt, mainHwnd, 0)) break;
            if (stationMode == 3) MapRootToHostPath(candidate);
        }
        if (stream == kMissingFileHandle) {
            r.streamHandle = r.bufferedHandle = kMissingFileHandle;
            continue;
        }
        std::memset(r.path, 0, sizeof r.path);
        CopyTextField(r.path, sizeof r.path, candidate, sizeof candidate);
        SoundFileInfo h = readHeader(stream);
        if (h.dataOffset == -1 || h.dataOffset == 0) {
            if (!ctrlHeld()) warnFormat(r.path, h.dataOffset, true);
            plat::closeHandle(stream);
            r.streamHandle = r.bufferedHandle = kMissingFileHandle;
            continue;
        }
        r.streamHandle = stream;
        r.bufferedHandle = openForReading(r.path, true);
        if (r.dataOffset == -1) storeHeaderWords(r, h);
    }
}

void RefreshSoundFileHeaders() {
    for (std::uint32_t f = 0; soundFileTable && f < soundFileCapacity && soundFileTable[f].state != kTableEnd; ++f) {
        if (!inUse(f) || soundFileTable[f].streamHandle == kMissingFileHandle) continue;
        SoundFileRecord& r = soundFileTable[f];
        SoundFileInfo h = readHeader(r.streamHandle);
        if (h.dataOffset <= 0) continue;  // a file that no longer reads keeps what was known
        std::uint32_t oldRate = r.sampleRate;
        bool rateChanged = h.sampleRate != r.sampleRate;
        bool bytesChanged = h.dataBytes != r.dataBytes;
        storeHeaderWords(r, h);
        if (!rateChanged && !bytesChanged) continue;
        std::uint32_t fileFrames = r.blockAlign ? r.dataBytes / r.blockAlign : 0;
        for (std::uint32_t g = 0; regionTable && g < regionCapacity && regionTable[g].state != kTableEnd; ++g) {
            RegionRecord& reg = regionTable[g];
            if (reg.state != kStateRegion || reg.file != std::int32_t(f)) continue;
            std::uint32_t start = reg.start, end = reg.end;
            if (rateChanged) {
                start = RescaleRounded(start, oldRate, r.sampleRate);
                end = RescaleRounded(end, oldRate, r.sampleRate);
            }
            if (start > fileFrames) start = fileFrames ? fileFrames - 1 : 0;
            if (end > fileFrames) end = fileFrames;
            if (start == reg.start && end == reg.end) continue;
            reg.start = start;
            reg.end = end;
            FreeRegionCache(std::int32_t(g));
            for (std::int32_t layer = 0; layer < kLayers; ++layer)
                for (std::int32_t track = 0; track < kInputTracks; ++track)
                    for (std::int32_t e = 0; e < mtEntryCount[layer][track]; ++e) {
                        MtEntry& entry = mtEntryLists[layer][track][e];
                        if (entry.region != std::int32_t(g)) continue;
                        std::uint32_t length = MtEntryLength(end > start ? end - start : 0, r.sampleRate,
                                                             entry.variSpeed);
                        entry.end = entry.start + length;
                    }
        }
    }
}

void RepathSoundFilesToFolder(const char* folder) {
    for (std::uint32_t i = 0; soundFileTable && i < soundFileCapacity && soundFileTable[i].state != kTableEnd; ++i) {
        if (!inUse(i)) continue;
        SoundFileRecord& r = soundFileTable[i];
        char name[260];
        char current[260];
        CopyTextField(current, sizeof current, r.path, sizeof r.path);
        GetFileNamePart(current, name);
        std::memset(r.path, 0xFF, sizeof r.path);
        char joined[260];
        joinPath(joined, folder, name);
        std::memcpy(r.path, joined, std::strlen(joined) + 1);
    }
}

void SwapSampleBytes(std::uint8_t* buffer, std::uint32_t byteCount, std::int32_t formatCode) {
    switch (formatCode) {
        case kFormatAiff16Stereo:
        case kFormatAiff16Mono:
            for (std::uint32_t i = 0; i + 1 < byteCount; i += 2) std::swap(buffer[i], buffer[i + 1]);
            break;
        case kFormatAiff20Stereo:
        case kFormatAiff20Mono:
        case kFormatAiff24Stereo:
        case kFormatAiff24Mono:
            for (std::uint32_t i = 0; i + 2 < byteCount; i += 3) std::swap(buffer[i], buffer[i + 2]);
            break;
        default:
            break;
    }
}
