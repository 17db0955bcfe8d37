// Edits of the MultiTrack entries: placing, splitting, clearing and deleting,
// layers, entry-edge adjusts, soft edges, selections, moves, slides and
// drag-and-drop, and the Regions-list selection the edits read.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

struct MtEntry;
struct MtEntryCursor;

// While non-zero, edits skip their "Are You Sure?" questions.
extern std::int32_t confirmSuppressCount;

// layer -1 is the track's current layer; rows are MultiTrack display rows;
// region -1 is the region selected in the Regions list; soft edges of -1 are 0.
std::int32_t AddMtEntry(std::int32_t layer, std::int32_t row, std::uint32_t start,
                        std::int32_t region, std::int32_t selected, std::int32_t reserved,
                        std::uint32_t selectGroups, std::int32_t startSoftEdge,
                        std::int32_t endSoftEdge, std::int32_t variSpeed, std::int32_t offset,
                        std::int32_t reverse, std::int32_t noAsk);
// Clears the area first instead of moving later entries.
std::int32_t InsertMtEntry(std::int32_t layer, std::int32_t row, std::uint32_t start,
                           std::int32_t region, std::int32_t selected, std::int32_t reserved,
                           std::uint32_t selectGroups, std::int32_t startSoftEdge,
                           std::int32_t endSoftEdge, std::int32_t variSpeed, std::int32_t offset,
                           std::int32_t reverse, std::int32_t noAsk);
// region -1: the regions selected in the Regions list.
void AddMtEntriesFromRegions(std::int32_t layer, std::int32_t row, std::uint32_t start,
                             std::int32_t region, std::int32_t selected, std::int32_t reserved,
                             std::uint32_t selectGroups, std::int32_t startSoftEdge,
                             std::int32_t endSoftEdge);
// mode 0 keeps both parts, 1 removes the left, 2 deletes the left (pulling
// butted entries), 3 deletes the right (pulling), 4 removes the right;
// markLeft non-zero selects the left part.
std::int32_t SplitMtEntry(std::int32_t layer, std::int32_t row, std::uint32_t position,
                          std::int32_t mode, std::int32_t markLeft);
// Fills the marked area with entries on every grid point, one region per row.
void AddMtEntriesToGrid(std::int32_t layer, std::int32_t startRow, std::uint32_t cursor,
                        std::int32_t region, std::int32_t selected, std::int32_t reserved,
                        std::uint32_t selectGroups, std::int32_t startSoftEdge,
                        std::int32_t endSoftEdge);
void ClearMtArea(std::int32_t layer, std::int32_t row, std::uint32_t from, std::uint32_t to,
                 std::int32_t pullMode);
// Keeps an entry's soft edges inside its length, its region's file handles and
// its neighbours; preferEnd 1 when the end edge was the one just set.
void ClampSoftEdges(MtEntry* entry, std::uint32_t index, std::int32_t preferEnd);
// pullMode 0 remove, 1 pull butted entries, 2 pull all.
void ClearMarkedMtArea(std::int32_t pullMode);
std::int32_t DeleteMtEntryAtPosition(std::int32_t layer, std::int32_t row, std::uint32_t position,
                                     std::int32_t pullMode);
void ApplyRecordSoftEdges(std::int32_t row, std::uint32_t position, std::uint32_t milliseconds);
void SplitKeepMtEntries(std::int32_t flag);
void SplitMarkMtEntries(std::int32_t flag);
void SplitRemoveMtEntries(std::int32_t flag);
void SplitDeleteMtEntries(std::int32_t flag);
void ReplaceMtEntry(std::int32_t flag);
void ClearTrackSoftEdges(std::int32_t row, std::int32_t layer);
void SetSoftEdgesToMarkedArea();
void CreateRegionFromMtMark();
void CreateRegionFromMark();
void ImportRegion();
void UpdateRegion();
void FindNextRegionUse();
void SnapMtCursorToZeroCross(std::uint32_t position);
void SnapSfCursorToZeroCross(std::uint32_t position);

