// Peak-data files: the name rule, the reducer that turns audio bytes into peak
// frames, and finding or building the peak file of the sound file shown in
// the SoundFile view. A peak file whose build failed or was cancelled is
// deleted, and one whose size does not fit its sound file is built again, so
// the views never draw from a partial file, nor from one built from a sound
// file cut after it was opened; a peak path is never the sound file's own,
// because a rebuild deletes the peak path first. A file of the wrong size
// under the peak name may be anything of the user's: it is moved aside under
// a free name, never deleted or overwritten.
#include "session/peak_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/program_resources.h"
#include "app/text_helpers.h"
#include "engine/vector_loops.h"
#include "platform/base/errors.h"
#include "platform/base/handles.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "session/sound_files.h"
#include "session/text_fields.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

PeakReducerSlot peakReducers[kPeakReducerSlots]{};
std::int32_t (*pollUserAbort)() = PollUserAbort;

namespace {

constexpr std::uint32_t kWriteThreshold = 0xE000;
constexpr std::uint32_t kReadBlockBytes = 0x30000;

std::uint8_t reducerBuffers[kPeakReducerSlots][kPeakReducerBufferBytes];

// The reduced layout of a code, or null when peaks are not kept for it.
const SampleFormat* reducedFormat(std::int32_t code) {
    const SampleFormat* f = FindSampleFormat(code);
    return f != nullptr && f->playable ? f : nullptr;
}

std::uint32_t absolute(std::int32_t v) { return v < 0 ? 0u - std::uint32_t(v) : std::uint32_t(v); }

// The magnitude a sample counts with; float samples count in 24-bit steps,
// louder than full scale too.
template <SampleEncoding E, bool kWide>
inline std::uint32_t magnitude(const std::uint8_t* p) {
    if constexpr (E != SampleEncoding::Float32Le) {
        return absolute(kWide ? LoadSampleWide<E>(p) : LoadSample<E>(p));
    } else {
        const double scaled = std::fabs(FloatSampleSteps(p));
        if (!(scaled == scaled)) return 0;  // NaN carries no level
        return scaled >= 4294967295.0 ? 0xFFFFFFFFu : std::uint32_t(scaled);
    }
}

// The largest magnitudes of frames [from, to) of a run, folded into l and r.
template <SampleEncoding E, std::uint32_t kChannels, bool kWide>
inline void peaksOf(const std::uint8_t* data, std::uint32_t from, std::uint32_t to, std::uint32_t& l,
                    std::uint32_t& r) {
    constexpr std::uint32_t kBytes = kSampleBytesOf<E>;
    for (std::uint32_t f = from; f < to; ++f) {
        const std::uint8_t* p = data + f * kBytes * kChannels;
        l = std::max(l, magnitude<E, kWide>(p));
        if constexpr (kChannels == 2) r = std::max(r, magnitude<E, kWide>(p + kBytes));
    }
}

// The largest magnitudes of a run of frames, folded into left and right; the
// frames before the data's last are read in whole words.
template <SampleEncoding E, std::uint32_t kChannels>
void peaksOfRun(const std::uint8_t* data, std::uint32_t frames, bool endsData, std::uint32_t& left,
                std::uint32_t& right) {
    if constexpr (E == SampleEncoding::Int24Le) {
        PeakMagnitudes24(data, frames * kChannels, kChannels, left, right);
        return;
    }
    std::uint32_t l = left, r = right;
    const std::uint32_t wide = endsData && frames > 0 ? frames - 1 : frames;
    peaksOf<E, kChannels, true>(data, 0, wide, l, r);
    peaksOf<E, kChannels, false>(data, wide, frames, l, r);
    left = l;
    right = r;
}

template <SampleEncoding E, std::uint32_t kChannels>
std::int32_t reduceFrames(PeakReducerSlot& s, const std::uint8_t* data, std::uint32_t frames);

bool flushSlot(PeakReducerSlot& s) {
    if (s.bufferFill == 0) return true;
    std::uint32_t done = 0;
    if (!plat::writeFile(s.destination, s.buffer, s.bufferFill, &done) || done != s.bufferFill) return false;
    s.bufferFill = 0;
    return true;
}

void warnPeakTrouble() {
    ShowWarning("Trouble Building Peak Data File!");
}

plat::FileH openShared(const char* path) {
    plat::FileH h = plat::createFile(path, plat::kGenericRead, plat::kShareRead | plat::kShareWrite,
                                     plat::kOpenExisting, 0);
    return h == plat::kInvalidFile ? 0 : h;
}

// What a peak file built in one pass from the view's file measures.
std::uint64_t expectedPeakBytes(const SoundFileInfo& info) {
    std::uint32_t frameBytes = PeakFrameBytes(info.formatCode);
    if (frameBytes == 0 || info.blockAlign == 0) return 0;
    return std::uint64_t(info.dataBytes / info.blockAlign / kPeakFrames) * frameBytes;
}

bool fitsSoundFile(plat::FileH peak) {
    std::uint64_t size = 0;
    return QueryFileSize(peak, &size) == 0 && size == expectedPeakBytes(sfView.info);
}

// The file name a mismatched file was moved to, for the progress line of the
// build that follows; empty when nothing was moved.
char movedAsideName[260] = {};

// Moves the file at path to path + ".old", or ".old2", ".old3" ... whichever is
// free first; false (the file where it was) when none can be taken.
bool moveAside(const char* path) {
    constexpr unsigned kMostTries = 999;
    char aside[260];
    for (unsigned n = 1; n <= kMostTries; ++n) {
        const int length = n == 1 ? std::snprintf(aside, sizeof aside, "%s.old", path)
                                  : std::snprintf(aside, sizeof aside, "%s.old%u", path, n);
        if (length < 0 || std::size_t(length) >= sizeof aside) return false;
        if (plat::moveFile(path, aside, 0)) {
            const char* name = std::strrchr(aside, '\\');
            std::snprintf(movedAsideName, sizeof movedAsideName, "%s", name != nullptr ? name + 1 : aside);
            return true;
        }
        if (plat::getLastError() != plat::kErrorAlreadyExists) return false;
    }
    return false;
}

// Clears the way for a build at path: a file that fits the view's sound file
// is an earlier peak file and goes; anything else is kept aside. False when
// something is there that could not be moved.
bool clearForBuild(const char* path) {
    const plat::FileH old = openShared(path);
    if (old == 0) {
        plat::deleteFile(path);  // nothing readable there, or not a file at all
        return true;
    }
    const bool earlier = fitsSoundFile(old);
    plat::closeHandle(old);
    if (!earlier) return moveAside(path);
    plat::deleteFile(path);
    return true;
}

void discard(plat::FileH h, const char* path) {
    plat::closeHandle(h);
    plat::deleteFile(path);
}

// Runs up to each peak frame's end are scanned in one loop, so the samples
// are read without a call or a switch; a finished peak frame is stored in
// the file's own layout.
template <SampleEncoding E, std::uint32_t kChannels>
std::int32_t reduceFrames(PeakReducerSlot& s, const std::uint8_t* data, std::uint32_t frames) {
    constexpr std::uint32_t kBytes = kSampleBytesOf<E>;
    constexpr std::uint32_t kFrameBytes = kBytes * kChannels;
    while (frames > 0) {
        const std::uint32_t run = std::min(frames, std::uint32_t(s.framesLeft));
        peaksOfRun<E, kChannels>(data, run, run == frames, s.peakLeft, s.peakRight);
        data += run * kFrameBytes;
        frames -= run;
        s.framesLeft -= std::int32_t(run);
        if (s.framesLeft > 0) break;
        // A caller with larger blocks than the build's still never overruns.
        if (s.bufferFill + kFrameBytes > kPeakReducerBufferBytes && !flushSlot(s)) return -1;
        StoreSampleOf(E, s.buffer + s.bufferFill, s.peakLeft);
        if constexpr (kChannels == 2) StoreSampleOf(E, s.buffer + s.bufferFill + kBytes, s.peakRight);
        s.bufferFill += kFrameBytes;
        s.peakLeft = s.peakRight = 0;
        s.framesLeft = std::int32_t(kPeakFrames);
    }
    return 0;
}

}  // namespace

