// Soft edges: the crossfade lengths at an entry's edges, set and cleared on
// one entry, on the selected entries, on whole tracks and from the marked
// area, given to freshly recorded entries, and kept inside what the entry,
// its region's file and its neighbours allow.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_menu.h"
#include "app/preferences.h"
#include "engine/region_cache.h"
#include "platform/ui/messages.h"
#include "plugins/module_hosts.h"
#include "session/mt_edit_frame.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/undo.h"
#include "views/multitrack.h"

namespace {

// Writes startSoftEdge and endSoftEdge, counted in session samples, and keeps them consistent.
// Setting an edge caps the length, stores it, frees the region's cache and has ClampSoftEdges trim
// it; a splice type repeats this on a neighbour that touches the entry. Types mean the same
// throughout: 0 start, 1 end, 2 both, 3 to 5 the same with the touching neighbours, 6 the marked
// area. The commands store undo before they change anything, whereas the two functions for
// selected entries and ApplyRecordSoftEdges leave that to their caller.
constexpr std::uint32_t kMenuAutoRecordSoftEdge = 40278;

// Unsigned, so it relies on end not lying before start.
std::uint32_t lengthOf(const MtEntry& e) { return e.end - e.start; }

bool isEntry(const MtEntry* e) { return e != nullptr && e->type == kStateMtEntry; }

// The entry's file rate as its vari-speed plays it, and the file's frames;
// false when the region has no open file.
bool regionFile(const MtEntry& e, std::uint64_t* effRate, std::uint32_t* frames, std::uint32_t* rs,
                std::uint32_t* re) {
    if (!regionTable || e.region < 0 || std::uint32_t(e.region) >= regionCapacity) return false;
    const RegionRecord& r = regionTable[e.region];
    if (r.state != kStateRegion || r.file < 0 || std::uint32_t(r.file) >= soundFileCapacity) return false;
    const SoundFileRecord& f = soundFileTable[r.file];
    if (f.state != kStateSoundFile || f.streamHandle == kMissingFileHandle || f.streamHandle == 0 ||
        f.blockAlign == 0 || f.sampleRate == 0)
        return false;
    *effRate = e.variSpeed > 0 ? MulDivRounded(f.sampleRate, std::uint32_t(e.variSpeed), kUnitSpeed) : f.sampleRate;
    // A very low speed can round the rate to 0, and ClampSoftEdges divides by it.
    if (*effRate == 0) return false;
    *frames = f.dataBytes / f.blockAlign;
    *rs = r.start;
    *re = r.end;
    return true;
}

void freeCaches(const MtEntry& e) { FreeRegionCache(e.region); }

// The index is what shows that an entry is the first of its list; the pointer alone cannot, and e
// - 1 would then lie outside it.
MtEntry* previousOf(MtEntry* e, std::uint32_t index) { return index > 0 ? e - 1 : nullptr; }
// Reads the slot after e even for the last entry, so a list needs one more readable slot there
// whose type is not that of an entry.
MtEntry* nextOf(MtEntry* e) { return isEntry(e + 1) ? e + 1 : nullptr; }

void redrawRow(std::int32_t redraw) {
    if (redraw != 0) RedrawMtTracks(hotTrack.hotRow, 0);
}

// The six set cases on one entry; neighbours take carry (the limited value
// carrying on) or each their own min(v, length).
void setEdges(MtEntry* e, std::uint32_t index, std::int32_t type, std::uint32_t v, bool carry) {
    std::uint32_t w = std::min(v, lengthOf(*e));
    MtEntry* p = previousOf(e, index);
    MtEntry* n = nextOf(e);
    if (type == 0 || type == 2 || type == 3 || type == 5) e->startSoftEdge = w;
    if (type == 1 || type == 2 || type == 4 || type == 5) e->endSoftEdge = w;
    freeCaches(*e);
    // If both handles no longer fit, the one just set gives way: 0 makes the start handle yield, 1
    // the end handle. When both were set, the end yields.
    ClampSoftEdges(e, index, type == 0 || type == 3 ? 0 : 1);
    if ((type == 3 || type == 5) && p != nullptr) {
        const std::uint32_t pw = carry ? (w = std::min(w, lengthOf(*p))) : std::min(v, lengthOf(*p));
        // Only an entry that begins exactly where the other ends forms a splice; across a gap the
        // neighbour's handle stays as it is.
        if (p->end == e->start) {
            p->endSoftEdge = pw;
            freeCaches(*p);
            ClampSoftEdges(p, index - 1, 1);
        }
    }
    if ((type == 4 || type == 5) && n != nullptr) {
        const std::uint32_t nw = carry ? (w = std::min(w, lengthOf(*n))) : std::min(v, lengthOf(*n));
        if (n->start == e->end) {
            n->startSoftEdge = nw;
            freeCaches(*n);
            ClampSoftEdges(n, index + 1, 0);
        }
    }
}

// No clamping is needed, because a handle of 0 fits any entry.
void clearEdges(MtEntry* e, std::uint32_t index, std::int32_t type) {
    MtEntry* p = previousOf(e, index);
    MtEntry* n = nextOf(e);
    if (type == 0 || type == 2 || type == 3 || type == 5) e->startSoftEdge = 0;
    if (type == 1 || type == 2 || type == 4 || type == 5) e->endSoftEdge = 0;
    freeCaches(*e);
    if ((type == 3 || type == 5) && p != nullptr && p->end == e->start) {
        p->endSoftEdge = 0;
        freeCaches(*p);
    }
    if ((type == 4 || type == 5) && n != nullptr && n->start == e->end) {
        n->startSoftEdge = 0;
        freeCaches(*n);
    }
}

// Every selected entry of the input rows' current layers; rows holding one are flagged.
template <typename F>
bool forEachSelected(F&& f) {
    return ForEachSelectedMtEntry([&](std::int32_t layer, std::int32_t track, std::uint32_t i) {
        f(mtEntryLists[layer][track] + i, i);
    });
}

// Indexed by type, 0 to 5; type 6 has no prompt.
const char* const kSetTitles[6] = {
    "Set Start SoftEdge Milliseconds...",        "Set End SoftEdge Milliseconds...",
    "Set Start/End SoftEdge Milliseconds...",    "Set Start Splice SoftEdge Milliseconds...",
    "Set End Splice SoftEdge Milliseconds...",   "Set Start/End Splice SoftEdge Milliseconds...",
};

// Rounds down, which fits the extra sample SoftEdgeMsToSamples adds: 5 ms at 44100 is stored as
// 221 samples and shown as 5, where 220 would show as 4.
std::uint32_t shownMs(std::uint32_t samples) {
    return sessionSampleRate ? std::uint32_t(std::uint64_t(samples) * 1000 / sessionSampleRate) : 0;
}

// The entry at the cursor, or else at the mark begin and then the mark end,
// on a row's current layer.
bool entryForMarks(std::int32_t row, MtEntryCursor* found) {
    const std::int32_t track = MtRowTrack(row);
    const bool marked = mtMarks.markBegin < mtMarks.markEnd;
    FindMtEntryAt(-1, track, marked ? mtMarks.markBegin : mtCursor.cursor, found);
    if (found->pastEnd == 0 && !found->beforeStart && found->index < std::uint32_t(mtEntryCount[MtRowLayer(row)][track]))
        return true;
    // Without marks, a cursor standing in front of an entry is accepted too, so type 6 can open a
    // start edge from there. Marks have to touch an entry with one of their ends.
    if (!marked) return found->pastEnd == 0 && found->index < std::uint32_t(mtEntryCount[MtRowLayer(row)][track]);
    FindMtEntryAt(-1, track, mtMarks.markEnd, found);
    return found->pastEnd == 0 && !found->beforeStart &&
           found->index < std::uint32_t(mtEntryCount[MtRowLayer(row)][track]);
}

}  // namespace

