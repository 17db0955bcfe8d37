// The sequence entry edits.
#include "videomodule/video_entries.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/ui/cursor.h"
#include "videomodule/video_module.h"
#include "videomodule/video_tables.h"
#include "videomodule/viewer.h"

namespace ocellar {

// The frame rate that entry starts and ends are currently counted in. RescaleEntries multiplies
// positions by the new rate over this one and then stores the new rate here, so it must change
// together with the positions.
double entryStampRate = 30.0;
std::int32_t adjustEntry = -1;

namespace {

constexpr std::int32_t kTimelineEnd = std::numeric_limits<std::int32_t>::max();

// Sums of frames are taken in 64 bits: a loaded block or the host may hand
// any word, and a sum near the timeline's last frame must not wrap.
std::int32_t onTimeline(std::int64_t frame) { return std::int32_t(std::clamp<std::int64_t>(frame, 0, kTimelineEnd)); }
// A count of frames or a file frame, held to a word.
std::int32_t inWord(std::int64_t frames) {
    return std::int32_t(std::clamp<std::int64_t>(frames, std::numeric_limits<std::int32_t>::min(), kTimelineEnd));
}

// The index is not checked against the count. fillQuery reads the slot at seqCount() when no entry
// matches, so the table must hold one record beyond the last entry.
VideoSeqEntry& entryAt(std::int32_t i) { return seqTable()[static_cast<std::size_t>(i)]; }

std::int32_t askQuestion(const char* text, std::int32_t buttons) {
    plat::Point p{};
    plat::getCursorPos(p);
    return ShowHostMessageBox(text, kWarningCaption, kBoxQuestion, buttons, p.x, p.y);
}

// Opens room at index; the table has been grown for one more entry.
void insertAt(std::int32_t index, const VideoSeqEntry& record) {
    auto& t = seqTable();
    const std::int32_t count = seqCount();
    // The spare record after the last entry moves up too, so the table needs count + 2 slots. With
    // 3 entries and index 1, slots 1 to 3 move to 2 to 4. The move runs backward because the
    // ranges overlap.
    std::move_backward(t.begin() + index, t.begin() + count + 1, t.begin() + count + 2);
    t[static_cast<std::size_t>(index)] = record;
    ++seqCount();
}

void eraseAt(std::int32_t index) {
    auto& t = seqTable();
    const std::int32_t count = seqCount();
    // The spare record slides down with the followers and the slot it left is wiped, so a blank
    // record still follows the last entry. With 3 entries and index 1, slots 2 and 3 move to 1 and
    // 2, and slot 3 is wiped.
    std::move(t.begin() + index + 1, t.begin() + count + 1, t.begin() + index);
    WipeRecord(&t[static_cast<std::size_t>(count)], sizeof(VideoSeqEntry));
    --seqCount();
}

// The end is exclusive, the first frame after the entry. The sum is taken in 32 bits, so the
// caller must already have cut length to the room left after start, as AddEntry does.
VideoSeqEntry newEntry(const EntryDescription& e, std::int32_t start, std::int32_t length) {
    VideoSeqEntry r{};
    WipeRecord(&r, sizeof r);
    r.state = kEntryUsed;
    r.clip = e.clip;
    r.start = start;
    r.end = start + length;
    r.selection = e.selection;
    r.word5 = e.word5;
    r.word6 = e.word6;
    r.word7 = e.word7;
    r.speed = 1.0;
    return r;
}

// The index of the first entry whose end lies above frame (count: none).
std::int32_t indexAt(std::int32_t frame) {
    // A frame equal to an entry's end belongs to what follows. With entries 0-10 and 20-30, frame
    // 10 gives index 1 although it lies in the gap, so callers compare the frame with the found
    // entry's start before treating it as inside.
    std::int32_t i = 0;
    while (i < seqCount() && entryAt(i).end <= frame) ++i;
    return i;
}

double sessionRate() { return framesPerSecond.load(); }

// A length in timeline frames as file frames of a file of rate r, and back.
// Held to a word: a file's rate may be anything its header says.
std::int32_t framesInWord(double frames) {
    // The clamp has to come before the cast, since converting a double outside the int range is
    // undefined. The cast drops the fraction toward zero.
    return static_cast<std::int32_t>(std::clamp(frames, -2147483648.0, 2147483647.0));
}
// With a 30 fps session and a 15 fps file, 10 timeline frames give 5 file frames, and 1 timeline
// frame gives 0. If either rate is not positive, frames count one for one.
std::int32_t toFileFrames(std::int64_t frames, double r) {
    return r > 0.0 && sessionRate() > 0.0 ? framesInWord(r / sessionRate() * double(frames)) : inWord(frames);
}
std::int32_t toTimelineFrames(std::int64_t frames, double r) {
    return r > 0.0 && sessionRate() > 0.0 ? framesInWord(sessionRate() / r * double(frames)) : inWord(frames);
}

// The entries a move looks at: the others, or every one while copying.
bool ignoredInMove(const VideoSeqEntry& e, bool copying) { return !copying && e.selection == 1; }

}  // namespace

// Returns 0 once the entry is in the current layer, and 1 when it is refused. The length is
// settled first, then the range is cleared if overwriting, then the place is looked up and
// colliding followers are pushed later. The final index and start are written back to e, and the
// start may differ from the one asked for.
std::int32_t AddEntry(EntryDescription& e, bool quiet, bool askRate, bool overwrite) {
    if (e.clip == -1) return 1;
    if (GrowDataTable(kTableSeq, seqCount() + 1) != 0) {
        ShowWarning("Max Seq Limit Reached!");
        return 1;
    }
    ClipDescription clip;
    if (LoadClipQuery(e.clip, clip) != 0) return 1;
    // The out frame is the last one played, hence the + 1. A clip from 0 to 9 is 10 file frames,
    // and from a 15 fps file in a 30 fps session it becomes 20 timeline frames below.
    std::int64_t d = std::int64_t(clip.outFrame) - clip.inFrame + 1;
    const double fps = sessionRate();
    if (clip.fileRate != 0.0 && clip.fileRate != fps) {
        if (askRate &&
            askQuestion("Clip FrameRate Does Not Match Session FrameRate!\nAdd Clip Anyway?", kButtonsYesNo) == kAnswerNo)
            return 1;
        d = framesInWord(fps / clip.fileRate * double(d));
    }
    // A length given by the caller replaces the one worked out from the clip. SplitSeqEntry relies
    // on this to make the second piece end exactly where the entry did.
    if (e.frames > 0) d = e.frames;
    const std::int32_t s = e.start;
    // Timeline frames end at the largest word: a file may claim any length,
    // and an entry running past the end is cut there.
    d = std::min<std::int64_t>(d, std::int64_t(kTimelineEnd) - s);
    // A clip whose out frame lies before its in frame makes no entry.
    if (d < 1) return 1;
    if (overwrite) RemoveRange(s, std::int32_t(s + d));
    // The removal may have split entries.
    if (GrowDataTable(kTableSeq, seqCount() + 1) != 0) {
        ShowWarning("Max Seq Limit Reached!");
        return 1;
    }
    // Looked up after RemoveRange, which can split and erase entries and so change every index
    // from s on.
    std::int32_t index = indexAt(s);
    std::int32_t start = s;
    if (index < seqCount() && s >= entryAt(index).start) {
        // Inside an entry: the new one follows it.
        start = entryAt(index).end;
        ++index;
        // The start has moved to the end of the entry there, so the room up to the timeline's end
        // is smaller and the length is cut again.
        d = std::min<std::int64_t>(d, std::int64_t(kTimelineEnd) - start);
        if (d < 1) return 1;
    }
    if (index < seqCount() && entryAt(index).start < start + d) {
        // Followers pushed past the end would be lost: no entry then. The
        // furthest end is looked for: a loaded layer need not be in order.
        std::int32_t furthest = 0;
        for (std::int32_t i = index; i < seqCount(); ++i) furthest = std::max(furthest, entryAt(i).end);
        // The push is just the overlap. For a new entry at 100 with 50 frames and a follower at
        // 120 it is 30, which puts the follower at 150, butted to the new entry.
        const std::int64_t push = start + d - entryAt(index).start;
        if (furthest + push > kTimelineEnd) return 1;
        if (!quiet && askQuestion("Entry Is Too Large... One Or More Entries Will Be Moved!\n", kButtonsOkCancel) ==
                          kAnswerCancel)
            return 1;
        ShiftEntries(index, inWord(push), false, false);
    }
    insertAt(index, newEntry(e, start, std::int32_t(d)));
    e.index = index;
    e.start = start;
    return 0;
}

// Mode 0 leaves a gap, mode 1 pulls the butted followers forward and mode 2 pulls all followers.
// With entries 0-10, 10-25 and 40-50, removing the first leaves 10-25 and 40-50 in mode 0, 0-15
// and 40-50 in mode 1, and 0-15 and 30-40 in mode 2.
std::int32_t RemoveEntry(std::int32_t i, std::int32_t mode, bool quiet) {
    if (seqCount() == 0 || i < 0 || i >= seqCount()) return 1;
    if (!quiet) {
        static const char* const questions[] = {
            "Remove Current Entry Without Disturbing Following Entries!\nAre You Sure?",
            "Delete Current Entry And Pull Following Butt-Spliced Entries Forward!\nAre You Sure?",
            "Delete Current Entry And Pull Following Entries Forward!\nAre You Sure?"};
        if (askQuestion(questions[std::clamp(mode, 0, 2)], kButtonsOkCancel) == kAnswerCancel) return 1;
    }
    const std::int32_t length = inWord(std::int64_t(entryAt(i).end) - entryAt(i).start);
    // Followers are shifted before the erase because both shifts count from index i, and
    // ShiftButtedFollowers reads this entry's end to find the first butted one.
    if (mode == 1) ShiftButtedFollowers(i, length, true, false);
    if (mode == 2 && i + 1 < seqCount()) ShiftEntries(i + 1, length, true, true);
    eraseAt(i);
    return 0;
}

// A shift stops at either end of the timeline.
void shiftEntry(VideoSeqEntry& e, std::int64_t n, bool earlier) {
    // An earlier shift is limited to the entry's own start, so the entry keeps its length at frame
    // 0. A later shift clamps start and end separately and would shorten an entry at the
    // timeline's end, so AddEntry checks for room before it pushes followers.
    const std::int64_t delta = earlier ? -std::min<std::int64_t>(n, std::max(e.start, 0)) : n;
    e.start = onTimeline(e.start + delta);
    e.end = onTimeline(e.end + delta);
}

// Shifts entry k and its followers by n frames. Without all, it stops at the first follower that
// starts beyond the shifted end of the one before. Shifting 0-10, 12-20 and 40-50 later by 5 gives
// 5-15 and 17-25, and leaves 40-50 alone. Each moved entry moves by the full n, so the gaps
// between them stay.
void ShiftEntries(std::int32_t k, std::int32_t n, bool earlier, bool all) {
    if (k < 0 || k >= seqCount() || n <= 0) return;
    // Earlier shifts move every entry by the same amount, stopping the first at 0.
    if (earlier) n = std::min(n, std::max(entryAt(k).start, 0));
    std::int32_t previousEnd = std::numeric_limits<std::int32_t>::max();
    for (std::int32_t i = k; i < seqCount(); ++i) {
        VideoSeqEntry& e = entryAt(i);
        if (!all && i > k && e.start > previousEnd) break;
        shiftEntry(e, n, earlier);
        previousEnd = e.end;
    }
}

// Moves the unbroken run of entries after k, each starting exactly where the one before ended, but
// not k itself. endMoved says the caller has already moved k's end by n, so the old end must be
// worked out to find the run.
void ShiftButtedFollowers(std::int32_t k, std::int32_t n, bool earlier, bool endMoved) {
    if (k < 0 || k >= seqCount() || n <= 0) return;
    std::int64_t reference = entryAt(k).end;
    // If k's end has already gone from 100 to 90, n is 10 and earlier is set, and the followers
    // still start at the old end, 100.
    if (endMoved) reference = earlier ? reference + n : reference - n;
    if (earlier && k + 1 < seqCount() && entryAt(k + 1).start == reference) n = std::min(n, entryAt(k + 1).start);
    for (std::int32_t i = k + 1; i < seqCount() && entryAt(i).start == reference; ++i) {
        VideoSeqEntry& e = entryAt(i);
        // Taken before the shift, because the next entry has not moved yet and must be compared
        // with this one's old end.
        reference = e.end;
        shiftEntry(e, n, earlier);
    }
}

// Tells whether the butted run starting at k can move its end later by n without running into the
// next separate entry. On a conflict it returns 1, with n set to the overlap and k to the blocking
// entry. With a run ending at 100, a next start of 110 and n of 25, n becomes 15. Without a
// conflict both stay as they were.
std::int32_t CheckChainConflict(std::int32_t& k, std::int32_t& n, bool quiet) {
    if (k < 0 || k >= seqCount()) return 0;
    std::int32_t chainEnd = entryAt(k).end;
    std::int32_t i = k + 1;
    while (i < seqCount() && entryAt(i).start == chainEnd) chainEnd = entryAt(i++).end;
    if (i >= seqCount()) return 0;
    const std::int32_t b = entryAt(i).start;
    const std::int64_t reach = std::int64_t(chainEnd) + n;
    if (b >= reach) return 0;
    if (!quiet) ShowWarning("Seq Entry Conflict!\nOperation Cancelled.");
    n = inWord(reach - b);
    k = i;
    return 1;
}

// Tests the places the selected entries would land on. It returns 0 if they fit, perhaps after
// adjusting delta, 1 if the user declines to overwrite and 2 if the user agrees. The first pass
// measures overlaps and corrects delta by them, and the second checks the corrected delta, where
// any remaining overlap is a conflict.
std::int32_t CheckMoveConflict(std::int32_t& delta, bool copying, bool earlier) {
    bool conflict = false;
    for (int pass = 0; pass < 2 && !conflict; ++pass) {
        // How much further, and how much less far, the whole selection would have to move to clear
        // its neighbours. All selected entries share one delta, so needing both at once cannot be
        // solved.
        std::int64_t more = 0, less = 0;
        for (std::int32_t s = 0; s < seqCount() && !conflict; ++s) {
            const VideoSeqEntry& moved = entryAt(s);
            if (moved.selection != 1) continue;
            const std::int64_t d = std::int64_t(moved.end) - moved.start;
            std::int64_t f;
            if (!earlier) {
                f = std::int64_t(moved.start) + delta;
            } else if (delta >= moved.start) {
                f = 0;
                less = std::max(less, std::int64_t(delta) - moved.start);
            } else {
                f = std::int64_t(moved.start) - delta;
            }
            // A place past the timeline's last frame is no place.
            if (f + d > kTimelineEnd) {
                conflict = true;
                break;
            }
            // The first entry looked at that ends above f, and its neighbours.
            std::int32_t x = -1, previous = -1;
            for (std::int32_t i = 0; i < seqCount(); ++i) {
                if (ignoredInMove(entryAt(i), copying)) continue;
                if (entryAt(i).end > f) {
                    x = i;
                    break;
                }
                previous = i;
            }
            if (x < 0) continue;
            const VideoSeqEntry& X = entryAt(x);
            std::int32_t after = -1;
            for (std::int32_t i = x + 1; i < seqCount() && after < 0; ++i)
                if (!ignoredInMove(entryAt(i), copying)) after = i;
            // The place begins inside X, so the entry must land after X. Moving 0-10 later by 22
            // onto 20-30 puts it at 22, more becomes 8 and delta 30. It is a conflict if the place
            // ends before X does, or if the gap after X is too short for the entry.
            if (X.start <= f) {
                if (f + d < X.end || (after >= 0 && std::int64_t(X.end) + d > entryAt(after).start)) {
                    conflict = true;
                    break;
                }
                (earlier ? less : more) = std::max(earlier ? less : more, X.end - f);
            } else if (f + d > X.start) {
                // The place runs into X from the front, so the entry must end where X starts.
                // Moving 0-10 later by 15 towards 20-30 gives 15-25, less becomes 5 and delta 10.
                // The gap before X must hold the whole entry.
                const std::int64_t gapStart = previous >= 0 ? entryAt(previous).end : 0;
                if (X.end < f + d || X.start - gapStart < d) {
                    conflict = true;
                    break;
                }
                (earlier ? more : less) = std::max(earlier ? more : less, f + d - X.start);
            }
        }
        if (conflict) break;
        if (more == 0 && less == 0) return 0;
        if ((more > 0 && less > 0) || pass == 1 || delta + more < less) {
            conflict = true;
            break;
        }
        delta = inWord(delta + more - less);
    }
    plat::Point p{};
    plat::getCursorPos(p);
    const std::int32_t answer =
        ShowHostMessageBox("Entry Conflict...\n\nWould You Like To Insert And OverWrite Conflicting Entries?",
                           kWarningCaption, kBoxWarning, kButtonsYesNo, p.x, p.y);
    return answer == kAnswerYes ? 2 : 1;
}

// Moves or copies the selected entries by delta frames, a size without sign whose direction is in
// earlier. The caller gets back the delta really used. While it runs, selection 1 marks entries
// still to do, 3 an original already taken and 2 a new entry, so the loop ends when no 1 is left.
std::int32_t MoveEntries(std::int32_t& delta, bool earlier, bool copying, bool overwrite) {
    // A negative delta would also break the clamp in limitDelta, which needs its upper bound to be
    // no less than 0.
    if (delta < 0) return 1;
    // Moves earlier stop at 0: the delta is limited by the earliest selected
    // start; later ones by the latest selected end at the timeline's end.
    auto limitDelta = [&] {
        for (std::int32_t i = 0; i < seqCount(); ++i) {
            if (entryAt(i).selection != 1) continue;
            // With selected starts at 40 and 100 and an earlier move of 60, delta becomes 40 for
            // both, so the spacing between them is kept.
            const std::int64_t room = earlier ? entryAt(i).start : std::int64_t(kTimelineEnd) - entryAt(i).end;
            delta = inWord(std::clamp<std::int64_t>(room, 0, delta));
        }
    };
    limitDelta();
    if (!overwrite) {
        const std::int32_t checked = CheckMoveConflict(delta, copying, earlier);
        if (checked == 1) return 1;
        overwrite = checked == 2;
        // A delta the check widened, then overwriting, still stops there.
        limitDelta();
    }
    std::int32_t result = 0;
    for (;;) {
        std::int32_t i = -1;
        // Earlier moves take the first selected entry first and later moves the last one, so each
        // lands on ground its selected neighbour has already left.
        if (earlier) {
            for (std::int32_t j = 0; j < seqCount() && i < 0; ++j)
                if (entryAt(j).selection == 1) i = j;
        } else {
            for (std::int32_t j = seqCount() - 1; j >= 0 && i < 0; --j)
                if (entryAt(j).selection == 1) i = j;
        }
        if (i < 0) break;
        entryAt(i).selection = 3;
        // Held by value, since RemoveEntry slides other records into this slot. Mode 0 leaves a
        // gap, so the entries not moved stay in place.
        const VideoSeqEntry original = entryAt(i);
        if (!copying) RemoveEntry(i, 0, true);
        EntryDescription e;
        e.clip = original.clip;
        e.start = onTimeline(earlier ? std::int64_t(original.start) - delta : std::int64_t(original.start) + delta);
        e.selection = 2;
        e.word5 = -1;
        e.word6 = original.word6;
        e.word7 = original.word7;
        if (AddEntry(e, false, false, overwrite) != 0) {
            if (!copying) {
                // The refused entry goes back where it was, still selected.
                VideoSeqEntry back = original;
                back.selection = 1;
                if (GrowDataTable(kTableSeq, seqCount() + 1) == 0) insertAt(indexAt(back.start), back);
            } else {
                entryAt(i).selection = 1;
            }
            // The first refusal ends the move. Entries placed before it keep their new places, and
            // the marks are still cleaned up below.
            result = 1;
            break;
        }
    }
    for (std::int32_t j = 0; j < seqCount(); ++j) {
        std::int32_t& s = entryAt(j).selection;
        // Marks turn back into plain selection. Originals left by a copy lose it and the new
        // entries get it, so the selection follows the move.
        if (s == 3) s = 0;
        if (s == 2) s = 1;
    }
    entryLookupStale = 1;
    return result;
}

// Moves the entry under the current frame by one frame, if there is a free frame on that side.
// Neighbours are not pushed: a butted entry, or one at either end of the timeline, stays put.
void NudgeEntry(bool earlier) {
    const std::int32_t t = static_cast<std::int32_t>(currentFrame.load());
    const std::int32_t i = indexAt(t);
    if (i >= seqCount() || t < entryAt(i).start) return;
    VideoSeqEntry& e = entryAt(i);
    if (earlier) {
        if (e.start <= 0 || (i > 0 && entryAt(i - 1).end >= e.start)) return;
        --e.start;
        --e.end;
    } else {
        if (e.end == kTimelineEnd || (i + 1 < seqCount() && e.end >= entryAt(i + 1).start)) return;
        ++e.start;
        ++e.end;
    }
    entryLookupStale = 1;
    SeekTimelineFrame(currentFrame.load(), true);
    RefreshViewer();
    SendRequest(kRequestRedrawVideo, 0);
}

std::int32_t SplitSeqEntry(std::int32_t t, std::int32_t type, bool quiet) {
    if (seqCount() == 0) return 1;
    if (GrowDataTable(kTableSeq, seqCount() + 1) != 0) {
        ShowWarning("Max Seq Limit Reached!");
        return 1;
    }
    const std::int32_t i = indexAt(t);
    // A cut needs frames on both sides. A t on an entry's start, in a gap or past the last entry
    // returns 1, and RemoveRange uses that result to tell whether it made a new piece at its
    // start.
    if (i >= seqCount() || t <= entryAt(i).start) return 1;
    ClipDescription first;
    if (LoadClipQuery(entryAt(i).clip, first) != 0) return 1;
    if (!quiet) {
        static const char* const questions[] = {"Split Entry At Current Cursor Position?\nAre You Sure?",
                                                "Split And Remove Entry At Current Cursor Position?\nAre You Sure?",
                                                "Split And Delete Entry At Current Cursor Position?\nAre You Sure?"};
        if (askQuestion(questions[std::clamp(type, 0, 2)], kButtonsOkCancel) == kAnswerCancel) return 1;
    }
    const std::int32_t o = toFileFrames(std::int64_t(t) - entryAt(i).start, first.fileRate);
    std::int32_t own = entryAt(i).clip;
    // The clip record itself is trimmed below, and the trim shows wherever that clip is placed.
    // The split therefore goes on with the index left in own, and loads that clip again.
    MakeClipUnique(own, i, own);
    if (LoadClipQuery(own, first) != 0) return 1;
    ClipDescription second = first;
    // With entry 100-200 on file frames 0 to 49 at 15 fps in a 30 fps session, a split at 130
    // gives o = 15. The second clip starts at 15, the first ends at 14, and the entries become
    // 100-130 and 130-200.
    second.inFrame = inWord(std::int64_t(first.inFrame) + o);
    second.name = NameCopiedClip(first.name);
    second.placedFrame = -1;
    if (GrowDataTable(kTableClips, clipCount + 1) != 0) {
        ShowWarning("Max Clip Limit Reached!");
        return 1;
    }
    if (StoreClip(second) != 0) {
        ShowWarning("Trouble Storing Clip Data!");
        return 1;
    }
    // A split on the clip's first file frame (a file slower than the session)
    // leaves the first piece ending before it, held to a word as a trim's end is.
    clipTable[static_cast<std::size_t>(own)].outFrame = inWord(std::int64_t(second.inFrame) - 1);
    const std::int32_t end = entryAt(i).end;
    // The entry must end at t before AddEntry runs. AddEntry clears t to end through RemoveRange,
    // which calls this method again. With t now a boundary, those calls return at once instead of
    // splitting the entry a second time.
    entryAt(i).end = t;
    EntryDescription e;
    e.clip = second.index;
    e.start = t;
    e.word5 = -1;
    // The second piece ends where the entry did: its clip's length rescaled
    // could come out a frame longer, overwriting a butted follower's first frame.
    e.frames = inWord(std::int64_t(end) - t);
    AddEntry(e, true, false, true);
    // For types 1 and 2 it is the clip before the cut that is deleted. They differ in the mode
    // handed to DeleteClip.
    if (type == 1) DeleteClip(own, 0);
    if (type == 2) DeleteClip(own, 1);
    return 0;
}

// Trims or stretches entry k and moves its clip's in and out frames to match. A bound of -1 is
// left alone. The bounds are references because a stretch stops where the file does, and the
// caller reads back what was applied.
void SetEntryBounds(std::int32_t k, std::int32_t& s, std::int32_t& e) {
    if (k < 0 || k >= seqCount()) return;
    VideoSeqEntry& entry = entryAt(k);
    ClipDescription clip;
    if (LoadClipQuery(entry.clip, clip) != 0) return;
    VideoClipRecord& c = clipTable[static_cast<std::size_t>(entry.clip)];
    VideoFileRecord& f = fileTable[static_cast<std::size_t>(c.fileIndex)];
    const double r = f.frameRate;
    if (s != -1) {
        if (s < entry.start) {
            const std::int32_t m = toFileFrames(std::int64_t(entry.start) - s, r);
            if (c.inFrame < m) {
                // The in frame is file frames; the start stops where the file begins.
                s = onTimeline(std::int64_t(entry.start) - toTimelineFrames(std::max(c.inFrame, 0), r));
                c.inFrame = 0;
            } else {
                c.inFrame -= m;
            }
        } else if (s > entry.start) {
            c.inFrame = inWord(std::int64_t(c.inFrame) + toFileFrames(std::int64_t(s) - entry.start, r));
        }
        entry.start = s;
    }
    if (e != -1) {
        if (e < entry.end) {
            c.outFrame = inWord(std::int64_t(c.outFrame) - toFileFrames(std::int64_t(entry.end) - e, r));
        } else if (e > entry.end) {
            const std::int32_t oldOut = c.outFrame;
            // Held one below the largest word, so that the out frame + 1 taken for a still's
            // length cannot overflow.
            c.outFrame = std::int32_t(
                std::min<std::int64_t>(std::int64_t(oldOut) + toFileFrames(std::int64_t(e) - entry.end, r), kTimelineEnd - 1));
            if (c.outFrame >= f.totalFrames) {
                if (r == 0.0) {
                    f.totalFrames = c.outFrame + 1;  // a still stretches freely
                } else {
                    // With 50 file frames at 15 fps, an out frame of 44 and an entry end of 190 in
                    // a 30 fps session, 5 file frames remain. The end stops at 200 and the out
                    // frame at 49.
                    e = onTimeline(entry.end + std::int64_t(toTimelineFrames(std::int64_t(f.totalFrames) - oldOut - 1, r)));
                    c.outFrame = f.totalFrames - 1;
                }
            }
        }
        entry.end = e;
    }
    entryLookupStale = 1;
}

// Clears frames a up to but not including b and leaves a gap. Both edges are split first, so whole
// entries can then be removed. Clearing 30-60 from an entry 0-100 gives 0-30, 30-60 and 60-100,
// and the middle one goes.
void RemoveRange(std::int32_t a, std::int32_t b) {
    const bool splitAtA = SplitSeqEntry(a, 0, true) == 0;
    SplitSeqEntry(b, 0, true);
    // Clips of the removed pieces at the two edges. One piece can reach from a to b, and then both
    // name the same clip, so the use and state tests are made afresh for each.
    std::int32_t clipAtA = -1, clipEndingAtB = -1;
    for (std::int32_t i = 0; i < seqCount();) {
        const VideoSeqEntry& e = entryAt(i);
        if (e.start >= a && e.start < b) {
            if (e.start == a) clipAtA = e.clip;
            if (e.end == b) clipEndingAtB = e.clip;
            // The next entry slides into slot i, so i does not advance. What e refers to changes
            // as well, so its clip is read before this call.
            RemoveEntry(i, 0, true);
            continue;
        }
        ++i;
    }
    if (!splitAtA) return;
    // Only pieces the splits made are dropped; a clip still placed elsewhere stays.
    for (std::int32_t clip : {clipAtA, clipEndingAtB})
        if (clip >= 0 && ClipIsUnused(clip) && clipTable[static_cast<std::size_t>(clip)].state == kClipUsed)
            DeleteClip(clip, 0);
}

// Copies the entries between a and b from the current layer to the same frames of another,
// overwriting what is there. Equal marks mean the whole layer. Entries cut by a mark get a trimmed
// clip of their own, and whole ones share the source's clip.
void CopyMarkedToLayer(std::int32_t a, std::int32_t b, std::int32_t layer) {
    if (seqCount() == 0 || layer == currentLayer || layer < 0 || layer >= kLayerCount) return;
    if (a == b) {
        a = 0;
        b = std::numeric_limits<std::int32_t>::max();
    }
    const std::int32_t source = currentLayer;
    for (std::int32_t i = indexAt(a); i < layerCounts[source];) {
        // A copy, because AddEntry may grow tables while the values are still needed. The source
        // is read through its own layer number rather than through currentLayer, which is switched
        // for each AddEntry.
        const VideoSeqEntry e = layerTables[source][static_cast<std::size_t>(i)];
        if (e.start >= b) break;
        const std::int32_t front = e.start < a ? inWord(std::int64_t(a) - e.start) : 0;
        const std::int32_t back = e.end > b ? inWord(std::int64_t(e.end) - b) : 0;
        std::int32_t clip = e.clip;
        if (front > 0 || back > 0) {
            ClipDescription piece;
            if (LoadClipQuery(e.clip, piece) != 0) break;
            piece.inFrame = inWord(std::int64_t(piece.inFrame) + front);
            piece.outFrame = inWord(std::int64_t(piece.outFrame) - back);
            piece.name = NameCopiedClip(piece.name);
            if (GrowDataTable(kTableClips, clipCount + 1) != 0) {
                ShowWarning("Max Clip Limit Reached!");
                break;
            }
            if (StoreClip(piece) != 0) {
                ShowWarning("Trouble Storing Clip Data!");
                break;
            }
            clip = piece.index;
        }
        EntryDescription placed;
        placed.clip = clip;
        placed.start = std::max(e.start, a);
        placed.word5 = -1;
        placed.word6 = placed.start;
        // AddEntry works on the current layer, so the target is made current just for the call.
        // The source has to be restored before the next turn or an early exit.
        currentLayer = layer;
        AddEntry(placed, false, true, true);
        currentLayer = source;
        // This entry reached past b, so the marked range is used up.
        if (back > 0) break;
        ++i;
    }
    // Reached after an early break too, since entries placed before it have already changed the
    // target layer.
    entryLookupStale = 1;
    SendRequest(kRequestDrawLayer, videoTrack);
    SendRequest(kRequestModified, 0);
}

// Copies each selected entry to the same start on another layer, overwriting there. No clip is
// made, so both layers refer to the same one. An entry that AddEntry refuses is skipped and the
// rest go on.
void CopySelectedToLayer(std::int32_t layer) {
    if (seqCount() == 0 || layer == currentLayer || layer < 0 || layer >= kLayerCount) return;
    const std::int32_t source = currentLayer;
    for (std::int32_t i = 0; i < layerCounts[source]; ++i) {
        const VideoSeqEntry e = layerTables[source][static_cast<std::size_t>(i)];
        if (e.selection != 1) continue;
        EntryDescription placed;
        placed.clip = e.clip;
        placed.start = e.start;
        placed.word5 = -1;
        placed.word6 = e.start;
        currentLayer = layer;
        AddEntry(placed, false, true, true);
        currentLayer = source;
    }
    entryLookupStale = 1;
    SendRequest(kRequestDrawLayer, videoTrack);
    SendRequest(kRequestModified, 0);
}

void SelectLayer(std::int32_t layer) {
    if (layer == currentLayer || layer < 0 || layer >= kLayerCount) return;
    currentLayer = layer;
    entryLookupStale = 1;
    // The layer is already switched, so seqCount() below counts the new layer's entries.
    if (engineState.load() == 0) {
        SeekTimelineFrame(currentFrame.load(), true);
    } else if (engineState.load() == 1 && seqCount() == 0) {
        RefreshViewer();
    }
}

// Converts entry positions from the stamped rate to r, and ignores a rate of 0. From 30 to 25, an
// entry 30-60 becomes 25-50. Start and end go through the same arithmetic, so butted entries stay
// butted after rounding.
void RescaleEntries(double r) {
    if (r == 0.0 || r == entryStampRate) return;
    const double q = entryStampRate;
    entryStampRate = r;
    if (seqCount() == 0) return;
    for (std::int32_t i = 0; i < seqCount(); ++i) {
        VideoSeqEntry& e = entryAt(i);
        // Entries near the timeline's end stop there at a faster rate.
        e.start = static_cast<std::int32_t>(std::clamp(e.start * r / q, 0.0, double(kTimelineEnd)));
        e.end = static_cast<std::int32_t>(std::clamp(e.end * r / q, 0.0, double(kTimelineEnd)));
    }
    entryLookupStale = 1;
    if (viewerEditMode.load() == 0) SeekTimelineFrame(currentFrame.load(), true);
}

namespace {

// Fills the answer for index i, which may equal the count. The spare record is then read and
// pastEnd is 1. A missing previous entry gives 0 and a missing next one -1. beforeStart and
// atStart are left to the caller.
void fillQuery(std::int32_t i, VideoEntryQuery& q) {
    VideoSeqEntry& e = entryAt(i);
    q.index = i;
    q.entryWord = 0;
    // Points into the table itself, so inserting or erasing an entry before it puts another record
    // under the pointer.
    q.entry = &e.state;
    q.clip = e.clip;
    q.startFrame = e.start;
    q.endFrame = e.end;
    q.selection = e.selection;
    q.word5 = e.word5;
    q.word6 = e.word6;
    q.word7 = e.word7;
    q.prevStart = i > 0 ? entryAt(i - 1).start : 0;
    q.prevEnd = i > 0 ? entryAt(i - 1).end : 0;
    const bool last = i >= seqCount() || i + 1 >= seqCount();
    q.nextStart = last ? -1 : entryAt(i + 1).start;
    q.nextEnd = last ? -1 : entryAt(i + 1).end;
    q.pastEnd = i >= seqCount() ? 1 : 0;
    q.entryCount = seqCount();
}

}  // namespace

// In a gap the answer is the entry after it, with beforeStart set. With entries 0-10 and 20-30,
// frame 15 gives index 1 and beforeStart 1, and frame 20 gives atStart 1.
void FindEntryAt(std::int32_t t, VideoEntryQuery& q) {
    const std::int32_t i = indexAt(t);
    fillQuery(i, q);
    q.beforeStart = t < q.startFrame ? 1 : 0;
    q.atStart = t == q.startFrame ? 1 : 0;
}

std::int32_t QueryEntryByIndex(VideoEntryQuery& q) {
    if (seqCount() == 0) {
        q.index = 0;
        q.entryWord = 0;
        q.entry = &seqTable()[0].state;
        q.clip = q.startFrame = q.endFrame = q.word5 = q.word6 = -1;
        q.selection = q.word7 = 0;
        q.prevStart = q.prevEnd = 0;
        q.nextStart = q.nextEnd = -1;
        q.beforeStart = q.atStart = q.pastEnd = 1;
        q.entryCount = 0;
        return 1;
    }
    // An index outside the table, negative ones included, is answered as the place after the last
    // entry, with pastEnd set and still a return of 0. The return of 1 is for a layer with no
    // entries.
    const std::int32_t i = q.index < 0 || q.index >= seqCount() ? seqCount() : q.index;
    fillQuery(i, q);
    q.beforeStart = 0;
    q.atStart = 1;
    return 0;
}

}  // namespace ocellar
