// The Build Mix settings of the session, the default file names of the
// setup window, and the OK action that commits the window's edit copies and
// opens or creates every output file with its header and peak file.
#include <cstdio>
#include <cstring>

#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/program_folders.h"
#include "app/program_resources.h"
#include "app/text_helpers.h"
#include "engine/build_mix.h"
#include "engine/dither.h"
#include "engine/engine_buffers.h"
#include "engine/engine_preparation.h"
#include "engine/sound_file_writer.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "session/peak_files.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/sound_files.h"

// Keeps the Build Mix settings and run values as globals, proposes output names, and turns the
// edit copies in buildMixSetup into open writer slots. CreateBuildMixFiles first copies the
// settings and then, for a file run, asks once about existing files. Then it takes the pairs one
// by one: sound file, header, peak file, writer start. A refusal on the way closes all twelve
// slots, while the settings copied before it stay. The two naming functions touch no file; they
// build text in the caller's 260-byte buffers.
std::int32_t buildMixRate = 44100;
std::int32_t buildMixBits = 16;
std::int32_t buildMixPacking = 2;
std::int32_t buildMixDither{};
char buildMixBaseName[260]{};
std::int32_t buildMixBaseMono{};
char buildMixPath[12][260]{};
std::int32_t buildMixChannelMode[12]{};

std::int32_t buildMixTargetRow = -1;
ResamplerState buildMixConverter[12]{};
std::uint32_t buildMixStartFrame[12]{};
std::uint32_t buildMixChunkBytes = 262144;
std::uint32_t buildMixOutputSamples{};
std::uint32_t buildMixInputSamples{};

void ResetBuildMixSettings() {
    buildMixBaseName[0] = '\0';
    buildMixBaseMono = 0;
    buildMixPacking = 0;  // shown and used as packed
    for (std::int32_t d = 0; d < 12; ++d) {
        buildMixPath[d][0] = '\0';
        buildMixChannelMode[d] = kBuildMixStereo;
        // A slot with an open file keeps the format its writer was started with.
        if (blockWriters[d].outFile == 0) blockWriters[d].outFormat = 3;
    }
}

namespace {

// The text from the last "." of the file name on (none when the name has no dot).
char* ExtensionOf(char* path) {
    // Only a dot behind the last backslash counts: "C:\My.Songs\Take" has no extension, although
    // its folder name holds a dot.
    char* name = std::strrchr(path, '\\');
    name = name != nullptr ? name + 1 : path;
    return std::strrchr(name, '.');
}

void AppendText(char* out, const char* text) {
    // out must already be terminated. The result stays within 259 characters: text that doesn't
    // fit is cut, and a full buffer is left as it is.
    const std::size_t used = std::strlen(out);
    if (used < 259) std::snprintf(out + used, 260 - used, "%s", text);
}

}  // namespace

// A stored base is returned unchanged, without the record folder or "_Mix". base must not overlap
// storedBase, because snprintf can't copy between overlapping buffers.
void BuildMixDefaultBase(const char* storedBase, char* base) {
    if (storedBase != nullptr && storedBase[0] != '\0') {
        std::snprintf(base, 260, "%s", storedBase);
        return;
    }
    char from[260];
    // A bare name would follow the current folder, which every Save dialog moves:
    // the mix of an untitled session goes where its takes go.
    if (sessionPath[0] != '\0') std::snprintf(from, sizeof from, "%s", sessionPath);
    else if (!ProgramFolderPath(from, "Audio\\Untitled.wav")) std::snprintf(from, sizeof from, "%s", "Untitled.wav");
    // With a record folder only the name part of the session path is kept: "D:\Songs\Demo.ses" and
    // the folder "E:\Rec" give "E:\Rec\Demo_Mix".
    if (recordFolder[0] != '\0') {
        char name[260] = {};
        GetFileNamePart(from, name);
        std::snprintf(base, 260, "%s", recordFolder);
        AppendBackslash(base);
        AppendText(base, name);
    } else {
        std::snprintf(base, 260, "%s", from);
    }
    if (char* dot = ExtensionOf(base)) *dot = '\0';
    AppendText(base, "_Mix");
}