// Reads leading digits only; none, or 0, gives 0. The running value is held at 32 bits so that the
// product with the sample rate fits in 64.
std::uint32_t SoftEdgeMsToSamples(const char* text) {
    std::uint64_t ms = 0;
    const char* p = text;
    while (*p == ' ') ++p;
    for (; *p >= '0' && *p <= '9'; ++p) ms = std::min<std::uint64_t>(ms * 10 + std::uint64_t(*p - '0'), 0xFFFFFFFFull);
    if (ms == 0) return 0;
    return std::uint32_t(std::min<std::uint64_t>(ms * sessionSampleRate / 1000 + 1, kLastPosition));
}

// Trims both handles until they fit the entry, the file material outside the region and the
// neighbours, in that order, and also shortens a neighbour's handle that reaches across this
// entry. Without an open file nothing is changed. preferEnd 1 makes the end handle yield when the
// two overlap, any other value the start handle.
void ClampSoftEdges(MtEntry* entry, std::uint32_t index, std::int32_t preferEnd) {
    if (!isEntry(entry)) return;
    std::uint64_t eff = 0;
    std::uint32_t frames = 0, rs = 0, re = 0;
    if (!regionFile(*entry, &eff, &frames, &rs, &re)) return;
    const std::uint64_t session = sessionSampleRate ? sessionSampleRate : 1;
    // Handles compare in file frames: samples x eff / session.
    auto framesOver = [&](std::uint64_t samples, std::uint64_t limitFrames) { return samples * eff > limitFrames * session; };
    auto samplesOf = [&](std::uint64_t f) { return std::uint32_t(std::min<std::uint64_t>(f * session / eff, kLastPosition)); };
    const std::uint32_t a = entry->start, b = entry->end;
    std::uint32_t c = entry->startSoftEdge, d = entry->endSoftEdge;
    // The region may end beyond the file; without this, frames - re below would wrap.
    re = std::min(re, frames);
    if (std::uint64_t(a) + c > b) c = b - a;
    // The start handle plays file material from before the region, so a region starting at file
    // frame 0 can have none.
    if (framesOver(c, rs)) c = samplesOf(rs);
    // z is where the end handle begins inside the entry, held at 0 if the handle is longer than
    // the position.
    std::uint32_t z = d > b ? 0 : b - d;
    if (z < a) {
        d = b - a;
        z = a;
    }
    // Likewise the end handle needs frames after the region's end.
    if (framesOver(std::uint64_t(d), frames - re) ) {
        d = samplesOf(frames - re);
        z = b - d;
    }
    // The handles may meet but not overlap. For an entry from 1000 to 2000 with both at 600, z is
    // 1400 and the start handle reaches 1600, so the yielding one drops to 400.
    if (std::uint64_t(z) < std::uint64_t(a) + c) {
        if (preferEnd == 1) d = b - (a + c);
        else c = z - a;
    }
    bool changed = c != entry->startSoftEdge || d != entry->endSoftEdge;
    MtEntry* p = previousOf(entry, index);
    if (p != nullptr) {
        // A start handle may reach back as far as the previous entry's start, not beyond it.
        if ((c > a ? 0 : a - c) < p->start) {
            c = a - p->start;
            changed = true;
        }
        // The previous entry's end handle must not run past this entry's end. It is written
        // directly, so that entry's cache is freed here as well.
        if (std::uint64_t(p->end) + p->endSoftEdge > b) {
            p->endSoftEdge = b - p->end;
            freeCaches(*p);
        }
    }
    MtEntry* n = nextOf(entry);
    if (n != nullptr) {
        if (std::uint64_t(b) + d > n->end) {
            d = n->end - b;
            changed = true;
        }
        if ((n->startSoftEdge > n->start ? 0 : n->start - n->startSoftEdge) < a) {
            n->startSoftEdge = n->start - a;
            freeCaches(*n);
        }
    }
    entry->startSoftEdge = c;
    entry->endSoftEdge = d;
    if (changed) freeCaches(*entry);
}

