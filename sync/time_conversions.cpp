// Conversions between sample counts and clock time, milliseconds, time code,
// frames and subframes, and the two setters of the display mode and frame rate.
// Every product is 64-bit and every division truncates; every inverse starts
// from an estimate never above the answer and steps up, so converting back
// gives what was asked for.
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "app/main_menu.h"
#include "app/preferences.h"
#include "plugins/fx_modules.h"
#include "session/snap_grid.h"
#include "sync/control_track.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"
#include "views/soundfile.h"

std::atomic<std::int32_t> timeDisplayMode{kDisplayTime};
std::int32_t previousTimeDisplayMode = kDisplayTime;
// Code 1 is the row of kRates with 30 frames and no drop, matching the initial value of the
// published word.
std::atomic<FrameRateCode> frameRateCode{1};
SmpteOffset smpteStartOffset{};

namespace {

using u64 = std::uint64_t;

// The published format: frames per second in bits 0-6, drop frame bit 7, the
// three pull-down flags bits 8-10, then the offset's frames (7 bits), seconds,
// minutes (6 each) and hours (5).
std::atomic<u64> formatWord{30};

// All fields go into one 64-bit word so that a single atomic store replaces them together and a
// reader never mixes a new rate with an old offset. The masks keep an oversized field out of its
// neighbours.
u64 packFormat(const TimeFormat& f) {
    return u64(f.framesPerSecond & 0x7F) | u64(f.dropFrame != 0) << 7 | u64(f.pullDown5994 != 0) << 8 |
           u64(f.pullDown2997 != 0) << 9 | u64(f.pullDown23976 != 0) << 10 | u64(f.offsetFrames & 0x7F) << 11 |
           u64(f.offsetSeconds & 0x3F) << 18 | u64(f.offsetMinutes & 0x3F) << 24 | u64(f.offsetHours & 0x1F) << 30;
}

TimeFormat unpackFormat(u64 w) {
    TimeFormat f;
    f.framesPerSecond = std::uint32_t(w & 0x7F);
    f.dropFrame = std::int32_t(w >> 7 & 1);
    f.pullDown5994 = std::int32_t(w >> 8 & 1);
    f.pullDown2997 = std::int32_t(w >> 9 & 1);
    f.pullDown23976 = std::int32_t(w >> 10 & 1);
    f.offsetFrames = std::uint32_t(w >> 11 & 0x7F);
    f.offsetSeconds = std::uint32_t(w >> 18 & 0x3F);
    f.offsetMinutes = std::uint32_t(w >> 24 & 0x3F);
    f.offsetHours = std::uint32_t(w >> 30 & 0x1F);
    return f;
}

bool pulledDown(const TimeFormat& f) { return f.pullDown5994 != 0 || f.pullDown2997 != 0 || f.pullDown23976 != 0; }

// The pulled-down count: a pull-down rate runs at 999/1000 of its whole rate.
u64 pullDown(const TimeFormat& f, std::uint32_t samples) {
    // Multiplying before dividing keeps the precision: 44100 samples count as 44055.
    return pulledDown(f) ? u64(samples) * 999 / 1000 : samples;
}

// A pulled-down estimate scaled back to samples: floor(c x 1000 / 999) is never
// above the first sample of the answer and at most a sample or two below it.
u64 pullUp(const TimeFormat& f, u64 c) { return pulledDown(f) ? c * 1000 / 999 : c; }

std::uint32_t saturate(u64 v) { return v > kLastTimePosition ? kLastTimePosition : std::uint32_t(v); }

// Counts whole frames: at 44100 one second is 30 frames at the plain rate, but 44055 x 30 / 44100
// truncates to 29 at 29.97.
std::uint32_t framesOf(const TimeFormat& f, std::uint32_t samples, std::uint32_t rate) {
    if (rate == 0) return 0;
    return std::uint32_t(std::min<u64>(pullDown(f, samples) * f.framesPerSecond / rate, 0xFFFFFFFFu));
}

std::uint32_t subframesOf(const TimeFormat& f, std::uint32_t samples, std::uint32_t rate) {
    if (rate == 0) return 0;
    const u64 p = pullDown(f, samples) * f.framesPerSecond;
    // There are 80 subframes to a frame. Whole frames and the rest are scaled apart, the rest
    // exactly as SamplesToSmpte does it, so both agree on the subframe.
    return std::uint32_t(std::min<u64>(p / rate * 80 + (p % rate) * 80 / rate, 0xFFFFFFFFu));
}

// Returns the first sample that lies in the frame. At 24 frames and 44100, frame 1 is estimated at
// 1837.5, truncated to 1837, which still counts as frame 0; one step gives 1838.
std::uint32_t framesToSamples(const TimeFormat& f, u64 frames, std::uint32_t rate) {
    if (f.framesPerSecond == 0 || rate == 0) return 0;
    std::uint32_t c = saturate(pullUp(f, frames * rate / f.framesPerSecond));
    while (c < kLastTimePosition && framesOf(f, c, rate) < frames) ++c;
    return c;
}

// The same search in units of 1/80 frame. A zero rate or an unset format gives 0 before any
// division.
std::uint32_t subframesToSamples(const TimeFormat& f, u64 sub, std::uint32_t rate) {
    const u64 divisor = u64(f.framesPerSecond) * 80;
    if (divisor == 0 || rate == 0) return 0;
    std::uint32_t c = saturate(pullUp(f, sub * rate / divisor));
    while (c < kLastTimePosition && subframesOf(f, c, rate) < sub) ++c;
    return c;
}

// Labels 00 and 01 do not exist at the start of minutes not divisible by ten.
void skipDroppedLabels(const TimeFormat& f, SmpteTime* t) {
    // Minute 1 therefore starts at 00:01:00 frame 2, while minute 10 keeps frame 0.
    if (f.dropFrame != 0 && t->frames < 2 && t->seconds == 0 && t->minutes % 10 != 0) t->frames += 2;
}

// Carries of a time code whose field just stepped; true when the day wrapped.
bool carry(const TimeFormat& f, SmpteTime* t) {
    // Fields are tested from the smallest up, so one step can run through all of them. Resetting
    // to 0 instead of subtracting is enough because a field is at most one past its limit.
    if (t->frames >= f.framesPerSecond) t->frames = 0, ++t->seconds;
    if (t->seconds >= 60) t->seconds = 0, ++t->minutes;
    if (t->minutes >= 60) t->minutes = 0, ++t->hours;
    if (t->hours >= 24) {
        t->frames = t->seconds = t->minutes = t->hours = 0;
        return true;
    }
    return false;
}

struct RateRow {
    std::uint32_t menuId;  // 0: no item
    std::uint32_t framesPerSecond;
    std::int32_t dropFrame;
    std::int32_t pull;  // 0 none, 1 59.94, 2 29.97, 3 23.976
};
// Indexed by the frame rate code, so the order is fixed. Codes 0 and 7 have no menu item, and
// StoreFrameRateCode leaves the published format alone for such a row.
constexpr RateRow kRates[11] = {
    {0, 0, 0, 0},         {40116, 30, 0, 0}, {40117, 30, 1, 0}, {40118, 30, 0, 2},
    {40119, 30, 1, 2},    {40120, 25, 0, 0}, {40121, 24, 0, 0}, {0, 0, 0, 0},
    {40325, 24, 0, 3},    {40366, 60, 0, 0}, {40367, 60, 0, 1},
};
// Indexed by display mode; SetTimeDisplayMode checks the range before it looks here.
constexpr std::uint32_t kModeItems[4] = {40015, 40016, 40017, 40018};

void publish(TimeFormat f) {
    const SmpteOffset& o = smpteStartOffset;
    auto within = [](std::int32_t v, std::uint32_t high) { return v < 0 ? 0u : std::min(std::uint32_t(v), high); };
    // The offset is narrowed for the published word alone: 29 frames become 23 at a rate of 24,
    // while smpteStartOffset keeps 29 for a later change to a faster rate.
    f.offsetFrames = f.framesPerSecond == 0 ? 0 : within(o.frames, f.framesPerSecond - 1);
    f.offsetSeconds = within(o.seconds, 59);
    f.offsetMinutes = within(o.minutes, 59);
    f.offsetHours = within(o.hours, 23);
    formatWord.store(packFormat(f), std::memory_order_release);
}

}  // namespace

