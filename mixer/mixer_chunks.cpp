// The static mix and the channel labels as the session file carries them: the
// chunks "MIXER LABELS   " and "MIXER TEMPLATE ", each a tag, a byte count and
// the block. A file of another channel layout, or a block of another size, is
// taken label by label and record by record in the file's order (inputs, aux
// returns, outputs, then the aux masters' labels) and placed where this
// console has the channel; whatever the block does not reach keeps its default.
#include <cstring>

#include "mixer/mixer_params.h"
#include "session/byte_order.h"
#include "session/session_file_layout.h"
#include "session/text_fields.h"

namespace {

constexpr std::size_t kLabelBytes = sizeof channelLabels[0];
constexpr std::size_t kRecordBytes = sizeof(MixerChannelRecord);

// The tag and the byte count in front of a block.
std::uint8_t* putChunkHead(std::uint8_t* chunk, const char* tagText, std::size_t blockBytes) {
    std::memcpy(chunk, tagText, kTagBytes);
    StoreLe32(chunk + kTagBytes, std::uint32_t(blockBytes));
    return chunk + kTagBytes + 4;
}

// A block of exactly this layout's size from a file of this channel layout.
bool inPlace(std::size_t bytes, std::size_t bankBytes, const SessionFileLayout& layout) {
    return bytes == bankBytes && layout.convert == 0;
}

void takeRecord(std::int32_t channel, const std::uint8_t* words) {
    for (std::int32_t p = 0; p < kChannelParams; ++p)
        mixerStaticParams[channel][p] = std::int32_t(LoadLe32(words + 4 * std::size_t(p)));
}

}  // namespace

static_assert(kMixerLabelsChunkBytes == 16 + 4 + 1728 && kMixerTemplateChunkBytes == 16 + 4 + 31680);

void PutMixerLabelsChunk(std::uint8_t* chunk) {
    std::memcpy(putChunkHead(chunk, kTagMixerLabels, sizeof channelLabels), channelLabels, sizeof channelLabels);
}

void PutMixerTemplateChunk(std::uint8_t* chunk) {
    std::uint8_t* block = putChunkHead(chunk, kTagMixerTemplate, sizeof mixerStaticParams);
    for (std::int32_t c = 0; c < kMixerChannels; ++c)
        for (std::int32_t p = 0; p < kChannelParams; ++p)
            StoreLe32(block + (std::size_t(c) * kChannelParams + std::size_t(p)) * 4,
                      std::uint32_t(mixerStaticParams[c][p]));
}

void TakeMixerLabelsBlock(const std::uint8_t* block, std::size_t bytes, const SessionFileLayout& layout) {
    if (inPlace(bytes, sizeof channelLabels, layout)) {
        std::memcpy(channelLabels, block, sizeof channelLabels);
    } else {
        std::memset(channelLabels, 0, sizeof channelLabels);
        for (std::size_t i = 0; i < bytes / kLabelBytes; ++i) {
            const std::int32_t to = MapFileLabel(layout, std::int64_t(i));
            if (to >= 0) std::memcpy(channelLabels[to], block + i * kLabelBytes, kLabelBytes);
        }
    }
    for (auto& label : channelLabels) TerminateTextField(label, kLabelBytes);
}

void TakeMixerTemplateBlock(const std::uint8_t* block, std::size_t bytes, const SessionFileLayout& layout) {
    if (inPlace(bytes, sizeof mixerStaticParams, layout)) {
        for (std::int32_t c = 0; c < kMixerChannels; ++c) takeRecord(c, block + std::size_t(c) * kRecordBytes);
    } else {
        for (std::int32_t c = 0; c < kMixerChannels; ++c) ResetStaticChannelToKindDefaults(c);
        for (std::size_t r = 0; r < bytes / kRecordBytes; ++r) {
            const std::int32_t to = MapFileTrack(layout, std::int64_t(r), true);
            if (to >= 0) takeRecord(to, block + r * kRecordBytes);
        }
    }
    ClearUnsetMixerValues();
}
