// The buffer-switch model: one driver whose channels are used in pairs, the
// device slots holding pair numbers. Each switch moves one buffer of every
// used pair between the rings and the driver's halves, converting samples,
// plays silence (counted) where the mix is behind, and steps the clock.
#include <bit>
#include <cstdio>
#include <cstring>

#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/setup_windows.h"
#include "app/threads.h"
#include "app/worker_threads.h"
#include "engine/devices.h"
#include "engine/engine_buffers.h"
#include "engine/mix_rings.h"
#include "engine/transport.h"
#include "engine/wave_driver_model.h"
#include "platform/base/thread.h"
#include "platform/ui/menu.h"
#include "platform/ui/send_post.h"

// Runs the engine's play and capture rings on a driver that calls back whenever one half of its
// double buffer is due. OpenAsioDriver builds one table of channel entries, inputs before outputs,
// and the run lists then name the slots that were opened. The needed order is open the driver,
// open the devices, AsioPrime, then AsioStart unless AsioPrime already called it; AsioStop empties
// the run lists, so devices must be opened again before the next run. The callback shares ring
// offsets, frame counts and clock corrections with other threads through atomics. The two
// converters do the sample copying, and the last functions fill the setup windows' device boxes.
std::int32_t asioDriverLoaded{};
std::int32_t asioBufferFrames{};
std::int32_t asioOutputReadySupported{};
// Slots opened for the next run, ended by -1. Thirteen places hold twelve slots and the
// terminator; only element 0 starts as -1, so nothing behind the terminator may be read.
std::int32_t asioRunOutputs[13] = {-1};
std::int32_t asioRunInputs[13] = {-1};
std::atomic<std::int32_t> asioSkipInputOnce{};
std::atomic<std::uint32_t> asioSwitchCount{};

