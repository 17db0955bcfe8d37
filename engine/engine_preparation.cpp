// Engine preparation: the sizes of one start, the lists of channels that take
// part, the routing checks and the session's end. Every decision reads the
// static mix, so automation never changes what plays.
#include "engine/engine_preparation.h"
#include "engine/build_mix.h"

#include "engine/console_link.h"

#include <cstdio>

#include "app/input_state.h"
#include "app/preferences.h"
#include "engine/gain_stages.h"
#include "engine/mix_rings.h"
#include "engine/strip_block.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "platform/ui/messages.h"
#include "plugins/fx_modules.h"
#include "plugins/module_hosts.h"
#include "session/session_tables.h"
#include "sync/midi_devices.h"
#include "sync/time_formats.h"
#include "views/multitrack.h"

// Turns the static mixer settings, track selection and device preferences into the sizes and
// -1-ended lists one engine start works from. PrepareEngineChannels comes first: it derives the
// buffer sizes, resets the mix state and builds the track, return, aux bus and output lists.
// ValidateOutputRouting and ValidateInputRouting then read those lists to find the devices needed
// and refuse a start that uses an inactive one. FindTrackEndPosition sets the session end and can
// take the play list as its scope. All results are left in globals.
std::uint32_t mixFrames{};
std::uint32_t mixBytes{};
std::uint32_t outputDeviceBytes{};
std::uint32_t inputFrames{};
std::uint32_t inputDeviceBytes{};
std::uint32_t inputWorkBytes{};
std::uint32_t outputLatencyFrames{};
std::uint32_t outputLatencyBytes{};
std::uint32_t preloadCount = 4;
// Only the first element is -1, which is enough to make the list empty. The extra slot keeps room
// for the terminator when all 48 tracks are in it.
std::int32_t activePlayTracks[49] = {-1};
std::int32_t liveInputTracks[49] = {-1};
std::int32_t liveInputDevice[48]{};
std::int32_t returnList[7] = {-1};
std::int32_t deviceReturnList[7] = {-1};
std::int32_t deviceReturnSource[6]{};
std::int32_t auxBusList[7] = {-1};
std::int32_t outputList[13] = {-1};
std::int32_t outputDeviceList[13] = {-1};
std::int32_t masterOutputDevice = -1;
std::int32_t inputDevicesUsed[12]{};
std::int32_t masterInputDevice = -1;
std::int32_t activePlayTrackCount{};
std::int32_t liveTracksInMix{};
std::int32_t deviceReturnsInUse{};
std::int32_t xyOutputsInUse{};
std::atomic<std::int32_t> soloBusState{};
std::int32_t soloBusDeviceExclusive{};
std::int32_t soloBusDevice = -1;
std::int32_t smpteAudioOutput = -1;
std::int32_t trackActive[48]{};
std::int32_t trackPlayedLive[48]{};
// Starts at 1 so that it is a usable divisor even before the first preparation.
std::uint32_t cpuLoadWindowMs = 1;
std::uint32_t cpuMeterCycles = 10;

