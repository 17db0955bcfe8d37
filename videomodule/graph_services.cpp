// The graph services.
#include "videomodule/graph_services.h"

#include <cstdio>
#include <vector>

#include "platform/com/object.h"
#include "platform/fs/paths.h"
#include "platform/media/devices.h"
#include "platform/media/filter_graph.h"
#include "platform/media/graph_builder.h"
#include "platform/media/system_filters.h"
#include "platform/media/video_types.h"
#include "platform/ui/cursor.h"
#include "platform/ui/focus_capture.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_layout.h"
#include "platform/ui/menu_track.h"
#include "videomodule/own_filters.h"
#include "videomodule/video_module.h"
#include "videomodule/video_tables.h"
#include "videomodule/viewer.h"

namespace ocellar {

using plat::BaseFilter;
using plat::FilterGraph;
using plat::Guid;
using plat::HResult;
using plat::Pin;

namespace {

// Builds and edits media filter graphs: it adds filters by class, device name or own factory,
// joins and breaks their pins, walks the chain down from the source, and offers a category's
// devices in a menu. The services that return a number give 0 for success and 1 for failure.
// PinList holds a reference on each pin for as long as the list lives, so a pin that must outlive
// its list needs one of its own. Filters found in a graph are handed out as borrowed pointers,
// kept alive by the graph's reference and not to be released by the caller.
struct PinList {
    std::vector<Pin*> pins;
    explicit PinList(BaseFilter* f) {
        if (f) f->enumPins(&pins);
    }
    ~PinList() {
        for (Pin* p : pins) p->release();
    }
};

// A pin whose query fails counts as an input, the value set beforehand.
plat::PinDirection DirectionOf(Pin* p) {
    plat::PinDirection d = plat::kPinInput;
    p->queryDirection(&d);
    return d;
}

// connectedTo hands out a reference on the peer, which is dropped here because only its presence
// matters.
bool IsConnected(Pin* p) {
    Pin* peer = nullptr;
    const bool on = plat::succeeded(p->connectedTo(&peer)) && peer;
    if (peer) peer->release();
    return on;
}

// Goes through the types the pin proposes until the list ends. This is what the pin could carry,
// not what its present link carries; ConnectedPinOfType checks the latter.
bool Offers(Pin* p, const Guid& major) {
    if (major == plat::kMediaTypeAny) return true;
    for (std::int32_t i = 0;; ++i) {
        plat::MediaType t;
        if (p->getMediaTypeAt(i, &t) != plat::kHrOk) return false;
        if (t.majorType == major) return true;
    }
}

// Gives null for a null pin or a failed query, which callers can pass on to Join, as it refuses
// null filters.
BaseFilter* FilterOfPin(Pin* p) {
    plat::PinInfo info;
    if (!p || plat::failed(p->queryPinInfo(&info))) return nullptr;
    if (info.filter) info.filter->release();  // weak: the graph holds it
    return info.filter;
}

// The pin pair of the connect services: the first free output offering the
// type, the first free input; only that pair is tried.
std::int32_t ChoosePins(const Guid& major, BaseFilter* from, BaseFilter* to, Pin** out, Pin** in) {
    *out = *in = nullptr;
    PinList a(from), b(to);
    for (Pin* p : a.pins)
        if (DirectionOf(p) == plat::kPinOutput && !IsConnected(p) && Offers(p, major)) {
            *out = p;
            break;
        }
    for (Pin* p : b.pins)
        if (DirectionOf(p) == plat::kPinInput && !IsConnected(p)) {
            *in = p;
            break;
        }
    if (!*out || !*in) return 1;
    (*out)->addRef();
    (*in)->addRef();
    return 0;
}

// Connects the chosen pair. A direct connect links just the two pins, while a smart one goes
// through the graph builder, which may put further filters between them. The optional pin results
// are null on any failure.
std::int32_t Join(FilterGraph* graph, const Guid& major, BaseFilter* from, BaseFilter* to, Pin** outPin, Pin** inPin,
                  bool smart) {
    if (outPin) *outPin = nullptr;
    if (inPin) *inPin = nullptr;
    if (!graph || !from || !to) return 1;
    Pin *out = nullptr, *in = nullptr;
    if (ChoosePins(major, from, to, &out, &in) != 0) return 1;
    // Stays a failure if a smart connect is asked for and the graph has no builder interface.
    HResult hr = plat::kHrFail;
    if (smart) {
        if (auto* builder = QueryAs<plat::GraphBuilder>(graph)) {
            hr = builder->connect(out, in);
            builder->release();
        }
    } else {
        hr = graph->connectDirect(out, in, nullptr);
    }
    out->release();
    in->release();
    if (plat::failed(hr)) return 1;
    // The references were dropped above, so the caller gets borrowed pins that live as long as
    // their filters and must not release them.
    if (outPin) *outPin = out;
    if (inPin) *inPin = in;
    return 0;
}

// Each pin keeps its own side of a link, so both have to be disconnected. The peer is fetched
// first, because p can no longer name it after its own disconnect.
void DisconnectBothEnds(Pin* p) {
    Pin* peer = nullptr;
    if (plat::succeeded(p->connectedTo(&peer)) && peer) {
        peer->disconnect();
        peer->release();
    }
    p->disconnect();
}

// Makes one of the module's own filters and puts it into the graph. If the graph refuses it, the
// new filter is released and the result stays null.
std::int32_t AddOwn(FilterGraph* graph, plat::FilterBase* (*make)(), const char16_t* name, BaseFilter** filter) {
    *filter = nullptr;
    if (!graph) return 1;
    plat::FilterBase* f = make();
    if (plat::failed(graph->addFilter(f, name))) {
        f->release();
        return 1;
    }
    *filter = f;
    return 0;
}

// Device names pass through this cut in the search, in the menu and when a choice is stored, so
// that long names are compared in the same form.
std::string FriendlyNameCut(const std::string& name) { return name.substr(0, 255); }

}  // namespace

std::int32_t CreateFilterGraph(FilterGraph** graph) {
    void* p = nullptr;
    *graph = nullptr;
    if (plat::failed(plat::createInstance(plat::kClsidFilterGraph, nullptr, plat::kClassContextInProcServer,
                                          FilterGraph::kIid, &p)))
        return 1;
    *graph = static_cast<FilterGraph*>(p);
    return 0;
}

// Makes the filter's own clock the time base of the graph; it fails when the filter offers no
// clock.
std::int32_t UseDeviceClock(FilterGraph* graph, BaseFilter* filter) {
    auto* clock = QueryAs<plat::ReferenceClock>(filter);
    auto* media = QueryAs<plat::MediaFilter>(graph);
    const bool ok = clock && media && plat::succeeded(media->setSyncSource(clock));
    if (clock) clock->release();
    if (media) media->release();
    return ok ? 0 : 1;
}

// With no clock the graph does not hold samples back to their times but runs as fast as its
// filters allow.
std::int32_t ClearSyncSource(FilterGraph* graph) {
    auto* media = QueryAs<plat::MediaFilter>(graph);
    const bool ok = media && plat::succeeded(media->setSyncSource(nullptr));
    if (media) media->release();
    return ok ? 0 : 1;
}

std::int32_t UseDefaultClock(FilterGraph* graph) {
    auto* media = QueryAs<plat::MediaFilter>(graph);
    const bool ok = media && plat::succeeded(media->setDefaultSyncSource());
    if (media) media->release();
    return ok ? 0 : 1;
}

std::int32_t AddFilterByClsid(FilterGraph* graph, const Guid& clsid, const char* name, BaseFilter** filter) {
    *filter = nullptr;
    void* p = nullptr;
    if (!graph ||
        plat::failed(plat::createInstance(clsid, nullptr, plat::kClassContextInProcServer, BaseFilter::kIid, &p)))
        return 1;
    auto* f = static_cast<BaseFilter*>(p);
    const HResult hr = graph->addFilter(f, plat::widen(name));
    // The graph has taken its own reference by now, so the one from creation is dropped on success
    // and failure alike. After a failure this may destroy the filter, which is why the pointer is
    // not given out.
    f->release();
    if (plat::failed(hr)) return 1;
    *filter = f;
    return 0;
}

// Finds a device by name, ignoring case. A position above 0 must match too, counted from 1 over
// all devices of the category, which tells apart two devices of one name: if the second and fourth
// are both called Camera, position 4 takes the latter. Position 0 takes the first that binds.
std::int32_t AddDeviceFilter(FilterGraph* graph, const Guid& category, const std::string& friendlyName,
                             std::int32_t position, BaseFilter** filter) {
    *filter = nullptr;
    if (!graph) return 1;
    const std::vector<plat::DeviceMoniker> devices = plat::enumerateDevices(category);
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const std::string name = FriendlyNameCut(devices[i].friendlyName);
        if (!plat::equalNoCase(name, friendlyName)) continue;
        if (position > 0 && std::int32_t(i + 1) != position) continue;
        if (!devices[i].bind) continue;
        BaseFilter* f = devices[i].bind();
        // A device that cannot be bound is passed over and the search goes on, but a graph that
        // refuses the bound filter ends it.
        if (!f) continue;
        const HResult hr = graph->addFilter(f, plat::widen(name));
        f->release();
        if (plat::failed(hr)) return 1;
        *filter = f;
        return 0;
    }
    return 1;
}

