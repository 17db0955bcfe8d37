// The mix template ".mxt": the whole mixer without the audio. The writer
// shares the session file's chunk bodies; the reader proves the whole file
// sound before the mixer is touched, then takes it plainly, converted from an
// older channel layout, or into the channels selected for grouping only.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "app/file_reads.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/program_resources.h"
#include "app/safe_save.h"
#include "app/text_helpers.h"
#include "app/view_management.h"
#include "mixer/automation.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "platform/fs/file.h"
#include "platform/fs/paths.h"
#include "plugins/fx_modules.h"
#include "session/byte_order.h"
#include "session/session_chunk_emit.h"
#include "session/session_chunk_pass.h"
#include "session/session_file_layout.h"
#include "session/session_tables.h"
#include "session/snap_grid.h"
#include "session/templates.h"
#include "session/text_fields.h"
#include "views/multitrack.h"

using namespace session_chunks;

namespace {

// Writes the mixer state to a template and reads it back, and holds the file dialog and whole-file
// loader that the MIDI-control template uses as well. A read runs the same walk twice over the
// bytes in memory: first with apply false, which only checks tags and sizes, then with apply true,
// which stores the values. Between the two the old effect patches are cleared, and afterwards
// bringMixerUpToDate refreshes what depends on the new values. The chunk order in WriteMixTemplate
// and in walk must stay the same.
constexpr char kMagic[] = "ZUNVORKEL - VIRTUAL - MIX TEMPLATE";
constexpr char kTagChannelOrder[] = "MIXER CHN ORDER";
constexpr std::uint64_t kLargestTemplate = 1ull << 28;
const char* const kFilters[] = {"Mix Template File  *.mxt", "*.mxt", nullptr};

char lastMixFolder[260]{};

// Indexes of 32-bit words in the head, so kTplVersion lies at byte 128 and kTplRecordTap at byte
// 164. WriteMixTemplate fills them in sequence from kTplVersion, so its list must keep this order.
enum TemplateHeadWord : std::int32_t {
    kTplVersion = 32,
    kTplBanks = 33,
    kTplChannels = 34,
    kTplParams = 35,
    kTplMixerBytes = 36,
    kTplLabelBytes = 37,
    kTplTracks = 38,
    kTplLayers = 39,
    kTplInputs = 40,
    kTplRecordTap = 41,
};

bool choose(bool save, std::int32_t noLabels, char* path) {
    std::snprintf(titleBuffer, sizeof titleBuffer, "%s%s", save ? "Save Mix Template File" : "Open Mix Template File",
                  !save && noLabels != 0 ? " [No Labels]" : "");
    // The starting folder is the last one used, else the one from the preferences, else the Mix
    // folder. If none can be had it stays empty and ChooseTemplateFile starts in the program
    // folder.
    if (lastMixFolder[0] == '\0' && prefs.mixTemplatePath[0] != '\0')
        std::snprintf(lastMixFolder, sizeof lastMixFolder, "%s", prefs.mixTemplatePath);
    if (lastMixFolder[0] == '\0' && !ProgramFolderPath(lastMixFolder, "Mix")) lastMixFolder[0] = '\0';
    return ChooseTemplateFile(save, kFilters, ".mxt", lastMixFolder, mixTemplateName, path);
}

// A given path skips the dialog. The chosen buffer must hold 260 bytes; false means the user chose
// nothing.
bool getPath(const char* path, bool save, std::int32_t noLabels, char* chosen) {
    if (path != nullptr && path[0] != '\0') {
        std::snprintf(chosen, 260, "%s", path);
        return true;
    }
    return choose(save, noLabels, chosen);
}

// --- reading ---

struct TemplateRead {
    // Holds the read position, the file's layout and the apply switch for both walks.
    Pass p{};
    std::int32_t head[64]{};
    // Set when the head's sizes differ from the running mixer's, so data must be mapped channel by
    // channel instead of copied whole.
    bool convert = false;
    bool selection = false;
    std::int32_t noLabels = 0;