namespace {

std::int32_t Static(std::int32_t channel, std::int32_t param) { return mixerStaticParams[channel][param]; }

bool LayerHasEntries(std::int32_t track) {
    const std::uint32_t layer = trackLayer[track] & 3;
    const MtEntry* list = mtEntryLists[layer][track];
    // A list can exist and have a count yet open with the -1 terminator, so all three conditions
    // are needed.
    return list != nullptr && mtEntryCount[layer][track] > 0 && list[0].type != -1;
}

std::uint32_t TrackEnd(std::int32_t track) {
    const std::uint32_t layer = trackLayer[track] & 3;
    const MtEntry* list = mtEntryLists[layer][track];
    if (list == nullptr) return 0;
    std::uint32_t end = 0;
    // Each pass overwrites end, so the last entry before the terminator decides, not the largest
    // end; this relies on entries standing in time order. The soft edge counts as part of the
    // entry, and a track without entries yields 0.
    for (std::int32_t i = 0; i < mtEntryCount[layer][track] && list[i].type != -1; ++i)
        end = list[i].end + list[i].endSoftEdge;
    return end;
}

void Append(std::int32_t* list, std::int32_t& count, std::int32_t value) {
    // The terminator is rewritten after each value, so the list can be walked at any moment; the
    // array needs one slot more than its highest count.
    list[count++] = value;
    list[count] = -1;
}

bool InList(const std::int32_t* list, std::int32_t value) {
    for (; *list != -1; ++list)
        if (*list == value) return true;
    return false;
}

void ShowRoutingWarning(const char* format, std::uint32_t number) {
    char text[128];
    std::snprintf(text, sizeof text, format, number);
    ShowEngineWarning(text);
}

void ClearMixWords() {
    for (ChannelMixState& c : channelMix) {
        c = ChannelMixState{};
        // Zero is a real ring offset, so sends not yet placed need the separate unset mark.
        for (std::uint32_t& w : c.auxSendWrite) w = kUnsetOffset;
    }
    for (SumRing* rings : {outputSumRings, deviceSumRings})
        for (std::int32_t i = 0; i < 12; ++i) rings[i].readOffset = rings[i].highWater = 0;
    for (SumRing* rings : {returnRings, auxBusRings})
        for (std::int32_t i = 0; i < 6; ++i) rings[i].readOffset = rings[i].highWater = 0;
    for (std::int32_t n = 0; n < 6; ++n)
        auxBusPosition[n] = auxMasterDeviceWrite[n] = returnWriteOffset[n] = 0, auxMasterAutomationNext[n] = 0xFFFFFFFF, auxMasterAutomationIndex[n] = 0;
    for (std::int32_t t = 0; t < 48; ++t) {
        trackAtEnd[t] = 0;
        trackMixPosition[t] = 0;
        liveTrackWrite[t] = liveTrackRead[t] = 0;
        trackPlayedLive[t] = 0;
        trackActive[t] = 0;
    }
    tracksAtEnd = 0;
    for (std::int32_t d = 0; d < 12; ++d) {
        devicePosition[d] = 0;
        deviceCaptureReadOffset[d] = 0;
    }
    soloBusRing.readOffset = soloBusRing.highWater = 0;
    for (std::uint32_t& w : soloBusWrite) w = 0;
    // A solo already engaged at the start is entered as 2 at once, whether it is on a channel or
    // on an output.
    soloBusState = (soloCount != 0 || outputSoloCount != 0) ? 2 : 0;
}

bool AnyOutAssign(std::int32_t channel, std::int32_t first, std::int32_t k) { return Static(channel, first + k) != 0; }

}  // namespace

