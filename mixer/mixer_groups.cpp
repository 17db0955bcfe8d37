// Channels selected for grouping, the gang they form for a change, and the
// thirty-two named groups that store and recall selections for the mixer and
// the MultiTrack.
#include <cstdio>
#include <cstring>

#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_popup.h"
#include "mixer/mixer_views.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messages.h"
#include "platform/ui/metrics.h"
#include "session/text_fields.h"
#include "views/multitrack.h"

// The console keeps its selection per channel in mixerSelection with a running count, while the
// MultiTrack keeps its own in trackSelection. The mouse works in strip positions, so each toggle
// maps the position to a channel through ChannelAtStrip, and channel-based selection maps back
// through GetMixerViewIndex to draw the mark. The popup menu turns an item number into a group or
// a kind, and the modifier keys decide whether a group is stored, recalled or added.
// CollectSelectedChannels turns the console selection into the list of strips that follow a
// change.
MixerGroups mixerGroups{};
std::int32_t mixerSelection[kMixerChannels]{};
std::int32_t selectedChannelCount{};
std::int32_t selectionLastStrip = -1;
std::int32_t selectionAnchor = -1;
std::int32_t selectionDragActive{};

namespace {

// Indexed by the menu's kind, which is one higher than ChannelKind: 0 is every channel, 1 inputs,
// 2 returns, 3 outputs. The end is exclusive, so kind 2 covers 48 to 53.
constexpr std::int32_t kKindFirst[4] = {0, 0, 48, 54};
constexpr std::int32_t kKindEnd[4] = {66, 48, 54, 66};

// A channel already selected must return early: the mark is drawn by inversion, so a second pass
// would wipe it and count the channel twice.
void SelectChannel(std::int32_t channel) {
    if (mixerSelection[channel] != 0) return;
    mixerSelection[channel] = 1;
    ++selectedChannelCount;
    InvertSelectionMark(GetMixerViewIndex(channel));
}

// The track selections are kept per track; their marks are drawn at the track's row.
void SelectTrack(std::int32_t track, bool label) {
    std::int32_t* words = label ? trackSelection.labelSelected : trackSelection.numberSelected;
    if (words[track] != 0) return;
    words[track] = 1;
    // The word and the count change whatever the row is; a row of 68 or more only goes without a
    // mark.
    const std::int32_t row = FindTrackRow(track);
    if (label) {
        ++trackSelection.labelCount;
        if (row < 68) InvertTrackLabelZone(row);
    } else {
        ++trackSelection.numberCount;
        if (row < 68) InvertTrackNumberZone(row);
    }
}

// textBuffer carries the old name into the prompt and the typed one back out. Any non-zero answer
// leaves the stored name as it was.
void AskGroupName(std::int32_t group) {
    std::snprintf(noticeTitle, sizeof noticeTitle, "Enter Group Name...");
    noticeText[0] = '\0';
    std::snprintf(textBuffer, sizeof textBuffer, "%s", mixerGroups.names[group]);
    plat::Point at{};
    plat::getCursorPos(at);
    const plat::Rect area = plat::workArea();
    plat::Rect r{at.x, at.y, at.x + 400, at.y + 80};
    // The 400 by 80 box starts at the cursor and is moved, not shrunk, at an edge: with a work
    // area ending at 1920 and the cursor at 1700, it spans 1520 to 1920. Left and top are tested
    // last, so they win if the area is smaller than the box.
    if (r.right > area.right) r = {area.right - 400, r.top, area.right, r.bottom};
    if (r.bottom > area.bottom) r = {r.left, area.bottom - 80, r.right, area.bottom};
    if (r.left < area.left) r = {area.left, r.top, area.left + 400, r.bottom};
    if (r.top < area.top) r = {r.left, area.top, r.right, area.top + 80};
    if (PromptForText(&r, mainHwnd, 47, 0) != 0) return;
    std::memset(mixerGroups.names[group], 0, sizeof mixerGroups.names[group]);
    CopyTextField(mixerGroups.names[group], sizeof mixerGroups.names[group], textBuffer, sizeof textBuffer);
}

}  // namespace

void InvertSelectionMark(std::int32_t position) {
    if (position < 0 || position >= kMixerChannels) return;
    InvertMixerSelectionMarks(position);
}

void ToggleChannelSelection(std::int32_t position) {
    const std::int32_t channel = ChannelAtStrip(position);
    if (channel < 0) return;
    if (mixerSelection[channel] != 0) {
        mixerSelection[channel] = 0;
        --selectedChannelCount;
    } else {
        mixerSelection[channel] = 1;
        ++selectedChannelCount;
    }
    InvertSelectionMark(position);
}

// Runs repeatedly while the button is held. A strip toggles only when it differs from
// selectionLastStrip, otherwise resting on it would flip it back and forth.
void SelectMixerChannelsByMouse(std::int32_t dragging) {
    const std::int32_t g = LocateMixerSelectionStrip();
    if (g >= 0 && g != selectionLastStrip) {
        ToggleChannelSelection(g);
        // Toggles the strips strictly between the two ends: from 3 to 7 it takes 4, 5 and 6, as 7
        // was toggled just before. The ends must differ, or the loop would step away from g and
        // not meet it; both calls below ensure that.
        auto walk = [g](std::int32_t from) {
            const std::int32_t step = g > from ? 1 : -1;
            for (std::int32_t s = from + step; s != g; s += step) ToggleChannelSelection(s);
        };
        // Alt spans from the strip where the previous drag ended; without it, a running drag fills
        // in strips the mouse jumped over between two calls.
        if (IsKeyDown(plat::kVkMenu) != 0 && selectionAnchor != -1 && selectionAnchor != g) walk(selectionAnchor);
        else if (selectionDragActive != 0 && selectionLastStrip != -1) walk(selectionLastStrip);
        selectionLastStrip = g;
        selectionDragActive = 1;
    }
    ScrollMixerSelectionEdge(dragging);
}

