// The DirectX host's filter list and patch table: the scan of the filter
// registry, and for each patch its graph built, connected in the first format
// of the ladder that the filter takes, started, stopped, reformatted and
// removed. A build or connection that fails releases everything it made.
#include "plugins/directx/directx_host.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "app/interface_kit.h"
#include "platform/fs/registry.h"
#include "platform/media/filter_graph.h"
#include "platform/media/media_layer.h"
#include "platform/ui/window.h"
#include "plugins/directx/directx_linker.h"
#include "session/session_file.h"

// Module indices and patch slots tie this code together. The scan gives each accepted filter a
// module index, under which its class id is kept; building a patch uses that index to create the
// filter and joins it between a linker source and a linker sink in a graph of its own. A slot
// whose module is -1 is free. InitDirectXHost must succeed before patches can be added, and
// callers pass arguments and receive the new slot through fxCallBlock. Whatever changes the format
// stops the graph, reconnects the pins and runs it again if it was running.
char dxFilterClsidText[kMaxFxModules][64]{};
// Indexed by module, like the text form above; BuildDirectXGraph creates the filter from this one.
plat::Guid dxFilterClsid[kMaxFxModules]{};
DirectXPatch dxPatches[kDxPatchSlots];
std::int32_t dxInitialised = 0;
std::int32_t dxPatchCount = 0;
std::int32_t dxMaxBufferBytes = kFxMaxBufferBytes;
std::int32_t dxCurrentSlot = -1;
std::uint32_t dxProduced = 0;
// Holds a whole block of the engine's, whichever is larger.
std::uint8_t* dxConversionBuffer = nullptr;
std::uint32_t dxConversionBytes = 0;