std::int32_t AddFilterByName(FilterGraph* graph, const Guid& category, const std::string& friendlyName,
                             BaseFilter** filter) {
    return AddDeviceFilter(graph, category, friendlyName, 0, filter);
}

std::int32_t AddFileSource(FilterGraph* graph, const std::string& path, BaseFilter** filter) {
    *filter = nullptr;
    auto* builder = QueryAs<plat::GraphBuilder>(graph);
    if (!builder) return 1;
    BaseFilter* f = nullptr;
    const HResult hr = builder->addSourceFilter(plat::widen(path), u"Source", &f);
    builder->release();
    if (plat::failed(hr) || !f) return 1;
    // Drops the reference that addSourceFilter returned; the graph still holds the filter.
    f->release();
    *filter = f;
    return 0;
}

// Adds a file writer for path and a multiplexer connected to it. Either both are returned, or
// whatever was added is removed again and both results stay null.
std::int32_t AddAviWriter(FilterGraph* graph, const std::string& path, BaseFilter** mux, BaseFilter** writer) {
    *mux = *writer = nullptr;
    BaseFilter *w = nullptr, *m = nullptr;
    if (AddFilterByClsid(graph, plat::kClsidFileWriter, "FileWriter Filter", &w) != 0) return 1;
    auto* sink = QueryAs<plat::FileSinkFilter>(w);
    const bool named = sink && plat::succeeded(sink->setFileName(plat::widen(path), nullptr));
    if (sink) sink->release();
    if (!named || AddFilterByClsid(graph, plat::kClsidAviDest, "Avi Mux Filter", &m) != 0 ||
        ConnectPins(graph, plat::kMediaTypeAny, m, w) != 0) {
        // m is null when the file name was refused or the multiplexer could not be added, so only
        // a filter really in the graph is removed.
        if (m) graph->removeFilter(m);
        graph->removeFilter(w);
        return 1;
    }
    *mux = m;
    *writer = w;
    return 0;
}

