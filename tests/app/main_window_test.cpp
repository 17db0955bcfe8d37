// The main window: every menu id reaching its owner's routine, the modal gate,
// the registered and private messages, and the close of the program.
#include "tests/app/app_fixture.h"

#include "app/interface_kit.h"
#include "app/main_menu.h"
#include "engine/recording.h"
#include "engine/transport.h"
#include "mixer/automation.h"
#include "mixer/mixer_views.h"
#include "platform/ui/menu.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_post.h"
#include "session/session_file.h"
#include "views/list_views.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

namespace {

// Flattens the recorded calls into one line, so a single comparison checks the routines, their
// arguments and their order. Two calls come out as "ReadFKeyFile(0,0,0);ApplyFKeyLayout(0,1)",
// with no spaces anywhere, so the expected strings must have none either; an empty list gives "".
std::string describe(const std::vector<OwnerCall>& calls) {
    std::string out;
    for (const OwnerCall& c : calls) {
        // The separator goes in front of each call but the first. Testing the text instead of an
        // index works because a call always adds at least its parentheses.
        if (!out.empty()) out += ";";
        out += c.routine + "(";
        // The index doubles as the first-argument test: 0 adds no comma, later ones do. Arguments
        // are printed as signed decimals, so -1 appears as "-1".
        for (std::size_t i = 0; i < c.args.size(); ++i) out += (i ? "," : "") + std::to_string(c.args[i]);
        out += ")";
    }
    return out;
}

// One row of the command table. The text is matched exactly, order included. A row with "" expects
// either no call at all or a text that holds a window handle, which is known only at run time and
// is put together in the loop of the test.
struct CommandCase {
    std::uint32_t id;
    const char* calls;  // routine(args);... as the owners receive them; "" for none
};

// Each menu command and what it hands to its owner (views that do not exist
// are not raised; "ask" file names are 0).
const CommandCase kCommandCases[] = {
        {40002, "PauseRegionCacheThread();ReadSessionFile(0);ResumeRegionCacheThread()"},
        {40218, "PauseRegionCacheThread();BlendSessionFile(0);ResumeRegionCacheThread()"},
        {40023, "PauseRegionCacheThread();CloseSession(0,1,1);ResumeRegionCacheThread()"},
        {40045, "ShowRecentSessionMenu()"},
        {40024, "WriteSessionFile(0,1,0,-1,-1)"},
        {40003, "WriteSessionFile(0,1,0,-1,-1)"},
        {40021, "WriteSessionFile(0,0,0,-1,-1)"},
        {40151, "SaveAndTrimSession(0)"},
        {40150, "SaveAndTrimSession(500)"},
        {40152, "SaveAndTrimSession(1000)"},
        {40153, "SaveAndTrimSession(2000)"},
        {40154, "SaveAndTrimSession(4000)"},
        {40253, "SaveAndTrimSession(10000)"},
        {40254, "SaveAndTrimSession(20000)"},
        {40255, "SaveAndTrimSession(30000)"},
        {40257, "RepathSession()"},
        {40312, "ExtractSession(0)"},
        {40313, "ExtractSession(500)"},
        {40314, "ExtractSession(1000)"},
        {40315, "ExtractSession(2000)"},
        {40316, "ExtractSession(4000)"},
        {40317, "ExtractSession(10000)"},
        {40318, "ExtractSession(20000)"},
        {40319, "ExtractSession(30000)"},
        {40063, "PauseRegionCacheThread();ImportLegacyEditList(0);ResumeRegionCacheThread()"},
        {40222, "AddSoundFileToMt(0)"},
        {40223, "AddSoundFileAsRegion(0)"},
        {40028, "OpenSoundFile(0,0,1)"},
        {40030, "OpenSoundFileToMt(0)"},
        {40029, "OpenSoundFileToRegion(0)"},
        {40031, "RefreshPeakDataFile(0,1)"},
        {40364, "OpenSoundFileFixHeader()"},
        {40032, "CloseSoundFileView(1)"},
        {40046, "ShowRecentSoundFileMenu()"},
        {40009, "ReadMixTemplate(0,0)"},
        {40349, "ReadMixTemplate(0,1)"},
        {40008, "WriteMixTemplate(0)"},
        {40012, "SaveMixerAsDefault()"},
        {40013, "ClearDefaultMixTemplate()"},
        {40141, "ReadRecordTemplate(0)"},
        {40142, "WriteRecordTemplate(0)"},
        {40174, "ReadMidiControlTemplate(0)"},
        {40175, "WriteMidiControlTemplate(0)"},
        {40176, "ClearMidiControlTemplate()"},
        {40026, "ReadFKeyFile(0,0,0);ApplyFKeyLayout(0,1)"},
        {40025, "WriteFKeyFile(0,0)"},
        {40199, "ReadFKeyFile(0,0,1);ApplyFKeyLayout(0,1)"},
        {40200, "WriteFKeyFile(0,1)"},
        {40010, "WriteFKeyFile(1,0);WriteFKeyFile(1,1)"},
        {40027, "ClearDefaultFKeyFiles()"},
        {40040, "OpenPreferencesFile()"},
        {40041, "WritePreferencesFile(0)"},
        {40042, "WritePreferencesFile(1)"},
        {40043, "ClearDefaultPreferences()"},
        {40157, "OpenShadesFile(0)"},
        {40160, "OpenShadesFile(1)"},
        {40125, "UndoEdl(1)"},
        {40126, "RedoEdl(1)"},
        {40127, "RecoverLastEdlUndo()"},
        {40208, "RecoverEdlUndo()"},
        {40128, "ShowUndoHistory()"},
        {40129, "ClearEdlUndoHistory()"},
        {40130, "SetEdlUndoLevels()"},
        {40123, "CreateRegionFromMark()"},
        {40264, "ImportRegion()"},
        {40124, "UpdateRegion()"},
        {40295, "CreateBlankRegion()"},
        {40090, "RenameRegions()"},
        {40328, "SetSequentialAppendFormat(0)"},
        {40327, "SetSequentialAppendFormat(1)"},
        {40155, "SaveEdlUndoState(0,5);DeleteUnusedRegions()"},
        {40161, "ExportRegionsToSoundFiles()"},
        {40070, "SetSessionSampleRate(11025,1,1)"},
        {40071, "SetSessionSampleRate(22050,1,1)"},
        {40072, "SetSessionSampleRate(32000,1,1)"},
        {40073, "SetSessionSampleRate(44056,1,1)"},
        {40074, "SetSessionSampleRate(44100,1,1)"},
        {40075, "SetSessionSampleRate(44144,1,1)"},
        {40076, "SetSessionSampleRate(47952,1,1)"},
        {40077, "SetSessionSampleRate(48000,1,1)"},
        {40078, "SetSessionSampleRate(48048,1,1)"},
        {40079, "SetSessionSampleRate(88200,1,1)"},
        {40080, "SetSessionSampleRate(96000,1,1)"},
        {40240, "SetSessionSampleRate(176400,1,1)"},
        {40241, "SetSessionSampleRate(192000,1,1)"},
        {40081, "AskCustomSampleRate()"},
        {40066, "SetSessionBitDepth(16,1)"},
        {40067, "SetSessionBitDepth(20,1)"},
        {40068, "SetSessionBitDepth(24,1)"},
        {40083, "SetDitherType(0)"},
        {40177, "SetDitherType(1)"},
        {40178, "SetDitherType(2)"},
        {40179, "SetDitherType(3)"},
        {40309, "ToggleDitherNonCorrelated()"},
        {40310, "ToggleDitherRandom()"},
        {40094, "SetEntryNamePosition(0)"},
        {40096, "SetEntryNamePosition(1)"},
        {40095, "SetEntryNamePosition(2)"},
        {40097, "SetEntryNamePosition(3)"},
        {40099, "SetEntryNamePosition(10)"},
        {40296, "SplitKeepMtEntries(1)"},
        {40297, "SplitRemoveMtEntries(1)"},
        {40307, "SplitRemoveMtEntries(1)"},
        {40298, "SplitDeleteMtEntries(1)"},
        {40306, "SplitDeleteMtEntries(1)"},
        {40299, "SplitMarkMtEntries(1)"},
        {40301, "AdjustMtEntriesToPosition(1234,0)"},
        {40300, "ReplaceMtEntry(1)"},
        {40051, "ToggleMtSoftClipping()"},
        {40098, "ToggleSoftEdgeDisplay()"},
        {40308, "ToggleRecordMarkDisplay()"},
        {40263, "ToggleDblClickToSoundFileView()"},
        {40271, "ToggleEdgeVerticalScroll()"},
        {40365, "ToggleCenterToQuarter()"},
        {40323, "ToggleEngineToggleDisable(0)"},
        {40324, "ToggleEngineToggleDisable(1)"},
        {40326, "ToggleRetakeAllDisable()"},
        {40261, "SetMouseWheelMode(0)"},
        {40262, "SetMouseWheelMode(1)"},
        {40279, "SetResampleQuality(0,0)"},
        {40280, "SetResampleQuality(0,1)"},
        {40281, "SetResampleQuality(0,2)"},
        {40282, "SetResampleQuality(0,3)"},
        {40283, "SetResampleQuality(0,4)"},
        {40011, "ClearMixerToDefault(1)"},
        {40039, "ClearAllMixerLabels(1)"},
        {40340, "ClearSelectedMixerLabels(1)"},
        {40329, "ClearMixerChannel()"},
        {40341, "SnapshotChannelToAutomation()"},
        {40060, "ToggleMixerMetersActive(0)"},
        {40061, "ToggleMixerMetersActive(1)"},
        {40052, "SetMeterPeakHold(1)"},
        {40053, "SetMeterPeakHold(2)"},
        {40054, "SetMeterPeakHold(50)"},
        {40055, "SetMeterPeakHold(20)"},
        {40056, "SetMeterResponse(1)"},
        {40057, "SetMeterResponse(2)"},
        {40058, "SetMeterResponse(3)"},
        {40192, "SetFaderTaper(0,1)"},
        {40195, "SetFaderTaper(1,1)"},
        {40196, "SetFaderTaper(2,1)"},
        {40193, "SetFaderTaper(3,1)"},
        {40194, "SetFaderTaper(4,1);ShowCustomTaperEditor()"},
        {40100, "ToggleMixerNavigationLink(1)"},
        {40101, "ToggleMixerNavigationLink(2)"},
        {40102, "ToggleMixerNavigationLink(3)"},
        {40187, "ToggleMixerNavigationLink(4)"},
        {40103, "ToggleMixerNavigationLink(5)"},
        {40197, "ToggleMixerNavigationLink(6)"},
        {40181, "SetFullMixerLabelPosition(0)"},
        {40182, "SetFullMixerLabelPosition(1)"},
        {40183, "SetFullMixerLabelPosition(2)"},
        {40305, "ToggleMixerVOffsetFKeyLink()"},
        {40320, "SetHotChannelColor()"},
        {40291, "ShowPreFxSignalFlowMenu()"},
        {40292, "ShowEqDynSignalFlowMenu()"},
        {40347, "ToggleRecordTapBeforeEqDyn()"},
        {40334, "SetSoloMode(0)"},
        {40335, "SetSoloMode(1)"},
        {40336, "SetSoloMode(2)"},
        {40337, "ChooseSoloBusOutDevice()"},
        {40338, "ChooseSoloBusLevel()"},
        {40276, "ToggleLiveInputMode()"},
        {40113, "BuildMix(-1,-1)"},
        {40114, "BuildMix(-1,7)"},
        {40339, "BuildMix(-6,7)"},
        {40226, "BuildMixToFx()"},
        {40284, "SetResampleQuality(1,0)"},
        {40285, "SetResampleQuality(1,1)"},
        {40286, "SetResampleQuality(1,2)"},
        {40287, "SetResampleQuality(1,3)"},
        {40288, "SetResampleQuality(1,4)"},
        {40342, "ExportTracksToSoundFiles(0)"},
        {40343, "ExportTracksToSoundFiles(1)"},
        {40104, "ClearAllAutomation(7,0)"},
        {40185, "FadeToNextAutomationEntry(0)"},
        {40186, "FadeToNextAutomationEntry(1)"},
        {40105, "SetDefaultAutomationSlope(0)"},
        {40106, "SetDefaultAutomationSlope(1)"},
        {40201, "SetDefaultAutomationSlope(2)"},
        {40108, "ChangeMarkedAutomationSlope(1)"},
        {40321, "ToggleAutomationDisable()"},
        {40004, ""},
        {40005, ""},
        {40014, ""},
        {40033, ""},
        {40122, ""},
        {40143, ""},
        {40144, ""},
        {40145, ""},
        {40146, ""},
        {40147, ""},
        {40148, ""},
        {40184, ""},
        {40289, "ShowFileView()"},
        {40109, "ShowFxChoicesWindow()"},
        {40110, "ShowFxPrePatchesWindow()"},
        {40111, "ShowFxPostPatchesWindow()"},
        {40112, "ShowFxFinalResPatchesWindow()"},
        {40198, "ShowCtrlTrackView()"},
        {40256, "RaiseShowCtrlView()"},
        {40239, "ShowVideoViewer()"},
        {40268, "ShowMidiModuleWindow()"},
        {40015, "SetTimeDisplayMode(0)"},
        {40016, "SetTimeDisplayMode(1)"},
        {40017, "SetTimeDisplayMode(2)"},
        {40018, "SetTimeDisplayMode(3)"},
        {40019, "SetZeroLocatePoint()"},
        {40020, "ClearZeroLocatePoint()"},
        {40188, "AskTempo(0)"},
        {40191, "AskTempoFromMarkedMeasures(0)"},
        {40189, "AskTimeSignature(0)"},
        {40190, "ShowTicksPerQuarterMenu()"},
        {40233, "SetTempoMapTempo()"},
        {40234, "SetTempoMapToMarkedMeasures()"},
        {40235, "SetTempoMapTimeSignature()"},
        {40236, "SetTempoMapMeasureCount()"},
        {40237, "ClearTempoMapEntry()"},
        {40238, "ClearTempoMap(0)"},
        {40227, "ToggleSnapToGrid()"},
        {40228, "ToggleAutoSnapInSelectMode()"},
        {40293, "ToggleAutoSnapWhenShifting()"},
        {40229, "AskTimeGridSize()"},
        {40231, "AskSmpteGridSize()"},
        {40232, "ChooseTempoGridSize()"},
        {40230, "AskSamplesGridSize()"},
        {40366, "SetSmpteFrameRate(9)"},
        {40367, "SetSmpteFrameRate(10)"},
        {40116, "SetSmpteFrameRate(1)"},
        {40117, "SetSmpteFrameRate(2)"},
        {40118, "SetSmpteFrameRate(3)"},
        {40119, "SetSmpteFrameRate(4)"},
        {40120, "SetSmpteFrameRate(5)"},
        {40121, "SetSmpteFrameRate(6)"},
        {40325, "SetSmpteFrameRate(8)"},
        {40167, "SetSyncMode(1)"},
        {40168, "SetSyncMode(2)"},
        {40169, "SetSyncMode(3)"},
        {40170, "SetSyncMode(4)"},
        {40171, "SetSyncMode(5)"},
        {40172, "SetSyncMode(6)"},
        {40173, "SetSyncMode(7)"},
        {40204, "AskMtcTriggerAdvance()"},
        {40205, "AskMtcTriggerDelay()"},
        {40203, "AskMtcTriggerLatency()"},
        {40206, "ToggleSyncAutoFormatDetect()"},
        {40214, "ToggleSyncAutoStopDetect()"},
        {40207, "ToggleSyncTriggerRecordSrp()"},
        {40180, "AskSmpteStartOffset()"},
        {40088, "ToggleMidiControlIn()"},
        {40137, "ToggleMidiControlFilter(0,1)"},
        {40138, "ToggleMidiControlFilter(0,2)"},
        {40139, "ToggleMidiControlFilter(0,3)"},
        {40089, "ToggleMidiControlOut()"},
        {40134, "ToggleMidiControlFilter(1,1)"},
        {40135, "ToggleMidiControlFilter(1,2)"},
        {40136, "ToggleMidiControlFilter(1,3)"},
        {40035, "OpenAudioDeviceSetup()"},
        {40036, "OpenMidiDeviceSetup()"},
        {40037, "OpenSyncDeviceSetup()"},
        {40038, "OpenPathSetup()"},
        {40219, "SelectStandardMultiMedia()"},
        {40048, "ToggleHiPerformanceMultiMedia()"},
        {40270, "Toggle24BitWdmMultiMedia()"},
        {40049, "ToggleKesmoProtocol()"},
        {40266, "ShowAsioDriverMenu()"},
        {40277, "ShowAsioControlPanel()"},
        {40290, "ToggleAsioSkipFirstPreload()"},
        {40322, "SetRecordLoopbackLatency()"},
        {40211, "SetStationMode(1)"},
        {40265, "SetStationMode(2)"},
        {40359, "SetStationMode(4)"},
        {40269, "SetStationMode(3)"},
        {40213, "AskStationPort()"},
        {40212, "AskHostComputerName()"},
        {40267, "AskSlaveSyncLatency()"},
        {40362, "ToggleSlaveWarningMessages()"},
        {40348, "ToggleRemoteHotTrackLink()"},
        {40350, "ToggleQdvLink()"},
        {40352, "ExportMixDataToQdv()"},
        {40353, "ImportQdvInputChannelMix()"},
        {40358, "WriteSessionFile(0,1,0,-1,-1);ArmTrackForRecord(3)"},
        {40354, "SetQdvInputTapPoint(0)"},
        {40355, "SetQdvInputTapPoint(1)"},
        {40356, "SetQdvInputTapPoint(2)"},
        {40273, "OpenCommPort(1)"},
        {40274, "OpenCommPort(2)"},
        {40275, "ShowCommPortSetupMenu()"},
        {40115, "TogglePeakDataMemoryCaching()"},
        {40093, "ToggleRegionMemoryCaching()"},
        {40132, "ToggleAutoEdlUndo()"},
        {40221, "ToggleAutoZeroCross()"},
        {40278, "AskAutoRecordSoftEdge()"},
        {40302, "ToggleAutoRecordSrpLatch()"},
        {40225, "SetMonitorSwitchingMode(0)"},
        {40216, "SetMonitorSwitchingMode(1)"},
        {40331, "SetMonitorSwitchingMode(2)"},
        {40332, "SetMonitorSwitchingMode(3)"},
        {40202, "ToggleSfFixedPositionScroll()"},
        {40163, "ToggleForceSingleCpu()"},
        {40344, "SetPriorityClassOption(128,0)"},
        {40345, "SetPriorityClassOption(256,0)"},
        {40243, "SetDialogPositionOption(0)"},
        {40244, "SetDialogPositionOption(1)"},
        {40245, "SetDialogPositionOption(2)"},
        {40246, "SetDialogPositionOption(3)"},
        {40247, "SetDialogPositionOption(4)"},
        {40248, "SetDialogPositionOption(5)"},
        {40249, "SetDialogPositionOption(6)"},
        {40250, "SetDialogPositionOption(7)"},
        {40251, "SetDialogPositionOption(8)"},
        {40252, "SetDialogPositionOption(9)"},
        {40258, "SetMonitorConfiguration(0)"},
        {40259, "SetMonitorConfiguration(1)"},
        {40260, "SetMonitorConfiguration(2)"},
        {40346, "SetMaxScreenResolution()"},
        {40007, "ShowHelpContents()"},
        {40330, "ToggleContextHelp()"},
        {40087, "OpenReleaseNotes()"},
        {40006, "ShowAboutBox()"},
        {40050, "ShowDebugWindow()"},
        {40357, "SwitchToQdvWindow()"},
};

using MenuDispatch = AppTest;

// Sends each listed command to the main window twice, first with no modal window and then with
// modalActive set. Every row must have a handler, and at the end the number of rows is held
// against the number of handlers, so a new handler without a row fails here too.
TEST_F(MenuDispatch, EveryIdReachesItsOwnersRoutineAndModalBlocksAllButTheLinkItem) {
    start();
    // The values set here come back as arguments in the table: 7 in BuildMix(-1,7) and
    // ClearAllAutomation(7,0), 1234 in AdjustMtEntriesToPosition(1234,0) and 3 in
    // ArmTrackForRecord(3). Change one and its rows must change with it.
    hotTrack.hotRow = 7;
    mtCursor.cursor = 1234;
    recordTemplateFirstTrack = 3;
    // The save rows expect 0 as the first argument of WriteSessionFile, so they are run with no
    // session path set.
    sessionPath[0] = '\0';
    // Installed after start(), so what start-up calls is not taken for the work of a command.
    commandProbe = recordOwnerCall;
    std::uint32_t handled = 0;
    for (const CommandCase& c : kCommandCases) {
        // Puts the command id into each failure message of this pass; without it a failed
        // comparison would not tell which row it came from.
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(HasMenuCommandHandler(c.id));
        // Each row is judged on its own calls alone, so whatever the row before left in the record
        // goes first.
        ownerCalls.clear();
        // The mixer views exist: showing one rebuilds its strips when a rebuild is pending.
        std::string expected = c.calls;
        // Marks a rebuild as pending on the one view this command shows, so two calls are due: the
        // redraw of its strips and then the focus. The flag has to be set before the command is
        // sent, as the redraw depends on it.
        if (c.id == 40004 || c.id == 40005) {
            MixerViewState& view = c.id == 40004 ? fullMixerView : zoomMixerView;
            view.rebuildPending = 1;
            expected = std::string(c.id == 40004 ? "RedrawFullMixerStrips" : "RedrawZoomMixerStrips") +
                       "(0,0);FocusView(" + std::to_string(view.hwnd) + ")";
        }
        // The message is sent, not posted, so the handler has finished when this returns and its
        // calls can be compared without pumping the queue.
        plat::sendMessage(mainHwnd, plat::kMsgCommand, c.id, 0);
        // The MultiTrack exists from start-up on, so its item focuses it.
        if (c.id == 40014) expected = "FocusView(" + std::to_string(mtView.hwnd) + ")";
        // These rows hold "" in the table because their text depends on a handle. The handle is
        // read after the command has run, so the comparison uses the window as the command left
        // it.
        if (c.id == 40184) expected = "FocusView(" + std::to_string(automationGalleryView.hwnd) + ")";
        if (c.id == 40122) expected = "FocusView(" + std::to_string(sfView.hwnd) + ")";
        if (c.id == 40033) expected = "FocusView(" + std::to_string(regionsView.hwnd) + ")";
        // The two ids are consecutive and index the handles directly: 40143 takes hwnd[0] and
        // 40144 takes hwnd[1]. The ids from 40145 to 40148 keep their empty expectation.
        if (c.id == 40143 || c.id == 40144)
            expected = "FocusView(" + std::to_string(libraryViews.hwnd[c.id - 40143]) + ")";
        EXPECT_EQ(describe(ownerCalls), expected);
        ownerCalls.clear();
        // Second pass with the gate shut. The same command must now reach no owner, with one
        // exception: kCmdQdvLink still gets through and has to give exactly SwitchToQdvWindow().
        modalActive = 1;
        plat::sendMessage(mainHwnd, plat::kMsgCommand, c.id, 0);
        EXPECT_EQ(describe(ownerCalls), c.id == kCmdQdvLink ? "SwitchToQdvWindow()" : "");
        // Opened again before the next row, whose first send expects its command to go through.
        modalActive = 0;
        ++handled;
    }
    // With Exit, which is told apart below, every handler of the table is listed.
    std::uint32_t inTable = 0;
    // Adds one for each id that has a handler, both ends of the range included, so gaps between
    // the ids cost nothing.
    for (std::uint32_t id = kFirstMenuCommand; id <= kLastMenuCommand; ++id) inTable += HasMenuCommandHandler(id);
    // The two counts match only if each handler but Exit has exactly one row. A handler without a
    // row makes inTable larger, and a row entered twice makes handled larger.
    EXPECT_EQ(handled + 1, inTable);
    // The ids just outside either end must be turned down, which catches a lookup whose range
    // check is off by one.
    EXPECT_FALSE(HasMenuCommandHandler(kFirstMenuCommand - 1));
    EXPECT_FALSE(HasMenuCommandHandler(kLastMenuCommand + 1));
}

// The menu and the switchboard agree: every command item has a handler except
// "&Wide Mixer", which has no effect, and only the debug window's command has
// a handler without an item.
TEST_F(MenuDispatch, EveryMenuItemHasAHandlerAndEveryHandlerAnItem) {
    start();
    // Command ids in the order the menu is walked. An id that sits in two places is collected
    // twice, and the count at the end depends on that.
    std::vector<std::uint32_t> items;
    // A lambda cannot call itself by name, so it gets itself as its first argument and passes that
    // on at each level; hence the call collect(collect, mainMenu).
    auto collect = [&](auto&& self, plat::MenuH menu) -> void {
        for (const plat::MenuItemInfo& item : plat::menuItems(menu)) {
            // An item that opens a submenu is only descended into and its own id is not collected.
            // Separators are dropped as well, since neither stands for a command.
            if (item.submenu != 0) self(self, item.submenu);
            else if (!item.separator()) items.push_back(item.id);
        }
    };
    collect(collect, mainMenu);
    std::uint32_t handlersOnMenu = 0;
    for (std::uint32_t id : items) {
        SCOPED_TRACE(id);
        // Checks both directions in one comparison: kCmdWideMixer must have no handler, and any
        // other item must have one.
        EXPECT_EQ(HasMenuCommandHandler(id), id != kCmdWideMixer);
        // Counts items, not distinct ids. A command that appeared twice on the menu would
        // therefore push this count past the number of handlers and fail the last check.
        handlersOnMenu += HasMenuCommandHandler(id);
    }
    std::uint32_t inTable = 0;
    for (std::uint32_t id = kFirstMenuCommand; id <= kLastMenuCommand; ++id) inTable += HasMenuCommandHandler(id);
    // Names the one handler that may lack a menu item, the command whose row in the table is
    // ShowDebugWindow(). It accounts for the 1 added below.
    EXPECT_TRUE(HasMenuCommandHandler(40050));
    // If a second handler lost its menu item, inTable would exceed handlersOnMenu by 2 and this
    // would fail.
    EXPECT_EQ(handlersOnMenu + 1, inTable);
}

// Exit must do nothing while engineRunning is set: the command neither starts the close nor leaves
// a quit in the queue.
TEST_F(MenuDispatch, ExitIsRefusedWhileTheEngineRuns) {
    start();
    engineRunning = 1;
    plat::sendMessage(mainHwnd, plat::kMsgCommand, kCmdExit, 0);
    // Pumping comes before the look at shuttingDown, so a close that was merely posted would have
    // been handled by then and would show.
    EXPECT_TRUE(plat::pumpUntilIdle());  // no close, no quit
    EXPECT_EQ(shuttingDown.load(), 0);
    // Put back so that nothing after the body of this test finds an engine marked as running.
    engineRunning = 0;
}

using MainWindowMessages = AppTest;

// The two message parameters do separate jobs: the first is stored in preloadPromptPending and the
// second picks the routine. Each case checks both, as a handler could get one right and drop the
// other.
TEST_F(MainWindowMessages, PlayRequestStoresThePromptWordAndPicksThePlay) {
    start();
    commandProbe = recordOwnerCall;
    struct Case {
        plat::LParam l;
        const char* calls;
    };
    // 26, 27 and 10 each lead to a routine of their own, while 99 leads to the plain MultiTrack
    // play.
    const Case cases[] = {{26, "PlayMarkedAreaButton()"}, {27, "LoopMarkedAreaButton()"},
                          {10, "ToggleLiveInputMode()"},  {99, "PlayMultiTrackButton()"}};
    plat::WParam prompt = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.l);
        ownerCalls.clear();
        plat::sendMessage(mainHwnd, MsgPlayRequest, prompt, c.l);
        EXPECT_EQ(describe(ownerCalls), c.calls);
        EXPECT_EQ(preloadPromptPending, static_cast<std::int32_t>(prompt));
        // Flips the value between 1 and 0, so the four cases send 1, 0, 1, 0. A handler that only
        // ever set the word, and never cleared it, would fail at the second case.
        prompt ^= 1;
    }
}

