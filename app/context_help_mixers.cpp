// The zone help of the four mixer views: the strip and control zone under the
// mouse are found as the mixers' own click handling finds them, and the
// zone's channel kind and parameter choose its text.
#include <cstdint>

#include "app/context_help.h"
#include "app/context_help_zones.h"
#include "app/input_state.h"
#include "app/skin_drawing.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"

namespace {

// A macro instead of a constant, because the texts below join it to their literals by writing it
// next to them, which works for string literals only. It opens with a blank line, so the sentence
// becomes a paragraph of its own at the end of a text.
#define HELP_AUTOMATED "\r\n\r\nThis setting may be automated."

// --- title strips and number zones --------------------------------------------------

struct MixerFrameTexts {
    // Each entry pairs a text with the topic that goes with it. beforeStrips hands over the first
    // two for the title strip, and locateZone uses the last one for the band above the strips.
    HelpZone close, titleBar, number;
};

// The name argument has to be a string literal, since it is pasted between other literals. A
// pointer or a constexpr variable would not compile here.
#define HELP_MIXER_CLOSE_BODY(name)                                                                              \
    "{Left-Clicking} in this zone closes the " name " window.\r\n\r\n{Right-Clicking} in this zone will lock/unlock " \
    "the " name " view and stop it from chasing channels as you move around the interface. A small padlock icon "   \
    "appears in this zone when the view is locked."
#define HELP_MIXER_NUMBER_BODY                                                                                    \
    "This zone shows the channel's number.\r\n\r\n{Left-Clicking} selects the channel; {Shift-Left-Clicking} and " \
    "{Ctrl-Left-Clicking} add channels to the selection, and the selected channels move together.\r\n\r\n"        \
    "{Right-Clicking} displays the channel menu."
// Builds all three entries of one mixer from its name and topic, so the wording of the four mixers
// can't drift apart. A change to one of the body macros reaches every mixer at once.
#define HELP_MIXER_FRAME_TEXTS(name, topic)                                                               \
    MixerFrameTexts {                                                                                     \
        {HELP_ZONE_TEXT(name " Close Zone", HELP_MIXER_CLOSE_BODY(name)), topic},                         \
            {HELP_ZONE_TEXT(name " TitleBar", HELP_TITLE_BAR_BODY), topic},                               \
            {HELP_ZONE_TEXT(name " Number Zone", HELP_MIXER_NUMBER_BODY), topic},                         \
    }

constexpr MixerFrameTexts kFullTexts = HELP_MIXER_FRAME_TEXTS("Full Mixer", kTopicFullMixerWindow);
constexpr MixerFrameTexts kZoomTexts = HELP_MIXER_FRAME_TEXTS("Zoom Mixer", kTopicZoomMixerWindow);
constexpr MixerFrameTexts kExplodedTexts = HELP_MIXER_FRAME_TEXTS("Exploded Mixer", kTopicExplodedMixerWindow);
constexpr MixerFrameTexts kWideTexts = HELP_MIXER_FRAME_TEXTS("Wide Mixer", kTopicWideMixerWindow);

// --- parameter tables ----------------------------------------------------------------------

// Parameters first to last in steps of step, on channels of one kind.
struct ParamRun {
    // A kind of -1 marks an unused slot. It matches nothing in practice, because both lookups run
    // only once the strip under the mouse is known to have a kind of 0 or more.
    std::int32_t kind;
    // Parameters are numbered separately for each kind, so a number means nothing without its
    // kind: 43 is the post effects switch on an input but the solo switch on a return.
    std::int32_t first;
    // Inclusive, so a run for a single parameter has the same value here and in first.
    std::int32_t last;
    // Lets one run pick the same control out of repeated groups. The run {kIn, 5, 17, 3} covers 5,
    // 8, 11, 14 and 17, which is one control in each of five groups of three parameters.
    std::int32_t step;
};

// Tests the kind and the inclusive range first, then whether the parameter falls on a step. With
// {kIn, 6, 18, 3}, parameter 9 is 3 past the start and matches, while 10 is 4 past it, leaves a
// remainder of 1 and is refused.
bool inRun(const ParamRun& r, std::int32_t kind, std::int32_t param) {
    if (r.kind != kind || param < r.first || param > r.last) return false;
    // The step test comes first so that a step of 0, as in the unused slots, never reaches the
    // remainder and divides by zero.
    return r.step <= 1 || (param - r.first) % r.step == 0;
}

// Short names to keep the table rows readable. MixerControlZoneHelp also treats kIn and kOut as
// the lowest and highest kinds, so the order of the underlying values matters.
constexpr std::int32_t kIn = kChannelInput, kRet = kChannelReturn, kOut = kChannelOutput;

// Whatever is neither an input nor a return gets the output topic, including a kind of -1. Callers
// therefore have to settle that the strip has a channel before asking.
HelpTopic consoleTopic(std::int32_t kind) {
    return kind == kIn ? kTopicRoutingSignalFlow : kind == kRet ? kTopicReturnAuxMaster : kTopicOutputModules;
}

// The Full mixer's zones; kHelpTopicCount as the topic means "by the channel's kind".
struct FullRow {
    // Never null in this table, unlike the text of a ControlRow; FullMixerZoneHelp passes it on
    // without a test.
    const char* text;
    // kHelpTopicCount is only a marker here and must be replaced through consoleTopic before the
    // section is looked up, as FullMixerZoneHelp does.
    HelpTopic topic;
    // Spare slots are written out as {-1, 0, 0, 0}. Left out, they would be filled with zeros, and
    // such a run matches parameter 0 on channels of kind 0.
    ParamRun runs[4];
};

// Searched from the top, and the first row that holds the kind and parameter wins. No kind and
// parameter pair appears in two rows, so the order is free now; a new row that overlaps an earlier
// one would be hidden by it for the shared parameters.
constexpr FullRow kFullRows[] = {
    {HELP_ZONE_TEXT("Full Mixer Solo Switch",
                    "{Left-Clicking} this switch solos the channel: only soloed channels are heard. {Left-Clicking} "
                    "it again releases the solo." HELP_AUTOMATED),
     kHelpTopicCount, {{kIn, 102, 102, 1}, {kRet, 43, 43, 1}, {kOut, 39, 39, 1}, {-1, 0, 0, 0}}},
    {HELP_ZONE_TEXT("Full Mixer Mute Switch",
                    "{Left-Clicking} this switch mutes and unmutes the channel." HELP_AUTOMATED),
     kHelpTopicCount, {{kIn, 103, 103, 1}, {kRet, 44, 44, 1}, {kOut, 40, 40, 1}, {-1, 0, 0, 0}}},
    {HELP_ZONE_TEXT("Full Mixer Fader",
                    "{Left-Dragging} the fader sets the channel's level; {Right-Clicking} it returns the level to 0 dB."
                    HELP_AUTOMATED),
     kHelpTopicCount, {{kIn, 106, 106, 1}, {kRet, 47, 47, 1}, {kOut, 36, 36, 1}, {-1, 0, 0, 0}}},
    {HELP_ZONE_TEXT("Full Mixer Aux Master Fader",
                    "{Left-Dragging} the fader sets the level of the aux send master that feeds this return."
                    HELP_AUTOMATED),
     kTopicReturnAuxMaster, {{kRet, 5, 5, 1}, {-1, 0, 0, 0}, {-1, 0, 0, 0}, {-1, 0, 0, 0}}},
    {HELP_ZONE_TEXT("Full Mixer Label Zone",
                    "This zone shows the channel's label.\r\n\r\n{Left-Clicking} in this zone lets you type a new label."),
     kTopicFullMixerWindow, {{kIn, 105, 105, 1}, {kRet, 4, 4, 1}, {kRet, 46, 46, 1}, {kOut, 35, 35, 1}}},
    {HELP_ZONE_TEXT("Full Mixer Meter Zones",
                    "{Left-Clicking} this zone displays a popup menu with options to clear meter peaks and choose what "
                    "the meters show."),
     kTopicMixerMenu, {{kIn, 107, 108, 1}, {kRet, 6, 7, 1}, {kRet, 48, 49, 1}, {kOut, 37, 38, 1}}},
    {HELP_ZONE_TEXT("Full Mixer Jump Zones",
                    "{Left-Clicking} one of these zones opens the Exploded mixer at that section of the channel."),
     kTopicFullMixerWindow, {{kIn, -1, -1, 1}, {kRet, -1, -1, 1}, {kOut, -1, -1, 1}, {-1, 0, 0, 0}}},
};

// The Zoom, Exploded and Wide mixers' controls. A null text marks the fader
// rows, whose title follows the zone's handler.
struct ControlRow {
    // When this is null, MixerControlZoneHelp must choose a text before showing the zone, because
    // several zones can carry the fader's parameter and the parameter alone can't tell them apart.
    const char* text;
    // There is no topic beside the runs as in FullRow: for these mixers the topic follows from the
    // channel's kind alone.
    ParamRun runs[4];
};

// A run holding one parameter: HELP_RUN1(kIn, 20) becomes {kIn, 20, 20, 1}.
#define HELP_RUN1(kind, p) {kind, p, p, 1}
// Fills a spare slot with a kind that no channel has. It has to be written out, since a slot left
// to default to zeros could match a real parameter.
#define HELP_NO_RUN {-1, 0, 0, 0}

// One table serves three mixers, so a change to a row shows in all of them. Repeated groups are
// covered by stepped runs: the aux sends take five parameters each from 44 to 73 on an input, so
// the pan row's {kIn, 44, 69, 5} holds 44, 49, 54, 59, 64 and 69, one for each of the six sends.
// Keep the start, end and step of sibling rows in line when a group changes.
constexpr ControlRow kControlRows[] = {
    {HELP_ZONE_TEXT("Mixer Input Source",
                    "{Left-Clicking} this zone displays a popup menu of the channel's sources: the MultiTrack or an "
                    "input device."),
     {HELP_RUN1(kIn, 0), HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Return Input Source",
                    "{Left-Clicking} this zone displays a popup menu of the return's sources: its aux bus or an input "
                    "device."),
     {HELP_RUN1(kRet, 8), HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Input Attenuator",
                    "{Left-Dragging} this control sets the gain of the channel's input before any processing."
                    HELP_AUTOMATED),
     {HELP_RUN1(kIn, 1), HELP_RUN1(kRet, 9), HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Phase Reverse Switch",
                    "{Left-Clicking} this switch steps through the phase modes: normal, left, right or both sides "
                    "reversed."),
     {HELP_RUN1(kIn, 2), HELP_RUN1(kRet, 10), HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Swap LR Switch", "{Left-Clicking} this switch swaps the left and right sides of the channel."),
     {HELP_RUN1(kIn, 3), HELP_RUN1(kRet, 11), HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Mono Switch",
                    "{Left-Clicking} this switch steps through the mono modes, from stereo to either side or both "
                    "sides summed."),
     {HELP_RUN1(kIn, 4), HELP_RUN1(kRet, 12), HELP_RUN1(kOut, 0), HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Eq Q (Bandwidth)",
                    "{Left-Dragging} this control sets how wide a range of frequencies the band acts on."
                    HELP_AUTOMATED),
     {{kIn, 5, 17, 3}, HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Eq Frequency",
                    "{Left-Dragging} this control sets the centre frequency of the band." HELP_AUTOMATED),
     {{kIn, 6, 18, 3}, HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Eq Gain",
                    "{Left-Dragging} this control cuts or boosts the band; {Right-Clicking} returns it to flat."
                    HELP_AUTOMATED),
     {{kIn, 7, 19, 3}, HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Eq HiCut",
                    "{Left-Dragging} this control sets the frequency above which the high cut filter removes the "
                    "signal." HELP_AUTOMATED),
     {HELP_RUN1(kIn, 20), HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Eq LoCut",
                    "{Left-Dragging} this control sets the frequency below which the low cut filter removes the "
                    "signal." HELP_AUTOMATED),
     {HELP_RUN1(kIn, 21), HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Eq HiCut Switch", "{Left-Clicking} this switch turns the high cut filter On and Off."),
     {HELP_RUN1(kIn, 22), HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Eq LoCut Switch", "{Left-Clicking} this switch turns the low cut filter On and Off."),
     {HELP_RUN1(kIn, 23), HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Eq Reset Switch", "{Left-Clicking} this switch returns the gain of every band to flat."),
     {HELP_RUN1(kIn, 24), HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Eq In/Out Switch",
                    "{Left-Clicking} this switch puts the equaliser in and out of the signal path."),
     {HELP_RUN1(kIn, 25), HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Dynamics Key",
                    "{Left-Clicking} this zone displays a popup menu of the key sources: the channel itself or "
                    "another input channel."),
     {HELP_RUN1(kIn, 26), HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Dynamics EqHi",
                    "{Left-Dragging} this control sets the high frequency limit of the key filter." HELP_AUTOMATED),
     {HELP_RUN1(kIn, 27), HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Dynamics EqLo",
                    "{Left-Dragging} this control sets the low frequency limit of the key filter." HELP_AUTOMATED),
     {HELP_RUN1(kIn, 28), HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Dynamics Key Listen Switch",
                    "{Left-Clicking} this switch lets you hear the filtered key signal instead of the channel."),
     {HELP_RUN1(kIn, 29), HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Dynamics Gate Attack",
                    "{Left-Dragging} this control sets how fast the gate opens." HELP_AUTOMATED),
     {HELP_RUN1(kIn, 30), HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Dynamics Gate Release",
                    "{Left-Dragging} this control sets how fast the gate closes." HELP_AUTOMATED),
     {HELP_RUN1(kIn, 31), HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Dynamics Gate Floor",
                    "{Left-Dragging} this control sets how far the closed gate lowers the signal." HELP_AUTOMATED),
     {HELP_RUN1(kIn, 32), HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Dynamics Gate Threshold",
                    "{Left-Dragging} this control sets the key level above which the gate opens." HELP_AUTOMATED),
     {HELP_RUN1(kIn, 33), HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Dynamics Gate On Switch", "{Left-Clicking} this switch turns the gate On and Off."),
     {HELP_RUN1(kIn, 34), HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Dynamics Gate Reverse Switch",
                    "{Left-Clicking} this switch reverses the gate, so that it closes above the threshold."),
     {HELP_RUN1(kIn, 109), HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Dynamics Compressor Attack",
                    "{Left-Dragging} this control sets how fast the compressor reacts to a rising level."
                    HELP_AUTOMATED),
     {HELP_RUN1(kIn, 35), HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Dynamics Compressor Release",
                    "{Left-Dragging} this control sets how fast the compressor lets go after the level falls."
                    HELP_AUTOMATED),
     {HELP_RUN1(kIn, 36), HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Dynamics Compressor Ratio",
                    "{Left-Dragging} this control sets how strongly the level above the threshold is reduced."
                    HELP_AUTOMATED),
     {HELP_RUN1(kIn, 37), HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Dynamics Compressor Threshold",
                    "{Left-Dragging} this control sets the key level above which the compressor acts." HELP_AUTOMATED),
     {HELP_RUN1(kIn, 38), HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Dynamics Gain",
                    "{Left-Dragging} this control sets the gain added after the dynamics." HELP_AUTOMATED),
     {HELP_RUN1(kIn, 39), HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Dynamics Compressor On Switch",
                    "{Left-Clicking} this switch turns the compressor On and Off."),
     {HELP_RUN1(kIn, 41), HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Pre Fx Switch",
                    "{Left-Clicking} this switch puts the effects patched before the fader in and out of the signal "
                    "path. {Right-Clicking} opens the FX Pre Patches view."),
     {HELP_RUN1(kIn, 42), HELP_RUN1(kRet, 13), HELP_RUN1(kOut, 1), HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Post Fx Switch",
                    "{Left-Clicking} this switch puts the effects patched after the fader in and out of the signal "
                    "path. {Right-Clicking} opens the FX Post Patches view."),
     {HELP_RUN1(kIn, 43), HELP_RUN1(kRet, 14), HELP_RUN1(kOut, 2), HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Final Res Fx Switch",
                    "{Left-Clicking} this switch puts the output's final resolution effects in and out of the signal "
                    "path. {Right-Clicking} opens the FX Final-Res Patches view."),
     {HELP_RUN1(kOut, 3), HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Aux Popup Menu",
                    "{Left-Clicking} this zone displays a popup menu that sets the six aux sends of the channel, or of "
                    "the selected channels, together."),
     {HELP_RUN1(kIn, -1), HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Aux-Send Pan",
                    "{Left-Dragging} this control sets where the channel is placed in the aux send's stereo image."
                    HELP_AUTOMATED),
     {{kIn, 44, 69, 5}, HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Aux-Send Level",
                    "{Left-Dragging} this control sets how much of the channel is sent to the aux bus." HELP_AUTOMATED),
     {{kIn, 45, 70, 5}, HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Aux-Send In Switch", "{Left-Clicking} this switch turns the aux send On and Off."),
     {{kIn, 46, 71, 5}, HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Aux-Send Post Fader Switch",
                    "{Left-Clicking} this switch takes the aux send after the channel's fader instead of before it."),
     {{kIn, 47, 72, 5}, HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Aux-Send Post Fx Switch",
                    "{Left-Clicking} this switch takes the aux send after the channel's effects instead of before "
                    "them."),
     {{kIn, 48, 73, 5}, HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Aux Master Out",
                    "{Left-Dragging} this control sets the master level of the aux bus that feeds this return."
                    HELP_AUTOMATED),
     {HELP_RUN1(kRet, 0), HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Out Assign Switch",
                    "{Left-Clicking} one of these switches routes the channel to that output, or the output to that "
                    "device pair."),
     {{kIn, 74, 97, 1}, {kRet, 15, 38, 1}, {kOut, 4, 27, 1}, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Output XY Pan Switch",
                    "{Left-Clicking} one of these switches makes this output one of the speakers of the XY pan."),
     {{kOut, 28, 33, 1}, HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer XY Pan",
                    "{Left-Dragging} in the pad places the channel between the XY pan speakers; {Right-Clicking} "
                    "returns it to the centre." HELP_AUTOMATED),
     {HELP_RUN1(kIn, 98), HELP_RUN1(kRet, 39), HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer XY Pan Sub",
                    "{Left-Dragging} this control sets how much of the channel feeds the sub output of the XY pan."
                    HELP_AUTOMATED),
     {HELP_RUN1(kIn, 99), HELP_RUN1(kRet, 40), HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer XY Pan Center",
                    "{Left-Dragging} this control sets how much of the channel feeds the centre speaker of the XY pan."
                    HELP_AUTOMATED),
     {HELP_RUN1(kIn, 100), HELP_RUN1(kRet, 41), HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer XY Pan In Switch",
                    "{Left-Clicking} this switch routes the channel through the XY pan instead of its stereo pan."),
     {HELP_RUN1(kIn, 101), HELP_RUN1(kRet, 42), HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer XY Pan Node Switch",
                    "{Left-Clicking} one of these switches turns that speaker of the XY pan On and Off for the "
                    "channel."),
     {{kIn, 110, 117, 1}, {kRet, 50, 57, 1}, HELP_NO_RUN, HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Solo Switch",
                    "{Left-Clicking} this switch solos the channel: only soloed channels are heard. {Left-Clicking} "
                    "it again releases the solo." HELP_AUTOMATED),
     {HELP_RUN1(kIn, 102), HELP_RUN1(kRet, 43), HELP_RUN1(kOut, 39), HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Mute Switch", "{Left-Clicking} this switch mutes and unmutes the channel." HELP_AUTOMATED),
     {HELP_RUN1(kIn, 103), HELP_RUN1(kRet, 44), HELP_RUN1(kOut, 40), HELP_NO_RUN}},
    {HELP_ZONE_TEXT("Mixer Pan",
                    "{Left-Dragging} this control places the channel between left and right; {Right-Clicking} "
                    "returns it to the centre." HELP_AUTOMATED),
     {HELP_RUN1(kIn, 104), HELP_RUN1(kRet, 3), HELP_RUN1(kRet, 45), HELP_RUN1(kOut, 34)}},
    {HELP_ZONE_TEXT("Mixer Label Zone",
                    "This zone shows the channel's label.\r\n\r\n{Left-Clicking} in this zone lets you type a new label."),
     {HELP_RUN1(kIn, 105), HELP_RUN1(kRet, 4), HELP_RUN1(kRet, 46), HELP_RUN1(kOut, 35)}},
    {nullptr, {HELP_RUN1(kIn, 106), HELP_RUN1(kRet, 5), HELP_RUN1(kRet, 47), HELP_RUN1(kOut, 36)}},
    {HELP_ZONE_TEXT("Mixer Meter Zones",
                    "{Left-Clicking} this zone displays a popup menu with options to clear meter peaks "),
     {{kIn, 107, 108, 1}, {kRet, 6, 7, 1}, {kRet, 48, 49, 1}, {kOut, 37, 38, 1}}},
    {HELP_ZONE_TEXT("Mixer Fader Taper",
                    "{Left-Dragging} the nodes of the taper shapes how the fader's travel maps to the level."),
     {HELP_RUN1(kIn, 118), HELP_NO_RUN, HELP_NO_RUN, HELP_NO_RUN}},
};

// Chosen for a fader row when the zone's handler is kStepZoneValue.
constexpr const char* kFaderStepText =
    HELP_ZONE_TEXT("Mixer Fader Inc/Dec Zone",
                   "{Left-Clicking} above or below the arrows in this zone will adjust the level in that direction one "
                   "unit at a time.");
// Chosen for a fader row when the zone's handler is kStartReadoutDrag.
constexpr const char* kFaderScrollText =
    HELP_ZONE_TEXT("Mixer Fader Scroll Zone",
                   "{Left-Dragging} up or down in this zone scrolls the level; the readout follows the mouse."
                   HELP_AUTOMATED);
// The fallback of the three: a fader row whose zone has any other handler gets this text, so a new
// kind of fader zone shows it until it is given its own case.
constexpr const char* kFaderText =
    HELP_ZONE_TEXT("Mixer Fader",
                   "{Left-Dragging} the fader sets the channel's level; {Right-Clicking} it returns the level to 0 dB."
                   HELP_AUTOMATED);

// A template because FullRow and ControlRow are unrelated types that share only a member called
// runs.
template <typename Row>
bool rowHolds(const Row& row, std::int32_t kind, std::int32_t param) {
    // All four slots are tried. An unused slot doesn't end the search, so a used one may follow
    // it.
    for (const ParamRun& r : row.runs)
        if (inRun(r, kind, param)) return true;
    return false;
}

// --- locating ---------------------------------------------------------------------------

struct MixerHelp {
    // Held by reference, as is texts below, so a MixerHelp must not outlive them. Each one here is
    // built for a single call, while the strip width and position are copies taken at that moment.
    const MixerViewState& view;
    const MixerFrameTexts& texts;
    // The table ends at the first entry of kind -1 or after capacity entries, whichever comes
    // first, so a completely full table needs no end mark.
    const MixerZone* zones;
    std::int32_t capacity;
    bool strips;                // Full and Zoom: a row of strips from firstStrip
    std::int32_t stripWidth;    // of a strip, or of the number band over the one strip
    // Not read when strips is set, which is why the Full and Zoom mixers pass 0.
    std::int32_t position;      // the strip shown (Exploded, Wide)
};

// Fills the shared hit values for one strip. A strip without a channel gives a negative
// hitChannel; the test keeps that from indexing channelKinds, and hitKind becomes -1, which
// locateZone checks later. Callers bound the position first.
void setHit(std::int32_t position) {
    hitStrip = position;
    hitChannel = ChannelAtStrip(position);
    hitKind = hitChannel >= 0 ? channelKinds[hitChannel] : -1;
}

// Lets each refusal in locateZone clear the old frame and return null in one statement, so that no
// exit for an empty spot leaves a stale frame behind.
const MixerZone* cleared() {
    ClearHelpZone();
    return nullptr;
}

// The zone under the mouse, or null after clearing the frame. Leaves the hit
// values as the mixer's own location does, without making the strip hot: the
// mouse operates nothing in help mode.
const MixerZone* locateZone(const MixerHelp& m, plat::Rect& frame) {
    const MixerViewState& v = m.view;
    const HelpView hv{v.hwnd, v.windowDc};
    // A damaged layout (no strip width) frames nothing.
    if (m.stripWidth <= 0) return cleared();
    // Stays 0 in the views with one strip, so the left edge worked out below is then simply the
    // strip origin.
    std::int32_t column = 0;
    if (m.strips) {
        // beforeStrips has already turned away points left of the origin. The unsigned type means
        // a negative distance would wrap to a huge value and give a slot far past the last strip
        // instead of a small negative one.
        const auto dx = static_cast<std::uint32_t>(mouseX - v.stripOriginX);
        // With an origin of 60, strips 80 wide and the mouse at 250, the distance is 190, the slot
        // is 2 and the remainder, 30, becomes hitX.
        const std::uint32_t slot = dx / static_cast<std::uint32_t>(m.stripWidth);
        // The slot must be one of the strips on view and must also lie within the mixer's
        // channels, since the row may be scrolled near its end. The sum is taken in 64 bits so
        // that an extreme firstStrip can't overflow before the last test refuses a negative one.
        if (slot >= static_cast<std::uint32_t>(v.stripCount) ||
            std::int64_t(v.firstStrip) + slot >= kMixerChannels || v.firstStrip < 0)
            return cleared();
        column = static_cast<std::int32_t>(slot);
        hitX = static_cast<std::int32_t>(dx % static_cast<std::uint32_t>(m.stripWidth));
        // The slot counts from the left edge of the view, so the first strip is added to get the
        // strip's position in the whole mixer.
        setHit(v.firstStrip + column);
    } else {
        // The position comes from the view's own state, so it is held to the channel range before
        // setHit uses it.
        if (m.position < 0 || m.position >= kMixerChannels) return cleared();
        hitX = mouseX - v.stripOriginX;
        setHit(m.position);
    }
    // Turns the window position into one inside the unscrolled strip, the coordinates in which the
    // zones are stored. With the mouse at 200, a scroll of 50 and an origin of 90, hitY is 160.
    hitY = mouseY + v.scrollY - v.stripOriginY;
    const std::int32_t left = v.stripOriginX + m.stripWidth * column;
    // Compares the raw mouse position, not hitY, because this band does not scroll with the strip:
    // after scrolling by 50, a point 10 above the origin has a hitY of 40 and would pass for part
    // of the strip. The test also precedes the one on hitKind, so the band gives its help over a
    // strip without a channel too.
    if (mouseY < v.stripOriginY) {
        ShowZone(hv, plat::Rect{left, titleBarHeight, left + m.stripWidth, v.stripOriginY}, 0, 0, m.texts.number);
        // Null here means that the help is already on show, so the caller has nothing to add. The
        // frame must not be cleared on this path.
        return nullptr;
    }
    // Without this, a strip with no channel would go on to search the table with a kind of -1, the
    // same value that marks the table's end.
    if (hitKind < 0) return cleared();
    // As unsigned values, negative offsets become very large and fail the right and bottom tests
    // below.
    const auto x = static_cast<std::uint32_t>(hitX), y = static_cast<std::uint32_t>(hitY);
    // The capacity is tested before the entry is read, so a table without an end mark is not read
    // past its last entry.
    for (std::int32_t i = 0; i < m.capacity && m.zones[i].kind != -1; ++i) {
        const MixerZone& z = m.zones[i];
        // Zones for all kinds of channel share one table, and their rectangles may overlap between
        // kinds, so the kind has to match before the position counts.
        if (z.kind != hitKind) continue;
        // Both edges belong to the zone, here and in the vertical test. Where two zones of a kind
        // share an edge, the earlier entry takes the point.
        if (x < static_cast<std::uint32_t>(z.left) || x > static_cast<std::uint32_t>(z.right)) continue;
        if (y < static_cast<std::uint32_t>(z.top) || y > static_cast<std::uint32_t>(z.bottom)) continue;
        // Copied into the shared zone because MixerControlZoneHelp reads the parameter and handler
        // from there and not from an argument.
        currentZone = z;
        // Reverses the step that produced hitY, taking zone coordinates back to the window. With
        // an origin of 90 and a scroll of 50 the shift is 40, so a zone whose top is 150 is framed
        // from 190.
        const std::int32_t dy = v.stripOriginY - v.scrollY;
        frame = plat::Rect{z.left + left, z.top + dy, z.right + left, z.bottom + dy};
        // Points at the shared copy, so the result holds only until the next zone is located.
        return &currentZone;
    }
    return cleared();
}

// What every mixer tests first: nothing left of or above the view or left of
// the strips; the title strip. True when the point needs the zone table.
bool beforeStrips(const MixerHelp& m) {
    // These tests run in this order because each settles the point for good: outside the view
    // there is nothing to show, and a hit on the title strip has already shown its help by the
    // time false is returned.
    if (MouseLeftOrAboveView()) return false;
    const MixerViewState& v = m.view;
    const HelpView hv{v.hwnd, v.windowDc};
    if (ShowTitleStripZone(hv, v.closeRect, v.titleBarRect, m.texts.close, m.texts.titleBar)) return false;
    // Gives locateZone its starting condition, a mouse position at or right of the strip origin.
    return mouseX >= v.stripOriginX;
}

// The path shared by the Zoom, Exploded and Wide mixers. locateZone must come before
// MixerControlZoneHelp, which depends on the hitKind and currentZone it leaves behind.
void controlZoneHelp(const MixerHelp& m) {
    if (!beforeStrips(m)) return;
    plat::Rect frame{};
    // The frame is filled in only when a zone is returned. Null covers both an empty spot and the
    // number band, and neither needs more work.
    if (locateZone(m, frame) == nullptr) return;
    MixerControlZoneHelp(frame, m.view.hwnd, m.view.windowDc);
}

}  // namespace

// Locates the zone as the other mixers do but searches its own table, whose rows can name a topic,
// so it does not go through controlZoneHelp.
void FullMixerZoneHelp() {
    const MixerHelp m{fullMixerView, kFullTexts, FullMixerClickZones, kFullZoneCapacity, true, fullMixerStripWidth, 0};
    if (!beforeStrips(m)) return;
    plat::Rect frame{};
    const MixerZone* zone = locateZone(m, frame);
    if (zone == nullptr) return;
    for (const FullRow& row : kFullRows) {
        if (!rowHolds(row, hitKind, zone->param)) continue;
        // The marker is swapped for the topic of the channel's kind before the lookup. A mute
        // switch on a return thus leads to kTopicReturnAuxMaster, while a label leads to
        // kTopicFullMixerWindow on every kind.
        const HelpSection& s = SectionOf(row.topic == kHelpTopicCount ? consoleTopic(hitKind) : row.topic);
        ShowHelpZone(frame, fullMixerView.hwnd, fullMixerView.windowDc, 0, 0, row.text, s.more, s.topic);
        return;
    }
}

// The MixerHelp is a temporary that lasts until the call ends, which is long enough because
// nothing keeps a reference to it.
void ZoomMixerZoneHelp() {
    controlZoneHelp(
        MixerHelp{zoomMixerView, kZoomTexts, ZoomMixerClickZones, kZoomZoneCapacity, true, zoomMixerStripWidth, 0});
}

// Borrows the zone table and strip width of the Zoom mixer, so a change to that layout moves the
// help zones here as well. Only one strip is shown, the one given by the view's channel.
void ExplodedMixerZoneHelp() {
    controlZoneHelp(MixerHelp{explodedMixerView, kExplodedTexts, ZoomMixerClickZones, kZoomZoneCapacity, false,
                              zoomMixerStripWidth, explodedMixerView.channel});
}

// Has a zone table of its own, though its limit is the Zoom mixer's capacity. The client width
// stands in for the strip width, so the number band spans the window, and a window with no width
// is refused by locateZone.
void WideMixerZoneHelp() {
    controlZoneHelp(MixerHelp{wideMixerView, kWideTexts, WideMixerClickZones, kZoomZoneCapacity, false,
                              wideMixerView.clientRect.width(), wideMixerView.position});
}

// Takes only the frame and the window from its caller; the channel's kind and the zone come from
// hitKind and currentZone, which must already describe the same zone. A parameter that no row
// holds shows nothing.
void MixerControlZoneHelp(const plat::Rect& frame, plat::WindowH view, plat::DcH dc) {
    // Keeps kinds outside the three known ones away from consoleTopic, which would give them the
    // output topic.
    if (hitKind < kIn || hitKind > kOut) return;
    for (const ControlRow& row : kControlRows) {
        if (!rowHolds(row, hitKind, currentZone.param)) continue;
        const char* text = row.text;
        // Only the fader row gets here. For parameter 106 on an input, the handler decides between
        // the arrows, the scrolling readout and the fader itself.
        if (text == nullptr) {
            text = currentZone.handler == kStepZoneValue      ? kFaderStepText
                   : currentZone.handler == kStartReadoutDrag ? kFaderScrollText
                                                              : kFaderText;
        }
        const HelpSection& s = SectionOf(consoleTopic(hitKind));
        ShowHelpZone(frame, view, dc, 0, 0, text, s.more, s.topic);
        return;
    }
}