std::int32_t AddWavWriter(FilterGraph* graph, const std::string& path, BaseFilter** mux, BaseFilter** writer) {
    *mux = *writer = nullptr;
    BaseFilter* w = nullptr;
    if (AddFilterByClsid(graph, plat::kClsidFileWriter, "FileWriter Filter", &w) != 0) return 1;
    auto* sink = QueryAs<plat::FileSinkFilter>(w);
    const bool named = sink && plat::succeeded(sink->setFileName(plat::widen(path), nullptr));
    if (sink) sink->release();
    // No connection is made here, unlike in AddAviWriter: the multiplexer and the writer come back
    // unjoined.
    if (!named || AddWavMuxFilter(graph, mux) != 0) {
        graph->removeFilter(w);
        return 1;
    }
    *writer = w;
    return 0;
}

std::int32_t AddScFilter(FilterGraph* graph, BaseFilter** filter) { return AddOwn(graph, NewScGrabberFilter, u"SC Filter", filter); }
std::int32_t AddScSrcFilter(FilterGraph* graph, BaseFilter** filter) {
    return AddOwn(graph, NewScSourceFilter, u"SC Src Filter", filter);
}
std::int32_t AddScSnkFilter(FilterGraph* graph, BaseFilter** filter) {
    return AddOwn(graph, NewScSinkFilter, u"SC Snk Filter", filter);
}
std::int32_t AddScCounterFilter(FilterGraph* graph, BaseFilter** filter) {
    return AddOwn(graph, NewScCounterFilter, u"SCounter Filter", filter);
}
std::int32_t AddMultFilter(FilterGraph* graph, BaseFilter** filter) { return AddOwn(graph, NewMultTeeFilter, u"Mult Filter", filter); }
std::int32_t AddWavMuxFilter(FilterGraph* graph, BaseFilter** filter) {
    return AddOwn(graph, NewWavMuxFilter, u"WavMux Filter", filter);
}

