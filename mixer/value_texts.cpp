// The value-text tables the readouts and menus show: one 10-character entry
// per value of each scale, made once on first use.
#include <cstdarg>
#include <cstdio>

#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"

namespace {

using Entry = char[10];

// Formatted on a line wide enough for any value, then cut to the entry, so
// no optimiser sees a cut it cannot bound; every text here fits anyway.
[[gnu::format(printf, 2, 3)]] void put(Entry& entry, const char* format, ...) {
    // Both calls are bounded: the first by the line, the second by the entry, where at most nine
    // characters leave room for the terminating zero.
    char line[64];
    va_list values;
    va_start(values, format);
    std::vsnprintf(line, sizeof line, format, values);
    va_end(values);
    std::snprintf(entry, sizeof entry, "%.9s", line);
}

struct ValueTexts {
    // The array sizes are repeated as counts in ViewOf and as loop bounds in the constructor;
    // change all three together.
    Entry level[401];
    Entry pan[321];
    Entry frequency[244];
    Entry q[30];
    Entry eqGain[61];
    Entry attack[121];
    Entry release[74];
    Entry ratio[21];
    Entry inputSource[13];
    Entry virtualSource[13];
    Entry keySource[49];
    Entry phaseMode[4];
    Entry monoMode[7];
    Entry xyAxis[321];