namespace {

constexpr const char* kTroubleText[2] = {
    "Trouble Opening An In Device!\nMake Certain Device Is Capable Of Current Parameters\nAnd Not Being Used By "
    "Another Application.\n\n(Make Certain Selected Driver Model Is Correctly Installed And Available)",
    "Trouble Opening An Out Device!\nMake Certain Device Is Capable Of Current Parameters\nAnd Not Being Used By "
    "Another Application.\n\n(Make Certain Selected Driver Model Is Correctly Installed And Available)"};

// Room for 24 input and 24 output entries, the cap BuildEntries keeps per direction.
// asioChannelInfos uses the same indexes.
plat::DriverBufferInfo asioBufferInfos[48];
plat::DriverChannelInfo asioChannelInfos[48];
// Entries built in the table, as opposed to driverInputs and driverOutputs, the channel counts the
// driver reports. PairEntry depends on the built count.
std::int32_t asioInputChannels{}, asioOutputChannels{};
std::int32_t driverInputs{}, driverOutputs{};
double driverRate{};
// The user's buffer sizes while a driver is loaded; CloseAsioDriver puts them back.
std::uint32_t savedOutBufferSamples{}, savedInBufferSamples{};

// The driver calls through this table while its buffers exist, so it has to outlive them. A sample
// rate change reported by the driver is ignored, and driverRate keeps its value.
const plat::DriverCallbacks kCallbacks = {OnAsioBufferSwitch, [](double) {}, OnAsioMessage, OnAsioBufferSwitchTime};

// Gives 0 for any other sample type, which makes the converters return at once and SilenceHalf
// clear nothing.
std::uint32_t SampleBytes(std::int32_t type) {
    return type == plat::kSampleInt32 ? 4 : type == plat::kSampleInt24 ? 3 : type == plat::kSampleInt16 ? 2 : 0;
}

// Overwrites the terminator with d and writes a new one behind it: {3, -1} becomes {3, d, -1}.
// With twelve slots listed, d is dropped.
void AppendRun(std::int32_t* list, std::int32_t d) {
    std::int32_t n = 0;
    while (n < 12 && list[n] >= 0) ++n;
    if (n < 12) list[n] = d, list[n + 1] = -1;
}

// The entries of a device pair: inputs first, then outputs.
std::int32_t PairEntry(bool output, std::int32_t d) { return (output ? asioInputChannels : 0) + 2 * d; }

void SilenceHalf(std::int32_t entry, std::int32_t half) {
    const std::uint32_t bytes = SampleBytes(asioChannelInfos[entry].sampleType) * static_cast<std::uint32_t>(asioBufferFrames);
    for (const std::int32_t e : {entry, entry + 1})
        if (asioBufferInfos[e].buffers[half] != nullptr) std::memset(asioBufferInfos[e].buffers[half], 0, bytes);
}

// Falls back to 8 bytes, a pair of 32-bit samples, while no buffer size is set, which also avoids
// a division by zero.
std::uint32_t FrameBytes() { return deviceBufferFrames == 0 ? 8 : deviceBufferBytes / deviceBufferFrames; }

// Does not check how far the mix is ahead; the caller has to know that one buffer is waiting at
// the read offset.
void PlayInto(std::int32_t d, std::int32_t half) {
    const std::int32_t e = PairEntry(true, d);
    const std::uint32_t read = devicePlayReadOffset[d].load(std::memory_order_relaxed);
    const std::uint32_t used = DevicePlayRingUsedBytes();
    ConvertRingToDriver(asioChannelInfos[e].sampleType, devicePlayRings[d], used, read, FrameBytes(),
                        asioBufferInfos[e].buffers[half], asioBufferInfos[e + 1].buffers[half],
                        static_cast<std::uint32_t>(asioBufferFrames));
    // Stored with release after the copy, so a thread that acquires the new offset cannot reuse
    // the space before it has been read.
    devicePlayReadOffset[d].store(RingAdvance(read, static_cast<std::uint32_t>(asioBufferFrames) * FrameBytes(), used),
                                  std::memory_order_release);
}

// Steers a clock by fixed steps of 50 towards the device's position. With a position of 1000 and a
// cursor at 1200 the correction drops by 50; at equality, or before position 0, it stays as it is.
void Nudge(std::atomic<std::int32_t>& correction, std::uint32_t frames) {
    const std::int64_t position = static_cast<std::int64_t>(frames) + clockStartPosition + playClockOffset - playClockLatency;
    if (position < 0) return;
    const std::int64_t cursor = playCursor.load(std::memory_order_relaxed);
    if (position < cursor) correction.fetch_sub(50, std::memory_order_relaxed);
    else if (position > cursor) correction.fetch_add(50, std::memory_order_relaxed);
}

// Slot k with pair p gives channels 2p and 2p + 1; an unassigned first slot
// takes every channel and asks for the slots to be rebuilt.
std::int32_t BuildEntries(std::int32_t* ids, std::int32_t channels, std::int32_t isInput, std::int32_t at, bool& rebuild) {
    std::int32_t n = 0;
    if (ids[0] == -1) {
        rebuild = true;
        for (std::int32_t i = 0; i < channels && i < 24; ++i) asioBufferInfos[at + n++] = {isInput, i, {nullptr, nullptr}};
        return n;
    }
    // Slots {2, 0, -1} give channels 4, 5, 0, 1: entries follow slot order, not channel order,
    // which is why PairEntry takes a slot index and not a pair number.
    for (std::int32_t k = 0; k < 12 && ids[k] >= 0 && n < 24; ++k) {
        asioBufferInfos[at + n++] = {isInput, 2 * ids[k], {nullptr, nullptr}};
        asioBufferInfos[at + n++] = {isInput, 2 * ids[k] + 1, {nullptr, nullptr}};
    }
    return n;
}

}  // namespace

// Rounds up to a power of two, at least 64: 441 gives 512, 512 stays, and 0 or a negative size
// gives 64.
std::uint32_t AsioBufferPreference(std::int32_t preferred) {
    const std::uint32_t atLeast = preferred > 64 ? static_cast<std::uint32_t>(preferred) : 64u;
    return std::bit_ceil(atLeast);
}

