// Vari-speed, vari-pitch, offset and reverse of MultiTrack entries: the
// factor as the popup and prompts show and read it (percent with four
// decimals, semitones through the vari-pitch table), set on one entry or the
// selected ones with the following entries moved or the change shortened,
// swept over the marked area in pieces, fitted to the mark end, cleared;
// the remembered offset point and the reverse switch.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/interface_kit.h"
#include "app/locks.h"
#include "app/main_window.h"
#include "app/view_management.h"
#include "engine/engine_buffers.h"
#include "engine/region_cache.h"
#include "engine/transport.h"
#include "platform/ui/messages.h"
#include "platform/controls/control_messages.h"
#include "platform/ui/send_post.h"
#include "session/mt_edit_frame.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/undo.h"
#include "views/list_views.h"
#include "views/multitrack.h"

namespace {

// -12 to +12 semitones; not equal-tempered.
constexpr std::uint32_t kVariPitchFactors[25] = {
    50000000,  53000000,  56100000,  59600000,  63000000,  66700000,  70800000,  75000000,  79400000,
    84200000,  89200000,  94500000,  100000000, 106000000, 112000000, 118800000, 126000000, 133400000,
    141200000, 149600000, 158800000, 168000000, 178000000, 188600000, 200000000,
};

}  // namespace

// The factor counts millionths of a percent, and -1 stands for 100 %. Decimals past the fourth are
// cut, not rounded: 112345678 prints as 112.3456. The caller's buffer must hold 32 characters.
void FormatVariSpeed(std::int32_t factor, char* text, std::int32_t withPercent) {
    const std::uint32_t f = factor == -1 ? kUnitSpeed : std::uint32_t(factor);
    const std::uint32_t whole = f / 1000000, fraction = (f - whole * 1000000) / 100;
    std::snprintf(text, 32, withPercent ? "%u.%04u %%" : "%u.%04u", whole, fraction);
}

// Finds the two table entries around the factor and prints the linear share between them as
// hundredths of a semitone. Factors at or beyond the table ends print as the end itself, so the
// searches below always stop inside the table.
void FormatVariPitch(std::int32_t factor, char* text, std::int32_t withUnit) {
    const std::uint32_t f = factor == -1 ? kUnitSpeed : std::uint32_t(factor);
    if (f == kUnitSpeed) {
        std::snprintf(text, 32, "+00.00");
    } else if (f >= kVariPitchFactors[24]) {
        std::snprintf(text, 32, "+12.00");
    } else if (f <= kVariPitchFactors[0]) {
        std::snprintf(text, 32, "-12.00");
    } else if (f < kUnitSpeed) {
        // Table entry k stands for k - 12 semitones, so below 100 % the hundredths are counted
        // down from the upper neighbour. 97250000 stops at k = 12 between 94500000 and 100000000
        // and prints -00.50; exactly 94500000 stops at k = 11 and prints -01.00.
        std::uint32_t k = 1;
        while (kVariPitchFactors[k] < f) ++k;  // lo < f <= hi
        const std::uint32_t lo = kVariPitchFactors[k - 1], hi = kVariPitchFactors[k];
        std::snprintf(text, 32, "-%02u.%02u", 12 - k, std::uint32_t(std::uint64_t(hi - f) * 100 / (hi - lo)));
    } else {
        // Above 100 % the hundredths are counted up from the lower neighbour: 103000000 lies
        // halfway between 100000000 and 106000000 and prints +00.50. The test against the last
        // entry above keeps k + 1 within the table.
        std::uint32_t k = 12;
        while (kVariPitchFactors[k + 1] <= f) ++k;  // lo <= f < hi
        const std::uint32_t lo = kVariPitchFactors[k], hi = kVariPitchFactors[k + 1];
        std::snprintf(text, 32, "+%02u.%02u", k - 12, std::uint32_t(std::uint64_t(f - lo) * 100 / (hi - lo)));
    }
    if (withUnit) std::strcat(text, " SemiTones");
}

