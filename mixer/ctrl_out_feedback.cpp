// Control-out feedback: every change a surface should show is announced by
// PostCtrlOut, matched against the control-out map on the view-redraw thread
// (or at once while ctrlOutDirect), and each matching entry builds one MIDI
// message, sent as a long message to the MIDI-control output. Entries chain:
// a kept message gets the next entry's bytes appended before it goes out.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/locks.h"
#include "app/main_window.h"
#include "app/worker_threads.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "mixer/value_scaling.h"
#include "mixer/automation.h"
#include "mixer/mixer_views.h"
#include "app/preferences.h"
#include "app/view_management.h"
#include "sync/control_track.h"
#include "session/session_tables.h"
#include "views/multitrack.h"
#include "platform/ui/send_post.h"
#include "sync/midi_devices.h"
#include "sync/time_formats.h"

// Turns changes of mixer and transport state into MIDI bytes for a control surface. PostCtrlOut
// packs an announcement into two words; SendCtrlOut unpacks them into the shared "now", walks the
// control-out map in order and runs the action of a matching entry on a copy held in "current".
// The actions write through Builder into one shared buffer, so unpacking, matching and the closing
// flush stay under a single hold of midiOutLock. SendCtrlOutBank and ResendCtrlOutState build no
// bytes themselves but post announcements, and the two scan functions record in atomics which
// special items the map answers.
std::atomic<std::int32_t> ctrlOutSuppressed{0};
std::atomic<std::int32_t> ctrlOutDirect{0};
std::atomic<std::int32_t> ctrlOutTimeDisplayMapped[4]{};
std::atomic<std::int32_t> ctrlOutMeters[2]{};