void EndMixerSelectionDrag() {
    // A drag that touched no strip keeps the earlier anchor.
    if (selectionLastStrip != -1) selectionAnchor = selectionLastStrip;
    selectionLastStrip = -1;
    selectionDragActive = 0;
}

void ClearMixerChannelSelection() {
    for (std::int32_t& s : mixerSelection) s = 0;
    selectedChannelCount = 0;
    RedrawMixerNameBars();
}

// Builds the gang for a change on this channel. It stays empty when Alt is held or the channel
// itself is not selected; otherwise it lists the selected channels of the same kind, the leader
// included, as strip positions. The list has one slot beyond the channel count, so the closing -1
// fits even in the fullest case.
void CollectSelectedChannels(std::int32_t channel) {
    groupGangCount = 0;
    groupGangList[0] = -1;
    if (channel < 0 || channel >= kMixerChannels) return;
    if (IsKeyDown(plat::kVkMenu) != 0 || mixerSelection[channel] == 0) return;
    std::int32_t n = 0;
    for (std::int32_t c = 0; c < kMixerChannels; ++c)
        if (mixerSelection[c] != 0 && channelKinds[c] == channelKinds[channel]) groupGangList[n++] = GetMixerViewIndex(c);
    groupGangList[n] = -1;
    groupGangCount = n;
}

void ShowGroupMenu(std::int32_t forMultiTrack) {
    MixerPopup popup = BeginMixerPopup();
    for (std::int32_t g = 0; g < 32; ++g) {
        char text[64];
        std::snprintf(text, sizeof text, "Group %02d: %s", g + 1, mixerGroups.names[g]);
        AddMixerPopupItem(popup, 10000 + g, text);
    }
    AddMixerPopupItem(popup, 13600, "Select All", false, false, true);
    AddMixerPopupItem(popup, 13602, "Select All Inputs");
    AddMixerPopupItem(popup, 13604, "Select All Returns");
    AddMixerPopupItem(popup, 13606, "Select All Outputs");
    AddMixerPopupSeparator(popup);
    AddMixerPopupItem(popup, 13608, "Clear All Groups");
    AddMixerPopupSeparator(popup);
    const std::int32_t chosen = TrackMixerPopup(popup, 4, 4);
    // Group items are 10000 to 10031. The kind items step by two, so 13604 gives (13604 - 13600) /
    // 2 = 2, the returns.
    if (chosen >= 10000 && chosen < 10032) SelectMixerGroup(chosen - 10000, forMultiTrack);
    else if (chosen >= 13600 && chosen <= 13606 && chosen % 2 == 0) SelectAllChannelsOfKind((chosen - 13600) / 2, forMultiTrack);
    else if (chosen == 13608) ClearMixerGroups(1);
}

// Shift stores the current selection in the group and asks for its name. Without Shift the group
// is recalled: it replaces the selection, or adds to it when Ctrl is held. For the MultiTrack, Alt
// recalls into the label selection instead of the number selection.
void SelectMixerGroup(std::int32_t group, std::int32_t forMultiTrack) {
    if (group < 0 || group >= 32) return;
    std::int32_t* members = mixerGroups.members[group];
    const bool shift = IsKeyDown(plat::kVkShift) != 0;
    const bool ctrl = IsKeyDown(plat::kVkControl) != 0;
    if (shift) {
        // A group has 68 slots for the tracks but the mixer has 66 channels, so the bound check
        // keeps the read inside mixerSelection and slots 66 and 67 become 0.
        for (std::int32_t t = 0; t < 68; ++t)
            members[t] = forMultiTrack != 0 ? (trackSelection.numberSelected[t] != 0 ? 1 : 0)
                                            : (t < kMixerChannels && mixerSelection[t] != 0 ? 1 : 0);
        AskGroupName(group);
        return;
    }
    if (forMultiTrack == 0) {
        if (!ctrl) {
            for (std::int32_t& s : mixerSelection) s = 0;
            selectedChannelCount = 0;
            RedrawMixerNameBars();
        }
        for (std::int32_t c = 0; c < kMixerChannels; ++c)
            if (members[c] != 0) SelectChannel(c);
        return;
    }
    const bool label = IsKeyDown(plat::kVkMenu) != 0;
    if (!ctrl) label ? ClearTrackLabelSelections() : ClearTrackNumberSelections();
    for (std::int32_t t = 0; t < 68; ++t)
        if (members[t] != 0) SelectTrack(t, label);
}

// Adds to whatever is selected already, with no clearing first. In the MultiTrack, kind 0 takes
// all 68 tracks, not just the 66 that kKindEnd would allow.
void SelectAllChannelsOfKind(std::int32_t kind, std::int32_t forMultiTrack) {
    if (kind < 0 || kind > 3) return;
    if (forMultiTrack == 0) {
        for (std::int32_t c = kKindFirst[kind]; c < kKindEnd[kind]; ++c) SelectChannel(c);
        return;
    }
    const bool label = IsKeyDown(plat::kVkMenu) != 0;
    for (std::int32_t t = 0; t < 68; ++t)
        if (kind == 0 || (t >= kKindFirst[kind] && t < kKindEnd[kind])) SelectTrack(t, label);
}

void ClearMixerGroups(std::int32_t ask) {
    if (ask != 0 && ShowMessageBox(mainHwnd, "Clear All Mixer Groups?\nAre You Sure?", "WARNING!", kBoxWarningFlags,
                                   kBoxOkCancel, -1, -1) != kAnswerOk)
        return;
    // Members and names go together; the current selections are not touched.
    std::memset(&mixerGroups, 0, sizeof mixerGroups);
}