namespace {

// 50 % and 200 %, the same limits as the two ends of the vari-pitch table.
constexpr std::uint32_t kSlowest = 50000000u;
constexpr std::uint32_t kFastest = 200000000u;
constexpr std::uint32_t kNoEntry = 0xFFFFFFFFu;

// An entry's word holds -1 for 100 %, and zero or any negative word is read that way too. wordOf
// is the way back, so a factor of exactly 100 % is stored as -1.
std::uint32_t factorOf(std::int32_t word) { return word <= 0 ? kUnitSpeed : std::uint32_t(word); }
std::int32_t wordOf(std::uint32_t factor) { return factor == kUnitSpeed ? -1 : std::int32_t(factor); }
// Takes 64 bits so that a large parsed or computed value is limited before it is narrowed, instead
// of wrapping into the range.
std::uint32_t clampFactor(std::uint64_t f) { return std::uint32_t(std::clamp<std::uint64_t>(f, kSlowest, kFastest)); }

// The region's length at the session rate; a region without a usable file
// keeps the entry's own length.
std::uint32_t nativeLength(const MtEntry& e) {
    if (!regionTable || e.region < 0 || std::uint32_t(e.region) >= regionCapacity) return e.end - e.start;
    const RegionRecord& r = regionTable[e.region];
    if (r.file == kMissingFile || r.file < 0 || std::uint32_t(r.file) >= soundFileCapacity) return e.end - e.start;
    return RescaleRounded(r.end - r.start, soundFileTable[r.file].sampleRate, sessionSampleRate);
}

// native x 100000000 / factor, half up, in 64 bits.
std::uint32_t lengthAt(std::uint32_t native, std::uint32_t factor) {
    // The factor must not be zero; callers pass it through clampFactor or hold it to the same
    // range. 48000 frames become 96000 at 50 % and 24000 at 200 %.
    const std::uint64_t n = std::uint64_t(native) * kUnitSpeed;
    return std::uint32_t(std::min<std::uint64_t>((n + factor / 2) / factor, kLastPosition));
}

// The conflict question of a pass, asked at most once.
struct Asked {
    // One object lives for one user action and is handed to each entry of the pass, so the first
    // answer holds for the rest. The answer means something only once asked is set.
    bool asked = false;
    bool yes = false;
};

// Any answer other than Yes counts as No and is remembered as such.
bool askAdjust(Asked& a) {
    if (!a.asked) {
        a.yes = ShowMessageBox(mainHwnd, "Sequence Entry Conflict!\nWould You Like To Adjust Following Entries?", "WARNING!",
                               kBoxWarningFlags, kBoxYesNo, -1, -1) == kAnswerYes;
        a.asked = true;
    }
    return a.yes;
}

// Gives a pointer into the live list, or null after the last entry, so a start read through it
// later shows the list as it is then.
MtEntry* nextEntry(std::int32_t layer, std::int32_t track, std::uint32_t index) {
    return index + 1 < std::uint32_t(mtEntryCount[layer][track]) ? &mtEntryLists[layer][track][index + 1] : nullptr;
}

// Asks the running engine to take up its position on this track again after an entry changed.
// Track numbers outside the request array are skipped.
void markForEngine(std::int32_t track) {
    if (engineRunning.load() != 0 && track >= 0 && track < kInputTracks) sourceRepositionRequest[track].store(1);
}

// The entry's new end and factor written, its automation stretched with it.
void storeFactor(std::int32_t layer, std::int32_t track, std::uint32_t index, std::uint32_t factor, std::uint32_t newEnd,
                 std::int32_t lastAutomation) {
    // The old factor has to be read before the word is overwritten, since the automation is
    // stretched by the relation of old to new. The caller must have looked up lastAutomation with
    // the entry's old end.
    MtEntry& e = mtEntryLists[layer][track][index];
    const std::uint32_t old = factorOf(e.variSpeed);
    e.end = newEnd;
    e.variSpeed = wordOf(factor);
    StretchAutomationPositions(FindTrackRow(track), e.start, lastAutomation, old, factor);
    markForEngine(track);
    sessionModified = 1;
}

// The factor on one entry, moving or asking about the entries after it; 1
// when the user answered No.
std::int32_t setFactor(std::int32_t layer, std::int32_t track, std::uint32_t index, std::uint32_t factor, Asked& asked) {
    // An index past the list changes nothing and is not reported as a No.
    if (index >= std::uint32_t(mtEntryCount[layer][track])) return 0;
    factor = clampFactor(factor);
    std::lock_guard<plat::Lock> hold(editDataLock);
    MtEntry* list = mtEntryLists[layer][track];
    // A copy, because the old start and end are still needed after the following entries have been
    // shifted.
    const MtEntry e = list[index];
    const std::int32_t row = FindTrackRow(track);
    MtEntry* next = nextEntry(layer, track, index);
    // Where the next entry starts exactly at this one's end, the search stops one position
    // earlier, so an automation point on the shared boundary is not stretched with this entry.
    const std::uint32_t automationEnd = next != nullptr && next->start == e.end ? e.end - 1 : e.end;
    const std::int32_t lastAutomation = FindAutomationIndexAt(row, e.start, automationEnd);
    FreeRegionCache(e.region);
    const std::uint32_t native = nativeLength(e);
    // Added in 64 bits and capped, so a long entry near the end of the time line cannot wrap to a
    // small position.
    std::uint32_t newEnd = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(e.start) + lengthAt(native, factor), kLastPosition));
    std::int32_t result = 0;
    if (next != nullptr && newEnd > next->start) {
        const std::uint32_t d = newEnd - next->start;
        const bool butted = next->start == e.end;
        std::uint32_t hit = index, overlap = d;
        // With a gap after the entry, running past the next start is always a conflict and the
        // check is not called. With butted entries the check decides, and it may rewrite hit and
        // overlap, which start out as this entry and the full distance d.
        const bool conflict = !butted || CheckMtEntryConflict(layer, track, &hit, &overlap, 1) != 0;
        if (!conflict) {
            ShiftMtEntriesFrom(layer, track, index + 1, d, 0, 0);
        } else if (askAdjust(asked)) {
            // The entry reported by the check is moved first, to make room before the butted
            // neighbours move by d.
            if (butted) ShiftMtEntriesFrom(layer, track, hit, overlap + 1, 0, 0);
            ShiftMtEntriesFrom(layer, track, index + 1, d, 0, 0);
        } else {
            // Shortened so the entry just fits; a factor beyond the range changes nothing.
            const std::uint32_t cut = butted ? overlap : d;
            // The cut is the overlap from the check for butted entries, otherwise the whole
            // distance past the next start. With 48000 native frames at 50 % the length is 96000;
            // a cut of 32000 leaves a target of 64000, which needs a factor of 75000000.
            const std::uint32_t target = lengthAt(native, factor) - cut;
            if (target == 0) return 1;
            // Rounded up, because a larger factor gives a shorter entry, and one rounded down
            // could end past the target.
            std::uint64_t shorter = MulDivRoundUp(kUnitSpeed, native, target);
            while (shorter <= kFastest && std::uint64_t(e.start) + lengthAt(native, std::uint32_t(shorter)) > e.start + std::uint64_t(target))
                ++shorter;
            // Even 200 % would be too long, so the entry, its automation and its neighbours keep
            // their values.
            if (shorter > kFastest) return 1;
            factor = std::uint32_t(std::max<std::uint64_t>(shorter, kSlowest));
            newEnd = e.start + lengthAt(native, factor);
            // For butted entries the target only removes the overlap from the check, so the
            // shortened entry may still pass the next start. The neighbours then move by what
            // remains.
            if (butted && newEnd > next->start) ShiftMtEntriesFrom(layer, track, index + 1, newEnd - next->start, 0, 0);
            // Reports the No although the shortened factor is still stored below; a sweep uses
            // this to stop.
            result = 1;
        }
    } else if (next != nullptr && next->start == e.end && newEnd < e.end) {
        // A shorter entry pulls its butted followers back by the same amount, so no gap opens: an
        // end going from 96000 to 72000 moves them by 24000. If there was a gap already, the
        // followers stay where they are.
        ShiftButtedMtEntries(layer, track, std::int32_t(index), e.end - newEnd, 1, 0);
    }
    storeFactor(layer, track, index, factor, newEnd, lastAutomation);
    return result;
}