namespace {

// The fields of a map entry as the output side reads them.
enum Field : std::int32_t {
    kCount = 0,
    kSlots = 1,
    kPage = 14,
    kChannelCode = 15,
    kBank = 16,
    kKind = 17,
    kParam = 18,
    kValueMin = 19,
    kValueMax = 20,
    // Lower clamp bound, or the byte for off; actions that centre a text read it as the field
    // width instead, and some of them read kDataMax as a text selector or switch.
    kDataMin = 21,
    kDataMax = 22,
    // 1 sends and runs the next entry, 2 sends and goes on matching; 3 and 4 do the same as 1 and
    // 2 but keep the bytes for the entry that follows. Other values send and end the scan.
    kChain = 23,
    kCondition = 24,
    kConditionMin = 25,
    kConditionMax = 26,
    kAction = 27,
};

constexpr std::int32_t kHotStripCode = -0x10000;
// A burst waits for the port to hand a header back rather than losing bytes.
constexpr std::uint32_t kHeaderWaitMs = 200;
constexpr std::int32_t kFirstReturnCode = -0x50000;
constexpr std::int32_t kFirstOutputCode = -0x60000;

// The announcement the actions read, and the bytes kept for a chain; both
// under midiOutLock.
struct Announcement {
    std::int32_t channel, kind, value, param;
};
Announcement now{};
CtrlMapEntry current{};
std::uint8_t message[kCtrlOutLongBytes];
std::uint32_t messageLength = 0;

bool active() {
    return startupComplete.load() != 0 && std::atomic_ref<std::int32_t>(midiControlOutActive).load() != 0;
}

// The strip of a first-of-kind code; a damaged bank offset still names a strip.
std::int32_t stripOfFirst(std::int32_t firstChannel, std::int32_t base) {
    return base + GetMixerViewIndex(std::clamp(firstChannel - base, 0, kMixerChannels - 1));
}

// The strip an entry's channel code names, -1 for any.
std::int64_t stripOf(const CtrlMapEntry& e) {
    const std::int32_t code = e.words[kChannelCode];
    const std::int32_t base = e.words[kBank] != 0 ? ctrlBankOffset.load() : 0;
    switch (code) {
    case -1: return -1;
    case kHotStripCode: return hotStrip;
    case kFirstReturnCode: return stripOfFirst(mixerFirstReturn, base);
    case kFirstOutputCode: return stripOfFirst(mixerFirstOutput, base);
    // Added in 64 bits so that a damaged code near the integer limit cannot overflow. With a bank
    // offset of 8, code 3 names strip 11 when kBank is nonzero and strip 3 when it is 0.
    default: return std::int64_t{base} + code;
    }
}

void flush() {
    const plat::Handle out = midiCtrlOutHandle.load();
    if (messageLength > 0 && out != 0) SendMidiLong(ctrlOutRing, out, message, messageLength, kHeaderWaitMs);
    // Cleared even when no port is open, so bytes that could not go out do not end up in front of
    // a later message.
    messageLength = 0;
}

// One entry's message: the page prefix and its bytes after what a chain kept.
// A message that would not fit goes in pieces at entry boundaries.
class Builder {
public:
    explicit Builder(const CtrlMapEntry& e) : e_(e) {
        // Room for up to 12 slot bytes plus the three prefix bytes, so at most 15. Flushing before
        // the first put keeps an entry's bytes together instead of splitting them between two
        // messages.
        const std::uint32_t need = static_cast<std::uint32_t>(std::clamp(e.words[kCount], 0, 12)) + 3;
        if (messageLength + need > kCtrlOutLongBytes) flush();
        if (e.words[kPage] != -1) {
            put(0xB0);
            put(0x62);
            put(e.words[kPage]);
        }
    }
    void put(std::int32_t byte) {
        if (messageLength < kCtrlOutLongBytes) message[messageLength++] = static_cast<std::uint8_t>(byte & 0xFF);
    }
    void finish() {
        const std::int32_t chain = e_.words[kChain];
        if (chain != 3 && chain != 4) flush();
    }

private:
    const CtrlMapEntry& e_;
};

std::int32_t count(const CtrlMapEntry& e) { return std::clamp(e.words[kCount], 0, 12); }

bool isFader() {
    return (now.kind == kChannelInput && now.param == 106) || (now.kind == kChannelReturn && now.param == 47) ||
           (now.kind == kChannelOutput && now.param == 36);
}

std::int32_t scaled(const CtrlMapEntry& e) {
    // std::clamp needs a lower bound that is not above the upper one; if the entry has them
    // reversed, std::max makes both equal to kDataMin.
    return std::clamp(ValueToController(e, now.value), e.words[kDataMin], std::max(e.words[kDataMin], e.words[kDataMax]));
}

void outValue() {
    const CtrlMapEntry& e = current;
    if (count(e) == 0 || (ctrlOutFadersOff != 0 && isFader())) return;
    const std::int32_t d = scaled(e);
    Builder b(e);
    for (std::int32_t i = 0; i < count(e); ++i) {
        const std::int32_t slot = e.words[kSlots + i];
        // Slot -2 is the low seven bits and -3 the next seven, since a MIDI data byte holds 7
        // bits. A scaled 300 gives 44 and 2, and 2 * 128 + 44 is 300 again. Other slots go out as
        // they stand.
        b.put(slot == -2 ? d & 0x7F : slot == -3 ? d >> 7 & 0x7F : slot);
    }
    b.finish();
}

void outLed() {
    const CtrlMapEntry& e = current;
    if (count(e) == 0) return;
    const bool mute = (now.kind == kChannelInput && now.param == 103) || (now.kind == kChannelReturn && now.param == 44);
    const bool solo = (now.kind == kChannelInput && now.param == 102) || (now.kind == kChannelReturn && now.param == 43);
    if ((mute && ctrlOutMutesOff != 0) || (solo && ctrlOutSolosOff != 0)) return;
    const std::int32_t on = e.words[kDataMax], off = e.words[kDataMin];
    const bool armed = now.channel >= 0 && now.channel < 48 && trackRecordArmed[now.channel] != 0;
    Builder b(e);
    for (std::int32_t i = 0; i < count(e); ++i) {
        const std::int32_t slot = e.words[kSlots + i];
        switch (slot) {
        case -2: b.put(now.value == e.words[kValueMin] ? off : on); break;
        // Lights the position of the hot strip within the bank: with an offset of 8 and hot strip
        // 10, the entry whose kValueMin is 2 gets the on byte.
        case -3584: b.put(hotStrip - ctrlBankOffset == e.words[kValueMin] ? on : off); break;
        case -3840: b.put(armed ? on : off); break;
        case -4096: b.put(mtView.hwnd != 0 && focusedView == mtView.hwnd ? on : off); break;
        case -8192: b.put(ctrlTrackView.hwnd != 0 && focusedView == ctrlTrackView.hwnd ? on : off); break;
        default: b.put(slot); break;
        }
    }
    b.finish();
}

void outRaw() {
    const CtrlMapEntry& e = current;
    if (count(e) == 0) return;
    Builder b(e);
    for (std::int32_t i = 0; i < count(e); ++i) b.put(e.words[kSlots + i]);
    b.finish();
}

void outRing() {
    const CtrlMapEntry& e = current;
    if (count(e) == 0 || (ctrlOutFadersOff != 0 && isFader())) return;
    std::int32_t r = std::clamp(ValueToController(e, now.value) + 1, e.words[kDataMin],
                                std::max(e.words[kDataMin], e.words[kDataMax]));
    const std::int32_t onOff = now.value == e.words[kValueMin] ? e.words[kDataMin] : e.words[kDataMax];
    const std::int32_t kind = std::clamp(now.kind, 0, 2);
    const bool hasDefault = now.param >= 0 && now.param < 120;
    // The fallback lies outside the signed 16-bit range of an announced value, so a param beyond
    // the default table never counts as being at its default.
    const std::int32_t d = hasDefault ? kindParamDefault[kind][now.param] : -0x7FFFFFFF;
    Builder b(e);
    for (std::int32_t i = 0; i < count(e); ++i) {
        const std::int32_t slot = e.words[kSlots + i];
        switch (slot) {
        case -2: case -1280: b.put(r); break;
        case -256: case -512: case -768: case -1024:
            // Adds 64 while the value is at its default; then slot -512 adds 16, -768 adds 32 and
            // -1024 adds 48. Position 5 at the default through slot -768 gives 5 + 64 + 32 = 101.
            if (now.value == d) r += 64;
            if (slot != -256) r += 16 * ((-slot - 256) / 256);
            b.put(r);
            break;
        case -1536: case -1792: case -2048:
            r += 16 * ((-slot - 1280) / 256);
            b.put(r);
            break;
        case -2304: b.put(onOff); break;
        case -2560: case -2816: case -3072:
            b.put(onOff);
            r += 16 * ((-slot - 2304) / 256);
            break;
        default: b.put(slot); break;
        }
    }
    b.finish();
}

// Centred in width: spaces in front, then after it up to the width.
void centred(const char* text, std::int32_t width, char* out, std::size_t size) {
    const auto length = static_cast<std::int32_t>(std::strlen(text));
    std::int32_t at = 0;
    // An odd remainder goes behind the text: "Off" in a width of 6 gets one space before and two
    // after. Text longer than the width is not cut to it and stops only at the buffer's end.
    const std::int32_t pad = width > length ? (width - length) / 2 : 0;
    for (std::int32_t i = 0; i < pad && at + 1 < static_cast<std::int32_t>(size); ++i) out[at++] = ' ';
    for (std::int32_t i = 0; i < length && at + 1 < static_cast<std::int32_t>(size); ++i) out[at++] = text[i];
    while (at < width && at + 1 < static_cast<std::int32_t>(size)) out[at++] = ' ';
    out[at] = '\0';
}

// Each -2 slot takes the next character of the text; spaces as "_" when asked.
void outCharacters(const CtrlMapEntry& e, const char* field, bool underscores) {
    Builder b(e);
    std::size_t next = 0;
    for (std::int32_t i = 0; i < count(e); ++i) {
        const std::int32_t slot = e.words[kSlots + i];
        if (slot != -2) {
            b.put(slot);
            continue;
        }
        // The index stays on the terminator once the text runs out, so spare slots are filled with
        // spaces or underscores and nothing is read past the end.
        const char c = field[next] != '\0' ? field[next++] : ' ';
        b.put(underscores && c == ' ' ? '_' : c);
    }
    b.finish();
}

void outText() {
    const CtrlMapEntry& e = current;
    if (count(e) == 0) return;
    char text[32];
    {
        // Copied out so the display lock is not held while bytes are sent. SendCtrlOut already
        // holds midiOutLock here, so code that needs both must take midiOutLock first.
        std::lock_guard<plat::Lock> hold(timeDisplayLock);
        std::snprintf(text, sizeof text, "%s", positionDisplayText);
    }
    const std::int32_t start = std::clamp(e.words[kBank], 0, 31);
    char taken[32];
    std::size_t n = 0;
    // The start index, taken from kBank, is capped at the text's length, so a short text yields an
    // empty result. With kDataMax nonzero only digits pass: 1:23 becomes 123.
    for (const char* p = text + std::min<std::size_t>(static_cast<std::size_t>(start), std::strlen(text)); *p != '\0'; ++p)
        if (e.words[kDataMax] == 0 || (*p >= '0' && *p <= '9')) taken[n++] = *p;
    taken[n] = '\0';
    Builder b(e);
    std::size_t next = 0;
    for (std::int32_t i = 0; i < count(e); ++i) {
        const std::int32_t slot = e.words[kSlots + i];
        if (slot == -2 || slot == -3328) {
            if (taken[next] == '\0') break;  // the message ends with the text
            b.put(taken[next++] + (slot == -3328 ? 64 : 0));
        } else {
            b.put(slot);
        }
    }
    b.finish();
}

void outLabel() {
    const CtrlMapEntry& e = current;
    if (count(e) == 0) return;
    const std::int32_t code = e.words[kChannelCode];
    std::int64_t strip = code == kHotStripCode      ? std::int64_t{hotStrip.load()}
                         : code == kFirstReturnCode ? std::int64_t{ctrlBankOffset.load()} + GetMixerViewIndex(mixerFirstReturn)
                         : code == kFirstOutputCode ? std::int64_t{ctrlBankOffset.load()} + GetMixerViewIndex(mixerFirstOutput)
                                                    : std::int64_t{ctrlBankOffset.load()} + code;
    const std::int32_t channel =
        ChannelAtStrip(static_cast<std::int32_t>(std::clamp<std::int64_t>(strip, 0, kMixerChannels - 1)));
    char text[32];
    if (channelLabels[channel][0] != '\0' && e.words[kDataMax] == 0) {
        std::snprintf(text, sizeof text, "%.23s", channelLabels[channel]);
    } else if (e.words[kDataMax] != 0) {
        std::snprintf(text, sizeof text, "%02d", channel + 1);
    } else {
        const std::int32_t kind = channelKinds[channel];
        // Numbers restart for each kind: input channel 0 shows 01, return channel 48 shows r01 and
        // output channel 54 shows o01.
        std::snprintf(text, sizeof text, "%s%02d", kind == kChannelReturn ? "r" : kind == kChannelOutput ? "o" : "",
                      kind == kChannelReturn ? channel - 47 : kind == kChannelOutput ? channel - 53 : channel + 1);
    }
    char field[64];
    centred(text, std::clamp(e.words[kDataMin], 0, 60), field, sizeof field);
    outCharacters(e, field, true);
}

void outOnOffText() {
    const CtrlMapEntry& e = current;
    if (count(e) == 0) return;
    char field[64];
    centred(now.value == e.words[kValueMin] ? "Off" : "On", std::clamp(e.words[kDataMin], 0, 60), field, sizeof field);
    outCharacters(e, field, true);
}

void outNibble() {
    const CtrlMapEntry& e = current;
    if (count(e) == 0) return;
    std::int32_t d = scaled(e);
    Builder b(e);
    for (std::int32_t i = 0; i < count(e); ++i) {
        const std::int32_t slot = e.words[kSlots + i];
        if (slot == -12288) {
            // The raw channel code fills the upper four bits and the value the lower four: code 2
            // with a scaled 9 gives 0x29. A value above 15 would run into the code's bits, so
            // kDataMax has to stay at 15 or less.
            d |= e.words[kChannelCode] << 4;
            b.put(d);
        } else {
            b.put(slot);
        }
    }
    b.finish();
}

// The pan text as a surface's narrow field shows it: the centre "0/0", left of
// it the text after its first character, right of it cut or marked at the
// field's last place.
void outPanText() {
    const CtrlMapEntry& e = current;
    if (count(e) == 0) return;
    const std::int32_t width = std::clamp(e.words[kDataMin], 0, 60);
    char text[16];
    if (now.value == 160) {
        std::snprintf(text, sizeof text, "0/0");
    } else {
        std::snprintf(text, sizeof text, "%s", MixerValueText(kTextPan, now.value));
        if (now.value < 160) {
            std::memmove(text, text + 1, std::strlen(text));
        } else if (width >= 1 && static_cast<std::size_t>(width - 1) < std::strlen(text)) {
            // The last place of the field, counted from 0. If the text were 45/55, a width of 4
            // gives index 3; the slash before it makes the text end as 45/ rather than show half a
            // number.
            const std::size_t at = static_cast<std::size_t>(width - 1);
            if (at > 0 && text[at - 1] == '/') text[at] = '\0';
            else text[at] = '/';
        }
    }
    char field[64];
    centred(text, width, field, sizeof field);
    outCharacters(e, field, false);
}

// The display text of the value by the entry's selector.
void outValueText() {
    const CtrlMapEntry& e = current;
    if (count(e) == 0) return;
    // Indexed by kDataMax. Position 5 is a filler that keeps the later selectors in step; selector
    // 5 is caught before the table is reached.
    static constexpr MixerTextTable kTables[] = {kTextLevel, kTextLevel, kTextAttack, kTextRelease, kTextRatio,
                                                 kTextNone,  kTextFrequency, kTextQ, kTextEqGain};
    static const char* const kMonoShort[7] = {"Off", "L+R -6", "L+R", "L Only", "R Only", "L-R -6", "L-R"};
    const std::int32_t selector = e.words[kDataMax];
    char text[32];
    if (selector == 5) {
        if (now.value == 0) std::snprintf(text, sizeof text, "Self");
        else std::snprintf(text, sizeof text, "Ch%02d", now.value);
    } else if (selector == 9) {
        std::snprintf(text, sizeof text, "%s", kMonoShort[std::clamp(now.value, 0, 6)]);
    } else if (selector == 10) {
        std::snprintf(text, sizeof text, "%c", static_cast<char>('1' + std::clamp(now.value, 0, 8)));
    } else if (selector == 11) {
        std::snprintf(text, sizeof text, "%s", MixerValueText(kTextPhaseMode, now.value));
    } else if (selector >= 0 && selector < static_cast<std::int32_t>(std::size(kTables))) {
        std::snprintf(text, sizeof text, "%s", MixerValueText(kTables[selector], now.value));
    } else {
        return;
    }
    char field[64];
    centred(text, std::clamp(e.words[kDataMin], 0, 60), field, sizeof field);
    outCharacters(e, field, false);
}

void outBank() { SendCtrlOutBank(-1, -1); }

// By the entry's action field.
using Action = void (*)();
// The position is the action number stored in the map, so new actions go at the end and existing
// ones must not move.
constexpr Action kActions[] = {outValue,     outLed,        outRaw,    outRing, outText, outLabel, outPanText,
                               outOnOffText, outValueText, outNibble, outBank};

void run(const CtrlMapEntry& e) {
    current = e;
    const std::int32_t action = e.words[kAction];
    if (action >= 0 && action < static_cast<std::int32_t>(std::size(kActions))) kActions[action]();
}

bool matches(const CtrlMapEntry& e, std::int32_t strip) {
    if (!CtrlEntryUsable(e, true)) return false;
    if (e.words[kKind] != -1 && e.words[kKind] != now.kind) return false;
    if (e.words[kParam] != now.param || !CtrlConditionHolds(e, true)) return false;
    const std::int64_t at = stripOf(e);
    return at == -1 || at == strip;
}

}  // namespace

