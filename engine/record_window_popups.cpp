// The Record window's choices: the track popup (moving a meter to another
// track), the input popup (device pairs, halves, mixer or console channels,
// and the record level), the level popup, and the peak menu with the bar
// painting it shares with the meter thread.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/input_state.h"
#include "app/locks.h"
#include "app/preferences.h"
#include "engine/console_link.h"
#include "engine/engine_buffers.h"
#include "engine/meter_collection.h"
#include "engine/meters.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/meter_painters.h"
#include "mixer/mixer_params.h"
#include "platform/ui/menu.h"
#include "platform/ui/window.h"
#include "session/session_tables.h"
#include "sync/stations.h"

namespace {

// Builds the Record window's popup menus, applies the item picked, and clears and paints the peak
// display. Each menu item's id is a base plus an index, so the id that TrackPopupAtMouse returns
// is enough to recover the choice by subtraction. Input changes need an idle engine, while levels
// can be changed at any time. In the peak half, ClearRecordMeterPeaks and PaintRecordMeterBars
// take no lock themselves; their callers here hold recordMeterLock around them.
constexpr std::int32_t kTrackIds = 11000;
constexpr std::int32_t kLevelIds = 10000;
constexpr std::int32_t kAdjustLevelId = 19002;
constexpr std::int32_t kResetLevelId = 19004;
// The ranges must not overlap, since Chosen tells the kinds apart by id alone: 12 stereo ids, 24
// mono ids, and 128 channel ids that end at 19427, below the clear commands.
constexpr std::int32_t kStereoIds = 19100;
constexpr std::int32_t kMonoIds = 19200;
constexpr std::int32_t kChannelIds = 19300;
constexpr std::int32_t kClearOneId = 19500;
constexpr std::int32_t kClearAllId = 19501;
constexpr std::int32_t kItemsPerColumn = 32;
// Levels run from 0 to 400 and their texts are stored for every second step, so this one is shown
// with text 160.
constexpr std::int32_t kZeroDbLevel = 320;
// The in-use mark that HalfTaken forgives when the meter asking is the one holding that half.
constexpr std::int32_t kMarkRecord = 10;
// Clip lamps on rows 104-113, the bars below them to row 371.
constexpr MeterColumnGeometry kRecordBars{{30, 37}, 371, 6, 258, 10};

bool EngineIdle() { return engineState.load() == kEngineIdle && engineRunning.load() == 0; }

std::int32_t& LevelOf(std::int32_t meter) {
    const std::int32_t track = recordMeters[meter].track;
    // Levels belong to tracks, not meters, so a meter moved to another track takes on that track's
    // level. Slot 48 serves the sound-file meter and any track outside 0 to 47. The result is a
    // reference, so callers write the level through it.
    return recordInputLevels[track == kSoundFileMeterTrack || track < 0 || track >= 48 ? 48 : track];
}

std::uint32_t Flags(bool grey, bool tick, std::int32_t index) {
    std::uint32_t f = plat::kMenuString;
    if (grey) f |= plat::kMenuGrayed;
    if (tick) f |= plat::kMenuChecked;
    // Items 32, 64 and so on open a new menu column. Index 0 never does, so it can be passed where
    // no break is wanted.
    if (index > 0 && index % kItemsPerColumn == 0) f |= plat::kMenuBreak;
    return f;
}

const char* DeviceName(std::int32_t d) {
    // On a remote station the inputs are the host's, so the host's names are shown instead of the
    // local ones.
    return stationMode.load() == kStationRemote ? hostInputDeviceNames[d] : prefs.waveInNames[d];
}

// Whether this meter's input covers a half of device d.
bool MeterHolds(const RecordMeter& m, std::int32_t d, bool left) {
    if (m.inputIndex != d) return false;
    const auto w = static_cast<std::uint32_t>(m.inputWord);
    // A stereo input covers both halves, so it matches whichever side is asked about.
    return w == kRecordInputStereo || w == (left ? kRecordInputLeft : kRecordInputRight);
}

// A half in use by anything but this meter, or a device that is not there.
bool HalfTaken(const RecordMeter& m, std::int32_t d, bool left) {
    if (prefs.waveInIds[d] < 0) return true;
    const std::int32_t mark = left ? inputLeftInUse[d] : inputRightInUse[d];
    // The meter's own halves count as free, so a meter on a stereo device can switch to one half
    // of it. The same mark set for another meter fails MeterHolds and greys the item.
    return mark != 0 && !(mark == kMarkRecord && MeterHolds(m, d, left));
}

bool ChannelTaken(const RecordMeter& m, std::int32_t channel) {
    // The -1 test is needed because -1 cast to unsigned is the largest value and would pass as a
    // mixer input.
    const bool mine = m.inputIndex == channel && m.inputWord != -1 &&
                      static_cast<std::uint32_t>(m.inputWord) >= kRecordInputMixerStereo;
    return channelRecordInUse[channel] != 0 && !mine;
}

plat::MenuH DeviceSubmenus(plat::MenuH menu, const RecordMeter& m) {
    const plat::MenuH stereo = plat::createPopupMenu();
    const plat::MenuH mono = plat::createPopupMenu();
    char text[96];
    for (std::int32_t d = 0; d < 12; ++d) {
        // Device d covers inputs 2d + 1 and 2d + 2: d = 2 reads "[05-06]" here, and "[05]" and
        // "[06]" with ids 19204 and 19205 in the mono menu.
        std::snprintf(text, sizeof text, "[%02u-%02u]  (Dev %02u) - %.31s", unsigned(2 * d + 1), unsigned(2 * d + 2),
                      unsigned(d + 1), DeviceName(d));
        const bool tick = m.inputWord == std::int32_t(kRecordInputStereo) && m.inputIndex == d;
        // A stereo item needs both halves, so one taken half is enough to grey it, while the other
        // half stays available in the mono menu.
        plat::appendMenu(stereo, Flags(HalfTaken(m, d, true) || HalfTaken(m, d, false), tick, d),
                         std::uintptr_t(kStereoIds + d), text);
        for (std::int32_t side = 0; side < 2; ++side) {
            std::snprintf(text, sizeof text, side == 0 ? "[%02u]  (Dev %02uL) - %.31s" : "[%02u]  (Dev %02uR) - %.31s",
                          unsigned(2 * d + 1 + side), unsigned(d + 1), DeviceName(d));
            const std::uint32_t word = side == 0 ? kRecordInputLeft : kRecordInputRight;
            const bool on = static_cast<std::uint32_t>(m.inputWord) == word && m.inputIndex == d;
            plat::appendMenu(mono, Flags(HalfTaken(m, d, side == 0), on, 2 * d + side), std::uintptr_t(kMonoIds + 2 * d + side),
                             text);
        }
    }
    plat::appendMenu(menu, plat::kMenuPopup, std::uintptr_t(stereo), "Stereo Devices");
    plat::appendMenu(menu, plat::kMenuPopup, std::uintptr_t(mono), "Mono Devices");
    return menu;
}

void ChannelSubmenu(plat::MenuH menu, const RecordMeter& m, bool linked) {
    const plat::MenuH channels = plat::createPopupMenu();
    char text[96];
    const bool mixerWord = m.inputWord != -1 && static_cast<std::uint32_t>(m.inputWord) >= kRecordInputMixerStereo;
    if (!linked) {
        // Counts the items added, not the positions tried, so skipped channels do not upset the
        // column breaks.
        std::int32_t n = 0;
        for (std::int32_t p = 0; p < kMixerChannels; ++p) {
            const std::int32_t channel = mixerChannelOrder[p];
            if (channel < 0 || channel >= kInputTracks) continue;
            if (channelLabels[channel][0] != '\0')
                std::snprintf(text, sizeof text, "[Chan %02u] - %.23s", unsigned(channel + 1), channelLabels[channel]);
            else std::snprintf(text, sizeof text, "[Chan %02u]", unsigned(channel + 1));
            // The id carries the position p, not the channel number, and Chosen must look it up in
            // the same order table.
            plat::appendMenu(channels, Flags(ChannelTaken(m, channel), mixerWord && m.inputIndex == channel, n++),
                             std::uintptr_t(kChannelIds + p), text);
        }
        plat::appendMenu(menu, plat::kMenuPopup, std::uintptr_t(channels), "Mixer Channels");
        return;
    }
    // The clamp keeps an odd reply from the console from producing a negative or oversized list.
    const std::int32_t count = std::clamp(SendQdvCommand(110, 0), 0, 40);
    for (std::int32_t c = 0; c < count; ++c) {
        SendQdvCommand(112, c);
        // The name is read from the shared block right after command 112 for this channel, before
        // the next pass sends another. Without a block the name stays empty and the item is still
        // added.
        const QdvLinkBlock* block = qdvShared.load();
        char name[64] = {};
        if (block != nullptr) std::snprintf(name, sizeof name, "%.63s", block->nameText);
        std::snprintf(text, sizeof text, "[Qdv-Chan %02u] - %s", unsigned(c + 1), name);
        plat::appendMenu(channels, Flags(ChannelTaken(m, c), mixerWord && m.inputIndex == c, c), std::uintptr_t(kChannelIds + c),
                         text);
    }
    if (SendQdvCommand(128, 0) > 39) {
        plat::appendMenu(channels, plat::kMenuSeparator, 0, "");
        for (std::int32_t b = 0; b < 8; ++b) {
            std::snprintf(text, sizeof text, "[Qdv-RecordBus %u]", unsigned(b + 1));
            // Buses are numbered straight after the channels: with 24 channels, the first bus is
            // index 24, which RecordInputLabel shows as "RB1S" for the same count.
            plat::appendMenu(channels, Flags(ChannelTaken(m, count + b), mixerWord && m.inputIndex == count + b, 0),
                             std::uintptr_t(kChannelIds + count + b), text);
        }
    }
    plat::appendMenu(menu, plat::kMenuPopup, std::uintptr_t(channels), "QDV Mixer Channels");
}

// Applies one id from the input popup. The two level commands are handled before the idle test, so
// they work while the engine runs.
void Chosen(std::int32_t meter, std::int32_t id, bool linked) {
    if (id == kResetLevelId) {
        LevelOf(meter) = kZeroDbLevel;
        return;
    }
    if (id == kAdjustLevelId) return ShowRecordLevelPopup(meter);
    // Checked again here because the engine may have started while the menu was open.
    if (!EngineIdle()) return;
    if (id >= kChannelIds && id < kChannelIds + 128) {
        // The item's position maps back through the mixer's order; a console item is its index.
        const std::int32_t p = id - kChannelIds;
        // A position past the mixer's order table, or an empty entry in it, gives a negative
        // channel and changes nothing.
        const std::int32_t channel = linked ? p : (p < kMixerChannels ? mixerChannelOrder[p] : -1);
        if (channel >= 0) SetRecordMeterInput(meter, std::int32_t(kRecordInputMixerStereo), channel);
    } else if (id >= kMonoIds && id < kMonoIds + 24) {
        // Even halves are left and odd ones right: id 19205 gives half 5, the right side of device
        // 2.
        const std::int32_t half = id - kMonoIds;
        SetRecordMeterInput(meter, std::int32_t(half % 2 == 0 ? kRecordInputLeft : kRecordInputRight), half / 2);
    } else if (id >= kStereoIds && id < kStereoIds + 12) {
        SetRecordMeterInput(meter, std::int32_t(kRecordInputStereo), id - kStereoIds);
    }
}

}  // namespace

