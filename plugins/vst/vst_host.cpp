// The VST host's modules and patches: the folder scan, loading a library and
// opening one effect per patch, engine start and stop, sample-rate changes,
// the host callback and the time information a plug-in asks for.
#include "plugins/vst/vst_host.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "app/interface_kit.h"
#include "app/preferences.h"
#include "app/program_resources.h"
#include "engine/transport.h"
#include "platform/base/handles.h"
#include "platform/base/time.h"
#include "platform/fs/file.h"
#include "platform/fs/find.h"
#include "platform/plugin/library.h"
#include "platform/ui/cursor.h"
#include "platform/ui/window.h"
#include "plugins/module_hosts.h"
#include "session/session_file.h"
#include "sync/midi_devices.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"

using namespace plat::vst;

// Entry point per module, null until LoadVstPlugin has loaded that module's library and found its
// export. It is set and cleared together with fxModules.library, so a nonzero library handle means
// the entry is callable.
plat::vst::EntryProc vstEntry[kMaxFxModules] = {};
VstPatch vstPatches[kVstPatchSlots];
std::int32_t vstInitialised = 0;
std::int32_t vstPatchCount = 0;
float* vstInputChannels[kVstMaxOutputs] = {};
float* vstOutputChannels[kVstMaxOutputs] = {};
float* vstSynthChannels[kVstMaxOutputs] = {};
std::atomic<std::int32_t> synthOutputMuted[kVstMaxOutputs] = {};
std::atomic<std::uint32_t> vstSynthAreaPosition{0};
std::atomic<std::uint32_t> vstSynthAreaFrames{0};
std::int32_t trackSynthOwner[48] = {};

