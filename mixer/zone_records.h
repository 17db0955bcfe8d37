// The two constant records every mixer view is driven by: a control zone says
// where the mouse acts on which parameter through which handler, a display
// item where and how a value is painted. Both are plain words; the references
// (handlers, painters, condition globals, value-text tables) are enums so that
// the records keep their word layout and tests can put recording routines in
// the dispatch tables.
#pragma once

#include <cstdint>

// Word 23 of a zone. A drag writes its mouse-move routine (the kMove... codes)
// into the working copy's handler word.
enum MixerHandler : std::int32_t {
    kHandlerNone = -1,
    kStartFaderDrag = 0,
    kStartTaperNodeDrag,
    kStartSliderDrag,
    kStartXyPanDrag,
    kStartReadoutDrag,
    kStartXyReadoutDrag,
    kStepZoneValue,
    kShowValueListMenu,
    kShowModeListMenu,
    kShowKeySourceMenu,
    kShowAuxSendMenu,
    kShowDeviceRouteMenu,
    kShowMeterPeakMenu,
    kToggleZoneSwitch,
    kResetEqGains,
    kToggleSoloSwitch,
    kToggleOutputAssign,
    kPromptMixerChannelLabel,
    kJumpMixersToSection,
    kPopupExplodedMixerAtSection,
    kJumpZoomMixerToSection,
    kShowFxPrePatchesWindow,
    kShowFxPostPatchesWindow,
    kShowFxFinalResPatchesWindow,
    // Move routines, installed while a drag runs.
    kMoveDragFader,
    kMoveDragTaperNode,
    kMoveDragSlider,
    kMoveDragXyPan,
    kMoveOnPopupFaderDrag,
    kMoveOnPopupFaderDragAlt,
    kMixerHandlerCount,
};

// Word 20 of a display item.
enum MixerPainter : std::int32_t {
    kPainterNone = -1,
    kDrawFaderItem = 0,
    kDrawTaperNodesItem,
    kDrawSliderItem,
    kDrawXyPanItem,
    kDrawValueTextItem,
    kDrawXyPanTextItem,
    kDrawChannelLabelText,
    kDrawFullMixerLabelText,
    kDrawSwitchItem,
    kDrawEqGainBarItem,
    kMixerPainterCount,
};

// The global words a row's condition may name.
enum MixerGlobal : std::int32_t {
    kGlobalNone = -1,
    kGlobalEngineRunning = 0,
    kGlobalCustomTaperEditing,
    kGlobalDrawOutputSelfAssigned,  // the walk's own word, per thread
};

// Value-text tables: 10-character entries indexed by value.
enum MixerTextTable : std::int32_t {
    kTextNone = -1,
    kTextLevel = 0,      // levels 0-400
    kTextPan,            // 0-320
    kTextFrequency,      // 0-243
    kTextQ,              // 0-29
    kTextEqGain,         // 0-60
    kTextAttack,         // 0-120
    kTextRelease,        // 0-73
    kTextRatio,          // 0-20
    kTextInputSource,    // 0 "MultiTrk", 1-12 devices
    kTextVirtualSource,  // 0 "Virtual", 1-12 devices
    kTextKeySource,      // 0 "Self", 1-48 channels
    kTextPhaseMode,      // 0-3
    kTextMonoMode,       // 0-6
    kTextXyAxis,         // one half of an XY word, 0-320
    kMixerTextTableCount,
};

struct MixerZone {
    std::int32_t kind;  // ChannelKind; -1 ends the table
    std::int32_t left;  // hit rectangle, strip coordinates, edges included
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
    std::int32_t travelLeft;  // travel, or the stepping arguments of StepZoneValue
    std::int32_t travelTop;
    std::int32_t travelRight;
    std::int32_t travelBottom;
    std::int32_t param;  // -1: no single parameter
    std::int32_t minimum;
    std::int32_t maximum;
    std::int32_t defaultValue;  // -1: none
    std::int32_t snapRange;     // -1: any distance
    std::int32_t condParam;     // -1: none
    std::int32_t condMin;
    std::int32_t condMax;
    MixerGlobal condGlobal;
    std::int32_t globalMin;
    std::int32_t globalMax;
    std::int32_t redraw1;
    std::int32_t redraw2;
    MixerTextTable valueTexts;
    MixerHandler handler;
};
static_assert(sizeof(MixerZone) == 24 * 4);

struct MixerDisplayItem {
    std::int32_t kind;  // -1 ends the table
    std::int32_t left;  // area restored and copied, edges included
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
    std::int32_t drawLeft;  // the moving part
    std::int32_t drawTop;
    std::int32_t drawRight;
    std::int32_t drawBottom;
    std::int32_t param;
    std::int32_t minimum;  // switches: the off value, -1 only erases
    std::int32_t maximum;  // labels: offset added to the channel
    std::int32_t sprite;   // -1: none
    std::int32_t condParam;
    std::int32_t condMin;
    std::int32_t condMax;
    MixerGlobal condGlobal;
    std::int32_t globalMin;
    std::int32_t globalMax;
    MixerTextTable valueTexts;
    MixerPainter painter;
};
static_assert(sizeof(MixerDisplayItem) == 21 * 4);
