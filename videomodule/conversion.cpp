// Conversion of the edit file into an AVI file: source, splitter and preview,
// a tee whose second output feeds the compressor, a counter and the AVI
// multiplexer; the range is set by frames where the reader counts them.
#include "videomodule/conversion.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/fs/file.h"
#include "platform/media/devices.h"
#include "platform/media/graph_builder.h"
#include "platform/media/media_seeking.h"
#include "platform/media/system_filters.h"
#include "platform/media/video_types.h"
#include "platform/ui/window.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/send_post.h"
#include "platform/ui/paint.h"
#include "videomodule/file_graphs.h"
#include "videomodule/frame_rings.h"
#include "videomodule/graph_services.h"
#include "videomodule/media_jobs.h"
#include "videomodule/module_dialogs.h"
#include "videomodule/video_module.h"
#include "videomodule/viewer.h"
#include "videomodule/viewer_prefs.h"

namespace ocellar {

// Runs one filter graph at a time over the edit range, either writing it into an AVI file or
// pulling its audio into a WAV file. StartConversion and ExtractAudio follow the same order:
// settle the destination, release the previous graph, build, set the range, set the frame
// counters, run, mark the run active and start the pump. Both keep their graph in the one
// conversion record, so ReleaseConversionGraph is the common way out for failed builds and ended
// runs alike. HandleConversionEvents drains the graph's events, ends the run through EndConversion
// and then reports or asks for the next extraction.
std::atomic<std::int32_t> conversionActive{0};
// The WAV file of the latest extraction. ExtractAudio empties it on entry and fills it only once
// the graph runs, so it stays empty after a cancel or a failure.
std::string extractDestination;
// The path from which the numbered parts of a run take their names; it follows the name the user
// picks at part 0.
std::string extractRunBase;

namespace {

// Made and released on the user-interface thread.
struct ConversionGraph {
    plat::FilterGraph* graph = nullptr;
    plat::MediaControl* control = nullptr;
    plat::MediaEvent* events = nullptr;
    plat::VideoWindow* window = nullptr;
    plat::BaseFilter* tee = nullptr;  // own filters: counted
    plat::BaseFilter* counter = nullptr;
    plat::BaseFilter* pumped = nullptr;  // the graph's reader
    plat::BaseFilter* wavMux = nullptr;  // own filter: counted
    std::int64_t stopPosition = 0;       // the range's end in the reader's format
    bool extracting = false;
    GraphPump pump;
};
ConversionGraph conversion;

// Pairs of label and pattern, each ended by a null, with an extra null closing the list; the
// embedded nulls are why this is an array and not a std::string.
constexpr char kSaveFilter[] = "All Files  *.*\0*.*\0\0";
constexpr char kDvEncoderName[] = "DV Video Encoder";

void FocusViewer() {
    if (frameWindow != plat::kNoHandle) plat::setFocus(frameWindow);
}

// False when the destination could not be finished: its index or header
// found no room at the stop. The file stays as it is.
bool ReleaseConversionGraph() {
    ConversionGraph& c = conversion;
    // The pump works on the graph and its reader, so it has to stop before either is let go.
    c.pump.stop();
    // With no control interface nothing was ever run, which counts as finished; only a stop that
    // fails makes the result false.
    const bool finished = !c.control || plat::succeeded(c.control->stop());
    // Cut the notifications while the events interface is still held, so a graph being torn down
    // posts nothing more to the frame window.
    if (c.events) c.events->setNotifyWindow(plat::kNoHandle, 0, 0);
    ReleasePreview(c.window);
    plat::releaseAndClear(c.events);
    plat::releaseAndClear(c.control);
    plat::releaseAndClear(c.graph);
    plat::releaseAndClear(c.tee);
    plat::releaseAndClear(c.counter);
    plat::releaseAndClear(c.wavMux);
    // Not a counted reference, so it is only forgotten; releasing it would take a count that
    // belongs to the graph.
    c.pumped = nullptr;
    c.extracting = false;
    conversionActive.store(0);
    return finished;
}

// The filter that carries the video of a reader: itself, or the one behind an
// interleaved DV pin.
plat::BaseFilter* VideoCarrier(plat::FilterGraph* g, plat::BaseFilter* splitter, StreamKinds& kinds) {
    // On return kinds.dv still describes the splitter, while kinds.audio is replaced by that of
    // the filter behind when the pin is interleaved. If nothing is connected behind it, the
    // splitter itself is returned with its own kinds.
    ProbeStreamKinds(splitter, kinds);
    if (kinds.interleaved == 0) return splitter;
    plat::BaseFilter* next = nullptr;
    if (FindDownstreamFilter(g, plat::kMediaTypeAny, splitter, &next) != 0) return splitter;
    StreamKinds behind;
    ProbeStreamKinds(next, behind);
    kinds.audio = behind.audio;
    return next;
}

// NoVideo is kept apart from Failed so that StartConversion can name the cause in its warning.
enum class Built { Ok, NoVideo, Failed };

// Connects the source through to the preview first, then cuts the tee into that finished chain and
// hangs the writing branch on it. Any early return leaves a partly built graph in the conversion
// record, and the caller must release it.
Built BuildConversionGraph(const std::string& destination, std::int32_t dvType, bool muted) {
    ConversionGraph& c = conversion;
    plat::BaseFilter *source = nullptr, *aviMux = nullptr, *writer = nullptr, *renderer = nullptr,
                     *splitter = nullptr;  // the graph's
    if (CreateFilterGraph(&c.graph) != 0) return Built::Failed;
    auto* builder = QueryAs<plat::GraphBuilder>(c.graph);
    if (!builder) return Built::Failed;
    const bool added = plat::succeeded(builder->addSourceFilter(plat::widen(editFilePath), u"Source Filter", &source));
    builder->release();
    // The graph holds the source; the reference handed back is not kept.
    if (source) source->release();
    if (!added || AddAviWriter(c.graph, destination, &aviMux, &writer) != 0 ||
        AddFilterByClsid(c.graph, plat::kClsidVideoRenderer, "Video Renderer Filter", &renderer) != 0)
        return Built::Failed;
    StreamKinds sourceKinds;
    ProbeStreamKinds(source, sourceKinds);
    // This container gets its splitter placed and connected by hand. For the others the smart
    // connection chooses the filters, and the splitter is looked up afterwards as whatever follows
    // the source.
    if (sourceKinds.container == 2) {
        if (AddFilterByClsid(c.graph, plat::kClsidMpeg1Splitter, "Mpeg1 Splitter Filter", &splitter) != 0 ||
            ConnectPins(c.graph, plat::kMediaTypeAny, source, splitter) != 0 ||
            ConnectPinsSmart(c.graph, plat::kMediaTypeVideo, splitter, renderer) != 0)
            return Built::Failed;
    } else if (ConnectPinsSmart(c.graph, plat::kMediaTypeAny, source, renderer) != 0 ||
               FindDownstreamFilter(c.graph, plat::kMediaTypeAny, source, &splitter) != 0) {
        return Built::Failed;
    }
    c.pumped = splitter;
    StreamKinds kinds;
    plat::BaseFilter* video = VideoCarrier(c.graph, splitter, kinds);
    plat::BaseFilter* audioFrom = video;
    plat::BaseFilter* shown = nullptr;
    if (!video || FindDownstreamFilter(c.graph, plat::kMediaTypeVideo, video, &shown) != 0) return Built::NoVideo;
    // Decoded pictures start exactly at the range's first frame (the decoder
    // drops what precedes it), so the tee sits behind the decoder; DV frames
    // are all key frames and pass undecoded from the reader.
    plat::BaseFilter* teeAfter = video;
    std::string codec = viewerSettings.customVideoCodec;
    // The frames are DV already, so encoding them again would only cost time and quality. The
    // shared setting is cleared too, not just the local copy, so the choice stays cleared after
    // this run.
    if (kinds.dv != 0 && codec == kDvEncoderName) {
        codec.clear();
        viewerSettings.customVideoCodec.clear();
    } else if (kinds.dv == 0) {
        // If the filter behind the reader is the renderer itself, there is no decoder to sit
        // behind and the tee stays directly after the reader.
        plat::BaseFilter* decoder = nullptr;
        if (FindDownstreamFilter(c.graph, plat::kMediaTypeVideo, video, &decoder) == 0 && decoder != renderer)
            teeAfter = decoder;
    }
    if (AddMultFilter(c.graph, &c.tee) != 0 ||
        InsertFilterAfter(c.graph, plat::kMediaTypeVideo, plat::kMediaTypeVideo, teeAfter, c.tee) != 0)
        return Built::Failed;
    plat::BaseFilter* last = c.tee;
    plat::BaseFilter* mux = aviMux;
    // An empty name means no compressor: the tee then feeds the multiplexer with the frames as
    // they are.
    if (!codec.empty()) {
        plat::BaseFilter* compressor = nullptr;
        if (AddFilterByName(c.graph, plat::kCategoryVideoCompressor, codec, &compressor) != 0 ||
            ConnectPinsSmart(c.graph, plat::kMediaTypeVideo, c.tee, compressor) != 0)
            return Built::Failed;
        last = compressor;
        // From here on kinds.dv speaks of what is written, not what is read. A non-DV source
        // through a DV encoder now counts as DV, and a DV source through another codec no longer
        // does, which decides the Type-1 step below.
        StreamKinds made;
        ProbeStreamKinds(compressor, made);
        kinds.dv = made.dv;
    }
    // Type-1 carries picture and sound in one interleaved stream, so a DV multiplexer goes ahead
    // of the AVI one. Replacing mux sends both the video and the audio links below to it.
    if (kinds.dv != 0 && dvType == 1) {
        plat::BaseFilter* dvMux = nullptr;
        if (AddFilterByClsid(c.graph, plat::kClsidDvMux, "DV Mux Filter", &dvMux) != 0 ||
            ConnectPins(c.graph, plat::kMediaTypeAny, dvMux, aviMux) != 0)
            return Built::Failed;
        mux = dvMux;
    }
    // If the direct link is refused, a colour converter is put in front of last and the link is
    // tried once more. With a codec that is ahead of the compressor, without one ahead of the tee.
    if (ConnectPinsSmart(c.graph, plat::kMediaTypeVideo, last, mux) != 0) {
        plat::BaseFilter* converter = nullptr;
        if (AddFilterByClsid(c.graph, plat::kClsidColour, "Color Space Converter Filter", &converter) != 0 ||
            InsertFilterBefore(c.graph, plat::kMediaTypeVideo, plat::kMediaTypeVideo, last, converter) != 0 ||
            ConnectPinsSmart(c.graph, plat::kMediaTypeVideo, last, mux) != 0)
            return Built::Failed;
    }
    // Inserting needs a link to split, so the counter goes in only after last has been joined to
    // the multiplexer.
    if (AddScCounterFilter(c.graph, &c.counter) != 0 ||
        InsertFilterAfter(c.graph, plat::kMediaTypeVideo, plat::kMediaTypeVideo, last, c.counter) != 0)
        return Built::Failed;
    // The audio of the file, as PCM ("PCM" is the layer's own format, no filter of its own).
    if (!muted && kinds.audio != 0 && ConnectPinsSmart(c.graph, plat::kMediaTypeAudio, audioFrom, mux) != 0)
        return Built::Failed;
    // These three references are counted and are given back by ReleaseConversionGraph. Control and
    // events are required; without the window the conversion still runs, only with no preview
    // placed.
    c.control = QueryAs<plat::MediaControl>(c.graph);
    c.events = QueryAs<plat::MediaEvent>(c.graph);
    c.window = QueryAs<plat::VideoWindow>(renderer);
    if (!c.control || !c.events) return Built::Failed;
    c.events->setNotifyWindow(frameWindow, kMsgGraphEvent, 0);
    if (c.window && displayWindow != plat::kNoHandle) {
        plat::Rect d;
        plat::getClientRect(displayWindow, d);
        c.window->putOwner(displayWindow);
        c.window->setWindowPosition(0, 0, d.width(), d.height());
        c.window->putVisible(true);
    }
    // Without a reference clock the graph does not pace itself to playback time and runs as fast
    // as its filters can work.
    ClearSyncSource(c.graph);
    return Built::Ok;
}

// The edit range, by frames where the reader counts them, else by media time.
bool SetConversionRange() {
    auto* seeking = QueryAs<plat::MediaSeeking>(conversion.graph);
    if (!seeking) return false;
    const std::int64_t in = editInMark.load(), out = editOutMark.load();
    std::int64_t start = in, stop = out + 1;
    if (seeking->setTimeFormat(plat::kTimeFormatFrame) != plat::kHrOk) {
        // The marks count the edit file's own frames, so its rate gives their times.
        const double fps = editFramesPerSecond > 0.0 ? editFramesPerSecond : framesPerSecond.load() > 0.0 ? framesPerSecond.load() : 29.97;
        start = std::int64_t(1e7 / fps * double(in));
        stop = std::int64_t(1e7 / fps * double(out + 1));
    }
    const bool ok = plat::succeeded(
        seeking->setPositions(&start, plat::kSeekAbsolute, &stop, plat::kSeekAbsolute));
    seeking->release();
    conversion.stopPosition = stop;
    return ok;
}

// Whether the reader has passed the range's end.
bool ReaderPastRange() {
    auto* seeking = QueryAs<plat::MediaSeeking>(conversion.pumped);
    std::int64_t at = 0;
    const bool past = seeking && plat::succeeded(seeking->getCurrentPosition(&at)) && at >= conversion.stopPosition;
    if (seeking) seeking->release();
    return past;
}

// Uses the video connection to bring in the splitter, then joins its audio to the WAV writer.
// noAudio is set only when the chain was built and holds no audio; other failures leave it
// untouched, so the caller must start it at false.
bool BuildExtractionGraph(const std::string& destination, bool* noAudio) {
    ConversionGraph& c = conversion;
    plat::BaseFilter *source = nullptr, *renderer = nullptr, *writer = nullptr, *splitter = nullptr;  // the graph's
    if (CreateFilterGraph(&c.graph) != 0 || AddFileSource(c.graph, editFilePath, &source) != 0 ||
        AddFilterByClsid(c.graph, plat::kClsidVideoRenderer, "Video Renderer Filter", &renderer) != 0 ||
        ConnectPinsSmart(c.graph, plat::kMediaTypeAny, source, renderer) != 0 ||
        AddWavWriter(c.graph, destination, &c.wavMux, &writer) != 0 ||
        FindDownstreamFilter(c.graph, plat::kMediaTypeAny, source, &splitter) != 0)
        return false;
    c.pumped = splitter;
    StreamKinds kinds;
    plat::BaseFilter* audio = VideoCarrier(c.graph, splitter, kinds);
    if (kinds.audio == 0) {
        *noAudio = true;
        return false;
    }
    if (ConnectPinsSmart(c.graph, plat::kMediaTypeAudio, audio, c.wavMux) != 0 ||
        ConnectPins(c.graph, plat::kMediaTypeAny, c.wavMux, writer) != 0)
        return false;
    c.control = QueryAs<plat::MediaControl>(c.graph);
    c.events = QueryAs<plat::MediaEvent>(c.graph);
    c.window = QueryAs<plat::VideoWindow>(renderer);
    if (!c.control || !c.events) return false;
    c.events->setNotifyWindow(frameWindow, kMsgGraphEvent, 0);
    ClearSyncSource(c.graph);
    c.extracting = true;
    return true;
}

// A dot counts as an extension only when it comes after the last backslash. With the tail ".wav",
// "C:\a.b\clip" becomes "C:\a.b\clip.wav"; with "_000.wav", "C:\a.b\clip.avi" becomes
// "C:\a.b\clip_000.wav".
std::string WithExtension(const std::string& path, const std::string& tail) {
    const std::size_t slash = path.rfind('\\'), dot = path.rfind('.');
    const bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasDot ? path.substr(0, dot) : path) + tail;
}

}  // namespace