void PostCtrlOut(std::int32_t bank, std::int32_t channel, std::int32_t item, std::int32_t value) {
    // Suppression is tested here and not in SendCtrlOut, so announcements already queued on the
    // view-redraw thread still go out after it is set.
    if (!active() || ctrlOutSuppressed != 0) return;
    // Two 16-bit halves per word, to fit the two arguments of a thread message. Channel -1 becomes
    // 0xFFFF, which SendCtrlOut reads as the hot strip; a value outside -32768 to 32767 would lose
    // its upper bits.
    const std::int32_t word = bank << 16 | (channel & 0xFFFF);
    const std::int32_t longWord = item << 16 | (value & 0xFFFF);
    if (ctrlOutDirect != 0) {
        SendCtrlOut(word, longWord);
        return;
    }
    const std::uint32_t thread = workerThreads[kViewRedrawThread].threadId.load();
    if (thread != 0) plat::postThreadMessage(thread, MsgSendCtrlOut, static_cast<plat::WParam>(word), longWord);
}

void SendCtrlOut(std::int32_t word, std::int32_t longWord) {
    std::lock_guard<plat::Lock> hold(midiOutLock);
    std::int32_t channel = word & 0xFFFF;
    // The hot strip's channel, as the mixer order shows it.
    if (channel == 0xFFFF) channel = ChannelAtStrip(std::clamp(hotStrip.load(), 0, kMixerChannels - 1));
    if (channel < 0 || channel >= kMixerChannels) return;
    now = Announcement{channel, channelKinds[channel], static_cast<std::int16_t>(longWord & 0xFFFF),
                       longWord >> 16 & 0xFFFF};
    // Entries name positions on the surface, so the channel is translated to its place in the
    // mixer order before matching.
    const std::int32_t strip = GetMixerViewIndex(channel);
    const CtrlMapEntry* map = midiControlMaps.controlOut;
    for (std::int32_t i = 0; i < kCtrlOutEntries && map[i].words[kCount] != -1; ++i) {
        if (!matches(map[i], strip)) continue;
        std::int32_t at = i;
        for (;;) {
            if (!CtrlEntryUsable(map[at], true)) break;  // a damaged link ends the chain
            run(map[at]);
            const std::int32_t chain = map[at].words[kChain];
            // The next entry runs without passing matches: the match of the first entry stands for
            // the whole chain, and a linked entry is checked for usability alone.
            if ((chain == 1 || chain == 3) && at + 1 < kCtrlOutEntries && map[at + 1].words[kCount] != -1) {
                ++at;
                continue;
            }
            break;
        }
        const std::int32_t chain = map[at].words[kChain];
        // Chains 2 and 4 resume the scan behind the last entry that ran, so links are not matched
        // again on their own. If entry 10 has chain 3 and entry 11 has chain 2, both go out in one
        // message and matching resumes at 12.
        if (chain != 2 && chain != 4) break;
        i = at;
    }
    // Bytes a chain still kept when the map ended go now, never in front of
    // the next announcement's.
    flush();
}