void BuildMixDefaultName(const char* base, std::int32_t d, std::int32_t k, std::int32_t usedCount,
                         std::int32_t targetRow, char* name) {
    std::snprintf(name, 260, "%s", base);
    char suffix[64] = {};
    if (targetRow >= 0) {
        // Used pairs take consecutive rows from the hot row on: with targetRow 5, the third used
        // pair (k = 2) belongs to row 7.
        const std::int32_t row = targetRow + k;
        // Rows past the track list become -1, which keeps the trackOrder read in bounds and leads
        // to the new-file naming below.
        const std::int32_t track = row < kMtTrackCount ? trackOrder[row] : -1;
        if (track >= 0 && track < 48) {
            if (channelLabels[track][0] != '\0') std::snprintf(suffix, sizeof suffix, "_%s", channelLabels[track]);
            else std::snprintf(suffix, sizeof suffix, "_Track%02u ", static_cast<unsigned>(track + 1));
        } else {
            // A row without an input track takes no entry: its pair's file is
            // named as a new file, so it is still found afterwards.
            targetRow = -1;
        }
    }
    // A single used pair needs no suffix to tell it apart, so its file is just the base plus
    // ".wav".
    if (targetRow < 0 && usedCount > 1) {
        const char* label = channelLabels[54 + d];
        if (label[0] != '\0') std::snprintf(suffix, sizeof suffix, "_%s", label);
        else std::snprintf(suffix, sizeof suffix, "_Dev%02u ", static_cast<unsigned>(d + 1));
    }
    // Only the suffix is sanitized. It may come from a free-text label, while the base is a full
    // path whose colon and backslashes must survive.
    SanitizeFileName(suffix);
    AppendText(name, suffix);
    AppendText(name, ".wav");
}

namespace {

constexpr char kOpenFailed[] =
    "Trouble Creating Or Opening File For Write Operation!\nCheck Track Label For Illegal FileName Characters.\n"
    "Make Sure There Is Enough Disk Space For The Operation.";

void Warn(const char* text) {
    ShowMessageBox(buildMixSetupHwnd != 0 ? buildMixSetupHwnd : mainHwnd, text, "WARNING!", kBoxWarningFlags,
                   kBoxOk, -1, -1);
}

// Zero stands for "no file", so clearing both handles makes a repeated call harmless.
void CloseSlot(std::int32_t d) {
    BlockWriterSlot& s = blockWriters[d];
    if (s.outFile != 0) plat::closeHandle(s.outFile);
    if (s.peakFile != 0) plat::closeHandle(s.peakFile);
    s.outFile = s.peakFile = 0;
}

// Closes the slots of pairs already opened in this run as well, and returns 1 for the caller to
// pass on.
std::int32_t Refuse(const char* text) {
    Warn(text);
    for (std::int32_t d = 0; d < 12; ++d) CloseSlot(d);
    return 1;
}

bool FileExists(const char* path) {
    const std::uint32_t a = plat::getFileAttributes(path);
    return a != plat::kInvalidFileAttributes && (a & plat::kFileAttributeDirectory) == 0;
}

}  // namespace