void PrepareEngineChannels(std::uint32_t outputSize, std::uint32_t inputSize, std::int32_t allFromDisk,
                           std::int32_t noPlayTracks) {
    ClearEngineStopReason();
    // With the link active its fixed buffer length replaces both requested sizes, and this must
    // precede every size derived below.
    if (qdvLinkActive.load() != 0) outputSize = inputSize = kQdvLinkBufferFrames;
    ResetMtDrawHold();
    fullMixerRebuilding = 0;
    zoomMixerRebuilding = 0;

    mixFrames = outputSize;
    mixBytes = mixFrames * 8;
    // A stereo frame takes 4 bytes on the device up to 16 bits and 8 above, while the mix itself
    // uses 8. With 1024 frames at 16 bits, mixBytes is 8192 and outputDeviceBytes 4096.
    outputDeviceBytes = mixFrames * (engineBits > 16 ? 8 : 4);
    inputFrames = inputSize;
    inputDeviceBytes = inputFrames * (engineBits > 16 ? 8 : 4);
    inputWorkBytes = inputFrames * 8;
    outputLatencyFrames = outputLatencyBytes = 0;
    // A window shorter than a millisecond would divide the load by zero.
    const std::uint64_t rate = engineSampleRate > 0 ? static_cast<std::uint64_t>(engineSampleRate) : 48000u;
    // The time cpuMeterCycles mix cycles last: 10 cycles of 1024 frames at 48000 give 213 ms. The
    // product is formed in 64 bits so that large buffers cannot overflow it.
    const std::uint64_t window = std::uint64_t{cpuMeterCycles} * mixFrames * 1000 / rate;
    cpuLoadWindowMs = window < 1 ? 1u : static_cast<std::uint32_t>(window);

    // Must run before the latency set-up at the end, which writes start offsets and high-water
    // marks into the same state.
    ClearMixWords();

    // A Remove Silence prescan plays the tracks selected by number only.
    const bool byLabel = removeSilencePrescan == 0;
    // A selection limits the start to the selected tracks; holding Control ignores it and takes
    // every enabled track.
    const bool selectedOnly = IsKeyDown(static_cast<std::int32_t>(plat::kVkControl)) == 0 &&
                              (trackSelection.numberCount > 0 || (byLabel && trackSelection.labelCount > 0));
    std::int32_t playCount = 0, liveCount = 0;
    activePlayTracks[0] = liveInputTracks[0] = -1;
    for (std::int32_t t = 0; t < 48; ++t) {
        if (trackDisabled[t] != 0) continue;
        if (selectedOnly && trackSelection.numberSelected[t] == 0 && (!byLabel || trackSelection.labelSelected[t] == 0))
            continue;
        trackActive[t] = 1;
        const bool hasEntries = LayerHasEntries(t);
        // A synth track is always live, even with allFromDisk, and has no input device, hence -1.
        // It never joins the play list in this loop, whatever entries it has.
        if (trackSynthOutputs[t] != 0) {
            liveInputDevice[t] = -1;
            Append(liveInputTracks, liveCount, t);
            AllocTrackSourceBuffers(static_cast<std::int32_t>(trackLayer[t]), t, 0);
        } else if (Static(t, kInParamSource) != 0 && allFromDisk == 0) {
            // The parameter counts devices from 1 with 0 for none; the lists use 0-based pairs, so
            // source 3 becomes device 2.
            liveInputDevice[t] = Static(t, kInParamSource) - 1;
            Append(liveInputTracks, liveCount, t);
            AllocTrackSourceBuffers(static_cast<std::int32_t>(trackLayer[t]), t, 0);
            // In these monitor modes a live track with entries stands in both lists, and
            // trackPlayedLive marks it so that it can be told from a track played only from its
            // entries.
            if ((monitorMode == 2 || monitorMode == 3) && hasEntries && noPlayTracks == 0) {
                trackPlayedLive[t] = 1;
                Append(activePlayTracks, playCount, t);
            }
        } else if (hasEntries && noPlayTracks == 0) {
            Append(activePlayTracks, playCount, t);
        }
    }
    // A session with only video would leave both lists empty, so the first active track is listed
    // to give the engine something to run.
    if (playCount == 0 && liveCount == 0 && HasVideoEntries() != 0) {
        for (std::int32_t t = 0; t < 48; ++t)
            if (trackActive[t] != 0) {
                Append(activePlayTracks, playCount, t);
                break;
            }
    }
    activePlayTrackCount = playCount;
    PublishQdvPlaySlots();
    // A flag, not a count; a device-fed return below raises it too, since that also needs live
    // input.
    liveTracksInMix = liveCount > 0 ? 1 : 0;

    std::int32_t returnCount = 0, deviceReturnCount = 0;
    returnList[0] = deviceReturnList[0] = -1;
    deviceReturnsInUse = 0;
    for (std::int32_t n = 0; n < 6; ++n) {
        const std::int32_t ch = 48 + n;
        // A return takes part when it has at least one output assignment or parameter 42 is set;
        // the others are skipped.
        bool assigned = Static(ch, 42) != 0;
        for (std::int32_t k = 0; k < 12 && !assigned; ++k) assigned = AnyOutAssign(ch, 15, k);
        if (!assigned) continue;
        if (Static(ch, kRetParamSource) != 0) {
            deviceReturnSource[n] = Static(ch, kRetParamSource) - 1;
            Append(deviceReturnList, deviceReturnCount, n);
            deviceReturnsInUse = liveTracksInMix = 1;
        } else if (Static(ch, 0) == 0) {
            Append(returnList, returnCount, n);
        }
    }

    std::int32_t busCount = 0;
    auxBusList[0] = -1;
    // A bus is mixed only if something takes it: a device through parameter 0, or a return listed
    // above. This is why returnList has to be complete first.
    for (std::int32_t n = 0; n < 6; ++n)
        if (Static(48 + n, 0) != 0 || (Static(48 + n, kRetParamSource) == 0 && InList(returnList, n)))
            Append(auxBusList, busCount, n);

    bool used[12] = {};
    xyOutputsInUse = 0;
    // An output is used when a listed track or aux-fed return is assigned to it, or when one of
    // its own parameters 28 to 33 is set. The last case counts even if no channel feeds it.
    for (std::int32_t k = 0; k < 12; ++k) {
        for (const std::int32_t* list : {static_cast<const std::int32_t*>(activePlayTracks), static_cast<const std::int32_t*>(liveInputTracks)})
            for (const std::int32_t* t = list; *t != -1 && !used[k]; ++t) used[k] = AnyOutAssign(*t, 74, k);
        for (const std::int32_t* r = returnList; *r != -1 && !used[k]; ++r) used[k] = AnyOutAssign(48 + *r, 15, k);
        for (std::int32_t s = 28; s <= 33; ++s)
            if (Static(54 + k, s) != 0) used[k] = true, xyOutputsInUse = 1;
    }
    // An output assigned to another slot brings that slot's output into the list as well, so it is
    // prepared and checked along with the first.
    for (std::int32_t k = 0; k < 12; ++k)
        if (used[k])
            for (std::int32_t j = 0; j < 12; ++j)
                if (AnyOutAssign(54 + k, 4, j)) used[j] = true;
    std::int32_t outputCount = 0;
    outputList[0] = -1;
    for (std::int32_t k = 0; k < 12; ++k)
        if (used[k]) Append(outputList, outputCount, k);

    if (deviceReturnsInUse != 0) {
        // Device-fed returns arrive late, so the other channels are delayed to meet them. With
        // 1024 frames in and out and preloadCount 4 this is 2048 * 5 = 10240 frames, or 81920
        // bytes. The byte value becomes a write offset without wrapping, so it must fit inside the
        // sum rings.
        outputLatencyFrames = (inputFrames + mixFrames) * (preloadCount + 1);
        outputLatencyBytes = (inputWorkBytes + mixBytes) * (preloadCount + 1);
        for (std::int32_t c = 0; c < 54; ++c) channelMix[c].outputWrite = channelMix[c].xyWrite = outputLatencyBytes;
        for (const std::int32_t* k = outputList; *k != -1; ++k) {
            SumRing& ring = outputSumRings[*k];
            // The ring must hold silence up to the delayed write offset, or stale frames would
            // play first.
            if (ring.base != nullptr) ExtendRingHighWater(ring, 0, outputLatencyBytes);
            channelMix[54 + *k].latencyCount = outputLatencyFrames;
        }
        for (std::int32_t n = 0; n < 6; ++n) {
            const std::int32_t d = Static(48 + n, 0);
            if (d == 0) continue;
            if (Static(48 + n, kRetParamSource) != 0) {
                channelMix[48 + n].latencyCount = outputLatencyFrames;
            } else if (deviceSumRings[d - 1].base != nullptr) {
                // Two aux masters may share a device; the second call then finds highWater already
                // there and changes nothing.
                ExtendRingHighWater(deviceSumRings[d - 1], 0, outputLatencyBytes);
                auxMasterDeviceWrite[n] = outputLatencyBytes;
            }
        }
    }
    // Zero unless a device-fed return is in use, so the play clock is shifted only when the mix
    // is.
    playClockLatency = static_cast<std::int32_t>(outputLatencyFrames);
}

