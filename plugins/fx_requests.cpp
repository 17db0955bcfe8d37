// The requests modules send with "ZunFxExecuteFunction": each runs on the
// user-interface thread inside the main window procedure, takes its arguments
// from the block and answers in it. Codes not listed do nothing.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/fkey_layouts.h"
#include "app/input_state.h"
#include "app/main_window.h"
#include "app/interface_kit.h"
#include "app/main_menu.h"
#include "app/program_resources.h"
#include "app/text_helpers.h"
#include "app/view_management.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "plugins/fx_modules.h"
#include "plugins/module_hosts.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/session_tables.h"
#include "session/snap_grid.h"
#include "session/sound_files.h"
#include "session/undo.h"
#include "sync/control_track.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"
#include "platform/ui/window.h"
#include "views/multitrack.h"

// Answers numbered requests from modules through one shared block, fxCallBlock. ExecuteFxFunction
// gets the request number and one value, reads further arguments from the block's reqArg and
// reqText fields and writes answers back there; its own return value is 0 whatever happens, so a
// module has to look in the block for a result. FillFxCallBlock copies host state such as the
// view, marks, SMPTE start and tempo into the same block, one group per call. Locates and tempo
// changes go through one shared helper each, so that the displays that depend on them follow.
std::int32_t videoViewerShown = 0;
std::int32_t midiModuleShown = 0;
// A count, not a flag: two hold requests need two releases before it is back at 0.
std::int32_t viewRedrawHold = 0;