std::int32_t CreateBuildMixFiles() {
    const BuildMixSetupState& e = buildMixSetup;
    std::snprintf(buildMixBaseName, sizeof buildMixBaseName, "%.259s", e.baseName);
    buildMixBaseMono = e.baseMono;
    for (std::int32_t d = 0; d < 12; ++d) {
        std::snprintf(buildMixPath[d], sizeof buildMixPath[d], "%s", e.paths[d]);
        buildMixChannelMode[d] = e.modes[d];
        blockWriters[d].outFormat = SampleFormatFromBits(e.bits, e.modes[d] == kBuildMixMono ? 1 : 0, e.packing);
        // The handles are overwritten without being closed, so no slot may hold an open file on
        // entry. The zeros also let Refuse skip pairs that were not reached.
        blockWriters[d].outFile = blockWriters[d].peakFile = 0;
    }
    buildMixRate = e.rate;
    // Compared before buildMixBits is updated, so the buffers are only re-sized when the depth
    // changes. With mixFrames at 1024, going from 16 to 24 bits raises outputDeviceBytes from 4096
    // to 8192.
    if (e.bits != buildMixBits) {
        buildMixBits = engineBits = e.bits;
        // The device buffers follow the depth: 8 bytes a frame above 16 bits.
        const std::uint32_t frameBytes = engineBits > 16 ? 8 : 4;
        outputDeviceBytes = mixFrames * frameBytes;
        inputDeviceBytes = buildMixInputSamples * frameBytes;
        SetEngineBufferSizes();
    }
    if (e.dither != buildMixDither) buildMixDither = engineDitherType = e.dither;
    buildMixPacking = e.packing;
    // A mix to effects takes the settings but writes no files, so its slots stay empty.
    if (e.mode == kBuildMixSetupFx) return 0;

    bool append = false;
    // The first existing file decides for the whole run: one answer covers every pair. Cancel
    // leaves before any file has been opened, so nothing on disk has changed.
    for (std::int32_t d = 0; d < 12; ++d) {
        if (e.used[d] == 0 || e.modes[d] == kBuildMixNone || !FileExists(e.paths[d])) continue;
        const std::int32_t answer = ShowMessageBox(
            buildMixSetupHwnd != 0 ? buildMixSetupHwnd : mainHwnd,
            "File Already Exists!\nWould You Like To Overwrite The Existing File?\n\n(If You Answer NO, The Current File "
            "Will Be Appended)",
            "WARNING!", kBoxWarningFlags, kBoxYesNoCancel, -1, -1);
        if (answer == kAnswerCancel) return 1;
        append = answer == kAnswerNo;
        break;
    }

    for (std::int32_t d = 0; d < 12; ++d) {
        buildMixStartFrame[d] = 0;
        if (e.used[d] == 0 || e.modes[d] == kBuildMixNone) continue;
        const char* path = e.paths[d];
        // Runs before the open below, since kCreateAlways empties an existing file.
        if (!append) DeleteRegionsOfFile(path);
        // kOpenAlways also creates a missing file, so in an append run a pair without a file yet
        // simply gets a new one.
        const std::uint32_t disposition = append ? plat::kOpenAlways : plat::kCreateAlways;
        const plat::FileH out = plat::createFile(path, plat::kGenericRead | plat::kGenericWrite,
                                                 plat::kShareRead | plat::kShareWrite, disposition,
                                                 plat::kFileFlagWriteThrough);
        if (out == plat::kInvalidFile) return Refuse(kOpenFailed);
        blockWriters[d].outFile = out;
        SoundFileInfo info{};
        info.handle = out;
        ReadSoundFileHeader(&info);
        const std::int32_t format = blockWriters[d].outFormat;
        // A negative data offset refuses the file, zero leads to a fresh header, and a positive
        // one means existing audio to append to.
        if (info.dataOffset < 0) return Refuse(kOpenFailed);
        if (info.dataOffset == 0) {
            SoundFileInfo fresh{};
            fresh.handle = out;
            fresh.formatCode = format;
            fresh.sampleRate = static_cast<std::uint32_t>(buildMixRate);
            // Reading the header may have moved the pointer, so the new one is written from offset
            // 0; setEndOfFile then ends the file at the current position.
            plat::setFilePointer(out, 0, plat::kFileBegin, nullptr);
            if (WriteWaveHeader(&fresh) != 0 || !plat::setEndOfFile(out)) return Refuse(kOpenFailed);
        } else {
            // One header describes the whole file, so appended audio must match its format and
            // rate; nothing is converted to fit.
            if (info.formatCode != format) return Refuse("File Type Mismatch!");
            if (info.sampleRate != static_cast<std::uint32_t>(buildMixRate)) return Refuse("File Rate Mismatch!");
            // 1,764,000 data bytes at 4 bytes a frame are 441,000 frames. The writer is then
            // started at 441,000 % 256 = 168 frames into a peak block.
            if (info.blockAlign != 0) buildMixStartFrame[d] = info.dataBytes / info.blockAlign;
            plat::setFilePointer(out, 0, plat::kFileEnd, nullptr);
        }
        char peakPath[260] = {};
        if (!MakePeakPath(path, peakPath)) return Refuse(kOpenFailed);
        // Opened with the sound file's disposition, so both files are emptied together or kept
        // together.
        const plat::FileH peak = plat::createFile(peakPath, plat::kGenericRead | plat::kGenericWrite,
                                                  plat::kShareRead | plat::kShareWrite, disposition,
                                                  plat::kFileFlagWriteThrough);
        if (peak == plat::kInvalidFile) return Refuse(kOpenFailed);
        plat::setFilePointer(peak, 0, plat::kFileEnd, nullptr);
        // Appended frames continue the block the file ended in, so the peak
        // records stay on the file's 256-frame grid.
        StartBlockWriter(d, out, peak, format, buildMixStartFrame[d] % 256);
    }
    return 0;
}