// The hot track's entry of a popup cursor, or nothing.
bool hotEntry(const MtEntryCursor* cursor, std::int32_t* layer, std::int32_t* track) {
    *track = HotTrackNumber();
    // The track is tested before it is used as an index. The outputs may be used only when the
    // result is true.
    if (cursor == nullptr || *track < 0 || *track >= kInputTracks) return false;
    *layer = MtRowLayer(hotTrack.hotRow);
    // Guards against a cursor left over from a longer list; callers index the list with it
    // directly afterwards.
    return cursor->index < std::uint32_t(mtEntryCount[*layer][*track]);
}

// The shared text buffer carries the suggested value in and the typed one out, so the caller has
// to parse it before anything else writes there. Empty text counts as a cancelled prompt.
bool promptFactor(const char* title, const char* hint, std::int32_t maxLength, const char* first) {
    std::snprintf(textBuffer, sizeof textBuffer, "%s", first);
    return PromptAtMouse(title, hint, 360, 80, maxLength, 0) == 0 && textBuffer[0] != '\0';
}

}  // namespace

// Returns 1 and leaves the factor alone only for empty or blank text. Other text gives a factor
// within 50 % to 200 %, and whatever follows the number, such as a percent sign, is ignored.
std::int32_t ParseVariSpeedText(const char* text, std::uint32_t* factor) {
    const char* p = text;
    while (*p == ' ') ++p;
    if (*p == '\0') return 1;
    std::uint64_t whole = 0;
    // The cap keeps a long row of digits from overflowing; it lies far above 200 %, so the clamp
    // gives the same result.
    for (; *p >= '0' && *p <= '9'; ++p) whole = std::min<std::uint64_t>(whole * 10 + std::uint64_t(*p - '0'), 1000000);
    std::uint64_t decimals = 0;
    if (*p == '.') {
        // Indexed by the number of decimals typed, up to four; further ones are dropped. 112.5 has
        // one decimal, giving 5 x 100000 and a factor of 112500000. A point without digits adds
        // nothing.
        static const std::uint32_t kScale[5] = {0, 100000, 10000, 1000, 100};
        std::int32_t typed = 0;
        std::uint64_t digits = 0;
        for (++p; *p >= '0' && *p <= '9'; ++p)
            if (typed < 4) digits = digits * 10 + std::uint64_t(*p - '0'), ++typed;
        decimals = digits * kScale[typed];
    }
    *factor = clampFactor(whole * 1000000 + decimals);
    return 0;
}