// Covers two rules: the registered messages are acted on even while modalActive is set, and a
// message number of 0, as left by a failed registration, must match nothing.
TEST_F(MainWindowMessages, RegisteredMessagesComeFirstAndAFailedOneTakesNothing) {
    start();
    // With a number of 0 the sends below would prove nothing, so the test stops here instead of
    // going on.
    ASSERT_NE(registeredFxMessage, 0u);
    commandProbe = recordOwnerCall;
    modalActive = 1;
    plat::sendMessage(mainHwnd, registeredFxMessage, 401, 5);
    plat::sendMessage(mainHwnd, qdvExecuteMessage, 3, 4);
    // Both parameters have to arrive unchanged and in order, and the modal flag set above must not
    // have held back either message.
    EXPECT_EQ(describe(ownerCalls), "ExecuteFxFunction(401,5);HandleQdvCommand(3,4)");
    ownerCalls.clear();
    modalActive = 0;
    const std::uint32_t saved = registeredFxMessage;
    // Plays a failed registration. The null message also has the number 0, so a bare comparison
    // with registeredFxMessage would take it for the registered one and run ExecuteFxFunction.
    registeredFxMessage = 0;
    plat::sendMessage(mainHwnd, plat::kMsgNull, 0, 0);
    EXPECT_EQ(describe(ownerCalls), "");
    // The real number goes back in, so that whatever runs after this finds the registration
    // intact.
    registeredFxMessage = saved;
}

