// The file queries of commands 219 and 220, the "File Info" text and the
// AVI frame-rate stamp.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/base/handles.h"
#include "platform/dialogs/file_dialog.h"
#include "platform/dialogs/message_box.h"
#include "platform/fs/file.h"
#include "platform/fs/folders.h"
#include "platform/fs/paths.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "session/byte_order.h"
#include "videomodule/media_files.h"
#include "videomodule/module_startup.h"
#include "videomodule/module_dialogs.h"
#include "videomodule/video_entries.h"
#include "videomodule/video_module.h"
#include "videomodule/video_tables.h"
#include "videomodule/viewer.h"
#include "videomodule/viewer_prefs.h"

namespace ocellar {

// Fills q from the record at q.index. The result has stages: past the end only recordWord and
// pastEnd are written, and a free record sets isFree but leaves the remaining fields as the caller
// had them. Check pastEnd first, then isFree, before reading anything else.
void GetFileQuery(VideoFileQuery& q) {
    const std::int32_t end = EndIndexOfFiles();
    q.recordWord = 0;
    if (q.index < 0 || q.index >= end) {
        q.pastEnd = 1;
        return;
    }
    VideoFileRecord& f = fileTable[static_cast<std::size_t>(q.index)];
    q.pastEnd = 0;
    if (f.state == kStateFree) {
        q.isFree = 1;
        return;
    }
    q.isFree = 0;
    // The live table record, not a copy: writes through it change the table.
    q.record = &f;
    CopyText(q.path, sizeof q.path, TextOf(f.path, sizeof f.path));
    CopyText(q.compression, sizeof q.compression, CompressionName(f.fourCC));
    q.frameRate = f.frameRate;
    q.totalFrames = f.totalFrames;
    q.nativeWidth = f.nativeWidth;
    q.nativeHeight = f.nativeHeight;
    q.notOpen = f.mediaStream == 0 ? 1 : 0;
}

// The write side of the query, for the path alone; other fields of q are ignored. An index out of
// range or a record not in the kFileUsed state is passed over without any sign to the caller.
void SetFileQueryPath(const VideoFileQuery& q) {
    const std::int32_t end = EndIndexOfFiles();
    if (q.index < 0 || q.index >= end) return;
    VideoFileRecord& f = fileTable[static_cast<std::size_t>(q.index)];
    if (f.state != kFileUsed) return;
    // Clears the whole field first, so no tail of a longer old path stays behind the new one.
    std::memset(f.path, 0, sizeof f.path);
    CopyText(f.path, sizeof f.path, TextOf(q.path, sizeof q.path));
}

namespace {

// The pattern must hold exactly one conversion, and it must take a double; the argument's type
// picks the overload and nothing checks the pattern against it. Text past 63 characters is cut.
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}
std::string format(const char* pattern, std::int32_t value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}
std::string formatSize(const char* label, std::int32_t w, std::int32_t h) {
    char text[96];
    std::snprintf(text, sizeof text, "%s%i x %i", label, w, h);
    return text;
}

// Codes count from 1, so code 6 reads names[5]. Anything outside 1 to 6 gives an empty string,
// which leaves the heading it is appended to bare.
const char* surfaceFormatName(std::int32_t code) {
    static const char* const names[] = {" {RGB-32}", " {RGB-24}", " {RGB-16-565}", " {RGB-16-555}", " {YUV-UYVY}", " {YUV-YUY2}"};
    return code >= 1 && code <= 6 ? names[code - 1] : "";
}

}  // namespace