void SetTrackLayer(std::int32_t layer, std::int32_t row);
// Nothing for a layer above 3 or the video row; row -1 is the hot row.
void SelectTrackLayer(std::int32_t layer, std::int32_t row);
void DrawTrackLayerIndicator(std::int32_t row);
// Textures 0-19 of each track and layer; other values read as 0.
std::int32_t TrackTexture(std::int32_t layer, std::int32_t track);
void SetTrackEntryTexture(std::int32_t layer, std::int32_t row, std::int32_t texture);
void CopyTrackTextureToLayer(std::int32_t layer);
void CopyTrackToLayer(std::int32_t layer);
void CopyTrackRangeToLayer(std::int32_t layer, std::int32_t row);
void CopySelectedMtEntriesToLayer(std::int32_t layer);
void CopyAutomationToLayer(std::int32_t layer);
// row -1 every input track; layer -1 all four, -2 all but each track's current one.
void ClearTrackEntries(std::int32_t row, std::int32_t layer, std::int32_t withAutomation);
void ToggleTrackDisable(std::int32_t row);
void ToggleTrackFxAutoBypass(std::int32_t row);
// Slips of the marked area's content by the cursor's distance from the mark begin.
void SlipTrack();
void SlipTrackAllLayers();
// rows -1 every row, -2 the number-selected rows, else one row; layer -1 each
// track's current one. begin and distance may be rounded or reduced; 1 refused.
std::int32_t CheckSlipBoundaries(std::int32_t rows, std::int32_t layer, std::uint32_t* begin, std::uint32_t end,
                                 std::uint32_t* distance, std::int32_t earlier);
// Every row (and with allLayers every layer) checked, then slipped, the
// rows that moved flagged dirty; 1 refused. moved says whether anything did.
std::int32_t SlipMarkedRows(std::int32_t rows, std::int32_t allLayers, std::uint32_t* begin, std::uint32_t end,
                            std::uint32_t* distance, std::int32_t earlier, std::int32_t* moved);
// 0 when something moved.
std::int32_t SlipTrackRange(std::int32_t row, std::int32_t layer, std::uint32_t begin, std::uint32_t end,
                            std::uint32_t distance, std::int32_t earlier);
void ShowMtEntryMenu();
// The popup for an entry, for ShowMtEntryMenu and its tests; the caller destroys it.
plat::MenuH BuildMtEntryMenu(const MtEntry& entry);

// Vari-speed (100000000 = 100 %, -1 none), vari-pitch, offset and reverse.
void AskVariSpeed(MtEntryCursor* entry, std::int32_t sweep);
void AskVariPitch(MtEntryCursor* entry, std::int32_t sweep);
void SetVariSpeedToMarkEnd(MtEntryCursor* entry);
void ClearMtEntryVariSpeed(MtEntryCursor* entry);
void FormatVariSpeed(std::int32_t factor, char* text, std::int32_t withPercent);
// 1 when the text holds no value; otherwise the factor, clamped to 50-200 %.
std::int32_t ParseVariSpeedText(const char* text, std::uint32_t* factor);
std::int32_t ParseVariPitchText(const char* text, std::uint32_t* factor);
// 1 when the user declined to move the following entries.
std::int32_t SetMtEntryVariSpeed(MtEntryCursor* entry, std::uint32_t factor);
void SetSelectedMtEntriesVariSpeed(std::uint32_t factor);
void SweepVariSpeed(MtEntryCursor* entry, std::uint32_t destination);
void ClearSelectedMtEntriesVariSpeed();
void SetMtEntryReverse(MtEntryCursor* entry, std::int32_t value);
void SetSelectedMtEntriesReverse(std::int32_t value);
void FormatVariPitch(std::int32_t factor, char* text, std::int32_t withUnit);
void SetMtEntryOffset(MtEntryCursor* entry);
void JumpToMtEntryOffset(MtEntryCursor* entry);
void ClearMtEntryOffset(MtEntryCursor* entry);
void ToggleMtEntryReverse(MtEntryCursor* entry);
void SetMtEntrySoftEdge(std::int32_t type, MtEntryCursor* entry, std::int32_t redraw);
void SetSelectedMtEntriesSoftEdge(std::int32_t type, std::uint32_t samples, std::int32_t redraw);
void ClearMtEntrySoftEdge(std::int32_t type, MtEntryCursor* entry, std::int32_t redraw);
void ClearSelectedMtEntriesSoftEdge(std::int32_t type, std::int32_t redraw);
// Typed milliseconds as samples: m x rate / 1000 + 1, 0 for 0, empty or not a number.
std::uint32_t SoftEdgeMsToSamples(const char* text);
void ShowTrackMenu(std::int32_t row);
// The track header's popup for ShowTrackMenu and its tests (none for the
// video and control rows); the caller destroys it.
plat::MenuH BuildTrackMenu(std::int32_t row);
void RunTrackMenuCommand(std::int32_t row, std::int32_t id);
// Entries (input tracks) or automation on that layer of the track.
bool TrackLayerInUse(std::int32_t layer, std::int32_t track);
void ShowRegionGroupMenu();
void ShowSelectGroupMenu();