namespace {

constexpr std::uint32_t kMenuVideoTrack = 40239;
constexpr std::uint32_t kMenuMidiModule = 40268;

FxCallBlock& b = fxCallBlock;

// The slots are untyped pointers and may be null, so callers test the result before using it as a
// string.
const char* text(std::int32_t i) { return static_cast<const char*>(b.reqText[i]); }

// Editing modes in which a locate is taken while the engine runs.
bool locateAllowedNow() {
    if (engineRunning == 0) return true;
    // Loaded once, so both comparisons below judge the same state even if the engine changes it
    // meanwhile.
    const std::int32_t s = engineState.load();
    return s == kEngineLiveInput || s == kEngineRecordReady;
}

// Does no range check of its own; the request cases test the position first. The play start and
// the cursor move together, and before the calls below, which are given mtCursor.cursor.
void locate(std::uint32_t position) {
    mtCursor.playStart = mtCursor.cursor = position;
    FocusView(mtView.hwnd);
    keyFocusView = mtView.hwnd;
    UpdateMtCursor();
    ShowPosition(mtCursor.cursor, sessionSampleRate, 1, 0, 0);
    RefreshAutomationState(mtCursor.cursor, 0);
    SelectCtrlTrackEntriesAt(mtCursor.cursor, 0);
}

// Runs after the caller has taken in the new tempo and set tempoPositionOffset.
void tempoUpdate() {
    ComputeTempoScale(&tempoSegment);
    RetimeTempoMap(&tempoSegment);
    // When mode 2 is already on there is no switch to bring the new tempo onto the displays, so a
    // redraw is forced. From another mode the request also changes the time display to mode 2.
    if (timeDisplayMode == 2) ForceRedrawTimeDisplays();
    else SetTimeDisplayMode(2);
    NotifyFxTempo(0);
}

void soloRequest(std::int32_t on) {
    const std::int32_t channel = b.requestTrack;
    if (channel < 0 || channel >= kMixerChannels) return;
    // The solo parameter has a different number for each kind of channel, and channelKinds may be
    // indexed here because the range was checked just above.
    const std::int32_t param = channelKinds[channel] == kChannelInput ? kInParamSolo
                               : channelKinds[channel] == kChannelReturn ? 43
                                                                          : 39;
    // Reduced to 0 or 1 because the value is stored and sent out as it stands: 5 and -1 both
    // become 1.
    const std::int32_t value = on != 0 ? 1 : 0;
    SetMixerParam(0, channel, param, value, 0, 1, 0);
    // The solo functions take the index in the mixer view, while the parameter, redraw and
    // control-output calls take the channel number itself.
    if (value != 0) SoloChannelOn(GetMixerViewIndex(channel));
    else SoloChannelOff(GetMixerViewIndex(channel));
    RedrawMixerParam(channel, param);
    PostCtrlOut(0, channel, param, value);
}

// Slots of reqText: 0 the rectangle, 1 the title, 2 the message, 3 the starting text, which is
// also where the edited text goes. The prompt's result is left in reqArg3.
void promptRequest() {
    plat::Rect rect{};
    // Works on a copy, so moving the prompt off a monitor seam leaves the module's rectangle
    // unchanged. Without one the rectangle is all zero.
    if (b.reqText[0] != nullptr) std::memcpy(&rect, b.reqText[0], sizeof rect);
    // The "%s" format keeps a percent sign in the module's text from being read as a conversion,
    // and the sizes cut long texts to the host's buffers.
    std::snprintf(noticeTitle, sizeof noticeTitle, "%s", text(1) != nullptr ? text(1) : "");
    std::snprintf(noticeText, sizeof noticeText, "%s", text(2) != nullptr ? text(2) : "");
    std::snprintf(textBuffer, sizeof textBuffer, "%s", text(3) != nullptr ? text(3) : "");
    std::int32_t x = rect.left, y = rect.top;
    AvoidMonitorSeam(&rect, &x, &y, rect.width(), rect.height());
    // One byte is kept for the terminator, and a negative length becomes 0, which hands back an
    // empty string.
    const std::int32_t length = std::clamp(b.reqArg1, 0, static_cast<std::int32_t>(sizeof textBuffer) - 1);
    b.reqArg3 = PromptForText(&rect, static_cast<plat::WindowH>(b.reqArg0), length, b.reqArg2);
    // The module's text buffer holds what it allowed, and its end.
    if (b.reqText[3] != nullptr) {
        // With a length of 8 and 12 characters typed, n is 8 and the terminator goes to index 8,
        // so the module's buffer needs length + 1 bytes.
        const std::size_t n = std::min(std::strlen(textBuffer), static_cast<std::size_t>(length));
        std::memcpy(b.reqText[3], textBuffer, n);
        static_cast<char*>(b.reqText[3])[n] = '\0';
    }
    UpdateAllViews();
}

void setTempoRequest() {
    TakeTempoWords(b.reqArg0, b.reqArg1, b.reqArg2, b.reqArg3);
    // Set before tempoUpdate, so the retiming and the notice to the modules come after both the
    // tempo and its offset are in place.
    tempoPositionOffset = b.reqArg4;
    tempoUpdate();
}

void setTempoMapRequest() {
    if (b.reqText[0] == nullptr) return;
    // A negative count becomes 0 and a large one stops at kFxTempoMapRows; the module's table must
    // hold the number of rows it states, up to that limit.
    const std::int32_t rows = std::clamp(b.reqArg0, 0, kFxTempoMapRows);
    TakeTempoMapRows(static_cast<const std::uint8_t*>(b.reqText[0]), rows);
    tempoPositionOffset = b.reqArg4;
    tempoUpdate();
}

// The channel count of the region the entry names; 1 when it cannot be read.
std::int32_t entryChannels(const MtEntryCursor& at) {
    // Follows the chain from entry to region to sound file, where a nonzero result from either
    // lookup means it failed.
    RegionInfo region{};
    region.index = at.region;
    if (at.region < 0 || GetRegionInfo(&region) != 0) return 1;
    SoundFileInfo file{};
    file.index = region.file;
    if (GetSoundFileInfo(&file) != 0) return 1;
    // Anything but 2 counts as one channel, because the lane layout knows just a single and a
    // double form.
    return file.channels == 2 ? 2 : 1;
}

// The MultiTrack lane words of the hot row (from the first shown row when the
// hot row lies above them), valid only while it shows the cursor inside an entry.
void fillMtLanes() {
    std::int32_t* w = b.mtLanes;
    const std::int32_t hotRow = hotTrack.hotRow;
    const std::int32_t first = mtView.topRow;
    const std::int32_t row = hotRow < first ? first : hotRow;
    // With rowsTopY 100, topRow 4, row 6 and rowHeight 50 the row starts at 100 + 2 * 50 = 200, so
    // the lane runs from 204 to 246 after the 4-pixel margins.
    const std::int32_t rowTop = mtView.rowsTopY + (row - first) * mtView.rowHeight;
    const std::int32_t top = rowTop + 4;
    const std::int32_t bottom = rowTop + mtView.rowHeight - 4;
    // Uses the hot row itself, clamped to the table, not the row moved into view above. For a hot
    // row above the first shown one, track and geometry therefore differ, and the valid word is 0.
    const std::int32_t track = trackOrder[std::clamp(hotRow, 0, kMtTrackCount - 1)];
    MtEntryCursor at{};
    // The low two bits of trackLayer give the layer, 0 to 3.
    FindMtEntryAt(static_cast<std::int32_t>(trackLayer[track] & 3), track, mtCursor.cursor, &at);
    const bool inEntry = at.pastEnd == 0 && at.beforeStart == 0 && at.entry != nullptr;
    const std::int32_t channels = inEntry ? entryChannels(at) : 1;
    // A lane squeezed to nothing still divides by at least one pixel.
    const std::int32_t h = std::max(bottom - top, 1);
    const std::int32_t scale = b.hotWaveformScale;
    if (channels == 1) {
        // The + 1 rounds up, so a sample as large as the scale stays inside its half. With scale
        // 32768 and h 42 the divisor is 2 * (780 + 1) = 1562, and 32768 / 1562 gives 20 of the 21
        // pixels beside the centre. It also keeps the divisor at 2 for a scale of 0.
        w[kMtLaneDivisor] = 2 * (scale / h + 1);
        w[kMtLaneCentre1] = w[kMtLaneCentre2] = top + h / 2;
        w[kMtLaneBottom1] = bottom;
    } else {
        // Each channel has half the height, so the divisor doubles. For the lane from 204 to 246,
        // h is 42: the centres are 214 and 236, and the first channel ends at 225.
        w[kMtLaneDivisor] = 4 * (scale / h + 1);
        w[kMtLaneCentre1] = top + h / 4;
        w[kMtLaneCentre2] = bottom - h / 4;
        w[kMtLaneBottom1] = top + h / 2;
    }
    w[kMtLaneTop] = top;
    w[kMtLaneBottom] = bottom;
    w[kMtLaneLeft] = mtView.lanesLeftX;
    w[kMtLaneRight] = mtView.rowsRect.right;
    w[kMtLaneZero] = 0;
    w[kMtLaneHotTrack] = track;
    w[kMtLaneCursor] = static_cast<std::int32_t>(mtCursor.cursor);
    w[kMtLaneOrigin] = static_cast<std::int32_t>(mtView.originSample);
    const bool shown = mtView.hwnd != 0 && plat::isWindowVisible(mtView.hwnd);
    // The other words are written even when this one is 0, so a reader must test it first. With
    // first row 4 and 10 visible rows, hot rows 4 to 13 can qualify.
    w[kMtLaneValid] =
        engineRunning == 0 && hotRow >= first && hotRow < first + mtView.visibleRows && shown && inEntry ? 1 : 0;
}

// Writes straight into the caller's two fields, so groups 1 and 5 report the same marks.
std::int32_t marked(std::uint32_t& begin, std::uint32_t& end) {
    begin = mtMarks.markBegin;
    end = mtMarks.markEnd;
    return 0;
}

}  // namespace