// The reverse of FormatVariPitch: semitones choose a table interval and hundredths a linear share
// of it. Returns 1 when the text holds nothing but signs, blanks and other characters that sort
// below the digits.
std::int32_t ParseVariPitchText(const char* text, std::uint32_t* factor) {
    const char* p = text;
    bool negative = false;
    // Stopping at the point lets .5 be read as half a semitone. The unsigned compare keeps
    // characters above 127 from counting as smaller than a digit.
    for (; *p != '\0' && *p != '.' && std::uint8_t(*p) < '0'; ++p)
        if (*p == '-') negative = true;
    if (*p == '\0') return 1;
    std::uint32_t n = 0, h = 0;
    for (; *p >= '0' && *p <= '9'; ++p) n = std::min<std::uint32_t>(n * 10 + std::uint32_t(*p - '0'), 1000);
    if (*p == '.') {
        ++p;
        if (*p >= '0' && *p <= '9') {
            // A single decimal means tenths, so 5 is 50 hundredths while 05 is 5. Digits after the
            // second are ignored.
            h = std::uint32_t(*p++ - '0') * 10;
            if (*p >= '0' && *p <= '9') h += std::uint32_t(*p - '0');
        }
    }
    std::uint32_t index;
    if (negative) {
        if (n > 11) {
            *factor = kVariPitchFactors[0];
            return 0;
        }
        // Shares are measured upwards from the lower table entry, so a negative value is turned
        // round. -1.25 gives index 10 and h = 75, hence 89200000 + 5300000 x 75 / 100 = 93175000.
        // With no hundredths h is 100, which lands exactly on the upper entry.
        index = 11 - n;
        h = 100 - h;
    } else {
        index = n > 12 ? 24 : n + 12;
    }
    // The last entry has no upper neighbour to interpolate with, so +12 and everything above it
    // end here.
    if (index >= 24) {
        *factor = kVariPitchFactors[24];
        return 0;
    }
    const std::uint32_t lo = kVariPitchFactors[index], hi = kVariPitchFactors[index + 1];
    *factor = clampFactor(lo + std::uint64_t(hi - lo) * h / 100);
    return 0;
}

