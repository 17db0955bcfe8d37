// The command switchboard: one handler per menu id, each calling its owner's
// routine with the arguments the menu item stands for. The table is built at
// compile time from the handler list; an id listed twice stops the build.
#include "app/command_dispatch.h"
#include "app/owner_calls.h"

#include <array>
#include <cstdio>
#include <cstddef>

#include "app/config_files.h"
#include "app/context_help.h"
#include "app/fkey_layouts.h"
#include "app/help_windows.h"
#include "app/input_state.h"
#include "app/interface_kit.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/options_menu.h"
#include "app/preferences.h"
#include "app/setup_windows.h"
#include "app/skin_drawing.h"
#include "app/threads.h"
#include "app/view_management.h"
#include "app/worker_threads.h"
#include "engine/build_mix.h"
#include "engine/console_link.h"
#include "engine/devices.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/ctrl_surfaces.h"
#include "mixer/mixer_params.h"
#include "mixer/mixer_views.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/send_post.h"
#include "platform/ui/window.h"
#include "plugins/fx_modules.h"
#include "plugins/module_hosts.h"
#include "session/library_slots.h"
#include "session/mt_edits.h"
#include "session/session_file.h"
#include "session/snap_grid.h"
#include "session/sound_files.h"
#include "session/templates.h"
#include "session/undo.h"
#include "sync/control_track.h"
#include "sync/stations.h"
#include "sync/tempo_map.h"
#include "sync/time_formats.h"
#include "views/list_views.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

// Turns a menu command id into a call with fixed arguments. The entries in kCommands are spread
// into an array indexed by id, and DispatchMenuCommand looks up the slot and runs it, doing
// nothing when the slot is empty. Simple commands call their routine straight from the entry,
// while those with a condition or several steps go through the small helpers first. Handlers take
// no arguments and return nothing, so they read shared state such as the session path, the hot
// track or the engine flag at the moment they run.
CommandProbe commandProbe = nullptr;