namespace {

// Backing storage in the order inputs, outputs, synth outputs. The global channel arrays only
// point into these blocks, so whatever allocates or frees one must call cutAreas afterwards.
float* areas[3] = {};
// The effects the slots hold, for the callback on any thread to find its patch.
std::atomic<AEffect*> slotEffects[kVstPatchSlots] = {};

// The sample rate is filled on every request.
void initialTime(VstTimeInfo& t) {
    t = VstTimeInfo{};
    t.tempo = 120.0;
    t.timeSigNumerator = 4;
    t.timeSigDenominator = 4;
    t.smpteFrameRate = 3;
}

// Points each channel at its stretch of the three areas, or at null where the area is not
// allocated. Channel 5, for instance, starts 2 x 32768 + 16384 = 81920 floats into its area, which
// is byte 327680.
void cutAreas() {
    for (std::int32_t c = 0; c < kVstMaxOutputs; ++c) {
        // Channel 2k at k x 131072 bytes, 2k+1 65536 bytes after it.
        const std::size_t floats = std::size_t(c / 2) * 32768 + std::size_t(c % 2) * 16384;
        vstInputChannels[c] = areas[0] ? areas[0] + floats : nullptr;
        vstOutputChannels[c] = areas[1] ? areas[1] + floats : nullptr;
        vstSynthChannels[c] = areas[2] ? areas[2] + floats : nullptr;
    }
}

// Tells whether a patch other than the given slot has a live effect from this module. The slot
// itself is left out because callers ask while it is failing to load or being torn down, and its
// own record must not keep the library mapped.
bool usedElsewhere(FxModuleIndex module, std::int32_t slot) {
    for (std::int32_t s = 0; s < kVstPatchSlots; ++s)
        if (s != slot && vstPatches[s].module == module && vstPatches[s].effect) return true;
    return false;
}

// Clears the handle and the entry along with the library, so the next LoadVstPlugin for this
// module loads it afresh. Effects made from the library run code inside it, so they must be closed
// first.
void freeModuleLibrary(FxModuleIndex module) {
    if (fxModules.library[module] != 0) plat::freeLibrary(fxModules.library[module]);
    fxModules.library[module] = 0;
    vstEntry[module] = nullptr;
}

// Appends a row at fxModuleCount without checking for room; both scan loops compare against
// kMaxFxModules before calling. The library stays unloaded until a patch first needs it. snprintf
// cuts names that are too long and still terminates them.
void addModule(const char* file, const char* display) {
    const std::int32_t m = fxModuleCount;
    std::snprintf(fxModules.fileName[m], sizeof fxModules.fileName[m], "%s", file);
    std::snprintf(fxModules.displayName[m], sizeof fxModules.displayName[m], "%s", display);
    fxModules.kind[m] = kFxVst;
    fxModules.groupMask[m] = 0;
    fxModules.library[m] = 0;
    vstEntry[m] = nullptr;
    ++fxModuleCount;
}

// The name without the part from its last '.'.
std::string stem(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Building a mix counts as running even while engineRunning is 0, so plug-ins are told the
// transport plays during a mix as well.
bool sessionRunning() {
    return engineRunning.load() != 0 || engineState.load() == kEngineBuildMix;
}

// A plug-in asks for the time on the mix thread while it processes and on the
// user-interface thread from its editor, so each thread answers from records
// of its own: the pointer a caller gets holds its answer until that thread
// asks again. The last record serves a plug-in not yet held in a slot (one
// that asks while it loads).
struct ThreadTimeRecords {
    // The effect each record was last filled for. A mismatch shows that the slot has changed hands
    // since this thread last asked.
    const AEffect* filledFor[kVstPatchSlots + 1] = {};
    VstTimeInfo record[kVstPatchSlots + 1] = {};
};

VstTimeInfo& threadTimeRecord(std::int32_t slot, const AEffect* effect) {
    thread_local ThreadTimeRecords records;
    // Slot -1 maps to the extra record at the end. A null effect resets its record on every call,
    // since nothing tells one unidentified caller from the next.
    const std::size_t i = slot >= 0 ? std::size_t(slot) : std::size_t(kVstPatchSlots);
    // A slot's next plug-in starts from the defaults, not from its predecessor's answers.
    if (records.filledFor[i] != effect || effect == nullptr) {
        initialTime(records.record[i]);
        records.filledFor[i] = effect;
    }
    return records.record[i];
}

}  // namespace

// Searches the atomic slotEffects rather than vstPatches, because the callback can arrive on the
// mix thread while the user interface changes a patch. The acquire load pairs with the release
// stores in LoadVstPlugin and UnloadVstPlugin. Returns -1 for null and for an effect not yet
// published, as during its entry call and effOpen.
std::int32_t VstSlotOf(const AEffect* effect) {
    if (!effect) return -1;
    for (std::int32_t s = 0; s < kVstPatchSlots; ++s)
        if (slotEffects[s].load(std::memory_order_acquire) == effect) return s;
    return -1;
}

// Sends one opcode to the slot's effect. An empty slot gives 0, which a plug-in may also answer
// itself, so the result alone does not show whether an effect was there. The slot is not
// range-checked.
std::intptr_t VstDispatch(std::int32_t slot, std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr,
                          float opt) {
    AEffect* e = vstPatches[slot].effect;
    return e && e->dispatcher ? e->dispatcher(e, opcode, index, value, ptr, opt) : 0;
}

void InitVstHost() {
    for (auto& entry : vstEntry) entry = nullptr;
    for (std::int32_t s = 0; s < kVstPatchSlots; ++s) {
        VstPatch& p = vstPatches[s];
        // Destroyed and rebuilt in place because the record has atomic members and so cannot
        // simply be assigned a fresh value. No effect is closed here, so the slots must be empty
        // before a second call.
        p.~VstPatch();
        new (&p) VstPatch();
        slotEffects[s] = nullptr;
    }
    for (std::int32_t& owner : trackSynthOwner) owner = -1;
    for (auto& muted : synthOutputMuted) muted = 0;
    vstPatchCount = 0;
    for (float*& a : areas)
        if (!a) a = new (std::nothrow) float[kVstAreaBytes / sizeof(float)]();
    cutAreas();
    ScanVstFolder();
    vstInitialised = 1;
}

// Patches go first, since removing one still drives its plug-in; the areas are freed only after
// that, and cutAreas then turns the channel pointers to null. The vstInitialised test makes a
// second call harmless.
void ShutdownVstHost() {
    if (!vstInitialised) return;
    for (std::int32_t s = 0; s < kVstPatchSlots; ++s)
        if (vstPatches[s].module != -1) RemoveVstPatch(s);
    for (std::int32_t s = 0; s < kVstPatchSlots; ++s) HideVstEditor(s);
    for (float*& a : areas) {
        delete[] a;
        a = nullptr;
    }
    cutAreas();
    vstInitialised = 0;
}

// Fills the module table from two sources: libraries lying in the folder itself, and .ini files
// whose text names a library elsewhere. Rows are appended to those already present, and scanning
// stops once the table is full. No library is opened here.
void ScanVstFolder() {
    plat::FindData found;
    const std::string folder = vstPlugInsFolder;
    // The platform's libraries are what the program's "*.dll" stands for.
    plat::FindH find = plat::findFirstFile(folder + "*.so", found);
    if (find != plat::kInvalidFind) {
        noticeTitle[0] = '\0';
        std::snprintf(noticeText, sizeof noticeText, "Initializing VST Plug-Ins");
        ShowNoticePopup((desktopWidth - 300) / 2, (desktopHeight - 64) / 2, 300, 64, -1, -1);
        plat::sleepMs(400);
        do {
            // In a do-while, continue jumps to the condition, so findNextFile still advances past
            // the skipped entry.
            if ((found.info.attributes & plat::kFileAttributeDirectory) != 0) continue;
            if (fxModuleCount >= kMaxFxModules) break;
            addModule((folder + found.name).c_str(), stem(found.name).c_str());
        } while (plat::findNextFile(find, found));
        plat::findClose(find);
    }
    find = plat::findFirstFile(folder + "*.ini", found);
    if (find != plat::kInvalidFind) {
        do {
            if ((found.info.attributes & plat::kFileAttributeDirectory) != 0) continue;
            if (fxModuleCount >= kMaxFxModules) break;
            const plat::FileH file =
                plat::createFile(folder + found.name, plat::kGenericRead, plat::kShareRead, plat::kOpenExisting, 0);
            if (file == plat::kInvalidFile) continue;
            // One byte more than is read, leaving the text terminated even when all 260 bytes
            // arrive.
            char text[261] = {};
            std::uint32_t got = 0;
            const bool read = plat::readFile(file, text, 260, &got);
            plat::closeHandle(file);
            if (!read) continue;
            // The one line, up to its last carriage return.
            std::string line(text, got);
            // A file holding "/fx/a.so" followed by CR LF is cut at the CR and leaves "/fx/a.so".
            // With no CR, the loop below strips trailing line feeds and zero bytes instead.
            const std::size_t cr = line.rfind('\r');
            if (cr != std::string::npos) line.resize(cr);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\0')) line.pop_back();
            // A path that would not fit is skipped rather than cut, since a shortened path would
            // name some other file.
            if (line.empty() || line.size() >= sizeof fxModules.fileName[0]) continue;
            // The library path comes from the file's text, but the name shown is that of the .ini
            // file without its extension.
            addModule(line.c_str(), stem(found.name).c_str());
        } while (plat::findNextFile(find, found));
        plat::findClose(find);
    }
    CloseNoticePopup();
}

// Opens an effect of the module in the slot and returns 0, or warns and returns 1 (bad indices
// give 1 without a warning). p.module is left to the caller, which sets it only after success. On
// failure nothing is stored in the slot, and the library is freed unless another patch uses it.
std::int32_t LoadVstPlugin(FxModuleIndex module, std::int32_t slot) {
    if (module < 0 || module >= kMaxFxModules || slot < 0 || slot >= kVstPatchSlots) return 1;
    VstPatch& p = vstPatches[slot];
    // Patches of one module share a single library handle and entry point; only the first one
    // loads them.
    if (fxModules.library[module] == 0) {
        const plat::LibraryH library = plat::loadLibrary(fxModules.fileName[module]);
        if (library == 0) {
            ShowWarning("Trouble Loading PlugIn!");
            return 1;
        }
        EntryProc entry = nullptr;
        // The first name found wins, so the older spellings are tried only when VSTPluginMain is
        // missing.
        for (const char* name : {"VSTPluginMain", "main", "Main"})
            if (!entry) entry = reinterpret_cast<EntryProc>(plat::findExport(library, name));
        if (!entry) {
            plat::freeLibrary(library);
            ShowWarning("Trouble Accessing PlugIn!");
            return 1;
        }
        fxModules.library[module] = library;
        vstEntry[module] = entry;
    }
    // The plug-in may call VstHostCallback from inside this call, before its effect has a slot.
    // VstSlotOf then gives -1, and time requests are answered from the spare record with position
    // 0.
    AEffect* effect = vstEntry[module](VstHostCallback);
    if (!effect || effect->magic != kEffectMagic || !effect->dispatcher) {
        if (!usedElsewhere(module, slot)) freeModuleLibrary(module);
        ShowWarning("Trouble Instantiating PlugIn!");
        return 1;
    }
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    // A plug-in without an editor of its own is refused. It has already been opened, so it must be
    // closed before its library can go.
    if ((effect->flags & effFlagsHasEditor) == 0) {
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        if (!usedElsewhere(module, slot)) freeModuleLibrary(module);
        ShowWarning("Trouble Accessing PlugIn!");
        return 1;
    }
    p.effect = effect;
    // Published before the setup calls below, so that callbacks made from within them find the
    // slot.
    slotEffects[slot].store(effect, std::memory_order_release);
    VstDispatch(slot, effSetProgram, 0, 0);
    VstDispatch(slot, effSetSampleRate, 0, 0, nullptr, float(sessionSampleRate));
    // Remembered so that StartVstPatch sends the block size again only when the preference has
    // changed.
    p.blockSize = prefs.outBufferSamples;
    VstDispatch(slot, effSetBlockSize, 0, std::intptr_t(p.blockSize));
    p.numInputs = effect->numInputs;
    p.numOutputs = effect->numOutputs;
    // The plug-in's own count is kept in p.numOutputs; only this clamped copy is used as an index
    // limit, so a negative or oversized count cannot run past outPair.
    const std::int32_t n = std::min(std::max(p.numOutputs, 0), kVstMaxOutputs);
    for (std::int32_t& pair : p.outPair) pair = 0;
    if (n > 1) {
        for (std::int32_t i = 0; i < n; ++i) {
            // With two or more outputs, each is taken as part of a stereo pair unless the plug-in
            // answers with pin properties that lack the stereo flag. A plug-in that ignores the
            // question with two outputs therefore gets outPair 1, 1 and, below, both outputs
            // enabled.
            p.outPair[i] = 1;
            VstPinProperties pin{};
            if (VstDispatch(slot, effGetOutputProperties, i, 0, &pin) == 1 && (pin.flags & kVstPinIsStereo) == 0)
                p.outPair[i] = 0;
        }
    }
    for (std::int32_t& on : p.outEnabled) on = 0;
    p.outEnabled[0] = 1;
    if (p.outPair[0]) p.outEnabled[1] = 1;
    p.isSynth = VstDispatch(slot, effGetPlugCategory) == kPlugCategSynth || (effect->flags & effFlagsIsSynth) != 0;
    p.midiPort = -1;
    // A writable array, because the dispatcher takes a non-const void pointer and a string literal
    // would not convert.
    char canDo[] = "receiveVstMidiEvent";
    p.midiCapable = VstDispatch(slot, effCanDo, 0, 0, canDo) == 1 ? 1 : 0;
    // The flag is read with the plug-in switched on, then the plug-in is switched off again. While
    // the engine runs this is left out, and StartVstPatch reads the flag when it starts the patch.
    if (engineRunning.load() == 0) {
        VstDispatch(slot, effMainsChanged, 0, 1);
        p.canReplacing = (effect->flags & effFlagsCanReplacing) != 0 ? 1 : 0;
        VstDispatch(slot, effMainsChanged, 0, 0);
    }
    return 0;
}

// Closes the editor, then the effect, then the library, since each depends on the next. The effect
// stays published during effClose so that its last callbacks still find the slot. p.module is kept
// here, because the library check at the end needs it; RemoveVstPatch clears it afterwards.
void UnloadVstPlugin(std::int32_t slot) {
    VstPatch& p = vstPatches[slot];
    HideVstEditor(slot);
    if (p.effect) p.effect->dispatcher(p.effect, effClose, 0, 0, nullptr, 0.0f);
    slotEffects[slot].store(nullptr, std::memory_order_release);
    p.effect = nullptr;
    p.notTopmost = 0;
    p.disabled = 0;
    p.latencyOverrideOn = 0;
    p.latencyOverride = 0;
    p.midiPort = -1;
    if (p.module >= 0 && p.module < kMaxFxModules && !usedElsewhere(p.module, slot)) freeModuleLibrary(p.module);
}

// Takes its arguments from fxCallBlock and reports back there: newInstance is the slot on success
// and stays -1 when the slots are full or loading fails.
void AddVstPatch(FxModuleIndex module) {
    fxCallBlock.newInstance = -1;
    if (vstPatchCount >= kVstPatchSlots) return;
    std::int32_t slot = 0;
    while (slot < kVstPatchSlots && vstPatches[slot].module != -1) ++slot;
    if (slot == kVstPatchSlots) return;
    VstPatch& p = vstPatches[slot];
    p.bytesPerSample = fxCallBlock.cmdArg0;
    p.channel = fxCallBlock.cmdArg1;
    if (LoadVstPlugin(module, slot) != 0) {
        p.channel = -1;
        return;
    }
    // Set only now, because a module other than -1 is what marks a slot as taken. After a failed
    // load the slot is still free.
    p.module = module;
    ++vstPatchCount;
    fxCallBlock.newInstance = slot;
}

void RemoveVstPatch(std::int32_t slot) {
    if (slot < 0 || slot >= kVstPatchSlots || vstPatches[slot].module == -1) return;
    VstPatch& p = vstPatches[slot];
    // MIDI input is closed before the unload, which resets midiPort to -1 and would lose the port
    // to close. Synths also give up their routing.
    if (p.isSynth) {
        CloseSoftSynthMidiIn(p.midiPort, slot);
        ReleaseVstRouting(slot);
    } else if (p.midiCapable) {
        CloseSoftSynthMidiIn(p.midiPort, slot);
    }
    UnloadVstPlugin(slot);
    if (vstPatchCount > 0) --vstPatchCount;
    p.isSynth = p.midiCapable = 0;
    p.bypassRequested = p.bypassShown = p.bypassPrevShown = 0;
    p.bypassActive = 0;
    p.winLeft = p.winTop = 0;
    p.module = p.channel = -1;
}

// Readies a patch for processing; cmdArg0 is the slot and cmdArg1 the bytes per sample. Changed
// settings are sent before effMainsChanged turns the plug-in on, as VST expects them while it is
// off.
void StartVstPatch() {
    if (!areas[0] || !areas[1]) return;
    const std::int32_t slot = fxCallBlock.cmdArg0;
    if (slot < 0 || slot >= kVstPatchSlots || !vstPatches[slot].effect) return;
    VstPatch& p = vstPatches[slot];
    if (p.disabled) return;
    if (fxCallBlock.cmdArg1 != p.bytesPerSample) {
        p.bytesPerSample = fxCallBlock.cmdArg1;
        VstDispatch(slot, effSetSampleRate, 0, 0, nullptr, float(sessionSampleRate));
    }
    if (prefs.outBufferSamples != p.blockSize) {
        p.blockSize = prefs.outBufferSamples;
        VstDispatch(slot, effSetBlockSize, 0, std::intptr_t(p.blockSize));
    }
    // The bypass state shown to the user becomes the active one at the start.
    p.bypassActive = p.bypassShown.load();
    ClearMidiModulePortLists();
    p.latency = VstPatchDelay(p);
    p.latencyCompensated = 0;
    p.silenceOwed = 0;
    VstDispatch(slot, effMainsChanged, 0, 1);
    p.canReplacing = (p.effect->flags & effFlagsCanReplacing) != 0 ? 1 : 0;
}

void StopVstPatch(std::int32_t slot) {
    if (!areas[0] || !areas[1]) return;
    if (slot < 0 || slot >= kVstPatchSlots || !vstPatches[slot].effect) return;
    VstPatch& p = vstPatches[slot];
    if (p.disabled) return;
    // The tail is drained while the synth is still switched on, since it can render nothing after
    // effMainsChanged 0. This can take a while, hence the wait cursor.
    if (p.isSynth) {
        const plat::CursorH previous = plat::setCursor(plat::loadCursor(plat::kCursorWait));
        DrainVstSynthTail(slot);
        plat::setCursor(previous ? previous : plat::loadCursor(plat::kCursorArrow));
    }
    VstDispatch(slot, effMainsChanged, 0, 0);
}

// Tells each open patch of the module the rate in sessionSampleRate; the second argument has no
// effect on it.
void SetVstSampleRate(FxModuleIndex module, std::int32_t) {
    for (std::int32_t s = 0; s < kVstPatchSlots; ++s) {
        VstPatch& p = vstPatches[s];
        if (p.module != module || !p.effect) continue;
        VstDispatch(s, effSetSampleRate, 0, 0, nullptr, float(sessionSampleRate));
    }
}

void EnableVstWindows(FxModuleIndex module, std::int32_t enable) {
    for (const VstPatch& p : vstPatches)
        if (p.module == module && p.window) plat::enableWindow(p.window, enable != 0);
}

void FreeVstLibrary(FxModuleIndex module) {
    if (module < 0 || module >= kMaxFxModules) return;
    freeModuleLibrary(module);
}

// Answers the parts the filter asks for and rewrites the flags on each call. Fields not asked for
// keep what the record held before, so a reader must go by the flags. samplePos and sampleRate are
// filled whatever the filter.
void FillVstTimeInfo(VstTimeInfo& t, std::int32_t filter, std::uint32_t position) {
    // Starts from the requested valid bits and drops the low byte, which carries transport state
    // rather than requests. Parts the host cannot supply have their bit cleared below.
    std::int32_t flags = filter & ~0xFF;
    const TempoSegment& seg = tempoSegment;
    t.samplePos = double(position);
    if (filter & kVstNanosValid) {
        t.nanoSeconds = 0;
        flags &= ~kVstNanosValid;
    }
    if (filter & kVstPpqPosValid) {
        // Signed: a block before the segment's origin lies before its first beat.
        const std::int64_t from = std::int64_t(position) - std::int64_t(seg.originSample);
        const double perBeat = seg.samplesPerBeat > 0 ? seg.samplesPerBeat : 1.0;
        // With 24000 samples per beat, an origin at sample 48000 in measure 2, beat 1 and a
        // numerator of 4, position 96000 gives 2 + 8 + 1 = 11. Position 36000 gives -0.5 + 9 =
        // 8.5.
        t.ppqPos = double(from) / perBeat + double(seg.originMeasure) * double(seg.numerator) + double(seg.originBeat);
    }
    if (filter & kVstTempoValid) t.tempo = double(seg.tempo) * 0.001;
    if (filter & kVstBarsValid) t.barStartPos = 0;
    if (filter & kVstCyclePosValid) {
        t.cycleStartPos = t.cycleEndPos = 0;
        flags &= ~kVstCyclePosValid;
    }
    if (filter & kVstTimeSigValid) {
        t.timeSigNumerator = std::int32_t(seg.numerator);
        t.timeSigDenominator = std::int32_t(seg.denominator);
    }
    if (filter & kVstSmpteValid) {
        t.smpteOffset = 0;
        switch (std::int32_t(frameRateCode.load())) {
        case 2: t.smpteFrameRate = 5; break;
        case 3: t.smpteFrameRate = 2; break;
        case 4: t.smpteFrameRate = 4; break;
        case 5: t.smpteFrameRate = 1; break;
        case 6:
        case 8: t.smpteFrameRate = 0; break;
        // Codes without a case of their own get 3, the same value initialTime starts with.
        default: t.smpteFrameRate = 3; break;
        }
    }
    if (filter & kVstClockValid) {
        t.samplesToNextClock = 0;
        flags &= ~kVstClockValid;
    }
    t.sampleRate = double(engineSampleRate);
    // Playing is reported only if the caller included that bit in its filter.
    if (sessionRunning()) flags |= filter & kVstTransportPlaying;
    t.flags = flags;
}

std::intptr_t VstHostCallback(AEffect* effect, std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr,
                              float) {
    switch (opcode) {
    case audioMasterVersion: return kVstHostVersion;
    case audioMasterCurrentId: return kVstHostId;
    // VST reads 0 as connected here, so the first two pins are reported connected and the others
    // not.
    case audioMasterPinConnected: return index == 0 || index == 1 ? 0 : 1;
    case audioMasterGetTime: {
        const std::int32_t slot = VstSlotOf(effect);
        VstTimeInfo& t = threadTimeRecord(slot, effect);
        // value carries the filter of wanted fields. The position is the one stored for the
        // patch's block, or 0 when the effect has no slot yet.
        FillVstTimeInfo(t, std::int32_t(value), slot >= 0 ? vstPatches[slot].blockPosition.load() : 0);
        return reinterpret_cast<std::intptr_t>(&t);
    }
    // Answered, never by calling back into the plug-in from its own call.
    case audioMasterGetBlockSize: return std::intptr_t(prefs.outBufferSamples);
    case audioMasterSetOutputSampleRate: return 1;
    case audioMasterGetVendorString:
        if (ptr) std::strcpy(static_cast<char*>(ptr), "OQA Labs");
        return 1;
    case audioMasterGetProductString:
        if (ptr) std::strcpy(static_cast<char*>(ptr), "ZunVorkel");
        return 1;
    case audioMasterGetVendorVersion: return 1;
    case audioMasterCanDo: {
        const char* what = static_cast<const char*>(ptr);
        return what && (std::strcmp(what, "sendVstMidiEvent") == 0 || std::strcmp(what, "sendVstTimeInfo") == 0) ? 1 : 0;
    }
    default: return 0;
    }
}

void ShowSynthEditorForPort(std::int32_t port, std::int32_t x, std::int32_t y) {
    // The editor may take a free patch record for the plug-in.
    const FxBlockHold hold;
    for (std::int32_t s = 0; s < kVstPatchSlots; ++s) {
        VstPatch& p = vstPatches[s];
        if (p.module == -1 || p.midiPort != port) continue;
        // Zero for both coordinates means the editor has not been placed yet, so the caller's
        // position is used; otherwise the earlier position stands. RemoveVstPatch puts both back
        // to zero.
        if (p.winLeft == 0 && p.winTop == 0) {
            p.winLeft = x;
            p.winTop = y;
        }
        ShowVstEditor(p.module, s, static_cast<plat::WindowH>(-1));
        // Only the first patch on the port has its editor shown.
        return;
    }
}