// Returns 0 once the graph is running and 1 otherwise. An empty given path brings up the save
// dialog, and cancelling it returns 1 with no warning from here.
std::int32_t StartConversion(std::int32_t dvType, bool muted, const std::string& given) {
    if (editFilePath.empty() || !editMedia.graph) {
        ShowWarning("No Edit Mode Source File Present!");
        return 1;
    }
    std::string destination = given;
    if (destination.empty() &&
        SaveModuleFileDialog("Set Video Destination File", kSaveFilter, 1, ".avi", "", "", destination) == 0)
        return 1;
    if (PrepareDestination(destination, false) != 0) return 1;
    // The record holds a single graph, so an earlier one must go before building. A cancelled
    // dialog has already returned by now and leaves that graph alone.
    ReleaseConversionGraph();
    const Built built = BuildConversionGraph(destination, dvType, muted);
    // The range is set only on a graph that was built; if that fails, built is still Ok and the
    // general warning is shown.
    if (built != Built::Ok || !SetConversionRange()) {
        ReleaseConversionGraph();
        ShowWarning(built == Built::NoVideo ? "No Video Stream Present!" : "Trouble Building Convert Graph!");
        FocusViewer();
        return 1;
    }
    const std::int32_t in = editInMark.load(), out = editOutMark.load();
    // Set before run, since frames may flow as soon as it is called. For marks 10 and 19 the
    // counter words hold 10 and 19, the tee starts at 10 and its stop word is 20.
    counterFrame.store(in);
    counterLastFrame.store(out);
    teeFrame.store(in);
    // A loaded clip's out mark may be the last frame a word counts.
    teeStopFrame.store(std::int32_t(std::min<std::int64_t>(std::int64_t(out) + 1, INT32_MAX)));
    if (plat::failed(conversion.control->run())) {
        ReleaseConversionGraph();
        ShowWarning("Trouble Building Convert Graph!");
        FocusViewer();
        return 1;
    }
    conversionActive.store(1);

    // With a stop word of 20 the test turns true when teeFrame reaches 21.
    conversion.pump.start(conversion.graph, conversion.pumped, [] { return teeFrame.load() > teeStopFrame.load(); });
    return 0;
}