// Type 6 takes its lengths from the marks or the cursor; the other types ask for milliseconds. In
// select mode the typed value goes to the selected entries, though the cursor must still point to
// a valid entry.
void SetMtEntrySoftEdge(std::int32_t type, MtEntryCursor* cursor, std::int32_t redraw) {
    if (cursor == nullptr || !isEntry(cursor->entry) || type < 0 || type > 6) return;
    MtEntry* e = cursor->entry;
    std::uint32_t index = cursor->index;
    if (type == 6) {
        std::uint32_t begin = mtMarks.markBegin, end = mtMarks.markEnd;
        std::uint32_t at = index;
        if (begin >= end) {
            const std::uint32_t cur = mtCursor.cursor;
            // A cursor exactly on a splice is taken as the end of the earlier entry.
            if (at > 0 && (e - 1)->end == cur) {
                --e;
                --at;
            }
            // The cursor mirrored about the edge it lies nearer the side of.
            const std::int64_t edge = cur <= e->start ? e->start : e->end;
            begin = cur;
            // With an end edge at 5000 and the cursor at 4800 the range becomes 4800 to 5200,
            // equal on both sides. A cursor on the edge itself gives a length of 0.
            end = std::uint32_t(std::clamp<std::int64_t>(2 * edge - std::int64_t(cur), 0, kLastPosition));
        }
        index = at;
        StoreMtUndo("_Set-MT-Entry-SoftEdge", kUndoKeepFiles);
        const std::uint32_t len = lengthOf(*e);
        // A range that starts at or before the entry's start is for the start edge, even if it
        // covers the whole entry. Each handle gets the part outside its own entry: with a splice
        // at 10000 and marks at 9900 and 10050, this entry's start handle is 100 and the previous
        // entry's end handle 50.
        if (begin <= e->start) {
            if (end < e->start) return;
            e->startSoftEdge = std::min(e->start - begin, len);
            freeCaches(*e);
            ClampSoftEdges(e, index, 0);
            MtEntry* p = previousOf(e, index);
            if (p != nullptr && p->end == e->start) {
                p->endSoftEdge = std::min(end - e->start, lengthOf(*p));
                freeCaches(*p);
                ClampSoftEdges(p, index - 1, 1);
            }
        } else {
            // The range has to span the end edge; one that lies wholly inside or behind the entry
            // sets nothing.
            if (begin > e->end || end < e->end) return;
            e->endSoftEdge = std::min(end - e->end, len);
            freeCaches(*e);
            ClampSoftEdges(e, index, 1);
            MtEntry* n = nextOf(e);
            if (n != nullptr && n->start == e->end) {
                n->startSoftEdge = std::min(e->end - begin, lengthOf(*n));
                freeCaches(*n);
                ClampSoftEdges(n, index + 1, 0);
            }
        }
        sessionModified = 1;
        redrawRow(redraw);
        return;
    }
    // The prompt opens empty for types 2 and 5, whose two edges may have different lengths.
    std::snprintf(textBuffer, sizeof textBuffer, "%s", "");
    if (type == 0 || type == 3) std::snprintf(textBuffer, sizeof textBuffer, "%u", shownMs(e->startSoftEdge));
    if (type == 1 || type == 4) std::snprintf(textBuffer, sizeof textBuffer, "%u", shownMs(e->endSoftEdge));
    if (PromptAtMouse(kSetTitles[type], "(1000 ms = 1 sec)", 360, 80, 5, 0) != 0) return;
    const std::uint32_t v = SoftEdgeMsToSamples(textBuffer);
    if (selectMode != 0) {
        StoreMtUndo("_Set-MT-Entries-SoftEdge", kUndoKeepFiles);
        SetSelectedMtEntriesSoftEdge(type, v, redraw);
        return;
    }
    StoreMtUndo("_Set-MT-Entry-SoftEdge", kUndoKeepFiles);
    // The prompt let other messages run: the entry is found again by index.
    const std::int32_t track = HotTrackNumber();
    if (track < 0 || track >= kInputTracks) return;
    const std::int32_t layer = MtRowLayer(hotTrack.hotRow);
    // The list may have become shorter during the prompt, so the index is checked before it is
    // used.
    if (index >= std::uint32_t(mtEntryCount[layer][track])) return;
    setEdges(mtEntryLists[layer][track] + index, index, type, v, true);
    sessionModified = 1;
    redrawRow(redraw);
}