    ValueTexts() {
        for (int v = 0; v <= 400; ++v) {
            if (v == 0) {
                put(level[v], "-inf");
                continue;
            }
            // Values count in quarters with 320 as zero: 1 reads "-79.75", 320 reads " 00.00" and
            // 400 reads "+20.00". The sign is printed apart from the magnitude because 319 has a
            // whole part of 0 and would otherwise lose its minus; it reads "-00.25".
            const int quarters = v - 320;
            const int magnitude = quarters < 0 ? -quarters : quarters;
            const char sign = quarters < 0 ? '-' : quarters > 0 ? '+' : ' ';
            put(level[v], "%c%02d.%02d", sign, magnitude / 4, magnitude % 4 * 25);
        }
        // Pan shows the two sides' attenuation; the centre reads "0/0".
        for (int v = 0; v <= 320; ++v) {
            // The two ends and the centre are picked out before the percentage branches. Value 80
            // reads "L50" and 240 reads "R50"; division rounds down, so 159 reads "L0".
            if (v == 0) put(pan[v], "0/-inf");
            else if (v == 320) put(pan[v], "-inf/0");
            else if (v == 160) put(pan[v], "C");
            else if (v < 160) put(pan[v], "L%d", (160 - v) * 100 / 160);
            else put(pan[v], "R%d", (v - 160) * 100 / 160);
        }
        put(frequency[0], "Off");
        for (int i = 1; i <= 243; ++i) {
            // The three bands join without a gap: 12 is 95Hz, 13 is 100Hz, 102 is 990Hz, 103 is
            // 1.0kHz and 243 is 15.0kHz.
            if (i <= 12) put(frequency[i], "%dHz", 35 + 5 * i);
            else if (i <= 102) put(frequency[i], "%dHz", 100 + 10 * (i - 13));
            else {
                const int hundreds = 10 + (i - 103);  // 1.0 kHz upwards in 100 Hz steps
                put(frequency[i], "%d.%dkHz", hundreds / 10, hundreds % 10);
            }
        }
        // Counts in tenths from "0.1" at index 0 to "3.0" at 29.
        for (int i = 0; i < 30; ++i) put(q[i], "%d.%d", (i + 1) / 10, (i + 1) % 10);
        for (int i = 0; i <= 60; ++i) {
            // Half steps around index 30, with the sign again kept apart: 0 reads "-15.0", 29
            // reads "-0.5" and 60 reads "+15.0".
            const int half = i - 30;
            const int magnitude = half < 0 ? -half : half;
            put(eqGain[i], "%c%d.%d", half < 0 ? '-' : half > 0 ? '+' : ' ', magnitude / 2,
                          magnitude % 2 * 5);
        }
        for (int i = 0; i <= 120; ++i) {
            // Steps widen as the time grows, and each band starts from the value the one before
            // ended on: 50 is 50 ms, 75 is 100, 95 is 200, 105 is 300 and 118 is 950. The last two
            // entries are set singly. The text is in seconds, so 118 reads "0.950".
            int ms = 0;
            if (i <= 50) ms = i;
            else if (i <= 75) ms = 50 + 2 * (i - 50);
            else if (i <= 95) ms = 100 + 5 * (i - 75);
            else if (i <= 105) ms = 200 + 10 * (i - 95);
            else if (i <= 118) ms = 300 + 50 * (i - 105);
            else ms = i == 119 ? 1000 : 2000;
            put(attack[i], "%d.%03d", ms / 1000, ms % 1000);
        }
        for (int i = 0; i <= 73; ++i) {
            // The first three bands continue from each other, reaching 500 ms at 48, 700 at 58 and
            // 950 at 63. The last two start afresh, at 1000 for index 64 and 2500 for index 70,
            // and the table ends with "4.000".
            int ms = 0;
            if (i <= 48) ms = 20 + 10 * i;
            else if (i <= 58) ms = 500 + 20 * (i - 48);
            else if (i <= 63) ms = 700 + 50 * (i - 58);
            else if (i <= 69) ms = 1000 + 200 * (i - 64);
            else ms = 2500 + 500 * (i - 70);
            put(release[i], "%d.%03d", ms / 1000, ms % 1000);
        }
        // The steps follow no formula, so the texts are listed; the order is the parameter's
        // value.
        static const char* const ratios[21] = {"1.5", "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "12",
                                               "14",  "16", "18", "20", "30", "40", "50", "60", "70", "Inf"};
        for (int i = 0; i <= 20; ++i) put(ratio[i], "%s", ratios[i]);
        put(inputSource[0], "MultiTrk");
        put(virtualSource[0], "Virtual");
        // Entry 0 differs between the two source tables, while the device entries are the same.
        for (int i = 1; i <= 12; ++i) {
            put(inputSource[i], "Dev %02d", i);
            put(virtualSource[i], "Dev %02d", i);
        }
        put(keySource[0], "Self");
        for (int i = 1; i <= 48; ++i) put(keySource[i], "Chn %d", i);
        static const char* const phases[4] = {"Off", "Both", "Left", "Right"};
        for (int i = 0; i < 4; ++i) put(phaseMode[i], "%s", phases[i]);
        static const char* const monos[7] = {"Off", "(L+R)/2", "L+R", "L-Both", "R-Both", "(L-R)/2", "L-R"};
        for (int i = 0; i < 7; ++i) put(monoMode[i], "%s", monos[i]);
        // The plus flag signs zero too, so the centre, 160, reads "+0".
        for (int i = 0; i <= 320; ++i) put(xyAxis[i], "%+d", i - 160);
    }
};

const ValueTexts& Texts() {
    // A function-local static is built on the first call, so the initialiser of gateDisplayTexts
    // below can already use it during program start. C++ also makes that first build happen once
    // when threads race for it.
    static const ValueTexts texts;
    return texts;
}

struct TableView {
    const Entry* entries;
    std::int32_t count;
};

TableView ViewOf(MixerTextTable table) {
    const ValueTexts& t = Texts();
    switch (table) {
    case kTextLevel: return {t.level, 401};
    case kTextPan: return {t.pan, 321};
    case kTextFrequency: return {t.frequency, 244};
    case kTextQ: return {t.q, 30};
    case kTextEqGain: return {t.eqGain, 61};
    case kTextAttack: return {t.attack, 121};
    case kTextRelease: return {t.release, 74};
    case kTextRatio: return {t.ratio, 21};
    case kTextInputSource: return {t.inputSource, 13};
    case kTextVirtualSource: return {t.virtualSource, 13};
    case kTextKeySource: return {t.keySource, 49};
    case kTextPhaseMode: return {t.phaseMode, 4};
    case kTextMonoMode: return {t.monoMode, 7};
    case kTextXyAxis: return {t.xyAxis, 321};
    // An unknown table gives a null view with count 0, which MixerValueText must test for.
    default: return {nullptr, 0};
    }
}

}  // namespace

// The track menu's Remove Silence gate label shows its steps as the mixer's
// readouts do: attack, release, and the threshold on the level scale.
GateDisplayTexts gateDisplayTexts = {Texts().attack, Texts().release, Texts().level};

std::int32_t MixerValueTextCount(MixerTextTable table) { return ViewOf(table).count; }

// A value from a damaged file shows the nearest end of the scale.
const char* MixerValueText(MixerTextTable table, std::int32_t value) {
    const TableView view = ViewOf(table);
    // This must come before the clamp: with count 0 the clamp would produce index -1.
    if (view.entries == nullptr) return "";
    if (value < 0) value = 0;
    if (value >= view.count) value = view.count - 1;
    // The pointer leads into the static tables, so the caller does not free it.
    return view.entries[value];
}