std::uint32_t PeakFrameBytes(std::int32_t formatCode) {
    const SampleFormat* f = reducedFormat(formatCode);
    return f != nullptr ? f->frameBytes : 0;
}

void StartPeakReducer(std::int32_t slot, plat::FileH destination, std::int32_t formatCode,
                      std::uint32_t framesDone) {
    PeakReducerSlot& s = peakReducers[slot];
    if (s.buffer == nullptr) s.buffer = reducerBuffers[slot];
    s.framesLeft = std::int32_t(kPeakFrames - framesDone % kPeakFrames);
    s.peakLeft = s.peakRight = 0;
    s.bufferFill = 0;
    s.destination = destination;
    s.formatCode = formatCode;
}

std::int32_t ReducePeakBlock(std::int32_t slot, const std::uint8_t* data, std::uint32_t byteCount,
                             std::int32_t final) {
    if (slot < 0 || slot >= kPeakReducerSlots) return -1;
    PeakReducerSlot& s = peakReducers[slot];
    const SampleFormat* l = reducedFormat(s.formatCode);
    if (l == nullptr) return -1;
    if (s.buffer == nullptr) s.buffer = reducerBuffers[slot];
    const std::uint32_t frames = byteCount / l->frameBytes;
    std::int32_t result = 0;
    WithSampleEncoding(l->encoding, [&](auto e) {
        result = l->channels == 2 ? reduceFrames<e.value, 2>(s, data, frames) : reduceFrames<e.value, 1>(s, data, frames);
    });
    if (result != 0) return result;
    if ((final != 0 || s.bufferFill >= kWriteThreshold) && !flushSlot(s)) return -1;
    return 0;
}