std::int32_t ValidateOutputRouting() {
    bool used[12] = {};
    for (const std::int32_t* k = outputList; *k != -1; ++k) {
        bool any = false;
        for (std::int32_t j = 0; j < 12; ++j) {
            // One bad destination spoils the output: if outputSelfAssigned is 0 for any slot it
            // goes to, any is cleared and the loop ends. An output with no destination ends the
            // same way, so both get the same warning.
            if (Static(54 + *k, 4 + j) == 0) continue;
            any = true;
            used[j] = true;
            if (outputSelfAssigned[j] == 0) any = false, j = 12;
        }
        if (!any) {
            ShowRoutingWarning("Output Track %u Is Assigned To An InValid Destination!", static_cast<std::uint32_t>(*k + 1));
            return 1;
        }
    }
    for (const std::int32_t* n = auxBusList; *n != -1; ++n) {
        const std::int32_t d = Static(48 + *n, 0);
        if (d >= 1 && d <= 12) used[d - 1] = true;
    }
    // Time code as audio: its output's device plays at every start, and the
    // time code is all that output carries.
    smpteAudioOutput = -1;
    if (smpteOutEnabled.load() != 0) {
        const std::int32_t k = syncSmpteOutSlot.load();
        if (k < 0 || k >= 12) {
            ShowEngineWarning("Sync Smpte Device Out Is Un-Assigned!");
            return 1;
        }
        used[k] = true;
        smpteAudioOutput = k;
        // The list is compacted in place; kept never passes the element being read, so no entry is
        // lost. The time code output leaves the list, but its device stays marked as used.
        std::int32_t kept = 0;
        for (const std::int32_t* j = outputList; *j != -1; ++j)
            if (*j != k) outputList[kept++] = *j;
        outputList[kept] = -1;
    }
    masterOutputDevice = -1;
    // The lowest used device leads. It is picked before the solo device is added, so a device
    // opened only for the solo bus never becomes the master.
    for (std::int32_t d = 0; d < 12 && masterOutputDevice < 0; ++d)
        if (used[d]) masterOutputDevice = d;
    soloBusDeviceExclusive = 0;
    soloBusDevice = -1;
    if (soloMode == 1 || soloMode == 2) {
        soloBusDevice = prefs.soloBusOutDevice;
        // If the mix already uses this device the solo bus shares it; otherwise it is opened for
        // the solo alone and flagged exclusive.
        if (soloBusDevice >= 0 && soloBusDevice < 12 && !used[soloBusDevice]) used[soloBusDevice] = true, soloBusDeviceExclusive = 1;
    }
    // Covers the time code and solo devices too, as they are marked by now. The device list is
    // built only after every used device has passed.
    for (std::int32_t d = 0; d < 12; ++d) {
        if (used[d] && prefs.waveOutIds[d] < 0) {
            ShowRoutingWarning("One Or More Outputs Are Assigned To InActive Out-Device %u ", static_cast<std::uint32_t>(d + 1));
            masterOutputDevice = -1;
            return 1;
        }
    }
    std::int32_t count = 0;
    outputDeviceList[0] = -1;
    for (std::int32_t d = 0; d < 12; ++d)
        if (used[d]) Append(outputDeviceList, count, d);
    return 0;
}