namespace {

// A null name is passed where a path would otherwise go; saveAndUpdateSession shows both forms of
// the same call.
constexpr const char* kAsk = nullptr;  // the routine asks for the file name

// The forms the menus call where an owner's routine has more than one.
using MixTemplateReader = std::int32_t (*)(const char*, std::int32_t);
using FaderTaperChoice = void (*)(std::int32_t, std::int32_t);

// Wraps the operations that read, blend, import or close a session, so the region cache thread is
// paused while they work. The parameter is a plain function pointer, so a lambda passed here
// cannot capture anything and must reach its data through globals.
void withCachePaused(void (*operation)()) {
    OWN(PauseRegionCacheThread);
    // The operation's result is not passed on, and the thread is resumed whether it succeeded or
    // not.
    operation();
    OWN(ResumeRegionCacheThread);
}

// Raise a view: nothing when its window does not exist.
void raiseView(plat::WindowH window, std::uint32_t menuItem) {
    // A handle can be nonzero and still belong to a window that has been destroyed, so both tests
    // are needed. Returning here also leaves the menu check as it was.
    if (window == 0 || !plat::isWindow(window)) return;
    plat::showWindow(window, plat::kShowShow);
    plat::bringWindowToTop(window);
    // Focus moves only after the window is visible and on top, since a hidden window is no use as
    // the focus. The check mark comes last and so marks only views that were really raised.
    OWN(FocusView, window);
    SetMenuCheck(menuItem, true);
}

void saveSessionAs() { OWN(WriteSessionFile, kAsk, 1, 0, -1, -1); }
// Saves under the current name when there is one. An empty sessionPath means the session has no
// file yet, and the command then behaves like save as.
void saveAndUpdateSession() {
    // The cast passes the array as a plain pointer, the same kind of argument as kAsk.
    if (sessionPath[0] != '\0') OWN(WriteSessionFile, static_cast<const char*>(sessionPath), 0, 0, -1, -1);
    else saveSessionAs();
}

// Both function key commands end here: 40026 passes 0 and 40199 passes 1, which selects the set to
// read.
void readFKeys(std::int32_t alternate) {
    // A result of 0 means the file was read. With any other result the layout is not applied, so
    // the keys on screen stay as they are.
    if (OWN(ReadFKeyFile, kAsk, 0, alternate) == 0) OWN(ApplyFKeyLayout, 0, 1);
}

// Choosing the sync mode that is on turns sync off.
void chooseSyncMode(std::int32_t mode) { OWN(SetSyncMode, syncMode == mode ? 0 : mode); }

// Arming needs a session that has a file. A session without one is put through save as first.
void armLastRecordTemplate() {
    // The || skips the save when a path exists. Otherwise only a result of 0 from the save lets
    // the arming go ahead, so a save that does not succeed leaves the track unarmed.
    if (sessionPath[0] != '\0' || OWN(WriteSessionFile, kAsk, 1, 0, -1, -1) == 0) {
        OWN(ArmTrackForRecord, recordTemplateFirstTrack);
    }
}

// Takes one of two routes by station mode: a remote station only sends a request and leaves its
// own session alone, while the other modes close it here with the cache thread paused.
void closeSession() {
    if (stationMode == kStationRemote) {
        // Set before the send, because the call itself carries only the message code and the
        // parameter travels in this shared array.
        netParams[0] = 0;
        OWN(SendRemoteMessage, MsgCloseSession);  // the host closes for everyone
        // Without this return the remote station would also close the session itself, on top of
        // asking the host to.
        return;
    }
    withCachePaused([] { OWN(CloseSession, 0, 1, 1); });
}

// Pairs an id with its handler. The pair is needed only to build the lookup table; dispatching
// does not search these entries.
struct CommandEntry {
    std::uint32_t id;
    // A plain function pointer without context, so whatever a handler needs is either written into
    // its entry or read from a global when it runs.
    void (*run)();
};

// Wraps the statements in a lambda without captures, which converts to the function pointer in
// CommandEntry. The variadic part lets a handler contain commas and several statements separated
// by semicolons, and the macro adds the last semicolon itself.
#define ON(id, ...) CommandEntry{id, [] { __VA_ARGS__; }}

// Entries may stand in any order, as the id alone decides the slot. Arguments do not follow the
// ids: 40095 passes 2 and 40096 passes 1, so none can be computed from an id. Step order matters
// within a handler: 40155 sets the label and saves the undo state before it deletes regions, 40307
// latches Alt before the split that 40297 runs without it, and 40004 redraws strips with a pending
// rebuild before raising the view. Ids 40145 to 40148 do nothing but still count as handled.
const CommandEntry kCommands[] = {
    // File
    ON(40002, withCachePaused([] { OWN(ReadSessionFile, kAsk); })),
    ON(40218, withCachePaused([] { OWN(BlendSessionFile, kAsk); })),
    ON(40023, closeSession()),
    ON(40045, OWN(ShowRecentSessionMenu)),
    ON(40024, saveAndUpdateSession()),
    ON(40003, saveSessionAs()),
    ON(40021, OWN(WriteSessionFile, kAsk, 0, 0, -1, -1)),
    ON(40151, OWN(SaveAndTrimSession, 0)),
    ON(40150, OWN(SaveAndTrimSession, 500)),
    ON(40152, OWN(SaveAndTrimSession, 1000)),
    ON(40153, OWN(SaveAndTrimSession, 2000)),
    ON(40154, OWN(SaveAndTrimSession, 4000)),
    ON(40253, OWN(SaveAndTrimSession, 10000)),
    ON(40254, OWN(SaveAndTrimSession, 20000)),
    ON(40255, OWN(SaveAndTrimSession, 30000)),
    ON(40257, OWN(RepathSession)),
    ON(40312, OWN(ExtractSession, 0)),
    ON(40313, OWN(ExtractSession, 500)),
    ON(40314, OWN(ExtractSession, 1000)),
    ON(40315, OWN(ExtractSession, 2000)),
    ON(40316, OWN(ExtractSession, 4000)),
    ON(40317, OWN(ExtractSession, 10000)),
    ON(40318, OWN(ExtractSession, 20000)),
    ON(40319, OWN(ExtractSession, 30000)),
    ON(40063, withCachePaused([] { OWN(ImportLegacyEditList, kAsk); })),
    ON(40222, OWN(AddSoundFileToMt, kAsk)),
    ON(40223, OWN(AddSoundFileAsRegion, kAsk)),
    ON(40028, OWN(OpenSoundFile, kAsk, 0, 1)),
    ON(40030, OWN(OpenSoundFileToMt, kAsk)),
    ON(40029, OWN(OpenSoundFileToRegion, kAsk)),
    ON(40031, OWN(RefreshPeakDataFile, kAsk, 1)),
    ON(40364, OWN(OpenSoundFileFixHeader)),
    ON(40032, OWN(CloseSoundFileView, 1)),
    ON(40046, OWN(ShowRecentSoundFileMenu)),
    ON(40009, OWN_FORM(MixTemplateReader, ReadMixTemplate, kAsk, 0)),
    ON(40349, OWN_FORM(MixTemplateReader, ReadMixTemplate, kAsk, 1)),
    ON(40008, OWN(WriteMixTemplate, kAsk)),
    ON(40012, OWN(SaveMixerAsDefault)),
    ON(40013, OWN(ClearDefaultMixTemplate)),
    ON(40141, OWN(ReadRecordTemplate, kAsk)),
    ON(40142, OWN(WriteRecordTemplate, kAsk)),
    ON(40174, OWN(ReadMidiControlTemplate, kAsk)),
    ON(40175, OWN(WriteMidiControlTemplate, kAsk)),
    ON(40176, OWN(ClearMidiControlTemplate)),
    ON(40026, readFKeys(0)),
    ON(40025, OWN(WriteFKeyFile, 0, 0)),
    ON(40199, readFKeys(1)),
    ON(40200, OWN(WriteFKeyFile, 0, 1)),
    ON(40010, OWN(WriteFKeyFile, 1, 0); OWN(WriteFKeyFile, 1, 1)),
    ON(40027, OWN(ClearDefaultFKeyFiles)),
    ON(40040, OWN(OpenPreferencesFile)),
    ON(40041, OWN(WritePreferencesFile, 0)),
    ON(40042, OWN(WritePreferencesFile, 1)),
    ON(40043, OWN(ClearDefaultPreferences)),
    ON(40157, OWN(OpenShadesFile, 0)),
    ON(40160, OWN(OpenShadesFile, 1)),
    ON(40001, if (engineRunning == 0) plat::postMessage(mainHwnd, plat::kMsgClose, 0, 0)),

    // Edit
    ON(40125, OWN(UndoEdl, 1)),
    ON(40126, OWN(RedoEdl, 1)),
    ON(40127, OWN(RecoverLastEdlUndo)),
    ON(40208, OWN(RecoverEdlUndo)),
    ON(40128, OWN(ShowUndoHistory)),
    ON(40129, OWN(ClearEdlUndoHistory)),
    ON(40130, OWN(SetEdlUndoLevels)),

    // Regions
    ON(40123, OWN(CreateRegionFromMark)),
    ON(40264, OWN(ImportRegion)),
    ON(40124, OWN(UpdateRegion)),
    ON(40295, OWN(CreateBlankRegion)),
    ON(40090, OWN(RenameRegions)),
    ON(40328, OWN(SetSequentialAppendFormat, 0)),
    ON(40327, OWN(SetSequentialAppendFormat, 1)),
    ON(40155, std::snprintf(pendingUndoLabel, sizeof pendingUndoLabel, "%s", "_Clear-Unused-Regions"); OWN(SaveEdlUndoState, 0, 5);
       OWN(DeleteUnusedRegions)),
    ON(40161, OWN(ExportRegionsToSoundFiles)),

    // MultiTrack
    ON(40070, OWN(SetSessionSampleRate, 11025, 1, 1)),
    ON(40071, OWN(SetSessionSampleRate, 22050, 1, 1)),
    ON(40072, OWN(SetSessionSampleRate, 32000, 1, 1)),
    ON(40073, OWN(SetSessionSampleRate, 44056, 1, 1)),
    ON(40074, OWN(SetSessionSampleRate, 44100, 1, 1)),
    ON(40075, OWN(SetSessionSampleRate, 44144, 1, 1)),
    ON(40076, OWN(SetSessionSampleRate, 47952, 1, 1)),
    ON(40077, OWN(SetSessionSampleRate, 48000, 1, 1)),
    ON(40078, OWN(SetSessionSampleRate, 48048, 1, 1)),
    ON(40079, OWN(SetSessionSampleRate, 88200, 1, 1)),
    ON(40080, OWN(SetSessionSampleRate, 96000, 1, 1)),
    ON(40240, OWN(SetSessionSampleRate, 176400, 1, 1)),
    ON(40241, OWN(SetSessionSampleRate, 192000, 1, 1)),
    ON(40081, OWN(AskCustomSampleRate)),
    ON(40066, OWN(SetSessionBitDepth, 16, 1)),
    ON(40067, OWN(SetSessionBitDepth, 20, 1)),
    ON(40068, OWN(SetSessionBitDepth, 24, 1)),
    ON(40083, OWN(SetDitherType, 0)),
    ON(40177, OWN(SetDitherType, 1)),
    ON(40178, OWN(SetDitherType, 2)),
    ON(40179, OWN(SetDitherType, 3)),
    ON(40309, OWN(ToggleDitherNonCorrelated)),
    ON(40310, OWN(ToggleDitherRandom)),
    ON(40094, OWN(SetEntryNamePosition, 0)),
    ON(40096, OWN(SetEntryNamePosition, 1)),
    ON(40095, OWN(SetEntryNamePosition, 2)),
    ON(40097, OWN(SetEntryNamePosition, 3)),
    ON(40099, OWN(SetEntryNamePosition, 10)),
    ON(40296, OWN(SplitKeepMtEntries, 1)),
    ON(40297, OWN(SplitRemoveMtEntries, 1)),
    ON(40307, latchedAlt = 1; OWN(SplitRemoveMtEntries, 1)),
    ON(40298, OWN(SplitDeleteMtEntries, 1)),
    ON(40306, latchedAlt = 1; OWN(SplitDeleteMtEntries, 1)),
    ON(40299, OWN(SplitMarkMtEntries, 1)),
    ON(40301, OWN(AdjustMtEntriesToPosition, mtCursor.cursor, 0)),
    ON(40300, OWN(ReplaceMtEntry, 1)),
    ON(40051, OWN(ToggleMtSoftClipping)),
    ON(40098, OWN(ToggleSoftEdgeDisplay)),
    ON(40308, OWN(ToggleRecordMarkDisplay)),
    ON(40263, OWN(ToggleDblClickToSoundFileView)),
    ON(40271, OWN(ToggleEdgeVerticalScroll)),
    ON(40365, OWN(ToggleCenterToQuarter)),
    ON(40323, OWN(ToggleEngineToggleDisable, 0)),
    ON(40324, OWN(ToggleEngineToggleDisable, 1)),
    ON(40326, OWN(ToggleRetakeAllDisable)),
    ON(40261, OWN(SetMouseWheelMode, 0)),
    ON(40262, OWN(SetMouseWheelMode, 1)),
    ON(40279, OWN(SetResampleQuality, 0, 0)),
    ON(40280, OWN(SetResampleQuality, 0, 1)),
    ON(40281, OWN(SetResampleQuality, 0, 2)),
    ON(40282, OWN(SetResampleQuality, 0, 3)),
    ON(40283, OWN(SetResampleQuality, 0, 4)),

    // Mixer
    ON(40011, OWN(ClearMixerToDefault, 1)),
    ON(40039, OWN(ClearAllMixerLabels, 1)),
    ON(40340, OWN(ClearSelectedMixerLabels, 1)),
    ON(40329, OWN(ClearMixerChannel)),
    ON(40341, OWN(SnapshotChannelToAutomation)),
    ON(40060, OWN(ToggleMixerMetersActive, 0)),
    ON(40061, OWN(ToggleMixerMetersActive, 1)),
    ON(40052, OWN(SetMeterPeakHold, 1)),
    ON(40053, OWN(SetMeterPeakHold, 2)),
    ON(40054, OWN(SetMeterPeakHold, 50)),
    ON(40055, OWN(SetMeterPeakHold, 20)),
    ON(40056, OWN(SetMeterResponse, 1)),
    ON(40057, OWN(SetMeterResponse, 2)),
    ON(40058, OWN(SetMeterResponse, 3)),
    ON(40192, OWN_FORM(FaderTaperChoice, SetFaderTaper, 0, 1)),
    ON(40195, OWN_FORM(FaderTaperChoice, SetFaderTaper, 1, 1)),
    ON(40196, OWN_FORM(FaderTaperChoice, SetFaderTaper, 2, 1)),
    ON(40193, OWN_FORM(FaderTaperChoice, SetFaderTaper, 3, 1)),
    ON(40194, OWN_FORM(FaderTaperChoice, SetFaderTaper, 4, 1); OWN(ShowCustomTaperEditor)),
    ON(40100, OWN(ToggleMixerNavigationLink, 1)),
    ON(40101, OWN(ToggleMixerNavigationLink, 2)),
    ON(40102, OWN(ToggleMixerNavigationLink, 3)),
    ON(40187, OWN(ToggleMixerNavigationLink, 4)),
    ON(40103, OWN(ToggleMixerNavigationLink, 5)),
    ON(40197, OWN(ToggleMixerNavigationLink, 6)),
    ON(40181, OWN(SetFullMixerLabelPosition, 0)),
    ON(40182, OWN(SetFullMixerLabelPosition, 1)),
    ON(40183, OWN(SetFullMixerLabelPosition, 2)),
    ON(40305, OWN(ToggleMixerVOffsetFKeyLink)),
    ON(40320, OWN(SetHotChannelColor)),
    ON(40291, OWN(ShowPreFxSignalFlowMenu)),
    ON(40292, OWN(ShowEqDynSignalFlowMenu)),
    ON(40347, OWN(ToggleRecordTapBeforeEqDyn)),
    ON(40334, OWN(SetSoloMode, 0)),
    ON(40335, OWN(SetSoloMode, 1)),
    ON(40336, OWN(SetSoloMode, 2)),
    ON(40337, OWN(ChooseSoloBusOutDevice)),
    ON(40338, OWN(ChooseSoloBusLevel)),
    ON(40276, OWN(ToggleLiveInputMode)),

    // Process/MixDown
    ON(40113, OWN(BuildMix, -1, -1)),
    ON(40114, OWN(BuildMix, -1, hotTrack.hotRow)),
    ON(40339, OWN(BuildMix, -6, hotTrack.hotRow)),
    ON(40226, OWN(BuildMixToFx)),
    ON(40284, OWN(SetResampleQuality, 1, 0)),
    ON(40285, OWN(SetResampleQuality, 1, 1)),
    ON(40286, OWN(SetResampleQuality, 1, 2)),
    ON(40287, OWN(SetResampleQuality, 1, 3)),
    ON(40288, OWN(SetResampleQuality, 1, 4)),
    ON(40342, OWN(ExportTracksToSoundFiles, 0)),
    ON(40343, OWN(ExportTracksToSoundFiles, 1)),

    // Automation
    ON(40104, OWN(ClearAllAutomation, hotTrack.hotRow, 0)),
    ON(40185, if (engineRunning == 0) OWN(FadeToNextAutomationEntry, 0)),
    ON(40186, if (engineRunning == 0) OWN(FadeToNextAutomationEntry, 1)),
    ON(40105, OWN(SetDefaultAutomationSlope, 0)),
    ON(40106, OWN(SetDefaultAutomationSlope, 1)),
    ON(40201, OWN(SetDefaultAutomationSlope, 2)),
    ON(40108, OWN(ChangeMarkedAutomationSlope, 1)),
    ON(40321, OWN(ToggleAutomationDisable)),

    // View
    ON(40004, if (fullMixerView.rebuildPending != 0) OWN(RedrawFullMixerStrips, 0, 0);
       raiseView(fullMixerView.hwnd, 40004)),
    ON(40005, if (zoomMixerView.rebuildPending != 0) OWN(RedrawZoomMixerStrips, 0, 0);
       raiseView(zoomMixerView.hwnd, 40005)),
    ON(40014, raiseView(mtView.hwnd, 40014)),
    ON(40033, raiseView(regionsView.hwnd, 40033)),
    ON(40122, if (sampleInfo.hwnd != 0) {
        // The sample information window accompanies the sound file view: it is shown first, then
        // raiseView puts the view itself on top with the focus.
        plat::showWindow(sampleInfo.hwnd, plat::kShowShow);
        // Paints at once rather than when the queue next runs dry, so its contents are drawn
        // before the view is raised.
        plat::updateWindow(sampleInfo.hwnd);
    } raiseView(sfView.hwnd, 40122)),
    ON(40143, raiseView(libraryViews.hwnd[0], 40143)),
    ON(40144, raiseView(libraryViews.hwnd[1], 40144)),
    // Library windows 3 to 6 never exist.
    ON(40145, raiseView(0, 40145)),
    ON(40146, raiseView(0, 40146)),
    ON(40147, raiseView(0, 40147)),
    ON(40148, raiseView(0, 40148)),
    ON(40184, raiseView(automationGalleryView.hwnd, 40184)),
    ON(40289, OWN(ShowFileView)),
    ON(40109, OWN(ShowFxChoicesWindow)),
    ON(40110, OWN(ShowFxPrePatchesWindow)),
    ON(40111, OWN(ShowFxPostPatchesWindow)),
    ON(40112, OWN(ShowFxFinalResPatchesWindow)),
    ON(40198, OWN(ShowCtrlTrackView)),
    ON(40256, OWN(RaiseShowCtrlView)),
    ON(40239, OWN(ShowVideoViewer)),
    ON(40268, OWN(ShowMidiModuleWindow)),

    // TimeLine
    ON(40015, OWN(SetTimeDisplayMode, 0)),
    ON(40016, OWN(SetTimeDisplayMode, 1)),
    ON(40017, OWN(SetTimeDisplayMode, 2)),
    ON(40018, OWN(SetTimeDisplayMode, 3)),
    ON(40019, OWN(SetZeroLocatePoint)),
    ON(40020, OWN(ClearZeroLocatePoint)),
    ON(40188, OWN(AskTempo, 0)),
    ON(40191, OWN(AskTempoFromMarkedMeasures, 0)),
    ON(40189, OWN(AskTimeSignature, 0)),
    ON(40190, OWN(ShowTicksPerQuarterMenu)),
    ON(40233, OWN(SetTempoMapTempo)),
    ON(40234, OWN(SetTempoMapToMarkedMeasures)),
    ON(40235, OWN(SetTempoMapTimeSignature)),
    ON(40236, OWN(SetTempoMapMeasureCount)),
    ON(40237, OWN(ClearTempoMapEntry)),
    ON(40238, OWN(ClearTempoMap, 0)),
    ON(40227, OWN(ToggleSnapToGrid)),
    ON(40228, OWN(ToggleAutoSnapInSelectMode)),
    ON(40293, OWN(ToggleAutoSnapWhenShifting)),
    ON(40229, OWN(AskTimeGridSize)),
    ON(40231, OWN(AskSmpteGridSize)),
    ON(40232, OWN(ChooseTempoGridSize)),
    ON(40230, OWN(AskSamplesGridSize)),

    // Smpte/Midi
    ON(40366, OWN(SetSmpteFrameRate, static_cast<FrameRateCode>(9))),
    ON(40367, OWN(SetSmpteFrameRate, static_cast<FrameRateCode>(10))),
    ON(40116, OWN(SetSmpteFrameRate, static_cast<FrameRateCode>(1))),
    ON(40117, OWN(SetSmpteFrameRate, static_cast<FrameRateCode>(2))),
    ON(40118, OWN(SetSmpteFrameRate, static_cast<FrameRateCode>(3))),
    ON(40119, OWN(SetSmpteFrameRate, static_cast<FrameRateCode>(4))),
    ON(40120, OWN(SetSmpteFrameRate, static_cast<FrameRateCode>(5))),
    ON(40121, OWN(SetSmpteFrameRate, static_cast<FrameRateCode>(6))),
    ON(40325, OWN(SetSmpteFrameRate, static_cast<FrameRateCode>(8))),
    ON(40167, chooseSyncMode(1)),
    ON(40168, chooseSyncMode(2)),
    ON(40169, chooseSyncMode(3)),
    ON(40170, chooseSyncMode(4)),
    ON(40171, chooseSyncMode(5)),
    ON(40172, chooseSyncMode(6)),
    ON(40173, chooseSyncMode(7)),
    ON(40204, OWN(AskMtcTriggerAdvance)),
    ON(40205, OWN(AskMtcTriggerDelay)),
    ON(40203, OWN(AskMtcTriggerLatency)),
    ON(40206, OWN(ToggleSyncAutoFormatDetect)),
    ON(40214, OWN(ToggleSyncAutoStopDetect)),
    ON(40207, OWN(ToggleSyncTriggerRecordSrp)),
    ON(40180, OWN(AskSmpteStartOffset)),
    ON(40088, OWN(ToggleMidiControlIn)),
    ON(40137, OWN(ToggleMidiControlFilter, 0, 1)),
    ON(40138, OWN(ToggleMidiControlFilter, 0, 2)),
    ON(40139, OWN(ToggleMidiControlFilter, 0, 3)),
    ON(40089, OWN(ToggleMidiControlOut)),
    ON(40134, OWN(ToggleMidiControlFilter, 1, 1)),
    ON(40135, OWN(ToggleMidiControlFilter, 1, 2)),
    ON(40136, OWN(ToggleMidiControlFilter, 1, 3)),

    // Options
    ON(40035, OWN(OpenAudioDeviceSetup)),
    ON(40036, OWN(OpenMidiDeviceSetup)),
    ON(40037, OWN(OpenSyncDeviceSetup)),
    ON(40038, OWN(OpenPathSetup)),
    ON(40219, OWN(SelectStandardMultiMedia)),
    ON(40048, OWN(ToggleHiPerformanceMultiMedia)),
    ON(40270, OWN(Toggle24BitWdmMultiMedia)),
    ON(40049, OWN(ToggleKesmoProtocol)),
    ON(40266, OWN(ShowAsioDriverMenu)),
    ON(40277, OWN(ShowAsioControlPanel)),
    ON(40290, OWN(ToggleAsioSkipFirstPreload)),
    ON(40322, OWN(SetRecordLoopbackLatency)),
    ON(40211, OWN(SetStationMode, 1)),
    ON(40265, OWN(SetStationMode, 2)),
    ON(40359, OWN(SetStationMode, 4)),
    ON(40269, OWN(SetStationMode, 3)),
    ON(40213, OWN(AskStationPort)),
    ON(40212, OWN(AskHostComputerName)),
    ON(40267, OWN(AskSlaveSyncLatency)),
    ON(40362, OWN(ToggleSlaveWarningMessages)),
    ON(40348, OWN(ToggleRemoteHotTrackLink)),
    ON(40350, OWN(ToggleQdvLink)),
    ON(40352, OWN(ExportMixDataToQdv)),
    ON(40353, OWN(ImportQdvInputChannelMix)),
    ON(40358, armLastRecordTemplate()),
    ON(40354, OWN(SetQdvInputTapPoint, 0)),
    ON(40355, OWN(SetQdvInputTapPoint, 1)),
    ON(40356, OWN(SetQdvInputTapPoint, 2)),
    ON(40273, OWN(OpenCommPort, 1)),
    ON(40274, OWN(OpenCommPort, 2)),
    ON(40275, OWN(ShowCommPortSetupMenu)),
    ON(40115, OWN(TogglePeakDataMemoryCaching)),
    ON(40093, OWN(ToggleRegionMemoryCaching)),
    ON(40132, OWN(ToggleAutoEdlUndo)),
    ON(40221, OWN(ToggleAutoZeroCross)),
    ON(40278, OWN(AskAutoRecordSoftEdge)),
    ON(40302, OWN(ToggleAutoRecordSrpLatch)),
    ON(40225, OWN(SetMonitorSwitchingMode, 0)),
    ON(40216, OWN(SetMonitorSwitchingMode, 1)),
    ON(40331, OWN(SetMonitorSwitchingMode, 2)),
    ON(40332, OWN(SetMonitorSwitchingMode, 3)),
    ON(40202, OWN(ToggleSfFixedPositionScroll)),
    ON(40163, OWN(ToggleForceSingleCpu)),
    ON(40344, OWN(SetPriorityClassOption, 128u, 0)),
    ON(40345, OWN(SetPriorityClassOption, 256u, 0)),
    ON(40243, OWN(SetDialogPositionOption, 0)),
    ON(40244, OWN(SetDialogPositionOption, 1)),
    ON(40245, OWN(SetDialogPositionOption, 2)),
    ON(40246, OWN(SetDialogPositionOption, 3)),
    ON(40247, OWN(SetDialogPositionOption, 4)),
    ON(40248, OWN(SetDialogPositionOption, 5)),
    ON(40249, OWN(SetDialogPositionOption, 6)),
    ON(40250, OWN(SetDialogPositionOption, 7)),
    ON(40251, OWN(SetDialogPositionOption, 8)),
    ON(40252, OWN(SetDialogPositionOption, 9)),
    ON(40258, OWN(SetMonitorConfiguration, 0)),
    ON(40259, OWN(SetMonitorConfiguration, 1)),
    ON(40260, OWN(SetMonitorConfiguration, 2)),
    ON(40346, OWN(SetMaxScreenResolution)),

    // Info
    ON(40007, OWN(ShowHelpContents)),
    ON(40330, OWN(ToggleContextHelp)),
    ON(40087, OWN(OpenReleaseNotes)),
    ON(40006, OWN(ShowAboutBox)),

    // Not on the menu: the debug value window, sent by the keyboard hook.
    ON(40050, OWN(ShowDebugWindow)),
    // On the bar; dispatched before the modal gate (MainWndProc).
    ON(40357, OWN(SwitchToQdvWindow)),
};

#undef ON

using CommandTable = std::array<void (*)(), kMenuCommandCount>;

// Spreads the entry list into an array with one slot per id, so a lookup takes a single index
// however many commands there are.
constexpr CommandTable buildCommandTable() {
    // The braces set every slot to null. Ids without an entry, such as 40022, keep that null, and
    // HasMenuCommandHandler relies on it.
    CommandTable table{};
    for (const CommandEntry& e : kCommands) {
        // Checked before the id is used as an index. The list runs from 40001 to 40367, so the two
        // limits must enclose that range, and a new id beyond them needs the limits moved as well.
        if (e.id < kFirstMenuCommand || e.id > kLastMenuCommand) throw "menu command id out of range";
        // A slot that is already filled means the id came up earlier in the list. Without this
        // test the later entry would silently replace the first one.
        if (table[e.id - kFirstMenuCommand] != nullptr) throw "menu command id listed twice";
        table[e.id - kFirstMenuCommand] = e.run;
    }
    return table;
}

// A constexpr object is also const, so a handler cannot be exchanged while the program runs. To
// change what a command does, edit its entry in kCommands.
constexpr CommandTable kCommandTable = buildCommandTable();

}  // namespace

// Tells whether dispatching an id would do anything in terms of the table. It says nothing about
// the outcome: a handler may still decline, as 40001 does while the engine is running.
bool HasMenuCommandHandler(std::uint32_t id) {
    // The range tests come first and && stops at the first failure, so the array is never read out
    // of bounds. They also protect the subtraction, which is unsigned and would wrap to a huge
    // index for an id below the first.
    return id >= kFirstMenuCommand && id <= kLastMenuCommand && kCommandTable[id - kFirstMenuCommand] != nullptr;
}

// Runs the handler on the calling thread and returns when it does. That can take a while: 40006
// holds the caller until the About window is dismissed, while 40035 returns as soon as the setup
// window is up.
void DispatchMenuCommand(std::uint32_t id) {
    // Unknown ids are ignored without a message. The same test guards the index and the null
    // slots, so the pointer called here is never null.
    if (HasMenuCommandHandler(id)) kCommandTable[id - kFirstMenuCommand]();
}