// Select groups k 0-29 (bit k of an entry's selectGroups) and region groups
// g 1-30 (bit g - 1 of a region's groupMask); the used masks are rebuilt, not saved.
extern std::uint32_t usedSelectGroupMask;
extern std::uint32_t usedRegionGroupMask;
void UpdateUsedSelectGroupMask();
std::int32_t IsSelectGroupUsed(std::int32_t k);
void RecallSelectGroup(std::int32_t k);
void AddSelectedToSelectGroup(std::int32_t k);
void RemoveSelectedFromSelectGroup(std::int32_t k);
void ClearSelectGroup(std::int32_t k);
void RenameSelectGroup(std::int32_t k);
void AssociateSelectedInRegionsView();
plat::MenuH BuildSelectGroupMenu();
void RunSelectGroupCommand(std::int32_t id);
void UpdateUsedRegionGroupMask();
std::int32_t IsRegionGroupUsed(std::int32_t g);
void AddSelectedToRegionGroup(std::int32_t g);
void RemoveSelectedFromRegionGroup(std::int32_t g);
// g 0 clears every group, the "All Regions" bit included.
void ClearRegionGroup(std::int32_t g);
void RenameRegionGroup(std::int32_t g);
plat::MenuH BuildRegionGroupMenu();
void RunRegionGroupCommand(std::int32_t id);

// The pending entry-edge adjust, valid from BeginMtEntryAdjust to
// FinishMtEntryAdjust, and sent between stations as fourteen words.
struct EntryAdjustSide {
    MtEntry* entry;              // null when none
    std::int32_t index;          // -1 none
    std::int32_t region;         // -1: this side does not move
    std::uint32_t start;
    std::uint32_t end;
    std::int32_t regionBefore;   // the region before any copy was made
};
struct EntryAdjust {
    std::uint32_t edge;          // the grabbed edge before the move
    std::int32_t track;
    std::int32_t ripple;
    std::int32_t startEdgeGrabbed;
    EntryAdjustSide left;        // the entry whose end is at the edge
    EntryAdjustSide right;       // the entry whose start is at the edge
    std::uint32_t delta;
    std::int32_t movingEarlier;
    std::uint32_t leftDelta;     // each side's share after the region clamps
    std::uint32_t rightDelta;
    std::int32_t videoAdjust;    // 1 when the video module holds the adjust
    std::int32_t videoBefore;    // video entry indices, -1 none
    std::int32_t videoAfter;
    std::int32_t active;         // a mouse or control-surface adjust in progress
};
extern EntryAdjust entryAdjust;
std::int32_t BeginMtEntryAdjust(std::int32_t mode, std::int32_t oneEdgeOnly, std::int32_t ripple);
void FinishMtEntryAdjust(std::int32_t fromMouse);
// A peer's adjust words (ripple, track, edge, video, then per side index,
// region before, video index, start, end); 1 when they name nothing here.
std::int32_t ApplyMtEntryAdjustWords(const std::int32_t* words);
void AdjustMtEntriesToPosition(std::uint32_t position, std::int32_t noZeroCrossSnap);

// Select Mode. No key entry: all four key words -1.
extern std::uint32_t keyEntryStart;
extern std::uint32_t keyEntryEnd;
extern std::int32_t keyEntryOffset;  // the entry's offset word, -1 none
extern std::int32_t keyEntryRow;
extern std::int32_t keyEntryCursorOffset;  // the key point's distance from the key start
extern std::uint32_t anchorPosition;
extern std::int32_t anchorRow;
extern std::uint32_t lastSelectedStart;
extern std::int32_t currentSelectGroup;  // -1 none
inline constexpr std::uint32_t kNoKeyEntry = 0xFFFFFFFFu;
// Special range bounds: from the start of the butted run before to; one butted run.
inline constexpr std::uint32_t kRunBefore = 0xFFFFFFFDu;
inline constexpr std::uint32_t kButtedRun = 0xFFFFFFFEu;
void ForgetKeyEntry();
void RedrawSelectedMtEntries();
void DeselectMtEntryAt(std::int32_t row, std::uint32_t position);
void ToggleSelectMode();
void SelectMtEntryAt(std::int32_t row, std::uint32_t position);
// from -3 reaches back over the butted run before to; to -2 covers one butted run.
void SelectMtEntryRange(std::int32_t firstRow, std::int32_t lastRow, std::uint32_t from,
                        std::uint32_t to);