// Stores no undo, so the caller has to do it first. Each neighbour is limited by its own length
// alone, and a touching neighbour changes even if it is not selected itself.
void SetSelectedMtEntriesSoftEdge(std::int32_t type, std::uint32_t samples, std::int32_t redraw) {
    if (type < 0 || type > 5) return;
    const bool any = forEachSelected([&](MtEntry* e, std::uint32_t i) { setEdges(e, i, type, samples, false); });
    if (any) sessionModified = 1;
    if (any && redraw != 0) RedrawMtTracks(-2, 0);
}

// In select mode the cursor is not looked at and may be null.
void ClearMtEntrySoftEdge(std::int32_t type, MtEntryCursor* cursor, std::int32_t redraw) {
    if (type < 0 || type > 5) return;
    if (selectMode != 0) {
        StoreMtUndo("_Clear-MT-Entries-SoftEdge", kUndoKeepFiles);
        ClearSelectedMtEntriesSoftEdge(type, redraw);
        return;
    }
    if (cursor == nullptr || !isEntry(cursor->entry)) return;
    StoreMtUndo("_Clear-MT-Entry-SoftEdge", kUndoKeepFiles);
    clearEdges(cursor->entry, cursor->index, type);
    sessionModified = 1;
    redrawRow(redraw);
}