// Each failure undoes what was set up so far and leaves asioDriverLoaded at 0. The preferences are
// touched only after the last driver call that can fail. A loaded driver must be closed before
// this runs again, or the rounded sizes would be saved over the user's own.
void OpenAsioDriver() {
    if (prefs.asioProtocol == 0) return;
    asioRunOutputs[0] = asioRunInputs[0] = -1;
    if (!plat::loadDriver(prefs.asioDriverName)) {
        plat::removeCurrentDriver();
        return;
    }
    plat::DriverInfo info{};
    info.interfaceVersion = 2;
    if (plat::driverInit(&info) != plat::kDriverOk) {
        plat::removeCurrentDriver();
        return;
    }
    std::int32_t minFrames = 0, maxFrames = 0, preferred = 0, granularity = 0;
    if (plat::driverGetChannels(&driverInputs, &driverOutputs) != plat::kDriverOk ||
        plat::driverGetBufferSize(&minFrames, &maxFrames, &preferred, &granularity) != plat::kDriverOk ||
        plat::driverGetSampleRate(&driverRate) != plat::kDriverOk) {
        plat::driverExit();
        return;
    }
    asioBufferFrames = preferred;
    asioOutputReadySupported = plat::driverOutputReady() == plat::kDriverOk ? 1 : 0;
    bool rebuild = false;
    // Inputs must be built first, since their count is where the outputs start in the table.
    asioInputChannels = BuildEntries(prefs.waveInIds, driverInputs, 1, 0, rebuild);
    asioOutputChannels = BuildEntries(prefs.waveOutIds, driverOutputs, 0, asioInputChannels, rebuild);
    const std::int32_t entries = asioInputChannels + asioOutputChannels;
    if (plat::driverCreateBuffers(asioBufferInfos, entries, preferred, &kCallbacks) != plat::kDriverOk) {
        plat::driverDisposeBuffers();
        plat::driverExit();
        return;
    }
    for (std::int32_t e = 0; e < entries; ++e) {
        asioChannelInfos[e] = {};
        asioChannelInfos[e].channel = asioBufferInfos[e].channel;
        asioChannelInfos[e].isInput = asioBufferInfos[e].isInput;
        if (plat::driverGetChannelInfo(&asioChannelInfos[e]) != plat::kDriverOk) {
            plat::driverDisposeBuffers();
            plat::driverExit();
            return;
        }
    }
    std::int32_t inLatency = 0, outLatency = 0;
    if (plat::driverGetLatencies(&inLatency, &outLatency) != plat::kDriverOk) {
        plat::driverDisposeBuffers();
        plat::driverExit();
        return;
    }
    savedOutBufferSamples = prefs.outBufferSamples;
    savedInBufferSamples = prefs.inBufferSamples;
    prefs.outBufferSamples = prefs.inBufferSamples = AsioBufferPreference(preferred);
    // One flag serves both directions, so a direction that already had slots is rewritten too; it
    // gets the same numbers back, as channel 2p halves to p.
    if (rebuild) {
        std::int32_t nextIn = 0, nextOut = 0;
        for (std::int32_t j = 0; j + 1 < entries; j += 2) {
            const plat::DriverChannelInfo& c = asioChannelInfos[j];
            std::int32_t& next = c.isInput ? nextIn : nextOut;
            if (next >= 12) continue;
            (c.isInput ? prefs.waveInIds : prefs.waveOutIds)[next] = c.channel / 2;
            // The 7-character prefix, 24 characters of the name and the terminating zero fill the
            // 32 bytes exactly.
            std::snprintf((c.isInput ? prefs.waveInNames : prefs.waveOutNames)[next], 32, "Asio - %.24s", c.name);
            ++next;
        }
        AllocDeviceBuffers();
    }
    asioDriverLoaded = 1;
    UpdateAsioProtocolMenuText();
}

void CloseAsioDriver() {
    if (asioDriverLoaded == 0) return;
    plat::driverStop();
    plat::driverDisposeBuffers();
    plat::driverExit();
    prefs.outBufferSamples = savedOutBufferSamples;
    prefs.inBufferSamples = savedInBufferSamples;
    asioDriverLoaded = 0;
    UpdateAsioProtocolMenuText();
}