void ShowRecordTrackPopup(std::int32_t meter) {
    if (meter < 0 || meter >= kMaxRecordMeters || recordMeters[meter].track < 0) return;
    // While the engine runs, a meter can change track only if editing is allowed then.
    if (engineRunning.load() != 0 && editWhileRunning == 0) return;
    const plat::MenuH menu = plat::createPopupMenu();
    char text[64];
    std::int32_t n = 0;
    for (std::int32_t row = 0; row < kMtTrackCount; ++row) {
        const std::int32_t track = trackOrder[row];
        if (track < 0 || track >= inputTrackCount || track >= kInputTracks) continue;
        if (channelLabels[track][0] != '\0')
            std::snprintf(text, sizeof text, "[Track %02u] - %.23s", unsigned(track + 1), channelLabels[track]);
        else std::snprintf(text, sizeof text, "[Track %02u]", unsigned(track + 1));
        const bool own = recordMeters[meter].track == track;
        // A track armed elsewhere is greyed, but the meter's own track stays enabled and ticked.
        plat::appendMenu(menu, Flags(!own && trackRecordArmed[track] != 0, own, n++), std::uintptr_t(kTrackIds + track), text);
    }
    const std::int32_t id = TrackPopupAtMouse(menu, 0);
    // Closing the menu without a choice gives an id below the range, so this also covers a
    // cancelled menu.
    if (id < kTrackIds || id >= kTrackIds + kInputTracks) return;
    if (id - kTrackIds != recordMeters[meter].track) MoveRecordMeterToTrack(meter, id - kTrackIds);
    RedrawRecordWindow();
}