std::string FileInfoText(const VideoFileRecord& f) {
    std::string t = TextOf(f.path, sizeof f.path);
    // A nonzero frame rate selects the video layout, which returns from inside this block; a rate
    // of zero falls through to the shorter image layout below.
    if (f.frameRate != 0.0) {
        t += "\n\nVideo Stream:";
        if (f.hasVideo != 0) {
            if (f.isDv != 0) t += f.dvType1 != 0 ? "\nDV Type 1 - Interleaved" : "\nDV Type 2 - Separate Streams";
            t += "\nCompression: " + CompressionName(f.fourCC);
            t += format("\nFrameRate: %#1.3f", f.frameRate);
            // A record restored from a session keeps its stored duration when its
            // file no longer opens: one that is no length shows as none, one too
            // long for the hour count as the longest it can show.
            constexpr double kLongest = 4294967295.0 * 3600.0 + 3599.0;
            const double stored = f.duration;  // the record is packed: no reference into it
            // NaN, infinity, zero and negatives become 0 here. The upper cap also keeps hours
            // within 32 bits, since casting a larger double to unsigned is undefined.
            const double duration = std::isfinite(stored) && stored > 0.0 ? std::min(stored, kLongest) : 0.0;
            // For example, 3725.5 seconds gives 1 hour, a rest of 125.5, then 2 minutes and 5.50
            // seconds.
            const double hours = std::floor(duration / 3600.0);
            const double rest = duration - hours * 3600.0;
            const double minutes = std::floor(rest / 60.0);
            char time[96];
            std::snprintf(time, sizeof time, "\nTotal Time: %u Hrs, %u Mins, %#1.2f Secs", static_cast<unsigned>(hours),
                          static_cast<unsigned>(minutes), rest - minutes * 60.0);
            t += time;
            t += format("\nTotal Frames: %u", f.totalFrames);
            t += f.seeksByFrame != 0 ? "\nSeeking Mode: By Frames" : "\nSeeking Mode: By Time";
            t += formatSize("\nNative Size: ", f.nativeWidth, f.nativeHeight);
            t += formatSize("\nRendered Size: ", f.renderedWidth, f.renderedHeight);
        } else {
            t += "\nNone";
        }
        t += "\nOffSreenSurface Type:";
        // Taken from the display's current surface, not from the record f.
        t += surfaceFormatName(DisplaySurfaceFormat());
        t += "\n\nAudio Stream:";
        if (f.hasAudio != 0) {
            t += format("\nSampleRate: %u", f.audioRate);
            t += format("\nBit Resolution: %u", f.audioBits);
            t += format("\nChannels: %u", f.audioChannels);
        } else {
            t += "\nNone";
        }
        t += "\n\nCurrent Session Info:";
        t += format("\nFiles: %u", fileCount);
        t += format("\nClips: %u", clipCount);
        t += format("\nUnused Clips: %u", CountUnusedClips());
        t += format("\nCur Layer Sequence Entries: %u", seqCount());
        return t;
    }
    t += "\n\nImage Stream:";
    if (f.hasVideo != 0) {
        t += "\nCompression: " + CompressionName(f.fourCC);
        t += format("\nTotal Frames: %u", f.totalFrames);
        t += formatSize("\nNative Size: ", f.nativeWidth, f.nativeHeight);
        t += formatSize("\nRendered Size: ", f.renderedWidth, f.renderedHeight);
    } else {
        t += "\nNone";
    }
    t += "\n\nCurrent Session Info:";
    t += format("\nFiles: %u", fileCount);
    t += format("\nClips: %u", clipCount);
    t += format("\nSequence Entries: %u", seqCount());
    return t;
}

// Finds the file in one of two ways: in edit mode by matching the edit file's path against the
// table, otherwise from the current frame to its entry, then its clip, then the clip's file. When
// neither leads to a file, no box is shown.
void ShowFileInfo() {
    std::int32_t file = -1;
    if (viewerEditMode.load() != 0) {
        const std::int32_t end = EndIndexOfFiles();
        // The file < 0 test ends the search at the first match, so of two records with the same
        // path the lower index is shown.
        for (std::int32_t i = 0; i < end && file < 0; ++i) {
            const VideoFileRecord& f = fileTable[static_cast<std::size_t>(i)];
            // Without the empty test, an unset edit path would match a used record whose path is
            // empty.
            if (f.state == kFileUsed && !editFilePath.empty() && plat::equalNoCase(TextOf(f.path, sizeof f.path), editFilePath))
                file = i;
        }
    } else {
        VideoEntryQuery q{};
        FindEntryAt(static_cast<std::int32_t>(currentFrame.load()), q);
        if (q.pastEnd == 0 && q.beforeStart == 0) {
            ClipDescription clip;
            if (LoadClipQuery(q.clip, clip) == 0) file = clip.fileIndex;
        }
    }
    if (file < 0) return;
    plat::Point p{};
    plat::getCursorPos(p);
    ShowHostMessageBox(FileInfoText(fileTable[static_cast<std::size_t>(file)]), "File Info", kBoxInformation, kButtonsOk,
                       p.x - 100, p.y - 100);
    if (frameWindow != plat::kNoHandle) plat::setFocus(frameWindow);
}

