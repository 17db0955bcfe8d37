// Remove Silence: a prescan render passes every number-selected track's key
// signal through a gate-like detector instead of its gate, which records
// where silence begins and where sound begins again; the positions then
// split the track's entries, removing the silent pieces (Automatic) or
// leaving them selected (Split/Mark).
#include <cstdio>
#include <cstdlib>

#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/threads.h"
#include "app/view_management.h"
#include "engine/build_mix.h"
#include "engine/dynamics.h"
#include "engine/strip_block.h"
#include "engine/transport.h"
#include "mixer/mixer_params.h"
#include "session/mt_edit_frame.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/undo.h"
#include "views/multitrack.h"

// Finds silent stretches on the selected tracks and cuts the track entries there. RemoveSilence
// gives each selected track a list, sets removeSilencePrescan to 1 or 2 and renders; during that
// render DetectSilence adds positions to the lists, keeping its gain and hold in channelDynamics
// between blocks. Afterwards ApplySilenceSplits walks each list in order and splits the entries,
// and the lists are freed. The mode must stay set until the splitting is done, because it also
// decides how a silent piece is treated. A track whose list is null is passed over at each stage.
std::int32_t removeSilencePrescan{};
SilenceTrack silenceTracks[48]{};

namespace {

std::uint32_t Magnitude(std::int32_t x) {
    // Subtracting in unsigned arithmetic also covers the lowest value: -2147483648 gives
    // 2147483648, where a signed negation would overflow.
    return x >= 0 ? static_cast<std::uint32_t>(x) : 0u - static_cast<std::uint32_t>(x);
}

// Each write puts a zero position after the new record, since the loop in ApplySilenceSplits stops
// there. When the list is full the record is dropped and full is set, which ends detection for the
// track.
void Record(SilenceTrack& s, std::uint32_t position, std::uint32_t kind) {
    if (s.write >= s.limit) {
        s.full = 1;
        return;
    }
    *s.write++ = SilenceSplit{position, kind};
    s.write->position = 0;
}

std::int32_t RowOfTrack(std::int32_t track) {
    for (std::int32_t row = 0; row < kMtTrackCount; ++row)
        if (trackOrder[row] == track) return row;
    return -1;
}

void FreeLists() {
    for (SilenceTrack& s : silenceTracks) {
        std::free(s.splits);
        s = SilenceTrack{};
    }
}

}  // namespace

void DetectSilence(std::int32_t track, const StereoFrame* key, std::uint32_t frames, std::uint32_t position) {
    if (track < 0 || track >= 48) return;
    SilenceTrack& s = silenceTracks[track];
    if (s.splits == nullptr || s.full != 0) return;
    ChannelDynamics& d = channelDynamics[track];
    const std::uint32_t threshold = static_cast<std::uint32_t>(d.gateThresholdLevel);
    std::uint32_t gain = d.gateGain[0];
    std::int32_t hold = d.gateHold[0];
    for (std::uint32_t i = 0; i < frames && s.full == 0; ++i) {
        const std::uint32_t p = position + i;
        if (s.attacking == 0) {
            if (Magnitude(key[i].left) < threshold && Magnitude(key[i].right) < threshold) {
                if (gain == 0) continue;
                if (--hold > 0) continue;
                hold = 1;  // from now on the release acts on every quiet frame
                if (gain <= d.gateReleaseStep) {
                    gain = 0;
                    Record(s, p, 1);
                    s.lastSplit = p;
                } else {
                    gain -= d.gateReleaseStep;
                }
            } else {
                hold = kGateHoldFrames;
                if (gain == kUnityGain) continue;
                s.attacking = 1;
                // Only an opening from fully closed marks a start of sound. A signal that returns
                // while the gain is still falling just brings it back to unity, with no split
                // recorded.
                if (gain == 0) s.openStart = p;
            }
            continue;
        }
        // While attacking, the key is not looked at; the gain climbs to unity even if the signal
        // drops again.
        gain += d.gateAttackStep;
        if (gain < kUnityGain) continue;
        gain = kUnityGain;
        s.attacking = 0;
        if (s.openStart == 0) continue;
        // The split goes back by the attack's length.
        const std::uint32_t attack = p - s.openStart;
        if (attack <= s.openStart) {
            // With openStart 10000 and unity reached at 10300 the split goes to 9700. If silence
            // began at 9800, that is not after lastSplit, so the 9800 record is taken back and the
            // short silence is left uncut.
            const std::uint32_t at = s.openStart - attack;
            if (at <= s.lastSplit) {
                // The silence was shorter than the pre-roll: its start goes too.
                if (s.write > s.splits) {
                    --s.write;
                    s.write->position = 0;
                }
            } else {
                Record(s, at, 0);
                s.lastSplit = at;
            }
        }
        s.openStart = 0;
    }
    d.gateGain[0] = d.gateGain[1] = gain;
    d.gateHold[0] = d.gateHold[1] = hold;
}