// Only the pairs this start will open: live tracks and device-fed returns.
std::int32_t ValidateInputRouting() {
    for (std::int32_t& u : inputDevicesUsed) u = 0;
    // The range test drops synth tracks, whose device is -1, so they open no input.
    for (const std::int32_t* t = liveInputTracks; *t != -1; ++t)
        if (liveInputDevice[*t] >= 0 && liveInputDevice[*t] < 12) inputDevicesUsed[liveInputDevice[*t]] = 1;
    for (const std::int32_t* n = deviceReturnList; *n != -1; ++n)
        if (deviceReturnSource[*n] >= 0 && deviceReturnSource[*n] < 12) inputDevicesUsed[deviceReturnSource[*n]] = 1;
    masterInputDevice = -1;
    for (std::int32_t d = 0; d < 12; ++d) {
        if (inputDevicesUsed[d] == 0) continue;
        // The lowest used pair becomes the master, but a later inactive pair takes it back to -1,
        // so a failed check leaves no master set.
        if (masterInputDevice < 0) masterInputDevice = d;
        if (prefs.waveInIds[d] < 0) {
            ShowRoutingWarning("One Or More Inputs Are Assigned To InActive In-Device %u ", static_cast<std::uint32_t>(d + 1));
            masterInputDevice = -1;
            return 1;
        }
    }
    return 0;
}

void FindTrackEndPosition(std::int32_t which) {
    std::uint32_t end = 0;
    auto take = [&](std::int32_t t) {
        const std::uint32_t e = TrackEnd(t);
        if (e > end) end = e;
    };
    // 0 to 47 measures one track, -3 the tracks of the last prepared play list, -1 all tracks, and
    // any other value the tracks not disabled. With no entries in scope the session end becomes 0.
    // For -3, PrepareEngineChannels must have run first.
    if (which >= 0 && which < 48) take(which);
    else if (which == -3)
        for (const std::int32_t* t = activePlayTracks; *t != -1; ++t) take(*t);
    else
        for (std::int32_t t = 0; t < 48; ++t)
            if (which == -1 || trackDisabled[t] == 0) take(t);
    sessionEndPosition = end;
}