namespace {

constexpr char kAudioTypeKey[] = "{73647561-0000-0010-8000-00AA00389B71}";

void warn(const char* text) { ShowWarning(text); }

bool keyOpens(const std::string& path) {
    plat::KeyH key = 0;
    if (plat::regOpenKey(plat::kKeyClassesRoot, path, key) != 0) return false;
    plat::regCloseKey(key);
    return true;
}

// Looks for the audio type under either of two pin key names, for example
// CLSID\name\Pins\In\Types\type. That the key opens is enough; no value in it is read.
bool hasAudioPin(const std::string& name, const char* first, const char* second) {
    const std::string base = "CLSID\\" + name + "\\Pins\\";
    const std::string tail = std::string("\\Types\\") + kAudioTypeKey;
    return keyOpens(base + first + tail) || keyOpens(base + second + tail);
}

// A missing key or value admits the filter.
bool meritAdmits(const std::string& name) {
    plat::KeyH key = 0;
    if (plat::regOpenKey(plat::kKeyClassesRoot, "CLSID\\" + name, key) != 0) return true;
    std::uint8_t value[31] = {};
    std::uint32_t size = sizeof value, type = 0;
    const std::uint32_t rc = plat::regQueryValue(key, "Merit", &type, value, &size);
    plat::regCloseKey(key);
    if (rc != 0 || size < 4) return true;
    // The value is stored low byte first: the bytes 00 00 60 00 make 0x00600000. Filters above the
    // limit are left out of the list.
    const std::uint32_t merit = std::uint32_t(value[0]) | std::uint32_t(value[1]) << 8 |
                                std::uint32_t(value[2]) << 16 | std::uint32_t(value[3]) << 24;
    return merit <= kDxMeritLimit;
}

// The out field must have room for 128 bytes. It is written only on success.
bool readDisplayName(plat::KeyH filters, const std::string& name, char* out) {
    plat::KeyH key = 0;
    if (plat::regOpenKey(filters, name, key) != 0) return false;
    char text[256] = {};
    // One byte less than the array is offered, so the text stays terminated even if the value
    // fills it.
    std::uint32_t size = 255, type = 0;
    const std::uint32_t rc = plat::regQueryValue(key, "", &type, text, &size);
    plat::regCloseKey(key);
    if (rc != 0 || (type != plat::kRegString && type != plat::kRegExpandString)) return false;
    text[255] = '\0';
    // Names longer than the list's field are cut, never run past it.
    std::snprintf(out, 128, "%.127s", text);
    return true;
}

// Resets plain state only. The graph pointers and the output buffer are not touched, so
// releaseGraph and freeOutBuffer must come first or what they hold would be left in a slot marked
// free.
void clearSlot(DirectXPatch& p) {
    p.module = p.channel = -1;
    p.bytesPerSample = 4;
    p.mono = p.pcm16 = p.connected = 0;
    p.failed = 0;
    p.bypassRequested = p.bypassShown = p.bypassPrevShown = 0;
    p.bypassActive = 0;
    p.readPos = p.excess = p.overflow = 0;
    p.waveFormat = plat::WaveFormatEx{};
    p.winLeft = p.winTop = 0;
    p.pageCount = p.pageIndex = 0;
    p.stripOffsetX = 0;
}

template <class T>
plat::HResult query(plat::Unknown* from, T** to) {
    void* p = nullptr;
    const plat::HResult hr = from->queryInterface(T::kIid, &p);
    *to = plat::succeeded(hr) ? static_cast<T*>(p) : nullptr;
    return hr;
}

// Everything the patch's graph holds, let go in the reverse order of making.
void releaseGraph(DirectXPatch& p) {
    // The graph is stopped before its filters are taken out. BuildDirectXGraph also comes here
    // after a failed step, so parts may be missing and their pointers null.
    if (p.mediaControl) p.mediaControl->stop();
    if (p.graph && p.filter) p.graph->removeFilter(p.filter);
    plat::releaseAndClear(p.filter);
    if (p.graph && p.sinkFilter) p.graph->removeFilter(p.sinkFilter);
    if (p.graph && p.sourceFilter) p.graph->removeFilter(p.sourceFilter);
    plat::releaseAndClear(p.sourceFilter);
    // The linker source has two references, one from its creation and one from the interface query
    // held in sourceFilter; both must go. The sink is the same.
    if (p.source) p.source->release();
    p.source = nullptr;
    plat::releaseAndClear(p.sinkFilter);
    if (p.sink) p.sink->release();
    p.sink = nullptr;
    plat::releaseAndClear(p.mediaControl);
    plat::releaseAndClear(p.graph);
}

void freeOutBuffer(DirectXPatch& p) {
    delete[] p.outBuffer;
    p.outBuffer = nullptr;
    p.outBufferBytes = 0;
}

// The first input and the first output pin of the filter, counted; false
// when the pins cannot be listed.
bool filterPins(plat::BaseFilter* filter, plat::Pin** in, plat::Pin** out) {
    *in = *out = nullptr;
    // The enumerated pins arrive counted, so each one is either handed to the caller, who releases
    // it, or released here.
    std::vector<plat::Pin*> pins;
    if (!filter || plat::failed(filter->enumPins(&pins))) return false;
    for (plat::Pin* pin : pins) {
        plat::PinDirection d = plat::kPinInput;
        pin->queryDirection(&d);
        plat::Pin*& slot = d == plat::kPinInput ? *in : *out;
        if (!slot) {
            slot = pin;
            continue;
        }
        pin->release();
    }
    return true;
}

// Pins change only while the graph stands still; a running graph runs on after.
void reconnect(std::int32_t slot) {
    DirectXPatch& p = dxPatches[slot];
    plat::FilterState state = plat::kFilterStopped;
    if (p.mediaControl) {
        // The state is read before the stop, since afterwards it would no longer tell whether to
        // run again.
        p.mediaControl->getState(0, &state);
        p.mediaControl->stop();
    }
    SetDirectXWaveFormat(slot);
    DisconnectDirectXPins(slot);
    // The ladder starts from its top again, so a patch may come back in a different format from
    // the one it had.
    ConnectDirectXPins(slot);
    // The state can only be running if there was a media control to ask, so the pointer is valid
    // here. A patch that failed to reconnect stays stopped.
    if (state == plat::kFilterRunning && p.connected) p.mediaControl->run();
}

}  // namespace

// --- start-up and the filter list ---