void ClearSelectedMtEntriesSoftEdge(std::int32_t type, std::int32_t redraw) {
    if (type < 0 || type > 5) return;
    const bool any = forEachSelected([&](MtEntry* e, std::uint32_t i) { clearEdges(e, i, type); });
    if (any) sessionModified = 1;
    if (any && redraw != 0) RedrawMtTracks(-2, 0);
}

// layer -1 stands for all layers. With marks, only edges inside them, both ends included, are
// cleared; without marks, every edge on the chosen tracks.
void ClearTrackSoftEdges(std::int32_t row, std::int32_t layer) {
    if (MtEditsRefused() || row < 0 || row >= kMtTrackCount || layer < -1 || layer > 3) return;
    const bool marked = mtMarks.markBegin < mtMarks.markEnd;
    const std::uint32_t from = marked ? mtMarks.markBegin : 0, to = marked ? mtMarks.markEnd : 0xFFFFFFFFu;
    StoreMtUndo("_Clr-SoftEdges", kUndoKeepFiles);
    std::vector<std::int32_t> tracks;
    const std::int32_t rowTrack = MtRowTrack(row);
    // Control takes all input tracks. Otherwise a row whose track number is not selected stands
    // for itself, and any other row for all the selected tracks.
    if (IsKeyDown(plat::kVkControl) != 0) {
        for (std::int32_t t = 0; t < kInputTracks; ++t) tracks.push_back(t);
    } else if (rowTrack >= 0 && rowTrack < kInputTracks && trackSelection.numberSelected[rowTrack] == 0) {
        tracks.push_back(rowTrack);
    } else {
        for (std::int32_t t = 0; t < kInputTracks; ++t)
            if (trackSelection.numberSelected[t] != 0) tracks.push_back(t);
    }
    for (std::int32_t t : tracks)
        for (std::int32_t l = 0; l < kLayers; ++l) {
            if (layer != -1 && l != layer) continue;
            MtEntry* list = mtEntryLists[l][t];
            for (std::int32_t i = 0; list && i < mtEntryCount[l][t]; ++i) {
                MtEntry& e = list[i];
                bool changed = false;
                // The start and end edges are tested separately, so an entry half inside the marks
                // loses only one. The two sides of a splice share a position and pass the same
                // test, so neighbours need no handling of their own.
                if (e.start >= from && e.start <= to && e.startSoftEdge != 0) {
                    e.startSoftEdge = 0;
                    changed = true;
                }
                if (e.end >= from && e.end <= to && e.endSoftEdge != 0) {
                    e.endSoftEdge = 0;
                    changed = true;
                }
                if (changed) freeCaches(e);
            }
        }
    // Raised around the drawing and lowered afterwards; the two calls must stay paired, or the
    // count would never return to its old value.
    mtCursorSuspended.fetch_add(1);
    if (tracks.size() == 1) {
        EraseMtMarkedArea();
        DrawMtRow(FindTrackRow(tracks[0]), 1);
    } else {
        DrawMultiTrackView(0, 1);
    }
    mtCursorSuspended.fetch_sub(1);
    sessionModified = 1;
}