// Stores no undo state; askFactor does so before calling. Returns 1 when the user answered No to
// moving the following entries, and 0 also when there is no entry under the cursor.
std::int32_t SetMtEntryVariSpeed(MtEntryCursor* cursor, std::uint32_t factor) {
    std::int32_t layer = 0, track = 0;
    if (!hotEntry(cursor, &layer, &track)) return 0;
    Asked asked;
    const std::int32_t result = setFactor(layer, track, cursor->index, factor, asked);
    RedrawMtTracks(hotTrack.hotRow, 0);
    return result;
}

// All selected entries share one Asked, so a single answer decides every conflict of the pass. The
// undo state is the caller's task here too.
void SetSelectedMtEntriesVariSpeed(std::uint32_t factor) {
    Asked asked;
    const bool any = ForEachSelectedMtEntry([&](std::int32_t layer, std::int32_t track, std::uint32_t i) {
        setFactor(layer, track, i, factor, asked);
    });
    if (!any) return;
    RedrawMtTracks(-2, 0);
    sessionModified = 1;
}

namespace {

void askFactor(MtEntryCursor* cursor, std::int32_t sweep, bool pitch) {
    std::int32_t layer = 0, track = 0;
    if (!hotEntry(cursor, &layer, &track)) return;
    for (;;) {
        char first[32];
        // Read anew in each round, so the prompt suggests the value set by the round before.
        const std::int32_t word = mtEntryLists[layer][track][cursor->index].variSpeed;
        if (pitch) FormatVariPitch(word, first, 0);
        else FormatVariSpeed(word, first, 0);
        const char* title = pitch ? (sweep ? "Set Destination Vari-Pitch Factor..." : "Set Vari-Pitch Factor...")
                                  : (sweep ? "Set Destination Vari-Speed Factor..." : "Set Vari-Speed Factor...");
        if (!promptFactor(title, pitch ? "(-12.00 To +12.00 SemiTones)" : "(50.0000% To 200.0000%)", pitch ? 7 : 8, first))
            return;
        UpdateAllViews();
        std::uint32_t factor = 0;
        // Parsed before any undo state is stored, so unusable text leaves no empty undo step.
        if ((pitch ? ParseVariPitchText(textBuffer, &factor) : ParseVariSpeedText(textBuffer, &factor)) != 0) return;
        if (sweep) {
            StoreMtUndo(pitch ? "_Sweep-MT-Entry-Vari-Pitch-Factor" : "_Sweep-MT-Entry-Vari-Speed-Factor", kUndoKeepFiles);
            SweepVariSpeed(cursor, factor);
            return;
        }
        // In select mode the typed factor goes to the whole selection, though the prompt showed
        // the value of the entry under the cursor.
        if (selectMode != 0) {
            StoreMtUndo(pitch ? "_Set-MT-Entries-Vari-Pitch-Factor" : "_Set-MT-Entries-Vari-Speed-Factor", kUndoKeepFiles);
            SetSelectedMtEntriesVariSpeed(factor);
        } else {
            StoreMtUndo(pitch ? "_Set-MT-Entry-Vari-Pitch-Factor" : "_Set-MT-Entry-Vari-Speed-Factor", kUndoKeepFiles);
            SetMtEntryVariSpeed(cursor, factor);
        }
        // While the engine runs values can be tried one after another.
        if (engineRunning.load() == 0) return;
        // The list may have become shorter since the last round, and the next one indexes it
        // again.
        if (cursor->index >= std::uint32_t(mtEntryCount[layer][track])) return;
    }
}

}  // namespace