std::int32_t ConnectPins(FilterGraph* graph, const Guid& major, BaseFilter* from, BaseFilter* to, Pin** outPin,
                         Pin** inPin) {
    return Join(graph, major, from, to, outPin, inPin, false);
}

std::int32_t ConnectPinsSmart(FilterGraph* graph, const Guid& major, BaseFilter* from, BaseFilter* to, Pin** outPin,
                              Pin** inPin) {
    return Join(graph, major, from, to, outPin, inPin, true);
}

namespace {

// The first connected pin of a direction whose link has the major type (or any).
Pin* ConnectedPinOfType(BaseFilter* filter, plat::PinDirection direction, const Guid& major) {
    PinList list(filter);
    for (Pin* p : list.pins) {
        if (DirectionOf(p) != direction || !IsConnected(p)) continue;
        plat::MediaType t;
        // The type is that of the existing link, so a pin that could carry major but is now linked
        // with another type is passed over.
        p->connectionMediaType(&t);
        if (major == plat::kMediaTypeAny || t.majorType == major) {
            // The list drops its reference on return, so the caller gets one of its own and must
            // release it.
            p->addRef();
            return p;
        }
    }
    return nullptr;
}

}  // namespace

namespace {

// Breaks a filter's link on one side and joins the new filter into it with
// intelligent connects: upstream (or the filter) to the new filter with typeIn,
// the new filter to the filter (or downstream) with typeOut.
std::int32_t InsertBeside(FilterGraph* graph, const Guid& typeIn, const Guid& typeOut, BaseFilter* filter,
                          BaseFilter* newFilter, bool before) {
    Pin* pin = ConnectedPinOfType(filter, before ? plat::kPinInput : plat::kPinOutput, typeIn);
    if (!pin) return 1;
    Pin* peer = nullptr;
    pin->connectedTo(&peer);
    // The neighbour has to be found before the link is broken, since afterwards the pin no longer
    // leads to it.
    BaseFilter* other = FilterOfPin(peer);
    DisconnectBothEnds(pin);
    pin->release();
    if (peer) peer->release();
    BaseFilter* first = before ? other : filter;
    BaseFilter* last = before ? filter : other;
    // The old link is already broken here, and a failed connect returns 1 without joining it
    // again.
    if (ConnectPinsSmart(graph, typeIn, first, newFilter) != 0) return 1;
    return ConnectPinsSmart(graph, typeOut, newFilter, last);
}

}  // namespace

std::int32_t InsertFilterBefore(FilterGraph* graph, const Guid& typeIn, const Guid& typeOut, BaseFilter* filter,
                                BaseFilter* newFilter) {
    return InsertBeside(graph, typeIn, typeOut, filter, newFilter, true);
}

std::int32_t InsertFilterAfter(FilterGraph* graph, const Guid& typeIn, const Guid& typeOut, BaseFilter* filter,
                               BaseFilter* newFilter) {
    return InsertBeside(graph, typeIn, typeOut, filter, newFilter, false);
}

// Puts the grabber between the filter that FindUnnamedFilter gives and the one feeding it. Both
// joins are direct, so no converter can slip in: upstream must offer video that the grabber
// accepts as it is.
std::int32_t InsertGrabberBeforeStream(FilterGraph* graph, BaseFilter* grabber) {
    BaseFilter* stream = FindUnnamedFilter(graph);
    if (!stream) return 1;
    Pin* in = ConnectedPinOfType(stream, plat::kPinInput, plat::kMediaTypeAny);
    if (!in) return 1;
    Pin* up = nullptr;
    in->connectedTo(&up);
    BaseFilter* upstream = FilterOfPin(up);
    DisconnectBothEnds(in);
    in->release();
    if (up) up->release();
    if (ConnectPins(graph, plat::kMediaTypeVideo, upstream, grabber) != 0) return 1;
    return ConnectPins(graph, plat::kMediaTypeAny, grabber, stream);
}