// On the video track the marks are passed on as they are. If the hot track's number is selected,
// the edge is set on one entry per selected row, otherwise only on the hot row.
void SetSoftEdgesToMarkedArea() {
    const std::int32_t track = HotTrackNumber();
    if (track == kVideoTrackNumber) {
        SetVideoSoftEdges(mtMarks.markBegin, mtMarks.markEnd);
        return;
    }
    if (track < 0 || track >= kInputTracks) return;
    const std::int32_t redraw = std::int32_t(prefs.softEdgeDisplay);
    if (HotTrackNumberSelected()) {
        StoreMtUndo("_Set-MT-Entries-SoftEdge", kUndoKeepFiles);
        {
            // Lives until the inner block closes, so the batch spans the loop and has ended before
            // the redraw.
            MtEditBatch batch;
            for (std::int32_t row : NumberSelectedRowsByTrack()) {
                MtEntryCursor found{};
                if (!entryForMarks(row, &found)) continue;
                SetMtEntrySoftEdge(6, &found, 0);
                // SetMtEntrySoftEdge is called without redraw here, so the row is flagged for the
                // single redraw after the loop.
                mtView.dirtyRows[row] = 1;
            }
        }
        if (redraw != 0) RedrawMtTracks(-2, 0);
        return;
    }
    MtEntryCursor found{};
    if (entryForMarks(hotTrack.hotRow, &found)) SetMtEntrySoftEdge(6, &found, redraw);
}

// Gives the entry under position the same length at both ends, and 0 ms does nothing. The length
// converts as in SoftEdgeMsToSamples, so 10 ms at 44100 gives 442 samples, cut to the entry's own
// length.
void ApplyRecordSoftEdges(std::int32_t row, std::uint32_t position, std::uint32_t ms) {
    MtEntryCursor found{};
    if (ms == 0 || !FindMtEntryUnder(row, position, &found)) return;
    MtEntry* e = found.entry;
    std::uint32_t w = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(ms) * sessionSampleRate / 1000 + 1, lengthOf(*e)));
    e->startSoftEdge = e->endSoftEdge = w;
    MtEntry* p = previousOf(e, found.index);
    if (p != nullptr) {
        // Narrows w for the next entry as well, as the carry case of setEdges does; the recorded
        // entry already has its value and keeps it.
        w = std::min(w, lengthOf(*p));
        if (p->end == e->start) {
            p->endSoftEdge = w;
            freeCaches(*p);
        }
    }
    MtEntry* n = nextOf(e);
    if (n != nullptr && n->start == e->end) {
        n->startSoftEdge = std::min(lengthOf(*n), w);
        freeCaches(*n);
    }
    freeCaches(*e);
    // Runs last, when the neighbours' handles are in place, so it can trim those that reach across
    // the new entry.
    ClampSoftEdges(e, found.index, 1);
}

// Has to be called after each change of the preference, as the menu text holds the number itself;
// 0 shows the item unchecked.
void UpdateAutoRecordSoftEdgeMenu() {
    char text[64];
    std::snprintf(text, sizeof text, "Auto Record SoftEdge \t%u ms", prefs.autoRecordSoftEdgeMs);
    SetMenuItemText(kMenuAutoRecordSoftEdge, text);
    SetMenuCheck(kMenuAutoRecordSoftEdge, prefs.autoRecordSoftEdgeMs != 0);
}

void AskAutoRecordSoftEdge() {
    std::snprintf(textBuffer, sizeof textBuffer, "%u", prefs.autoRecordSoftEdgeMs);
    if (PromptAtMouse("Set Auto Record SoftEdge Milliseconds...", "(0 ms DeActivates)", 360, 80, 5, 0) != 0) return;
    std::uint64_t ms = 0;
    // Text that does not start with a digit, an empty one included, gives 0 and so turns the
    // feature off. The cap of 99999 matches the five characters the prompt is given.
    for (const char* p = textBuffer; *p >= '0' && *p <= '9'; ++p) ms = std::min<std::uint64_t>(ms * 10 + std::uint64_t(*p - '0'), 99999);
    prefs.autoRecordSoftEdgeMs = std::uint32_t(ms);
    UpdateAutoRecordSoftEdgeMenu();
}