void SendCtrlOutBank(std::int32_t first, std::int32_t end) {
    if (!active()) return;
    // The second argument is the strip after the last, not a count. -1 asks for the current bank,
    // and the offset is first pulled back so the bank fits: with 8 strips an offset of 62 becomes
    // 58, covering 58 to 65.
    if (end == -1) {
        const std::int32_t size = CtrlBankSize();
        ctrlBankOffset = std::clamp(ctrlBankOffset.load(), 0, 66 - size);
        end = ctrlBankOffset + size;
    }
    PostCtrlOut(0, 0, 1009, 0);
    PostCtrlOut(0, -1, 1003, 0);
    for (std::int32_t s = first == -1 ? ctrlBankOffset.load() : first; s < std::min(end, kMixerChannels); ++s) {
        const std::int32_t channel = ChannelAtStrip(s);
        // The first stored -1 ends a channel's params, so a param holding -1 would also hide those
        // after it.
        for (std::int32_t p = 0; p < 120 && mixerParams[channel][p] != -1; ++p)
            PostCtrlOut(0, channel, p, mixerParams[channel][p]);
        PostCtrlOut(0, channel, 1017, 0);
        PostCtrlOut(0, channel, 1030, channel < 48 ? static_cast<std::int32_t>(trackLayer[channel]) : 0);
    }
    // Sent whatever strips were covered, since channel 54 may lie outside the bank.
    PostCtrlOut(0, 54, 36, mixerParams[54][36]);
}