namespace {

// Only this much of the file's start is searched; a stream header lying beyond it counts as not
// found.
constexpr std::size_t kStampReadBytes = 65536;

void systemWarning(const char* text) {
    plat::messageBox(plat::kNoHandle, text, kWarningCaption, plat::kMbSystemModal | plat::kMbIconExclamation | plat::kMbOk);
}

// The offset of the first stream header's scale word (its rate follows),
// found by walking the chunks of the header lists; 0 when there is none.
std::size_t streamScaleOffset(const std::uint8_t* data, std::size_t size) {
    // Skips the RIFF id, size and form type. With an hdrl list at 12, a 56-byte avih at 24 and an
    // strl list at 88, the walk reaches strh at 100 and returns 128. No valid result can be below
    // 40, which leaves 0 free to mean none.
    std::size_t pos = 12;
    while (pos + 8 <= size) {
        const std::uint32_t length = LoadLe32(data + pos + 4);
        if (std::memcmp(data + pos, "LIST", 4) == 0) {
            pos += 12;  // into the list: its id, size and type
            continue;
        }
        // The stamp writes the scale and rate words: they must lie inside the
        // header's own chunk, or a short one would have its neighbour overwritten.
        if (std::memcmp(data + pos, "strh", 4) == 0) return length >= 28 && pos + 8 + 28 <= size ? pos + 8 + 20 : 0;
        // Chunks are padded to even length, so 5 data bytes advance 14. The 64-bit sum keeps a
        // huge length from wrapping round to a position already passed.
        const std::uint64_t next = static_cast<std::uint64_t>(pos) + 8 + length + (length & 1u);
        if (next > size) return 0;
        pos = static_cast<std::size_t>(next);
    }
    return 0;
}

}  // namespace

// Overwrites eight bytes in place, so the file keeps its size and its other header fields. Returns
// 0 only when they were written; a cancelled prompt gives 1 just as a failure does. Once the file
// is open, every return must close it first.
std::int32_t StampAviFile(const std::string& path) {
    const plat::FileH file = plat::createFile(path, plat::kGenericRead | plat::kGenericWrite,
                                              plat::kShareRead | plat::kShareWrite, plat::kOpenExisting,
                                              plat::kFileAttributeNormal);
    if (file == plat::kInvalidFile) {
        systemWarning("File Sharing Violation!\nYou Must Close All Instances Of This File First!");
        return 1;
    }
    std::vector<std::uint8_t> data(kStampReadBytes);
    std::uint32_t got = 0;
    plat::readFile(file, data.data(), kStampReadBytes, &got);
    const bool riff = got >= 16 && std::memcmp(data.data(), "RIFF", 4) == 0 && std::memcmp(data.data() + 8, "AVI ", 4) == 0 &&
                      std::memcmp(data.data() + 12, "LIST", 4) == 0;
    const std::size_t at = riff ? streamScaleOffset(data.data(), got) : 0;
    if (at == 0) {
        plat::closeHandle(file);
        systemWarning("Not Proper Avi Format!");
        return 1;
    }
    const std::uint32_t scale = LoadLe32(data.data() + at);
    const std::uint32_t rate = LoadLe32(data.data() + at + 4);
    // A rate of 30000 over a scale of 1001 shows as 29.970; a zero scale shows as 0.000 rather
    // than dividing.
    const double current = scale != 0 ? static_cast<double>(rate) / scale : 0.0;
    std::string text = format("%#1.3f", current);
    // text goes in as the current rate and comes back as the typed one; a nonzero result leaves
    // the file untouched.
    if (ShowHostTextPrompt(PromptRectAtCursor(), "Set New File FrameRate...", "", text, 6, 0) != 0) {
        plat::closeHandle(file);
        return 1;
    }
    char* end = nullptr;
    const double r = std::min(std::strtod(text.c_str(), &end), 30.0);
    // The small addend stops a product just under a whole number from losing a thousandth to
    // floor. Typing 23.976 gives 23976, 60 is capped to 30000, and 0.0004 gives 0. A typed nan
    // fails the comparison and also ends as 0.
    const std::uint32_t stamped = r > 0.0 ? static_cast<std::uint32_t>(std::floor(r * 1000.0 + 1e-9)) : 0;
    // A rate that rounds to nothing would leave the file without a frame rate.
    if (end == text.c_str() || stamped == 0) {
        plat::closeHandle(file);
        return 1;
    }
    std::uint8_t words[8];
    // The old scale is replaced too: with 1000 here, the rate word counts thousandths of a frame
    // per second.
    StoreLe32(words, 1000);
    StoreLe32(words + 4, stamped);
    std::uint32_t done = 0;
    // The read moved the file position, so the write may run only after a successful seek back; a
    // short write counts as failure.
    const bool written = plat::setFilePointer(file, static_cast<std::int64_t>(at), plat::kFileBegin, nullptr) &&
                         plat::writeFile(file, words, sizeof words, &done) && done == sizeof words;
    plat::closeHandle(file);
    return written ? 0 : 1;
}

std::int32_t StampAviFrameRate() {
    std::string chosen;
    // Label and pattern pairs, each string ended by a zero and the list by an empty string. It is
    // an array because the embedded zeros would cut it short as ordinary text.
    const char filter[] = "All Files  *.*\0*.*\0Video Files  *.avi\0*.avi\0\0";
    if (OpenModuleFileDialog("Open Video File", filter, 2, ".avi", chosen) == 0) return 1;
    return StampAviFile(chosen);
}

}  // namespace ocellar