void InitDirectXHost() {
    // Emptying the slots first makes a repeated start possible, and sets the module of -1 that
    // marks them free.
    for (DirectXPatch& p : dxPatches) {
        releaseGraph(p);
        freeOutBuffer(p);
        clearSlot(p);
    }
    dxPatchCount = 0;
    dxInitialised = 0;
    SetDirectXPageTextColour();
    dxMaxBufferBytes = fxCallBlock.maxBufferBytes > 0 ? fxCallBlock.maxBufferBytes : kFxMaxBufferBytes;
    const std::uint32_t want = std::max<std::uint32_t>(kDxConversionBytes, std::uint32_t(dxMaxBufferBytes));
    // An existing buffer is kept if it is large enough. When the allocation fails the size becomes
    // 0, so pointer and size still agree.
    if (!dxConversionBuffer || dxConversionBytes < want) {
        delete[] dxConversionBuffer;
        dxConversionBuffer = new (std::nothrow) std::uint8_t[want];
        dxConversionBytes = dxConversionBuffer ? want : 0;
    }
    if (!dxConversionBuffer) return;
    plat::startMediaLayer();
    void* graph = nullptr;
    // A trial graph shows whether the runtime is there at all; it is released at once, as each
    // patch makes its own.
    if (plat::failed(plat::createInstance(plat::kClsidFilterGraph, nullptr, plat::kClassContextInProcServer,
                                          plat::FilterGraph::kIid, &graph)))
        return;  // no filter-graph runtime: no DirectX entries, no message
    static_cast<plat::FilterGraph*>(graph)->release();
    ScanDirectXFilters();
    // Set last, so a start that gave up earlier leaves AddDirectXPatch and ShutdownDirectXHost
    // doing nothing.
    dxInitialised = 1;
}

void ScanDirectXFilters() {
    for (auto& text : dxFilterClsidText) text[0] = '\0';
    plat::KeyH filters = 0;
    if (plat::regOpenKey(plat::kKeyClassesRoot, "Filter", filters) != 0) return;
    std::uint32_t count = 0;
    plat::regQueryInfoKey(filters, &count, nullptr);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string name;
        if (plat::regEnumKey(filters, i, name) != 0) continue;
        if (name.size() > 255) continue;
        // A filter must have both an audio input and an audio output to sit between the linker's
        // two ends.
        if (!hasAudioPin(name, "InPut", "In")) continue;
        if (!hasAudioPin(name, "Output", "Out")) continue;
        if (!meritAdmits(name)) continue;
        char display[128];
        if (!readDisplayName(filters, name, display)) continue;
        if (fxModuleCount >= kMaxFxModules) continue;
        plat::Guid clsid{};
        // The 63 characters are what the 64-byte text field holds beside its terminator. This is
        // the last test, so an index is used up only by a complete entry.
        if (name.size() > 63 || !plat::guidFromString(name, clsid)) continue;
        // The same index addresses the shared module table and both class id tables, so they must
        // be filled together.
        const std::int32_t m = fxModuleCount++;
        std::snprintf(fxModules.displayName[m], sizeof fxModules.displayName[m], "%s", display);
        fxModules.kind[m] = kFxDirectX;
        fxModules.groupMask[m] = 0;
        std::snprintf(dxFilterClsidText[m], sizeof dxFilterClsidText[m], "%s", name.c_str());
        dxFilterClsid[m] = clsid;
    }
    plat::regCloseKey(filters);
}

void ShutdownDirectXHost() {
    if (!dxInitialised) return;
    for (std::int32_t s = 0; s < kDxPatchSlots; ++s)
        if (dxPatches[s].module != -1) RemoveDirectXPatch(s);
    // Removing a patch only hides its property page; the pages themselves are destroyed here, for
    // unused slots as well.
    for (std::int32_t s = 0; s < kDxPatchSlots; ++s) DestroyDirectXPropertyPage(s);
    delete[] dxConversionBuffer;
    dxConversionBuffer = nullptr;
    dxConversionBytes = 0;
    dxInitialised = 0;
}

// --- patches ---

