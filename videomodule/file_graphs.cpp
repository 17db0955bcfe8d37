// File graphs: the edit file's and the file table's.
#include "videomodule/file_graphs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/com/object.h"
#include "platform/fs/paths.h"
#include "platform/media/devices.h"
#include "platform/media/graph_builder.h"
#include "platform/media/media_seeking.h"
#include "platform/media/system_filters.h"
#include "platform/media/video_types.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/metrics.h"
#include "videomodule/frame_rings.h"
#include "videomodule/graph_services.h"
#include "videomodule/media_files.h"
#include "videomodule/module_dialogs.h"
#include "videomodule/module_startup.h"
#include "videomodule/own_filters.h"
#include "videomodule/video_module.h"
#include "videomodule/viewer.h"
#include "videomodule/viewer_prefs.h"

namespace ocellar {

using plat::BaseFilter;
using plat::FilterGraph;

// Decodes video and still files through a multimedia stream into a DirectDraw surface, with a
// grabber tapping the frames so that they can also be had as DV in the frame rings.
// BuildRecordGraph is the build shared by the edit file, whose record is editMedia, and the file
// table's files, whose records stand in fileMedia under the same index as in fileTable. A table
// file is first built into a waiting record by DescribeVideoFile and then moved to its place by
// AdoptDescribedGraph. Later frames are fetched with SeekAndUpdate. The surfaces in display are
// shared by these graphs.
FileMediaRecord editMedia;
// A rate of 0.0 marks a still image; the opening and reopening code tests for exactly this value.
double editFramesPerSecond = 0.0;
std::int32_t editTotalFrames = 0;
std::int32_t editSeekByFrames = 0;
// The DV bytes of an edit file that is a still image, filled by CaptureStill; empty for moving
// video.
std::vector<std::uint8_t> editStillFrame;
// This and the next code come from ClassifySurfaceFormat; 0 means unknown or that the surfaces are
// gone.
std::int32_t editSurfaceFormat = 0;
std::int32_t timelineSurfaceFormat = 0;
plat::Rect editPictureRect;
// It grows when a graph is adopted, so it can be shorter than fileTable; go through FileMediaOf,
// which checks the index.
std::vector<FileMediaRecord> fileMedia;
DisplayObjects display;
DisplayDeviceEntry displayDevices[2];

namespace {

// Gives the text from the last dot on in lower case, dot included: "CLIP.AVI" gives ".avi". A path
// without a dot gives an empty string, which matches none of the extensions compared below.
std::string ExtensionOf(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    std::string e = dot == std::string::npos ? std::string() : path.substr(dot);
    // The cast is needed because tolower is undefined for negative values, which a plain char
    // above 127 may have.
    for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

bool IsStillExtension(const std::string& e) { return e == ".bmp" || e == ".jpg" || e == ".gif" || e == ".tga"; }

// Releases a stream's objects in the reverse of the order they were made, after stopping the
// stream. The pointers are references and end up null, so a second call does nothing, and a set
// that was only partly built can be passed as it is.
void ReleaseStreamObjects(FilterGraph*& graph, plat::MultiMediaStream*& stream, plat::DdSurface*& surface,
                          plat::StreamSample*& sample) {
    if (stream) stream->setState(plat::kStreamStateStop);
    plat::releaseAndClear(sample);
    plat::releaseAndClear(surface);
    plat::releaseAndClear(stream);
    if (graph) {
        void* p = nullptr;
        // The graph is stopped through its control interface before the last reference goes; the
        // query adds a reference, which has to be given back here.
        if (plat::succeeded(graph->queryInterface(plat::MediaControl::kIid, &p))) {
            static_cast<plat::MediaControl*>(p)->stop();
            static_cast<plat::MediaControl*>(p)->release();
        }
    }
    plat::releaseAndClear(graph);
}

// Must run after the smart connection, because that is what can bring the decoder into the graph.
// When no decoder of that name is there, nothing happens.
void SetDvDecoderResolution(FilterGraph* graph) {
    auto* dec = QueryAs<plat::DvDecoderSettings>(FindFilterByName(graph, "DV Video Decoder"));
    if (!dec) return;
    // Any preference other than 1001 falls back to 1000, so an odd stored value does not reach the
    // decoder.
    dec->putDisplay(viewerPrefs.dvDecoderResolution == 1001 ? 1001 : 1000);
    dec->release();
}

// The video link from a parser, with the DV splitter behind an interleaved output.
std::int32_t ConnectParsedVideo(FilterGraph* graph, BaseFilter* parser, BaseFilter* streamFilter) {
    StreamKinds k;
    ProbeStreamKinds(parser, k);
    BaseFilter* last = parser;
    // An interleaved output carries picture and sound in one stream, so the DV splitter has to
    // part them before a video link can be made.
    if (k.interleaved) {
        BaseFilter* split = nullptr;
        if (AddFilterByClsid(graph, plat::kClsidDvSplitter, "DV Splitter Filter", &split) != 0 ||
            ConnectPins(graph, plat::kMediaTypeAny, parser, split) != 0)
            return 1;
        last = split;
    }
    if (ConnectPinsSmart(graph, plat::kMediaTypeVideo, last, streamFilter) != 0) return 1;
    SetDvDecoderResolution(graph);
    return 0;
}

// Picks the way to the stream filter by extension first, and by the container found on the
// source's output when the extension does not decide. Returns 0 when the chain stands; on failure,
// filters already added stay in the graph, and the caller's release of the graph disposes of them.
std::int32_t BuildSourceChain(FilterGraph* graph, plat::MultiMediaStream* stream, BaseFilter* streamFilter,
                              const std::string& path) {
    const std::string ext = ExtensionOf(path);
    // A still needs no chain of its own: the stream object opens the file itself.
    if (IsStillExtension(ext)) return plat::succeeded(stream->openFile(plat::widen(path), 0)) ? 0 : 1;
    BaseFilter* source = nullptr;
    if (ext == ".dv" || ext == ".mov") {
        // The makers' parsers by name come first; the legacy category may not hold them.
        const char* const makers[] = {"Haali Media Splitter", "Nero Digital Parser", "CyberLink QuickTime Source Filter"};
        for (const char* name : makers) {
            // A .mov file tries the three names in order, a .dv file just the first two.
            if (ext == ".dv" && std::string(name) != "CyberLink QuickTime Source Filter") continue;
            BaseFilter* maker = nullptr;
            if (AddFilterByName(graph, plat::kCategoryLegacyFilters, name, &maker) != 0) continue;
            auto* load = QueryAs<plat::FileSourceFilter>(maker);
            const bool loaded = load && plat::succeeded(load->load(plat::widen(path), nullptr));
            if (load) load->release();
            if (loaded && ConnectPinsSmart(graph, plat::kMediaTypeVideo, maker, streamFilter) == 0) {
                if (ext == ".dv") SetDvDecoderResolution(graph);
                return 0;
            }
            // The candidate that did not work is taken out again, so it cannot be picked up by
            // later smart connections.
            graph->removeFilter(maker);
            if (!load) return 1;
        }
        // No named parser did the job, so the system's QuickTime parser is placed behind a plain
        // file source.
        BaseFilter* parser = nullptr;
        if (AddFileSource(graph, path, &source) != 0 ||
            AddFilterByClsid(graph, plat::kClsidQuickTimeParser, "QuickTime Movie Parser", &parser) != 0 ||
            ConnectPins(graph, plat::kMediaTypeAny, source, parser) != 0)
            return 1;
        return ConnectParsedVideo(graph, parser, streamFilter);
    }
    if (AddFileSource(graph, path, &source) != 0) return 1;
    if (ext == ".mp4" || ext == ".m2v") return ConnectPinsSmart(graph, plat::kMediaTypeAny, source, streamFilter);
    StreamKinds k;
    ProbeStreamKinds(source, k);
    BaseFilter* split = nullptr;
    // Containers 1 and 2 get the matching system splitter, 3 prefers an installed decoder and
    // splitter pair, and 4 succeeds without adding a link here. Any other value means the file
    // cannot be played.
    switch (k.container) {
    case 1:
        if (AddFilterByClsid(graph, plat::kClsidAviSplitter, "Avi Splitter Filter", &split) != 0 ||
            ConnectPins(graph, plat::kMediaTypeAny, source, split) != 0)
            return 1;
        return ConnectParsedVideo(graph, split, streamFilter);
    case 2:
        if (AddFilterByClsid(graph, plat::kClsidMpeg1Splitter, "Mpeg1 Splitter Filter", &split) != 0 ||
            ConnectPins(graph, plat::kMediaTypeAny, source, split) != 0)
            return 1;
        return ConnectPinsSmart(graph, plat::kMediaTypeVideo, split, streamFilter);
    case 3: {
        const char* const pairs[2][2] = {{"MainConcept MPEG Video Decoder", "MainConcept MPEG Splitter"},
                                         {"Ulead MPEG Video Decoder", "Ulead MPEG Splitter"}};
        // A pair counts only when both its filters can be added; a decoder whose splitter is
        // missing is removed before the next pair is tried. Once both are in, a failed link ends
        // the build instead of moving on to the other pair.
        for (const auto& pair : pairs) {
            BaseFilter *dec = nullptr, *spl = nullptr;
            if (AddFilterByName(graph, plat::kCategoryLegacyFilters, pair[0], &dec) != 0) continue;
            if (AddFilterByName(graph, plat::kCategoryLegacyFilters, pair[1], &spl) != 0) {
                graph->removeFilter(dec);
                continue;
            }
            if (ConnectPins(graph, plat::kMediaTypeAny, source, spl) != 0 ||
                ConnectPins(graph, plat::kMediaTypeVideo, spl, dec) != 0)
                return 1;
            return ConnectPinsSmart(graph, plat::kMediaTypeVideo, dec, streamFilter);
        }
        // With neither pair installed, the system is left to find the filters between source and
        // stream.
        return ConnectPinsSmart(graph, plat::kMediaTypeAny, source, streamFilter);
    }
    case 4:
        return 0;
    default:
        return 1;
    }
}

// Collects what the filter's output pins offer into the record. It only sets or overwrites fields,
// so the flags must be cleared beforehand, and where several types describe the picture the last
// one read wins. This lets ProbeFileMedia call it on one filter after another.
void ReadStreamFormats(BaseFilter* filter, FileMediaRecord& r) {
    std::vector<plat::Pin*> pins;
    filter->enumPins(&pins);
    for (plat::Pin* p : pins) {
        plat::PinDirection d = plat::kPinInput;
        p->queryDirection(&d);
        // The direction is part of the loop's condition, so an input pin runs through it zero
        // times and still reaches its release below.
        for (std::int32_t i = 0; d == plat::kPinOutput; ++i) {
            plat::MediaType t;
            // The list ends at anything but the plain OK code; a success code that means "no more
            // types" must stop the loop too.
            if (p->getMediaTypeAt(i, &t) != plat::kHrOk) break;
            if (t.majorType == plat::kMediaTypeVideo) {
                r.videoPresent = 1;
                if (t.subType == plat::kMediaSubtypeDvsd) r.isDv = 1;
                plat::BitmapInfoHeader bmi;
                std::int64_t period = 0;
                bool have = false;
                if (t.formatType == plat::kFormatVideoInfo || t.formatType == plat::kFormatMpegVideo) {
                    plat::VideoInfoHeader v;
                    // The format block comes from the file's parser and may be short, so its size
                    // is tested before the header is copied out of it.
                    if (t.format.size() >= sizeof v) {
                        std::memcpy(&v, t.format.data(), sizeof v);
                        bmi = v.bmiHeader;
                        period = v.avgTimePerFrame;
                        have = true;
                        // The compression word holds 1 for MPEG-1 and 2 for MPEG-2, and otherwise
                        // the code from the bitmap header.
                        r.compression = t.formatType == plat::kFormatMpegVideo ? 1 : v.bmiHeader.biCompression;
                    }
                } else if (t.formatType == plat::kFormatMpeg2Video && t.format.size() >= 112) {
                    // Offsets into the MPEG-2 format block: two 16-byte rectangles and two 4-byte
                    // rates put the frame period at 40. Its 8 bytes and six more 4-byte words put
                    // the bitmap header at 72, and that header's 40 bytes end at 112, the size
                    // tested above.
                    std::memcpy(&period, t.format.data() + 40, 8);
                    std::memcpy(&bmi, t.format.data() + 72, sizeof bmi);
                    have = true;
                    r.compression = 2;
                }
                if (have) {
                    r.avgTimePerFrame = period;
                    r.nativeWidth = bmi.biWidth;
                    // A negative height marks a picture stored top-down, so -480 is kept as 480
                    // lines.
                    r.nativeHeight = bmi.biHeight < 0 ? -bmi.biHeight : bmi.biHeight;
                }
            } else if (t.majorType == plat::kMediaTypeAudio) {
                r.audioPresent = 1;
                if (const plat::WaveFormatEx* w = t.waveFormat()) {
                    r.audioRate = std::int32_t(w->nSamplesPerSec);
                    r.audioBits = w->wBitsPerSample;
                    r.audioChannels = w->nChannels;
                    r.audioBlockAlign = w->nBlockAlign;
                }
            } else if (t.majorType == plat::kMediaTypeInterleaved) {
                r.interleaved = 1;
            }
        }
        p->release();
    }
}

// The grabber, and for what is not DV of the output format the chain that
// turns a grabbed frame into a DV frame in the DV ring.
std::int32_t AttachGrabberChain(FileMediaRecord& r) {
    FilterGraph* g = r.graph;
    const std::int32_t lines = viewerSettings.dvOutputFormat == 2 ? 576 : 480;
    if (AddScFilter(g, &r.grabber) != 0) return 1;
    // The short way needs both DV data and the output's line count. A 576-line DV file under NTSC
    // output has to be decoded and encoded anew, while a 480-line one is grabbed in its compressed
    // form right behind the info filter.
    if (r.isDv && r.nativeHeight == lines) {
        SetGrabMode(r.grabber, kRingModeDv);
        return InsertFilterAfter(g, plat::kMediaTypeVideo, plat::kMediaTypeVideo, r.infoFilter, r.grabber);
    }
    SetGrabMode(r.grabber, kRingModeGrab);
    if (InsertGrabberBeforeStream(g, r.grabber) != 0) return 1;
    if (AddScSrcFilter(g, &r.encoderSource) != 0 || AddScSnkFilter(g, &r.encoderSink) != 0) return 1;
    // The encoding branch has no pin link to the playing chain: grabbed frames are handed to this
    // source by DeliverSampleBuffer. Its format is set from the grabber, which is why the grabber
    // is put in its place first.
    SetSourceFormat(r.encoderSource, r.grabber, kSourceCopy, 0, 0);
    SetSinkMode(r.encoderSink, kRingModeDv);
    BaseFilter* enc = nullptr;
    if (AddFilterByClsid(g, plat::kClsidDvVideoEnc, "DV Video Encoder Filter", &enc) != 0) return 1;
    // When the encoder cannot take the source's pixel format directly, a colour converter is put
    // between the two.
    if (ConnectPinsSmart(g, plat::kMediaTypeAny, r.encoderSource, enc) != 0) {
        BaseFilter* conv = nullptr;
        if (AddFilterByClsid(g, plat::kClsidColour, "Color Space Converter Filter", &conv) != 0 ||
            ConnectPinsSmart(g, plat::kMediaTypeAny, r.encoderSource, conv) != 0 ||
            ConnectPins(g, plat::kMediaTypeAny, conv, enc) != 0)
            return 1;
    }
    auto* settings = QueryAs<plat::DvEncoderSettings>(enc);
    if (!settings) return 1;
    // As in any use of the encoder here, the standard is set before its output is connected to the
    // sink.
    const bool set = plat::succeeded(settings->putFormatResolution(
        viewerSettings.dvOutputFormat == 2 ? plat::kDvEncPal : plat::kDvEncNtsc, plat::kDvEncDvsd,
        plat::kDvEncFullResolution, false, nullptr));
    settings->release();
    if (!set) return 1;
    return ConnectPins(g, plat::kMediaTypeAny, enc, r.encoderSink);
}

// Time format frames where the graph takes it; the record learns which.
void ChooseTimeFormat(FileMediaRecord& r) {
    auto* seeking = QueryAs<plat::MediaSeeking>(r.graph);
    r.seekByFrames = 0;
    if (!seeking) return;
    if (plat::succeeded(seeking->setTimeFormat(plat::kTimeFormatFrame)))
        r.seekByFrames = 1;
    else
        seeking->setTimeFormat(plat::kTimeFormatMediaTime);
    seeking->release();
}

std::int32_t RunStream(FileMediaRecord& r) {
    // The rings are shared, so frames of the file shown before are cleared out before this stream
    // begins to write.
    ResetFrameRings();
    ClearSyncSource(r.graph);
    return plat::succeeded(r.stream->setState(plat::kStreamStateRun)) ? 0 : 1;
}

// A still image's DV frame: its grabbed frame pushed through the encoder,
// or the frame itself for a DV still.
void CaptureStill(FileMediaRecord& r, std::vector<std::uint8_t>& still, const std::string& path) {
    // Grabbing is forced on for the one frame and the earlier state is restored at the end.
    const std::int32_t grabbing = grabbingEnabled.exchange(1);
    const bool got = SeekAndUpdate(r, 0) == 0;
    std::int32_t grabbed = 0;
    std::vector<std::uint8_t> frame;
    {
        std::lock_guard hold(frameRingLock);
        // The length is read under the lock and the bytes are copied out, so that the lock is free
        // again when the frame is delivered to the encoder below.
        grabbed = grabRing.lengths[grabRing.lastWritten];
        if (got && grabbed > 0 && grabRing.slots[grabRing.lastWritten])
            frame.assign(grabRing.slots[grabRing.lastWritten].get(), grabRing.slots[grabRing.lastWritten].get() + grabbed);
    }
    // A length that reaches the slot size means the picture did not fit and cannot be encoded; it
    // leads to the warning instead. Without an encoder source nothing is captured and the still
    // stays as it was.
    if (got && !frame.empty() && grabbed < std::int32_t(kRingSlotBytes) && r.encoderSource) {
        DeliverSampleBuffer(r.encoderSource, frame.data(), std::int32_t(frame.size()));
        std::lock_guard hold(frameRingLock);
        // The encoded frame is expected in the DV ring as soon as the delivery returns, so it is
        // read at once from the slot last written.
        const std::int32_t n = dvRing.lengths[dvRing.lastWritten];
        if (n > 0 && dvRing.slots[dvRing.lastWritten])
            still.assign(dvRing.slots[dvRing.lastWritten].get(), dvRing.slots[dvRing.lastWritten].get() + n);
    } else if (grabbed >= std::int32_t(kRingSlotBytes)) {
        ShowWarning("Image File " + path + "\nIs Too Large. Try Sizing It Down To 720 x 480.");
    }
    grabbingEnabled.store(grabbing);
}

// Forgets the pointers without releasing them, so it may be used only on a record whose objects
// are already released. After it, a failed build can be cleaned up by releasing whatever is not
// null.
void ClearObjects(FileMediaRecord& r) {
    r.graph = nullptr;
    r.stream = nullptr;
    r.surface = nullptr;
    r.sample = nullptr;
    r.grabber = r.encoderSource = r.encoderSink = nullptr;
    r.infoFilter = nullptr;
    r.stillFrame.clear();
}

// The build shared by the edit file and the table's files.
std::int32_t BuildRecordGraph(FileMediaRecord& r, bool withAudio, std::int32_t& surfaceFormat) {
    ClearObjects(r);
    if (CreatePrimarySurface(hostWindow, displayWindow) != 0) return 1;
    plat::SurfaceDesc desc;
    if (BuildStreamFileGraph(TextOf(r.path, sizeof r.path), display.draw, &display.primaryDesc, &desc, &r.graph, &r.stream,
                             &r.surface, &r.sample, withAudio) != 0)
        return 1;
    surfaceFormat = ClassifySurfaceFormat(desc);
    // Work surfaces are made only where missing, so the first file's pixel format decides theirs
    // until ReleaseDisplayObjects. They have the screen's size, or 640 by 480 while that is
    // unknown.
    for (plat::DdSurface*& work : display.work)
        if (!work) {
            plat::SurfaceDesc out;
            CreateFrameSurface(display.draw, &desc, &out, &work, screenMetrics.width > 0 ? screenMetrics.width : 640,
                               screenMetrics.height > 0 ? screenMetrics.height : 480);
        }
    r.renderedWidth = desc.width;
    r.renderedHeight = desc.height;
    ChooseTimeFormat(r);
    if (ProbeFileMedia(r) != 0) return 1;
    if (AttachGrabberChain(r) != 0) return 1;
    return RunStream(r);
}

FileMediaRecord described;  // the last file described, until the table takes it

}  // namespace

// Null for an index outside the side table. The pointer is good only until the table grows, which
// AdoptDescribedGraph can cause.
FileMediaRecord* FileMediaOf(std::int32_t fileIndex) {
    if (fileIndex < 0 || std::size_t(fileIndex) >= fileMedia.size()) return nullptr;
    return &fileMedia[std::size_t(fileIndex)];
}

void EnumerateDisplayDevices() {
    static bool done = false;
    if (done) return;
    done = true;
    const std::vector<plat::DisplayDevice> devices = plat::enumerateDisplayDevices();
    // The first device is skipped and at most two more are kept: with three devices, numbers 1 and
    // 2 go to entries 0 and 1. The list is read once, so a monitor attached later is not seen.
    for (std::size_t i = 1; i < devices.size() && i <= 2; ++i) {
        displayDevices[i - 1].present = true;
        displayDevices[i - 1].guid = devices[i].guid;
        displayDevices[i - 1].monitor = devices[i].monitor;
    }
}

// Codes: 1 and 2 are 32 and 24 bit RGB, 3 is 16 bit with six green bits (mask 0x7E0), 4 any other
// 16 bit layout, 5 UYVY, 6 YUY2, and 0 unknown.
std::int32_t ClassifySurfaceFormat(const plat::SurfaceDesc& d) {
    const plat::PixelFormat& f = d.pixelFormat;
    if (f.flags & plat::kPixelFormatFourCC) {
        if (f.fourCC == plat::fourCC('U', 'Y', 'V', 'Y')) return 5;
        if (f.fourCC == plat::fourCC('Y', 'U', 'Y', '2')) return 6;
        return 0;
    }
    if (f.rgbBitCount == 32) return 1;
    if (f.rgbBitCount == 24) return 2;
    if (f.rgbBitCount == 16) return f.gMask == 0x7E0 ? 3 : 4;
    return 0;
}

// Surfaces and clipper go before the DirectDraw object that made them. The reset also empties the
// primary pointer, which is what makes the next CreatePrimarySurface build anew.
void ReleaseDisplayObjects() {
    plat::releaseAndClear(display.overlayBack);
    plat::releaseAndClear(display.overlayFront);
    for (plat::DdSurface*& s : display.work) plat::releaseAndClear(s);
    plat::releaseAndClear(display.clipper);
    plat::releaseAndClear(display.primary);
    plat::releaseAndClear(display.draw);
    display = DisplayObjects{};
    // Codes of surfaces that are gone describe nothing.
    editSurfaceFormat = timelineSurfaceFormat = 0;
}

std::int32_t CreatePrimarySurface(plat::WindowH host, plat::WindowH clipperWindow) {
    // An existing primary surface means the whole set is in place, so each graph build can call
    // this without cost.
    if (display.primary) return 0;
    EnumerateDisplayDevices();
    plat::startVideoLayer();
    plat::SurfaceDesc desc;
    desc.flags = plat::kSdCaps;
    desc.caps = plat::kCapsPrimarySurface;
    // The chain stops at the first step that fails; the steps done by then are undone together
    // below. The cooperative level needs the host window, so without one nothing is created.
    bool ok = host != plat::kNoHandle && plat::succeeded(plat::directDrawCreate(nullptr, &display.draw)) &&
              plat::succeeded(display.draw->setCooperativeLevel(host, plat::kCoopNormal)) &&
              plat::succeeded(display.draw->createSurface(desc, &display.primary)) &&
              plat::succeeded(display.primary->getSurfaceDesc(&display.primaryDesc));
    // Without a clipper window the primary surface is left unclipped, which does not count as an
    // error.
    if (ok && clipperWindow != plat::kNoHandle) {
        ok = plat::succeeded(display.draw->createClipper(&display.clipper)) &&
             plat::succeeded(display.primary->setClipper(display.clipper)) &&
             plat::succeeded(display.clipper->setWindow(clipperWindow));
    }
    if (!ok) {
        ReleaseDisplayObjects();
        return 1;
    }
    display.displayRect = plat::Rect{0, 0, display.primaryDesc.width, display.primaryDesc.height};
    display.primaryFormat = ClassifySurfaceFormat(display.primaryDesc);
    return 0;
}

std::int32_t CreateFrameSurface(plat::DirectDraw* draw, const plat::SurfaceDesc* reference, plat::SurfaceDesc* out,
                                plat::DdSurface** surface, std::int32_t width, std::int32_t height) {
    // Returns 0 without making anything or filling out when there is no draw object or a surface
    // exists already. A caller that needs the surface must therefore test the pointer as well as
    // the result.
    if (!draw || *surface) return 0;
    plat::SurfaceDesc d;
    d.flags = plat::kSdCaps | plat::kSdHeight | plat::kSdWidth | plat::kSdPixelFormat;
    d.caps = plat::kCapsOffscreenPlain | plat::kCapsSystemMemory;
    d.width = width;
    d.height = height;
    // Taking the reference's pixel format lets pictures be copied to it without conversion; with
    // no reference, 32 bit RGB is used.
    d.pixelFormat = reference ? reference->pixelFormat : plat::rgbPixelFormat(32, 0xFF0000, 0xFF00, 0xFF);
    if (plat::failed(draw->createSurface(d, surface))) return 1;
    (*surface)->getSurfaceDesc(out);
    return 0;
}

std::int32_t CreateOverlaySurface(plat::DirectDraw* draw, const plat::SurfaceDesc* reference, plat::SurfaceDesc* out,
                                  plat::DdSurface** surface, std::int32_t width, std::int32_t height) {
    if (!draw) return 1;
    // The formats are tried in order of preference, the reference's own first, because hardware
    // differs in which overlays it accepts. The first one that can be created is kept.
    std::vector<plat::PixelFormat> formats;
    if (reference) formats.push_back(reference->pixelFormat);
    formats.push_back(plat::rgbPixelFormat(32, 0xFF0000, 0xFF00, 0xFF));
    formats.push_back(plat::fourCCPixelFormat(plat::fourCC('U', 'Y', 'V', 'Y')));
    formats.push_back(plat::fourCCPixelFormat(plat::fourCC('Y', 'U', 'Y', '2')));
    formats.push_back(plat::rgbPixelFormat(16, 0xF800, 0x7E0, 0x1F));
    for (const plat::PixelFormat& f : formats) {
        plat::SurfaceDesc d;
        d.flags = plat::kSdCaps | plat::kSdHeight | plat::kSdWidth | plat::kSdPixelFormat | plat::kSdBackBufferCount;
        d.caps = plat::kCapsOverlay | plat::kCapsFlip | plat::kCapsComplex | plat::kCapsVideoMemory;
        // One back buffer beside the front surface makes a flipping pair, so a picture can be
        // drawn out of sight and then shown at once.
        d.backBufferCount = 1;
        d.width = width;
        d.height = height;
        d.pixelFormat = f;
        if (plat::succeeded(draw->createSurface(d, surface))) {
            (*surface)->getSurfaceDesc(out);
            return 0;
        }
    }
    return 1;
}

// Works on local pointers and hands them over at the very end, so the caller gets either a
// complete set or four nulls.
std::int32_t BuildStreamFileGraph(const std::string& path, plat::DirectDraw* draw, const plat::SurfaceDesc* reference,
                                  plat::SurfaceDesc* surfaceDesc, FilterGraph** graph, plat::MultiMediaStream** stream,
                                  plat::DdSurface** surface, plat::StreamSample** sample, bool withAudio) {
    *graph = nullptr;
    *stream = nullptr;
    *surface = nullptr;
    *sample = nullptr;
    FilterGraph* g = nullptr;
    plat::MultiMediaStream* ms = nullptr;
    plat::DdSurface* s = nullptr;
    plat::StreamSample* sm = nullptr;
    // Captures the local pointers by reference, so it releases whatever exists at the moment of
    // the failure.
    auto fail = [&] {
        ReleaseStreamObjects(g, ms, s, sm);
        return 1;
    };
    plat::startVideoLayer();
    if (CreateFilterGraph(&g) != 0) return fail();
    void* p = nullptr;
    if (plat::failed(plat::createInstance(plat::kClsidAMMultiMediaStream, nullptr, plat::kClassContextInProcServer,
                                          plat::MultiMediaStream::kIid, &p)))
        return fail();
    ms = static_cast<plat::MultiMediaStream*>(p);
    // The stream object is given the graph made above instead of its own, which allows filters to
    // be added and linked by hand.
    if (plat::failed(ms->initialize(plat::kStreamTypeRead, 0, g)) ||
        plat::failed(ms->addMediaStream(draw, plat::kPurposePrimaryVideo, 0)))
        return fail();
    if (withAudio) {
        BaseFilter* renderer = nullptr;
        // A missing wave device does not stop the file from opening: the edit mode audio
        // preference is turned off and the graph is built silent.
        if (AddFilterByName(g, plat::kCategoryAudioRenderer, "Default WaveOut Device", &renderer) != 0)
            viewerPrefs.editModeAudio = 0;
        else
            ms->addMediaStream(nullptr, plat::kPurposePrimaryAudio, 0);
    }
    // The stream object has put its own filter into the graph; it is looked up as the unnamed one
    // before the source chain adds more filters.
    BaseFilter* streamFilter = FindUnnamedFilter(g);
    if (!streamFilter || BuildSourceChain(g, ms, streamFilter, path) != 0) return fail();
    plat::DirectDrawMediaStream* video = nullptr;
    if (plat::failed(ms->getMediaStream(plat::kPurposePrimaryVideo, &video))) return fail();
    std::int64_t duration = 0, period = 0;
    plat::SurfaceDesc format;
    // The duration and frame period are read just to see that they can be; their values are not
    // used. The format gives the size of the surface made next.
    const bool readable = plat::succeeded(ms->getDuration(&duration)) && plat::succeeded(video->getTimePerFrame(&period)) &&
                          plat::succeeded(video->getFormat(&format));
    plat::SurfaceDesc made;
    const bool ok = readable && CreateFrameSurface(draw ? draw : display.draw, reference, &made, &s, format.width,
                                                   format.height) == 0 && s &&
                    plat::succeeded(video->createSample(s, nullptr, plat::kSampleProgressiveRender, &sm));
    // Released before the result is tested, so both the success and the failure path are rid of
    // it.
    video->release();
    if (!ok) return fail();
    *surfaceDesc = made;
    *graph = g;
    *stream = ms;
    *surface = s;
    *sample = sm;
    return 0;
}

// Finds the filter that describes the streams and fills in rate, length and codec. The frame
// period is not cleared here, so a fresh record must be passed, or an old period would make a
// still look like video.
std::int32_t ProbeFileMedia(FileMediaRecord& r) {
    r.videoPresent = r.isDv = r.interleaved = r.audioPresent = 0;
    r.infoFilter = nullptr;
    BaseFilter* f = FindSourceFilter(r.graph);
    if (!f) return 1;
    ReadStreamFormats(f, r);
    // A plain file source offers just bytes, so the description is looked for in the filter behind
    // it. If that one is a splitter with an interleaved output, picture and sound are described
    // one filter further on.
    if (!r.videoPresent && !r.audioPresent) {
        BaseFilter* next = nullptr;
        if (FindDownstreamFilter(r.graph, plat::kMediaTypeAny, f, &next) != 0) return 1;
        f = next;
        ReadStreamFormats(f, r);
        if (r.interleaved && FindDownstreamFilter(r.graph, plat::kMediaTypeAny, f, &next) == 0) {
            f = next;
            ReadStreamFormats(f, r);
        }
    }
    r.infoFilter = f;
    const std::string ext = ExtensionOf(TextOf(r.path, sizeof r.path));
    // No frame period means a still image. It gets a nominal length of 10 seconds or 300 frames, a
    // rate of 0.0 as its mark, and a code from 257 to 260 by extension.
    if (r.avgTimePerFrame == 0) {
        r.compression = ext == ".bmp" ? 257 : ext == ".jpg" ? 258 : ext == ".gif" ? 259 : ext == ".tga" ? 260 : r.compression;
        r.framesPerSecond = 0.0;
        r.durationSeconds = 10.0;
        r.totalFrames = 300;
        return 0;
    }
    // Cuts the rate to three decimals: a period of 333667 gives 29970.00003 after scaling, so
    // 29.97, and 400000 gives 25.
    r.framesPerSecond = std::trunc(1e7 / double(r.avgTimePerFrame) * 1000.0) * 0.001;
    auto* seeking = QueryAs<plat::MediaSeeking>(r.graph);
    std::int64_t duration = 0;
    // The format tells what the duration counts. In media time, 10 seconds are 100000000 units,
    // which at a period of 400000 make 250 frames.
    plat::Guid format{};
    const bool ok = seeking && plat::succeeded(seeking->getTimeFormat(&format)) &&
                    plat::succeeded(seeking->getDuration(&duration));
    if (seeking) seeking->release();
    if (!ok) return 1;
    // A header may claim more frames than the word holds.
    r.totalFrames = std::int32_t(std::clamp<std::int64_t>(
        format == plat::kTimeFormatFrame ? duration : duration / r.avgTimePerFrame, 0, INT32_MAX));
    r.durationSeconds = r.framesPerSecond > 0.0 ? r.totalFrames / r.framesPerSecond : 0.0;
    if (ext == ".mp4") r.compression = 4;
    return 0;
}

// Turns a frame number into the unit the graph seeks in. By time, frame 50 at 25 frames a second
// is 10000000 / 25 * 50 = 20000000; a still has no rate, so its position is 0.
std::int64_t SeekPositionOf(const FileMediaRecord& r, std::int32_t frame) {
    if (r.seekByFrames) return frame;
    if (r.framesPerSecond <= 0.0) return 0;
    return std::int64_t(1e7 / r.framesPerSecond * frame);
}

// Moves the graph to a frame and has it drawn into the sample's surface. Returns 1 when the record
// has no graph or sample, or when the seek or the update fails.
std::int32_t SeekAndUpdate(FileMediaRecord& r, std::int32_t frame) {
    if (!r.graph || !r.sample) return 1;
    auto* seeking = QueryAs<plat::MediaSeeking>(r.graph);
    if (!seeking) return 1;
    std::int64_t at = SeekPositionOf(r, frame);
    // Just the start position is set; the stop position is left as it is.
    const plat::HResult hr = seeking->setPositions(&at, plat::kSeekAbsolute, nullptr, plat::kSeekNoPositioning);
    seeking->release();
    if (plat::failed(hr)) return 1;
    return UpdateNext(r);
}

std::int32_t UpdateNext(FileMediaRecord& r) {
    if (!r.sample) return 1;
    // Compared with the plain OK code because the end of the stream is reported by a different
    // success code, which must count as no new frame.
    return r.sample->update(0) == plat::kHrOk ? 0 : 1;
}

std::int32_t ConnectFileAudio(FileMediaRecord& r) {
    BaseFilter* renderer = FindFilterByName(r.graph, "Default WaveOut Device");
    if (!renderer) return 1;
    std::vector<BaseFilter*> filters;
    r.graph->enumFilters(&filters);
    bool joined = false;
    // Whichever filter has the sound free: the splitter, or the DV splitter behind it.
    for (BaseFilter* f : filters) {
        // After the first link that works the loop goes on merely to release the remaining
        // references from the enumeration.
        if (!joined && f != renderer) joined = ConnectPinsSmart(r.graph, plat::kMediaTypeAudio, f, renderer) == 0;
        f->release();
    }
    return joined ? 0 : 1;
}

void DisconnectFileAudio(FileMediaRecord& r) {
    BaseFilter* renderer = FindFilterByName(r.graph, "Default WaveOut Device");
    if (!renderer) return;
    std::vector<plat::Pin*> pins;
    renderer->enumPins(&pins);
    for (plat::Pin* p : pins) {
        plat::Pin* peer = nullptr;
        if (plat::succeeded(p->connectedTo(&peer)) && peer) {
            // A link has two ends, and each pin has to be disconnected by itself. The peer's
            // reference comes from connectedTo and is given back here.
            peer->disconnect();
            peer->release();
            p->disconnect();
        }
        p->release();
    }
}

// Seeks to the start without updating the sample, so the surface keeps the picture it had.
void RewindFileGraph(FileMediaRecord& r) {
    auto* seeking = QueryAs<plat::MediaSeeking>(r.graph);
    if (!seeking) return;
    std::int64_t at = 0;
    seeking->setPositions(&at, plat::kSeekAbsolute, nullptr, plat::kSeekNoPositioning);
    seeking->release();
}

// Table files are built without sound. A failed build is released before the warning, so the
// caller is left with a record that holds no objects.
std::int32_t BuildFileGraph(FileMediaRecord& r) {
    if (BuildRecordGraph(r, false, timelineSurfaceFormat) != 0) {
        ReleaseFileGraph(r);
        ShowWarning("Trouble Building VideoFile Graph!");
        return 1;
    }
    if (r.framesPerSecond == 0.0) CaptureStill(r, r.stillFrame, TextOf(r.path, sizeof r.path));
    return 0;
}

// Drops the objects but keeps the path and the probed values. It may be called on an empty or
// half-built record, and more than once.
void ReleaseFileGraph(FileMediaRecord& r) {
    // Own filters go with the caller's reference; the graph lets go of the rest.
    plat::releaseAndClear(r.grabber);
    plat::releaseAndClear(r.encoderSource);
    plat::releaseAndClear(r.encoderSink);
    ReleaseStreamObjects(r.graph, r.stream, r.surface, r.sample);
    r.infoFilter = nullptr;
    r.stillFrame.clear();
}

void ReleaseAllFileGraphs() {
    // The side table holds the objects, also of records the tables dropped.
    for (FileMediaRecord& m : fileMedia) ReleaseFileGraph(m);
    const std::int32_t end = EndIndexOfFiles();
    for (std::int32_t i = 0; i < end; ++i) {
        VideoFileRecord& f = fileTable[std::size_t(i)];
        if (f.state != kFileUsed) continue;
        // The words name nothing once their objects are gone.
        f.graph = f.mediaStream = f.streamSurface = f.streamSample = 0;
        f.grabber = f.encoderSource = f.encoderSink = f.stillFrame = 0;
    }
}

// Returns how many table records are in use after reopening; it does not tell how many of their
// graphs could be built.
std::int32_t ReopenAllFileGraphs() {
    ReleaseAllFileGraphs();
    ReopenAllFiles();
    std::int32_t visited = 0;
    for (std::int32_t i = 0; i < EndIndexOfFiles(); ++i) visited += fileTable[std::size_t(i)].state == kFileUsed;
    return visited;
}

void CloseVideoFile(bool toTimeline) {
    // The path is cleared even when no graph is open. A caller that wants to reopen the file has
    // to copy the path first, as ReopenEditFile does.
    editFilePath.clear();
    if (!editMedia.graph) return;
    ReleaseFileGraph(editMedia);
    editStillFrame.clear();
    editTotalFrames = 0;
    editInMark = editOutMark = 0;
    editFrame.store(0);
    editClip = -1;
    if (toTimeline) LeaveEditMode(true);
}

// A null path asks the user, and image then selects the title and default extension. Opening
// resets the marks, frame and clip, so a caller that wants its own must set them afterwards.
std::int32_t OpenVideoOrImageFile(const char* path, bool image) {
    std::string chosen = path ? path : "";
    if (!path) {
        static const char kFilter[] =
            "All Files  *.*\0*.*\0Video Files\0*.avi;*.mpg;*.mpeg;*.m2v;*.mov;*.mp4;*.dv\0Image Files\0*.bmp;*.jpg;*.gif;*.tga\0";
        // The question comes before the old file is closed, so cancelling leaves the open file
        // untouched.
        if (OpenModuleFileDialog(image ? "Open Image File" : "Open Video File", kFilter, 1, image ? ".bmp" : ".avi",
                                 chosen) == 0)
            return 1;
    }
    CloseVideoFile(false);
    editFilePath = chosen;
    editMedia = FileMediaRecord{};
    CopyText(editMedia.path, sizeof editMedia.path, chosen);
    if (BuildRecordGraph(editMedia, true, editSurfaceFormat) != 0) {
        CloseVideoFile(false);
        // CloseVideoFile returns early when the graph is null, so the release is called again
        // directly to cover that case; after a full close it finds nothing left to do.
        ReleaseFileGraph(editMedia);
        ShowWarning("Trouble Building Video Graph!");
        plat::setFocus(frameWindow);
        return 1;
    }
    editPictureRect = plat::Rect{0, 0, editMedia.renderedWidth, editMedia.renderedHeight};
    editFramesPerSecond = editMedia.framesPerSecond;
    editTotalFrames = editMedia.totalFrames;
    editSeekByFrames = editMedia.seekByFrames;
    editInMark = 0;
    // The out mark is the last frame itself: 250 frames give marks 0 and 249, and a file without
    // frames gives 0 and 0.
    editOutMark = editTotalFrames > 0 ? editTotalFrames - 1 : 0;
    editFrame.store(0);
    editClip = -1;
    if (editFramesPerSecond == 0.0) CaptureStill(editMedia, editStillFrame, chosen);
    return 0;
}

void ReopenEditFile() {
    if (!editMedia.graph) return;
    // Path, marks, clip and frame are saved because closing and opening reset them. They are put
    // back only if the file opens again; the frame number is stored without a seek.
    const std::string path = editFilePath;
    const std::int32_t in = editInMark, out = editOutMark, clip = editClip;
    const std::uint32_t f = editFrame.load();
    const bool still = editFramesPerSecond == 0.0;
    CloseVideoFile(false);
    if (OpenVideoOrImageFile(path.c_str(), still) != 0) return;
    editInMark = in;
    editOutMark = out;
    editClip = clip;
    editFrame.store(f);
}

// --- the file table's side of it ---

std::int32_t DescribeVideoFile(const std::string& path, VideoFileRecord& record) {
    // A description that was never adopted still owns its graph, so it is released before the
    // record is replaced.
    ReleaseFileGraph(described);
    described = FileMediaRecord{};
    CopyText(described.path, sizeof described.path, path);
    if (BuildFileGraph(described) != 0) return 1;
    record.hasVideo = described.videoPresent;
    record.isDv = described.isDv;
    record.dvType1 = described.interleaved;
    record.fourCC = described.compression;
    record.frameRate = described.framesPerSecond;
    record.duration = described.durationSeconds;
    record.totalFrames = described.totalFrames;
    record.seeksByFrame = described.seekByFrames;
    record.nativeWidth = described.nativeWidth;
    record.nativeHeight = described.nativeHeight;
    record.hasAudio = described.audioPresent;
    record.audioRate = described.audioRate;
    record.audioBits = described.audioBits;
    record.audioChannels = described.audioChannels;
    record.audioBlockAlign = described.audioBlockAlign;
    record.renderedWidth = described.renderedWidth;
    record.renderedHeight = described.renderedHeight;
    // The table's record takes plain values only; the graph itself stays in the waiting record
    // until AdoptDescribedGraph moves it.
    record.stillFrameBytes = std::int32_t(described.stillFrame.size());
    return 0;
}

void AdoptDescribedGraph(std::int32_t fileIndex) {
    if (fileIndex < 0) return;
    if (fileMedia.size() <= std::size_t(fileIndex)) fileMedia.resize(std::size_t(fileIndex) + 1);
    FileMediaRecord& m = fileMedia[std::size_t(fileIndex)];
    // The record holds raw pointers, and assigning over them would lose the old graph, so that one
    // is released first.
    ReleaseFileGraph(m);
    m = std::move(described);
    // Moving raw pointers only copies them. Without this reset both records would own the same
    // objects, and they would be released twice.
    described = FileMediaRecord{};
    VideoFileRecord& f = fileTable[std::size_t(fileIndex)];
    // The table's words are index plus one, so that 0 can mean "none": file 4 gets 5 in each word
    // whose object exists.
    const std::uint32_t id = std::uint32_t(fileIndex) + 1;
    f.graph = m.graph ? id : 0;
    f.mediaStream = m.stream ? id : 0;
    f.streamSurface = m.surface ? id : 0;
    f.streamSample = m.sample ? id : 0;
    f.grabber = m.grabber ? id : 0;
    f.encoderSource = m.encoderSource ? id : 0;
    f.encoderSink = m.encoderSink ? id : 0;
    f.stillFrame = m.stillFrame.empty() ? 0 : id;
}

std::int32_t OpenVideoFile(std::int32_t fileIndex) {
    if (fileIndex < 0 || std::size_t(fileIndex) >= fileTable.size()) return 1;
    VideoFileRecord& f = fileTable[std::size_t(fileIndex)];
    // The description goes into a copy, so a file that cannot be opened leaves its table record
    // unchanged.
    VideoFileRecord work = f;
    if (DescribeVideoFile(TextOf(f.path, sizeof f.path), work) != 0) return 1;
    const std::int32_t keptFrames = f.totalFrames;
    // Copies the run of fields from hasVideo up to reserved in one go. It relies on the record's
    // layout: a described field moved outside that run would no longer reach the table.
    std::memcpy(&f.hasVideo, &work.hasVideo, offsetof(VideoFileRecord, reserved) - offsetof(VideoFileRecord, hasVideo));
    // A still image keeps the frame count the session gave it.
    if (work.frameRate == 0.0) f.totalFrames = keptFrames;
    f.state = kFileUsed;
    std::fill(std::begin(f.reserved), std::end(f.reserved), -1);
    // Adoption comes after the copy because it writes the object words into the same record.
    AdoptDescribedGraph(fileIndex);
    return 0;
}

// Drops one file's objects and clears its words, but leaves the record's state and description, so
// the file still counts as used.
void CloseFileStreams(std::int32_t fileIndex) {
    if (fileIndex < 0 || std::size_t(fileIndex) >= fileTable.size()) return;
    VideoFileRecord& f = fileTable[std::size_t(fileIndex)];
    if (FileMediaRecord* m = FileMediaOf(fileIndex)) ReleaseFileGraph(*m);
    f.graph = f.mediaStream = f.streamSurface = f.streamSample = 0;
    f.grabber = f.encoderSource = f.encoderSink = f.stillFrame = 0;
}

void CloseAllFileStreams() {
    ReleaseAllFileGraphs();
    // A described file that was not adopted is in no table, so it has to be released separately.
    ReleaseFileGraph(described);
}

void CloseEditModeFile() { CloseVideoFile(false); }

std::int32_t DisplaySurfaceFormat() { return timelineSurfaceFormat; }

}  // namespace ocellar