BaseFilter* FindFilterByName(FilterGraph* graph, const std::string& name) {
    if (!graph) return nullptr;
    std::vector<BaseFilter*> filters;
    graph->enumFilters(&filters);
    BaseFilter* found = nullptr;
    for (BaseFilter* f : filters) {
        plat::FilterInfo info;
        f->queryFilterInfo(&info);
        // queryFilterInfo adds a reference to the graph it reports; left unreleased, it would keep
        // the graph alive.
        if (info.graph) info.graph->release();
        // The loop runs on after a match, because each filter listed carries a reference that must
        // be released. The first match wins.
        if (!found && plat::equalNoCase(plat::narrow(info.name), name)) found = f;
        f->release();
    }
    return found;
}

BaseFilter* FindUnnamedFilter(FilterGraph* graph) { return FindFilterByName(graph, ""); }

BaseFilter* FindSourceFilter(FilterGraph* graph) {
    // The name that AddFileSource gives is tried first, then the other known source names in this
    // order.
    for (const char* name : {"Source", "CyberLink QuickTime Source Filter", "Haali Media Splitter", "Nero Digital Parser"})
        if (BaseFilter* f = FindFilterByName(graph, name)) return f;
    return nullptr;
}

// Follows the first connected output that offers major and returns the filter at its far end. The
// graph argument is not used.
std::int32_t FindDownstreamFilter(FilterGraph*, const Guid& major, BaseFilter* filter, BaseFilter** next) {
    *next = nullptr;
    PinList list(filter);
    for (Pin* p : list.pins) {
        if (DirectionOf(p) != plat::kPinOutput || !IsConnected(p) || !Offers(p, major)) continue;
        Pin* peer = nullptr;
        p->connectedTo(&peer);
        *next = FilterOfPin(peer);
        if (peer) peer->release();
        return *next ? 0 : 1;
    }
    return 1;
}

namespace {

// The walk of RenderFreeOutput and DisconnectOutput: from the source down.
template <class F>
bool WalkFromSource(FilterGraph* graph, F&& atPin) {
    BaseFilter* f = FindSourceFilter(graph);
    // Visits the output pins of each filter in turn until atPin returns true. From each filter it
    // goes on through the first connected output only, so other branches are not followed, and the
    // limit of 64 filters ends the walk should the links form a ring.
    for (int guard = 0; f && guard < 64; ++guard) {
        PinList list(f);
        for (Pin* p : list.pins)
            if (DirectionOf(p) == plat::kPinOutput && atPin(p)) return true;
        BaseFilter* next = nullptr;
        if (FindDownstreamFilter(graph, plat::kMediaTypeAny, f, &next) != 0) break;
        f = next;
    }
    return false;
}

}  // namespace

std::int32_t RenderFreeOutput(FilterGraph* graph, const Guid& major) {
    auto* builder = QueryAs<plat::GraphBuilder>(graph);
    if (!builder) return 1;
    bool tried = false, ok = false;
    WalkFromSource(graph, [&](Pin* p) {
        if (IsConnected(p) || !Offers(p, major)) return false;
        tried = true;
        // The first free output that offers the type is rendered, and the walk stops there even if
        // this fails; no second pin is tried.
        ok = plat::succeeded(builder->render(p));
        return true;
    });
    builder->release();
    return tried && ok ? 0 : 1;
}

// Breaks the first connected output that offers the type, searching from the source down; 1 means
// that none was found.
std::int32_t DisconnectOutput(FilterGraph* graph, const Guid& major) {
    const bool done = WalkFromSource(graph, [&](Pin* p) {
        if (!IsConnected(p) || !Offers(p, major)) return false;
        DisconnectBothEnds(p);
        return true;
    });
    return done ? 0 : 1;
}

// Only a null filter is a failure; a filter with nothing connected gives 0.
std::int32_t DisconnectOutputs(FilterGraph*, BaseFilter* filter) {
    if (!filter) return 1;
    PinList list(filter);
    for (Pin* p : list.pins)
        if (DirectionOf(p) == plat::kPinOutput && IsConnected(p)) DisconnectBothEnds(p);
    return 0;
}