// Takes the module lock only after the graph is gone, then brings the viewer back to the edit
// frame if edit mode is still on. The result tells whether the file could be finished.
bool EndConversion() {
    const bool finished = ReleaseConversionGraph();
    ModuleHold hold(moduleLock);
    if (viewerEditMode.load() != 0) SeekEditFrame(editFrame.load());
    InvalidateViewer();
    return finished;
}

// Drops the result of EndConversion, so a run stopped this way shows neither a completion nor a
// writing warning.
void StopConversionIfRunning() {
    if (conversionActive.load() != 0 && viewerEditMode.load() != 0) EndConversion();
}

// Empties the queue before deciding, so an abort found beside a completion still counts as a
// failure. When neither turned up, the run goes on untouched.
void HandleConversionEvents() {
    if (!conversion.events) return;
    bool complete = false, aborted = false;
    std::int32_t code = 0, a = 0, b = 0;
    while (conversion.events && conversion.events->getEvent(&code, &a, &b) == plat::kHrOk) {
        complete = complete || code == plat::kEventComplete;
        aborted = aborted || code == plat::kEventErrorAbort;
    }
    if (!aborted && !complete) return;
    // A destination that took only part of the range, or found no room for
    // its index at the end: no completion, and a MultiTrack run places no
    // cut-short piece and goes no further.
    if (!EndConversion() || aborted) {
        // EndConversion is evaluated before aborted in the test above, so the graph is already
        // released here in both cases.
        EndAudioExtraction();
        ShowWarning("Trouble Writing File!");
        return;
    }
    // During a MultiTrack run the completion message is left out, and the next step is posted so
    // that this handler returns before it begins.
    if (extractToMtState != 0)
        PostContinueExtraction();
    else
        ShowWarning("Conversion Complete!");
}