// The format shown is that of entry 0 alone, so this has to run again whenever a driver is loaded
// or closed.
void UpdateAsioProtocolMenuText() {
    constexpr std::uint32_t kItem = 40266;
    const char* text = "Asio Protocol";
    if (prefs.asioProtocol != 0) {
        const std::int32_t type = asioDriverLoaded != 0 ? asioChannelInfos[0].sampleType : 0;
        text = type == plat::kSampleInt32   ? "Asio Protocol\t{32 Bit Integer LSB Format}"
               : type == plat::kSampleInt24 ? "Asio Protocol\t{24 Bit Integer LSB Format}"
               : type == plat::kSampleInt16 ? "Asio Protocol\t{16 Bit Integer LSB Format}"
                                            : "Asio Protocol\t{Unrecognized Data Format}";
    }
    SetMenuItemText(kItem, text);
}

std::int32_t ShowAsioControlPanel() { return asioDriverLoaded != 0 ? plat::driverControlPanel() : 0; }

namespace {
// Here d is a slot index, checked against both the driver's pairs and the built entries. Returns 0
// on success, 1 after a warning.
std::int32_t AsioOpen(bool output, std::uint32_t rate, std::int32_t d) {
    const std::int32_t pairs = (output ? driverOutputs : driverInputs) / 2;
    const std::int32_t listed = (output ? asioOutputChannels : asioInputChannels) / 2;
    if (asioDriverLoaded == 0 || d < 0 || d >= pairs || d >= listed ||
        (static_cast<double>(rate) != driverRate && plat::driverSetSampleRate(rate) != plat::kDriverOk)) {
        ShowEngineWarning(kTroubleText[output]);
        return 1;
    }
    // Remembered so that opening the next device at the same rate does not set it again; one rate
    // holds for inputs and outputs.
    driverRate = rate;
    AppendRun(output ? asioRunOutputs : asioRunInputs, d);
    return 0;
}
}  // namespace

std::int32_t AsioOpenOutput(std::uint32_t rate, std::uint32_t, std::int32_t d) { return AsioOpen(true, rate, d); }
std::int32_t AsioOpenInput(std::uint32_t rate, std::uint32_t, std::int32_t d) { return AsioOpen(false, rate, d); }
// Only empties the run list; the driver keeps its buffers and may still be running.
void AsioCloseDevices(bool output) { (output ? asioRunOutputs : asioRunInputs)[0] = -1; }

void AsioPrime() {
    if (engineRunning != 0) return;
    for (std::int32_t e = 0; e + 1 < asioInputChannels + asioOutputChannels; e += 2) SilenceHalf(e, 0), SilenceHalf(e, 1);
    // Half 0 is filled ahead from the rings, so the mix must already have produced one buffer for
    // each opened output.
    if (prefs.asioSkipFirstPreload == 0)
        for (const std::int32_t* d = asioRunOutputs; *d >= 0; ++d) PlayInto(*d, 0);
    asioSwitchCount = 0;
    // Raised before the driver starts, because the switch callback returns without doing anything
    // while this is 0.
    ++engineRunning;
    asioSkipInputOnce = 1;
    // With a deferred start everything is primed, and AsioStart has to be called later.
    if (syncStartDeferred.load() == 0) AsioStart();
}

void AsioStart() {
    plat::driverStart();
    ResumeTransportThreads();
}

// The transport threads are suspended and the driver stopped before the state they use is cleared.
void AsioStop() {
    if (engineRunning == 0) return;
    SuspendTransportThreads();
    plat::driverStop();
    engineRunning = 0;
    syncStartDeferred = 0;
    asioRunOutputs[0] = asioRunInputs[0] = -1;
}

void OnAsioBufferSwitch(std::int32_t half, std::int32_t directProcess) {
    plat::DriverTime time{};
    if (plat::driverGetSamplePosition(&time.samplePosition, &time.systemTimeNs) == plat::kDriverOk)
        time.flags = plat::kTimeSystemTimeValid | plat::kTimeSamplePositionValid;
    OnAsioBufferSwitchTime(&time, half, directProcess);
}