    // The selection rule: with channels selected, only they take data.
    bool takes(std::int32_t destination) const {
        // Destinations past the mixer channels pass even with a selection; a caller that wants
        // them held back must test for that itself, as readLabels does.
        return destination >= 0 && (!selection || destination >= kMixerChannels || mixerSelection[destination] != 0);
    }
    // Gives the mixer channel for a channel number in the file, or -1 when it has no place here.
    std::int32_t channel(std::int64_t n) const {
        return convert ? MapFileTrack(p.layout, n, true) : (n >= 0 && n < kMixerChannels ? std::int32_t(n) : -1);
    }
};

// The input, return and output counts of a channel total; false for none the
// templates ever had.
bool layoutOf(std::int32_t inputs, std::int32_t total, SessionFileLayout& layout) {
    struct Known {
        std::int32_t total, inputs, outputs;
    };
    // Each total is inputs plus 6 aux plus outputs, such as 48 + 6 + 12 = 66. Video and control
    // are set in the layout but not counted in the total.
    constexpr Known kKnown[] = {{54, 36, 12}, {66, 48, 12}, {102, 72, 24}, {150, 120, 24}};
    for (const Known& k : kKnown) {
        // An input count of 0 matches any row, so the total alone decides; this works because no
        // two rows share a total.
        if ((inputs != 0 ? k.inputs != inputs : false) || k.total != total) continue;
        layout.inputs = k.inputs;
        layout.aux = 6;
        layout.outputs = k.outputs;
        layout.video = layout.control = 1;
        layout.channels = k.total;
        return true;
    }
    return false;
}

bool readHead(TemplateRead& t, const std::vector<std::uint8_t>& bytes) {
    const char* magic = reinterpret_cast<const char*>(bytes.data());
    const std::size_t n = TextFieldLength(magic, kMagicField);
    for (std::int32_t w = 0; w < 64; ++w) t.head[w] = std::int32_t(LoadLe32(bytes.data() + 4 * w));
    const std::int32_t* h = t.head;
    // As an unsigned number a negative version is larger than any known one and is refused here.
    if (n != sizeof kMagic - 1 || !plat::equalNoCase(std::string_view(magic, n), kMagic) ||
        std::uint32_t(h[kTplVersion]) > std::uint32_t(kSessionVersion) || h[kTplBanks] != 1 ||
        h[kTplParams] != kChannelParams)
        return false;
    // The channel total must be one of the layouts, and agree with the input count.
    if (!layoutOf(h[kTplInputs], h[kTplChannels], t.p.layout)) return false;
    // These are later turned into unsigned sizes, where a negative value would become a huge
    // count.
    if (h[kTplMixerBytes] < 0 || h[kTplLabelBytes] < 0 || h[kTplTracks] < 0 || h[kTplLayers] < 0) return false;
    t.p.layout.layers = h[kTplLayers];
    // One differing size is enough. An input count of 0 doesn't force a conversion by itself.
    t.convert = h[kTplChannels] != kMixerChannels || h[kTplMixerBytes] != std::int32_t(sizeof(MixerBank)) ||
                h[kTplLabelBytes] != std::int32_t(sizeof channelLabels) || h[kTplTracks] != kMtTrackCount ||
                h[kTplLayers] != kLayers || (h[kTplInputs] != 0 && h[kTplInputs] != kInputTracks);
    return true;
}

bool readMixerBank(TemplateRead& t) {
    Pass& p = t.p;
    const std::uint32_t n = std::uint32_t(t.head[kTplMixerBytes]);
    if (!p.tag(kTagMixerTemplate) || !p.has(n)) return false;
    // The bytes are taken even when nothing is applied, so the checking walk moves through the
    // file exactly as the applying one does.
    const std::uint8_t* bank = p.take(n);
    if (!p.apply) return true;
    // The whole copy is sound only because convert is false just when the file's byte count equals
    // sizeof(MixerBank).
    if (!t.convert && !t.selection) {
        std::memcpy(mixerStaticParams, bank, sizeof(MixerBank));
    } else {
        constexpr std::size_t kRecord = sizeof(MixerChannelRecord);
        // Only records that fit entirely are used: with 100-byte records and n at 250, channels 0
        // and 1 are read and the last 50 bytes ignored.
        for (std::int64_t c = 0; (std::uint64_t(c) + 1) * kRecord <= n && c < t.p.layout.channels; ++c) {
            const std::int32_t to = t.channel(c);
            if (to >= 0 && t.takes(to)) std::memcpy(mixerStaticParams[to], bank + std::size_t(c) * kRecord, kRecord);
        }
    }
    ClearUnsetMixerValues();
    return true;
}

bool readLabels(TemplateRead& t) {
    Pass& p = t.p;
    const std::uint32_t n = std::uint32_t(t.head[kTplLabelBytes]);
    if (!p.tag(kTagMixerLabels) || !p.has(n)) return false;
    const std::uint8_t* labels = p.take(n);
    // Unwanted labels are still stepped over, so the next chunk is found in its place.
    if (!p.apply || t.noLabels != 0) return true;
    if (!t.convert && !t.selection) {
        std::memcpy(channelLabels, labels, sizeof channelLabels);
        return true;
    }
    for (std::int64_t i = 0; (std::uint64_t(i) + 1) * 24 <= n; ++i) {
        const std::int32_t to = t.convert ? MapFileLabel(p.layout, i) : (i < kChannelLabels ? std::int32_t(i) : -1);
        // The aux masters belong to no channel of a selection; they come with the whole file only.
        if (to < 0 || (to >= kMixerChannels && t.selection) || !t.takes(to)) continue;
        std::memcpy(channelLabels[to], labels + std::size_t(i) * 24, 24);
        // A name in the file may fill all 24 bytes and leave no terminator.
        TerminateTextField(channelLabels[to], 24);
    }
    return true;
}

bool readChannelOrder(TemplateRead& t) {
    Pass& p = t.p;
    const std::int32_t n = t.head[kTplChannels];
    if (!p.tag(kTagChannelOrder) || !p.has(std::uint64_t(n) * 4)) return false;
    const std::uint8_t* values = p.take(std::size_t(n) * 4);
    if (!p.apply) return true;
    std::int32_t order[kMixerChannels];
    std::int32_t filled = 0;
    bool placed[kMixerChannels] = {};
    for (std::int32_t i = 0; i < n && filled < kMixerChannels; ++i) {
        const std::int32_t to = t.channel(std::int32_t(LoadLe32(values + 4 * i)));
        // Unknown and repeated channels are dropped. A file order of 2, 0, 2 gives 2, 0, and the
        // loop below then adds 1, 3, 4 and so on.
        if (to < 0 || placed[to]) continue;
        placed[to] = true;
        order[filled++] = to;
    }
    // What the file lacks follows in channel order, so every strip keeps a place.
    for (std::int32_t c = 0; c < kMixerChannels && filled < kMixerChannels; ++c)
        if (!placed[c]) order[filled++] = c;
    SetMixerChannelOrder(order);
    return true;
}

bool readTemplateTextures(TemplateRead& t) {
    Pass& p = t.p;
    // Multiplied in 64 bits: two non-negative 32-bit counts times 4 bytes still fit, so the size
    // check can't be fooled by a wrapped product.
    const std::uint64_t words = std::uint64_t(t.head[kTplTracks]) * std::uint64_t(t.head[kTplLayers]);
    if (!p.tag(kTagTextures) || !p.has(words * 4)) return false;
    const std::uint8_t* values = p.take(std::size_t(words) * 4);
    if (!p.apply) return true;
    const std::int32_t layers = t.head[kTplLayers];
    // Tracks past the layout's take nothing; with no layers a head may name
    // billions of them without a byte in the file.
    const std::int64_t tracks = std::min<std::int64_t>(t.head[kTplTracks], p.layout.trackSum());
    for (std::int64_t track = 0; track < tracks; ++track) {
        const std::int32_t to = t.convert ? MapFileTrack(p.layout, track, false)
                                          : (track < kMtTrackCount ? std::int32_t(track) : -1);
        if (to < 0 || !t.takes(to)) continue;
        // Layers beyond kLayers are skipped, yet the offset uses the file's own layer count: with
        // 4 layers, track 2 layer 1 is word 9.
        for (std::int32_t layer = 0; layer < layers && layer < kLayers; ++layer)
            entryTextures[layer][to] = std::int32_t(LoadLe32(values + 4 * (std::size_t(track) * layers + layer)));
    }
    return true;
}

bool readTemplatePatches(TemplateRead& t) {
    Pass& p = t.p;
    return readPatchRecords(p, [&](const std::int32_t* r) {
        const std::int32_t kind = r[0], slot = r[2], saved = r[3];
        if (!p.apply || saved < 0 || saved >= kMaxFxModules) return;
        // Turns the module number saved in the file into the one in use now. The table must
        // already be filled, so readFxStates comes before this in walk.
        const std::int32_t module = p.remap[saved];
        const bool plain = !t.convert && !t.selection;
        // A final-resolution record's output number maps as an input channel does.
        const std::int32_t channel = plain ? r[1] : t.channel(r[1]);
        // Records of kind 2 count outputs from 0, so 54 is added to get the mixer channel the
        // selection is tested on.
        if (!plain && (channel < 0 || !t.takes(kind == 2 ? 54 + channel : channel))) return;
        FxPatchSlot* slots = PatchSlotsOf(kind, channel);
        if (slots && slot >= 0 && slot < 64) slots[slot] = FxPatchSlot{module, r[4]};
        if (slots || plain) AddFxUse(module);
    });
}

bool readTemplateSignalFlow(TemplateRead& t) {
    Pass& p = t.p;
    const std::int32_t inputs = p.layout.inputs;
    if (!p.tag(kTagSignalFlow) || !p.has(std::uint64_t(inputs) * 8)) return false;
    for (std::int32_t i = 0; i < inputs; ++i) {
        // Both words are read before the tests, so a skipped input still moves the position on by
        // 8 bytes.
        const std::int32_t preFx = p.word(), dyn = p.word();
        if (!p.apply || i >= kInputTracks || !t.takes(i)) continue;
        preFxBeforeEqDyn[i] = preFx;
        dynBeforeEq[i] = dyn;
    }
    return true;
}

// The whole walk; with apply false it only proves the file.
bool walk(TemplateRead& t) {
    Pass& p = t.p;
    // Each walk starts again right after the head.
    p.at = kSessionHeadBytes;
    if (!readMixerBank(t) || !readLabels(t) || !readChannelOrder(t) || !readTemplateTextures(t) ||
        !readFxStates(p) || !readTemplatePatches(t))
        return false;
    // Older templates end here; the rest is read only while the file goes on.
    if (!p.ended() && !readRecordTemplate(p)) return false;
    if (!p.ended() && !readRecordOffsets(p)) return false;
    if (!p.ended() && !readMixerGroups(p)) return false;
    if (!p.ended() && !readTemplateSignalFlow(t)) return false;
    return true;
}

void bringMixerUpToDate(std::int32_t version) {
    RemapPluginAutomationModules();
    NormalizeAutomationLists();
    RebuildMixerStripViews();
    UpdateOutputSelfAssignFlags();
    MarkUsedInputSources();
    // Old EQ values are converted before the resync, so that it works on values of the current
    // form.
    if (version < kSessionVersion) ConvertLegacyEqValues(0);
    ResyncMixerValues(1);
    ApplyTrackOrderPreset();
    RebuildSolos();
    DrawFullMixerTitle(0);
    DrawZoomMixerTitle(0);
    // The row is clamped to keep the lookup inside trackOrder.
    const std::int32_t hot = trackOrder[std::clamp(hotTrack.hotRow, 0, kMtTrackCount - 1)];
    RefreshFxPatchLists(hot);
    NotifyFxHotTrack();
    NotifyFxBitDepth();
    NotifyFxSampleRate();
    NotifyFxSmpteFormat();
    NotifyFxTempo();
    SendCtrlOutBank(-1, -1);
}

}  // namespace