void PostContinueExtraction() {
    if (frameWindow != plat::kNoHandle) plat::postMessage(frameWindow, kMsgContinueExtraction, 0, 0);
}

// Returns 0 with destination filled, or 1 when the user cancels. An empty base simply asks; part 0
// asks with a name proposed from base and writes the choice back to it; later parts build their
// name from base and ask only if that file exists.
std::int32_t PromptAudioDestination(std::string& base, std::int32_t part, std::string& destination) {
    constexpr char kWavFilter[] = "All Files  *.*\0*.*\0Wave Files  *.wav\0*.wav\0\0";
    if (base.empty())
        return SaveModuleFileDialog("Set Audio Destination File", kWavFilter, 2, ".wav", "", "", destination) != 0 ? 0 : 1;
    if (part == 0) {
        const std::string proposal = WithExtension(base, ".wav");
        const std::size_t slash = proposal.rfind('\\');
        const std::string folder = slash == std::string::npos ? std::string() : proposal.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? proposal : proposal.substr(slash + 1);
        std::string chosen;
        if (SaveModuleFileDialog("Set Audio Destination File", kWavFilter, 2, ".wav", name, folder, chosen) == 0) return 1;
        base = chosen;
        // In edit mode the chosen name is used as it is; otherwise this is the first of a numbered
        // series, so "song.wav" becomes "song_000.wav".
        destination = viewerEditMode.load() != 0 ? chosen : WithExtension(chosen, "_000.wav");
        return 0;
    }
    char tail[16];
    // Part 3 gives "_003.wav". Sixteen bytes hold even a ten-digit number: underscore, digits,
    // ".wav" and the closing null.
    std::snprintf(tail, sizeof tail, "_%03u.wav", unsigned(part));
    destination = WithExtension(base, tail);
    // No attributes means no such file, so the name is taken without asking. A replacement picked
    // below goes only into destination; base stays, and the following parts keep their numbering.
    if (plat::getFileAttributes(destination) == plat::kInvalidFileAttributes) return 0;
    return SaveModuleFileDialog("File Exists...Set New Audio Destination File", kWavFilter, 2, ".wav", "", "",
                                destination) != 0
               ? 0
               : 1;
}

