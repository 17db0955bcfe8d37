// Position scaling: the three integer conversions every position goes through
// (one rounding rule everywhere, so a conversion gives the same sample in every
// caller), the session sample-rate change that rescales entries, automation,
// locate points and control-track entries, and the automation stretch of the
// vari-speed edits.
#include <cstdint>
#include <limits>

#include "app/input_state.h"
#include "engine/region_cache.h"
#include "mixer/automation.h"
#include "session/session_tables.h"
#include "sync/control_track.h"
#include "views/multitrack.h"

namespace {

// A quotient beyond 32 bits saturates rather than wrapping to a small position.
std::uint32_t saturate(std::uint64_t q) {
    return q > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : std::uint32_t(q);
}

std::uint32_t mulDivHalfUp(std::uint32_t value, std::uint32_t mul, std::uint32_t div) {
    // Two 32-bit factors always fit in 64 bits, so the product is exact and only the final
    // quotient can need clamping. The divisor must not be zero; both callers rule that out first.
    std::uint64_t product = std::uint64_t(value) * mul;
    std::uint64_t q = product / div;
    if (product % div >= div / 2) ++q;
    return saturate(q);
}

// The channel a display row stands for, or -1 for the video and control rows.
std::int32_t rowChannel(std::int32_t row) {
    // The row is checked before it indexes trackOrder, and the track found there is checked again
    // because callers use it to index the automation lists.
    if (row < 0 || row >= kMtTrackCount) return -1;
    std::int32_t track = trackOrder[row];
    return track >= 0 && track < kAutomatedChannels ? track : -1;
}

void rescaleAutomationList(AutomationList& list, std::uint32_t fromRate, std::uint32_t toRate) {
    if (!list.entries) return;
    // Stops at the count or at the end mark, whichever comes first. Positions are changed in
    // place, so a second call with the same rates would scale them twice.
    for (std::int32_t i = 0; i < list.count && list.entries[i].state != kTableEnd; ++i)
        list.entries[i].position = RescaleRounded(list.entries[i].position, fromRate, toRate);
}

}  // namespace

// For example, position 1000 going from 44100 to 48000 gives 48000000 / 44100 = 1088 with 19200
// left over; that is below 22050, so the result is 1088. A zero source rate leaves the value as it
// is.
std::uint32_t RescaleRounded(std::uint32_t value, std::uint32_t from, std::uint32_t to) {
    if (from == 0 || from == to) return value;
    return mulDivHalfUp(value, to, from);
}

std::uint32_t MulDivRounded(std::uint32_t value, std::uint32_t multiplier, std::uint32_t divisor) {
    if (divisor == 0 || divisor == multiplier) return value;
    return mulDivHalfUp(value, multiplier, divisor);
}

std::uint32_t MulDivRoundUp(std::uint32_t value, std::uint32_t multiplier, std::uint32_t divisor) {
    if (divisor == 0 || divisor == multiplier) return value;
    std::uint64_t product = std::uint64_t(value) * multiplier;
    std::uint64_t q = product / divisor;
    std::uint64_t r = product % divisor;
    // A zero quotient with nothing left over stays 0 instead of becoming 1.
    if (r >= q && product != 0) ++q;
    return saturate(q);
}