// Shows its own warning on failure, so callers just return. On success bytes holds at least a full
// head, which lets them read head words without a size check.
bool LoadTemplateBytes(const char* path, std::uint64_t largest, std::vector<std::uint8_t>& bytes) {
    const std::int32_t loaded = ReadWholeFile(path, plat::kShareNone, largest, bytes);
    if (loaded == kWholeFileNotOpened) {
        ShowWarning(kMsgTroubleOpening);
        return false;
    }
    if (loaded != kWholeFileRead || bytes.size() < kSessionHeadBytes) {
        ShowWarning(kMsgTroubleReading);
        return false;
    }
    return true;
}

// The folder, name and path buffers must each hold 260 bytes. The folder and name are updated
// after a choice, so the next dialog opens where this one ended; on cancel the folder and path
// stay unchanged.
bool ChooseTemplateFile(bool save, const char* const* filters, const char* extension, char* folder, char* name,
                        char* path) {
    char start[260];
    std::snprintf(start, sizeof start, "%s", folder[0] != '\0' ? folder : programFolder);
    const bool chosen =
        save ? ShowSaveFileDialog(name, start, filters, 0, extension, 1, mainHwnd, 1, -1, -1) != 0 &&
                   saveFileName[0] != '\0'
             : ShowOpenFileDialog(name, start, filters, 0, extension, nullptr, mainHwnd, 1) != 0 &&
                   dialogFilePath[0] != '\0';
    if (!chosen) return false;
    UpdateAllViews();
    std::snprintf(path, 260, "%s", save ? saveFileName : dialogFilePath);
    // The folder first receives the full path and is then cut back to its directory.
    std::snprintf(folder, 260, "%s", path);
    StripFileName(folder);
    GetFileNamePart(path, name);
    return true;
}