void ApplySilenceSplits(std::int32_t track, std::int32_t row) {
    const SilenceTrack& s = silenceTracks[track];
    if (s.splits == nullptr) return;
    if (removeSilencePrescan == 2 && selectMode == 0) ToggleSelectMode();
    for (const SilenceSplit* r = s.splits; r->position != 0; ++r) {
        // Kind 1 cuts where silence begins and kind 0 where sound returns, so the mode's flag goes
        // with the cut that closes the silent piece.
        if (r->kind == 1) SplitMtEntry(-1, row, r->position, 0, 0);
        else if (removeSilencePrescan == 2) SplitMtEntry(-1, row, r->position, 0, 1);
        else SplitMtEntry(-1, row, r->position, 1, 0);
    }
}

void RemoveSilence(std::int32_t splitMark) {
    if (engineRunning.load() != 0 || engineState.load() != kEngineIdle) return;
    const std::int32_t hotTrackNumber = hotTrack.hotRow >= 0 && hotTrack.hotRow < kMtTrackCount ? trackOrder[hotTrack.hotRow] : -1;
    const bool selectHot = hotTrackNumber >= 0 && hotTrackNumber < 48 &&
                           trackSelection.numberSelected[hotTrackNumber] == 0;
    // The hot track joins the selection for this run only; every later way out must call
    // restoreHot, or the selection and its count stay changed.
    if (selectHot) {
        trackSelection.numberSelected[hotTrackNumber] = 1;
        ++trackSelection.numberCount;
    }
    const auto restoreHot = [&] {
        if (!selectHot) return;
        trackSelection.numberSelected[hotTrackNumber] = 0;
        --trackSelection.numberCount;
    };
    // The prescan starts at the mark begin, or at the cursor without marks;
    // nothing before that point may change.
    const bool marked = mtMarks.markBegin < mtMarks.markEnd;
    const std::uint32_t start = marked ? mtMarks.markBegin : mtCursor.cursor;
    for (std::int32_t t = 0; t < 48; ++t) {
        if (trackSelection.numberSelected[t] == 0) continue;
        SilenceTrack& s = silenceTracks[t];
        s.splits = static_cast<SilenceSplit*>(std::malloc(kSilenceSplitBytes));
        if (s.splits == nullptr) {
            FreeLists();
            ShowMessageBox(mainHwnd, "Memory Allocation Error!", "ERROR!", kBoxStopFlags, kBoxOk, -1, -1);
            restoreHot();
            FocusView(mtView.hwnd);
            return;
        }
        s.write = s.splits;
        s.write->position = 0;
        // Held back from the end of the block to keep room for the zero position that follows the
        // last record.
        s.limit = reinterpret_cast<SilenceSplit*>(reinterpret_cast<std::uint8_t*>(s.splits) + kSilenceSplitBytes - 16);
        s.full = 0;
        // The start counts as the last split, so a pre-roll reaching back to it or past it records
        // nothing.
        s.lastSplit = start;
        s.openStart = 0;
        s.attacking = 0;
    }
    removeSilencePrescan = splitMark != 0 ? 2 : 1;
    RenderMultiTrack(0, 0);

    std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "%s", "_Remove-Silence");
    // Saved before undoSuppressCount goes up and before the first split, so the undo state holds
    // the entries uncut.
    SaveEdlUndoState(0, 5);
    ++undoSuppressCount;
    ++confirmSuppressCount;
    PauseRegionCacheThread();
    ++redrawBatchDepth;
    for (std::int32_t t = 0; t < 48; ++t) {
        const SilenceTrack& s = silenceTracks[t];
        if (s.splits == nullptr) continue;
        if (s.full != 0) {
            ShowMessageBox(mainHwnd,
                           "Max Limit Of Split Positions Reached!\nTry Marking A Smaller Section And Process Again.",
                           "WARNING!", kBoxWarningFlags, kBoxOk, -1, -1);
            // Tracks already handled in this loop keep their splits; this one and the later ones
            // are left as they were.
            break;
        }
        const std::int32_t row = RowOfTrack(t);
        if (row < 0) continue;
        if (start != 0) SplitMtEntry(-1, row, start, 0, 0);
        ApplySilenceSplits(t, row);
    }
    FreeLists();
    removeSilencePrescan = 0;
    --redrawBatchDepth;
    --confirmSuppressCount;
    --undoSuppressCount;
    RedrawMtTracks(-1, 0);
    restoreHot();
    sessionModified = 1;
    FocusView(mtView.hwnd);
    ResumeRegionCacheThread();
}

// Does nothing without a valid hot row or when its track is outside 0 to 47. The stored order is
// attack, release, threshold.
void SetSilenceGateFromHotChannel() {
    const std::int32_t channel = hotTrack.hotRow >= 0 && hotTrack.hotRow < kMtTrackCount ? trackOrder[hotTrack.hotRow] : -1;
    if (channel < 0 || channel >= 48) return;
    prefs.removeSilenceGate[0] = static_cast<std::uint32_t>(mixerParams[channel][kDynParamGateAttack]);
    prefs.removeSilenceGate[1] = static_cast<std::uint32_t>(mixerParams[channel][kDynParamGateRelease]);
    prefs.removeSilenceGate[2] = static_cast<std::uint32_t>(mixerParams[channel][kDynParamGateThreshold]);
}