void ShowRecordInputPopup(std::int32_t meter) {
    if (meter < 0 || meter >= kMaxRecordMeters || recordMeters[meter].track == -1) return;
    const RecordMeter& m = recordMeters[meter];
    const bool linked = qdvLinkActive.load() != 0;
    const plat::MenuH menu = plat::createPopupMenu();
    // With the engine running, the menu offers only the level items. When idle, devices are listed
    // only without the console link, and the sound-file meter gets no channel list.
    if (EngineIdle()) {
        if (!linked) DeviceSubmenus(menu, m);
        if (m.track != kSoundFileMeterTrack) ChannelSubmenu(menu, m, linked);
        plat::appendMenu(menu, plat::kMenuSeparator, 0, "");
    }
    char text[64];
    // Clamped because half the level indexes the text table: 400 gives entry 200, the last one
    // used here.
    const std::int32_t level = std::clamp(LevelOf(meter), 0, 400);
    std::snprintf(text, sizeof text, "Adjust Input Level\t%s db", mixerLevelTexts[level / 2]);
    plat::appendMenu(menu, plat::kMenuString, kAdjustLevelId, text);
    plat::appendMenu(menu, plat::kMenuString, kResetLevelId, "Reset Input Level");
    const std::int32_t id = TrackPopupAtMouse(menu, 0);
    if (id == 0) return;
    Chosen(meter, id, linked);
    RedrawRecordWindow();
}