void AskVariSpeed(MtEntryCursor* cursor, std::int32_t sweep) { askFactor(cursor, sweep, false); }
void AskVariPitch(MtEntryCursor* cursor, std::int32_t sweep) { askFactor(cursor, sweep, true); }

// Splits the entry at evenly spaced points from the mark begin and gives each piece a factor one
// step nearer to the destination. It does nothing while the engine runs.
void SweepVariSpeed(MtEntryCursor* cursor, std::uint32_t destination) {
    std::int32_t layer = 0, track = 0;
    if (engineRunning.load() != 0 || !hotEntry(cursor, &layer, &track)) return;
    const MtEntry e = mtEntryLists[layer][track][cursor->index];
    if (mtMarks.markBegin >= mtMarks.markEnd) {
        ShowWarning("No Currently Marked MT Area!");
        return;
    }
    if (mtMarks.markBegin < e.start || mtMarks.markEnd > e.end) {
        ShowWarning("Marked Area Out Of Range!");
        return;
    }
    destination = clampFactor(destination);
    const std::uint32_t c = factorOf(e.variSpeed);
    if (destination == c) return;
    const std::uint32_t g = destination > c ? destination - c : c - destination;
    // Up to 1 % of difference goes in steps of 0.01 %, up to 10 % in steps of 0.1 %, and more in
    // steps of 1 %, which gives 150 pieces at most. From 100 % to 120 % there are 20 pieces, each
    // 4800 long in an area of 96000.
    const std::uint32_t step = g <= 1000000 ? 10000 : g <= 10000000 ? 100000 : 1000000;
    const std::uint32_t n = g / step;
    const std::uint32_t piece = n ? (mtMarks.markEnd - mtMarks.markBegin) / n : 0;
    // Nothing is split when the difference is smaller than one step or the area is shorter than
    // one position per piece.
    if (n == 0 || piece == 0) return;
    const std::int32_t row = hotTrack.hotRow;
    // Set back to 0 after the loop, so code between the two must leave the loop with break and not
    // return. The same holds for the list's drawing, which is switched off and on again inside the
    // block.
    confirmSuppressCount = 1;
    {
        MtEditBatch batch(false, true);
        plat::sendMessage(regionsView.listHwnd, plat::kMsgSetRedraw, 0, 0);
        Asked asked;
        std::uint32_t at = mtMarks.markBegin;
        for (std::uint32_t k = 1; k <= n; ++k, at += piece) {
            // Each split cuts the rest of the entry, which already carries the previous piece's
            // factor. setFactor works from the native length, so the new factor replaces the old
            // one and does not add to it.
            SplitMtEntry(layer, row, at, 0, 0);
            MtEntryCursor part{};
            FindMtEntryAt(layer, track, at, &part);
            // The sweep goes on only if an entry really begins at the split point; otherwise the
            // factor would be set on a wrong piece.
            if (part.pastEnd || part.index >= std::uint32_t(mtEntryCount[layer][track]) || part.start != at) break;
            // The last piece takes the destination itself, as whole steps may fall short: from 100
            // % to 105.55 % there are 55 steps of 0.1 %, which reach only 105.5 %.
            const std::uint32_t r = k == n ? destination : destination > c ? c + step * k : c - step * k;
            // After a No the sweep ends, and the pieces done so far keep their factors.
            if (setFactor(layer, track, part.index, r, asked) != 0) break;
        }
        plat::sendMessage(regionsView.listHwnd, plat::kMsgSetRedraw, 1, 0);
    }
    confirmSuppressCount = 0;
    sessionModified = 1;
    RedrawMtTracks(row, 0);
}