// An empty given path means a single extraction named after the edit file, and part is then
// ignored. Otherwise given is the base of a run and part its number. quiet holds back only the
// warning about missing audio, not the others.
std::int32_t ExtractAudio(bool quiet, const std::string& given, std::int32_t part) {
    if (editFilePath.empty() || !editMedia.graph) {
        ShowWarning("No Edit Mode Source File Present!");
        return 1;
    }
    std::string base = given.empty() ? editFilePath : given;
    std::string destination;
    extractDestination.clear();
    if (PromptAudioDestination(base, given.empty() ? 0 : part, destination) != 0) return 1;
    // Part 0 may have changed base to the user's choice, so it is kept for the parts that follow.
    if (!given.empty()) extractRunBase = base;
    if (PrepareDestination(destination, true) != 0) return 1;
    ReleaseConversionGraph();
    bool noAudio = false;
    if (!BuildExtractionGraph(destination, &noAudio) || !SetConversionRange()) {
        ReleaseConversionGraph();
        if (!noAudio)
            ShowWarning("Trouble Building Convert Graph!");
        else if (!quiet)
            ShowWarning("No Audio Stream Present!");
        return 1;
    }
    counterFrame.store(editInMark.load());
    counterLastFrame.store(editOutMark.load());
    if (plat::failed(conversion.control->run())) {
        ReleaseConversionGraph();
        ShowWarning("Trouble Building Convert Graph!");
        return 1;
    }
    conversionActive.store(1);
    extractDestination = destination;
    // This graph has no tee whose frames could be compared, so the end is judged by the reader's
    // own position.
    conversion.pump.start(conversion.graph, conversion.pumped, ReaderPastRange);
    return 0;
}

}  // namespace ocellar