std::int32_t WriteMixTemplate(const char* path) {
    char chosen[260];
    if (!getPath(path, true, 0, chosen)) return 1;
    std::snprintf(currentMixTemplate, sizeof currentMixTemplate, "%s", chosen);
    Emitter out;
    out.buffer = sessionIoBuffer;
    // Once the replacement has begun, each way out must end it with FinishFileReplacing or
    // AbandonFileReplacing.
    if (out.buffer == nullptr || BeginFileReplacing(out.out, chosen) != kSaveDone) {
        ShowWarning(kMsgTroubleCreating);
        return 1;
    }
    std::uint8_t head[kSessionHeadBytes] = {};
    std::memcpy(head, kMagic, sizeof kMagic - 1);
    const std::int32_t words[] = {kSessionVersion,  1,  kMixerChannels, kChannelParams, std::int32_t(sizeof(MixerBank)),
                                  std::int32_t(sizeof channelLabels), kMtTrackCount, kLayers, kInputTracks,
                                  recordTapBeforeEqDyn};
    for (std::size_t w = 0; w < std::size(words); ++w) StoreLe32(head + 4 * (kTplVersion + w), std::uint32_t(words[w]));
    out.bytes(head, sizeof head);
    // The template's mixer chunks carry no byte count: the head gives their sizes.
    out.tag(kTagMixerTemplate);
    out.bytes(mixerStaticParams, sizeof(MixerBank));
    out.tag(kTagMixerLabels);
    out.bytes(channelLabels, sizeof channelLabels);
    out.tag(kTagChannelOrder);
    out.words(mixerChannelOrder, kMixerChannels);
    out.tag(kTagTextures);
    // Written track by track with the layers inside, the reverse of the array's index order;
    // readTemplateTextures computes its offsets from this.
    for (std::int32_t t = 0; t < kMtTrackCount; ++t)
        for (std::int32_t layer = 0; layer < kLayers; ++layer) out.word(entryTextures[layer][t]);
    EmitFxStates(out, chosen);
    EmitFxPatches(out);
    EmitRecordTemplate(out);
    EmitRecordOffsets(out);
    EmitMixerGroups(out);
    EmitSignalFlow(out);
    out.flush();
    // Write errors are gathered in the emitter and tested once, after the flush has sent out the
    // last buffered bytes.
    if (out.failed) {
        AbandonFileReplacing(out.out);
        ShowWarning("Trouble Writing File!");
        return 1;
    }
    if (FinishFileReplacing(out.out) != kSaveDone) {
        ShowWarning("Trouble Writing File!");
        return 1;
    }
    return 0;
}