bool PeakFolderPath(const char* peakPath, char* out) {
    if (prefs.peakFolder[0] == '\0') return false;
    char folder[260];
    char name[260];
    CopyTextField(folder, sizeof folder, prefs.peakFolder, sizeof prefs.peakFolder);
    AppendBackslash(folder);
    GetFileNamePart(peakPath, name);
    return JoinPath(out, folder, name);
}

bool MakePeakPath(const char* soundPath, char* peakPath) {
    char path[260];
    CopyTextField(path, sizeof path, soundPath, 260);
    std::size_t length = std::strlen(path);
    char* name = std::strrchr(path, '\\');
    name = name ? name + 1 : path;
    char* dot = std::strrchr(name, '.');
    if (name[0] == '\0') return false;
    if (dot == nullptr) {
        if (length + 3 >= sizeof path) return false;
        std::memcpy(path + length, ".pd", 4);
    } else {
        std::size_t keep = std::size_t(dot - path) + (dot[1] != '\0' ? 2 : 1);
        if (keep + 3 > sizeof path) return false;
        std::memcpy(path + keep, "pd", 3);
    }
    if (plat::equalNoCase(path, soundPath)) return false;
    std::memcpy(peakPath, path, std::strlen(path) + 1);
    return true;
}

std::int32_t OpenPeakDataFile(const char* soundPath, std::int32_t rebuild) {
    char peakPath[260];
    plat::FileH peak = 0;
    if (!MakePeakPath(soundPath, peakPath)) {
        CloseSoundFileView(1);
        warnPeakTrouble();
        return 1;
    }
    movedAsideName[0] = '\0';
    bool cleared = true;
    if (rebuild) {
        cleared = clearForBuild(peakPath);
    } else {
        peak = openShared(peakPath);
        char elsewhere[260];
        if (peak == 0 && PeakFolderPath(peakPath, elsewhere) && (peak = openShared(elsewhere)) != 0)
            std::memcpy(peakPath, elsewhere, sizeof elsewhere);
        // A file of another length is an older or broken build, or not ours.
        if (peak != 0 && !fitsSoundFile(peak)) {
            plat::closeHandle(peak);
            peak = 0;
            cleared = moveAside(peakPath);
        }
    }
    if (peak == 0 && cleared) peak = BuildPeakDataFile(peakPath);
    movedAsideName[0] = '\0';
    std::uint64_t size = 0;
    if (peak == 0 || QueryFileSize(peak, &size) != 0) {
        if (peak != 0) plat::closeHandle(peak);
        CloseSoundFileView(1);
        warnPeakTrouble();
        return 1;
    }
    sfView.peakHandle = peak;
    std::memcpy(sfView.peakPath, peakPath, sizeof peakPath);
    return 0;
}