// Gives 0 for a group it knows and returns an unknown type unchanged; type 0 is unknown too, yet
// also gives 0. The block-info request drops this result.
std::int32_t FillFxCallBlock(std::int32_t type) {
    switch (type) {
    case 1:
        b.mtWindow = mtView.hwnd;
        b.sampleRate = static_cast<std::int32_t>(sessionSampleRate);
        b.bitsPerSample = static_cast<std::int32_t>(sessionBits);
        b.mtSamplesPerPixel = static_cast<std::int32_t>(mtView.samplesPerPixel);
        marked(b.markBegin, b.markEnd);
        fillMtLanes();
        // The SoundFile view's group comes with that view; until then it is not valid.
        b.sfLanes[(396 - 320) / 4] = 0;
        break;
    case 2:
        b.smpteStartHours = smpteStartOffset.hours;
        b.smpteStartMinutes = smpteStartOffset.minutes;
        b.smpteStartSeconds = smpteStartOffset.seconds;
        b.smpteStartFrames = smpteStartOffset.frames;
        b.smpteStartSubframes = smpteStartOffset.subframes;
        b.frameRateCode = static_cast<std::int32_t>(frameRateCode.load());
        b.syncMode = syncMode;
        break;
    case 3:
        // Hands out the addresses of the host's own tables, not copies, so the module sees the
        // live map and must not write through them unless it means to change it.
        b.reqText[0] = tempoMap.tempo;
        b.reqText[1] = tempoMap.numerator;
        b.reqText[2] = tempoMap.denominator;
        break;
    case 4:
        b.tempo = static_cast<std::int32_t>(tempoSegment.tempo);
        b.tempoNumerator = static_cast<std::int32_t>(tempoSegment.numerator);
        b.tempoDenominator = static_cast<std::int32_t>(tempoSegment.denominator);
        b.ticksPerQuarterX10 = static_cast<std::int32_t>(tempoSegment.ticksPerQuarterX10);
        break;
    case 5: marked(b.markBegin, b.markEnd); break;
    case 6: b.reqText[0] = sessionPath; break;
    case 7:
        // Here the module supplies the buffer, which must hold a whole label: the fixed size is
        // copied, not just the text up to its end. A bad index leaves the buffer untouched and
        // still returns 0.
        if (b.reqArg0 >= 0 && b.reqArg0 < kChannelLabels && b.reqText[0] != nullptr)
            std::memcpy(b.reqText[0], channelLabels[b.reqArg0], sizeof channelLabels[0]);
        break;
    default: return type;
    }
    return 0;
}