std::int32_t ReadMixTemplate(const char* path, std::int32_t noLabels) {
    char chosen[260];
    if (!getPath(path, false, noLabels, chosen)) return 1;
    std::snprintf(currentMixTemplate, sizeof currentMixTemplate, "%s", chosen);
    // Done before anything is loaded, so it happens even if the file is then refused.
    if (soloCount.load() != 0 || outputSoloCount.load() != 0) ClearAllSolos(0);
    std::vector<std::uint8_t> bytes;
    if (!LoadTemplateBytes(chosen, kLargestTemplate, bytes)) return 1;
    TemplateRead t;
    t.noLabels = noLabels;
    // Fixed once here, so both walks follow the same rule.
    t.selection = selectedChannelCount > 0;
    t.p.data = bytes.data();
    t.p.size = bytes.size();
    t.p.path = chosen;
    t.p.flags.keepFx = true;  // the patches were removed before, once
    if (!readHead(t, bytes)) {
        ShowWarning(kMsgBadFormat);
        return 1;
    }
    t.p.layout.convert = t.convert ? 1 : 0;
    // Proven sound first, so a refused template leaves the mixer as it was.
    t.p.apply = false;
    if (!walk(t)) {
        ShowWarning(SessionReadMessage(t.p.result));
        return 1;
    }
    // From here on the mixer is changed; every check that can refuse the file lies above.
    SetRecordTapBeforeEqDyn(t.head[kTplRecordTap] != 0 ? 1 : 0);
    ClearAllFxPatches();
    hotTrack.hotRow = 0;
    SelectTrack(0, 1);
    wideMixerView.position = -1;
    ScrollMixerViewsToChannel(0, 0);
    t.p.apply = true;
    // The second walk runs on the same bytes, which have just passed, so its result isn't tested.
    t.p.flags.keepFx = false;
    t.p.result = kReadDone;
    walk(t);
    bringMixerUpToDate(t.head[kTplVersion]);
    return 0;
}

std::int32_t ReadMixTemplate(const char* path) { return ReadMixTemplate(path, 0); }

void SaveMixerAsDefault() {
    if (ShowMessageBox(mainHwnd, "Save Current Mixer Settings As The Default?", "NOTICE!", kBoxQuestionFlags,
                       kBoxOkCancel, -1, -1) != kAnswerOk)
        return;
    char path[260];
    // Writing also makes the default template the current one, since WriteMixTemplate records the
    // path it is given.
    if (DefaultMixTemplatePath(path)) WriteMixTemplate(path);
}

void ClearDefaultMixTemplate() {
    if (ShowMessageBox(mainHwnd, "Clear The Default Mix Template?", "NOTICE!", kBoxQuestionFlags, kBoxOkCancel, -1,
                       -1) != kAnswerOk)
        return;
    char path[260];
    // Only the file goes and the mixer keeps its settings; the next ClearMixerToDefault then uses
    // the built-in values.
    if (DefaultMixTemplatePath(path)) plat::deleteFile(path);
}
