// Sessions of earlier layouts: other numbers of inputs, aux returns, outputs,
// video and control tracks, eight layers, six library slots. Their tracks and
// channels are re-addressed by their range in the file's own order onto the
// current layout; whatever has no place is dropped. Vari-speed factors of the
// older scale are brought up after every read.
#include <algorithm>
#include <cstdint>

#include "session/session_file_layout.h"
#include "session/session_tables.h"

namespace {

constexpr std::int32_t kCurrentAux = 6;
constexpr std::int32_t kCurrentOutputs = 12;
// Factors below this are of the older scale, where 1000000 was 100 %.
constexpr std::uint32_t kOlderScaleLimit = 50000000;
// No layout ever kept more library slots; a larger count is damage.
constexpr std::int32_t kMostLibrarySlots = 6;

// Place n's range: the first row whose count it falls in, and n within it.
struct Range {
    std::int32_t row;
    std::int64_t within;
};

Range findRange(const std::int64_t* counts, std::int32_t rows, std::int64_t n) {
    for (std::int32_t r = 0; r < rows; ++r) {
        if (n < counts[r]) return {r, n};
        n -= counts[r];
    }
    return {-1, 0};
}

}  // namespace

SessionFileLayout LayoutFromHead(const std::int32_t* head) {
    SessionFileLayout layout;
    layout.inputs = head[kHeadInputs];
    layout.aux = head[kHeadAux];
    layout.outputs = head[kHeadOutputs];
    layout.video = head[kHeadVideo];
    layout.control = head[kHeadControl];
    layout.channels = head[kHeadChannels];
    layout.layers = head[kHeadLayers] == 0 ? 8 : head[kHeadLayers];
    const std::int32_t slots = head[kHeadLibrarySlots];
    layout.librarySlots = slots > 0 && slots <= kMostLibrarySlots ? slots : kMostLibrarySlots;
    layout.version = head[kHeadVersion];
    const bool current = layout.inputs == kInputTracks && layout.aux == kCurrentAux &&
                         layout.outputs == kCurrentOutputs && layout.video == 1 && layout.control == 1 &&
                         layout.channels == kAutomatedChannels && layout.layers == kLayers &&
                         layout.librarySlots == 2;
    // Negative counts come only from damage; they count as none.
    for (std::int32_t* count : {&layout.inputs, &layout.aux, &layout.outputs, &layout.video, &layout.control,
                                &layout.layers}) {
        if (*count < 0) *count = 0;
    }
    layout.convert = !current || layout.trackSum() > kMtTrackCount;
    return layout;
}

std::int32_t MapFileTrack(const SessionFileLayout& layout, std::int64_t n, bool channelsOnly) {
    if (n < 0) return -1;
    const std::int64_t counts[] = {layout.inputs, layout.aux, layout.outputs, layout.video, layout.control};
    constexpr std::int32_t firsts[] = {0, kFirstReturnTrack, kFirstOutputTrackNumber, kVideoTrackNumber,
                                       kControlTrackNumber};
    constexpr std::int32_t places[] = {kInputTracks, kCurrentAux, kCurrentOutputs, 1, 1};
    const Range r = findRange(counts, channelsOnly ? 3 : 5, n);
    if (r.row < 0 || r.within >= places[r.row]) return -1;
    return firsts[r.row] + std::int32_t(r.within);
}

std::int32_t MapFileLabel(const SessionFileLayout& layout, std::int64_t n) {
    if (n < 0) return -1;
    const std::int64_t counts[] = {layout.inputs, layout.aux, layout.outputs, layout.aux};
    constexpr std::int32_t firsts[] = {0, kFirstReturnTrack, kFirstOutputTrackNumber, kAutomatedChannels};
    constexpr std::int32_t places[] = {kInputTracks, kCurrentAux, kCurrentOutputs, kCurrentAux};
    const Range r = findRange(counts, 4, n);
    if (r.row < 0 || r.within >= places[r.row]) return -1;
    return firsts[r.row] + std::int32_t(r.within);
}

void RebuildTrackOrder(const SessionFileLayout& layout, const std::int32_t* fileRows, std::int64_t rowCount,
                       std::int32_t* order) {
    std::int32_t filled = 0;
    bool placed[kMtTrackCount] = {};
    for (std::int64_t row = 0; row < rowCount && filled < kMtTrackCount; ++row) {
        const std::int32_t track = MapFileTrack(layout, fileRows[row], false);
        // A damaged file may name a track twice; the first row keeps it.
        if (track < 0 || placed[track]) continue;
        placed[track] = true;
        order[filled++] = track;
    }
    for (std::int32_t track = 0; track < kMtTrackCount && filled < kMtTrackCount; ++track) {
        if (!placed[track]) order[filled++] = track;
    }
}

void EnsureTrackOrderPermutation(std::int32_t* order) {
    bool seen[kMtTrackCount] = {};
    for (std::int32_t row = 0; row < kMtTrackCount; ++row) {
        const std::int32_t track = order[row];
        if (track < 0 || track >= kMtTrackCount || seen[track]) {
            for (std::int32_t r = 0; r < kMtTrackCount; ++r) order[r] = r;
            return;
        }
        seen[track] = true;
    }
}

void UpgradeVariSpeedUnits() {
    for (std::int32_t layer = 0; layer < kLayers; ++layer)
        for (std::int32_t track = 0; track < kInputTracks; ++track) {
            MtEntry* list = mtEntryLists[layer][track];
            for (std::int32_t e = 0; list && e < mtEntryCount[layer][track]; ++e) {
                std::int32_t& factor = list[e].variSpeed;
                const std::uint32_t older = std::uint32_t(factor);
                if (factor == -1 || older >= kOlderScaleLimit) continue;
                // Factors the older scale could not play would pass 32 bits here.
                factor = std::int32_t(std::clamp<std::uint64_t>(std::uint64_t(older) * 100, kSlowestSpeed,
                                                                kFastestSpeed));
            }
        }
}