// A negative row converts every input track, and any other row only the track it shows. Locate
// points and control-track entries are rescaled whatever the row is.
void ChangeSessionSampleRate(std::int32_t row, std::uint32_t fromRate, std::uint32_t toRate) {
    if (fromRate == toRate || fromRate == 0 || toRate == 0) return;
    waitCursorActive = 1;
    for (std::int32_t track = 0; track < kInputTracks; ++track) {
        if (row >= 0 && (row >= kMtTrackCount || trackOrder[row] != track)) continue;
        for (std::int32_t layer = 0; layer < kLayers; ++layer) {
            MtEntry* list = mtEntryLists[layer][track];
            if (!list) continue;
            std::uint32_t previousOldEnd = 0;
            std::uint32_t previousNewEnd = 0;
            for (std::int32_t i = 0; i < mtEntryCount[layer][track]; ++i) {
                MtEntry& e = list[i];
                std::uint32_t length = e.end - e.start;
                std::int32_t r = e.region;
                // Each index is range-checked before its table is read, the region first because
                // the file index comes from it.
                if (r >= 0 && std::uint32_t(r) < regionCapacity && regionTable[r].state == kStateRegion) {
                    const RegionRecord& reg = regionTable[r];
                    std::int32_t f = reg.file;
                    if (f >= 0 && std::uint32_t(f) < soundFileCapacity &&
                        soundFileTable[f].state == kStateSoundFile &&
                        soundFileTable[f].streamHandle != kMissingFileHandle) {
                        std::uint32_t effRate = soundFileTable[f].sampleRate;
                        if (e.variSpeed != -1)
                            effRate = MulDivRounded(effRate, std::uint32_t(e.variSpeed), kUnitSpeed);
                        // The length is worked out afresh from the region and the file's effective
                        // rate, so rounding from earlier rate changes does not build up. A region
                        // of 44100 frames in a 44100 file becomes 48000 at a session rate of
                        // 48000; at twice kUnitSpeed the effective rate is 88200 and the length
                        // 24000.
                        length = RescaleRounded(reg.end - reg.start, effRate, toRate);
                    }
                }
                // Butted entries stay butted, and an entry at 0 stays at 0.
                std::uint32_t newStart = e.start == previousOldEnd
                                             ? previousNewEnd
                                             : RescaleRounded(e.start, fromRate, toRate);
                // The old end has to be saved before e.end is overwritten, since the next entry's
                // start is still in old samples and is compared with it.
                previousOldEnd = e.end;
                e.start = newStart;
                e.end = newStart + length;
                previousNewEnd = e.end;
                e.startSoftEdge = RescaleRounded(e.startSoftEdge, fromRate, toRate);
                e.endSoftEdge = RescaleRounded(e.endSoftEdge, fromRate, toRate);
                if (e.startSoftEdge != 0 || e.endSoftEdge != 0) FreeRegionCache(r);
            }
        }
    }
    RescaleAutomationPositions(row, fromRate, toRate);
    RescaleLocatePositions(fromRate, toRate);
    RescaleCtrlTrackPositions(fromRate, toRate);
    waitCursorActive = 0;
}

void RescaleAutomationPositions(std::int32_t row, std::uint32_t fromRate, std::uint32_t toRate) {
    std::int32_t only = row < 0 ? -1 : rowChannel(row);
    // Without this return, a row that has no automated channel would leave -1 in only, which the
    // loop below takes to mean all channels.
    if (row >= 0 && only < 0) return;
    for (std::int32_t channel = 0; channel < kAutomatedChannels; ++channel) {
        if (only >= 0 && channel != only) continue;
        for (std::int32_t layer = 0; layer < kLayers; ++layer)
            rescaleAutomationList(automationLists[layer][channel], fromRate, toRate);
    }
}

// Returns the last entry within from and to, both included, or -1. Positions 100, 200 and 300 with
// the range 150 to 250 give index 1.
std::int32_t FindAutomationIndexAt(std::int32_t row, std::uint32_t from, std::uint32_t to) {
    std::int32_t channel = rowChannel(row);
    if (channel < 0) return -1;
    const AutomationList& list = automationLists[trackLayer[channel] & 3][channel];
    std::int32_t found = -1;
    if (!list.entries) return -1;
    for (std::int32_t i = 0; i < list.count && list.entries[i].state != kTableEnd; ++i) {
        std::uint32_t p = list.entries[i].position;
        // Ending the search here relies on the entries being in ascending position order.
        if (p > to) break;
        if (p >= from) found = i;
    }
    return found;
}

// Scales distances from the anchor in the row's current layer only, whereas
// RescaleAutomationPositions covers all layers. With anchor 1000, mul 3 and div 2, an entry at
// 1500 moves to 1750. Entries before the anchor or after lastIndex stay put.
void StretchAutomationPositions(std::int32_t row, std::uint32_t anchor, std::int32_t lastIndex,
                                std::uint32_t mul, std::uint32_t div) {
    std::int32_t channel = rowChannel(row);
    if (mul == div || channel < 0 || lastIndex < 0) return;
    AutomationList& list = automationLists[trackLayer[channel] & 3][channel];
    // An index outside the list changes nothing at all, rather than being cut down to the last
    // entry.
    if (!list.entries || list.count == 0 || lastIndex >= list.count) return;
    for (std::int32_t i = 0; i <= lastIndex && list.entries[i].state != kTableEnd; ++i) {
        std::uint32_t& p = list.entries[i].position;
        if (p >= anchor) p = anchor + MulDivRounded(p - anchor, mul, div);
    }
}