void AddDirectXPatch(FxModuleIndex module) {
    // Set before the first test, so each early return already reports failure. A valid slot
    // replaces it only once the graph is built and connected.
    fxCallBlock.newInstance = -1;
    if (!dxInitialised || module < 0 || module >= kMaxFxModules || dxPatchCount >= kDxPatchSlots) return;
    std::int32_t slot = -1;
    for (std::int32_t s = 0; s < kDxPatchSlots && slot < 0; ++s)
        if (dxPatches[s].module == -1) slot = s;
    if (slot < 0) return;
    DirectXPatch& p = dxPatches[slot];
    p.outBuffer = new (std::nothrow) std::uint8_t[kDxOutBufferBytes];
    if (!p.outBuffer) {
        warn("Max DirX Patch Limit Reached!");
        return;
    }
    p.outBufferBytes = kDxOutBufferBytes;
    // The sample size must be in place before the build, because it decides which formats the
    // connection tries.
    p.bytesPerSample = fxCallBlock.cmdArg0;
    p.channel = fxCallBlock.cmdArg1;
    // BuildDirectXGraph keeps a filter it finds in the slot, so one left over from another module
    // has to go first.
    plat::releaseAndClear(p.filter);
    if (BuildDirectXGraph(module, slot) != 0) return;
    // The slot is claimed only after success; a failed build has cleared it, and the patch count
    // was never raised. The graph is connected but not yet running.
    p.module = module;
    ++dxPatchCount;
    fxCallBlock.newInstance = slot;
}

// Builds into a slot the caller has chosen, returning 0 on success. It does not set the module or
// channel or raise dxPatchCount, and p.bytesPerSample must already hold the wanted size.
std::int32_t MakeDirectXPatch(FxModuleIndex module, std::int32_t slot) {
    DirectXPatch& p = dxPatches[slot];
    if (!p.outBuffer) {
        p.outBuffer = new (std::nothrow) std::uint8_t[kDxOutBufferBytes];
        if (!p.outBuffer) {
            warn("Max DirX Patch Limit Reached!");
            return 1;
        }
        p.outBufferBytes = kDxOutBufferBytes;
    }
    return BuildDirectXGraph(module, slot);
}

// Makes whichever parts the slot lacks, so parts already there are reused. The first step that
// fails sets the message, and that message holds back the later steps. A failure returns 1 and
// clears the whole slot, including parts that were there before the call.
std::int32_t BuildDirectXGraph(FxModuleIndex module, std::int32_t slot) {
    DirectXPatch& p = dxPatches[slot];
    const char* trouble = nullptr;
    void* v = nullptr;
    if (!p.graph) {
        if (plat::failed(plat::createInstance(plat::kClsidFilterGraph, nullptr, plat::kClassContextInProcServer,
                                              plat::FilterGraph::kIid, &v)))
            trouble = "Trouble Creating Filter Graph!";
        else p.graph = static_cast<plat::FilterGraph*>(v);
    }
    if (!trouble && !p.mediaControl && plat::failed(query(p.graph, &p.mediaControl)))
        trouble = "Trouble Obtaining Media Control Inerface!";
    if (!trouble && !p.source) {
        p.source = new (std::nothrow) DirXLinkerSource;
        if (!p.source) trouble = "Trouble Instantiating Source Filter!";
        else if (plat::failed(query(static_cast<plat::BaseFilter*>(p.source), &p.sourceFilter)))
            trouble = "Trouble Accessing Source Filter!";
        else if (plat::failed(p.graph->addFilter(p.sourceFilter, u"DirXLinker Source")))
            trouble = "Trouble Adding Source Filter!";
    }
    if (!trouble && !p.sink) {
        p.sink = new (std::nothrow) DirXLinkerSink;
        if (!p.sink) trouble = "Trouble Instantiating Sink Filter!";
        else if (plat::failed(query(static_cast<plat::BaseFilter*>(p.sink), &p.sinkFilter)))
            trouble = "Trouble Accessing Sink Filter!";
        else if (plat::failed(p.graph->addFilter(p.sinkFilter, u"DirXLinker Sink")))
            trouble = "Trouble Adding Sink Filter!";
    }
    if (!trouble && !p.filter) {
        if (plat::failed(plat::createInstance(dxFilterClsid[module], nullptr, plat::kClassContextInProcServer,
                                              plat::BaseFilter::kIid, &v)))
            trouble = "Trouble Accessing Filter!";
        else {
            p.filter = static_cast<plat::BaseFilter*>(v);
            if (plat::failed(p.graph->addFilter(p.filter, plat::widen(fxModules.displayName[module]))))
                trouble = "Trouble Adding Selected Filter! Filter may already be patched!";
        }
    }
    if (trouble) warn(trouble);
    // A failed connection has given its own warning, so none is added for it here.
    if (trouble || ConnectDirectXPins(slot) != 0) {
        // Nothing of a failed build stays: the slot is free again.
        releaseGraph(p);
        freeOutBuffer(p);
        clearSlot(p);
        return 1;
    }
    return 0;
}