plat::DriverTime* OnAsioBufferSwitchTime(plat::DriverTime* time, std::int32_t half, std::int32_t) {
    if (engineRunning == 0 || half < 0 || half > 1) return time;
    const auto frames = static_cast<std::uint32_t>(asioBufferFrames);
    // The first switch after priming finds 1 here and skips its input; later switches find 0 and
    // capture.
    if (asioSkipInputOnce.exchange(0) == 0) {
        // Cut down to whole buffers: a 20000-byte ring with 512 frames of 8 bytes uses 16384
        // bytes, four buffers of 4096.
        const std::uint32_t used = deviceCaptureRingBytes / (frames * FrameBytes()) * (frames * FrameBytes());
        for (const std::int32_t* d = asioRunInputs; *d >= 0; ++d) {
            const std::int32_t e = PairEntry(false, *d);
            const std::uint32_t write = deviceCaptureWriteOffset[*d].load(std::memory_order_relaxed);
            ConvertDriverToRing(asioChannelInfos[e].sampleType, asioBufferInfos[e].buffers[half],
                                asioBufferInfos[e + 1].buffers[half], deviceCaptureRings[*d], used, write, FrameBytes(),
                                frames);
            deviceCaptureWriteOffset[*d].store(RingAdvance(write, frames * FrameBytes(), used), std::memory_order_release);
        }
    }
    for (const std::int32_t* d = asioRunOutputs; *d >= 0; ++d) {
        const std::uint32_t available = RingLead(devicePlayWriteOffset[*d].load(std::memory_order_acquire),
                                                 devicePlayReadOffset[*d].load(), DevicePlayRingUsedBytes());
        // With 4096 bytes waiting at 8 bytes a frame there are 512 frames, too few for a
        // 1024-frame half. The read offset then stays put, so the late audio is played by a later
        // switch instead of being lost.
        if (available / FrameBytes() < frames) {
            SilenceHalf(PairEntry(true, *d), half);
            if (asioSwitchCount != 0) silentBufferCount[*d].fetch_add(1, std::memory_order_relaxed);
        } else {
            // The count is of silent buffers in a row, so one good buffer clears it.
            silentBufferCount[*d].store(0, std::memory_order_relaxed);
            PlayInto(*d, half);
        }
    }
    // Tells the driver the output half is complete, so it must follow the loop that fills it.
    if (asioOutputReadySupported != 0) plat::driverOutputReady();
    // fetch_add returns the old total; adding frames again gives the position after this buffer.
    Nudge(outputClockCorrection, devicePlayedFrames.fetch_add(frames) + frames);
    Nudge(inputClockCorrection, deviceCapturedFrames.fetch_add(frames) + frames);
    ++asioSwitchCount;
    // Woken last, when the read offsets have moved and the rings have room again.
    const plat::ThreadH mix = workerThreads[kMixThread].handle;
    if (mix != 0) plat::resumeThread(mix);
    return time;
}

std::int32_t OnAsioMessage(std::int32_t selector, std::int32_t value, void*, double*) {
    switch (selector) {
    case plat::kDriverSelectorSupported:
        return value == 2 || value == 3 || value == 5 || value == 6 || value == 7 ? 1 : 0;
    case plat::kDriverEngineVersion:
        return 2;
    case plat::kDriverResetRequest:
        // Posted, not handled here, so the callback returns to the driver before the reset is
        // dealt with.
        plat::postMessage(mainHwnd, MsgAsioReset, 0, 0);
        return 1;
    case plat::kDriverResyncRequest:
    case plat::kDriverLatenciesChanged:
    case plat::kDriverSupportsTimeInfo:
        return 1;
    default:
        return 0;
    }
}