void SetVariSpeedToMarkEnd(MtEntryCursor* cursor) {
    std::int32_t layer = 0, track = 0;
    if (!hotEntry(cursor, &layer, &track)) return;
    MtEntry& e = mtEntryLists[layer][track][cursor->index];
    const MtEntry* next = nextEntry(layer, track, cursor->index);
    // The mark end must lie after the entry's start, which also keeps the divisor below from being
    // zero, and not past the next entry, because no followers are moved here.
    if (e.start >= mtMarks.markEnd || (next != nullptr && next->start < mtMarks.markEnd)) return;
    const std::uint32_t native = nativeLength(e);
    // Rounded up so that the entry does not end past the mark: 48000 native frames over 64000
    // positions give 75000000. Over 20000 positions 240 % would be needed; the clamp makes it 200
    // %, and the entry ends 4000 past the mark.
    const std::uint32_t factor = clampFactor(MulDivRoundUp(kUnitSpeed, native, mtMarks.markEnd - e.start));
    const std::uint32_t newEnd = e.start + lengthAt(native, factor);
    // Clamped to the range, the entry may no longer fit before the next one.
    if (next != nullptr && newEnd > next->start) return;
    StoreMtUndo("_Set-MT-Entry-Vari-Speed-Factor", kUndoKeepFiles);
    // Looked up with the old end, before storeFactor writes the new one through the same entry.
    const std::int32_t lastAutomation = FindAutomationIndexAt(hotTrack.hotRow, e.start, e.end);
    FreeRegionCache(e.region);
    storeFactor(layer, track, cursor->index, factor, newEnd, lastAutomation);
    RedrawMtTracks(hotTrack.hotRow, 0);
}

namespace {

// Back to 100 %; false when the user kept the entry as it was.
bool clearFactor(std::int32_t layer, std::int32_t track, std::uint32_t index, Asked& asked) {
    std::lock_guard<plat::Lock> hold(editDataLock);
    const MtEntry e = mtEntryLists[layer][track][index];
    MtEntry* next = nextEntry(layer, track, index);
    const std::uint32_t newEnd = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(e.start) + nativeLength(e), kLastPosition));
    if (next != nullptr && newEnd > next->start) {
        const bool butted = next->start == e.end;
        std::uint32_t hit = index, overlap = newEnd - next->start;
        // Kept apart from overlap, which the conflict check may rewrite, while the butted
        // followers still have to move by the full distance.
        const std::uint32_t d = overlap;
        const bool conflict = !butted || CheckMtEntryConflict(layer, track, &hit, &overlap, 1) != 0;
        if (conflict) {
            // Unlike setFactor, a No does not look for a factor that fits: the function leaves
            // before the entry, its automation or its neighbours are touched.
            if (!askAdjust(asked)) return false;
            if (butted) ShiftMtEntriesFrom(layer, track, hit, overlap, 0, 0);
        }
        ShiftMtEntriesFrom(layer, track, index + 1, d, 0, 0);
    } else if (next != nullptr && next->start == e.end && newEnd < e.end) {
        ShiftButtedMtEntries(layer, track, std::int32_t(index), e.end - newEnd, 1, 0);
    }
    const std::int32_t lastAutomation = FindAutomationIndexAt(FindTrackRow(track), e.start, e.end);
    FreeRegionCache(e.region);
    storeFactor(layer, track, index, kUnitSpeed, newEnd, lastAutomation);
    return true;
}

}  // namespace

// In select mode the cursor is not used and the whole selection is cleared. The undo state is
// stored before any entry changes.
void ClearMtEntryVariSpeed(MtEntryCursor* cursor) {
    if (selectMode != 0) {
        StoreMtUndo("_Clear-MT-Entries-Vari-Speed-Factor", kUndoKeepFiles);
        ClearSelectedMtEntriesVariSpeed();
        return;
    }
    std::int32_t layer = 0, track = 0;
    if (!hotEntry(cursor, &layer, &track)) return;
    StoreMtUndo("_Clear-MT-Entry-Vari-Speed-Factor", kUndoKeepFiles);
    Asked asked;
    clearFactor(layer, track, cursor->index, asked);
    RedrawMtTracks(hotTrack.hotRow, 0);
}