// Conversions take this once and work on the copy, so a rate change midway cannot disturb a search
// or a carry.
TimeFormat CurrentTimeFormat() { return unpackFormat(formatWord.load(std::memory_order_acquire)); }

void SetSmpteStartOffset(const SmpteOffset& offset) {
    auto within = [](std::int32_t v, std::int32_t high) { return std::clamp(v, 0, high); };
    // Frames are limited for the highest rate, 60; publish narrows them to the current one.
    // Subframes are kept here but are not part of the published word.
    smpteStartOffset = SmpteOffset{within(offset.subframes, 79), within(offset.frames, 59),
                                   within(offset.seconds, 59), within(offset.minutes, 59),
                                   within(offset.hours, 23)};
    publish(CurrentTimeFormat());
}

std::uint32_t SamplesToMs(std::uint32_t samples, std::uint32_t rate) {
    return rate == 0 ? 0 : std::uint32_t(u64(samples) * 1000 / rate);
}

// Gives the first sample of the millisecond: 1 ms at 44100 is estimated at 44, which reads back as
// 0 ms, so the answer is 45.
std::uint32_t MsToSamples(std::uint32_t ms, std::uint32_t rate) {
    if (rate == 0) return 0;
    std::uint32_t c = saturate(u64(ms) * rate / 1000);
    while (c < kLastTimePosition && SamplesToMs(c, rate) < ms) ++c;
    return c;
}