plat::LResult ExecuteFxFunction(plat::WParam request, plat::LParam lParam) {
    // Lives until the function returns, so it covers whichever case runs, including those that
    // open a dialog.
    const FxBlockLetGo letGo;
    // The same argument in two readings: unsigned for positions and frames, signed for flags,
    // tracks and values like -1, which would read as 4294967295 here.
    const auto value = static_cast<std::uint32_t>(lParam);
    const auto signedValue = static_cast<std::int32_t>(lParam);
    switch (static_cast<std::int32_t>(request)) {
    case kRequestPrescan: RenderMultiTrack(0, signedValue); break;
    case kRequestRender: RenderMultiTrack(1, signedValue); break;
    case kRequestMarkIn: SetMarkIn(); break;
    case kRequestMarkOut: SetMarkOut(); break;
    case kRequestClearMarks: ClearMarks(1, 0); break;
    case kRequestSplitKeep: SplitKeepMtEntries(1); break;
    case kRequestSplitMark: SplitMarkMtEntries(1); break;
    case kRequestSplitRemove: SplitRemoveMtEntries(1); break;
    case kRequestSplitDelete: SplitDeleteMtEntries(1); break;
    case kRequestSelectModeOn:
        // The host offers a toggle, so the test makes the request safe to repeat: asking for a
        // mode that is already on changes nothing.
        if (selectMode == 0) ToggleSelectMode();
        break;
    case kRequestSelectModeOff:
        if (selectMode != 0) ToggleSelectMode();
        break;
    case kRequestHoldUndo: ++undoSuppressCount; break;
    case kRequestReleaseUndo:
        // A release without a hold is ignored; a negative count would cancel out the next hold.
        if (undoSuppressCount > 0) --undoSuppressCount;
        break;
    case kRequestUndoPoint:
        // The label is the module's text, held to the label's 96 bytes.
        std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "%s",
                      signedValue != 0 && text(0) != nullptr ? text(0) : "_FX_Function");
        // The label is not passed along, so it has to be in pendingUndoLabel before this call.
        SaveEdlUndoState(0, signedValue);
        break;
    case kRequestUndo: UndoEdl(1); break;
    case kRequestBlockInfo: FillFxCallBlock(signedValue); break;
    case kRequestLocateSample:
        // A position out of range is dropped, not moved to the nearest allowed one, and the module
        // gets no sign of it.
        if (locateAllowedNow() && value <= kLastPosition) locate(value);
        break;
    case kRequestLocateFrame:
        // Stricter than the locate by sample: live input and record-ready are refused here as
        // well.
        if (engineRunning == 0) {
            const std::uint32_t position = FramesToSamples(value, sessionSampleRate);
            // The conversion saturates, so a result equal to kLastPosition may come from the last
            // frame or from one far beyond. The second test settles it in frames: if the last
            // position falls in frame 1000, frame 1000 passes and 1001 is refused.
            if (position < kLastPosition || value <= SamplesToFrames(kLastPosition, sessionSampleRate)) locate(position);
        }
        break;
    case kRequestPlay:
        // Play cannot simply begin over live input, so the engine is stopped with play as the step
        // to follow, after the state has been noted in savedEngineState.
        if (engineState.load() == kEngineLiveInput) {
            savedEngineState = kEngineLiveInput;
            StopEngineThen(kStopEndOfPlay, {kAfterStopPlay});
        } else {
            PlayMultiTrackButton();
        }
        break;
    case kRequestRecord: StartRecording(); break;
    case kRequestRecordPlay: PlayRecordTransport(); break;
    case kRequestStop: StopMultiTrackButton(); break;
    case kRequestModified: sessionModified = 1; break;
    case kRequestSelectTrack:
        if (signedValue >= 0 && signedValue < kMtTrackCount) SelectTrack(signedValue, 1);
        break;
    case kRequestUpdateViews: UpdateAllViews(); break;
    case kRequestHoldDraw: ++viewRedrawHold; break;
    case kRequestReleaseDraw:
        if (viewRedrawHold > 0) --viewRedrawHold;
        break;
    case kRequestFramesToSamples: {
        // The conversion saturates at the last position: a frame past it is -1.
        const std::uint32_t position = FramesToSamples(value, sessionSampleRate);
        const bool beyond = position >= kLastPosition && value > SamplesToFrames(kLastPosition, sessionSampleRate);
        b.reqArg0 = beyond ? -1 : static_cast<std::int32_t>(position);
        break;
    }
    case kRequestSamplesToFrames:
        // The answer -1 stands for a position past the end, so the module has to test for it
        // before using the number.
        b.reqArg0 = value > kLastPosition ? -1 : static_cast<std::int32_t>(SamplesToFrames(value, sessionSampleRate));
        break;
    case kRequestSnapToGrid: {
        auto position = static_cast<std::uint32_t>(b.reqArg0);
        // With no grid, or a position out of range, reqArg0 keeps the value the module put there.
        if (position <= kLastPosition && snapGridSize != 0) {
            SnapToGrid(&position, signedValue);
            b.reqArg0 = static_cast<std::int32_t>(position);
        }
        break;
    }
    case kRequestSetGrid: SetSnapGrid(signedValue, b.reqArg0, b.reqArg1); break;
    case kRequestDrawLayer:
        if (signedValue >= 0 && signedValue < kMtTrackCount) DrawTrackLayerIndicator(FindTrackRow(signedValue));
        break;
    case kRequestTempoMap: SendFxTempoMap(signedValue); break;
    case kRequestTextPrompt: promptRequest(); break;
    case kRequestMessageBox:
        b.reqArg3 = ShowMessageBox(static_cast<plat::WindowH>(b.reqArg0), text(0) != nullptr ? text(0) : "",
                                   text(1) != nullptr ? text(1) : "", b.reqArg1, b.reqArg2, b.reqArg4, b.reqArg5);
        UpdateAllViews();
        break;
    case kRequestDriveToNetworkPath:
        if (b.reqText[0] != nullptr) MapDriveToNetworkPath(static_cast<char*>(b.reqText[0]));
        break;
    case kRequestNetworkPathToDrive:
        if (b.reqText[0] != nullptr) MapNetworkPathToDrive(static_cast<char*>(b.reqText[0]));
        break;
    case kRequestAvoidSeam:
        // Passes the module's own rectangle and coordinates, so adjustments land in its memory,
        // unlike in promptRequest.
        AvoidMonitorSeam(static_cast<plat::Rect*>(b.reqText[0]), static_cast<std::int32_t*>(b.reqText[1]),
                         static_cast<std::int32_t*>(b.reqText[2]), b.reqArg4, b.reqArg5);
        break;
    case kRequestSolo: soloRequest(signedValue); break;
    case kRequestModal:
        // These are flags, not counts: one request with 0 ends the modal state however many began
        // it.
        if (signedValue != 0) {
            DisableAllViews();
            modalActive = 1;
            fkeysBlocked = 1;
        } else {
            EnableAllViews();
            modalActive = 0;
            fkeysBlocked = 0;
        }
        break;
    case kRequestLocateSnapped:
        if (locateAllowedNow() && value <= kLastPosition) {
            std::uint32_t position = value;
            // The arguments trade places against kRequestSnapToGrid: the position is the request's
            // value and the second snap argument is in reqArg0.
            if (snapGridSize != 0) SnapToGrid(&position, b.reqArg0);
            locate(position);
        }
        break;
    case kRequestSetTempo: setTempoRequest(); break;
    case kRequestSetTempoMap: setTempoMapRequest(); break;
    case kRequestRedrawTrack:
        // A valid track number is turned into its row; other values, such as -1, go through
        // unchanged for RedrawMtTracks to interpret.
        RedrawMtTracks(signedValue >= 0 && signedValue < kMtTrackCount ? FindTrackRow(signedValue) : signedValue, 0);
        break;
    case kRequestLiveInput:
        if (engineRunning == 0) ToggleLiveInputMode();
        break;
    case kRequestAutomation:
        WritePluginAutomationEntry(b.reqArg0, b.reqArg1, b.reqArg2, b.reqArg3, b.reqArg4, b.reqArg5, b.reqArg6);
        break;
    case kRequestRedrawVideo: DrawVideoTrack(-1, 1); break;
    case kRequestVideoShown:
        // The menu check and the flag change together here and in the hidden case, which keeps the
        // menu in step with the viewer.
        SetMenuCheck(kMenuVideoTrack, true);
        videoViewerShown = 1;
        break;
    case kRequestVideoHidden:
        SetMenuCheck(kMenuVideoTrack, false);
        videoViewerShown = 0;
        break;
    case kRequestAddFile:
        // Takes tracks 0 to 47 and needs a path; reqArg0 is carried as a signed word and turned
        // back to unsigned, so -2147483648 arrives as 2147483648.
        if (signedValue >= 0 && signedValue < 48 && text(0) != nullptr)
            AddSoundFileToTrack(text(0), signedValue, static_cast<std::uint32_t>(b.reqArg0));
        break;
    case kRequestMidiShown:
        SetMenuCheck(kMenuMidiModule, true);
        midiModuleShown = 1;
        break;
    case kRequestMidiHidden:
        SetMenuCheck(kMenuMidiModule, false);
        midiModuleShown = 0;
        break;
    case kRequestSilenceInactive: silenceInactiveTracks = signedValue; break;
    case kRequestCancelAltTap: altTapPending = 0; break;
    case kRequestFKeyFile: b.reqText[0] = commandLineThirdFKeyFile; break;
    default: break;
    }
    return 0;
}