void SelectAllMtEntries(std::int32_t redraw);
void DeselectAllMtEntries(std::int32_t redraw);
void DeselectMtEntryAtPoint(std::int32_t fromMouse);
void ExtendMtEntrySelection(std::int32_t singleOnly, std::int32_t fromMouse);
void MoveSelectedMtEntriesToCursor(std::int32_t copy, std::int32_t overwrite, std::int32_t keyEnd);

// Moves, slides and drag-and-drop.
struct MtEntryMove {
    std::int32_t active;
    std::int32_t mode;  // 1 along the timeline (Shift), 2 across tracks (Ctrl), 3 both
    std::int32_t copy;
    std::int32_t overwrite;
    std::int32_t grabRow;
    std::uint32_t grabPosition;
    std::uint32_t startPosition;
    std::uint32_t targetPosition;
    std::int32_t earlier;
    std::uint32_t distance;
    std::int32_t grabOffset;   // pixels from the frame's left edge to the mouse
    std::uint32_t hiddenPart;  // samples of the grabbed entry left of the view
    std::uint32_t timeOffset;
    std::int32_t grabRegion;
    std::uint32_t grabIndex;
    std::uint32_t grabLength;
    std::int32_t lastMouseY;
    std::int32_t snapSwitchedOn;  // the drag switched Snap-To-Grid on
    plat::Rect frame;
    std::int32_t frameDrawn;
};
extern MtEntryMove mtMove;
struct MtEntrySlide {
    std::int32_t active;
    std::uint32_t grabPosition;
    std::int32_t region;
    MtEntry* entry;
};
extern MtEntrySlide mtSlide;
struct RegionDragDrop {
    std::int32_t active;
    std::int32_t source;  // -2 region, -3 SoundFile marks, -4 entry marks, -5 Library; then the region
    std::uint32_t sourceStart;  // file frames
    std::uint32_t sourceEnd;
    std::uint32_t length;       // session samples, for the frame
    char path[260];
    char regionName[128];
    plat::Rect frame;           // left 0: not drawn
};
extern RegionDragDrop regionDrag;
extern std::int32_t& mtEntryMoveActive;
extern std::int32_t& mtMoveCopy;
extern std::int32_t& mtSlideActive;
extern std::int32_t& mtDragDropActive;
// What a moving entry would meet at t on a row; selected entries count as
// gone unless copying.
struct MoveTarget {
    std::int32_t inside;      // t lies inside an entry
    std::uint32_t insideStart;
    std::uint32_t insideEnd;
    std::uint32_t nextStart;  // 0xFFFFFFFF none
    std::uint32_t nextEnd;
    std::uint32_t previousEnd;  // 0 none
};
MoveTarget FindMoveTarget(std::int32_t row, std::uint32_t position);
std::int32_t CheckMtEntryMove();
std::int32_t MoveMtEntries();
// blockDrag.active while the marked area's content is being dragged, apart
// from the automation and control-track block drags (1).
inline constexpr std::int32_t kMarkedAreaDragActive = 2;
std::int32_t StartMarkedAreaDrag();
void FinishMarkedAreaDrag();
void TrackMtEntryDrag();
void DropMtEntryDrag();
void DrawMtDragFrame();
void StartMtEntrySlide();
void SlideMtEntryContent();
// source -2 selected region, -3 SoundFile marks, -4 marked part of the entry, -5 a Library item.
void StartRegionDragDrop(std::int32_t source, std::int32_t slot);
void TrackRegionDragDrop();
void DropRegionOnMt();

// The Regions list selection.
std::int32_t GetSelectedRegions(plat::WindowH list);
std::int32_t GetSelectedRegion(plat::WindowH list);
void UnselectRegionInList(std::int32_t region);
std::int32_t SelectRegionInList(std::int32_t region);

// Region naming, the wheel mode and the edit options of the menus.
void RenameRegions();
void SetSequentialAppendFormat(std::int32_t format);  // 0 "  {001}", 1 " - 001"
void SetMouseWheelMode(std::int32_t mode);            // 0 hot track, 1 zoom
void ToggleAutoZeroCross();
void AskAutoRecordSoftEdge();
void UpdateAutoRecordSoftEdgeMenu();  // the value after a tab on 40278
