// Mix data over the console link: the static mix, labels, channel order and
// the channels in use go to QDV; QDV's input channel settings, track order
// and labels come back. QDV's counts and lists are bounded by the block and
// by our 48 inputs and 66 channels before anything is read.
#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/console_link.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "views/multitrack.h"

namespace {

// Both transfers do nothing unless the link is up and the engine idle. The export copies whole
// tables into the shared block, adds the counts that describe their layout, and only then sends
// its command. The import sends its command first and reads the block afterwards: it rebuilds the
// track order, takes the parameters of the listed inputs, and then uses that new order and the
// flags of the inputs it took to build the record template and choose the labels.
constexpr std::uint32_t kRecordInputChannel = 0x30000000;
constexpr std::int32_t kQdvInputWords = kQdvInputRecordBytes / 4;

bool LinkedAndStopped() {
    return qdvLinkActive.load() != 0 && qdvShared.load() != nullptr && engineRunning.load() == 0 &&
           engineState.load() == kEngineIdle;
}

// A list whose first entry has type -1 is empty even when its count is positive, so both are
// tested. The mask keeps the layer index within 0 to 3.
bool LayerHasEntries(std::int32_t track) {
    const std::uint32_t layer = trackLayer[track] & 3;
    const MtEntry* list = mtEntryLists[layer][track];
    return list != nullptr && mtEntryCount[layer][track] > 0 && list[0].type != -1;
}

bool AnyOn(std::int32_t channel, std::int32_t first, std::int32_t count) {
    for (std::int32_t p = first; p < first + count; ++p)
        if (mixerStaticParams[channel][p] != 0) return true;
    return false;
}

// Inputs count as used when their current layer has entries, returns by their own parameters. An
// output is also used when something routes to it: for channel 56, k is 2, so parameter 76 of each
// input and parameter 17 of each return are looked at before the output's own 28 to 33.
bool ChannelInUse(std::int32_t c) {
    if (c < 48) return LayerHasEntries(c);
    if (c < 54) return AnyOn(c, 15, 12) || mixerStaticParams[c][42] != 0;
    const std::int32_t k = c - 54;
    for (std::int32_t i = 0; i < 48; ++i)
        if (mixerStaticParams[i][74 + k] != 0) return true;
    for (std::int32_t r = 48; r < 54; ++r)
        if (mixerStaticParams[r][15 + k] != 0) return true;
    return AnyOn(c, 28, 6);
}

// QDV's input-record word to our input parameter, -1 for words not taken.
std::int32_t ParamOfQdvWord(std::int32_t w) {
    if (w <= 33) return w;
    if (w == 34) return 109;
    // Word 34 sits in the middle of QDV's record but maps to our 109, so the words after it move
    // down by one: 35 becomes 34 and 98 becomes 97. Together the ranges reach each of our
    // parameters 0 to 117 exactly once; words 99 to 110 have no counterpart.
    if (w <= 98) return w - 1;
    if (w >= 111 && w <= 113) return w - 13;
    if (w >= 114 && w <= 121) return w - 4;
    if (w >= 122 && w <= 129) return w - 21;
    return -1;
}

// Source, attenuator, phase, swap, mono, routing, XY pan in and solo stay ours.
bool KeptParam(std::int32_t p) { return p <= 4 || (p >= 74 && p <= 97) || p == 101 || p == 102; }

std::int32_t ReadWord(const std::uint8_t* at) {
    // Copied bytewise because offsets from the block need not be aligned for a 32-bit read.
    std::int32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

// The block's bytes at base + offset, null when outside the view.
const std::uint8_t* AreaAt(std::int32_t base, std::int64_t offset, std::uint32_t bytes) {
    // The sum is 64-bit so that a large base plus a large offset is refused below instead of
    // wrapping to a valid-looking position.
    const std::int64_t at = std::int64_t{base} + offset;
    if (base < 0 || at > INT32_MAX) return nullptr;
    return QdvBlockArea(static_cast<std::int32_t>(at), bytes);
}

// QDV's channel n as our channel, -1 when we have none for it.
std::int32_t OurChannel(std::int32_t n, std::int32_t inputs, std::int32_t returns, std::int32_t outputs) {
    // QDV numbers inputs, returns and outputs consecutively by its own counts, so those are
    // subtracted, not ours. With 64 inputs and 8 returns, n = 66 is return 2, our 50, and n = 73
    // is output 1, our 55; n = 50 is an input beyond our 48 and gives -1.
    if (n < 0) return -1;
    if (n < inputs) return n < 48 ? n : -1;
    n -= inputs;
    if (n < returns) return n < 6 ? 48 + n : -1;
    n -= returns;
    if (n < outputs) return n < 12 ? 54 + n : -1;
    return -1;
}

}  // namespace

void ExportMixDataToQdv() {
    if (!LinkedAndStopped()) return;
    QdvLinkBlock* b = qdvShared.load();
    std::uint8_t* values = QdvBlockArea(QdvWord(b->offsetTable1[0]), sizeof(MixerBank));
    std::uint8_t* labels = QdvBlockArea(QdvWord(b->offsetTable1[2]), sizeof channelLabels);
    std::uint8_t* order = QdvBlockArea(QdvWord(b->offsetTable1[4]), sizeof mixerChannelOrder);
    // Room for one pair of words per channel and the closing pair.
    std::uint8_t* used = QdvBlockArea(QdvWord(b->offsetTable3[0]), (kMixerChannels + 1) * 8);
    // All four areas are checked before the first copy, so one bad offset leaves the block's
    // tables untouched.
    if (values == nullptr || labels == nullptr || order == nullptr || used == nullptr) return;
    std::memcpy(values, mixerStaticParams, sizeof(MixerBank));
    std::memcpy(labels, channelLabels, sizeof channelLabels);
    std::memcpy(order, mixerChannelOrder, sizeof mixerChannelOrder);
    bool anySelected = false;
    // A selection narrows the list to selected channels, though they must still be in use; with
    // nothing selected every used channel is listed.
    for (std::int32_t c = 0; c < kMixerChannels; ++c) anySelected = anySelected || mixerSelection[c] != 0;
    std::int32_t pairs = 0;
    auto put = [&](std::int32_t first, std::int32_t second) {
        std::memcpy(used + pairs * 8, &first, 4);
        std::memcpy(used + pairs * 8 + 4, &second, 4);
        ++pairs;
    };
    for (std::int32_t c = 0; c < kMixerChannels; ++c) {
        if (anySelected && mixerSelection[c] == 0) continue;
        if (ChannelInUse(c)) put(0, c);
    }
    // The closing pair has no count beside it: a reader finds the end of the list by its first
    // word, as the import does.
    put(-1, -1);
    SetQdvWord(b->reply, static_cast<std::int32_t>(sizeof(MixerBank)));
    SetQdvWord(b->words[0], 48);
    SetQdvWord(b->words[1], 6);
    SetQdvWord(b->words[2], 12);
    SetQdvWord(b->words[3], kChannelLabels);
    SetQdvWord(b->words[4], 24);
    // Sent last, so the tables and counts are complete when QDV is told of them.
    SendQdvCommand(130, 0);
}

void ImportQdvInputChannelMix() {
    if (!LinkedAndStopped()) return;
    if (SendQdvCommand(140, 0) == -1) return;
    // The pointer is loaded again after the command, since the link may have gone while it ran.
    QdvLinkBlock* b = qdvShared.load();
    if (b == nullptr) return;
    const std::int32_t inputs = std::max(QdvWord(b->words[0]), 0);
    const std::int32_t returns = std::max(QdvWord(b->words[1]), 0);
    const std::int32_t outputs = std::max(QdvWord(b->words[2]), 0);
    const std::int32_t labelCount = std::max(QdvWord(b->words[3]), 0);
    const std::int32_t labelBytes = QdvWord(b->words[4]);

    // Track order: QDV's channel order, bounded by the block, then the
    // channels not yet placed, ascending, so the order stays a permutation.
    const std::int64_t channels = std::int64_t{inputs} + returns + outputs;
    const std::int32_t orderOffset = QdvWord(b->offsetTable1[4]);
    bool placed[kMixerChannels] = {};
    std::int32_t taken = 0;
    std::int32_t order[kMixerChannels];
    for (std::int64_t i = 0; i < channels && taken < kMixerChannels; ++i) {
        const std::uint8_t* at = AreaAt(orderOffset, 4 * i, 4);
        if (at == nullptr) break;
        const std::int32_t c = OurChannel(ReadWord(at), inputs, returns, outputs);
        // Channels we lack and repeats are skipped; a repeat would take the place of another
        // channel and break the permutation.
        if (c < 0 || placed[c]) continue;
        placed[c] = true;
        order[taken++] = c;
    }
    for (std::int32_t c = 0; c < kMixerChannels && taken < kMixerChannels; ++c)
        if (!placed[c]) order[taken++] = c;
    for (std::int32_t i = 0; i < kMixerChannels; ++i) trackOrder[i] = order[i];
    RedrawMultiTrack();
    SyncMixerOrderToMultiTrack();

    // Values of the listed inputs.
    bool imported[48] = {};
    const std::int32_t usedOffset = QdvWord(b->offsetTable3[0]);
    const std::int32_t valuesOffset = QdvWord(b->offsetTable1[0]);
    for (std::int32_t i = 0; i < inputs; ++i) {
        const std::uint8_t* pair = AreaAt(usedOffset, std::int64_t{8} * i, 8);
        if (pair == nullptr || ReadWord(pair) == -1) break;
        const std::int32_t f = ReadWord(pair + 4);
        // The index must fit both our inputs and QDV's, since a record past QDV's inputs would not
        // be an input record.
        if (f < 0 || f >= 48 || f >= inputs) continue;
        const std::uint8_t* record = AreaAt(valuesOffset, std::int64_t{f} * kQdvInputRecordBytes, kQdvInputRecordBytes);
        // Skips only this input: the list need not ascend, so a later one may still lie inside the
        // block.
        if (record == nullptr) continue;
        // Set only once the record is readable; the template and labels below take just these
        // inputs.
        imported[f] = true;
        for (std::int32_t w = 0; w < kQdvInputWords; ++w) {
            const std::int32_t p = ParamOfQdvWord(w);
            if (p < 0 || KeptParam(p)) continue;
            std::int32_t value = ReadWord(record + 4 * w);
            // Parameters 42 and 43 take zero as 1, before the limits are applied.
            if ((p == 42 || p == 43) && value == 0) value = 1;
            value = std::clamp(value, kindParamMin[kChannelInput][p], kindParamMax[kChannelInput][p]);
            // An unchanged value causes no redraw and no controller output.
            if (value == mixerParams[f][p]) continue;
            SetMixerParam(0, f, p, value, kindParamMin[kChannelInput][p], kindParamMax[kChannelInput][p], 0);
            RedrawMixerParam(f, p);
            PostCtrlOut(0, f, p, value);
        }
    }

    // The imported inputs as a record template, in track order.
    recordTemplate = RecordTemplate{};
    recordTemplateFirstTrack = -1;
    std::int32_t previousRow = -1;
    for (std::int32_t row = 0; row < kMixerChannels && recordTemplate.count < kMaxRecordMeters; ++row) {
        const std::int32_t c = trackOrder[row];
        if (c < 0 || c >= 48 || !imported[c]) continue;
        // A gap belongs to the entry before it: re-arming moves on by it after that entry.
        if (previousRow >= 0) recordTemplate.meters[recordTemplate.count - 1].trackOffset = row - previousRow - 1;
        // The gap above is written before the count goes up, while count - 1 is still the previous
        // entry. Imported inputs in rows 2 and 5 give the first a trackOffset of 5 - 2 - 1 = 2,
        // and the last entry keeps 0.
        RecordTemplateMeter& m = recordTemplate.meters[recordTemplate.count++];
        m.inputWord = kRecordInputChannel;
        m.inputIndex = c;
        m.trackOffset = 0;
        // This holds the channel, not its row.
        if (previousRow < 0) recordTemplateFirstTrack = c;
        previousRow = row;
    }

    // Labels, taken only in our label size.
    const std::int32_t labelsOffset = QdvWord(b->offsetTable1[2]);
    if (labelBytes == 24 && labelCount > 0) {
        for (std::int32_t l = 0; l < 48 && l < inputs && l < labelCount; ++l) {
            if (!imported[l]) continue;
            const std::uint8_t* label = AreaAt(labelsOffset, std::int64_t{24} * l, 24);
            if (label == nullptr) break;
            std::memcpy(channelLabels[l], label, 24);
            // A label may fill all 24 bytes, so the last one is forced to end the string.
            channelLabels[l][23] = '\0';
            RedrawMtTrackLabel(l, 1);
        }
        RedrawMixerNameBars();
    }
    // Set even when no input was listed, because the track order has been rewritten by then.
    sessionModified = 1;
}