// Sums up what the output pins offer. The container code is 1 for AVI, 2 for MPEG-1, 3 for an
// MPEG-2 program stream and 4 for QuickTime. Where several types set the same field, the last one
// listed wins.
void ProbeStreamKinds(BaseFilter* filter, StreamKinds& k) {
    k = StreamKinds{};
    auto containerOf = [](const Guid& sub) {
        if (sub == plat::kMediaSubtypeAvi) return 1;
        if (sub == plat::kMediaSubtypeMpeg1System || sub == plat::kMediaSubtypeMpeg1Video ||
            sub == plat::kMediaSubtypeMpeg1VideoCd)
            return 2;
        if (sub == plat::kMediaSubtypeMpeg2Program) return 3;
        if (sub == plat::kMediaSubtypeQuickTime) return 4;
        return 0;
    };
    PinList list(filter);
    for (Pin* p : list.pins) {
        if (DirectionOf(p) != plat::kPinOutput) continue;
        for (std::int32_t i = 0;; ++i) {
            plat::MediaType t;
            if (p->getMediaTypeAt(i, &t) != plat::kHrOk) break;
            if (t.majorType == plat::kMediaTypeStream) {
                if (const int c = containerOf(t.subType)) k.container = c;
            } else if (t.majorType == plat::kMediaTypeVideo) {
                // Any video type first counts as container 1; a subtype that containerOf knows
                // then replaces it, so MPEG-1 video ends as 2. The order of these lines matters.
                k.container = 1;
                if (t.subType == plat::kMediaSubtypeDvsd) k.dv = 1;
                if (const int c = containerOf(t.subType)) k.container = c;
            } else if (t.majorType == plat::kMediaTypeAudio) {
                // The audio code is 2 for AC-3, 3 for MPEG-2 audio in a PES stream and 1 for any
                // other audio.
                k.audio = t.subType == plat::kMediaSubtypeAc3 ? 2 : 1;
            } else if (t.majorType == plat::kMediaTypeMpeg2Pes) {
                k.audio = t.subType == plat::kMediaSubtypeMpeg2Audio ? 3 : 1;
            } else if (t.majorType == plat::kMediaTypeInterleaved) {
                k.interleaved = 1;
            }
        }
    }
}

std::string GetCompressionName(std::uint32_t code) {
    struct Name {
        std::uint32_t code;
        const char* text;
    };
    // Small numbers and four-character codes share this table. The codes are compared exactly, so
    // upper and lower case spellings need entries of their own, as with IV50 and iv50.
    static const Name names[] = {
        {1, "Mpeg 1 Format"},
        {2, "Mpeg 2 Format"},
        {4, "Mpeg 4 Format"},
        {257, "Bmp Format"},
        {258, "Jpg Format"},
        {259, "Gif Format"},
        {260, "Tga Format"},
        {plat::fourCC('d', 'v', 'c', ' '), "DVCPro DV Format"},
        {plat::fourCC('I', 'V', '5', '0'), "Intel Indeo 5 Format"},
        {plat::fourCC('i', 'v', '5', '0'), "Intel Indeo 5 Format"},
        {plat::fourCC('D', 'X', '5', '0'), "DivX Format"},
        {plat::fourCC('M', 'P', '4', '2'), "MicroSoft Mpg4-V2 Format"},
        {plat::fourCC('M', 'P', '4', '3'), "Ms Mpeg4 Format"},
        {plat::fourCC('M', 'P', 'G', '4'), "MicroSoft Mpg4-V1 Format"},
        {plat::fourCC('X', 'V', 'I', 'D'), "Xvid Format"},
        {plat::fourCC('M', 'J', 'P', 'G'), "Motion Jpeg Format"},
        {plat::fourCC('m', 'j', 'p', 'g'), "Motion Jpeg Format"},
        {plat::fourCC('C', 'R', 'A', 'M'), "MicroSoft Video 1 Format"},
        {plat::fourCC('c', 'v', 'i', 'd'), "CinePak Format"},
        {plat::fourCC('d', 'v', 's', 'd'), "Standard DV Format"},
    };
    for (const Name& n : names)
        if (n.code == code) return n.text;
    return "Unknown Format";
}