void ShowRecordLevelPopup(std::int32_t meter) {
    if (stationMode.load() == kStationRemote) return;
    if (meter < 0 || meter >= kMaxRecordMeters || recordMeters[meter].track == -1) return;
    const plat::MenuH menu = plat::createPopupMenu();
    char text[40];
    const std::int32_t current = LevelOf(meter);
    // Steps of 2 from 0 to 400 make 201 items, which fill seven columns of up to 32. An odd
    // current level matches none and leaves the menu without a tick.
    for (std::int32_t level = 0, n = 0; level <= 400; level += 2, ++n) {
        std::snprintf(text, sizeof text, "%s db", mixerLevelTexts[level / 2]);
        plat::appendMenu(menu, Flags(false, level == current, n), std::uintptr_t(kLevelIds + level), text);
    }
    // The false argument means the default item is named by id, not by position.
    plat::setMenuDefaultItem(menu, kLevelIds + kZeroDbLevel, false);
    const std::int32_t id = TrackPopupAtMouse(menu, 0);
    if (id >= kLevelIds && id <= kLevelIds + 400) LevelOf(meter) = id - kLevelIds;
}

void ShowRecordPeakMenu(std::int32_t order, std::int32_t meter) {
    const plat::MenuH menu = plat::createPopupMenu();
    plat::appendMenu(menu, plat::kMenuString, kClearOneId, "Clear Current Rec Meter Peaks");
    plat::appendMenu(menu, plat::kMenuString, kClearAllId, "Clear All Rec Meter Peaks");
    const std::int32_t id = TrackPopupAtMouse(menu, 0);
    if (id != kClearOneId && id != kClearAllId) return;
    // Taken only after the menu has closed, so the meter thread is not held up while the user
    // chooses.
    std::lock_guard<plat::Lock> hold(recordMeterLock);
    const bool running = engineRunning.load() != 0;
    for (std::int32_t d = 0; d < recordMeterCount && d < kMaxRecordMeters; ++d) {
        const std::int32_t m = recordMeterOrder[d];
        // For a single meter, both the position and the meter must match. If the columns were
        // reordered while the menu was open, nothing is cleared.
        if (m < 0 || (id == kClearOneId && (m != meter || d != order))) continue;
        // Entries already queued still carry old peaks, which would bring the cleared ones back
        // once read.
        if (running) ResetRecordMeterQueuePeaks(m);
        ClearRecordMeterPeaks(d, m);
    }
}