// Needs no sessionModified of its own, since storeFactor sets it for each entry that really
// changes.
void ClearSelectedMtEntriesVariSpeed() {
    Asked asked;
    if (ForEachSelectedMtEntry([&](std::int32_t layer, std::int32_t track, std::uint32_t i) { clearFactor(layer, track, i, asked); }))
        RedrawMtTracks(-2, 0);
}

void SetMtEntryOffset(MtEntryCursor* cursor) {
    std::int32_t layer = 0, track = 0;
    if (!hotEntry(cursor, &layer, &track)) return;
    MtEntry& e = mtEntryLists[layer][track][cursor->index];
    if (mtMarks.markBegin < e.start || mtMarks.markBegin > e.end) return;
    StoreMtUndo("_Set-MT-Entry-Offset-Position", kUndoKeepFiles);
    // Kept relative to the entry's start, so the point moves along with the entry: a start of
    // 48000 and a mark at 60000 store 12000. Both ends of the entry are accepted.
    e.offset = std::int32_t(mtMarks.markBegin - e.start);
    sessionModified = 1;
}

void JumpToMtEntryOffset(MtEntryCursor* cursor) {
    std::int32_t layer = 0, track = 0;
    if (!hotEntry(cursor, &layer, &track)) return;
    const MtEntry& e = mtEntryLists[layer][track][cursor->index];
    // A negative offset means that no point is set; ClearMtEntryOffset writes -1 for this.
    if (e.offset < 0) return;
    FollowMtCursorTo(std::uint32_t(std::min<std::uint64_t>(std::uint64_t(e.start) + std::uint32_t(e.offset), kLastPosition)));
}

void ClearMtEntryOffset(MtEntryCursor* cursor) {
    std::int32_t layer = 0, track = 0;
    if (!hotEntry(cursor, &layer, &track)) return;
    StoreMtUndo("_Clear-MT-Entry-Offset-Position", kUndoKeepFiles);
    mtEntryLists[layer][track][cursor->index].offset = -1;
    sessionModified = 1;
}

// Takes 1 for reversed and -1 for forward, as ToggleMtEntryReverse passes them. It stores no undo
// state, so the caller has to do that first.
void SetMtEntryReverse(MtEntryCursor* cursor, std::int32_t value) {
    std::int32_t layer = 0, track = 0;
    if (!hotEntry(cursor, &layer, &track)) return;
    MtEntry& e = mtEntryLists[layer][track][cursor->index];
    e.reverse = value;
    FreeRegionCache(e.region);
    markForEngine(track);
    sessionModified = 1;
    RedrawMtTracks(hotTrack.hotRow, 0);
}

// Sets the same value on every selected entry; with nothing selected the session is not marked as
// modified.
void SetSelectedMtEntriesReverse(std::int32_t value) {
    const bool any = ForEachSelectedMtEntry([&](std::int32_t layer, std::int32_t track, std::uint32_t i) {
        MtEntry& e = mtEntryLists[layer][track][i];
        e.reverse = value;
        FreeRegionCache(e.region);
        markForEngine(track);
    });
    if (!any) return;
    RedrawMtTracks(-2, 0);
    sessionModified = 1;
}

void ToggleMtEntryReverse(MtEntryCursor* cursor) {
    std::int32_t layer = 0, track = 0;
    if (!hotEntry(cursor, &layer, &track)) return;
    // Decided once from the entry under the cursor, so a mixed selection ends up all one way
    // instead of each entry being flipped. Any value other than 1 counts as forward and becomes 1.
    const std::int32_t value = mtEntryLists[layer][track][cursor->index].reverse == 1 ? -1 : 1;
    if (selectMode != 0) {
        StoreMtUndo("_Toggle-MT-Entries-Reverse", kUndoKeepFiles);
        SetSelectedMtEntriesReverse(value);
        return;
    }
    StoreMtUndo("_Toggle-MT-Entry-Reverse", kUndoKeepFiles);
    SetMtEntryReverse(cursor, value);
}