// Splits the truncated millisecond count, so the display never runs ahead of the sample.
void SamplesToTime(std::uint32_t samples, std::uint32_t rate, ClockTime* out) {
    std::uint32_t r = SamplesToMs(samples, rate);
    out->hours = r / 3600000;
    r %= 3600000;
    out->minutes = r / 60000;
    r %= 60000;
    out->seconds = r / 1000;
    out->milliseconds = r % 1000;
}

std::uint32_t SamplesToFrames(std::uint32_t samples, std::uint32_t rate) {
    return framesOf(CurrentTimeFormat(), samples, rate);
}

std::uint32_t FramesToSamples(std::uint32_t frames, std::uint32_t rate) {
    return framesToSamples(CurrentTimeFormat(), frames, rate);
}

std::uint32_t SamplesToSubframes(std::uint32_t samples, std::uint32_t rate) {
    return subframesOf(CurrentTimeFormat(), samples, rate);
}

std::uint32_t SubframesToSamples(std::uint32_t subframes, std::uint32_t rate) {
    return subframesToSamples(CurrentTimeFormat(), subframes, rate);
}

void SamplesToSmpte(std::uint32_t samples, std::uint32_t rate, SmpteTime* out, std::int32_t isLength) {
    const TimeFormat f = CurrentTimeFormat();
    *out = SmpteTime{};
    // With no sample rate or frame rate every field stays 0.
    if (rate == 0 || f.framesPerSecond == 0) return;
    const u64 p = pullDown(f, samples) * f.framesPerSecond;
    const std::uint32_t total = std::uint32_t(p / rate);
    out->totalFrames = total;
    out->subframes = std::uint32_t((p % rate) * 80 / rate);
    if (f.dropFrame != 0) {
        // Dropping two labels in nine of every ten minutes leaves 107892 frames an hour and 17982
        // per ten minutes, with 1800 in the first minute and 1798 in the others. k is the number
        // of labels skipped so far, so total + k can be split as plain 30-frame time: frame 1800
        // gets k = 2 and reads 00:01:00 frame 2.
        const std::uint32_t q = total % 107892 % 17982;
        const std::uint32_t k = 108 * (total / 107892) + 18 * (total % 107892 / 17982) +
                                (q < 1800 ? 0 : 2 + 2 * ((q - 1800) / 1798));
        std::uint32_t r = total + k;
        out->hours = r / 108000;
        r %= 108000;
        out->minutes = r / 1800;
        r %= 1800;
        out->seconds = r / 30;
        out->frames = r % 30;
    } else {
        const std::uint32_t fps = f.framesPerSecond;
        out->hours = total / (fps * 3600);
        std::uint32_t r = total % (fps * 3600);
        out->minutes = r / (fps * 60);
        r %= fps * 60;
        out->seconds = r / fps;
        out->frames = r % fps;
    }
    // A length is a distance and takes no start offset.
    if (isLength != 0) return;
    std::uint32_t c = 0;
    // The offset is added field by field, each carry going into the next, and hours wrap at 24.
    // totalFrames keeps the count without the offset.
    out->frames += f.offsetFrames;
    if (out->frames >= f.framesPerSecond) out->frames -= f.framesPerSecond, c = 1;
    out->seconds += f.offsetSeconds + c, c = 0;
    if (out->seconds >= 60) out->seconds -= 60, c = 1;
    out->minutes += f.offsetMinutes + c, c = 0;
    if (out->minutes >= 60) out->minutes -= 60, c = 1;
    out->hours += f.offsetHours + c;
    if (out->hours >= 24) out->hours -= 24;
}