// Derives the block size and byte rate from the sample size and the current ladder flags. Stereo
// float gives 2 * 32 / 8 = 8 bytes a block, at 44100 Hz 352800 bytes a second; mono 16-bit gives 2
// bytes a block.
void SetDirectXWaveFormat(std::int32_t slot) {
    DirectXPatch& p = dxPatches[slot];
    const bool pcm = p.bytesPerSample == 2 || p.pcm16;
    plat::WaveFormatEx& w = p.waveFormat;
    w.wFormatTag = pcm ? plat::kWaveFormatPcm : plat::kWaveFormatIeeeFloat;
    w.nChannels = p.mono ? 1 : 2;
    w.wBitsPerSample = pcm ? 16 : 32;
    w.nBlockAlign = std::uint16_t(w.nChannels * w.wBitsPerSample / 8);
    w.nSamplesPerSec = sessionSampleRate;
    w.nAvgBytesPerSec = sessionSampleRate * w.nBlockAlign;
    w.cbSize = 0;
}

std::int32_t ConnectDirectXPins(std::int32_t slot) {
    DirectXPatch& p = dxPatches[slot];
    if (!p.graph) return 1;
    p.mono = p.pcm16 = 0;
    struct Rung {
        std::int32_t mono, pcm16;
    };
    // Tried in order: stereo float, mono float, stereo 16-bit, mono 16-bit. The flags of the rung
    // that connects stay in the patch.
    const Rung rungs[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // With 2-byte samples the format is 16-bit on each rung, so the last two would only repeat the
    // first two.
    const std::int32_t count = p.bytesPerSample == 4 ? 4 : 2;
    for (std::int32_t r = 0; r < count; ++r) {
        p.mono = rungs[r].mono;
        p.pcm16 = rungs[r].pcm16;
        SetDirectXWaveFormat(slot);
        // Both linker ends get the format before any pin is joined, since the connections pass
        // none of their own.
        p.source->SetMediaFormat(&p.waveFormat);
        p.sink->SetMediaFormat(&p.waveFormat);
        plat::Pin* sourceOut = p.source->getPin(0);
        plat::Pin* sinkIn = p.sink->getPin(0);
        plat::Pin *in = nullptr, *out = nullptr;
        if (!filterPins(p.filter, &in, &out)) {
            warn("Trouble Finding Filter Pins!");
            p.mono = p.pcm16 = p.connected = 0;
            return 1;
        }
        const bool joined = sourceOut && sinkIn && in && out &&
                            plat::succeeded(p.graph->connectDirect(sourceOut, in, nullptr)) &&
                            plat::succeeded(p.graph->connectDirect(out, sinkIn, nullptr));
        // The filter's pins came counted from filterPins and are released whether or not they
        // joined; the linker's pins are used without a release.
        plat::releaseAndClear(in);
        plat::releaseAndClear(out);
        if (joined) {
            p.connected = 1;
            return 0;
        }
        // The first link may have held while the second was refused, so it is undone before the
        // next format is tried.
        DisconnectDirectXPins(slot);
    }
    warn("Trouble Connecting Filter Pins!");
    p.mono = p.pcm16 = p.connected = 0;
    return 1;
}

void DisconnectDirectXPins(std::int32_t slot) {
    DirectXPatch& p = dxPatches[slot];
    if (!p.graph) return;
    // Cleared before anything can fail, so an early return still leaves the patch marked as not
    // connected.
    p.connected = 0;
    if (p.source) p.graph->disconnect(p.source->getPin(0));
    if (p.sink) p.graph->disconnect(p.sink->getPin(0));
    std::vector<plat::Pin*> pins;
    if (!p.filter || plat::failed(p.filter->enumPins(&pins))) {
        if (p.filter) warn("Trouble Finding Filter Pins!");
        return;
    }
    // The filter's own ends are disconnected as well as the linker's, on each pin it lists and not
    // just the two that were joined.
    for (plat::Pin* pin : pins) {
        p.graph->disconnect(pin);
        pin->release();
    }
}

void RemoveDirectXPatch(std::int32_t slot) {
    if (slot < 0 || slot >= kDxPatchSlots) return;
    DirectXPatch& p = dxPatches[slot];
    // The page goes out of sight while the filter behind it still exists.
    HideDirectXPropertyPage(slot);
    if (p.mediaControl) p.mediaControl->stop();
    DisconnectDirectXPins(slot);
    if (p.graph && p.filter && plat::failed(p.graph->removeFilter(p.filter))) warn("Trouble Removing Filter!");
    p.mono = p.pcm16 = 0;
    p.pageCount = 0;
    releaseGraph(p);
    // Only a claimed slot lowers the count, so removing an empty one does no harm.
    if (p.module != -1 && dxPatchCount > 0) --dxPatchCount;
    p.module = p.channel = -1;
    p.bypassRequested = p.bypassShown = p.bypassPrevShown = 0;
    p.bypassActive = 0;
    p.connected = 0;
    freeOutBuffer(p);
    p.winLeft = p.winTop = 0;
}

void StartDirectXPatch() {
    // The arguments differ from those of AddDirectXPatch: here the first is the slot and the
    // second the sample size.
    const std::int32_t slot = fxCallBlock.cmdArg0;
    if (slot < 0 || slot >= kDxPatchSlots) return;
    DirectXPatch& p = dxPatches[slot];
    dxMaxBufferBytes = fxCallBlock.maxBufferBytes > 0 ? fxCallBlock.maxBufferBytes : kFxMaxBufferBytes;
    // Sizes other than 2 and 4 are ignored and the patch keeps its own. A real change has to
    // reconnect, as the pins were joined in the old format.
    if (fxCallBlock.cmdArg1 != p.bytesPerSample && (fxCallBlock.cmdArg1 == 2 || fxCallBlock.cmdArg1 == 4)) {
        p.bytesPerSample = fxCallBlock.cmdArg1;
        reconnect(slot);
    }
    p.bypassActive = p.bypassShown.load();
    p.failed = 0;
    // Positions left from the last run are cleared before the graph runs, so no old audio is
    // carried into the new one.
    p.excess = p.readPos = p.overflow = 0;
    dxProduced = 0;
    if (p.connected) {
        p.source->ResetStreamTime();
        p.mediaControl->run();
    }
}

void StopDirectXPatch(std::int32_t slot) {
    if (slot < 0 || slot >= kDxPatchSlots) return;
    DirectXPatch& p = dxPatches[slot];
    // The pins stay connected, so the next start can run the graph without building it again.
    if (p.connected && p.mediaControl) p.mediaControl->stop();
}

// The rate passed in is not used: the format is built from sessionSampleRate, which must hold the
// new rate before this call.
void SetDirectXSampleRate(FxModuleIndex module, std::int32_t) {
    for (std::int32_t s = 0; s < kDxPatchSlots; ++s)
        if (dxPatches[s].module == module && dxPatches[s].connected) reconnect(s);
}

void SetDirectXBitDepth(FxModuleIndex module, std::int32_t bits) {
    for (std::int32_t s = 0; s < kDxPatchSlots; ++s) {
        DirectXPatch& p = dxPatches[s];
        if (p.module != module) continue;
        // Up to 16 bits means 2-byte samples, and more, such as 24, means 4. A patch that is not
        // connected keeps the size for its next connection.
        p.bytesPerSample = bits <= 16 ? 2 : 4;
        if (p.connected) reconnect(s);
    }
}

// Affects the windows of all patches of the module; patches without one are passed over.
void EnableDirectXWindows(FxModuleIndex module, std::int32_t enable) {
    for (const DirectXPatch& p : dxPatches)
        if (p.module == module && p.window) plat::enableWindow(p.window, enable != 0);
}