void ResetRecordMeterQueuePeaks(std::int32_t meter) {
    if (meter < 0 || meter >= kMaxRecordMeters) return;
    // The record thread owns the collector: it drops its sticky clips and held peak at its next block.
    recordMeterClipClearPending[meter].store(1, std::memory_order_release);
    RecordMeterQueue& q = recordMeterQueues[meter];
    // The end is read once, so the walk covers what is queued at this moment; the flag set above
    // deals with what the collector still holds.
    const std::uint32_t end = q.writeOffset.load(std::memory_order_acquire);
    // Each entry is 24 bytes, six words, and only the last three are zeroed; the first three stay.
    // The entry at offset 48 starts at word 12, so words 15 to 17 are cleared. The offset returns
    // to 0 at the buffer's end. The stores are atomic because other threads use the queue
    // meanwhile.
    for (std::uint32_t at = q.readOffset.load(std::memory_order_acquire); at != end;
         at = at + 24 >= kRecordMeterBufferBytes ? 0 : at + 24)
        for (std::uint32_t w = 3; w < 6; ++w) std::atomic_ref<std::int32_t>(q.words[at / 4 + w]).store(0, std::memory_order_relaxed);
}

void ClearRecordMeterPeaks(std::int32_t order, std::int32_t meter) {
    if (meter < 0 || meter >= kMaxRecordMeters) return;
    MeterDisplayState& d = recordMeterDisplays[meter];
    // Read once, so both sides start again with the same hold value.
    const std::int32_t mode = EffectivePeakHoldMode();
    for (std::int32_t s = 0; s < 2; ++s) {
        d.clip[s] = 0;
        d.other.level[s] = 0;
        d.other.hold[s] = mode;
    }
    d.heldPeak = 0;
    // Painted at once, so the lamps and peak lines go out even if no new meter data arrives.
    PaintRecordMeterBars(order, meter);
}

void ClearAllRecordMeterPeaks() {
    std::lock_guard<plat::Lock> hold(recordMeterLock);
    for (std::int32_t d = 0; d < recordMeterCount && d < kMaxRecordMeters; ++d)
        if (recordMeterOrder[d] >= 0) ClearRecordMeterPeaks(d, recordMeterOrder[d]);
}

void PaintRecordMeterBars(std::int32_t order, std::int32_t meter) {
    const plat::WindowH window = recordView.hwnd;
    const plat::DcH dc = recordView.windowDc;
    if (window == 0 || dc == 0 || meter < 0 || meter >= kMaxRecordMeters || recordView.meterWidth <= 0) return;
    // The display position becomes a column on screen; a negative one is scrolled off to the left.
    const std::int32_t column = order - recordView.firstMeter;
    plat::Rect client{};
    if (column < 0 || !plat::getClientRect(window, client)) return;
    const std::int32_t x = recordView.clientX + column * recordView.meterWidth;
    // Only columns that fit completely are painted. With clientX 60 and columns 50 wide, column 2
    // starts at 160 and needs a client at least 210 wide.
    if (x + recordView.meterWidth > client.right || !plat::isWindowVisible(window)) return;
    const MeterDisplayState& d = recordMeterDisplays[meter];
    for (std::int32_t s = 0; s < 2; ++s) {
        // The bar heights come from steps 2 and 3, one for each side, next to that side's peak
        // level and clip state.
        const MeterSideDraw side{d.steps[2 + s], d.other.level[s], d.clip[s]};
        PaintMeterColumn(dc, x + kRecordBars.left[s], recordView.clientY + kRecordBars.bottom, kRecordBars, side,
                         meterPeakLineHeight);
    }
}

void RepaintRecordMeterBars() {
    std::lock_guard<plat::Lock> hold(recordMeterLock);
    // Starts at the first visible column, since earlier ones would paint nothing; those past the
    // right edge are turned away by PaintRecordMeterBars.
    for (std::int32_t d = recordView.firstMeter; d < recordMeterCount && d < kMaxRecordMeters; ++d)
        if (recordMeterOrder[d] >= 0) PaintRecordMeterBars(d, recordMeterOrder[d]);
}