// 8-byte ring frames carry the value in the upper bits of 32-bit samples,
// 4-byte frames 16-bit samples.
void ConvertRingToDriver(std::int32_t type, const std::uint8_t* ring, std::uint32_t ringBytes, std::uint32_t offset,
                         std::uint32_t frameBytes, void* left, void* right, std::uint32_t frames) {
    const std::uint32_t out = SampleBytes(type);
    if (out == 0 || left == nullptr || right == nullptr) return;
    std::uint8_t* sides[2] = {static_cast<std::uint8_t*>(left), static_cast<std::uint8_t*>(right)};
    for (std::uint32_t i = 0; i < frames; ++i, offset = RingAdvance(offset, frameBytes, ringBytes)) {
        for (std::uint32_t c = 0; c < 2; ++c) {
            std::int32_t v;
            if (frameBytes == 8) {
                std::memcpy(&v, ring + offset + 4 * c, 4);
            } else {
                std::int16_t s;
                std::memcpy(&s, ring + offset + 2 * c, 2);
                // Widened into the upper half, sign kept: 0x1234 becomes 0x12340000 and -1 becomes
                // 0xFFFF0000. The unsigned cast keeps the shift off a negative number.
                v = static_cast<std::int32_t>(static_cast<std::uint32_t>(s) << 16);
            }
            // The top `out` bytes of the 32-bit value, least significant first.
            std::uint8_t bytes[4];
            std::memcpy(bytes, &v, 4);
            // For 24 bits, 0x12345678 lies in memory as 78 56 34 12 and the copy starts at index
            // 1, giving 56 34 12. Low bits are cut off, not rounded.
            std::memcpy(sides[c] + i * out, bytes + 4 - out, out);
        }
    }
}

void ConvertDriverToRing(std::int32_t type, const void* left, const void* right, std::uint8_t* ring, std::uint32_t ringBytes,
                         std::uint32_t offset, std::uint32_t frameBytes, std::uint32_t frames) {
    const std::uint32_t in = SampleBytes(type);
    if (in == 0 || left == nullptr || right == nullptr) return;
    const std::uint8_t* sides[2] = {static_cast<const std::uint8_t*>(left), static_cast<const std::uint8_t*>(right)};
    for (std::uint32_t i = 0; i < frames; ++i, offset = RingAdvance(offset, frameBytes, ringBytes)) {
        for (std::uint32_t c = 0; c < 2; ++c) {
            std::uint8_t bytes[4] = {};
            // The sample goes to the top bytes above zeros: 16-bit 0x1234 becomes 00 00 34 12, the
            // value 0x12340000.
            std::memcpy(bytes + 4 - in, sides[c] + i * in, in);
            if (frameBytes == 8) {
                std::memcpy(ring + offset + 4 * c, bytes, 4);
            } else {
                // A 4-byte frame keeps only the upper 16 bits, so a 24-bit sample loses its lowest
                // byte.
                std::memcpy(ring + offset + 2 * c, bytes + 2, 2);
            }
        }
    }
}

namespace {

// The loaded driver's channel pairs of one direction, each named after its
// first channel; none without a driver.
void FillAsioPairs(plat::WindowH box, bool input, const SetupDevice& choice) {
    std::int32_t inputs = 0, outputs = 0;
    if (asioDriverLoaded == 0 || plat::driverGetChannels(&inputs, &outputs) != plat::kDriverOk) inputs = outputs = 0;
    // Rounded up, so five channels show as three pairs, the last named after its single channel.
    const std::int32_t pairs = ((input ? inputs : outputs) + 1) / 2;
    FillSetupDeviceBox(box, pairs, [input](std::int32_t pair, char (&name)[32]) {
        plat::DriverChannelInfo info{};
        info.channel = 2 * pair;
        info.isInput = input ? 1 : 0;
        if (plat::driverGetChannelInfo(&info) == plat::kDriverOk)
            std::snprintf(name, sizeof name, "Asio - %.24s", info.name);
    }, choice);
}

}  // namespace

void FillAsioDeviceCombos() {
    // The boxes show one direction at a time; row 0 stands for device firstShown, so a scrolled
    // page picks its choices further down the list.
    const bool input = audioSetup.inputPage != 0;
    const SetupDevice* devices = input ? audioSetup.inputs : audioSetup.outputs;
    for (std::int32_t row = 0; row < kSetupDeviceRows; ++row)
        FillAsioPairs(audioSetup.deviceBoxes[row], input, devices[audioSetup.firstShown + row]);
}

void FillAsioDeviceCombo(plat::WindowH combo) {
    // Any box other than the SMPTE input box is filled as the output one.
    const bool input = combo == syncSetup.smpteInBox;
    FillAsioPairs(combo, input, input ? syncSetup.smpteIn : syncSetup.smpteOut);
}