// Lists the devices as numbered entries whose command is kDeviceMenuNone plus the number, which
// ApplyDeviceChoice turns back. The caller owns the menu and must destroy it.
plat::MenuH BuildDeviceMenu(const Guid& category, const std::string& name, const std::int32_t* position) {
    plat::MenuH menu = plat::createPopupMenu();
    plat::appendMenu(menu, plat::kMenuString, kDeviceMenuNone, "None");
    plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    bool checked = false;
    const std::vector<plat::DeviceMoniker> devices = plat::enumerateDevices(category);
    // At most 199 devices are listed, the same limit that ApplyDeviceChoice puts on a command.
    for (std::size_t i = 0; i < devices.size() && i < 199; ++i) {
        const std::int32_t number = std::int32_t(i + 1);
        const std::string friendly = FriendlyNameCut(devices[i].friendlyName);
        // The longest text fits: a number of three digits, a colon, a space, 255 bytes of name and
        // the terminator make 261.
        char text[300];
        std::snprintf(text, sizeof text, "%02u: %s", unsigned(number), friendly.c_str());
        std::uint32_t flags = plat::kMenuString;
        if (number % (kDeviceMenuColumn + 1) == 0) flags |= plat::kMenuBarBreak;
        // With a position, both name and number must match. Without one, devices of equal name all
        // match, and the checked flag marks only the first.
        const bool current = !name.empty() && friendly == name && (!position || *position == number);
        if (current && !checked) {
            flags |= plat::kMenuChecked;
            checked = true;
        }
        plat::appendMenu(menu, flags, kDeviceMenuNone + std::uint32_t(number), text);
    }
    // None is ticked when no name is set or the named device is not in the list.
    if (!checked) plat::checkMenuItem(menu, kDeviceMenuNone, plat::kMenuChecked);
    return menu;
}

bool ApplyDeviceChoice(const Guid& category, std::uint32_t command, char* name, std::size_t nameBytes,
                       std::int32_t* position) {
    if (command == kDeviceMenuNone) {
        name[0] = 0;
        if (position) *position = 0;
        return true;
    }
    if (command <= kDeviceMenuNone || command > kDeviceMenuNone + 199) return false;
    // Undoes the menu's numbering: the third device has the command kDeviceMenuNone + 3, index 2
    // and position 3. The devices are listed anew here, so the command means the same device only
    // while their order stays the same.
    const std::size_t index = command - kDeviceMenuNone - 1;
    const std::vector<plat::DeviceMoniker> devices = plat::enumerateDevices(category);
    if (index >= devices.size()) return false;
    // The field keeps as much of the name as it holds, always terminated.
    CopyText(name, nameBytes, FriendlyNameCut(devices[index].friendlyName));
    if (position) *position = std::int32_t(index + 1);
    return true;
}

void ShowDeviceMenu(const Guid& category, char* name, std::size_t nameBytes, std::int32_t* position) {
    plat::MenuH menu = BuildDeviceMenu(category, TextOf(name, nameBytes), position);
    plat::Point at;
    plat::getCursorPos(at);
    // The menu returns the chosen command instead of posting it; 0 means it was closed without a
    // choice, and the stored device then stays as it was.
    const int command = plat::trackPopupMenu(menu, plat::kPopupReturnCommand, at.x + 4, at.y + 4, frameWindow);
    plat::destroyMenu(menu);
    if (command > 0) ApplyDeviceChoice(category, std::uint32_t(command), name, nameBytes, position);
    InvalidateViewer();
    SendRequest(kRequestUpdateViews, 0);
}

std::string GraphFilterListText(FilterGraph* graph) {
    if (!graph) return "No Active Graph";
    std::string text;  // grows with the graph
    std::vector<BaseFilter*> filters;
    graph->enumFilters(&filters);
    for (BaseFilter* f : filters) {
        plat::FilterInfo info;
        f->queryFilterInfo(&info);
        if (info.graph) info.graph->release();
        const std::string n = plat::narrow(info.name);
        // A filter with an empty name is listed as the DirectDraw surface.
        text += (n.empty() ? std::string("DirectDraw Surface") : n) + "\n";
        f->release();
    }
    return text;
}

void ShowGraphFilterList(FilterGraph* graph) {
    ShowHostMessageBox(GraphFilterListText(graph), "Current Filter List", kBoxInformation, kButtonsOk);
    plat::setFocus(frameWindow);
}

}  // namespace ocellar