// The same message has two outcomes. With the engine running it only leaves a stop reason and the
// driver is not touched; with the engine idle the driver is closed and opened again at once.
TEST_F(MainWindowMessages, AsioResetStopsARunningEngineAndReopensAnIdleDriver) {
    start();
    commandProbe = recordOwnerCall;
    engineRunning = 1;
    plat::sendMessage(mainHwnd, MsgAsioReset, 0, 0);
    EXPECT_EQ(engineStopReason.load(), kStopAsioReset);
    EXPECT_EQ(describe(ownerCalls), "");
    engineRunning = 0;
    // Clears the reason that the first send stored, so the second one starts from an idle engine
    // with no stop pending.
    engineStopReason = 0;
    plat::sendMessage(mainHwnd, MsgAsioReset, 0, 0);
    // The order counts: the driver has to be closed before it is opened again, and the joined text
    // fails if the two are swapped.
    EXPECT_EQ(describe(ownerCalls), "CloseAsioDriver();OpenAsioDriver()");
}

// The mix thread reports a stop once per pass until the teardown runs: only
// a report that finds a stop pending takes the engine down, so a repeat left
// in the queue leaves the play that a locate restarted running.
TEST_F(MainWindowMessages, AStopReportTakesTheEngineDownOnlyWhileAStopIsPending) {
    start();
    plat::pumpUntilIdle();  // the stop message of the threads' priming
    commandProbe = recordOwnerCall;
    struct Case {
        const char* what;
        std::int32_t reason;
        const char* calls;
    };
    // Both rows send the same message to an engine in the same playing state; only the stop reason
    // differs. That makes the reason, and not engineRunning, the thing that decides.
    const Case cases[] = {
        {"a stop pending", kStopEndOfPlay, "FinishEngineStop()"},
        {"a repeat after the teardown, play restarted", kStopNone, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ownerCalls.clear();
        // Set anew for each row, so the second one describes a play that is under way again when
        // the late report comes in.
        engineRunning = 1;
        engineState = kEngineMtPlay;
        engineStopReason = c.reason;
        plat::sendMessage(mainHwnd, MsgEngineStopRequest, 0, 0);
        EXPECT_EQ(describe(ownerCalls), c.calls);
    }
    // The probe comes off and the engine variables return to idle, as no real engine run stands
    // behind the values set above.
    commandProbe = nullptr;
    engineRunning = 0;
    engineState = kEngineIdle;
    engineStopReason = kStopNone;
}

using CloseSequence = AppTest;

// Whether the loop was told to end: a pending quit leaves pumpUntilIdle false.
bool quitPosted() {
    // Pumping first lets messages that are still queued take effect, so callers can look at the
    // state of the program right after this call.
    if (plat::pumpUntilIdle()) return false;
    plat::Message msg{};
    // Empties the queue up to and including the quit, for which getMessage returns 0. Left there,
    // the quit would meet the next start() of a looping test. A true result therefore uses up the
    // quit, and a second call must not expect to see it again.
    while (plat::getMessage(msg, plat::kNoHandle, 0, 0) > 0) {
    }
    return true;
}

// Each row goes through a whole life of the program: start, close request, shutdown. The modified
// flag after the close matters as much as the close itself: No drops it to 0, while Cancel and a
// failed save must leave it at 1 so the changes still count as unsaved.
TEST_F(CloseSequence, OnlyAnAnsweredQuestionAndASuccessfulSaveClose) {
    struct Case {
        const char* name;
        std::int32_t modified;
        int answer;  // 0: no question expected
        bool closes;
        std::int32_t modifiedAfter;
    };
    // The session writer does not write yet, so a Yes is a failed save.
    const Case cases[] = {
        {"unchanged session", 0, 0, true, 0},
        {"Cancel keeps running and modified", 1, plat::kIdCancel, false, 1},
        {"No closes without saving", 1, plat::kIdNo, true, 0},
        {"Yes with a failed save keeps running and modified", 1, plat::kIdYes, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        sessionModified = c.modified;
        // Queued before the close is sent, because the question is asked and answered inside that
        // send.
        if (c.answer != 0) plat::queueMessageBoxButton(c.answer);
        // Throws away the boxes recorded so far, so that asked[0] below is the question of the
        // close and not one from start-up.
        plat::takeDialogRequests();
        plat::sendMessage(mainHwnd, plat::kMsgClose, 0, 0);
        const auto asked = plat::takeDialogRequests();
        if (c.answer != 0) {
            // A hard stop, since the next lines read asked[0], which an empty list does not have.
            ASSERT_FALSE(asked.empty());
            EXPECT_EQ(asked[0].text, "Update Current EditList File Before Exiting?");
            EXPECT_EQ(asked[0].title, "NOTICE!");
        }
        EXPECT_EQ(quitPosted(), c.closes);
        // The flag must agree with the quit: a refused close may not leave the program half way
        // into its shutdown.
        EXPECT_EQ(shuttingDown.load(), c.closes ? 1 : 0);
        EXPECT_EQ(sessionModified, c.modifiedAfter);
        ShutdownApplication();
        // Lowered by hand before the next row. The first row closes and leaves 1 here, and the
        // Cancel row after it expects 0.
        shuttingDown = 0;
    }
}

// A running engine is stopped and waited for, pumping, before the session
// is closed: the stop here reports back the way the mix thread does, by the
// stop message, whose handling takes the engine down.
TEST_F(CloseSequence, StopsARunningEngineAndWaitsForItBeforeClosingTheSession) {
    struct Case {
        const char* name;
        std::int32_t running;
        const char* calls;
    };
    // The expected text fixes the order of the close. With a running engine, the stop request and
    // the teardown both come before the session is touched; with an idle one neither of them
    // appears.
    const Case cases[] = {
        {"idle engine", 0, "PauseRegionCacheThread();CloseSession(1,1,1)"},
        {"running engine", 1,
         "StopEngine(20);FinishEngineStop();PauseRegionCacheThread();CloseSession(1,1,1)"},
    };
    // Static so that the probe below can write to it without a capture; a lambda that captures
    // nothing converts to a plain function pointer.
    static std::int32_t shuttingDownWhenStopped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // -1 means that the teardown never ran, which is what the idle row expects. 0 or 1 would
        // be the value of shuttingDown at the moment it did run.
        shuttingDownWhenStopped = -1;
        start();
        plat::pumpUntilIdle();  // the stop message of the threads' priming
        // Drops what was recorded up to here, so the comparison covers the close alone.
        ownerCalls.clear();
        commandProbe = [](const char* routine, const std::int64_t* args, int count) {
            recordOwnerCall(routine, args, count);
            const std::string name = routine;
            // As the real stop does: the reason is stored, then reported.
            if (name == "StopEngine") {
                engineStopReason = static_cast<std::int32_t>(args[0]);
                // Posted and not sent, so it is handled only if the close pumps messages while it
                // waits. A wait without pumping would never see the engine go down.
                plat::postMessage(mainHwnd, MsgEngineStopRequest, 0, 0);
            }
            if (name == "FinishEngineStop") {
                // This is what lets the waiting close go on, so it has to happen here, in the
                // teardown that the posted message brings about.
                engineRunning = 0;
                engineStopReason = kStopNone;
                // Takes a snapshot, because shuttingDown will be 1 by the end in both rows and
                // could no longer show which came first.
                shuttingDownWhenStopped = shuttingDown;
            }
        };
        engineRunning = c.running;
        plat::sendMessage(mainHwnd, plat::kMsgClose, 0, 0);
        // Removed before the quit is drained and the program shut down, so the probe does not act
        // on calls from that part.
        commandProbe = nullptr;
        EXPECT_EQ(describe(ownerCalls), c.calls);
        EXPECT_EQ(engineRunning.load(), 0);
        // Stopped before the close went on to shut anything down.
        EXPECT_EQ(shuttingDownWhenStopped, c.running != 0 ? 0 : -1);
        EXPECT_TRUE(quitPosted());
        ShutdownApplication();
        shuttingDown = 0;
    }
}

// A close request that arrives while a modal window is up is dropped whole: no quit is posted, and
// the shutdown flag stays down even after the queue has been pumped.
TEST_F(CloseSequence, IgnoredWhileModal) {
    start();
    modalActive = 1;
    plat::sendMessage(mainHwnd, plat::kMsgClose, 0, 0);
    EXPECT_FALSE(quitPosted());
    EXPECT_EQ(shuttingDown.load(), 0);
}

}  // namespace