plat::FileH BuildPeakDataFile(char* peakPath) {
    const SoundFileInfo& info = sfView.info;
    if (plat::equalNoCase(peakPath, std::string_view(info.path, TextFieldLength(info.path, sizeof info.path))))
        return 0;
    auto create = [](const char* path) {
        plat::FileH h = plat::createFile(path, plat::kGenericRead | plat::kGenericWrite,
                                         plat::kShareRead | plat::kShareWrite, plat::kCreateAlways,
                                         plat::kFileFlagWriteThrough);
        return h == plat::kInvalidFile ? plat::FileH(0) : h;
    };
    plat::FileH peak = create(peakPath);
    if (peak == 0) {
        char elsewhere[260];
        if (!PeakFolderPath(peakPath, elsewhere) || (peak = create(elsewhere)) == 0) return 0;
        std::memcpy(peakPath, elsewhere, sizeof elsewhere);
    }
    if (info.dataBytes == 0) {
        discard(peak, peakPath);
        return 0;
    }
    const bool reduced = PeakFrameBytes(info.formatCode) != 0;
    StartPeakReducer(0, peak, info.formatCode, 0);
    if (movedAsideName[0] != '\0')
        std::snprintf(progressText, sizeof progressText, "Old File Kept As %.180s - Building PeakData... {Esc} To Cancel",
                      movedAsideName);
    else
        std::snprintf(progressText, sizeof progressText, "%s", "Building PeakData... {Esc} To Cancel");
    ShowProgressBar(0, info.dataBytes);
    FlushKeyboardMessages();
    static std::uint8_t ownBlock[kReadBlockBytes];
    std::uint8_t* block = sessionIoBuffer != nullptr ? sessionIoBuffer : ownBlock;
    bool ok = plat::setFilePointer(info.handle, info.dataOffset, plat::kFileBegin, nullptr);
    for (std::uint32_t done = 0; ok && done < info.dataBytes;) {
        const std::uint32_t want = info.dataBytes - done > kReadBlockBytes ? kReadBlockBytes : info.dataBytes - done;
        std::uint32_t got = 0;
        // A file that ends early was cut after its header was read: peaks of
        // what is left would not fit the length the view shows, and the cut
        // block would go without a word.
        if (!plat::readFile(info.handle, block, want, &got) || got == 0) {
            ok = false;
            break;
        }
        done += got;
        const bool last = done >= info.dataBytes;
        if (reduced && ReducePeakBlock(0, block, got, last ? 1 : 0) != 0) ok = false;
        if (last) break;
        UpdateProgressBar(done);
        if (pollUserAbort() != 0) ok = false;
    }
    HideProgressBar();
    if (!ok) {
        discard(peak, peakPath);
        return 0;
    }
    plat::closeHandle(peak);
    peak = openShared(peakPath);
    RedrawMtTracks(-1, 0);
    return peak;
}
