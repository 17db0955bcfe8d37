// Audio extraction to the MultiTrack: each video-track entry between the
// host's marks is opened in edit mode with its clip's range and extracted;
// each finished WAV file is added to the host's hot track where its entry
// starts. The run is driven by the viewer's messages on the user-interface
// thread.
#include <algorithm>

#include "platform/ui/send_post.h"
#include "videomodule/conversion.h"
#include "videomodule/file_graphs.h"
#include "videomodule/media_files.h"
#include "videomodule/video_module.h"
#include "videomodule/video_tables.h"
#include "videomodule/viewer.h"

namespace ocellar {

std::int32_t extractToMtState = 0;

namespace {

std::int32_t extractInFrame = 0, extractOutFrame = -1;
std::int32_t pieceStart = 0;
std::int32_t nextEntry = -1;
std::int32_t partCounter = 0;

// The layer's entry at index, null past the end.
const VideoSeqEntry* EntryAt(std::int32_t index) {
    if (index < 0 || index >= seqCount()) return nullptr;
    const VideoSeqEntry& e = seqTable()[std::size_t(index)];
    return e.state == -1 ? nullptr : &e;
}

// Opens the entry's clip in edit mode with the part inside the marks; false when it cannot.
bool OpenPiece(std::int32_t index) {
    ModuleHold hold(moduleLock);
    const VideoSeqEntry* e = EntryAt(index);
    if (!e || e->clip < 0 || std::size_t(e->clip) >= clipTable.size()) return false;
    const VideoClipRecord clip = clipTable[std::size_t(e->clip)];
    if (clip.fileIndex < 0 || std::size_t(clip.fileIndex) >= fileTable.size()) return false;
    const std::string path = TextOf(fileTable[std::size_t(clip.fileIndex)].path, sizeof fileTable[0].path);
    // A loaded entry's frames and its clip's may be any words: the piece is
    // cut in 64 bits and its marks held to a word.
    std::int64_t start = e->start, end = e->end, in = clip.inFrame, out = clip.outFrame;
    if (start < extractInFrame) {
        in += extractInFrame - start;
        start = extractInFrame;
    }
    extractToMtState = 1;
    if (extractOutFrame >= 0 && end > extractOutFrame) {
        out -= end - extractOutFrame;
        end = extractOutFrame;
        extractToMtState = 2;
    }
    pieceStart = std::int32_t(start);
    nextEntry = index + 1;
    if (OpenVideoOrImageFile(path.c_str(), false) != 0) return false;
    const auto inWord = [](std::int64_t f) { return std::int32_t(std::clamp<std::int64_t>(f, INT32_MIN, INT32_MAX)); };
    editInMark.store(inWord(in));
    editOutMark.store(inWord(out));
    editFrame.store(std::uint32_t(inWord(in)));
    editClip = e->clip;
    viewerEditMode.store(0);
    EnterEditMode();
    return true;
}

// Starts the piece of entry index; a piece that cannot start is skipped.
void StartPiece(std::int32_t index, std::int32_t part) {
    if (!OpenPiece(index) || ExtractAudio(true, extractRunBase, part) != 0) {
        extractDestination.clear();
        PostContinueExtraction();
    }
}

// The first entry at or after index that ends after the in mark and starts before the out mark; -1 none.
std::int32_t NextPieceFrom(std::int32_t index) {
    for (std::int32_t i = std::max(index, 0); const VideoSeqEntry* e = EntryAt(i); ++i) {
        if (extractOutFrame >= 0 && e->start >= extractOutFrame) return -1;
        if (e->end > extractInFrame) return i;
    }
    return -1;
}

}  // namespace

std::int32_t ExtractAudioToMt() {
    if (!callBlock) return 1;
    if (hotTrack < 0 || hotTrack >= inputTrackCount) {
        ShowWarning("Destination HotTrack Must Be An Input Track!");
        return 1;
    }
    if (seqCount() == 0) return 1;
    SendRequest(kRequestBlockInfo, 5);
    const std::int32_t in = SamplesToFrames(std::int32_t(callBlock->markBegin));
    const std::int32_t out = SamplesToFrames(std::int32_t(callBlock->markEnd));
    extractInFrame = in == out ? 0 : in;
    extractOutFrame = in == out ? -1 : out;
    const std::int32_t first = NextPieceFrom(0);
    if (first < 0) return 1;
    SendRequest(kRequestBlockInfo, 6);
    const std::string session = callBlock->reqText[0] ? static_cast<const char*>(callBlock->reqText[0]) : "";
    const std::size_t dot = session.rfind('.'), slash = session.rfind('\\');
    const bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    extractRunBase = (hasDot ? session.substr(0, dot) : session) + "_AudioExtract.wav";
    partCounter = 0;
    extractToMtState = 1;
    StartPiece(first, 0);
    return 0;
}

void ContinueAudioExtraction() {
    if (extractToMtState == 0 || !callBlock) return;
    if (!extractDestination.empty()) {
        static std::string placed;  // the request text must outlive the send
        placed = extractDestination;
        // The piece's start as a sample position in the block, for the add.
        FramesToSamples(pieceStart);
        callBlock->reqText[0] = placed.data();
        SendRequest(kRequestAddFile, hotTrack);
        extractDestination.clear();
    }
    if (extractToMtState != 2) {
        const std::int32_t next = NextPieceFrom(nextEntry);
        if (next >= 0) {
            ++partCounter;
            StartPiece(next, partCounter);
            return;
        }
    }
    EndAudioExtraction();
    ShowWarning("Audio Extraction Complete!");
}

void EndAudioExtraction() {
    if (extractToMtState == 0) return;
    extractToMtState = 0;
    nextEntry = -1;
    ModuleHold hold(moduleLock);
    CloseVideoFile(true);
}

}  // namespace ocellar