std::uint32_t SmpteToSamples(const SmpteTime& t, std::uint32_t rate) {
    const TimeFormat f = CurrentTimeFormat();
    const std::int64_t fps = f.framesPerSecond;
    // Undoes the offset with borrows, in 64-bit signed numbers so a field may go below zero first.
    // A time before the offset belongs to the next day: 00:59:59 with an offset of one hour
    // becomes 23:59:59.
    std::int64_t frames = std::int64_t(t.frames) - f.offsetFrames, borrow = 0;
    if (frames < 0) frames += fps, borrow = 1;
    std::int64_t seconds = std::int64_t(t.seconds) - (f.offsetSeconds + borrow);
    borrow = 0;
    if (seconds < 0) seconds += 60, borrow = 1;
    std::int64_t minutes = std::int64_t(t.minutes) - (f.offsetMinutes + borrow);
    borrow = 0;
    if (minutes < 0) minutes += 60, borrow = 1;
    std::int64_t hours = std::int64_t(t.hours) - (f.offsetHours + borrow);
    if (hours < 0) hours += 24;
    u64 n = u64(hours) * 3600 * fps + u64(minutes) * 60 * fps + u64(seconds) * fps + u64(frames);
    if (f.dropFrame != 0) {
        // Here n counts labels, and m is the minute it falls in. Two labels go for each minute
        // except every tenth: label 1802 becomes frame 1800, and label 18000 becomes 17982.
        const u64 m = n / 1800;
        n -= 2 * (m - m / 10);
    }
    const u64 sum = u64(framesToSamples(f, n, rate)) + subframesToSamples(f, t.subframes, rate);
    return saturate(sum);
}

void StepSmpteFrame(SmpteTime* t) {
    const TimeFormat f = CurrentTimeFormat();
    ++t->totalFrames;
    ++t->frames;
    // The carry comes first because the skip looks at the new minute: 00:00:59 frame 29 steps to
    // 00:01:00 frame 0 and then to frame 2.
    carry(f, t);
    skipDroppedLabels(f, t);
}

void StepSmpteSecond(SmpteTime* t) {
    const TimeFormat f = CurrentTimeFormat();
    t->totalFrames += f.framesPerSecond;
    ++t->seconds;
    carry(f, t);
    // Frames 0 and 1 can land on a minute that lacks them, so a whole-second step needs the skip
    // as well.
    skipDroppedLabels(f, t);
}

// Stores and publishes without redrawing or notifying; SetSmpteFrameRate adds that. The old item
// is unchecked before the code changes, since the code is what finds it.
void StoreFrameRateCode(FrameRateCode code) {
    if (code < 1 || code > 10) return;
    const RateRow& old = kRates[frameRateCode.load()];
    if (old.menuId != 0) SetMenuCheck(old.menuId, false);
    frameRateCode = code;
    prefs.frameRateCode = code;
    const RateRow& row = kRates[code];
    if (row.menuId == 0) return;  // an unrecognised incoming rate keeps the arithmetic
    SetMenuCheck(row.menuId, true);
    TimeFormat f;
    f.framesPerSecond = row.framesPerSecond;
    f.dropFrame = row.dropFrame;
    f.pullDown5994 = row.pull == 1;
    f.pullDown2997 = row.pull == 2;
    f.pullDown23976 = row.pull == 3;
    publish(f);
}

void SetSmpteFrameRate(FrameRateCode code) {
    if (code < 1 || code > 10 || code == frameRateCode.load()) return;
    StoreFrameRateCode(code);
    // Choosing a rate from another display switches to time code, and that setter does the
    // redrawing itself.
    if (timeDisplayMode == kDisplaySmpte) {
        ForceRedrawTimeDisplays();
        RedrawTimeRulers();
    } else {
        SetTimeDisplayMode(kDisplaySmpte);
    }
    NotifyFxSmpteFormat();
    // Codes 9 and 10, the two 60-frame rows, end a running sync.
    if (code >= 9 && syncMode != kSyncOff) SetSyncMode(kSyncOff);
}

void SetTimeDisplayMode(std::int32_t mode) {
    if (mode < kDisplayTime || mode > kDisplaySamples || mode == timeDisplayMode.load()) return;
    // The old item must be found before the mode is overwritten below.
    SetMenuCheck(kModeItems[timeDisplayMode.load()], false);
    previousTimeDisplayMode = timeDisplayMode;
    timeDisplayMode = mode;
    prefs.timeDisplayMode = mode;
    SetMenuCheck(kModeItems[mode], true);
    if (mode == kDisplayTempo) {
        // The explicit scale is needed because re-timing loads no row when the map has row 0
        // alone. Re-timing holds back its notices, so the effects are told once at the end.
        ComputeTempoScale(&tempoSegment);
        RetimeTempoMap(&tempoSegment);
        ComputeMeasureOffsets(&tempoSegment);
        NotifyFxTempo();
    }
    if (snapGridSize != 0) {
        // Toggled from off, snapping comes back with the new mode's grid.
        snapGridSize = 0;
        ToggleSnapToGrid();
    }
    ForceRedrawTimeDisplays();
    RedrawTimeRulers();
    FillCtrlTrackList(-1);
    DrawSoundFileCaption(1);
}