void ScanCtrlOutTimeDisplayCommands() {
    // Cleared first so that a mapping from the previous map does not stay marked. Item 1012, for
    // example, sets index 2.
    for (std::atomic<std::int32_t>& mapped : ctrlOutTimeDisplayMapped) mapped = 0;
    for (std::int32_t i = 0; i < kCtrlOutEntries && midiControlMaps.controlOut[i].words[kCount] != -1; ++i) {
        const std::int32_t p = midiControlMaps.controlOut[i].words[kParam];
        if (p >= 1010 && p <= 1013) ctrlOutTimeDisplayMapped[p - 1010] = 1;
    }
}

void ScanCtrlOutMeterCommand() {
    ctrlOutMeters[1] = CtrlBankSize();
    ctrlOutMeters[0] = 0;
    for (std::int32_t i = 0; i < kCtrlOutEntries && midiControlMaps.controlOut[i].words[kCount] != -1; ++i)
        if (midiControlMaps.controlOut[i].words[kParam] == 1019) ctrlOutMeters[0] = 1;
}

void ResendCtrlOutState() {
    if (!active()) return;
    // Reset before the list below is built, so the surface is told the cleared values, and with
    // the offset at 0 the closing SendCtrlOutBank starts at strip 0.
    ctrlBankOffset = ctrlSection = ctrlBankStepMode = ctrlUserFlagB = ctrlUserFlagA = 0;
    ctrlShiftLatch = ctrlCtrlLatch = ctrlAltLatch = 0;
    const std::int32_t state = engineState.load();
    const std::int32_t announced[][2] = {
        {1018, 0}, {1002, ctrlBankStepMode}, {1105, ctrlUserFlagB}, {1104, ctrlUserFlagA}, {1115, ctrlShiftLatch},
        {1116, ctrlCtrlLatch}, {1117, ctrlAltLatch}, {1155, selectMode}, {1156, automationMode},
        {1157, automationOffsetMode}, {1158, static_cast<std::int32_t>(prefs.autoRewind)}, {1178, multiTakeMode},
        {1159, automationTypeFilter}, {1154, 0}, {1167, 0},
    };
    for (const auto& a : announced) PostCtrlOut(0, 0, a[0], a[1]);
    // The engine state sampled above picks at most one item; other states announce nothing. Live
    // input sends its mode as the value where the others send 1.
    if (state == kEngineIdle) PostCtrlOut(0, 0, 1008, 1);
    else if (state == kEngineMtPlay || state == kEnginePlayMarked || state == kEngineLoopMarked || state == 3)
        PostCtrlOut(0, 0, 1005, 1);
    else if (state == kEngineLiveInput) PostCtrlOut(0, 0, 1031, liveInputMode.load());
    SendCtrlOutBank(-1, -1);
}
